/*
 * Runs the race's small visual effects: matter thrown up by slipping wheels, puffs of smoke and
 * dust, wet-weather spray and the sparks of a scraping car. Particles share one fixed pool of
 * slots, threaded by index into a list per kind, while trails and clouds keep a row per car that
 * emission rewrites. Emission loads a shared record for one car, which the helpers read, then
 * chooses effects by weather, surface and slip. Build steps turn this state into billboards for
 * the copy functions, so they must follow moving and emitting. InitParticles must come first, as
 * it sets the constants and random tables.
 */
#include "game/presentation/effects/particles.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/effectviews.h"
#include "game/presentation/effects/weather.h"
#include "game/race/car/walls.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"

namespace {

constexpr int32_t kNoGravityCheat = 5;
// About 0.002 in 16.16, taken off a thrown particle's vertical speed at each move.
constexpr int32_t kGravity = 131;
constexpr int32_t kBelowFloor = 6553;   // 0.1
constexpr int32_t kLeash = 45875;       // 0.7 a tick of age
constexpr int32_t kHighWheel = 0x8000;  // 0.5: a car this far up emits nothing
constexpr int32_t kNearGround = 0x3333; // 0.2
constexpr int32_t kSlowSlide = 0x3333;  // 0.2
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kDustPush = 0x6666; // 0.4
// About 0.1 of full spark strength; a scrape at or below it throws nothing.
constexpr int32_t kFaintSparks = 0x1999;
constexpr int32_t kOnItsSide = 1536; // 135 degrees of tilt
// Degrees in 16.16 for one angle unit: 360 / 4096 * 65536 = 5760, so 1024 units give 5898240,
// which is kRightAngle.
constexpr int32_t kDegreesPerAngle = 5760;
constexpr int32_t kRightAngle = 90 << 16;
constexpr int32_t kTrailClamp = 0x4CCC;  // 0.3
constexpr int32_t kTrailLift = 0x1999;   // 0.1
constexpr int32_t kTrailHalf = 0x3333;   // 0.2
constexpr int32_t kCloudWidth = 0x16666; // 1.4
constexpr int32_t kGrassAlpha = 254;
constexpr int32_t kGrassClimb = 10;

constexpr PuffKind kPuffKinds[kPuffLists] = {
    {10, 0x5999, 0, 0xF5C, 0x640000, 0x1999, 0x51E, 0, 128, 11, 0x28F},
    {10, 0xCCC, 0, 0xF5C, 0x8000, 0x147A, 0xCCC, 0x8000, 200, 10, 0xCCC},
};

// Body corners 4-7 a scrape throws sparks from: lying on a side, lying on the roof.
constexpr int32_t kScrapeCorners[2][4][3] = {
    {{0x1E666, 0, 0xCCCC}, {0x1E666, 0, -0xCCCC}, {-0x21999, 0x8CCC, 0xCCCC}, {-0x21999, 0x8CCC, -0xCCCC}},
    {{0x1999, 0xA666, 0x9999},
     {0x1999, 0xA666, -0x9999},
     {-0x9999, 0xA666, 0x9999},
     {-0x9999, 0xA666, -0x9999}},
};

// The particles and spray in flight. The resets empty the pool's lists and stop the emitters but
// leave the slots as they were.
struct ParticleState {
    ParticlePool pool{};
    SprayTrail trails[kSprayRows]{};
    SprayCloud clouds[kSprayRows]{};
    uint8_t sprayDone[kSprayRows]{};
    BillboardElement spray[kSpraySpriteSlots]{};
    int32_t sprayCount = 0;
};
ParticleState sParticles;

// The race's particle constants, set afresh by InitParticles; the grey and the gravity then follow the
// weather and the cheats.
struct ParticleConstants {
    // The rest of the code indexes this array by PUFF_SMOKE and PUFF_DUST, so the order here must
    // match those values.
    PuffKind puffKinds[kPuffLists]{kPuffKinds[PUFF_SMOKE], kPuffKinds[PUFF_DUST]};
    ThrownConstants thrown{15, 0x1999, 255, 0x23851, 0x47AE, 0x9999, 0x1999, kGravity};
    uint8_t grey = 0;
};
// The explicit initialisers bypass the defaults in the struct, so the working numbers arrive only
// when InitParticles assigns a fresh ParticleConstants.
ParticleConstants sConstants{{}, {}, 0};

// The car being emitted for, its slide velocity and speed, and each wheel's slip vector.
struct Emitter {
    // Both pointers are borrowed from the caller of EmitParticlesForCar and are read only during
    // that call, though they stay set afterwards.
    const CarDrivetrain* d;
    const CarBody* b;
    int32_t car;
    int32_t vSlide[3];
    int32_t nSlide;
    int32_t avSlip[kCarWheels][3];
};
Emitter sEmit;

bool Wet() {
    return GetWeatherWet() || GetWeatherSnow();
}

int32_t RaceCars() {
    const int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kRaceCarRows ? kRaceCarRows : n;
}

int32_t MinFixed(int32_t a, int32_t b) {
    return a < b ? a : b;
}

// The shift rounds down, so -0.5 becomes -1, not 0.
int32_t Whole(int32_t v) {
    return v >> 16;
}

// The arccosine in angle units 0-2048; the value is held to the table's last entry.
int32_t ArcCos(int32_t c) {
    // Widened before negating, because the lowest 32-bit value has no positive counterpart.
    // Holding m to 0xFFFF keeps the table index at 4095 or less even for an input of exactly 1.0.
    int64_t m = c < 0 ? -int64_t{c} : int64_t{c};
    if (m > 0xFFFF) m = 0xFFFF;
    const int32_t a = gAsinTable[static_cast<size_t>(m >> 4)];
    // A negative cosine adds the arcsine to the quarter turn, so the result runs on past 1024
    // towards 2048.
    return ANGLE_QUARTER - (c < 0 ? -a : a);
}

int32_t FlatLength(const int32_t* v) {
    // Each square fits in 31 bits, but their sum may need 32, so they are added unsigned. The
    // height component is left out.
    const uint32_t squares =
        static_cast<uint32_t>(MulFixed(v[0], v[0])) + static_cast<uint32_t>(MulFixed(v[2], v[2]));
    return FixedSqrt(squares);
}

void EmptyPool() {
    // Every slot goes on the free stack in ascending order, so the highest index is handed out
    // first. Indices are stored as int8_t, which limits the pool to 128 slots.
    for (int32_t i = 0; i < kParticleSlots; i++) sParticles.pool.anFree[i] = static_cast<int8_t>(i);
    sParticles.pool.nFreeTop = kParticleSlots;
    sParticles.pool.nTotal = 0;
    for (ParticleList& l : sParticles.pool.aThrown) l = ParticleList{0, -1};
    for (ParticleList& l : sParticles.pool.aPuff) l = ParticleList{0, -1};
}

// A slot off the free stack linked at the list's head, or -1 when the pool is full.
int32_t Take(ParticleList& list) {
    if (sParticles.pool.nFreeTop <= 0 || sParticles.pool.nTotal >= kParticleSlots) return -1;
    const int32_t i = sParticles.pool.anFree[--sParticles.pool.nFreeTop];
    SmokeParticle& p = sParticles.pool.aSlot[i];
    p = SmokeParticle{};
    // Index 0 is a real slot, so the links and the wheel and car numbers need -1 to mean none
    // after the slot is cleared.
    p.nPrev = -1;
    p.nNext = list.nHead;
    p.nWheel = p.nCar = -1;
    if (list.nHead >= 0) sParticles.pool.aSlot[list.nHead].nPrev = static_cast<int8_t>(i);
    list.nHead = static_cast<int8_t>(i);
    list.nCount++;
    sParticles.pool.nTotal++;
    return i;
}

// The slot must be on this very list: the head, the count and the neighbours' links are all
// adjusted on that assumption, and the slot then returns to the free stack.
void Remove(ParticleList& list, int32_t i) {
    SmokeParticle& p = sParticles.pool.aSlot[i];
    if (p.nPrev >= 0)
        sParticles.pool.aSlot[p.nPrev].nNext = p.nNext;
    else
        list.nHead = p.nNext;
    if (p.nNext >= 0) sParticles.pool.aSlot[p.nNext].nPrev = p.nPrev;
    p.nPrev = p.nNext = -1;
    if (sParticles.pool.nFreeTop < kParticleSlots)
        sParticles.pool.anFree[sParticles.pool.nFreeTop++] = static_cast<int8_t>(i);
    list.nCount--;
    sParticles.pool.nTotal--;
}

void MoveThrown(ParticleList& list) {
    int32_t i = list.nHead;
    for (int32_t n = list.nCount; n > 0 && i >= 0; n--) {
        SmokeParticle& p = sParticles.pool.aSlot[i];
        // Read before Remove, which sets the slot's own links to -1 and would end the walk early.
        const int32_t next = p.nNext;
        // Tested before the move, so a particle whose life has just reached 0 stays listed until
        // the next call. The subtraction is widened so that distant heights can't overflow.
        if (p.byLife == 0 || int64_t{p.nFloor} - p.vPosition[1] >= kBelowFloor) {
            Remove(list, i);
        } else {
            VecAdd(p.vPosition, p.vPosition, p.vVelocity);
            // Gravity acts after the position step, so the first move uses the full launch speed:
            // a rise of 0.1 moves 0.1, then about 0.098.
            p.vVelocity[1] = WrapSub(p.vVelocity[1], sConstants.thrown.nGravity);
            p.byLife--;
        }
        i = next;
    }
}

// A smoke puff stays within 0.7 a tick of its age of its wheel, across the car's up vector.
void Leash(SmokeParticle& p) {
    // Only smoke is given a car and wheel; with either at -1 there is nothing to be tied to.
    if (p.nCar < 0 || p.nCar >= kCarRows || p.nWheel < 0 || p.nWheel >= kCarWheels) return;
    const CarBody& b = gCarBody[p.nCar];
    const int32_t* wheel = b.avCorner[p.nWheel];
    int32_t d[3], rest[3], along[3];
    VecSub(d, p.vPosition, wheel);
    VecRemoveAlong(rest, d, b.vGroundNormal);
    // The part along the ground normal is set aside and added back at the end, so the leash limits
    // only sideways distance and the puff can still rise.
    VecSub(along, d, rest);
    // MovePuffs lowers byLife before calling this, so a puff born with a life of 10 has a limit of
    // 0.7 on its first move and 7.0 on its last. Changing smoke's life means changing the 10 as
    // well.
    const int32_t limit = MulFixed(kLeash, (10 - p.byLife) * FIXED_ONE);
    int32_t unit[3];
    const int32_t length = NormaliseFixed(unit, rest);
    if (length <= limit) return;
    VecScale(rest, unit, limit);
    VecAdd(p.vPosition, wheel, rest);
    VecAdd(p.vPosition, p.vPosition, along);
}

void MovePuffs(ParticleList& list, bool smoke) {
    int32_t i = list.nHead;
    for (int32_t n = list.nCount; n > 0 && i >= 0; n--) {
        SmokeParticle& p = sParticles.pool.aSlot[i];
        const int32_t next = p.nNext;
        if (p.byLife == 0) {
            Remove(list, i);
        } else {
            VecAdd(p.vPosition, p.vPosition, p.vVelocity);
            p.nSize = WrapAdd(p.nSize, p.nGrowth);
            // The size is a half-height about the centre, so lifting the centre by the same growth
            // keeps the lower edge from sinking into the ground.
            p.vPosition[1] = WrapAdd(p.vPosition[1], p.nGrowth);
            // Byte subtraction wraps instead of stopping at 0, so a kind's start alpha must cover
            // its life times its fade.
            p.byAlpha = static_cast<uint8_t>(p.byAlpha - (p.nFade & 0xFF));
            p.byLife--;
            if (smoke) Leash(p);
        }
        i = next;
    }
}

const int32_t* WheelForward(const CarDrivetrain& d, int32_t w) {
    return w < 2 ? d.vFrontHeadingFlat : d.vRearHeadingFlat;
}
const int32_t* WheelSideways(const CarDrivetrain& d, int32_t w) {
    return w < 2 ? d.vFrontSideFlat : d.vRearSideFlat;
}

// A gear outside the table gives 0, which the sign tests below treat as neither forward nor
// reverse.
int32_t GearRatio(const CarDrivetrain& d) {
    const int32_t g = d.Gear;
    return g >= 0 && g < kGearSlots ? d.anRatio[g] : 0;
}

// Exactly one half counts as front driven, so each car has one driven axle here. Wheels 0 and 1
// are the front pair, 2 and 3 the rear.
bool RearDriven(const CarDrivetrain& d) {
    return d.nFrontDrive < kHalf;
}

// Turns the two slip amounts of a wheel into one flat world vector, using the heading and side of
// the axle it sits on.
void SlipVector(int32_t* out, const CarDrivetrain& d, int32_t w) {
    const int32_t* f = WheelForward(d, w);
    const int32_t* s = WheelSideways(d, w);
    out[0] = WrapAdd(MulFixed(f[0], d.anLongSlip[w]), MulFixed(s[0], d.anLatSlip[w]));
    out[1] = 0;
    out[2] = WrapAdd(MulFixed(f[2], d.anLongSlip[w]), MulFixed(s[2], d.anLatSlip[w]));
}

void ComputeWheelSlip(int32_t w) {
    SlipVector(sEmit.avSlip[w], *sEmit.d, w);
}

void EmitThrownParticle(int32_t w, int32_t list) {
    const CarDrivetrain& d = *sEmit.d;
    const CarBody& b = *sEmit.b;
    // Gravel comes from the driven axle alone; grass may come from any wheel.
    if (list == THROWN_GRAVEL && (RearDriven(d) ? w < 2 : w >= 2)) return;
    const int32_t lon = d.anLongSlip[w], lat = d.anLatSlip[w];
    if (lon == 0 || sParticles.pool.nTotal >= kParticleSlots) return;
    int32_t slip[3];
    SlipVector(slip, d, w);
    const int32_t ratio = GearRatio(d);
    const int64_t aLon = lon < 0 ? -int64_t{lon} : lon, aLat = lat < 0 ? -int64_t{lat} : lat;
    // With slip of the same sign as the gear ratio, a wheel throws only if it slips sideways at
    // least as much: at ratio above 0 and lon 0.5, a lat of 0.2 emits nothing and 0.6 goes on.
    if (((lon > 0 && ratio > 0) || (lon < 0 && ratio < 0)) && aLat < aLon) return;
    const int32_t m = FlatLength(slip);
    if (m == 0) return;
    // In rain or snow an even random cursor turns grass into mud. The cursor is read before the
    // step below moves the tables on.
    if (list == THROWN_GRASS && Wet() && GetEffectRandomTables().nCursor % 2 == 0) list = THROWN_MUD;
    const int32_t k = MinFixed(MulFixed(m, sConstants.thrown.nIntensity), FIXED_ONE);
    const int32_t f = MulFixed(k, sConstants.thrown.nThrow);
    StepEffectRandom();
    const int32_t inv = ReciprocalFixed(m);
    // The slip is reduced to unit length and then scaled by f, so its size counts only through k,
    // which stops at 1.0.
    const int32_t dir[3] = {MulFixed(MulFixed(slip[0], inv), f), 0, MulFixed(MulFixed(slip[2], inv), f)};
    const int32_t rise = MulFixed(MulFixed(f, PeekEffectRandomA()), sConstants.thrown.nRise);
    const int32_t j = MulFixed(PeekEffectRandomB(), sConstants.thrown.nJitter);
    const int32_t* fwd = WheelForward(d, w);
    // The car's speed along the wheel's heading is added to the throw, so that the particle
    // travels with the car and doesn't drop straight behind it.
    const int32_t carried = WrapAdd(MulFixed(b.vVelocity[0], fwd[0]), MulFixed(b.vVelocity[2], fwd[2]));
    int32_t v[3];
    // Adding j times the perpendicular (-z, x) swings the throw a little to one side without
    // needing an angle.
    v[0] = WrapAdd(WrapAdd(dir[0], MulFixed(WrapNeg(dir[2]), j)), MulFixed(fwd[0], carried));
    v[1] = rise;
    v[2] = WrapAdd(WrapAdd(dir[2], MulFixed(dir[0], j)), MulFixed(fwd[2], carried));
    int32_t local[3];
    // In the car's own axes, a throw heading both towards the other axle and towards the other
    // side would pass under the body, so it is dropped; for wheel 0 that is x and z both negative.
    // This comes before Take, so no slot is lost.
    MatrixTimesVector(local, v, b.Matrix);
    const bool back = w < 2 ? local[0] < 0 : local[0] > 0;
    const bool inward = w % 2 == 0 ? local[2] < 0 : local[2] > 0;
    if (back && inward) return;
    const int32_t i = Take(sParticles.pool.aThrown[list]);
    if (i < 0) return;
    SmokeParticle& p = sParticles.pool.aSlot[i];
    VecSet(p.vPosition, b.avCorner[w][0], b.anGroundHeight[w], b.avCorner[w][2]);
    // The ground height is stored at birth; MoveThrown later compares against this and does not
    // look up the ground again.
    p.nFloor = b.anGroundHeight[w];
    VecCopy(p.vVelocity, v);
    p.nSize = sConstants.thrown.nSize;
    p.byAlpha = static_cast<uint8_t>(sConstants.thrown.nAlpha);
    p.byLife = static_cast<uint8_t>(sConstants.thrown.nLife);
    p.byViewMask = gEffectViews.carViewMask[sEmit.car];
    StepEffectRandom();
}

// Emits at most one smoke or dust puff for wheel w. It reads sEmit.avSlip, so ComputeWheelSlip has
// to run for that wheel first.
void EmitPuff(int32_t w, int32_t list) {
    const CarDrivetrain& d = *sEmit.d;
    const CarBody& b = *sEmit.b;
    const PuffKind& kind = sConstants.puffKinds[list];
    int32_t dv[3];
    for (int32_t k = 0; k < 3; k++)
        dv[k] = WrapSub(sEmit.avSlip[w][k], MulFixed(b.vVelocity[k], kind.nCarried));
    int32_t m = VecLength(dv);
    int32_t at = w;
    int32_t push[3] = {0, 0, 0};
    if (list == PUFF_DUST) {
        const bool rear = RearDriven(d);
        if (rear ? w < 2 : w >= 2) return;
        const int32_t ratio = GearRatio(d);
        // Dust is placed at the trailing axle while its strength still comes from the driven
        // wheel: wheel 0 of a front-driven car with a positive ratio puts its puff at wheel 2.
        if (!rear && ratio > 0) at = w + 2;
        if (rear && ratio < 0) at = w - 2;
        VecScale(push, b.vSide, w % 2 == 0 ? -kDustPush : kDustPush);
    }
    if (m <= kind.nThreshold || sParticles.pool.nTotal >= kParticleSlots) return;
    // Only the excess counts, so a puff fades in from nothing at the threshold and doesn't start
    // at a jump.
    m -= kind.nThreshold;
    const int32_t i = Take(sParticles.pool.aPuff[list]);
    if (i < 0) return;
    SmokeParticle& p = sParticles.pool.aSlot[i];
    VecAdd(p.vPosition, b.avCorner[at], push);
    // The centre sits one half-height above the ground, so the new sprite's lower edge just
    // touches it.
    p.vPosition[1] = WrapAdd(b.anGroundHeight[at], kind.nStartSize);
    p.byLife = static_cast<uint8_t>(kind.nLife);
    p.nSize = kind.nStartSize;
    const int32_t b0 = PeekEffectRandomB();
    // A flat vector at right angles to the slip, so puffs drift across the direction of sliding.
    const int32_t across[3] = {WrapNeg(dv[2]), 0, dv[0]};
    int32_t unit[3];
    NormaliseFixed(unit, across);
    VecScale(p.vVelocity, unit, MulFixed(b0, kind.nDrift));
    const int32_t intensity = MulFixed(m, kind.nIntensity);
    const int32_t jitter = MulFixed(b0, kind.nJitter);
    // Up to 1.0 the rise and growth scale with intensity; beyond that the rise is held at the
    // kind's own value and the growth varies only by the jitter.
    if (intensity <= FIXED_ONE) {
        p.vVelocity[1] = MulFixed(intensity, kind.nRise);
        p.nGrowth = MulFixed(WrapAdd(intensity, jitter), kind.nGrowth);
    } else {
        p.vVelocity[1] = kind.nRise;
        p.nGrowth = WrapAdd(kind.nGrowth, jitter);
    }
    p.byAlpha = static_cast<uint8_t>(kind.nStartAlpha);
    p.nFade = kind.nFade;
    p.byViewMask = gEffectViews.carViewMask[sEmit.car];
    if (list == PUFF_SMOKE) {
        p.nWheel = static_cast<int8_t>(w);
        p.nCar = static_cast<int8_t>(sEmit.car);
    }
    StepEffectRandom();
}

// The car's trail and cloud no longer shown; what they hold stays for the next tick to rewrite.
void HideSpray(int32_t car) {
    sParticles.trails[car].bActive = 0;
    sParticles.clouds[car].bActive = 0;
}

// A wet tick starts with no spray and no wheel spraying; the cloud's alpha is left to the grass.
void ClearWetSpray(int32_t car) {
    HideSpray(car);
    std::memset(sParticles.trails[car].abWheel, 0, sizeof sParticles.trails[car].abWheel);
}

void KeepWetSpray(int32_t w, const int32_t* slide) {
    SprayTrail& t = sParticles.trails[sEmit.car];
    // The trail is worked out once per car and tick, by the first wheel to get here. Later wheels
    // only mark themselves, and if the first one returned early bActive stays 0, so their marks
    // show nothing.
    if (sParticles.sprayDone[sEmit.car]) {
        t.abWheel[w] = 1;
        return;
    }
    sParticles.sprayDone[sEmit.car] = 1;
    const CarDrivetrain& d = *sEmit.d;
    const int32_t s = sEmit.nSlide;
    const int32_t f = VecDot(d.vRearHeadingFlat, slide);
    const int32_t ratio = GearRatio(d);
    // No trail when the car moves against its gear or stands still.
    if ((f > 0 && ratio < 0) || (f < 0 && ratio > 0) || s == 0) return;
    int32_t u[3];
    NormaliseFixed(u, slide);
    // In reverse the direction is flipped, so the angle below is measured from the way the gear
    // drives the car.
    if (ratio < 0) VecSet(u, WrapNeg(u[0]), WrapNeg(u[1]), WrapNeg(u[2]));
    const int32_t a = ArcCos(VecDot(d.vRearHeadingFlat, u)) * kDegreesPerAngle;
    if (a >= kRightAngle) return;
    // Fades the trail as the car turns sideways. At 45 degrees g is about 0.49, so with additive
    // blending and a slide of 0.5 or more the alpha is 50; at 80 in place of 100 it is 40.
    const int32_t g = MinFixed(static_cast<int32_t>((int64_t{a} * 720) >> 16), FIXED_ONE);
    const int32_t base = (FIXED_ONE - g) * (gEffectViews.additiveBlend ? 100 : 80);
    const int32_t q = MinFixed(2 * s, FIXED_ONE);
    t.nAlpha = Whole(MulFixed(base, q));
    // Runs from 5 for a very slow slide to 20 at full q, so the brighter trails also lose more
    // with each sprite.
    t.nAlphaStep = Whole(15 * q + 5 * FIXED_ONE);
    t.nGrowth = MulFixed(0x1999, q);
    // The trail runs opposite to the motion along the rear heading, at most 0.3 between one sprite
    // and the next.
    int32_t back = WrapNeg(f);
    if (back > kTrailClamp) back = kTrailClamp;
    if (back < -kTrailClamp) back = -kTrailClamp;
    VecScale(t.vVelocity, d.vRearHeadingFlat, back);
    t.bActive = 1;
    t.abWheel[w] = 1;
}

// Height, tip, reach, base and tip point of a cloud of strength k along u.
void ShapeCloud(SprayCloud& c, const int32_t* u, int32_t k, int32_t t) {
    const CarBody& b = *sEmit.b;
    c.nTipAlpha = Whole(MulFixed(c.nAlpha * FIXED_ONE, 0xE666));
    // With k at 1.0 and t at 0 the height is 0.95 and the tip's 1.14; the reach is then 1.5
    // against the direction of u.
    c.nHeight = WrapAdd(WrapSub(MulFixed(0x7333, k), t), kHalf);
    c.nTipHeight = MulFixed(c.nHeight, 0x13333);
    VecScale(c.vReach, u, MulFixed(-0x18000, k));
    // Raising the tip by the difference in height puts the lower edges of base and tip level when
    // the slide is flat.
    c.vReach[1] = WrapAdd(c.vReach[1], WrapSub(c.nTipHeight, c.nHeight));
    int32_t toCentre[3];
    // Finds the body's centre at the level of corner 0, by keeping only the part of the offset
    // that lies in the ground plane. The base is then moved back half a car width and up by its
    // own height.
    VecSub(toCentre, b.vPosition, b.avCorner[0]);
    VecRemoveAlong(toCentre, toCentre, b.vGroundNormal);
    VecAdd(c.vBase, b.avCorner[0], toCentre);
    VecAddScaled(c.vBase, u, WrapNeg(b.nHalfWidth));
    c.vBase[1] = WrapAdd(c.vBase[1], c.nHeight);
    VecAdd(c.vTip, c.vBase, c.vReach);
}

void KeepWetCloud(const int32_t* u) {
    const int32_t s = sEmit.nSlide;
    if (s <= kSlowSlide) return;
    SprayCloud& c = sParticles.clouds[sEmit.car];
    const int32_t k = MinFixed(s - kSlowSlide, FIXED_ONE);
    const int32_t r = gEffectViews.additiveBlend ? MulFixed(PeekEffectRandomA(), 10 * FIXED_ONE) : 0;
    StepEffectRandom();
    const int32_t t = MulFixed(TakeEffectRandomA(), 0x1999);
    const int32_t alpha = 50 * k;
    // The random dimming applies only if more than 10 is left: 25 less 6 gives 19, but 12.5 less 6
    // would give 6.5, so the alpha stays at 12.
    c.nAlpha = Whole(alpha - r > 10 * FIXED_ONE ? alpha - r : alpha);
    ShapeCloud(c, u, k, t);
    c.bActive = 1;
}

// The dry grass cloud: its alpha climbs while a wheel is on grass and falls once none is. It is built
// like the wet cloud but never queued, as spray is drawn only in the wet.
void KeepGrassCloud(const int32_t* u) {
    SprayCloud& c = sParticles.clouds[sEmit.car];
    const int32_t s = sEmit.nSlide;
    // Below 0.2 the cloud is cut at once instead of fading. This also keeps s - kSlowSlide from
    // going negative further down.
    if (s < kSlowSlide) {
        c.bActive = 0;
        c.nAlpha = 0;
        return;
    }
    bool grass = false;
    for (int32_t w = 0; w < kCarWheels; w++) grass = grass || sEmit.d->abySurface[w] == SURFACE_GRASS;
    if (grass) {
        // Climbing from 0 takes 26 ticks: 25 steps reach 250 and the next is held at 254, which
        // still fits the sprite's alpha byte.
        c.nAlpha = c.nAlpha + kGrassClimb > kGrassAlpha ? kGrassAlpha : c.nAlpha + kGrassClimb;
        StepEffectRandom();
    } else {
        c.nAlpha = c.nAlpha > kGrassClimb ? c.nAlpha - kGrassClimb : 0;
    }
    if (c.nAlpha <= 0) {
        c.bActive = 0;
        return;
    }
    const int32_t k = MinFixed(s - kSlowSlide, FIXED_ONE);
    ShapeCloud(c, u, k, MulFixed(PeekEffectRandomA(), 0x1999));
    c.bActive = 1;
}

// The car's tilt against the ground under it, 0 upright to 2048 on its roof.
int32_t Tilt(const CarBody& b) {
    return ArcCos(b.vGroundUp[1]);
}

void ScrapeSparks() {
    const CarBody& b = *sEmit.b;
    // A slide of about 0.4 gives the faintest strength that is dropped, and 2.2 or more gives full
    // strength.
    const int32_t k = MinFixed(MulFixed(sEmit.nSlide - kSlowSlide, kHalf), FIXED_ONE);
    if (k <= kFaintSparks) return;
    if (!b.pModelHigh || !b.pModelHigh->byViewTemplate) return;
    SparkEvent e{};
    e.nStrength = k;
    e.nCarIndex = static_cast<int8_t>(sEmit.car);
    e.bPattern = 1;
    VecCopy(e.vVelocity, sEmit.vSlide);
    int32_t unit[3];
    NormaliseFixed(unit, sEmit.vSlide);
    VecSet(e.vDirection, WrapNeg(unit[0]), WrapNeg(unit[1]), WrapNeg(unit[2]));
    // Up to 135 degrees of tilt the car is taken to lie on its side, beyond that on its roof.
    const int32_t(*set)[3] = kScrapeCorners[Tilt(b) <= kOnItsSide ? 0 : 1];
    for (int32_t i = 0; i < kCarCorners && gCollisionEvents.sparkCount < kCollisionEvents; i++) {
        if (b.abAirborne[i] || sEmit.d->abySurface[i] != SURFACE_ROAD) continue;
        if (i < kCarWheels) {
            VecSet(e.vPosition, b.avCorner[i][0], b.anGroundHeight[i], b.avCorner[i][2]);
        } else {
            int32_t off[3], world[3];
            // The table holds body-space points, so the difference from the corner's own offset is
            // turned into world axes and flattened to the ground plane before being added to the
            // corner's place on the ground.
            VecSub(off, set[i - kCarWheels], b.avCornerOffset[i]);
            VectorTimesMatrix(world, off, b.Matrix);
            VecRemoveAlong(world, world, b.vGroundNormal);
            VecSet(e.vPosition, WrapAdd(b.avCorner[i][0], world[0]), WrapAdd(b.anGroundHeight[i], world[1]),
                   WrapAdd(b.avCorner[i][2], world[2]));
        }
        if (!AddSparkEvent(e)) break;
    }
}

void PutSprite(BillboardElement& e, const int32_t* centre, int32_t up, int32_t right, uint8_t alpha) {
    // The link survives the wipe, so a sprite already chained to others stays chained when it is
    // refilled.
    BillboardElement* next = e.pNext;
    e = BillboardElement{};
    e.pNext = next;
    VecCopy(e.Centre, centre);
    VecSet(e.First, WrapNeg(up), WrapNeg(right), 0);
    VecSet(e.Second, up, right, 0);
    e.abyColour[0] = alpha;
    e.abyColour[1] = sConstants.grey;
}

// Maps one running index onto both arrays: the thrown lists come first, then the puff lists. Other
// values give null.
const ParticleList* ListOf(int32_t list) {
    if (list >= 0 && list < kThrownLists) return &sParticles.pool.aThrown[list];
    if (list >= kThrownLists && list < kThrownLists + kPuffLists)
        return &sParticles.pool.aPuff[list - kThrownLists];
    return nullptr;
}

} // namespace

