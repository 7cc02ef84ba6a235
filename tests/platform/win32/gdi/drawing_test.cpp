/*
 * Draws into memory bitmaps and reads single pixels back to fix the exact coverage of stretching,
 * ellipses, rectangles and lines. Each test resets the GDI layer, works inside a block of its own,
 * and counts objects after that block. Canvas ties a context and its bitmap to a scope, so the
 * counts reach zero only if its destructor and the test's own deletions release everything.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/gdi.h"

namespace {

// A memory context holding a colour bitmap of the given size, filled with one colour.
struct Canvas {
    // Members are initialised in the order they are declared: the bitmap needs screen, and old
    // needs both dc and bitmap, so reordering these lines would use values not yet set.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int w, int h, COLORREF fill)
        : bitmap(CreateCompatibleBitmap(screen, w, h)), old(SelectObject(dc, bitmap)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SetPixel(dc, x, y, fill);
    }
    // Undoes the constructor backwards. The old bitmap is selected first, because an object still
    // selected into a context cannot be deleted.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
};

TEST(GdiDrawing, StretchBltTakesTheTruncatedSourcePixel) {
    PlatformResetGdi();
    {
        Canvas source(5, 3, 0);
        // Each source pixel carries its own position, column * 10 in red and row * 10 in green, so
        // a target pixel tells which source pixel it was taken from.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) SetPixel(source.dc, x, y, RGB(x * 10, y * 10, 1));
        const struct {
            int width, height, sourceX, sourceY, sourceWidth, sourceHeight;
        } cases[] = {{8, 6, 0, 0, 4, 3}, {3, 2, 1, 0, 4, 3}, {7, 7, 2, 1, 2, 2}, {5, 3, 0, 0, 5, 3}};
        for (const auto& c : cases) {
            Canvas target(10, 8, RGB(9, 9, 9));
            // Drawn from (1, 1) so that a border of the fill colour remains; the widest case, 8,
            // covers columns 1 to 8 and leaves column 9 to check.
            ASSERT_TRUE(StretchBlt(target.dc, 1, 1, c.width, c.height, source.dc, c.sourceX, c.sourceY,
                                   c.sourceWidth, c.sourceHeight, SRCCOPY));
            for (int j = 0; j < c.height; ++j)
                for (int i = 0; i < c.width; ++i) {
                    // Integer division rounds down. Stretching 4 columns to 8, target column 5
                    // takes 5 * 4 / 8 = 2; shrinking 4 to 3 from column 1, target column 2 takes 1
                    // + 2 * 4 / 3 = 3.
                    const int sx = c.sourceX + i * c.sourceWidth / c.width;
                    const int sy = c.sourceY + j * c.sourceHeight / c.height;
                    ASSERT_EQ(GetPixel(target.dc, 1 + i, 1 + j), RGB(sx * 10, sy * 10, 1)) << i << "," << j;
                }
            EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(9, 9, 9)) << "outside the rectangle nothing moves";
            EXPECT_EQ(GetPixel(target.dc, 1 + c.width, 1), RGB(9, 9, 9));
        }
        Canvas target(4, 4, 0);
        // A target without width and a source with a negative height are both refused.
        EXPECT_FALSE(StretchBlt(target.dc, 0, 0, 0, 2, source.dc, 0, 0, 2, 2, SRCCOPY));
        EXPECT_FALSE(StretchBlt(target.dc, 0, 0, 2, 2, source.dc, 0, 0, 2, -1, SRCCOPY));
    }
    // The canvases ended with the block above, so anything still counted here was leaked.
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
    EXPECT_EQ(PlatformOpenDCCount(), 0);
}

TEST(GdiDrawing, PensOutlineAndBrushesFill) {
    PlatformResetGdi();
    {
        Canvas c(20, 12, RGB(1, 2, 3));
        HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 200));
        HGDIOBJ oldBrush = SelectObject(c.dc, brush), oldPen = SelectObject(c.dc, pen);
        EXPECT_FALSE(DeleteObject(pen)) << "selected";
        ASSERT_TRUE(Ellipse(c.dc, 0, 0, 20, 12));
        // The right and bottom edges of the box are exclusive: a height of 12 puts the lowest
        // outline pixel in row 11, and the middle takes the brush.
        EXPECT_EQ(GetPixel(c.dc, 10, 6), RGB(200, 0, 0));
        EXPECT_EQ(GetPixel(c.dc, 10, 0), RGB(0, 0, 200));
        EXPECT_EQ(GetPixel(c.dc, 10, 11), RGB(0, 0, 200));
        EXPECT_EQ(GetPixel(c.dc, 0, 6), RGB(0, 0, 200));
        EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(1, 2, 3)) << "the corner lies outside";
        // Covers columns 2 to 5 and rows 2 to 4, so (5, 4) is the last corner of the outline and
        // (3, 3) lies inside.
        ASSERT_TRUE(Rectangle(c.dc, 2, 2, 6, 5));
        EXPECT_EQ(GetPixel(c.dc, 2, 2), RGB(0, 0, 200));
        EXPECT_EQ(GetPixel(c.dc, 5, 4), RGB(0, 0, 200));
        EXPECT_EQ(GetPixel(c.dc, 3, 3), RGB(200, 0, 0));
        SelectObject(c.dc, GetStockObject(NULL_BRUSH));
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
        Rectangle(c.dc, 8, 2, 12, 6);
        EXPECT_EQ(GetPixel(c.dc, 9, 3), RGB(200, 0, 0)) << "a hollow brush leaves the inside";
        EXPECT_EQ(GetPixel(c.dc, 8, 2), RGB(0, 0, 0));
        MoveToEx(c.dc, 0, 11, nullptr);
        LineTo(c.dc, 4, 7);
        // The line climbs one row per column from (0, 11), giving (0, 11), (1, 10), (2, 9) and (3,
        // 8).
        for (int i = 0; i < 4; ++i) EXPECT_EQ(GetPixel(c.dc, i, 11 - i), RGB(0, 0, 0)) << i;
        EXPECT_NE(GetPixel(c.dc, 4, 7), RGB(0, 0, 0)) << "the end point is not drawn";
        // The first brush and pen go back before the deletions, which fail for selected objects,
        // as the check on the pen above shows.
        SelectObject(c.dc, oldBrush);
        SelectObject(c.dc, oldPen);
        EXPECT_TRUE(DeleteObject(pen));
        EXPECT_TRUE(DeleteObject(brush));
    }
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
}

} // namespace
