// The front end's start on the sample disc over the display, sound and input stand-ins on the
// virtual clock: the first screen it answers, what only the first start does, the keyboard it
// leaves, the activation handler, the language page's two modes and the start's failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/films/films.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontendbegin.h"
#include "game/frontend/recordscreens.h"
#include "game/frontend/startup.h"
#include "game/frontend/testing.h"
#include "game/frontend/language.h"
#include "game/frontend/menu.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/winmm/testing.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tools/makedisc/aviwriter.h"
#include "tools/makedisc/disc.h"

namespace {

struct LinkCalls {
    int init = 0, guid = 0, roster = 0, polling = -1, joined = -1, waitingRoom = -1;
    GUID lastGuid{};
};
LinkCalls gLink;

const FrontEndLinkHooks kRecordingLink = {
    [] { gLink.init++; },
    [](const GUID* g) {
        gLink.guid++;
        gLink.lastGuid = *g;
    },
    [] { gLink.roster++; },
    [](int32_t on) { gLink.polling = on; },
    [](int32_t on) { gLink.joined = on; },
    [](int32_t open) { gLink.waitingRoom = open; },
    nullptr,
    nullptr,
};

class FrontEndStart : public FrontEndMachine {
protected:
    void SetUp() override {
        FrontEndMachine::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseSampleDisc());
        gLink = LinkCalls{};
        SetFrontEndLinkHooks(&kRecordingLink);
        BeginFrontEnd();
        info = gpGameInfo;
        *info = GameInfo{};
    }
    void TearDown() override {
        ReleaseStartedFrontEnd();
        SetFrontEndLinkHooks(nullptr);
        FrontEndMachine::TearDown();
    }
    int32_t Start(int32_t firstStart) {
        ResetAll();
        return InitFrontend(info, firstStart);
    }

    GameInfo* info = nullptr;
};

} // namespace

TEST_F(FrontEndStart, FirstScreenByStartLanguageModeDemoAndMode) {
    struct Case {
        int32_t firstStart, languageFirst, attract, mode;
        int32_t screen, records;
    };
    const Case kCases[] = {
        {1, 0, 0, SINGLE_RACE, SCREEN_LANGUAGE, 0},     {1, 0, 1, CHAMPIONSHIP, SCREEN_LANGUAGE, 0},
        {0, 1, 0, SINGLE_RACE, SCREEN_LANGUAGE, 0},     {0, 0, 0, SINGLE_RACE, SCREEN_MAIN_MENU, 0},
        {0, 0, 0, LINK_UP, SCREEN_MAIN_MENU, 0},        {0, 0, 0, CHAMPIONSHIP, SCREEN_HIGH_SCORES, 1},
        {0, 0, 0, TIME_TRIAL, SCREEN_LAP_RECORDS_1, 1}, {0, 0, 1, CHAMPIONSHIP, SCREEN_MAIN_MENU, 0},
        {0, 0, 1, TIME_TRIAL, SCREEN_MAIN_MENU, 0},     {0, 1, 0, TIME_TRIAL, SCREEN_LAP_RECORDS_1, 1},
    };
    for (const Case& c : kCases) {
        SetDefaultGameInfo(info);
        if (c.languageFirst)
            ArmLanguageFirstMode();
        else
            LeaveLanguageFirstMode();
        info->bAttractDemo = c.attract;
        info->nGameMode = c.mode;
        info->abCheat[3] = 1;
        EXPECT_EQ(Start(c.firstStart), c.screen) << c.firstStart << c.languageFirst << c.attract << c.mode;
        EXPECT_EQ(IsRecordsAfterRace(), c.records) << c.mode;
        // The language page, first again, starts without the cheats.
        EXPECT_EQ(info->abCheat[3], c.screen == SCREEN_LANGUAGE ? 0 : 1);
        if (c.screen == SCREEN_LANGUAGE) {
            EXPECT_EQ(IsLanguageFirstMode(), 1);
        }
        ReleaseFrontend();
    }
}

