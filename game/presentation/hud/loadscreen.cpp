/*
 * Draws a circuit's loading picture with right-aligned race texts, then grows a yellow bar over it
 * as loading advances. ShowLoadingScreen builds the texts from the game state, presents the frame
 * and releases the font and picture again, so later bar steps draw straight onto the surfaces. The
 * step count and total live in sLoad. SetLoadProgressTotal has to come before StepLoadProgress for
 * the bar to move, and FillLoadProgressBar draws a full bar without touching the count. Fractions
 * of the screen are 16.16, and bar coordinates are scaled from 640 x 480.
 */
#include "game/presentation/hud/loadscreen.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/display/texturecache.h"
#include "game/engine/render/frame.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/textures.h"
#include "game/presentation/hud/racetext.h"
#include "game/race/car/ghost.h"
#include "game/race/session/shellhooks.h"
#include "game/race/state/racestate.h"

namespace {

// The loading bar's steps; each start of a load counts them afresh.
struct LoadScreenState {
    // Both fields start at zero, so a step taken before a total is set only pumps messages.
    LoadProgress progress{};
};
LoadScreenState sLoad;

} // namespace

// A read-only view for other code; constant initialisation makes it usable from any static
// initialiser.
constinit const LoadProgress& gLoadProgress = sLoad.progress;

namespace {

constexpr int32_t kTextRight = 0xF0A3; // 0.94
// Pixels of a 640 x 480 screen; LoadProgressBarRect scales them to the real mode.
constexpr int32_t kBarX = 32, kBarY = 289, kBarWidth = 257, kBarHeight = 15;
constexpr uint8_t kBarColour[3] = {255, 255, 0};
constexpr uint32_t kHourMs = 3600000;

// Line numbers for GetRaceTextLine, so they must match the order of lines in the text item.
constexpr int32_t kLineLengthLabel = 77;
constexpr int32_t kLineNoLaps = 78;
constexpr int32_t kLineLapsLabel = 79;
constexpr int32_t kLineDistanceLabel = 80;
constexpr int32_t kLineRecordLabel = 81;

// Going through "%s" keeps a percent sign in the text literal; longer texts are cut to 63
// characters.
void Copy(char (&out)[kLoadTextSize], const char* text) {
    std::snprintf(out, sizeof out, "%s", text ? text : "");
}

void FormatLength(char (&out)[kLoadTextSize], int32_t km, int64_t whole, int64_t hundredths) {
    if (km)
        std::snprintf(out, sizeof out, "%lld.%02lldKM", static_cast<long long>(whole),
                      static_cast<long long>(hundredths));
    else
        std::snprintf(out, sizeof out, "%lld.%02lld MILES", static_cast<long long>(whole),
                      static_cast<long long>(hundredths));
}

// A name of at most size bytes that may not be terminated.
void CopyName(char* out, int32_t outSize, const char* name, int32_t size) {
    // Stops at the source size, the room in out or a NUL, whichever is first; outSize must be at
    // least 1 for the terminator.
    int32_t n = 0;
    while (name && n < size && n < outSize - 1 && name[n]) {
        out[n] = name[n];
        n++;
    }
    out[n] = 0;
}

} // namespace

// Fills label and value in pairs: even slots hold labels, the odd slot after each holds its value.
// gpGameInfo must be set.
void BuildLoadingTexts(int32_t km, LoadingTexts* out) {
    LoadText(&texts)[kLoadingTexts] = out->aText;
    const GameInfo* info = gpGameInfo;
    const int32_t track = info->nTrack;
    const bool known = track >= 0 && track < kCircuits;
    // An unknown circuit counts as 0 metres, so its length reads 0.00.
    const int32_t metres = known ? CircuitLengthsMetres[track] : 0;
    const int32_t laps = info->nLaps;
    int32_t whole = 0, hundredths = 0;
    ConvertTrackLength(km, metres, &whole, &hundredths);
    const int32_t ys[kLoadingTexts] = {0xA3D7, 0xAB85, 0xB851, 0xC000, 0xCCCC, 0xD47A, 0xE147, 0xE8F5};
    for (int32_t i = 0; i < kLoadingTexts; ++i) texts[i].y = ys[i];
    Copy(texts[0].szText, GetRaceTextLine(kLineLengthLabel));
    FormatLength(texts[1].szText, km, whole, hundredths);
    Copy(texts[2].szText, GetRaceTextLine(kLineLapsLabel));
    if (laps == 0)
        Copy(texts[3].szText, GetRaceTextLine(kLineNoLaps));
    else
        std::snprintf(texts[3].szText, sizeof texts[3].szText, "%d", int(laps));
    Copy(texts[4].szText, GetRaceTextLine(kLineDistanceLabel));
    if (laps == 0) {
        Copy(texts[5].szText, GetRaceTextLine(kLineNoLaps));
    } else {
        // Multiplies the length as displayed, already cut to hundredths, so the distance agrees
        // with the line above it: 2.51 miles over 10 laps gives 2510 hundredths, "25.10 MILES".
        const int64_t total = int64_t{laps} * (int64_t{whole} * 100 + hundredths);
        FormatLength(texts[5].szText, km, total / 100, total % 100);
    }
    const bool timeTrial = info->nGameMode == TIME_TRIAL;
    const char* recordLabel = GetRaceTextLine(kLineRecordLabel);
    std::snprintf(texts[6].szText, sizeof texts[6].szText, "%s%s", timeTrial ? "T.T " : "",
                  recordLabel ? recordLabel : "");
    char name[kGhostNameSize + 1];
    int32_t minutes = 0, seconds = 0, parts = 0;
    // The ghost's lap replaces the record only in a time trial with a ghost, and needs no known
    // circuit.
    if (timeTrial && info->bGhost) {
        CopyName(name, sizeof name, GetGhostDriverName(), kGhostNameSize);
        SplitGhostTime(gGhost.stored.storedBest, &minutes, &seconds, &parts);
    } else if (known) {
        const LapRecordEntry& r = info->aLapRecords[track];
        CopyName(name, sizeof name, r.szName, sizeof r.szName);
        minutes = r.nMinutes;
        seconds = r.nSeconds;
        // Cut, not rounded: 789 ms shows as 78.
        parts = r.nMilliseconds / 10;
    } else {
        // The times stay zero, so the line still prints, as " 0.00".
        name[0] = 0;
    }
    FormatRecordLine(texts[7].szText, kLoadTextSize, name, minutes, seconds, parts);
}

