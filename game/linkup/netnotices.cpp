/*
 * Draws the text and bars that a link-up race lays over the picture, reading the roster, the race
 * order and the flags kept by the race link. The timed notices work alike: each refreshes the
 * shared notice timer, draws its line, then tests the timer and clears its flag or aborts the race
 * once the time is up. The lists, the countdown and the name tags keep no state and are worked out
 * afresh on each call. Text positions are 16.16 fractions of the screen, while the send-level bar
 * is computed in pixels.
 */
#include "game/linkup/netnotices.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/linkup/netrace.h"
#include "game/linkup/roster.h"
#include "game/presentation/sound/listener.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/hud/racetext.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"

namespace {

// 16.16 fractions of the screen.
constexpr int32_t kCentred = -1;
constexpr int32_t kNoticeY = 0x8000;    // 0.5
constexpr int32_t kPausedNameY = 39321; // 0.6
constexpr int32_t kListX = 15728;       // 0.24
constexpr int32_t kListY = 11796;       // 0.18
constexpr int32_t kListStep = 3276;     // 0.05
constexpr int32_t kHeadingX = 13107;    // 0.2
constexpr int32_t kHeadingY = 6553;     // 0.1
constexpr int32_t kToFinishGap = 1967;  // 0.03
constexpr int32_t kCountdownX = 0x8000; // the left edge at the middle
constexpr int32_t kTagLift = 1310;      // 0.02
constexpr int32_t kTagBottom = 58982;   // 0.9
constexpr int32_t kLineSize = 96;
// Levels run from 0 to kSendLevelMax, so the bar has one step more than the highest level.
constexpr int32_t kSendLevels = kSendLevelMax + 1;

int32_t ScreenWidth() {
    return gRaceLayout.screenSize[0];
}
int32_t ScreenHeight() {
    return gRaceLayout.screenSize[1];
}

// Some active human still has no finishing place.
int32_t AnyActivePlayerUnfinished() {
    // The count is capped at kRosterRows as well, so the loop stays inside the per-row finishing
    // places.
    for (int32_t row = 0; row < GetPlayerCount() && row < kRosterRows; ++row)
        if (IsPlayerActiveHuman(row) && gRaceOrder.playerFinishPlace[row] == 0) return 1;
    return 0;
}

// A missing font or text line draws nothing, which lets the notices pass on their lookups
// unchecked.
void DrawLine(int32_t x, int32_t y, const char* text, Font* font) {
    if (font && text) DrawOverlayText(x, y, text, font, nullptr, 1);
}

} // namespace

void ShowHostLostNotice() {
    // The refresh must come before the test below: IsNoticeTimeUp compares the stored elapsed
    // time, which does not advance by itself.
    UpdateNoticeTimer();
    DrawLine(kCentred, kNoticeY, GetRaceTextLine(kTextHostLost), gRaceFontMain);
    if (IsNoticeTimeUp()) SetNetRaceAborted(); // the host-lost flag stays set
}

void ShowSessionLostNotice() {
    UpdateNoticeTimer();
    DrawLine(kCentred, kNoticeY, GetRaceTextLine(kTextSessionLost), gRaceFontMain);
    if (!IsNoticeTimeUp()) return;
    ClearSessionLost();
    SetNetRaceAborted();
}

void ShowNewHostNotice() {
    UpdateNoticeTimer();
    DrawLine(kCentred, kNoticeY, GetRaceTextLine(kTextNewHost), gRaceFontSecond);
    if (IsNoticeTimeUp()) ClearNewHostNotice();
}

// Writes at most size - 1 characters and always ends the string. With "%s left", the name "Ann"
// and size 6 the result is "Ann l".
void FormatPlayerLeftLine(char* out, size_t size, const char* line, const char* name) {
    if (!out || size == 0) return;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    bool substituted = false;
    for (const char* p = line ? line : ""; *p; ++p) {
        if (!substituted && p[0] == '%' && p[1] == 's') {
            // The count stops the copy at 15 characters even when no terminator turns up. A null
            // name adds nothing, yet the "%s" is still used up.
            for (int32_t i = 0; name && i < kPeerNameChars && name[i]; ++i) put(name[i]);
            substituted = true;
            ++p;
            continue;
        }
        put(*p);
    }
    out[n] = '\0';
}

