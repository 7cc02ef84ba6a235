/*
 * Runs the property page that shifts the picture on the screen and picks the refresh rate. The
 * arrow buttons change the CRTC registers at once, while gCrtc keeps the values to go back to,
 * taken when the page becomes active. Apply stores the moved registers and the chosen rate through
 * the driver settings; Cancel puts back the override switch, a capped rate and the registers, as
 * the flags in gScreenControl direct. Stored values are filed under names made for the current
 * mode, so the display mode is queried before the page looks them up.
 */
#include "controlpanel/screenpage.h"

#include <cstdio>

#include "controlpanel/bitmaps.h"
#include "controlpanel/displaymode.h"
#include "controlpanel/escape.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/settings.h"
#include "platform/vga.h"

// Filled from the stored text or from the chip; RestoreCrtcRegisters writes it to the ports and
// WriteCentering to the settings.
CrtcSnapshot gCrtc;
ScreenControlState gScreenControl;

namespace {

// These ids must match the items of template 102 in the resources.
enum ScreenControl {
    ID_CENTERING_GROUP = 1067,
    ID_REFRESH_GROUP = 1068,
    ID_RATE_LIST = 1011,
    ID_RESOLUTION = 1019,
    ID_UP = 1014,
    ID_DOWN = 1015,
    ID_RESET = 1016,
    ID_RIGHT = 1017,
    ID_LEFT = 1018,
    ID_OVERRIDE = 1111,
};

constexpr UINT kCenteringString = 540, kRefreshString = 541, kOverrideString = 597;
constexpr UINT kResolutionString = 608;
constexpr UINT kNewRateString = 510, kRateSetString = 511, kNotRecommendedString = 604;
constexpr UINT kCaptionString = 537;
constexpr int kLabelSize = 80;
constexpr int kResolutionLabelSize = 22; // 21 characters
constexpr int kBoxTextSize = 200;
constexpr int kWarningTextSize = 300;
constexpr uint16_t kModeArgument = 8;
constexpr COLORREF kButtonKey = 0xC0C0C0;
constexpr DWORD kBeepHertz = 440, kBeepMilliseconds = 100;

constexpr unsigned short kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
constexpr int kProtectBit = 0x80; // of register 11: registers 00-07 take no writes

struct ButtonPictures {
    int control;
    int pressed, released;
};
constexpr ButtonPictures kButtons[] = {
    {ID_UP, 159, 161}, {ID_DOWN, 152, 154}, {ID_RESET, 164, 166}, {ID_RIGHT, 156, 158}, {ID_LEFT, 151, 155},
};

int ReadCrtc(int index) {
    outp(kCrtcIndex, index);
    return inp(kCrtcData) & 0xFF;
}

void WriteCrtc(int index, int value) {
    outp(kCrtcIndex, index);
    outp(kCrtcData, value & 0xFF);
}

void Unprotect() {
    WriteCrtc(0x11, ReadCrtc(0x11) & ~kProtectBit);
}

// Centering is filed under FormatModeRateName, the refresh rate and the override under
// FormatModeName. Reading, writing and blanking a value must use the same one, or they miss each
// other.
void CenteringName(char* out, int size) {
    FormatModeRateName(out, size);
}

// ParseStoredCentering expects this order: registers 04, 05, 07, 10, 11, as in "55,81,1f,9c,8e".
// The masks hold each field to two digits.
void WriteCentering() {
    char name[64], text[32];
    CenteringName(name, sizeof name);
    std::snprintf(text, sizeof text, "%02x,%02x,%02x,%02x,%02x", unsigned(gCrtc.nHorzRetraceStart & 0xFF),
                  unsigned(gCrtc.nHorzRetraceEnd & 0xFF), unsigned(gCrtc.nOverflow & 0xFF),
                  unsigned(gCrtc.nVertRetraceStart & 0xFF), unsigned(gCrtc.nVertRetraceEnd & 0xFF));
    WriteDriverValue(CRTC_REGISTERS, name, text);
}

void ShowResolution(HWND dialog) {
    char label[kResolutionLabelSize], text[kLabelSize];
    LoadStringA(gModuleInstance, kResolutionString, label, sizeof label);
    std::snprintf(text, sizeof text, "%s %d x %d", label, gDisplayMode.nWidth, gDisplayMode.nHeight);
    SetDlgItemTextA(dialog, ID_RESOLUTION, text);
}

// Keeps the setting for Cancel to write back. It runs again after a display change, because the
// name then stands for another mode.
void ReadOverrideAtOpen(HWND dialog) {
    char name[64];
    FormatModeName(name, sizeof name);
    gScreenControl.bOverrideAtOpen = ReadDriverInt(OVERRIDE_REFRESH_RATES, name);
    CheckDlgButton(dialog, ID_OVERRIDE, gScreenControl.bOverrideAtOpen ? BST_CHECKED : BST_UNCHECKED);
}

void WriteOverride(int on) {
    char name[64];
    FormatModeName(name, sizeof name);
    WriteDriverValue(OVERRIDE_REFRESH_RATES, name, on ? "1" : "");
}

// textSize must not exceed kWarningTextSize, the size of the buffer behind it.
int Box(HWND dialog, UINT textId, int textSize, UINT type) {
    char text[kWarningTextSize], caption[kBoxTextSize];
    LoadStringA(gModuleInstance, textId, text, textSize);
    LoadStringA(gModuleInstance, kCaptionString, caption, sizeof caption);
    return MessageBoxA(dialog, text, caption, type | MB_ICONINFORMATION);
}

LRESULT List(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, ID_RATE_LIST, message, wParam, lParam);
}