namespace {

void DrawTexts(const LoadText (&texts)[kLoadingTexts], Font* font) {
    const int32_t w = gpDisplayState->nWidth;
    for (const LoadText& t : texts) {
        const int32_t width = MeasureOverlayText(t.szText, font);
        // Turns the pixel width into a 16.16 fraction and steps left from the right edge: 64
        // pixels of 640 is 6553, so x is 61603 - 6553 = 55050, about 0.84.
        const int32_t x = kTextRight - static_cast<int32_t>(int64_t{width} * 0x10000 / (w > 0 ? w : 1));
        DrawOverlayText(x, t.y, t.szText, font, nullptr, kLoadTextColour);
    }
}

void FillBar(const int16_t* rect) {
    // Early steps of a long load can round to zero width, for example 257 * 1 / 300, and then
    // nothing is drawn.
    if (!gpDisplayState || rect[2] <= 0 || rect[3] <= 0) return;
    const Rect16 r = {rect[0], rect[1], rect[2], rect[3]};
    FillSurfaceRect(nullptr, &r, kBarColour);
    // The back surface gets the bar as well, so it matches what is on the primary.
    FillSurfaceRect(&gpDisplayState->Back, &r, kBarColour);
}

// Every waiting message; while the window is inactive the load waits for it to come back.
void PumpAndWait() {
    const RaceShellHooks& shell = Shell();
    if (shell.PumpMessages) shell.PumpMessages();
    // Each hook is optional. If waiting is impossible or reports failure, the load goes on instead
    // of spinning here.
    while (shell.IsAppActive && !shell.IsAppActive()) {
        if (!shell.WaitForMessage || !shell.WaitForMessage()) break;
    }
}

} // namespace

void ShowLoadingScreen() {
    GameInfo* info = gpGameInfo;
    DisplayState* d = gpDisplayState;
    // Switched back on at both exits below; another early return must do the same.
    EnableRestoreCache(0);
    SetRenderPass(1);
    sLoad.progress.nCount = 0;
    if (!d) {
        EnableRestoreCache(1);
        return;
    }
    const int32_t km = std::strcmp(GetDistanceUnitName(), "KM") == 0;
    Font font{};
    int32_t haveFont = 0;
    SurfaceRecord* picture = nullptr;
    void* pack = OpenPack(LoadingPackName(d->nWidth), PATH_CD, 1);
    if (pack) {
        // Entries are read strictly in order: the font is first and the pictures follow, so this
        // read must happen before the loop counts pictures.
        if (const void* item = NextPackEntry()) {
            SetTextureFullSize(1);
            haveFont = DecodeOverlayFont(&font, item, GetPackEntrySize());
            SetTextureFullSize(0);
        }
        const int32_t track = info->nTrack;
        const int32_t wanted = track >= 0 && track < kCircuits ? LoadingPictureItems[track] : 1;
        // Steps through the entries to reach the wanted one: circuit 2 wants item 8, so seven are
        // passed over and the eighth is decoded. A short pack leaves picture null.
        for (int32_t i = 1; i <= wanted; ++i) {
            const void* item = NextPackEntry();
            if (!item) break;
            if (i == wanted)
                picture = LoadSurfaceFromBmp(nullptr, item, GetPackEntrySize(), BMP_CREATE_SYSTEM);
        }
        FreeMemory(pack);
        ClosePack();
    }
    LoadingTexts texts;
    BuildLoadingTexts(km, &texts);
    IDirect3DDevice2* device = gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
    const Rect16 screen = {0, 0, static_cast<int16_t>(d->nWidth), static_cast<int16_t>(d->nHeight)};
    // The same frame is composed and presented twice, so two successive presents show the same
    // image.
    for (int32_t pass = 0; pass < 2; ++pass) {
        ClearSurface(&d->Back);
        // Without its picture the screen shows no texts either; the bar still grows on it.
        if (picture) {
            if (haveFont) DrawTexts(texts.aText, &font);
            // The blit covers the whole back surface, so the overlay pass must follow it for the
            // texts to appear on top.
            BlitSurface(picture, &picture->Rect, &d->Back, &screen, 0, 0, 0, 1);
        }
        if (device) device->BeginScene();
        DrawOverlayPass();
        if (device) device->EndScene();
        PresentFrame();
    }
    if (picture) ReleaseSurface(picture);
    if (haveFont) {
        if (font.pTexture) ReleaseTexture(font.pTexture);
        if (font.pGlyphs) FreeMemory(font.pGlyphs);
    }
    EnableRestoreCache(1);
}

