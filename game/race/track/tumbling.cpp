/*
 * Simulates the cones in 16.16 fixed point, with one shape and one set of physics constants shared
 * by all of them. HitTumblingProps pushes a cone out of the car's box and stores an impulse and a
 * torque in its record; the next StepTumblingProp turns these into velocity and spin, moves and
 * turns the cone, and sets it on the surface. The orientation rows and the position are the
 * working state, and Pose is a copy that must be refreshed after they change. A cone that has
 * stopped moving and spinning on the ground is skipped until a strike or a reset wakes it.
 */
#include "game/race/track/tumbling.h"

#include <cmath>
#include <cstdlib>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenenode.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"
#include "game/race/track/soundhooks.h"
#include "game/race/track/surface.h"

namespace {

constexpr int32_t kSize[3] = {0xB333, 0xEB85, 0xB333}; // 0.7 x 0.92 x 0.7
constexpr int32_t kSlowCheat = 5;
constexpr int32_t kStrikeScale = 0xA0000;      // 10.0
constexpr int32_t kStrikeScaleInv = 0x1999;    // 0.1
constexpr int32_t kImpulseToVelocity = 0x3333; // 0.2
constexpr int32_t kGroundDamping = 0xE666;     // 0.9
constexpr int32_t kStopThreshold = 65;
constexpr int32_t kSpeedLimit = 0x20000; // 2.0
constexpr int32_t kSpinLimit = 0x8000;   // 0.5
constexpr int32_t kGroundBand = 0x6666;  // 0.4
constexpr int32_t kRadiansToAngle = 651;
constexpr int32_t kFlatDirection = 262; // about 0.004
constexpr int32_t kAxisLeads = 656;     // about 0.01
constexpr int32_t kNoExit = 0x7D000000; // 32000.0

// Set up by the track's cones as they load, and kept until the next load.
struct ConeSetUp {
    TumblingShape shape{};
    TumblingPhysics physics = {0x1999, 0x3333, 0x40000};
};
ConeSetUp sCone;

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

// The arctangent of num / den through the 512-entry table, both positive.
int32_t Arctangent(int32_t num, int32_t den) {
    // The table covers ratios from 0 to 1 only, so a steeper one is inverted and its angle taken
    // from a quarter turn. Equal inputs give a ratio of 65536 and index 512, which is clamped to
    // the last entry.
    const bool flip = num > den;
    const int32_t ratio = flip ? DivFixed(den, num) : DivFixed(num, den);
    int32_t index = ratio / 128;
    if (index > ATAN_TABLE_SIZE - 1) index = ATAN_TABLE_SIZE - 1;
    if (index < 0) index = 0;
    const int32_t a = gAtanTable[static_cast<size_t>(index)];
    return flip ? ANGLE_QUARTER - a : a;
}

int32_t Arcsine(int32_t v) {
    // Widened to 64 bits because the most negative int32 has no positive counterpart. Magnitudes
    // of 1.0 and above use the last entry: 0xFFFF >> 4 is 4095.
    const int64_t magnitude = std::llabs(int64_t{v});
    const int32_t a = gAsinTable[static_cast<size_t>(magnitude < 0xFFFF ? magnitude : 0xFFFF) >> 4];
    return v < 0 ? -a : a;
}

// Scales v down to the limit when it is longer.
void Limit(int32_t* v, int32_t length, int32_t limit) {
    if (length > limit) VecScale(v, v, DivFixed(limit, length));
}

int32_t RowOf(const float* m, int32_t i) {
    return static_cast<int32_t>(std::lround(static_cast<double>(m[i]) * 65536.0));
}

// Refreshes the whole matrix: three orientation rows, then the position, with 0, 0, 0, 1.0 in the
// fourth column.
void PoseFromRows(TumblingProp* p) {
    int32_t* m = p->Pose;
    const int32_t* rows[4] = {p->vForward, p->vUp, p->vSide, p->vPosition};
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 3; ++c) m[4 * r + c] = rows[r][c];
        m[4 * r + 3] = r == 3 ? FIXED_ONE : 0;
    }
}

