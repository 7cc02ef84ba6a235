// Drawing the module's bitmaps at the top-left corner of a dialog control (plainly, with one
// colour transparent, or as a solid block of the bitmap's size) and three queries of the screen.
// Each drawing answers 1 when it drew and 0, drawing nothing, when the control or the bitmap cannot
// be found; every bitmap, brush and device context it makes is deleted before it answers.
#pragma once
#include "platform/shell.h"

int DrawBitmapAtItem(HWND dialog, HDC dc, int bitmapId, int controlId);
int DrawBitmapKeyed(HWND dialog, HDC dc, int bitmapId, int controlId, COLORREF key);
int FillBitmapArea(HWND dialog, HDC dc, int bitmapId, int controlId, COLORREF colour);

// The screen's device context is taken and released for each.
int GetScreenBitsPerPixel();
int GetScreenWidth();
COLORREF GetScreenPixel(int x, int y); // in screen coordinates

// The gamma page's pixel probe (the controls of template 175): until a key goes to another window
// it follows the mouse over the whole screen, showing the position (1044, 1045) and the colour
// (1041-1043) of the pixel under it and a 40 x 25 ellipse of that colour. The mouse is captured
// and a journal-record hook installed while it runs; both are given back when it ends.
void RunPixelProbe(HWND page);
LRESULT CALLBACK ProbeHookProc(int code, WPARAM wParam, LPARAM lParam);
