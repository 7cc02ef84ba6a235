/*
 * Sets up both kinds of session start, the rolling queue of qualifying and the standing grid, and
 * works out the qualifying times that order the grid. The pack's base and spread go into the
 * file's state, ComputeQualifyingTimes turns them into a time per computer car, and the sorted
 * times become nGridPos. A standing start may then rearrange nGridPos, links each car to its
 * neighbours by it and holds the field until ReleaseCarsAtStart. The grid places must stay a
 * permutation of the racing cars, because neighbours and slots are looked up through them.
 */
#include "game/race/session/grid.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/race/track/aibin.h"
#include "game/race/track/ailine.h"
#include "game/race/car/carload.h"
#include "game/race/field/carcollide.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/drivers.h"
#include "game/race/car/ghost.h"
#include "game/race/track/gridslots.h"
#include "game/race/field/progress.h"
#include "game/race/session/racecontrol.h"
#include "game/race/car/hudhooks.h"
#include "game/race/car/viewhooks.h"
#include "game/race/session/presentationhooks.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/track/effecthooks.h"
#include "game/race/state/racestate.h"
#include "game/race/session/racetick.h"
#include "game/race/car/recovery.h"
#include "game/race/car/simstates.h"
#include "game/race/track/trackside.h"
#include "platform/bytes.h"

namespace {
// The qualifying base times read from the pack and the last set-up's kind; kept between races.
struct GridState {
    int16_t qualBaseTime{};
    int16_t qualSpreadTime{};
    int32_t championshipRace{}; // a standing start was set up in a championship
    // ReadQualifyingBaseTimes returns a pointer into this buffer, so a text lasts until the next
    // failed read.
    char fault[120]{};
};
GridState s;
} // namespace
// Read-only names for the two times, in hundredths; writes go through s. Constant initialisation
// binds them before any dynamic initialiser runs.
constinit const int16_t& gQualBaseTime = s.qualBaseTime;
constinit const int16_t& gQualSpreadTime = s.qualSpreadTime;

