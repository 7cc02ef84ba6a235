/*
 * Knocks props over in small state machines: a contact pass finds which props a car touches,
 * records the turn, the speed and a new state, and a later step does the actual turning.
 * Initialisation comes first, with the collision surface already bound, because it samples the
 * ground normal that decides when a fall is over. Tipping props are turned as fixed-point rows
 * that are copied into the pose; knockable props are read from and written back to their node's
 * float matrix. Reset puts back the stored rest matrices, so a race can start again without a new
 * initialisation.
 */
#include "game/race/track/tipping.h"

#include <cmath>

#include "game/engine/maths/matrices.h"
#include "game/engine/render/scene.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"
#include "game/race/track/effecthooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/track/surface.h"
#include "game/race/track/tumbling.h"

namespace {

constexpr int32_t kTopHeight = 0x8666;     // 0.525
constexpr int32_t kContactMargin = 0x3333; // 0.2
constexpr int32_t kHitSpeed = 0x190000;    // 25.0 degrees a tick
// A full turn is 360 * 65536 / 5760 = 4096 angle units. The hit speed of 25.0 degrees gives
// 1638400 / 5760 = 284 units after truncation.
constexpr int32_t kDegreesToAngle = 5760;  // 16.16 degrees per angle unit
constexpr int32_t kRiseShare = 0x3333;     // the rise turns a fifth of the fall
constexpr int32_t kRiseWait = 10;
constexpr int32_t kUprightY = 0xCCCC;     // 0.8
constexpr int32_t kStillSpeed = 263;      // about 0.004
constexpr int32_t kHardBlow = 0x10000;    // ground speed above which the sign stays down
constexpr int32_t kBoardReach = 0x30000;  // 3.0
constexpr int32_t kShatterSpeed = 0x8000; // 0.5
constexpr int32_t kPivotOffset = 0xCCC;   // 0.05

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

int32_t Clamp1(int32_t v) {
    return v > FIXED_ONE ? FIXED_ONE : v;
}

// Rounds to the nearest 16.16 step. The input must lie within about 32768 either way, or the
// result does not fit the fixed-point range.
int32_t FromFloat(float v) {
    return static_cast<int32_t>(std::lround(static_cast<double>(v) * 65536.0));
}
float ToFloat(int32_t v) {
    return static_cast<float>(v / 65536.0);
}

// Writes only the three-by-three orientation part. The position row and the last column keep what
// initialisation or a rest pose copy put there.
void RowsIntoPose(TippingProp* p) {
    const int32_t* rows[3] = {p->vForward, p->vUp, p->vSide};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) p->Pose[4 * r + c] = rows[r][c];
    MarkPropNode(p->pNode);
}

void RowsFromPose(TippingProp* p) {
    int32_t* rows[3] = {p->vForward, p->vUp, p->vSide};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) rows[r][c] = p->Pose[4 * r + c];
}

// Moves x and z only; the y set at initialisation stays, so the contact point keeps its height
// even while the prop lies flat.
void FollowSwingTop(TippingProp* p) {
    p->vSwingTop[0] = WrapAdd(p->vPosition[0], MulFixed(kTopHeight, p->vUp[0]));
    p->vSwingTop[2] = WrapAdd(p->vPosition[2], MulFixed(kTopHeight, p->vUp[2]));
}

void TurnRows(TippingProp* p) {
    int32_t* rows[3] = {p->vForward, p->vUp, p->vSide};
    for (int32_t* row : rows) {
        int32_t turned[3];
        VectorTimesMatrix(turned, row, p->TipMatrix);
        // Normalising after every turn stops fixed-point rounding from slowly shrinking or
        // stretching the rows over a long swing.
        NormaliseFixed(row, turned);
    }
    RowsIntoPose(p);
}

// Whether the world point lies in the car's box grown by the contact margin.
bool InsideCar(const CarBody* car, const int32_t* point) {
    int32_t d[3], q[3];
    VecSub(d, point, car->vPosition);
    // In the car's frame, component 0 runs along its length, 1 along its height and 2 along its
    // width, which is how the half sizes are paired below.
    MatrixTimesVector(q, d, car->Matrix);
    return Abs(q[0]) <= WrapAdd(car->nHalfLength, kContactMargin) &&
           Abs(q[2]) <= WrapAdd(car->nHalfWidth, kContactMargin) &&
           Abs(q[1]) <= WrapAdd(car->nHalfHeight, kContactMargin);
}

// The axis box test and the radius test that come before any frame transform.
bool Near(const CarBody* car, const int32_t* point, int32_t reach) {
    int32_t d[3];
    VecSub(d, point, car->vPosition);
    const int32_t box = WrapAdd(car->nBodyLength, car->nBodyLength);
    if (Abs(d[0]) > box || Abs(d[1]) > box || Abs(d[2]) > box) return false;
    return VecLength(d) < WrapAdd(car->nRadius, reach);
}

