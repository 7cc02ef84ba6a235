/*
 * Tests the stack of release functions, which are called newest first, and the fatal and warning
 * reports that unwind it before they exit. A release leaves two traces: its number in gCalls for
 * checks in this process, and a line on stderr for the exit tests, whose child process cannot hand
 * its gCalls back. The stack outlives a test, so each test that pushes in this process ends by
 * unwinding everything, and the next one counts from level 0 again.
 */
#include "game/engine/core/cleanup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing.h"
#include "platform/vga.h"

namespace {

std::vector<int> gCalls;

// Each N gives a function with its own address, so the stack takes them as distinct entries and
// the number tells which one ran.
template <int N> int32_t Release() {
    gCalls.push_back(N);
    std::fprintf(stderr, "released %d\n", N);
    return 1;
}

template <int... N>
constexpr std::array<CleanupFunction, sizeof...(N)> MakeReleases(std::integer_sequence<int, N...>) {
    return {Release<N>...};
}
constexpr auto kRelease = MakeReleases(std::make_integer_sequence<int, 66>{});

// Meant to sit at level 1: it has already been taken off when it runs, so the count is 1 and the
// new push answers level 1.
int32_t PushingRelease() {
    gCalls.push_back(100);
    EXPECT_EQ(GetCleanupCount(), 1) << "the stack is shortened before the call";
    EXPECT_EQ(PushCleanup(kRelease[50], 0), 1);
    return 1;
}

} // namespace

TEST(CleanupStack, PushAnswersLevels) {
    EXPECT_EQ(PushCleanup(nullptr, 0), -1);
    EXPECT_EQ(PushCleanup(kRelease[0], 0), 0);
    EXPECT_EQ(PushCleanup(kRelease[1], 0), 1);
    // A component that initialises again keeps its level and one slot.
    EXPECT_EQ(PushCleanup(kRelease[0], 0), 0);
    EXPECT_EQ(GetCleanupCount(), 2);
    // Levels 0 and 1 are held, so the fill starts at 2 and ends at level 63.
    for (int i = 2; i < kCleanupSlots; i++) EXPECT_EQ(PushCleanup(kRelease[i], 0), i);
    EXPECT_EQ(PushCleanup(kRelease[64], 0), -1) << "the 65th distinct function";
    EXPECT_EQ(GetCleanupCount(), 64);
    EXPECT_EQ(PushCleanup(kRelease[63], 0), 63) << "a held function still answers on a full stack";
    UnwindAllCleanups();
    EXPECT_EQ(GetCleanupCount(), 0);
}

TEST(CleanupStack, UnwindsNewestFirstDownToTheLevel) {
    struct Case {
        int pushed, level;
        std::vector<int> calls;
        int countAfter;
    };
    const Case kCases[] = {
        {5, 2, {4, 3, 2}, 2}, {5, 5, {}, 5},         {5, 7, {}, 5},
        {3, 0, {2, 1, 0}, 0}, {3, -1, {2, 1, 0}, 0}, // a failed push's -1 unwinds everything, never below
                                                     // slot 0
    };
    // The calls are compared before the closing unwind, which adds the numbers of the releases
    // still held; the clear at the top drops those.
    for (const Case& c : kCases) {
        gCalls.clear();
        for (int i = 0; i < c.pushed; i++) PushCleanup(kRelease[i], 0);
        UnwindCleanups(c.level);
        EXPECT_EQ(gCalls, c.calls) << c.pushed << " to " << c.level;
        EXPECT_EQ(GetCleanupCount(), c.countAfter);
        UnwindAllCleanups();
    }
}

TEST(CleanupStack, PushFromAReleaseTakesTheFreedSlot) {
    gCalls.clear();
    PushCleanup(kRelease[0], 0);
    PushCleanup(PushingRelease, 0);
    PushCleanup(kRelease[2], 0);
    UnwindCleanups(1);
    // The release at level 1 pushed 50 into its own freed slot, which the same unwind then reached.
    EXPECT_EQ(gCalls, (std::vector<int>{2, 100, 50}));
    EXPECT_EQ(GetCleanupCount(), 1);
    UnwindAllCleanups();
}

// The pushes happen in the child process, so nothing is left to unwind here. The percent sign must
// come out as written: "% o" would be a conversion if the text were used as a printf format.
TEST(FatalError, UnwindsThenShowsTheBoxAndExitsWithOne) {
    EXPECT_EXIT(
        {
            PushCleanup(kRelease[0], 0);
            PushCleanup(kRelease[1], 0);
            ReportFatal("Cannot open 100% of DATA\\X.BFP");
        },
        testing::ExitedWithCode(1),
        "released 1\nreleased 0\n\\[Run-Time Error!\\] Cannot open 100% of DATA\\\\X.BFP\n");
}

TEST(Warning, NoReturnsWithTheScreenUntouched) {
    setenv("PLATFORM_MSGBOX", "no", 1);
    VgaReset();
    VgaRecordWrites(1);
    PushCleanup(kRelease[0], 0);
    gCalls.clear();
    testing::internal::CaptureStderr();
    ReportWarning("Cannot create %s file");
    std::string box = testing::internal::GetCapturedStderr();
    EXPECT_EQ(box, "[Run-Time Warning!] Cannot create %s file\nDo you want to quit?\n");
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(GetCleanupCount(), 1);
    // Without a DirectDraw object the DAC is left alone.
    EXPECT_EQ(VgaRecordedWriteCount(), 0);
    UnwindAllCleanups();
}

TEST(Warning, YesUnwindsAndExitsWithOne) {
    setenv("PLATFORM_MSGBOX", "yes", 1);
    EXPECT_EXIT(
        {
            PushCleanup(kRelease[3], 0);
            ReportWarning("Cannot create BREVANOX.CFG");
        },
        testing::ExitedWithCode(1),
        "\\[Run-Time Warning!\\] Cannot create BREVANOX.CFG\nDo you want to quit\\?\nreleased 3\n");
}

// The limit covers the message and the question together: 2000 characters fill all 1023, so the
// question is missing from the expected text.
TEST(Warning, LongMessageIsCutAt1023Characters) {
    setenv("PLATFORM_MSGBOX", "no", 1);
    std::string message(2000, 'x');
    testing::internal::CaptureStderr();
    ReportWarning(message.c_str());
    std::string box = testing::internal::GetCapturedStderr();
    EXPECT_EQ(box, "[Run-Time Warning!] " + std::string(1023, 'x') + "\n");
}
