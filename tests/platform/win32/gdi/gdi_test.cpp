/*
 * Covers the parts of the GDI layer that answer for the display rather than draw: device
 * capabilities, the count of open contexts, the system palette and driver escapes. All of that
 * state is shared by the process, so each test begins with PlatformResetGdi and releases the
 * contexts it takes.
 */
#include <gtest/gtest.h>

#include "platform/win32/gdi.h"

namespace {

TEST(Gdi, TheScreenReportsWhatItWasSet) {
    PlatformResetGdi();
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
    // Changed while the context is open: it must report the new values, so capabilities are looked
    // up at each call and not fixed when the context is made.
    PlatformSetDeviceCaps(BITSPIXEL, 16);
    PlatformSetDeviceCaps(RASTERCAPS, 0);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), 0);
    EXPECT_EQ(GetDeviceCaps(dc, 9999), 0);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 0) << "a released context answers nothing";
}

TEST(Gdi, ContextsAreCounted) {
    PlatformResetGdi();
    HDC a = GetDC(nullptr), b = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(PlatformOpenDCCount(), 2);
    EXPECT_EQ(ReleaseDC(nullptr, a), 1);
    // A second release returns 0 and must not lower the count again, as b is still open.
    EXPECT_EQ(ReleaseDC(nullptr, a), 0);
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_EQ(PlatformOpenDCCount(), 0);
}

TEST(Gdi, SystemPaletteStaysInsideItsTable) {
    PlatformResetGdi();
    const PALETTEENTRY set[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    // The table has 256 entries, so from 254 only 254 and 255 are written; the cut also keeps the
    // call from reading past the two entries in set.
    PlatformSetSystemPalette(254, 4, set); // only two fit
    HDC dc = GetDC(nullptr);
    PALETTEENTRY out[4] = {};
    EXPECT_EQ(GetSystemPaletteEntries(dc, 254, 4, out), 2u);
    EXPECT_EQ(out[1].peBlue, 6);
    // Index 256 is just past the end and yields no entries.
    EXPECT_EQ(GetSystemPaletteEntries(dc, 256, 1, out), 0u);
    ReleaseDC(nullptr, dc);
}

// Counts the calls that reach the handler. It ends at 1, because the escape without a driver and
// the one on a released context are both answered before it.
int gEscapes;
int Handler(int escape, int, const char*, int, char*) {
    ++gEscapes;
    return escape == 7 ? 42 : 0;
}

TEST(Gdi, EscapesGoToTheDisplayDriver) {
    PlatformResetGdi();
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(ExtEscape(dc, 7, 0, nullptr, 0, nullptr), 0) << "no driver";
    PlatformSetEscapeHandler(Handler);
    EXPECT_EQ(ExtEscape(dc, 7, 0, nullptr, 0, nullptr), 42);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(ExtEscape(dc, 7, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(gEscapes, 1);
}

} // namespace
