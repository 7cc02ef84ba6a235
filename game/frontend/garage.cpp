/*
 * Runs the car selection page: a window nine columns wide, kept in an off-screen strip, slides
 * over a long picture stored column by column in pack files, with text about the current car drawn
 * on top. RunCarSelect does one step a call: it rolls the page in, moves a scroll on by one
 * column, or reads one input. The steps share sSelect, where the car changes as soon as a key is
 * taken and the scroll position catches up a column at a time. The pack must be chosen for the new
 * car before a column is read, since the special packs hold only the right-hand end of the
 * picture.
 */
#include "game/frontend/garage.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/display/vgapalette.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"
#include "game/frontend/nameentry.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/pixels.h"
#include "game/frontend/rewards.h"

namespace {

// The car table and the difficulty's store, registered by every front-end start.
struct GarageCalls {
    const CarInfo* carInfo = nullptr;
    // While this is null, Enter skips the call.
    void (*storeDifficulty)(GameInfo* info) = nullptr;
};
GarageCalls sCalls;

} // namespace

namespace {

// The row index is the car number used everywhere here and stored in nCar, so rows cannot be
// reordered alone: kCarSteps and the tests for cars 8 and 9 rely on it. The power is text so that
// "N/A" can stand in it; an nRpm of 0 makes OutputText print no figures.
constexpr CarInfo kCarInfo[kGarageCars] = {
    {"KESTA ARDENT", 0, 16, "N/A", 0, 0},
    {"ORLA R4", 2, 16, "296", 8250, 0},
    {"MERRICK VANTA", 0, 16, "295", 8400, 0},
    {"HALDE H40", 0, 20, "300", 8500, 0},
    {"ROVEL MERIDA", 0, 24, "295", 8500, 0},
    {"TAKARI PALOMA", 0, 16, "297", 8300, 0},
    {"CORVAIS 512", 0, 20, "300", 8300, 0},
    {"DELAUNE LUCENTA", 0, 16, "N/A", 0, 0},
    {"QUIB", 2, 16, "N/A", 0, 0},
    {"DRANTOVISK", 1, 20, "N/A", 0, 0},
};

// Columns moved when the garage scrolls onto car c.
constexpr int32_t kCarSteps[kGarageCars] = {0, 7, 7, 6, 7, 6, 7, 6, 7, 6};
// Indexed by GaragePack, as is kPrefixes, so both must keep the order of that enum.
constexpr const char* kPackNames[4] = {"FE\\IMAGES\\GAR1.BFP", "FE\\IMAGES\\GAR2.BFP", "FE\\IMAGES\\GAR3.BFP",
                                       "FE\\IMAGES\\GAR4.BFP"};
constexpr const char* kPrefixes[4] = {"gar_", "gart_", "garf_", "garb_"};
constexpr int32_t kLastChampionshipCar = 7;
constexpr int32_t kStripWidth = kStripColumns * kColumnWidth;
constexpr int32_t kIconBackWidth = 88, kIconBackHeight = 56;
constexpr int32_t kGarageIcon = 23;
constexpr int32_t kIconX = 435, kIconY = 336;
constexpr int32_t kTextX = 15;
constexpr int32_t kCarTextRows[5] = {140, 155, 170, 185, 200};
constexpr int32_t kGearboxY = 369;
constexpr int32_t kHelpY = 425;
constexpr Rect16 kStripShown = {1, 0, 573, 357};
constexpr int32_t kStripX = 1, kStripY = 48;
constexpr Rect16 kIconArea = {404, 256, 152, 88};
constexpr char kUnknown[] = "???";

// The page's whole state. At rest scrollPos equals CarPosition(car); during a scroll car is
// already the destination and columnsMoved counts the columns done. At most one scrolling flag is
// set, because no input is read while either is.
struct CarSelect {
    int32_t car = 0;
    int32_t selectable = 1;
    int32_t scrollingLeft = 0, scrollingRight = 0;
    int32_t columnsMoved = 0;
    int32_t scrollPos = 0;
    int32_t pack = GARAGE_GAR1;
    // Set once Enter has prepared the page, so that it runs once a visit and not on each call of
    // the roll.
    int32_t rolling = 0;
    int32_t arrowOffset = 0, arrowStep = 1;
    SurfaceRecord* strip = nullptr;
    SurfaceRecord* column = nullptr;
    SurfaceRecord* iconBack = nullptr;
    MenuPage carPage{}; // the title only: the screen draws its own strip
};
CarSelect sSelect;

// In a championship the last car is 7, which keeps the two special cars out of reach of scrolling;
// in other modes, or with no game info, it is 9.
int32_t ChampionshipLimit(const GameInfo* info) {
    return info && info->nGameMode == CHAMPIONSHIP ? kLastChampionshipCar : kGarageCars - 1;
}

int32_t SpecialUnlocked(int32_t car, const GameInfo* info) {
    return info ? IsSpecialCarUnlocked(car, info) : 0;
}

// Column index of the current pack for a garage column.
int32_t PackColumn(int32_t column) {
    // The special packs start at garage column 46, so column 53 is entry 7 there and entry 53 in
    // GAR1. A column below 46 comes out negative, which ReadColumn refuses.
    return sSelect.pack == GARAGE_GAR1 ? column : column - kSpecialPackFirstColumn;
}

// The attribute is a promise that ReportFatal does not come back; ReadColumn relies on it and
// carries on after the call as if the check had passed. The text is static so that it outlives
// this frame.
[[noreturn]] void ColumnOutside(const char* pack) {
    static char message[160];
    std::snprintf(message, sizeof message, "%s has no garage column there", pack);
    ReportFatal(message);
}

// One column of the current pack into the column surface: the pack opened from the installation
// folder, the columns before it skipped. A column the pack does not hold is fatal.
void ReadColumn(int32_t column) {
    const char* name = kPackNames[sSelect.pack];
    const int32_t index = PackColumn(column);
    // Checked before the pack is opened, so the skip loop below never runs past the columns the
    // pack should have.
    if (index < 0 || index >= GaragePackColumns(sSelect.pack)) ColumnOutside(name);
    void* buffer = OpenPack(name, PATH_HARD_DRIVE, 1);
    if (!buffer) ColumnOutside(name);
    // Entries are reached only in sequence: for entry 7, seven are skipped and the next one is
    // taken.
    for (int32_t i = 0; i < index; i++) SkipPackEntry();
    const void* item = NextPackEntry();
    if (!item) {
        ClosePack();
        FreeMemory(buffer);
        ColumnOutside(name);
    }
    BmpInfo bmp;
    // The size must match exactly because ShiftStrip and PutColumn place columns at multiples of
    // 64 pixels, and 24-bit pictures are refused because the strip is moved as one byte per pixel.
    if (!ReadBmpInfo(item, GetPackEntrySize(), &bmp) || bmp.nBits == 24 || bmp.nWidth != kColumnWidth ||
        bmp.nHeight != kColumnHeight) {
        FreeMemory(buffer);
        RefusePackItem("a garage column that is not an 8-bit 64x360 picture");
    }
    // The picture goes into the surface before the pack is closed and its buffer freed.
    if (sSelect.column) LoadSurfaceFromBmp(sSelect.column, item, GetPackEntrySize(), 0);
    ClosePack();
    FreeMemory(buffer);
}

void PutColumn(int32_t column, int32_t x) {
    ReadColumn(column);
    if (sSelect.column && sSelect.strip)
        CopyPixels(sSelect.column, sSelect.column->Rect, sSelect.strip, x, 0, 0);
}

// The strip's columns moved one column left (toward x 0) or right.
void ShiftStrip(int32_t left) {
    // Moves the pixels 64 bytes along each row, 512 of the strip's 576 when the surface has full
    // width. The column left behind keeps its old pixels, so the caller must follow with PutColumn
    // at that end. Width and height are held to the smaller of surface and strip.
    LockedPixels p;
    if (!LockPixels(sSelect.strip, &p)) return;
    const int32_t width = p.nWidth < kStripWidth ? p.nWidth : kStripWidth;
    for (int32_t y = 0; y < p.nHeight && y < kColumnHeight; y++) {
        uint8_t* row = PixelRow(p, y);
        // Source and destination overlap, which memmove allows and memcpy does not.
        if (left)
            std::memmove(row, row + kColumnWidth, size_t(width - kColumnWidth));
        else
            std::memmove(row + kColumnWidth, row, size_t(width - kColumnWidth));
    }
    UnlockPixels(sSelect.strip, p);
}

void Origin(int32_t* x, int32_t* y) {
    GetMenuOrigin(x, y);
}

void DrawShadowed(int32_t x, int32_t y, const char* text, Font* font, int32_t colour) {
    SurfaceRecord* surface = GetMenuSurface();
    if (!font || !surface || !text) return;
    // The shadow, 2 pixels right and down, goes first so that the text lies over it.
    DrawBlitText(int16_t(x + 2), int16_t(y + 2), text, font, surface, kShadowColour);
    DrawBlitText(int16_t(x), int16_t(y), text, font, surface, colour);
}

void DrawHelpLine(const GameInfo* info) {
    Font* font = gFrontEndFonts.pHelp;
    SurfaceRecord* surface = GetMenuSurface();
    if (!font || !surface) return;
    int32_t ox, oy;
    Origin(&ox, &oy);
    const char* help = GetLocalisedText(IsCarSelectable(info) ? TEXT_PRESS_UP_TO_TOGGLE_TRANSMISSION
                                                              : TEXT_YOU_CANNOT_SELECT_THIS_CAR);
    // The two messages differ in length, so the band is restored first; otherwise the ends of the
    // longer one would show around the shorter.
    RestoreBackdropRect(
        Rect16{int16_t(19 + ox), int16_t(kHelpY + oy), 580, int16_t(font->Header.nLineHeight + 3)});
    const int32_t x = CentreBlitText(help, font, 41, 599) - 41 + ox;
    DrawBlitText(int16_t(x), int16_t(kHelpY + oy), help, font, surface, kPlainColour);
}

void DrawIconArea(const GameInfo* info) {
    SurfaceRecord* surface = GetMenuSurface();
    int32_t ox, oy;
    Origin(&ox, &oy);
    // Wipes the icon and arrows of the last call by copying the strip back over them. The strip
    // sits 48 rows down the page, so its row 256 lands on row 304, in line with what DrawGarage
    // draws.
    if (sSelect.strip && surface)
        CopyPixels(sSelect.strip, kIconArea, surface, ox + kIconArea.x, oy + kIconArea.y + kStripY, 0);
    SetImageTarget(surface);
    // The marker is on only when the car cannot be chosen, and is switched off after the icon so
    // that it does not carry over to icons drawn later.
    SetIconMarker(!IsCarSelectable(info));
    DrawMenuIcon(kGarageIcon, ox + kIconX, oy + kIconY, 0);
    SetIconMarker(0);
    // Moves the arrows one pixel each call. The step turns only after the limit is passed, so the
    // offset runs up to 5, back down to -1 and up again.
    sSelect.arrowOffset += sSelect.arrowStep;
    if (sSelect.arrowOffset > 4) sSelect.arrowStep = -1;
    if (sSelect.arrowOffset < 0) sSelect.arrowStep = 1;
    DrawMenuArrows(ox + kIconX, oy + kIconY, CanScrollLeft(info) ? kArrowLit : kArrowNotDrawn,
                   CanScrollRight(info) ? kArrowLit : kArrowNotDrawn, kArrowLit, kArrowNotDrawn,
                   sSelect.arrowOffset);
    SetImageTarget(nullptr);
}

void DrawTitle() {
    DrawMenuTitle(&sSelect.carPage);
}

void BuildTitle() {
    // Players are numbered from 0 inside and from 1 on the page: player 0 gets the title ending in
    // 1. The number is fixed here, so the title must be rebuilt when the player changes, which
    // Enter does.
    std::snprintf(sSelect.carPage.szTitle, sizeof sSelect.carPage.szTitle, "%s %d",
                  GetLocalisedText(TEXT_SELECT_CAR), GetCurrentPlayer() + 1);
    sSelect.carPage.nScreen = sSelect.carPage.nBackScreen = SCREEN_CAR_SELECT;
    sSelect.carPage.nItems = 0;
}

// The whole page on the back buffer over the empty page, shown.
void RedrawPage(const GameInfo* info) {
    DisplayState* display = gpDisplayState;
    if (!display) return;
    // The empty page goes down first and wipes the previous frame; title and garage are drawn over
    // it and the buffer is shown only when complete.
    DrawRollFrame(&display->Back);
    SetMenuSurface(&display->Back);
    // Origin setting 0 goes with the back buffer, and 1 with the incoming and outgoing page
    // images.
    SetMenuOrigin(0);
    SetBlendEnabled(1);
    DrawTitle();
    DrawGarage(info);
    ShowBackBuffer(display);
}

void DrawOutgoing(const GameInfo* info) {
    FrontEndImages* images = GetFrontEndImages();
    if (!images->pOutgoingPage) return;
    // Page images are drawn with blending off. The earlier setting is put back afterwards, and the
    // menu surface and origin return to the back buffer for whatever draws next.
    const int32_t blend = GetBlendEnabled();
    SetBlendEnabled(0);
    SetMenuSurface(images->pOutgoingPage);
    SetMenuOrigin(1);
    DrawTitle();
    DrawGarage(info);
    SetBlendEnabled(blend);
    if (gpDisplayState) SetMenuSurface(&gpDisplayState->Back);
    SetMenuOrigin(0);
}

void ScrollDone(const GameInfo* info) {
    // Reached on the call after the last column has moved, not on the same one: clearing the flags
    // lets the next RunCarSelect read input again.
    sSelect.scrollingLeft = sSelect.scrollingRight = 0;
    sSelect.columnsMoved = 0;
    int32_t ox, oy;
    Origin(&ox, &oy);
    DisplayState* display = gpDisplayState;
    if (display && sSelect.iconBack)
        CopyPixels(&display->Back,
                   Rect16{int16_t(ox + kIconX), int16_t(oy + kIconY), kIconBackWidth, kIconBackHeight},
                   sSelect.iconBack, 0, 0, 0);
    sSelect.selectable = IsCarSelectable(info);
    DrawHelpLine(info);
    if (!sSelect.selectable) {
        SetImageTarget(GetMenuSurface());
        SetIconMarker(1);
        DrawMenuIcon(kGarageIcon, ox + kIconX, oy + kIconY, 0);
        SetIconMarker(0);
        SetImageTarget(nullptr);
    }
    if (display) ShowBackBuffer(display);
}

// One column of the scroll under way.
void ScrollStep(const GameInfo* info) {
    // Moves one column, or ends the scroll when enough have moved. The car has already changed, so
    // going from car 2 to 3 reads kCarSteps[3], and going back reads kCarSteps[2 + 1]: 6 columns
    // either way, between positions 14 and 20.
    const int32_t right = sSelect.scrollingRight;
    // The step of the car moved onto, or of the one being left.
    const int32_t steps = right ? kCarSteps[sSelect.car] : kCarSteps[sSelect.car + 1];
    if (sSelect.columnsMoved >= steps) {
        ScrollDone(info);
        return;
    }
    if (right) {
        sSelect.scrollPos++;
        // Scrolling right moves the pixels left, and the new column enters at x 512. From position
        // 14 the first step reads column 15 + 8 = 23.
        ShiftStrip(1);
        PutColumn(sSelect.scrollPos + kStripColumns - 1, kStripWidth - kColumnWidth);
    } else {
        sSelect.scrollPos--;
        ShiftStrip(0);
        PutColumn(sSelect.scrollPos, 0);
    }
    RedrawPage(info);
    sSelect.columnsMoved++;
}

int32_t Leave(int32_t next) {
    // Clearing both flags makes the next visit start again with Enter and a new roll.
    SetMenuPageReady(0);
    sSelect.rolling = 0;
    return next;
}

int32_t Chosen(GameInfo* info) {
    const int32_t player = GetCurrentPlayer();
    PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
    ClearDisallowedCheats(info);
    // Drawn before the current player changes, since DrawGarage shows the gearbox of the current
    // player.
    DrawOutgoing(info);
    SetTransitionDirection(1);
    // The car is stored only here, so going back discards the scrolling. The gearbox differs: each
    // toggle is written to the player's choice at once.
    info->aCarChoice[player].nCar = sSelect.car;
    switch (info->nGameMode) {
    case SINGLE_RACE:
        // Local players take turns: with two of them, player 0 choosing sends player 1 to name
        // entry, and player 1 choosing returns to player 0 and goes on to the track.
        if (player + 1 < info->nLocalPlayers && player + 1 < kPlayerRows) {
            SetCurrentPlayer(player + 1);
            return Leave(SCREEN_NAME_ENTRY);
        }
        SetCurrentPlayer(0);
        return Leave(SCREEN_TRACK_SELECT);
    case TIME_TRIAL:
        SetCurrentPlayer(0);
        return Leave(SCREEN_TRACK_SELECT);
    case CHAMPIONSHIP:
        SetCurrentPlayer(0);
        return Leave(SCREEN_START_RACE);
    case LINK_UP:
        SetCurrentPlayer(0);
        return Leave(info->bLinkHost ? SCREEN_TRACK_SELECT : SCREEN_WAITING_ROOM);
    }
    SetCurrentPlayer(0);
    return Leave(SCREEN_TRACK_SELECT);
}

void Enter(GameInfo* info) {
    if (sCalls.storeDifficulty && info->nGameMode == SINGLE_RACE && info->nLocalPlayers == 1)
        sCalls.storeDifficulty(info);
    const int32_t player = GetCurrentPlayer();
    CarChoice& choice = info->aCarChoice[player];
    // The stored car indexes the tables below, so a value outside 0-9 falls back to car 0, as does
    // a special car in a championship.
    if (choice.nCar < 0 || choice.nCar >= kGarageCars) choice.nCar = 0;
    if (info->nGameMode == CHAMPIONSHIP && choice.nCar > kLastChampionshipCar) choice.nCar = 0;
    // The order matters: IsCarSelectable reads sSelect.car, and BuildGarageStrip reads both
    // scrollPos and pack, so all three are set before the strip is built.
    sSelect.car = choice.nCar;
    sSelect.selectable = IsCarSelectable(info);
    sSelect.scrollPos = CarPosition(sSelect.car);
    sSelect.pack = ChooseGaragePack(sSelect.car, info);
    sSelect.scrollingLeft = sSelect.scrollingRight = 0;
    sSelect.columnsMoved = 0;
    BuildGarageStrip();
    SetDacEntry(0, 0, 0, 0);
    // 0 means no gearbox chosen yet. It becomes 2, automatic; 1 is manual.
    if (choice.nGearbox == 0) choice.nGearbox = 2;
    BuildTitle();
    FrontEndImages* images = GetFrontEndImages();
    // Draws the garage into the page that is about to roll in. Surface, origin and blending stay
    // set for that image until RedrawPage changes them at the end of the roll.
    SetMenuSurface(images->pIncomingPage);
    SetMenuOrigin(1);
    SetBlendEnabled(0);
    DrawGarage(info);
}

} // namespace