bool IsPlayersCar(const CarBody* car) {
    const int32_t index = car->nCarIndex;
    return index >= 0 && index < kRaceCarSlots && gRace.carPlayer[index] != -1;
}

void GroundNormalUnder(const int32_t* point, int32_t* normal) {
    // The search starts from triangle 0 each time, so a point outside the grid gets the normal of
    // that triangle's plane. Height and code are dropped.
    uint16_t cache = 0, code = 0;
    SurfaceHeightAt(point, normal, &code, &cache);
}

} // namespace

void InitTippingProp(TippingProp* p, SceneNode* node) {
    *p = TippingProp{};
    p->pNode = node;
    // This points into the record itself, so a record copied elsewhere afterwards would still
    // refer to the pose of the old one.
    p->pPose = p->Pose;
    int32_t* rows[4] = {p->vForward, p->vUp, p->vSide, p->vPosition};
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c) rows[r][c] = node ? FromFloat(node->LocalMatrix[4 * r + c]) : 0;
    // The identity supplies the last column, which neither the position loop nor the row copy
    // writes.
    SetIdentityFixed(p->Pose);
    for (int32_t c = 0; c < 3; ++c) p->Pose[12 + c] = p->vPosition[c];
    RowsIntoPose(p);
    // Taken only once the pose is complete; both the end of a rise and the race reset copy it
    // back.
    for (int32_t i = 0; i < 16; ++i) p->RestPose[i] = p->Pose[i];
    p->nTipSpeed = 0;
    p->byState = TIP_STANDING;
    GroundNormalUnder(p->vPosition, p->vGroundNormal);
    p->bTouched = 0;
    VecCopy(p->vRestTop, p->vPosition);
    p->vRestTop[1] = WrapAdd(p->vRestTop[1], kTopHeight);
    VecCopy(p->vSwingTop, p->vRestTop);
}

void StepTippingProp(TippingProp* p) {
    switch (p->byState) {
    case TIP_HIT:
        // The hit step only builds the turn, so the prop starts moving one step later. The rise
        // uses the opposite sign about the same axis.
        MakeAxisRotation(p->TipMatrix, p->vTipAxis, -(p->nTipSpeed / kDegreesToAngle));
        p->byState = TIP_FALLING;
        break;
    case TIP_FALLING: {
        TurnRows(p);
        const int32_t* n = p->vGroundNormal;
        const int32_t g = VecDot(n, p->vUp);
        // The up row has reached or passed the ground plane. On level ground at 284 units (about
        // 25 degrees) a tick, the fourth turn gets there, at about 100 degrees.
        if (g <= 0) {
            int32_t v[3];
            // Undoes the overshoot by projecting the up row into the ground plane. Forward is then
            // squared against the new up, and side is built from both, so the order matters.
            VecRemoveAlong(v, p->vUp, n);
            NormaliseFixed(p->vUp, v);
            VecRemoveAlong(v, p->vForward, p->vUp);
            NormaliseFixed(p->vForward, v);
            VecCross(v, p->vForward, p->vUp);
            NormaliseFixed(p->vSide, v);
            RowsIntoPose(p);
            p->byState = p->bKnockedHard == 1 ? TIP_DOWN : TIP_LYING;
        }
        FollowSwingTop(p);
        break;
    }
    case TIP_WAITING:
        if (p->nWaitTicks > 0) {
            --p->nWaitTicks;
        } else {
            p->byState = TIP_RISING;
            const int32_t strength = FIXED_ONE;
            SoundService().PlayPositionalSound(p->vRestTop, SND_OBJECT_BOUNCE, &strength, 0);
        }
        break;
    case TIP_RISING:
        // Compared with the world vertical, not the ground normal. From level, at 56 units (about
        // 4.9 degrees) a tick, eleven turns pass 0.8 and the next step snaps to the rest pose.
        if (p->vUp[1] < kUprightY) {
            TurnRows(p);
        } else {
            p->byState = TIP_STANDING;
            for (int32_t i = 0; i < 16; ++i) p->Pose[i] = p->RestPose[i];
            MarkPropNode(p->pNode);
            // The rows must follow the restored pose, or the next fall would start from the last
            // tilted orientation.
            RowsFromPose(p);
        }
        FollowSwingTop(p);
        break;
    default:
        break;
    }
}