// Enough when only the position changed; after a turn PoseFromRows is needed.
void PoseFromPosition(TumblingProp* p) {
    for (int32_t c = 0; c < 3; ++c) p->Pose[12 + c] = p->vPosition[c];
}

// The row vector r turned by the rotation of the angle about the unit axis, normalised.
void TurnRow(int32_t* r, const int32_t* k, int32_t angle) {
    // Builds the axis-angle matrix cos * I + (1 - cos) * kk + sin * cross entry by entry. The
    // result goes to a separate array because every output component still reads all of r, and
    // normalising it stops rounding from changing the row's length over many ticks.
    const int32_t sn = SinOf(-angle), cs = CosOf(angle), rest = FIXED_ONE - cs;
    const int32_t cross[3][3] = {
        {0, WrapNeg(k[2]), k[1]}, {k[2], 0, WrapNeg(k[0])}, {WrapNeg(k[1]), k[0], 0}};
    int32_t out[3];
    for (int32_t c = 0; c < 3; ++c) {
        int32_t sum = 0;
        for (int32_t j = 0; j < 3; ++j) {
            int32_t m = WrapAdd(MulFixed(sn, cross[j][c]), MulFixed(rest, MulFixed(k[j], k[c])));
            if (j == c) m = WrapAdd(m, cs);
            sum = WrapAdd(sum, MulFixed(r[j], m));
        }
        out[c] = sum;
    }
    NormaliseFixed(r, out);
}

} // namespace

void MarkPropNode(SceneNode* node) {
    for (; node; node = node->pParent) node->bDirty = 1;
}

void SetUpTumblingShape() {
    TumblingShape& s = sCone.shape;
    for (int32_t c = 0; c < 3; ++c) {
        s.vSize[c] = kSize[c];
        s.vHalf[c] = MulFixed(kSize[c], 0x8000);
    }
    // Half the size is 0.35 x 0.46 x 0.35, so this radius comes to about 0.676.
    s.nRadius = VecLength(s.vHalf);
    // Half the base over the full height gives the angle between the cone's axis and its flank,
    // about 21 degrees. The centre of a cone lying on its flank is then 0.46 * sin(21 degrees),
    // about 0.16, above the ground.
    const int32_t a = Arctangent(s.vHalf[0], s.vSize[1]);
    s.nSideHeight = MulFixed(s.vHalf[1], SinOf(a));
    s.nBend1 = ANGLE_QUARTER - Arcsine(DivFixed(2 * s.nSideHeight, s.vSize[1]));
    const int32_t k = Arctangent(s.vSize[0], s.vSize[1]);
    // Tilts run from 0 to 2048, half a turn. With this size the bends fall near 787, where the
    // cone lies on its flank, and 1624, where it balances on the rim of its base with the centre
    // about 0.58 up.
    const int32_t e = 2048 - k - s.nBend1;
    s.nRimHeight = DivFixed(s.nSideHeight, CosOf(e));
    s.nBend2 = e + s.nBend1;
    // The spans are divisors below, so each is held to at least 1.
    const int32_t b1 = s.nBend1 > 0 ? s.nBend1 : 1;
    const int32_t span2 = s.nBend2 - s.nBend1 > 0 ? s.nBend2 - s.nBend1 : 1;
    const int32_t span3 = 2048 - s.nBend2 > 0 ? 2048 - s.nBend2 : 1;
    // Slopes are height per angle unit. The centre height goes from 0.46 on the tip down to 0.16
    // at the first bend, up to 0.58 at the second and back to about 0.46 upright. Each intercept
    // is chosen so that its line passes exactly through the point at its lower tilt.
    s.anSlope[0] = (s.nSideHeight - s.vHalf[1]) / b1;
    s.anIntercept[0] = s.vHalf[1];
    s.anSlope[1] = (s.nRimHeight - s.nSideHeight) / span2;
    s.anIntercept[1] = s.nSideHeight - s.anSlope[1] * s.nBend1;
    s.anSlope[2] = (s.vHalf[1] - s.nRimHeight) / span3;
    s.anIntercept[2] = s.nRimHeight - s.anSlope[2] * s.nBend2;
}