void UseCarInfoTable() {
    sCalls.carInfo = kCarInfo;
}

const char* GaragePackName(int32_t pack) {
    return pack >= 0 && pack < 4 ? kPackNames[pack] : kPackNames[0];
}

int32_t GaragePackColumns(int32_t pack) {
    // GAR1 has columns 0-67; the others have 22, which from column 46 also end at 67.
    return pack == GARAGE_GAR1 ? kGarageColumns : kSpecialPackColumns;
}

int32_t CarPosition(int32_t car) {
    int32_t position = 0;
    // Adds up the steps to the car: 7 + 7 + 6 = 20 for car 3. A negative number gives 0, and one
    // above 9 gives car 9's 59, whose window ends on the last column, 59 + 8 = 67.
    for (int32_t c = 1; c <= car && c < kGarageCars; c++) position += kCarSteps[c];
    return position;
}

int32_t ChooseGaragePack(int32_t car, const GameInfo* info) {
    // Car 7 already needs the special packs, because its window, columns 46-54, reaches car 8's at
    // 53. Car 6 starts at column 40, before those packs begin, and must use GAR1.
    if (car < kLastChampionshipCar) return GARAGE_GAR1;
    const int32_t eight = SpecialUnlocked(8, info), nine = SpecialUnlocked(9, info);
    if (eight && nine) return GARAGE_GAR4;
    if (eight) return GARAGE_GAR2;
    if (nine) return GARAGE_GAR3;
    return GARAGE_GAR1;
}