void StartTippingRise(TippingProp* p) {
    // A fifth of 25.0 degrees is 327675, which gives 56 units. The stored speed itself is left
    // alone, so a prop hit while rising falls again at full speed.
    MakeAxisRotation(p->TipMatrix, p->vTipAxis, MulFixed(kRiseShare, p->nTipSpeed) / kDegreesToAngle);
    p->byState = TIP_WAITING;
    p->nWaitTicks = kRiseWait;
}

void HitTippingProps(CarBody* car, TippingProp* table, const uint8_t* list, int32_t count) {
    int32_t playerFlag = 0;
    for (int32_t i = 0; i < count; ++i) {
        TippingProp* p = &table[list[i]];
        if (!Near(car, p->vPosition, kTopHeight)) continue;
        // Testing the rest top as well means a car standing where the upright sign would be still
        // counts as a contact.
        if (!InsideCar(car, p->vRestTop) && !InsideCar(car, p->vSwingTop)) continue;
        // Set before the state is looked at, so a lying prop also records the contact that holds
        // back its rise.
        p->bTouched = 1;
        const int32_t* v = car->vVelocity;
        switch (p->byState) {
        case TIP_STANDING: {
            // The car's ground velocity turned a quarter, so the axis is level and square to the
            // path: velocity (0.5, 0, 0) gives (0, 0, 0.5), scaled to (0, 0, 1).
            int32_t a[3] = {WrapNeg(v[2]), 0, v[0]};
            const int32_t h = VecLength(a);
            // Nearly still, the velocity has no usable direction and its reciprocal would be huge,
            // so the x axis stands in.
            if (h < kStillSpeed)
                VecSet(p->vTipAxis, FIXED_ONE, 0, 0);
            else
                VecScale(p->vTipAxis, a, ReciprocalFixed(h));
            p->nTipSpeed = kHitSpeed;
            int32_t push[3], pushLocal[3], d[3], lever[3], turn[3];
            // About a tenth of the car's velocity, reversed. It is applied only from the standing
            // state, so one fall slows the car once.
            VecScale(push, v, -0x1999);
            VecAdd(car->vImpulse, car->vImpulse, push);
            // The linear impulse stays in world axes, but the angular one is built in the car's
            // frame, so both lever and push are transformed before the cross product.
            MatrixTimesVector(pushLocal, push, car->Matrix);
            VecSub(d, p->vPosition, car->vPosition);
            MatrixTimesVector(lever, d, car->Matrix);
            VecCross(turn, lever, pushLocal);
            VecAdd(car->vAngularImpulse, car->vAngularImpulse, turn);
            p->byState = TIP_HIT;
            if (IsPlayersCar(car)) playerFlag = 1;
            int32_t event, strength;
            if (h <= kHardBlow) {
                p->bKnockedHard = 0;
                event = SND_OBJECT_HIT;
                strength = Clamp1(MulFixed(0x30000, VecLength(v)));
            } else {
                p->bKnockedHard = 1;
                event = SND_OBJECT_BLAST;
                strength = FIXED_ONE;
            }
            SoundService().PlayPositionalSound(p->vRestTop, event, &strength, playerFlag);
            break;
        }
        case TIP_RISING: {
            // Axis, speed and hardness stay from the first blow; the next step rebuilds the
            // falling turn from them.
            p->byState = TIP_HIT;
            if (IsPlayersCar(car)) playerFlag = 1;
            const int32_t strength = Clamp1(MulFixed(0x30000, VecLength(v)));
            SoundService().PlayPositionalSound(p->vRestTop, SND_OBJECT_HIT, &strength, playerFlag);
            break;
        }
        case TIP_WAITING:
            // Each contact refills the wait, so the rise begins only after the car has stayed
            // clear for the full count.
            p->nWaitTicks = kRiseWait;
            break;
        default:
            break;
        }
    }
}

void ResetTippingProps(TippingProp* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        TippingProp* p = &table[i];
        for (int32_t k = 0; k < 16; ++k) p->Pose[k] = p->RestPose[k];
        RowsFromPose(p);
        FollowSwingTop(p);
        // The wait count and hardness are not cleared, since both are written again before a later
        // fall reads them.
        p->byState = TIP_STANDING;
        p->nTipSpeed = 0;
        p->bTouched = 0;
        MarkPropNode(p->pNode);
    }
}

void InitKnockableProp(KnockableProp* p, SceneNode* node) {
    *p = KnockableProp{};
    p->pNode = node;
    // The matrix pointer stays null, which makes the step and contact functions skip this record.
    if (!node) return;
    const float* m = node->LocalMatrix;
    const int32_t e[3] = {FromFloat(m[0]), FromFloat(m[1]), FromFloat(m[2])};
    const int32_t ref[3] = {FromFloat(m[12]), WrapAdd(FromFloat(m[13]), FIXED_ONE), FromFloat(m[14])};
    // The contact points sit 1.0 above the node's origin, one row 0 to either side. They are fixed
    // at load and do not follow the fall.
    VecAdd(p->vEndA, ref, e);
    VecSub(p->vEndB, ref, e);
    p->nState = KNOCK_STANDING;
    GroundNormalUnder(ref, p->vGroundNormal);
    p->pMatrix = node->LocalMatrix;
}

