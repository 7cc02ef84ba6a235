#include "game/engine/core/gameinfo.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cmdline.h"
#include "game/engine/display/display.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/input/controls.h"
#include "platform/win32.h"

namespace {

// Whether this process took the settings file, whether it said why it refused one, and whether the
// refused file could not be set aside and still holds what it held: forgotten with the record, and by
// a front end that reads the file again.
struct ConfigLoad {
    int loaded = 0;
    int refusalSaid = 0;
    int refusedInPlace = 0;
};

// The game's shared record (everyone reads and writes it through gpGameInfo) and its load.
struct GameInfoState {
    GameInfo info{};
    ConfigLoad load;
};
GameInfoState s;

constexpr const char* kConfigFileName = "BREVANOX.CFG";
constexpr const char* kRefusedConfigName = "BREVANOX.CFG.bad";
// Refused files are kept as BREVANOX.CFG.bad, .bad1 ... .bad99: none is ever written over.
constexpr int kRefusedConfigNames = 100;
constexpr int kRefusedNameSize = 32;

void EmptyRecordTables(GameInfo* record) {
    record->bNewLapRecord = 0;
    std::memset(record->aLapRecords, 0, sizeof record->aLapRecords);
    std::memset(record->aHighScores, 0, sizeof record->aHighScores);
}

// Set once by the upper layers, or by a test, for the process: a record's reset keeps them.
struct ConfigKeep {
    const char* keeper = nullptr; // the program that only reads the file, by the name its lines begin with
    void (*resetRecordTables)(GameInfo* record) = EmptyRecordTables;
};
ConfigKeep sKeep;

// Control bits of the actions in action order (accelerate, brake, left, right, gear up, gear down,
// look back, change view, horn); the keyboard entries use the same bits.
constexpr int32_t kDefaultMasks[kControlActions] = {
    CTRL_BUTTON1,      CTRL_BUTTON1 << 3, CTRL_LEFT,         CTRL_RIGHT,        CTRL_BUTTON1 << 8,
    CTRL_BUTTON1 << 9, CTRL_DOWN,         CTRL_BUTTON1 << 1, CTRL_BUTTON1 << 2,
};

// Letters and digits are their own virtual-key codes.
constexpr int32_t kDefaultKeys[kPlayerRows][kControlActions] = {
    {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, 'F', 'V', 'Z', 'C', '1'},
    {VK_NUMPAD8, VK_NUMPAD2, VK_NUMPAD4, VK_NUMPAD6, VK_ADD, VK_SUBTRACT, VK_NUMPAD5, VK_NUMPAD9, '2'},
    {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_LSHIFT, VK_RSHIFT, 'Z', 'C', '3'},
    {VK_NUMPAD8, VK_NUMPAD2, VK_NUMPAD4, VK_NUMPAD6, VK_ADD, VK_SUBTRACT, VK_NUMPAD5, VK_NUMPAD9, '4'},
};

// The order in which key bindings reach the keyboard entries: left, right, accelerate, brake,
// look back, gear up, gear down, change view, horn.
constexpr int kApplyOrder[kControlActions] = {2, 3, 0, 1, 6, 4, 5, 7, 8};

// The display is open by the time the defaults are set: its DirectDraw object, the render mode and
// the video memory decide the race display mode and detail.
void ChooseDisplayDefaults(GameInfo* record) {
    const DisplayState* display = gpDisplayState;
    if (!display || !display->pDirectDraw) {
        SetDisplayDefaults(record, 0, 0, 0);
        return;
    }
    SetDisplayDefaults(record, 1, GetRenderMode(), GetVideoMemoryClass());
}

void FillDefaults(GameInfo* record) {
    std::memset(record, 0, sizeof(GameInfo));
    record->dwMagic = kGameInfoMagic;
    record->nChampRace = 1;
    record->abyRaceLength[0] = 2;
    record->abyRaceLength[1] = 7;
    record->abyRaceLength[2] = 2;
    record->nLaps = 1;
    record->bCatchUp = 1;
    record->nDifficulty = 1;
    record->nTracksUnlocked = 1;
    record->nLocalPlayers = 1;
    record->nSplitLayout = 1;
    for (int i = 0; i < kPlayerRows; i++) {
        record->aCarChoice[i] = CarChoice{0, 2};
        ControlConfig& c = record->aControlConfig[i];
        c.nDevice = i;
        c.nSensitivity = 2;
        SetDefaultButtonMasks(&c);
        c.bAnalogueAccelerate = 1;
        c.bAnalogueBrake = 1;
        c.bAnalogueJoystick = 0;
        c.nSecondaryDevice = -1;
        std::memcpy(c.anKey, kDefaultKeys[i], sizeof c.anKey);
    }
    record->nCdVolume = 40;
    record->nEffectsVolume = 100;
    record->bCdMusicOn = 1;
    record->bEffectsOn = 1;
    record->bGameMusic = 1;
    record->bStereoEffects = 1;
    ChooseDisplayDefaults(record);
    record->nLanguage = 0;
    record->ChampInfo.nChampReserved = 44;
    record->ChampInfo.bChampStartPending = 1;
    record->ChampInfo.bChampInProgress = 0;
    sKeep.resetRecordTables(record);
}

template <typename T> void KeepInRange(T& field, int64_t low, int64_t high, T fallback) {
    if (field < low || field > high) field = fallback;
}

template <size_t N> void Terminate(char (&text)[N]) {
    text[N - 1] = 0;
}

// A loaded file is outside input: every field that later indexes a table, or is shown as text, is
// brought back into range (its default) so that a crafted file cannot reach past a table.
void KeepLoadedRecordSafe(GameInfo* r) {
    GameInfo d;
    FillDefaults(&d);
    KeepInRange(r->nGameMode, SINGLE_RACE, LINK_UP, d.nGameMode);
    KeepInRange(r->nChampKind, 0, 1, d.nChampKind);
    KeepInRange(r->nChampRace, 1, 25, d.nChampRace);
    KeepInRange(r->abyRaceLength[0], 0, 6, d.abyRaceLength[0]);
    KeepInRange(r->abyRaceLength[1], 0, 7, d.abyRaceLength[1]);
    KeepInRange(r->abyRaceLength[2], 0, 6, d.abyRaceLength[2]);
    KeepInRange(r->nTrack, 0, kTrackCount - 1, d.nTrack);
    KeepInRange(r->nDifficulty, 0, 2, d.nDifficulty);
    KeepInRange(r->nTracksUnlocked, 0, kTrackCount - 1, d.nTracksUnlocked);
    KeepInRange(r->nWeather, 0, kWeatherCount - 1, d.nWeather);
    KeepInRange(r->nLinkProvider, 0, INT32_MAX, d.nLinkProvider);
    KeepInRange(r->nLocalPlayers, 1, kPlayerRows, d.nLocalPlayers);
    KeepInRange(r->nSplitLayout, 0, 1, d.nSplitLayout);
    for (int i = 0; i < kPlayerRows; i++) {
        Terminate(r->aszPlayerName[i]);
        KeepInRange(r->aCarChoice[i].nCar, 0, kCarCount - 1, d.aCarChoice[i].nCar);
        KeepInRange(r->aCarChoice[i].nGearbox, 0, 2, d.aCarChoice[i].nGearbox);
        ControlConfig& c = r->aControlConfig[i];
        const ControlConfig& dc = d.aControlConfig[i];
        KeepInRange(c.nDevice, 0, kControlEntryCount - 1, dc.nDevice);
        KeepInRange(c.nSensitivity, 1, 3, dc.nSensitivity);
        KeepInRange(c.nSecondaryDevice, -1, kControlEntryCount - 1, dc.nSecondaryDevice);
        for (int a = 0; a < kControlActions; a++) KeepInRange(c.anKey[a], 0, 255, dc.anKey[a]);
    }
    KeepInRange(r->nCdVolume, 0, 100, d.nCdVolume);
    KeepInRange(r->nEffectsVolume, 0, 100, d.nEffectsVolume);
    KeepInRange(r->nResolution, 0, 2, d.nResolution);
    KeepInRange(r->nDetail, 0, 3, d.nDetail);
    KeepInRange(r->nLanguage, -1, 4, d.nLanguage);
    for (int i = 0; i < kHighScoreCount; i++) Terminate(r->aHighScores[i].szName);
    for (int i = 0; i < kLapRecordCount; i++) {
        Terminate(r->aLapRecords[i].szName);
        Terminate(r->aLapRecords[i].szCode);
        KeepInRange(r->aLapRecords[i].nCar, 0, kCarCount - 1, d.aLapRecords[i].nCar);
    }
    ChampInfo& c = r->ChampInfo;
    for (int i = 0; i < 12; i++)
        KeepInRange(c.anChampOrder[i], 0, kTrackCount - 1, d.ChampInfo.anChampOrder[i]);
    KeepInRange(c.nChampTrack, 0, kTrackCount - 1, d.ChampInfo.nChampTrack);
    KeepInRange(c.nRound, 0, 5, d.ChampInfo.nRound);
    KeepInRange(c.nState, 0, 19, d.ChampInfo.nState);
    KeepInRange(c.nChampCars, 0, 16, d.ChampInfo.nChampCars);
    for (int i = 0; i < 4; i++) KeepInRange(c.abyStageReward[i], 0, 3, d.ChampInfo.abyStageReward[i]);
    // The saved copies go back into the fields above after a demonstration race: the same ranges hold.
    KeepInRange(r->nSavedRound, 0, 5, d.nSavedRound);
    KeepInRange(r->nSavedState, 0, 19, d.nSavedState);
    KeepInRange(r->nSavedTrack, 0, kTrackCount - 1, d.nSavedTrack);
    KeepInRange(r->nSavedPlayers, 1, kPlayerRows, d.nLocalPlayers);
    KeepInRange(r->nSavedCar, 0, kCarCount - 1, d.nSavedCar);
    KeepInRange(r->nSavedWeather, 0, kWeatherCount - 1, d.nSavedWeather);
    // Only a running process sets these; a file that kept them would start with a demonstration ending.
    r->bAttractDemo = 0;
    r->bDemoInterrupted = 0;
}

// Moves the refused file to the first free name of BREVANOX.CFG.bad, .bad1 ...: 1 and that name in
// asideName when it went; 0 when the folder refuses the move or every name is taken.
int MoveToFreeRefusedName(const char* path, char (&asideName)[kRefusedNameSize]) {
    for (int n = 0; n < kRefusedConfigNames; ++n) {
        if (n == 0)
            std::snprintf(asideName, sizeof asideName, "%s", kRefusedConfigName);
        else
            std::snprintf(asideName, sizeof asideName, "%s%d", kRefusedConfigName, n);
        char aside[kFullPathSize] = {};
        if (!BuildFullPath(aside, asideName, PATH_HARD_DRIVE)) return 0;
        if (MoveFileExA(path, aside, 0)) return 1;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    }
    return 0;
}

// A file that is there but holds no record the game can use: the defaults stay, as for a missing
// one, but the player hears of it once a process, and the file goes aside under a free name so that
// no save writes over what it held. A file that cannot go aside stays, and the quit leaves it. A
// program that only reads the file leaves it where it is.
void SetAsideRefusedConfig(const char* why) {
    char path[kFullPathSize] = {}, shown[kFullPathSize] = {}, asideName[kRefusedNameSize] = {};
    const int named = BuildFullPath(path, kConfigFileName, PATH_HARD_DRIVE);
    const int moved = named && !sKeep.keeper && MoveToFreeRefusedName(path, asideName);
    s.load.refusedInPlace = !sKeep.keeper && !moved;
    if (s.load.refusalSaid) return;
    s.load.refusalSaid = 1;
    BuildMessagePath(shown, kConfigFileName, PATH_HARD_DRIVE);
    if (sKeep.keeper)
        std::fprintf(stderr,
                     "%s: the settings file %s is not usable (%s): %s uses the defaults and leaves the file "
                     "as it is\n",
                     sKeep.keeper, shown, why, sKeep.keeper);
    else if (moved)
        std::fprintf(stderr,
                     "brevanox: the settings file %s is not usable (%s): the defaults are used, the file is "
                     "kept as %s\n",
                     shown, why, asideName);
    else
        std::fprintf(
            stderr,
            "brevanox: the settings file %s is not usable (%s): the defaults are used, the file could not be "
            "set aside: it is left as it is, and only a race started from the menus saves over it\n",
            shown, why);
}

} // namespace