const char* GaragePrefix() {
    return kPrefixes[sSelect.pack];
}

int32_t CreateGarageSurfaces() {
    // Releasing first lets this be called again without losing surfaces. After a failure the ones
    // already made stay until ReleaseGarageSurfaces.
    ReleaseGarageSurfaces();
    sSelect.strip = CreateFrontEndSurface(kStripWidth, kColumnHeight);
    if (!sSelect.strip) return 0;
    sSelect.column = CreateFrontEndSurface(kColumnWidth, kColumnHeight);
    if (!sSelect.column) return 0;
    sSelect.iconBack = CreateFrontEndSurface(kIconBackWidth, kIconBackHeight);
    if (!sSelect.iconBack) return 0;
    BuildGarageStrip();
    return 1;
}

int32_t ReleaseGarageSurfaces() {
    int32_t ok = 1;
    for (SurfaceRecord** s : {&sSelect.strip, &sSelect.column, &sSelect.iconBack}) {
        // Every surface is tried even if one fails, and its pointer is cleared either way, so a
        // second call does nothing and returns 1.
        if (*s) ok &= ReleaseSurface(*s);
        *s = nullptr;
    }
    return ok;
}

void BuildGarageStrip() {
    if (!sSelect.strip || !sSelect.column) return;
    // Each column opens and closes the pack again, nine times in all, so this serves for entering
    // the page; a scroll step reads just one new column.
    for (int32_t i = 0; i < kStripColumns; i++) PutColumn(sSelect.scrollPos + i, i * kColumnWidth);
}

