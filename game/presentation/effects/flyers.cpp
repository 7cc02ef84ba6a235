/*
 * Moves the objects that fly over a circuit: fly-pasts on straight lines, and one path flyer that
 * climbs from a pad, rounds a rectangle with curved corners and comes down again. Both follow
 * stored tables, one row per circuit. For each kind the order is load, which takes nodes from the
 * pack, then the route call, which sets the pose and starting state, then one update per tick. The
 * state lives in sFlyers, with positions and speeds in 16.16; the updates write poses to the
 * matrices in the records, not to the nodes.
 */
#include "game/presentation/effects/flyers.h"

#include <algorithm>
#include <cmath>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/weather.h"
#include "game/race/state/racestate.h"
#include "game/race/track/circuits.h"
#include "game/presentation/effects/testing.h"

namespace {

// Model children with these ids are not flyers; LoadFlyers steps over them without using up a
// slot.
constexpr int32_t kPassOverId1 = 999, kPassOverId2 = 998;
constexpr int32_t kFlyerPalette = 3;
constexpr int32_t kCircuits = 10;
// Counted down to 1, after which the flyer jumps back to its start: arriving on tick T, it stands
// at the end until tick T + 10 and moves again on T + 11.
constexpr int32_t kArrivalTicks = 10; // the state a finished route leaves behind

// 16.16 of a decimal, truncated toward zero, as the tables are stored.
constexpr int32_t Fx(double v) {
    return static_cast<int32_t>(v * 65536.0);
}

// A flyer's nDistance adds up nSpeed until it reaches nLength, while its position adds up
// vVelocity; the two are stored apart and have to agree. Mode 1 faces along its route and repeats
// it; mode 0 spins by nSpinRate and is removed at the end.
struct FlyerRoute {
    int32_t vStart[3], vEnd[3];
    int32_t nLength, nSpeed;
    int32_t vVelocity[3];
    int32_t nMode;
    int16_t nSpinRate;
    int32_t bLightsA;
};

struct CircuitRoutes {
    int32_t nCount;
    FlyerRoute aRoute[kRoutedFlyers];
};

// A route from its start to its end over its length at its speed (units); the velocity is stored.
constexpr FlyerRoute Route(double sx, double sy, double sz, double ex, double ey, double ez, double length,
                           double speed, int32_t vx, int32_t vy, int32_t vz, int32_t mode, int16_t spin,
                           int32_t lightsA) {
    return {{Fx(sx), Fx(sy), Fx(sz)},
            {Fx(ex), Fx(ey), Fx(ez)},
            Fx(length),
            Fx(speed),
            {vx, vy, vz},
            mode,
            spin,
            lightsA};
}

// The first route covers 2010.93 at 3.0 a tick, so its flyer arrives on tick 671 (670 x 3.0 = 2010
// falls just short). Circuits 0 and 5 share this table.
constexpr CircuitRoutes kHarlRoutes = {
    2,
    {Route(1000, 92, -100, -1000, 180, 90, 2010.93, 3.0, -195624, 8649, 18480, 1, 0, 0),
     Route(-200, 58, -390, -690, 58, 480, 998.5, 0.3, -9654, 0, 17123, 1, 0, 0)}};
// The circuits with routes here, 0, 1, 2, 5, 6 and 8, are the ones LoadFlyers reads a model for;
// the two lists have to change together.
constexpr CircuitRoutes kCircuitRoutes[kCircuits] = {
    kHarlRoutes,
    {2,
     {Route(642, 120, -294, -748, 120, -294, 1390, 0.05, -Fx(0.05), 0, 0, 0, 1, 0),
      Route(657, 90, 215, -742, 90, 215, 1399, 1.0, -Fx(1.0), 0, 0, 1, 0, 1)}},
    {3,
     {Route(425, -2.2, 129, 815, 40, 490, 533.11, 1.0, 47972, 5177, 44367, 1, 0, 1),
      Route(-834, 30, -330, -313, -1, -113, 565.24, 1.0, 60424, -3604, 25165, 1, 0, 1),
      Route(-443, 35, -653, -363, -1.2, -163, 497.81, 1.0, 10551, -4784, 64487, 1, 0, 1)}},
    {0, {}},
    {0, {}},
    kHarlRoutes,
    {3,
     {Route(-700, 50, 138, 709, 50, 138, 1409, 0.07, Fx(0.07), 0, 0, 0, 2, 0),
      Route(-700, 60, -376, 709, 60, -376, 1409, 0.05, Fx(0.05), 0, 0, 0, -1, 0),
      Route(-700, 55, 332, 709, 55, 332, 1409, 0.06, Fx(0.06), 0, 0, 0, 1, 0)}},
    {0, {}},
    {1, {Route(-587, 55, -448, -587, 55, 412, 860, 0.05, 0, 0, Fx(0.05), 0, 1, 0)}},
    {0, {}},
};

// The path flyer's circuit: D and S are whole unit vectors; the climb's length, direction and height
// are stored, not worked out.
struct PathCircuit {
    int32_t bUsed;
    int32_t vPad[3];
    int32_t nCruise;
    // D is the way the flyer leaves the pad, S the way it heads after its first turn. Each used
    // row has S = (dz, 0, -dx), so the circuits all turn the same way round, which the single turn
    // matrix relies on.
    int32_t vDirection[3], vSide[3];
    int32_t nRadius, nClimbDistance;
    int32_t anLeg[3];
    int32_t nApproach;
    int32_t nClimbLength;
    int32_t vClimb[3];
    int32_t nClimbHeight;
};

// D and S as signs along x and z; the climb's length and direction (16.16) as stored.
constexpr PathCircuit Path(double px, double py, double pz, double cruise, int32_t dx, int32_t dz, int32_t sx,
                           int32_t sz, double radius, double climb, double leg2, double leg4, double leg6,
                           double approach, int32_t climbLength, int32_t cx, int32_t cy, int32_t cz,
                           double climbHeight) {
    return {1,
            {Fx(px), Fx(py), Fx(pz)},
            Fx(cruise),
            {dx * FIXED_ONE, 0, dz * FIXED_ONE},
            {sx * FIXED_ONE, 0, sz * FIXED_ONE},
            Fx(radius),
            Fx(climb),
            {Fx(leg2), Fx(leg4), Fx(leg6)},
            Fx(approach),
            climbLength,
            {cx, cy, cz},
            Fx(climbHeight)};
}

// To close the loop over the pad, each used row keeps leg 2 equal to leg 6, and leg 4 equal to the
// climb distance plus the approach: circuit 1 has 319 + 210 = 529. The climb height is the cruise
// height less the pad's, 75 - 57.6 = 17.4.
constexpr PathCircuit kPathCircuits[kCircuits] = {
    {},
    Path(77, 57.6, -305, 75, -1, 0, 0, 1, 80, 319, 570, 529, 570, 210, 20937060, -65438, 3569, 0, 17.4),
    {},
    Path(-144, 9.3, -178, 30, -1, 0, 0, 1, 40, 130, 220, 430, 220, 300, 8627009, -64720, 10305, 0, 20.7),
    Path(-60, 18.3, 30, 38, 0, 1, 1, 0, 50, 220, 550, 480, 550, 260, 14475608, 0, 5845, 65274, 19.7),
    {},
    {},
    Path(80, 1.3, 100, 10, 1, 0, 0, -1, 100, 190, 170, 230, 170, 40, 12464886, 65467, 2997, 0, 8.7),
    Path(110, 19, 80, 31, 0, 1, 1, 0, 30, 70, 420, 300, 420, 230, 4654440, 0, 11073, 64593, 12),
    {},
};

constexpr int32_t kPiFixed = 205783;
constexpr int32_t kCruiseSpeed = 26214;           // 0.4
constexpr int32_t kClimbAcceleration = 327;       // 0.005
// The cruise speed squared, 0.4 x 0.4, scaled by 2^32 so that dividing by a 16.16 length leaves a
// 16.16 result.
constexpr int64_t kApproachStopShare = 687194767; // 0.16 x 2^32
// 0.01 in 16.16, shifted up once more for the division by a 16.16 height. Speeding up over one
// half of the drop and slowing over the other at 0.01 / height peaks near 0.1 a tick, whatever the
// height.
constexpr int32_t kDescentShare = 655 << 16;
// Angles count 4096 to a full turn, so 56 is about 5 degrees and the 512 of kBankMost is 45.
constexpr int32_t kPitchMost = 56;
constexpr int32_t kBankMost = 512;
constexpr int32_t kBankShare = 1441; // 0.022 a degree
constexpr int32_t kCameraOffset[3] = {0xA0000, 0x10000, -0x40000};
constexpr int16_t kCameraAngles[3] = {113, -796, 1024};
constexpr int32_t kUp[3] = {0, FIXED_ONE, 0};

// The fly-pasts and the path flyer of one race; ResetFlyers clears both.
struct FlyerState {
    FlyerList flyers{};
    PathFlyer path{};
};
FlyerState sFlyers;

// -1 stands for no usable circuit, either without game info or with a track outside the tables;
// the callers rule it out before indexing.
int32_t Circuit() {
    const int32_t c = gpGameInfo ? gpGameInfo->nTrack : -1;
    return c >= 0 && c < kCircuits ? c : -1;
}

bool WetOrSnowy() {
    return GetWeatherWet() || GetWeatherSnow();
}

// out may be the same array as p, as when a position is moved on in place, since each component is
// finished before the next is read.
void AddScaled(int32_t* out, const int32_t* p, const int32_t* v, int32_t scale) {
    for (int32_t k = 0; k < 3; ++k) out[k] = WrapAdd(p[k], MulFixed(v[k], scale));
}

void Copy3(int32_t* out, const int32_t* v) {
    for (int32_t k = 0; k < 3; ++k) out[k] = v[k];
}

void SetRow(int32_t* matrix, int32_t row, int32_t x, int32_t y, int32_t z) {
    matrix[4 * row] = x, matrix[4 * row + 1] = y, matrix[4 * row + 2] = z;
}

void SetPositionRow(int32_t* matrix, const int32_t* p) {
    for (int32_t k = 0; k < 3; ++k) matrix[12 + k] = p[k];
}

void SetIdentityRows(int32_t* matrix) {
    SetRow(matrix, 0, FIXED_ONE, 0, 0);
    SetRow(matrix, 1, 0, FIXED_ONE, 0);
    SetRow(matrix, 2, 0, 0, FIXED_ONE);
}

// The node's own local matrix as 16.16.
void TakeNodeMatrix(int32_t* matrix, const SceneNode* node) {
    for (int32_t k = 0; k < 16; ++k) matrix[k] = RoundFloatToFixed(node->LocalMatrix[k]);
}

// Posed every frame through its matrix, so it must not stand in for its parent.
void MakePosable(SceneNode* node) {
    if (node) node->bInheritWorld = 0;
}

bool PassedOver(const SceneNode* node) {
    return node->nId == kPassOverId1 || node->nId == kPassOverId2;
}

void MakeAirborneCamera(SceneNode* parent) {
    SceneNode* camera = CreateCameraNode(kCameraOffset, kCameraAngles, nullptr, parent);
    if (camera) SetCameraRigNode(0, VIEW_AIRBORNE, camera);
}

// The children of the node from the first'th on, four of them as lights, the first lit.
void TakeLights(SceneNode* node, int32_t first, SceneNode** lights, uint8_t* lit) {
    SceneNode* child = node ? node->pChild : nullptr;
    for (int32_t i = 0; i < first && child; ++i) child = child->pNext;
    for (int32_t i = 0; i < kFlyerLights; ++i) {
        // A model with too few children leaves null in the remaining places, though the lit flag
        // still steps through them.
        lights[i] = child;
        lit[i] = i == 0;
        if (child) child = child->pNext;
    }
}

// One light goes out and the next one round lights up; the step counter stays 0, so every tick.
int32_t LightsStep(int32_t* step) {
    if (*step > 0) {
        --*step;
        return 0;
    }
    return 1;
}

void StepLights(uint8_t* lit, int32_t* index, int32_t* step) {
    if (!LightsStep(step)) return;
    lit[*index] = 0;
    *index = (*index + 1) % kFlyerLights;
    lit[*index] = 1;
}

// Both sets share the lit index.
void StepFlyerLights(FlyerRecord& f) {
    if (f.nMode != 1 || (!f.bLightsA && !f.bLightsB) || !LightsStep(&f.nLightStep)) return;
    const int32_t next = (f.nLitIndex + 1) % kFlyerLights;
    for (FlyerLightSet* set : {f.bLightsA ? &f.LightsA : nullptr, f.bLightsB ? &f.LightsB : nullptr}) {
        if (!set) continue;
        set->abyLit[f.nLitIndex] = 0;
        set->abyLit[next] = 1;
    }
    f.nLitIndex = next;
}

// Out of every view with what hangs under it but a camera, which keeps its place.
void HideFlyerModel(SceneNode* node) {
    if (!node || node->nKind == NODE_CAMERA) return;
    node->byViewTemplate = 0;
    node->byViewMask = 0;
    for (SceneNode* child = node->pChild; child; child = child->pNext) HideFlyerModel(child);
}

// A flyer off the list is no longer posed, so it is not drawn either.
void RemoveFlyer(int32_t i) {
    // Done before the records move, while slot i still holds this flyer's node.
    HideFlyerModel(sFlyers.flyers.aFlyer[size_t(i)].pNode);
    for (int32_t j = i; j + 1 < sFlyers.flyers.nCount; ++j)
        sFlyers.flyers.aFlyer[size_t(j)] = sFlyers.flyers.aFlyer[size_t(j + 1)];
    --sFlyers.flyers.nCount;
    sFlyers.flyers.aFlyer[size_t(sFlyers.flyers.nCount)] = FlyerRecord{};
}

// Answers 1 when the flyer stays in the list.
int32_t StepFlyer(int32_t i) {
    FlyerRecord& f = sFlyers.flyers.aFlyer[size_t(i)];
    StepFlyerLights(f);
    // State 0 flies, a value above 1 counts down the wait at the end, and 1 puts the flyer back at
    // its start.
    if (f.nState == 1) {
        Copy3(f.vPosition, f.vStart);
        SetPositionRow(f.aMatrix, f.vPosition);
        f.nState = 0;
    } else if (f.nState > 1) {
        --f.nState;
    } else if (f.nState == 0) {
        f.nDistance = WrapAdd(f.nDistance, f.nSpeed);
        if (f.nDistance < f.nLength) {
            AddScaled(f.vPosition, f.vPosition, f.vVelocity, FIXED_ONE);
            SetPositionRow(f.aMatrix, f.vPosition);
            if (f.nMode == 0) {
                f.nSpinAngle = static_cast<int16_t>(static_cast<uint16_t>(f.nSpinAngle) +
                                                    static_cast<uint16_t>(f.nSpinRate));
                const int32_t s = SinOf(f.nSpinAngle), c = CosOf(f.nSpinAngle);
                SetRow(f.aMatrix, 0, s, 0, c);
                SetRow(f.aMatrix, 1, -c, 0, s);
            }
        } else {
            f.nDistance = 0;
            // The stored end replaces the summed position, so rounding in the velocity doesn't
            // show where the flyer stops.
            Copy3(f.vPosition, f.vEnd);
            SetPositionRow(f.aMatrix, f.vPosition);
            f.nState = kArrivalTicks;
            if (f.nMode == 0) {
                // After this call f names whatever record moved into the slot, so nothing may use
                // it any more.
                RemoveFlyer(i);
                return 0;
            }
        }
    }
    return 1;
}

// Pitched about the model's x axis by up to 56 units as the speed rises to 0.25.
void PitchModel(PathFlyer& p) {
    // Full pitch is reached at speed 0.25; at 0.1 the share is 26212 and the angle 56 x 26212 /
    // 65536 = 22.
    int32_t share = static_cast<int32_t>(std::min<int64_t>(FIXED_ONE, int64_t{4} * p.nSpeed));
    if (share < 0) share = 0;
    const int32_t angle = static_cast<int32_t>((int64_t{kPitchMost} * share) >> 16);
    const int32_t s = SinOf(angle), c = CosOf(angle);
    SetRow(p.aModelMatrix, 1, 0, c, -s);
    SetRow(p.aModelMatrix, 2, 0, s, c);
}

// Banked about the model's y axis, rising to about 45 degrees half way through the turn.
void BankModel(PathFlyer& p) {
    const int32_t t = p.nTurnProgress;
    // Half way, t = 512 gives 45 degrees, a share of 45 x 1441 = 64845 and a bank of 506 units.
    // The product needs 64 bits, as 512 x (90 << 16) is already above 2^31.
    int32_t degrees = static_cast<int32_t>(int64_t{t} * (90 << 16) / 1024); // 16.16
    if (t > 512) degrees = (90 << 16) - degrees;
    int32_t share = MulFixed(degrees, kBankShare);
    if (share > FIXED_ONE) share = FIXED_ONE;
    const int32_t bank = static_cast<int32_t>((int64_t{share} * kBankMost) >> 16);
    int32_t turn[16];
    // On the step that ends a turn the angle is 0 or just below, so the kept rows are written back
    // unturned and the bank is gone.
    if (bank > 1) MakeAxisRotation(turn, kUp, bank);
    for (int32_t r = 0; r < 3; ++r) {
        int32_t row[3];
        // Each step starts from the rows kept when the turn began, not from the last step's
        // result, so rounding doesn't build up.
        Copy3(row, p.avBaseRow[r]);
        if (bank > 1) {
            RotateVectorFixed(row, row, turn);
            NormaliseFixed(row, row);
        }
        SetRow(p.aModelMatrix, r, row[0], row[1], row[2]);
    }
}

void KeepBaseRows(PathFlyer& p) {
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k) p.avBaseRow[r][k] = p.aModelMatrix[4 * r + k];
}