void InitParticles() {
    EmptyPool();
    FillEffectRandomTables();
    // The defaults have to be restored before the grey and the gravity are adjusted, or the
    // previous race's weather and cheats would carry over.
    sConstants = ParticleConstants{};
    sConstants.grey = GetWeatherStorm() ? 160 : Wet() ? 180 : GetWeatherSunny() ? 255 : 240;
    // Without gravity a thrown particle keeps its starting rise and goes only when its life runs
    // out.
    if (gpGameInfo && gpGameInfo->abCheat[kNoGravityCheat]) sConstants.thrown.nGravity = 0;
    BillboardElement blank{};
    blank.abyColour[1] = sConstants.grey;
    std::fill(std::begin(sParticles.pool.aSprite), std::end(sParticles.pool.aSprite), blank);
    sParticles.sprayCount = 0;
}

void ResetParticles() {
    EmptyPool();
    ResetParticleEmitters();
}

void ResetParticleEmitters() {
    for (int32_t car = 0; car < kSprayRows; car++) ClearCarEmitters(car);
}

void ClearCarEmitters(int32_t car) {
    if (car < 0 || car >= kSprayRows) return;
    HideSpray(car);
    sParticles.clouds[car].nAlpha = 0; // the grass cloud climbs from clear again
}

void MoveParticles() {
    for (ParticleList& l : sParticles.pool.aThrown) MoveThrown(l);
    // Only smoke is leashed to its wheel; dust is left where it was thrown.
    MovePuffs(sParticles.pool.aPuff[PUFF_SMOKE], true);
    MovePuffs(sParticles.pool.aPuff[PUFF_DUST], false);
}

