/*
 * Draws the race's instruments by cutting rectangles from one or two picture sheets and placing
 * them at per-player positions. InitRaceHud must come first: it picks the resolution class, loads
 * the sheets from the pack and builds the layouts that the drawing reads. During the race the
 * setters fill sValues, AgeHudMessages times the split messages, and DrawHud turns the values into
 * panels and digits. Both end in DrawSheetSprite, which chooses between a software blit and a
 * queued hardware sprite. The lap strip goes a separate way, as overlay text in a race font.
 */
#include "game/presentation/hud/hud.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/display/vgapalette.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/textures.h"
#include "game/race/car/carload.h"
#include "game/race/car/ghost.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/track/ailine.h"
#include "game/presentation/hud/testing.h"

namespace {

// What the race's HUD is drawn with, made afresh by InitRaceHud.
struct HudState {
    // Every player is back on after InitRaceHud, so a call that switches one off has to come after
    // it.
    int32_t playerActive[kLocalPlayers] = {1, 1, 1, 1};
    int32_t onSurface = 0; // software device: the sheets are surfaces blitted onto the back buffer
    int32_t km = 0;
    TextureEntry* texture[2]{}; // goes with the race heap
    SurfaceRecord* surface[2]{};
};
HudState sHud;

// The shown values and where they go; ResetHudValues starts a session's values afresh, InitRaceHud
// the race's layout and lap total.
HudShared sValues;

// Outlives the race: the overlays' layout places the strip, and a test or bench hands in its trace.
struct HudSettings {
    int32_t lapStripStartX = 0;
    HudSpriteTrace trace{};
};
HudSettings sSettings;

} // namespace

constinit const HudShared& gHud = sValues;