int32_t IsCarSelectable(const GameInfo* info) {
    // Answers for the car in sSelect, which during a scroll is the destination. Without game info
    // the car counts as selectable, and the special-cars cheat opens both special cars.
    if (!info) return 1;
    if (info->abCheat[kCheatSpecialCars]) return 1;
    if (sSelect.car == 8) return info->bSpecialCar8Unlocked ? 1 : 0;
    if (sSelect.car == 9) return info->bSpecialCar9Unlocked ? 1 : 0;
    return 1;
}

int32_t CanScrollLeft(const GameInfo*) {
    return sSelect.car > 0 ? 1 : 0;
}

int32_t CanScrollRight(const GameInfo* info) {
    return sSelect.car < ChampionshipLimit(info) ? 1 : 0;
}

const char* LookUpCarName(int32_t car, int32_t known) {
    if (!known || car < 0 || car >= kGarageCars) return kUnknown;
    return kCarInfo[car].szName;
}

namespace {

int32_t Known(int32_t car, const GameInfo* info) {
    // The range test comes first because the text functions index kCarInfo straight after a yes.
    // Cars 0-7 are always known; 8 and 9 only when unlocked, so never without game info.
    if (car < 0 || car >= kGarageCars) return 0;
    return car < 8 || SpecialUnlocked(car, info);
}

} // namespace

