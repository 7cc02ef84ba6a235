/*
 * Flies the shots that cars fire, turns each into a growing blast where it sinks below the track
 * surface, and throws what the blast covers. FireProjectile fills a row's shot slot,
 * MoveProjectiles steps it and hands the ground point to StartBlast, and ApplyBlasts grows the
 * blast and pushes cars and props. A shot and its blast share one row number, so a row with either
 * still running cannot fire. All state sits in sBlasts, read elsewhere through two const
 * references. InitBlasts has to come before the first blast, as it supplies the colour that
 * StartBlast copies.
 */
#include "game/race/field/blasts.h"

#include <cmath>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/render/scenenode.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/car/damage.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/track/effecthooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/race/track/trackside.h"
#include "game/race/car/walls.h"

namespace {

// The shots and blasts of the race, and their looks: set once the race's effects find the special
// vehicle among the cars.
struct BlastState {
    WeaponSlots slots;
    BlastEffectConstants looks{};
};
BlastState sBlasts;

// The looks of the shots and blasts: their sprite boxes, alphas and a new blast's colour.
constexpr BlastEffectConstants kBlastEffects = {{-0x3333, -0x3333, 0},
                                                {0x3333, 0x3333, 0},
                                                {-0x18000, -0x18000, 0},
                                                {0x18000, 0x18000, 0},
                                                254,
                                                255,
                                                255,
                                                0,
                                                {50, 255, 255, 255}};
constexpr int32_t kShotGravity = 1966;      // 0.03 a tick
constexpr int32_t kMaxRadius = 0x80000;     // 8.0: a blast past it ends
// Offsets past this are rejected before a length is taken: three squares of 100.0 add up to 30000,
// still below the 32768 limit of a 16.16 number.
constexpr int32_t kFarAway = 0x640000;      // 100.0 on any axis
constexpr int32_t kCarLift = 0x50000;       // 5.0
constexpr int32_t kCarPush = 0x8000;        // 0.5
constexpr int32_t kCarTwist = -0x30000;     // -3.0
constexpr int32_t kBlastImpulse = 0x190000; // 25.0
constexpr int32_t kConePush = 0x140000;     // 20.0
constexpr int32_t kConeKick = 0x280000;     // 40.0
constexpr int32_t kBoardPush = 0x18000;     // 1.5
constexpr int32_t kTipSpeed = 0x190000;     // 25.0
constexpr int32_t kLevelAxis = 262;         // about 0.004
constexpr uint8_t kTrailColour[4] = {80, 80, 255, 0};
constexpr int32_t kComputerType2Colour = 11;

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

bool ValidRow(int32_t p) {
    return p >= 0 && p < kBlastSlots;
}

int32_t Bounded(int32_t count, int32_t limit) {
    return count < 0 ? 0 : count > limit ? limit : count;
}

int32_t RaceCars() {
    return Bounded(gRace.raceData.nCars, kCarRows);
}

// Whether the point lies within the blast; d is the point less the centre, u its direction
// (fallback when d has no length).
bool InBlast(const BlastSlot& b, const int32_t* point, int32_t* d, int32_t* u, bool fallbackX) {
    VecSub(d, point, b.vCentre);
    if (Abs(d[0]) > kFarAway || Abs(d[1]) > kFarAway || Abs(d[2]) > kFarAway) return false;
    if (VecLength(d) >= b.nRadius) return false;
    if (NormaliseFixed(u, d) == 0 && fallbackX) VecSet(u, FIXED_ONE, 0, 0);
    return true;
}

// The limit is tested before growing, so a blast at exactly 8.0 still grows to 9.0. That makes
// nine growing calls, then a tenth that clears bActive and leaves the radius at 9.0.
void Grow(BlastSlot& b) {
    if (b.nRadius > kMaxRadius) {
        b.bActive = 0;
        return;
    }
    b.nRadius = WrapAdd(b.nRadius, FIXED_ONE);
    // The fade takes an eighth for each 1.0 of radius and is held at 1.0 because the radius
    // reaches 9.0. At radius 1.0 the alpha is 255 x 0.875 = 223; from 8.0 on it is 0.
    int32_t f = MulFixed(b.nRadius, 0x2000);
    if (f > FIXED_ONE) f = FIXED_ONE;
    b.byAlpha = static_cast<uint8_t>(MulFixed(sBlasts.looks.abyBlastColour[3] << 16, FIXED_ONE - f) >> 16);
    // The second fade runs one and a half times as fast: 207 at radius 1.0, 15 at 5.0 and 0 from
    // 6.0. Without the test the factor would turn negative and wrap in the byte.
    const int32_t f2 = MulFixed(f, 0x18000);
    b.bySecondFade = f2 >= FIXED_ONE ? 0 : static_cast<uint8_t>(MulFixed(255 << 16, FIXED_ONE - f2) >> 16);
}

int32_t RoundedFixed(float v) {
    return static_cast<int32_t>(std::lround(static_cast<double>(v) * 65536.0));
}

bool IsLinkUp() {
    return gpGameInfo && gpGameInfo->nGameMode == LINK_UP;
}

void PushCarByBlast(CarBody* body, const BlastSlot& b) {
    int32_t d[3], u[3];
    if (!InBlast(b, body->vPosition, d, u, false)) return;
    // No fallback direction is needed: a car right on the centre gets (0, 5.0, 0) here and goes
    // straight up.
    d[1] = WrapAdd(d[1], kCarLift);
    NormaliseFixed(u, d);
    VecAddScaled(body->vVelocity, u, kCarPush);
    int32_t w[3], a[3], turn[3];
    int32_t push[3];
    // Once turned into the car's frame, this is the point 3.0 from its centre back along the push.
    // It gives the twist its lever and, with the height dropped, the impact point.
    VecScale(push, u, kCarTwist);
    MatrixTimesVector(w, push, body->Matrix);
    const int32_t lift[3] = {0, 0x8000, 0};
    MatrixTimesVector(a, lift, body->Matrix);
    VecCross(turn, a, w);
    VecAdd(body->vAngularImpulse, body->vAngularImpulse, turn);
    // The damage sees a hard blow along the body; the tick's own impulse is kept.
    const int32_t kept = body->vImpulse[0];
    // ClassifyImpact is handed only the car, so the 25.0 has to pass through the car's own
    // impulse. Without the restore after the call the car would keep it as a real push.
    body->vImpulse[0] = kBlastImpulse;
    VecSet(body->vImpactPoint, w[0], 0, w[2]);
    int32_t event = 0, strength = 0;
    ClassifyImpact(body, &event, &strength);
    body->vImpulse[0] = kept;
    const int32_t car = body->nCarIndex;
    const bool human = car >= 0 && car < kRaceCarSlots && gRace.carPlayer[car] != -1;
    // The record has no place for a direction: the shards take the push alone.
    if (body->pModelHigh && body->pModelHigh->byViewTemplate != 0) {
        DebrisEvent e{};
        VecCopy(e.vPosition, body->vPosition);
        e.nStrength = FIXED_ONE;
        VecSet(e.vVelocity, MulFixed(kCarPush, u[0]), 0, MulFixed(kCarPush, u[2]));
        const uint8_t colour = body->nCarType == 2 && !human ? kComputerType2Colour : uint8_t(body->nCarType);
        e.abyColour[0] = e.abyColour[1] = colour;
        e.nCarIndex = body->nCarIndex;
        AddDebrisEvent(e);
    }
    if (event != 0) {
        int32_t at[3];
        VecAdd(at, body->vPosition, w);
        const int32_t flag = human && (!IsLinkUp() || car == gRace.playerCar[0]) ? 1 : 0;
        SoundService().PlayPositionalSound(at, event, &strength, flag);
    }
}

void BlastKnockable(KnockableProp* k, const BlastSlot& b) {
    // A shattered board is hidden: there is nothing left to throw.
    if (!k->pNode || !k->pMatrix || k->pNode->byViewTemplate == 0) return;
    const float* m = k->pMatrix;
    const int32_t at[3] = {RoundedFixed(m[12]), RoundedFixed(m[13]), RoundedFixed(m[14])};
    int32_t d[3], u[3];
    if (!InBlast(b, at, d, u, true)) return;
    EffectService().ShatterTrackObject(k, MulFixed(kBoardPush, u[0]), MulFixed(kBoardPush, u[1]),
                                       MulFixed(kBoardPush, u[2]));
    // Down and hidden, the board fails the node test above on the blast's later ticks; otherwise
    // it would shatter again on each.
    k->nState = KNOCK_DOWN;
    k->pNode->byViewTemplate = 0;
}

void BlastTipping(TippingProp* t, const BlastSlot& b) {
    if (t->byState != TIP_STANDING) return;
    int32_t d[3], u[3];
    if (!InBlast(b, t->vPosition, d, u, true)) return;
    // The axis is level and square to the blast's direction: a push along +x gives (0, 0, 1.0). A
    // blast almost straight above or below leaves an axis of about 0.004 or less, which is kept
    // rather than scaled up from rounding noise.
    VecSet(t->vTipAxis, WrapNeg(u[2]), 0, u[0]);
    if (VecLength(t->vTipAxis) > kLevelAxis) NormaliseFixed(t->vTipAxis, t->vTipAxis);
    t->bTouched = 1;
    t->nTipSpeed = kTipSpeed;
    t->byState = TIP_HIT;
    t->bKnockedHard = 1; // a blasted sign stays down until the reset
    const int32_t strength = FIXED_ONE;
    SoundService().PlayPositionalSound(t->vPosition, SND_OBJECT_BLAST, &strength, 0);
}

void BlastTumbling(TumblingProp* c, const BlastSlot& b) {
    int32_t d[3], u[3];
    if (!InBlast(b, c->vPosition, d, u, false)) return;
    // The velocity is replaced, not added to, and no state is tested, so a cone that stays inside
    // is thrown afresh on each tick of the blast.
    VecScale(c->vVelocity, u, kConePush);
    if (!c->bOnGround) {
        VecSet(c->vAngularVelocity, 0, 0, 0);
    } else {
        VecAddScaled(c->vVelocity, c->vGroundNormal, kConeKick);
        // Down crossed with the velocity, both in the cone's frame, gives a spin about a level
        // axis that grows with the sideways speed of the throw.
        const int32_t down[3] = {0, -FIXED_ONE, 0};
        int32_t a[3], v[3];
        MatrixTimesVector(a, down, c->Pose);
        MatrixTimesVector(v, c->vVelocity, c->Pose);
        VecCross(c->vAngularVelocity, a, v);
    }
    const int32_t strength = FIXED_ONE;
    SoundService().PlayPositionalSound(c->vPosition, SND_CONE, &strength, 0);
    c->byState = TUMBLE_STRUCK; // the next step holds the throw to the speed and spin limits
}

} // namespace
constinit const WeaponSlots& gWeaponSlots = sBlasts.slots;
constinit const BlastEffectConstants& gBlastEffects = sBlasts.looks;

