// The game-state record: everything carried between the front end and the race, saved byte for byte
// as BREVANOX.CFG in the hard-drive folder. 1620 bytes, little-endian, reached through gpGameInfo.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kGameInfoMagic = 0x12345678;
constexpr int32_t kGameInfoSize = 1620;
constexpr int kPlayerRows = 4;
constexpr int kControlActions =
    9; // accelerate, brake, left, right, gear up, gear down, look back, view, horn
constexpr int kHighScoreCount = 9;
constexpr int kLapRecordCount = 10;
constexpr int kCheatCount = 22;
constexpr int kTrackCount = 10; // circuits 0-9, 9 the hidden bonus circuit
constexpr int kHiddenCircuit = 9;
constexpr int kWeatherCount = 6; // the circuit's own weather, then sunny, cloudy, rain, snow, storm
// Reward toggles of abCheat, by the index they have in the record.
constexpr int kCheatFewCircuits = 16;  // only circuits 1, 3, 4, 7 and 8 may be chosen
constexpr int kCheatAllCircuits = 18;  // every circuit may be chosen, the hidden one too
constexpr int kCarCount = 10;          // cars 0-9, 8 and 9 the special cars
constexpr int kControlEntryCount = 18; // rows of the control table

enum GameMode : int32_t {
    SINGLE_RACE = 0,
    CHAMPIONSHIP = 1,
    TIME_TRIAL = 2,
    LINK_UP = 3,
};

struct CarChoice {
    int32_t nCar;
    int32_t nGearbox; // 0 automatic, 1 manual, 2 automatic with reverse on the brake
};
static_assert(sizeof(CarChoice) == 8);

struct ControlConfig {
    int32_t nDevice;                       // primary device: control table entry
    int32_t nSensitivity;                  // 1-3
    int32_t anButtonMask[kControlActions]; // control bits of each action on the primary device
    int32_t bAnalogueAccelerate;
    int32_t bAnalogueBrake;
    int32_t bAnalogueJoystick; // read the primary joystick as analogue
    int32_t nSecondaryDevice;  // control table entry, -1 none
    int32_t anSecondaryMask[kControlActions];
    int32_t anKey[kControlActions]; // virtual-key codes of the keyboard set
};
static_assert(sizeof(ControlConfig) == 132);
static_assert(offsetof(ControlConfig, nSensitivity) == 4);
static_assert(offsetof(ControlConfig, anButtonMask) == 8);
static_assert(offsetof(ControlConfig, bAnalogueAccelerate) == 44);
static_assert(offsetof(ControlConfig, bAnalogueBrake) == 48);
static_assert(offsetof(ControlConfig, bAnalogueJoystick) == 52);
static_assert(offsetof(ControlConfig, nSecondaryDevice) == 56);
static_assert(offsetof(ControlConfig, anSecondaryMask) == 60);
static_assert(offsetof(ControlConfig, anKey) == 96);

struct HighScoreEntry {
    char szName[12];
    int32_t nPoints;
    int32_t nRounds; // championship races completed
    int32_t nIcons;  // reward level 0-3 of stages 1-4 in bits 0-1, 2-3, 4-5, 6-7; the rest is kept
};
static_assert(sizeof(HighScoreEntry) == 24);
static_assert(offsetof(HighScoreEntry, nPoints) == 12);
static_assert(offsetof(HighScoreEntry, nRounds) == 16);
static_assert(offsetof(HighScoreEntry, nIcons) == 20);

struct LapRecordEntry {
    int32_t nMinutes;
    int32_t nSeconds;
    int32_t nMilliseconds;
    char szName[12];
    int32_t nCar;
    char szCode[16]; // the lap-record code
};
static_assert(sizeof(LapRecordEntry) == 44);
static_assert(offsetof(LapRecordEntry, szName) == 12);
static_assert(offsetof(LapRecordEntry, nCar) == 24);
static_assert(offsetof(LapRecordEntry, szCode) == 28);

// The championship part of the record (GameInfo bytes 1488-1583).
struct ChampInfo {
    int32_t nChampReserved; // set by the defaults, not read
    int32_t bChampStartPending;
    int32_t bChampInProgress;
    int16_t anChampOrder[12];
    int16_t nChampTrack;
    int16_t nRound; // QUAL_1 1, RACE_1 2, QUAL_2 3, RACE_2 4, DRIVE 5
    int16_t nState; // the race phase 1-19
    int16_t nChampReserved2;
    int16_t nChampCars;
    int16_t anChampPoints[16];
    int16_t nPadding;
    int32_t bPlayerHadPole;
    int32_t bPlayerHadWin;
    uint8_t byPodium[3];
    uint8_t abyStageReward[4];
    uint8_t byPadding;
};
static_assert(sizeof(ChampInfo) == 96);