void DriveText(char* out, int32_t size, int32_t car, const GameInfo* info) {
    if (!Known(car, info)) {
        std::snprintf(out, size_t(size), "%s", kUnknown);
        return;
    }
    static constexpr TextRow kDrives[3] = {TEXT_FWD, TEXT_RWD, TEXT_4WD};
    // A drive number outside 0-2 is shown as front-wheel drive instead of indexing past kDrives.
    const int32_t drive = kCarInfo[car].nDrive >= 0 && kCarInfo[car].nDrive < 3 ? kCarInfo[car].nDrive : 0;
    std::snprintf(out, size_t(size), "%s: %s", GetLocalisedText(TEXT_DRIVE),
                  GetLocalisedText(kDrives[drive]));
}

void ValvesText(char* out, int32_t size, int32_t car, const GameInfo* info) {
    if (!Known(car, info)) {
        std::snprintf(out, size_t(size), "%s", kUnknown);
        return;
    }
    std::snprintf(out, size_t(size), "%s: %d", GetLocalisedText(TEXT_VALVES), kCarInfo[car].nValves);
}

void OutputText(char* out, int32_t size, int32_t car, const GameInfo* info) {
    if (!Known(car, info)) {
        std::snprintf(out, size_t(size), "%s", kUnknown);
        return;
    }
    const CarInfo& row = kCarInfo[car];
    // Car 1 gives "296", the power unit, a comma, 8250 and the speed unit. Cars 0, 7, 8 and 9 have
    // an nRpm of 0 and give just "N/A".
    if (row.nRpm == 0)
        std::snprintf(out, size_t(size), "%s", "N/A");
    else
        std::snprintf(out, size_t(size), "%s %s, %d %s", row.pszBhp, GetLocalisedText(TEXT_BHP), row.nRpm,
                      GetLocalisedText(TEXT_RPM));
}

