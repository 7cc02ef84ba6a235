/*
 * Shows the lap records on two pages and the high scores on a third, and converts the high-score
 * table to and from its file. The three Run functions share RunRecordScreen, which is called
 * repeatedly and answers with the screen to be on next. It first rolls the page in from a picture
 * drawn on the incoming surface, then draws it on the back buffer and reads input; Leave draws the
 * page on the outgoing surface for the next roll. The drawing helpers take their surface and
 * origin from the menu, so the same code serves the rolling and the standing page.
 */
#include "game/frontend/recordscreens.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/trackselect.h"
#include "platform/bytes.h"

namespace {

constexpr int32_t kCircuitsPerPage = 5;
// Calls of StepTopRow between two colours of the top row.
constexpr int32_t kTopRowFrames = 16;
// Sizes of the raw record fields; a text copy needs one byte more for its terminator.
constexpr int32_t kNameSize = sizeof(LapRecordEntry::szName);
constexpr int32_t kCodeSize = sizeof(LapRecordEntry::szCode);

// Indexed by circuit number. The last circuit has no entry because ShortCircuitName makes its name
// from the track's own data.
constexpr const char* kShortNames[kLapRecordCount - 1] = {
    "HAR...", "CALD...", "BRAX...", "TALL...", "WYBE...", "HAR.S.", "TOLL...", "BALL...", "PELL...",
};

struct RecordScreens {
    // Set once the page is drawn on the incoming surface, so the repeated calls during a roll do
    // not draw it again.
    int32_t rolling = 0;
    int32_t topColour = kPlainColour; // the high scores' top row, stepped while the page stands
    int32_t topCount = 0;
    MenuPage page{}; // no items: the screens draw their own rows
};
// The pages' state, which every start of the front end resets, beside whether the records follow a race.
struct RecordsModule {
    RecordScreens pages{};
    int32_t afterRace = 0; // set and cleared by the front end's start
};
RecordsModule s;

int32_t LineHeight(const Font* font) {
    return font ? font->Header.nLineHeight : 0;
}

// A field of the record as text: the file may leave it unterminated.
void FieldText(const char* field, size_t width, char* out) {
    // The output must hold width + 1 bytes, as a field filled to its end is copied whole and then
    // terminated.
    const size_t n = strnlen(field, width);
    std::memcpy(out, field, n);
    out[n] = 0;
}

void DrawFitted(int32_t left, int32_t right, int32_t y, const char* text, int32_t colour, int32_t flags) {
    // Positions are given relative to the page; the origin moves them to where the page lies on
    // the current surface.
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    SurfaceRecord* surface = GetMenuSurface();
    if (!surface) return;
    DrawBlitTextFitted(int16_t(left + ox), int16_t(right + ox), int16_t(y + oy), text, gFrontEndFonts.pLabel,
                       gFrontEndFonts.pNarrow, surface, colour, flags);
}

void DrawTextAt(int32_t x, int32_t y, const char* text, Font* font, int32_t colour, int16_t shadow) {
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    SurfaceRecord* surface = GetMenuSurface();
    if (!surface || !font) return;
    if (shadow)
        DrawBlitTextShadowAt(int16_t(x + ox), int16_t(y + oy), text, font, surface, colour, shadow);
    else
        DrawBlitText(int16_t(x + ox), int16_t(y + oy), text, font, surface, colour);
}

void DrawTitle(const char* text, int32_t left, int32_t right) {
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    SurfaceRecord* surface = GetMenuSurface();
    Font* font = gFrontEndFonts.pTitle;
    if (!surface || !font) return;
    DrawBlitTextFitted(int16_t(left + ox), int16_t(right + ox), int16_t(9 + oy), text, font, font, surface,
                       kPlainColour, 1 | 2);
}

void DrawLapRow(const GameInfo* info, int32_t circuit, int32_t y) {
    // The row of the circuit just raced stands out when a new record was set on it.
    const LapRecordEntry& entry = info->aLapRecords[circuit];
    const int32_t colour = circuit == info->nTrack && info->bNewLapRecord ? kBlinkColourA : kBlinkColourB;
    // One buffer serves the short name, the time and the code in turn. If the time size is above
    // kCodeSize it is at least kCodeSize + 1, so either choice leaves room for the code's
    // terminator.
    char text[kLapTimeTextSize > kCodeSize ? kLapTimeTextSize : kCodeSize + 1];
    ShortCircuitName(circuit, text, sizeof text);
    DrawTextAt(30, y, text, gFrontEndFonts.pLabel, colour, 0);
    FormatLapTime(text, &entry);
    DrawTimeDigits(155, y, text, gFrontEndFonts.pLabel, colour);
    FieldText(entry.szCode, kCodeSize, text);
    if (text[0]) DrawTextAt(155, y + 18, text, gFrontEndFonts.pHelp, kBlinkColourA, 1);
    char name[kNameSize + 1];
    FieldText(entry.szName, kNameSize, name);
    DrawFitted(300, 566, y, name, colour, 2);
    // A car number outside the range gets no badge, while the rest of the row is still drawn.
    if (entry.nCar >= 0 && entry.nCar < kCarCount) {
        int32_t ox = 0, oy = 0;
        GetMenuOrigin(&ox, &oy);
        // Badges are drawn to the image target, not to a surface argument, so it is pointed at the
        // menu surface and taken away again afterwards.
        SetImageTarget(GetMenuSurface());
        DrawCarBadge(518 + ox, y + oy, entry.nCar);
        SetImageTarget(nullptr);
    }
}

void DrawLapRecordsPage(const GameInfo* info, int32_t half) {
    DrawTitle(GetLocalisedText(TEXT_TIME_TRIAL), kPageCentreLeft, kPageCentreRight);
    DrawFitted(30, 155, 63, GetLocalisedText(TEXT_TRACK), kPlainColour, 2);
    DrawFitted(155, 300, 63, GetLocalisedText(TEXT_TIME), kPlainColour, 2);
    DrawFitted(300, 566, 63, GetLocalisedText(TEXT_PLAYER), kPlainColour, 2);
    // Each row has room for two label lines, as the code is written 18 pixels below the time. With
    // a line height of 20 the step is 61 and the rows stand at 109, 170, 231, 292 and 353.
    const int32_t step = 2 * LineHeight(gFrontEndFonts.pLabel) + 21;
    for (int32_t i = 0; i < kCircuitsPerPage; i++) {
        // The first page takes circuits 0-4 and the second 5-9.
        const int32_t circuit = half * kCircuitsPerPage + i;
        // A locked hidden circuit leaves its place on the page empty.
        if (circuit == kHiddenCircuit && !IsTrackUnlocked(circuit, info)) continue;
        DrawLapRow(info, circuit, 109 + i * step);
    }
}

int32_t HighScoreRowY(int32_t row) {
    // StepTopRow uses this too, so the redrawn row lands exactly on the first drawing.
    return 107 + row * (LineHeight(gFrontEndFonts.pLabel) + 17);
}

void DrawHighScoreRow(const HighScoreEntry& entry, int32_t row, int32_t colour) {
    const int32_t y = HighScoreRowY(row);
    char text[16];
    FieldText(entry.szName, sizeof entry.szName, text);
    DrawFitted(30, 250, y, text, colour, 2);
    // The longest int is 11 characters with its sign, which fits the buffer with its terminator.
    std::snprintf(text, sizeof text, "%d", entry.nPoints);
    DrawTextAt(250, y, text, gFrontEndFonts.pLabel, colour, 0);
    std::snprintf(text, sizeof text, "%d", entry.nRounds);
    DrawTextAt(398, y, text, gFrontEndFonts.pLabel, colour, 0);
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    SetImageTarget(GetMenuSurface());
    // Two bits per stage, lowest first: a value of 27 gives icons 3, 2, 1 and 0 from left to
    // right. Unsigned, so that a negative stored value shifts in zeros.
    const uint32_t icons = uint32_t(entry.nIcons);
    for (int32_t stage = 0; stage < 4; stage++)
        DrawSmallSprite(480 + 17 * stage + ox, y + oy, int32_t(icons >> (2 * stage) & 3));
    SetImageTarget(nullptr);
}

void DrawHighScoresPage(const GameInfo* info) {
    DrawTitle(GetLocalisedText(TEXT_CHAMPIONSHIP), kPageCentreLeft, kPageCentreRight);
    DrawFitted(30, 250, 63, GetLocalisedText(TEXT_PLAYER), kPlainColour, 2);
    DrawFitted(250, 398, 63, GetLocalisedText(TEXT_POINTS), kPlainColour, 2);
    DrawFitted(398, 566, 63, GetLocalisedText(TEXT_ROUND), kPlainColour, 2);
    for (int32_t row = 0; row < kHighScoreCount; row++)
        DrawHighScoreRow(info->aHighScores[row], row, row == 0 ? kBlinkColourA : kBlinkColourB);
}

void DrawRecordPage(int32_t screen, const GameInfo* info) {
    if (screen == SCREEN_HIGH_SCORES)
        DrawHighScoresPage(info);
    else
        DrawLapRecordsPage(info, screen == SCREEN_LAP_RECORDS_2 ? 1 : 0);
}

// The page drawn at (0, 0) without blending onto a page surface for the roll.
void DrawOnPageSurface(SurfaceRecord* surface, int32_t screen, const GameInfo* info) {
    if (!surface) return;
    // The caller's blend setting is put back after the page is drawn, rather than simply switched
    // on.
    const int32_t blend = GetBlendEnabled();
    SetBlendEnabled(0);
    SetMenuSurface(surface);
    SetMenuOrigin(1);
    DrawRecordPage(screen, info);
    SetBlendEnabled(blend);
    // Surface and origin go back to the screen's, as later drawing takes them from the menu
    // without setting them.
    if (gpDisplayState) SetMenuSurface(&gpDisplayState->Back);
    SetMenuOrigin(0);
}

void StepTopRow(const GameInfo* info) {
    // The colour changes on each sixteenth call. The page is first drawn with this row in
    // kBlinkColourA, which is also the first colour the cycle reaches from its plain start, so a
    // different colour first appears at the second change.
    if (++s.pages.topCount < kTopRowFrames) return;
    s.pages.topCount = 0;
    s.pages.topColour = s.pages.topColour == kPlainColour    ? kBlinkColourA
                        : s.pages.topColour == kBlinkColourA ? kFlashColour
                                                             : kPlainColour;
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    const int32_t y = HighScoreRowY(0);
    // The backdrop is put back first, otherwise the new text and icons would be drawn over the old
    // ones.
    RestoreBackdropRect(Rect16{30, int16_t(y + oy), 574, 30});
    DrawHighScoreRow(info->aHighScores[0], 0, s.pages.topColour);
}

int32_t Leave(GameInfo* info, int32_t screen, int32_t next, int32_t direction) {
    PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
    // With the page no longer ready, the next call to a record screen goes through the roll again;
    // clearing rolling makes it draw its own incoming picture.
    SetMenuPageReady(0);
    s.pages.rolling = 0;
    // The direction chosen here decides which frames show the outgoing page drawn next.
    SetTransitionDirection(direction);
    DrawOnPageSurface(GetFrontEndImages()->pOutgoingPage, screen, info);
    return next;
}

int32_t RunRecordScreen(GameInfo* info, int32_t screen, int32_t forward, int32_t back) {
    if (!gMenuPageReady) {
        // The menu page carries just the screen number and no items; its contents come from
        // DrawRecordPage.
        s.pages.page.nScreen = s.pages.page.nBackScreen = screen;
        s.pages.page.nItems = 0;
        if (!s.pages.rolling) {
            s.pages.rolling = 1;
            DrawOnPageSurface(GetFrontEndImages()->pIncomingPage, screen, info);
        }
        // Until ShowMenuPage reports the page as standing, the screen returns itself and is called
        // again. Input is not read before the call after that.
        if (ShowMenuPage(&s.pages.page) && gpDisplayState) {
            // The page is drawn afresh on the back buffer, where the roll had left a warped
            // picture.
            DrawRecordPage(screen, info);
            ShowBackBuffer(gpDisplayState);
            s.pages.rolling = 0;
            s.pages.topColour = kPlainColour;
            s.pages.topCount = 0;
            SetMenuPageReady(1);
        }
        return screen;
    }
    if (screen == SCREEN_HIGH_SCORES) StepTopRow(info);
    if (gpDisplayState) ShowBackBuffer(gpDisplayState);
    const int32_t input = ReadMenuInput(info, -1);
    // Select leads forward and back leads backward, and the roll turns the matching way.
    if (input == MENU_SELECT) return Leave(info, screen, forward, 1);
    if (input == MENU_BACK) return Leave(info, screen, back, -1);
    return screen;
}

} // namespace