struct GameInfo {
    uint32_t dwMagic;
    int32_t nGameMode;
    int32_t nChampKind; // 0 normal, 1 mirrored
    int32_t nChampRace;
    int32_t bFullChamp;
    uint8_t
        abyRaceLength[3]; // single race, time trial, link-up: 0-6 for 1, 2, 3, 5, 10, 15, 20 laps; 7 no limit
    uint8_t byReserved;
    int32_t nLaps;
    int32_t nTrack;
    int32_t bNoQualify;
    int32_t bMirrorView;
    int32_t bUpsideDownView;
    int32_t bCatchUp;
    int32_t bGhost;
    int32_t nDifficulty; // 0 EASY, 1 MEDIUM, 2 HARD
    int32_t bMirrorChampUnlocked;
    int32_t bSpecialCar8Unlocked;
    int32_t bSpecialCar9Unlocked;
    int32_t nTracksUnlocked;
    int32_t abCheat[kCheatCount];
    int32_t nWeather; // 0 the circuit's own, 1 sunny, 2 cloudy, 3 rain, 4 snow, 5 storm
    int32_t bLinkHost;
    int32_t nLinkProvider;
    int32_t nLocalPlayers;
    char aszPlayerName[kPlayerRows][10];
    int32_t nSplitLayout; // two players: 0 side by side, 1 one above the other
    CarChoice aCarChoice[kPlayerRows];
    ControlConfig aControlConfig[kPlayerRows];
    int32_t nCdVolume;
    int32_t nEffectsVolume;
    int32_t bCdMusicOn;
    int32_t bEffectsOn;
    int32_t bGameMusic;
    int32_t bStereoEffects;
    int32_t nResolution; // 0 320x240, 1 512x384, 2 640x480
    int32_t nDetail;     // 0-3
    int32_t nLanguage;   // 0-4; -1 not yet chosen
    uint8_t abyReserved2[4];
    int32_t bAttractDemo;
    int32_t bDemoInterrupted;
    HighScoreEntry aHighScores[kHighScoreCount];
    LapRecordEntry aLapRecords[kLapRecordCount];
    int32_t bNewLapRecord;
    struct ChampInfo ChampInfo;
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
static_assert(sizeof(GameInfo) == 1620);
static_assert(offsetof(GameInfo, nGameMode) == 4);
static_assert(offsetof(GameInfo, nChampKind) == 8);
static_assert(offsetof(GameInfo, nChampRace) == 12);
static_assert(offsetof(GameInfo, bFullChamp) == 16);
static_assert(offsetof(GameInfo, abyRaceLength) == 20);
static_assert(offsetof(GameInfo, byReserved) == 23);
static_assert(offsetof(GameInfo, nLaps) == 24);
static_assert(offsetof(GameInfo, nTrack) == 28);
static_assert(offsetof(GameInfo, bNoQualify) == 32);
static_assert(offsetof(GameInfo, bMirrorView) == 36);
static_assert(offsetof(GameInfo, bUpsideDownView) == 40);
static_assert(offsetof(GameInfo, bCatchUp) == 44);
static_assert(offsetof(GameInfo, bGhost) == 48);
static_assert(offsetof(GameInfo, nDifficulty) == 52);
static_assert(offsetof(GameInfo, bMirrorChampUnlocked) == 56);
static_assert(offsetof(GameInfo, bSpecialCar8Unlocked) == 60);
static_assert(offsetof(GameInfo, bSpecialCar9Unlocked) == 64);
static_assert(offsetof(GameInfo, nTracksUnlocked) == 68);
static_assert(offsetof(GameInfo, abCheat) == 72);
static_assert(offsetof(GameInfo, nWeather) == 160);
static_assert(offsetof(GameInfo, bLinkHost) == 164);
static_assert(offsetof(GameInfo, nLinkProvider) == 168);
static_assert(offsetof(GameInfo, nLocalPlayers) == 172);
static_assert(offsetof(GameInfo, aszPlayerName) == 176);
static_assert(offsetof(GameInfo, nSplitLayout) == 216);
static_assert(offsetof(GameInfo, aCarChoice) == 220);
static_assert(offsetof(GameInfo, aControlConfig) == 252);
static_assert(offsetof(GameInfo, nCdVolume) == 780);
static_assert(offsetof(GameInfo, nEffectsVolume) == 784);
static_assert(offsetof(GameInfo, bCdMusicOn) == 788);
static_assert(offsetof(GameInfo, bEffectsOn) == 792);
static_assert(offsetof(GameInfo, bGameMusic) == 796);
static_assert(offsetof(GameInfo, bStereoEffects) == 800);
static_assert(offsetof(GameInfo, nResolution) == 804);
static_assert(offsetof(GameInfo, nDetail) == 808);
static_assert(offsetof(GameInfo, nLanguage) == 812);
static_assert(offsetof(GameInfo, abyReserved2) == 816);
static_assert(offsetof(GameInfo, bAttractDemo) == 820);
static_assert(offsetof(GameInfo, bDemoInterrupted) == 824);
static_assert(offsetof(GameInfo, aHighScores) == 828);
static_assert(offsetof(GameInfo, aLapRecords) == 1044);
static_assert(offsetof(GameInfo, bNewLapRecord) == 1484);
static_assert(offsetof(GameInfo, ChampInfo) == 1488);
static_assert(offsetof(GameInfo, ChampInfo.bChampStartPending) == 1492);
static_assert(offsetof(GameInfo, ChampInfo.bChampInProgress) == 1496);
static_assert(offsetof(GameInfo, ChampInfo.anChampOrder) == 1500);
static_assert(offsetof(GameInfo, ChampInfo.nChampTrack) == 1524);
static_assert(offsetof(GameInfo, ChampInfo.nRound) == 1526);
static_assert(offsetof(GameInfo, ChampInfo.nState) == 1528);
static_assert(offsetof(GameInfo, ChampInfo.nChampReserved2) == 1530);
static_assert(offsetof(GameInfo, ChampInfo.nChampCars) == 1532);
static_assert(offsetof(GameInfo, ChampInfo.anChampPoints) == 1534);
static_assert(offsetof(GameInfo, ChampInfo.nPadding) == 1566);
static_assert(offsetof(GameInfo, ChampInfo.bPlayerHadPole) == 1568);
static_assert(offsetof(GameInfo, ChampInfo.bPlayerHadWin) == 1572);
static_assert(offsetof(GameInfo, ChampInfo.byPodium) == 1576);
static_assert(offsetof(GameInfo, ChampInfo.abyStageReward) == 1579);
static_assert(offsetof(GameInfo, ChampInfo.byPadding) == 1583);
static_assert(offsetof(GameInfo, nSavedRound) == 1584);
static_assert(offsetof(GameInfo, nSavedState) == 1586);
static_assert(offsetof(GameInfo, nSavedTrack) == 1588);
static_assert(offsetof(GameInfo, nSavedPlayers) == 1592);
static_assert(offsetof(GameInfo, nSavedCar) == 1596);
static_assert(offsetof(GameInfo, nSavedWeather) == 1600);
static_assert(offsetof(GameInfo, nDisplayDevices) == 1604);
static_assert(offsetof(GameInfo, nDisplayDevice) == 1608);
static_assert(offsetof(GameInfo, nSize) == 1612);
static_assert(offsetof(GameInfo, dwMagicEnd) == 1616);

extern GameInfo* gpGameInfo;

// Without the magic in its first word the record is cleared and every default set; in every case the
// record gets nSize 1620 and the end magic.
void SetDefaultGameInfo(GameInfo* record);
// nResolution and nDetail as the display allows: with a DirectDraw object 0/1 in software rendering
// (render mode 1) or video memory class 2, else 2/3; without one both 0.
void SetDisplayDefaults(GameInfo* record, int hasDirectDraw, int renderMode, int videoMemoryClass);
// The save of a race started from the menus: 1 when BREVANOX.CFG was written whole, else 0 (after
// the saving's warning box); 1 and nothing written while the file is kept. Writing over a refused
// file that could not be set aside says so on standard error.
int32_t SaveConfigFile(GameInfo* record);
// The quit's save: as SaveConfigFile, but a refused file that could not be set aside is left as it
// is (1, nothing written) until a save from the menus has written over it.
int32_t SaveConfigFileAtQuit(GameInfo* record);
// 1 when BREVANOX.CFG is absent, not usable (nothing changes) or was read; 0 when it could not be
// loaded. Only the first successful load of the process copies it over the record. A file that is
// there but not exactly 1620 bytes, or without the magic in its first word, is not usable: the
// record keeps its defaults, standard error says so once, and the file is moved to the first free
// name of BREVANOX.CFG.bad, .bad1 ... .bad99, or stays where it is when it cannot be moved.
int32_t LoadConfigFile(GameInfo* record);
// A program that plays races of its own (the race runner) reads the player's file but never writes
// it: while kept (keeper: the program's name, which its lines begin with; null: the game's own),
// SaveConfigFile leaves the file as it is, and a refused file stays where it is.
void KeepConfigFile(const char* keeper);
// Tests: the next load copies a file again, and tells of an unusable one, as the first of a process does.
void ForgetConfigLoad();
// The record as the process starts: all zero, so the next start is a first start, and no file loaded.
void ResetGameInfo();
void BackUpRaceSettings(GameInfo* record);
void RestoreRaceSettings(GameInfo* record);
void SetDefaultButtonMasks(ControlConfig* config);
void SetDefaultKeyBindings(int32_t set); // sets 0-3 into the control row of the same number
void SetKeyBinding(int32_t row, int32_t action, int32_t virtualKey);
void ApplyKeyBindings();

// The record tables' defaults belong to the front end, which registers their reset at start-up; the
// defaults of the record reset the tables through it. Until one is registered a reset only empties
// both tables and clears bNewLapRecord.
void SetRecordTablesReset(void (*reset)(GameInfo* record));
