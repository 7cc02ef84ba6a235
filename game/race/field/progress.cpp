/*
 * Follows the active cars round the circuit once a tick and works out lap, position, pit and
 * warning state from where each one stands on the AI line. UpdateRaceProgress runs the work as
 * passes over all cars, each pass finished before the next begins, because later ones compare cars
 * with each other. Sections come first, then distances, targets, road order and contacts, and last
 * the computer drivers' decisions. The results live in gDriverRecord; laps, splits and results are
 * reported through hooks that race control must register beforehand. The functions for handing a
 * car between player and computer also set its grip.
 */
#include "game/race/field/progress.h"

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/race/track/aibin.h"
#include "game/race/track/ailine.h"
#include "game/race/field/carcollide.h"
#include "game/race/state/carrecords.h"
#include "game/race/field/driver.h"
#include "game/race/state/drivers.h"
#include "game/race/car/ghost.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/field/testing.h"

namespace {
// For the program's run: the race control's hooks and whether the driving warnings count.
struct ProgressState {
    // Held by pointer and not copied, so the registered table must outlive its use here.
    const RaceProgressHooks* pControlHooks = nullptr;
    int32_t warningsOn = 1;
};
ProgressState sProgress;
} // namespace
// Indexed by the warning count after it goes up: the third warning adds 4 and the fifth 6, so five
// warnings come to 10.
const uint8_t gPenaltyTable[kMaxWarnings + 1] = {0, 0, 0, 4, 0, 6, 0};

