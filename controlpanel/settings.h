// Settings kept as registry text values: the product key, the driver key with its sections, the
// per-mode value names, Windows' own display settings, and the few INI keys the pages read.
// Every key is closed in the operation that opened it; nothing is cached.
#pragma once
#include <cstdint>

struct DisplayModeRecord;

#define PRODUCT_KEY "Software\\Orvane Semiconductor\\Vistrel\\Tellurine 95"
#define DRIVER_KEY "Software\\Orvane Semiconductor\\Vistrel\\Vistrel Driver"

enum DriverSection {
    CRTC_REGISTERS = 0,
    CURRENT_REFRESH_RATES = 1,
    FIFO_OVERRIDES = 2,
    HW_ACCELERATION_SETTINGS = 3,
    OVERRIDE_REFRESH_RATES = 4,
    FAMILY_SETTINGS = 5,
    RESOLUTION_PREFERENCES = 6,
};
constexpr int kDriverSectionCount = 7;

constexpr int kRegTextSize = 80;
constexpr int kDriverKeyPathSize = 128;
extern char gRegText[kRegTextSize];

int ReadRegistryString(const char* keyPath, const char* valueName, char* text80);
int WriteRegistryString(const char* keyPath, const char* valueName, const char* text);
int ReadProductValue(const char* valueName, char* text80);
int WriteProductValue(const char* valueName, const char* text);
void BuildDriverKeyPath(int section, char* out, int outSize);
int ReadDriverValue(int section, const char* valueName, char* text80);
int WriteDriverValue(int section, const char* valueName, const char* text);
int ReadDriverInt(int section, const char* valueName);

void ReadGammaChromaState(int32_t* gamma, int32_t* chroma);
int ReadManufacturer(char* text80);
int ReadDisplaySettings(DisplayModeRecord* mode);
int ParseResolution(const char* text, int32_t* width, int32_t* height); // 0: no comma, both -1
struct MonitorInfo {
    char szDescription[kRegTextSize];
    char szManufacturer[kRegTextSize];
};
int ReadMonitorInfo(MonitorInfo* info);
int ReadHardwareAccelerationFlag();

// Value names of the current display mode: "%dx%dx%d" and "%dx%dx%ux%u" (with the refresh rate).
void FormatModeName(char* out, int outSize);
void FormatModeRateName(char* out, int outSize);

// INI keys.
void ReadLanguageCode(char* out4);                     // WIN.INI [intl] sLanguage, 3 characters
void ReadFontsFon(char* out12);                        // system.ini [boot] fonts.fon, 11 characters
int ReadVisibleResolutionText(char* out, int outSize); // kelvor.ini [Vistrel] VisibleResolution
int WriteVisibleResolutionText(const char* text);

// Decimal text by the C library's atoi rules, saturating instead of overflowing.
int32_t ParseDecimal(const char* text);