TEST_F(FrontEndStart, OnlyTheFirstStartReadsTheSettingsAndStartsTheLink) {
    SetDefaultGameInfo(info);
    info->nCdVolume = 90;
    info->nEffectsVolume = 77;
    ASSERT_EQ(Start(1), SCREEN_LANGUAGE);
    EXPECT_EQ(gLink.init, 1);
    EXPECT_EQ(gLink.guid, 1);
    EXPECT_EQ(gLink.lastGuid.Data1, 0x4730BDA0u);
    EXPECT_EQ(gLink.polling, 0);
    EXPECT_EQ(gLink.joined, 0);
    EXPECT_EQ(info->nDisplayDevices, 1);
    EXPECT_EQ(info->nDisplayDevice, 0);
    // Four keyboard sets were built.
    for (int i = 0; i < 4; i++) EXPECT_EQ(GetControlKind(i), CONTROL_KEYBOARD) << i;
    EXPECT_TRUE(IsSoundStarted());
    EXPECT_EQ(GetBankSampleCount(), kFrontEndSoundCount);
    ReleaseFrontend();
    EXPECT_EQ(GetBankSampleCount(), 0) << "the race's samples take the bank from its start";

    // A later start: the same sound and music, no settings, no link, no new control table.
    info->nDisplayDevices = 7;
    GetControlEntry(0)->nKind = CONTROL_NONE;
    ASSERT_EQ(Start(0), SCREEN_LANGUAGE);
    EXPECT_EQ(gLink.init, 1);
    EXPECT_EQ(info->nDisplayDevices, 7);
    EXPECT_EQ(GetControlKind(0), CONTROL_NONE);
    EXPECT_EQ(GetBankSampleCount(), kFrontEndSoundCount);
    EXPECT_EQ(gLink.roster, 2);
}

TEST_F(FrontEndStart, NoKeyIsDownAfterwardsAndNumLockIsOn) {
    SetDefaultGameInfo(info);
    keybd_event(VK_SPACE, 0, 0, 0);
    keybd_event('A', 0, 0, 0);
    BYTE keys[256] = {};
    keys[VK_NUMLOCK] = 0;
    SetKeyboardState(keys);
    Start(0);
    EXPECT_EQ(GetFirstHeldKey(), -1);
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_NUMLOCK], 0x81);
    // The activation handler shows the page afresh and closes the waiting room.
    SetMenuPageReady(1);
    gLink.waitingRoom = 1;
    EXPECT_EQ(FrontEndActivated(), 1);
    EXPECT_EQ(gMenuPageReady, 0);
    EXPECT_EQ(gLink.waitingRoom, 0);
}

TEST_F(FrontEndStart, SurfacesThatCannotBeMadeFailTheStart) {
    SetDefaultGameInfo(info);
    Start(0);
    ReleaseFrontend();
    // A full surface table: no backdrop, no page surfaces, no roll frames' work surface.
    std::vector<SurfaceRecord*> filler;
    while (SurfaceRecord* s = CreateSurfaceRecord(1, 1, 8, 2)) filler.push_back(s);
    EXPECT_EQ(CreateBackdropSurface(), 0);
    EXPECT_EQ(CreatePageSurfaces(), 0);
    for (SurfaceRecord* s : filler) ReleaseSurface(s);
}

// A first start whose control table cannot be built ends there: nothing of the intro after it runs
// and no page of the front end is read; a later start does not build the table.
TEST_F(FrontEndStart, NoControlTableEndsTheFirstStart) {
    SetDefaultGameInfo(info);
    SetStartControlsCall([] { return int32_t(0); });
    const uint32_t before = GetTickCount();
    EXPECT_EQ(Start(1), SCREEN_QUIT);
    EXPECT_EQ(gLink.init, 0) << "the link layer is started after the table";
    EXPECT_EQ(gLink.polling, -1) << "the settings are not applied";
    EXPECT_EQ(gFrontEndFonts.pLabel, nullptr) << "the front-end pack is not read";
    EXPECT_LT(GetTickCount() - before, 1000u) << "no title was shown";
    EXPECT_NE(Start(0), SCREEN_QUIT);
    SetStartControlsCall(nullptr);
}

// The title stands until more than four whole seconds have passed, 5 s and less than one frame more,
// between its fade in and its fade out; anything held ends it at once.
TEST_F(FrontEndStart, TheTitleWaitsFiveSecondsOrForAnythingHeld) {
    PlatformTestSetJoystick(0, 4, 0);
    ASSERT_NE(InitControls(4), 0u);
    auto titleMs = [] {
        const uint32_t start = GetTickCount();
        ShowTitlePicture();
        return GetTickCount() - start;
    };
    keybd_event(VK_SPACE, 0, 0, 0);
    const uint32_t fadesOnly = titleMs();
    keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
    const uint32_t whole = titleMs();
    EXPECT_GE(whole - fadesOnly, 5000u);
    EXPECT_LT(whole - fadesOnly, 5000u + 2000u / 60u + 1u);
    PlatformTestSetJoystickPosition(0, 32768, 32768, 1);
    EXPECT_EQ(titleMs(), fadesOnly) << "a joystick button ends it as a key does";
    PlatformTestSetJoystickPosition(0, 32768, 32768, 0);
    PlatformTestResetJoysticks();
}