void InitBlasts() {
    for (BlastSlot& b : sBlasts.slots.blasts) b.bActive = 0;
    sBlasts.looks = kBlastEffects;
}

void ClearProjectiles() {
    sBlasts.slots = {};
}

void SetProjectileSlot(int32_t p, const ProjectileSlot& slot) {
    if (ValidRow(p)) sBlasts.slots.projectiles[p] = slot;
}

void SetBlastSlot(int32_t p, const BlastSlot& slot) {
    if (ValidRow(p)) sBlasts.slots.blasts[p] = slot;
}

void FireProjectile(int32_t p, int32_t send) {
    if (!ValidRow(p)) return;
    ProjectileSlot& s = sBlasts.slots.projectiles[p];
    // The blast is tested too because the shot will burst into the blast slot of the same row, and
    // StartBlast overwrites whatever is there.
    if (s.bInFlight || sBlasts.slots.blasts[p].bActive) return;
    const int32_t car = gRace.playerCar[p];
    if (car < 0 || car >= kCarRows) return;
    if (send && IsLinkUp()) LinkMessages().SendProjectileFired();
    const CarBody& b = gCarBody[car];
    VecCopy(s.vPosition, b.vPosition);
    // The shot starts 2.0 ahead of the car and 0.5 above it. It leaves at 2.0 forward and 0.2 up
    // on top of the car's own velocity, so it pulls ahead at any speed.
    VecAddScaled(s.vPosition, b.vForward, 0x20000);
    VecAddScaled(s.vPosition, b.vUp, 0x8000);
    VecScale(s.vVelocity, b.vForward, 0x20000);
    VecAdd(s.vVelocity, s.vVelocity, b.vVelocity);
    VecAddScaled(s.vVelocity, b.vUp, 0x3333);
    s.bInFlight = 1;
    const int32_t strength = FIXED_ONE;
    SoundService().PlayPositionalSound(s.vPosition, SND_SHOT, &strength, 1);
}

