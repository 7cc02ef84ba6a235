/*
 * Loads the built control panel library as a shell would and checks what can be seen from outside:
 * its two entries, the reference and lock counts that decide unloading, and the property pages it
 * offers under different chips, driver files and languages. The tests inside this process follow
 * one path: load, get the class factory, create the extension, add pages to an open sheet, then
 * close and release. They share the test platform's process-wide state, so mode, sheet and driver
 * are set up before pages are added. The later tests run the host program as a separate process
 * and compare its printed text, exit status and page pictures, with the environment and a registry
 * file carrying state between runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/wait.h>

#include "tests/controlpanel/machine.h"
#include "tests/platform/ddraw/pngread.h"
#include "tools/makedisc/panelpictures.h"

namespace {

// The tests ask the module's factory entry for this class id; changing a single bit of it must
// make the request fail.
const CLSID kExtensionClass = {0x921BD320, 0x8CB5, 0x11CF, {0x84, 0xCF, 0x88, 0x58, 0x35, 0xD9, 0xDC, 0x01}};

// The module as the shell holds it: loaded, with its two entries.
struct LoadedModule {
    // Stays null when loading fails, and the two entries below stay null with it, so a test has to
    // check the handle before calling through them.
    void* handle = nullptr;
    HRESULT (*getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT (*canUnloadNow)() = nullptr;
    LoadedModule() {
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL
        // keeps the library's symbols from serving other libraries loaded afterwards.
        handle = dlopen(BREVANOX_BUILD_DIR "/lib/libkv95cpl.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        getClassObject = reinterpret_cast<decltype(getClassObject)>(dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<decltype(canUnloadNow)>(dlsym(handle, "DllCanUnloadNow"));
    }
    // Unloads at the end of the scope. Interface pointers taken from the module point into its
    // code, so they have to be released before this runs.
    ~LoadedModule() {
        if (handle) dlclose(handle);
    }
    // Hands over a factory reference that the caller must release. A failed request is recorded
    // without stopping the test, and the result is then whatever the module left in the pointer.
    IClassFactory* Factory() {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(getClassObject(kExtensionClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
        return factory;
    }
    // Goes through a temporary factory to get an extension. The caller owns the one reference
    // returned.
    IShellPropSheetExt* Extension() {
        IClassFactory* factory = Factory();
        IShellPropSheetExt* extension = nullptr;
        EXPECT_EQ(
            factory->CreateInstance(nullptr, IID_IShellPropSheetExt, reinterpret_cast<void**>(&extension)),
            S_OK);
        // The factory's hold on the module ends here, so a later S_FALSE from canUnloadNow in a
        // test comes from the extension alone.
        factory->Release();
        return extension;
    }
};

// The machine member is built anew for each test, before SetUp, which gives it a mode of 800 by
// 600 at 16 bits and opens a sheet with room for 16 pages. Tests that need another sheet open
// their own over it.
class Module : public ::testing::Test {
protected:
    TestMachine machine;
    void SetUp() override {
        machine.SetMode(800, 600, 16);
        ShellSheetOpen(16);
    }
    // A test's language and refused windows stay with it.
    void TearDown() override {
        // The language and the window refusal live in the test platform, not in the machine, so a
        // new machine would not reset them and they would leak into the next test.
        ShellSetSystemLanguage(0);
        PlatformTestFailCreateWindow(0);
    }
};

TEST_F(Module, ExportsOnlyItsTwoEntries) {
    LoadedModule m;
    // Stops the test on a failed load, because the lookups below would otherwise run on a null
    // handle, and dlerror then tells why.
    ASSERT_NE(m.handle, nullptr) << dlerror();
    EXPECT_NE(m.getClassObject, nullptr);
    EXPECT_NE(m.canUnloadNow, nullptr);
    // These are names that must stay hidden: dlsym finds exported symbols only, so a null answer
    // shows that the name is not exported.
    for (const char* name :
         {"DllMain", "QueryDisplayMode", "gnLiveObjects", "DetectChip", "CreatePropertyPages"})
        EXPECT_EQ(dlsym(m.handle, name), nullptr) << name;
}

TEST_F(Module, AClassIdDifferingInAnyByteIsNotAvailable) {
    LoadedModule m;
    // The class id is 4 + 2 + 2 + 8 = 16 bytes. Flipping the lowest bit of one byte at a time
    // shows that the whole id is compared: on a little-endian machine byte 0 goes from 0x20 to
    // 0x21, which turns 921BD320 into 921BD321.
    for (int byte = 0; byte < 16; ++byte) {
        CLSID other = kExtensionClass;
        reinterpret_cast<uint8_t*>(&other)[byte] ^= 0x01;
        // Starts as a non-null pointer, so that finding null afterwards proves the module cleared
        // it on failure.
        void* out = &other;
        EXPECT_EQ(m.getClassObject(other, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE) << byte;
        EXPECT_EQ(out, nullptr) << byte;
    }
    // Sixteen refused requests must not have left an object counted.
    EXPECT_EQ(m.canUnloadNow(), S_OK);
}

// Follows the factory's count from 1 through each call: AddRef gives 2, the query for IUnknown 3,
// its release 2, a refused query leaves 2, and two releases bring 1 and then 0. The module may
// unload only at 0.
TEST_F(Module, TheFactoryHoldsTheModuleUntilItsLastRelease) {
    LoadedModule m;
    EXPECT_EQ(m.canUnloadNow(), S_OK);
    IClassFactory* factory = m.Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->AddRef(), 2u);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Releasing through the second interface lowers the same count as the factory pointer, which
    // is why it reads 2 and not 0.
    EXPECT_EQ(unknown->Release(), 2u);
    void* none = &unknown;
    EXPECT_EQ(factory->QueryInterface(IID_IShellPropSheetExt, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(m.canUnloadNow(), S_OK);
}

TEST_F(Module, ARefusedInterfaceLeavesNoObjectBehind) {
    LoadedModule m;
    // Any non-null address will do here; it is there to be overwritten with null.
    void* out = &m;
    EXPECT_EQ(m.getClassObject(kExtensionClass, IID_IShellPropSheetExt, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m.canUnloadNow(), S_OK);

    IClassFactory* factory = m.Factory();
    out = &m;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The call before has just cleared the pointer, so it needs a non-null value again for the
    // next check to mean anything.
    out = &m;
    // The factory stands in as the outer object simply because it is a valid non-null IUnknown.
    // The interface asked for is one that CreateInstance otherwise grants, so the refusal is due
    // to the outer object.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IShellPropSheetExt, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    factory->Release();
    // Neither refused creation may keep a count on the module once the factory itself is gone.
    EXPECT_EQ(m.canUnloadNow(), S_OK);
}

TEST_F(Module, TheExtensionHoldsTheModuleToo) {
    LoadedModule m;
    IShellPropSheetExt* extension = m.Extension();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    // The extension adds pages but does not replace any, so this call is expected to fail whatever
    // the page number.
    EXPECT_EQ(extension->ReplacePage(0, ShellSheetAddPage, 0), E_FAIL);
    IShellExtInit* init = nullptr;
    // A refused query must not raise the count, which the release below proves by returning 0.
    EXPECT_EQ(extension->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), E_NOINTERFACE);
    EXPECT_EQ(extension->Release(), 0u);
    EXPECT_EQ(m.canUnloadNow(), S_OK);
}

// A lock holds the module with every object released, until each lock is undone.
TEST_F(Module, LocksAreCounted) {
    // Locks belong to the module and not to the factory that took them: two are taken through one
    // factory and undone through later ones. The lock count goes 2, then 1 (still held), then 0.
    LoadedModule m;
    IClassFactory* factory = m.Factory();
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    factory = m.Factory();
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    factory = m.Factory();
    factory->LockServer(FALSE);
    factory->LockServer(FALSE); // one too many changes nothing
    factory->Release();
    EXPECT_EQ(m.canUnloadNow(), S_OK);
}

// Checks the records that the sheet receives, and then that closing the sheet and releasing the
// extension give back pages, device contexts and registry keys.
TEST_F(Module, AddsItsTwoPages) {
    LoadedModule m;
    IShellPropSheetExt* extension = m.Extension();
    EXPECT_EQ(extension->AddPages(ShellSheetAddPage, 0), S_OK);
    // Stops here on any other count, since the loop below reads records 0 and 1.
    ASSERT_EQ(ShellSheetPageCount(), 2);
    const struct {
        int templateId;
        const char* title;
    } kPages[] = {{101, "Mosk Driver"}, {102, "Mosk Screen Control"}};
    for (int i = 0; i < 2; ++i) {
        const ShellPageRecord* page = ShellSheetPage(i);
        EXPECT_EQ(page->dwSize, 40u);
        // These two flags are 0x8 and 0x2, the 0xA that the host prints for the same pages further
        // down.
        EXPECT_EQ(page->dwFlags, DWORD(PSP_USETITLE | PSP_USEHICON));
        EXPECT_EQ(page->templateId, kPages[i].templateId);
        EXPECT_STREQ(page->title, kPages[i].title);
        EXPECT_EQ(page->lParam, 0);
        EXPECT_NE(page->hInstance, nullptr);
    }
    // Showing a page makes it the active one; a display change then reaches it.
    EXPECT_NE(ShellSheetShowPage(1), nullptr);
    // The sheet holds the pages it took, so it has to be closed before the live page count can be
    // expected to reach 0.
    ShellSheetClose();
    extension->Release();
    EXPECT_EQ(ShellLivePageCount(), 0);
    EXPECT_EQ(PlatformOpenDCCount(), 0);
    EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
    // Reading the settings made the keys.
    EXPECT_TRUE(PlatformRegistryKeyExists(HKEY_LOCAL_MACHINE,
                                          "Software\\Orvane Semiconductor\\Vistrel\\Tellurine 95"));
}

// The language is set before the pages are added, since the titles are chosen while they are made.
// TearDown sets it back.
TEST_F(Module, ChineseTitlesComeFromTheChineseTable) {
    ShellSetSystemLanguage(LANG_CHINESE_TRADITIONAL);
    LoadedModule m;
    IShellPropSheetExt* extension = m.Extension();
    EXPECT_EQ(extension->AddPages(ShellSheetAddPage, 0), S_OK);
    ASSERT_EQ(ShellSheetPageCount(), 2);
    EXPECT_STREQ(ShellSheetPage(0)->title, "Vistrel Tellurine 95");
    EXPECT_STREQ(ShellSheetPage(1)->title, "螢幕控制");
    extension->Release();
}

// A driver answer above zero brings the pages even without the chip's signature, zero leaves the
// decision to the signature, and a negative answer means no pages although the signature is there.
// AddPages returns S_OK in all four cases, so the offered count is what tells them apart.
TEST_F(Module, NoChipNoPages) {
    const struct {
        const char* name;
        int icAnswer;
        bool signature;
        int pages;
    } kCases[] = {
        {"driver answers present", 1, false, 2},
        {"driver does not know, the chip's letters answer", 0, true, 2},
        {"driver does not know, no letters", 0, false, 0},
        {"driver answers an error", -1, true, 0},
    };
    for (const auto& c : kCases) {
        // Building another machine puts the chip and driver back to their defaults, so a chip
        // removed by one case does not affect the next. It is declared before the module, which is
        // therefore unloaded before this machine's folder is deleted.
        TestMachine fresh;
        fresh.SetMode(800, 600, 16);
        ShellSheetOpen(16);
        KelvorDriver()->icAnswer = c.icAnswer;
        if (!c.signature) KelvorChipRemove();
        // Loaded anew for each case, so the check for the window class below sees what this case's
        // AddPages did.
        LoadedModule m;
        IShellPropSheetExt* extension = m.Extension();
        EXPECT_EQ(extension->AddPages(ShellSheetAddPage, 0), S_OK) << c.name;
        EXPECT_EQ(ShellSheetOfferedCount(), c.pages) << c.name;
        // The hidden window is made either way.
        EXPECT_TRUE(ShellClassExists("MyClass")) << c.name;
        ShellSheetClose();
        extension->Release();
        EXPECT_EQ(ShellLivePageCount(), 0) << c.name;
    }
}

// The gate depends on the minor number: 4.2 needs build 96 or later and 4.3 needs build 1101 or
// later, each tried on both sides of its limit. The 4.1 and 4.4 files pass even with build 0, and
// so does a system with no driver file.
TEST_F(Module, TheDriverVersionGate) {
    const struct {
        uint16_t major, minor, build;
        bool file;
        int pages;
    } kCases[] = {
        {4, 2, 95, true, 0}, {4, 2, 96, true, 2}, {4, 3, 1100, true, 0}, {4, 3, 1101, true, 2},
        {4, 4, 0, true, 2},  {4, 1, 0, true, 2},  {0, 0, 0, false, 2},
    };
    for (const auto& c : kCases) {
        TestMachine fresh;
        fresh.SetMode(800, 600, 16);
        // With no file written, the new machine's SYSTEM folder is empty, which is the last case
        // of the table.
        if (c.file) fresh.WriteDriverFile(c.major, c.minor, c.build);
        ShellSheetOpen(16);
        LoadedModule m;
        IShellPropSheetExt* extension = m.Extension();
        EXPECT_EQ(extension->AddPages(ShellSheetAddPage, 0), S_OK);
        EXPECT_EQ(ShellSheetOfferedCount(), c.pages) << c.minor << "/" << c.build;
        ShellSheetClose();
        extension->Release();
    }
}

// A sheet with room for no pages refuses the first one. AddPages then fails, does not offer the
// second, and destroys what it had made, so no page stays alive.
TEST_F(Module, PagesTheShellRefusesAreDestroyed) {
    ShellSheetOpen(0);
    LoadedModule m;
    IShellPropSheetExt* extension = m.Extension();
    EXPECT_EQ(extension->AddPages(ShellSheetAddPage, 0), E_FAIL);
    EXPECT_EQ(ShellSheetOfferedCount(), 1) << "the second page is not offered";
    EXPECT_EQ(ShellLivePageCount(), 0);
    extension->Release();
}

// Here it is the creation of the first page that fails, not its acceptance by the sheet. AddPages
// goes on to the second page and still succeeds, so template 102 ends up at index 0.
TEST_F(Module, OnlyCreatedPagesAreOffered) {
    ShellRefusePageNumber(0);
    LoadedModule m;
    IShellPropSheetExt* extension = m.Extension();
    EXPECT_EQ(extension->AddPages(ShellSheetAddPage, 0), S_OK);
    EXPECT_EQ(ShellSheetOfferedCount(), 1);
    EXPECT_EQ(ShellSheetPage(0)->templateId, 102);
    ShellSheetClose();
    extension->Release();
}

TEST_F(Module, WithoutItsWindowThePagesStillCome) {
    PlatformTestFailCreateWindow(1);
    LoadedModule m;
    IShellPropSheetExt* extension = m.Extension();
    // Capturing has to begin before AddPages, because the window failure is reported on standard
    // error during that call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(extension->AddPages(ShellSheetAddPage, 0), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] window fail\n");
    EXPECT_EQ(ShellSheetOfferedCount(), 2);
    ShellSheetClose();
    extension->Release();
}

// Counts the QR commands in the driver's escape log since it was last cleared. Each comparison
// adds 1 for a match and 0 otherwise.
int RefreshQueries() {
    int n = 0;
    for (int i = 0; i < KelvorEscapeCallCount(); ++i)
        n += std::strcmp(KelvorEscapeCalls()[i].command, "QR") == 0;
    return n;
}

// The hidden window re-reads the mode (and so queries the rates) for every message it receives:
// its creation and its destruction show in the driver's log.
TEST_F(Module, OneHiddenWindowThatGoesWithTheModule) {
    {
        LoadedModule m;
        // Taken as a base, so that queries logged up to this point are not mistaken for those of
        // the window's creation.
        int atLoad = RefreshQueries();
        IShellPropSheetExt* extension = m.Extension();
        extension->AddPages(ShellSheetAddPage, 0);
        // The extension is gone after this, yet the window is still found below: it belongs to the
        // module and lasts until unloading.
        extension->Release();
        int afterFirst = RefreshQueries();
        EXPECT_GT(afterFirst, atLoad) << "the window was made";
        EXPECT_NE(FindWindowA("MyClass", "SortDemo Sample Application"), nullptr);
        for (int sheet = 0; sheet < 2; ++sheet) {
            extension = m.Extension();
            extension->AddPages(ShellSheetAddPage, 0);
            extension->Release();
        }
        // Two more extensions add their pages without another query, so they reuse the window that
        // the first one made.
        EXPECT_EQ(RefreshQueries(), afterFirst) << "no further window";
        // The hidden window does not count as an object, so it does not keep the module from being
        // unloaded.
        EXPECT_EQ(m.canUnloadNow(), S_OK);
        // Empties the log just before the module goes out of scope, so that the queries counted
        // afterwards come from unloading.
        KelvorClearEscapeLog();
    }
    EXPECT_GT(RefreshQueries(), 0) << "the window heard its destruction before the module went";
    EXPECT_EQ(FindWindowA("MyClass", nullptr), nullptr);
    EXPECT_FALSE(ShellClassExists("MyClass"));
    ShellSheetClose();
}

// The host program, run as the Display Properties would be.
struct HostRun {
    // The host's exit code, or -1 when it could not be started or did not exit normally.
    int status;
    std::string out;
};
// Runs the host through the shell and collects what it prints. The variables in env stand before
// the command, so they apply to that run alone and override those the machine set in this process,
// which the host otherwise inherits. The shell splits both strings at spaces, so a path inside
// them must not contain any.
HostRun RunHost(const std::string& env, const std::string& args) {
    // Standard error is joined to standard output, so one string holds both.
    std::string command = env + " " BREVANOX_BUILD_DIR "/bin/displayprops " + args + " 2>&1";
    HostRun r{-1, ""};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
    int status = pclose(p);
    // The exit code can be read from the status only after a normal exit; an end by a signal gives
    // -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// --help answers the usage line and loads nothing; an unknown option says so, then the same line.
TEST_F(Module, TheHostAnswersHelpWithItsUsage) {
    const std::string usage = "usage: displayprops [--library PATH]";
    HostRun help = RunHost("PLATFORM_LOG=", "--help");
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // output begins with the usage line.
    EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
    // The host prints this name when it asks the module for its factory, so its absence shows that
    // help ended before that.
    EXPECT_EQ(help.out.find("DllGetClassObject"), std::string::npos) << help.out;
    HostRun wrong = RunHost("PLATFORM_LOG=", "--colour 3");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out.rfind("displayprops: unknown option --colour\n" + usage, 0), 0u) << wrong.out;
}

TEST_F(Module, TheHostShowsThePages) {
    // The host gets a registry file of its own, which does not exist before the first run, so that
    // run finds nothing stored. The runs below share it.
    std::string env = "PLATFORM_REGISTRY=" + machine.root + "/host.ini PLATFORM_WINDOWS_DIR=" + machine.root +
                      "/windows PLATFORM_LOG=-";
    HostRun r = RunHost(env, "--mode 1024x768x16 --show --display-change --apply --cancel");
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, so the order of the steps is checked as well as their values.
    // Both file versions read as zeros because the SYSTEM folder is empty. Apply stores the rate
    // 60 and no override, while Cancel leaves the rate alone and writes the override as an empty
    // string, which is why (none) becomes \"\" between the two lists.
    EXPECT_EQ(r.out, "DllGetClassObject: 0x00000000\n"
                     "CreateInstance: 0x00000000\n"
                     "AddPages: 0x00000000 offered 2 taken 2\n"
                     "page 0: template 101 title \"Mosk Driver\" flags 0xA size 40\n"
                     "page 1: template 102 title \"Mosk Screen Control\" flags 0xA size 40\n"
                     "page 0 shows:\n"
                     "1057 groupbox: Mosk Driver Information\n"
                     "1053 static right: Driver Version :\n"
                     "1010 static: 0.00.00 (Build 0000).\n"
                     "1054 static right: Colors :\n"
                     "1003 static: 65K colors (16 bpp).\n"
                     "1019 static right: Resolution :\n"
                     "1004 static: 1024 x 768.\n"
                     "1056 static right: Mosk Program Version :\n"
                     "1009 static: 0.00.00 (Build 00).\n"
                     "1066 static right: Refresh Rate Set To :\n"
                     "1022 static: 60 Hz.\n"
                     "1023 groupbox: Vistrel KX52 Card Infomation\n"
                     "1058 static right: Memory Size :\n"
                     "1016 static: 2.0 MB.\n"
                     "1059 static right: BIOS Version :\n"
                     "1017 static: 1.02.00 (Build 07).\n"
                     "1060 static right: Manufacturer :\n"
                     "1018 static: .\n"
                     "1061 groupbox: Features\n"
                     "1062 static right: Desktop Gamma :\n"
                     "1006 static: Disabled.\n"
                     "1067 static right: Video Chroma :\n"
                     "1020 static: Disabled.\n"
                     "1136 picture: \n"
                     "page 1 shows:\n"
                     "1067 groupbox: Screen Centering\n"
                     "1068 groupbox: Refresh Rate Override\n"
                     "1011 combobox: \n"
                     "1019 static right: Current Resolution : 1024 x 768\n"
                     "1014 ownerdraw: &up\n"
                     "1015 ownerdraw: &down\n"
                     "1016 ownerdraw: re&set\n"
                     "1017 ownerdraw: &right\n"
                     "1018 ownerdraw: &left\n"
                     "1111 checkbox: Override monitor's manufacturer refresh rates, at your own risk.\n"
                     "display change sent\n"
                     // Nothing stored yet: the listed 60 Hz is a new rate, applied after two boxes.
                     "[Mosk Screen Control] The new refresh rates will now be used, if your\n"
                     "screen becomes distorted after the new refresh\n"
                     "rates are set, press 'ESC' to revert back to the\n"
                     "previous DISPLAY type.\n"
                     "[Mosk Screen Control] The new refresh rates have now been set,\n"
                     "click OK if the desktop is displayed properly\n"
                     "or CANCEL if your screen is distorted.\n"
                     "applied\n"
                     "apply: escapes SM QR SC\n"
                     "apply: crtc 04=00 05=00 07=00 10=00 11=00\n"
                     "apply: Current Refresh Rates\\1024x768x16 = \"60\"\n"
                     "apply: Override Refresh Rates\\1024x768x16 = (none)\n"
                     "apply: CRTC Registers\\1024x768x16x60 = (none)\n"
                     "cancelled\n"
                     "cancel: escapes\n"
                     "cancel: crtc 04=00 05=00 07=00 10=00 11=00\n"
                     "cancel: Current Refresh Rates\\1024x768x16 = \"60\"\n"
                     "cancel: Override Refresh Rates\\1024x768x16 = \"\"\n"
                     "cancel: CRTC Registers\\1024x768x16x60 = (none)\n"
                     "DllCanUnloadNow: S_OK\n"
                     "windows left: 0, pages left: 0, device contexts left: 0, keys left: 0\n"
                     "GDI objects left: 0\n");

    // Without the chip no page is offered, and that still counts as success both for AddPages and
    // for the host's exit status.
    r = RunHost(env, "--mode 1024x768x16 --no-chip --vg -1");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("AddPages: 0x00000000 offered 0 taken 0\n"), std::string::npos) << r.out;

    // The sheet takes one page here, so the first is accepted and the second refused: offered 2,
    // taken 1, and AddPages returns 0x80004005, which is E_FAIL.
    r = RunHost(env, "--mode 1024x768x16 --vg -1 --accept 1");
    EXPECT_NE(r.out.find("KV95: Error in ExtEscape.\r\nKV95: Error number = 0 \r\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("AddPages: 0x80004005 offered 2 taken 1\n"), std::string::npos) << r.out;

    // A library that cannot be loaded ends the host with status 1.
    r = RunHost(env, "--library /nonexistent/libkv95cpl.so");
    EXPECT_EQ(r.status, 1);
}

// The information page on the sample disc's Windows folder: its values, its picture with the logo
// keyed on white over the button face, and a display change through the hidden window.
TEST_F(Module, TheHostShowsTheInformationPageOfTheSampleSystem) {
    // The sample files must be in place before the host starts. Its driver file, 4.3 with build
    // 1120, is above the 1101 limit of the version gate, so the pages are offered.
    ASSERT_TRUE(WriteSampleWindowsFolder(machine.root));
    std::string shots = machine.root + "/shots";
    std::filesystem::create_directories(shots);
    std::string env = "PLATFORM_REGISTRY=" + machine.root + "/host.ini PLATFORM_WINDOWS_DIR=" + machine.root +
                      "/windows PLATFORM_LOG=-";
    HostRun r = RunHost(env, "--accept 1 --mode 1024x768x16 --show --shots " + shots +
                                 " --display-change --change-to 800x600x8");
    EXPECT_EQ(r.status, 0) << r.out;
    // Splits the output at the display change, so that a value is looked for on the proper side of
    // it. Both marks must be found first, because substr throws when given npos as its start.
    size_t shown = r.out.find("page 0 shows:\n"), changed = r.out.find("display change sent\n");
    ASSERT_NE(shown, std::string::npos) << r.out;
    ASSERT_NE(changed, std::string::npos) << r.out;
    std::string before = r.out.substr(shown, changed - shown), after = r.out.substr(changed);
    for (const char* line : {"1010 static: 4.03.00 (Build 1120).\n", "1009 static: 1.02.00 (Build 31).\n",
                             "1003 static: 65K colors (16 bpp).\n", "1004 static: 1024 x 768.\n",
                             "1016 static: 2.0 MB.\n", "1006 static: Disabled.\n"})
        EXPECT_NE(before.find(line), std::string::npos) << line << r.out;
    // After the change to 8 bits the same controls must show new text: 2 to the 8th is 256 colors,
    // and the gamma line says it is not available instead of Disabled.
    for (const char* line : {"1003 static: 256 colors (8 bpp).\n", "1004 static: 800 x 600.\n",
                             "1006 static: Not available for 4bpp/8bpp.\n"})
        EXPECT_NE(after.find(line), std::string::npos) << line << r.out;
    EXPECT_NE(r.out.find("GDI objects left: 0\n"), std::string::npos) << r.out;

    int w = 0, h = 0;
    std::vector<uint8_t> rgb = ReadPng(shots + "/page0-101.png", w, h);
    // The pixel offsets below count on this exact size, so another size stops the test before they
    // are used.
    ASSERT_EQ(w, 375);
    ASSERT_EQ(h, 357);
    BmpPicture logo = PanelPicture(kPanelLogoBitmap);
    // Control 1136 at 189, 144 dialog units.
    const int left = 189 * 6 / 4, top = 144 * 13 / 8;
    int keyed = 0;
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) {
            // Pixels take three bytes each, row by row from the top. The cast widens the product
            // before the multiplication; x 2 in row 1 lies at (width + 2) * 3.
            const uint8_t* want = &logo.pixels[(size_t(y) * logo.width + x) * 3];
            const uint8_t* got = &rgb[(size_t(top + y) * w + left + x) * 3];
            bool white = want[0] == 0xFF && want[1] == 0xFF && want[2] == 0xFF;
            keyed += white;
            // Where the logo is pure white the page's gray must show through; elsewhere the logo's
            // own color must arrive unchanged.
            const uint8_t face[3] = {0xC0, 0xC0, 0xC0};
            const uint8_t* expect = white ? face : want;
            ASSERT_TRUE(got[0] == expect[0] && got[1] == expect[1] && got[2] == expect[2]) << x << "," << y;
        }
    // Makes sure that the logo has white pixels at all, since otherwise the loop would pass
    // without testing the keying.
    EXPECT_GT(keyed, 0);
}

// The screen-control page as a real process: two up steps and Apply move the vertical retrace by
// two lines in the chip and store its registers; a rate chosen and taken back in the second box
// leaves the stored rate; the shot shows the buttons, one held down.
TEST_F(Module, TheHostRunsTheScreenControlPage) {
    std::string shots = machine.root + "/shots";
    std::filesystem::create_directories(shots);
    std::string env =
        "PLATFORM_REGISTRY=" + machine.root + "/host.ini PLATFORM_WINDOWS_DIR=" + machine.root + "/windows";
    // The registers the host's chip starts with are the model's own, as here.
    VgaReset();
    // This process's own model is set up just as the host's will be, so the registers expected
    // after the presses can be worked out from it.
    KelvorChipInstall(kKelvorSignature1, kKelvorSignature2);
    int r04 = KelvorCrtcRegister(0x04), r05 = KelvorCrtcRegister(0x05), r07 = KelvorCrtcRegister(0x07);
    int r10 = KelvorCrtcRegister(0x10), r11 = KelvorCrtcRegister(0x11);
    // The 10-bit start line of the vertical retrace is spread out: its low 8 bits are in register
    // 10, bit 8 is bit 2 of register 07, and bit 9 is bit 7 of 07. Register 11 holds just the low
    // 4 bits of the end line, so the width is taken modulo 16: with start 0x1FF and an end nibble
    // of 1, (1 - 0x1FF) & 0x0F gives 2.
    int start = r10 | ((r07 >> 2) & 1) << 8 | ((r07 >> 7) & 1) << 9, width = (r11 - start) & 0x0F;
    // One line for each of the two presses of the up button.
    start += 2;
    r10 = start & 0xFF;
    // The mask 0x7B clears bits 7 and 2 and keeps the rest. A start of 0x1FF moves to 0x201, so
    // register 10 becomes 0x01, bit 2 of 07 is cleared and bit 7 is set.
    r07 = (r07 & 0x7B) | ((start >> 8) & 1) << 2 | ((start >> 9) & 1) << 7;
    // The end moves along with the start, so the retrace keeps its width: 0x201 + 2 leaves the
    // nibble 3. The mask 0x70 also clears bit 7, which write-protects registers 00 to 07.
    r11 = (r11 & 0x70) | ((start + width) & 0x0F);
    char crtc[64], stored[32];
    std::snprintf(crtc, sizeof crtc, "apply: crtc 04=%02x 05=%02x 07=%02x 10=%02x 11=%02x\n", r04, r05, r07,
                  r10, r11);
    // The same five values in the form in which the registry stores them, separated by commas.
    std::snprintf(stored, sizeof stored, "%02x,%02x,%02x,%02x,%02x", r04, r05, r07, r10, r11);

    // Button 1015 is held so that the picture shows it pressed, 1014 is pressed twice, and both
    // message boxes are answered with OK.
    HostRun r = RunHost(env, "--accept 2 --mode 1024x768x16 --show --shots " + shots +
                                 " --hold 1015 --press 1014 --press 1014 --answers ok,ok --apply");
    EXPECT_EQ(r.status, 0) << r.out;
    for (std::string line :
         {std::string("pressed 1014\npressed 1014\n"), std::string(crtc),
          std::string("apply: escapes SM QR SC\n"),
          std::string("apply: Current Refresh Rates\\1024x768x16 = \"60\"\n"),
          "apply: CRTC Registers\\1024x768x16x60 = \"" + std::string(stored) + "\"\n",
          std::string("windows left: 0, pages left: 0, device contexts left: 0, keys left: 0\n"),
          std::string("GDI objects left: 0\n")})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;

    // The registry now holds 60: choosing 75 and cancelling the second box writes 60 back.
    r = RunHost(env, "--accept 2 --mode 1024x768x16 --show --choose 1011=2 --answers ok,cancel --apply");
    // The escape list has one SM more than in the accepted run, and the stored rate is 60 again.
    // This run depends on the one before it having stored that 60.
    for (const char* line : {"chose item 2 of 1011\n", "apply: escapes SM SM QR SC\n",
                             "apply: Current Refresh Rates\\1024x768x16 = \"60\"\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_NE(r.out.find("or CANCEL if your screen is distorted.\n"), std::string::npos) << r.out;

    int w = 0, h = 0;
    // This picture comes from the first run. The second was started without --shots, so it has not
    // overwritten it.
    std::vector<uint8_t> rgb = ReadPng(shots + "/page1-102.png", w, h);
    ASSERT_EQ(w, 375);
    ASSERT_EQ(h, 357);
    // Positions are in dialog units. The down button is compared with its pressed picture because
    // the first run held it; the other four must look released.
    const struct {
        int x, y, picture;
    } buttons[] = {{110, 25, kPanelUpReleased},
                   {110, 113, kPanelDownPressed},
                   {110, 69, kPanelResetReleased},
                   {164, 69, kPanelRightReleased},
                   {56, 69, kPanelLeftReleased}};
    for (const auto& b : buttons) {
        BmpPicture picture = PanelPicture(b.picture);
        // Dialog units become pixels with a base of 6 by 13, rounded down: the up button at 110,
        // 25 starts at pixel 165, 40, since 25 * 13 / 8 is 40.625.
        const int left = b.x * 6 / 4, top = b.y * 13 / 8;
        // Wrong pixels are counted, so a bad button gives one failure with its picture number
        // instead of one for each pixel.
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* want = &picture.pixels[(size_t(y) * picture.width + x) * 3];
                const uint8_t* got = &rgb[(size_t(top + y) * w + left + x) * 3];
                wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
            }
        // The key is the button face, so keyed or not the face shows the picture as it is.
        EXPECT_EQ(wrong, 0) << b.picture;
    }
}

} // namespace

// The pages the module offers but never creates, built by the host from its own copy of the parts:
// each is taken, shown and drawn, and gives back every window, context and object.
TEST_F(Module, TheHostShowsTheOfferedPages) {
    std::string shots = machine.root + "/shots";
    std::filesystem::create_directories(shots);
    std::string env = "PLATFORM_REGISTRY=" + machine.root + "/host.ini PLATFORM_WINDOWS_DIR=" + machine.root +
                      "/windows PLATFORM_LOG=-";
    // Each page is paired with one line of text that only its own template is expected to print.
    const struct {
        int templateId;
        const char* line;
    } pages[] = {{175, "1077 radio: Off\n"},
                 {180, "1079 radio: Off\n"},
                 {103, "1114 static: Virtual Resolution : 1024x768\n"},
                 {104, "1201 groupbox: Color Cursor\n"},
                 {105, "1123 checkbox: Disable write  combine\n"}};
    for (const auto& p : pages) {
        // The template number is used for the option, for the line that reports the page as taken,
        // and for the name of the picture file. The page has index 2 because the module's own two
        // come before it.
        const std::string id = std::to_string(p.templateId);
        HostRun r =
            RunHost(env, "--mode 1024x768x32 --offered " + id + " --show --shots " + shots + " --apply");
        EXPECT_EQ(r.status, 0) << r.out;
        for (std::string line :
             {"offered " + id + ": taken\n", "shot " + shots + "/page2-" + id + ".png: written\n",
              std::string(p.line),
              std::string("windows left: 0, pages left: 0, device contexts left: 0, keys left: 0\n"),
              std::string("GDI objects left: 0\n")})
            EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = ReadPng(shots + "/page2-" + id + ".png", w, h);
        ASSERT_EQ(w, 375);
        ASSERT_EQ(h, 357);
        // Refers to this round's picture and width, so it is usable only within the round.
        auto pixel = [&](int x, int y) {
            const uint8_t* at = &rgb[(size_t(y) * w + x) * 3];
            return RGB(at[0], at[1], at[2]);
        };
        // Loads the bitmap again at each call and works out the color before that local copy is
        // gone.
        auto picture = [](int bitmap, int x, int y) {
            BmpPicture b = PanelPicture(bitmap);
            const uint8_t* at = &b.pixels[(size_t(y) * b.width + x) * 3];
            return RGB(at[0], at[1], at[2]);
        };
        // Pages 104 and 105 match none of these branches, so for them the text, the cleanup and
        // the picture's size are what is checked.
        if (p.templateId == 175 || p.templateId == 180) {
            // The curve box: framed black, white inside, the red channel's diagonal through its middle.
            const int top = p.templateId == 175 ? 148 : 198;
            EXPECT_EQ(pixel(84, top + 60), RGB(0, 0, 0));
            EXPECT_EQ(pixel(100, top + 12), RGB(255, 255, 255));
            // The box's inside begins at x 85 and its base is at top + 128, so an input of 64 lies
            // 64 pixels up: 149, 212 on page 175. The white point checked above has input 15,
            // where the diagonal is at top + 113, far below it.
            EXPECT_EQ(pixel(85 + 64, top + 128 - 64), RGB(255, 0, 0));
        } else if (p.templateId == 103) {
            // Frame 1117 at (108, 20) units: the monitor's bezel, and in its screen the whole desktop
            // picture (no visible resolution is stored); the picture 1118 at (20, 35) as it is.
            const int left = 108 * 6 / 4, top = 20 * 13 / 8;
            // The frame starts at pixel 162, 32, because 20 * 13 / 8 is rounded down from 32.5.
            EXPECT_EQ(pixel(left + 2, top + 2), picture(kPanelMonitorBitmap, 2, 2));
            // The first and last rows and columns are sampled along with an inner one, so a
            // picture that is cut, shifted or scaled would show. It starts 7 pixels inside the
            // frame in both directions.
            for (int y : {0, 20, kPanelDesktopHeight - 1})
                for (int x : {0, 33, kPanelDesktopWidth - 1})
                    EXPECT_EQ(pixel(left + 7 + x, top + 7 + y), picture(kPanelDesktopBitmap, x, y))
                        << x << "," << y;
            // The unframed copy starts at pixel 30, 56, so the point compared is 35, 61.
            EXPECT_EQ(pixel(20 * 6 / 4 + 5, 35 * 13 / 8 + 5), picture(kPanelDesktopBitmap, 5, 5));
            EXPECT_EQ(pixel(5 * 6 / 4, 5 * 13 / 8), RGB(0xC0, 0xC0, 0xC0)) << "the sign's key shows the face";
        }
    }
}