namespace {

constexpr int16_t kSlowestQualifying = 60; // minutes: a time no computer car is slower than
constexpr int32_t kMirrorPercent = 96;
constexpr int32_t kNoCollisionCheat = 8;
constexpr int32_t kOddGridCircuit = 1; // the circuit whose grid sides are the other way round

// Class 1 (slowest) to 8 (fastest): the share of the spread above the base, and the random extra.
constexpr int32_t kClassSpread[kAiClassMax] = {65536, 46530, 36044, 24903, 17694, 9830, 4915, 3276};
// Both tables are 16.16 fractions: class 1 may add up to about 9.7 percent of the base time at
// random, class 8 about 1.7 percent.
constexpr int32_t kClassRandom[kAiClassMax] = {6356, 4915, 4259, 4128, 3473, 2686, 1900, 1114};

// Keeps the low 32 bits, so a difference too large for 32 bits wraps instead of being a signed
// overflow.
int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// The clamp lets the loops below index the driver and car tables by this count without further
// checks.
int32_t RaceCars() {
    int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kDriverRows ? kDriverRows : n;
}

int32_t LocalPlayers() {
    int32_t n = gpGameInfo->nLocalPlayers;
    return n < 0 ? 0 : n > kLocalPlayers ? kLocalPlayers : n;
}

// Falls back to car 0 when row 0 has no valid car, so the result can be used as an index.
int32_t PlayerOneCar() {
    const int32_t car = gRace.playerCar[0];
    return car >= 0 && car < kDriverRows ? car : 0;
}

// In milliseconds: 1:23.45 gives 60000 + 23000 + 450 = 83450.
int32_t QualifyingMs(const DriverRecord& r) {
    return r.anQualTime[0] * 60000 + r.anQualTime[1] * 1000 + r.anQualTime[2] * 10;
}

// Minutes, then seconds, then hundredths.
bool QualifiesFaster(const DriverRecord& a, const DriverRecord& b) {
    if (a.anQualTime[0] != b.anQualTime[0]) return a.anQualTime[0] < b.anQualTime[0];
    if (a.anQualTime[1] != b.anQualTime[1]) return a.anQualTime[1] < b.anQualTime[1];
    return a.anQualTime[2] < b.anQualTime[2];
}

// Replaces the whole view mask, where the set-up loops only add bits to it; a car without a scene
// node is passed over.
void SetRootViews(int32_t car, uint8_t views) {
    if (SceneNode* root = gCarBody[car].pRootNode) root->byViewTemplate = views;
}

// One bit per local player: two players give binary 11, none gives 0.
uint8_t LocalViewMask() {
    return static_cast<uint8_t>((1u << LocalPlayers()) - 1u);
}

void SetCollisionsBySettings() {
    const GameInfo* info = gpGameInfo;
    SetCarCollisionsOn(!(info->abCheat[kNoCollisionCheat] || info->nGameMode == TIME_TRIAL));
}

// Swaps places with the car now at position, so no place is doubled or left empty: car 3 at 7 sent
// to 0 gives the former holder of 0 place 7. The holder is looked up before the first write, since
// afterwards two cars would claim the position. A car already there stays put.
void ExchangeGridPositions(int32_t car, int32_t position) {
    const int32_t other = FindCarAtGridPosition(position);
    const int16_t mine = gDriverRecord[car].nGridPos;
    gDriverRecord[car].nGridPos = static_cast<int16_t>(position);
    gDriverRecord[other].nGridPos = mine;
}

// Every car draws a free grid position at random.
void DrawRandomGrid(int32_t cars) {
    bool taken[kDriverRows] = {};
    for (int32_t i = 0; i < cars; ++i) {
        int32_t position;
        // Draws again until the place is free. With i places taken out of cars there is still one
        // left, so the loop can end.
        do position = RandomOneTo(cars) - 1;
        while (taken[position]);
        taken[position] = true;
        gDriverRecord[i].nGridPos = static_cast<int16_t>(position);
    }
}

// Settles nGridPos before LineUpOnGrid reads it. Where no branch applies, as in a championship
// past its intro or a single race with qualifying, the places already in the records stand.
void OrderStandingGrid() {
    GameInfo* info = gpGameInfo;
    const int32_t cars = RaceCars();
    const int32_t players = LocalPlayers();
    int32_t target[kLocalPlayers] = {};
    if (players > 1) {
        // The race clock picks who starts in front, and the others follow in turn: with three
        // players and a clock of 10, r0 is 5 % 3 = 2 and the targets are 2, 0, 1.
        const int32_t r0 = static_cast<int32_t>(gRace.raceClock / 2 % static_cast<uint32_t>(players));
        for (int32_t i = 0; i < players; ++i) target[i] = (r0 + i) % players;
    }
    if (gRace.raceData.bDemoRace || info->ChampInfo.nState == CHAMP_INTRO) {
        for (int32_t i = 0; i < cars; ++i) gDriverRecord[i].nGridPos = static_cast<int16_t>(i);
        // Overwrites the car-number order just set; with several local players that order stays.
        if (players == 1) DrawRandomGrid(cars);
    } else if (info->nGameMode == LINK_UP) {
        // The exchanges run one row at a time. As long as the roster's slots differ, a later
        // exchange can't push out a player already placed.
        const int32_t rows = LinkRoster().GetPlayerCount();
        for (int32_t row = 0; row < rows && row < kPlayerCarRows; ++row) {
            const int32_t car = gRace.playerCar[row];
            if (car >= 0 && car < cars) ExchangeGridPositions(car, LinkRoster().GetPlayerGridSlot(row));
        }
    } else if (info->nGameMode == SINGLE_RACE && info->bNoQualify) {
        if (players > 1) {
            for (int32_t i = 0; i < players; ++i)
                if (gRace.playerCar[i] >= 0 && gRace.playerCar[i] < cars)
                    ExchangeGridPositions(gRace.playerCar[i], target[i]);
        } else {
            // A lone player who skips qualifying starts last. ComputeQualifyingTimes leaves a
            // human's time alone, so the hour must be written before the call for the sort to see
            // it; the exchange then makes the last place certain.
            DriverRecord& r = gDriverRecord[PlayerOneCar()];
            r.anBestLap[0] = r.anQualTime[0] = kSlowestQualifying;
            r.anBestLap[1] = r.anQualTime[1] = 0;
            r.anBestLap[2] = r.anQualTime[2] = 0;
            ComputeQualifyingTimes();
            ExchangeGridPositions(PlayerOneCar(), cars - 1);
        }
    }
}

} // namespace

