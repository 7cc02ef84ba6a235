/*
 * Drives the screen-control page through its window, and the CRT controller routines directly,
 * then compares registers, stored driver values, escape commands, message boxes and pixels with
 * the expected ones. ScreenPage prepares a machine at 72 Hz; a test adds rates or stored text,
 * calls Open, clicks or sends sheet notifications, and looks at the results. What the page reads
 * while opening has to be set before Open, and logs are cleared just before the step being
 * measured. PSN_APPLY commits the changes and PSN_RESET is the sheet's Cancel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controlpanel/displaymode.h"
#include "controlpanel/escape.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/resources.h"
#include "controlpanel/screenpage.h"
#include "controlpanel/settings.h"
#include "platform/win32/testing.h"
#include "tests/controlpanel/machine.h"
#include "tools/makedisc/panelpictures.h"

namespace {

constexpr int kUp = 1014, kDown = 1015, kReset = 1016, kRight = 1017, kLeft = 1018;
constexpr int kList = 1011, kOverride = 1111;
// The name under which the per-mode driver values are stored: width, height and depth. Centering
// values add the refresh rate, as in 1024x768x16x72.
const char kMode[] = "1024x768x16";

// A missing value gives "(none)" and a stored empty text gives "". The tests need the difference,
// because Reset leaves an empty value behind where one was stored.
std::string DriverText(int section, const std::string& name) {
    char text[kRegTextSize];
    if (!ReadDriverValue(section, name.c_str(), text)) return "(none)";
    return text;
}

void SetCrtc(std::initializer_list<std::pair<int, int>> registers) {
    for (auto [index, value] : registers) KelvorSetCrtcRegister(index, uint8_t(value));
}

// The registers are printed in the order and hex form of the stored centering text,
// 04,05,07,10,11, so the result can be compared with a stored value directly.
std::string Crtc() {
    char text[64];
    std::snprintf(text, sizeof text, "%02x,%02x,%02x,%02x,%02x", KelvorCrtcRegister(0x04),
                  KelvorCrtcRegister(0x05), KelvorCrtcRegister(0x07), KelvorCrtcRegister(0x10),
                  KelvorCrtcRegister(0x11));
    return text;
}

// The escape commands sent since the log was last cleared, as "QR SM ...".
std::string Escapes() {
    std::string s;
    for (int i = 0; i < KelvorEscapeCallCount(); ++i)
        s += (s.empty() ? "" : " ") + std::string(KelvorEscapeCalls()[i].command);
    return s;
}

// The CRT controller accesses since the log was cleared: "i10 r39 ..." (i index, r read, w write).
std::string CrtcLog() {
    std::string s;
    for (int i = 0; i < KelvorPortAccessCount(); ++i) {
        const KelvorPortAccess& a = KelvorPortAccesses()[i];
        if (a.port != 0x3D4 && a.port != 0x3D5) continue;
        // The longest item is a blank, a letter and two hex digits, five bytes with the
        // terminator.
        char item[8];
        std::snprintf(item, sizeof item, "%s%c%02x", s.empty() ? "" : " ",
                      a.port == 0x3D4 ? 'i'
                      : a.write       ? 'w'
                                      : 'r',
                      a.value);
        s += item;
    }
    return s;
}

// The screen-control page of a sheet on a 1024 x 768 x 16 screen, with fresh page state.
struct ScreenPage {
    // Destroyed after the destructor body has run, so the sheet is closed while the simulated
    // machine still exists.
    TestMachine m;
    HWND page = nullptr;
    ScreenPage() {
        // Only its address counts: it lies inside this module, which is how the module handle is
        // found.
        static int anchor;
        gModuleInstance = ShellModuleOf(&anchor);
        RegisterModuleResources(gModuleInstance);
        // The page state is a global that outlives a page. Clearing it keeps step counts, saved
        // registers and capped rates of one test out of the next.
        gScreenControl = ScreenControlState{};
        m.SetMode(1024, 768, 16);
        KelvorDriver()->currentRate = 72;
        // Boxes are answered from a script, so an Apply that asks something cannot stall the run;
        // a test with other answers replaces the script after Open.
        PlatformTestScriptMessageBoxes("ok");
        PlatformTestClearBoxesAndBeeps();
    }
    ~ScreenPage() {
        ShellSheetClose();
        PlatformTestScriptMessageBoxes(nullptr);
    }
    // As the sheet opens the page: the mode read at creation, the page made, then shown.
    void Open() {
        // The mode has to be known before the page exists, since the names of its stored values
        // are built from width, height and depth.
        QueryDisplayMode();
        ShellSheetOpen(16);
        page = ShellCreateDialogWindow(ShellSheetFrame(), gModuleInstance, 102, ScreenControlProc, 0);
        Notify(PSN_SETACTIVE);
    }
    LRESULT Notify(UINT code) { return NotifyPage(page, code); }
    void Click(int id) { ShellClickButton(GetDlgItem(page, id)); }
    HWND Item(int id) const { return GetDlgItem(page, id); }
    std::vector<std::string> Items() const {
        std::vector<std::string> out;
        LRESULT n = SendMessageA(Item(kList), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[64];
            SendMessageA(Item(kList), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    // An empty list has no selection, and CB_GETCURSEL then answers CB_ERR, which is -1.
    int Selected() const { return int(SendMessageA(Item(kList), CB_GETCURSEL, 0, 0)); }
    std::string Rate() const { return DriverText(CURRENT_REFRESH_RATES, kMode); }
    std::string Centering(int rate) const {
        return DriverText(CRTC_REGISTERS, std::string(kMode) + "x" + std::to_string(rate));
    }
    // Sets what the driver offers with the override off. The current rate need not be among the
    // rates, which is how the capping tests start, and the list may not be longer than the
    // driver's array.
    void SetRates(std::vector<int16_t> rates, int current) {
        KelvorDriverConfig* k = KelvorDriver();
        k->rateCount = int(rates.size());
        for (size_t i = 0; i < rates.size(); ++i) k->rates[i] = rates[i];
        k->currentRate = current;
    }
};

TEST(CrtcNudges, MoveTheRetraceAsTheRegistersSay) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, int>> before;
        // True adds one to the retrace start, which moves the picture up or left; false takes one
        // away.
        bool vertical, towards; // up / left
        const char* after;      // 04, 05, 07, 10, 11
    };
    // The vertical start has ten bits: the low eight in 10, bit 8 in 07 bit 2 and bit 9 in 07 bit
    // 7. The end is kept as low bits only, so the width is a masked difference that is added to
    // the new start. For 04 = 0xFF, 05 = 0xE4 the width is (0x04 - 0x1F) & 0x1F = 5; the start
    // wraps to 0x00, the end becomes 5, and the top bits 0xE0 make it 0xE5.
    const Case cases[] = {
        // 0x0FF + 1 = 0x100: bit 8 into 07 bit 2; width (0x05 - 0xFF) & 0xF = 6, end 0x106 & 0xF.
        {"0x0FF up", {{0x10, 0xFF}, {0x07, 0x00}, {0x11, 0x05}}, true, true, "00,00,04,00,06"},
        // 0x1FF + 1 = 0x200: bit 8 goes, bit 9 comes.
        {"0x1FF up", {{0x10, 0xFF}, {0x07, 0x04}, {0x11, 0x05}}, true, true, "00,00,80,00,06"},
        // 0x200 - 1 = 0x1FF, other bits of 07 kept.
        {"0x200 down", {{0x10, 0x00}, {0x07, 0x93}, {0x11, 0x06}}, true, false, "00,00,17,ff,05"},
        // Protected: width (0x8C - 0x39) & 0xF = 3, start 0x3A, end nibble 0xD, protection off.
        {"0x039 up, 11 = 0x8C", {{0x10, 0x39}, {0x07, 0x00}, {0x11, 0x8C}}, true, true, "00,00,00,3a,0d"},
        // 04 wraps, 05 keeps width 5 and its top bits.
        {"04 = 0xFF left", {{0x04, 0xFF}, {0x05, 0xE4}}, false, true, "00,e5,00,00,00"},
        {"04 = 0x50 right", {{0x04, 0x50}, {0x05, 0x58}}, false, false, "4f,57,00,00,00"},
        // The protection comes off first, so 04 and 05 do move.
        {"04 = 0x50 right, 11 = 0x8C",
         {{0x04, 0x50}, {0x05, 0x58}, {0x11, 0x8C}},
         false,
         false,
         "4f,57,00,00,0c"},
    };
    for (const Case& c : cases) {
        // A new machine for each case, as the expected text counts on registers the case does not
        // name reading 00.
        TestMachine m;
        SetCrtc(c.before);
        if (c.vertical)
            NudgeVerticalRetrace(c.towards);
        else
            NudgeHorizontalRetrace(c.towards);
        EXPECT_EQ(Crtc(), c.after) << c.what;
    }
}

TEST(CrtcNudges, PortAccessesComeInTheirOrder) {
    TestMachine m;
    // The start is 0x1FF and bit 7 of 0x85 protects register 07. The first write of 07 is lost,
    // the write of 0x06 to 11 lifts the protection, and the next read of 07 still gives 0x04. Two
    // further writes then clear the old start bits and set bit 7 for 0x200.
    SetCrtc({{0x10, 0xFF}, {0x07, 0x04}, {0x11, 0x85}});
    KelvorClearPortLog();
    NudgeVerticalRetrace(1);
    // Read 10, 07, 11; write 10, 07 (lost while protected), 11; then 07 twice, read-modify-write.
    EXPECT_EQ(CrtcLog(), "i10 rff i07 r04 i11 r85 "
                         "i10 w00 i07 w80 i11 w06 "
                         "i07 r04 i07 w00 i07 r00 i07 w80");
    EXPECT_EQ(KelvorCrtcRegister(0x07), 0x80);
    SetCrtc({{0x04, 0xFF}, {0x05, 0xE4}, {0x11, 0x80}});
    KelvorClearPortLog();
    NudgeHorizontalRetrace(1);
    EXPECT_EQ(CrtcLog(), "i11 r80 i11 w00 i05 re4 i04 rff i04 w00 i04 r00 i05 we5");
    // Saving reads 04, 05, 10, 07, 11; restoring lifts the protection and writes 11 last.
    SetCrtc({{0x04, 0x52}, {0x05, 0x9A}, {0x07, 0x1F}, {0x10, 0xE8}, {0x11, 0x8C}});
    KelvorClearPortLog();
    SaveCrtcRegisters();
    EXPECT_EQ(CrtcLog(), "i04 r52 i05 r9a i10 re8 i07 r1f i11 r8c");
    // Register 11 keeps 0x8C, so the restore meets a protected chip and has to write 0x0C there
    // before the other registers can take their values.
    SetCrtc({{0x04, 0}, {0x05, 0}, {0x07, 0}, {0x10, 0}});
    KelvorClearPortLog();
    RestoreCrtcRegisters();
    EXPECT_EQ(CrtcLog(), "i11 r8c i11 w0c i04 w52 i05 w9a i10 we8 i07 w1f i11 w8c");
    EXPECT_EQ(Crtc(), "52,9a,1f,e8,8c");
}

// The limit is on the net steps since opening or Reset, not on the number of clicks: five ups take
// 10 from 0x40 to 0x45, the sixth beeps and leaves the chip alone, and one down makes room for one
// more up.
TEST(ScreenPage, StepsStopAtFiveEachWay) {
    ScreenPage p;
    SetCrtc({{0x10, 0x40}, {0x11, 0x42}});
    p.Open();
    for (int i = 0; i < 6; ++i) p.Click(kUp);
    EXPECT_EQ(KelvorCrtcRegister(0x10), 0x45) << "five steps taken";
    ASSERT_EQ(PlatformTestBeepCount(), 1) << "the sixth only beeps";
    p.Click(kDown);
    p.Click(kUp);
    EXPECT_EQ(KelvorCrtcRegister(0x10), 0x45) << "one down allows one more up";
    EXPECT_EQ(PlatformTestBeepCount(), 1);
    p.Click(kUp);
    EXPECT_EQ(PlatformTestBeepCount(), 2);
    // Only the plain command counts; a notification of the button does nothing.
    SendMessageA(p.page, WM_COMMAND, MAKEWPARAM(kDown, 5), 0);
    EXPECT_EQ(KelvorCrtcRegister(0x10), 0x45);
    // Reset clears the counters: five more ups.
    p.Click(kReset);
    for (int i = 0; i < 6; ++i) p.Click(kUp);
    EXPECT_EQ(KelvorCrtcRegister(0x10), 0x4A);
    EXPECT_EQ(PlatformTestBeepCount(), 3);
    // The horizontal counters are their own.
    SetCrtc({{0x04, 0x50}, {0x05, 0x58}});
    for (int i = 0; i < 6; ++i) p.Click(kRight);
    EXPECT_EQ(KelvorCrtcRegister(0x04), 0x4B);
    EXPECT_EQ(PlatformTestBeepCount(), 4);
    p.Click(kLeft);
    EXPECT_EQ(KelvorCrtcRegister(0x04), 0x4C);
}

// A stored text is taken only with exactly five hex values of at most 0xFF. Commas, semicolons and
// dashes separate them, with blanks around allowed, but blanks alone do not separate, and a
// leading dash spoils the text. When the text is refused, Cancel falls back on the registers as
// they were when the page opened.
TEST(ScreenPage, StoredCenteringIsWhatCancelWrites) {
    const struct {
        const char* stored;
        bool taken;
    } cases[] = {
        {"52,9a,1f,e8,8c", true},   {"52 , 9A,1f;e8-8c ", true}, {"52,9a,1f,e8", false},
        {"52,9a,1f,e8,1ff", false}, {"52,9a,zz,e8,8c", false},   {"52,9a,1f,e8,8c,00", false},
        {"52 9a 1f e8 8c", false},  {"-2,9a,1f,e8,8c", false},   {"", false},
    };
    for (const auto& c : cases) {
        ScreenPage p;
        TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\CRTC Registers", "1024x768x16x72", c.stored);
        SetCrtc({{0x04, 0x11}, {0x05, 0x22}, {0x07, 0x33}, {0x10, 0x44}, {0x11, 0x55}});
        p.Open();
        // Differs from both the stored text and the values at opening, so the result after Cancel
        // shows which of the two was written back.
        SetCrtc({{0x04, 0x01}, {0x05, 0x02}, {0x07, 0x03}, {0x10, 0x04}, {0x11, 0x05}});
        p.Notify(PSN_RESET);
        EXPECT_EQ(Crtc(), c.taken ? "52,9a,1f,e8,8c" : "11,22,33,44,55") << c.stored;
        EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
    }
}

TEST(ScreenPage, ApplyAfterStepsStoresTheChipAndTellsTheDriver) {
    ScreenPage p;
    SetCrtc({{0x04, 0x50}, {0x05, 0x58}, {0x10, 0x40}, {0x11, 0x42}});
    p.Open();
    // The stored rate equals the selected one, so Apply has no rate change to carry out and only
    // the centering is sent.
    TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\Current Refresh Rates", kMode, "72");
    p.Click(kUp);
    p.Click(kLeft);
    KelvorClearEscapeLog();
    p.Notify(PSN_APPLY);
    // Up takes 10 from 0x40 to 0x41 and, with width 2, 11 from 0x42 to 0x43. Left takes 04 from
    // 0x50 to 0x51 and 05 from 0x58 to 0x59.
    EXPECT_EQ(p.Centering(72), "51,59,00,41,43");
    EXPECT_EQ(Escapes(), "QR SC") << "the rate unchanged, no SM";
    EXPECT_EQ(PlatformTestMessageBoxCount(), 0);
    // What the driver applies on SC is the stored value.
    SetCrtc({{0x04, 0}, {0x05, 0}, {0x10, 0}, {0x11, 0}});
    ApplyDriverCentering();
    EXPECT_EQ(Crtc(), "51,59,00,41,43");
    // An Apply without steps stores nothing.
    TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\CRTC Registers", "1024x768x16x72", "kept");
    p.Notify(PSN_SETACTIVE);
    p.Notify(PSN_APPLY);
    EXPECT_EQ(p.Centering(72), "kept");
}

// Reset empties a stored centering value at once, without waiting for Apply, and Cancel brings
// back the old text. Where no value was stored, Cancel must not create one.
TEST(ScreenPage, ResetPutsBackOnlyWhatItDeleted) {
    {
        ScreenPage p;
        TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\CRTC Registers", "1024x768x16x72",
                             "52,9a,1f,e8,8c");
        p.Open();
        p.Click(kReset);
        EXPECT_EQ(p.Centering(72), "");
        p.Notify(PSN_RESET);
        EXPECT_EQ(p.Centering(72), "52,9a,1f,e8,8c");
    }
    {
        ScreenPage p;
        p.Open();
        p.Click(kReset);
        p.Notify(PSN_RESET);
        EXPECT_EQ(p.Centering(72), "(none)") << "nothing written back";
    }
}

// 85 Hz is not offered, so opening picks the highest entry, stores 75 and switches the driver.
// This happens before the user has agreed to anything, so Cancel has to store 85 again and send
// one more SM.
TEST(ScreenPage, TheListCapsToTheHighestRateOffered) {
    ScreenPage p;
    p.SetRates({60, 72, 75}, 85);
    p.Open();
    EXPECT_EQ(p.Items(), (std::vector<std::string>{"60 hz", "72 hz", "75 hz"}));
    EXPECT_EQ(p.Selected(), 2);
    EXPECT_EQ(p.Rate(), "75");
    EXPECT_EQ(KelvorDriver()->currentRate, 75) << "SM sent at once";
    KelvorClearEscapeLog();
    p.Notify(PSN_RESET);
    EXPECT_EQ(p.Rate(), "85");
    EXPECT_EQ(Escapes(), "SM");
    EXPECT_EQ(KelvorDriver()->currentRate, 85);
}

TEST(ScreenPage, InterlacedAndEmptyLists) {
    {
        ScreenPage p;
        // 43 Hz is listed as "Interlaced" and not by its number; its place in the list and its
        // selection follow the usual rules.
        p.SetRates({43, 60}, 43);
        p.Open();
        EXPECT_EQ(p.Items(), (std::vector<std::string>{"Interlaced", "60 hz"}));
        EXPECT_EQ(p.Selected(), 0);
    }
    {
        // All eight entries: no end marker read beyond them.
        ScreenPage p;
        p.SetRates({56, 60, 70, 72, 75, 80, 85, 90}, 60);
        p.Open();
        EXPECT_EQ(p.Items().size(), 8u);
        EXPECT_EQ(p.Selected(), 1);
    }
    {
        ScreenPage p;
        // The driver answers no escape command, so there are no rates to list. Apply and Cancel
        // must then neither set a mode nor show a box; other commands may still be sent, which is
        // why only SM is searched for.
        KelvorDriver()->answerCommands = 0;
        p.Open();
        EXPECT_TRUE(p.Items().empty());
        EXPECT_EQ(p.Selected(), -1);
        EXPECT_EQ(p.Rate(), "(none)") << "nothing capped";
        KelvorClearEscapeLog();
        p.Notify(PSN_APPLY);
        p.Notify(PSN_RESET);
        EXPECT_EQ(Escapes().find("SM"), std::string::npos);
        EXPECT_EQ(PlatformTestMessageBoxCount(), 0);
    }
}

// Apply makes the capped rate the accepted one, so the 85 Hz remembered for Cancel has to be
// dropped. The second opening uses the same global page state without clearing it, which shows
// that nothing old is left there.
TEST(ScreenPage, AfterApplyCancelLeavesTheCappedRate) {
    ScreenPage p;
    p.SetRates({60, 72, 75}, 85);
    p.Open();
    p.Notify(PSN_APPLY);
    KelvorClearEscapeLog();
    p.Notify(PSN_RESET);
    EXPECT_EQ(p.Rate(), "75");
    EXPECT_EQ(Escapes(), "");
    // Nor does a later sheet of the process undo the old cap.
    ShellSheetClose();
    p.Open();
    p.Notify(PSN_RESET);
    EXPECT_EQ(p.Rate(), "75");
    EXPECT_EQ(KelvorDriver()->currentRate, 75);
}

TEST(ScreenPage, ApplyAsksAsTheOverrideSays) {
    struct Case {
        const char* what;
        bool override;
        int choose; // item of 60, 72, 75; the stored rate is 72
        const char* answers;
        std::vector<UINT> boxes; // string ids in order
        const char* rate;        // stored afterwards
        int selected, driverRate, modeSets;
    };
    // Without the override, box 510 only announces the change, the mode is set, and 511 asks
    // whether to keep it. Cancel there sends a second SM back to 72 and moves the selection back.
    // With the override, 604 comes first and can stop the change before any SM; the stored rate
    // stays 72, but the list keeps the chosen item.
    const Case cases[] = {
        {"unchanged", false, 1, "ok", {}, "72", 1, 72, 0},
        {"new rate, kept", false, 2, "ok,ok", {510, 511}, "75", 2, 75, 1},
        {"new rate, taken back", false, 2, "ok,cancel", {510, 511}, "72", 1, 72, 2},
        {"override, cancelled", true, 2, "cancel", {604}, "72", 2, 72, 0},
        {"override, kept", true, 0, "ok,ok", {604, 511}, "60", 0, 60, 1},
    };
    for (const Case& c : cases) {
        ScreenPage p;
        p.SetRates({60, 72, 75}, 72);
        // With the override on the list is filled from these rates. Using the same three keeps the
        // item numbers valid for all cases: item 0 is 60 and item 2 is 75.
        KelvorDriver()->overrideRates[0] = 60, KelvorDriver()->overrideRates[1] = 72;
        KelvorDriver()->overrideRates[2] = 75, KelvorDriver()->overrideRateCount = 3;
        TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\Current Refresh Rates", kMode, "72");
        if (c.override)
            TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\Override Refresh Rates", kMode, "1");
        p.Open();
        ShellChooseListItem(p.Item(kList), c.choose);
        // Scripted after Open and just before Apply, so the answers are matched to Apply's own
        // boxes.
        PlatformTestScriptMessageBoxes(c.answers);
        KelvorClearEscapeLog();
        p.Notify(PSN_APPLY);
        // Stops the test on a wrong count, since the loop below reads one record for each expected
        // box.
        ASSERT_EQ(PlatformTestMessageBoxCount(), int(c.boxes.size())) << c.what;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            const PlatformMessageBoxRecord& box = PlatformTestMessageBoxes()[i];
            char text[300];
            LoadStringA(gModuleInstance, c.boxes[i], text, sizeof text);
            EXPECT_STREQ(box.text, text) << c.what << " box " << i;
            EXPECT_STREQ(box.caption, "Mosk Screen Control");
            EXPECT_EQ(box.type, (c.boxes[i] == 510 ? MB_OK : MB_OKCANCEL) | MB_ICONINFORMATION) << c.what;
        }
        EXPECT_EQ(p.Rate(), c.rate) << c.what;
        EXPECT_EQ(p.Selected(), c.selected) << c.what;
        EXPECT_EQ(KelvorDriver()->currentRate, c.driverRate) << c.what;
        int modeSets = 0;
        for (int i = 0; i < KelvorEscapeCallCount(); ++i)
            modeSets += std::string(KelvorEscapeCalls()[i].command) == "SM";
        EXPECT_EQ(modeSets, c.modeSets) << c.what;
    }
}

// The check box does not wait for Apply: a click stores "1" or an empty text and asks the driver
// for its rates again with QR, without setting a mode. An empty stored text counts as off. Cancel
// writes back the text found at opening.
TEST(ScreenPage, TheOverrideBoxIsWrittenAtOnceAndRefillsTheList) {
    for (const char* atOpen : {"", "1"}) {
        ScreenPage p;
        p.SetRates({60, 72, 75}, 72);
        TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\Override Refresh Rates", kMode, atOpen);
        p.Open();
        bool on = *atOpen;
        EXPECT_EQ(IsDlgButtonChecked(p.page, kOverride), on ? BST_CHECKED : BST_UNCHECKED);
        KelvorClearEscapeLog();
        p.Click(kOverride);
        EXPECT_EQ(DriverText(OVERRIDE_REFRESH_RATES, kMode), on ? "" : "1");
        EXPECT_EQ(Escapes(), "QR");
        // The simulated driver offers 43, 60, 70, 72, 75, 85 with the override on.
        EXPECT_EQ(p.Items().size(), on ? 3u : 6u) << atOpen;
        EXPECT_EQ(p.Items()[0], on ? "60 hz" : "Interlaced");
        p.Notify(PSN_RESET);
        EXPECT_EQ(DriverText(OVERRIDE_REFRESH_RATES, kMode), atOpen);
    }
}

TEST(ScreenPage, ADisplayChangeRefillsAndStopsTheRestore) {
    ScreenPage p;
    SetCrtc({{0x10, 0x40}, {0x11, 0x42}});
    p.Open();
    p.Click(kUp);
    p.m.SetMode(800, 600, 16);
    // The page takes the mode from gDisplayMode, so this has to be refreshed before the message
    // reaches it.
    QueryDisplayMode();
    // Stored under the new mode's name only, so a checked box proves that the page looked the
    // value up again for 800x600x16.
    TestMachine::SetText(HKEY_LOCAL_MACHINE, DRIVER_KEY "\\Override Refresh Rates", "800x600x16", "1");
    SendMessageA(p.page, WM_DISPLAYCHANGE, 0, 0);
    char text[64];
    GetDlgItemTextA(p.page, 1019, text, sizeof text);
    EXPECT_STREQ(text, "Current Resolution : 800 x 600");
    EXPECT_EQ(IsDlgButtonChecked(p.page, kOverride), BST_CHECKED);
    p.Notify(PSN_RESET);
    // The up step moved 10 from 0x40 to 0x41. Cancel would normally restore 0x40, but the saved
    // registers belong to the old mode and would not fit the new one.
    EXPECT_EQ(KelvorCrtcRegister(0x10), 0x41) << "after a mode change the registers are left";
}

// The page as the sheet draws it: the buttons' pictures on the button face, the pressed one in its
// pressed picture, and every context and object given back.
TEST(ScreenPage, ButtonsAreDrawnFromTheirPictures) {
    ScreenPage p;
    p.Open();
    // One button is pressed and four are not, so both sets of pictures are covered in a single
    // painting.
    ShellSetButtonPressed(p.Item(kDown), 1);
    ASSERT_TRUE(ShellPaintPage(p.page));
    int width = 0, height = 0;
    const COLORREF* pixels = PlatformWindowPicture(p.page, &width, &height);
    ASSERT_NE(pixels, nullptr);
    const struct {
        int control, picture;
    } buttons[] = {{kUp, kPanelUpReleased},
                   {kDown, kPanelDownPressed},
                   {kReset, kPanelResetReleased},
                   {kRight, kPanelRightReleased},
                   {kLeft, kPanelLeftReleased}};
    for (const auto& b : buttons) {
        RECT r{};
        GetWindowRect(p.Item(b.control), &r);
        // Window rectangles are in screen coordinates, while the painted pixels are indexed from
        // the page's client corner.
        POINT at{r.left, r.top};
        ScreenToClient(p.page, &at);
        BmpPicture picture = PanelPicture(b.picture);
        ASSERT_GT(picture.width, 0);
        int keyed = 0, mismatched = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* px = &picture.pixels[size_t(y * picture.width + x) * 3];
                uint32_t rgb = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
                // Pixels in the key colour let the button face show through. The others are
                // repacked, since the picture holds red in the top byte of rgb and a COLORREF
                // holds it in the lowest.
                COLORREF want = rgb == kPanelButtonKey ? GetSysColor(COLOR_BTNFACE)
                                                       : RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
                keyed += rgb == kPanelButtonKey;
                mismatched += pixels[(at.y + y) * width + at.x + x] != want;
            }
        // Without a pixel in the key colour the picture would say nothing about transparency, so
        // its presence is checked too.
        EXPECT_GT(keyed, 0) << b.control;
        EXPECT_EQ(mismatched, 0) << b.control;
    }
    EXPECT_EQ(PlatformOpenDCCount(), 0);
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
    EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
}

// The language is set before Open because the labels are loaded while the page opens, and it is
// set back to English at the end because it outlives the page.
TEST(ScreenPage, LabelsComeFromTheStringTables) {
    for (WORD language : {LANG_ENGLISH_US, LANG_CHINESE_TRADITIONAL}) {
        ScreenPage p;
        ShellSetSystemLanguage(language);
        p.Open();
        for (auto [control, string] : {std::pair{1067, 540u}, {1068, 541u}, {1111, 597u}}) {
            char want[80], got[80];
            LoadStringA(gModuleInstance, string, want, sizeof want);
            GetDlgItemTextA(p.page, control, got, sizeof got);
            // An empty string would match an empty label, so a missing table entry has to fail
            // here.
            EXPECT_STRNE(want, "");
            EXPECT_STREQ(got, want) << language << " " << control;
        }
        ShellSetSystemLanguage(LANG_ENGLISH_US);
    }
}

} // namespace
