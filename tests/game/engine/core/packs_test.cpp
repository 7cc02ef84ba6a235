/*
 * Exercises the pack reader in two modes: whole, where items are located by the offsets in the
 * index, and streamed, where they are read one after another into a single buffer. Packs are built
 * in memory by the disc tool's writer, some of them then patched or cut short, and put in a
 * temporary folder under the names the reader looks up. The calls run in the order open, read or
 * skip, close, free. The reader keeps one current pack as shared state, so reads take no handle
 * and opening a second pack closes the first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "platform/win32.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/disc.h"

namespace {

class Packs : public TempDisc {
protected:
    // Runs even when an ASSERT ended the test early, so the pack is closed here before handles are
    // counted. After a test that closed its own pack this is a second ClosePack, which has to be
    // harmless.
    void TearDown() override {
        ClosePack();
        EXPECT_EQ(PlatformOpenHandleCount(), 0);
        TempDisc::TearDown();
    }
    // The item's bytes as a string, for comparing with the expected text.
    static std::string Item(const void* p, size_t size) {
        // A null item becomes the text "(null)", so a failed read shows as a plain mismatch. The
        // reader returns no length, so the caller supplies the size.
        return p ? std::string(static_cast<const char*>(p), size) : std::string("(null)");
    }
};

// Sizes 3, 5 and 1 all differ, and the largest is neither first nor last, so a wrong offset, size
// or maximum shows up.
const std::vector<BfpItem> kThree = {
    {"FIRST.DAT", {'o', 'n', 'e'}},
    {"SECOND.DAT", {'t', 'w', 'o', '!', '!'}},
    {"THIRD.DAT", {'3'}},
};

// Overwrites a 32-bit field low byte first: 0x0AAAAAAB becomes AB AA AA 0A. The caller must keep
// at + 3 inside the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

TEST_F(Packs, WriterLaysOutHeaderIndexAndItems) {
    std::vector<uint8_t> pack = BuildBfpPack(kThree);
    // A 12-byte header, three 24-byte index records and 3 + 5 + 1 data bytes make 93.
    ASSERT_EQ(pack.size(), 12u + 3 * 24 + 9);
    const uint32_t header[] = {3, 72, 5}; // count, index size, largest item
    // Compares just the low byte of each 32-bit word, which is enough for values below 256.
    for (int i = 0; i < 3; i++) EXPECT_EQ(pack[4 * i], header[i]);
    // An index record starts with the name, with the offset at byte 16 and the size at byte 20.
    // Offsets count from the start of the data area, so the second item's is 3, the length of
    // "one".
    EXPECT_STREQ(reinterpret_cast<const char*>(&pack[12 + 24]), "SECOND.DAT");
    EXPECT_EQ(pack[12 + 24 + 16], 3); // second item's offset
    EXPECT_EQ(pack[12 + 24 + 20], 5); // and size
    EXPECT_EQ(Item(&pack[12 + 72], 9), "onetwo!!3");
}

TEST_F(Packs, ReadsItemsInIndexOrderInBothModes) {
    Put("cd/data/three.bfp", BuildBfpPack(kThree));
    for (int streamed = 0; streamed < 2; streamed++) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        uint8_t* data = static_cast<uint8_t*>(OpenPack("DATA\\THREE.BFP", PATH_CD, streamed));
        ASSERT_NE(data, nullptr);
        // In streamed mode this pointer's contents last only until the next read, so each item is
        // checked before the next call.
        void* first = NextPackEntry();
        EXPECT_EQ(Item(first, 3), "one");
        void* second = NextPackEntry();
        EXPECT_EQ(Item(second, 5), "two!!");
        // Streamed reading overwrites its one buffer; whole reading points into the data area.
        EXPECT_EQ(first, streamed ? second : data);
        EXPECT_EQ(Item(NextPackEntry(), 1), "3");
        // Asked twice because the end must persist: a further read may not wrap round or fail.
        EXPECT_EQ(NextPackEntry(), nullptr);
        EXPECT_EQ(NextPackEntry(), nullptr);
        ClosePack();
        EXPECT_EQ(FreeMemory(data), 1); // the data buffer stays with the caller
    }
}

TEST_F(Packs, SkipsThenReads) {
    Put("game/three.bfp", BuildBfpPack(kThree));
    for (int streamed = 0; streamed < 2; streamed++) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        void* data = OpenPack("THREE.BFP", PATH_HARD_DRIVE, streamed);
        ASSERT_NE(data, nullptr);
        // Skipping before any read must step over "one" in both modes, so the next read yields the
        // second item.
        SkipPackEntry();
        EXPECT_EQ(Item(NextPackEntry(), 5), "two!!");
        SkipPackEntry();
        EXPECT_EQ(NextPackEntry(), nullptr);
        SkipPackEntry(); // past the end: nothing happens
        EXPECT_EQ(NextPackEntry(), nullptr);
        ClosePack();
        FreeMemory(data);
    }
}

TEST_F(Packs, WholeModeLocatesByOffsetStreamedBySequence) {
    // Offsets swapped: item 0 says it lies where "BBBB" is, item 1 where "AAAA" is.
    std::vector<uint8_t> pack = BuildBfpPack({{"A", {'A', 'A', 'A', 'A'}}, {"B", {'B', 'B', 'B', 'B'}}});
    // Byte 12 + 16 is item 0's offset field and 12 + 24 + 16 is item 1's. Both sizes stay 4, so
    // the pack remains valid and only the location differs.
    PutU32(pack, 12 + 16, 4);
    PutU32(pack, 12 + 24 + 16, 0);
    Put("cd/swapped.bfp", pack);
    void* whole = OpenPack("swapped.bfp", PATH_CD, 0);
    EXPECT_EQ(Item(NextPackEntry(), 4), "BBBB");
    EXPECT_EQ(Item(NextPackEntry(), 4), "AAAA");
    ClosePack();
    FreeMemory(whole);
    // The same file streamed ignores the offsets and yields the data in file order, "AAAA" first.
    void* streamed = OpenPack("swapped.bfp", PATH_CD, 1);
    EXPECT_EQ(Item(NextPackEntry(), 4), "AAAA");
    EXPECT_EQ(Item(NextPackEntry(), 4), "BBBB");
    ClosePack();
    FreeMemory(streamed);
}

TEST_F(Packs, EmptyPackOpensAndHasNoItems) {
    Put("cd/empty.bfp", BuildBfpPack({}));
    for (int streamed = 0; streamed < 2; streamed++) {
        void* data = OpenPack("EMPTY.BFP", PATH_CD, streamed);
        // An empty pack still answers with a buffer, which keeps null as the sign of a failed
        // open.
        EXPECT_NE(data, nullptr);
        EXPECT_EQ(NextPackEntry(), nullptr);
        ClosePack();
        FreeMemory(data);
    }
}

TEST_F(Packs, MissingPackAnswersNullWithoutAMessage) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenPack("NONE.BFP", PATH_CD, 0), nullptr);
    EXPECT_EQ(OpenPack("NONE.BFP", PATH_HARD_DRIVE, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Only the two folders are pack folders.
    Put("cd/three.bfp", BuildBfpPack(kThree));
    EXPECT_EQ(OpenPack("c:\\cd\\three.bfp", PATH_AS_GIVEN, 0), nullptr);
    EXPECT_EQ(NextPackEntry(), nullptr);
}

TEST_F(Packs, OpeningAnotherPackClosesTheFirst) {
    Put("cd/a.bfp", BuildBfpPack({{"A", {'a'}}}));
    Put("cd/b.bfp", BuildBfpPack({{"B", {'b'}}}));
    void* a = OpenPack("A.BFP", PATH_CD, 1);
    void* b = OpenPack("B.BFP", PATH_CD, 1);
    // Both packs are streamed, so an open pack holds a file handle; a count of 1 shows that the
    // first handle was closed by the second open.
    EXPECT_EQ(PlatformOpenHandleCount(), 1);
    EXPECT_EQ(Item(NextPackEntry(), 1), "b");
    ClosePack();
    // The implicit close frees no memory: both buffers are still live blocks that the caller has
    // to release.
    EXPECT_EQ(FreeMemory(a), 1);
    EXPECT_EQ(FreeMemory(b), 1);
}

TEST_F(Packs, MalformedPacksAreRefused) {
    const std::vector<uint8_t> good = BuildBfpPack(kThree); // 12 + 72 + 9 bytes
    // One kind of damage to the good pack: up to two patched words, then a cut to the first keep
    // bytes. The last two flags give the expected refusal in each mode.
    struct Case {
        const char* what;
        size_t patchAt; // SIZE_MAX: no patch
        uint32_t value;
        size_t patchAt2;
        uint32_t value2;
        size_t keep;          // bytes of the file kept
        bool whole, streamed; // refused in that mode
    };
    const size_t all = good.size(), none = SIZE_MAX;
    // Worked sums against 9 data bytes: offset 7 + size 3 = 10 and offset 8 + size 2 = 10 both
    // overrun. For the wrapping count, 0x0AAAAAAB x 24 is 2^32 + 8, so 32-bit arithmetic gives 8
    // and the index size seems to match. The bad offset passes when streamed because that mode
    // does not use offsets.
    const Case cases[] = {
        {"header shorter than 12 bytes", none, 0, none, 0, 11, true, true},
        {"empty file", none, 0, none, 0, 0, true, true},
        {"index size not count x 24", 4, 71, none, 0, all, true, true},
        {"count that does not fit the file", 0, 4, 4, 96, all, true, true},
        {"count whose index size wraps", 0, 0x0AAAAAAB, 4, 0x0AAAAAABu * 24u, all, true, true},
        {"index past the end", none, 0, none, 0, 12 + 50, true, true},
        {"item larger than the buffer word", 8, 4, none, 0, all, false, true},
        {"item offset past the data", 12 + 16, 7, none, 0, all, true, false},
        {"item size past the data", 12 + 48 + 20, 2, none, 0, all, true, true},
        {"huge item size", 12 + 20, 0xFFFFFFF0u, none, 0, all, true, true},
        {"truncated items", none, 0, none, 0, all - 1, true, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, and patches go in before the cut so they are written
        // at full length.
        std::vector<uint8_t> pack = good;
        if (c.patchAt != none) PutU32(pack, c.patchAt, c.value);
        if (c.patchAt2 != none) PutU32(pack, c.patchAt2, c.value2);
        pack.resize(c.keep);
        Put("cd/bad.bfp", pack);
        for (int streamed = 0; streamed < 2; streamed++) {
            SCOPED_TRACE(testing::Message() << c.what << (streamed ? " streamed" : " whole"));
            void* data = OpenPack("BAD.BFP", PATH_CD, streamed);
            bool refused = data == nullptr;
            EXPECT_EQ(refused, streamed ? c.streamed : c.whole);
            // Whatever was accepted reads only inside the file.
            for (int i = 0; i < 4; i++) NextPackEntry();
            ClosePack();
            // Reached after a refusal too, with data null.
            FreeMemory(data);
            EXPECT_EQ(PlatformOpenHandleCount(), 0);
        }
    }
}

TEST_F(Packs, PackLargerThanTheHeapIsRefusedWholeButStreams) {
    // Three items of 400 KB come to 1200 KB, over the 1024 KB heap, while streaming needs room for
    // one item at a time.
    std::vector<BfpItem> items(
        3, BfpItem{"BIG", std::vector<uint8_t>(400 << 10, 7)}); // the test heap holds 1 MB
    Put("cd/big.bfp", BuildBfpPack(items));
    EXPECT_EQ(OpenPack("BIG.BFP", PATH_CD, 0), nullptr);
    // The refused open must leave nothing allocated behind.
    EXPECT_EQ(GetHeapBytesUsed(), 0u);
    void* data = OpenPack("BIG.BFP", PATH_CD, 1);
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 3; i++) {
        uint8_t* item = static_cast<uint8_t*>(NextPackEntry());
        ASSERT_NE(item, nullptr);
        // Looks at the item's last byte, which is right only if the full 400 KB arrived.
        EXPECT_EQ(item[(400 << 10) - 1], 7);
    }
    ClosePack();
    FreeMemory(data);
}

TEST_F(Packs, SampleDiscConfigPackReadsBack) {
    // The sample disc is written under the temporary root, and the CD path must point at its cd
    // folder before the pack is opened, since PATH_CD names resolve against it.
    ASSERT_EQ(MakeDisc(root + "/disc"), 1);
    SetCdPath("c:\\disc\\cd");
    void* data = OpenPack("DATA\\CONFIG.BFP", PATH_CD, 0);
    ASSERT_NE(data, nullptr);
    int items = 0;
    while (NextPackEntry()) items++;
    EXPECT_EQ(items, 7); // drivers, qualifying times, five languages of race texts
    ClosePack();
    FreeMemory(data);
}
