// The in-race text: splitting an item into numbered lines, the item of each language read from the
// open CONFIG pack, the finale's pages, and format lines from the disc used with the caller's values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/presentation/hud/racetext.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/configwriter.h"

namespace {

// Runs the race's text code on made-up texts and sample packs. Race lines are loaded into shared
// state by SetRaceText or LoadRaceText and read back by id through GetRaceTextLine until
// FreeRaceText or a clean-up drops them. The finale's pages work from one heap block given to
// SetTextPagesSource: NextTextPage refills gTextPages from it, and FreeTextPages gives the block
// back. FormatRaceText, its name and number variants and CopyTrimmedLine write into the caller's
// buffer.
class RaceText : public TempDisc {
protected:
    // The frees come before the base class's teardown, and the language goes back to 0 because
    // gpGameInfo is shared between tests.
    void TearDown() override {
        FreeRaceText();
        FreeTextPages();
        gpGameInfo->nLanguage = 0;
        TempDisc::TearDown();
    }
    static void SetText(const std::string& text) {
        ASSERT_EQ(SetRaceText(text.data(), uint32_t(text.size())), 1);
    }
    // Reads the language's text as the race's load does, from the open CONFIG pack past its first
    // two items; *level is the clean-up count before the read.
    static void LoadLanguage(int32_t language, int32_t* level) {
        // LoadRaceText takes no argument, so the language has to be set in gpGameInfo before the
        // call. A failed assertion leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        gpGameInfo->nLanguage = language;
        ASSERT_NE(OpenPack("DATA\\CONFIG.BFP", PATH_CD, 0), nullptr);
        NextPackEntry();
        NextPackEntry();
        *level = GetCleanupCount();
        // The count was taken with the pack already open, so unwinding to it undoes the text's
        // clean-up and nothing pushed earlier.
        LoadRaceText();
        ClosePack();
    }
    // A heap copy of the text, as the finale hands its block to the pages.
    static char* HeapText(const std::string& text) {
        // The extra byte keeps the terminator. The block belongs to the pages once passed to
        // SetTextPagesSource, and FreeTextPages releases it.
        char* block = static_cast<char*>(AllocMemory(uint32_t(text.size() + 1)));
        std::memcpy(block, text.c_str(), text.size() + 1);
        return block;
    }
    // Flattens the current page to one string for comparison: * marks a highlighted line and |
    // ends each line, so a page without lines gives an empty string.
    static std::string Page() {
        std::string out;
        for (int32_t i = 0; i < gTextPages.nLines; ++i)
            out += std::string(gTextPages.abHighlight[i] ? "*" : "") + gTextPages.aszLines[i] + "|";
        return out;
    }
};

TEST_F(RaceText, LinesEndAtRunsOfLineEnds) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines; // ids 0 on; the id after the last answers ""
    };
    std::string many;
    // More lines than can be reached: ids 0 to 128 answer, while L129 to L139 must not.
    for (int i = 0; i < 140; ++i) many += "L" + std::to_string(i) + "\r\n";
    const Case kCases[] = {
        {"an empty line is no line", "A\r\n\r\nB", {"A", "B"}},
        {"lone LF and CR", "A\nB\rC\n\n", {"A", "B", "C"}},
        {"no final line end", "FIRST\r\nLAST", {"FIRST", "LAST"}},
        {"a single unterminated line", "ONLY", {"ONLY"}},
        {"an empty item", "", {""}},
    };
    for (const Case& c : kCases) {
        SetText(c.text);
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_STREQ(GetRaceTextLine(int32_t(i)), c.lines[i].c_str()) << c.what;
        EXPECT_STREQ(GetRaceTextLine(int32_t(c.lines.size())), "") << c.what << ": past the last line";
        EXPECT_STREQ(GetRaceTextLine(-1), "") << c.what;
    }
    SetText(many);
    EXPECT_STREQ(GetRaceTextLine(128), "L128");
    EXPECT_STREQ(GetRaceTextLine(129), "") << "only 129 lines are reachable";
    FreeRaceText();
    EXPECT_STREQ(GetRaceTextLine(0), "");
}

