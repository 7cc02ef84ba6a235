/*
 * Tests the emulated Windows shell: string tables, window classes, property sheet pages, the
 * Kelvor driver escape and dialog controls. A test registers its tables or templates under
 * Module(), drives them with ordinary Win32 calls, and uses the Shell and Platform helpers to play
 * the user or look inside. Window and dialog procedures defined here record what reaches them in
 * globals. Much of the state, such as language, registry, page records and counters, lasts for the
 * whole process, so tests set it first or compare with a count taken beforehand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell/testing.h"
#include "platform/vga/kelvorchip.h"
#include "platform/vga/vga.h"
#include "platform/win32/gdi.h"
#include "platform/win32/registry.h"

namespace {

int gAnchor;
HINSTANCE Module() {
    // The address of gAnchor is what identifies this module; its value plays no part.
    return ShellModuleOf(&gAnchor);
}

const ShellString kEnglish[] = {{1, "One"}, {2, "Two"}, {607, "Halcyon"}};
const ShellString kChinese[] = {{1, "一"}, {2, "二"}};

TEST(Strings, TheSystemLanguagePicksTheTable) {
    ShellRegisterStrings(Module(), LANG_ENGLISH_US, kEnglish, 3);
    ShellRegisterStrings(Module(), LANG_CHINESE_TRADITIONAL, kChinese, 2);
    // A language without a table falls back to English, but an id absent from an existing table
    // does not: 607 is English only and comes back empty under Chinese.
    const struct {
        WORD language;
        UINT id;
        const char* text;
    } kCases[] = {
        {LANG_ENGLISH_US, 1, "One"},
        {LANG_ENGLISH_US, 607, "Halcyon"},
        {LANG_CHINESE_TRADITIONAL, 2, "二"},
        {LANG_CHINESE_TRADITIONAL, 607, ""}, // not in that table
        {1031, 2, "Two"},                    // no German table: English
        {LANG_ENGLISH_US, 99, ""},
    };
    for (const auto& c : kCases) {
        ShellSetSystemLanguage(c.language);
        // The buffer starts filled so that a failed load is seen to write an empty string as well
        // as answer 0.
        char out[16] = "junk";
        EXPECT_EQ(LoadStringA(Module(), c.id, out, sizeof out), int(std::strlen(c.text))) << c.id;
        EXPECT_STREQ(out, c.text) << c.language << "/" << c.id;
    }
    char small[3];
    ShellSetSystemLanguage(LANG_ENGLISH_US);
    // Three bytes leave room for two characters and the terminator, and the answer counts the
    // characters actually copied.
    EXPECT_EQ(LoadStringA(Module(), 607, small, sizeof small), 2);
    EXPECT_STREQ(small, "Ha");
}

TEST(Strings, TheLanguageComesFromTheEnvironment) {
    ShellSetSystemLanguage(0); // no language set: the environment's
    setenv("PLATFORM_LANGID", "1028", 1);
    EXPECT_EQ(ShellSystemLanguage(), LANG_CHINESE_TRADITIONAL);
    // The second value has to show at once, so the environment is read again on each call while no
    // language is set. An id without support, such as 1031, is answered as English.
    setenv("PLATFORM_LANGID", "1031", 1);
    EXPECT_EQ(ShellSystemLanguage(), LANG_ENGLISH_US);
    unsetenv("PLATFORM_LANGID");
}

// Registered at static initialisation, as a module does.
const UINT gEarly = RegisterWindowMessageA("Early Message");

TEST(Windows, RegisteredMessagesAreOnePerName) {
    EXPECT_GE(gEarly, 0xC000u);
    // Names are compared without regard to case, so the same number comes back.
    EXPECT_EQ(RegisterWindowMessageA("early message"), gEarly);
    UINT other = RegisterWindowMessageA("Other");
    EXPECT_NE(other, gEarly);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

int gCreates, gDestroys;
// Nothing sets these counters back, so they run for the whole process. Another test using this
// procedure would have to compare differences, not totals.
LRESULT CountingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_CREATE) ++gCreates;
    if (message == WM_DESTROY) ++gDestroys;
    return DefWindowProcA(window, message, w, l);
}

TEST(Windows, ClassesAndTheirWindows) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = Module();
    wc.lpszClassName = "Counting";
    EXPECT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0) << "the class exists";
    // The class was registered as "Counting"; the lower-case name must find it too.
    HWND a = CreateWindowExA(0, "counting", "A", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr, nullptr, Module(),
                             nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(gCreates, 1);
    EXPECT_EQ(CreateWindowExA(0, "Nope", "", 0, 0, 0, 1, 1, nullptr, nullptr, Module(), nullptr), nullptr);
    EXPECT_TRUE(DestroyWindow(a));
    EXPECT_EQ(gDestroys, 1);
    EXPECT_FALSE(IsWindow(a));
    // The handle outlives its window. A WM_CREATE sent to it must not reach CountingProc, so
    // gCreates stays at 1.
    EXPECT_EQ(SendMessageA(a, WM_CREATE, 0, 0), 0) << "a gone window hears nothing";
    EXPECT_EQ(gCreates, 1);
    EXPECT_TRUE(UnregisterClassA("Counting", Module()));
}

// An item gives id, kind, text, then left, top, width and height in dialog units. The text of 1010
// is empty because PageProc fills it in from the page's title.
const ShellDialogItem kItems[] = {{1010, "static", "", 94, 21, 80, 8},
                                  {1057, "groupbox", "Info", 5, 7, 175, 87}};
const ShellDialogTemplate kTemplates[] = {{101, 250, 220, kItems, 2}};

// On WM_INITDIALOG a sheet page receives its own description in lParam. On PSN_APPLY it reports a
// change to its parent, which gives the test something to count on the frame.
INT_PTR PageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, 1010, reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->pszTitle);
        return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
        SendMessageA(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
        return TRUE;
    }
    return FALSE;
}

PROPSHEETPAGEA Description(const char* title) {
    PROPSHEETPAGEA page{};
    // The smaller structure size of Windows 95 must be accepted; the refusal test goes below it
    // with 36.
    page.dwSize = PROPSHEETPAGEA_WIN95_SIZE;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = Module();
    page.pszTemplate = MAKEINTRESOURCEA(101);
    page.pszTitle = title;
    page.pfnDlgProc = PageProc;
    return page;
}

TEST(PropertySheet, PagesAreBuiltFromTheirTemplates) {
    ShellRegisterDialogs(Module(), kTemplates, 1);
    ShellSheetOpen(4);
    PROPSHEETPAGEA page = Description("Hello");
    HPROPSHEETPAGE handle = CreatePropertySheetPageA(&page);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(ShellSheetAddPage(handle, 0));
    HWND window = ShellSheetShowPage(0);
    ASSERT_NE(window, nullptr);
    char text[256];
    ShellDescribeWindow(window, text, sizeof text);
    EXPECT_STREQ(text, "1010 static: Hello\n1057 groupbox: Info\n");
    // Apply travels from the sheet to PageProc as PSN_APPLY and returns to the frame as
    // PSM_CHANGED, so a count of 1 proves the whole path.
    ShellSheetApply();
    EXPECT_EQ(ShellWindowChangedCount(ShellSheetFrame()), 1);
    ShellSheetClose();
    // The page handle is never destroyed by hand: once added, it goes with the sheet, and its
    // windows do too.
    EXPECT_EQ(ShellLivePageCount(), 0);
    EXPECT_EQ(ShellLiveWindowCount(), 0);
}

TEST(PropertySheet, UnusableDescriptionsAreRefusedAndRecorded) {
    PROPSHEETPAGEA small = Description("a");
    small.dwSize = 36;
    PROPSHEETPAGEA noProc = Description("b");
    noProc.pfnDlgProc = nullptr;
    PROPSHEETPAGEA good = Description("c");
    // Earlier tests of this process may have offered descriptions of their own.
    const int before = ShellPageRecordCount();
    EXPECT_EQ(CreatePropertySheetPageA(&small), nullptr);
    EXPECT_EQ(CreatePropertySheetPageA(&noProc), nullptr);
    // Counting starts at 0 from this call, so number 1 lets the first good description through and
    // refuses the next. The later call with -1 ends the refusals for tests that follow.
    ShellRefusePageNumber(1); // the second description from here
    HPROPSHEETPAGE kept = CreatePropertySheetPageA(&good);
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(CreatePropertySheetPageA(&good), nullptr) << "refused on request";
    ShellRefusePageNumber(-1);
    // Refused descriptions are recorded as well: small, noProc and good twice make four. The kept
    // page is therefore at before + 2 and the one refused on request at before + 3.
    ASSERT_EQ(ShellPageRecordCount(), before + 4);
    EXPECT_STREQ(ShellPageRecords()[before + 2].title, "c");
    EXPECT_EQ(ShellPageRecords()[before + 2].created, 1);
    EXPECT_EQ(ShellPageRecords()[before + 3].created, 0);
    EXPECT_TRUE(DestroyPropertySheetPage(kept));
    // A handle is good for one destroy; the second is answered with false.
    EXPECT_FALSE(DestroyPropertySheetPage(kept));
}

// Puts each buffer before its size, the other way round from ExtEscape. The size of a short
// command includes its terminator, so "BV" counts 3.
int Escape(HDC dc, const char* request, int inSize, void* reply, int outSize) {
    return ExtEscape(dc, KELVOR_ESCAPE, inSize, request, outSize, static_cast<char*>(reply));
}

TEST(KelvorEscape, WrongSizesAreRefusedUntouched) {
    KelvorDriverInstall(KelvorDefaultDriver());
    HDC dc = GetDC(nullptr);
    char reply[16];
    // The fill pattern tells an untouched reply from one that was written to.
    std::memset(reply, 0x77, sizeof reply);
    // "BV" needs a four-byte reply. With two it is refused before anything is stored, and the same
    // request with four succeeds further down.
    EXPECT_EQ(Escape(dc, "BV", 3, reply, 2), -1);
    EXPECT_EQ(reply[0], 0x77);
    EXPECT_EQ(Escape(dc, "IC", 8, nullptr, 0), -1);
    EXPECT_EQ(Escape(dc, "ZZ", 3, nullptr, 0), 0) << "unknown commands answer 0";
    EXPECT_EQ(Escape(dc, "BV", 3, reply, 4), 1);
    EXPECT_EQ(reply[3], 7);
    EXPECT_EQ(ExtEscape(dc, 0x1234, 3, "BV", 4, reply), 0) << "another escape";
    ReleaseDC(nullptr, dc);
    // The call with the foreign escape code is recorded too, which makes five. Entry 0 is the "BV"
    // with the short reply and entry 3 the one that fitted.
    ASSERT_EQ(KelvorEscapeCallCount(), 5);
    EXPECT_EQ(KelvorEscapeCalls()[0].badSize, 1);
    EXPECT_EQ(KelvorEscapeCalls()[3].badSize, 0);
    EXPECT_EQ(ExtEscape(dc, KELVOR_ESCAPE, 3, "IC", 0, nullptr), -1) << "a released context";
}

TEST(KelvorEscape, ModeAndCenteringComeFromTheRegistry) {
    std::string dir = BREVANOX_BUILD_DIR "/state";
    std::filesystem::create_directories(dir);
    dir += "/kelvor-driver-XXXXXX";
    // mkdtemp writes the chosen name over the X characters in place, so it needs the string's own
    // buffer.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string file = dir + "/registry.ini";
    setenv("PLATFORM_REGISTRY", file.c_str(), 1);
    // The registry has to be reloaded after the variable changes, so that the values set below go
    // into this test's own file.
    PlatformRegistryReload();
    VgaReset();
    KelvorChipInstall(kKelvorSignature1, kKelvorSignature2);
    KelvorDriverInstall(KelvorDefaultDriver());
    // These three caps form the value name 800x600x16, under which the driver looks up its
    // settings. They must agree with the names passed to set.
    PlatformSetDeviceCaps(HORZRES, 800);
    PlatformSetDeviceCaps(VERTRES, 600);
    PlatformSetDeviceCaps(BITSPIXEL, 16);
    // Stores one string value in a section of the driver's key, creating the section if needed.
    // The size includes the terminator, and the key is closed each time, as the open-key count at
    // the end requires.
    auto set = [](const char* section, const char* name, const char* text) {
        std::string path = std::string("Software\\Orvane Semiconductor\\Vistrel\\Vistrel Driver\\") + section;
        HKEY key;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       DWORD(std::strlen(text) + 1));
        RegCloseKey(key);
    };
    set("Current Refresh Rates", "800x600x16", "72");
    set("CRTC Registers", "800x600x16x72", "a1,b2,c3,d4,05");
    HDC dc = GetDC(nullptr);
    const char sm[8] = {'S', 'M', 8, 0, 0, 0, 0, 0};
    const char qr[8] = {'Q', 'R', 0, 0, 0, 0, 0, 0};
    const char sc[3] = {'S', 'C', 0};
    int16_t rates[8];
    // The registry already says 72, yet the answer is still 60: the stored rate takes effect with
    // the "SM" request that follows.
    EXPECT_EQ(Escape(dc, qr, 8, rates, 16), 60);
    EXPECT_EQ(Escape(dc, sm, 8, nullptr, 0), 1);
    EXPECT_EQ(Escape(dc, qr, 8, rates, 16), 72);
    EXPECT_EQ(rates[2], 75);
    // "SC" finds its list under the mode's name with the current rate added, 800x600x16x72, so it
    // depends on the "SM" before it. The five hexadecimal values go to registers 0x04, 0x05, 0x07,
    // 0x10 and 0x11 in that order.
    EXPECT_EQ(Escape(dc, sc, 3, nullptr, 0), 1);
    EXPECT_EQ(KelvorCrtcRegister(0x04), 0xA1);
    EXPECT_EQ(KelvorCrtcRegister(0x05), 0xB2);
    EXPECT_EQ(KelvorCrtcRegister(0x07), 0xC3);
    EXPECT_EQ(KelvorCrtcRegister(0x10), 0xD4);
    EXPECT_EQ(KelvorCrtcRegister(0x11), 0x05);
    // With the override on, the longer list is offered, cut to the reply's eight entries.
    set("Override Refresh Rates", "800x600x16", "1");
    // Ten rates, 50 to 59, are offered, but 16 bytes hold eight 16-bit entries, so the last one
    // stored is 57. The ninth element is a marker that must survive.
    KelvorDriver()->overrideRateCount = 10;
    for (int i = 0; i < 10; ++i) KelvorDriver()->overrideRates[i] = static_cast<int16_t>(50 + i);
    int16_t more[9];
    more[8] = 0x1111;
    Escape(dc, qr, 8, more, 16);
    EXPECT_EQ(more[0], 50);
    EXPECT_EQ(more[7], 57);
    EXPECT_EQ(more[8], 0x1111);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
    // The file goes first because rmdir removes empty folders only.
    std::remove(file.c_str());
    rmdir(dir.c_str());
}

// The controls a page works: a drop-down list, an auto check box and an owner-drawn button.
const ShellDialogItem kControlItems[] = {{1011, "combobox", "", 10, 10, 48, 92},
                                         {1111, "checkbox", "Tick", 10, 40, 100, 10},
                                         {1014, "ownerdraw", "&up", 120, 10, 30, 30}};
const ShellDialogTemplate kControlTemplates[] = {{120, 250, 220, kControlItems, 3}};

std::vector<WPARAM> gCommands;
std::vector<UINT> gDrawStates;
int gDrawContexts;
// Keeps the raw wParam of WM_COMMAND, which holds the control id in its low word and the notice in
// its high word. A draw request counts in gDrawContexts when it brings a context and names the
// right button.
INT_PTR ControlsProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) gCommands.push_back(wParam);
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        gDrawStates.push_back(item->itemState);
        gDrawContexts += item->hDC != nullptr && item->CtlID == 1014 && item->CtlType == ODT_BUTTON;
    }
    return message == WM_INITDIALOG || message == WM_DRAWITEM;
}

TEST(Controls, ListsBoxesAndOwnerDrawnButtons) {
    PlatformResetGdi();
    ShellRegisterDialogs(Module(), kControlTemplates, 1);
    HWND page = ShellCreateDialogWindow(nullptr, Module(), 120, ControlsProc, 0);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 1011);
    // CB_ADDSTRING answers the new item's index, so the valid indices are 0 and 1, and 2 is
    // already outside.
    EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("60 hz")), 0);
    EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Interlaced")), 1);
    EXPECT_EQ(SendMessageA(list, CB_SETITEMDATA, 1, 43), CB_OKAY);
    EXPECT_EQ(SendMessageA(list, CB_SETITEMDATA, 2, 43), CB_ERR);
    EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 1, 0), 43);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR) << "nothing selected at first";
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), 1);
    char text[16];
    // The answer is the text's length without its terminator; the buffer has to hold both.
    EXPECT_EQ(SendMessageA(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 10);
    EXPECT_STREQ(text, "Interlaced");
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR) << "an index outside clears it";
    // Stands for the user's choice and so sends CBN_SELCHANGE, whereas CB_SETCURSEL above changes
    // the selection silently. That is why gCommands holds a single entry for the list.
    ShellChooseListItem(list, 0);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(ShellChooseListItem(list, 2)) << "no such item, no notice";
    // The check box: set by the page, turned over by a click that the page hears of.
    EXPECT_EQ(IsDlgButtonChecked(page, 1111), UINT(BST_UNCHECKED));
    CheckDlgButton(page, 1111, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, 1111), UINT(BST_CHECKED));
    ShellClickButton(GetDlgItem(page, 1111));
    EXPECT_EQ(IsDlgButtonChecked(page, 1111), UINT(BST_UNCHECKED));
    // A disabled box must ignore the click. If it did not, a second BN_CLICKED for 1111 would turn
    // up in gCommands.
    EnableWindow(GetDlgItem(page, 1111), FALSE);
    ShellClickButton(GetDlgItem(page, 1111));
    EnableWindow(GetDlgItem(page, 1111), TRUE);
    ShellClickButton(GetDlgItem(page, 1014));
    EXPECT_EQ(gCommands, (std::vector<WPARAM>{MAKEWPARAM(1011, CBN_SELCHANGE), MAKEWPARAM(1111, BN_CLICKED),
                                              MAKEWPARAM(1014, BN_CLICKED)}));
    // Drawing: the owner-drawn button through its parent, pressed or not; the list with its
    // selection and the box with its mark differ where they show them.
    int width = 0, height = 0;
    ASSERT_TRUE(ShellPaintPage(page));
    // The first picture is copied out so that it can still be compared after the page has been
    // painted again.
    std::vector<COLORREF> plain(PlatformWindowPicture(page, &width, &height),
                                PlatformWindowPicture(page, &width, &height) + width * height);
    // Three things change between the paints: the button is pressed, the box is ticked, and the
    // selection moves from item 0 to item 1.
    ShellSetButtonPressed(GetDlgItem(page, 1014), 1);
    CheckDlgButton(page, 1111, BST_CHECKED);
    SendMessageA(list, CB_SETCURSEL, 1, 0);
    ASSERT_TRUE(ShellPaintPage(page));
    const COLORREF* marked = PlatformWindowPicture(page, &width, &height);
    // One draw request per paint, first with no state and then selected. Both came with a usable
    // context, and none is left open afterwards.
    EXPECT_EQ(gDrawStates, (std::vector<UINT>{0, ODS_SELECTED}));
    EXPECT_EQ(gDrawContexts, 2);
    EXPECT_EQ(PlatformOpenDCCount(), 0);
    // Counts the pixels that differ between the two paints inside a rectangle given in dialog
    // units, mapped to pixels in the same way as the controls.
    auto differs = [&](int left, int top, int right, int bottom) {
        RECT r{left, top, right, bottom};
        MapDialogRect(page, &r);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += plain[y * width + x] != marked[y * width + x];
        return n;
    };
    // The box starts at 10 and its mark lies left of 19, while the text from 20 on must not
    // change. For the list, the closed part down to 22 is compared, not its full height of 92.
    EXPECT_GT(differs(10, 40, 19, 50), 0) << "the check mark";
    EXPECT_GT(differs(10, 10, 48, 22), 0) << "the selected item";
    EXPECT_EQ(differs(20, 40, 110, 50), 0) << "the box's text stays";
    // Emptying the list has to drop the selection too, or it would point at an item that is gone.
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
    DestroyWindow(page);
}

} // namespace
