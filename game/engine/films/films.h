// Films: the start-up films played through the MCI "avivideo" device in a 320x240 picture inside the
// game window, each to its end or until Space, Return or Escape is pressed. The game does nothing
// else while a film plays; the loop keeps the window's messages flowing.
#pragma once
#include <cstdint>

#include "platform/win32.h"

constexpr UINT kFilmEndMessage = 0x3B9; // MM_MCINOTIFY
constexpr int32_t kFilmWidth = 320;
constexpr int32_t kFilmHeight = 240;

struct FilmState {
    int32_t bOpen;
    UINT nDevice; // the MCI device of the open film
    int32_t bPlaying;
};
extern const FilmState& gFilm;

// What a film needs of the shell: its window and whether the application is active. Either may be
// null: no window, always active.
struct FilmHooks {
    HWND (*pGameWindow)();
    int32_t (*pAppActive)();
};
void SetFilmHooks(const FilmHooks& hooks);

typedef void (*FilmCallback)();

// Plays one film to its end, until skipped or until the program is asked to quit (the quit stays
// posted); a film that cannot be opened is skipped. Answers 1. The spare arguments are not used.
int32_t PlayFilm(const char* path, int32_t spare1, int32_t spare2, FilmCallback spare3, FilmCallback spare4);

// Its steps.
int32_t OpenAviDriver(); // 1
void CloseAviDriver();
int32_t OpenFilm(HWND window, const char* path); // 1, or 0 when the film cannot be opened
void PlaceFilm(int32_t left, int32_t top, int32_t width, int32_t height);
void StartFilm(HWND window);
void PauseFilm();
void RewindFilm();
void CloseFilm(HWND window);
