/*
 * Takes the program out of the front end, into a race or to its end, and runs a title typed letter
 * by letter, a hold screen, a quit question and the timed waits. Each screen function does one
 * step and answers with the code of the screen to run next. gMenuPageReady tells a first call from
 * a later one in the race, title and quit screens, while sTitle carries the title and the question
 * between calls.
 */
#include "game/frontend/startrace.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fades.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/surfaces.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"
#include "game/frontend/startup.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/session/raceframe.h"
#include "platform/win32.h"

namespace {

constexpr int32_t kFadeStep16 = 4;
constexpr int32_t kFadeStep8 = 3;
constexpr int32_t kTitleWaitMs = 120;
constexpr int32_t kTitleHeldX = 30;
constexpr int32_t kQuitQuestionX = 100, kQuitQuestionY = 200;
constexpr char kQuitQuestion[] = "WANT TO QUIT";

// Progress kept between calls: the next letter's index, the pen in pixels and whether the question
// is up. Resetting the title also clears the question's flag.
struct TitleState {
    int32_t nextLetter = 0;
    int32_t penX = 0, penY = kTitleY;
    int32_t questionShown = 0;
};
TitleState sTitle;

void ShowBack() {
    if (gpDisplayState) ShowBackBuffer(gpDisplayState);
}

SurfaceRecord* Back() {
    return gpDisplayState ? &gpDisplayState->Back : nullptr;
}

void Wait(int32_t n, int32_t untilKey) {
    const uint32_t start = GetTickCount();
    uint32_t mark = start;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms. Zero or a negative n ends the wait at once.
    while (GetTickCount() - start < uint32_t(n > 0 ? n : 0) && !IsQuitPending()) {
        if (untilKey && IsAnyInputHeld()) return;
        ShellHooks().PumpMessages();
        PaceWait(&mark);
    }
}

} // namespace

// The shell enters the race on this screen's answer.
int32_t StartRaceScreen(GameInfo* info) {
    // A call that finds the page ready only clears the flag, so the settings are not saved and the
    // front end not released a second time.
    if (gMenuPageReady) {
        SetMenuPageReady(0);
        return SCREEN_START_RACE;
    }
    // A demonstration keeps the user's weather in nSavedWeather: its own random weather is not saved.
    if (!info->bAttractDemo) {
        SaveConfigFile(info);
        info->nSavedWeather = info->nWeather;
    }
    PALETTEENTRY black[256] = {};
    // The fade runs before the clearing, so the page darkens before it is wiped.
    FadePalette(black, kFadeStep16);
    ClearBackBuffer();
    ShowBack();
    SetMenuPageReady(1);
    ReleaseFrontend();
    LeaveExclusiveMode();
    InitRacePhases();
    SetRaceSceneActive(1);
    return SCREEN_START_RACE;
}

int32_t RunTitleScreen(GameInfo*) {
    Font* font = gFrontEndFonts.pLabel;
    SurfaceRecord* back = Back();
    if (!gMenuPageReady) {
        ClearBackBuffer();
        WaitMsOrKey(kTitleWaitMs);
        sTitle = TitleState{};
        sTitle.penX = font ? CentreBlitText(kTitleText, font, 0, 640) : 0;
        SetMenuPageReady(1);
        return SCREEN_TITLE;
    }
    if (IsAnyInputHeld()) {
        if (font && back) DrawBlitText(kTitleHeldX, kTitleY, kTitleText, font, back, kBlinkColourA);
        SetMenuPageReady(0);
        return SCREEN_MAIN_MENU;
    }
    // sizeof counts the closing null, so the eight letters of VEXALINE are used up at index 8.
    if (sTitle.nextLetter >= int32_t(sizeof kTitleText) - 1) {
        ClearBackBuffer();
        ShowBack();
        return SCREEN_HOLD;
    }
    const char letter[2] = {kTitleText[sTitle.nextLetter++], 0};
    if (font && back) {
        DrawBlitText(int16_t(sTitle.penX), int16_t(sTitle.penY), letter, font, back, kBlinkColourA);
        const FontGlyph* glyph = FindGlyph(font, letter[0]);
        // A character the font lacks advances the pen by the space's width. The letter index has
        // already moved on, even without a font, so the title still reaches its end.
        sTitle.penX += (glyph ? glyph->nWidth : font->Header.nSpaceWidth) + font->Header.nLetterSpacing;
    }
    ShowBack();
    return SCREEN_TITLE;
}

int32_t HoldScreen(GameInfo*) {
    return SCREEN_HOLD;
}

int32_t RunQuitQuestion(GameInfo*) {
    // The call after the drawing clears the flag, so the next visit draws the question again.
    if (sTitle.questionShown) {
        sTitle.questionShown = 0;
        return SCREEN_MAIN_MENU;
    }
    SurfaceRecord* back = Back();
    if (gFrontEndFonts.pLabel && back)
        DrawBlitText(kQuitQuestionX, kQuitQuestionY, kQuitQuestion, gFrontEndFonts.pLabel, back,
                     kPlainColour);
    ShowBack();
    sTitle.questionShown = 1;
    return SCREEN_QUIT_QUESTION;
}

void ClearBackBuffer() {
    if (SurfaceRecord* back = Back()) ClearSurface(back);
}

void WaitMs(int32_t n) {
    Wait(n, 0);
}

void WaitMsOrKey(int32_t n) {
    Wait(n, 1);
}

// The shell ends the program on this screen's answer.
int32_t QuitScreen(GameInfo* info) {
    // While the flag stays set, further calls do not repeat the fade, the saving or the release.
    if (gMenuPageReady) {
        RestoreNumLock();
        return SCREEN_QUIT;
    }
    PALETTEENTRY black[256] = {};
    FadePalette(black, kFadeStep8);
    SaveConfigFileAtQuit(info);
    RestoreNumLock();
    if (gpDisplayState) {
        ClearSurface(&gpDisplayState->Back);
        ShowBackBuffer(gpDisplayState);
    }
    SetMenuPageReady(1);
    ReleaseFrontend();
    return SCREEN_QUIT;
}

void ResetTitleScreens() {
    sTitle = TitleState{};
}
