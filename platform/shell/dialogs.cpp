/*
 * Provides the dialog side of Win32 for property pages by keeping a record beside each window it
 * makes. MakeWindow creates the window and appends its record; the window procedures find the
 * record by handle, answer from its fields and drop it at WM_DESTROY. Tables registered per module
 * feed strings, bitmaps and dialog templates. The user-action functions change a control and send
 * its parent the matching message. Records live in a vector, so a pointer to one must not be kept
 * across anything that may create or destroy windows.
 */
#include "platform/shell/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/shell/testing.h"

namespace {

// Keeps registered message numbers within 0xC000 to 0xC0FF.
constexpr size_t kMaxMessages = 256;
// Longer window and list texts are cut to this many bytes.
constexpr size_t kMaxText = 1024;
const char kDialogClass[] = "#32770";
const char kControlClass[] = "ShellControl";
const char kScrollBarClass[] = "SCROLLBAR";
// Dialog base units: a dialog unit is a quarter of 6 pixels across and an eighth of 13 down.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
// Where a page sits in its sheet's frame.
constexpr int kPageInsetX = 6;
constexpr int kPageInsetY = 24;

// What this layer knows of the windows it made: dialogs, their controls and sheet frames.
struct ShellWindow {
    HWND hwnd;
    // Null for a top-level window. GetDlgItem and the counting functions find a dialog's controls
    // by this field alone.
    HWND parent;
    int id;
    // Chooses the behaviour by exact text: combobox, trackbar, checkbox, radio, edit and scrollbar
    // have their own handling, other kinds only the common one.
    std::string kind;
    std::string text;
    // Null for controls, and for a dialog until its controls have been made.
    DLGPROC dialogProc;
    int changed;                         // PSM_CHANGED received (sheet frames)
    int scrollMin, scrollMax, scrollPos; // scroll bars
    // Runs in step with itemData: one entry in each per list item.
    std::vector<std::string> items{};    // drop-down lists
    std::vector<LPARAM> itemData{};
    int selection = -1;
    int checked = 0;                                // check boxes and radio buttons
    int rangeMin = 0, rangeMax = 100, position = 0; // trackbars
    int pressed = 0;                                // owner-drawn buttons, as the next drawing shows them
};

// The rows are borrowed, not copied, here and in the two sets below, so they must stay in memory
// until ShellForgetModule.
struct StringTable {
    HINSTANCE module;
    WORD language;
    const ShellString* rows;
    int count;
};

struct DialogSet {
    HINSTANCE module;
    const ShellDialogTemplate* templates;
    int count;
};

struct BitmapSet {
    HINSTANCE module;
    const ShellBitmap* rows;
    int count;
};

struct ShellState {
    std::vector<ShellWindow> windows;
    std::vector<std::string> messages;
    std::vector<StringTable> strings;
    std::vector<DialogSet> dialogs;
    std::vector<BitmapSet> bitmaps;
    // While set, `language` overrides the environment.
    int languageSet;
    WORD language;
};

// Built at the first call, so tables can be registered from static constructors whatever their
// order.
ShellState& State() {
    static ShellState s{};
    return s;
}

// Null also for windows this layer has no record of, so callers must test the result.
ShellWindow* Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (ShellWindow& w : State().windows)
        if (w.hwnd == hwnd) return &w;
    return nullptr;
}

void Forget(HWND hwnd) {
    std::erase_if(State().windows, [&](const ShellWindow& w) { return w.hwnd == hwnd; });
}

