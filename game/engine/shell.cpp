// The application shell. For now the program only starts and ends; its start-up and main loop follow.
#include "game/engine/shell.h"

#include "platform/win32.h"

HINSTANCE gInstance;
HWND gMainWindow;

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return 0;
}