// Takes only the standing slots: those from kQualifySlot on belong to the rolling queue. A car or
// slot out of range is ignored. The car is placed at speed 0, from the slot's two points.
void PlaceCarOnGrid(int32_t car, int32_t slot) {
    if (car < 0 || car >= kCarRows || slot < 0 || slot >= kQualifySlot) return;
    const GridSlot& g = gGridSlots.slots[slot];
    const int32_t first[3] = {g.x, 0, g.z};
    const int32_t second[3] = {g.x2, 0, g.z2};
    int32_t at[3];
    PointBesideSegment(at, first, second);
    CarBody& body = gCarBody[car];
    PlaceCarOnTrack(body.pRootNode, &body, &gCarDrivetrain[car], 0, g.nHeading, at[0], at[2]);
}

// Lays the rolling queue backwards from the end of the computer line, player one's car in front
// and the others behind it in car order, wrapping round: with 16 cars and player one in car 14,
// the queue runs 14, 15, 0, 1 and so on. Without a line or cars nothing is written.
void BuildQualifyingGrid() {
    const int32_t n = gBoundLines.aiLineCount;
    const int32_t cars = RaceCars();
    if (n <= 0 || cars <= 0) return;
    const int32_t diagonal[3] = {FIXED_ONE, 0, FIXED_ONE};
    for (int32_t i = 0; i < cars; ++i) {
        const int32_t b = (PlayerOneCar() + i) % cars;
        int32_t stand = n - kQueueLead - kQueueSpacing * i;
        int32_t ahead = n - kQueueLead + 1 - kQueueSpacing * i;
        // Past the last point the line goes on at point 0.
        if (ahead >= n) ahead = 0;
        if (stand < 0) stand = 0; // a short line stacks the queue at point 0
        if (ahead < 0) ahead = 0;
        const int32_t* from = gBoundLines.aiLine[stand].vBestPoint;
        const int32_t* to = gBoundLines.aiLine[ahead].vBestPoint;
        // The direction from the standing point to the one after it gives the car's heading.
        const int32_t between[3] = {Wrap(int64_t{to[0]} - from[0]), Wrap(int64_t{to[1]} - from[1]),
                                    Wrap(int64_t{to[2]} - from[2])};
        int32_t unit[3];
        NormaliseFixed(unit, between);
        // Works on a copy and writes it back whole, so the slot fields not set here keep their
        // values.
        GridSlot slot = gGridSlots.slots[kQualifySlot + b];
        slot.x = from[0];
        slot.z = from[2];
        slot.nHeading = static_cast<int16_t>(AngleBetweenVectors(unit, diagonal) - 512);
        SetGridSlot(kQualifySlot + b, slot);
        DriverRecord& r = gDriverRecord[b];
        r.bTimedOut = 0;
        r.NextLine = static_cast<int16_t>(ahead);
        r.PreviousLine = static_cast<int16_t>(stand);
        r.PushLine = 0;
    }
}

// Resets the record, then aims both targets at the line point of NextAI. InitDriverRecord has to
// come first because NextAI is read after it; an index past the line's end falls back to point 0.
void StartDriverRecord(int32_t car) {
    if (car < 0 || car >= kDriverRows) return;
    InitDriverRecord(car);
    DriverRecord& r = gDriverRecord[car];
    const AiLinePoint& point = gBoundLines.aiLine[r.NextAI < gBoundLines.aiLineCount ? r.NextAI : 0];
    std::memcpy(r.BestTarget, point.vBestPoint, sizeof r.BestTarget);
    std::memcpy(r.OverTarget, point.vOverPoint, sizeof r.OverTarget);
}