const TumblingShape& GetTumblingShape() {
    return sCone.shape;
}
const TumblingPhysics& GetTumblingPhysics() {
    return sCone.physics;
}

int32_t TumblingRestHeight(const TumblingProp* p) {
    const TumblingShape& s = sCone.shape;
    const int32_t g = VecDot(p->vUp, p->vGroundNormal);
    // The up row's share along the normal becomes the tilt: 1.0 gives about 2048, 0 gives 1024 and
    // -1.0 about 0.
    int32_t t = ANGLE_QUARTER + Arcsine(g);
    if (t > 2048) t = 4096 - t;
    const int32_t seg = t < s.nBend1 ? 0 : t < s.nBend2 ? 1 : 2;
    // The segments give the distance at right angles to the surface; dividing by the normal's y
    // makes it vertical. With a normal y of 0.8, a distance of 0.4 becomes 0.5.
    return DivFixed(WrapAdd(s.anIntercept[seg], t * s.anSlope[seg]), p->vGroundNormal[1]);
}

void InitTumblingProp(TumblingProp* p, SceneNode* node) {
    // The constants are shared and written again by each cone, so the toggle counts as it stood
    // when the cones were made. With it on, gravity falls from 0.1 to 0.01, the lift threshold
    // from 0.2 to 0.02, and the strike factor rises from 4.0 to 6.0.
    const int32_t slow = gpGameInfo && gpGameInfo->abCheat[kSlowCheat];
    sCone.physics.nGravity = slow ? 0x28F : 0x1999;
    sCone.physics.nLiftThreshold = slow ? 0x51E : 0x3333;
    sCone.physics.nStrikeFactor = slow ? 0x60000 : 0x40000;
    *p = TumblingProp{};
    p->pNode = node;
    // Points into the record itself, so a copied record would still point at the pose of the one
    // it was copied from.
    p->pPose = p->Pose;
    int32_t* rows[4] = {p->vForward, p->vUp, p->vSide, p->vPosition};
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c) rows[r][c] = node ? RowOf(node->LocalMatrix, 4 * r + c) : 0;
    PoseFromRows(p);
    MarkPropNode(node);
    VecSet(p->vGroundNormal, 0, FIXED_ONE, 0);
}

void SettleTumblingProp(TumblingProp* p) {
    const int32_t* n = p->vGroundNormal;
    const int32_t g = VecDot(p->vUp, n);
    int32_t up[3];
    // Only a cone whose up row leans clearly towards the normal is stood upright; a flatter or
    // upside-down one is laid on its flank. Its axis is first flattened onto the surface and then
    // dipped below it, as the tip of a lying cone is lower than the middle of its base. If nothing
    // is left after flattening, the axis has no direction to lie in and the cone is stood up.
    if (Abs(g) <= gSinTable[1706] || g < 0) {
        int32_t s[3];
        VecRemoveAlong(s, p->vUp, n);
        if (NormaliseFixed(s, s) != 0) {
            VecAddScaled(s, n, WrapNeg(gTanTable[227]));
            NormaliseFixed(up, s);
        } else {
            VecCopy(up, n);
        }
    } else {
        VecCopy(up, n);
    }
    VecCopy(p->vUp, up);
    int32_t f[3];
    // The up row is now fixed, so forward is made perpendicular to it and side follows from both;
    // in another order the rows would not end up square to each other.
    VecRemoveAlong(f, p->vForward, p->vUp);
    NormaliseFixed(p->vForward, f);
    int32_t side[3];
    VecCross(side, p->vForward, p->vUp);
    NormaliseFixed(p->vSide, side);
    PoseFromRows(p);
    MarkPropNode(p->pNode);
}