GameInfo* gpGameInfo = &s.info; // loose: tests point it at a record of their own for a while

void SetDisplayDefaults(GameInfo* record, int hasDirectDraw, int renderMode, int videoMemoryClass) {
    if (!hasDirectDraw) {
        record->nResolution = 0;
        record->nDetail = 0;
    } else if (renderMode == 1 || videoMemoryClass == 2) {
        record->nResolution = 0;
        record->nDetail = 1;
    } else {
        record->nResolution = 2;
        record->nDetail = 3;
    }
}

void SetDefaultGameInfo(GameInfo* record) {
    if (record->dwMagic != kGameInfoMagic) FillDefaults(record);
    record->nSize = kGameInfoSize;
    record->dwMagicEnd = kGameInfoMagic;
}

int32_t SaveConfigFile(GameInfo* record) {
    if (sKeep.keeper) return 1;
    if (!KdSaveFile(kConfigFileName, PATH_HARD_DRIVE, record, sizeof(GameInfo))) return 0;
    if (s.load.refusedInPlace) {
        char shown[kFullPathSize] = {};
        BuildMessagePath(shown, kConfigFileName, PATH_HARD_DRIVE);
        std::fprintf(stderr,
                     "brevanox: the settings file %s, which was not usable, is written over with the "
                     "settings saved from the menus\n",
                     shown);
        s.load.refusedInPlace = 0;
    }
    return 1;
}