// Starts a rolling session: all cars are set up and placed in the queue, then only every fourth is
// kept on the road, player one's among them. The computer drives even the player's car at first.
void PlaceCarsForQualifying(int32_t) {
    GameInfo* info = gpGameInfo;
    const ViewServiceHooks& p = ViewService();
    const int32_t cars = RaceCars();
    InitFrameClock();
    Presentation().BeginSession();
    for (int32_t car = 0; car < cars; ++car) {
        SetUpCar(car);
        if (SceneNode* root = gCarBody[car].pRootNode) root->byViewTemplate |= 1;
    }
    // Has to run before the next loop, which reads the queue slots it writes.
    BuildQualifyingGrid();
    SetRaceTimingOn(0);
    for (int32_t j = 0; j < cars; ++j) {
        StartDriverRecord(j);
        DriverRecord& r = gDriverRecord[j];
        r.anQualTime[0] = r.anQualTime[1] = r.anQualTime[2] = 0;
        // Places follow the car numbers here. NextCar is the car in front and LastCar the one
        // behind, closed into a ring: with 16 cars, car 0 has 15 in front and 1 behind.
        r.nShownPos = r.nCurrentPos = static_cast<int8_t>(j + 1);
        r.nTrackPos = static_cast<int8_t>(j);
        r.NextCar = static_cast<int8_t>(j == 0 ? cars - 1 : j - 1);
        r.LastCar = static_cast<int8_t>(j == cars - 1 ? 0 : j + 1);
        const GridSlot& slot = gGridSlots.slots[kQualifySlot + j];
        CarBody& body = gCarBody[j];
        PlaceCarOnTrack(body.pRootNode, &body, &gCarDrivetrain[j], kRollingSpeed, slot.nHeading, slot.x,
                        slot.z);
    }
    ClearWallStuckFlags();
    AssignCarSimStates();
    if (info->nGameMode == TIME_TRIAL && info->bGhost) ShowStoredBestTime();
    SetQualifyingSession(1);
    SetStartPeriod(0);
    // Cars with the same remainder by 4 as player one's stay: for car 6 of 16 these are 2, 6, 10
    // and 14.
    const int32_t group = PlayerOneCar() % 4;
    for (int32_t k = 0; k < cars; ++k) {
        DriverRecord& r = gDriverRecord[k];
        // Stored before the hand-over to the computer, since GiveCarToPlayer needs the row to give
        // the car back later.
        r.nPlayerRow = gRace.carPlayer[k];
        r.bBackOverLine = 0;
        GiveCarToComputer(k);
        if (k % 4 == group) {
            gCarBody[k].State = FULL;
            continue;
        }
        RetireCar(k);
        gCarBody[k].State = REMOVED;
        // Takes back the view bit that the first loop gave every car.
        SetRootViews(k, 0);
        for (int32_t v = 0; v < LocalPlayers(); ++v) p.HideCarInViewport(k, v);
    }
    NameAiDriver(PlayerOneCar(), info->aszPlayerName[0]);
    s.championshipRace = 0;
    ResetRaceState();
    SetCollisionsBySettings();
    // The queue is already moving, so the cars are freed at once and without launch delays.
    ReleaseCarsAtStart(0);
    const int32_t position = gDriverRecord[PlayerOneCar()].nGridPos;
    if (position >= 0 && position < kGridSlots) p.SetCameraRootYaw(0, gGridSlots.slots[position].nHeading);
}