void SpecialText(char* out, int32_t size, int32_t car, const GameInfo* info) {
    if (car == 8 || car == 9) {
        if (!Known(car, info))
            std::snprintf(out, size_t(size), "%s", kUnknown);
        else
            std::snprintf(out, size_t(size), "%s",
                          GetLocalisedText(car == 8 ? TEXT_GUNS_PLENTY : TEXT_CHROME_EXCESSIVE));
        return;
    }
    // Ordinary cars get an empty line; the size test avoids writing to a buffer of no length.
    if (size > 0) out[0] = 0;
}

void DrawGarage(const GameInfo* info) {
    SurfaceRecord* surface = GetMenuSurface();
    if (!surface) return;
    int32_t ox, oy;
    Origin(&ox, &oy);
    // Covers page rows 48 to 404 and so wipes the old car lines, which start at rows 140-200, and
    // the gearbox word at 369. The help line at 425 lies below it and restores its own background.
    if (sSelect.strip) CopyPixels(sSelect.strip, kStripShown, surface, ox + kStripX, oy + kStripY, 0);
    DrawIconArea(info);
    char lines[5][64];
    const int32_t car = sSelect.car;
    std::snprintf(lines[0], sizeof lines[0], "%s", LookUpCarName(car, Known(car, info)));
    DriveText(lines[1], sizeof lines[1], car, info);
    ValvesText(lines[2], sizeof lines[2], car, info);
    OutputText(lines[3], sizeof lines[3], car, info);
    SpecialText(lines[4], sizeof lines[4], car, info);
    for (int32_t i = 0; i < 5; i++)
        DrawShadowed(ox + kTextX, oy + kCarTextRows[i], lines[i], gFrontEndFonts.pHelp, kBlinkColourA);
    // Without game info the gearbox shows as automatic, like any value other than 1.
    const int32_t gearbox = info ? info->aCarChoice[GetCurrentPlayer()].nGearbox : 2;
    const char* mode = gearbox == 1 ? GetLocalisedText(TEXT_MANUAL) : GetLocalisedText(TEXT_AUTO);
    DrawShadowed(ox + kTextX, oy + kGearboxY, mode, gFrontEndFonts.pLabel, kBlinkColourA);
    DrawHelpLine(info);
}

