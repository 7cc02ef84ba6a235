// The program: WinMain is the application shell (engine/shell.cpp).