void EmitParticlesForCar(const CarDrivetrain& d, const CarBody& b) {
    const int32_t car = b.nCarIndex;
    if (car < 0 || car >= kSprayRows) return;
    sEmit = Emitter{};
    sEmit.d = &d;
    sEmit.b = &b;
    sEmit.car = car;
    sParticles.sprayDone[car] = 0;
    const bool wet = Wet();
    // Done ahead of the early returns below, so a wet car that stops emitting doesn't keep last
    // tick's spray on show.
    if (wet) ClearWetSpray(car);
    // The slide: the velocity without what it has along the ground's up, when that is upward.
    const int32_t up = VecDot(b.vVelocity, b.vGroundNormal);
    // Only the rising part is removed; a car falling towards the ground keeps its whole velocity
    // as slide.
    if (up > 0)
        VecRemoveAlong(sEmit.vSlide, b.vVelocity, b.vGroundNormal);
    else
        VecCopy(sEmit.vSlide, b.vVelocity);
    int32_t u[3];
    sEmit.nSlide = NormaliseFixed(u, sEmit.vSlide);
    // In any state but FULL a car gets no wheel effects or sparks, only the wet cloud if it moves.
    if (b.State != FULL) {
        if (wet && sEmit.nSlide != 0) KeepWetCloud(u);
        return;
    }
    // Corner 0 stands for the whole car here; each wheel has its own, tighter test in the loop.
    if (b.bAllAirborne && int64_t{b.avCorner[0][1]} - b.anGroundHeight[0] >= kHighWheel) return;
    if (sEmit.nSlide > 0 && d.bCanDrive) {
        for (int32_t w = 0; w < kCarWheels; w++) {
            if (int64_t{b.avCorner[w][1]} - b.anGroundHeight[w] > kNearGround) continue;
            // Has to come before the switch, as EmitPuff takes the slip from sEmit.
            ComputeWheelSlip(w);
            switch (d.abySurface[w]) {
            case SURFACE_ROAD:
                if (wet)
                    KeepWetSpray(w, sEmit.vSlide);
                else
                    EmitPuff(w, PUFF_SMOKE);
                break;
            case SURFACE_GRASS:
                EmitThrownParticle(w, THROWN_GRASS);
                break;
            case SURFACE_GRAVEL:
                EmitThrownParticle(w, THROWN_GRAVEL);
                if (!wet) EmitPuff(w, PUFF_DUST);
                break;
            default:
                break;
            }
        }
        if (wet)
            KeepWetCloud(u);
        else
            KeepGrassCloud(u);
    } else if (!wet && !d.bCanDrive && sEmit.nSlide > kSlowSlide) {
        ScrapeSparks();
    }
}

