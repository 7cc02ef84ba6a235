// hold CLASS CAPTION: creates the window, prints "ready", keeps it until standard input closes.
// find CLASS CAPTION: exits 0 when FindWindowA finds the window, 1 when not.
// loop CLASS CAPTION: shows the window and runs a message loop until GetMessageA answers 0, printing
// every key message and the end with the tick count.
#include <cstdio>
#include <cstring>

#include "platform/win32.h"

static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    if (std::strcmp(argv[1], "find") == 0) return FindWindowA(argv[2], argv[3]) ? 0 : 1;
    if (std::strcmp(argv[1], "hold") != 0 && std::strcmp(argv[1], "loop") != 0) return 2;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = argv[2];
    if (!RegisterClassA(&wc)) return 3;
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, argv[2], argv[3], WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                nullptr, nullptr);
    if (!hwnd) return 4;
    if (std::strcmp(argv[1], "loop") == 0) {
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        UpdateWindow(hwnd);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0)) {
            if (m.message == WM_KEYDOWN || m.message == WM_KEYUP)
                std::printf("%s %u at %u\n", m.message == WM_KEYDOWN ? "down" : "up", unsigned(m.wParam),
                            unsigned(m.time));
            DispatchMessageA(&m);
        }
        std::printf("quit at %u\n", unsigned(GetTickCount()));
        DestroyWindow(hwnd);
        return 0;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    DestroyWindow(hwnd);
    return 0;
}