// The group faces along the direction: row 1 its reverse, row 0 beside it.
void FaceGroup(PathFlyer& p, const int32_t* direction) {
    // Row 1 has to be written first, since row 0 is built from it.
    SetRow(p.aGroupMatrix, 1, -direction[0], -direction[1], -direction[2]);
    SetRow(p.aGroupMatrix, 0, p.aGroupMatrix[6], 0, -p.aGroupMatrix[4]);
}

void SetGroupPosition(PathFlyer& p, const int32_t* position) {
    SetPositionRow(p.aGroupMatrix, position);
}

const int32_t* GroupPosition(const PathFlyer& p) {
    return &p.aGroupMatrix[12];
}

void Negate(int32_t* out, const int32_t* v) {
    for (int32_t k = 0; k < 3; ++k) out[k] = -v[k];
}

void StartTurn(PathFlyer& p, const int32_t* radial) {
    p.nTurnProgress = 0;
    Copy3(p.vRadial, radial);
    int32_t centre[3];
    // The radial points outward, from the turn's centre to the group, so the centre lies one
    // radius back along it.
    AddScaled(centre, GroupPosition(p), p.vRadial, -p.Route.nRadius);
    Copy3(p.vTurnCentre, centre);
    p.nState = PATH_TURN;
}

void Climb(PathFlyer& p) {
    if (p.nRest > 0) {
        --p.nRest;
        return;
    }
    // The speed grows by 327 a tick and is held at the cruise speed, which it reaches after 81
    // ticks.
    p.nSpeed = std::min(p.nSpeed + kClimbAcceleration, kCruiseSpeed);
    for (int32_t k = 0; k < 3; ++k) p.vVelocity[k] = MulFixed(p.Route.vClimb[k], p.nSpeed);
    p.nDistance = WrapAdd(p.nDistance, p.nSpeed);
    if (p.nDistance > p.Route.nClimbLength) {
        SetGroupPosition(p, p.Route.avPoint[1]);
        p.nLeg = 1;
        int32_t radial[3];
        Negate(radial, p.Route.vSide);
        StartTurn(p, radial);
        // The first turn banks from the rows of the climb, as the others from those of their leg.
        PitchModel(p);
        KeepBaseRows(p);
        return;
    }
    int32_t at[3];
    AddScaled(at, GroupPosition(p), p.vVelocity, FIXED_ONE);
    SetGroupPosition(p, at);
    PitchModel(p);
}