TEST_F(RaceText, EachLanguageReadsItsOwnItemOfTheOpenPack) {
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/CONFIG.BFP", SampleConfigItems()), 1);
    struct Case {
        int32_t language;
        const char* line1;
    };
    // Languages 0 to 4 have their own items; 7 and -1 lie outside that range and fall back to
    // language 0's text.
    const Case kCases[] = {{0, "FINAL LAP"},     {1, "DERNIER TOUR"}, {2, "LETZTE RUNDE"}, {3, "ULTIMO GIRO"},
                           {4, "ULTIMA VUELTA"}, {7, "FINAL LAP"},    {-1, "FINAL LAP"}};
    for (const Case& c : kCases) {
        int32_t level = 0;
        ASSERT_NO_FATAL_FAILURE(LoadLanguage(c.language, &level));
        EXPECT_STREQ(GetRaceTextLine(1), c.line1) << c.language;
        EXPECT_STREQ(GetRaceTextLine(129), "") << "the sample's 130th line is cut";
        UnwindCleanups(level);
        EXPECT_STREQ(GetRaceTextLine(1), "") << "the clean-up frees the text";
    }
    // A pack without the language's item leaves every line empty.
    std::vector<BfpItem> short_ = SampleConfigItems();
    // Four items leave two behind the pair that LoadLanguage skips, too few to reach language 3.
    short_.resize(4);
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/CONFIG.BFP", short_), 1);
    int32_t level = 0;
    ASSERT_NO_FATAL_FAILURE(LoadLanguage(3, &level));
    EXPECT_STREQ(GetRaceTextLine(0), "");
}

// The lines some page or notice of the race draws: messages 1-6, the places, marks and warning
// counts 10-23, the pause pages 24-38, hints and titles, the loading page 77-81, the dialogs and
// save slots, the stage texts 98-111 and the link-up notices. None may read as the sample's filler.
TEST_F(RaceText, EveryLineThePagesDrawIsWorded) {
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/CONFIG.BFP", SampleConfigItems()), 1);
    std::vector<int32_t> drawn = {40,  43,  45,  46,  47,  49,  50,  51,  52,  53,  56,  57,  58,
                                  62,  63,  64,  65,  68,  76,  77,  78,  79,  80,  81,  82,  83,
                                  84,  85,  86,  87,  88,  91,  92,  93,  94,  96,  97,  105, 106,
                                  114, 115, 116, 118, 121, 122, 123, 124, 125, 126, 127, 128};
    for (int32_t line : {1, 2, 3, 4, 5, 6}) drawn.push_back(line);
    for (int32_t line = 10; line <= 38; ++line) drawn.push_back(line);
    // 105 and 106 are already in the list above, so skipping them keeps each line checked once per
    // language.
    for (int32_t line = 98; line <= 111; ++line)
        if (line != 105 && line != 106) drawn.push_back(line);
    for (int32_t language = 0; language < 5; ++language) {
        int32_t level = 0;
        ASSERT_NO_FATAL_FAILURE(LoadLanguage(language, &level));
        for (int32_t line : drawn) {
            const std::string text = GetRaceTextLine(line);
            const std::string number = " " + std::to_string(line);
            EXPECT_FALSE(text.empty()) << "language " << language << " line " << line;
            EXPECT_FALSE(text.size() > number.size() &&
                         text.compare(text.size() - number.size(), number.size(), number) == 0 &&
                         text.find(' ') == text.size() - number.size())
                << "language " << language << " line " << line << ": " << text;
        }
        UnwindCleanups(level);
    }
}

TEST_F(RaceText, PagesEndAtPageAndStartAgainAfterEnd) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> pages; // successive calls
    };
    const std::string longLine(50, 'X');
    // The first line of a page is highlighted even without a dot, and a leading dot stays in the
    // text. After the last page one call gives an empty page, and the next begins again at the
    // top. What exceeds seven lines or 39 characters is lost, not carried over to another page.
    const Case kCases[] = {
        {"highlights",
         "ONE\r\n.TWO\r\nTHREE\r\nPAGE\r\nEND\r\n",
         {"*ONE|*.TWO|THREE|", "", "*ONE|*.TWO|THREE|"}},
        {"two pages", "A\r\nPAGE\r\nB\r\n.C\r\nPAGE\r\nEND\r\n", {"*A|", "*B|*.C|", "", "*A|"}},
        {"an eighth line is dropped",
         "1\n2\n3\n4\n5\n6\n7\n8\nPAGE\nEND\n",
         {"*1|2|3|4|5|6|7|", "", "*1|2|3|4|5|6|7|"}},
        {"a long line is cut to 39",
         longLine + "\r\nPAGE\r\nEND\r\n",
         {"*" + longLine.substr(0, 39) + "|", ""}},
        {"no END: the end of the text", "A\r\nPAGE\r\nB\r\n", {"*A|", "*B|", "", "*A|"}},
        {"END before PAGE ends the page", "A\r\nB\r\nEND\r\n", {"*A|B|", "", "*A|B|"}},
        {"only the CR before LF goes", "AB\nCD\r\nPAGE\n", {"*AB|CD|", ""}},
        {"an empty text", "", {"", ""}},
    };
    for (const Case& c : kCases) {
        SetTextPagesSource(HeapText(c.text));
        for (size_t i = 0; i < c.pages.size(); ++i) {
            NextTextPage();
            EXPECT_EQ(Page(), c.pages[i]) << c.what << " call " << i;
        }
        EXPECT_EQ(FreeTextPages(), 1);
    }
}