void DrawPlayerLeftLine(int32_t row) {
    char line[kLineSize];
    FormatPlayerLeftLine(line, sizeof line, GetRaceTextLine(kTextPlayerLeft), GetPlayerName(row));
    // The line's height follows the roster row, so a name stays put when others leave: row 2
    // stands at 11796 + 2 * 3276 = 18348, about 0.28.
    DrawLine(kListX, kListY + kListStep * row, line, gRaceFontSecond);
}

int32_t ShowPlayerLeftNotice() {
    UpdateNoticeTimer();
    for (int32_t row = 0; row < GetPlayerCount() && row < kRosterRows; ++row)
        if (!IsPlayerActiveHuman(row)) DrawPlayerLeftLine(row);
    if (IsNoticeTimeUp()) ClearPlayerLeft();
    return 1;
}

void DrawPausedByText() {
    // Row 0 is the local player, so the search starts at the first remote row and names one paused
    // player at most.
    int32_t row = 1;
    while (row < GetPlayerCount() && !IsPlayerPaused(row)) ++row;
    if (row >= GetPlayerCount()) return;
    char line[kLineSize];
    std::snprintf(line, sizeof line, "%s %s", GetRaceTextLine(kTextPaused), "BY");
    DrawLine(kCentred, kNoticeY, line, gRaceFontMain);
    DrawLine(kCentred, kPausedNameY, GetPlayerName(row), gRaceFontMain);
}

int32_t DrawPlayersStillRacing(int32_t* outY) {
    const int32_t finished = gRaceOrder.playerFinishPlace[0] != 0;
    const int32_t rows = GetPlayerCount() < kRosterRows ? GetPlayerCount() : kRosterRows;
    if (finished) {
        int32_t all = 1;
        // Players who left count here too until they are given a place, unlike in
        // AnyActivePlayerUnfinished.
        for (int32_t row = 0; row < rows; ++row) all &= gRaceOrder.playerFinishPlace[row] != 0;
        if (all) return 0;
    }
    DrawLine(kHeadingX, kHeadingY, GetRaceTextLine(kTextStillRacing), gRaceFontSecond);
    const int32_t host = HostRow();
    int32_t hostListed = 0;
    int32_t y = kListY;
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t listed = finished ? gRaceOrder.playerFinishPlace[row] == 0 : !IsStartAnswered(row);
        if (!listed) continue;
        char line[kLineSize];
        if (row == host) {
            std::snprintf(line, sizeof line, "%s - %s", GetPlayerName(row), GetRaceTextLine(kTextHost));
            hostListed = 1;
        } else {
            std::snprintf(line, sizeof line, "%s", GetPlayerName(row));
        }
        DrawLine(kListX, y, line, gRaceFontSecond);
        // Only listed rows move y down, so this list has no gaps. The early return above leaves
        // outY untouched, so a caller must set its own start value.
        y += kListStep;
    }
    if (outY) *outY = y;
    return hostListed;
}

void DrawToFinishList() {
    if (!AnyActivePlayerUnfinished()) return;
    int32_t y = kListY;
    DrawPlayersStillRacing(&y);
    DrawLine(kHeadingX, y + kToFinishGap, "TO FINISH", gRaceFontSecond);
}

void DrawRaceEndCountdown() {
    const uint32_t elapsed = GetRaceEndWaitElapsed();
    // Past the limit nothing is drawn, which also keeps the unsigned subtraction below from
    // wrapping. At 12500 ms the line shows 47500 / 1000 = 47.
    if (elapsed > kRaceEndWaitMs) return;
    char line[16];
    std::snprintf(line, sizeof line, "%d", static_cast<int>((kRaceEndWaitMs - elapsed) / 1000));
    DrawLine(kCountdownX, kHeadingY, line, gRaceFontMain);
}

int32_t HasLocalPlayerFinished() {
    return gRaceOrder.playerFinishPlace[0] != 0;
}

