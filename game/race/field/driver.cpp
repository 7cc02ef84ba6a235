/*
 * Turns the situation around a computer driver into steering, throttle and brake. Results pass
 * through the driver's record: the racing line gives target points and speeds, angles are measured
 * to them, DecideTarget picks what to steer at, and ShouldBrakeForCar answers whether to brake for
 * the car ahead. DriveComputerCar then reads the record through ControlSpeed and ControlSteering,
 * so it must be up to date by then. Distances, speeds and pedals are 16.16 fixed point; angles
 * have 4096 steps to a turn, and a positive one steers left when driving forward.
 * BuildBrakingTable must run before braking distances are asked for.
 */
#include "game/race/field/driver.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "platform/extensions.h"
#include "game/race/track/aibin.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"

namespace {
// The computer drivers' braking distances, built with the track's load and read by every driver.
struct BrakingState {
    int32_t table[kBrakingEntries]{};
};
BrakingState sBraking;
} // namespace
constinit const int32_t (&gBrakingTable)[kBrakingEntries] = sBraking.table;

namespace {

constexpr int32_t One = FIXED_ONE;
// Distance at speeds 0, 50, ..., 250.
constexpr int32_t kBrakingKnots[6] = {0, 0xF6B85, 0x35547A, 0x75A666, 0xCBEE14, 0xFA0000};

constexpr int32_t kStartLaneAhead = 25; // sections 0-24 and the last 8 carry start lanes
constexpr int32_t kStartLaneBehind = 8;
constexpr int32_t kCapSpeed = 160;
constexpr int32_t kCappedBest = 0xA00000; // 160.0
constexpr int32_t kCappedOver = 0xAA0000; // 170.0
constexpr int32_t kHundredth = 655;
constexpr int32_t kPassLean = 341; // 30 degrees
constexpr int32_t kPassLeanGap = 30 * One;
constexpr int32_t kFasterBy = 4 * One;
constexpr int32_t kHeldUpGap = 200 * One;
constexpr int32_t kSlowAhead = 50 * One;
constexpr int32_t kOvertakeCheckSpeed = 60 * One;
constexpr int32_t kCloseGap = 30 * One;
constexpr int32_t kQueueGap = 6 * One;
constexpr int32_t kQueueReach = 20 * One;
constexpr int32_t kFollowMargin = 8 * One;
constexpr int32_t kSqueezeSpeed = 70 * One;
constexpr int32_t kClearCheckGap = 10 * One;

const AiLinePoint& Section(int32_t i) {
    return gBoundLines.aiLine[static_cast<uint32_t>(i) % kMaxSections];
}

bool IsCar(int32_t car) {
    return car >= 0 && car < kDriverRows;
}
// Works by pointer difference, so r must point into gDriverRecord itself; a copy of a record would
// give a meaningless number.
int32_t CarOf(const DriverRecord* r) {
    return static_cast<int32_t>(r - gDriverRecord);
}
// The car's record when it is a car, else the asking record (a car alone on the road).
const DriverRecord& Other(const DriverRecord* r, int32_t car) {
    return IsCar(car) ? gDriverRecord[car] : *r;
}
const CarBody& OtherBody(const DriverRecord* r, int32_t car) {
    return gCarBody[IsCar(car) ? car : CarOf(r)];
}

bool Wet() {
    return GetWeatherWet() || GetWeatherSnow();
}
bool OffTrack(const DriverRecord& r) {
    return r.bOffLeft || r.bOffRight;
}
bool IsPassTarget(uint8_t t) {
    return t == HEAD_LPAST || t == HEAD_RPAST;
}
// An entry number outside the block falls back to entry 0 instead of reading past the table.
const AiDriverEntry& EntryOf(const DriverRecord* r) {
    return gAiBin.drivers[r->nAiEntry >= 0 && r->nAiEntry < kAiBlockDrivers ? r->nAiEntry : 0];
}

// Sections whose targets are the start lanes while the race start lasts.
bool IsStartLane(int32_t s) {
    const int16_t n = static_cast<int16_t>(gBoundLines.aiLineCount), v = static_cast<int16_t>(s);
    return v >= n - kStartLaneBehind || v < kStartLaneAhead;
}
int32_t StartLaneEntry(int32_t s) {
    const int16_t n = static_cast<int16_t>(gBoundLines.aiLineCount), v = static_cast<int16_t>(s);
    // The last sections take the end of the lane table and the first ones its beginning: of 200
    // sections, 192 maps to kStartLanes - 8, 199 to kStartLanes - 1, and 0 to 0.
    const int32_t k = v >= n - kStartLaneBehind ? v - n + kStartLanes : v;
    return k < 0 ? 0 : k >= kStartLanes ? kStartLanes - 1 : k;
}
void Copy(int32_t* to, const int32_t* from) {
    to[0] = from[0], to[1] = from[1], to[2] = from[2];
}
// The start-lane or line targets of a section, by the driver's grid side.
void TargetsOf(const DriverRecord* r, int32_t s, bool lanes, int32_t* best, int32_t* over) {
    if (lanes) {
        const int32_t k = StartLaneEntry(s);
        Copy(best, r->nGridSide == 0 ? gPreparedLine.startOverLane[k] : gPreparedLine.startBestLane[k]);
        Copy(over, r->nGridSide == 0 ? gPreparedLine.startBestLane[k] : gPreparedLine.startOverLane[k]);
    } else {
        Copy(best, Section(s).vBestPoint);
        Copy(over, Section(s).vOverPoint);
    }
}

// A random table element; a table of no length draws nothing.
int32_t SumOfDraws(int32_t draws, const int16_t* table, int32_t length) {
    int32_t sum = 0;
    if (length <= 0) return 0;
    for (int32_t k = 0; k < draws; ++k) sum += table[crt::rand() % length];
    return sum;
}

// Moves a point o/2 units toward the section's left edge.
void Offset(int32_t* point, const AiLinePoint& s, int32_t o) {
    point[0] = WrapAdd(point[0], static_cast<int32_t>((int64_t{AcrossValue(s.nAcrossX)} * o) >> 16));
    point[2] = WrapAdd(point[2], static_cast<int32_t>((int64_t{AcrossValue(s.nAcrossZ)} * o) >> 16));
}

// The angle from the car's heading to the ground-plane vector from a point to an aimed point. Far
// vectors are scaled down first: the direction, all the angle needs, stays the same.
int32_t AngleTo(const CarBody& body, const int32_t* from, const int32_t* to) {
    int64_t dx = int64_t{to[0]} - from[0], dz = int64_t{to[2]} - from[2];
    while (dx > 0x7FFFFF || dx < -0x7FFFFF || dz > 0x7FFFFF || dz < -0x7FFFFF) dx /= 2, dz /= 2;
    const int32_t v[3] = {static_cast<int32_t>(dx), 0, static_cast<int32_t>(dz)};
    return AngleBetweenVectors(body.vForward, v);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

void BuildBrakingTable() {
    for (int32_t s = 0; s < 5; ++s) {
        // Straight lines join the knots. From 0 to 50 the slope is 20211, so speed 25 gets 20211 *
        // 25 = 505275, about 7.7 units.
        const int32_t slope = DivFixed(kBrakingKnots[s + 1] - kBrakingKnots[s], 50 << 16);
        for (int32_t j = 0; j < 50; ++j) {
            const int32_t index = 50 * s + j;
            if (index < kBrakingEntries) sBraking.table[index] = kBrakingKnots[s] + slope * j;
        }
    }
}

// Subtracts two table entries: from 100 to 50 that is 53.3 - 15.4 = 37.9 units, before
// kBrakingMargin is added to the first speed. Speeds outside the table read its ends. The sign is
// dropped, so an a below b also gives a positive distance.
int32_t BrakingDistance(int32_t a, int32_t b) {
    const int32_t from = Clamp((a >> 16) + kBrakingMargin, 0, kBrakingEntries - 1);
    const int32_t to = Clamp(b >> 16, 0, kBrakingEntries - 1);
    const int32_t d = gBrakingTable[to] - gBrakingTable[from];
    return d < 0 ? -d : d;
}

int32_t GroundDistance(const int32_t* a, const int32_t* b) {
    int64_t dx = int64_t{a[0]} - b[0], dz = int64_t{a[2]} - b[2];
    int32_t scale = 0;
    // The sum of squares must fit FixedSqrt's 32 bits: halve both until it does. Each difference is
    // first brought below 2^31 so that the sum itself cannot overflow; only points more than 32768
    // units apart need that, and those would halve anyway.
    constexpr int64_t kSquarable = int64_t{1} << 31;
    while (dx >= kSquarable || dx <= -kSquarable || dz >= kSquarable || dz <= -kSquarable ||
           ((dx * dx + dz * dz) >> 16) > 0xFFFFFFFFll)
        dx /= 2, dz /= 2, ++scale;
    // A gap of 300 by 400 units is halved once to 150 by 200; the root is 250, and the shift by
    // scale brings it back to 500.
    const uint32_t squares = static_cast<uint32_t>((dx * dx + dz * dz) >> 16);
    // Farther than the 16.16 range holds: the farthest distance there is.
    const uint64_t distance = uint64_t(static_cast<uint32_t>(FixedSqrt(squares))) << scale;
    return distance > INT32_MAX ? INT32_MAX : static_cast<int32_t>(distance);
}

// Fills the record for section s in steps that build on each other: raw points, speeds, caps, then
// the driver's random spread. The spread is drawn afresh on each call, so a second call for the
// same section can move the targets.
void SetTargetPoints(DriverRecord* r, const CarBody* body, int32_t s) {
    const AiLinePoint& p = Section(s);
    const bool lanes = !gRace.qualifyingSession && gRace.startPeriod > 0 && IsStartLane(s);
    TargetsOf(r, s, lanes, r->BestTarget, r->OverTarget);
    r->BRAKE_OVER = 0;
    r->TargetSpeed = static_cast<int32_t>(static_cast<uint32_t>(p.nBestSpeed) << 16);
    r->nOverSpeed = static_cast<int32_t>(static_cast<uint32_t>(p.nOverSpeed) << 16);
    if ((gRace.qualifyingSession || r->bFinished) && p.nBestSpeed > kCapSpeed && r->nPlayerRow < 0) {
        r->TargetSpeed = kCappedBest;
        r->nOverSpeed = kCappedOver;
    }
    const AiDriverEntry& e = EntryOf(r);
    if (body->State == FULL) {
        const int32_t sum = SumOfDraws(e.byPlusPicks, gAiBin.plusTable, gAiBin.plusCount) -
                            SumOfDraws(e.byMinusPicks, gAiBin.minusTable, gAiBin.minusCount);
        // A fraction of the target speed: a sum of 3 gives 3 * 655, about 0.03. In other states it
        // stays zero.
        r->BRAKE_OVER = sum * kHundredth;
    }
    if (gAiBin.offsetCount > 0) {
        Offset(r->BestTarget, p,
               SumOfDraws(e.byBestOffsetPicks, gAiBin.offsetTable, gAiBin.offsetCount) * kHundredth);
        Offset(r->OverTarget, p,
               SumOfDraws(e.byOverOffsetPicks, gAiBin.offsetTable, gAiBin.offsetCount) * kHundredth);
    }
}

void UpdateBestAngle(DriverRecord* r, const CarBody* body) {
    const int32_t* aim = r->BestTarget;
    if (r->bInPitLane && gBoundLines.pitLineCount > 0) {
        const int32_t point =
            r->nPitPoint + 1 < gBoundLines.pitLineCount ? r->nPitPoint + 1 : gBoundLines.pitLineCount - 1;
        aim = gBoundLines.pitLine[point].vBestPoint;
    }
    r->BestAngle = static_cast<int16_t>(AngleTo(*body, body->vPosition, aim));
}

void UpdateOverAngle(DriverRecord* r, const CarBody* body) {
    r->nOverAngle = static_cast<int16_t>(AngleTo(*body, body->vPosition, r->OverTarget));
}

void UpdateLeftPointAngle(DriverRecord* r, const CarBody* body, int32_t section) {
    r->nLeftAngle = static_cast<int16_t>(AngleTo(*body, body->vPosition, Section(section).vLeftPoint));
}

void UpdateRightPointAngle(DriverRecord* r, const CarBody* body, int32_t section) {
    r->nRightAngle = static_cast<int16_t>(AngleTo(*body, body->vPosition, Section(section).vRightPoint));
}

int32_t HalfAngleToLeader(const DriverRecord* r, const CarBody* body) {
    return AngleTo(*body, body->vPosition, OtherBody(r, r->NextCar).vPosition) / 2;
}

// Measures from the car's own corner 1 to corner A of the other car, and from its corner 0 to
// corner B. ChooseCarCorners must have picked A and B for the same car first. The flag tells
// ControlSteering not to measure again.
void UpdatePassAngles(DriverRecord* r, const CarBody* body, int32_t other) {
    const CarBody& k = OtherBody(r, other);
    r->bPassAnglesSet = 1;
    const int32_t a = static_cast<uint8_t>(r->nCornerA) % kCarCorners,
                  b = static_cast<uint8_t>(r->nCornerB) % kCarCorners;
    int32_t left = AngleTo(*body, body->avCorner[1], k.avCorner[a]);
    int32_t right = AngleTo(*body, body->avCorner[0], k.avCorner[b]);
    if (r->Dist2NextCar < kPassLeanGap) left += kPassLean, right += kPassLean;
    r->LeftAngle2NextCar = static_cast<int16_t>(left);
    r->RightAngle2NextCar = static_cast<int16_t>(right);
}

void ChooseCarCorners(DriverRecord* r, int32_t other) {
    const int32_t f = Other(r, other).FaceAngle;
    struct Band {
        int32_t upTo; // the highest face angle of the band
        int8_t a, b;
    };
    // The first band that reaches the angle wins, so the rows must stay in rising order: 300
    // passes 227 and stops at 1024, giving corners 2 and 1. Angles above 1763 take the same pair
    // as those up to -1764, since the two ends meet at half a turn.
    static constexpr Band kBands[] = {{-1764, 1, 0}, {-1025, 1, 2}, {-228, 0, 3},
                                      {227, 2, 3},   {1024, 2, 1},  {1763, 3, 0}};
    for (const Band& band : kBands)
        if (f <= band.upTo) {
            r->nCornerA = band.a, r->nCornerB = band.b;
            return;
        }
    r->nCornerA = 1, r->nCornerB = 0;
}

// Holds the lines from the car's corners 0 and 1 to both targets against a corner of the car
// ahead. Except on a decision tick, a gap of at least brakingGap and 10 units leaves the four
// flags as they were, so callers may read an earlier answer. The corners are chosen before that
// return because the pass angles use them too.
void UpdateLineClearFlags(DriverRecord* r, const CarBody* body, int32_t brakingGap) {
    ChooseCarCorners(r, r->NextCar);
    if (!r->bDecisionTick && r->Dist2NextCar >= brakingGap && r->Dist2NextCar >= kClearCheckGap) return;
    const DriverRecord& o = Other(r, r->NextCar);
    const CarBody& ob = OtherBody(r, r->NextCar);
    const int32_t s = o.NextLine & 0xFF;
    int32_t best[3], over[3];
    TargetsOf(r, s, gRace.startPeriod > 0 && IsStartLane(s), best, over);
    const int32_t* c0 = body->avCorner[0];
    const int32_t* c1 = body->avCorner[1];
    const int32_t* ka = ob.avCorner[static_cast<uint8_t>(r->nCornerA) % kCarCorners];
    const int32_t* kb = ob.avCorner[static_cast<uint8_t>(r->nCornerB) % kCarCorners];
    r->bBestClearA = !SideOfLine(c0, best, kb, 1);
    r->bOverClearA = !SideOfLine(c0, over, kb, 1);
    r->bBestClearB = SideOfLine(c1, best, ka, 1);
    r->bOverClearB = SideOfLine(c1, over, ka, 1);
}

// When both angles are positive, either way round needs a left turn, so left is taken; both
// negative means right. Otherwise the smaller turn wins: 100 and -40 sum to 60, so right is taken.
// During the race start the target comes back unchanged, so the answer need not be a pass target.
uint8_t ChoosePassSide(const DriverRecord* r, uint8_t target) {
    if (gRace.startPeriod > 0) return target;
    const int32_t a = r->LeftAngle2NextCar, b = r->RightAngle2NextCar;
    if (a > 0 && b > 0) return HEAD_LPAST;
    if (a < 0 && b < 0) return HEAD_RPAST;
    return a + b > 0 ? HEAD_RPAST : HEAD_LPAST;
}

namespace {

// Close behind the car ahead: a slow one is flashed and followed, else the lights are on in the wet;
// a car a lap down always sees them.
void SignalCarAhead(DriverRecord* r, CarBody* body, const DriverRecord* o, bool wet) {
    if (o->Speed < kSlowAhead && r->Speed > kSlowAhead) {
        FlashHeadlights(r, body);
        // The flag also makes ControlSpeed aim for 60 instead of the line's speed.
        r->bFollowing = 1;
        r->nFollowedCar = r->NextCar;
    } else {
        body->bHeadlights = wet;
    }
    if (o->Lap < r->Lap) body->bHeadlights = 1;
}

// A pass under way goes on while the line beside the car passed stays clear; it is given up behind a
// human, in a fast qualifying or finished run, or once it no longer leads anywhere. -1 when the car
// ahead is itself following, and the pass ends there.
int32_t KeepOvertaking(DriverRecord* r, CarBody* body, const DriverRecord* o, int32_t D, uint8_t T,
                       bool faster) {
    // The human looked for is the car in front of o. If o has none in front, Other gives back o
    // itself, and its own control counts.
    const DriverRecord& beyond = Other(o, o->NextCar);
    if (beyond.Control == HUMAN ||
        ((gRace.qualifyingSession || r->bFinished) && r->Speed > kOvertakeCheckSpeed)) {
        r->bOvertaking = 0;
        return HEAD_BEST;
    }
    if (o->bFollowing) {
        r->bOvertaking = 0;
        return -1;
    }
    UpdateLineClearFlags(r, body, D);
    const int32_t passing = r->nPassingCar;
    // The pass ends when its car is now behind, is no longer the next one ahead, or is itself
    // following, or when the car ahead is not slower by more than 4. A line target also needs one
    // clear side; a side-pass target does not.
    if (r->LastCar == passing || Other(r, passing).bFollowing || r->NextCar != passing || !faster ||
        (T == HEAD_OVER && !r->bOverClearA && !r->bOverClearB) ||
        (T == HEAD_BEST && !r->bBestClearA && !r->bBestClearB))
        r->bOvertaking = 0;
    return r->bOvertaking ? T : uint8_t{HEAD_BEST};
}

// Behind a queue: the car joins it, and only near enough its leader to brake looks for a way past.
uint8_t FollowQueue(DriverRecord* r, CarBody* body, const DriverRecord* o, uint8_t T) {
    r->bFollowing = 1;
    // Copying the followed car, rather than naming o, hands the head of the queue back to each car
    // that joins.
    r->nFollowedCar = o->nFollowedCar;
    if (r->Dist2NextCar <= kQueueGap) return T;
    const int32_t leader = r->nFollowedCar;
    const DriverRecord& k = Other(r, leader);
    int32_t g = WrapSub(k.DistRoundTrack, r->DistRoundTrack);
    // Lap distances restart at the line, so a leader just past it comes out negative: on a lap of
    // 5000, 15 - 4990 + 5000 gives 25 units ahead.
    if (g < 0) g = WrapAdd(g, gPreparedLine.lapLength);
    // A leader driving the wrong way closes in, so both speeds add up and must be braked to zero.
    const int32_t B = k.bWrongWay ? BrakingDistance(0, WrapAdd(k.Speed, r->Speed))
                                  : WrapAdd(BrakingDistance(r->Speed, k.Speed), kFollowMargin);
    if (g < B || g < kQueueReach) {
        ChooseCarCorners(r, leader);
        UpdatePassAngles(r, body, leader);
        return IsPassTarget(T) ? T : ChoosePassSide(r, T);
    }
    return T;
}

// A faster car starts a pass on the best line or the overtaking line, whichever is clear, or squeezes
// by a slow car; with none of them it is blocked.
uint8_t StartPass(DriverRecord* r, CarBody* body, const DriverRecord* o, int32_t D, uint8_t T) {
    UpdateLineClearFlags(r, body, D);
    if (r->bBestClearA || r->bBestClearB) {
        r->bOvertaking = 1;
        r->nPassingCar = r->NextCar;
        return HEAD_BEST;
    }
    if (r->bOverClearA || r->bOverClearB) {
        r->bOvertaking = 1;
        r->nPassingCar = r->NextCar;
        return HEAD_OVER;
    }
    if (o->Speed < kSqueezeSpeed) {
        UpdatePassAngles(r, body, r->NextCar);
        r->bOvertaking = 1;
        r->nPassingCar = r->NextCar;
        return IsPassTarget(T) ? T : ChoosePassSide(r, T);
    }
    // On this flag ShouldBrakeForCar brakes above its speed limit without looking at the gap.
    r->bBlocked = 1;
    return T;
}

} // namespace

// Returns the new target and leaves r->Target as it was. D is the gap inside which the car ahead
// matters. bBlocked and bFollowing are rebuilt on each call, while bOvertaking lasts from call to
// call until a rule drops it.
uint8_t DecideTarget(DriverRecord* r, CarBody* body, const DriverRecord* o, int32_t D) {
    const uint8_t T = r->Target;
    const bool faster = r->Speed > WrapAdd(o->Speed, kFasterBy);
    r->bBlocked = 0;
    r->bFollowing = 0;
    const bool wet = Wet();
    if (!wet) body->bHeadlights = 0;
    if (OffTrack(*o)) {
        r->bFollowing = 0;
        r->bOvertaking = 0;
        return HEAD_BEST;
    }
    if (r->Dist2NextCar < kHeldUpGap) SignalCarAhead(r, body, o, wet);
    if (r->bOvertaking) {
        const int32_t kept = KeepOvertaking(r, body, o, D, T, faster);
        // A result of -1 falls through, so a car whose pass has just ended can join the queue in
        // this same call.
        if (kept >= 0) return static_cast<uint8_t>(kept);
    }
    // Outside the start, a gap under 30 counts as near even when D is shorter; during the start
    // only D decides.
    if (r->Dist2NextCar >= D && (r->Dist2NextCar >= kCloseGap || gRace.startPeriod != 0)) return T;
    if (o->bFollowing) return FollowQueue(r, body, o, T);
    if (!faster) return HEAD_BEST;
    return StartPass(r, body, o, D, T);
}

// Answers 1 to brake for o, but also changes r: it can end an overtake or move the target from the
// best line to the overtaking line, so its place among the calls matters.
int32_t ShouldBrakeForCar(DriverRecord* r, const DriverRecord* o, int32_t D) {
    constexpr int32_t kHumanGap = 30 * One, kHumanBrakeGap = 17 * One, kHumanBrakeSpeed = 50 * One;
    constexpr int32_t kTouchSpeed = 80 * One, kCapGap = 15 * One, kCapSpeed20 = 20 * One;
    constexpr int32_t kTailGap = 0x68000; // 6.5
    const int32_t share = static_cast<int32_t>((int64_t{o->Speed} * 3276) >> 16);
    // The allowance over o's speed is a twentieth of it, but at least 4: 60 gives 64, and 200
    // gives about 210.
    const int32_t limit = WrapAdd(o->Speed, share > kFasterBy ? share : kFasterBy);
    // Behind a human who is close to the next car, an overtake is dropped, and within 17 units a
    // car faster than 50 brakes.
    if (o->Control == HUMAN && o->Dist2NextCar < kHumanGap && !OffTrack(*o)) {
        r->bOvertaking = 0;
        if (r->Dist2NextCar < kHumanBrakeGap && r->Speed > kHumanBrakeSpeed) return 1;
    }
    if (gRace.startPeriod == 0) {
        if (OffTrack(*o)) return 0;
        if (r->bTouchAhead && r->Speed > kTouchSpeed) return 1;
        if ((gRace.qualifyingSession || r->bFinished) && r->Dist2NextCar < kCapGap && !r->bOvertaking &&
            r->Speed > kCapSpeed20 && r->nPlayerRow < 0)
            return 1;
        if (r->Speed > kTouchSpeed && o->Speed > kTouchSpeed) {
            if (!r->bOvertaking && r->Dist2NextCar < kTailGap) {
                if (o->bFollowing) return 1;
                if (r->Target == HEAD_BEST && !IsPassTarget(o->Target)) r->Target = HEAD_OVER;
                if (r->Speed > limit) return 1;
            }
            if (o->bFollowing && r->Dist2NextCar < kCapGap) return 1;
        }
    }
    if (r->Speed <= limit) return 0;
    if (r->bBlocked) return 1;
    // The car is over its limit here. Near o the target decides: edge and side-pass targets brake
    // only from a set speed, and the two lines only when no overtake is under way.
    if (r->Dist2NextCar < D || r->Dist2NextCar < 5 * One) {
        switch (r->Target) {
        case HEAD_LEFT:
        case HEAD_RIGHT:
            return r->Speed >= 40 * One;
        case HEAD_BEST:
        case HEAD_OVER:
            return !r->bOvertaking;
        case HEAD_LPAST:
        case HEAD_RPAST:
            return r->Speed >= 30 * One;
        case HEAD_FOLLOW:
            return r->Speed >= o->Speed;
        default:
            return 1;
        }
    }
    return 0;
}

// Moves a two-flash cycle on by one step per call. With nFlashOn 10 and nFlashOff 20 the lamps
// switch off at 10, on at 30 and off at 40, and the cycle ends at 60. New lengths, 5 to 19 and 5
// to 34, are drawn only when the counter wraps from 255 to 0.
void FlashHeadlights(DriverRecord* r, CarBody* body) {
    const uint8_t t = static_cast<uint8_t>(r->nFlashTick + 1);
    r->nFlashTick = t;
    const int32_t on = r->nFlashOn, off = r->nFlashOff;
    if (t == 0) {
        body->bHeadlights = 1;
        r->nFlashOn = static_cast<uint8_t>(crt::rand() % 15 + 5);
        r->nFlashOff = static_cast<uint8_t>(crt::rand() % 30 + 5);
    } else if (t == on) {
        body->bHeadlights = 0;
    } else if (t == on + off) {
        body->bHeadlights = 1;
    } else if (t == 2 * on + off) {
        body->bHeadlights = 0;
    } else if (t == 2 * (on + off)) {
        body->bHeadlights = Wet();
        r->nFlashTick = 0;
    }
}

namespace {

constexpr int32_t kLeastAccel = 0xCCC;    // 0.05
constexpr int32_t kFullThrottleCheat = 4; // the no-grip toggle also floors every computer car's throttle

void FullBrake(DriverInputs* out) {
    out->Accel = 0;
    out->Brake = One;
}

// Throttle toward speed v, reached only at or below it.
void Cruise(DriverInputs* out, const DriverRecord* r, int32_t v) {
    out->Brake = 0;
    // Each unit below v adds about 0.05 of throttle: 90 toward 100 gives half, and 20 below gives
    // nearly all. At v or above, the floor of 0.05 remains.
    out->Accel = Clamp(MulFixed(WrapSub(v, r->Speed), kLeastAccel), kLeastAccel, One);
}

// The championship finale's parade of the first two cars. Answers 1 when it decided.
void ParadeSpeed(DriverInputs* out, const DriverRecord* r) {
    const DriverRecord& first = gDriverRecord[0];
    // Entry 0 brakes when car 1 is less than 15 units ahead of car 0, and entry 1 brakes when car
    // 0's gap to its next car passes 45, so the pair neither bunches up nor spreads out.
    if (r->nAiEntry == 0 && first.Dist2NextCar < 15 * One && first.NextCar == 1) return FullBrake(out);
    if (r->nAiEntry == 1 && first.Dist2NextCar > 45 * One) return FullBrake(out);
    if (r->Speed > 90 * One) return FullBrake(out);
    if (r->Speed > 70 * One) {
        out->Accel = kLeastAccel;
        out->Brake = 0;
        return;
    }
    Cruise(out, r, 70 * One);
}

} // namespace

// Works down a list of cases, and the first that decides ends it: finale, braking for a car, pit
// lane, waiting or reversing off the track, and last the speed of the line. bBrakeForCar must be
// set before the call.
void ControlSpeed(DriverInputs* out, const CarDrivetrain*, const CarBody* body, DriverRecord* r) {
    if (gpGameInfo->ChampInfo.nState == CHAMP_FINALE) return ParadeSpeed(out, r);
    if (r->bBrakeForCar) return FullBrake(out);
    if (r->bInPitLane) {
        if (r->Speed > 120 * One) return FullBrake(out);
        if (r->Speed > 100 * One) {
            out->Accel = kLeastAccel;
            out->Brake = 0;
            return;
        }
        return Cruise(out, r, 100 * One);
    }
    const AiDriverEntry& e = EntryOf(r);
    if (OffTrack(*r)) {
        if (r->bTouchAhead) return FullBrake(out);
        const DriverRecord& k = Other(r, r->LastCar);
        int32_t g = WrapSub(r->DistRoundTrack, k.DistRoundTrack);
        if (g < 0) g = WrapSub(0, g);
        // Off the track, the car may go when the gap to LastCar exceeds half that car's speed (20
        // units at speed 40), when LastCar is faster than 30, or when it already runs forward
        // above 40. With no LastCar, Other gives its own record, which is off the track too, so it
        // does not wait.
        const bool go = g > k.Speed / 2 || k.Speed > 30 * One || (!r->Reversing && r->Speed > 40 * One);
        if (!go && !OffTrack(k)) return FullBrake(out);
        if (r->Reversing) {
            out->Accel = e.nThrottle;
            out->Brake = 0;
            return;
        }
    }
    out->Accel = gRace.startPeriod > 0 ? WrapAdd(e.nThrottle, 0x9999) : e.nThrottle;
    out->Brake = 0;
    int32_t target = r->bOvertaking ? r->nOverSpeed : r->TargetSpeed;
    // Below 230 the target shifts by a fraction of itself: with own 0.02 above speedBias, 150
    // becomes 153. Faster targets are left as they are.
    if (target < 230 * One) {
        const int32_t own =
            body->State == RED ? (r->bOvertaking ? e.nOvertakeBias : e.nRedBias) : r->BRAKE_OVER;
        target = WrapAdd(target, MulFixed(target, WrapSub(own, gAiBin.speedBias)));
    }
    if (r->bFollowing) target = 60 * One;
    if (r->Speed > target) {
        const int32_t d = BrakingDistance(r->Speed, target);
        // When too fast, the car only lifts off where holdSpeed is set or once it has finished.
        // Elsewhere it keeps its throttle until nAdjDist is shorter than the braking distance,
        // then brakes fully.
        if (gBoundLines.holdSpeed[static_cast<uint32_t>(r->NextLine) % kMaxSections] || r->bFinished) {
            out->Accel = 0;
            out->Brake = 0;
        } else if (r->nAdjDist < d) {
            FullBrake(out);
        }
    }
}

namespace {

// Reversing, a car turns full lock toward its best line, or holds a lock it already has.
void SteerReversing(DriverInputs* out, const CarDrivetrain* d, const DriverRecord* r) {
    const int32_t a = r->BestAngle;
    if (d->Right != One && d->Left != One) {
        // The sides are swapped against forward driving: an angle of 500, which steers left going
        // forward, turns right here. A lock once reached is kept, even if the angle then changes
        // sign.
        const bool right = a > 0 && a < 1991; // under 175 degrees
        out->Right = right ? One : 0;
        out->Left = right ? 0 : One;
    } else {
        out->Left = d->Left;
        out->Right = d->Right;
    }
}

// The angle within which the gentle gain steers: by the speed once the next line point is near, the
// slower the narrower.
int32_t SteeringBand(const DriverRecord* r) {
    if (r->nAdjDist >= 20 * One) return 45;
    if (r->Speed < 60 * One) return 4;
    if (r->Speed < 100 * One) return 22;
    if (r->Speed < 150 * One) return 28;
    return r->bBrakeForCar ? 22 : 45;
}

} // namespace

// Turns the angle to the current target into a left or right amount. BestAngle and nOverAngle must
// be updated beforehand; the edge and follow angles are measured here, and the pass angles only if
// not yet set.
void ControlSteering(DriverInputs* out, const CarDrivetrain* d, const CarBody* body, DriverRecord* r) {
    if (r->bInPitLane) r->Target = HEAD_BEST;
    const bool full = body->State == FULL;
    const int32_t g1 = full ? gPreparedLine.steerGains[0] : gPreparedLine.steerGains[2],
                  g2 = full ? gPreparedLine.steerGains[1] : gPreparedLine.steerGains[3];
    if (r->Reversing) {
        SteerReversing(out, d, r);
        return;
    }
    int32_t a = 0;
    switch (r->Target) {
    case HEAD_LEFT:
        UpdateLeftPointAngle(r, body, r->NextAI);
        a = r->nLeftAngle;
        break;
    case HEAD_BEST:
        a = r->BestAngle;
        break;
    case HEAD_OVER:
        a = r->nOverAngle;
        break;
    case HEAD_RIGHT:
        UpdateRightPointAngle(r, body, r->NextAI);
        a = r->nRightAngle;
        break;
    case HEAD_LPAST:
    case HEAD_RPAST: {
        const bool left = r->Target == HEAD_LPAST;
        // Touching the car ahead at low speed, the car ignores the angles and steers a fixed 0.9
        // toward the passing side.
        if (r->bTouchAhead && r->Speed < 65 * One) {
            out->Left = left ? 0xE666 : 0;
            out->Right = left ? 0 : 0xE666;
            return;
        }
        if (!r->bPassAnglesSet) UpdatePassAngles(r, body, r->NextCar);
        a = left ? r->LeftAngle2NextCar : r->RightAngle2NextCar;
        break;
    }
    case HEAD_FOLLOW:
        a = HalfAngleToLeader(r, body);
        break;
    default:
        break;
    }
    const int32_t band = SteeringBand(r);
    const int32_t deg = a * 5760; // degrees, 16.16
    out->Left = out->Right = 0;
    if (a > 0) {
        // Degrees times gain, held to full lock. With a band of 45, an angle of 40 (about 3.5
        // degrees) uses g2 and one of 50 uses g1.
        const int32_t v = MulFixed(deg, a < band ? g2 : g1);
        if (v > 0) out->Left = v > One ? One : v;
    } else if (a < 0) {
        const int32_t v = MulFixed(deg, a > -band ? g2 : g1);
        if (v < 0) out->Right = -v > One ? One : -v;
    }
}

void DriveComputerCar(CarDrivetrain* d, CarBody* body, DriverRecord* r) {
    r->nLampTicks = static_cast<uint8_t>(r->nLampTicks + 1);
    if (!r->bActive) return;
    if (r->nLaunchDelay > 0) {
        --r->nLaunchDelay;
        d->Left = d->Right = d->Accel = 0;
        d->Brake = One;
        body->bBrakeLamp = 0;
        return;
    }
    if (!gRace.carsReleased) {
        d->Left = d->Right = 0;
        // Until the cars are released, each tick's draw gives either full throttle or none, with
        // the brake off.
        d->Accel = crt::rand() > 2047 ? 0 : One;
        d->Brake = 0;
        return;
    }
    if (d->bUpsideDown || d->bOnSide || d->bOnEnd) {
        d->Left = d->Right = d->Accel = d->Brake = 0;
        body->bBrakeLamp = 0;
        return;
    }
    // Starts from the car's present controls, and both control steps write only to this copy, so
    // the rule below can weigh steering and brake together before the car gets them.
    DriverInputs out{d->Left, d->Right, d->Accel, d->Brake};
    ControlSpeed(&out, d, body, r);
    ControlSteering(&out, d, body, r);
    // Above 70, steering of more than 0.2 releases a full brake, so the car does not turn and
    // brake fully at once.
    if ((out.Left > 0x3333 || out.Right > 0x3333) && out.Brake == One && r->Speed > 70 * One) out.Brake = 0;
    d->Left = out.Left, d->Right = out.Right, d->Accel = out.Accel, d->Brake = out.Brake;
    if (gpGameInfo->abCheat[kFullThrottleCheat]) d->Accel = One, d->Brake = 0;
    for (int32_t w = 0; w < kCarWheels; ++w)
        if (d->anWheelMarkA[w]) d->Brake = 0;
    // The lamp is refreshed only after 16 ticks, which keeps it from flickering with the brake. It
    // reads the brake after the cheat and the wheel marks have had their say.
    if (r->nLampTicks >= 16) {
        r->nLampTicks = 0;
        body->bBrakeLamp = d->Brake == One;
        if (gRace.qualifyingSession && r->nPlayerRow < 0 && r->Speed >= 160 * One) body->bBrakeLamp = 0;
    }
}