namespace {

constexpr int32_t kMaxShownHundredths = 599999; // 99:59.99
constexpr int32_t kMaxGapMs = 5999990;
constexpr int32_t kStripNearLine = 0x28F;   // 0.01
constexpr int32_t kStripSideX = 0x7D70;     // 0.49
constexpr int32_t kStripSideMaxY = 0xF0A3;  // 0.94
constexpr int32_t kStripLinkSpan = 0x9EB8;  // 0.62
constexpr int32_t kStripOtherY = 0x770A;    // 0.465, wider than 320
constexpr int32_t kStripOtherLowY = 0x7AE1; // 0.48, 320x240
constexpr int32_t kStripLinkY[kHudResolutions] = {0xF645, 0xEDD2, 0xEF9D};

int32_t LocalPlayers() {
    const int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

int32_t ScreenWidth() {
    return gpDisplayState ? gpDisplayState->nWidth : 640;
}
int32_t ScreenHeight() {
    return gpDisplayState ? gpDisplayState->nHeight : 480;
}

int32_t IsQualifying() {
    const int16_t round = gpGameInfo->ChampInfo.nRound;
    return round == QUAL_1 || round == QUAL_2;
}
int32_t IsTimeTrial() {
    return gpGameInfo->nGameMode == TIME_TRIAL;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

// "%02d:%02d.%02d" of hundredths, after the sign character when there is one.
void FormatHundredths(char (&out)[kHudTextSize], char sign, int32_t hundredths) {
    // The limit keeps minutes to two digits, so even a signed text fits the buffer. 7543 gives 1
    // minute, 15 seconds and 43 hundredths: 01:15.43.
    const int32_t t = Clamp(hundredths, 0, kMaxShownHundredths);
    if (sign)
        std::snprintf(out, sizeof out, "%c%02d:%02d.%02d", sign, int(t / 6000), int(t % 6000 / 100),
                      int(t % 100));
    else
        std::snprintf(out, sizeof out, "%02d:%02d.%02d", int(t / 6000), int(t % 6000 / 100), int(t % 100));
}

void FormatGap(char (&out)[kHudTextSize], int32_t gapMs) {
    const int32_t ms = Clamp(gapMs, 0, kMaxGapMs);
    const int32_t minutes = ms / 60000;
    const int32_t seconds = ms % 60000 / 1000;
    // Rounds down: 83456 ms leaves 456 after 1 minute 23 seconds, and 456 x 100 / 1000 is 45, so
    // the text is +01:23.45.
    const int32_t hundredths = (ms - (seconds + minutes * 60) * 1000) * 100 / 1000;
    std::snprintf(out, sizeof out, "+%02d:%02d.%02d", int(minutes), int(seconds), int(hundredths));
}

// The viewport origin of player p, by the rules of the split screen.
HudPoint ViewOrigin(int32_t p, int32_t players, int32_t split) {
    const int16_t w = static_cast<int16_t>(ScreenWidth()), h = static_cast<int16_t>(ScreenHeight());
    if (p <= 0 || players <= 1) return {0, 0};
    if (players == 2) return split == 0 ? HudPoint{int16_t(w / 2), 0} : HudPoint{0, int16_t(h / 2)};
    if (p == 1) return {int16_t(w / 2), 0};
    if (players == 3) return {int16_t(w / 4), int16_t(h / 2)};
    return p == 2 ? HudPoint{0, int16_t(h / 2)} : HudPoint{int16_t(w / 2), int16_t(h / 2)};
}

HudPoint Add(HudPoint a, HudPoint b) {
    return {static_cast<int16_t>(a.x + b.x), static_cast<int16_t>(a.y + b.y)};
}

// Copies the first player's table entry to each player, shifted by that player's view origin;
// race.res must be set before. In a stacked 640x480 split the gear at (566, 182) moves to (566,
// 422) for the second player.
void BuildLayouts() {
    const int32_t players = LocalPlayers();
    const int32_t split = gpGameInfo->nSplitLayout;
    const HudLayout& first = kHudLayouts[HudLayoutClassOf(players, split)][sValues.race.res];
    for (int32_t p = 0; p < kLocalPlayers; ++p) {
        const HudPoint o = ViewOrigin(p, players, split);
        HudLayout& l = sValues.race.layout[p];
        // Walks the layout as a run of points, so HudLayout may hold nothing but HudPoint members
        // and TimePanel must stay first.
        HudPoint* to = &l.TimePanel;
        const HudPoint* from = &first.TimePanel;
        for (size_t k = 0; k < sizeof(HudLayout) / sizeof(HudPoint); ++k) to[k] = Add(from[k], o);
    }
}

// The sheet of one item, as a texture (hardware) or a surface (software).
void LoadSheet(int32_t sheet, int32_t palette) {
    void* item = NextPackEntry();
    const uint32_t size = GetPackEntrySize();
    if (!item || !size) return;
    SelectTexturePalette(palette);
    if (sHud.onSurface) {
        if (!gpDisplayState) return;
        SurfaceRecord* surface = LoadSurfaceFromBmp(nullptr, item, size, BMP_CREATE_SYSTEM);
        sHud.surface[sheet] = surface;
        // An 8-bit display holds the picture's own indices: they become the display palette's
        // nearest colours, the key (0) kept.
        if (surface && surface->byBitsPerPixel == 8) {
            uint8_t table[256];
            table[0] = 0;
            for (int32_t i = 1; i < 256; ++i) {
                const PALETTEENTRY& e = gPicturePalette[i];
                table[i] = FindNearestPaletteEntry(e.peRed, e.peGreen, e.peBlue);
            }
            RemapSurfaceRect(surface, &surface->Rect, table);
        }
    } else {
        SetTextureFullSize(1);
        sHud.texture[sheet] = LoadTexture(item, size, TEXTURE_CREATE);
        SetTextureFullSize(0);
    }
}

void DrawSheetSprite(int32_t sheet, const Rect16* source, const Rect16* screen, int32_t layer) {
    if (!source || !screen) return;
    // The trace runs before the sheet is looked up, so it reports sprites even when no sheet was
    // loaded.
    if (sSettings.trace) sSettings.trace(sheet, *source, *screen, layer);
    // The software blit gets no layer, so there the order of the calls decides what covers what;
    // only the queued sprite carries the layer.
    if (sHud.onSurface) {
        if (sHud.surface[sheet] && gpDisplayState)
            BlitSurface(sHud.surface[sheet], source, &gpDisplayState->Back, screen, 0, 0, 1, 1);
    } else if (sHud.texture[sheet]) {
        QueueSprite(source, screen, sHud.texture[sheet], 0, layer);
    }
}

void DrawPanel(int32_t row, HudPoint at, int32_t layer) {
    const Rect16& r = sValues.race.rects[row];
    const Rect16 screen = {at.x, at.y, r.width, r.height};
    DrawHudSprite(&r, &screen, layer);
}

// Gives the column in the large digit table, or -1 for a character without a picture, which
// DrawHudLargeDigits skips without advancing.
int32_t LargeGlyph(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c == 'R') return 10;
    if (c == 'N') return 11;
    return -1;
}

// Gives the column in the small digit table; '+' and 'R' share column 12. At -1 DrawHudSmallDigits
// ends the text instead of skipping the character.
int32_t SmallGlyph(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    switch (c) {
    case ':':
        return 10;
    case '-':
        return 11;
    case '+':
    case 'R':
        return 12;
    case '.':
        return 13;
    default:
        return -1;
    }
}

// A lap time of a driver record's minutes, seconds and hundredths.
void FormatLapTime(char (&out)[kHudTextSize], const int16_t* mmssHh) {
    std::snprintf(out, sizeof out, "%02d:%02d.%02d", int(Clamp(mmssHh[0], 0, 99)),
                  int(Clamp(mmssHh[1], 0, 99)), int(Clamp(mmssHh[2], 0, 99)));
}

int32_t ValidCar(int32_t car) {
    return car >= 0 && car < kDriverRows;
}

// Each panel is drawn before the figures on it, an order the software blits depend on. The rev
// gauge needs at most two players, and the lap times, badge and split texts need exactly one.
void DrawPlayerHud(int32_t p, int32_t players) {
    const HudLayout& l = sValues.race.layout[p];
    const bool few = players <= 2;
    char text[kHudTextSize];
    if (players == 1) DrawPanel(HUD_ROW_TIME_PANEL, l.TimePanel, 1);
    DrawPanel(few ? HUD_ROW_SPEED_PANEL : HUD_ROW_SPEED_PANEL_SMALL, l.SpeedPanel, 0);
    if (few) {
        DrawPanel(HUD_ROW_REV_GAUGE, l.RevGauge, 2);
        const RevSegmentTable& segments = kRevSegmentTable[sValues.race.res];
        const int32_t lit = RevSegmentsLit(sValues.shown.values[HUD_RPM][p]);
        for (int32_t i = 0; i < lit; ++i) {
            const Rect16& s = segments.aSource[i];
            const Rect16 screen = {static_cast<int16_t>(l.RevGauge.x + segments.aOffset[i].x),
                                   static_cast<int16_t>(l.RevGauge.y + segments.aOffset[i].y), s.width,
                                   s.height};
            DrawHudSprite(&s, &screen, 3);
        }
    }
    DrawPanel(few ? HUD_ROW_LAP_PANEL : HUD_ROW_LAP_PANEL_SMALL, l.LapPanel, 1);
    std::snprintf(text, sizeof text, "%d", int(sValues.shown.values[HUD_LAP][p]));
    if (sValues.race.compact)
        DrawHudSmallDigits(l.LapNumber.x, l.LapNumber.y, text, 1);
    else
        DrawHudLargeDigits(l.LapNumber.x, l.LapNumber.y, text, 3);
    const bool qualifying = IsQualifying();
    if (!IsTimeTrial()) {
        std::snprintf(text, sizeof text, "%d", qualifying ? 3 : int(sValues.race.lapTotal));
        DrawHudSmallDigits(l.LapTotal.x, l.LapTotal.y, text, 0);
    }
    if (!qualifying && !IsTimeTrial()) {
        DrawPanel(few ? HUD_ROW_POSITION_PANEL : HUD_ROW_POSITION_PANEL_SMALL, l.PositionPanel, 1);
        std::snprintf(text, sizeof text, "%d", int(sValues.shown.values[HUD_POSITION][p]));
        DrawHudLargeDigits(l.Position.x, l.Position.y, text, 5);
    }
    const int32_t gear = sValues.shown.values[HUD_GEAR][p];
    if (gear == 7)
        std::snprintf(text, sizeof text, "R");
    else if (gear == 0)
        std::snprintf(text, sizeof text, "N");
    else
        std::snprintf(text, sizeof text, "%d", int(gear));
    // 8 matches none of the bits the function tests, so the gear is left-aligned and uses the
    // remaining digit set.
    DrawHudLargeDigits(l.Gear.x, l.Gear.y, text, 8);
    std::snprintf(text, sizeof text, "%d", int(HudSpeedShown(sValues.shown.values[HUD_SPEED][p], sHud.km)));
    DrawHudSmallDigits(l.Speed.x, l.Speed.y, text, 0);
    if (players != 1) return;
    // This value is a car number, not a time: the lap is read from that car's driver record at
    // each draw. It starts as 0 and the best-lap car as -1, so the best lap shows dashes until one
    // is set.
    const int32_t timeCar = sValues.shown.values[HUD_TIME_CAR][p];
    if (ValidCar(timeCar))
        FormatLapTime(text, gDriverRecord[timeCar].Time);
    else
        std::snprintf(text, sizeof text, "--:--.--");
    DrawHudSmallDigits(l.CurrentLap.x, l.CurrentLap.y, text, 0);
    const int32_t bestCar = sValues.shown.values[HUD_BEST_CAR][p];
    if (ValidCar(bestCar))
        FormatLapTime(text, gDriverRecord[bestCar].anBestLap);
    else
        std::snprintf(text, sizeof text, "--:--.--");
    DrawHudSmallDigits(l.BestLap.x, l.BestLap.y, text, 0);
    const SplitTimeState& s = sValues.shown.splitTime[p];
    if (gpGameInfo->nGameMode != LINK_UP && !qualifying && !IsTimeTrial() && s.nCarAhead != -1 &&
        s.bMessageOn && s.nMessageAge < kGapShownFrames)
        DrawTeamBadge(p, 0, 0, 0);
    DrawSplitTexts();
}

// Badge 8 or 9 for the pair of a special car.
int32_t SpecialBadge(int32_t badge) {
    // specialCarPair is halved before it is compared: a value of 6 in entry 1 turns badge 3 into
    // badge 9.
    for (int32_t k = 0; k < 2; ++k)
        if (gCarLoader.specialCarPair[k] != kNoSpecialPair && badge == gCarLoader.specialCarPair[k] / 2)
            return 8 + k;
    return badge;
}

int32_t StripPlayerProgress(int32_t car) {
    const DriverRecord& r = gDriverRecord[car];
    // A car back behind the line counts as just past it, and a lap length of zero or less takes
    // the same exit, which keeps the division below from a zero divisor.
    if (r.bBackOverLine || gPreparedLine.lapLength <= 0) return kStripNearLine;
    // The 64-bit shift keeps long distances from overflowing. A quarter of the lap gives 0x4000,
    // and the result is held to 0..0x10000.
    const int64_t p = (int64_t{r.DistRoundTrack} << 16) / gPreparedLine.lapLength;
    return static_cast<int32_t>(p < 0 ? 0 : p > 0x10000 ? 0x10000 : p);
}

} // namespace

void InitRaceHud(int32_t laps, void* seed) {
    // The old sheet pointers are dropped without a release, so the previous race's FreeRaceHud
    // must have run by now. sSettings is left alone.
    sHud = HudState{};
    sValues.race = {};
    sHud.onSurface = !(gpRender3DState && gpRender3DState->bHardware);
    sHud.km = std::strcmp(GetDistanceUnitName(), "KM") == 0;
    ResetHudValues(static_cast<int32_t>(reinterpret_cast<intptr_t>(seed)));
    sValues.race.lapTotal = laps;
    const int32_t w = ScreenWidth();
    sValues.race.res = w <= 320 ? 0 : w <= 512 ? 1 : 2;
    // The six main sheets come in pairs per resolution, kilometres first: 640 wide in miles is 2 x
    // 2 + 1 = 5.
    const int32_t main = sValues.race.res * 2 + (sHud.km ? 0 : 1);
    // Each of the nine entries is either loaded or skipped, so the pack stands after the HUD's
    // items whichever variant is chosen.
    for (int32_t i = 0; i < kHudMainSheetVariants; ++i) {
        if (i == main)
            LoadSheet(0, kHudMainPalette);
        else
            SkipPackEntry();
    }
    for (int32_t i = 0; i < kHudSheetItems - kHudMainSheetVariants; ++i) {
        // At 320 wide the second sheet is not loaded; the digit functions then take their glyphs
        // from the main one.
        if (i == sValues.race.res && sValues.race.res != 0)
            LoadSheet(1, kHudSecondPalette);
        else
            SkipPackEntry();
    }
    PushCleanup(FreeRaceHud);
    for (int32_t row = 0; row < kHudSpriteRows; ++row)
        sValues.race.rects[row] = HudSpriteRects[row][sValues.race.res];
    BuildLayouts();
    const int32_t players = LocalPlayers();
    const int32_t layout = HudLayoutClassOf(players, gpGameInfo->nSplitLayout);
    // The compact layouts' few pixels of correction are already in their tables.
    sValues.race.compact = layout == HUD_LAYOUT_SIDE_BY_SIDE || layout == HUD_LAYOUT_FOUR ||
                           (players == 1 && sValues.race.res == 0);
}

int32_t FreeRaceHud() {
    for (int32_t k = 0; k < 2; ++k) {
        if (sHud.texture[k]) ReleaseTexture(sHud.texture[k]);
        if (sHud.surface[k]) ReleaseSurface(sHud.surface[k]);
        sHud.texture[k] = nullptr;
        sHud.surface[k] = nullptr;
    }
    return 1;
}

void ResetHudValues(int32_t seed) {
    // Back to the struct's defaults, split references included: 2000 rpm, no best-lap car, no car
    // ahead. The race's layout and lap total stay.
    sValues.shown = {};
    for (int32_t& position : sValues.shown.values[HUD_POSITION]) position = seed;
}

void SetHudValue(int32_t kind, int32_t value, int32_t player) {
    // The lap total has no row in values, so it has to be caught before the range check; the
    // player number is ignored for it.
    if (kind == HUD_LAP_TOTAL) {
        sValues.race.lapTotal = value;
        return;
    }
    if (kind < 0 || kind >= HUD_LAP_TOTAL || player < 0 || player >= kLocalPlayers) return;
    sValues.shown.values[kind][player] = value;
}

void SetPlayerHudActive(int32_t on, int32_t player) {
    if (player >= 0 && player < kLocalPlayers) sHud.playerActive[player] = on;
}

void SetSplitCarAhead(int32_t player, int32_t carAhead) {
    if (player >= 0 && player < kLocalPlayers) sValues.shown.splitTime[player].nCarAhead = carAhead;
}

void SetSplitReferences(int32_t player, const int32_t (&hundredths)[kHudSplitKinds]) {
    if (player < 0 || player >= kLocalPlayers) return;
    for (int32_t k = 0; k < kHudSplitKinds; ++k)
        sValues.shown.splitTime[player].anReference[k] = hundredths[k];
}

// Records a crossing of one split point and prepares its texts. On the first lap the time becomes
// the reference and is shown plain; on later laps, or from the start when racing a ghost, the
// signed difference to the reference is shown instead.
void SetSplitTimeTexts(int32_t car, int32_t player, int32_t gapMs, int32_t carAhead, int32_t splitKind) {
    if (!ValidCar(car) || player < 0 || player >= kLocalPlayers || splitKind < 0 ||
        splitKind >= kHudSplitKinds)
        return;
    const int16_t* time = gDriverRecord[car].Time;
    const int32_t t = (time[0] * 60 + time[1]) * 100 + time[2];
    SplitTimeState& s = sValues.shown.splitTime[player];
    s.nCarAhead = carAhead;
    if (carAhead != -1) FormatGap(s.szGap, gapMs);
    s.bMessageOn = 1;
    s.nMessageAge = 0;
    const bool ghostTrial = IsTimeTrial() && gpGameInfo->bGhost;
    if (sValues.shown.values[HUD_LAP][player] == 1 && !ghostTrial) {
        s.anReference[splitKind] = t;
        FormatHundredths(s.szSplit, 0, t);
        // Kind 0 is the lap line, so kinds 1 and 2 should already be stored from earlier in the
        // lap. It is player 0's set that goes to the ghost, whichever player crossed.
        if (splitKind == 0) SetGhostSplits(sValues.shown.splitTime[0].anReference);
        return;
    }
    // The running lap's times wait here, apart from the references, so one fast sector in a slow
    // lap changes nothing.
    s.anCandidate[splitKind] = t;
    // Against a reference of 7543, a time of 7421 gives -122 and the text -00:01.22; an equal time
    // counts as not faster and shows +00:00.00.
    const int64_t d = int64_t{t} - s.anReference[splitKind];
    if (d < 0) {
        FormatHundredths(s.szSplit, '-',
                         static_cast<int32_t>(-d > kMaxShownHundredths ? kMaxShownHundredths : -d));
        // Only a faster whole lap replaces the references, all three at once, so that they come
        // from the same lap.
        if (splitKind == 0) {
            for (int32_t k = 0; k < kHudSplitKinds; ++k) s.anReference[k] = s.anCandidate[k];
            SetGhostSplits(sValues.shown.splitTime[0].anReference);
        }
    } else {
        FormatHundredths(s.szSplit, '+',
                         static_cast<int32_t>(d > kMaxShownHundredths ? kMaxShownHundredths : d));
    }
}

// The splits are measured against the ghost being raced: the file's lap until the player beats
// it, then the lap that beat it, whose references the lap line handed over and the file will keep.
void RestoreHudGhostSplits() {
    for (int32_t k = 0; k < kHudSplitKinds; ++k)
        sValues.shown.splitTime[0].anReference[k] = gGhost.stored.ghostSplits[k];
}

// The race frame does not call it while paused.
void AgeHudMessages() {
    for (int32_t p = 0; p < kLocalPlayers; ++p) {
        SplitTimeState& s = sValues.shown.splitTime[p];
        if (!s.bMessageOn || gRaceOrder.playerFinishPlace[p]) continue;
        // The message lasts through age 200 and goes off on the 201st call.
        if (++s.nMessageAge > kSplitMessageLife) s.bMessageOn = 0;
    }
}

void DrawHud() {
    const int32_t players = LocalPlayers();
    for (int32_t p = 0; p < players; ++p)
        if (sHud.playerActive[p]) DrawPlayerHud(p, players);
}

void DrawSplitTexts() {
    for (int32_t p = 0; p < LocalPlayers(); ++p) {
        const SplitTimeState& s = sValues.shown.splitTime[p];
        if (!s.bMessageOn || gRaceOrder.playerFinishPlace[p]) continue;
        const HudLayout& l = sValues.race.layout[p];
        DrawPanel(HUD_ROW_SPLIT_PANEL, l.SplitPanel, 2);
        // The text blinks at first: of every 16 frames it is hidden for 0-9 and shown for 10-15,
        // then from age 48 it stays on. The panel is drawn throughout.
        if (s.nMessageAge > 47 || (s.nMessageAge & 15) > 9)
            DrawHudSmallDigits(l.SplitText.x, l.SplitText.y, s.szSplit, 0);
    }
}

void DrawTeamBadge(int32_t who, int32_t mode, int32_t x, int32_t y) {
    int32_t badge = who;
    if (mode == 0) {
        if (LocalPlayers() > 2 || who < 0 || who >= kLocalPlayers) return;
        const int32_t ahead = sValues.shown.splitTime[who].nCarAhead;
        if (!ValidCar(ahead)) return;
        badge = ahead / 2;
    }
    badge = SpecialBadge(badge);
    if (badge < 0 || badge >= kHudBadges) return;
    const Rect16& r = sValues.race.rects[kHudBadgeRows[badge]];
    if (mode == 1) {
        const Rect16 screen = {static_cast<int16_t>((int64_t{x} * ScreenWidth() >> 16) - r.width / 2),
                               static_cast<int16_t>((int64_t{y} * ScreenHeight() >> 16) - r.height / 2),
                               r.width, r.height};
        DrawHudSprite(&r, &screen, 2);
        return;
    }
    // Here who is a player number, checked only by the mode 0 branch, so mode has to be 0 or 1.
    const HudPoint at = sValues.race.layout[who].BadgePoint;
    // Centres the badge on a 12-pixel line of text: a height of 24 moves it up by 6.
    const Rect16 screen = {at.x, static_cast<int16_t>(at.y - (r.height - 12) / 2), r.width, r.height};
    DrawHudSprite(&r, &screen, 2);
    DrawHudSmallDigits(at.x + r.width + 4, at.y, sValues.shown.splitTime[who].szGap, 0);
}

void DrawHudSprite(const Rect16* source, const Rect16* screen, int32_t layer) {
    DrawSheetSprite(0, source, screen, layer);
}

void DrawHudSprite2(const Rect16* source, const Rect16* screen, int32_t layer) {
    DrawSheetSprite(1, source, screen, layer);
}

void DrawHudLargeDigits(int32_t x, int32_t y, const char* text, int32_t flags) {
    if (!text) return;
    const LargeDigitTable& g = kLargeDigits[sValues.race.res];
    if (flags & 1) {
        // The width is summed first so that x can be the right edge: "12" at 640 wide is 36 + 63 =
        // 99, so from 132 it starts at 33.
        int32_t width = 0;
        for (const char* c = text; *c; ++c)
            if (LargeGlyph(*c) >= 0) width += g.anWidth[LargeGlyph(*c)];
        x -= width;
    }
    for (const char* c = text; *c; ++c) {
        const int32_t i = LargeGlyph(*c);
        if (i < 0) continue;
        Rect16 source = {g.anX[i], g.anY[i], g.anWidth[i], g.nHeight};
        int32_t sheet = 1;
        // The three digit sets share the table's x and widths. Flag 2 takes the main sheet at the
        // table's own y, flag 4 the second sheet there, and neither flag the second sheet 106 rows
        // lower; at 320 wide the last two lie in the main sheet, 171 and 134 rows down.
        if (flags & 2) {
            sheet = 0;
        } else if (flags & 4) {
            if (sValues.race.res == 0) {
                sheet = 0;
                source.y = static_cast<int16_t>(source.y + 171);
            }
        } else if (sValues.race.res == 0) {
            sheet = 0;
            source.y = static_cast<int16_t>(source.y + 134);
        } else {
            source.y = static_cast<int16_t>(source.y + 106);
        }
        const Rect16 screen = {static_cast<int16_t>(x), static_cast<int16_t>(y), g.anWidth[i], g.nHeight};
        DrawSheetSprite(sheet, &source, &screen, 2);
        x += g.anWidth[i];
    }
}

void DrawHudSmallDigits(int32_t x, int32_t y, const char* text, int32_t flag) {
    if (!text) return;
    const SmallDigitTable& g = kSmallDigits[sValues.race.res];
    // The first character picks the row for the whole text, so a negative split and the dashes of
    // a missing lap time both use the minus row.
    int32_t row = text[0] == '-' ? SMALL_ROW_MINUS : SMALL_ROW_NORMAL;
    int32_t sheet = 0;
    if (flag & 1) {
        int32_t width = 0;
        // Counts the 2-pixel gap after the last glyph as well, so the text ends 2 pixels short of
        // x. It stops at the same unknown character as the drawing loop, which keeps the two in
        // step.
        for (const char* c = text; *c && SmallGlyph(*c) >= 0; ++c) width += g.anWidth[SmallGlyph(*c)] + 2;
        x -= width;
        row = SMALL_ROW_ALIGNED;
        if (sValues.race.res == 2) sheet = 1;
    }
    for (const char* c = text; *c; ++c) {
        const int32_t i = SmallGlyph(*c);
        if (i < 0) break;
        const Rect16 source = {g.anX[i], g.anRowY[row], g.anWidth[i], g.nHeight};
        const Rect16 screen = {static_cast<int16_t>(x), static_cast<int16_t>(y), g.anWidth[i], g.nHeight};
        DrawSheetSprite(sheet, &source, &screen, 2);
        x += g.anWidth[i] + 2;
    }
}

void DrawLapStrip() {
    if (!gRaceFontSecond) return;
    const GameInfo* info = gpGameInfo;
    const bool link = info->nGameMode == LINK_UP;
    const int32_t players = LocalPlayers();
    char text[kHudTextSize];
    // Goes down so that player 1's number is drawn last.
    for (int32_t p = kPlayerCarRows - 1; p >= 0; --p) {
        int32_t car = -1;
        if (link) {
            for (int32_t c = 0; c < kDriverRows; ++c)
                if (gDriverRecord[c].nPlayerRow == p) car = c;
        } else if (p < players) {
            car = gRace.playerCar[p];
        }
        if (!ValidCar(car)) continue;
        int32_t x, y;
        GetLapStripPoint(car, &x, &y);
        std::snprintf(text, sizeof text, "%d", int(p + 1));
        DrawOverlayText(x, y, text, gRaceFontSecond, nullptr, 1);
    }
}

// The strip takes one of three shapes: in a link-up race along x from the set start over 0.62 of
// the width, so half a lap adds 0x4F5C; with two views side by side, down the screen at x 0.49;
// otherwise straight across at a fixed height.
void GetLapStripPoint(int32_t car, int32_t* x, int32_t* y) {
    const GameInfo* info = gpGameInfo;
    const int32_t progress = ValidCar(car) ? StripPlayerProgress(car) : kStripNearLine;
    const bool behind = ValidCar(car) && gDriverRecord[car].bBackOverLine != 0;
    if (info->nGameMode == LINK_UP) {
        const int32_t start = sSettings.lapStripStartX;
        *x = behind ? start : start + static_cast<int32_t>(int64_t{progress} * kStripLinkSpan >> 16);
        *y = kStripLinkY[sValues.race.res];
    } else if (LocalPlayers() == 2 && info->nSplitLayout == 0) {
        *x = kStripSideX;
        *y = Clamp(progress, kStripNearLine, kStripSideMaxY);
    } else {
        *x = progress;
        *y = info->nResolution != 0 ? kStripOtherY : kStripOtherLowY;
    }
}

void SetLapStripStartX(int32_t x) {
    sSettings.lapStripStartX = x;
}

void SetHudSpriteTrace(HudSpriteTrace trace) {
    sSettings.trace = trace;
}