TEST_F(RaceText, TheFinalesBlockIsFreedOnce) {
    const uint32_t before = GetHeapBytesUsed();
    SetTextPagesSource(HeapText("A\r\nPAGE\r\nEND\r\n"));
    EXPECT_GT(GetHeapBytesUsed(), before);
    // Taken just before the push, so the unwinding runs FreeTextPages and no earlier clean-up.
    const int32_t level = GetCleanupCount();
    PushCleanup(FreeTextPages);
    UnwindCleanups(level);
    EXPECT_EQ(GetHeapBytesUsed(), before);
    EXPECT_EQ(FreeTextPages(), 1) << "a second call finds nothing to free";
    // Without a source the call still works and yields a page of no lines.
    NextTextPage();
    EXPECT_EQ(gTextPages.nLines, 0);
}

TEST_F(RaceText, FormatLinesTakeOnlyTheCallersValues) {
    struct Case {
        const char* what;
        const char* line;
        // Each value names its kind: d goes with %d or %i and carries the number, s goes with %s
        // and carries the text.
        std::vector<TextArg> args;
        const char* out;
        int32_t formatted;
    };
    // A line is formatted only when every conversion fits the caller's value at the same position;
    // otherwise it is copied as it stands and the result is 0. Six flags with a two-digit width
    // and precision pass: %-+ 0-+12.12d with 5 gives a sign and twelve digits. A seventh flag or a
    // width of 100 is refused.
    const Case kCases[] = {
        {"time",
         "BEST LAP %d:%02d.%02d",
         {{'d', 1, nullptr}, {'d', 5, nullptr}, {'d', 7, nullptr}},
         "BEST LAP 1:05.07",
         1},
        {"name", "%s RETIRES", {{'s', 0, "KESTA"}}, "KESTA RETIRES", 1},
        {"flags and width",
         "[%-4d|%+d|%3s]",
         {{'d', 7, nullptr}, {'d', 3, nullptr}, {'s', 0, "A"}},
         "[7   |+3|  A]",
         1},
        {"percent sign", "100%% %i", {{'d', 9, nullptr}}, "100% 9", 1},
        {"fewer conversions than values", "PLAIN", {{'d', 5, nullptr}}, "PLAIN", 1},
        {"a %n", "%d%n", {{'d', 5, nullptr}}, "%d%n", 0},
        {"an extra %s", "%d %s", {{'d', 5, nullptr}}, "%d %s", 0},
        {"a %s where a number goes", "%s TH", {{'d', 5, nullptr}}, "%s TH", 0},
        {"too many", "%d %d %d %d", {{'d', 1, nullptr}, {'d', 2, nullptr}}, "%d %d %d %d", 0},
        {"a wide width", "%100d", {{'d', 1, nullptr}}, "%100d", 0},
        {"every part at its longest", "%-+ 0-+12.12d|", {{'d', 5, nullptr}}, "+000000000005|", 1},
        {"seven flags", "%-+ 0-+-5d", {{'d', 5, nullptr}}, "%-+ 0-+-5d", 0},
        {"the alternate form", "%#d", {{'d', 5, nullptr}}, "%#d", 0},
        {"a zero-padded text", "%05s", {{'s', 0, "A"}}, "%05s", 0},
        {"a foreign conversion", "%x %p", {{'d', 1, nullptr}}, "%x %p", 0},
        {"a lone percent at the end", "50%", {{'d', 1, nullptr}}, "50%", 0},
    };
    for (const Case& c : kCases) {
        char out[kRaceMessageSize];
        // The fill makes a missing terminator show, since Z bytes would then follow the text in
        // the comparison.
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(FormatRaceText(out, sizeof out, c.line, c.args.data(), int32_t(c.args.size())), c.formatted)
            << c.what;
        EXPECT_STREQ(out, c.out) << c.what;
    }
    // The buffer bounds every result, formatted or plain.
    char small[8];
    // Eight bytes hold seven characters and the terminator. %99d puts 98 blanks before the 1, so
    // only blanks fit, and the refused %n line is cut in the same way as a formatted one.
    FormatRaceName(small, sizeof small, "%s RETIRES", "A VERY LONG NAME");
    EXPECT_STREQ(small, "A VERY ");
    FormatRaceNumber(small, sizeof small, "%99d", 1);
    EXPECT_EQ(std::strlen(small), 7u);
    FormatRaceNumber(small, sizeof small, "PLAIN TEXT %n", 1);
    EXPECT_STREQ(small, "PLAIN T");
}

TEST_F(RaceText, ATrimmedLineLosesItsLeadingBlanks) {
    char out[8];
    // Leading spaces and tabs are skipped and the copy stops at the line end, so DEF is not taken;
    // a null line gives an empty text.
    CopyTrimmedLine(" \t ABC\r\nDEF", out, sizeof out);
    EXPECT_STREQ(out, "ABC");
    CopyTrimmedLine("ABCDEFGHIJ", out, sizeof out);
    EXPECT_STREQ(out, "ABCDEFG");
    CopyTrimmedLine(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
}

} // namespace
