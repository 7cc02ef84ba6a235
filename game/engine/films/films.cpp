#include "game/engine/films/films.h"

#include <initializer_list>

#include "game/engine/display/display.h"
#include "platform/winmm.h"

namespace {

// The film playing now, and the shell's hooks set once at start.
struct FilmModule {
    FilmState film{};
    FilmHooks hooks{};
};
FilmModule sFilms;

} // namespace
constinit const FilmState& gFilm = sFilms.film;

namespace {

HWND GameWindow() {
    return sFilms.hooks.pGameWindow ? sFilms.hooks.pGameWindow() : nullptr;
}

int32_t AppActive() {
    return sFilms.hooks.pAppActive ? sFilms.hooks.pAppActive() : 1;
}

int SkipKeyDown() {
    for (int key : {VK_SPACE, VK_RETURN, VK_ESCAPE})
        if (uint16_t(GetAsyncKeyState(key)) & 0x8000) return 1;
    return 0;
}

} // namespace

void SetFilmHooks(const FilmHooks& hooks) {
    sFilms.hooks = hooks;
}

int32_t OpenAviDriver() {
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "avivideo";
    mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&open));
    return 1;
}

void CloseAviDriver() {
    MCIDEVICEID id = mciGetDeviceIDA("avivideo");
    mciSendCommandA(id, MCI_CLOSE, 0, 0);
}

int32_t OpenFilm(HWND window, const char* path) {
    if (sFilms.film.bOpen) CloseFilm(window);
    MCI_DGV_OPEN_PARMSA open{};
    open.lpstrElementName = path;
    open.dwStyle = 0;
    open.hWndParent = window;
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_DGV_OPEN_WS | MCI_DGV_OPEN_PARENT,
                        DWORD_PTR(&open))) {
        sFilms.film.bOpen = 0;
        return 0;
    }
    sFilms.film.nDevice = open.wDeviceID;
    sFilms.film.bOpen = 1;
    MCI_DGV_WINDOW_PARMSA show{};
    show.hWnd = window;
    show.nCmdShow = SW_SHOW;
    mciSendCommandA(sFilms.film.nDevice, MCI_WINDOW, MCI_DGV_WINDOW_HWND | MCI_DGV_WINDOW_STATE,
                    DWORD_PTR(&show));
    PlaceFilm(0, 0, kFilmWidth, kFilmHeight);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    return 1;
}

void PlaceFilm(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (!sFilms.film.bOpen) return;
    MCI_DGV_RECT_PARMS put{};
    put.rc = RECT{left, top, width, height}; // width and height in the right and bottom fields
    mciSendCommandA(sFilms.film.nDevice, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, DWORD_PTR(&put));
}

void StartFilm(HWND window) {
    if (!sFilms.film.bOpen || sFilms.film.bPlaying) return;
    sFilms.film.bPlaying = 1;
    MCI_PLAY_PARMS play{};
    play.dwCallback = DWORD_PTR(window);
    mciSendCommandA(sFilms.film.nDevice, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play));
}

void PauseFilm() {
    if (!sFilms.film.bPlaying) return;
    sFilms.film.bPlaying = 0;
    mciSendCommandA(sFilms.film.nDevice, MCI_PAUSE, 0, 0);
}

void RewindFilm() {
    if (!sFilms.film.bOpen) return;
    sFilms.film.bPlaying = 0;
    mciSendCommandA(sFilms.film.nDevice, MCI_SEEK, MCI_SEEK_TO_START, 0);
}

void CloseFilm(HWND window) {
    if (!sFilms.film.bOpen) return;
    mciSendCommandA(sFilms.film.nDevice, MCI_CLOSE, 0, 0);
    sFilms.film.bOpen = 0;
    sFilms.film.bPlaying = 0;
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

int32_t PlayFilm(const char* path, int32_t, int32_t, FilmCallback, FilmCallback) {
    HWND window = GameWindow();
    OpenAviDriver();
    // A film that cannot be opened sends no end: it is skipped, not waited on for a key.
    if (!OpenFilm(window, path)) {
        CloseAviDriver();
        return 1;
    }
    int32_t width = gpDisplayState ? gpDisplayState->nWidth : 0;
    if (width == 640)
        PlaceFilm(160, 120, kFilmWidth, kFilmHeight);
    else if (width == 512)
        PlaceFilm(96, 72, kFilmWidth, kFilmHeight);
    StartFilm(window);
    for (;;) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == kFilmEndMessage) break;
            // A quit ends the film and goes on to the main loop.
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            DispatchMessageA(&msg);
        }
        if (AppActive()) {
            if (SkipKeyDown()) break;
            continue;
        }
        WaitMessage();
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // The end can come while the game is in the background: it ends the film there too, rather
        // than being dispatched and leaving the loop waiting for a key.
        if (msg.message == kFilmEndMessage) break;
        DispatchMessageA(&msg);
    }
    CloseFilm(window);
    CloseAviDriver();
    return 1;
}
