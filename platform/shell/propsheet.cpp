/*
 * Stands in for the property-sheet host: a factory turns page descriptions into handles, and a
 * single sheet takes those handles, shows them as dialogs and sends them notifications. Both parts
 * share one static state. A page is created first, then offered to an open sheet, and gets its
 * window when it is first shown. Closing the sheet destroys the windows, the accepted pages and
 * the frame. The log of descriptions outlives all of this and keeps growing for the life of the
 * process.
 */
#include <vector>

#include "platform/shell/testing.h"

namespace {

constexpr int kMaxPages = 32;
constexpr int kMaxSheetPages = 16;

struct PageSlot {
    bool used;
    ShellPageRecord record;
    PROPSHEETPAGEA copy;
};

struct SheetState {
    HPROPSHEETPAGE__ handles[kMaxPages];
    PageSlot pages[kMaxPages];
    std::vector<ShellPageRecord> records;
    int refuse = -1;
    int livePages;
    // The sheet
    int accept;
    int offered;
    int count;
    HPROPSHEETPAGE sheetPages[kMaxSheetPages];
    HWND pageWindows[kMaxSheetPages];
    HWND frame;
};

// Built on first use. The slots' addresses stay fixed from then on, which the handles and the
// pointers to page copies rely on.
SheetState& State() {
    static SheetState s{};
    return s;
}

// A handle is the address of an element in handles, and its index picks the slot. Handles are
// compared, never followed, so an unknown one gives null. A freed slot that is used again answers
// to the same handle.
PageSlot* Find(HPROPSHEETPAGE page) {
    SheetState& s = State();
    for (int i = 0; i < kMaxPages; ++i)
        if (page == &s.handles[i]) return s.pages[i].used ? &s.pages[i] : nullptr;
    return nullptr;
}

} // namespace

HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
    if (!page) return nullptr;
    SheetState& s = State();
    ShellPageRecord r{};
    r.dwSize = page->dwSize;
    r.dwFlags = page->dwFlags;
    r.hInstance = page->hInstance;
    r.templateId = IS_INTRESOURCE(page->pszTemplate)
                       ? static_cast<int>(reinterpret_cast<ULONG_PTR>(page->pszTemplate))
                       : -1;
    if ((page->dwFlags & PSP_USETITLE) && page->pszTitle && !IS_INTRESOURCE(page->pszTitle)) {
        std::strncpy(r.title, page->pszTitle, sizeof r.title - 1);
    }
    r.proc = page->pfnDlgProc;
    r.lParam = page->lParam;
    // A template given by name has templateId -1 and is refused here too. The refusal compares
    // against the log's length before this description is added.
    bool usable = page->dwSize >= PROPSHEETPAGEA_WIN95_SIZE && page->pfnDlgProc && r.templateId > 0 &&
                  static_cast<int>(s.records.size()) != s.refuse;
    HPROPSHEETPAGE handle = nullptr;
    if (usable)
        for (int i = 0; i < kMaxPages; ++i) {
            if (s.pages[i].used) continue;
            s.pages[i].used = true;
            r.created = 1;
            s.pages[i].record = r;
            s.pages[i].copy = *page;
            // The copy's title must point at the slot's own text, since the caller's string may be
            // gone by the time the page is shown.
            s.pages[i].copy.pszTitle = s.pages[i].record.title;
            ++s.livePages;
            handle = &s.handles[i];
            break;
        }
    // Refused descriptions are logged as well, with created left at 0.
    s.records.push_back(r);
    return handle;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    PageSlot* p = Find(page);
    if (!p) return FALSE;
    p->used = false;
    --State().livePages;
    return TRUE;
}

int ShellPageRecordCount() {
    return static_cast<int>(State().records.size());
}
const ShellPageRecord* ShellPageRecords() {
    // The pointer holds until the next CreatePropertySheetPageA, whose push_back may move the
    // array.
    return State().records.data();
}
void ShellRefusePageNumber(int n) {
    // Counted from this call on: the descriptions of earlier tests in the process do not count.
    SheetState& s = State();
    // With 5 descriptions logged, n = 0 stores 5 and the very next one is refused. The log never
    // shrinks, so this happens once.
    s.refuse = n < 0 ? -1 : static_cast<int>(s.records.size()) + n;
}
int ShellLivePageCount() {
    return State().livePages;
}

void ShellSheetOpen(int accept) {
    ShellSheetClose();
    SheetState& s = State();
    s.accept = accept;
    s.offered = 0;
    s.count = 0;
    s.frame = ShellCreatePlainWindow(nullptr, 0, "#32770", "Display Properties");
}

BOOL ShellSheetAddPage(HPROPSHEETPAGE page, LPARAM) {
    SheetState& s = State();
    // Counted before the checks, so refused pages are included.
    ++s.offered;
    if (!Find(page) || s.count >= s.accept || s.count >= kMaxSheetPages) return FALSE;
    s.sheetPages[s.count] = page;
    s.pageWindows[s.count] = nullptr;
    ++s.count;
    return TRUE;
}

int ShellSheetOfferedCount() {
    return State().offered;
}
int ShellSheetPageCount() {
    return State().count;
}
HWND ShellSheetFrame() {
    return State().frame;
}

HWND ShellSheetPageWindow(int index) {
    SheetState& s = State();
    return index >= 0 && index < s.count ? s.pageWindows[index] : nullptr;
}

const ShellPageRecord* ShellSheetPage(int index) {
    SheetState& s = State();
    if (index < 0 || index >= s.count) return nullptr;
    PageSlot* p = Find(s.sheetPages[index]);
    return p ? &p->record : nullptr;
}

LRESULT ShellSheetNotify(int index, UINT code) {
    HWND window = ShellSheetPageWindow(index);
    if (!window) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = State().frame;
    n.hdr.code = code;
    return SendMessageA(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

HWND ShellSheetShowPage(int index) {
    SheetState& s = State();
    if (index < 0 || index >= s.count) return nullptr;
    PageSlot* p = Find(s.sheetPages[index]);
    if (!p) return nullptr;
    // The dialog is made once and kept; PSN_SETACTIVE goes out again each time the page is shown.
    if (!s.pageWindows[index])
        s.pageWindows[index] =
            ShellCreateDialogWindow(s.frame, p->copy.hInstance, p->record.templateId, p->copy.pfnDlgProc,
                                    reinterpret_cast<LPARAM>(&p->copy));
    ShellSheetNotify(index, PSN_SETACTIVE);
    return s.pageWindows[index];
}

void ShellSheetApply() {
    // Pages never shown have no window, and ShellSheetNotify skips them.
    for (int i = 0; i < State().count; ++i) ShellSheetNotify(i, PSN_APPLY);
}

void ShellSheetCancel() {
    for (int i = 0; i < State().count; ++i) ShellSheetNotify(i, PSN_RESET);
}

void ShellSheetClose() {
    SheetState& s = State();
    for (int i = 0; i < s.count; ++i) {
        // The window goes before its page because the dialog was handed the address of the slot's
        // copy when it was made.
        if (s.pageWindows[i]) DestroyWindow(s.pageWindows[i]);
        s.pageWindows[i] = nullptr;
        DestroyPropertySheetPage(s.sheetPages[i]);
    }
    s.count = 0;
    if (s.frame) DestroyWindow(s.frame);
    s.frame = nullptr;
}