namespace {

constexpr int32_t One = FIXED_ONE;
constexpr int32_t kRamSpeed = 50 * One;
constexpr int32_t kWrongWayShowSpeed = 35 * One;
constexpr int32_t kWrongWayWarnSpeed = 40 * One;
constexpr uint8_t kWrongWayTicksMax = 160;
constexpr uint8_t kWrongWayWarnTicks = 60;
constexpr int32_t kLookAheadSpeed = 70 * One;
constexpr int32_t kLookAheadDistance = 20 * One;
constexpr int32_t kNearCarDistance = 100 * One;
constexpr int32_t kFollowGap = 8 * One;
constexpr int32_t kStuckSpeed = 10 * One;
constexpr int32_t kReverseAngle = 1024; // 90 degrees off the line: back out
constexpr int32_t kForwardAngle = 512;  // within 45 degrees again: drive on
// WallHits serves as two counters: below 3 it counts hits, from 3 up to 50 it counts cooldown
// ticks.
constexpr int8_t kWallHitsCooldown = 3;
constexpr int8_t kWallHitsCooldownEnd = 50;
constexpr uint8_t kShownPosTicks = 16;
constexpr int32_t kAiGripLoss = -655;     // about -0.01
constexpr int32_t kAiGripLossStep = -327; // about -0.005 a place
constexpr int32_t kAiGripRecovery = 98;   // 0.0015 a tick
constexpr uint8_t kGripHoldTicks = 25;
constexpr int32_t kHiddenCircuit = 9;

// Limits the count to the driver table, so loops over it cannot run past the end and a negative
// count means no cars.
int32_t RaceCars() {
    const int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kDriverRows ? kDriverRows : n;
}

bool IsCar(int32_t car) {
    return car >= 0 && car < kDriverRows;
}

int32_t Abs(int32_t v) {
    return v < 0 ? WrapSub(0, v) : v;
}

bool IsPlayerCar(const DriverRecord& r) {
    return r.nPlayerRow >= 0;
}

// The unsigned remainder keeps any index, even a negative one, inside the table. It does not wrap
// at the circuit's own section count; NextSection and PreviousSection are for that.
const AiLinePoint& Section(int32_t i) {
    return gBoundLines.aiLine[static_cast<uint32_t>(i) % kMaxSections];
}

// Whole-unit squared ground distance, the form every "nearer than" test of the line uses.
int64_t WholeDistance2(const int32_t* a, const int32_t* b) {
    // Fractions are dropped before squaring and height is ignored. Offsets of 300.5 and 400 give
    // 300 * 300 + 400 * 400 = 250000. The 64-bit type keeps large offsets from overflowing.
    const int64_t dx = (int64_t{a[0]} - b[0]) >> 16, dz = (int64_t{a[2]} - b[2]) >> 16;
    return dx * dx + dz * dz;
}

int32_t PairTouching(int32_t a, int32_t b) {
    return gCarPairTable.pairs[a][b].bTouching;
}

void SetAllGrip(CarDrivetrain& d, int32_t grip) {
    for (int32_t& g : d.anGrip) g = grip;
}

// Drives one car's messages, wrong-way and ramming checks and decision tick.
void UpdateDriverTimers(int32_t car) {
    DriverRecord& r = gDriverRecord[car];
    // A computer car that lost grip in a contact waits out the hold, then climbs back a little
    // each tick.
    if (r.Control == COMPUTER) {
        if (r.nGripHold > 0)
            --r.nGripHold;
        else
            RecoverAiGrip(car);
    }
    if (IsPlayerCar(r)) {
        for (uint8_t* t : {&r.nTimingMsgTicks, &r.nWarningMsgTicks, &r.nLapMsgTicks, &r.nBestLapMsgTicks})
            if (*t > 0) --*t;
        const CarBody& b = gCarBody[car];
        // The velocity along the car's nose: above 0 it is driving forwards. A car rolling
        // backwards is not counted as ramming or as driving the wrong way.
        const int64_t dot = int64_t{MulFixed(b.vVelocity[0], b.vForward[0])} +
                            MulFixed(b.vVelocity[1], b.vForward[1]) + MulFixed(b.vVelocity[2], b.vForward[2]);
        const bool forward = dot > 0;
        // This is the value from an earlier tick, because UpdatePitLane refreshes it in a later
        // pass.
        if (!r.bWrongWay) {
            r.bWrongWayShown = 0;
            r.nWrongWayTicks = 0;
            if (r.bTouchAhead && forward && IsCar(r.NextCar)) {
                const DriverRecord& o = gDriverRecord[r.NextCar];
                // Ramming needs a hard contact with a car ahead that is itself faster than 50,
                // faces the right way and is slower than this one, so bumping a slow or stopped
                // car costs nothing.
                if (o.Speed > kRamSpeed && !o.bWrongWay && o.Speed < r.Speed && r.bHardContact)
                    AddDrivingWarning(&r);
            }
        } else if (forward) {
            // The count stops at 160 so that the byte cannot wrap back under the warning
            // threshold. It holds its value while the car rolls backwards and clears once the car
            // faces the right way.
            if (r.nWrongWayTicks < kWrongWayTicksMax) ++r.nWrongWayTicks;
            if (r.Speed > kWrongWayShowSpeed) r.bWrongWayShown = 1;
            // Being hit from behind costs a warning only after more than 60 such ticks, which
            // spares a car that has just spun.
            if (r.bTouchBehind && r.Speed > kWrongWayWarnSpeed && IsCar(r.LastCar) &&
                !gDriverRecord[r.LastCar].bWrongWay && r.nWrongWayTicks > kWrongWayWarnTicks)
                AddDrivingWarning(&r);
        }
    }
    // Cars without an entry in the AI block get interval 0 and decide every tick. An interval of 2
    // gives two ticks of waiting and then a decision, one tick in three.
    const uint8_t interval =
        r.nAiEntry >= 0 && r.nAiEntry < kAiBlockDrivers ? gAiBin.drivers[r.nAiEntry].byDecisionInterval : 0;
    if (r.nDecisionCount < interval) {
        r.bDecisionTick = 0;
        ++r.nDecisionCount;
    } else {
        r.bDecisionTick = 1;
        r.nDecisionCount = 0;
    }
}

void TimeOut(DriverRecord& r) {
    r.Time[0] = 59, r.Time[1] = 59, r.Time[2] = 99;
    r.nLapTime = kTimedOutLapMs;
}

// The lap time runs from nLapStart in milliseconds. Once bTimedOut is set, the clock stays pinned
// at the timed-out value.
void UpdateLapClock(DriverRecord& r) {
    if (r.bTimedOut) {
        TimeOut(r);
        return;
    }
    if (!gRace.raceTimingOn) {
        r.Time[0] = r.Time[1] = r.Time[2] = 0;
        r.nLapTime = 0;
        return;
    }
    r.nLapTime = gRace.raceClock - r.nLapStart;
    const int16_t phase = gpGameInfo->ChampInfo.nState;
    // Computer cars need no split-up time, and in the two end phases the player's displayed time
    // is left as it stood.
    if (!IsPlayerCar(r) || phase == END_QUALIFY || phase == END_RACE) return;
    const uint32_t seconds = r.nLapTime / 1000, minutes = seconds / 60;
    if (minutes > 59) {
        // nLapTime keeps this tick's reading; from the next tick on it stays at the timed-out value.
        r.bTimedOut = 1;
        r.Time[0] = 59, r.Time[1] = 59, r.Time[2] = 99;
        return;
    }
    // Minutes, seconds and hundredths: 83456 ms gives 1, 23 and 45, with the last digit cut off,
    // not rounded.
    r.Time[0] = static_cast<int16_t>(minutes);
    r.Time[1] = static_cast<int16_t>(seconds - 60 * minutes);
    r.Time[2] = static_cast<int16_t>((r.nLapTime - 1000 * seconds) * 100 / 1000);
}

// Keeps a car's place along the pit line, from its capture at the entry to its release at the
// exit. Side values here mean 1 before a section and 2 beyond it, and nPitSide remembers the last
// one so that a crossing can be told from simply being beyond.
void UpdatePitLane(int32_t car) {
    DriverRecord& r = gDriverRecord[car];
    CarBody& body = gCarBody[car];
    CarDrivetrain& d = gCarDrivetrain[car];
    r.bPassAnglesSet = 0;
    // The call also stores FaceAngle, which UpdateTargets uses, so that angle is refreshed on
    // decision ticks alone.
    if (r.bDecisionTick) r.bWrongWay = IsFacingWrongWay(&body, &r);
    if (gBoundLines.pitLineCount <= 0) return;
    if (r.bInPitLane) {
        r.nPitSide = static_cast<uint8_t>(SideOfSection(body.vPosition, r.nPitPoint, 2));
        if (r.nPitSide != 2) return;
        ++r.nPitPoint;
        // The walls go off near the end of the lane and come back at its exit: with 20 pit
        // sections, collisions stop at point 16 and the car leaves at point 18.
        if (r.nPitPoint == gBoundLines.pitLineCount - 4) body.bCollideWalls = 0;
        if (r.nPitPoint == gBoundLines.pitLineCount - 2) {
            r.bInPitLane = 0;
            // A car that has finished stays with the computer driver.
            if (IsPlayerCar(r) && !r.bFinished) {
                GiveCarToPlayer(car);
                ShowPitExitNotice(kPitExitTicks);
            }
            r.nPitPoint = 0;
            body.bCollideWalls = 1;
            d.Left = d.Right = 0;
        }
        return;
    }
    if (gpGameInfo->nTrack == kHiddenCircuit) return;
    // Between decision ticks a computer car reuses its old side, so no crossing can be seen then
    // and the geometry test is saved.
    const int32_t side =
        r.Control == COMPUTER && !r.bDecisionTick ? r.nPitSide : SideOfSection(body.vPosition, 0, 2);
    const AiLinePoint& entry = gBoundLines.pitLine[0];
    // Capture needs four things in one tick: the side going from 1 to 2, the car inside both the
    // right and the left end of the entry line, and the car near its best point. Without the last,
    // crossing the same line far off would count.
    if (side == 2 && r.nPitSide == 1 && SideOfLine(entry.vRightPoint, body.vPosition, entry.vLeftPoint, 0) &&
        SideOfLine(entry.vLeftPoint, body.vPosition, entry.vRightPoint, 0) &&
        WholeDistance2(body.vPosition, entry.vBestPoint) < gPreparedLine.pitCaptureRadius2) {
        SoundService().StopAllHorns();
        const bool remote = gpGameInfo->nGameMode == LINK_UP && gRace.carPlayer[car] != 0;
        if (IsPlayerCar(r) && !remote) {
            SoundService().PlayHooter();
            r.bInPitLane = 1;
            // Put back before the handover, because GiveCarToComputer saves the current kind as
            // the player's own.
            d.Power = r.nSavedPower;
            GiveCarToComputer(car);
        }
        // Makes the lap line the next section to cross, so the lap still counts for a car passing
        // through the pits.
        r.NextLine = 0;
        r.PreviousLine = static_cast<int16_t>(gBoundLines.aiLineCount - 1);
        r.nPitPoint = 1;
    }
    r.nPitSide = static_cast<uint8_t>(side);
}

// Called after the lap hook, so it compares the lap number that the hook leaves. A one-lap race
// shows no message.
void ShowLastLapMessage(DriverRecord& r) {
    if (r.bFinished) return;
    const GameInfo* info = gpGameInfo;
    if (gRace.qualifyingSession) {
        if (r.Lap == kQualifyingLaps && info->nGameMode != TIME_TRIAL) r.nLapMsgTicks = kNoticeTicks;
    } else if (r.Lap == gRace.raceData.nRaceLaps && gRace.raceData.nRaceLaps > 1) {
        r.nLapMsgTicks = kNoticeTicks;
    }
}

// Moves the car at most one section forwards or back a tick, and spots laps and splits on the way.
// NextLine is the section ahead and PreviousLine the one behind, so both must move together.
void UpdateSections(int32_t car) {
    DriverRecord& r = gDriverRecord[car];
    const CarBody& body = gCarBody[car];
    // A computer car is taken to be past its previous section, which saves a geometry test. It is
    // really tested after backing over the lap line, or on a decision tick while reversing.
    if (r.Control == COMPUTER && !r.bBackOverLine && !(r.Reversing && r.bDecisionTick))
        r.nPrevLineSide = 2;
    else
        r.nPrevLineSide = static_cast<uint8_t>(SideOfSection(body.vPosition, r.PreviousLine, 0));
    r.LineStat = static_cast<uint8_t>(SideOfSection(body.vPosition, r.NextLine, 0));
    if (r.LineStat == 2) {
        const int32_t next = NextSection(r.NextLine);
        const uint8_t part = r.PushLine < kPushLineParts ? r.PushLine : 0;
        // The car backed over the lap line earlier, so this crossing just undoes that and must not
        // count as a lap.
        if (r.bBackOverLine && r.NextLine == 0) {
            r.bBackOverLine = 0;
        } else if (r.NextLine == gPreparedLine.pushLineStart[part]) {
            if (gPreparedLine.pushLineStart[part] == 0) {
                RaceControlHooks().OnLapCompleted(&r);
                ShowLastLapMessage(r);
            }
            // Splits fall on every second push line: nNextSplit runs 0, 2, 4 and so on, and half
            // of it is the split's number.
            if (r.nNextSplit == part) {
                RaceControlHooks().RecordSplitTime(car, r.nNextSplit / 2);
                r.nNextSplit =
                    static_cast<uint8_t>(r.nNextSplit + 2 >= kPushLineParts ? 0 : r.nNextSplit + 2);
            }
            r.PushLine = static_cast<uint8_t>(part + 1 >= kPushLineParts ? 0 : part + 1);
        } else if (r.NextLine == 0 && !r.bBackOverLine) {
            // The car reached the lap line while another push line was due, so no lap is reported.
            // The push lines and splits start afresh from here, and in time trial or qualifying so
            // does the lap clock.
            r.nTimingMsgTicks = kNoticeTicks;
            r.PushLine = 1;
            r.nNextSplit = 2;
            if (gpGameInfo->nGameMode == TIME_TRIAL) {
                r.nLapStart = gRace.raceClock;
                RestartGhostLap();
            } else if (gRace.qualifyingSession) {
                r.nLapStart = gRace.raceClock;
            }
        }
        r.PreviousLine = r.NextLine;
        r.NextLine = static_cast<int16_t>(next);
    } else if (r.nPrevLineSide == 1) {
        // Stepping back over section 0 is remembered, otherwise backing up and driving over the
        // line again would gain a lap.
        if (r.PreviousLine == 0) r.bBackOverLine = 1;
        r.NextLine = r.PreviousLine;
        r.PreviousLine = static_cast<int16_t>(PreviousSection(r.PreviousLine));
    }
}

// The sections a car's later passes work with, fixed once its sections are updated: a cut across on
// a decision tick moves Next Line for the next tick, not for the rest of this one.
struct TickSections {
    int32_t a, b, c;  // Next Line and the two sections after it
    int32_t previous; // Previous Line
};

// Must run after UpdateSections for the same car, since it copies the NextLine and PreviousLine
// left there.
TickSections FixSections(const DriverRecord& r) {
    const int32_t b = NextSection(r.NextLine);
    return {r.NextLine, b, NextSection(b), r.PreviousLine};
}

void UpdateDistances(int32_t car, const TickSections& s) {
    DriverRecord& r = gDriverRecord[car];
    const CarBody& body = gCarBody[car];
    const AiLinePoint& a = Section(s.a);
    r.Dist2NextAI = GroundDistance(body.vPosition, r.Target == HEAD_OVER ? a.vOverPoint : a.vBestPoint);
    if (r.bDecisionTick && IsPlayerCar(r)) {
        // Lets a player who cut across the circuit pick up the line again: if the far section
        // paired with this one is nearer, the car's place jumps to it. The sections passed in stay
        // as they were for the rest of the tick.
        const int32_t far = gPreparedLine.nearestFarPoint[static_cast<uint32_t>(r.NextLine) % kMaxSections];
        if (WholeDistance2(body.vPosition, Section(far).vBestPoint) <
            WholeDistance2(body.vPosition, a.vBestPoint)) {
            r.NextLine = static_cast<int16_t>(far);
            r.PreviousLine = static_cast<int16_t>(PreviousSection(far));
        }
    }
    if (r.bDecisionTick) {
        const AiLinePoint& ahead = Section(s.a);
        const AiLinePoint& behind = Section(s.previous);
        // Compares the car with the edges drawn between the section behind and the one ahead; the
        // two tests are opposite because the edges lie on opposite sides.
        r.bOffLeft = !SideOfLine(ahead.vLeftPoint, body.vPosition, behind.vLeftPoint, 1);
        r.bOffRight = SideOfLine(ahead.vRightPoint, body.vPosition, behind.vRightPoint, 1);
    }
    // Multiplied as unsigned, so an extreme speed wraps instead of being undefined.
    r.Speed = static_cast<int32_t>(static_cast<uint32_t>(body.nSpeed) * 100u);
}

// Finds the angles to the line in use, picks the section to aim at, and turns the distance to the
// next section into a distance round the lap.
void UpdateTargets(int32_t car, const TickSections& s) {
    DriverRecord& r = gDriverRecord[car];
    const CarBody& body = gCarBody[car];
    const int32_t a = s.a, b = s.b, c = s.c;
    int32_t angle;
    if (r.Target == HEAD_OVER) {
        UpdateOverAngle(&r, &body);
        angle = r.nOverAngle;
    } else {
        UpdateBestAngle(&r, &body);
        angle = r.BestAngle;
    }
    // Takes the part of the distance that lies along the car's nose, so a car pointing across the
    // track does not seem further back than it is.
    r.AdjVal = MulFixed(Abs(CosOf(angle - r.FaceAngle)), r.Dist2NextAI);
    r.nAdjDist = r.AdjVal;
    r.OpVal = 0;
    // At speed and close to the next section, the aim moves one section further on so that the car
    // turns in early. The target points are worked out again only when the aimed section changes.
    if (r.Speed >= kLookAheadSpeed && r.nAdjDist < kLookAheadDistance) {
        if (r.NextAI != c) SetTargetPoints(&r, &body, c);
        UpdateBestAngle(&r, &body);
        UpdateOverAngle(&r, &body);
        r.NextAI = static_cast<uint8_t>(c);
    } else {
        if (r.NextAI != b) SetTargetPoints(&r, &body, b);
        if (r.Target == HEAD_OVER)
            UpdateBestAngle(&r, &body);
        else
            UpdateOverAngle(&r, &body);
        r.NextAI = static_cast<uint8_t>(b);
    }
    // The next section's distance less what is left to reach it. Just past the lap line this goes
    // below 0: 5 - 8 = -3, which on a lap of 3000 becomes 2997.
    int32_t d = WrapSub(gPreparedLine.pointDistance[static_cast<uint32_t>(a) % kMaxSections], r.AdjVal);
    if (d < 0) d = WrapAdd(d, gPreparedLine.lapLength);
    if (d > gPreparedLine.lapLength) d = gPreparedLine.lapLength;
    // Measured before the old distance is overwritten. Crossing the lap line makes it nearly a
    // whole lap, which is how UpdateRoadOrder recognises a wrap.
    r.nTrackStep = Abs(WrapSub(d, r.DistRoundTrack));
    r.DistRoundTrack = d;
}

void UpdateOrderAndContacts(int32_t car) {
    DriverRecord& r = gDriverRecord[car];
    const int8_t before = r.nCurrentPos;
    UpdateRoadOrder(car);
    // Ticks on which this update left the position alone are counted, and the sixteenth copies it
    // to the shown position. That keeps the display from flickering while two cars swap places.
    if (r.nCurrentPos == before && ++r.nPosSteadyTicks >= kShownPosTicks) {
        if (gpGameInfo->ChampInfo.nState == RACE_ON && !r.bFinished) r.nShownPos = r.nCurrentPos;
        r.nPosSteadyTicks = 0;
    }
    const int32_t next = IsCar(r.NextCar) ? r.NextCar : car, last = IsCar(r.LastCar) ? r.LastCar : car;
    r.bTouchAhead = PairTouching(car, next);
    r.bTouchBehind = PairTouching(car, last);
    if (r.Control == COMPUTER) {
        // A contact behind takes precedence over one ahead. Touching a human-driven car costs the
        // computer car grip, which holds back its pushing.
        const int32_t other = r.bTouchBehind ? last : r.bTouchAhead ? next : -1;
        if (other >= 0 && gDriverRecord[other].Control == HUMAN) SetAiGrip(car, 0);
    }
    if (next == car) {
        // With no other car ahead, the gap is given as a whole lap, so that nothing seems close.
        r.Dist2NextCar = gPreparedLine.lapLength;
        return;
    }
    const DriverRecord& o = gDriverRecord[next];
    int32_t gap = WrapSub(o.DistRoundTrack, r.DistRoundTrack);
    if (gap < 0) gap = WrapAdd(gap, gPreparedLine.lapLength);
    // Close to a human car the straight distance is used, since that car may be well off the line
    // on which track distances are measured.
    if (gap < kNearCarDistance && o.Control == HUMAN)
        gap = GroundDistance(gCarBody[car].vPosition, gCarBody[next].vPosition);
    r.Dist2NextCar = gap;
}

// Frees a computer car that is pinned against scenery or turned away from the line, by switching
// between first gear and reverse.
void UnstickCar(int32_t car) {
    DriverRecord& r = gDriverRecord[car];
    CarDrivetrain& d = gCarDrivetrain[car];
    // From 3 to 49 the counter just runs on and returns to 0 on the 47th tick, giving the new
    // direction time to work before hits count again.
    if (r.WallHits >= kWallHitsCooldown) {
        r.WallHits = static_cast<int8_t>(r.WallHits + 1 >= kWallHitsCooldownEnd ? 0 : r.WallHits + 1);
        return;
    }
    const int32_t angle = r.BestAngle < 0 ? -r.BestAngle : r.BestAngle;
    if (gCarBody[car].bSceneryHitA) {
        // The third tick with a scenery hit turns the direction round. Hits need not follow one
        // another, as nothing here clears the count when contact ends.
        if (r.WallHits == 2) {
            d.Left = d.Right = 0;
            r.Reversing = !r.Reversing;
            if (r.Reversing) {
                d.Gear = kGearReverse;
            } else {
                d.Gear = 1;
                d.bReverseByBrake = 0;
            }
        }
        ++r.WallHits;
    } else if (!r.Reversing) {
        // Reversing starts beyond 90 degrees at low speed and ends within 45. The gap between the
        // two limits stops the car from changing gear back and forth.
        if (r.Speed < kStuckSpeed && angle > kReverseAngle) {
            r.Reversing = 1;
            d.Left = d.Right = 0;
            d.Gear = kGearReverse;
        }
    } else if (angle < kForwardAngle) {
        d.Gear = 1;
        r.Reversing = 0;
        d.bReverseByBrake = 0;
    }
}

int32_t BrakingGap(const DriverRecord& r, const DriverRecord& o) {
    // A car coming the wrong way is met head on, so the two speeds add up.
    if (o.bWrongWay) return BrakingDistance(0, WrapAdd(o.Speed, r.Speed));
    return WrapAdd(BrakingDistance(r.Speed, o.Speed), kFollowGap);
}

bool IsActiveComputer(int32_t car) {
    const DriverRecord& r = gDriverRecord[car];
    return r.bActive && r.Control == COMPUTER;
}

// Rereads bActive for each car as it goes, so a car switched off during a pass is left out of the
// next.
template <typename F> void EachActiveCar(F f) {
    for (int32_t car = 0; car < RaceCars(); ++car)
        if (gDriverRecord[car].bActive) f(car);
}

} // namespace