void SetLoadProgressTotal(int32_t steps) {
    sLoad.progress.nCount = 0;
    sLoad.progress.nTotal = steps;
}

void StepLoadProgress() {
    // Pumping comes before the checks, so the window stays responsive even when no bar can be
    // drawn.
    PumpAndWait();
    LoadProgress& p = sLoad.progress;
    if (p.nTotal <= 0 || !gpDisplayState) return;
    // Steps beyond the total just redraw the full bar.
    if (p.nCount < p.nTotal) p.nCount++;
    int16_t rect[4];
    LoadProgressBarRect(p.nCount, p.nTotal, gpDisplayState->nWidth, gpDisplayState->nHeight, rect);
    FillBar(rect);
}

void FillLoadProgressBar() {
    PumpAndWait();
    if (!gpDisplayState) return;
    int16_t rect[4];
    LoadProgressBarRect(1, 1, gpDisplayState->nWidth, gpDisplayState->nHeight, rect);
    const Rect16 r = {rect[0], rect[1], rect[2], rect[3]};
    FillSurfaceRect(nullptr, &r, kBarColour);
}

void ConvertTrackLength(int32_t km, int32_t metres, int32_t* whole, int32_t* hundredths) {
    int64_t v = metres;
    // 4020 m becomes 2512 thousandths of a mile, which splits into 2 and 51.
    if (!km) v = v * 1000 / 1600;
    *whole = static_cast<int32_t>(v / 1000);
    *hundredths = static_cast<int32_t>(v % 1000 / 10);
}

void SplitGhostTime(uint32_t ms, int32_t* minutes, int32_t* seconds, int32_t* hundredths) {
    if (ms >= kHourMs) {
        *minutes = 59;
        *seconds = 59;
        *hundredths = 99;
        return;
    }
    // 83456 ms gives 83 whole seconds, so 1 minute and 23 seconds; the remaining 456 ms are cut to
    // 45 hundredths.
    const uint32_t s = ms / 1000;
    *minutes = static_cast<int32_t>(s / 60);
    *seconds = static_cast<int32_t>(s % 60);
    *hundredths = static_cast<int32_t>((uint64_t{ms} * 100 - uint64_t{s} * 100000) / 1000);
}

void FormatRecordLine(char* out, int32_t size, const char* name, int32_t minutes, int32_t seconds,
                      int32_t hundredths) {
    if (!out || size <= 0) return;
    if (minutes != 0)
        std::snprintf(out, size_t(size), "%s %d:%02d.%02d", name ? name : "", int(minutes), int(seconds),
                      int(hundredths));
    else
        std::snprintf(out, size_t(size), "%s %d.%02d", name ? name : "", int(seconds), int(hundredths));
}

const char* LoadingPackName(int32_t width) {
    // Both limits are inclusive: 512 still takes the middle pack, 513 the high one.
    return width <= 320 ? "DATA\\LOADLOW.BFP" : width <= 512 ? "DATA\\LOADMED.BFP" : "DATA\\LOADHIGH.BFP";
}

void LoadProgressBarRect(int32_t count, int32_t total, int32_t width, int32_t height, int16_t* rect) {
    // Avoids dividing by zero; the clamps below then keep the bar between empty and full.
    if (total <= 0) total = 1;
    if (count > total) count = total;
    if (count < 0) count = 0;
    // Rounds down twice, first in 640-wide units, then to the screen: 3 of 7 steps gives 110,
    // which is 55 pixels at width 320.
    const int64_t barWidth = int64_t{kBarWidth} * count / total;
    rect[0] = static_cast<int16_t>(int64_t{kBarX} * width / 640);
    rect[1] = static_cast<int16_t>(int64_t{kBarY} * height / 480);
    rect[2] = static_cast<int16_t>(barWidth * width / 640);
    rect[3] = static_cast<int16_t>(int64_t{kBarHeight} * height / 480);
}
