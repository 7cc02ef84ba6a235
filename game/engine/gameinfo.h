// The game-state record: everything carried between front end and race, saved whole as BREVANOX.CFG.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kGameInfoMagic = 0x12345678;
// Equals sizeof(GameInfo). The assertion after the struct repeats the number instead of using this
// constant, so the two change together.
constexpr int32_t kGameInfoSize = 1620;

enum GameMode : int32_t { SINGLE_RACE = 0, CHAMPIONSHIP = 1, TIME_TRIAL = 2, LINK_UP = 3 };

// One player's choice; element 0 of aCarChoice is the one that the race backup covers.
struct CarChoice {
    int32_t nCar;
    int32_t nGearbox;
};
static_assert(sizeof(CarChoice) == 8);

// 33 fields of four bytes give the 132 below; four of these fill offsets 252 to 779 of the record.
struct ControlConfig {
    int32_t nPrimaryDevice;
    int32_t nSensitivity;
    int32_t anPrimaryMask[9];
    int32_t bAnalogueAccel;
    int32_t bAnalogueBrake;
    int32_t bAnalogueJoystick;
    int32_t nSecondaryDevice;
    int32_t anSecondaryMask[9];
    int32_t anKey[9];
};
static_assert(sizeof(ControlConfig) == 132);

struct HighScoreEntry {
    char szName[12];
    int32_t nPoints;
    int32_t nSeconds;
    int32_t nIcons;
};
static_assert(sizeof(HighScoreEntry) == 24);

struct LapRecordEntry {
    int32_t nMinutes;
    int32_t nSeconds;
    int32_t nMilliseconds;
    char szName[12];
    int32_t nCar;
    char szCode[16];
};
static_assert(sizeof(LapRecordEntry) == 44);

// The order and width of the fields are the layout of the saved file, so inserting or resizing one
// moves everything after it. Gaps that alignment would leave are written out as reserved or
// padding bytes, which keeps each offset visible here.
struct GameInfo {
    uint32_t dwMagic;
    int32_t nGameMode;
    int32_t nChampKind;
    int32_t nChampRace;
    int32_t bFullChamp;
    uint8_t abyRaceLength[3];
    // Fills offset 23, after the three bytes at 20 to 22, so that nLaps starts at 24.
    uint8_t byReserved23;
    int32_t nLaps;
    int32_t nTrack;
    int32_t bNoQualify;
    int32_t bMirrorView;
    int32_t bUpsideDownView;
    int32_t bCatchUp;
    int32_t bGhost;
    int32_t nDifficulty;
    int32_t bMirrorChampUnlocked;
    int32_t bSpecialCar8Unlocked;
    int32_t bSpecialCar9Unlocked;
    int32_t nTracksUnlocked;
    int32_t abCheat[22];
    int32_t nWeather;
    int32_t bLinkHost;
    int32_t nLinkProvider;
    int32_t nLocalPlayers;
    // Four names of ten bytes take 40, a multiple of four, so no padding follows.
    char aszPlayerName[4][10];
    int32_t nSplitLayout;
    CarChoice aCarChoice[4];
    ControlConfig aControlConfig[4];
    int32_t nCdVolume;
    int32_t nEffectsVolume;
    int32_t bCdMusicOn;
    int32_t bEffectsOn;
    int32_t bGameMusic;
    int32_t bStereoEffects;
    int32_t nResolution;
    int32_t nDetail;
    int32_t nLanguage;
    uint8_t abyReserved816[4];
    int32_t bAttractDemo;
    int32_t bDemoInterrupted;
    HighScoreEntry aHighScores[9];
    LapRecordEntry aLapRecords[10];
    int32_t bNewLapRecord;
    int32_t nChampReserved;
    int32_t bChampStartPending;
    int32_t bChampInProgress;
    int16_t anChampOrder[12];
    int16_t nChampTrack;
    int16_t nRound;
    int16_t nState;
    int16_t nChampReserved2;
    int16_t nChampCars;
    int16_t anChampPoints[16];
    // The 16 points end at 1566, and two bytes bring the next 32-bit field to 1568.
    uint8_t abyPadding1566[2];
    int32_t bPlayerHadPole;
    int32_t bPlayerHadWin;
    uint8_t byPodium[3];
    uint8_t abyStageReward[4];
    uint8_t byPadding1583;
    // From here to nSavedWeather is the set filled by BackUpRaceSettings. Each field has the width
    // of its live counterpart, so nothing is cut in either direction.
    int16_t nSavedRound;
    int16_t nSavedState;
    int32_t nSavedTrack;
    int32_t nSavedPlayers;
    int32_t nSavedCar;
    int32_t nSavedWeather;
    int32_t nDisplayDevices;
    int32_t nDisplayDevice;
    int32_t nSize;
    uint32_t dwMagicEnd;
};
// These checks stop the build when a field moves. A failing offset points to a change between it
// and the last one that still holds.
static_assert(sizeof(GameInfo) == 1620);
static_assert(offsetof(GameInfo, nTrack) == 28);
static_assert(offsetof(GameInfo, abCheat) == 72);
static_assert(offsetof(GameInfo, nWeather) == 160);
static_assert(offsetof(GameInfo, nLocalPlayers) == 172);
static_assert(offsetof(GameInfo, aCarChoice) == 220);
static_assert(offsetof(GameInfo, aControlConfig) == 252);
static_assert(offsetof(GameInfo, nCdVolume) == 780);
static_assert(offsetof(GameInfo, nLanguage) == 812);
static_assert(offsetof(GameInfo, bAttractDemo) == 820);
static_assert(offsetof(GameInfo, aHighScores) == 828);
static_assert(offsetof(GameInfo, aLapRecords) == 1044);
static_assert(offsetof(GameInfo, bNewLapRecord) == 1484);
static_assert(offsetof(GameInfo, anChampOrder) == 1500);
static_assert(offsetof(GameInfo, nRound) == 1526);
static_assert(offsetof(GameInfo, anChampPoints) == 1534);
static_assert(offsetof(GameInfo, bPlayerHadPole) == 1568);
static_assert(offsetof(GameInfo, byPodium) == 1576);
static_assert(offsetof(GameInfo, abyStageReward) == 1579);
static_assert(offsetof(GameInfo, nSavedRound) == 1584);
static_assert(offsetof(GameInfo, nSavedWeather) == 1600);
static_assert(offsetof(GameInfo, nSize) == 1612);
static_assert(offsetof(GameInfo, dwMagicEnd) == 1616);

// Points to a static record from the start, so it can be used before any set-up and must not be
// freed.
extern GameInfo* gpGameInfo;

int32_t SaveConfigFile(GameInfo* record);
// Round, phase, circuit, local players, player 1's car and weather into the saved fields, or back.
void BackUpRaceSettings(GameInfo* record);
void RestoreRaceSettings(GameInfo* record);