void SetRaceProgressHooks(const RaceProgressHooks* hooks) {
    sProgress.pControlHooks = hooks;
}

// Without a registered table no lap or result can be reported, so this is treated as fatal and not
// ignored.
const RaceProgressHooks& RaceControlHooks() {
    if (!sProgress.pControlHooks) ReportFatal("Race control is not registered.");
    return *sProgress.pControlHooks;
}

// Compares the car's heading with the direction of the next section, on the ground plane. It also
// writes FaceAngle into the record, so the call is more than a question. Without a line it answers
// 0 and leaves the angle alone.
int32_t IsFacingWrongWay(const CarBody* body, DriverRecord* record) {
    if (gBoundLines.aiLineCount <= 0) return 0;
    int32_t point = record->NextLine;
    if (point < 0 || point >= gBoundLines.aiLineCount) point = 0;
    const AiLinePoint& a = gBoundLines.aiLine[point];
    // The track direction is the right-to-left line turned by a quarter. With left at x = -5 and
    // right at x = 5 on the same z, it comes out as (0, 0, 10).
    const int32_t along[3] = {static_cast<int32_t>(static_cast<uint32_t>(a.vLeftPoint[2]) -
                                                   static_cast<uint32_t>(a.vRightPoint[2])),
                              0,
                              static_cast<int32_t>(static_cast<uint32_t>(a.vRightPoint[0]) -
                                                   static_cast<uint32_t>(a.vLeftPoint[0]))};
    int32_t dir[3];
    NormaliseFixed(dir, along);
    const int32_t forward[3] = {body->vForward[0], 0, body->vForward[2]};
    const int32_t angle = AngleBetweenVectors(dir, forward);
    record->FaceAngle = static_cast<int16_t>(angle);
    const int32_t scaled = angle * 360;
    // A full turn is 4096 units, so 1024 becomes 90. Plain division would round towards 0; with
    // the correction an angle of -1 gives -1 degree.
    const int32_t degrees = scaled >= 0 ? scaled / 4096 : -((-scaled + 4095) / 4096); // rounded down
    return degrees > kWrongWayDegrees || degrees < -kWrongWayDegrees;
}