// Odd legs are turns and even ones straights: the turns on legs 1, 3, 5 and 7 lead to the headings
// S, -D, -S and D, the last one into the approach.
void Turn(PathFlyer& p) {
    p.nTurnProgress = static_cast<int16_t>(static_cast<uint16_t>(p.nTurnProgress) +
                                           static_cast<uint16_t>(p.Route.nTurnRate));
    // 1024 units are a quarter turn; at a rate of 3 a tick that takes 342 ticks.
    if (p.nTurnProgress < 1024) {
        RotateVectorFixed(p.vRadial, p.vRadial, p.aTurnMatrix);
        // Normalised on each step, or rounding in the repeated rotation would slowly change the
        // turn's radius.
        NormaliseFixed(p.vRadial, p.vRadial);
        int32_t at[3];
        AddScaled(at, p.vTurnCentre, p.vRadial, p.Route.nRadius);
        SetGroupPosition(p, at);
        SetRow(p.aGroupMatrix, 0, p.vRadial[0], p.vRadial[1], p.vRadial[2]);
        SetRow(p.aGroupMatrix, 1, -p.vRadial[2], 0, p.vRadial[0]);
    } else {
        const int32_t leg = p.nLeg;
        p.nLeg = leg + 1;
        SetGroupPosition(p, p.Route.avPoint[leg + 1 <= 8 ? leg + 1 : 8]);
        int32_t direction[3];
        if (leg == 1)
            Copy3(direction, p.Route.vSide);
        else if (leg == 3)
            Negate(direction, p.Route.vDirection);
        else if (leg == 5)
            Negate(direction, p.Route.vSide);
        else
            Copy3(direction, p.Route.vDirection);
        p.nDistance = 0;
        for (int32_t k = 0; k < 3; ++k) p.vVelocity[k] = MulFixed(direction[k], p.nSpeed);
        FaceGroup(p, direction);
        p.nState = leg == 7 ? PATH_APPROACH : PATH_LEG;
    }
    BankModel(p);
}

