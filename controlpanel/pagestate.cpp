/*
 * Defines the state the property pages share, such as their windows, the active page kind and the
 * display mode.
 */
#include "controlpanel/pagestate.h"

HINSTANCE gModuleInstance;
char gProductCaption[20] = "Tellurine 95";
HPROPSHEETPAGE gPageHandles[kPageCount];
int32_t gnActivePageKind = PAGE_NONE;
HWND gPageWindows[kPageCount];
// Registered when the module loads, in this order.
UINT gGammaChangedMsg = RegisterWindowMessageA("KV95 Gamma Changed");
// Windows gives equal strings the same message number in every program, so sender and receiver
// must spell them identically.
UINT gChromaChangedMsg = RegisterWindowMessageA("KV95 Chroma Changed");
UINT gToolChromaMsg = RegisterWindowMessageA("VLGamma Chroma Changed");
UINT gToolGammaMsg = RegisterWindowMessageA("VLGamma Gamma Changed");
UINT gChangeMsg = RegisterWindowMessageA("Vistrel Change");
int32_t gGammaEnabled, gChromaEnabled;
char gLanguageCode[4];
DisplayModeRecord gDisplayMode = {-1, 5, 6, -1, -1};
