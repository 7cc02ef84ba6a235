/*
 * Turns finish-line and split crossings into laps, best times, finishing places and the requests
 * that end a session. A crossing enters through OnLapCompleted, which times the lap and then
 * passes the car on to the qualifying count or to one of the two finish paths. Those paths share
 * the finish order, the counts and the tick counter held in one state object, which other code
 * reads through const references and changes through the setters here. The hook table has to be
 * registered before the progress code can reach these handlers.
 */
#include "game/race/session/racecontrol.h"

#include <cstdio>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/car/ghost.h"
#include "game/race/field/playercontrols.h"
#include "game/race/field/progress.h"
#include "game/race/car/hudhooks.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/session/records.h"
#include "game/race/session/results.h"
#include "game/race/session/testing.h"
#include "platform/win32.h"

namespace {
// Every race's begin resets the whole (BeginRaceControl).
struct RaceControlState {
    RaceOrder order;
    RaceTicks ticks;
};
RaceControlState s;
} // namespace
// These references bind to the members of s, so a reset must assign into s and never replace it;
// constinit makes them usable from other files' static initialisers.
constinit const RaceOrder& gRaceOrder = s.order;
constinit const RaceTicks& gRaceTicks = s.ticks;

namespace {

constexpr uint32_t kMsPerMinute = 60000;

bool IsLinkUp() {
    return gpGameInfo->nGameMode == LINK_UP;
}

// Splits milliseconds into minutes, seconds and hundredths, cutting the rest off: 83456 gives 1,
// 23 and 45.
void SplitLapTime(uint32_t ms, int16_t parts[3]) {
    parts[0] = static_cast<int16_t>(ms / kMsPerMinute);
    parts[1] = static_cast<int16_t>(ms / 1000 % 60);
    parts[2] = static_cast<int16_t>(ms % 1000 / 10);
}

// Hundredths of a second since the race start, so 83456 ms gives 8345. The product is formed in 64
// bits because a long race times 100 would not fit 32.
int32_t FinishTimeNow() {
    return static_cast<int32_t>(static_cast<uint64_t>(gRace.raceClock - gRace.raceStartTime) * 100 / 1000);
}

// Writes to the slot at finishedCount, so it must run before the caller raises that count. Once
// all positions are taken the car is not recorded.
void PlaceFinisher(int32_t car) {
    if (s.order.counts.finishedCount < kRacePositions)
        s.order.finishOrder[s.order.counts.finishedCount] = static_cast<uint8_t>(car);
}

// The first three crossings of a rolling qualifying car: the hand-over to the player, then three
// timed laps, after which the computer takes the car back.
void CountQualifyingLap(DriverRecord& r, int32_t car) {
    GameInfo* info = gpGameInfo;
    if (r.Lap > kQualifyingLaps) {
        GiveCarToComputer(car);
        // A nonzero place marks the player as done; the hand-over test below reads it and will not
        // give the car back.
        s.order.playerFinishPlace[0] = 1;
        ++s.order.counts.playersDone;
        if (s.order.counts.playersDone == info->nLocalPlayers) {
            RequestRacePhase(END_QUALIFY);
            r.nBestLapMsgTicks = 0;
            SetRaceDataState(WATCH);
        }
        return;
    }
    if (r.Control != COMPUTER || r.bInPitLane || s.order.playerFinishPlace[0]) return;
    GiveCarToPlayer(car);
    if (info->ChampInfo.nState == ROLL_START) {
        SetRaceDataState(PLAY);
        SetRaceTimingOn(1);
        StartRaceTiming();
    }
    // The laps the computer drove do not count: the best time is cleared and the lap restarts at
    // 1, so timing covers the player's own laps.
    r.nBestLapTime = 0;
    r.anBestLap[0] = r.anBestLap[1] = r.anBestLap[2] = 0;
    r.Lap = 1;
    CarDrivetrain& d = gCarDrivetrain[car];
    d.Left = d.Right = 0;
    d.nSteerAngle = 0;
    if (info->nGameMode == TIME_TRIAL) {
        // From the next crossing on, a time trial is judged by the race branch of OnLapCompleted
        // instead of this one.
        info->ChampInfo.nRound = RACE_1;
        if (info->bGhost) RestartGhostLap();
    }
}

// Takes a human player's car out of the race: time, place, hand-over to the computer, and the end
// of the race once the last human is in. OnLapCompleted calls it only while the row has no place
// yet, so each player finishes once.
void FinishPlayer(DriverRecord& r, int32_t car, int32_t row) {
    const LinkMessageHooks& l = LinkMessages();
    const bool link = IsLinkUp();
    // The crossing already counted a lap that will not be driven; in a 5-lap race this takes 6
    // back to 5.
    --r.Lap;
    r.bFinished = 1;
    if (!(link && row != 0)) r.nFinishTime = FinishTimeNow(); // another machine reports its own
    // The margin lies between the first two finishers; a later human must not move it.
    if (s.order.counts.finishedCount == 1) s.ticks.winMargin = s.ticks.raceTickCount;
    // The first finisher restarts the tick counter, and the second copies it as the margin:
    // crossing 90 ticks later gives 90.
    if (s.order.counts.finishedCount == 0) {
        s.ticks.winMargin = kNoWinMargin;
        s.ticks.raceTickCount = 0;
    }
    GiveCarToComputer(car);
    // Taken before the count rises: with two cars already in, the place is 3 and the car goes to
    // index 2 of the finish order.
    s.order.playerFinishPlace[row] = static_cast<uint8_t>(s.order.counts.finishedCount + 1);
    // The trace names each player's place as it is taken (the runs of the whole game read it).
    char line[40];
    std::snprintf(line, sizeof line, "player %d finishes %d\n", int(row) + 1,
                  int(s.order.playerFinishPlace[row]));
    OutputDebugStringA(line);
    PlaceFinisher(car);
    if (s.order.counts.finishedCount < kRacePositions) ++s.order.counts.finishedCount;
    HudService().SetPlayerHudActive(0, row);
    if (link) {
        l.FinishComputerCars();
        if (row == 0) {
            LinkRoster().SetPlayerFinishTime(0, r.nFinishTime);
            l.SendFinishTime(r.nFinishTime);
        }
    }
    ++s.order.counts.playersDone;
    const int32_t humans = GetHumanPlayerCount();
    if (s.order.counts.playersDone >= humans) {
        // With one human the results, points and standings are settled here, before END_RACE is
        // requested; with several they are not computed at this point.
        if (humans == 1) {
            ComputeRaceResults();
            AwardPoints();
            SortStandings();
        }
        RequestRacePhase(END_RACE);
        SetRaceDataState(WATCH);
    }
}

// Finishes a car that takes no player place. Cars keep crossing the line after their finish, so
// the early return keeps the first time and place.
void FinishOtherCar(DriverRecord& r, int32_t car) {
    if (r.bFinished) return;
    r.bFinished = 1;
    r.nBestLapMsgTicks = 0;
    // A link-up client takes these cars' times from the host, so every machine shows the same results.
    if (!IsLinkUp() || gpGameInfo->bLinkHost) r.nFinishTime = FinishTimeNow();
    PlaceFinisher(car);
    if (s.order.counts.finishedCount == 0) s.ticks.raceTickCount = 0;
    if (s.order.counts.finishedCount == 1) s.ticks.winMargin = s.ticks.raceTickCount;
    if (!IsLinkUp() && s.order.counts.finishedCount < kRacePositions) ++s.order.counts.finishedCount;
}

} // namespace

