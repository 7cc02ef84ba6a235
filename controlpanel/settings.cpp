/*
 * Reads and writes the settings the pages work with, kept as text in the registry and in profile
 * files. Registry reads end in QueryText, which delivers a terminated text of at most 79
 * characters or an empty one, and the numeric readers then pass that text to ParseDecimal or
 * ScanInt. Product and driver values go through ReadRegistryString and WriteRegistryString, which
 * open and close the key on each call. Several readers share the scratch buffer gRegText, so its
 * content lasts only until the next of them runs.
 */
#include "controlpanel/settings.h"

#include <cstdio>
#include <cstring>

#include "controlpanel/escape.h"
#include "controlpanel/pagestate.h"
#include "platform/shell.h"

char gRegText[kRegTextSize];

namespace {

// The section number passed to the driver functions is an index into this list, so the order must
// agree with the callers' constants.
const char* const kSectionNames[kDriverSectionCount] = {"CRTC Registers",         "Current Refresh Rates",
                                                        "FIFO Overrides",         "HW Acceleration Settings",
                                                        "Override Refresh Rates", "Vistrel",
                                                        "Resolution Preferences"};

constexpr UINT kProductKeyString = 594;
constexpr UINT kUnknownDeviceString = 3;

// One text value into an 80-byte buffer. A text stored without its terminator still reads back
// terminated; one of 80 characters or more does not fit and reads as empty.
int QueryText(HKEY key, const char* name, char* text80) {
    DWORD type = 0, size = kRegTextSize;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text80), &size);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > kRegTextSize) {
        text80[0] = 0;
        return 0;
    }
    // Only the bytes actually read are searched. A value of 5 bytes holding 60000 without a
    // terminator gets its zero at index 5, while 80 bytes without one leave no room for it. A
    // value of zero bytes succeeds as an empty text.
    if (std::memchr(text80, 0, size)) return 1;
    if (size == kRegTextSize) {
        text80[0] = 0;
        return 0;
    }
    text80[size] = 0;
    return 1;
}