// Cuts the text to fit and always ends it with a zero when there is room for one: "Hello" into 4
// bytes gives "Hel" and a count of 3. Without a usable buffer the count is 0.
void CopyText(const std::string& text, LPSTR out, int outSize, int* copied) {
    *copied = 0;
    if (!out || outSize <= 0) return;
    size_t n = text.size() < size_t(outSize - 1) ? text.size() : size_t(outSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    *copied = static_cast<int>(n);
}

// The text messages and the frame's change notice, for every window of this layer.
LRESULT CommonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellWindow* w = Find(hwnd);
    switch (message) {
    case WM_SETTEXT:
        if (!w) return FALSE;
        w->text = lParam ? std::string(reinterpret_cast<const char*>(lParam)).substr(0, kMaxText) : "";
        return TRUE;
    case WM_GETTEXT: {
        int n = 0;
        if (w) CopyText(w->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam), &n);
        return n;
    }
    case WM_DESTROY:
        // From here on the handle has no record, so the lookups by handle answer as for an unknown
        // window.
        Forget(hwnd);
        return 0;
    // Counts every notice instead of setting a flag, so ShellWindowChangedCount can tell one
    // change from several.
    case PSM_CHANGED:
        if (w) w->changed++;
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

constexpr size_t kMaxListItems = 256;

// A drop-down list: its items with their data and the selection, -1 for none.
LRESULT ListProc(ShellWindow& w, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    *handled = true;
    const size_t count = w.items.size();
    // Unsigned, so a wParam of -1 becomes a huge index and fails the range tests; this is how
    // CB_SETCURSEL with -1 clears the selection.
    const size_t index = static_cast<size_t>(wParam);
    switch (message) {
    case CB_RESETCONTENT:
        w.items.clear();
        w.itemData.clear();
        w.selection = -1;
        return CB_OKAY;
    case CB_ADDSTRING:
        if (count >= kMaxListItems) return CB_ERRSPACE;
        w.items.push_back(lParam ? std::string(reinterpret_cast<const char*>(lParam)).substr(0, kMaxText)
                                 : "");
        w.itemData.push_back(0);
        // `count` was taken before the item was added, so it is the new item's index, 0 for the
        // first.
        return static_cast<LRESULT>(count);
    case CB_GETCOUNT:
        return static_cast<LRESULT>(count);
    case CB_SETCURSEL:
        // An index outside the list clears the selection and answers CB_ERR.
        w.selection = index < count ? static_cast<int>(index) : -1;
        return index < count ? static_cast<LRESULT>(index) : CB_ERR;
    case CB_GETCURSEL:
        return w.selection;
    case CB_SETITEMDATA:
        if (index >= count) return CB_ERR;
        w.itemData[index] = lParam;
        return CB_OKAY;
    case CB_GETITEMDATA:
        return index < count ? w.itemData[index] : CB_ERR;
    case CB_GETLBTEXTLEN:
        return index < count ? static_cast<LRESULT>(w.items[index].size()) : CB_ERR;
    case CB_GETLBTEXT:
        // As the control does, the buffer is taken to hold the item's text and its zero.
        if (index >= count || !lParam) return CB_ERR;
        // The caller sizes its buffer as CB_GETLBTEXTLEN plus one.
        std::memcpy(reinterpret_cast<char*>(lParam), w.items[index].c_str(), w.items[index].size() + 1);
        return static_cast<LRESULT>(w.items[index].size());
    default:
        *handled = false;
        return 0;
    }
}

// The kind's own messages come first; what they leave reaches CommonProc, so text works the same
// for every kind.
LRESULT ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellWindow* w = Find(hwnd);
    if (w && w->kind == "combobox") {
        bool handled;
        LRESULT r = ListProc(*w, message, wParam, lParam, &handled);
        if (handled) return r;
    }
    if (w && w->kind == "trackbar") {
        switch (message) {
        case TBM_SETRANGE:
            // The two halves are signed 16-bit numbers: 0x0064FFF6 sets the range -10 to 100.
            w->rangeMin = short(LOWORD(lParam));
            // A reversed range shrinks to its minimum, 50 to 20 becoming 50 to 50; std::clamp
            // below requires a minimum no greater than the maximum.
            w->rangeMax = std::max<int>(w->rangeMin, short(HIWORD(lParam)));
            w->position = std::clamp(w->position, w->rangeMin, w->rangeMax);
            return 0;
        case TBM_SETPOS:
            w->position = std::clamp(int(lParam), w->rangeMin, w->rangeMax);
            return 0;
        case TBM_GETPOS:
            return w->position;
        case TBM_GETRANGEMIN:
            return w->rangeMin;
        case TBM_GETRANGEMAX:
            return w->rangeMax;
        default:
            break;
        }
    }
    if (w && (w->kind == "checkbox" || w->kind == "radio")) {
        // Stores 1 for BST_CHECKED alone; other states count as unchecked. The message itself
        // answers 0.
        if (message == BM_SETCHECK) return w->checked = wParam == BST_CHECKED, 0;
        if (message == BM_GETCHECK) return w->checked ? BST_CHECKED : BST_UNCHECKED;
    }
    return CommonProc(hwnd, message, wParam, lParam);
}