void SetWarningsOn(int32_t on) {
    sProgress.warningsOn = on;
}

// One tick of race progress. The order of the passes matters: each reads what the earlier ones
// wrote, for this car or for its neighbours.
void UpdateRaceProgress() {
    CountDownDriverNotices();
    // Notices still count down on a circuit without an AI line, but nothing else can be worked out
    // there.
    if (gBoundLines.aiLineCount <= 0) return;
    EachActiveCar(UpdateDriverTimers);
    EachActiveCar([](int32_t car) { UpdateLapClock(gDriverRecord[car]); });
    EachActiveCar(UpdatePitLane);
    // Kept from this pass for the next two, because UpdateDistances may move a player's NextLine
    // in between.
    TickSections sections[kDriverRows] = {};
    EachActiveCar([&](int32_t car) {
        UpdateSections(car);
        sections[car] = FixSections(gDriverRecord[car]);
    });
    EachActiveCar([&](int32_t car) { UpdateDistances(car, sections[car]); });
    EachActiveCar([&](int32_t car) { UpdateTargets(car, sections[car]); });
    // Needs DistRoundTrack of every car from this tick; merged with the pass before, it would
    // compare new distances with old ones.
    EachActiveCar(UpdateOrderAndContacts);

    int32_t gaps[kDriverRows] = {};
    // Falls back to the car itself when there is none ahead, so the decision functions always get
    // a record.
    const auto ahead = [](int32_t car) -> DriverRecord& {
        const int32_t next = gDriverRecord[car].NextCar;
        return gDriverRecord[IsCar(next) ? next : car];
    };
    // All gaps are taken before any target changes, and both decision loops below work from the
    // same figures.
    for (int32_t car = 0; car < RaceCars(); ++car)
        if (IsActiveComputer(car)) gaps[car] = BrakingGap(gDriverRecord[car], ahead(car));
    for (int32_t car = 0; car < RaceCars(); ++car)
        if (IsActiveComputer(car))
            gDriverRecord[car].Target =
                DecideTarget(&gDriverRecord[car], &gCarBody[car], &ahead(car), gaps[car]);
    // A separate loop, so that each car judges braking with the targets of all cars already
    // settled.
    for (int32_t car = 0; car < RaceCars(); ++car)
        if (IsActiveComputer(car))
            gDriverRecord[car].bBrakeForCar = ShouldBrakeForCar(&gDriverRecord[car], &ahead(car), gaps[car]);
    for (int32_t car = 0; car < RaceCars(); ++car)
        if (IsActiveComputer(car)) UnstickCar(car);
}