namespace {

// Each car on its grid slot, its record in its grid place and linked to the cars before and after.
void LineUpOnGrid(int32_t cars) {
    for (int32_t car = 0; car < cars; ++car) {
        StartDriverRecord(car);
        DriverRecord& r = gDriverRecord[car];
        // Read after StartDriverRecord, so InitDriverRecord must leave nGridPos as it is, for this
        // car and for the neighbours looked up below.
        const int32_t position = r.nGridPos;
        // Shown places count from 1, track places from 0: grid position 4 is shown as 5.
        r.nShownPos = r.nCurrentPos = static_cast<int8_t>(position + 1);
        r.nTrackPos = static_cast<int8_t>(position);
        r.bBackOverLine = 1;
        r.NextLine = r.PreviousLine = 0;
        r.PushLine = 1;
        // Neighbours come from the grid places, not the car numbers as in qualifying. The ring
        // closes at both ends: the car on pole has the last car as its NextCar.
        r.NextCar = static_cast<int8_t>(FindCarAtGridPosition(position == 0 ? cars - 1 : position - 1));
        r.LastCar = static_cast<int8_t>(FindCarAtGridPosition(position == cars - 1 ? 0 : position + 1));
        PlaceCarOnGrid(car, position);
    }
}

// A player's car goes to its player, named as the player and with the camera facing up the grid; a
// computer's to the computer, retired from the road first in a split-screen race.
void HandOutCars(int32_t cars, int32_t players) {
    const GameInfo* info = gpGameInfo;
    const bool link = info->nGameMode == LINK_UP;
    for (int32_t car = 0; car < cars; ++car) {
        DriverRecord& r = gDriverRecord[car];
        r.nPlayerRow = gRace.carPlayer[car];
        const int32_t row = r.nPlayerRow;
        // In a demo race the player's car falls through to the computer as well.
        if (row >= 0 && !gRace.raceData.bDemoRace) {
            GiveCarToPlayer(car);
            // In link-up, row 0 is named from the local game state and the other rows from the
            // roster. Elsewhere a row beyond the stored names gets an empty one.
            const char* name = link && row != 0    ? LinkRoster().GetPlayerName(row)
                               : row < kPlayerRows ? info->aszPlayerName[row]
                                                   : "";
            NameAiDriver(car, name);
            const int32_t position = r.nGridPos;
            if (position >= 0 && position < kGridSlots)
                ViewService().SetCameraRootYaw(row, gGridSlots.slots[position].nHeading);
            continue;
        }
        if (players > 1) {
            RetireCar(car);
            gCarBody[car].State = REMOVED;
        }
        GiveCarToComputer(car);
    }
}

} // namespace

// Starts a session from the grid. The steps build on each other: OrderStandingGrid settles the
// places, LineUpOnGrid puts the cars on them, HandOutCars gives each its driver, and
// HoldCarsAtStart keeps them in neutral until ReleaseCarsAtStart.
void SetUpStandingStart(int32_t) {
    GameInfo* info = gpGameInfo;
    const ViewServiceHooks& p = ViewService();
    const int32_t cars = RaceCars();
    const int32_t players = LocalPlayers();
    InitFrameClock();
    Presentation().BeginSession();
    SetRaceTimingOn(0);
    for (int32_t car = 0; car < cars; ++car) {
        SetUpCar(car);
        gDriverRecord[car].nFinishTime = 0;
        if (SceneNode* root = gCarBody[car].pRootNode) root->byViewTemplate |= LocalViewMask();
    }
    ClearWallStuckFlags();
    AssignCarSimStates();
    OrderStandingGrid();
    LineUpOnGrid(cars);
    SetQualifyingSession(0);
    HandOutCars(cars, players);
    HoldCarsAtStart();
    s.championshipRace = info->nGameMode == CHAMPIONSHIP;
    SetStartPeriod(0);
    // Comes after the cars are placed, because it updates the scene from them and marks what is
    // visible.
    ResetRaceState();
    SetCollisionsBySettings();
    if (players == 1 && p.GetPlayerView(0) == VIEW_IN_CAR) p.SetCockpitVisible(1);
}

