// What the server and every page share: the module's instance, the page kinds with their windows
// and handles, the active page, the current display mode, the gamma and chroma switches, the
// language and the messages registered when the module loads. A leaf: it includes no other part of
// the extension, so pages, settings and server all stand on it without including each other.
#pragma once
#include <cstdint>

#include "platform/shell.h"

enum PageKind {
    PAGE_INFO = 0,
    PAGE_SCREEN = 1,
    PAGE_GAMMA = 2,
    PAGE_CHROMA = 3,
    PAGE_ACCEL = 4,
    PAGE_VDESK = 5,
    PAGE_NONE = 6
};
constexpr int kPageCount = 6;

struct DisplayModeRecord {
    int32_t nBitsPerPixel;
    int32_t nDepthClass;
    int32_t nWidthClass;
    int32_t nWidth;
    int32_t nHeight;
};

extern HINSTANCE gModuleInstance;
extern char gProductCaption[20];
extern HPROPSHEETPAGE gPageHandles[kPageCount];
extern int32_t gnActivePageKind;
extern HWND gPageWindows[kPageCount];
extern UINT gToolGammaMsg, gToolChromaMsg, gGammaChangedMsg, gChromaChangedMsg, gChangeMsg;
extern int32_t gGammaEnabled, gChromaEnabled;
extern char gLanguageCode[4];
extern DisplayModeRecord gDisplayMode;
