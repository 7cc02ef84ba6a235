/*
 * Checks the visible resolution setting and two property pages, the acceleration switches and the
 * cursor colour bars, by working their controls with simulated clicks, scroll actions and
 * notifications. OfferedPage holds the test machine and the open page, and closes the sheet when a
 * test ends. For the switches, data makes a round trip: a test stores registry text, opens the
 * page, which reads it into check boxes, clicks some, sends PSN_APPLY and reads the registry
 * again. Text must therefore be stored before the page is opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "controlpanel/extrapages.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/resources.h"
#include "controlpanel/settings.h"
#include "tests/controlpanel/machine.h"

namespace {

// The order must match kAccelerationSwitches, since one index serves both tables: entry 0 is
// DisableBltPort, 1 is DisCdCd and 12 is Dis3Dfx.
const char* const kSwitchNames[kAccelerationSwitchCount] = {
    "DisableBltPort", "DisCdCd",         "DisCmCd",     "DisCdCm",     "DisCd1m",
    "Dis1mCd",        "DisPolyLine",     "DisScanFill", "DisScanline", "DisInitScanline",
    "DisBuildString", "DisWriteCombine", "Dis3Dfx"};

struct OfferedPage {
    TestMachine m;
    HWND page = nullptr;
    OfferedPage() {
        static int anchor;
        gModuleInstance = ShellModuleOf(&anchor);
        RegisterModuleResources(gModuleInstance);
    }
    // The body runs while the machine still exists. The cursor test closes the sheet itself
    // beforehand, so closing must also work a second time.
    ~OfferedPage() { ShellSheetClose(); }
    void Open(int templateId, DLGPROC proc) { page = OpenSheetPage(gModuleInstance, templateId, proc); }
    std::string Text(int id) const { return ItemText(page, id); }
};

// The marker text tells a missing value from one that is stored but empty.
std::string Switch(const char* name) {
    char text[kRegTextSize];
    return ReadDriverValue(HW_ACCELERATION_SETTINGS, name, text) ? text : "(none)";
}

TEST(VisibleResolution, ReadByNameAndWrittenByIndex) {
    TestMachine m;
    const struct {
        // The letter x matches in either case, but the whole text must match: "1024x7680" begins
        // with a known name and still gives -1.
        const char* stored;
        int index;
    } reads[] = {{"640x480", 0},   {"800x600", 1}, {"1024x768", 2}, {"1152x864", 3},   {"1280x1024", 4},
                 {"1600x1200", 5}, {"800X600", 1}, {"800,600", -1}, {"1024x7680", -1}, {"", -1}};
    for (const auto& r : reads) {
        WriteVisibleResolutionText(r.stored);
        EXPECT_EQ(ReadVisibleResolution(), r.index) << r.stored;
    }
    const struct {
        int index;
        const char* written;
    } writes[] = {{0, "640x480"}, {2, "1024x768"}, {5, "1600x1200"}, {-1, ""}, {6, ""}};
    for (const auto& w : writes) {
        // Starting from other text shows that an index outside 0 to 5 really writes an empty
        // string; leaving the old value would fail.
        WriteVisibleResolutionText("junk");
        EXPECT_TRUE(WriteVisibleResolution(w.index));
        char text[32];
        ReadVisibleResolutionText(text, sizeof text);
        EXPECT_STREQ(text, w.written) << w.index;
    }
}

TEST(AccelerationPage, SwitchesComeFromAndGoToTheDriverKey) {
    // Runs in both languages, to show that the stored names and values do not depend on the
    // language of the labels.
    for (WORD language : {LANG_ENGLISH_US, LANG_CHINESE_TRADITIONAL}) {
        OfferedPage p;
        ShellSetSystemLanguage(language);
        // 1 checks its box; 0, a missing value and another number leave it unchecked.
        TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\HW Acceleration Settings", "DisCdCd", "1");
        TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\HW Acceleration Settings", "Dis3Dfx", "1");
        TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\HW Acceleration Settings", "DisPolyLine", "0");
        TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\HW Acceleration Settings", "DisScanFill", "2");
        p.Open(105, AccelerationPageProc);
        EXPECT_EQ(gnActivePageKind, PAGE_ACCEL);
        for (int i = 0; i < kAccelerationSwitchCount; ++i) {
            bool on = i == 1 || i == 12;
            EXPECT_EQ(IsDlgButtonChecked(p.page, kAccelerationSwitches[i].control), on ? 1u : 0u)
                << kSwitchNames[i];
        }
        // Clicks do not mark the sheet changed; Apply writes every box.
        ShellClickButton(GetDlgItem(p.page, 1082));
        // The two clicks switch box 0 on and box 12 off. With box 1 still on from the registry,
        // Apply must write 1 for entries 0 and 1 and 0 for the rest, which also turns the stored
        // "2" of DisScanFill into "0".
        ShellClickButton(GetDlgItem(p.page, 1124));
        EXPECT_EQ(ShellWindowChangedCount(ShellSheetFrame()), 0);
        NotifyPage(p.page, PSN_APPLY);
        for (int i = 0; i < kAccelerationSwitchCount; ++i)
            EXPECT_EQ(Switch(kSwitchNames[i]), i == 0 || i == 1 ? "1" : "0")
                << kSwitchNames[i] << " " << language;
        EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
        // English is put back because the label tests compare English text.
        ShellSetSystemLanguage(LANG_ENGLISH_US);
    }
}

TEST(AccelerationPage, LabelsAndGroup) {
    OfferedPage p;
    p.Open(105, AccelerationPageProc);
    EXPECT_EQ(p.Text(1094), "Hardware Acceleration");
    EXPECT_EQ(p.Text(1082), "Disable blt port");
    EXPECT_EQ(p.Text(1087), "Disable mono memory to color screen");
    // The double space belongs to the expected label.
    EXPECT_EQ(p.Text(1123), "Disable write  combine");
    EXPECT_EQ(p.Text(1124), "Disable 3D fx");
    ShellSetSystemLanguage(LANG_CHINESE_TRADITIONAL);
    // Relabels the page that is already open, without reading the switches again.
    SetAccelerationLabels(p.page);
    char chinese[80];
    LoadStringA(gModuleInstance, 576, chinese, sizeof chinese);
    EXPECT_EQ(p.Text(1094), chinese);
    // Guards against a string table that gives the same English text in both languages, which
    // would make the comparison above prove nothing.
    EXPECT_NE(p.Text(1094), "Hardware Acceleration");
    ShellSetSystemLanguage(LANG_ENGLISH_US);
}

TEST(CursorColorPage, ThreeBarsThatStayInRange) {
    OfferedPage p;
    p.Open(104, CursorColorProc);
    HWND bars[kCursorBarCount];
    // The bars' control ids start at 0, so the id is also the index into the array and the row
    // number: their tops lie at 99, 149 and 199.
    for (int id = 0; id < kCursorBarCount; ++id) {
        bars[id] = GetDlgItem(p.page, id);
        ASSERT_NE(bars[id], nullptr);
        RECT r{};
        GetWindowRect(bars[id], &r);
        POINT at{r.left, r.top};
        ScreenToClient(p.page, &at);
        EXPECT_EQ(at.x, 80);
        EXPECT_EQ(at.y, 99 + 50 * id);
        EXPECT_EQ(r.right - r.left, 200);
        EXPECT_EQ(r.bottom - r.top, 20);
        int low = -1, high = -1;
        GetScrollRange(bars[id], SB_CTL, &low, &high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 255);
        EXPECT_EQ(GetScrollPos(bars[id], SB_CTL), 200);
    }
    // An arrow moves the bar by 1 and a page by 15, held within 0 to 255: 100 - 15 = 85, while 250
    // + 15 = 265 stops at 255. The thumb value counts only for the two thumb codes; ending a
    // scroll changes nothing.
    const struct {
        int start, code, thumb, end;
    } steps[] = {
        {200, SB_LINERIGHT, 0, 201}, {255, SB_LINERIGHT, 0, 255},    {0, SB_LINELEFT, 0, 0},
        {100, SB_PAGELEFT, 0, 85},   {100, SB_PAGERIGHT, 0, 115},    {250, SB_PAGERIGHT, 0, 255},
        {10, SB_THUMBTRACK, 37, 37}, {10, SB_THUMBPOSITION, 99, 99}, {10, SB_ENDSCROLL, 0, 10},
    };
    for (const auto& s : steps) {
        SetScrollPos(bars[1], SB_CTL, s.start, TRUE);
        ShellScrollBarAction(bars[1], s.code, s.thumb);
        EXPECT_EQ(GetScrollPos(bars[1], SB_CTL), s.end) << s.start << " " << s.code;
    }
    EXPECT_EQ(GetScrollPos(bars[0], SB_CTL), 200) << "the others stay";
    SendMessageA(p.page, WM_COMMAND, 0, 0);
    // The count is 1 after all the scrolling above, so it was the command message that marked the
    // sheet and not the bars.
    EXPECT_EQ(ShellWindowChangedCount(ShellSheetFrame()), 1);
    EXPECT_EQ(p.Text(1201), "Color Cursor");
    ShellSheetClose();
    EXPECT_EQ(ShellLiveWindowCount(), 0) << "the bars go with the page";
}

} // namespace
