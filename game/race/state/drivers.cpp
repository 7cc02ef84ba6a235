/*
 * Keeps the driver rows and the two race notices in one struct, so that a single assignment resets
 * them together. Other modules write the rows directly through gDriverRecord, but the notices
 * change only through the functions here. A session clears everything first, then initialises row
 * by row, and some values must already be in a row when InitDriverRecord reads them. RetireCar is
 * the one operation that touches several rows, since it has to keep the road links and both
 * orderings consistent.
 */
#include "game/race/state/drivers.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/race/state/racestate.h"

namespace {
// The driver rows and the notices about them, as every race's begin clears them.
struct DriverState {
    DriverRecord rows[kDriverRows]{};
    // Means something only while retiredMessage is above 0, because 0 is also a valid car.
    int8_t retiredDriver = 0;
    uint8_t retiredMessage = 0;
    // The pit-exit notice of race progress: its ticks left.
    uint8_t pitExitMsgTicks = 0;
};
DriverState s;
} // namespace
constinit DriverRecord (&gDriverRecord)[kDriverRows] = s.rows; // loose: race modules write the rows
constinit const int8_t& gRetiredDriver = s.retiredDriver;
constinit const uint8_t& gRetiredMessage = s.retiredMessage;

namespace {

constexpr int16_t kNoQualifyTimeMinutes = 60; // 60:00.00 for a car that set none

// Clamped to 0-16 so that loops over the cars stay inside the table whatever the race data holds.
int32_t RaceCars() {
    int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kDriverRows ? kDriverRows : n;
}

bool IsCarIndex(int32_t car) {
    return car >= 0 && car < kDriverRows;
}

} // namespace

// Fields the set-ups give before or after this call (who drives, grid and qualifying places, the
// section the car stands in, its road neighbours) are left as they are.
void ClearDriverRecords() {
    // This wipes the grid places and drivers too, so it has to run before a set-up fills them in.
    s = DriverState{};
}

void ShowPitExitNotice(uint8_t ticks) {
    s.pitExitMsgTicks = ticks;
}

void CountDownDriverNotices() {
    // The test keeps the unsigned byte from wrapping from 0 to 255, which would bring the notice
    // back.
    if (s.retiredMessage > 0) --s.retiredMessage;
    if (s.pitExitMsgTicks > 0) --s.pitExitMsgTicks;
}

void InitDriverRecord(int32_t car) {
    if (!IsCarIndex(car)) return;
    DriverRecord& r = gDriverRecord[car];
    r.bTimedOut = 0;
    r.bActive = 1;
    r.bBackOverLine = 0;
    r.bWrongWay = 0;
    r.bWorking = 0;
    r.bFollowing = r.bBrakeForCar = 0;
    r.bOffLeft = r.bOffRight = 0;
    r.Reversing = 0;
    r.bOvertaking = 0;
    r.bInPitLane = 0;
    r.bPassAnglesSet = 0;
    // Even cars start on their decision tick and odd cars off it.
    r.bDecisionTick = (car & 1) == 0;
    r.bTouchAhead = r.bTouchBehind = 0;
    r.bWrongWayShown = 0;
    const int32_t odd = r.nGridPos & 1;
    // Reads nGridPos, so the grid place must be set before this call. Position 3 gives side 1, but
    // 0 on track 1, where the sides are swapped.
    r.nGridSide = gpGameInfo->nTrack == 1 ? !odd : odd;
    r.bFinished = 0;
    r.bRetired = 0;
    r.bBestClearA = r.bOverClearA = r.bBestClearB = r.bOverClearB = 0;
    r.Target = HEAD_BEST;
    r.WallHits = 0;
    r.nGripHold = 0;
    r.nWarnings = r.nPenalty = r.nDecisionCount = 0;
    r.nLaunchDelay = 0;
    r.nTimingMsgTicks = r.nWrongWayTicks = 0;
    r.nBestLapMsgTicks = 0;
    r.nWarningMsgTicks = 0;
    r.nLapMsgTicks = 0;
    r.nAiEntry = static_cast<int8_t>(car);
    r.nPosSteadyTicks = r.nLampTicks = r.nFlashTick = r.nFlashOn = r.nFlashOff = 0;
    r.nPassingCar = r.nFollowedCar = 0;
    // 0 is neither side of the section, which are 1 and 2.
    r.LineStat = 0;
    r.nPrevLineSide = 1;
    r.nPitSide = 0;
    r.nNextSplit = 2;
    r.NextAI = 0;
    r.nCornerA = 2;
    r.nCornerB = 3;
    r.nPitPoint = 0;
    r.Lap = 1;
    std::memset(r.anBestLap, 0, sizeof r.anBestLap);
    r.nBestLapTime = 0; // with its parts, so a new session's first lap is always a best
    r.BRAKE_OVER = 0;
    r.DistRoundTrack = -1;
    r.Dist2NextAI = r.AdjVal = r.nAdjDist = r.OpVal = r.Dist2NextCar = r.nTrackStep = 0;
    r.LeftAngle2NextCar = r.RightAngle2NextCar = r.BestAngle = r.nOverAngle = 0;
    r.FaceAngle = r.nLeftAngle = r.nRightAngle = 0;
    s.pitExitMsgTicks = 0;
}