// One step of a button: at the limit only a beep; otherwise the nudge, and the opposite counter
// gives one back.
void Step(int* steps, int* opposite, void (*nudge)(int), int towards) {
    // The two counters mirror each other, so the limit is a distance from the start and not a
    // number of clicks: after three steps up the down counter is -3, and three extra steps down
    // are allowed.
    if (*steps >= kMaxCenteringSteps) {
        Beep(kBeepHertz, kBeepMilliseconds);
        return;
    }
    nudge(towards);
    ++*steps;
    --*opposite;
    gScreenControl.bCenteringUnchanged = 0;
}

// The stored value is blanked before the driver is called. With the unchanged flag set, a
// following Apply does not store the registers again.
void ResetCentering() {
    ResetStoredCentering();
    ApplyDriverCentering();
    ScreenControlState& s = gScreenControl;
    s.bCenteringUnchanged = 1;
    s.nUpSteps = s.nDownSteps = s.nLeftSteps = s.nRightSteps = 0;
}

int Command(HWND dialog, WPARAM command) {
    ScreenControlState& s = gScreenControl;
    // Compares the whole wParam, notification code included. A button click has code 0, so it
    // equals the bare id; other notifications fall to the default.
    switch (command) {
    case ID_UP:
        Step(&s.nUpSteps, &s.nDownSteps, NudgeVerticalRetrace, 1);
        return 1;
    case ID_DOWN:
        Step(&s.nDownSteps, &s.nUpSteps, NudgeVerticalRetrace, 0);
        return 1;
    case ID_LEFT:
        Step(&s.nLeftSteps, &s.nRightSteps, NudgeHorizontalRetrace, 1);
        return 1;
    case ID_RIGHT:
        Step(&s.nRightSteps, &s.nLeftSteps, NudgeHorizontalRetrace, 0);
        return 1;
    case ID_RESET:
        ResetCentering();
        return 1;
    case ID_OVERRIDE:
        // The driver answers the list for the new setting at once.
        WriteOverride(IsDlgButtonChecked(dialog, ID_OVERRIDE) == BST_CHECKED);
        // The combo is filled from gRefreshRates, so the query has to come between the write and
        // the fill.
        QueryRefreshRates();
        FillRefreshCombo(dialog);
        return 1;
    default:
        return 0;
    }
}

void DrawButton(HWND dialog, const DRAWITEMSTRUCT* item) {
    for (const ButtonPictures& b : kButtons) {
        if (int(item->CtlID) != b.control) continue;
        // The DC belongs to the dialog, not to the button as item->hDC would, and each return
        // after this point has to release it.
        HDC dc = GetDC(dialog);
        if (!dc) return;
        int picture = item->itemState & ODS_SELECTED ? b.pressed : b.released;
        FillBitmapArea(dialog, dc, picture, b.control, GetSysColor(COLOR_BTNFACE));
        DrawBitmapKeyed(dialog, dc, picture, b.control, kButtonKey);
        ReleaseDC(dialog, dc);
        return;
    }
}

