// A small race without the loader: the game state and the race's per-car tables set up directly,
// with the program's subsystem services registered, for tests of race control and the grid.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "game/app/shell.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/presentation/calllog.h"
#include "game/race/ailine.h"
#include "game/race/carload.h"
#include "game/race/carrecords.h"
#include "game/race/drivers.h"
#include "game/race/racecontrol.h"
#include "game/race/raceframe.h"
#include "game/race/raceload.h"
#include "game/race/racetick.h"

struct RaceState : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        InstallSubsystemHooks();
        saved = *gpGameInfo;
        GameInfo* info = gpGameInfo;
        info->nGameMode = SINGLE_RACE;
        info->nLocalPlayers = 1;
        info->nTrack = 0;
        std::memset(info->abCheat, 0, sizeof info->abCheat);
        std::memset(gDriverRecord, 0, sizeof gDriverRecord);
        std::memset(gCarBody, 0, sizeof gCarBody);
        std::memset(gCarDrivetrain, 0, sizeof gCarDrivetrain);
        std::memset(gCarNodes, 0, sizeof gCarNodes); // a loaded race's nodes went with its heap
        std::memset(gPlayerCar, 0, sizeof gPlayerCar);
        std::memset(gFinishOrder, 0, sizeof gFinishOrder);
        std::memset(gPlayerFinishPlace, 0, sizeof gPlayerFinishPlace);
        std::memset(gSplitTable, 0, sizeof gSplitTable);
        for (int8_t& row : gCarPlayer) row = -1;
        gCarPlayer[0] = 0;
        gRaceData = {};
        gRaceData.nCars = 16;
        gRaceData.nRaceLaps = 3;
        gRaceClock = 0;
        gRaceStartTime = 0;
        gRequestedState = PHASE_NONE;
        ResetRaceTickCount();
        gFinishedCount = gPlayersDone = 0;
        gQualifyingSession = 0;
        gRetiredMessage = 0;
        ClearPresentationLog();
    }
    void TearDown() override { *gpGameInfo = saved; }

    // Every car active on the road in index order, car 0 in front.
    static void LineUp(int32_t cars) {
        for (int32_t i = 0; i < cars; ++i) {
            DriverRecord& r = gDriverRecord[i];
            r.bActive = 1;
            r.nPlayerRow = gCarPlayer[i];
            r.nCurrentPos = r.nShownPos = static_cast<int8_t>(i + 1);
            r.nTrackPos = static_cast<int8_t>(i);
            r.NextCar = static_cast<int8_t>(i == 0 ? cars - 1 : i - 1);
            r.LastCar = static_cast<int8_t>(i == cars - 1 ? 0 : i + 1);
            r.Lap = 1;
        }
    }

    GameInfo saved{};
};