void BeginRaceControl() {
    s = RaceControlState{};
}

void ResetRaceTickCount() {
    s.ticks = RaceTicks{};
}

void ClearRaceOrder() {
    s.order = RaceOrder{};
}

// Runs for every crossing of the line. A pointer outside the driver table is ignored, and so are
// crossings in the phases after a session has ended, which leaves laps and results as they were.
void OnLapCompleted(DriverRecord* record) {
    if (record < gDriverRecord || record >= gDriverRecord + kDriverRows) return;
    GameInfo* info = gpGameInfo;
    DriverRecord& r = *record;
    const int32_t car = static_cast<int32_t>(record - gDriverRecord);
    if (gPlayerControls.pauseLockout == 0) SetPauseLockout(1);
    const int16_t phase = info->ChampInfo.nState;
    if (phase == END_QUALIFY || phase == SHOW_QUAL_RES || phase == END_RACE || phase == AFTER_RACE) return;
    r.Lap = static_cast<int16_t>(r.Lap + 1 > kMaxLapCount ? 0 : r.Lap + 1);
    r.bTimedOut = 0;
    // The lap is measured before nLapStart moves to the current clock; swapping the two lines
    // would make every lap 0.
    const uint32_t lapTime = gRace.raceClock - r.nLapStart;
    r.nLapStart = gRace.raceClock;
    // A best time of 0 means none has been set, so the first lap always counts as the best.
    if (r.nBestLapTime == 0 || lapTime < r.nBestLapTime) {
        r.nBestLapTime = lapTime;
        SplitLapTime(lapTime, r.anBestLap);
        r.nBestLapMsgTicks = kNoticeTicks;
    }
    if (info->nGameMode == TIME_TRIAL) {
        OnGhostLapCompleted(lapTime);
        // Racing the ghost, the HUD's splits are measured against the ghost lap's, before the line's
        // split is shown.
        if (info->bGhost) RestoreGhostSplits();
    }
    if (r.Lap <= gRace.raceData.nRaceLaps)
        r.nLapTime = 0;
    else
        SoundService().StopAllHorns();
    // Copied before CountQualifyingLap can change nRound, so the crossing that starts a time trial
    // is not also tested as a race lap.
    const int16_t round = info->ChampInfo.nRound;
    const int32_t row = r.nPlayerRow;
    if ((round == QUAL_1 || round == QUAL_2) && row >= 0) CountQualifyingLap(r, car);
    if ((round == RACE_1 || round == RACE_2) && r.Lap > gRace.raceData.nRaceLaps) {
        // A time trial with a lap setting of 0 goes to the hall of fame here and places no car.
        if (info->nGameMode == TIME_TRIAL && info->nLaps == 0) {
            EnterHallOfFame();
            return;
        }
        // Computer cars, inactive rows and players who already have a place all take the second
        // path, which ignores cars marked finished.
        if (row >= 0 && row < 8 && s.order.playerFinishPlace[row] == 0 && IsPlayerActive(row))
            FinishPlayer(r, car, row);
        else
            FinishOtherCar(r, car);
    }
    if (r.bFinished) r.nBestLapMsgTicks = r.nLapMsgTicks = 0;
}