void FlyLeg(PathFlyer& p) {
    const int32_t legIndex = (p.nLeg - 2) / 2; // legs 2, 4 and 6
    const int32_t length = p.Route.anLeg[legIndex >= 0 && legIndex < 3 ? legIndex : 0];
    p.nDistance = WrapAdd(p.nDistance, p.nSpeed);
    if (p.nDistance <= length) {
        int32_t at[3];
        AddScaled(at, GroupPosition(p), p.vVelocity, FIXED_ONE);
        SetGroupPosition(p, at);
        return;
    }
    const int32_t leg = p.nLeg;
    p.nLeg = leg + 1;
    SetGroupPosition(p, p.Route.avPoint[leg + 1 <= 8 ? leg + 1 : 8]);
    int32_t radial[3];
    // The radial points away from the next heading: after leg 2 the flyer turns towards -D, so the
    // centre lies on that side and the radial is D.
    if (leg == 2)
        Copy3(radial, p.Route.vDirection);
    else if (leg == 4)
        Copy3(radial, p.Route.vSide);
    else
        Negate(radial, p.Route.vDirection);
    StartTurn(p, radial);
    KeepBaseRows(p);
}

void Approach(PathFlyer& p) {
    p.nSpeed = WrapAdd(p.nSpeed, p.Route.nDeceleration);
    for (int32_t k = 0; k < 3; ++k) p.vVelocity[k] = MulFixed(p.Route.vDirection[k], p.nSpeed);
    p.nDistance = WrapAdd(p.nDistance, p.nSpeed);
    // Whichever limit comes first ends the braking. On circuit 1 the deceleration is truncated to
    // -24, a little too weak, so the 210 units are used up before the speed reaches 0.
    if (p.nSpeed > 0 && p.nDistance < p.Route.nApproach) {
        int32_t at[3];
        AddScaled(at, GroupPosition(p), p.vVelocity, FIXED_ONE);
        SetGroupPosition(p, at);
    } else {
        // Only x and z are set to the pad's; the height stays as it is for the descent to take
        // down.
        const int32_t at[3] = {p.Route.avPoint[0][0], GroupPosition(p)[1], p.Route.avPoint[0][2]};
        SetGroupPosition(p, at);
        p.nSpeed = 0;
        p.nLeg = 0;
        p.nDistance = 0;
        SetIdentityRows(p.aModelMatrix);
        p.nState = PATH_HOVER;
        p.nRest = kFlyerRestTicks;
    }
    PitchModel(p);
}