void MoveProjectiles() {
    for (int32_t p = 0; p < kBlastSlots; ++p) {
        ProjectileSlot& s = sBlasts.slots.projectiles[p];
        if (!s.bInFlight) continue;
        // With a delta of 1.0, the 0.2 of upward speed from a level car at rest lasts six ticks
        // and turns into a fall on the seventh (0.2 - 0.21).
        s.vVelocity[1] = WrapSub(s.vVelocity[1], MulFixed(kShotGravity, gFrameClock.delta));
        VecAddScaled(s.vPosition, s.vVelocity, gFrameClock.delta);
        int32_t normal[3];
        uint16_t code = 0;
        const int32_t ground = SurfaceHeightAt(s.vPosition, normal, &code, &s.nSurfaceCache);
        if (ground > s.vPosition[1]) {
            // The shot has already sunk below the surface, so the blast is centred at ground
            // height above it.
            const int32_t at[3] = {s.vPosition[0], ground, s.vPosition[2]};
            StartBlast(at, p);
            s.bInFlight = 0;
        }
    }
}

void StartBlast(const int32_t* position, int32_t p) {
    if (!ValidRow(p)) return;
    BlastSlot& b = sBlasts.slots.blasts[p];
    VecCopy(b.vCentre, position);
    b.nRadius = 0;
    const uint8_t* c = sBlasts.looks.abyBlastColour;
    b.byRed = c[0], b.byGreen = c[1], b.byBlue = c[2], b.byAlpha = c[3];
    b.bySecondFade = 255;
    b.bActive = 1;
    const int32_t strength = FIXED_ONE;
    SoundService().PlayPositionalSound(position, SND_BLAST, &strength, 1);
}

