// The front end's pictures: the icon banks (with the arrows in bank B), the fourteen roll-frame
// overlays, the four small sprites, the car badges and the marker from the first 24 items of the
// front-end pack, and the colour scheme's base picture, two page pictures, fourth picture and blend
// table from its five items. Every picture is checked as it is read, before anything draws from it.
// Icons, arrows, sprites and badges are drawn onto the image target (the back buffer unless set).
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

constexpr int32_t kColourSchemes = 8;
constexpr int32_t kIconBankSlots = 5; // by bank index; index 3 (icons 37-48) holds nothing
constexpr int32_t kRollFrames = 14;
constexpr int32_t kSmallSprites = 4;
constexpr int32_t kCarBadges = 10;
constexpr int32_t kLastIcon = 60;

enum ArrowKind : int32_t { ARROW_LEFT = 0, ARROW_RIGHT = 1, ARROW_UP = 2, ARROW_DOWN = 3 };
constexpr int32_t kArrowNotDrawn = -1; // -1 and -2 leave an arrow out
constexpr int32_t kArrowLit = 0;
constexpr int32_t kArrowDim = 90;

struct FrontEndImages {
    SurfaceRecord* apIconBank[kIconBankSlots];
    SurfaceRecord* apRollFrame[kRollFrames]; // the overlays, then the built frames
    SurfaceRecord* apSprite[kSmallSprites];
    SurfaceRecord* pBadges;
    SurfaceRecord* pMarker;
    SurfaceRecord* pBase; // the scheme's four pictures
    SurfaceRecord* pPageA;
    SurfaceRecord* pPageB;
    SurfaceRecord* pFourth;
    // Made by the front-end start: the flat empty page that erased rectangles are restored from, and
    // the two 574x448 page surfaces the roll carries.
    SurfaceRecord* pBackdrop;
    SurfaceRecord* pOutgoingPage;
    SurfaceRecord* pIncomingPage;
};

FrontEndImages* GetFrontEndImages();
void ClearPageSurface(int32_t which); // 1 the outgoing page, any other the incoming

// Where icons, arrows, sprites, badges and the marker are drawn and erased; null: the back buffer.
void SetImageTarget(SurfaceRecord* target);
// The marker picture goes over the next icons drawn while set.
void SetIconMarker(int32_t on);
int32_t GetIconMarker();

// The colour scheme of this front end: a random number masked to 0..7 at every start.
int32_t ChooseColourScheme();
int32_t GetColourScheme();
const char* GetSchemeName(int32_t scheme);
// "FE\IMAGES\<NAME>.PAL", the display palette of the scheme.
const char* GetSchemePaletteName(int32_t scheme);

// Items 1-24 of the open front-end pack; the next item read is item 1. 0 when a surface cannot be
// made; a wrong item is fatal.
int32_t LoadFrontEndImages();
// Skips to the scheme's five items (after the fonts and the cursor, which their owners read), reads
// its four pictures and its blend table, and sets the front-end palette's flags, black at 0 and 155.
int32_t LoadSchemeImages(int32_t scheme);
// Each answers 0 when a surface cannot be released.
int32_t ReleaseFrontEndImages(); // icon banks, roll frames, sprites, badges, marker, blend table
int32_t ReleaseSchemeImages();

// "FE\IMAGES\" + name + ".BMP" in a new system-memory surface; null when it cannot be decoded.
SurfaceRecord* LoadFrontEndPicture(const char* name, int32_t pathKind);
SurfaceRecord* CreateFrontEndSurface(int32_t width, int32_t height);

// The source rectangle of icon n (1-60), lit or unlit, in its bank; 0 for an icon no bank holds.
int32_t GetIconRect(int32_t n, int32_t lit, int32_t* bank, Rect16* rect);
// 0 for n outside 0-60 or a position outside 1..640 x 1..480; icon 0 and icons 37-48 draw nothing.
int32_t DrawMenuIcon(int32_t n, int32_t x, int32_t y, int32_t lit);
// Each of the four arrows: kArrowNotDrawn (or -2), or its picture variant (kArrowLit, kArrowDim).
void DrawMenuArrows(int32_t x, int32_t y, int32_t left, int32_t right, int32_t up, int32_t down,
                    int32_t offset);
Rect16 GetArrowRect(int32_t kind, int32_t x, int32_t y, int32_t offset);
void EraseSideArrows(int32_t x, int32_t y);
void EraseUpDownArrows(int32_t x, int32_t y);
void EraseIconBox(int32_t x, int32_t y);
void DrawSmallSprite(int32_t x, int32_t y, int32_t kind);
// The badge of car 0-9, centred in a 48-pixel cell.
void DrawCarBadge(int32_t x, int32_t y, int32_t car);
Rect16 GetBadgeRect(int32_t car);
// The marker drawn blended (89x57 keyed while blending is off).
void DrawMarkerBlended(int32_t x, int32_t y);
// The red, green and blue of 256 palette entries; the flags stay.
void CopyPaletteRgb(PALETTEENTRY* target, const PALETTEENTRY* source);

// Forgets every picture without releasing it (the roll's release, ForgetFrontEndHeap).
void ResetFrontEndImages();
// Scheme 0 again, as the process starts (BeginFrontEnd).
void ResetColourScheme();