// A scroll bar made at run time with CreateWindowExA joins the controls of its parent.
LRESULT ScrollBarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // This message comes before the window has a record, so the record is added here and later
    // messages find it.
    if (message == WM_NCCREATE && !Find(hwnd)) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // For a child window the menu argument carries the control's id.
        int id = static_cast<int>(reinterpret_cast<intptr_t>(cs->hMenu));
        // Starts with the range 0 to 100 and the position at 0.
        State().windows.push_back({hwnd, cs->hwndParent, id, "scrollbar", "", nullptr, 0, 0, 100, 0});
        return TRUE;
    }
    return CommonProc(hwnd, message, wParam, lParam);
}

// A dialog's procedure answers first; what it leaves goes the common way.
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellWindow* w = Find(hwnd);
    if (w && w->dialogProc) {
        INT_PTR handled = w->dialogProc(hwnd, message, wParam, lParam);
        // WM_DESTROY goes on even when the dialog handled it, or its record would outlive the
        // window. CommonProc looks the record up afresh, as the procedure may have changed the
        // list.
        if (handled && message != WM_DESTROY) return handled;
    }
    return CommonProc(hwnd, message, wParam, lParam);
}

// Called for every window made; repeating it changes nothing. MakeWindow does not use the scroll
// bar class, which is registered for the program's own CreateWindowExA calls.
void EnsureClasses() {
    const WNDPROC procs[3] = {DialogWindowProc, ControlWindowProc, ScrollBarWindowProc};
    const char* names[3] = {kDialogClass, kControlClass, kScrollBarClass};
    for (int i = 0; i < 3; ++i) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = procs[i];
        wc.lpszClassName = names[i];
        RegisterClassA(&wc); // answers 0 once it exists
    }
}

// Null when the window cannot be created, and then no record is added.
HWND MakeWindow(const char* className, HWND parent, int id, const char* kind, const char* text, DLGPROC proc,
                RECT at = RECT{0, 0, 0, 0}) {
    EnsureClasses();
    DWORD style = parent ? WS_CHILD : WS_OVERLAPPED;
    HWND hwnd =
        CreateWindowExA(0, className, text, style, at.left, at.top, at.right - at.left, at.bottom - at.top,
                        parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    if (!hwnd) return nullptr;
    // Added only once creation has returned, so messages sent during it find no record and,
    // WM_SETTEXT for instance, are not stored.
    State().windows.push_back({hwnd, parent, id, kind ? kind : "",
                               text ? std::string(text).substr(0, kMaxText) : "", proc, 0, 0, 100, 0});
    return hwnd;
}

// Converts the corners, not the size: x 10 and width 50 become left 15 and right 90, so 75 pixels
// wide.
RECT DialogRect(short x, short y, short width, short height) {
    RECT r{x, y, x + width, y + height};
    MapDialogRect(nullptr, &r);
    return r;
}

} // namespace

// The number is 0xC000 plus the place in the list. Names are compared without regard to case, and
// the list is never shortened, so a number keeps its meaning for the whole run. 0 means an empty
// name or a full list.
UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) return 0;
    auto& list = State().messages;
    for (size_t i = 0; i < list.size(); ++i)
        if (strcasecmp(list[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
    if (list.size() >= kMaxMessages) return 0;
    list.push_back(name);
    return static_cast<UINT>(0xC000 + list.size() - 1);
}

HWND GetParent(HWND hwnd) {
    ShellWindow* w = Find(hwnd);
    return w ? w->parent : nullptr;
}

// Goes through WM_SETTEXT, so a dialog's own procedure can answer first. A null text sets an empty
// one.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    return IsWindow(hwnd) && SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""))
               ? TRUE
               : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR out, int outSize) {
    // Emptied first, so a missing window leaves an empty string and not the caller's old bytes.
    if (out && outSize > 0) out[0] = 0;
    if (!IsWindow(hwnd)) return 0;
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(outSize), reinterpret_cast<LPARAM>(out)));
}

// Looks at direct children only; of several with the same id, the one created first is found.
HWND GetDlgItem(HWND dialog, int id) {
    if (!dialog) return nullptr;
    for (const ShellWindow& w : State().windows)
        if (w.parent == dialog && w.id == id) return w.hwnd;
    return nullptr;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    return SetWindowTextA(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int outSize) {
    return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), out, outSize));
}

HICON LoadIconA(HINSTANCE, LPCSTR) {
    return nullptr;
}