void HoverAndDescend(PathFlyer& p) {
    if (p.nRest > 0) {
        --p.nRest;
        return;
    }
    const int32_t half = p.Route.nClimbHeight / 2;
    const int32_t pastHalf = p.nDistance >= half;
    // The speed rises over the first half of the drop and falls by the same step over the second,
    // so it is near 0 at the pad.
    p.nSpeed = pastHalf ? p.nSpeed - p.Route.nDescentStep : p.nSpeed + p.Route.nDescentStep;
    int32_t at[3];
    Copy3(at, GroupPosition(p));
    at[1] = WrapAdd(at[1], -p.nSpeed);
    SetGroupPosition(p, at);
    p.nDistance = WrapAdd(p.nDistance, p.nSpeed);
    // The speed can run out just short of the pad; without the second test it would turn negative
    // and carry the flyer back up.
    if (p.nDistance >= p.Route.nClimbHeight || (pastHalf && p.nSpeed <= 0)) {
        SetGroupPosition(p, p.Route.avPoint[0]);
        p.nSpeed = 0;
        p.nDistance = 0;
        p.nState = PATH_CLIMB;
        p.nRest = kFlyerRestTicks;
    }
}

} // namespace

void ResetFlyers() {
    sFlyers = FlyerState{};
}

void LoadFlyers(const char*) {
    sFlyers.flyers = FlyerList{};
    const int32_t circuit = Circuit();
    const bool reads =
        circuit == 0 || circuit == 1 || circuit == 2 || circuit == 5 || circuit == 6 || circuit == 8;
    // These circuits fly only in dry weather; circuits 0 and 5 keep their flyers in rain and snow
    // too.
    const bool grounded = circuit == 1 || circuit == 2 || circuit == 6 || circuit == 8;
    if (!reads || (grounded && WetOrSnowy())) {
        SkipPackEntry();
        return;
    }
    void* item = NextRacePackItem(GetHorizonPackName(circuit));
    SelectTexturePalette(kFlyerPalette);
    SceneNode* model = AddFarObjectModel(static_cast<uint8_t*>(item), GetPackEntrySize());
    if (!model) return;
    for (SceneNode* child = model->pChild; child; child = child->pNext) {
        if (PassedOver(child)) continue;
        if (sFlyers.flyers.nCount >= kFlyerSlots) break;
        FlyerRecord& f = sFlyers.flyers.aFlyer[size_t(sFlyers.flyers.nCount++)];
        child->nId = kFlyerNodeId;
        MakePosable(child);
        f.pNode = child;
        TakeNodeMatrix(f.aMatrix, child);
    }
    // These circuits have no path flyer, so the airborne camera hangs on the first fly-past. Where
    // there is a path flyer, LoadPathFlyer supplies the camera, and no circuit gets it from both.
    if (sFlyers.flyers.nCount > 0 && (circuit == 0 || circuit == 2 || circuit == 5 || circuit == 6))
        MakeAirborneCamera(sFlyers.flyers.aFlyer[0].pNode);
}