void Cancel() {
    ScreenControlState& s = gScreenControl;
    WriteOverride(s.bOverrideAtOpen != 0);
    if (s.bRefreshCapped) {
        WriteCurrentRefreshRate(s.nRefreshBeforeCap);
        ApplyDriverMode(kModeArgument);
    }
    if (s.bCenteringUnchanged && !s.bNoStoredDeleted) {
        // RewriteStoredCentering writes only while this flag is 0, so it is cleared first. Setting
        // the other flag keeps a second Cancel from writing again.
        s.bCenteringUnchanged = 0;
        s.bNoStoredDeleted = 1;
        RewriteStoredCentering();
    }
    // After a mode change the snapshot holds another mode's timings and must not reach the chip.
    if (!s.bModeChanged) RestoreCrtcRegisters();
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    // Expects a character that passed IsHexDigit. The OR folds case: 'B' becomes 'b', which gives
    // 1 + 10 = 11.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    return p;
}

} // namespace

void SetScreenControlLabels(HWND dialog) {
    const struct {
        int control;
        UINT string;
    } kLabels[] = {{ID_CENTERING_GROUP, kCenteringString},
                   {ID_REFRESH_GROUP, kRefreshString},
                   {ID_OVERRIDE, kOverrideString}};
    char label[kLabelSize];
    for (const auto& l : kLabels) {
        LoadStringA(gModuleInstance, l.string, label, sizeof label);
        SetDlgItemTextA(dialog, l.control, label);
    }
}

// Changes the setting only; the callers use ApplyDriverMode to put it into force.
void WriteCurrentRefreshRate(int32_t rate) {
    char name[64], text[16];
    FormatModeName(name, sizeof name);
    std::snprintf(text, sizeof text, "%d", rate);
    WriteDriverValue(CURRENT_REFRESH_RATES, name, text);
}

int32_t ReadCurrentRefreshRate() {
    char name[64];
    FormatModeName(name, sizeof name);
    return ReadDriverInt(CURRENT_REFRESH_RATES, name);
}