void SetStoreDifficultyCall(void (*store)(GameInfo* info)) {
    sCalls.storeDifficulty = store;
}

int32_t RunCarSelect(GameInfo* info) {
    DisplayState* display = gpDisplayState;
    if (!gMenuPageReady) {
        if (!sSelect.rolling) {
            sSelect.rolling = 1;
            Enter(info);
        }
        // The page counts as ready only once the roll has ended and a display exists; until then
        // each call returns here without reading input.
        if (ShowMenuPage(&sSelect.carPage) && display) {
            RedrawPage(info);
            sSelect.rolling = 0;
            SetMenuPageReady(1);
        }
        return SCREEN_CAR_SELECT;
    }
    // A scroll takes the whole call, so keys are not read until it has finished.
    if (sSelect.scrollingLeft || sSelect.scrollingRight) {
        ScrollStep(info);
        return SCREEN_CAR_SELECT;
    }
    SetMenuSurface(display ? &display->Back : nullptr);
    SetMenuOrigin(0);
    SetBlendEnabled(1);
    DrawIconArea(info);
    if (display) ShowBackBuffer(display);
    const int32_t input = ReadMenuInput(info, GetCurrentPlayer());
    CarChoice& choice = info->aCarChoice[GetCurrentPlayer()];
    switch (input) {
    case MENU_UP:
    case MENU_DOWN:
        PlayFrontEndSound(FE_SOUND_UPDOWN, nullptr, kFrontEndPan, info);
        // With two gearboxes up and down do the same, and any value other than 1 becomes manual.
        choice.nGearbox = choice.nGearbox == 1 ? 2 : 1;
        RedrawPage(info);
        break;
    case MENU_LEFT:
        if (!CanScrollLeft(info)) break;
        PlayFrontEndSound(FE_SOUND_UPDOWN, nullptr, kFrontEndPan, info);
        sSelect.car--;
        // Chosen for the new car before the scroll starts. From car 7 to 6 the pack returns to
        // GAR1, which the first new column, 45, needs.
        sSelect.pack = ChooseGaragePack(sSelect.car, info);
        sSelect.scrollingLeft = 1;
        sSelect.columnsMoved = 0;
        break;
    case MENU_RIGHT:
        if (!CanScrollRight(info)) break;
        PlayFrontEndSound(FE_SOUND_UPDOWN, nullptr, kFrontEndPan, info);
        sSelect.car++;
        sSelect.pack = ChooseGaragePack(sSelect.car, info);
        sSelect.scrollingRight = 1;
        sSelect.columnsMoved = 0;
        break;
    case MENU_SELECT:
        if (!IsCarSelectable(info)) {
            PlayFrontEndSound(FE_SOUND_CANNOT, nullptr, kFrontEndPan, info);
            break;
        }
        return Chosen(info);
    case MENU_BACK:
        PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
        DrawOutgoing(info);
        SetTransitionDirection(-1);
        // The current player is left as it is, so name entry reopens for the same one; a link host
        // goes back to the link options instead.
        return Leave(info->nGameMode == LINK_UP && info->bLinkHost ? SCREEN_LINK_OPTIONS : SCREEN_NAME_ENTRY);
    }
    return SCREEN_CAR_SELECT;
}

int32_t GetGarageCar() {
    return sSelect.car;
}

int32_t GetScrollPosition() {
    return sSelect.scrollPos;
}

int32_t IsGarageScrolling() {
    return sSelect.scrollingLeft || sSelect.scrollingRight;
}

void ResetCarSelect() {
    // The last front end's release let its surfaces go (or its display went with them).
    sSelect = CarSelect{};
    SetCurrentPlayer(0);
    ResetNameEntry();
}