void SetFlyerRoutes() {
    const int32_t circuit = Circuit();
    if (circuit < 0) {
        sFlyers.flyers.nCount = 0;
        return;
    }
    const CircuitRoutes& routes = kCircuitRoutes[circuit];
    // A flyer the circuit gives no route would stand wherever its model put it.
    while (sFlyers.flyers.nCount > routes.nCount) RemoveFlyer(sFlyers.flyers.nCount - 1);
    for (int32_t i = 0; i < sFlyers.flyers.nCount; ++i) {
        FlyerRecord& f = sFlyers.flyers.aFlyer[size_t(i)];
        const FlyerRoute& r = routes.aRoute[i];
        Copy3(f.vStart, r.vStart);
        Copy3(f.vEnd, r.vEnd);
        Copy3(f.vVelocity, r.vVelocity);
        f.nLength = r.nLength;
        f.nSpeed = r.nSpeed;
        f.nMode = r.nMode;
        f.nSpinRate = r.nSpinRate;
        f.bLightsA = r.bLightsA; // set B is switched on by no route
        f.nState = 0;
        f.nDistance = 0;
        Copy3(f.vPosition, f.vStart);
        if (f.nMode == 1) {
            // The climb or fall is left out of the heading, so the model stays level however steep
            // its route.
            int32_t heading[3] = {f.vVelocity[0], 0, f.vVelocity[2]};
            NormaliseFixed(heading, heading);
            const int32_t hx = heading[0], hz = heading[2];
            SetRow(f.aMatrix, 0, -hz, 0, hx);
            SetRow(f.aMatrix, 1, -hx, 0, -hz);
            SetRow(f.aMatrix, 2, 0, -FIXED_ONE, 0);
            f.nLitIndex = 0;
            f.nLightStep = 0;
            if (f.bLightsA) TakeLights(f.pNode, 0, f.LightsA.apNode, f.LightsA.abyLit);
            if (f.bLightsB)
                TakeLights(f.pNode, f.bLightsA ? kFlyerLights : 0, f.LightsB.apNode, f.LightsB.abyLit);
        } else {
            f.nSpinAngle = 0;
            SetRow(f.aMatrix, 0, 0, 0, FIXED_ONE);
            SetRow(f.aMatrix, 1, -FIXED_ONE, 0, 0);
            SetRow(f.aMatrix, 2, 0, -FIXED_ONE, 0);
        }
        SetPositionRow(f.aMatrix, f.vPosition);
    }
}