void RotateAxesByAngles(int32_t* rows[3], const int16_t angles[3]) {
    int32_t* forward = rows[0];
    int32_t* up = rows[1];
    int32_t* side = rows[2];
    // Each turn uses the rows as the turn before left them, so the order changes the result. The
    // row serving as the axis stays put while the other two turn together, which keeps the three
    // perpendicular.
    if (angles[1]) TurnRow(forward, up, angles[1]), TurnRow(side, up, angles[1]);
    if (angles[2]) TurnRow(forward, side, angles[2]), TurnRow(up, side, angles[2]);
    if (angles[0]) TurnRow(up, forward, angles[0]), TurnRow(side, forward, angles[0]);
}

void StepTumblingProp(TumblingProp* p) {
    if (p->byState == TUMBLE_RESTING) return;
    const TumblingShape& s = sCone.shape;
    // Runs before the strike is applied, so a fresh impulse acts undamped on its first tick. A
    // speed under 65, about 0.001, is cut to zero; damping by 0.9 alone would take long to get
    // there and the cone could not come to rest.
    if (p->bOnGround) {
        VecScale(p->vVelocity, p->vVelocity, kGroundDamping);
        if (VecLength(p->vVelocity) < kStopThreshold) VecSet(p->vVelocity, 0, 0, 0), p->bMoving = 0;
        VecScale(p->vAngularVelocity, p->vAngularVelocity, kGroundDamping);
        if (VecLength(p->vAngularVelocity) < kStopThreshold)
            VecSet(p->vAngularVelocity, 0, 0, 0), p->bSpinning = 0;
    } else {
        p->vVelocity[1] = WrapSub(p->vVelocity[1], sCone.physics.nGravity);
        p->bMoving = 1;
    }
    if (p->byState == TUMBLE_STRUCK) {
        const int32_t* t = p->vStrikeTorque;
        int32_t* w = p->vAngularVelocity;
        w[0] = WrapSub(w[0], t[0]);
        w[1] = WrapSub(w[1], MulFixed(t[1], 0x20000));
        w[2] = WrapSub(w[2], t[2]);
        if (w[0] || w[1] || w[2]) {
            p->bSpinning = 1;
            Limit(w, VecLength(w), kSpinLimit);
        } else {
            p->bSpinning = 0;
        }
        int32_t* v = p->vVelocity;
        // Takes the 10.0 of the strike back out and applies 0.2. With a strike factor of 4.0, a
        // closing speed of 0.3 is stored as an impulse of 12 and adds 0.24 to the velocity here.
        for (int32_t c = 0; c < 3; ++c)
            v[c] =
                WrapAdd(v[c], MulFixed(MulFixed(p->vStrikeImpulse[c], kStrikeScaleInv), kImpulseToVelocity));
        if (v[0] || v[1] || v[2]) {
            p->bMoving = 1;
            Limit(v, VecLength(v), kSpeedLimit);
        } else {
            p->bMoving = 0;
        }
        p->byState = TUMBLE_FREE;
    }
    if (p->bMoving) {
        VecAdd(p->vPosition, p->vPosition, p->vVelocity);
        PoseFromPosition(p);
    }
    if (p->bSpinning) {
        int16_t angles[3];
        // 651 is about 4096 / (2 * pi), so the spin limit of 0.5 radians turns the cone by 325
        // units a tick.
        for (int32_t c = 0; c < 3; ++c)
            angles[c] = static_cast<int16_t>(MulFixed(p->vAngularVelocity[c], kRadiansToAngle));
        int32_t* rows[3] = {p->vForward, p->vUp, p->vSide};
        RotateAxesByAngles(rows, angles);
        PoseFromRows(p);
        MarkPropNode(p->pNode);
    }
    uint16_t cache = static_cast<uint16_t>(p->nSurfaceCache);
    uint16_t code = 0;
    // Also replaces the ground normal, which the height, the settling and the sliding below all
    // rely on.
    const int32_t ground = SurfaceHeightAt(p->vPosition, p->vGroundNormal, &code, &cache);
    p->nSurfaceCache = cache;
    // Below the ground plus about 1.08 the cone counts as grounded and is set back on the surface.
    // One standing upright, with its centre at 0.46, therefore has to rise about 0.62 in a single
    // step to take off. The sum is made in 64 bits so that it cannot overflow.
    if (static_cast<int64_t>(p->vPosition[1]) >= int64_t{ground} + s.nRadius + kGroundBand) {
        p->bOnGround = 0;
        return;
    }
    int32_t height;
    // While it spins, the height follows the tilt and the cone has to be laid down afresh later.
    // Once the spin is gone it is settled a single time, may still slide, and comes to rest only
    // when the sliding has stopped too.
    if (p->bSpinning) {
        p->bSettled = 0;
        height = TumblingRestHeight(p);
    } else {
        if (!p->bSettled) {
            SettleTumblingProp(p);
            p->bSettled = 1;
        }
        const int32_t g = Abs(VecDot(p->vUp, p->vGroundNormal));
        height = DivFixed(g > gSinTable[1706] ? s.vHalf[1] : s.nSideHeight, p->vGroundNormal[1]);
        if (!p->bMoving) p->byState = TUMBLE_RESTING;
    }
    p->vPosition[1] = WrapAdd(ground, height);
    PoseFromPosition(p);
    // Drops the part of the velocity into or out of the surface, so that the cone slides along it.
    if (p->bMoving) VecRemoveAlong(p->vVelocity, p->vVelocity, p->vGroundNormal);
    p->bOnGround = 1;
}

