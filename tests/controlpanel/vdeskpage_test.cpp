/*
 * Opens the virtual desktop page in a test shell, works its slider and switch, and compares the
 * controls, the stored resolution text and the painted preview with expected values. The display
 * mode and the stored text are set up before the page opens, because the page takes its starting
 * state from them. User actions change the controls first, and the stored text is looked at after
 * an Apply or Cancel notice. The tests also expect device contexts and drawing objects to be
 * released.
 */
#include <gtest/gtest.h>

#include <string>

#include "controlpanel/displaymode.h"
#include "controlpanel/extrapages.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/resources.h"
#include "controlpanel/settings.h"
#include "controlpanel/vdeskpage.h"
#include "tests/controlpanel/machine.h"
#include "tools/makedisc/panelpictures.h"
#include "tools/makedisc/versioninfo.h"

namespace {

constexpr int kTrackbar = 1113, kLabel = 1114, kSwitch = 1115, kMonitor = 1117;

// The machine is a member, so it exists before the constructor body sets the mode and is destroyed
// after the destructor body has closed the sheet.
struct DesktopPage {
    TestMachine m;
    HWND page = nullptr;
    DesktopPage(int width, int height, const char* stored) {
        // Its address identifies the module. Being static, it gives every fixture the same one.
        static int anchor;
        gModuleInstance = ShellModuleOf(&anchor);
        RegisterModuleResources(gModuleInstance);
        m.SetMode(width, height, 16);
        // Has to follow SetMode: it takes up the new mode for the page code, and the later display
        // changes repeat the same pair of calls.
        QueryDisplayMode();
        WriteVisibleResolutionText(stored);
    }
    ~DesktopPage() { ShellSheetClose(); }
    void Open() { page = OpenSheetPage(gModuleInstance, 103, VirtualDesktopProc); }
    HWND Item(int id) const { return GetDlgItem(page, id); }
    int Position() const { return int(SendMessageA(Item(kTrackbar), TBM_GETPOS, 0, 0)); }
    int Maximum() const { return int(SendMessageA(Item(kTrackbar), TBM_GETRANGEMAX, 0, 0)); }
    static std::string Stored() {
        char text[kRegTextSize];
        ReadVisibleResolutionText(text, sizeof text);
        return text;
    }
};

// The slider's maximum is the class of the current width, so the virtual resolution can't exceed
// the display. At 1024x768 the maximum is 2, and a stored "800x600" gives position 1. An empty
// stored text gives index -1, with the slider resting at the maximum and the switch off.
TEST(VirtualDesktop, TheSliderFollowsTheWidthClass) {
    const struct {
        int width, height;
        const char* stored;
        bool switchEnabled, on;
        int maximum, position, index;
        const char* label;
        const char* applied;
    } cases[] = {
        {640, 480, "800x600", false, false, -1, 0, 0, "640x480", ""},
        {1024, 768, "800x600", true, true, 2, 1, 1, "800x600", "800x600"},
        {1024, 768, "800X600", true, true, 2, 1, 1, "800x600", "800x600"},
        {800, 600, "1280x1024", true, false, 1, 1, 1, "800x600", ""}, // lowered, switched off
        {1024, 768, "", true, false, 2, 2, -1, "1024x768", ""},
        {1400, 1050, "800x600", false, false, -1, 0, 0, "640x480", ""}, // class 6 counts as 0
        {1600, 1200, "1600x1200", true, true, 5, 5, 5, "1600x1200", "1600x1200"},
    };
    for (const auto& c : cases) {
        DesktopPage p(c.width, c.height, c.stored);
        p.Open();
        EXPECT_EQ(gnActivePageKind, PAGE_VDESK);
        EXPECT_EQ(gPageWindows[PAGE_VDESK], p.page);
        EXPECT_EQ(bool(IsWindowEnabled(p.Item(kSwitch))), c.switchEnabled) << c.width << " " << c.stored;
        EXPECT_EQ(bool(IsWindowEnabled(p.Item(kTrackbar))), c.on) << c.width << " " << c.stored;
        EXPECT_EQ(IsDlgButtonChecked(p.page, kSwitch), c.on ? 1u : 0u);
        // -1 in the table marks cases where the range isn't checked.
        if (c.maximum >= 0) {
            EXPECT_EQ(p.Maximum(), c.maximum) << c.width;
        }
        EXPECT_EQ(p.Position(), c.position) << c.width << " " << c.stored;
        EXPECT_EQ(gVirtualDesktop.nVisibleIndex, c.index);
        EXPECT_EQ(ItemText(p.page, kLabel), std::string("Virtual Resolution : ") + c.label);
        // Applying without any change still rewrites the stored text: "800X600" becomes "800x600",
        // and a page whose switch is off or disabled replaces its text with an empty one.
        NotifyPage(p.page, PSN_APPLY);
        EXPECT_EQ(DesktopPage::Stored(), c.applied) << c.width << " " << c.stored;
    }
}

TEST(VirtualDesktop, ApplyCancelAndDisplayChanges) {
    DesktopPage p(1280, 1024, "800x600");
    p.Open();
    EXPECT_EQ(ItemText(p.page, kSwitch), "Virtual Desktop");
    EXPECT_EQ(ItemText(p.page, 1116), "Virtual Resolution :");
    // The baseline for counting change notices to the sheet; moving the slider and clicking the
    // switch each add one.
    const int changed = ShellWindowChangedCount(ShellSheetFrame());
    ShellMoveTrackbar(p.Item(kTrackbar), 3);
    EXPECT_EQ(ItemText(p.page, kLabel), "Virtual Resolution : 1152x864");
    EXPECT_EQ(ShellWindowChangedCount(ShellSheetFrame()), changed + 1);
    NotifyPage(p.page, PSN_APPLY);
    EXPECT_EQ(DesktopPage::Stored(), "1152x864");
    // Sent after an Apply on purpose: the opening text returns, not the one just applied.
    NotifyPage(p.page, PSN_RESET);
    EXPECT_EQ(DesktopPage::Stored(), "800x600") << "Cancel writes back what the page opened with";

    // The switch turned off: the trackbar goes, Apply writes the empty text.
    ShellClickButton(p.Item(kSwitch));
    EXPECT_FALSE(IsWindowEnabled(p.Item(kTrackbar)));
    EXPECT_EQ(ShellWindowChangedCount(ShellSheetFrame()), changed + 2);
    NotifyPage(p.page, PSN_APPLY);
    EXPECT_EQ(DesktopPage::Stored(), "");
    // A display change with the switch off forgets the visible resolution.
    p.m.SetMode(1024, 768, 16);
    QueryDisplayMode();
    SendMessageA(p.page, WM_DISPLAYCHANGE, 0, 0);
    EXPECT_EQ(gVirtualDesktop.nVisibleIndex, -1);
    EXPECT_EQ(p.Maximum(), 2);
    // With the index at -1 the slider rests at the new maximum, as it does for an empty stored
    // text.
    EXPECT_EQ(p.Position(), 2);
    ShellClickButton(p.Item(kSwitch));
    EXPECT_TRUE(IsWindowEnabled(p.Item(kTrackbar)));
    NotifyPage(p.page, PSN_APPLY);
    EXPECT_EQ(DesktopPage::Stored(), "") << "on, but no resolution chosen since";
    // Chooses a real resolution, so the empty text applied at the end comes from the disabled
    // switch and not from a missing choice.
    ShellMoveTrackbar(p.Item(kTrackbar), 0);
    // A width class that changed while the page was away is taken up when it comes back.
    p.m.SetMode(640, 480, 16);
    QueryDisplayMode();
    // No WM_DISPLAYCHANGE is sent this time, so returning to the page must by itself notice the
    // new width.
    NotifyPage(p.page, PSN_SETACTIVE);
    EXPECT_FALSE(IsWindowEnabled(p.Item(kSwitch)));
    NotifyPage(p.page, PSN_APPLY);
    EXPECT_EQ(DesktopPage::Stored(), "");
    EXPECT_EQ(PlatformOpenDCCount(), 0);
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
}

// The preview against pixels worked out by the stretch rule from the picture itself.
TEST(VirtualDesktop, ThePreviewEnlargesTheVisiblePart) {
    // The last two columns form the ratio of the picture that is shown. 1 and 1 stand for no
    // chosen resolution, where the whole picture appears.
    const struct {
        int width, height;
        const char* stored;
        int visibleWidth, currentWidth;
    } cases[] = {
        {1024, 768, "800x600", 800, 1024}, {1024, 768, "", 1, 1}, {1600, 1200, "640x480", 640, 1600}};
    const BmpPicture desktop = PanelPicture(kPanelDesktopBitmap);
    // An empty picture would skip the pixel loops below and let the comparison pass with nothing
    // compared.
    ASSERT_GT(desktop.width, 0);
    for (const auto& c : cases) {
        DesktopPage p(c.width, c.height, c.stored);
        p.Open();
        ShellPaintPage(p.page);
        int w = 0, h = 0;
        const COLORREF* picture = PlatformWindowPicture(p.page, &w, &h);
        ASSERT_NE(picture, nullptr);
        RECT r{};
        GetWindowRect(p.Item(kMonitor), &r);
        POINT at{r.left, r.top};
        // The painted picture is indexed from the page's client corner, while GetWindowRect
        // answers in screen coordinates.
        ScreenToClient(p.page, &at);
        // The part to enlarge, rounded down: at 800 of 1024, a picture 128 pixels wide would give
        // 100. The height uses the same ratio of widths, which keeps the proportions.
        const int sourceWidth = desktop.width * c.visibleWidth / c.currentWidth;
        const int sourceHeight = desktop.height * c.visibleWidth / c.currentWidth;
        int wrong = 0;
        for (int y = 0; y < desktop.height; ++y)
            for (int x = 0; x < desktop.width; ++x) {
                // Each target pixel takes the source pixel found by rounding down. With 100 source
                // pixels spread over 128, x = 127 reads 99, so the index stays inside the visible
                // part.
                const int sx = x * sourceWidth / desktop.width, sy = y * sourceHeight / desktop.height;
                const uint8_t* px = &desktop.pixels[(size_t(sy) * desktop.width + sx) * 3];
                // The preview begins 7 pixels in from the monitor control's left and top edges.
                // Mismatches are counted, so a bad picture gives one failure per case instead of
                // one per pixel.
                wrong += picture[size_t(at.y + 7 + y) * w + at.x + 7 + x] != RGB(px[0], px[1], px[2]);
            }
        EXPECT_EQ(wrong, 0) << c.stored;
        EXPECT_EQ(PlatformOpenDCCount(), 0) << "the context is given back";
        EXPECT_EQ(PlatformGdiObjectCount(), 0);
    }
}

TEST(VirtualDesktop, TheSampleSystemNamesAResolutionTheReaderKnows) {
    TestMachine m;
    ASSERT_TRUE(WriteSampleWindowsFolder(m.root));
    // Position 2 on the slider in the tests above is 1024x768.
    EXPECT_EQ(ReadVisibleResolution(), 2);
}

} // namespace
