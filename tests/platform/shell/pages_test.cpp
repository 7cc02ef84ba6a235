/*
 * Exercises the pixel side of the platform layer: GDI bitmaps and device contexts, dialog pages
 * with a scroll bar, and the BMP decoder. The GDI tests begin with PlatformResetGdi because
 * objects are counted for the whole process, and they end by showing that the counts are back at
 * zero. The page test opens a sheet, builds a page under its frame, and closes the sheet last.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/shell/testing.h"
#include "platform/win32/gdi.h"
#include "tools/makedisc/bmpwriter.h"

namespace {

TEST(PixelGdi, MonochromeMasksFollowTheBackgroundAndTextColours) {
    PlatformResetGdi();
    HDC screen = GetDC(nullptr);
    HDC colour = CreateCompatibleDC(screen), mono = CreateCompatibleDC(screen);
    HBITMAP c = CreateCompatibleBitmap(screen, 2, 1), m = CreateBitmap(2, 1, 1, 1, nullptr);
    HGDIOBJ oldC = SelectObject(colour, c), oldM = SelectObject(mono, m);
    SetPixel(colour, 0, 0, 0x00FF00);
    SetPixel(colour, 1, 0, 0x0000FF);
    // The source's background colour decides which pixels turn white, so it has to be set before
    // the copy. Colours are written as 0xBBGGRR: pixel 1 is red and matches.
    SetBkColor(colour, 0x0000FF);
    ASSERT_TRUE(BitBlt(mono, 0, 0, 2, 1, colour, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(mono, 0, 0), 0x000000u) << "not the background colour: black";
    EXPECT_EQ(GetPixel(mono, 1, 0), 0xFFFFFFu) << "the background colour: white";
    // Back to colour: white takes the target's background colour, black its text colour.
    SetBkColor(colour, 0x112233);
    SetTextColor(colour, 0x445566);
    ASSERT_TRUE(BitBlt(colour, 0, 0, 2, 1, mono, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(colour, 0, 0), 0x445566u);
    EXPECT_EQ(GetPixel(colour, 1, 0), 0x112233u);
    // Copying the bitmap onto itself inverts each component: 0xFFFFFF - 0x445566 = 0xBBAA99.
    ASSERT_TRUE(BitBlt(colour, 0, 0, 2, 1, colour, 0, 0, NOTSRCCOPY));
    EXPECT_EQ(GetPixel(colour, 0, 0), 0xBBAA99u);
    BITMAP info{};
    EXPECT_EQ(GetObjectA(m, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_FALSE(DeleteObject(c)) << "still selected";
    // The two bitmaps are what is counted; contexts have a count of their own. The refused delete
    // has changed nothing.
    EXPECT_EQ(PlatformGdiObjectCount(), 2);
    // Putting the old bitmaps back releases c and m, without which DeleteObject would go on
    // refusing them.
    SelectObject(colour, oldC);
    SelectObject(mono, oldM);
    EXPECT_TRUE(DeleteObject(c));
    EXPECT_TRUE(DeleteObject(m));
    DeleteDC(colour);
    DeleteDC(mono);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
    EXPECT_EQ(PlatformOpenDCCount(), 0);
}

TEST(PixelGdi, ABitmapGoesIntoOneContextAtATime) {
    PlatformResetGdi();
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(a, bitmap);
    ASSERT_NE(old, nullptr);
    // While one context holds the bitmap a second one is refused, and null is the answer.
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    DeleteDC(a); // the bitmap is free again, not deleted
    EXPECT_NE(SelectObject(b, bitmap), nullptr);
    DeleteDC(b);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(PlatformGdiObjectCount(), 0);
}

TEST(Pages, DialogUnitsScrollBarsAndEnabling) {
    ShellSheetOpen(4);
    HWND page = ShellCreateDialogWindow(ShellSheetFrame(), nullptr, 0, nullptr, 0);
    RECT r{0, 0, 250, 220};
    // Dialog units scale by 6/4 across and 13/8 down: 250 becomes 375, and 220 becomes 357.5, cut
    // to 357.
    MapDialogRect(page, &r);
    EXPECT_EQ(r.right, 375);
    EXPECT_EQ(r.bottom, 357);
    // A scroll bar made at run time is one of the page's controls and tells its parent.
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD, 10, 20, 100, 12, page,
                               reinterpret_cast<HMENU>(intptr_t(77)), nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    // For a child window the menu argument of CreateWindowExA carries the control's id, here 77.
    EXPECT_EQ(GetDlgItem(page, 77), bar);
    SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
    // SetScrollPos answers the position before the call, 0, and not the clamped one.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 14, FALSE), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 10) << "kept inside the range";
    RECT at{};
    GetWindowRect(bar, &at);
    POINT p{at.left, at.top};
    // GetWindowRect speaks in screen coordinates; taken back to the page they must give the 10, 20
    // the bar was created with.
    ScreenToClient(page, &p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    // EnableWindow tells whether the window was disabled before the call, so the first answer is
    // false and the later one true.
    EXPECT_FALSE(EnableWindow(bar, FALSE));
    EXPECT_FALSE(IsWindowEnabled(bar));
    EXPECT_TRUE(EnableWindow(bar, TRUE)) << "it was disabled";
    EXPECT_EQ(ShellScrollBarAction(nullptr, SB_LINERIGHT, 0), 0);
    MoveWindow(page, 6, 24, r.right, r.bottom, FALSE);
    EXPECT_TRUE(ShellPaintPage(page));
    int w = 0, h = 0;
    COLORREF* pixels = PlatformWindowPicture(page, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0xC0C0C0u) << "the button face";
    ShellSheetClose();
}

TEST(Pages, BmpPicturesAreReadWithinTheirBytes) {
    BmpPicture picture =
        MakeBmpPicture(3, 2, 8, {0x000000, 0xFF0000}, [](int x, int y) { return (x + y) & 1; });
    std::vector<uint8_t> bmp = EncodeBmp(picture);
    int w = 0, h = 0;
    std::vector<COLORREF> pixels;
    ASSERT_EQ(ShellDecodeBmp(bmp.data(), bmp.size(), &w, &h, &pixels), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(pixels[1], RGB(0xFF, 0, 0));
    EXPECT_EQ(pixels[0], 0u);
    // Every cut answers failure instead of reading past the end.
    for (size_t n = 0; n < bmp.size(); ++n) EXPECT_EQ(ShellDecodeBmp(bmp.data(), n, &w, &h, &pixels), 0) << n;
}

} // namespace