int32_t PropExitDistance(const CarBody* car, const int32_t* lp, const int32_t* ld) {
    const int32_t r = sCone.shape.nRadius;
    // The point must lie inside this grown box, which HitTumblingProps has tested with the same
    // sizes. The nearest face along the direction is the way out: with a grown half of 2.0, a
    // point at 1.5 and a direction part of 0.5, that axis gives 1.0. Axes the direction hardly
    // follows are skipped, as their quotients would be huge.
    const int32_t half[3] = {WrapAdd(car->nHalfLength, r), WrapAdd(car->nHalfHeight, r),
                             WrapAdd(car->nHalfWidth, r)};
    int32_t best = kNoExit;
    int32_t valid = 0;
    for (const int32_t axis : {0, 2, 1}) {
        const int32_t h = half[axis], pc = lp[axis], dc = ld[axis];
        int32_t t;
        if (dc >= kAxisLeads)
            t = DivFixed(WrapSub(h, pc), dc);
        else if (dc < -(kAxisLeads - 1))
            t = DivFixed(Abs(WrapAdd(pc, h)), WrapNeg(dc));
        else
            continue;
        valid = 1;
        if (t < best) best = t;
    }
    return valid ? best : 0;
}

void HitTumblingProps(CarBody* car, TumblingProp* table, const uint8_t* list, int32_t count) {
    const TumblingShape& s = sCone.shape;
    int32_t playerFlag = 0;
    const int32_t reach = WrapAdd(car->nBodyLength, car->nBodyLength);
    for (int32_t i = 0; i < count; ++i) {
        TumblingProp* p = &table[list[i]];
        int32_t d[3];
        VecSub(d, p->vPosition, car->vPosition);
        // Three tests of growing precision: a coarse reach per axis, the two spheres, then the
        // car's box in its own frame.
        if (Abs(d[0]) > reach || Abs(d[1]) > reach || Abs(d[2]) > reach) continue;
        if (VecLength(d) >= WrapAdd(car->nRadius, s.nRadius)) continue;
        int32_t dl[3];
        MatrixTimesVector(dl, d, car->Matrix);
        if (Abs(dl[0]) > WrapAdd(car->nHalfLength, s.nRadius) ||
            Abs(dl[1]) > WrapAdd(car->nHalfHeight, s.nRadius) ||
            Abs(dl[2]) > WrapAdd(car->nHalfWidth, s.nRadius))
            continue;
        int32_t dir[3], ld[3];
        bool flat = false;
        // On the ground the cone is pushed along the surface. If it is almost straight above or
        // below the car's centre, the flattened offset is too short to give a direction, and the
        // full offset is used.
        if (p->bOnGround) {
            int32_t e[3];
            VecRemoveAlong(e, d, p->vGroundNormal);
            if (VecLength(e) >= kFlatDirection) {
                NormaliseFixed(dir, e);
                MatrixTimesVector(ld, dir, car->Matrix);
                flat = true;
            }
        }
        if (!flat) {
            NormaliseFixed(dir, d);
            NormaliseFixed(ld, dl);
        }
        const int32_t k = PropExitDistance(car, dl, ld);
        // The distance was found in the car's frame but holds in the world too, since dir and ld
        // are the same direction in the two frames. Moving the cone out at once ends the overlap
        // before the next test.
        VecAddScaled(p->vPosition, dir, k);
        PoseFromPosition(p);
        MarkPropNode(p->pNode);
        int32_t rel[3];
        VecSub(rel, car->vVelocity, p->vVelocity);
        const int32_t j = VecDot(rel, dir);
        const int32_t push = MulFixed(MulFixed(j, sCone.physics.nStrikeFactor), kStrikeScale);
        // Replaces any impulse still waiting, so if two cars hit a cone in one tick, the later one
        // decides its throw.
        VecScale(p->vStrikeImpulse, dir, push);
        // A hard enough hit adds an equal push along the normal, which sends the cone up at about
        // 45 degrees to the surface. The torque is worked out in the cone's own frame, because its
        // spin is about its own axes.
        if (p->bOnGround && Abs(j) > sCone.physics.nLiftThreshold) {
            VecAddScaled(p->vStrikeImpulse, p->vGroundNormal, push);
            const int32_t lever[3] = {0, WrapNeg(s.nRadius), 0};
            int32_t leverLocal[3], impulseLocal[3];
            MatrixTimesVector(leverLocal, lever, p->Pose);
            MatrixTimesVector(impulseLocal, p->vStrikeImpulse, p->Pose);
            VecCross(p->vStrikeTorque, leverLocal, impulseLocal);
        } else {
            VecSet(p->vStrikeTorque, 0, 0, 0);
        }
        // Three times the closing speed, capped at 1.0: a speed of 0.2 gives 0.6, and one third or
        // more gives full strength.
        int32_t strength = MulFixed(j, 0x30000);
        if (strength > FIXED_ONE) strength = FIXED_ONE;
        const int32_t index = car->nCarIndex;
        if (index >= 0 && index < kRaceCarSlots && gRace.carPlayer[index] != -1) playerFlag = 1;
        SoundService().PlayPositionalSound(p->vPosition, SND_CONE, &strength, playerFlag);
        p->byState = TUMBLE_STRUCK;
    }
}

void ResetTumblingProps(TumblingProp* table, int32_t count, const int32_t (*rest)[3]) {
    for (int32_t i = 0; i < count; ++i) {
        TumblingProp* p = &table[i];
        VecSet(p->vForward, FIXED_ONE, 0, 0);
        VecSet(p->vUp, 0, FIXED_ONE, 0);
        VecSet(p->vSide, 0, 0, FIXED_ONE);
        VecCopy(p->vPosition, rest[i]);
        PoseFromRows(p);
        MarkPropNode(p->pNode);
        VecSet(p->vGroundNormal, 0, FIXED_ONE, 0);
        // Off the ground and not resting, the cone falls on the next step and finds the surface
        // itself. bMoving is set by that fall, and a leftover bSpinning is cleared by the first
        // grounded step, as the spin is now zero.
        p->bOnGround = 0;
        VecSet(p->vVelocity, 0, 0, 0);
        VecSet(p->vAngularVelocity, 0, 0, 0);
        VecSet(p->vStrikeImpulse, 0, 0, 0);
        VecSet(p->vStrikeTorque, 0, 0, 0);
        p->bSettled = 0;
        p->byState = TUMBLE_RESET;
    }
}