// Counts one warning and adds its penalty; the last one allowed ends the player's race.
void AddDrivingWarning(DriverRecord* record) {
    DriverRecord& r = *record;
    // While the previous message still shows, nothing is added, so one long contact counts once
    // and not on every tick.
    if (r.nWarningMsgTicks != 0 || !sProgress.warningsOn || r.nWarnings >= kMaxWarnings) return;
    ++r.nWarnings;
    r.nPenalty = static_cast<uint8_t>(r.nPenalty + gPenaltyTable[r.nWarnings]);
    if (r.nWarnings < kMaxWarnings) {
        r.nWarningMsgTicks = kNoticeTicks;
        return;
    }
    // The car drops behind the unfinished cars that were after it, and each of those gains a
    // place. From 2nd of 5 with nobody finished, 3rd to 5th become 2nd to 4th and this car becomes
    // 5th.
    if (!r.bFinished) {
        int32_t moved = 0;
        for (int32_t car = 0; car < RaceCars(); ++car) {
            DriverRecord& o = gDriverRecord[car];
            if (&o == record || o.bFinished || o.nCurrentPos <= r.nCurrentPos) continue;
            --o.nCurrentPos;
            ++moved;
        }
        r.nCurrentPos = static_cast<int8_t>(r.nCurrentPos + moved);
    }
    // Runs after the positions are changed, so the results and points reflect the drop; the
    // standings are sorted once the points are in.
    RaceControlHooks().ComputeRaceResults();
    RaceControlHooks().AwardPoints();
    RaceControlHooks().SortStandings();
    RequestRacePhase(END_RACE);
    SetRaceDataState(WATCH);
}

