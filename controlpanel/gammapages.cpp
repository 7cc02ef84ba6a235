/*
 * Runs the gamma and chroma pages through one body of code, where a page index selects the state
 * and the registry prefix. Settings are loaded once per dialog window, the hardware's palette is
 * read as the base, and the controls are set from both. A change by the user updates the state in
 * memory, from which a ramp is built out of levels or curve lines and written to the palette at
 * once; the registry is written only on Apply. Curve edits also pass through undo and redo lists
 * fed from a fixed pool of nodes.
 */
#include "controlpanel/gammapages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "controlpanel/bitmaps.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/settings.h"

// Indexed by palette kind, not by page: LevelsOf finds the entry through the page's nPaletteKind.
// At a given depth the two pages use opposite kinds, so each has its own entry.
ChannelLevels gPaletteLevels[3];
GammaPageState gGammaPages[kGammaPageCount];

namespace {

// CheckRadioButton clears the buttons between its first and last id, so the on/off,
// brightness/contrast and curve on/off pairs must keep consecutive numbers.
enum GammaControl {
    ID_LEVEL_BAR = 1026,
    ID_LEVEL_EDIT = 1039,
    ID_CHANNEL_LIST = 1011,
    ID_ON = 1076,
    ID_OFF = 1077,
    ID_BRIGHTNESS = 1048,
    ID_CONTRAST = 1049,
    ID_CURVE_ON = 1078,
    ID_CURVE_OFF = 1079,
    ID_LEVEL_RESET = 1004,
    ID_CURVE_RESET = 1006,
    ID_UNDO = 1007,
    ID_REDO = 1097,
    ID_PROBE = 1008,
    ID_SWITCH_GROUP = 1070,
    ID_ADJUST_GROUP = 1071,
    ID_CURVE_GROUP = 1072,
    ID_CHANNEL_GROUP = 1073,
    ID_PROBE_GROUP = 1074,
    ID_PROBE_COLOUR = 1075,
    ID_CURSOR_POSITION = 1080,
    ID_RED_LABEL = 1027,
    ID_GREEN_LABEL = 1028,
    ID_BLUE_LABEL = 1029,
};

constexpr UINT kOnString = 9, kOffString = 10, kLowDepthString = 18;
constexpr UINT kGammaCaption = 534, kChromaCaption = 563;
constexpr UINT kFirstChannelString = 557;
constexpr int kLabelSize = 80;
constexpr int kLevelPage = 8;
// The handle is a square reaching 3 pixels to either side of its point, while a drag may start up
// to 5 pixels away: a point at x = 85 is caught from 80 to 90.
constexpr int kHandle = 6, kGrab = 5;
constexpr int kTextSize = 32;
constexpr DWORD kBeepHertz = 440, kBeepMilliseconds = 100;

// The controls that follow the switch, in the order they are enabled.
constexpr int kLevelControls[] = {ID_LEVEL_BAR, ID_LEVEL_EDIT, ID_BRIGHTNESS, ID_CONTRAST, ID_LEVEL_RESET};
constexpr int kCurveControls[] = {ID_CURVE_RESET, ID_UNDO, ID_REDO};
constexpr int kSharedControls[] = {ID_CHANNEL_LIST, ID_CURVE_ON, ID_CURVE_OFF};
// Holds the three lists above plus the on/off buttons and the probe. A control added to one of
// those lists belongs here too, or it stays usable when DisableGammaPage runs.
constexpr int kEveryControl[] = {
    ID_LEVEL_BAR, ID_LEVEL_EDIT,   ID_BRIGHTNESS, ID_CONTRAST,  ID_LEVEL_RESET, ID_CURVE_RESET, ID_UNDO,
    ID_REDO,      ID_CHANNEL_LIST, ID_CURVE_ON,   ID_CURVE_OFF, ID_ON,          ID_OFF,         ID_PROBE};

struct PageNames {
    const char* prefix;
    int kind;
    UINT caption;
};
// Indexed by page. The prefix keeps the two pages' registry values apart, as in GAMMA_Channel and
// CHROMA_Channel.
constexpr PageNames kPages[kGammaPageCount] = {{"GAMMA_", PAGE_GAMMA, kGammaCaption},
                                               {"CHROMA_", PAGE_CHROMA, kChromaCaption}};
const char* const kLineNames[kChannelCount] = {"Red_Line", "Green_Line", "Blue_Line", "RGB_Line"};

void ValueName(int page, const char* name, char* out, int size) {
    std::snprintf(out, size_t(size), "%s%s", kPages[page].prefix, name);
}

// The caller's buffer must hold kRegTextSize characters. A value that exists but is empty counts
// as missing.
int ReadValue(int page, const char* name, char* text) {
    char full[64];
    ValueName(page, name, full, sizeof full);
    return ReadProductValue(full, text) && text[0];
}

// A missing value, an empty one and one that does not start with a number are all 0.
int ReadInt(int page, const char* name) {
    char text[kRegTextSize];
    return ReadValue(page, name, text) ? ParseSignedDecimal(text) : 0;
}

void WriteValue(int page, const char* name, const char* text) {
    char full[64];
    ValueName(page, name, full, sizeof full);
    WriteProductValue(full, text);
}

void WriteInt(int page, const char* name, int value) {
    char text[kTextSize];
    std::snprintf(text, sizeof text, "%d", value);
    WriteValue(page, name, text);
}

int Clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// Folds every kind but the secondary one onto the primary, so an unexpected kind cannot index
// outside gPaletteLevels.
int KindIndex(int kind) {
    return kind == kPaletteKindSecondary ? kPaletteKindSecondary : kPaletteKindPrimary;
}

ChannelLevels& LevelsOf(int page) {
    return gPaletteLevels[KindIndex(gGammaPages[page].settings.nPaletteKind)];
}

// Points into gPaletteLevels itself, so writing through the result changes the stored levels.
int32_t* AdjustedLevels(int page) {
    ChannelLevels& levels = LevelsOf(page);
    return gGammaPages[page].settings.nAdjustment ? levels.anContrast : levels.anBright;
}

// One value holds the three channels as text. A short list leaves zeros, so "5 7" reads as 5, 7,
// 0, and each number is then clamped to the level range.
void ReadLevels(int page, const char* name, int32_t* out) {
    char text[kRegTextSize];
    int32_t values[3] = {0, 0, 0};
    if (ReadValue(page, name, text)) ParseNumberList(text, values, 3);
    for (int c = 0; c < 3; ++c) out[c] = Clamp(values[c], kLevelMin, kLevelMax);
}

void WriteLevels(int page, const char* name, const int32_t* levels) {
    char text[kTextSize * 3];
    std::snprintf(text, sizeof text, "%d %d %d", levels[0], levels[1], levels[2]);
    WriteValue(page, name, text);
}

void ResetSettings(int page) {
    GammaPageState& s = gGammaPages[page];
    // The kind follows from the screen depth and not from stored settings, so it outlives the
    // reset. It has to be back in place before LevelsOf is called, which picks the entry to clear
    // by it.
    const int kind = s.settings.nPaletteKind;
    s.settings = GammaSettings{0, 0, 0, 0, kind};
    LevelsOf(page) = ChannelLevels{};
    for (CurveLine& line : s.lines) DefaultCurveLine(s.box, &line);
}

// Asks for the depth on every call, so a change of display mode counts from the next check on.
bool Deep() {
    return GetScreenBitsPerPixel() > 8;
}

int LineColour(int channel) {
    switch (channel) {
    case CHANNEL_RED:
        return RGB(255, 0, 0);
    case CHANNEL_GREEN:
        return RGB(0, 160, 0);
    case CHANNEL_BLUE:
        return RGB(0, 0, 255);
    default:
        return RGB(0, 0, 0);
    }
}

// Setting the edit's text does not raise EN_KILLFOCUS, the one notification Command acts on for
// it, so this cannot loop back into ReadGammaLevelEdit.
void ShowLevel(int page, HWND dialog) {
    const int level = CurrentGammaLevel(page);
    SetScrollPos(GetDlgItem(dialog, ID_LEVEL_BAR), SB_CTL, level, TRUE);
    char text[kTextSize];
    IntToText(level, text, sizeof text);
    SetDlgItemTextA(dialog, ID_LEVEL_EDIT, text);
}

// Draws at once instead of waiting for WM_PAINT, so the line follows the mouse during a drag.
void Redraw(int page, HWND dialog) {
    HDC dc = GetDC(dialog);
    if (!dc) return;
    DrawCurveBox(page, dialog, dc);
    ReleaseDC(dialog, dc);
}

void Box(const char* text) {
    MessageBoxA(nullptr, text, nullptr, MB_OK);
}

int Distance(int a, int b) {
    return a > b ? a - b : b - a;
}

void Changed(HWND dialog) {
    SendMessageA(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
}

void EnableList(HWND dialog, const int* ids, int count, bool on) {
    for (int i = 0; i < count; ++i) EnableWindow(GetDlgItem(dialog, ids[i]), on);
}

void SetLabel(HWND dialog, int control, UINT string, const char* suffix = "") {
    char label[kLabelSize], text[kLabelSize + 4];
    LoadStringA(gModuleInstance, string, label, sizeof label);
    std::snprintf(text, sizeof text, "%s%s", label, suffix);
    SetDlgItemTextA(dialog, control, text);
}

void SetSharedLabels(HWND dialog) {
    const struct {
        int control;
        UINT string;
    } kLabels[] = {
        {ID_ON, kOnString},     {ID_OFF, kOffString},  {ID_CURVE_ON, kOnString}, {ID_CURVE_OFF, kOffString},
        {ID_SWITCH_GROUP, 546}, {ID_BRIGHTNESS, 547},  {ID_CONTRAST, 548},       {ID_ADJUST_GROUP, 549},
        {ID_CURVE_GROUP, 550},  {ID_LEVEL_RESET, 551}, {ID_CURVE_RESET, 551},    {ID_CHANNEL_GROUP, 552},
        {ID_UNDO, 554},         {ID_REDO, 581}};
    for (const auto& l : kLabels) SetLabel(dialog, l.control, l.string);
}

// The page's curve mode drives the palette from the lines, else from the levels.
void WritePagePalette(int page) {
    GammaPageState& s = gGammaPages[page];
    const bool secondary = s.settings.nPaletteKind == kPaletteKindSecondary;
    if (s.settings.nCurveMode) {
        if (secondary)
            WriteCurveSecondary(page);
        else
            WriteCurvePrimary(page);
        // The curve writers have set bBaseHeld themselves.
        return;
    }
    if (secondary) {
        BuildSecondaryRamp(LevelsOf(page), s.base, s.nDacMax, s.nCorrectionType, s.palette);
        WriteSecondaryPalette(s.palette);
    } else {
        BuildPrimaryRamp(LevelsOf(page), s.base, s.nDacMax, s.nCorrectionType, s.palette);
        WritePrimaryPalette(s.palette);
    }
    // The hardware now holds this page's output. The flag stops PrepareGammaHardware from taking
    // that output for the base.
    s.bBaseHeld = 1;
}

// Cases that end in break have altered a setting and mark the sheet as changed. Those that return
// are notifications of no interest, the probe and unknown controls.
void Command(int page, HWND dialog, int control, int code) {
    GammaPageState& s = gGammaPages[page];
    switch (control) {
    case ID_ON:
    case ID_OFF:
        // Set before RecomputeGammaPage and EnableGammaControls, since both read it.
        s.settings.nOn = control == ID_ON;
        CheckRadioButton(dialog, ID_ON, ID_OFF, control);
        RecomputeGammaPage(page);
        EnableGammaControls(page, dialog);
        break;
    case ID_BRIGHTNESS:
        SelectBrightness(page, dialog);
        break;
    case ID_CONTRAST:
        SelectContrast(page, dialog);
        break;
    case ID_CURVE_ON:
    case ID_CURVE_OFF:
        s.settings.nCurveMode = control == ID_CURVE_ON;
        CheckRadioButton(dialog, ID_CURVE_ON, ID_CURVE_OFF, control);
        RecomputeGammaPage(page);
        EnableGammaControls(page, dialog);
        Redraw(page, dialog);
        break;
    case ID_CHANNEL_LIST:
        if (code != CBN_SELCHANGE) return;
        // With nothing selected the list answers -1, which the clamp turns into channel 0.
        s.settings.nChannel = Clamp(int(SendDlgItemMessageA(dialog, ID_CHANNEL_LIST, CB_GETCURSEL, 0, 0)), 0,
                                    kChannelCount - 1);
        ShowLevel(page, dialog);
        Redraw(page, dialog);
        break;
    case ID_LEVEL_EDIT:
        if (code != EN_KILLFOCUS) return;
        ReadGammaLevelEdit(page, dialog);
        break;
    case ID_LEVEL_RESET:
        ResetGammaLevels(page, dialog);
        break;
    case ID_CURVE_RESET:
        ResetCurveLines(page, dialog);
        break;
    case ID_UNDO:
        UndoCurveChange(page, dialog);
        break;
    case ID_REDO:
        RedoCurveChange(page, dialog);
        break;
    case ID_PROBE:
        if (page == kGammaPage) RunPixelProbe(dialog);
        return;
    default:
        return;
    }
    Changed(dialog);
}

// A drag has no button-down message of its own: it starts with the first move, left button held,
// that falls near an end of the current line. Later moves keep to that end through nDrag, even
// when the pointer gets far away from it.
void MouseMove(int page, HWND dialog, WPARAM keys, LPARAM at) {
    GammaPageState& s = gGammaPages[page];
    if (!(keys & MK_LBUTTON) || !s.settings.nOn || !s.settings.nCurveMode) return;
    // The coordinates are signed. With the mouse captured the pointer may be left of or above the
    // dialog, where they go negative.
    const int x = GET_X_LPARAM(at), y = GET_Y_LPARAM(at);
    const CurveLine& line = s.lines[s.settings.nChannel];
    if (!s.nDrag) {
        // The first point is tested first, so it wins where both are within reach.
        if (Distance(x, line.x1) <= kGrab && Distance(y, line.y1) <= kGrab)
            s.nDrag = 1;
        else if (Distance(x, line.x2) <= kGrab && Distance(y, line.y2) <= kGrab)
            s.nDrag = 2;
        else
            return;
        // A copy of the line before its first movement; ButtonUp records it, which makes the whole
        // drag one undo step.
        s.dragFrom = line;
        // Capture keeps the moves and the button's release coming when the pointer leaves the
        // dialog. Without it a release outside would leave nDrag set.
        SetCapture(dialog);
    }
    MoveCurvePoint(page, s.nDrag, x, y);
    // The ramps read only the three colour lines, so in RGB the moved line must be copied to them
    // before the palette is written.
    if (s.settings.nChannel == CHANNEL_RGB) MoveCurveLine(page);
    WritePagePalette(page);
    Redraw(page, dialog);
}

void ButtonUp(int page, HWND dialog) {
    GammaPageState& s = gGammaPages[page];
    if (!s.nDrag) return;
    // Uses nDrag to name the point that moved, so it has to run before nDrag is cleared.
    RecordCurveChange(page, s.dragFrom, s.settings.nChannel,
                      s.nDrag == 1 ? UNDO_FIRST_POINT : UNDO_SECOND_POINT);
    s.nDrag = 0;
    ReleaseCapture();
    Changed(dialog);
}

// The line of a channel set, and in RGB the three channels with it.
void SetChannelLine(int page, int channel, const CurveLine& line) {
    GammaPageState& s = gGammaPages[page];
    s.lines[channel] = line;
    if (channel == CHANNEL_RGB) MoveCurveLine(page);
}

// Undo and redo alike: the newest node of one list goes back, the line it replaces onto the other.
void TakeBack(int page, HWND dialog, UndoList* from, UndoList* to) {
    GammaPageState& s = gGammaPages[page];
    // Tested here so that an empty list gives a beep and not the message box TakeNewestUndo would
    // show.
    if (!from->count) {
        Beep(kBeepHertz, kBeepMilliseconds);
        return;
    }
    UndoNode* node = TakeNewestUndo(from);
    if (!node) return;
    const int channel = Clamp(node->nChannel, 0, kChannelCount - 1);
    // Copied before the node is overwritten below. The node then carries the present line to the
    // other list: after a change from A to B, undo restores A and leaves B on the redo list, and
    // redo does the reverse without taking a node from the pool.
    const CurveLine line{node->x1, node->y1, node->x2, node->y2};
    const CurveLine& now = s.lines[channel];
    // now refers to the live line, so it must be read before SetChannelLine replaces it.
    node->x1 = now.x1, node->y1 = now.y1, node->x2 = now.x2, node->y2 = now.y2;
    PushUndo(page, to, node);
    SetChannelLine(page, channel, line);
    // While the page is off the line still changes on screen, but no palette is written.
    if (s.settings.nOn) WritePagePalette(page);
    Redraw(page, dialog);
}

void ClearList(int page, UndoList* list) {
    while (list->count) FreeUndoNode(page, TakeOldestUndo(list));
}

// Above 8 bits per pixel: the settings once per page window, then the hardware and the controls.
void PrepareAndInit(int page, HWND dialog) {
    GammaPageState& s = gGammaPages[page];
    // Activation and display changes come through here as well; the flag keeps them from reading
    // the registry over unsaved edits and from emptying the undo lists.
    if (!s.bLoaded) {
        LoadPageSettings(page);
        InitUndoList(page);
        s.bLoaded = 1;
    }
    // Has to precede InitGammaPage, which builds a ramp from the base and DAC maximum obtained
    // here.
    PrepareGammaHardware(page);
    InitGammaPage(page, dialog);
}

INT_PTR PageProc(int page, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    GammaPageState& s = gGammaPages[page];
    switch (message) {
    case WM_INITDIALOG:
        // The page state is static and outlives the dialog, so flags left by an earlier window are
        // cleared for the new one.
        s.bBaseHeld = 0;
        s.nDrag = 0;
        s.bLoaded = 0;
        if (Deep()) {
            PrepareAndInit(page, dialog);
            SnapshotGammaState(page);
        } else {
            DisableGammaPage(dialog);
        }
        if (page == kGammaPage)
            SetGammaPageLabels(dialog);
        else
            SetChromaPageLabels(dialog);
        gPageWindows[kPages[page].kind] = dialog;
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return FALSE;
        switch (header->code) {
        case PSN_SETACTIVE:
            Changed(dialog);
            // A page created at 8 bits per pixel or less has loaded nothing yet, and does so here
            // if the depth has risen since.
            if (Deep()) PrepareAndInit(page, dialog);
            UpdateGammaEnable(page, dialog);
            gnActivePageKind = kPages[page].kind;
            return TRUE;
        case PSN_APPLY:
            // Settings this window never read are not its to write.
            if (s.bLoaded) {
                SavePageSettings(page);
                // Sent after the save, so a window that reads the registry on this message finds
                // the new values.
                SendMessageA(HWND_BROADCAST, page == kGammaPage ? gGammaChangedMsg : gChromaChangedMsg, 0, 0);
            }
            Changed(dialog);
            return TRUE;
        case PSN_RESET:
            // Cancelling reads the stored settings back and recomputes, which undoes the palette
            // changes shown while editing.
            ReloadGammaPage(page, dialog);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_DISPLAYCHANGE:
        // The base was read under the former display mode. Clearing the flag makes
        // PrepareGammaHardware read it again for the new one.
        s.bBaseHeld = 0;
        if (Deep()) PrepareAndInit(page, dialog);
        UpdateGammaEnable(page, dialog);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(dialog, &paint);
        if (dc && Deep()) DrawCurveBox(page, dialog, dc);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_HSCROLL:
        // Only the level bar counts. The thumb position is cast to a signed short so that a level
        // below zero survives: 0xFFFB arrives as -5.
        if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, ID_LEVEL_BAR)) return FALSE;
        StepGammaLevel(page, dialog, LOWORD(wParam), short(HIWORD(wParam)));
        return TRUE;
    case WM_MOUSEMOVE:
        MouseMove(page, dialog, wParam, lParam);
        return TRUE;
    case WM_LBUTTONUP:
        ButtonUp(page, dialog);
        return TRUE;
    case WM_COMMAND:
        Command(page, dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_DESTROY:
        // Cleared only if the entry still names this dialog, so a newer window that has registered
        // itself is not dropped.
        if (gPageWindows[kPages[page].kind] == dialog) gPageWindows[kPages[page].kind] = nullptr;
        // A window destroyed in mid-drag gives the mouse back; that drag is not recorded.
        if (s.nDrag) ReleaseCapture();
        s.nDrag = 0;
        return FALSE;
    default:
        return FALSE;
    }
}

// The part of the settings the hidden window re-reads.
void ReloadState(int page) {
    GammaPageState& s = gGammaPages[page];
    ReadLayoutSettings(page, &s.box);
    s.settings.nOn = ReadInt(page, "ON/OFF") == 1;
    s.settings.nAdjustment = ReadInt(page, "CorrectionType") == 1;
    // Must come before the two ReadLevels calls, because LevelsOf chooses the entry to fill by
    // this kind.
    s.settings.nPaletteKind = PaletteKindForDepth(page, GetScreenBitsPerPixel());
    ReadLevels(page, "PalContrastCtrls", LevelsOf(page).anContrast);
    ReadLevels(page, "PalBrightCtrls", LevelsOf(page).anBright);
}

} // namespace

// ---- settings ----

int ParseNumberList(const char* text, int32_t* out, int count) {
    int read = 0;
    // Cleared first, so that a short or null text leaves zeros in the places it does not reach.
    // The result counts the numbers read: "12 -5 x9" with room for four gives 12, -5, 0, 0 and
    // returns 2.
    for (int i = 0; i < count; ++i) out[i] = 0;
    const char* p = text ? text : "";
    while (read < count) {
        while (*p == ' ' || *p == '\t') ++p;
        // A minus sign counts only with a digit right after it; anything else that is not a digit
        // ends the list.
        if (!(*p == '-' && p[1] >= '0' && p[1] <= '9') && !(*p >= '0' && *p <= '9')) break;
        out[read++] = ParseSignedDecimal(p);
        // Steps over the characters ParseSignedDecimal has just read. The digit loop passes the
        // whole number even when its value was saturated.
        if (*p == '-') ++p;
        while (*p >= '0' && *p <= '9') ++p;
    }
    return read;
}

// Runs from the bottom left corner to the top right one. With y growing downward this is the
// rising diagonal, of slope 1 in the square box.
void DefaultCurveLine(const CurveBox& box, CurveLine* line) {
    *line = CurveLine{box.left, box.bottom, box.right, box.top};
}

int CurveLineFits(const CurveLine& line, const CurveBox& box) {
    auto inside = [&](int x, int y) {
        return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
    };
    // x2 must lie strictly right of x1, which keeps the slope finite.
    return inside(line.x1, line.y1) && inside(line.x2, line.y2) && line.x2 > line.x1;
}

void LoadPageSettings(int page) {
    GammaPageState& s = gGammaPages[page];
    // The box comes first, since the default lines and the stored offsets are both placed in it,
    // and the kind next, since it selects the levels to fill.
    ReadLayoutSettings(page, &s.box);
    s.settings.nPaletteKind = PaletteKindForDepth(page, GetScreenBitsPerPixel());
    char text[kRegTextSize];
    // This value also marks whether the page was ever saved: without it nothing else is read and
    // the defaults apply.
    if (!ReadValue(page, "ON/OFF", text)) {
        ResetSettings(page);
        return;
    }
    s.settings.nOn = ParseSignedDecimal(text) == 1;
    s.settings.nCurveMode = ReadInt(page, "CURVE_ON/OFF") == 1;
    s.settings.nAdjustment = ReadInt(page, "CorrectionType") == 1;
    s.settings.nChannel = Clamp(ReadInt(page, "Channel"), 0, kChannelCount - 1);
    ReadLevels(page, "PalContrastCtrls", LevelsOf(page).anContrast);
    ReadLevels(page, "PalBrightCtrls", LevelsOf(page).anBright);
    for (int c = 0; c < kChannelCount; ++c) {
        // Zeros stand for the default corners, so a missing line value gives the default diagonal.
        int32_t offsets[4] = {0, 0, 0, 0};
        if (ReadValue(page, kLineNames[c], text)) ParseNumberList(text, offsets, 4);
        // Offsets inward from the default corners: left and bottom, then right and top. Each must
        // lie inside the box before it moves a corner; any number may be stored.
        const int32_t across = s.box.right - s.box.left, down = s.box.bottom - s.box.top;
        auto within = [](int32_t offset, int32_t reach) { return offset >= 0 && offset <= reach; };
        const bool inside = within(offsets[0], across) && within(offsets[1], down) &&
                            within(offsets[2], across) && within(offsets[3], down);
        CurveLine line{};
        if (inside)
            line = CurveLine{s.box.left + offsets[0], s.box.bottom - offsets[1], s.box.right - offsets[2],
                             s.box.top + offsets[3]};
        // Offsets may each lie within reach and still cross: in a box 100 wide, 70 from the left
        // and 70 from the right put x1 at left + 70 and x2 at left + 30. CurveLineFits turns such
        // a line down.
        if (!inside || !CurveLineFits(line, s.box)) DefaultCurveLine(s.box, &line);
        s.lines[c] = line;
    }
}

// The lines go out as offsets from the default corners and stay in box coordinates here: offsets
// kept in place would feed the palette, a drag and the next save until a redraw turned them back.
void SavePageSettings(int page) {
    const GammaPageState& s = gGammaPages[page];
    // Writing this value is what makes the next LoadPageSettings accept the stored set.
    WriteInt(page, "ON/OFF", s.settings.nOn);
    WriteInt(page, "CURVE_ON/OFF", s.settings.nCurveMode);
    WriteInt(page, "CorrectionType", s.settings.nAdjustment);
    WriteInt(page, "Channel", s.settings.nChannel);
    WriteLevels(page, "PalContrastCtrls", LevelsOf(page).anContrast);
    WriteLevels(page, "PalBrightCtrls", LevelsOf(page).anBright);
    for (int c = 0; c < kChannelCount; ++c) {
        const CurveLine& l = s.lines[c];
        char text[kTextSize * 4];
        // The exact inverse of the sums in LoadPageSettings: with the box's left at 85, an x1 of
        // 95 is stored as 10 and comes back as 95.
        std::snprintf(text, sizeof text, "%d %d %d %d", l.x1 - s.box.left, s.box.bottom - l.y1,
                      s.box.right - l.x2, l.y2 - s.box.top);
        WriteValue(page, kLineNames[c], text);
    }
}

void LoadGammaSettings() {
    LoadPageSettings(kGammaPage);
}
void LoadChromaSettings() {
    LoadPageSettings(kChromaPage);
}
void SaveGammaSettings() {
    SavePageSettings(kGammaPage);
}
void SaveChromaSettings() {
    SavePageSettings(kChromaPage);
}

void ReloadGammaState() {
    ReloadState(kGammaPage);
}
void ReloadChromaState() {
    ReloadState(kChromaPage);
}

// Places the curve box in the dialog by system font, language and page. With 8514sys.fon, Thai and
// the chroma page the top is 198 + 5 + 50 = 253 and the left 145; with another font, Thai and the
// gamma page they are 148 + 15 = 163 and 85.
void ReadLayoutSettings(int page, CurveBox* box) {
    char fonts[12];
    ReadFontsFon(fonts);
    const bool large = strcasecmp(fonts, "8514sys.fon") == 0;
    int left = large ? 145 : 85, top = large ? 198 : 148;
    if (strcasecmp(gLanguageCode, "tha") == 0) top += large ? 5 : 15;
    if (page == kChromaPage) top += 50;
    *box = CurveBox{left, top, left + kCurveBoxSize, top + kCurveBoxSize};
}

// The two pages get opposite kinds at any depth: at 16 bits gamma takes the secondary palette and
// chroma the primary, at other depths the reverse.
int PaletteKindForDepth(int page, int bitsPerPixel) {
    const bool sixteen = bitsPerPixel == 16;
    if (page == kGammaPage) return sixteen ? kPaletteKindSecondary : kPaletteKindPrimary;
    return sixteen ? kPaletteKindPrimary : kPaletteKindSecondary;
}

void PrepareGammaHardware(int page) {
    GammaPageState& s = gGammaPages[page];
    // Kept so that the shift can be worked out after the box is replaced. Just after
    // LoadPageSettings both boxes agree and the lines stay put.
    const CurveBox old = s.box;
    ReadLayoutSettings(page, &s.box);
    // Lines follow their box when the layout moved it.
    if (old.left != s.box.left || old.top != s.box.top)
        for (CurveLine& l : s.lines) {
            l.x1 += s.box.left - old.left, l.x2 += s.box.left - old.left;
            l.y1 += s.box.top - old.top, l.y2 += s.box.top - old.top;
            if (!CurveLineFits(l, s.box)) DefaultCurveLine(s.box, &l);
        }
    s.nDacMax = DacMaximum();
    s.settings.nPaletteKind = PaletteKindForDepth(page, GetScreenBitsPerPixel());
    // Type 0 takes the default, power-law branch of BrightenValue and DarkenValue.
    s.nCorrectionType = 0;
    MarkPaletteBaseStale();
    // A base read back after the page's own writes would correct the correction.
    if (!s.bBaseHeld) {
        if (s.settings.nPaletteKind == kPaletteKindSecondary)
            ReadSecondaryPalette(s.base);
        else
            ReadPrimaryPalette(s.base);
    }
    // Three 3-bit fields packed in one number. 169 splits into 1, 5 and 2; the largest, 5, is then
    // capped at 4.
    const int levels = GetChannelLevels();
    int largest = 0;
    for (int i = 0; i < 3; ++i) largest = std::max(largest, levels >> (3 * i) & 7);
    s.nChannelLevel = std::min(largest, 4);
}

// ---- levels ----

int CurrentGammaLevel(int page) {
    const int channel = gGammaPages[page].settings.nChannel;
    // In RGB the first channel's level stands for all three, even where they differ.
    return AdjustedLevels(page)[channel == CHANNEL_RGB ? 0 : Clamp(channel, 0, 2)];
}

// Stores the levels even while the page is off; RecomputeGammaPage then writes no palette, and
// they take effect when it is switched on.
void ApplyGammaLevels(int page, HWND dialog, const int32_t levels[3]) {
    int32_t* stored = AdjustedLevels(page);
    for (int c = 0; c < 3; ++c) stored[c] = Clamp(levels[c], kLevelMin, kLevelMax);
    ShowLevel(page, dialog);
    RecomputeGammaPage(page);
}

namespace {
// The new level for the current channel (all three in RGB), the others as they are.
void SetCurrentLevel(int page, HWND dialog, int level) {
    const int channel = gGammaPages[page].settings.nChannel;
    int32_t levels[3];
    std::memcpy(levels, AdjustedLevels(page), sizeof levels);
    for (int c = 0; c < 3; ++c)
        if (channel == CHANNEL_RGB || channel == c) levels[c] = level;
    ApplyGammaLevels(page, dialog, levels);
}
} // namespace

// The cases may overshoot the range, as the clamp after the switch catches them all. The end of a
// scroll falls to the default and changes nothing.
void StepGammaLevel(int page, HWND dialog, int code, int thumb) {
    int level = CurrentGammaLevel(page);
    switch (code) {
    case SB_LINELEFT:
        --level;
        break;
    case SB_LINERIGHT:
        ++level;
        break;
    case SB_PAGELEFT:
        level -= kLevelPage;
        break;
    case SB_PAGERIGHT:
        level += kLevelPage;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        level = thumb;
        break;
    case SB_LEFT:
        level = kLevelMin;
        break;
    case SB_RIGHT:
        level = kLevelMax;
        break;
    default:
        return;
    }
    SetCurrentLevel(page, dialog, Clamp(level, kLevelMin, kLevelMax));
    Changed(dialog);
}

void ReadGammaLevelEdit(int page, HWND dialog) {
    char text[kTextSize];
    GetDlgItemTextA(dialog, ID_LEVEL_EDIT, text, sizeof text);
    // An empty field, or text that starts with neither a digit nor a minus sign, counts as 0.
    const int32_t typed = ParseSignedDecimal(text);
    SetCurrentLevel(page, dialog, Clamp(typed, kLevelMin, kLevelMax)); // shows the clamped value
}

// Clears all three channels, whatever channel is selected, but only for the adjustment in use:
// contrast stays when brightness is reset, and the other way round.
void ResetGammaLevels(int page, HWND dialog) {
    const int32_t zero[3] = {0, 0, 0};
    ApplyGammaLevels(page, dialog, zero);
}

// Changes only which set of levels the bar edits. Both sets enter the ramp at all times, so the
// palette needs no rebuilding.
void SelectBrightness(int page, HWND dialog) {
    gGammaPages[page].settings.nAdjustment = 0;
    CheckRadioButton(dialog, ID_BRIGHTNESS, ID_CONTRAST, ID_BRIGHTNESS);
    ShowLevel(page, dialog);
}

void SelectContrast(int page, HWND dialog) {
    gGammaPages[page].settings.nAdjustment = 1;
    CheckRadioButton(dialog, ID_BRIGHTNESS, ID_CONTRAST, ID_CONTRAST);
    ShowLevel(page, dialog);
}

// ---- curves ----

void DrawCurveBox(int page, HWND, HDC dc) {
    const GammaPageState& s = gGammaPages[page];
    const CurveBox& b = s.box;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    // Rectangle leaves out its right and bottom edge, so these numbers draw the frame one pixel
    // outside the box on every side and leave the box's own edges free for the line.
    Rectangle(dc, b.left - 1, b.top - 1, b.right + 2, b.bottom + 2);
    const int channel = Clamp(s.settings.nChannel, 0, kChannelCount - 1);
    const CurveLine& l = s.lines[channel];
    HPEN pen = CreatePen(PS_SOLID, 1, LineColour(channel));
    HBRUSH handle = CreateSolidBrush(LineColour(channel));
    // If the pen or the brush could not be made, the box is drawn empty.
    if (pen && handle) {
        SelectObject(dc, pen);
        MoveToEx(dc, l.x1, l.y1, nullptr);
        // LineTo stops short of its last pixel; the second handle covers that spot.
        LineTo(dc, l.x2, l.y2);
        SelectObject(dc, handle);
        Rectangle(dc, l.x1 - kHandle / 2, l.y1 - kHandle / 2, l.x1 + kHandle / 2, l.y1 + kHandle / 2);
        Rectangle(dc, l.x2 - kHandle / 2, l.y2 - kHandle / 2, l.x2 + kHandle / 2, l.y2 + kHandle / 2);
    }
    // The former objects go back first, because GDI does not delete a pen or brush that is still
    // selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (pen) DeleteObject(pen);
    if (handle) DeleteObject(handle);
}

// Keeps the current line valid for CurveLineFits: y stays in the box and the points cannot pass
// each other. With x2 at 100, the first point gets no further right than 99.
void MoveCurvePoint(int page, int which, int x, int y) {
    GammaPageState& s = gGammaPages[page];
    const CurveBox& b = s.box;
    CurveLine& l = s.lines[Clamp(s.settings.nChannel, 0, kChannelCount - 1)];
    y = Clamp(y, b.top, b.bottom);
    if (which == 1) {
        l.x1 = Clamp(x, b.left, l.x2 - 1);
        l.y1 = y;
    } else if (which == 2) {
        l.x2 = Clamp(x, l.x1 + 1, b.right);
        l.y2 = y;
    }
}

void MoveCurveLine(int page) {
    GammaPageState& s = gGammaPages[page];
    for (int c = 0; c < 3; ++c) s.lines[c] = s.lines[CHANNEL_RGB];
}

void ResetCurveLines(int page, HWND dialog) {
    GammaPageState& s = gGammaPages[page];
    const int channel = Clamp(s.settings.nChannel, 0, kChannelCount - 1);
    // Recorded before the line is replaced, since the undo node needs the old corners.
    RecordCurveChange(page, s.lines[channel], channel, UNDO_RESET);
    CurveLine line;
    DefaultCurveLine(s.box, &line);
    SetChannelLine(page, channel, line);
    if (s.settings.nOn) WritePagePalette(page);
    Redraw(page, dialog);
}

namespace {
double Slope(const CurveLine& l) {
    // The difference is y1 - y2 because y grows downward, so a rising line has a positive slope. A
    // line without width counts as flat, which avoids dividing by zero.
    return l.x2 > l.x1 ? double(l.y1 - l.y2) / double(l.x2 - l.x1) : 0.0;
}
} // namespace

// Each step i fills the entry pair 2i and 2i + 1. On the default line, with y1 at the bottom and
// slope 1, f is 2i and the ramp is the identity up to the maximum. Raising the first point by 10
// pixels makes f 20 at i = 0, so entries 0 and 1 become 20 and 21. x1 and x2 enter only through
// the slope.
void CurvePrimaryRamp(const CurveLine lines[3], int bottom, int maximum, PaletteRgb* out) {
    for (int c = 0; c < 3; ++c) {
        const double s = Slope(lines[c]);
        for (int i = 0; i < kPrimaryEntries / 2; ++i) {
            const int f = (bottom + int(std::trunc(i * s)) - lines[c].y1) * 2;
            int even = f, odd = f + 1;
            // A falling line can take f below zero; the pair then stays at the bottom as 0 and 1.
            if (f < 0)
                even = 0, odd = 1;
            else if (f > maximum)
                even = odd = maximum;
            out[2 * i][c] = uint8_t(even);
            out[2 * i + 1][c] = uint8_t(std::min(odd, maximum));
        }
    }
}

void CurveSecondaryRamp(const CurveLine lines[3], int bottom, int maximum, PaletteRgb* out) {
    for (int c = 0; c < 3; ++c) {
        const double s = Slope(lines[c]);
        for (int k = 0; k < kSecondaryEntries; ++k) {
            // Each entry covers four steps along the line. On the default line k = 5 gives 1 + (4
            // x 5) x 2 = 41, the k / 4 term filling in between the multiples of 8.
            const int v = k / 4 + (bottom + int(std::trunc(4 * k * s)) - lines[c].y1) * 2;
            out[k][c] = uint8_t(Clamp(v, 0, maximum));
        }
    }
}

void WriteCurvePrimary(int page) {
    GammaPageState& s = gGammaPages[page];
    if (!Deep()) return;
    CurvePrimaryRamp(s.lines, s.box.bottom, s.nDacMax, s.palette);
    WritePrimaryPalette(s.palette);
    s.bBaseHeld = 1;
}

void WriteCurveSecondary(int page) {
    GammaPageState& s = gGammaPages[page];
    if (!Deep()) return;
    CurveSecondaryRamp(s.lines, s.box.bottom, s.nDacMax, s.palette);
    WriteSecondaryPalette(s.palette);
    s.bBaseHeld = 1;
}

// ---- the page ----

void InitGammaPage(int page, HWND dialog) {
    GammaPageState& s = gGammaPages[page];
    CheckRadioButton(dialog, ID_ON, ID_OFF, s.settings.nOn ? ID_ON : ID_OFF);
    CheckRadioButton(dialog, ID_BRIGHTNESS, ID_CONTRAST,
                     s.settings.nAdjustment ? ID_CONTRAST : ID_BRIGHTNESS);
    CheckRadioButton(dialog, ID_CURVE_ON, ID_CURVE_OFF, s.settings.nCurveMode ? ID_CURVE_ON : ID_CURVE_OFF);
    // Emptied first, because this function runs again on activation and reset and would otherwise
    // list the channels twice. The names go in by channel number, as Command takes the list
    // position for the channel.
    SendDlgItemMessageA(dialog, ID_CHANNEL_LIST, CB_RESETCONTENT, 0, 0);
    for (int c = 0; c < kChannelCount; ++c) {
        char name[kLabelSize];
        LoadStringA(gModuleInstance, kFirstChannelString + UINT(c), name, sizeof name);
        SendDlgItemMessageA(dialog, ID_CHANNEL_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendDlgItemMessageA(dialog, ID_CHANNEL_LIST, CB_SETCURSEL, WPARAM(s.settings.nChannel), 0);
    // The range is set before ShowLevel places the thumb, so that a level outside the bar's former
    // range is accepted.
    SetScrollRange(GetDlgItem(dialog, ID_LEVEL_BAR), SB_CTL, kLevelMin, kLevelMax, TRUE);
    ShowLevel(page, dialog);
    EnableGammaControls(page, dialog);
    RecomputeGammaPage(page);
    InvalidateRect(dialog, nullptr, FALSE);
}

void EnableGammaControls(int page, HWND dialog) {
    const GammaSettings& s = gGammaPages[page].settings;
    const bool on = s.nOn != 0;
    // DisableGammaPage turns these off too, so they are enabled again here whatever the settings
    // say. The switch must stay usable while the page is off.
    EnableWindow(GetDlgItem(dialog, ID_ON), TRUE);
    EnableWindow(GetDlgItem(dialog, ID_OFF), TRUE);
    EnableWindow(GetDlgItem(dialog, ID_PROBE), TRUE);
    EnableList(dialog, kSharedControls, int(std::size(kSharedControls)), on);
    // Levels and curves exclude each other: curve mode leaves only the curve buttons usable, the
    // other mode only the level controls.
    EnableList(dialog, kLevelControls, int(std::size(kLevelControls)), on && !s.nCurveMode);
    EnableList(dialog, kCurveControls, int(std::size(kCurveControls)), on && s.nCurveMode);
}

void DisableGammaPage(HWND dialog) {
    EnableList(dialog, kEveryControl, int(std::size(kEveryControl)), false);
}

// At 8 bits per pixel or less the warning box comes up at each activation and each display change,
// not just the first.
void UpdateGammaEnable(int page, HWND dialog) {
    if (Deep()) {
        EnableGammaControls(page, dialog);
        return;
    }
    DisableGammaPage(dialog);
    WarnLowDepth(page, dialog);
}

void WarnLowDepth(int page, HWND dialog) {
    char text[kLabelSize], caption[kLabelSize];
    LoadStringA(gModuleInstance, kLowDepthString, text, sizeof text);
    LoadStringA(gModuleInstance, kPages[page].caption, caption, sizeof caption);
    MessageBoxA(dialog, text, caption, MB_OK | MB_ICONERROR);
}

void FocusGammaControl(HWND dialog, int control) {
    SetFocus(GetDlgItem(dialog, control));
}

void SnapshotGammaState(int page) {
    GammaPageState& s = gGammaPages[page];
    s.snapshot = s.settings;
    std::memcpy(s.snapshotLines, s.lines, sizeof s.lines);
}

void ReloadGammaPage(int page, HWND dialog) {
    // A page that never loaded has no edits to discard.
    if (!Deep() || !gGammaPages[page].bLoaded) return;
    LoadPageSettings(page);
    InitGammaPage(page, dialog);
}

// Off selects no palette; on writes the page's palette and selects its kind.
void RecomputeGammaPage(int page) {
    GammaPageState& s = gGammaPages[page];
    if (!Deep()) return;
    // Written before the selection below, so the palette already holds the new values when it is
    // selected.
    if (s.settings.nOn) WritePagePalette(page);
    SetPaletteSelect(kPages[page].kind, s.settings.nOn ? s.settings.nPaletteKind : PALETTE_NONE);
}

void SetGammaPageLabels(HWND dialog) {
    SetSharedLabels(dialog);
    SetLabel(dialog, ID_PROBE, 555);
    SetLabel(dialog, ID_PROBE_GROUP, 579);
    SetLabel(dialog, ID_PROBE_COLOUR, 556);
    SetLabel(dialog, ID_CURSOR_POSITION, 606);
    // The colon is added here because the same three strings, without it, fill the channel list.
    SetLabel(dialog, ID_RED_LABEL, 557, ":");
    SetLabel(dialog, ID_GREEN_LABEL, 558, ":");
    SetLabel(dialog, ID_BLUE_LABEL, 559, ":");
}

void SetChromaPageLabels(HWND dialog) {
    SetSharedLabels(dialog);
}

// ---- the change history ----

UndoNode* CreateUndoNode(int page) {
    // Nodes come from the array in the page state, not from the heap. The caller holds the node
    // until it pushes it on a list or returns it with FreeUndoNode.
    GammaPageState& s = gGammaPages[page];
    UndoNode* node = s.freeNodes;
    if (!node) {
        Box("Exhausted memory.");
        return nullptr;
    }
    s.freeNodes = node->next;
    *node = UndoNode{};
    return node;
}

// The node must already be off its list, since its links are overwritten to chain it to the free
// ones. Null is ignored.
void FreeUndoNode(int page, UndoNode* node) {
    if (!node) return;
    GammaPageState& s = gGammaPages[page];
    node->prev = nullptr;
    node->next = s.freeNodes;
    s.freeNodes = node;
}

void PushUndo(int page, UndoList* list, UndoNode* node) {
    if (!node) {
        Box("Attempted to push a nonexistent node.");
        return;
    }
    node->next = nullptr;
    node->prev = list->newest;
    if (list->newest) list->newest->next = node;
    list->newest = node;
    if (!list->oldest) list->oldest = node;
    // A full list drops its oldest entry. The new node has left the pool before the old one
    // returns, so kUndoPoolSize must be larger than kMaxUndoNodes.
    if (++list->count > kMaxUndoNodes) FreeUndoNode(page, TakeOldestUndo(list));
}

UndoNode* TakeOldestUndo(UndoList* list) {
    UndoNode* node = list->oldest;
    if (!node) {
        Box("Empty queue");
        return nullptr;
    }
    list->oldest = node->next;
    // Taking the last node has to clear both ends; otherwise newest would keep pointing to a node
    // that is no longer on the list.
    if (list->oldest)
        list->oldest->prev = nullptr;
    else
        list->newest = nullptr;
    --list->count;
    node->next = node->prev = nullptr;
    return node;
}

UndoNode* TakeNewestUndo(UndoList* list) {
    UndoNode* node = list->newest;
    if (!node) {
        Box("Empty queue");
        return nullptr;
    }
    list->newest = node->prev;
    if (list->newest)
        list->newest->next = nullptr;
    else
        list->oldest = nullptr;
    --list->count;
    node->next = node->prev = nullptr;
    return node;
}

void InitUndoList(int page) {
    GammaPageState& s = gGammaPages[page];
    s.undo = s.redo = UndoList{};
    // The chain is dropped before it is rebuilt: the nodes already on it would otherwise be linked
    // in twice and form a loop. Nodes still held by the two lists are reclaimed as well, because
    // the loop covers the whole pool.
    s.freeNodes = nullptr;
    for (int i = kUndoPoolSize; i-- > 0;) FreeUndoNode(page, &s.pool[i]);
}

void RecordCurveChange(int page, const CurveLine& before, int channel, int kind) {
    GammaPageState& s = gGammaPages[page];
    // No free node and two empty lists mean that the pool was never linked up, so it is done now.
    if (!s.freeNodes && !s.undo.count && !s.redo.count) InitUndoList(page);
    // A new change ends what could be redone, and this returns those nodes to the pool before one
    // is needed.
    ClearList(page, &s.redo);
    UndoNode* node = CreateUndoNode(page);
    if (!node) return;
    node->x1 = before.x1, node->y1 = before.y1, node->x2 = before.x2, node->y2 = before.y2;
    node->nChannel = channel;
    node->nKind = kind;
    PushUndo(page, &s.undo, node);
}

void UndoCurveChange(int page, HWND dialog) {
    TakeBack(page, dialog, &gGammaPages[page].undo, &gGammaPages[page].redo);
}

void RedoCurveChange(int page, HWND dialog) {
    TakeBack(page, dialog, &gGammaPages[page].redo, &gGammaPages[page].undo);
}

// ---- palette maths ----

int ContrastIndex(int level, int index, int size) {
    // Stretches or shrinks the distance from the middle. With size 256, level 0 returns the index
    // itself, level -50 turns 192 into 128 + 32 = 160, and level 50 turns 255 into 318. The result
    // may thus lie outside the table, which BuildRamp handles.
    const int half = size / 2;
    return half + int(std::trunc((level + 100) * 0.01 * (index - half)));
}

int RoundToNearest(double value) {
    // NaN is the one value unequal to itself and becomes 0. Halves round away from zero, 2.5 to 3
    // and -2.5 to -3, and values beyond the int range stop at its ends, since converting them
    // would be undefined.
    if (!(value == value)) return 0;
    const double r = value >= 0 ? std::floor(value + 0.5) : -std::floor(-value + 0.5);
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483648.0) return -2147483647 - 1;
    return int(r);
}

namespace {
constexpr double kLevelScale = 0.17578125;
constexpr double kCurveSpread = 0.0012302960399846214;

double Power(double value, int maximum, double k) {
    // A zero value or maximum gives 0 without calling pow, which avoids a division by zero and the
    // infinity of zero raised to a negative power.
    return maximum > 0 && value > 0 ? std::pow(value / maximum, k) : 0.0;
}
} // namespace

// For levels above zero. The type picks how the added amount d spreads over the values. Type 1
// adds most to dark ones: level 20, value 55 and maximum 255 give 200 x 20 x 0.075 x 0.17578125 =
// 52.7, so 108. The default bends by a power: level 1 has k = 0.865 and turns 128 into 140.
int BrightenValue(int type, int level, int value, int maximum) {
    const double v = value;
    double d;
    switch (type) {
    case 1:
        d = (maximum - v) * level * 0.075 * kLevelScale;
        break;
    case 2:
        // A parabola that reaches 20 at 127.5 and falls to zero at 0 and 255, so the middle values
        // move most and the ends stay.
        d = (20 - (v - 127.5) * (v - 127.5) * kCurveSpread) * (level + 3) * 0.25 * kLevelScale;
        break;
    case 3:
        d = (std::log(256.0) - std::log(v + 1)) * level * 0.703125;
        break;
    default: {
        const double k = (65 - level) * (1.0 / 13) * kLevelScale;
        d = maximum * Power(v, maximum, k) - v;
        break;
    }
    }
    const int result = uint8_t(unsigned(value + RoundToNearest(d)) & 0xFF);
    return result > maximum ? maximum : result;
}

// The counterpart for levels below zero, where d is zero or negative in each branch and no cap at
// the maximum follows. Type 1 cuts in proportion to the value: level -20 takes 53 from 200 and
// leaves 147. The default branch turns 128 into 126 at level -1 with maximum 255.
int DarkenValue(int type, int level, int value, int maximum) {
    const double v = value;
    double d;
    switch (type) {
    case 1:
        d = v * level * 0.075 * kLevelScale;
        break;
    case 2:
        d = (20 - (v - 127.5) * (v - 127.5) * kCurveSpread) * (level - 3) * 0.25 * kLevelScale;
        break;
    case 3:
        d = (std::log(256.0) - std::log(256 - v)) * level * 0.703125;
        break;
    default: {
        const double k = (1 - level) * (1.0 / 13) * kLevelScale;
        d = v * Power(v, maximum, k) - v;
        break;
    }
    }
    return uint8_t(unsigned(value + RoundToNearest(d)) & 0xFF);
}

namespace {
void BuildRamp(const ChannelLevels& levels, const PaletteRgb* base, int maximum, int type, int size,
               PaletteRgb* out) {
    for (int i = 0; i < size; ++i)
        for (int c = 0; c < 3; ++c) {
            // Contrast chooses which base entry is read and brightness then alters its value. At
            // contrast 50 and size 256, entry 192 reads base[224], while entry 0 maps to -64 and
            // becomes 0, and entry 255 maps to 318 and becomes the maximum; brightness does not
            // touch those two. As entries are read out of step with the writing, base and out must
            // be separate arrays.
            const int j = ContrastIndex(levels.anContrast[c], i, size);
            int value;
            if (j < 0) {
                value = 0;
            } else if (j >= size) {
                value = maximum;
            } else {
                const int v = base[j][c];
                const int b = levels.anBright[c];
                value = b > 0   ? BrightenValue(type, b, v, maximum)
                        : b < 0 ? DarkenValue(type, b, v, maximum)
                                : v;
            }
            out[i][c] = uint8_t(value);
        }
}
} // namespace

void BuildPrimaryRamp(const ChannelLevels& levels, const PaletteRgb* base, int maximum, int type,
                      PaletteRgb* out) {
    BuildRamp(levels, base, maximum, type, kPrimaryEntries, out);
}

void BuildSecondaryRamp(const ChannelLevels& levels, const PaletteRgb* base, int maximum, int type,
                        PaletteRgb* out) {
    BuildRamp(levels, base, maximum, type, kSecondaryEntries, out);
}

void IntToText(int32_t value, char* out, int outSize) {
    if (out && outSize > 0) std::snprintf(out, size_t(outSize), "%d", value);
}

// Reads an optional minus sign and the digits after it, and stops at the first other character:
// "12abc" is 12 and "abc" is 0. Null is 0 as well.
int32_t ParseSignedDecimal(const char* text) {
    if (!text) return 0;
    const bool negative = *text == '-';
    if (negative) ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Held at 2^31 after each digit, so a text of any length cannot overflow the sum. That is
        // just enough to tell the limits apart: "-2147483648" stays exact, while the same digits
        // without the sign stop at INT32_MAX.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) return value >= 2147483648LL ? INT32_MIN : int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// Windows passes no page index to a dialog procedure, so each page has an entry point of its own
// that supplies it.
INT_PTR GammaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return PageProc(kGammaPage, dialog, message, wParam, lParam);
}

INT_PTR ChromaPageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return PageProc(kChromaPage, dialog, message, wParam, lParam);
}
