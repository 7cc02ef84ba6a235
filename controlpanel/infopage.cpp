/*
 * Turns the driver record, the display mode and the refresh rate into text for one property sheet
 * page. The captions are set once, when the dialog is created, while FillInfoPage rewrites the
 * values each time it is called. Small tables map a raw number to a string resource, with a
 * fallback for numbers they do not hold. InfoPageProc also publishes the dialog in gPageWindows
 * from creation to destruction and marks the page as the active kind when it is selected.
 */
#include "controlpanel/infopage.h"

#include <cstdio>
#include <iterator>

#include "controlpanel/bitmaps.h"
#include "controlpanel/displaymode.h"
#include "controlpanel/escape.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/settings.h"

namespace {

// LoadStringA cuts a caption to 79 characters and the terminator.
constexpr int kLabelSize = 80;
constexpr int kTextSize = 256;
constexpr int kLogoBitmap = 211;
constexpr int kLogoControl = 1136;
constexpr COLORREF kLogoKey = 0xFFFFFF;
constexpr int16_t kInterlacedRate = 43;

enum InfoControl {
    ID_DRIVER_VERSION = 1010,
    ID_PROGRAM_VERSION = 1009,
    ID_COLOURS = 1003,
    ID_RESOLUTION = 1004,
    ID_CARD_CAPTION = 1023,
    ID_MANUFACTURER = 1018,
    ID_MEMORY = 1016,
    ID_BIOS = 1017,
    ID_GAMMA = 1006,
    ID_CHROMA = 1020,
    ID_REFRESH = 1022,
};

struct Label {
    int control;
    UINT string;
};
constexpr Label kLabels[] = {
    {1057, 515}, {1053, 516}, {1054, 517}, {1019, 520}, {1056, 518}, {1066, 532},
    {1058, 525}, {1059, 526}, {1060, 527}, {1061, 539}, {1062, 528}, {1067, 562},
};

struct Choice {
    uint32_t value;
    UINT string;
};
// Only exact depths match: 16 gives string 5, while 15 is in no row and falls to string 8.
constexpr Choice kDepthTexts[] = {{4, 7}, {8, 4}, {16, 5}, {24, 514}, {32, 6}};
constexpr UINT kUnknownDepthString = 8;
constexpr Choice kMemoryTexts[] = {
    {0x100000, 19}, {0x180000, 20}, {0x200000, 21}, {0x300000, 22}, {0x400000, 23},
};
constexpr UINT kGammaOnString = 16, kGammaOffString = 17, kGammaUnavailableString = 18;

// Card captions by chip; the KX3R's depends on the board flag.
constexpr Choice kCardCaptions[] = {
    {kChipIdQvrn, 522},
    {kChipIdKx41, 521},
    {kChipIdKx52, 613},
};
constexpr UINT kKx3rCaption = 524, kKx3rBoardCaption = 607, kOtherChipCaption = 523;

// The first matching row wins. A caller can recognise a miss by passing an `otherwise` that no row
// uses, as the memory size does.
UINT Pick(const Choice* table, int count, uint32_t value, UINT otherwise) {
    for (int i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].string;
    return otherwise;
}

// `text` must hold kTextSize characters, because that size is passed on and the pointer carries
// none of its own.
void SetString(HWND dialog, int control, UINT string, char* text) {
    LoadStringA(gModuleInstance, string, text, kTextSize);
    SetDlgItemTextA(dialog, control, text);
}

// Gamma and chroma exist only above 8 bits a pixel; an unreadable depth counts as 8 or less.
UINT SwitchString(int32_t enabled) {
    if (gDisplayMode.nBitsPerPixel <= 8) return kGammaUnavailableString;
    return enabled ? kGammaOnString : kGammaOffString;
}

} // namespace

void SetInfoPageLabels(HWND dialog) {
    char label[kLabelSize];
    for (const Label& l : kLabels) {
        LoadStringA(gModuleInstance, l.string, label, sizeof label);
        SetDlgItemTextA(dialog, l.control, label);
    }
}

