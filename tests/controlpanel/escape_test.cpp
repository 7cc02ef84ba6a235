/*
 * Checks the control panel's talks with the display driver, using a simulated driver whose answers
 * are set through KelvorDriver() and whose escape calls and port accesses are logged. A test
 * builds a TestMachine, sets the answers, runs one or more queries and compares the resulting
 * globals with the log and the debug trace. Globals such as gDriverInfo outlive a test, so tests
 * that depend on their starting values clear or preset them first. The reply parsers, the trace
 * line's length limit and the system folder path are tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controlpanel/escape.h"
#include "tests/controlpanel/machine.h"

namespace {

// Gives the logged command letters in call order, so one comparison checks both which commands
// were sent and their sequence.
std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (int i = 0; i < KelvorEscapeCallCount(); ++i) out.push_back(KelvorEscapeCalls()[i].command);
    return out;
}

// An icAnswer of 0 means the driver does not know the command, and the two register values then
// decide the result. With another answer, expected is that answer itself.
struct FallbackCase {
    const char* name;
    int icAnswer;
    uint8_t reg11, reg12;
    int expected;
};
// The error row carries both valid signature letters on purpose: a fallback taken by mistake would
// return 1 there instead of -1.
const FallbackCase kFallbackCases[] = {
    {"driver says present", 3, 0, 0, 3},
    {"driver says absent with an error", -1, kChipSignature1, kChipSignature2, -1},
    {"unknown command, both signature letters", 0, kChipSignature1, kChipSignature2, 1},
    {"unknown command, only the first letter", 0, kChipSignature1, 'X', 0},
    {"unknown command, no letters", 0, 0, 0, 0},
};

TEST(DetectChip, FallsBackToTheSequencerOnlyWhenTheDriverDoesNotKnow) {
    for (const FallbackCase& c : kFallbackCases) {
        TestMachine m;
        KelvorDriver()->icAnswer = c.icAnswer;
        KelvorSetSequencerRegister(0x11, c.reg11);
        KelvorSetSequencerRegister(0x12, c.reg12);
        // Selects a known index first, so that the restore can be seen. The log is cleared
        // afterwards to keep this setup out of the access count.
        outp(0x3C4, 0x07);
        KelvorClearPortLog();
        EXPECT_EQ(DetectChip(), c.expected) << c.name;
        EXPECT_EQ(inp(0x3C4), 0x07) << c.name << ": the index register is restored";
        int accesses = KelvorPortAccessCount() - 1; // the read just made
        if (c.icAnswer != 0) {
            EXPECT_EQ(accesses, 0) << c.name << ": no port is touched";
        } else {
            // Keep, 0x11, read, [0x12, read,] restore
            int expect = c.reg11 == kChipSignature1 ? 6 : 4;
            // Six accesses when the first letter matches, four when it does not, because the
            // second register is then left unread.
            EXPECT_EQ(accesses, expect) << c.name;
            const KelvorPortAccess* log = KelvorPortAccesses();
            EXPECT_EQ(log[0].port, 0x3C4);
            EXPECT_EQ(log[0].write, 0);
            // Entry accesses - 1 is the last access DetectChip made; the test's own read of the
            // index port comes after it in the log.
            EXPECT_EQ(log[accesses - 1].port, 0x3C4);
            EXPECT_EQ(log[accesses - 1].value, 0x07);
            EXPECT_EQ(log[accesses - 1].write, 1);
        }
        EXPECT_EQ(PlatformOpenDCCount(), 0);
    }
}

TEST(DriverInfo, MemoryCountsOnlyTheLowByteOfSixtyFourKilobyteUnits) {
    // The low byte is multiplied by 65536. So 0x120 keeps 0x20 and gives 0x200000, the same as
    // 0x20 alone, and -1 keeps 0xFF and gives 0xFF0000.
    const struct {
        int answer;
        uint32_t bytes;
    } kCases[] = {{0x120, 0x200000}, {0x18, 0x180000}, {0x20, 0x200000}, {0, 0}, {-1, 0xFF0000}};
    for (const auto& c : kCases) {
        TestMachine m;
        KelvorDriver()->msAnswer = c.answer;
        ReadDriverInfo();
        EXPECT_EQ(gDriverInfo.dwMemoryBytes, c.bytes) << c.answer;
    }
}

TEST(DriverInfo, GathersBiosChipBoardAndBothVersions) {
    TestMachine m;
    m.WriteDriverFile(4, 3, 1120);
    m.WriteProgramFile(1, 2, 5, 31);
    KelvorDriver()->bvReply[0] = 2, KelvorDriver()->bvReply[1] = 1, KelvorDriver()->bvReply[2] = 9,
    KelvorDriver()->bvReply[3] = 77;
    KelvorDriver()->idFirst = 0x1234;
    KelvorDriver()->chipId = kKelvorChipKx3r;
    KelvorDriver()->boardFlag = 0x5A;
    // Cleared so that values left by an earlier test cannot satisfy the checks below.
    gDriverInfo = DriverInfoRecord{};
    ReadDriverInfo();
    EXPECT_EQ(gDriverInfo.bDriverQueried, 1);
    EXPECT_EQ(gDriverInfo.abBios[0], 2);
    EXPECT_EQ(gDriverInfo.abBios[3], 77);
    EXPECT_EQ(gDriverInfo.wIdFirst, 0x1234);
    EXPECT_EQ(gDriverInfo.wChipId, kKelvorChipKx3r);
    EXPECT_EQ(gDriverInfo.dwBoardFlag, 0x5Au);
    EXPECT_EQ(gDriverInfo.awDriverVersion[0], 4);
    EXPECT_EQ(gDriverInfo.awDriverVersion[1], 3);
    EXPECT_EQ(gDriverInfo.awDriverVersion[2], 1120);
    const uint16_t program[4] = {1, 2, 5, 31};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gDriverInfo.awProgramVersion[i], program[i]) << i;
    EXPECT_EQ(Commands(), (std::vector<std::string>{"MS", "BV", "ID", "VG"}));
    // A valid board answer leaves no trace line; the failing answers are covered by a later test.
    EXPECT_EQ(m.Trace(), "");
}

TEST(DriverInfo, EveryCommandGoesWithItsOwnSizesAndEveryContextIsReleased) {
    TestMachine m;
    // These six calls produce nine commands: the first five send one each and ReadDriverInfo sends
    // four.
    DetectChip();
    QueryDriverQD();
    ApplyDriverMode(8);
    ApplyDriverCentering();
    QueryRefreshRates();
    ReadDriverInfo();
    const struct {
        const char* command;
        // An input of 3 bytes has room for two letters and a closing zero. The 16 bytes returned
        // by QR are eight 16-bit rates.
        int inSize, outSize;
    } kExpected[] = {{"IC", 3, 0}, {"QD", 3, 2}, {"SM", 8, 0}, {"SC", 3, 0}, {"QR", 8, 16},
                     {"MS", 3, 0}, {"BV", 3, 4}, {"ID", 3, 4}, {"VG", 3, 12}};
    // Stops the test on a wrong count, because the loop indexes nine log entries.
    ASSERT_EQ(KelvorEscapeCallCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const KelvorEscapeCall& call = KelvorEscapeCalls()[i];
        EXPECT_STREQ(call.command, kExpected[i].command);
        EXPECT_EQ(call.escape, DRIVER_ESCAPE);
        EXPECT_EQ(call.inSize, kExpected[i].inSize) << call.command;
        EXPECT_EQ(call.outSize, kExpected[i].outSize) << call.command;
        EXPECT_EQ(call.badSize, 0) << call.command;
    }
    EXPECT_EQ(PlatformOpenDCCount(), 0);
    EXPECT_EQ(gQdReply[0], 1);
}

TEST(DriverInfo, AMissingDriverFileStillAsksTheDriver) {
    TestMachine m;
    gDriverInfo = DriverInfoRecord{};
    gDriverInfo.awDriverVersion[1] = 7; // left as it was
    ReadDriverInfo();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"MS", "BV", "ID", "VG"}));
    EXPECT_EQ(gDriverInfo.awDriverVersion[1], 7);
    // Zero because the record was cleared above and no program file was written on this machine.
    EXPECT_EQ(gDriverInfo.awProgramVersion[0], 0);
    EXPECT_EQ(gDriverInfo.bDriverQueried, 1);
}

TEST(DriverInfo, TheBoardAnswerIsTracedWhenItIsNotValid) {
    const struct {
        int answer;
        const char* trace;
        uint32_t flag;
    } kCases[] = {
        {-1, "KV95: Error in ExtEscape.\r\nKV95: Error number = 1f \r\n", 9},
        {0, "KV95: ExtEscape not implemented.\r\n", 9},
        {2, "", 0x33},
    };
    for (const auto& c : kCases) {
        TestMachine m;
        KelvorDriver()->vgAnswer = c.answer;
        KelvorDriver()->vgError = 0x1F;
        KelvorDriver()->boardFlag = 0x33;
        // 9 differs from the board's 0x33, so the flag shows whether the answer was stored. Of the
        // three answers only 2 replaces it; -1 and 0 keep the old value.
        gDriverInfo.dwBoardFlag = 9;
        ReadDriverInfo();
        EXPECT_EQ(m.Trace(), c.trace) << c.answer;
        EXPECT_EQ(gDriverInfo.dwBoardFlag, c.flag) << c.answer;
    }
}

TEST(DriverInfo, ADriverThatKnowsNoCommandLeavesZeros) {
    TestMachine m;
    KelvorDriver()->answerCommands = 0;
    gDriverInfo = DriverInfoRecord{};
    ReadDriverInfo();
    EXPECT_EQ(gDriverInfo.dwMemoryBytes, 0u);
    EXPECT_EQ(gDriverInfo.wChipId, 0);
    EXPECT_EQ(gDriverInfo.abBios[0], 0);
    // Four commands go unanswered, yet the trace holds a single line, the one for the board query.
    EXPECT_EQ(m.Trace(), "KV95: ExtEscape not implemented.\r\n");
    EXPECT_EQ(DetectChip(), 1) << "the sequencer still answers the letters";
}

TEST(RefreshRates, TheListEndsAtTheMarkerOrAfterEight) {
    const struct {
        // The second row fills the list completely and leaves no room for an end marker, so the
        // count must also stop at the list's size.
        std::vector<int16_t> rates;
        int current;
        int count;
    } kCases[] = {
        {{60, 72, 75}, 72, 3},
        {{43, 56, 60, 70, 72, 75, 85, 100}, 85, 8},
        {{}, 0, 0},
    };
    for (const auto& c : kCases) {
        TestMachine m;
        KelvorDriverConfig* k = KelvorDriver();
        k->rateCount = static_cast<int>(c.rates.size());
        for (size_t i = 0; i < c.rates.size(); ++i) k->rates[i] = c.rates[i];
        k->currentRate = c.current;
        QueryRefreshRates();
        EXPECT_EQ(CountRefreshRates(), c.count);
        EXPECT_EQ(gnCurrentRefresh, c.current);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(gRefreshRates.anRates[i], c.rates[i]);
        // Entries past the count must hold the marker, not rates left by the previous row.
        for (int i = c.count; i < kRefreshRateCount; ++i)
            EXPECT_EQ(gRefreshRates.anRates[i], kRefreshListEnd);
    }
}

TEST(RefreshRates, AnUnansweredQueryLeavesTheListEmpty) {
    TestMachine m;
    KelvorDriver()->answerCommands = 0;
    // A preset rate shows that a failed query clears the current rate instead of keeping it.
    gnCurrentRefresh = 75;
    QueryRefreshRates();
    EXPECT_EQ(CountRefreshRates(), 0);
    EXPECT_EQ(gnCurrentRefresh, 0);
}

TEST(DriverReplies, AShortReplyFailsAndIsNotReadPastItsEnd) {
    // Words little-endian: 60, 72, then 0x0155 cut after its first byte.
    const uint8_t rates[] = {60, 0, 72, 0, 0x55, 0x01};
    RefreshRateList list;
    // Four bytes hold two whole words. The rest of the third is present in the array but lies
    // beyond the stated length, so it must not be used.
    EXPECT_EQ(ParseRefreshReply(rates, 4, &list), 0);
    EXPECT_EQ(list.anRates[0], 60);
    EXPECT_EQ(list.anRates[1], 72);
    EXPECT_EQ(list.anRates[2], kRefreshListEnd) << "the part it did not reach reads as the end";
    uint8_t full[16];
    // The six known bytes are followed by 0xFF, which makes words 3 to 7 read as -1.
    for (int i = 0; i < 16; ++i) full[i] = static_cast<uint8_t>(i < 6 ? rates[i] : 0xFF);
    EXPECT_EQ(ParseRefreshReply(full, sizeof full, &list), 1);
    EXPECT_EQ(list.anRates[2], 0x155);
    EXPECT_EQ(list.anRates[3], -1);

    DriverInfoRecord record{};
    record.wChipId = 7;
    const uint8_t id[] = {0x34, 0x12, 0x52, 0x4B};
    EXPECT_EQ(ParseChipIdReply(id, 3, &record), 0);
    EXPECT_EQ(record.wChipId, 7) << "a short reply changes nothing";
    EXPECT_EQ(ParseChipIdReply(id, 4, &record), 1);
    EXPECT_EQ(record.wIdFirst, 0x1234);
    // The bytes 0x52, 0x4B form the little-endian word 0x4B52, just as 0x34, 0x12 form 0x1234
    // above.
    EXPECT_EQ(record.wChipId, kKelvorChipKx52);
}

TEST(DebugTrace, OneLineOfAtMost255Characters) {
    TestMachine m;
    std::string longText(400, 'x');
    DebugTrace("%s", longText.c_str());
    std::string line = m.Trace();
    // Six characters of prefix, 247 of the 400 letters and two for the line end make 255. The text
    // is cut, and the line end is kept.
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.substr(0, 6), "KV95: ");
    EXPECT_EQ(line.substr(253), "\r\n");
}

TEST(SystemPaths, TheFolderGetsOneBackslashAndATooLongOneIsNotUsed) {
    TestMachine m;
    ASSERT_TRUE(BuildSystemPaths());
    std::string folder = gSystemDirectory;
    EXPECT_EQ(folder, m.root + "/windows/SYSTEM\\");
    std::string deep = m.root + "/" + std::string(120, 'd');
    // The folder really exists, so the failure below comes from the length of its path and not
    // from its absence.
    std::filesystem::create_directories(deep + "/SYSTEM");
    setenv("PLATFORM_WINDOWS_DIR", deep.c_str(), 1);
    EXPECT_FALSE(BuildSystemPaths());
    EXPECT_STREQ(gSystemDirectory, "");
    ReadDriverInfo(); // the driver is still asked
    EXPECT_EQ(KelvorEscapeCallCount(), 4);
}

} // namespace