void DrawTimeDigits(int32_t x, int32_t y, const char* text, Font* font, int32_t colour) {
    SurfaceRecord* surface = GetMenuSurface();
    if (!font || !surface || !text) return;
    const FontGlyph* zero = FindGlyph(font, '0');
    const FontGlyph* colon = FindGlyph(font, ':');
    // Digits share the width of '0', so times in different rows line up in columns whatever the
    // width of each glyph.
    const int32_t digitCell = zero ? zero->nWidth : font->Header.nSpaceWidth;
    const int32_t markCell = colon ? colon->nWidth : digitCell;
    int32_t ox = 0, oy = 0;
    GetMenuOrigin(&ox, &oy);
    int32_t pen = x + ox;
    for (const char* c = text; *c; c++) {
        const char one[2] = {*c, 0};
        const int32_t cell = *c == ':' || *c == '.' ? markCell : digitCell;
        const FontGlyph* glyph = FindGlyph(font, *c);
        const int32_t width = glyph ? glyph->nWidth : 0;
        // The glyph is centred in its cell: one 6 wide in a cell of 12 starts 3 pixels in. A
        // character without a glyph counts as width 0 but still takes its cell.
        const int32_t at = pen + (cell - width) / 2;
        DrawBlitText(int16_t(at), int16_t(y + oy), one, font, surface, colour);
        pen += cell + font->Header.nLetterSpacing;
    }
}