int32_t SaveConfigFileAtQuit(GameInfo* record) {
    return s.load.refusedInPlace ? 1 : SaveConfigFile(record);
}

void ForgetConfigLoad() {
    s.load = ConfigLoad{};
}

void KeepConfigFile(const char* keeper) {
    sKeep.keeper = keeper;
}

void ResetGameInfo() {
    s = GameInfoState{};
}

int32_t LoadConfigFile(GameInfo* record) {
    const int32_t size = KdGetFileSize(kConfigFileName, PATH_HARD_DRIVE);
    if (size < 0) return 1;
    if (size != kGameInfoSize) {
        char why[64];
        std::snprintf(why, sizeof why, "%ld bytes, not the %d of a settings record", long(size),
                      int(kGameInfoSize));
        if (!s.load.loaded) SetAsideRefusedConfig(why);
        return 1;
    }
    void* block = LoadWholeFile(kConfigFileName, PATH_HARD_DRIVE);
    if (!block) return 0;
    // The file may have changed size since it was measured: only a whole record is taken. A record
    // without its magic would be replaced by the defaults at the next front-end start anyway: it is
    // never taken, so no part of it steers the session before that.
    if (!s.load.loaded && GetLastLoadedSize() == sizeof(GameInfo)) {
        uint32_t magic = 0;
        std::memcpy(&magic, block, sizeof magic);
        if (magic == kGameInfoMagic) {
            std::memcpy(record, block, sizeof(GameInfo));
            KeepLoadedRecordSafe(record);
            s.load.loaded = 1;
        } else {
            FreeMemory(block);
            SetAsideRefusedConfig("its first word is not the settings record's mark");
            return 1;
        }
    }
    FreeMemory(block);
    return 1;
}