void ApplyBlasts() {
    const StrikeableProps props = PropsToStrike();
    const int32_t tipping = Bounded(props.tippingCount, kTippingProps);
    const int32_t knockable = Bounded(props.knockableCount, kKnockableProps);
    const int32_t tumbling = Bounded(props.tumblingCount, kTumblingProps);
    for (int32_t i = 0; i < tipping; ++i) props.tipping[i].bTouched = 0;
    for (BlastSlot& b : sBlasts.slots.blasts) {
        if (!b.bActive) continue;
        // Growth comes first because a new blast has radius 0 and would reach nothing. bActive is
        // tested before this call, so the tick that ends a blast still runs the pushes below, at
        // radius 9.0.
        Grow(b);
        for (int32_t c = 0; c < RaceCars(); ++c) PushCarByBlast(&gCarBody[c], b);
        for (int32_t i = 0; i < knockable; ++i) BlastKnockable(&props.knockable[i], b);
        for (int32_t i = 0; i < tipping; ++i) BlastTipping(&props.tipping[i], b);
        for (int32_t i = 0; i < tumbling; ++i) BlastTumbling(&props.tumbling[i], b);
    }
}

void DrawProjectileTrails() {
    for (const ProjectileSlot& s : sBlasts.slots.projectiles) {
        if (!s.bInFlight) continue;
        int32_t end[3];
        VecSub(end, s.vPosition, s.vVelocity);
        QueueLine3D(s.vPosition, end, kTrailColour, nullptr);
    }
}