// Gives each computer car a random time by its class, then sorts all cars into grid places. Human
// cars need their times beforehand: the zeros PlaceCarsForQualifying writes would sort to the
// front.
void ComputeQualifyingTimes() {
    GameInfo* info = gpGameInfo;
    const int32_t cars = RaceCars();
    const bool mirrored = info->nGameMode == CHAMPIONSHIP && info->nChampKind == 1;
    for (int32_t car = 0; car < cars; ++car) {
        if (gRace.carPlayer[car] >= 0) continue; // a human keeps the best lap of the session
        // Clamped because class minus 1 indexes both tables.
        int32_t klass = gAiBin.drivers[car].byClass;
        if (klass < 1) klass = 1;
        if (klass > kAiClassMax) klass = kAiClassMax;
        const int32_t base = s.qualBaseTime, spread = s.qualSpreadTime;
        const int32_t extra = RandomOneTo(MulFixed(base, kClassRandom[klass - 1]));
        // With a base of 8000 and a spread of 9000, class 1 gets 8000 + 1000 plus up to about 776,
        // so 90.01 to some 97.76 seconds; class 8 gets about 8050 plus up to 136.
        const int32_t hundredths = base + MulFixed(spread - base, kClassSpread[klass - 1]) + extra;
        uint32_t ms = static_cast<uint32_t>(hundredths < 0 ? 0 : hundredths) * 10;
        // 83450 ms, or 1:23.45, becomes 80112, or 1:20.11.
        if (mirrored) ms = ms * kMirrorPercent / 100;
        DriverRecord& r = gDriverRecord[car];
        r.anQualTime[0] = static_cast<int16_t>(ms / 60000);
        r.anQualTime[1] = static_cast<int16_t>(ms / 1000 % 60);
        r.anQualTime[2] = static_cast<int16_t>(ms % 1000 / 10);
    }
    int32_t order[kDriverRows];
    // Sorts car numbers and leaves the records where they are. Only a strictly faster car moves
    // forward, so equal times keep the car order.
    for (int32_t i = 0; i < cars; ++i) order[i] = i;
    for (int32_t pass = 0; pass < cars; ++pass)
        for (int32_t i = 0; i + 1 < cars; ++i)
            if (QualifiesFaster(gDriverRecord[order[i + 1]], gDriverRecord[order[i]])) {
                const int32_t t = order[i];
                order[i] = order[i + 1];
                order[i + 1] = t;
            }
    // Turns the list round, from the car at each place to the place of each car: if order starts
    // 5, 2, car 5 gets place 0 and car 2 place 1.
    for (int32_t place = 0; place < cars; ++place)
        gDriverRecord[order[place]].nGridPos = static_cast<int16_t>(place);
    // The pole car gains a championship point on every call, so calling this again for the same
    // session would add another.
    if (cars > 0) ++info->ChampInfo.anChampPoints[order[0]];
}

// Byte offset of a base and spread pair, 4 bytes long. Outside single races the pairs follow the
// championship race: race 3 is at 8, and 0 counts as 1. Single races have 120 bytes per
// difficulty, room for ten tracks of three weather classes: difficulty 2, track 4 in rain is 240 +
// 48 + 8 = 296 past kQualSingleRace.
size_t QualifyingTimesOffset() {
    const GameInfo* info = gpGameInfo;
    if (info->nGameMode != SINGLE_RACE) return info->nChampRace <= 1 ? 0 : 4 * size_t(info->nChampRace - 1);
    const int32_t difficulty = info->nDifficulty == 1 || info->nDifficulty == 2 ? info->nDifficulty : 0;
    const int32_t weather = gRace.raceData.nRaceWeather;
    const int32_t weatherClass = weather == 3 || weather == 4 ? 2 : weather == 5 ? 1 : 0;
    return kQualSingleRace + 120 * size_t(difficulty) + 12 * size_t(info->nTrack) + 4 * size_t(weatherClass);
}

// Null on success, otherwise the fault text. Both values are read before either is stored, so a
// failed read leaves the earlier times in place.
const char* ReadQualifyingBaseTimes(const void* item, size_t size) {
    const size_t offset = QualifyingTimesOffset();
    ByteReader r(item, size);
    int16_t base, spread;
    if (!r.Skip(offset) || !r.I16(base) || !r.I16(spread)) {
        std::snprintf(s.fault, sizeof s.fault, "Qualifying times: %zu bytes hold no pair at %zu", size,
                      offset);
        return s.fault;
    }
    // Out of range seconds would wrap the 16-bit hundredths.
    auto hundredths = [](int16_t seconds) {
        // 90 seconds become 9000. kMaxQualSeconds may not exceed 327, since 328 seconds would be
        // 32800 and an int16_t ends at 32767.
        return static_cast<int16_t>((seconds < 0                 ? 0
                                     : seconds > kMaxQualSeconds ? kMaxQualSeconds
                                                                 : seconds) *
                                    100);
    };
    s.qualBaseTime = hundredths(base);
    s.qualSpreadTime = hundredths(spread);
    return nullptr;
}

// The game mode, race number, difficulty, track and weather must be set by now, as they choose the
// pair. A missing item is refused in the same way as a short one.
void LoadQualifyingBaseTimes() {
    const void* item = NextPackEntry();
    const char* fault =
        item ? ReadQualifyingBaseTimes(item, GetPackEntrySize()) : "Qualifying times: no item";
    if (fault) RefusePackItem(fault);
}

