// The commentary's phrases: the code hash, the search of the phrase index, the code of every kind
// from the values the race phases pass with the variants drawn by a script, and the phrase's path.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/presentation/sound/commentary.h"
#include "tools/makedisc/speechwriter.h"

namespace {

// The script and its record are globals because the phrase code takes a plain function for its
// draws. Both outlive a test, so SetUp empties them.
std::deque<int32_t> gDraws;    // the variants the script answers, in order
std::vector<int32_t> gDrawnOf; // the n of every draw

// The request is recorded before the script is consulted, so a draw beyond the end of the script
// still shows in gDrawnOf. Such a draw answers 1 instead of reading an empty deque.
int32_t ScriptedDraw(int32_t n) {
    gDrawnOf.push_back(n);
    if (gDraws.empty()) return 1;
    const int32_t r = gDraws.front();
    gDraws.pop_front();
    return r;
}

// Turns the three hash bytes into text so that a mismatch prints readably. Three pairs of digits,
// two spaces and the terminating zero take 9 of the 16 bytes.
std::string Hash(const char* code) {
    uint8_t h[3];
    PhraseHash(code, h);
    char out[16];
    std::snprintf(out, sizeof out, "%02x %02x %02x", h[0], h[1], h[2]);
    return out;
}

class Commentary : public ::testing::Test {
protected:
    void SetUp() override {
        SetPhraseRandom(ScriptedDraw);
        SetCommentaryLanguage(0);
        gDraws.clear();
        gDrawnOf.clear();
        info = GameInfo{};
        saved = gpGameInfo;
        // BuildPhrase sees the fixture's own fresh GameInfo, so a test can choose the championship
        // kind without touching the real one.
        gpGameInfo = &info;
    }
    void TearDown() override {
        // Without this a later test in the same process could still draw from the script.
        SetPhraseRandom(nullptr);
        SetCommentaryLanguage(0);
        // info dies with the fixture, so the global pointer must go back before then.
        gpGameInfo = saved;
    }
    GameInfo info{};
    GameInfo* saved = nullptr;
};

// Worked by hand from the hash's steps: x from 255 - len, y from len, z from s[3] + len.
TEST_F(Commentary, PhraseHashMatchesHandWorkedValues) {
    EXPECT_EQ(Hash("SI3"), "51 da 0c") << "s[3] is the terminating zero";
    EXPECT_EQ(Hash("PI1"), "43 ca 04");
    EXPECT_EQ(Hash("SRDO3"), "33 c7 18");
    EXPECT_EQ(Hash("QSPFHO1"), "5f e9 ad");
    // The disc writer's own hash lists the codes the same way.
    for (const char* code : {"SI3", "PI1", "SRDO3", "QSPFHO1", "CTISBE1", "FINAL", "QI19"}) {
        // The search tests below look up PhraseHash keys in rows encoded by the disc tool, so the
        // two hashes have to agree byte for byte.
        uint8_t ours[3], disc[3];
        PhraseHash(code, ours);
        SamplePhraseHash(code, disc);
        EXPECT_EQ(std::memcmp(ours, disc, 3), 0) << code;
    }
}

// Rows in a block of exactly their size, so that a probe outside them is caught.
struct Rows {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    explicit Rows(const std::vector<std::pair<std::string, int>>& codes) {
        const std::vector<uint8_t> image = EncodePhraseIndex(codes);
        // The image opens with a two-byte row count. Leaving it out makes data() point at the
        // first row, which is where FindPhraseLength starts; the count is passed separately.
        bytes.assign(image.begin() + 2, image.end());
        count = int32_t(codes.size());
    }
    // data() of an empty vector need not be null, so an index without rows is given as nullptr, as
    // in the first check of the search test.
    const uint8_t* data() const { return bytes.empty() ? nullptr : bytes.data(); }
};

TEST_F(Commentary, TheSearchFindsEveryRowAndStaysInsideTheRows) {
    uint8_t h[3];
    PhraseHash("SI3", h);
    EXPECT_EQ(FindPhraseLength(nullptr, 0, h), 0) << "no rows";
    const Rows one({{"SI3", 42}});
    EXPECT_EQ(FindPhraseLength(one.data(), 1, h), 42) << "the first probe is row 0";
    PhraseHash("PI1", h);
    // With a single row the probe lands on it whatever the key, so a result of 0 shows that the
    // row's hash is compared before its length is returned.
    EXPECT_EQ(FindPhraseLength(one.data(), 1, h), 0);

    std::vector<std::pair<std::string, int>> codes;
    // The 16 rows get 16 different lengths, 11 to 19 and 31 to 37, so a search that stops at a
    // neighbouring row returns a wrong number and not a lucky match.
    for (int i = 1; i <= 9; ++i) codes.push_back({"QI1" + std::to_string(i), 10 + i});
    for (int i = 1; i <= 7; ++i) codes.push_back({"FPI" + std::to_string(i), 30 + i});
    const Rows many(codes);
    for (const auto& [code, tenths] : codes) {
        PhraseHash(code.c_str(), h);
        EXPECT_EQ(FindPhraseLength(many.data(), many.count, h), tenths) << code;
    }
    // Keys beyond both ends drive the search to the first and last rows, where a probe one step
    // too far would leave the block.
    const uint8_t above[3] = {0xFF, 0xFF, 0xFF}, below[3] = {0, 0, 0};
    EXPECT_EQ(FindPhraseLength(many.data(), many.count, above), 0) << "above every row";
    EXPECT_EQ(FindPhraseLength(many.data(), many.count, below), 0) << "below every row";
    EXPECT_EQ(FindPhraseLength(one.data(), 1, above), 0);
    EXPECT_EQ(FindPhraseLength(one.data(), 1, below), 0);
}

// The count is the disc's: negative, or more rows than the file holds, gives an empty index.
TEST_F(Commentary, AHostileCountGivesAnEmptyIndex) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        // The result and the count are expected separately because an index with no rows is still
        // valid: a bare count of zero returns 1 with 0 rows, while a refused image returns 0 with
        // 0 rows.
        int32_t ok, count;
    };
    const std::vector<uint8_t> two = EncodePhraseIndex({{"SI1", 5}, {"SI2", 6}});
    std::vector<uint8_t> negative = two, tooMany = two, oneShort = two;
    // The count is a signed 16-bit number, low byte first: FE FF reads as -2.
    negative[0] = 0xFE, negative[1] = 0xFF;
    // Only the low byte changes, so the image claims three rows but still carries the bytes of
    // two.
    tooMany[0] = 3;
    // The count still says two. The complete first row is not kept either: one missing byte
    // empties the whole index.
    oneShort.pop_back();
    const Case kCases[] = {
        {"sound", two, 1, 2},
        {"negative", negative, 0, 0},
        {"more rows than bytes", tooMany, 0, 0},
        {"the last row cut short", oneShort, 0, 0},
        {"no count", {0x01}, 0, 0},
        {"count only", {0x00, 0x00}, 1, 0},
    };
    for (const Case& c : kCases) {
        const uint8_t* rows = nullptr;
        // Starting from -1 shows that the count is written on failure too, since every refused
        // image expects 0.
        int32_t count = -1;
        EXPECT_EQ(ReadPhraseIndex(c.image.data(), uint32_t(c.image.size()), &rows, &count), c.ok) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        uint8_t h[3];
        PhraseHash("SI2", h);
        // The lookup uses whatever rows and count came back, as a caller would. SI2 has length 6
        // in the intact image; with a count of 0 the search must give 0.
        EXPECT_EQ(FindPhraseLength(rows, count, h), c.count ? 6 : 0) << c.what;
    }
}

