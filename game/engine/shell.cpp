// The application shell. For now the program only starts and ends; its start-up and main loop follow.
#include "platform/win32.h"

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
