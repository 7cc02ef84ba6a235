/*
 * Runs the information page against a simulated machine, display driver and property sheet, and
 * checks the texts it ends up showing. An InfoPage object prepares files, registry values and
 * driver settings; a test then changes what it cares about and calls Open, which creates the
 * dialog and activates it. Changes meant for the first display must therefore come before Open.
 * Two tests feed tables of expected texts through CheckRows, while the rest send single messages
 * to one page. The module globals and the system language outlive a test, so the constructor and
 * destructor set them back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controlpanel/escape.h"
#include "controlpanel/infopage.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/resources.h"
#include "controlpanel/server.h"
#include "controlpanel/settings.h"
#include "tests/controlpanel/machine.h"

// The extension's chip identifiers are the ones the simulated driver answers.
static_assert(kChipIdQvrn == kKelvorChipQvrn && kChipIdKx41 == kKelvorChipKx41 &&
              kChipIdKx52 == kKelvorChipKx52 && kChipIdKx3r == kKelvorChipKx3r);

namespace {

// The eleven value fields, in the order the page fills them.
const int kFields[11] = {1010, 1009, 1003, 1004, 1023, 1018, 1016, 1017, 1006, 1020, 1022};

// A machine with the information page open in a sheet, as the Display Properties show it.
struct InfoPage {
    // Declared first so that it outlives the destructor body: the sheet is closed while the
    // simulated machine still exists.
    TestMachine m;
    HWND page = nullptr;
    // bare: no files, no display settings, no product key.
    explicit InfoPage(bool bare = false) {
        // Only the address matters: it lies inside this binary and leads ShellModuleOf to the
        // module whose resources and dialogs are used.
        static int anchor;
        gModuleInstance = ShellModuleOf(&anchor);
        RegisterModuleResources(gModuleInstance);
        // This global survives from one page to the next, so without the reset a row could show
        // values left by the row before.
        gDriverInfo = DriverInfoRecord{};
        // Returns only after the module setup, because even a bare machine has to be able to
        // create the dialog.
        if (bare) return;
        m.SetMode(1024, 768, 16);
        m.WriteDriverFile(4, 3, 1101);
        m.WriteProgramFile(1, 2, 0, 31);
        TestMachine::SetText(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "Mfg", "Orvane Semiconductor");
        // The two switches differ on purpose: gamma reads "Enabled." and chroma "Disabled.", so
        // swapped fields would fail the test.
        TestMachine::SetText(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "GAMMA_ON/OFF", "1");
        TestMachine::SetText(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "CHROMA_ON/OFF", "0");
        KelvorDriver()->currentRate = 75;
    }
    ~InfoPage() {
        ShellSheetClose();
        // Later tests such as LabelsComeFromTheStrings expect English without setting it
        // themselves.
        ShellSetSystemLanguage(LANG_ENGLISH_US);
    }
    // Opening the page and making it active, as the sheet does.
    void Open() {
        // Reads both switches from the registry into the globals before the page exists, so a row
        // that sets CHROMA_ON/OFF to "1" has to do so before Open.
        ReadGammaChromaState(&gGammaEnabled, &gChromaEnabled);
        ShellSheetOpen(16);
        page = ShellCreateDialogWindow(ShellSheetFrame(), gModuleInstance, 101, InfoPageProc, 0);
        Notify(PSN_SETACTIVE);
    }
    LRESULT Notify(UINT code) { return NotifyPage(page, code); }
    std::string Text(int id) const {
        char text[256];
        GetDlgItemTextA(page, id, text, sizeof text);
        return text;
    }
};

struct InfoCase {
    const char* what;
    bool bare;
    std::function<void(InfoPage&)> set;
    // Expected texts by position, matching kFields: driver version, program version, colors,
    // resolution, caption, manufacturer, memory, BIOS, gamma, chroma, refresh rate.
    const char* texts[11];
};

// Builds a new InfoPage for each row, applies the row's changes and compares all eleven fields.
// The row name goes into each failure message, since the line number is the same for all rows.
void CheckRows(const InfoCase* rows, int count, WORD language) {
    for (int r = 0; r < count; ++r) {
        const InfoCase& c = rows[r];
        InfoPage p(c.bare);
        // Set before Open so that the page is created and filled in the tested language.
        ShellSetSystemLanguage(language);
        c.set(p);
        p.Open();
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(p.Text(kFields[i]), c.texts[i]) << c.what << ", field " << kFields[i];
        // Checked while the page is still open, so a key or device context held until closing
        // would count as a leak too.
        EXPECT_EQ(PlatformRegistryOpenKeys(), 0) << c.what;
        EXPECT_EQ(PlatformOpenDCCount(), 0) << c.what;
    }
}

void Nothing(InfoPage&) {}
void Driver(InfoPage&, std::function<void(KelvorDriverConfig&)> change) {
    change(*KelvorDriver());
}

TEST(InfoPage, ShowsEveryValueAsTheDriverAndRegistryGiveIt) {
    const char* kDriver = "4.03.00 (Build 1101).";
    const char* kProgram = "1.02.00 (Build 31).";
    const char* kMfg = "Orvane Semiconductor.";
    // The full stop after the manufacturer is added by the page: the registry holds "Orvane
    // Semiconductor", and the row with no product key shows just ".".
    const InfoCase rows[] = {
        {"the sample board",
         false,
         Nothing,
         {kDriver, kProgram, "65K colors (16 bpp).", "1024 x 768.", "Vistrel KX52 Card Infomation", kMfg,
          "2.0 MB.", "1.02.00 (Build 07).", "Enabled.", "Disabled.", "75 Hz."}},
        {"BIOS without a build, 4-bit QVRN with 1 MB",
         false,
         [](InfoPage& p) {
             p.m.SetMode(640, 480, 4);
             Driver(p, [](KelvorDriverConfig& k) {
                 // The first three values form the version, 1.02.03. A fourth value of 0 drops the
                 // build part; the next row uses 4 and gets "(Build 04)".
                 k.bvReply[0] = 1, k.bvReply[1] = 2, k.bvReply[2] = 3, k.bvReply[3] = 0;
                 k.chipId = kKelvorChipQvrn;
                 // Going by the expected texts, one unit is 64 KB: 0x10 is 16 units, 1024 KB,
                 // shown as "1.0 MB.".
                 k.msAnswer = 0x10;
             });
         },
         {kDriver, kProgram, "16 colors (4 bpp).", "640 x 480.", "Vistrel QVRN Card Information", kMfg,
          "1.0 MB.", "1.02.03.", "Not available for 4bpp/8bpp.", "Not available for 4bpp/8bpp.", "75 Hz."}},
        {"BIOS with a build, 8-bit KX41 with 1.5 MB, interlaced",
         false,
         [](InfoPage& p) {
             p.m.SetMode(800, 600, 8);
             Driver(p, [](KelvorDriverConfig& k) {
                 k.bvReply[0] = 1, k.bvReply[1] = 2, k.bvReply[2] = 3, k.bvReply[3] = 4;
                 k.chipId = kKelvorChipKx41;
                 k.msAnswer = 0x18;
                 // A rate of 43 is shown as the word "Interlaced" instead of a number with Hz.
                 k.currentRate = 43;
             });
         },
         {kDriver, kProgram, "256 colors (8 bpp).", "800 x 600.", "Vistrel KX41 Card Information", kMfg,
          "1.5 meg (Quorrelid).", "1.02.03 (Build 04).", "Not available for 4bpp/8bpp.",
          "Not available for 4bpp/8bpp.", "Interlaced"}},
        {"24 bits, KX3R on its own board, 3 MB",
         false,
         [](InfoPage& p) {
             p.m.SetMode(1152, 864, 24);
             Driver(p, [](KelvorDriverConfig& k) {
                 k.chipId = kKelvorChipKx3r;
                 // With this chip the flag picks the caption: 0 gives the KX3R name, 1 the Halcyon
                 // one in the next row.
                 k.boardFlag = 0;
                 k.msAnswer = 0x30;
             });
         },
         {kDriver, kProgram, "16.7M colors (24 bpp)", "1152 x 864.", "Vistrel KX3R Card Information", kMfg,
          "3.0 MB (Quorrelid).", "1.02.00 (Build 07).", "Enabled.", "Disabled.", "75 Hz."}},
        {"32 bits, KX3R on the Halcyon board, 4 MB, both switches on",
         false,
         [](InfoPage& p) {
             p.m.SetMode(1280, 1024, 32);
             TestMachine::SetText(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "CHROMA_ON/OFF", "1");
             Driver(p, [](KelvorDriverConfig& k) {
                 k.chipId = kKelvorChipKx3r;
                 k.boardFlag = 1;
                 k.msAnswer = 0x40;
             });
         },
         {kDriver, kProgram, "16.7M colors (32 bpp).", "1280 x 1024.", "Halcyon 3D Card Information", kMfg,
          "4.0 MB.", "1.02.00 (Build 07).", "Enabled.", "Enabled.", "75 Hz."}},
        {"an unknown depth and chip, a size without a text",
         false,
         [](InfoPage& p) {
             // A depth of 15 has no color text, yet gamma and chroma still show their state; only
             // 4 and 8 bits, or an unreadable depth, make them unavailable.
             p.m.SetMode(1024, 768, 15);
             Driver(p, [](KelvorDriverConfig& k) {
                 k.chipId = 0x1234;
                 // 0x28 is 40 units of 64 KB. No ready text exists for 2560 KB, so the page falls
                 // back to the plain number.
                 k.msAnswer = 0x28;
             });
         },
         {kDriver, kProgram, "Unknown color palette", "1024 x 768.", "Vistrel QVRT Card Information", kMfg,
          "2560 KB.", "1.02.00 (Build 07).", "Enabled.", "Disabled.", "75 Hz."}},
        {"everything unreadable",
         true,
         [](InfoPage& p) { Driver(p, [](KelvorDriverConfig& k) { k.answerCommands = 0; }); },
         {"0.00.00 (Build 0000).", "0.00.00 (Build 00).", "Unknown color palette", "-1 x -1.",
          "Vistrel QVRT Card Information", ".", "0 KB.", "0.00.00.", "Not available for 4bpp/8bpp.",
          "Not available for 4bpp/8bpp.", "0 Hz."}},
    };
    testing::internal::CaptureStderr(); // the unreadable row's two boxes
    CheckRows(rows, int(std::size(rows)), LANG_ENGLISH_US);
    // Ends the capture and drops the text; gtest allows only one stderr capture at a time.
    testing::internal::GetCapturedStderr();
}

TEST(InfoPage, TraditionalChineseHasNoTextForTwoCaptions) {
    // Versions, resolution, manufacturer and rate keep their ASCII full stop, while the translated
    // texts end in the Chinese one.
    const InfoCase rows[] = {
        {"KX52",
         false,
         Nothing,
         {"4.03.00 (Build 1101).", "1.02.00 (Build 31).", "65K 色 (16 bpp)。", "1024 x 768.", "",
          "Orvane Semiconductor.", "2.0 MB。", "1.02.00 (Build 07).", "啟用。", "停用。", "75 Hz."}},
        {"KX3R on the Halcyon board, 8 bits",
         false,
         [](InfoPage& p) {
             p.m.SetMode(640, 480, 8);
             Driver(p, [](KelvorDriverConfig& k) { k.chipId = kKelvorChipKx3r; });
         },
         {"4.03.00 (Build 1101).", "1.02.00 (Build 31).", "256 色 (8 bpp)。", "640 x 480.", "",
          "Orvane Semiconductor.", "2.0 MB。", "1.02.00 (Build 07).", "4bpp/8bpp 無法使用。",
          "4bpp/8bpp 無法使用。", "75 Hz."}},
        {"KX41",
         false,
         [](InfoPage& p) { Driver(p, [](KelvorDriverConfig& k) { k.chipId = kKelvorChipKx41; }); },
         {"4.03.00 (Build 1101).", "1.02.00 (Build 31).", "65K 色 (16 bpp)。", "1024 x 768.",
          "Vistrel KX41 顯示卡資訊", "Orvane Semiconductor.", "2.0 MB。", "1.02.00 (Build 07).", "啟用。",
          "停用。", "75 Hz."}},
    };
    CheckRows(rows, int(std::size(rows)), LANG_CHINESE_TRADITIONAL);
}

TEST(InfoPage, LabelsComeFromTheStrings) {
    InfoPage p;
    p.Open();
    const struct {
        int id;
        const char* text;
    } kLabels[] = {{1057, "Mosk Driver Information"},
                   {1053, "Driver Version :"},
                   {1054, "Colors :"},
                   {1019, "Resolution :"},
                   {1056, "Mosk Program Version :"},
                   {1066, "Refresh Rate Set To :"},
                   {1058, "Memory Size :"},
                   {1059, "BIOS Version :"},
                   {1060, "Manufacturer :"},
                   {1061, "Features"},
                   {1062, "Desktop Gamma :"},
                   {1067, "Video Chroma :"}};
    for (const auto& l : kLabels) EXPECT_EQ(p.Text(l.id), l.text) << l.id;
    // The twelve labels above and the eleven value fields make 23, so the page has one more
    // control that is not read here.
    EXPECT_EQ(ShellControlCount(p.page), 24);
    EXPECT_EQ(gPageWindows[PAGE_INFO], p.page);
    EXPECT_EQ(gnActivePageKind, PAGE_INFO);
}

// Counts log entries since the last KelvorClearEscapeLog whose command has exactly these letters,
// comparing text and not pointers.
int CountCommands(const char* letters) {
    int n = 0;
    for (int i = 0; i < KelvorEscapeCallCount(); ++i)
        n += std::string(KelvorEscapeCalls()[i].command) == letters;
    return n;
}

TEST(InfoPage, EveryPaintActivationAndDisplayChangeAsksTheDriverAgain) {
    InfoPage p;
    p.Open();
    const char* kAsked[] = {"MS", "BV", "ID", "VG"};
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"activation", [&] { p.Notify(PSN_SETACTIVE); }},
        {"paint", [&] { SendMessageA(p.page, WM_PAINT, 0, 0); }},
        {"display change", [&] { SendMessageA(p.page, WM_DISPLAYCHANGE, 0, 0); }},
    };
    for (const Step& s : steps) {
        // Drops the queries made by Open or by the previous step, so that the counts below belong
        // to one run alone.
        KelvorClearEscapeLog();
        // What changed since the last look shows.
        KelvorDriver()->msAnswer = 0x40;
        p.m.WriteDriverFile(4, 3, 1120);
        s.run();
        for (const char* c : kAsked) EXPECT_EQ(CountCommands(c), 1) << s.what << " " << c;
        EXPECT_EQ(p.Text(1016), "4.0 MB.") << s.what;
        EXPECT_EQ(p.Text(1010), "4.03.00 (Build 1120).") << s.what;
        EXPECT_EQ(PlatformOpenDCCount(), 0) << s.what;
        EXPECT_EQ(PlatformRegistryOpenKeys(), 0) << s.what;
        EXPECT_EQ(PlatformGdiObjectCount(), 0) << s.what;
        // Going back to the old values proves a second refresh and gives the next step a stale
        // page to start from. If 4.0 MB stayed on screen, a message that refreshed nothing would
        // still pass the text checks.
        KelvorDriver()->msAnswer = 0x20;
        p.m.WriteDriverFile(4, 3, 1101);
        s.run();
        EXPECT_EQ(p.Text(1016), "2.0 MB.") << s.what;
        EXPECT_EQ(p.Text(1010), "4.03.00 (Build 1101).") << s.what;
    }
}

TEST(InfoPage, ACommandTellsTheSheetOfAChange) {
    InfoPage p;
    p.Open();
    EXPECT_EQ(SendMessageA(p.page, WM_COMMAND, 0, 0), TRUE);
    // Exactly one, so opening and activating the page must not have marked the sheet as changed.
    EXPECT_EQ(ShellWindowChangedCount(ShellSheetFrame()), 1);
    EXPECT_EQ(p.Notify(PSN_APPLY), FALSE) << "nothing to apply";
}

TEST(InfoPage, KeepsItsDescriptionAsUserData) {
    InfoPage p;
    static int description;
    ShellSheetOpen(16);
    // Creates the dialog directly because Open passes 0 as the creation parameter, and this test
    // needs a recognisable pointer there.
    HWND page = ShellCreateDialogWindow(ShellSheetFrame(), gModuleInstance, 101, InfoPageProc,
                                        reinterpret_cast<LPARAM>(&description));
    EXPECT_EQ(GetWindowLongPtrA(page, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&description));
}

} // namespace