void FillInfoPage(HWND dialog) {
    char text[kTextSize];
    // A reference rather than a copy, so the lines below see the record as it stands after
    // ReadDriverInfo.
    const DriverInfoRecord& d = gDriverInfo;
    ReadDriverInfo();
    // The third number of the record is the build, and the third place of the version is a fixed
    // 00: 4, 3, 95 shows as "4.03.00 (Build 0095)."
    std::snprintf(text, sizeof text, "%u.%02u.00 (Build %04u).", unsigned(d.awDriverVersion[0]),
                  unsigned(d.awDriverVersion[1]), unsigned(d.awDriverVersion[2]));
    SetDlgItemTextA(dialog, ID_DRIVER_VERSION, text);
    std::snprintf(text, sizeof text, "%01u.%02u.%02u (Build %02u).", unsigned(d.awProgramVersion[0]),
                  unsigned(d.awProgramVersion[1]), unsigned(d.awProgramVersion[2]),
                  unsigned(d.awProgramVersion[3]));
    SetDlgItemTextA(dialog, ID_PROGRAM_VERSION, text);
    // A negative depth becomes a huge unsigned value in the cast, matches no row and shows the
    // unknown-depth text.
    SetString(dialog, ID_COLOURS,
              Pick(kDepthTexts, int(std::size(kDepthTexts)), uint32_t(gDisplayMode.nBitsPerPixel),
                   kUnknownDepthString),
              text);
    std::snprintf(text, sizeof text, "%d x %d.", gDisplayMode.nWidth, gDisplayMode.nHeight);
    SetDlgItemTextA(dialog, ID_RESOLUTION, text);
    // The KX3R is tested before the table because its one chip id has two captions, which a lookup
    // by id alone could not tell apart.
    UINT caption = d.wChipId == kChipIdKx3r
                       ? (d.dwBoardFlag ? kKx3rBoardCaption : kKx3rCaption)
                       : Pick(kCardCaptions, int(std::size(kCardCaptions)), d.wChipId, kOtherChipCaption);
    SetString(dialog, ID_CARD_CAPTION, caption, text);
    char manufacturer[kRegTextSize];
    // ReadManufacturer is given no size, so the buffer must keep the kRegTextSize length.
    ReadManufacturer(manufacturer);
    std::snprintf(text, sizeof text, "%s.", manufacturer);
    SetDlgItemTextA(dialog, ID_MANUFACTURER, text);
    // A size without a text of its own shows in kilobytes.
    UINT memory = Pick(kMemoryTexts, int(std::size(kMemoryTexts)), d.dwMemoryBytes, kMemoryKilobytesString);
    // The fallback doubles as the sign of a miss, so no row of kMemoryTexts may use string 24. For
    // example, 0x280000 bytes is in no row and is shown as 2560 kilobytes.
    if (memory == kMemoryKilobytesString) {
        char format[kTextSize];
        LoadStringA(gModuleInstance, memory, format, sizeof format);
        // The format comes from the resources, so that string must keep exactly one unsigned
        // conversion to match the single argument.
        std::snprintf(text, sizeof text, format, unsigned(d.dwMemoryBytes / 1024));
        SetDlgItemTextA(dialog, ID_MEMORY, text);
    } else {
        SetString(dialog, ID_MEMORY, memory, text);
    }
    // A zero fourth byte drops the build part: 1, 2, 3, 0 shows as "1.02.03."
    if (d.abBios[3])
        std::snprintf(text, sizeof text, "%u.%02u.%02u (Build %02u).", unsigned(d.abBios[0]),
                      unsigned(d.abBios[1]), unsigned(d.abBios[2]), unsigned(d.abBios[3]));
    else
        std::snprintf(text, sizeof text, "%u.%02u.%02u.", unsigned(d.abBios[0]), unsigned(d.abBios[1]),
                      unsigned(d.abBios[2]));
    SetDlgItemTextA(dialog, ID_BIOS, text);
    SetString(dialog, ID_GAMMA, SwitchString(gGammaEnabled), text);
    SetString(dialog, ID_CHROMA, SwitchString(gChromaEnabled), text);
    // A rate of 43 is shown as a word instead of a number; 60 shows as "60 Hz."
    if (gnCurrentRefresh == kInterlacedRate)
        std::snprintf(text, sizeof text, "%s", "Interlaced");
    else
        std::snprintf(text, sizeof text, "%u Hz.", unsigned(gnCurrentRefresh));
    SetDlgItemTextA(dialog, ID_REFRESH, text);
}

INT_PTR InfoPageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        SetInfoPageLabels(dialog);
        gPageWindows[PAGE_INFO] = dialog;
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(dialog, &paint);
        FillInfoPage(dialog);
        if (dc) DrawBitmapKeyed(dialog, dc, kLogoBitmap, kLogoControl, kLogoKey);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->code != PSN_SETACTIVE) return FALSE;
        // Must come before the fill, which takes the depth and resolution from gDisplayMode.
        QueryDisplayMode();
        FillInfoPage(dialog);
        gnActivePageKind = PAGE_INFO;
        return TRUE;
    }
    case WM_DISPLAYCHANGE:
        FillInfoPage(dialog);
        UpdateWindow(dialog);
        return TRUE;
    case WM_COMMAND:
        // Tells the property sheet that the page has changed, which enables its Apply button.
        SendMessageA(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
        return TRUE;
    case WM_DESTROY:
        // A window that is gone is not left for the hidden window to send to.
        if (gPageWindows[PAGE_INFO] == dialog) gPageWindows[PAGE_INFO] = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
