/*
 * Owns the one game-state record, zeroed at start and reached through gpGameInfo, and copies race
 * settings between its live and saved fields.
 */
#include "game/engine/gameinfo.h"

namespace {
GameInfo gGameInfo;
}

GameInfo* gpGameInfo = &gGameInfo;

// Least form: the configuration file is not written yet.
int32_t SaveConfigFile(GameInfo*) {
    return 1;
}

// There is one saved set, so a second backup replaces the first.
void BackUpRaceSettings(GameInfo* record) {
    record->nSavedRound = record->nRound;
    record->nSavedState = record->nState;
    record->nSavedTrack = record->nTrack;
    record->nSavedPlayers = record->nLocalPlayers;
    record->nSavedCar = record->aCarChoice[0].nCar;
    record->nSavedWeather = record->nWeather;
}

// Needs an earlier backup: a fresh record's saved fields are zeros.
void RestoreRaceSettings(GameInfo* record) {
    record->nRound = record->nSavedRound;
    record->nState = record->nSavedState;
    record->nTrack = record->nSavedTrack;
    record->nLocalPlayers = record->nSavedPlayers;
    record->aCarChoice[0].nCar = record->nSavedCar;
    record->nWeather = record->nSavedWeather;
}