void DrawPlayerNameTags() {
    if (gpGameInfo->abCheat[0] && gCameraChoice.playerView[0] == VIEW_HIGH_CHASE) return;
    // Tags give way to the start wait, a pause and these notices.
    if (!AllPeersAnswered() || HasPlayerLeft() || IsSessionLost() || IsNewHostNotice() || IsAnyPlayerPaused())
        return;
    if (gRaceOrder.playerFinishPlace[0]) return;
    const int32_t width = ScreenWidth(), height = ScreenHeight();
    // Both sizes are divisors below, so a layout without a size must stop here.
    if (width <= 0 || height <= 0 || !gRaceFontSecond) return;
    const int32_t racing = gpGameInfo->ChampInfo.nState == RACE_ON;
    for (int32_t row = 1; row < GetPlayerCount() && row < kRosterRows; ++row) {
        const int32_t car = RowCar(row);
        if (car < 0) continue;
        const int32_t* at = gCarBody[car].vPosition;
        int32_t distance = 0;
        if (!GetListenerRelation(nullptr, at, nullptr, nullptr, &distance, 0) || distance > kNameTagRange)
            continue;
        int32_t screen[2] = {};
        ProjectToScreen(screen, at);
        if (screen[0] <= 0 || screen[1] <= 0) continue;
        char text[kLineSize];
        // A player who is gone is marked retired only while the race is on; in other states the
        // plain name is shown.
        if (racing && !IsPlayerActiveHuman(row))
            std::snprintf(text, sizeof text, "%s - %s", GetPlayerName(row), GetRaceTextLine(kTextRetired));
        else
            std::snprintf(text, sizeof text, "%s", GetPlayerName(row));
        const int32_t textWidth = MeasureOverlayText(text, gRaceFontSecond);
        const int32_t x = screen[0] - textWidth / 2;
        // A tag that would cross the left or right edge is left out whole rather than cut.
        if (x < 0 || x + textWidth >= width) continue;
        // Pixels become 16.16 fractions: x 320 of 640 gives 32768. The shift is done in 64 bits
        // because 32768 << 16 no longer fits in 32.
        const int32_t fx = static_cast<int32_t>((int64_t{x} << 16) / width);
        const int32_t fy = static_cast<int32_t>((int64_t{screen[1]} << 16) / height) - kTagLift;
        if (fy > 0 && fy < kTagBottom) DrawLine(fx, fy, text, gRaceFontSecond);
    }
}

void DrawSendLevelBar(int32_t row) {
    UpdateSendLevelBarTimer();
    const int32_t w = ScreenWidth(), h = ScreenHeight();
    // Sizes are given for a 640 by 480 screen and scaled, multiplying first so that the division
    // loses little. At that size the bar starts at 400, 50 and each row lies 35 pixels lower.
    const int32_t x = w * 400 / 640, y = h * 50 / 480;
    const int32_t step = row * (h * 5 / 480 + h * 30 / 480);
    const int32_t full = w * 200 / 640, barHeight = h * 30 / 480;
    const uint8_t frameColour[4] = {16, 16, 16, 255};
    const Rect16 frame = {static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1 + step),
                          static_cast<int16_t>(full + 2), static_cast<int16_t>(barHeight + 2)};
    QueueFilledRect(&frame, frameColour, 0);
    const int32_t level = GetSendLevel(row).nLevel;
    // A higher level means rarer sending and a shorter bar: level 0 fills it, and the highest
    // level leaves one part in kSendLevels.
    const int32_t fraction = (kSendLevels - level) * FIXED_ONE / kSendLevels;
    const int32_t barWidth = static_cast<int32_t>((int64_t{fraction} * full) >> 16);
    if (barWidth <= 0) return;
    const uint8_t barColour[4] = {255, 255, 0, 255};
    const Rect16 bar = {static_cast<int16_t>(x), static_cast<int16_t>(y + step),
                        static_cast<int16_t>(barWidth), static_cast<int16_t>(barHeight)};
    QueueFilledRect(&bar, barColour, 0);
}
