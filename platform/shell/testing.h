// Controls of the shell stand-ins, for the property-sheet host and tests: the system language,
// window accounting, the page factory's records, the sheet that takes pages, and the simulated
// display driver.
#pragma once
#include <vector>

#include "platform/shell/dialogs.h"
#include "platform/shell/shellext.h"
#include "platform/shell/kelvordriver.h"

void ShellSetSystemLanguage(WORD language); // 0: PLATFORM_LANGID decides again
// Every CreateWindowExA fails while on (the window core's own control, which it declares too).
void PlatformTestFailCreateWindow(int fail);
int ShellLiveWindowCount(); // dialogs, controls and frames of this layer still alive
int ShellClassExists(LPCSTR name);
int ShellWindowChangedCount(HWND window); // PSM_CHANGED received by a sheet frame
HWND ShellCreatePlainWindow(HWND parent, int id, const char* kind, const char* text);
HWND ShellCreateDialogWindow(HWND parent, HINSTANCE module, int templateId, DLGPROC proc, LPARAM initParam);
int ShellDescribeWindow(HWND window, char* out, int outSize); // "id kind: text" per control line
int ShellControlCount(HWND dialog);
HWND ShellControlAt(HWND dialog, int index, const char** kind); // in the order they were made
// The user working a scroll bar: WM_HSCROLL to its parent with the code and thumb position.
LRESULT ShellScrollBarAction(HWND bar, int code, int thumb);

// The user clicking a button or check box (nothing for a disabled one), choosing a list item;
// an owner-drawn button held down, which the next drawing shows as ODS_SELECTED.
LRESULT ShellClickButton(HWND button);
LRESULT ShellChooseListItem(HWND list, int index);
// The user typing a new text into an edit field (EN_CHANGE) and leaving it (EN_KILLFOCUS).
LRESULT ShellTypeText(HWND edit, const char* text);
// The user dragging a trackbar to a position (kept in its range), then letting go.
LRESULT ShellMoveTrackbar(HWND trackbar, int position);
void ShellSetButtonPressed(HWND button, int pressed);
int ShellButtonPressed(HWND button);

// A page as the sheet shows it, in the page window's picture: the button face, every control by
// its kind (text in the layer's small bitmap font; characters outside printable ASCII as hollow
// boxes, greyed for a disabled control; owner-drawn buttons by the page's WM_DRAWITEM), then the
// page's own WM_PAINT on top. 0 for no window.
int ShellPaintPage(HWND page);
int ShellWritePagePicture(HWND page, const char* path); // the picture as PNG; 1 when written
// A BMP file's pixels as COLORREF rows from the top; 0 for bytes that are not such a picture.
int ShellDecodeBmp(const uint8_t* bytes, size_t size, int* width, int* height, std::vector<COLORREF>* pixels);

// The page factory: every description offered to CreatePropertySheetPageA is kept.
struct ShellPageRecord {
    DWORD dwSize, dwFlags;
    HINSTANCE hInstance;
    int templateId;
    char title[80];
    DLGPROC proc;
    LPARAM lParam;
    int created; // 1 when a handle was answered
};
int ShellPageRecordCount();
const ShellPageRecord* ShellPageRecords();
void ShellRefusePageNumber(int n); // the n-th description from now (0 first) is refused; -1 none
int ShellLivePageCount();          // handles not yet destroyed

// The sheet: the Display Properties' part. Pages are offered through ShellSheetAddPage; the sheet
// takes the first `accept` of them and refuses the rest.
void ShellSheetOpen(int accept);
BOOL ShellSheetAddPage(HPROPSHEETPAGE page, LPARAM lParam);
int ShellSheetOfferedCount();
int ShellSheetPageCount();
HWND ShellSheetFrame();
HWND ShellSheetShowPage(int index); // creates the page's dialog the first time, then PSN_SETACTIVE
HWND ShellSheetPageWindow(int index);
LRESULT ShellSheetNotify(int index, UINT code);
void ShellSheetApply();  // PSN_APPLY to every page that has a window
void ShellSheetCancel(); // PSN_RESET to every page that has a window
void ShellSheetClose();  // destroys the page windows and the pages
const ShellPageRecord* ShellSheetPage(int index);