void RetireCar(int32_t car) {
    if (!IsCarIndex(car)) return;
    DriverRecord& r = gDriverRecord[car];
    if (!r.bActive) return;
    const int32_t unfinished = !r.bFinished;
    if (unfinished) {
        r.bRetired = 1;
        // A notice still showing is not replaced, so of two retirements close together only the
        // first is announced.
        if (gRetiredMessage == 0 && !gRace.qualifyingSession) {
            s.retiredDriver = static_cast<int8_t>(car);
            s.retiredMessage = kNoticeTicks;
        }
        r.Lap = 0;
        r.nPitPoint = 0;
    }
    r.bActive = 0;
    // A neighbour outside the table (none on that side) is passed over.
    if (IsCarIndex(r.LastCar)) {
        DriverRecord& behind = gDriverRecord[r.LastCar];
        behind.NextCar = r.NextCar;
        // The gap now spans the removed car: 30.0 to it and 50.0 beyond it make 80.0. The unsigned
        // sum wraps instead of overflowing.
        behind.Dist2NextCar = static_cast<int32_t>(static_cast<uint32_t>(behind.Dist2NextCar) +
                                                   static_cast<uint32_t>(r.Dist2NextCar));
        behind.bOvertaking = 0;
    }
    if (IsCarIndex(r.NextCar)) gDriverRecord[r.NextCar].LastCar = r.LastCar;
    // A car that retires after finishing leaves the road links but keeps its positions.
    if (!unfinished) return;
    int32_t movedRace = 0, movedRoad = 0;
    for (int32_t i = 0; i < RaceCars(); ++i) {
        if (i == car) continue;
        DriverRecord& o = gDriverRecord[i];
        if (!o.bFinished && o.nCurrentPos > r.nCurrentPos) {
            --o.nCurrentPos;
            ++movedRace;
        }
        if (o.nTrackPos > r.nTrackPos) {
            --o.nTrackPos;
            ++movedRoad;
        }
    }
    // Written after the loop, which compares against the old place. Retiring from 3rd of 6 with
    // nobody finished moves three cars up, and 3 + 3 makes this car 6th. Finished cars keep their
    // race positions but do move up in the road order.
    r.nCurrentPos = static_cast<int8_t>(r.nCurrentPos + movedRace);
    r.nTrackPos = static_cast<int8_t>(r.nTrackPos + movedRoad);
}

int32_t FindCarAtGridPosition(int32_t position) {
    for (int32_t i = 0; i < RaceCars(); ++i)
        if (gDriverRecord[i].nGridPos == position) return i;
    // Car 0 is also a valid match, so the caller cannot tell it from no match; FindPoleCar answers
    // -1 instead.
    return 0;
}

int32_t FindPoleCar() {
    for (int32_t i = 0; i < RaceCars(); ++i)
        if (gDriverRecord[i].nGridPos == 0) return i;
    return -1;
}

void SetDriverGridPosition(int32_t car, int16_t position) {
    if (IsCarIndex(car)) gDriverRecord[car].nGridPos = position;
}

// InitDriverRecord resets bBackOverLine, so a value given before it is lost, while Control
// survives.
void SetDriverControl(int32_t car, int32_t control, int32_t backOverLine) {
    if (!IsCarIndex(car)) return;
    gDriverRecord[car].Control = control;
    gDriverRecord[car].bBackOverLine = backOverLine;
}

void GiveNoQualifyingTime(int32_t car) {
    if (!IsCarIndex(car)) return;
    int16_t* qual = gDriverRecord[car].anQualTime;
    // Hundredths are not tested, so 0:00.50 also counts as no time. A second call changes nothing,
    // as the minutes are then 60.
    if (qual[0] != 0 || qual[1] != 0) return;
    qual[0] = kNoQualifyTimeMinutes;
    qual[1] = qual[2] = 0;
}