// The films of the first start, by which of the two the CD holds: the logo first, the intro only
// after it, neither without the logo, and none at a later start.
TEST_F(FrontEndStart, TheFilmsPlayLogoThenIntro) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FrontEndFilms";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "FrontEndFilms", "FrontEndFilms", WS_POPUP, 0, 0, 640, 480, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    SetControlWindow(nullptr, window);
    SetFilmHooks({[] { return GetControlWindow(); }, [] { return int32_t(1); }});
    const struct {
        bool logo, intro;
        int32_t firstStart;
        std::vector<std::string> played;
    } kCases[] = {
        {true, true, 1, {"lumvex.avi", "pc1-qvb.avi"}},
        {true, false, 1, {"lumvex.avi"}},
        {false, true, 1, {}},
        {true, true, 0, {}},
    };
    for (const auto& c : kCases) {
        ASSERT_EQ(WriteSampleFilms(disc), 1);
        if (!c.logo) std::filesystem::remove(disc + "/cd/video/lumvex.avi");
        if (!c.intro) std::filesystem::remove(disc + "/cd/video/pc1-qvb.avi");
        SetDefaultGameInfo(info);
        PlatformTestClearMciCommands();
        ASSERT_NE(Start(c.firstStart), SCREEN_QUIT);
        std::vector<std::string> played;
        for (int at = PlatformTestMciFind(MCI_OPEN); at >= 0; at = PlatformTestMciFind(MCI_OPEN, at + 1)) {
            const std::string name = PlatformTestMciCommand(at)->name;
            if (name.find(".avi") != std::string::npos)
                played.push_back(name.substr(name.find_last_of("\\/") + 1));
        }
        EXPECT_EQ(played, c.played) << c.logo << c.intro << c.firstStart;
        ReleaseFrontend();
    }
    SetFilmHooks({});
    SetControlWindow(nullptr, nullptr);
    DestroyWindow(window);
    PlatformTestResetMci();
}

TEST_F(FrontEndStart, LanguagePageModes) {
    SetDefaultGameInfo(info);
    info->nLanguage = ITALIAN;
    SetLanguage(ITALIAN);
    ASSERT_EQ(Start(1), SCREEN_LANGUAGE);
    MenuPage* page = GetLanguagePage();
    // Italian is hidden: English is highlighted, while every text stays Italian.
    EXPECT_EQ(page->nSelected, 0);
    EXPECT_EQ(GetLanguage(), ITALIAN);
    EXPECT_STREQ(page->szTitle, GetLocalisedText(TEXT_SELECT_LANGUAGE));
    EXPECT_EQ(page->aItems[3].bVisible, 0);
    EXPECT_EQ(page->aItems[4].bVisible, 0);
    // First mode: Escape does nothing and a choice leads to the main menu.
    EXPECT_EQ(page->nBackScreen, SCREEN_LANGUAGE);
    page->nSelected = 1;
    EXPECT_EQ(ChooseHighlightedLanguage(), SCREEN_MAIN_MENU);
    EXPECT_EQ(GetLanguage(), FRENCH);
    EXPECT_EQ(info->nLanguage, FRENCH);
    EXPECT_EQ(IsLanguageFirstMode(), 0);
    // Later mode: back to and on to the game options.
    EXPECT_EQ(page->nBackScreen, SCREEN_GAME_OPTIONS);
    EXPECT_EQ(page->nSelected, 1);
    EXPECT_EQ(SetLanguageGerman(info), SCREEN_GAME_OPTIONS);
    EXPECT_EQ(GetLanguage(), GERMAN);
    // A highlight that is no language leads to the main menu.
    page->nSelected = 7;
    EXPECT_EQ(ChooseHighlightedLanguage(), SCREEN_MAIN_MENU);
    for (int32_t language : {-1, 7}) {
        info->nLanguage = language;
        BuildLanguageTexts(info);
        EXPECT_EQ(page->nSelected, 0) << language;
    }
    SetLanguage(ENGLISH);
}