void GiveCarToComputer(int32_t car) {
    if (!IsCar(car)) return;
    DriverRecord& r = gDriverRecord[car];
    CarDrivetrain& d = gCarDrivetrain[car];
    // The driver must know it took over a car in reverse, or UnstickCar would not look for the
    // moment to go forwards.
    if (d.Gear == kGearReverse) r.Reversing = 1;
    // Saved only when a human was driving. A second call would otherwise store the computer's own
    // kinds, and the player would get those back.
    if (r.Control == HUMAN) {
        r.nSavedSteering = d.Steering;
        r.nSavedPower = d.Power;
        r.nSavedBrake = d.BrakeKind;
        r.nSavedGearbox = d.nGearbox;
    }
    d.Steering = ANALOG;
    d.Power = ANALOG;
    d.BrakeKind = DIGITAL;
    r.Control = COMPUTER;
    d.nGearbox = GEARBOX_AUTOMATIC;
    SetAiGrip(car, 1);
}

// Undoes GiveCarToComputer with the saved kinds. A car without a player row is refused, as nobody
// could drive it.
void GiveCarToPlayer(int32_t car) {
    if (!IsCar(car)) return;
    DriverRecord& r = gDriverRecord[car];
    if (r.nPlayerRow < 0) return;
    CarDrivetrain& d = gCarDrivetrain[car];
    r.Control = HUMAN;
    d.Steering = r.nSavedSteering;
    d.Power = r.nSavedPower;
    d.BrakeKind = r.nSavedBrake;
    d.nGearbox = r.nSavedGearbox;
    // Drops a gear change the computer driver may have left pending.
    d.nGearInput = 0;
    ResetPlayerGrip(car);
}