void ShortCircuitName(int32_t circuit, char* out, int32_t size) {
    if (size <= 0) return;
    if (circuit >= 0 && circuit < kHiddenCircuit) {
        std::snprintf(out, size_t(size), "%s", kShortNames[circuit]);
        return;
    }
    const TrackInfo* track = GetTrackInfo(kHiddenCircuit);
    // Any other number, negative ones included, gets the hidden circuit's first four letters and
    // three dots, or the dots alone when there is no track data. The result is cut to size.
    std::snprintf(out, size_t(size), "%.4s...", track ? track->szName : "");
}

int32_t RunLapRecords1(GameInfo* info) {
    return RunRecordScreen(info, SCREEN_LAP_RECORDS_1, SCREEN_LAP_RECORDS_2, SCREEN_MAIN_MENU);
}

int32_t RunLapRecords2(GameInfo* info) {
    const int32_t next =
        RunRecordScreen(info, SCREEN_LAP_RECORDS_2, SCREEN_HIGH_SCORES, SCREEN_LAP_RECORDS_1);
    // Right after a time trial the records lead back to the main menu.
    if (next == SCREEN_HIGH_SCORES && IsRecordsAfterRace() && info->nGameMode == TIME_TRIAL) {
        // Cleared on use, so the next visit goes on to the high scores. Leave has already run by
        // now, so the main menu rolls in forward.
        ClearRecordsAfterRace();
        return SCREEN_MAIN_MENU;
    }
    return next;
}