void StepKnockableProp(KnockableProp* p) {
    if (p->nState != KNOCK_FALLING || !p->pMatrix) return;
    float* m = p->pMatrix;
    int32_t r[3][3];
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t c = 0; c < 3; ++c) r[row][c] = FromFloat(m[4 * row + c]);
    int32_t turn[16], v[3];
    MakeAxisRotation(turn, r[0], p->nSpin);
    VectorTimesMatrix(v, r[1], turn);
    NormaliseFixed(r[1], v);
    VectorTimesMatrix(v, r[2], turn);
    NormaliseFixed(r[2], v);
    const int32_t* n = p->vGroundNormal;
    // Row 2 has to start below the ground plane; either spin direction brings it up to the plane,
    // where the board is flat.
    if (VecDot(r[2], n) >= 0) {
        VecRemoveAlong(v, r[2], n);
        NormaliseFixed(r[2], v);
        VecRemoveAlong(v, r[1], r[2]);
        NormaliseFixed(r[1], v);
        p->nState = KNOCK_DOWN;
    }
    VecCross(v, r[1], r[2]);
    NormaliseFixed(r[0], v);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t c = 0; c < 3; ++c) m[4 * row + c] = ToFloat(r[row][c]);
    // The offset takes its sign from the spin, matching the side chosen at the hit, so the first
    // falling step turns about the pivot without a jump in position.
    const int32_t offset = p->nSpin > 0 ? kPivotOffset : -kPivotOffset;
    for (int32_t c = 0; c < 3; ++c) m[12 + c] = ToFloat(WrapSub(p->vPivot[c], MulFixed(offset, r[1][c])));
    MarkPropNode(p->pNode);
}

void HitKnockableProps(CarBody* car, KnockableProp* table, const uint8_t* list, int32_t count) {
    int32_t playerFlag = 0;
    for (int32_t i = 0; i < count; ++i) {
        KnockableProp* p = &table[list[i]];
        if (!p->pMatrix) continue;
        float* m = p->pMatrix;
        const int32_t at[3] = {FromFloat(m[12]), FromFloat(m[13]), FromFloat(m[14])};
        if (!Near(car, at, kBoardReach)) continue;
        if (!InsideCar(car, p->vEndA) && !InsideCar(car, p->vEndB)) continue;
        const int32_t* v = car->vVelocity;
        const int32_t w = VecLength(v);
        if (w > kShatterSpeed) {
            EffectService().ShatterTrackObject(p, v[0], v[1], v[2]);
            p->nState = KNOCK_DOWN;
            p->pNode->byViewTemplate = 0;
            continue;
        }
        if (IsPlayersCar(car)) playerFlag = 1;
        // Shattering has already taken speeds above 0.5, so this is at most 1.0 and needs no
        // clamp.
        const int32_t strength = 2 * w;
        SoundService().PlayPositionalSound(at, SND_OBJECT_HIT, &strength, playerFlag);
        const int32_t u[3] = {FromFloat(m[4]), FromFloat(m[5]), FromFloat(m[6])};
        const int32_t s = VecDot(v, u) < 0 ? -1 : 1;
        // At speed 0.25 the strength is 32768, and (229376 + 196608) / 5760 gives 73 units a tick.
        // The added 3.0 degrees keep the spin from being zero, so its sign always tells the
        // direction.
        p->nSpin = static_cast<int16_t>(s * ((7 * strength + 0x30000) / kDegreesToAngle));
        // The pivot line lies 0.05 from the centre, on the side the car is heading towards.
        for (int32_t c = 0; c < 3; ++c) p->vPivot[c] = WrapAdd(at[c], s * MulFixed(kPivotOffset, u[c]));
        p->nState = KNOCK_FALLING;
    }
}

void ResetKnockableProps(KnockableProp* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        KnockableProp* p = &table[i];
        p->nState = KNOCK_STANDING;
        SceneNode* node = p->pNode;
        if (!node) continue;
        // Copying in place keeps the record's matrix pointer valid, and the view value below
        // undoes the hiding of a shattered board.
        for (int32_t k = 0; k < 16; ++k) node->LocalMatrix[k] = node->BaseMatrix[k];
        node->byViewTemplate = 15;
        MarkPropNode(node);
    }
}