struct KindCase {
    const char* what;
    int32_t kind;
    // Kinds that use fewer values leave the rest zero. The meaning of a position depends on the
    // kind: the first is the team for kind 2 but the race number for kind 3.
    std::array<intptr_t, 5> values;
    std::vector<int32_t> draws;
    const char* code; // "" when nothing is played
    // A null folder skips the folder and root checks, which is how the unknown kind is listed.
    const char* folder;
    int32_t root;
    // This pins both the range and the number of draws. It also shows where a bad value stops:
    // team 8 is refused after its draw of 6, race 24 and driver 16 before any draw.
    std::vector<int32_t> drawnOf; // the n of each draw
};

// Values packed as the race phases pass them (team first); car 1's driver code is "BE".
TEST_F(Commentary, TheCodeOfEveryKind) {
    // A draw can do more than number the phrase. For team 2, a 4 of 6 gives PIVA4, but a 6 gives
    // the general PI1. In the close qualifying case, draws of 1 and 4 are rejected and repeated,
    // so 1, 4, 4, 3 makes four draws of 5 and ends at QSMC3, while a 5 names the driver as
    // QSMCBE1. The fifth value of kinds 6 and 9 marks a first success and narrows the draw from 5
    // to 3.
    const KindCase kCases[] = {
        {"championship intro", 1, {}, {3}, "SI3", "sintro", PATH_CD, {5}},
        {"team intro", 2, {2}, {4}, "PIVA4", "pintro", PATH_CD, {6}},
        {"team intro, the general phrase", 2, {2}, {6}, "PI1", "pintro", PATH_CD, {6}},
        {"round intro of race 1", 3, {1}, {3}, "SRDO3", "rndintro", PATH_CD, {8}},
        {"round intro of race 5", 3, {5}, {2}, "SRT12", "rndintro", PATH_CD, {7}},
        {"round intro of race 23", 3, {23}, {1}, "SRS21", "rndintro", PATH_CD, {3}},
        {"first qualifying", 4, {0}, {9}, "QI19", "q1intro", PATH_HARD_DRIVE, {9}},
        {"second qualifying", 5, {0}, {2}, "QI22", "q2intro", PATH_HARD_DRIVE, {9}},
        {"first pole", 6, {0, 5, 1, 0, 1}, {2}, "QSPFHO2", "qsummary", PATH_CD, {3}},
        {"pole again", 6, {0, 5, 1, 0, 0}, {4}, "QSPNHO4", "qsummary", PATH_CD, {5}},
        {"fourth", 6, {1, 5, 4, 1, 0}, {1}, "QSTFAU1", "qsummary", PATH_CD, {5}},
        {"twelfth", 6, {1, 5, 12, 1, 0}, {5}, "QSBFAU5", "qsummary", PATH_CD, {5}},
        {"close, 1 and 4 drawn again",
         6,
         {0, 1, 7, 1, 0},
         {1, 4, 4, 3},
         "QSMC3",
         "qsummary",
         PATH_CD,
         {5, 5, 5, 5}},
        {"close, naming the pole driver", 6, {0, 1, 7, 1, 0}, {4, 5}, "QSMCBE1", "qsummary", PATH_CD, {5, 5}},
        {"not close", 6, {0, 1, 11, 0, 0}, {}, "QSMNBE1", "qsummary", PATH_CD, {}},
        {"first race", 7, {0, 0}, {5}, "RI15", "r1intro", PATH_HARD_DRIVE, {5}},
        {"first race, a race report", 7, {3, 1}, {1}, "RIRVO1", "racereps", PATH_HARD_DRIVE, {5}},
        {"second race", 8, {0, 0}, {2}, "RI22", "r2intro", PATH_HARD_DRIVE, {5}},
        {"second race, a race report", 8, {0, 1}, {3}, "RIRHO3", "racereps", PATH_HARD_DRIVE, {5}},
        {"first win", 9, {0, 1, 0, 0, 1}, {2}, "ERFHO2", "rend", PATH_CD, {3}},
        {"a win again", 9, {0, 1, 0, 0, 0}, {5}, "ERNHO5", "rend", PATH_CD, {5}},
        {"close, 4 drawn again", 9, {0, 3, 1, 1, 0}, {4, 4, 2}, "ERC2", "rend", PATH_CD, {5, 5, 5}},
        {"close, naming the winner", 9, {0, 3, 1, 1, 0}, {5}, "ERCBE1", "rend", PATH_CD, {5}},
        {"beaten", 9, {0, 3, 1, 0, 0}, {}, "EREBE1", "rend", PATH_CD, {}},
        {"post race", 10, {0}, {7}, "FPI7", "fpintro", PATH_CD, {7}},
        {"standings intro", 11, {0}, {1}, "CTIN1", "champ", PATH_CD, {5}},
        {"standings, close", 12, {0, 1, 1}, {2}, "CTIC2", "champ", PATH_CD, {4}},
        {"standings, leader ahead", 12, {0, 1, 2}, {3}, "CTIS3", "champ", PATH_CD, {4}},
        {"standings, naming the leader", 12, {0, 1, 2}, {4}, "CTISBE1", "champ", PATH_CD, {4}},
        {"standings, far ahead", 12, {0, 1, 3}, {4}, "CTIBBE1", "champ", PATH_CD, {4}},
        {"standings, last", 12, {0, 1, 4}, {2}, "CTPLHO2", "champ", PATH_CD, {3}},
        {"standings, leading", 12, {0, 1, 5}, {2}, "CTPRHO2", "champ", PATH_CD, {3}},
        {"standings, leading, general", 12, {0, 1, 5}, {3}, "CTPR1", "champ", PATH_CD, {3}},
        {"standings, well ahead", 12, {0, 1, 6}, {1}, "CTPBHO1", "champ", PATH_CD, {3}},
        {"standings, unknown situation", 12, {0, 1, 7}, {}, "", "champ", PATH_CD, {}},
        {"season end", 13, {5, 6}, {3}, "ESNI3", "send", PATH_CD, {3}},
        {"game over at the last race", 14, {0, 99}, {}, "GOCHO1", "gameover", PATH_CD, {}},
        {"stage failed", 14, {7, 0}, {4}, "GORE4", "gameover", PATH_CD, {4}},
        {"extras", 15, {0}, {}, "", "extras", PATH_CD, {}},
        {"finale", 16, {0}, {}, "", "extras", PATH_CD, {}},
        // Values outside their tables build nothing.
        {"round of race 24", 3, {24}, {}, "", "rndintro", PATH_CD, {}},
        {"round of a negative race", 3, {-2}, {}, "", "rndintro", PATH_CD, {}},
        {"team 8", 2, {8}, {1}, "", "pintro", PATH_CD, {6}},
        {"driver 16", 6, {0, 16, 8, 0, 0}, {}, "", "qsummary", PATH_CD, {}},
        {"unknown kind", 17, {0}, {}, "", nullptr, 0, {}},
    };
    for (const KindCase& c : kCases) {
        // Replacing the whole script drops answers the previous case left unread, which would
        // otherwise shift this case's draws.
        gDraws.assign(c.draws.begin(), c.draws.end());
        gDrawnOf.clear();
        intptr_t values[kCommentaryValues] = {};
        for (size_t i = 0; i < c.values.size(); ++i) values[i] = c.values[i];
        PhraseChoice choice;
        const int32_t play = BuildPhrase(c.kind, values, &choice);
        EXPECT_EQ(play, c.code[0] ? 1 : 0) << c.what;
        // The finale is the one kind here that builds a code and still returns 0, so its code is
        // checked in the next test.
        if (c.kind != 16) {
            EXPECT_STREQ(choice.szCode, c.code) << c.what;
        }
        if (c.folder) {
            EXPECT_STREQ(choice.pszFolder, c.folder) << c.what;
            EXPECT_EQ(choice.nRootKind, c.root) << c.what;
        }
        EXPECT_EQ(gDrawnOf, c.drawnOf) << c.what;
    }
}