// The table of the system language when the module has one, else the English table; a string the
// chosen table lacks is empty, as with the system's resource loader.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int outSize) {
    if (!out || outSize <= 0) return 0;
    out[0] = 0;
    WORD language = ShellSystemLanguage();
    bool haveTable = false;
    for (const StringTable& t : State().strings)
        if (t.module == instance && t.language == language) haveTable = true;
    // A module with only an English table is thus read in English under any system language.
    if (!haveTable) language = LANG_ENGLISH_US;
    // Several tables for one module and language are searched in the order they were registered,
    // and the first match wins.
    for (const StringTable& t : State().strings) {
        if (t.module != instance || t.language != language) continue;
        for (int i = 0; i < t.count; ++i)
            if (t.rows[i].id == id) {
                int n;
                CopyText(t.rows[i].text, out, outSize, &n);
                return n;
            }
    }
    return 0;
}

void ShellRegisterStrings(HINSTANCE module, WORD language, const ShellString* rows, int count) {
    State().strings.push_back({module, language, rows, count});
}

void ShellRegisterDialogs(HINSTANCE module, const ShellDialogTemplate* templates, int count) {
    State().dialogs.push_back({module, templates, count});
}

void ShellRegisterBitmaps(HINSTANCE module, const ShellBitmap* rows, int count) {
    State().bitmaps.push_back({module, rows, count});
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    // Bitmaps are known by number only; a name given as text finds nothing.
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    for (const BitmapSet& set : State().bitmaps) {
        if (set.module != instance) continue;
        for (int i = 0; i < set.count; ++i) {
            if (set.rows[i].id != id) continue;
            int width = 0, height = 0;
            std::vector<COLORREF> pixels;
            if (!ShellDecodeBmp(set.rows[i].bytes, set.rows[i].size, &width, &height, &pixels))
                return nullptr;
            // As 32-bit rows of blue, green, red and a spare byte.
            std::vector<uint8_t> bits(pixels.size() * 4);
            for (size_t p = 0; p < pixels.size(); ++p) {
                bits[p * 4] = GetBValue(pixels[p]);
                bits[p * 4 + 1] = GetGValue(pixels[p]);
                bits[p * 4 + 2] = GetRValue(pixels[p]);
            }
            // Each call makes a new bitmap, which the caller has to delete. The spare bytes stay
            // 0.
            return CreateBitmap(width, height, 1, 32, bits.data());
        }
    }
    return nullptr;
}

// Must run before the memory holding the module's tables goes away, since only pointers to them
// are kept. Windows and registered messages stay.
void ShellForgetModule(HINSTANCE module) {
    ShellState& s = State();
    std::erase_if(s.strings, [&](const StringTable& t) { return t.module == module; });
    std::erase_if(s.dialogs, [&](const DialogSet& d) { return d.module == module; });
    std::erase_if(s.bitmaps, [&](const BitmapSet& b) { return b.module == module; });
}

// The load address of the shared object that contains `address` serves as its module handle; null
// when no loaded object contains it.
HINSTANCE ShellModuleOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info)) return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

const ShellDialogTemplate* ShellFindDialog(HINSTANCE module, int id) {
    for (const DialogSet& d : State().dialogs) {
        if (d.module != module) continue;
        for (int i = 0; i < d.count; ++i)
            if (d.templates[i].id == id) return &d.templates[i];
    }
    return nullptr;
}

// An override comes first, then PLATFORM_LANGID, then English. The variable is read as a decimal
// number, so a value written with 0x counts as 0 and gives English.
WORD ShellSystemLanguage() {
    ShellState& s = State();
    if (s.languageSet) return s.language;
    const char* env = std::getenv("PLATFORM_LANGID");
    if (env && std::atoi(env) == LANG_CHINESE_TRADITIONAL) return LANG_CHINESE_TRADITIONAL;
    return LANG_ENGLISH_US;
}

void ShellSetSystemLanguage(WORD language) {
    // Setting language 0 removes the override and lets the environment decide again.
    State().languageSet = language != 0;
    State().language = language;
}

int ShellLiveWindowCount() {
    return static_cast<int>(State().windows.size());
}

// A class exists when registering it again is refused.
int ShellClassExists(LPCSTR name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = name;
    if (!RegisterClassA(&wc)) return 1;
    // Undoes the trial registration, so asking does not itself create the class.
    UnregisterClassA(name, nullptr);
    return 0;
}

int ShellWindowChangedCount(HWND hwnd) {
    ShellWindow* w = Find(hwnd);
    return w ? w->changed : 0;
}

