/*
 * Draws the panel's logo bitmap into a dialog page and compares the result, pixel by pixel, with
 * the picture the disc generator supplies. The drawing tests build a Canvas, which opens a sheet
 * with one page, paints grey under control 1136 and a second colour around it, and holds a device
 * context until it is destroyed. From the two colours a test can tell drawn pixels from untouched
 * ones. The held context is also why those tests expect an open-context count of 1, while the
 * screen query test, which has no Canvas, expects 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "controlpanel/bitmaps.h"
#include "controlpanel/pagestate.h"
#include "controlpanel/resources.h"
#include "tests/controlpanel/machine.h"
#include "tools/makedisc/panelpictures.h"

namespace {

constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kOutside = 0x123456;

// The logo as the generator made it, as COLORREF.
COLORREF LogoPixel(const BmpPicture& logo, int x, int y) {
    // Pixels are three bytes each and rows follow one another without padding. In a picture 10
    // wide, pixel (2, 1) starts at byte (1 * 10 + 2) * 3 = 36.
    const uint8_t* p = &logo.pixels[(size_t(y) * size_t(logo.width) + size_t(x)) * 3];
    return RGB(p[0], p[1], p[2]);
}

// A page whose picture is grey over the control's rectangle and another colour around it.
struct Canvas {
    // Declared first, so it is built before the sheet opens and destroyed after the destructor's
    // body has closed it.
    TestMachine m;
    HWND page = nullptr;
    HDC dc = nullptr;
    POINT item{};
    Canvas() {
        // Serves only through its address, from which the module handle is found; its value is not
        // used.
        static int anchor;
        gModuleInstance = ShellModuleOf(&anchor);
        RegisterModuleResources(gModuleInstance);
        ShellSheetOpen(16);
        page = ShellCreateDialogWindow(ShellSheetFrame(), gModuleInstance, 101, nullptr, 0);
        RECT r{};
        // The rectangle comes back in screen coordinates. It has to be converted, because the
        // drawing and the GetPixel calls work in the page's client coordinates.
        GetWindowRect(GetDlgItem(page, 1136), &r);
        item = {r.left, r.top};
        ScreenToClient(page, &item);
        dc = GetDC(page);
        HBRUSH outside = CreateSolidBrush(kOutside), grey = CreateSolidBrush(kGrey);
        // The grey square must stay larger than the logo: later checks expect grey one pixel to
        // the right of the picture and one pixel below it.
        RECT all{0, 0, 1000, 1000}, under{item.x, item.y, item.x + 200, item.y + 200};
        FillRect(dc, &all, outside);
        FillRect(dc, &under, grey);
        // The brushes go at once, since the tests expect a GDI object count of 0 after drawing.
        DeleteObject(outside);
        DeleteObject(grey);
    }
    ~Canvas() {
        ReleaseDC(page, dc);
        ShellSheetClose();
    }
    std::vector<COLORREF> Pixels() {
        int w = 0, h = 0;
        COLORREF* p = PlatformWindowPicture(page, &w, &h);
        // A copy, so that a picture taken before drawing can still be compared with one taken
        // afterwards.
        return std::vector<COLORREF>(p, p + size_t(w) * size_t(h));
    }
};

TEST(BitmapAtItem, TheControlIsWhereTheTemplatePutsIt) {
    Canvas c;
    // 189, 144 dialog units: x 189 * 6 / 4, y 144 * 13 / 8.
    EXPECT_EQ(c.item.x, 283);
    // The height is exact, 144 * 13 / 8 = 234, but 189 * 6 / 4 is 283.5, so the expected 283 drops
    // the fraction.
    EXPECT_EQ(c.item.y, 234);
}

TEST(BitmapKeyed, TheTargetShowsThroughEveryKeyPixelAndNothingOutsideChanges) {
    Canvas c;
    BmpPicture logo = PanelPicture(kPanelLogoBitmap);
    // An empty picture would let the loops below pass without looking at a single pixel.
    ASSERT_GT(logo.width, 0);
    std::vector<COLORREF> before = c.Pixels();
    EXPECT_EQ(DrawBitmapKeyed(c.page, c.dc, kPanelLogoBitmap, 1136, kPanelLogoKey), 1);
    int keyed = 0, drawn = 0;
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) {
            COLORREF want = LogoPixel(logo, x, y);
            COLORREF got = GetPixel(c.dc, c.item.x + x, c.item.y + y);
            if (want == kPanelLogoKey) {
                ++keyed;
                ASSERT_EQ(got, kGrey) << x << "," << y;
            } else {
                ++drawn;
                ASSERT_EQ(got, want) << x << "," << y;
            }
        }
    // Both kinds of pixel must occur, or one branch of the loop would have gone untested.
    EXPECT_GT(keyed, 0);
    EXPECT_GT(drawn, 0);
    std::vector<COLORREF> after = c.Pixels();
    int w = 0, h = 0;
    PlatformWindowPicture(c.page, &w, &h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside =
                x >= c.item.x && x < c.item.x + logo.width && y >= c.item.y && y < c.item.y + logo.height;
            if (!inside) {
                ASSERT_EQ(after[size_t(y) * w + x], before[size_t(y) * w + x]) << x << "," << y;
            }
        }
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
    EXPECT_EQ(PlatformOpenDCCount(), 1) << "only the test's own context";
}

TEST(BitmapDrawing, PlainCopyAndFillCoverTheBitmapsRectangle) {
    BmpPicture logo = PanelPicture(kPanelLogoBitmap);
    {
        // The inner scopes end one Canvas before the next opens, so the fill starts from fresh
        // grey and not from the copied logo.
        Canvas c;
        EXPECT_EQ(DrawBitmapAtItem(c.page, c.dc, kPanelLogoBitmap, 1136), 1);
        for (int y = 0; y < logo.height; ++y)
            for (int x = 0; x < logo.width; ++x)
                ASSERT_EQ(GetPixel(c.dc, c.item.x + x, c.item.y + y), LogoPixel(logo, x, y)) << x << "," << y;
        EXPECT_EQ(GetPixel(c.dc, c.item.x + logo.width, c.item.y), kGrey);
        EXPECT_EQ(GetPixel(c.dc, c.item.x - 1, c.item.y), kOutside);
        EXPECT_EQ(PlatformGdiObjectCount(), 0);
    }
    {
        Canvas c;
        EXPECT_EQ(FillBitmapArea(c.page, c.dc, kPanelLogoBitmap, 1136, 0x00FF00), 1);
        EXPECT_EQ(GetPixel(c.dc, c.item.x, c.item.y), 0x00FF00u);
        // Width - 1 and height - 1 give the last pixel inside the picture; the next column and the
        // next row must still be grey.
        EXPECT_EQ(GetPixel(c.dc, c.item.x + logo.width - 1, c.item.y + logo.height - 1), 0x00FF00u);
        EXPECT_EQ(GetPixel(c.dc, c.item.x + logo.width, c.item.y), kGrey);
        EXPECT_EQ(GetPixel(c.dc, c.item.x, c.item.y + logo.height), kGrey);
        EXPECT_EQ(PlatformGdiObjectCount(), 0);
    }
}

TEST(BitmapDrawing, AMissingControlOrBitmapDrawsNothing) {
    Canvas c;
    std::vector<COLORREF> before = c.Pixels();
    // One pair has a real bitmap with a missing control, the other the reverse, so each lookup is
    // seen to fail by itself.
    const struct { int bitmap, control; } kMissing[] = {{kPanelLogoBitmap, 9999}, {9999, 1136}};
    for (const auto& m : kMissing) {
        EXPECT_EQ(DrawBitmapKeyed(c.page, c.dc, m.bitmap, m.control, kPanelLogoKey), 0);
        EXPECT_EQ(DrawBitmapAtItem(c.page, c.dc, m.bitmap, m.control), 0);
        EXPECT_EQ(FillBitmapArea(c.page, c.dc, m.bitmap, m.control, 0), 0);
    }
    EXPECT_EQ(c.Pixels(), before);
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
    EXPECT_EQ(PlatformOpenDCCount(), 1);
}

TEST(ScreenQueries, ReadTheScreenAndGiveItsContextBack) {
    TestMachine m;
    m.SetMode(800, 600, 16);
    std::vector<COLORREF> screen(size_t(800) * 600, 0);
    // Index 599 * 800 + 799 = 479999 is the last of 480000 pixels and the only one not black, so a
    // wrong row length or swapped coordinates would show.
    screen[size_t(599) * 800 + 799] = 0xABCDEF;
    PlatformSetScreenPicture(800, 600, screen.data());
    EXPECT_EQ(GetScreenBitsPerPixel(), 16);
    EXPECT_EQ(GetScreenWidth(), 800);
    EXPECT_EQ(GetScreenPixel(799, 599), 0xABCDEFu);
    // Columns run from 0 to 799, so 800 is the first one off the screen.
    EXPECT_EQ(GetScreenPixel(800, 0), CLR_INVALID);
    EXPECT_EQ(PlatformOpenDCCount(), 0);
}

} // namespace