// Each item carries its rate as item data, so a selection is read back as a number and not from
// its text. The cap below takes the last rate added as the highest, so the rates must come in
// ascending order and the combo must not sort.
void FillRefreshCombo(HWND dialog) {
    List(dialog, CB_RESETCONTENT);
    int listed = 0;
    int32_t last = 0;
    for (int i = 0; i < kRefreshRateCount && gRefreshRates.anRates[i] != kRefreshListEnd; ++i) {
        const int32_t rate = gRefreshRates.anRates[i];
        char text[16];
        if (rate == kRefreshInterlaced)
            std::snprintf(text, sizeof text, "Interlaced");
        else
            std::snprintf(text, sizeof text, "%u hz", unsigned(rate));
        LRESULT at = List(dialog, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // Covers both combo box errors, CB_ERR (-1) and CB_ERRSPACE (-2).
        if (at < 0) break;
        List(dialog, CB_SETITEMDATA, WPARAM(at), LPARAM(rate));
        if (rate == gnCurrentRefresh) List(dialog, CB_SETCURSEL, WPARAM(at));
        ++listed;
        last = rate;
    }
    // A rate above every one offered now: the driver drops to the highest at once.
    if (listed > 0 && gnCurrentRefresh > last) {
        // With 60, 72 and 75 offered and 85 current, 85 is kept for Cancel, item 2 is selected and
        // 75 is written.
        gScreenControl.nRefreshBeforeCap = gnCurrentRefresh;
        gScreenControl.bRefreshCapped = 1;
        List(dialog, CB_SETCURSEL, WPARAM(listed - 1));
        WriteCurrentRefreshRate(last);
        ApplyDriverMode(kModeArgument);
    }
}

// The new rate is stored before the user is asked, so each refusal has to write the old one back.
// A second refusal, after the driver has switched, must also call the driver again. Without a
// selection nothing is written.
void ApplyRefreshRate(HWND dialog) {
    const int32_t stored = ReadCurrentRefreshRate();
    LRESULT selected = List(dialog, CB_GETCURSEL);
    const int32_t chosen = selected >= 0 ? int32_t(List(dialog, CB_GETITEMDATA, WPARAM(selected))) : stored;
    if (selected >= 0 && chosen != stored) {
        WriteCurrentRefreshRate(chosen);
        // The MB_OK box cannot answer IDCANCEL, so only the override warning can stop the change
        // at this point.
        int answer = IsDlgButtonChecked(dialog, ID_OVERRIDE) == BST_CHECKED
                         ? Box(dialog, kNotRecommendedString, kWarningTextSize, MB_OKCANCEL)
                         : Box(dialog, kNewRateString, kBoxTextSize, MB_OK);
        if (answer == IDCANCEL) {
            WriteCurrentRefreshRate(stored);
        } else {
            ApplyDriverMode(kModeArgument);
            if (Box(dialog, kRateSetString, kBoxTextSize, MB_OKCANCEL) == IDCANCEL) {
                LRESULT count = List(dialog, CB_GETCOUNT);
                // Stays -1 when the stored rate is not in the list, and CB_SETCURSEL with -1
                // clears the selection.
                LRESULT back = -1;
                for (LRESULT i = 0; i < count && back < 0; ++i)
                    if (List(dialog, CB_GETITEMDATA, WPARAM(i)) == stored) back = i;
                List(dialog, CB_SETCURSEL, WPARAM(back));
                WriteCurrentRefreshRate(stored);
                ApplyDriverMode(kModeArgument);
            }
        }
    }
    QueryDisplayMode();
}

void SaveCrtcRegisters() {
    gCrtc.nHorzRetraceStart = ReadCrtc(0x04);
    gCrtc.nHorzRetraceEnd = ReadCrtc(0x05);
    gCrtc.nVertRetraceStart = ReadCrtc(0x10);
    gCrtc.nOverflow = ReadCrtc(0x07);
    gCrtc.nVertRetraceEnd = ReadCrtc(0x11);
}

// With register 11's protection set the writes to 04, 05 and 07 would be lost; the saved value of
// 11, written last, brings the protection back as it was.
void RestoreCrtcRegisters() {
    Unprotect();
    WriteCrtc(0x04, gCrtc.nHorzRetraceStart);
    WriteCrtc(0x05, gCrtc.nHorzRetraceEnd);
    WriteCrtc(0x10, gCrtc.nVertRetraceStart);
    WriteCrtc(0x07, gCrtc.nOverflow);
    WriteCrtc(0x11, gCrtc.nVertRetraceEnd);
}

// The start is 10 bits: register 10, then 07 bit 2 (bit 8) and 07 bit 7 (bit 9). Register 07 is
// written once before the protection comes off and twice after, so a locked chip still follows.
void NudgeVerticalRetrace(int up) {
    const int low = ReadCrtc(0x10), overflow = ReadCrtc(0x07), end = ReadCrtc(0x11);
    int start = low | ((overflow >> 2) & 1) << 8 | ((overflow >> 7) & 1) << 9;
    // Register 11 holds only the low four bits of the end, so the pulse length is known modulo 16
    // and is carried over to the new start.
    const int width = (end - start) & 0x0F;
    // Wraps within 10 bits. Going up from 0xFF with end 0x81, the width is 2 and the start becomes
    // 0x100: register 10 gets 0x00, bit 8 goes to register 07, and register 11 gets 0x02.
    start = (start + (up ? 1 : -1)) & 0x3FF;
    const int bit8 = (start >> 8) & 1, bit9 = (start >> 9) & 1;
    WriteCrtc(0x10, start & 0xFF);
    WriteCrtc(0x07, (overflow & 0x7B) | bit8 << 2 | bit9 << 7);
    // This write also takes the protection off, so the two writes to 07 after it take effect.
    WriteCrtc(0x11, (end & 0xF0 & ~kProtectBit) | ((start + width) & 0x0F));
    WriteCrtc(0x07, (ReadCrtc(0x07) & ~0x04) | bit8 << 2);
    WriteCrtc(0x07, (ReadCrtc(0x07) & ~0x80) | bit9 << 7);
}

// Registers 04 and 05 are protected by register 11 bit 7 like the vertical ones: it comes off first.
void NudgeHorizontalRetrace(int left) {
    Unprotect();
    const int end = ReadCrtc(0x05), start = ReadCrtc(0x04);
    // The end field has five bits. Start 0x55 with end 0x81 gives a width of 12; one step left
    // makes them 0x56 and 0x82.
    const int width = (end - start) & 0x1F;
    WriteCrtc(0x04, (start + (left ? 1 : -1)) & 0xFF);
    // Read back so that the end follows the start the chip really took.
    const int moved = ReadCrtc(0x04);
    WriteCrtc(0x05, (end & 0xE0) | ((moved + width) & 0x1F));
}

// Wants exactly five hex values of at most 0xFF, with one character that is neither blank nor hex
// digit between them and blanks allowed around. "55 81" fails, since blanks alone do not separate.
int ParseStoredCentering(const char* text, CrtcSnapshot* out) {
    if (!text) return 0;
    int values[5];
    const char* p = text;
    for (int i = 0; i < 5; ++i) {
        p = SkipBlanks(p);
        if (i > 0) {
            // The test for the terminator also keeps p + 1 inside the string.
            if (!*p || IsHexDigit(*p)) return 0;
            p = SkipBlanks(p + 1);
        }
        if (!IsHexDigit(*p)) return 0;
        int value = 0;
        for (; IsHexDigit(*p); ++p) {
            value = value * 16 + HexValue(*p);
            // Checked at each digit, so a long run of digits cannot overflow the int.
            if (value > 0xFF) return 0;
        }
        values[i] = value;
    }
    if (*SkipBlanks(p)) return 0;
    // out is written only after the whole text has passed, so a failed parse leaves the caller's
    // values alone.
    out->nHorzRetraceStart = values[0];
    out->nHorzRetraceEnd = values[1];
    out->nOverflow = values[2];
    out->nVertRetraceStart = values[3];
    out->nVertRetraceEnd = values[4];
    return 1;
}

// What Cancel will write to the ports: the stored value when it is one, else the chip as it is.
void LoadStoredCentering() {
    char name[64], text[kRegTextSize];
    CenteringName(name, sizeof name);
    ReadDriverValue(CRTC_REGISTERS, name, text);
    if (!text[0] || !ParseStoredCentering(text, &gCrtc)) SaveCrtcRegisters();
}

// The nudges went straight to the chip, so the values to store are read from there.
void StoreCentering() {
    if (gScreenControl.bCenteringUnchanged) return;
    SaveCrtcRegisters();
    WriteCentering();
}

// Records for Cancel whether there was something to lose: 0 when a stored value was blanked, 1
// when none existed.
void ResetStoredCentering() {
    char name[64], text[kRegTextSize];
    CenteringName(name, sizeof name);
    ReadDriverValue(CRTC_REGISTERS, name, text);
    if (text[0]) {
        WriteDriverValue(CRTC_REGISTERS, name, "");
        gScreenControl.bNoStoredDeleted = 0;
    } else {
        gScreenControl.bNoStoredDeleted = 1;
    }
}

void RewriteStoredCentering() {
    if (!gScreenControl.bCenteringUnchanged) WriteCentering();
}

// Opening fills the controls, activation takes the snapshot, and then Apply or Cancel settles what
// the buttons did in between.
INT_PTR ScreenControlProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // A cap of an earlier sheet is not this one's to undo; filling the list may set it again.
        gScreenControl.bRefreshCapped = 0;
        ReadOverrideAtOpen(dialog);
        SetScreenControlLabels(dialog);
        FillRefreshCombo(dialog);
        gPageWindows[PAGE_SCREEN] = dialog;
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return FALSE;
        switch (header->code) {
        case PSN_SETACTIVE:
            SendMessageA(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
            gScreenControl.bCenteringUnchanged = 1;
            // Comes before the two calls below: the label shows gDisplayMode, and the stored
            // centering is looked up by the current mode's name.
            QueryDisplayMode();
            ShowResolution(dialog);
            LoadStoredCentering();
            gnActivePageKind = PAGE_SCREEN;
            return TRUE;
        case PSN_APPLY:
            SendMessageA(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
            // Must precede ApplyRefreshRate, which can make the driver set the mode again and so
            // change the registers to be stored.
            StoreCentering();
            ApplyRefreshRate(dialog);
            ApplyDriverCentering();
            // The rate in force now is the one applied: a later Cancel has no cap to undo.
            gScreenControl.bRefreshCapped = 0;
            return TRUE;
        case PSN_RESET:
            Cancel();
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_DISPLAYCHANGE:
        FillRefreshCombo(dialog);
        ShowResolution(dialog);
        ReadOverrideAtOpen(dialog);
        // From here on Cancel leaves the CRTC registers alone.
        gScreenControl.bModeChanged = 1;
        return TRUE;
    case WM_COMMAND:
        return Command(dialog, wParam) ? TRUE : FALSE;
    case WM_DRAWITEM:
        if (lParam) DrawButton(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // The empty pair validates the update region; without it Windows would keep sending
        // WM_PAINT.
        BeginPaint(dialog, &paint);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_DESTROY:
        // A window that is gone is not left for the hidden window to send to.
        if (gPageWindows[PAGE_SCREEN] == dialog) gPageWindows[PAGE_SCREEN] = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