// Makes a single control without a template; `kind` decides which messages it understands.
HWND ShellCreatePlainWindow(HWND parent, int id, const char* kind, const char* text) {
    return MakeWindow(kControlClass, parent, id, kind, text, nullptr);
}

// The order matters: the window, its controls, the procedure, then WM_INITDIALOG, whose handler
// expects to find the controls.
HWND ShellCreateDialogWindow(HWND parent, HINSTANCE module, int templateId, DLGPROC proc, LPARAM initParam) {
    const ShellDialogTemplate* t = ShellFindDialog(module, templateId);
    // An unknown template still gives a dialog, of no size and without controls.
    RECT at = t ? DialogRect(0, 0, t->width, t->height) : RECT{0, 0, 0, 0};
    // Only a page inside a frame is moved; a top-level dialog stays at 0,0.
    if (parent) OffsetRect(&at, kPageInsetX, kPageInsetY);
    HWND dialog = MakeWindow(kDialogClass, parent, 0, "dialog", "", nullptr, at);
    if (!dialog) return nullptr;
    if (t)
        for (int i = 0; i < t->count; ++i) {
            const ShellDialogItem& item = t->items[i];
            MakeWindow(kControlClass, dialog, item.id, item.kind, item.text, nullptr,
                       DialogRect(item.x, item.y, item.width, item.height));
        }
    // Attached only now, so the messages of creation do not reach the procedure. The record is
    // looked up again because adding the controls may have moved it.
    if (ShellWindow* w = Find(dialog)) w->dialogProc = proc;
    SendMessageA(dialog, WM_INITDIALOG, 0, initParam);
    return dialog;
}

// Writes one line for each direct child in creation order, such as "5 edit: abc", cut to the
// buffer.
int ShellDescribeWindow(HWND hwnd, char* out, int outSize) {
    std::string text;
    if (Find(hwnd))
        for (const ShellWindow& c : State().windows)
            if (c.parent == hwnd) text += std::to_string(c.id) + " " + c.kind + ": " + c.text + "\n";
    int n;
    CopyText(text, out, outSize, &n);
    return n;
}

// Scales each edge from dialog units to pixels, dropping fractions: 10 across becomes 10 * 6 / 4 =
// 15, and 8 down becomes 8 * 13 / 8 = 13.
BOOL MapDialogRect(HWND, LPRECT rect) {
    if (!rect) return FALSE;
    rect->left = rect->left * kBaseUnitX / 4;
    rect->right = rect->right * kBaseUnitX / 4;
    rect->top = rect->top * kBaseUnitY / 8;
    rect->bottom = rect->bottom * kBaseUnitY / 8;
    return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// 0 stands both for an unknown window and for a dialog, whose id is 0.
int GetDlgCtrlID(HWND window) {
    ShellWindow* w = Find(window);
    return w ? w->id : 0;
}

namespace {
// Accepts scroll bar controls only; a window's built-in bars are not kept, so every other `bar`
// value gives null.
ShellWindow* ScrollBar(HWND window, int bar) {
    ShellWindow* w = Find(window);
    return bar == SB_CTL && w && w->kind == "scrollbar" ? w : nullptr;
}
} // namespace

// The position stays inside the range, as the control keeps it.
BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL) {
    ShellWindow* w = ScrollBar(window, bar);
    if (!w) return FALSE;
    w->scrollMin = minimum;
    // A reversed range becomes the single value `minimum`, which keeps the clamp below valid.
    w->scrollMax = maximum < minimum ? minimum : maximum;
    w->scrollPos = std::clamp(w->scrollPos, w->scrollMin, w->scrollMax);
    return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, LPINT minimum, LPINT maximum) {
    ShellWindow* w = ScrollBar(window, bar);
    if (!w || !minimum || !maximum) return FALSE;
    *minimum = w->scrollMin;
    *maximum = w->scrollMax;
    return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL) {
    ShellWindow* w = ScrollBar(window, bar);
    if (!w) return 0;
    // The answer is the old position, so it is read before the new one is stored.
    int previous = w->scrollPos;
    w->scrollPos = std::clamp(position, w->scrollMin, w->scrollMax);
    return previous;
}

int GetScrollPos(HWND window, int bar) {
    ShellWindow* w = ScrollBar(window, bar);
    return w ? w->scrollPos : 0;
}