// Every car's passage is stored by split and position, but texts are set only for player cars, and
// in a link-up only for row 0.
void RecordSplitTime(int32_t car, int32_t split) {
    if (car < 0 || car >= kDriverRows || split < 0 || split >= kSplitPoints) return;
    const DriverRecord& r = gDriverRecord[car];
    if (r.Lap <= 1 && split == 0) return; // the start, not a split
    const int32_t position = r.nCurrentPos;
    if (position < 1 || position > kRacePositions) return;
    s.order.splitTable[split][position - 1] = {gRace.raceClock, r.Lap, car};
    if (r.nPlayerRow < 0 || (IsLinkUp() && r.nPlayerRow != 0)) return;
    const HudServiceHooks& p = HudService();
    // No gap is shown for the leader, or when the entry one position ahead comes from another lap
    // and its clock would not be comparable.
    if (position == 1 || s.order.splitTable[split][position - 2].nLap != r.Lap) {
        p.SetSplitTimeTexts(car, r.nPlayerRow, 0, -1, split);
        return;
    }
    // The gap is the difference of the two clocks: 61200 for the car ahead and 62050 for this one
    // give 850 ms.
    const SplitEntry& ahead = s.order.splitTable[split][position - 2];
    p.SetSplitTimeTexts(car, r.nPlayerRow, static_cast<int32_t>(gRace.raceClock - ahead.nClock), ahead.nCar,
                        split);
}

void SetLapStartTime(DriverRecord* record) {
    record->nLapStart = gRace.raceClock;
}

// The cars keep their places; only their times are exchanged until they rise with the place. Times
// of 9000 and 8950 in places 1 and 2 become 8950 and 9000. Entries without a positive time are
// left alone.
void SortFinishOrder(int32_t count) {
    if (count > kRacePositions) count = kRacePositions;
    for (int32_t pass = 0; pass < count; ++pass) {
        for (int32_t i = 0; i + 1 < count; ++i) {
            const int32_t a = s.order.finishOrder[i], b = s.order.finishOrder[i + 1];
            if (a >= kDriverRows || b >= kDriverRows) continue;
            int32_t& ta = gDriverRecord[a].nFinishTime;
            int32_t& tb = gDriverRecord[b].nFinishTime;
            if (ta > 0 && tb > 0 && tb < ta) {
                const int32_t t = ta;
                ta = tb;
                tb = t;
            }
        }
    }
}