// The showdown championship has its own introductions; the finale builds its English phrase and
// plays nothing.
TEST_F(Commentary, TheShowdownAndTheFinale) {
    // The same kind 1 now gives SIT codes from a draw of 2, where the ordinary championship gives
    // SI codes from a draw of 5.
    info.nChampKind = 1;
    gDraws = {2};
    PhraseChoice choice;
    EXPECT_EQ(BuildPhrase(1, nullptr, &choice), 1);
    EXPECT_STREQ(choice.szCode, "SIT2");
    EXPECT_EQ(gDrawnOf, std::vector<int32_t>{2});
    // The return value decides whether a phrase is played; a filled code alone does not.
    EXPECT_EQ(BuildPhrase(16, nullptr, &choice), 0);
    EXPECT_STREQ(choice.szCode, "FINAL");
    EXPECT_EQ(PlayCommentary(16, nullptr), 0);
    SetCommentaryLanguage(1);
    // choice still holds FINAL from the call above, so the empty code also shows that BuildPhrase
    // clears an old result.
    EXPECT_EQ(BuildPhrase(16, nullptr, &choice), 0);
    EXPECT_STREQ(choice.szCode, "");
}

TEST_F(Commentary, ThePathOfAPhrase) {
    PhraseChoice choice;
    gDraws = {3};
    const intptr_t race1[kCommentaryValues] = {1};
    ASSERT_EQ(BuildPhrase(3, race1, &choice), 1);
    char path[kFullPathSize];
    // The root goes in front unchanged and no separator is added, so it has to end in its own
    // backslash.
    ASSERT_EQ(FormatPhrasePath(path, sizeof path, "D:\\", choice), 1);
    EXPECT_STREQ(path, "D:\\speech\\pc\\ENGLISH\\rndintro\\SRDO3.raw");
    // The phrase is not built again: the language folder is looked up when the path is formatted,
    // so the same choice moves from ENGLISH to ITALIAN.
    SetCommentaryLanguage(3);
    ASSERT_EQ(FormatPhrasePath(path, sizeof path, "c:\\install\\", choice), 1);
    EXPECT_STREQ(path, "c:\\install\\speech\\pc\\ITALIAN\\rndintro\\SRDO3.raw");
    // A root too long for the path plays nothing; so does a language without a folder.
    const std::string longRoot = std::string(250, 'x') + "\\";
    EXPECT_EQ(FormatPhrasePath(path, sizeof path, longRoot.c_str(), choice), 0);
    // A failed call leaves an empty string, not a cut-off path or the previous one.
    EXPECT_STREQ(path, "");
    // The part after the root is 36 characters long, so a root of size - 1 - 36 leaves exactly one
    // byte for the terminating zero. One more character has to be refused.
    const std::string fits =
        std::string(sizeof path - 1 - std::strlen("speech\\pc\\ITALIAN\\rndintro\\SRDO3.raw"), 'y');
    EXPECT_EQ(FormatPhrasePath(path, sizeof path, fits.c_str(), choice), 1) << "exactly full";
    EXPECT_EQ(FormatPhrasePath(path, sizeof path, (fits + "y").c_str(), choice), 0) << "one over";
    SetCommentaryLanguage(5);
    EXPECT_EQ(FormatPhrasePath(path, sizeof path, "D:\\", choice), 0);
}

} // namespace