void EmitParticlesForCar(int32_t car) {
    if (car < 0 || car >= kCarRows) return;
    EmitParticlesForCar(gCarDrivetrain[car], gCarBody[car]);
}

// Sprite i always belongs to slot i, and the sprites are chained in the same order as the
// particles.
void BuildParticleSprites() {
    for (int32_t list = 0; list < kThrownLists + kPuffLists; list++) {
        const ParticleList& l = *ListOf(list);
        int32_t i = l.nHead;
        for (int32_t n = l.nCount; n > 0 && i >= 0; n--) {
            const SmokeParticle& p = sParticles.pool.aSlot[i];
            BillboardElement& e = sParticles.pool.aSprite[i];
            PutSprite(e, p.vPosition, p.nSize, p.nSize, p.byAlpha);
            e.pNext = p.nNext >= 0 ? &sParticles.pool.aSprite[p.nNext] : nullptr;
            i = p.nNext;
        }
    }
}

// Clouds are queued before trails, so if the slots run out the trails are the ones cut short.
// Trails follow the wheels of the bodies passed in, while clouds use the points stored at
// emission.
void BuildSpraySprites(const CarBody* bodies) {
    sParticles.sprayCount = 0;
    if (!bodies) return;
    const int32_t cars = RaceCars();
    for (int32_t car = 0; car < cars && sParticles.sprayCount < kSpraySpriteSlots; car++) {
        const SprayCloud& c = sParticles.clouds[car];
        if (!c.bActive) continue;
        PutSprite(sParticles.spray[sParticles.sprayCount++], c.vBase, c.nHeight,
                  MulFixed(c.nHeight, kCloudWidth), static_cast<uint8_t>(c.nAlpha));
        // The second, tip sprite is added only for cars with no player, or for all while the TV
        // camera is on.
        if ((gRace.carPlayer[car] == -1 || gCameraChoice.tvCameraMode) &&
            sParticles.sprayCount < kSpraySpriteSlots)
            PutSprite(sParticles.spray[sParticles.sprayCount++], c.vTip, c.nTipHeight,
                      MulFixed(c.nTipHeight, kCloudWidth), static_cast<uint8_t>(c.nTipAlpha));
    }
    for (int32_t car = 0; car < cars && sParticles.sprayCount < kSpraySpriteSlots; car++) {
        const SprayTrail& t = sParticles.trails[car];
        // Without additive blending, a car with a cloud shows no trail.
        if (!t.bActive || (!gEffectViews.additiveBlend && sParticles.clouds[car].bActive)) continue;
        for (int32_t w = 0; w < kCarWheels && sParticles.sprayCount < kSpraySpriteSlots; w++) {
            if (!t.abWheel[w]) continue;
            if (t.nAlpha < 1) break;
            int32_t centre[3];
            VecCopy(centre, bodies[car].avCorner[w]);
            centre[1] = WrapAdd(centre[1], kTrailLift);
            int32_t up = kTrailHalf;
            int32_t alpha = t.nAlpha;
            PutSprite(sParticles.spray[sParticles.sprayCount++], centre, up, kTrailHalf,
                      static_cast<uint8_t>(alpha));
            for (int32_t k = 0; k < 2 && sParticles.sprayCount < kSpraySpriteSlots; k++) {
                // With an alpha of 50 and a step of 20 the wheel's three sprites have 50, 30 and
                // 10; at 30 and 20 only two are queued.
                alpha -= t.nAlphaStep;
                if (alpha < 1) break;
                VecAdd(centre, centre, t.vVelocity);
                centre[1] = WrapAdd(centre[1], t.nGrowth);
                up = WrapAdd(up, t.nGrowth);
                PutSprite(sParticles.spray[sParticles.sprayCount++], centre, up, kTrailHalf,
                          static_cast<uint8_t>(alpha));
            }
        }
    }
}