// The time is stored first because FinishPlayer keeps it for rows other than 0. During
// TRAFFIC_LIGHTS and RACE_ON nothing more happens; otherwise a player without a place is sent
// through OnLapCompleted.
void TakeRemoteFinishTime(int32_t row, int32_t car, int32_t time) {
    if (car < 0 || car >= kDriverRows) return;
    gDriverRecord[car].nFinishTime = time;
    const int16_t phase = gpGameInfo->ChampInfo.nState;
    const bool placed = row < 0 || row >= 8 || s.order.playerFinishPlace[row] != 0;
    if (!placed && phase != RACE_ON && phase != TRAFFIC_LIGHTS) OnLapCompleted(&gDriverRecord[car]);
}

void PlaceCarAtFinish(int32_t row, int32_t car, int32_t place, int32_t time) {
    if (row < 0 || row >= 8 || place < 1 || place > kRacePositions) return;
    s.order.playerFinishPlace[row] = static_cast<uint8_t>(place);
    if (car < 0 || car >= kDriverRows) return;
    gDriverRecord[car].nFinishTime = time;
    gDriverRecord[car].bFinished = 1;
    s.order.finishOrder[place - 1] = static_cast<uint8_t>(car);
    // The count only rises here, so places may arrive in any order: place 4 with a count of 2
    // makes it 4, and a later place 3 leaves it there.
    if (s.order.counts.finishedCount < place) s.order.counts.finishedCount = static_cast<uint8_t>(place);
}

void CountRaceTick() {
    // Adding as unsigned avoids signed overflow, which is undefined.
    s.ticks.raceTickCount = static_cast<int32_t>(static_cast<uint32_t>(s.ticks.raceTickCount) + 1);
}

void ClearFinishCounts() {
    s.order.counts = FinishCounts{};
}

void SetFinishedCount(int32_t count) {
    // Clamped because the count serves as an index into the finish order and is stored in 8 bits.
    s.order.counts.finishedCount = static_cast<uint8_t>(count < 0                ? 0
                                                        : count > kRacePositions ? kRacePositions
                                                                                 : count);
}

// Place counts from 0 here, unlike PlaceCarAtFinish, where the winner is 1.
void SetFinishOrder(int32_t place, int32_t car) {
    if (place >= 0 && place < kRacePositions) s.order.finishOrder[place] = static_cast<uint8_t>(car);
}

void SetWinMargin(int32_t ticks) {
    s.ticks.winMargin = ticks;
}

void SetSplitClock(int32_t split, int32_t position, uint32_t clock) {
    if (split >= 0 && split < kSplitPoints && position >= 0 && position < kRacePositions)
        s.order.splitTable[split][position].nClock = clock;
}

void ClearPlayerFinishPlaces() {
    for (uint8_t& place : s.order.playerFinishPlace) place = 0;
}

void RegisterRaceControl() {
    // Static, so the table still exists after this function returns.
    static constexpr RaceProgressHooks kHooks = {
        .OnLapCompleted = OnLapCompleted,
        .RecordSplitTime = RecordSplitTime,
        .ComputeRaceResults = ComputeRaceResults,
        .AwardPoints = AwardPoints,
        .SortStandings = SortStandings,
    };
    SetRaceProgressHooks(&kHooks);
}

// Moves stored clock values forward by the length of a pause, so differences against the race
// clock stay the same. A lap begun at 10000 and paused at 14000 for 3000 starts at 13000
// afterwards, and at 17000 it still reads 4000. The split clocks move too, or gaps to cars that
// passed before the pause would include it.
void ShiftRaceTimers(uint32_t span) {
    // Each lap runs on from its time at the pause (clock then - lap start), not from the time its last
    // tick showed: that would drop the moments between that tick and the pause from the lap.
    for (int32_t car = 0; car < gRace.raceData.nCars && car < kDriverRows; ++car)
        gDriverRecord[car].nLapStart += span;
    for (auto& point : s.order.splitTable)
        for (int32_t pos = 0; pos < gRace.raceData.nCars && pos < kRacePositions; ++pos)
            point[pos].nClock += span;
    ShiftRaceStartAndPhaseTimers(span);
}

void SetLapTimesAt(uint32_t clock) {
    for (int32_t car = 0; car < gRace.raceData.nCars && car < kDriverRows; ++car)
        gDriverRecord[car].nLapTime = clock - gDriverRecord[car].nLapStart;
}