void UpdateFlyers() {
    for (int32_t i = 0; i < sFlyers.flyers.nCount;)
        if (StepFlyer(i)) ++i; // a removed flyer's place is taken by the next, updated in this tick
}

void LoadPathFlyer(const char*) {
    sFlyers.path = PathFlyer{};
    const int32_t circuit = Circuit();
    if (circuit < 0 || !kPathCircuits[circuit].bUsed || WetOrSnowy()) {
        SkipPackEntry();
        return;
    }
    void* item = NextRacePackItem(GetHorizonPackName(circuit));
    // Two nodes share the motion: the group carries position and heading, the model under it pitch
    // and bank.
    SceneNode* group = AddFarObjectModel(nullptr, 0);
    if (!group) return;
    SceneNode* model = ConvertModel(static_cast<uint8_t*>(item), GetPackEntrySize(), group, 1);
    // A model the converter refused leaves the circuit without its path flyer.
    if (!model) return;
    model->nId = kFlyerNodeId;
    MakePosable(group);
    MakePosable(model);
    sFlyers.path.pGroup = group;
    sFlyers.path.pModel = model;
    TakeNodeMatrix(sFlyers.path.aGroupMatrix, group);
    TakeNodeMatrix(sFlyers.path.aModelMatrix, model);
    // The rotation is reset, but the model's own offset, taken just above, is kept.
    SetIdentityRows(sFlyers.path.aModelMatrix);
    // Set only now, so a refused group or model leaves the flyer inactive and the route and update
    // calls return at once.
    sFlyers.path.bActive = 1;
    MakeAirborneCamera(group);
}