void ResetPlayerGrip(int32_t car) {
    if (!IsCar(car)) return;
    CarDrivetrain& d = gCarDrivetrain[car];
    SetAllGrip(d, 0);
    // Set after the loop, which would otherwise clear it.
    d.anGrip[4] = kPlayerSlideGrip;
}

// Full grip is the level from the AI data; otherwise the car gets a loss that depends on its race
// position. Both start the 25-tick hold before recovery.
void SetAiGrip(int32_t car, int32_t full) {
    if (!IsCar(car)) return;
    DriverRecord& r = gDriverRecord[car];
    r.nGripHold = kGripHoldTicks;
    // The loss grows with the position: 1st place gives -655 - 327 = -982, and 4th gives -655 -
    // 1308 = -1963.
    SetAllGrip(gCarDrivetrain[car], full ? gAiBin.grip : kAiGripLoss + kAiGripLossStep * r.nCurrentPos);
}

void RecoverAiGrip(int32_t car) {
    if (!IsCar(car)) return;
    CarDrivetrain& d = gCarDrivetrain[car];
    // The first entry stands for all of them. The last step may go slightly past the target, and
    // the next tick then sets it exactly.
    SetAllGrip(d, d.anGrip[0] < gAiBin.grip ? d.anGrip[0] + kAiGripRecovery : gAiBin.grip);
}

