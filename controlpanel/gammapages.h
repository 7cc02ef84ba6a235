// The desktop gamma page (template 175, settings GAMMA_) and the video chroma page (template 180,
// settings CHROMA_): each corrects one of the chip's palettes, by brightness and contrast levels
// per colour channel or by a straight transfer line per channel drawn in a 128 x 128 box, and
// writes the result straight into the DAC (palette.h). Pages are addressed by index: 0 gamma,
// 1 chroma. Channels follow the channel list's index: 0 red, 1 green, 2 blue, 3 RGB (all three).
// Levels read from the registry are clamped to -64..64 like typed ones; a stored transfer line
// whose ends do not lie in the box left to right reads as the box's diagonal, and a drag stops one
// unit short of the other end, so a line never stands upright. A page opened at 8 bits per pixel
// or below reads its settings only once the depth allows it, and Apply saves nothing it never read.
#pragma once
#include <cstdint>

#include "controlpanel/palette.h"
#include "platform/shell.h"

constexpr int kGammaPage = 0, kChromaPage = 1, kGammaPageCount = 2;
enum GammaChannel { CHANNEL_RED = 0, CHANNEL_GREEN = 1, CHANNEL_BLUE = 2, CHANNEL_RGB = 3 };
constexpr int kChannelCount = 4;
constexpr int kLevelMin = -64, kLevelMax = 64;
constexpr int kCurveBoxSize = 128;
constexpr int kMaxUndoNodes = 50;
constexpr int kPaletteKindPrimary = 1, kPaletteKindSecondary = 2;

struct GammaSettings {
    int32_t nOn;         // 1 on
    int32_t nAdjustment; // 0 brightness, 1 contrast
    int32_t nCurveMode;  // 1: the transfer lines instead of the levels
    int32_t nChannel;    // GammaChannel
    int32_t nPaletteKind;
};

// By palette kind (1 primary, 2 secondary; row 0 unused): red, green, blue.
struct ChannelLevels {
    int32_t anBright[3];
    int32_t anContrast[3];
};
extern ChannelLevels gPaletteLevels[3];

struct CurveLine {
    int32_t x1, y1, x2, y2; // in the page's client area
};
struct CurveBox {
    int32_t left, top, right, bottom; // right and bottom are left and top + 128
};

enum UndoKind { UNDO_FIRST_POINT = 0, UNDO_SECOND_POINT = 1, UNDO_RESET = 2 };
struct UndoNode {
    int32_t x1, y1, x2, y2; // the channel's line before the change
    int32_t nChannel;
    int32_t nKind;
    UndoNode* next; // toward the newer
    UndoNode* prev;
};
struct UndoList {
    UndoNode* oldest;
    UndoNode* newest;
    int32_t count;
};
constexpr int kUndoPoolSize = 2 * kMaxUndoNodes + 2;

struct GammaPageState {
    GammaSettings settings;
    CurveLine lines[kChannelCount];
    CurveBox box;
    int32_t nDacMax;
    int32_t nCorrectionType; // always 0
    int32_t nChannelLevel;   // the largest field of 0xE5-0xE7, at most 4
    PaletteRgb base[kPrimaryEntries];
    PaletteRgb palette[kPrimaryEntries];
    int32_t bBaseHeld; // the page wrote the DAC since it read the base: keep that base
    UndoList undo, redo;
    UndoNode pool[kUndoPoolSize];
    UndoNode* freeNodes;
    GammaSettings snapshot;
    CurveLine snapshotLines[kChannelCount];
    int32_t bLoaded; // the page window read its settings (it does not above 8 bits per pixel only)
    int32_t nDrag;   // 0 none, 1 the first point, 2 the second
    CurveLine dragFrom;
};
extern GammaPageState gGammaPages[kGammaPageCount];

// What the hidden window runs when the outside gamma tool changed its settings: the box, the
// switch, the adjustment kind, the palette kind of the depth and that kind's levels.
void ReloadGammaState();
void ReloadChromaState();

INT_PTR GammaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ChromaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Settings in the product key.
void LoadGammaSettings();
void LoadChromaSettings();
void SaveGammaSettings();
void SaveChromaSettings();
void LoadPageSettings(int page);
void SavePageSettings(int page);
void DefaultCurveLine(const CurveBox& box, CurveLine* line);
int CurveLineFits(const CurveLine& line, const CurveBox& box); // inside, left end left of the right
// Up to `count` signed decimals separated by blanks; the missing ones 0. Answers how many were read.
int ParseNumberList(const char* text, int32_t* out, int count);

void ReadLayoutSettings(int page, CurveBox* box);
void PrepareGammaHardware(int page);
int PaletteKindForDepth(int page, int bitsPerPixel);

// Levels.
void ApplyGammaLevels(int page, HWND dialog, const int32_t levels[3]);
void StepGammaLevel(int page, HWND dialog, int code, int thumb);
void ReadGammaLevelEdit(int page, HWND dialog);
void ResetGammaLevels(int page, HWND dialog);
void SelectBrightness(int page, HWND dialog);
void SelectContrast(int page, HWND dialog);
int CurrentGammaLevel(int page);

// Curves.
void DrawCurveBox(int page, HWND dialog, HDC dc);
void MoveCurvePoint(int page, int which, int x, int y);
void MoveCurveLine(int page); // the three channels follow the RGB line
void ResetCurveLines(int page, HWND dialog);
void WriteCurvePrimary(int page);
void WriteCurveSecondary(int page);
void CurvePrimaryRamp(const CurveLine lines[3], int bottom, int maximum, PaletteRgb* out256);
void CurveSecondaryRamp(const CurveLine lines[3], int bottom, int maximum, PaletteRgb* out32);

// The page as a whole.
void InitGammaPage(int page, HWND dialog);
void EnableGammaControls(int page, HWND dialog);
void DisableGammaPage(HWND dialog);
void UpdateGammaEnable(int page, HWND dialog);
void WarnLowDepth(int page, HWND dialog);
void FocusGammaControl(HWND dialog, int control);
void SnapshotGammaState(int page);
void ReloadGammaPage(int page, HWND dialog);
void RecomputeGammaPage(int page);
void SetGammaPageLabels(HWND dialog);
void SetChromaPageLabels(HWND dialog);

// The change history.
UndoNode* CreateUndoNode(int page); // null, after the "Exhausted memory." box, when none is free
void PushUndo(int page, UndoList* list, UndoNode* node);
UndoNode* TakeOldestUndo(UndoList* list);
UndoNode* TakeNewestUndo(UndoList* list);
void FreeUndoNode(int page, UndoNode* node);
void InitUndoList(int page);
void RecordCurveChange(int page, const CurveLine& before, int channel, int kind);
void UndoCurveChange(int page, HWND dialog);
void RedoCurveChange(int page, HWND dialog);

// Palette maths. M is the DAC maximum; types 0-3 as the pages offer them (they use 0).
int ContrastIndex(int level, int index, int size);
void BuildPrimaryRamp(const ChannelLevels& levels, const PaletteRgb* base, int maximum, int type,
                      PaletteRgb* out256);
void BuildSecondaryRamp(const ChannelLevels& levels, const PaletteRgb* base, int maximum, int type,
                        PaletteRgb* out32);
int BrightenValue(int type, int level, int value, int maximum);
int DarkenValue(int type, int level, int value, int maximum);
int RoundToNearest(double value); // halves away from zero
void IntToText(int32_t value, char* out, int outSize);
int32_t ParseSignedDecimal(const char* text); // saturating; stops at the first non-digit
