/*
 * Checks that display modes are classified, read into gDisplayMode together with the driver's
 * refresh rate, and announced to the page that is showing. The mode tests prepare a TestMachine,
 * call QueryDisplayMode and look at the globals; without a mode set it reports through message
 * boxes, whose text is captured from stderr. The last test calls NotifyWindowProc directly with a
 * page that counts messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "controlpanel/escape.h"
#include "controlpanel/resources.h"
#include "controlpanel/server.h"
#include "tests/controlpanel/machine.h"

namespace {

// Only exact matches have a class of their own: 15 bits falls to depth class 5 and a width of 1400
// to width class 6, with no rounding to a neighbour. The -1 left by an unreadable setting lands in
// the same catch-all classes.
TEST(DisplayMode, Classes) {
    const struct {
        int32_t value;
        int depth, width;
    } kCases[] = {{4, 0, 6},    {8, 1, 6},    {16, 2, 6},   {24, 3, 6},  {32, 4, 6},
                  {15, 5, 6},   {-1, 5, 6},   {640, 5, 0},  {800, 5, 1}, {1024, 5, 2},
                  {1152, 5, 3}, {1280, 5, 4}, {1600, 5, 5}, {1400, 5, 6}};
    for (const auto& c : kCases) {
        EXPECT_EQ(ClassifyDepth(c.value), c.depth) << c.value;
        EXPECT_EQ(ClassifyWidth(c.value), c.width) << c.value;
    }
}

TEST(DisplayMode, IsReadWithTheRefreshRates) {
    TestMachine m;
    m.SetMode(1152, 864, 24);
    KelvorDriver()->currentRate = 75;
    QueryDisplayMode();
    EXPECT_EQ(gDisplayMode.nWidth, 1152);
    EXPECT_EQ(gDisplayMode.nHeight, 864);
    EXPECT_EQ(gDisplayMode.nBitsPerPixel, 24);
    EXPECT_EQ(gDisplayMode.nDepthClass, 3);
    EXPECT_EQ(gDisplayMode.nWidthClass, 3);
    EXPECT_EQ(gnCurrentRefresh, 75);
    EXPECT_EQ(CountRefreshRates(), 3);
}

// The boxes' texts come from the module's strings.
void LoadStrings() {
    static int anchor;
    gModuleInstance = ShellModuleOf(&anchor);
    RegisterModuleResources(gModuleInstance);
}

// SetMode is not called, so neither the desktop nor the monitor settings can be read. Each failure
// gives its own box, and the mode is still filled in, with -1 and the catch-all classes.
TEST(DisplayMode, UnreadableSettingsShowTwoBoxes) {
    TestMachine m;
    LoadStrings();
    testing::internal::CaptureStderr();
    QueryDisplayMode();
    std::string boxes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        boxes,
        "[Tellurine 95] I have encountered problems in getting Desktop information.  Please be aware that "
        "information shown maybe incorrect.\n"
        "[Tellurine 95] I have encountered problems in getting Monitor information.  Please be aware that "
        "the "
        "information shown maybe incorrect.\n");
    EXPECT_EQ(gDisplayMode.nDepthClass, 5);
    EXPECT_EQ(gDisplayMode.nWidthClass, 6);
    EXPECT_EQ(gDisplayMode.nWidth, -1);
}

TEST(DisplayMode, ChineseBoxesComeFromTheChineseTable) {
    TestMachine m;
    LoadStrings();
    ShellSetSystemLanguage(LANG_CHINESE_TRADITIONAL);
    testing::internal::CaptureStderr();
    QueryDisplayMode();
    std::string boxes = testing::internal::GetCapturedStderr();
    // Finding the text at position 0 with rfind is a test for the beginning only, so the rest of
    // the Chinese text is left open.
    EXPECT_EQ(boxes.rfind("[Tellurine 95] 取得桌面資訊", 0), 0u) << boxes;
    ShellSetSystemLanguage(0); // the next test finds the system's own language
}

// A page that counts what it hears.
int gHeard[8];
// Returns FALSE for all messages, so counting does not change how the dialog handles them.
INT_PTR ListeningPage(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_DISPLAYCHANGE) ++gHeard[0];
    return FALSE;
}

// The page is registered in gPageWindows but hears nothing while gnActivePageKind is PAGE_NONE.
// Once it is the active page, WM_DISPLAYCHANGE arrives one time, and WM_PAINT is not passed on, so
// the count stays at 1.
TEST(NotifyWindow, PassesDisplayChangesToTheActivePageOnly) {
    TestMachine m;
    m.SetMode(800, 600, 16);
    HWND screen = ShellCreateDialogWindow(nullptr, nullptr, 102, ListeningPage, 0);
    gPageWindows[PAGE_SCREEN] = screen;
    gHeard[0] = 0;
    gnActivePageKind = PAGE_NONE;
    NotifyWindowProc(nullptr, WM_DISPLAYCHANGE, 0, 0);
    EXPECT_EQ(gHeard[0], 0);
    gnActivePageKind = PAGE_SCREEN;
    m.SetMode(1024, 768, 8);
    NotifyWindowProc(nullptr, WM_DISPLAYCHANGE, 0, 0);
    EXPECT_EQ(gHeard[0], 1);
    EXPECT_EQ(gDisplayMode.nWidth, 1024) << "every message refreshes the mode first";
    NotifyWindowProc(nullptr, WM_PAINT, 0, 0);
    EXPECT_EQ(gHeard[0], 1);
    DestroyWindow(screen);
}

} // namespace