// Compares a car with the one ahead of it on the road and swaps them when the distances say so.
// Road order follows distance round the lap and ignores laps; race position is changed separately,
// under stricter conditions.
void UpdateRoadOrder(int32_t car) {
    if (!IsCar(car)) return;
    DriverRecord& i = gDriverRecord[car];
    // The car at road position 0 is furthest round the lap. Its NextCar link leads across the lap
    // line, so comparing distances there would mean nothing.
    if (i.nTrackPos == 0 || !IsCar(i.NextCar) || i.NextCar == car) return;
    const int32_t next = i.NextCar;
    DriverRecord& o = gDriverRecord[next];
    const auto exchange = [&] {
        const int8_t p = i.nCurrentPos;
        i.nCurrentPos = o.nCurrentPos;
        o.nCurrentPos = p;
    };
    const bool running = !i.bFinished && !o.bFinished;
    // Race positions follow road order only for cars on the same lap and the same side of the lap
    // line. A step of half a lap or more means this car has just wrapped, so its distance says
    // nothing about overtaking.
    const bool together =
        i.Lap == o.Lap && i.bBackOverLine == o.bBackOverLine && i.nTrackStep < gPreparedLine.halfLapLength;
    if (o.DistRoundTrack < i.DistRoundTrack) {
        // With two cars, each is already ahead of the other in the ring. Swapping them would link
        // a car to itself, so only the position numbers change.
        if (o.NextCar != car) SwapRoadOrder(car, next);
        --i.nTrackPos;
        ++o.nTrackPos;
        if (running && o.nCurrentPos < i.nCurrentPos && together) exchange();
    } else if (running) {
        // The road order is right, but the race positions may not be. This car gives up a better
        // place to a car ahead on the same lap, or takes the better place of one that is a lap
        // down or has backed over the lap line.
        if (i.nCurrentPos < o.nCurrentPos && together)
            exchange();
        else if (o.nCurrentPos < i.nCurrentPos &&
                 (o.Lap < i.Lap || (o.Lap == i.Lap && !i.bBackOverLine && o.bBackOverLine)))
            exchange();
    }
}

// Moves a in front of b in the ring, where b must be the car directly ahead of a. From the back,
// x, a, b, y becomes x, b, a, y.
void SwapRoadOrder(int32_t a, int32_t b) {
    if (!IsCar(a) || !IsCar(b)) return;
    DriverRecord& ra = gDriverRecord[a];
    DriverRecord& rb = gDriverRecord[b];
    // The outer neighbours are relinked first, while a and b still hold the links that lead to
    // them.
    if (IsCar(rb.NextCar)) gDriverRecord[rb.NextCar].LastCar = static_cast<int8_t>(a);
    if (IsCar(ra.LastCar)) gDriverRecord[ra.LastCar].NextCar = static_cast<int8_t>(b);
    ra.NextCar = rb.NextCar;
    rb.NextCar = static_cast<int8_t>(a);
    rb.LastCar = ra.LastCar;
    ra.LastCar = static_cast<int8_t>(b);
}