// Opening creates a missing key, so even a read through here can leave a new, empty key behind,
// and it needs full access to the key. The caller closes the handle; null means failure.
HKEY OpenOrCreate(HKEY root, const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    char className[1] = {0};
    if (RegCreateKeyExA(root, path, 0, className, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// The product key as string 594 names it; the built-in text when the module has no such string.
void ProductKeyFromStrings(char* out, int outSize) {
    if (LoadStringA(gModuleInstance, kProductKeyString, out, outSize) <= 0)
        std::snprintf(out, static_cast<size_t>(outSize), "%s", PRODUCT_KEY);
}

// "%d": a text that does not begin with a number leaves the output as it was.
void ScanInt(const char* text, int32_t* out) {
    int value;
    if (std::sscanf(text, "%d", &value) == 1) *out = value;
}

} // namespace

// Skips leading white space, takes one optional sign and stops at the first character that is not
// a digit, so "75 Hz" gives 75 and a text without digits gives 0.
int32_t ParseDecimal(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Clamping after each digit keeps long inputs from overflowing. The limit is one above the
        // largest int32_t so that -2147483648 stays reachable; a positive value is cut to
        // 2147483647 after the loop.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) value = 2147483647LL;
    return static_cast<int32_t>(value);
}

// The buffer must hold kRegTextSize bytes, since QueryText is told no other size. It is emptied
// first, so a key that cannot be opened also yields an empty text.
int ReadRegistryString(const char* keyPath, const char* valueName, char* text80) {
    text80[0] = 0;
    HKEY key = OpenOrCreate(HKEY_LOCAL_MACHINE, keyPath);
    if (!key) return 0;
    int ok = QueryText(key, valueName, text80);
    RegCloseKey(key);
    return ok;
}

int WriteRegistryString(const char* keyPath, const char* valueName, const char* text) {
    HKEY key = OpenOrCreate(HKEY_LOCAL_MACHINE, keyPath);
    if (!key) return 0;
    // The stored size includes the terminator. Up to 79 characters can be read back by QueryText;
    // a longer text is written but reads as empty.
    LONG rc = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

int ReadProductValue(const char* valueName, char* text80) {
    return ReadRegistryString(PRODUCT_KEY, valueName, text80);
}
int WriteProductValue(const char* valueName, const char* text) {
    return WriteRegistryString(PRODUCT_KEY, valueName, text);
}

// A section outside the list gives the driver key with a trailing backslash and no section name.
void BuildDriverKeyPath(int section, char* out, int outSize) {
    const char* name = section >= 0 && section < kDriverSectionCount ? kSectionNames[section] : "";
    std::snprintf(out, static_cast<size_t>(outSize), "%s\\%s", DRIVER_KEY, name);
}

int ReadDriverValue(int section, const char* valueName, char* text80) {
    char path[kDriverKeyPathSize];
    BuildDriverKeyPath(section, path, sizeof path);
    return ReadRegistryString(path, valueName, text80);
}

int WriteDriverValue(int section, const char* valueName, const char* text) {
    char path[kDriverKeyPathSize];
    BuildDriverKeyPath(section, path, sizeof path);
    return WriteRegistryString(path, valueName, text);
}

int ReadDriverInt(int section, const char* valueName) {
    char text[kRegTextSize];
    // A missing value, an empty one and a stored 0 all come back as 0, so callers cannot tell them
    // apart.
    if (!ReadDriverValue(section, valueName, text) || !text[0]) return 0;
    return ParseDecimal(text);
}

// A missing value sets its flag to 0, but a text that does not begin with a number keeps what the
// caller had there. Both outputs should therefore be initialised before the call.
void ReadGammaChromaState(int32_t* gamma, int32_t* chroma) {
    char path[kRegTextSize];
    ProductKeyFromStrings(path, sizeof path);
    HKEY key = OpenOrCreate(HKEY_LOCAL_MACHINE, path);
    if (!key) {
        *gamma = 0;
        *chroma = 0;
        return;
    }
    char gammaText[kRegTextSize], chromaText[kRegTextSize];
    if (QueryText(key, "GAMMA_ON/OFF", gammaText))
        ScanInt(gammaText, gamma);
    else
        *gamma = 0;
    if (QueryText(key, "CHROMA_ON/OFF", chromaText))
        ScanInt(chromaText, chroma);
    else
        *chroma = 0;
    RegCloseKey(key);
}

// The result is 1 in every case, so a missing manufacturer shows only as an empty text. Unlike
// OpenOrCreate, this open does not create the key.
int ReadManufacturer(char* text80) {
    char path[kRegTextSize];
    ProductKeyFromStrings(path, sizeof path);
    text80[0] = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
    if (QueryText(key, "Mfg", gRegText)) std::memcpy(text80, gRegText, kRegTextSize);
    RegCloseKey(key);
    return 1;
}

// Splits at the first comma: "1024,768" copies "1024" into a local buffer and parses "768" from
// behind the comma. Either half without digits becomes 0, whereas a missing comma sets both
// outputs to -1.
int ParseResolution(const char* text, int32_t* width, int32_t* height) {
    const char* comma = std::strchr(text, ',');
    // A text without its comma is not a resolution.
    if (!comma) {
        *width = -1;
        *height = -1;
        return 0;
    }
    char first[kRegTextSize];
    size_t n = static_cast<size_t>(comma - text);
    if (n >= sizeof first) n = sizeof first - 1;
    std::memcpy(first, text, n);
    first[n] = 0;
    *width = ParseDecimal(first);
    *height = ParseDecimal(comma + 1);
    return 1;
}

// Unreadable fields become -1 and the result is 0, but a field that was read is kept: with only
// BitsPerPixel missing, width and height are still valid.
int ReadDisplaySettings(DisplayModeRecord* mode) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_CONFIG, "Display\\Settings", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        mode->nWidth = mode->nHeight = mode->nBitsPerPixel = -1;
        return 0;
    }
    int ok = 1;
    // The resolution is turned into numbers at once because the next query overwrites gRegText.
    if (!QueryText(key, "Resolution", gRegText) ||
        !ParseResolution(gRegText, &mode->nWidth, &mode->nHeight)) {
        mode->nWidth = mode->nHeight = -1;
        ok = 0;
    }
    if (QueryText(key, "BitsPerPixel", gRegText)) {
        mode->nBitsPerPixel = ParseDecimal(gRegText);
    } else {
        mode->nBitsPerPixel = -1;
        ok = 0;
    }
    RegCloseKey(key);
    return ok;
}

// If the key cannot be opened, the record is left untouched. A missing description is replaced by
// a string resource, while a missing manufacturer leaves its field as the caller set it; both
// cases return 0, so callers should clear the record first.
int ReadMonitorInfo(MonitorInfo* info) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum\\Monitor\\DEFAULT_MONITOR\\0001", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0;
    int ok = 1;
    if (QueryText(key, "DeviceDesc", gRegText)) {
        std::memcpy(info->szDescription, gRegText, kRegTextSize);
    } else {
        LoadStringA(gModuleInstance, kUnknownDeviceString, info->szDescription, kRegTextSize);
        ok = 0;
    }
    if (QueryText(key, "Mfg", gRegText))
        std::memcpy(info->szManufacturer, gRegText, kRegTextSize);
    else
        ok = 0;
    RegCloseKey(key);
    return ok;
}