// What the user's click or drag tells the parent; the bar itself moves only when told to.
LRESULT ShellScrollBarAction(HWND bar, int code, int thumb) {
    ShellWindow* w = ScrollBar(bar, SB_CTL);
    if (!w || !w->parent) return 0;
    // The thumb travels in the high word, so only its low 16 bits reach the parent.
    return SendMessageA(w->parent, WM_HSCROLL, MAKEWPARAM(code, thumb), reinterpret_cast<LPARAM>(bar));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND button = GetDlgItem(dialog, id);
    if (!button) return FALSE;
    SendMessageA(button, BM_SETCHECK, check, 0);
    return TRUE;
}

// Marks `check` and clears the others between `first` and `last`; ids without a control are
// skipped. If `check` lies outside the range, all end up cleared.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (HWND button = GetDlgItem(dialog, id)) SendMessageA(button, BM_SETCHECK, id == check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

namespace {
// The id goes in the low word and the code in the high word. The parent's handler may destroy the
// control, so `control` must not be used after this returns.
LRESULT Notify(ShellWindow& control, WORD code) {
    return SendMessageA(control.parent, WM_COMMAND, MAKEWPARAM(control.id, code),
                        reinterpret_cast<LPARAM>(control.hwnd));
}
} // namespace

// An auto check box turns its mark over before it tells the parent.
LRESULT ShellClickButton(HWND button) {
    ShellWindow* w = Find(button);
    // A disabled button, or one without a parent, ignores the click.
    if (!w || !w->parent || !IsWindowEnabled(button)) return 0;
    // A radio button is not marked here: that is left to the parent, usually with
    // CheckRadioButton.
    if (w->kind == "checkbox") w->checked = !w->checked;
    return Notify(*w, BN_CLICKED);
}

// Acts as typing followed by leaving the field: it replaces the whole text, then sends EN_CHANGE
// and EN_KILLFOCUS.
LRESULT ShellTypeText(HWND edit, const char* text) {
    ShellWindow* w = Find(edit);
    if (!w || w->kind != "edit" || !w->parent || !IsWindowEnabled(edit)) return 0;
    w->text = text ? std::string(text).substr(0, kMaxText) : "";
    Notify(*w, EN_CHANGE);
    // The EN_CHANGE handler may have closed the dialog or moved the records, so the old pointer
    // cannot be used.
    w = Find(edit);
    return w ? Notify(*w, EN_KILLFOCUS) : 0;
}

LRESULT ShellMoveTrackbar(HWND trackbar, int position) {
    ShellWindow* w = Find(trackbar);
    if (!w || w->kind != "trackbar" || !w->parent || !IsWindowEnabled(trackbar)) return 0;
    // Unlike a scroll bar, the trackbar moves before its parent hears of it, and the parent is
    // told the clamped position.
    w->position = std::clamp(position, w->rangeMin, w->rangeMax);
    return SendMessageA(w->parent, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, w->position),
                        reinterpret_cast<LPARAM>(trackbar));
}

// Sends the notice that CB_SETCURSEL does not. An index outside the list is refused and the
// selection stays as it was.
LRESULT ShellChooseListItem(HWND list, int index) {
    ShellWindow* w = Find(list);
    if (!w || w->kind != "combobox" || !w->parent || index < 0 || size_t(index) >= w->items.size()) return 0;
    w->selection = index;
    return Notify(*w, CBN_SELCHANGE);
}

// Only records the state for the next drawing; no repaint is asked for here.
void ShellSetButtonPressed(HWND button, int pressed) {
    if (ShellWindow* w = Find(button)) w->pressed = pressed != 0;
}

int ShellButtonPressed(HWND button) {
    ShellWindow* w = Find(button);
    return w ? w->pressed : 0;
}

int ShellControlCount(HWND dialog) {
    int n = 0;
    // Without the test of `dialog`, a null handle would count every top-level window, as their
    // parent is null.
    for (const ShellWindow& w : State().windows) n += w.parent == dialog && dialog;
    return n;
}

// Counts children in creation order from 0. The `kind` text belongs to the record, so it must be
// used before windows are created or destroyed.
HWND ShellControlAt(HWND dialog, int index, const char** kind) {
    // `index` goes down only on a child of this dialog, because the tests before it fail first for
    // other windows.
    for (const ShellWindow& w : State().windows)
        if (w.parent == dialog && dialog && index-- == 0) {
            if (kind) *kind = w.kind.c_str();
            return w.hwnd;
        }
    return nullptr;
}