// 1 when the second car is within a second of pole, a gap of exactly 1000 ms included; 0 when
// either place is empty.
int32_t IsPoleClose() {
    const int32_t cars = RaceCars();
    int32_t pole = -1, second = -1;
    for (int32_t i = 0; i < cars; ++i) {
        if (gDriverRecord[i].nGridPos == 0) pole = i;
        if (gDriverRecord[i].nGridPos == 1 && second < 0) second = i;
    }
    if (pole < 0 || second < 0) return 0;
    return QualifyingMs(gDriverRecord[second]) - QualifyingMs(gDriverRecord[pole]) <= 1000;
}

void SetRaceStartDefaults() {
    GameInfo* info = gpGameInfo;
    ChampInfo& c = info->ChampInfo;
    // Twelve races on nine circuits: 2, 3 and 1 come round a second time at the end.
    static constexpr int16_t kCircuitOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 1};
    for (int32_t i = 0; i < 12; ++i) c.anChampOrder[i] = kCircuitOrder[i];
    // A championship under way keeps its track and points; only a new one starts from zero.
    if (!c.bChampInProgress) {
        c.nChampTrack = 0;
        c.nChampReserved2 = 0;
        const int32_t champCars = c.nChampCars < 0 ? 0 : c.nChampCars > 16 ? 16 : c.nChampCars;
        for (int32_t i = 0; i < champCars; ++i) c.anChampPoints[i] = 0;
        c.bChampInProgress = 1;
    }
    c.nRound = DRIVE;
    c.nChampCars = 16;
    RequestRacePhase(RACE_ON);
    // Car n on place n gives a full set of places, which the later exchanges and neighbour
    // searches rely on.
    for (int32_t car = 0; car < kDriverRows; ++car) gDriverRecord[car].nGridPos = static_cast<int16_t>(car);
}

// Clearing the released flag is also what lets the next ReleaseCarsAtStart take effect.
void HoldCarsAtStart() {
    SetCarsReleased(0);
    for (int32_t car = 0; car < RaceCars(); ++car) {
        gCarDrivetrain[car].bStartHold = 1;
        gCarDrivetrain[car].Gear = kGearNeutral;
    }
}

void ReleaseCarsAtStart(int32_t delays) {
    // Works once per hold, so a repeated call neither changes gears nor draws new delays.
    if (gRace.carsReleased) return;
    SetCarsReleased(1);
    for (int32_t car = 0; car < RaceCars(); ++car) {
        CarDrivetrain& d = gCarDrivetrain[car];
        d.bStartHold = 0;
        // Computer cars and automatic gearboxes are put into first; a player with another gearbox
        // keeps the gear he is in.
        if (gRace.carPlayer[car] < 0 || d.nGearbox == GEARBOX_AUTOMATIC || d.nGearbox == GEARBOX_AUTO_REVERSE)
            d.Gear = 1;
        // With delays on, the wait is drawn from 1 to the driver's own range; otherwise it is 0.
        gDriverRecord[car].nLaunchDelay =
            static_cast<uint8_t>(delays ? RandomOneTo(gAiBin.drivers[car].byLaunchRange) : 0);
    }
}

// Run by both session set-ups after the cars are placed. The views are laid out first, and
// visibility is marked last, once the scene nodes have followed the cars.
void ResetRaceState() {
    const ViewServiceHooks& p = ViewService();
    EnableForceFeedback(1);
    for (int32_t row = 0; row < gpGameInfo->nLocalPlayers && row < kPlayerRows; ++row)
        HudService().SetPlayerHudActive(1, row);
    p.LayoutViewports();
    p.LayoutMessageAnchors();
    p.ClearFinishStatus();
    ClearPlayerFinishPlaces();
    ResetRaceCounters();
    ClearCarPairs();
    EffectService().ResetRaceEffects();
    ResetTrackObjects();
    p.UpdateSceneFromCars();
    ForceFullSceneMark();
    // Marks the new scene at once; without a scene root there is nothing to mark.
    if (SceneNode* root = GetSceneRoot()) MarkVisibleNodes(root, 0, 0);
}
