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
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontendbegin.h"
#include "game/frontend/recordscreens.h"
#include "game/frontend/startup.h"
#include "game/frontend/language.h"
#include "game/frontend/menu.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/winmm/testing.h"
#include "tests/game/frontend/frontend_fixture.h"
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
