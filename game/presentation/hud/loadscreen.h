// The loading screen of a circuit: its picture with its length, the laps, the race distance, the race
// kind and the lap record (or the ghost's lap), and a yellow bar that grows with every loading step.
#pragma once
#include <cstdint>

constexpr int32_t kCircuits = 10;
constexpr int32_t kLoadTextSize = 64;
constexpr int32_t kLoadTextColour = 123;

// The loading pack's item of each circuit's picture; another circuit takes item 1.
inline constexpr int8_t LoadingPictureItems[kCircuits] = {3, 6, 8, 1, 5, 9, 2, 4, 7, 10};
inline constexpr int32_t CircuitLengthsMetres[kCircuits] = {4020, 3624, 3790, 1930, 2660,
                                                            3150, 3410, 2090, 3140, 3150};

struct LoadProgress {
    int32_t nCount;
    int32_t nTotal;
};
extern const LoadProgress& gLoadProgress;

// The screen's eight right-aligned texts, y a 16.16 fraction of the screen.
constexpr int32_t kLoadingTexts = 8;
struct LoadText {
    int32_t y;
    char szText[kLoadTextSize];
};
struct LoadingTexts {
    LoadText aText[kLoadingTexts];
};
// The texts of the race in the game state: length, laps, distance and the record or ghost lap.
void BuildLoadingTexts(int32_t km, LoadingTexts* out);

void ShowLoadingScreen();
void SetLoadProgressTotal(int32_t steps);
void StepLoadProgress();
// The whole bar on the primary surface, after the waiting window messages.
void FillLoadProgressBar();
// Metres as whole and hundredths of kilometres, or of miles (1600 m).
void ConvertTrackLength(int32_t km, int32_t metres, int32_t* whole, int32_t* hundredths);
// Milliseconds as minutes, seconds and hundredths; an hour or more reads 59:59.99.
void SplitGhostTime(uint32_t ms, int32_t* minutes, int32_t* seconds, int32_t* hundredths);
// The record line: "%s %d:%02d.%02d", or "%s %d.%02d" under a minute; the name is cut to fit.
void FormatRecordLine(char* out, int32_t size, const char* name, int32_t minutes, int32_t seconds,
                      int32_t hundredths);
// The loading pack of a screen width.
const char* LoadingPackName(int32_t width);
// The bar's rectangle after count of total steps on a screen of width x height (x, y, w, h).
void LoadProgressBarRect(int32_t count, int32_t total, int32_t width, int32_t height, int16_t* rect);