void BackUpRaceSettings(GameInfo* record) {
    record->nSavedRound = record->ChampInfo.nRound;
    record->nSavedState = record->ChampInfo.nState;
    record->nSavedTrack = record->nTrack;
    record->nSavedPlayers = record->nLocalPlayers;
    record->nSavedCar = record->aCarChoice[0].nCar;
    record->nSavedWeather = record->nWeather;
}

void RestoreRaceSettings(GameInfo* record) {
    record->ChampInfo.nRound = record->nSavedRound;
    record->ChampInfo.nState = record->nSavedState;
    record->nTrack = record->nSavedTrack;
    record->nLocalPlayers = record->nSavedPlayers;
    record->aCarChoice[0].nCar = record->nSavedCar;
    record->nWeather = record->nSavedWeather;
}

void SetDefaultButtonMasks(ControlConfig* config) {
    std::memcpy(config->anButtonMask, kDefaultMasks, sizeof kDefaultMasks);
    std::memcpy(config->anSecondaryMask, kDefaultMasks, sizeof kDefaultMasks);
}

void SetDefaultKeyBindings(int32_t set) {
    if (set < 0 || set >= kPlayerRows) return;
    std::memcpy(gpGameInfo->aControlConfig[set].anKey, kDefaultKeys[set], sizeof kDefaultKeys[set]);
}

void SetKeyBinding(int32_t row, int32_t action, int32_t virtualKey) {
    if (row < 0 || row >= kPlayerRows || action < 0 || action >= kControlActions) return;
    gpGameInfo->aControlConfig[row].anKey[action] = virtualKey;
}

void ApplyKeyBindings() {
    for (int row = 0; row < kPlayerRows; row++)
        for (int action : kApplyOrder)
            SetControlKey(row, kDefaultMasks[action], gpGameInfo->aControlConfig[row].anKey[action]);
}

void SetRecordTablesReset(void (*reset)(GameInfo* record)) {
    sKeep.resetRecordTables = reset ? reset : EmptyRecordTables;
}
