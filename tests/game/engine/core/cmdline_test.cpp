/*
 * Tests how a command line is split into words, which are then read back by index. The count
 * covers all words found, but only the first five can be read. Splitting pushes a release on the
 * cleanup stack, so the tests that split text unwind it at the end, and the empty-text test can
 * expect a count of 0.
 */
#include "game/engine/core/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/core/cleanup.h"

namespace {

struct SplitCase {
    const char* line;
    int count;
    std::vector<std::string> words;
};

// A quote groups words only at the start of a word, so ab"c stays whole, and a closing quote ends
// the word even without a space: "a"b gives a and b. One trailing space after a word adds an empty
// word, while doubled or leading spaces add none.
const SplitCase kSplitCases[] = {
    {"a b c", 3, {"a", "b", "c"}},
    {"a b c ", 4, {"a", "b", "c", ""}},
    {"a  b", 2, {"a", "b"}},
    {"  a", 1, {"a"}},
    {"   ", 1, {""}},
    {"\"\"", 1, {""}},
    {"\"c:\\my dir\" d: 1", 3, {"c:\\my dir", "d:", "1"}},
    {"a\tb c", 2, {"a\tb", "c"}},
    {"ab\"c d", 2, {"ab\"c", "d"}},
    {"\"open quote", 1, {"open quote"}},
    {"\"a\"b c", 3, {"a", "b", "c"}},
    {"1 2 3 4 5 6 7", 7, {"1", "2", "3", "4", "5"}},
};

} // namespace

TEST(CommandLine, SplitsAsTheGameDoes) {
    for (const SplitCase& c : kSplitCases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.count) << c.line;
        EXPECT_EQ(GetCleanupCount(), 1) << "the words are released once, however often the line is split";
        for (size_t i = 0; i < c.words.size(); i++) {
            ASSERT_NE(GetCommandToken(int32_t(i)), nullptr) << c.line << " word " << i;
            EXPECT_EQ(GetCommandToken(int32_t(i)), c.words[i]) << c.line << " word " << i;
        }
        // Only five words are kept, whatever the count.
        EXPECT_EQ(GetCommandToken(int32_t(c.words.size())), nullptr) << c.line;
        EXPECT_EQ(GetCommandToken(5), nullptr) << c.line;
        EXPECT_EQ(GetCommandToken(-1), nullptr) << c.line;
    }
    UnwindAllCleanups();
    EXPECT_EQ(GetCommandToken(0), nullptr) << "the release frees the words";
}

TEST(CommandLine, EmptyTextPushesNothing) {
    EXPECT_EQ(SplitCommandLine(""), 0);
    EXPECT_EQ(SplitCommandLine(nullptr), 0);
    EXPECT_EQ(GetCleanupCount(), 0);
    EXPECT_EQ(GetCommandToken(0), nullptr);
}

// 259 characters are the longest word accepted. One more answers -1 and leaves no words at all,
// neither the short "a" before it nor those of the previous split.
TEST(CommandLine, AWordTooLongForItsBufferSpoilsTheLine) {
    std::string longest(259, 'x');
    EXPECT_EQ(SplitCommandLine((longest + " b c").c_str()), 3);
    EXPECT_EQ(GetCommandToken(0), longest);
    EXPECT_EQ(SplitCommandLine(("a " + std::string(260, 'y') + " c").c_str()), -1);
    EXPECT_EQ(GetCommandToken(0), nullptr);
    UnwindAllCleanups();
}
