/*
 * Exercises the functions that read and write the control panel's registry values and ini texts,
 * and the helpers that build key paths, value names and number pairs. Tests that touch storage
 * first construct a TestMachine, then seed values through it or through the writers and look at
 * what the readers return. Failure is checked as closely as success: which outputs are cleared,
 * which keep their old contents, and whether a read leaves a key behind. Several tests end by
 * expecting zero open registry keys, which catches a handle left open on a path just taken.
 */
#include <gtest/gtest.h>

#include <string>

#include "controlpanel/escape.h"
#include "controlpanel/server.h"
#include "controlpanel/settings.h"
#include "tests/controlpanel/machine.h"

namespace {

const char kRefreshPath[] = DRIVER_KEY "\\Current Refresh Rates";

TEST(Settings, AMissingValueReadsZeroAndLeavesAnEmptyKeyBehind) {
    TestMachine m;
    ASSERT_FALSE(PlatformRegistryKeyExists(HKEY_LOCAL_MACHINE, kRefreshPath));
    // The zero means "missing" here, so a caller can't tell it from a stored "0". The read also
    // creates the section's key as a side effect, which the checks below pin down.
    EXPECT_EQ(ReadDriverInt(CURRENT_REFRESH_RATES, "1024x768x16"), 0);
    PlatformRegistryReload(); // the key is in the file, not only in memory
    EXPECT_TRUE(PlatformRegistryKeyExists(HKEY_LOCAL_MACHINE, kRefreshPath));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRefreshPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = 0;
    // Passing no data buffer asks just whether the value exists. The key opened above, so "file
    // not found" here means the value was not created along with it.
    EXPECT_EQ(RegQueryValueExA(key, "1024x768x16", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // The test has closed its own handle by now, so a count above zero would come from
    // ReadDriverInt.
    EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
}

TEST(Settings, WrittenValuesReadBackThroughTheFile) {
    TestMachine m;
    ASSERT_TRUE(WriteDriverValue(CURRENT_REFRESH_RATES, "800x600x16", "75"));
    ASSERT_TRUE(WriteDriverValue(OVERRIDE_REFRESH_RATES, "800x600x16", "1"));
    ASSERT_TRUE(WriteProductValue("Hardware_Acceleration", "1"));
    PlatformRegistryReload();
    // The name was written with a small x and is read with a capital X: value names match whatever
    // their case.
    EXPECT_EQ(ReadDriverInt(CURRENT_REFRESH_RATES, "800X600X16"), 75);
    char text[kRegTextSize];
    EXPECT_TRUE(ReadDriverValue(OVERRIDE_REFRESH_RATES, "800x600x16", text));
    EXPECT_STREQ(text, "1");
    EXPECT_TRUE(ReadHardwareAccelerationFlag());
    // Stored as text with its terminator.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRefreshPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    RegQueryValueExA(key, "800x600x16", nullptr, &type, nullptr, &size);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // Two characters of "75" plus the terminator make 3 bytes.
    EXPECT_EQ(size, 3u);
    RegCloseKey(key);
    EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
}

// The limit applies to the characters, not to the stored size: 79 characters with a terminator and
// 80 without one both take 80 bytes, yet the first is read and the second refused. A refused value
// gives an empty text, never a shortened one.
TEST(Settings, TextsLongerThan79CharactersOrNotTextAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        DWORD type;
        int ok;
        std::string read;
    };
    // The lengths are explicit because the zero bytes matter: the terminator is appended as a
    // counted character, and the binary 75 (0x4b) needs its length of 4, or the string would end
    // at its first zero.
    const Case kCases[] = {
        {"79 characters", std::string(79, 'a') + '\0', REG_SZ, 1, std::string(79, 'a')},
        {"80 characters", std::string(80, 'a') + '\0', REG_SZ, 0, ""},
        {"79 without terminator", std::string(79, 'b'), REG_SZ, 1, std::string(79, 'b')},
        {"80 without terminator", std::string(80, 'b'), REG_SZ, 0, ""},
        {"3 without terminator", "abc", REG_SZ, 1, "abc"},
        {"a number stored as binary", std::string("\x4b\0\0\0", 4), REG_DWORD, 0, ""},
    };
    for (const Case& c : kCases) {
        TestMachine m;
        TestMachine::SetRaw(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "Mfg", c.type, c.bytes.data(),
                            DWORD(c.bytes.size()));
        char text[kRegTextSize];
        // Filling the buffer with 'z' shows that the reader writes its own terminator, both for
        // values stored without one and for refused values that must read as empty.
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(ReadProductValue("Mfg", text), c.ok) << c.name;
        EXPECT_EQ(std::string(text), c.read) << c.name;
        std::memset(text, 'z', sizeof text);
        // ReadManufacturer returns 1 even for a refused text, unlike ReadProductValue, so its
        // callers must look at the text itself.
        EXPECT_EQ(ReadManufacturer(text), 1) << c.name;
        EXPECT_EQ(std::string(text), c.read) << c.name;
    }
}

// In contrast to ReadDriverInt, this reader leaves the registry as it found it. A missing value
// still clears the caller's old text and still returns 1.
TEST(Settings, TheManufacturerReaderCreatesNoKey) {
    TestMachine m;
    char text[kRegTextSize] = "old";
    EXPECT_EQ(ReadManufacturer(text), 1);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(PlatformRegistryKeyExists(HKEY_LOCAL_MACHINE, PRODUCT_KEY));
}

TEST(Settings, ResolutionTextsSplitAtTheFirstComma) {
    // Having a comma is what decides success. "1024,768,5" gives 768 because the second number
    // ends at the next comma, "," gives 0 and 0 because empty sides count as zero, and a number
    // too large for 32 bits stops at 2147483647. Without a comma both outputs become -1.
    const struct {
        const char* text;
        int ok;
        int32_t width, height;
    } kCases[] = {
        {"1024,768", 1, 1024, 768},
        {"1024,768,5", 1, 1024, 768},
        {"1024, 768", 1, 1024, 768},
        {"1024x768", 0, -1, -1},
        {"", 0, -1, -1},
        {",", 1, 0, 0},
        {"99999999999,7", 1, 2147483647, 7},
    };
    for (const auto& c : kCases) {
        // 5 is no case's expected result, so an output left unwritten would show.
        int32_t w = 5, h = 5;
        EXPECT_EQ(ParseResolution(c.text, &w, &h), c.ok) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
}

// The two values are read independently: one that is missing or malformed sets its own fields to
// -1 and the result to 0, while the other is still delivered. "800" has no comma and so counts
// like a missing resolution.
TEST(Settings, DisplaySettingsNeedBothValues) {
    const struct {
        const char* resolution; // null: missing
        const char* bits;
        int ok;
        int32_t width, height, bpp;
    } kCases[] = {
        {"800,600", "16", 1, 800, 600, 16},
        {"800,600", nullptr, 0, 800, 600, -1},
        {nullptr, "8", 0, -1, -1, 8},
        {"800", "8", 0, -1, -1, 8},
    };
    for (const auto& c : kCases) {
        TestMachine m;
        if (c.resolution)
            TestMachine::SetText(HKEY_CURRENT_CONFIG, "Display\\Settings", "Resolution", c.resolution);
        if (c.bits) TestMachine::SetText(HKEY_CURRENT_CONFIG, "Display\\Settings", "BitsPerPixel", c.bits);
        DisplayModeRecord mode{};
        EXPECT_EQ(ReadDisplaySettings(&mode), c.ok);
        EXPECT_EQ(mode.nWidth, c.width);
        EXPECT_EQ(mode.nHeight, c.height);
        EXPECT_EQ(mode.nBitsPerPixel, c.bpp);
        EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
    }
    // Nothing is stored at all here, so both halves fail together.
    TestMachine m;
    DisplayModeRecord mode{};
    EXPECT_EQ(ReadDisplaySettings(&mode), 0);
    EXPECT_EQ(mode.nWidth, -1);
    EXPECT_EQ(mode.nBitsPerPixel, -1);
}

// A missing value and an unreadable one differ: missing switches the setting to 0, while a text
// that does not begin with a number, such as "x1", leaves the caller's variable alone. Callers
// therefore need to initialise both variables first.
TEST(Settings, GammaAndChromaSwitches) {
    const struct {
        const char* gamma; // null: missing
        const char* chroma;
        int32_t before;
        int32_t gammaOut, chromaOut;
    } kCases[] = {
        {"1", nullptr, 7, 1, 0},
        {"0", "1", 7, 0, 1},
        {"on", "x1", 7, 7, 7}, // no number: left as they were
        {nullptr, nullptr, 7, 0, 0},
    };
    for (const auto& c : kCases) {
        TestMachine m;
        if (c.gamma) TestMachine::SetText(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "GAMMA_ON/OFF", c.gamma);
        if (c.chroma) TestMachine::SetText(HKEY_LOCAL_MACHINE, PRODUCT_KEY, "CHROMA_ON/OFF", c.chroma);
        int32_t gamma = c.before, chroma = c.before;
        ReadGammaChromaState(&gamma, &chroma);
        EXPECT_EQ(gamma, c.gammaOut) << (c.gamma ? c.gamma : "-");
        EXPECT_EQ(chroma, c.chromaOut) << (c.chroma ? c.chroma : "-");
        // This holds in the last case too, where nothing was stored, so the read itself creates
        // the product key.
        EXPECT_TRUE(PlatformRegistryKeyExists(HKEY_LOCAL_MACHINE, PRODUCT_KEY));
        EXPECT_EQ(PlatformRegistryOpenKeys(), 0);
    }
}

// A number that names no section, such as 7 or -1, still yields a path: the driver key with a
// trailing backslash and nothing after it.
TEST(Settings, SectionPaths) {
    const struct {
        int section;
        const char* tail;
    } kCases[] = {{CRTC_REGISTERS, "CRTC Registers"},
                  {CURRENT_REFRESH_RATES, "Current Refresh Rates"},
                  {FIFO_OVERRIDES, "FIFO Overrides"},
                  {HW_ACCELERATION_SETTINGS, "HW Acceleration Settings"},
                  {OVERRIDE_REFRESH_RATES, "Override Refresh Rates"},
                  {FAMILY_SETTINGS, "Vistrel"},
                  {RESOLUTION_PREFERENCES, "Resolution Preferences"},
                  {7, ""},
                  {-1, ""}};
    for (const auto& c : kCases) {
        char path[kDriverKeyPathSize];
        BuildDriverKeyPath(c.section, path, sizeof path);
        EXPECT_EQ(std::string(path), std::string(DRIVER_KEY "\\") + c.tail) << c.section;
    }
}

TEST(Settings, ModeValueNames) {
    // Both formatters take no mode argument and work from these globals, so the globals have to be
    // set before the calls. The 16 ends up as the last part of "1024x768x16".
    gDisplayMode = {16, 2, 2, 1024, 768};
    gnCurrentRefresh = 75;
    char name[32];
    FormatModeName(name, sizeof name);
    EXPECT_STREQ(name, "1024x768x16");
    FormatModeRateName(name, sizeof name);
    EXPECT_STREQ(name, "1024x768x16x75");
}

TEST(Settings, MonitorInfo) {
    TestMachine m;
    MonitorInfo info{};
    // Seeded so that the failed read can be seen to leave the record untouched.
    std::strcpy(info.szManufacturer, "kept");
    EXPECT_EQ(ReadMonitorInfo(&info), 0);
    EXPECT_STREQ(info.szManufacturer, "kept");
    TestMachine::SetText(HKEY_LOCAL_MACHINE, "Enum\\Monitor\\DEFAULT_MONITOR\\0001", "DeviceDesc", "Panel");
    TestMachine::SetText(HKEY_LOCAL_MACHINE, "Enum\\Monitor\\DEFAULT_MONITOR\\0001", "Mfg", "Maker");
    EXPECT_EQ(ReadMonitorInfo(&info), 1);
    EXPECT_STREQ(info.szDescription, "Panel");
    EXPECT_STREQ(info.szManufacturer, "Maker");
}

TEST(Settings, IniKeys) {
    TestMachine m;
    // Room for three letters and the terminator, which is why "chtw" comes back as "cht". A
    // missing entry replaces the "x" with an empty text.
    char code[4] = "x";
    ReadLanguageCode(code);
    EXPECT_STREQ(code, "");
    WriteProfileStringA("intl", "sLanguage", "chtw");
    ReadLanguageCode(code);
    EXPECT_STREQ(code, "cht");
    char fonts[12];
    ReadFontsFon(fonts);
    // The fallback for a missing entry is a single space, not an empty text.
    EXPECT_STREQ(fonts, " ");
    WritePrivateProfileStringA("boot", "fonts.fon", "vgasys1234567.fon", "system.ini");
    ReadFontsFon(fonts);
    // The 12-byte buffer keeps 11 characters: "vgasys" and the first five digits.
    EXPECT_STREQ(fonts, "vgasys12345");
    ASSERT_TRUE(WriteVisibleResolutionText("800,600"));
    char visible[32];
    // The result is the text's length without the terminator.
    EXPECT_EQ(ReadVisibleResolutionText(visible, sizeof visible), 7);
    EXPECT_STREQ(visible, "800,600");
}

} // namespace