// Only the number 1 counts as on; a stored 2, a text without a number or a missing value gives 0.
int ReadHardwareAccelerationFlag() {
    char text[kRegTextSize];
    int32_t value = 0;
    if (!ReadProductValue("Hardware_Acceleration", text)) return 0;
    ScanInt(text, &value);
    return value == 1;
}

// A mode of 1024 by 768 at 16 bits becomes "1024x768x16"; FormatModeRateName appends the refresh
// rate, as in "1024x768x16x75".
void FormatModeName(char* out, int outSize) {
    std::snprintf(out, static_cast<size_t>(outSize), "%dx%dx%d", gDisplayMode.nWidth, gDisplayMode.nHeight,
                  gDisplayMode.nBitsPerPixel);
}

void FormatModeRateName(char* out, int outSize) {
    std::snprintf(out, static_cast<size_t>(outSize), "%dx%dx%ux%u", gDisplayMode.nWidth, gDisplayMode.nHeight,
                  static_cast<unsigned>(gDisplayMode.nBitsPerPixel), static_cast<unsigned>(gnCurrentRefresh));
}

void ReadLanguageCode(char* out4) {
    // The size of 4 includes the terminator, so at most three characters are returned.
    GetProfileStringA("intl", "sLanguage", "", out4, 4);
}
// The profile reader drops a default's blanks, so the single blank is put back here.
void ReadFontsFon(char* out12) {
    // A result of 0 means nothing was copied, which also happens for an entry that is present but
    // empty. Names longer than 11 characters are cut to fit the 12 bytes.
    if (GetPrivateProfileStringA("boot", "fonts.fon", " ", out12, 12, "system.ini") == 0)
        std::strcpy(out12, " ");
}
int ReadVisibleResolutionText(char* out, int outSize) {
    // The file name has no path, so Windows looks for it in its own directory. The result is the
    // number of characters copied, 0 when the entry is missing or empty.
    return static_cast<int>(GetPrivateProfileStringA("Vistrel", "VisibleResolution", "", out,
                                                     static_cast<DWORD>(outSize), "kelvor.ini"));
}
int WriteVisibleResolutionText(const char* text) {
    // Passing a null text deletes the entry instead of storing an empty one.
    return WritePrivateProfileStringA("Vistrel", "VisibleResolution", text, "kelvor.ini");
}