int32_t RunHighScores(GameInfo* info) {
    return RunRecordScreen(info, SCREEN_HIGH_SCORES, SCREEN_MAIN_MENU, SCREEN_LAP_RECORDS_2);
}

int32_t GetHighScoreTopColour() {
    return s.pages.topColour;
}

void WriteHighScoreTable(const HighScoreEntry* table, uint8_t* out) {
    for (int32_t i = 0; i < kHighScoreCount; i++, out += sizeof(HighScoreEntry)) {
        std::memcpy(out, table[i].szName, sizeof table[i].szName);
        // The numbers follow the name at bytes 12, 16 and 20 of each row. ReadHighScoreTable takes
        // the fields in this order without gaps, so the two must change together.
        StoreU32(out + 12, uint32_t(table[i].nPoints));
        StoreU32(out + 16, uint32_t(table[i].nRounds));
        StoreU32(out + 20, uint32_t(table[i].nIcons));
    }
}

int32_t ReadHighScoreTable(const uint8_t* bytes, uint32_t size, HighScoreEntry* table) {
    if (!bytes || size != kHighScoreFileSize) return 0;
    ByteReader r(bytes, size);
    // Read into a local table first, so a failure part way leaves the caller's scores as they
    // were.
    HighScoreEntry rows[kHighScoreCount];
    for (HighScoreEntry& row : rows) {
        if (!r.Bytes(row.szName, sizeof row.szName) || !r.I32(row.nPoints) || !r.I32(row.nRounds) ||
            !r.I32(row.nIcons))
            return 0;
        // Forces an end on the name, at the cost of its last byte if the file filled the field.
        row.szName[sizeof row.szName - 1] = 0;
    }
    std::memcpy(table, rows, sizeof rows);
    return 1;
}

int32_t SaveHighScoreFile(const GameInfo* info) {
    uint8_t image[kHighScoreFileSize];
    WriteHighScoreTable(info->aHighScores, image);
    return KdSaveFileQuietly(kHighScoreFileName, PATH_HARD_DRIVE, image, kHighScoreFileSize) ? 1 : 0;
}

int32_t LoadHighScoreFile(GameInfo* info) {
    // A missing file is no error for the loader, which would otherwise stop the game.
    if (KdGetFileSize(kHighScoreFileName, PATH_AS_GIVEN) != int32_t(kHighScoreFileSize)) return 0;
    void* data = LoadWholeFile(kHighScoreFileName, PATH_AS_GIVEN);
    if (!data) return 0;
    const int32_t ok =
        ReadHighScoreTable(static_cast<const uint8_t*>(data), GetLastLoadedSize(), info->aHighScores);
    // The buffer is freed whether or not the table was accepted.
    FreeMemory(data);
    return ok;
}

void ResetRecordScreens() {
    // Leaves afterRace alone, since it must outlast the reset for RunLapRecords2 to find it.
    s.pages = {};
}

int32_t IsRecordsAfterRace() {
    return s.afterRace;
}
void SetRecordsAfterRace(int32_t on) {
    s.afterRace = on;
}
void ClearRecordsAfterRace() {
    s.afterRace = 0;
}