void SetPathFlyerRoute() {
    const int32_t circuit = Circuit();
    if (!sFlyers.path.bActive || circuit < 0 || !kPathCircuits[circuit].bUsed) return;
    const PathCircuit& c = kPathCircuits[circuit];
    PathFlyerRoute& r = sFlyers.path.Route;
    Copy3(r.vDirection, c.vDirection);
    Copy3(r.vSide, c.vSide);
    Copy3(r.vClimb, c.vClimb);
    r.nRadius = c.nRadius;
    r.nClimbLength = c.nClimbLength;
    for (int32_t i = 0; i < 3; ++i) r.anLeg[i] = c.anLeg[i];
    r.nApproach = c.nApproach;
    r.nClimbHeight = c.nClimbHeight;

    // The rounded rectangle: each turn ends a radius along the next direction from its centre.
    const int32_t* d = r.vDirection;
    const int32_t* s = r.vSide;
    int32_t(&p)[9][3] = r.avPoint;
    Copy3(p[0], c.vPad);
    AddScaled(p[1], c.vPad, d, c.nClimbDistance);
    // Set before the points below, which take their height from p[1] because D and S are level.
    p[1][1] = c.nCruise;
    int32_t centre[3];
    // On circuit 1, p[1] is (-242, 75, -305), the centre (-242, 75, -225) and p[2] (-322, 75,
    // -225). The last point, p[8], comes to (287, 75, -305), from where the approach of 210 along
    // -x leads back over the pad at x = 77.
    AddScaled(centre, p[1], s, r.nRadius);
    AddScaled(p[2], centre, d, r.nRadius);
    AddScaled(p[3], p[2], s, r.anLeg[0]);
    AddScaled(centre, p[3], d, -r.nRadius);
    AddScaled(p[4], centre, s, r.nRadius);
    AddScaled(p[5], p[4], d, -r.anLeg[1]);
    AddScaled(centre, p[5], s, -r.nRadius);
    AddScaled(p[6], centre, d, -r.nRadius);
    AddScaled(p[7], p[6], s, -r.anLeg[2]);
    AddScaled(centre, p[7], d, r.nRadius);
    AddScaled(p[8], centre, s, -r.nRadius);

    const int32_t circumference = MulFixed(2 * kPiFixed, r.nRadius);
    // The angle units per tick that keep cruise speed along the arc, cut to a whole number: radius
    // 80 gives 3.26, so 3. A radius above about 260 would give 0 and a turn that never ends.
    r.nTurnRate = DivFixed(4096 * kCruiseSpeed, circumference) >> 16;
    MakeAxisRotation(sFlyers.path.aTurnMatrix, kUp, r.nTurnRate);
    // Braking by the speed squared over twice the distance: for 210 units, 687194767 / 27525120
    // gives 24 a tick.
    r.nDeceleration = -static_cast<int32_t>(kApproachStopShare / (int64_t{2} * r.nApproach));
    r.nDescentStep = kDescentShare / r.nClimbHeight;

    sFlyers.path.nTurnProgress = 0;
    sFlyers.path.nSpeed = 0;
    sFlyers.path.nDistance = 0;
    sFlyers.path.nLeg = 0;
    sFlyers.path.nState = PATH_CLIMB;
    sFlyers.path.nRest = kFlyerRestTicks;
    int32_t across[3] = {-d[2], 0, d[0]};
    NormaliseFixed(across, across);
    // The same layout FaceGroup keeps up later: row 1 opposite the heading and row 0 beside it,
    // with row 2 straight down.
    SetRow(sFlyers.path.aGroupMatrix, 0, across[0], across[1], across[2]);
    SetRow(sFlyers.path.aGroupMatrix, 1, -d[0], -d[1], -d[2]);
    SetRow(sFlyers.path.aGroupMatrix, 2, 0, -FIXED_ONE, 0);
    SetGroupPosition(sFlyers.path, p[0]);
    sFlyers.path.nLitIndex = 0;
    sFlyers.path.nLightStep = 0;
    TakeLights(sFlyers.path.pModel, 0, sFlyers.path.apLight, sFlyers.path.abyLit);
}

void UpdatePathFlyer() {
    PathFlyer& p = sFlyers.path;
    if (!p.bActive) return;
    StepLights(p.abyLit, &p.nLitIndex, &p.nLightStep);
    // One state is run per tick: the climb, then turns and legs alternating, the approach, the
    // hover with its descent, and the climb again.
    switch (p.nState) {
    case PATH_CLIMB:
        Climb(p);
        break;
    case PATH_TURN:
        Turn(p);
        break;
    case PATH_LEG:
        FlyLeg(p);
        break;
    case PATH_HOVER:
        HoverAndDescend(p);
        break;
    case PATH_APPROACH:
        Approach(p);
        break;
    default:
        break;
    }
}

int32_t IsPathFlyerActive() {
    return sFlyers.path.bActive;
}

const FlyerList& GetFlyers() {
    return sFlyers.flyers;
}

const PathFlyer& GetPathFlyer() {
    return sFlyers.path;
}

void SetFlyers(const FlyerList& flyers) {
    sFlyers.flyers = flyers;
}

void SetPathFlyer(const PathFlyer& path) {
    sFlyers.path = path;
}

void DrawFlyerRoutes() {
    const uint8_t colour[4] = {255, 255, 0, 255};
    for (int32_t i = 0; i < sFlyers.flyers.nCount; ++i) {
        const FlyerRecord& f = sFlyers.flyers.aFlyer[size_t(i)];
        QueueLine3D(f.vStart, f.vEnd, colour, nullptr);
    }
}

void DrawPathFlyerAxes() {
    if (!sFlyers.path.bActive) return;
    static const uint8_t kColours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    const int32_t* at = GroupPosition(sFlyers.path);
    // Red, green and blue show rows 0, 1 and 2, each 10 units long; green points backwards, since
    // row 1 is the reverse of the heading.
    for (int32_t r = 0; r < 3; ++r) {
        int32_t end[3];
        AddScaled(end, at, &sFlyers.path.aGroupMatrix[4 * r], 10 * FIXED_ONE);
        QueueLine3D(at, end, kColours[r], nullptr);
    }
}