void BuildSpraySprites() {
    BuildSpraySprites(gCarBody);
}

int32_t ParticleCount() {
    return sParticles.pool.nTotal;
}

// Copies the sprites of one list that are visible in one view. The mask is a byte, hence views 0
// to 7, and each copied element's pNext still points into the pool, not into the output.
int32_t CopyParticles(int32_t list, BillboardElement* to, int32_t max, int32_t view) {
    const ParticleList* l = ListOf(list);
    if (!l || !to || view < 0 || view > 7) return 0;
    const uint8_t bit = static_cast<uint8_t>(1u << view);
    int32_t written = 0;
    int32_t i = l->nHead;
    for (int32_t n = l->nCount; n > 0 && i >= 0 && written < max; n--) {
        const SmokeParticle& p = sParticles.pool.aSlot[i];
        if (p.byViewMask & bit) to[written++] = sParticles.pool.aSprite[i];
        i = p.nNext;
    }
    return written;
}

int32_t CopySpraySprites(BillboardElement* to, int32_t max) {
    if (!to) return 0;
    // A negative max ends up as a count of 0.
    int32_t n = sParticles.sprayCount < max ? sParticles.sprayCount : max;
    if (n < 0) n = 0;
    for (int32_t i = 0; i < n; i++) to[i] = sParticles.spray[i];
    return n;
}

const ParticlePool& GetParticlePool() {
    return sParticles.pool;
}
const PuffKind& GetPuffKind(int32_t list) {
    return sConstants.puffKinds[list == PUFF_DUST ? PUFF_DUST : PUFF_SMOKE];
}
const ThrownConstants& GetThrownConstants() {
    return sConstants.thrown;
}
const SprayTrail& GetSprayTrail(int32_t car) {
    // A car number out of range gets row 0, so the reference is valid but may describe another
    // car.
    return sParticles.trails[car >= 0 && car < kSprayRows ? car : 0];
}
const SprayCloud& GetSprayCloud(int32_t car) {
    return sParticles.clouds[car >= 0 && car < kSprayRows ? car : 0];
}
int32_t GetSpraySpriteCount() {
    return sParticles.sprayCount;
}
const BillboardElement* GetSpraySprites() {
    return sParticles.spray;
}

void SetParticleLife(int32_t slot, uint8_t life) {
    // A life of 0 removes a listed particle at the next move. On a free slot the value has no
    // effect, since Take clears the slot first.
    if (slot >= 0 && slot < kParticleSlots) sParticles.pool.aSlot[slot].byLife = life;
}
