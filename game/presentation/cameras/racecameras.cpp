/*
 * Builds, moves and aims the race's cameras in 16.16 fixed point, turning to floats where scene
 * nodes are written. BuildCameraRigs hangs five views for each local player on two roots of its
 * own and on the car. FollowCarHeading then works out a root's yaw and PlaceCameraRoot writes it
 * with the car's position; likewise StepInCarCamera works out poses that ApplyInCarCameraPoses
 * writes. Trackside cameras come from LoadTvCameras and are picked by NearestTvCamera. All of it
 * shares sCameras, whose race half ResetRaceCameras clears.
 */
#include "game/presentation/cameras/racecameras.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/overlays.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/race/car/carload.h"
#include "game/race/car/viewhooks.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/presentation/cameras/testing.h"
#include "platform/bytes.h"

namespace {

// The cameras' records by lifetime, read through the views the header exports.
struct CameraModule {
    CameraState race;    // ResetRaceCameras clears it
    CameraChoice choice; // outlives the reset
};
CameraModule sCameras;

} // namespace

// Other files read the state through these const references; a change has to go through a function
// of this file.
constinit const CameraState& gCameras = sCameras.race;
constinit const CameraChoice& gCameraChoice = sCameras.choice;

namespace {

constexpr int32_t kNearDistance = 0x4000; // 0.25
constexpr int32_t kChaseHeight = 0x1800F; // 1.5
// Angles count 4096 to a full turn, so 22 is about 1.9 degrees, and the 284 below about 25.
constexpr int32_t kRollingStartTurn = 22; // the most a root turns in a tick while the cars roll to the line
constexpr int32_t kRollingStartWide = 284;
constexpr int32_t kCloseUpDistance = 15 << 16;
constexpr int32_t kCloseUpClearance = 3 << 16;
constexpr int32_t kCars = 10;

// Forward offsets of the bonnet and rear cameras by the chosen car.
constexpr int32_t kBonnetForward[kCars] = {0x4CCC, 0x51EB, 0x547A, 0x4CCC, 0x5999,
                                           0x4CCC, 0x6666, 0x51EB, 0x4CCC, 0xF333};
// Negative forward offsets lie behind the car's origin: -0x13333 is 1.2 behind.
constexpr int32_t kRearForward[kCars] = {-0x13333, -0x11999, -0x10000, -0x10000, -0x14CCC,
                                         -0x10000, -0x10000, -0x13333, -0xCCCC,  -0xB333};
// Circuit headings of the rolling start, degrees.
constexpr int32_t kRollingStartHeadings[kCars] = {105, 350, -150, 0, 0, 0, 180, -45, 0, 0};

// The head camera's rest rows and the look into turns.
constexpr int32_t kRestRows[3][3] = {{0, 0, -FIXED_ONE}, {0, FIXED_ONE, 0}, {FIXED_ONE, 0, 0}};
constexpr int32_t kUpBlendNear = 0x1999;      // 0.1
constexpr int32_t kUpBlendSpread = 0xCCCC;    // 0.8
constexpr int32_t kUpBlendStart = 0x428F;     // about 0.26
constexpr int32_t kUpFollowLimit = 0x41;      // about 0.001
constexpr int32_t kSwayPushForward = 0x191EB; // 1.57
constexpr int32_t kSwayPushSide = 0x9999;     // 0.6
constexpr int32_t kSwayQuiet = 0x28F;         // 0.01
constexpr int32_t kSwayDecay = 0x1CA;
constexpr int32_t kSwayGain = 0x1999; // 0.1
constexpr int32_t kSwayLimit = 0x1999;
constexpr int32_t kNeckHalf = 0x8000; // the neck's length, 0.5
constexpr int32_t kLookRateMin = 0xCCC;
constexpr int32_t kLookRateScale = 0x50000;
constexpr int32_t kRadiansToAngle = 651;
constexpr int32_t kLookStep = 3;

// Held to 1-kLocalPlayers, so that loops over the players stay inside the per-player arrays
// whatever the game info holds.
int32_t LocalPlayers() {
    int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

// Gives -1 for a bad row or a car outside the records; callers test for it before they index
// gCarBody.
int32_t PlayerCar(int32_t row) {
    if (row < 0 || row >= kPlayerCarRows) return -1;
    const int32_t car = gRace.playerCar[row];
    return car >= 0 && car < kRaceCarRows ? car : -1;
}

int32_t Dot(const int32_t* a, const int32_t* b) {
    return static_cast<int32_t>((int64_t{a[0]} * b[0] + int64_t{a[1]} * b[1] + int64_t{a[2]} * b[2]) >> 16);
}
// The results wait in locals until all three are known, so out may be the same array as a or b.
void Cross(int32_t* out, const int32_t* a, const int32_t* b) {
    const int32_t x = MulFixed(a[1], b[2]) - MulFixed(a[2], b[1]);
    const int32_t y = MulFixed(a[2], b[0]) - MulFixed(a[0], b[2]);
    const int32_t z = MulFixed(a[0], b[1]) - MulFixed(a[1], b[0]);
    out[0] = x, out[1] = y, out[2] = z;
}
// The sum is held to UINT32_MAX because FixedSqrt takes 32 bits; a larger sum would wrap to a
// small length.
int32_t Length(const int32_t* v) {
    const int64_t s = int64_t{MulFixed(v[0], v[0])} + MulFixed(v[1], v[1]) + MulFixed(v[2], v[2]);
    return FixedSqrt(static_cast<uint32_t>(s > UINT32_MAX ? UINT32_MAX : s));
}
void Copy3(int32_t* out, const int32_t* v) {
    for (int k = 0; k < 3; ++k) out[k] = v[k];
}

// Sets only the three axes: the fourth column and the translation in elements 12-14 keep their
// values.
void WriteRows(SceneNode* node, const int32_t (*rows)[3]) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) node->LocalMatrix[4 * r + k] = static_cast<float>(rows[r][k]) / 65536.0f;
}

// Marks the node, its ancestors up to the top, and below it the first child of each level. A null
// node is accepted.
void MarkChain(SceneNode* node) {
    for (SceneNode* n = node; n; n = n->pParent) n->bDirty = 1;
    if (node)
        for (SceneNode* n = node->pChild; n; n = n->pChild) n->bDirty = 1;
}

void ApplyRootAngles(int32_t row) {
    if (sCameras.race.root[row]) SetNodeOrientation(sCameras.race.root[row], sCameras.race.rootAngles[row]);
}

// Without translation the node keeps its position. The head root needs that: PlaceCameraRoot puts
// it at the car, and the head pose holds a rotation only.
void PoseToNode(SceneNode* node, const int32_t* pose, int32_t withTranslation) {
    if (!node) return;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            node->LocalMatrix[4 * r + k] = static_cast<float>(pose[4 * r + k]) / 65536.0f;
    if (withTranslation)
        for (int k = 0; k < 3; ++k) node->LocalMatrix[12 + k] = static_cast<float>(pose[12 + k]) / 65536.0f;
    MarkChain(node);
}

void CameraRowsIntoPose(InCarCameraState& s) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) s.aCameraPose[4 * r + k] = s.avRow[r][k];
}

void RestRows(InCarCameraState& s) {
    for (int r = 0; r < 3; ++r) Copy3(s.avRow[r], kRestRows[r]);
}

// About 5.4 behind the car for one player, 5.2 with split layout 0 and 6.92 with the other layout.
int32_t ChaseForward(int32_t players, int32_t split) {
    return players == 1 ? -0x5668E : split == 0 ? -0x5335C : -0x6EB76;
}

void SetRigProjection(int32_t players) {
    const GameInfo& info = *gpGameInfo;
    const int16_t view = sCameras.choice.playerView[0];
    int32_t scale = 0;
    if (players == 1)
        scale = view == VIEW_CHASE || view == VIEW_HIGH_CHASE ? 0xA3D7 : 0xB333;
    else
        scale = info.nSplitLayout == 0 ? 0x10000 : 0x1383A;
    sCameras.race.projectionScale = scale;
    SetProjection(scale, kNearDistance, 0, GetRaceDetailLimits().nFarDistance, info.bMirrorView,
                  info.bUpsideDownView);
    // Layout 0 halves the second factor and the other layout the first, to suit half a screen.
    if (players == 2 && info.nSplitLayout == 0)
        ScaleProjection(0x10000, 0x8000);
    else if (players == 2)
        ScaleProjection(0x8000, 0x10000);
    else
        ScaleProjection(0x10000, 0x10000);
}

// The chase views hang on a root that takes the car's position but turns at its own pace; the
// bonnet and rear views hang on the car's own node and move with it rigidly. The body's root node
// is preferred, with the car loader's node as the fallback.
void BuildRig(int32_t i, int32_t players) {
    const GameInfo& info = *gpGameInfo;
    const int32_t split = info.nSplitLayout;
    const int32_t car = PlayerCar(i);
    const CarBody* body = car >= 0 ? &gCarBody[car] : nullptr;
    SceneNode* carRoot = body && body->pRootNode ? body->pRootNode
                         : car >= 0              ? gCarLoader.carNodes[car].pRoot
                                                 : nullptr;
    int32_t chosen = info.aCarChoice[i].nCar;
    if (chosen < 0 || chosen >= kCars) chosen = 0;
    SceneNode* sceneRoot = GetRaceSceneRoot();
    sCameras.race.root[i] = CreateNode(sceneRoot);
    sCameras.race.headRoot[i] = CreateNode(sceneRoot);
    // With either root lacking, this player gets no views and the earlier view choice stays.
    if (!sCameras.race.root[i] || !sCameras.race.headRoot[i]) return;

    const int32_t type = body && body->nCarType >= 0 && body->nCarType < kCars ? body->nCarType : 0;
    // The eye sits 0.4 to one side by the car type's drive side, so SetDriveSide has to come
    // before the rigs are built.
    const int32_t inCar[3] = {0, 0x6666, sCameras.choice.driveSide[type] ? 0x6666 : -0x6666};
    // The quarter turn of 1024 faces the camera along the car's forward axis, which is x in these
    // offsets; the rear view uses -1024 to face the other way.
    const int16_t ahead[3] = {0, 1024, 0};
    SceneNode* head = CreateCameraNode(inCar, ahead, nullptr, sCameras.race.headRoot[i]);
    sCameras.race.rig[i][VIEW_IN_CAR] = head;
    if (head) InitInCarCamera(head, sCameras.race.headRoot[i], i);

    const int32_t chase[3] = {ChaseForward(players, split), kChaseHeight, 0};
    const int16_t chaseAngles[3] = {110, 1024, 0};
    sCameras.race.rig[i][VIEW_CHASE] = CreateCameraNode(chase, chaseAngles, nullptr, sCameras.race.root[i]);

    // The overhead view stands straight above the car, 25 up in a demo race and 40 with the cheat;
    // when both hold, the demo height wins. Its tilt of 989 is about 87 degrees.
    const int32_t overhead = info.abCheat[0] || gRace.raceData.bDemoRace;
    int32_t high[3] = {-0x70000, 0x20000, 0};
    int16_t highAngles[3] = {56, 1024, 0};
    if (overhead) {
        high[0] = 0, high[2] = 0;
        high[1] = gRace.raceData.bDemoRace ? 25 << 16 : 40 << 16;
        highAngles[0] = 989, highAngles[1] = -989;
    } else if (players > 1) {
        high[0] = split == 0 ? -0x6CCCC : -0x79999;
        high[1] = split == 0 ? 0x21999 : 0x1A8F5;
        highAngles[0] = 110;
    }
    sCameras.race.rig[i][VIEW_HIGH_CHASE] =
        CreateCameraNode(high, highAngles, nullptr, sCameras.race.root[i]);

    int32_t bonnet[3] = {kBonnetForward[chosen], 0xB333, 0};
    int16_t bonnetAngles[3] = {0, 1024, 0};
    // The split-screen places replace the table's value: cars 8 and 9 have their own and the
    // others share one.
    if (players > 1 && split == 0) {
        bonnet[0] = chosen == 8 ? 0x6666 : chosen == 9 ? 0x10000 : 0xDBDA;
        bonnet[1] = chosen == 8 ? 0xD999 : chosen == 9 ? 0xE666 : 0xB340;
        bonnetAngles[0] = 110;
    } else if (players > 1) {
        bonnet[0] = chosen == 8 ? 0x4CCC : chosen == 9 ? 0xF333 : 0xC189;
        bonnet[1] = chosen == 8 ? 0xB333 : chosen == 9 ? 0xB333 : 0x75F6;
        bonnetAngles[0] = 60;
    }
    // Added last, so it shifts whichever place was chosen by 0.2. With one player, car 8 goes from
    // 0x4CCC to 0x7FFF, about 0.5.
    if (info.nDetail <= 1 && chosen == 8) bonnet[0] += 0x3333;
    sCameras.race.rig[i][VIEW_BONNET] = CreateCameraNode(bonnet, bonnetAngles, nullptr, carRoot);

    int32_t rear[3] = {kRearForward[chosen], 0xC000, 0};
    int16_t rearAngles[3] = {0, -1024, 0};
    if (players == 2 && split == 0) {
        rear[0] = -0x129BA, rear[1] = 0xE68D;
        rearAngles[0] = 110;
    }
    sCameras.race.rig[i][VIEW_REAR] = CreateCameraNode(rear, rearAngles, nullptr, carRoot);

    // Building the rigs overwrites the player's view, even though the choice record itself
    // outlives a reset.
    sCameras.choice.playerView[i] = info.abCheat[0] ? VIEW_HIGH_CHASE : VIEW_CHASE;
    MarkChain(sCameras.race.rig[i][sCameras.choice.playerView[i]]);
}

} // namespace

// Does nothing until there is a scene root to hang the nodes on.
void BuildCameraRigs() {
    if (!GetRaceSceneRoot()) return;
    const int32_t players = LocalPlayers();
    for (int32_t i = 0; i < players; i++) BuildRig(i, players);
    SetRigProjection(players);
}

// Returns null when the item is good, or else the fault's text, with count telling how many poses
// were read before it. The header has the node count at +12 and the table's offset at +20. A
// record is its size, four bytes that are skipped, then a matrix of fixed-point numbers, four to a
// row. The out array needs kTvCameraSlots places.
const char* ReadTvCameraItem(const uint8_t* item, uint32_t bytes, TvCameraPose* out, int32_t* count) {
    *count = 0;
    constexpr uint32_t kHeader = 24;
    if (!item || bytes < kHeader) return "TV cameras: the item is shorter than its header";
    uint32_t nodes = LoadU16(item + 12);
    const uint32_t table = LoadU32(item + 20);
    // An item with no nodes is valid, so its table offset is not checked.
    if (nodes == 0) return nullptr;
    if (table < kHeader || table > bytes) return "TV cameras: the node table lies outside the item";
    // Records past the last slot are ignored rather than refused, and are not checked either.
    if (nodes > static_cast<uint32_t>(kTvCameraSlots)) nodes = kTvCameraSlots;
    uint32_t at = table;
    for (uint32_t n = 0; n < nodes; ++n) {
        // Here at never exceeds bytes: the table's offset was checked and each size is held to
        // what remains. So the subtraction cannot wrap below zero.
        if (bytes - at < kTvCameraRecordMin) return "TV cameras: a node record runs past the item";
        const uint32_t size = LoadU32(item + at);
        if (size < kTvCameraRecordMin) return "TV cameras: a node record is too short";
        if (size > bytes - at) return "TV cameras: a node record runs past the item";
        // The last number read ends 68 bytes into the record, so kTvCameraRecordMin must not be
        // smaller than that.
        const uint8_t* m = item + at + 8;
        TvCameraPose& pose = out[n];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) pose.avRow[r][k] = LoadI32(m + 4 * (4 * r + k));
        for (int k = 0; k < 3; ++k) pose.vPosition[k] = LoadI32(m + 4 * (12 + k));
        at += size;
        *count = static_cast<int32_t>(n + 1);
    }
    return nullptr;
}

void LoadTvCameras(const uint8_t* item, uint32_t bytes) {
    TvCameraPose poses[kTvCameraSlots];
    int32_t count = 0;
    if (const char* fault = ReadTvCameraItem(item, bytes, poses, &count)) RefusePackItem(fault);
    SceneNode* root = GetRaceSceneRoot();
    // The old list goes first, so with no scene root or no poses there are no TV cameras. A node
    // that cannot be made ends the loop, which leaves the filled slots without gaps.
    sCameras.race.tv = TvCameras{};
    for (int32_t i = 0; i < count && root; ++i) {
        SceneNode* node = CreateCameraNode(nullptr, nullptr, nullptr, root);
        if (!node) break;
        WriteRows(node, poses[i].avRow);
        SetNodePosition(node, poses[i].vPosition);
        MarkChain(node);
        sCameras.race.tv.apNode[sCameras.race.tv.nCount++] = node;
    }
    sCameras.race.tv.nIndex = 0;
}

// The countdown keeps a choice steady while the cars pass between cameras.
int32_t NearestTvCamera(int32_t car) {
    TvCameraHold& hold = sCameras.race.tvHold;
    // The hold counts calls, not time, and ignores which car is asked about, so all callers share
    // one choice while it lasts.
    if (hold.nCalls > 0) {
        hold.nCalls--;
        return hold.nCamera;
    }
    // With no cameras or a bad car the answer is 0, and it is held like any other. GetTvCameraNode
    // gives null for it when the list is empty.
    int32_t best = 0;
    if (car >= 0 && car < kRaceCarRows) {
        // Distances use whole units on the ground plane, without height. A car at x 100.9 and a
        // camera at 103.2 are 3 apart; with 4 along z the square is 25. On a tie the lower index
        // stays.
        const int32_t cx = gCarBody[car].vPosition[0] >> 16, cz = gCarBody[car].vPosition[2] >> 16;
        int64_t nearest = INT64_MAX;
        for (int32_t i = 0; i < sCameras.race.tv.nCount && i < kTvCameraSlots; ++i) {
            const SceneNode* node = sCameras.race.tv.apNode[i];
            if (!node) continue;
            const int64_t dx = (FloatToFixed(node->LocalMatrix[12]) >> 16) - cx;
            const int64_t dz = (FloatToFixed(node->LocalMatrix[14]) >> 16) - cz;
            const int64_t d = dx * dx + dz * dz;
            if (d < nearest) nearest = d, best = i;
        }
    }
    hold.nCamera = best;
    hold.nCalls = kTvCameraHoldCalls;
    return best;
}

// Ends the hold, so the next NearestTvCamera call searches again.
void ForceTvCameraChoice() {
    sCameras.race.tvHold.nCalls = 0;
}

// Turns the node to look from eye at target. With place set it also moves the node to 15 units
// from the target on the same line, which keeps the aim, and remembers eye for RestoreAimedCamera.
// Eye should therefore be the camera's usual position.
void AimCameraNode(SceneNode* node, const int32_t* eye, const int32_t* target, int32_t place) {
    if (!node || !eye || !target) return;
    const int32_t to[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    int32_t rows[3][3];
    NormaliseVector(rows[2], to);
    // The side axis is level, so the view never rolls. Looking along (0, 0, 1) gives side (1, 0,
    // 0), and their cross product gives up (0, 1, 0).
    const int32_t side[3] = {rows[2][2], 0, -rows[2][0]};
    NormaliseVector(rows[0], side);
    int32_t up[3];
    Cross(up, rows[2], rows[0]);
    NormaliseVector(rows[1], up);
    WriteRows(node, rows);
    int32_t at[3] = {eye[0], eye[1], eye[2]};
    if (place) {
        // There is one save only: the camera moved before must go back first, or its position
        // would be lost when the save is overwritten.
        RestoreAimedCamera(sCameras.race.aimedSave.pNode);
        sCameras.race.aimedSave = AimedCameraSave{node, {eye[0], eye[1], eye[2]}, 1};
        const int32_t back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
        int32_t unit[3];
        NormaliseVector(unit, back);
        for (int k = 0; k < 3; ++k) at[k] = target[k] + MulFixed(kCloseUpDistance, unit[k]);
        int32_t normal[3];
        uint16_t code = 0, cache = 0;
        const int32_t ground = SurfaceHeightAt(at, normal, &code, &cache);
        // Keeps the close-up at least 3 above the ground: with ground at 4, a height of 5 becomes
        // 7.
        if (at[1] < ground + kCloseUpClearance) at[1] = ground + kCloseUpClearance;
    }
    SetNodePosition(node, at);
    MarkChain(node);
}

// The argument is not used; the saved node is the one put back. Clearing bValid makes a second
// call do nothing.
void RestoreAimedCamera(SceneNode*) {
    AimedCameraSave& save = sCameras.race.aimedSave;
    if (!save.bValid) return;
    if (save.pNode) {
        SetNodePosition(save.pNode, save.vPosition);
        MarkChain(save.pNode);
    }
    save.bValid = 0;
}

// Drops the save without touching the node, so it can be called when the node is already gone.
void ForgetAimedCamera() {
    sCameras.race.aimedSave = AimedCameraSave{};
}

// The table gives the angle of the smaller component over the larger; the larger one tells from
// which axis it is measured. Its index reaches 512 at |x| = |z|, one past the table: held to 511.
int32_t CarHeadingAngle(const CarBody& body) {
    // The result is 0 along +x, 1024 along +z, 2048 along -x and -1024 along -z.
    const int32_t x = body.vForward[0], z = body.vForward[2];
    int32_t angle = 0;
    if (z == 0) {
        angle = 0;
    } else if (x == 0) {
        angle = 1024;
    } else {
        // Widened to 64 bits so that neither negating the lowest value nor the shift by 16 can
        // overflow. For x 1.0 and z 0.5 the ratio is 32768, which gives index 256.
        const int64_t ax = x < 0 ? -int64_t{x} : x, az = z < 0 ? -int64_t{z} : z;
        const int64_t small = ax < az ? ax : az, large = ax < az ? az : ax;
        int64_t index = ((small << 16) / large) >> 7;
        if (index > ATAN_TABLE_SIZE - 1) index = ATAN_TABLE_SIZE - 1;
        angle = gAtanTable[static_cast<size_t>(index)];
        // Nearer the z axis the table's angle is measured from z, so it is taken from a quarter
        // turn.
        if (az > ax) angle = 1024 - angle;
    }
    // Unfolds the first quadrant by the signs: an angle of 512 becomes -1536 with both negative,
    // 1536 with only x negative and -512 with only z negative.
    if (x < 0 && z < 0) return angle - 2048;
    if (x < 0) return 2048 - angle;
    if (z < 0) return -angle;
    return angle;
}

// Turns the node at once, where FollowCarHeading only stores the angles.
void SetCameraRootYaw(int32_t row, int16_t yaw) {
    if (row < 0 || row >= kLocalPlayers) return;
    sCameras.race.rootAngles[row][0] = 0;
    sCameras.race.rootAngles[row][1] = yaw;
    sCameras.race.rootAngles[row][2] = 0;
    ApplyRootAngles(row);
}

// The sum may wrap in 16 bits without harm, because 65536 is a whole number of 4096-unit turns.
void TurnCameraRoot(int32_t row, int16_t step) {
    if (row < 0 || row >= kLocalPlayers) return;
    sCameras.race.rootAngles[row][1] = static_cast<int16_t>(sCameras.race.rootAngles[row][1] + step);
    ApplyRootAngles(row);
}

// The root's yaw tends to minus the heading: root yaw y turns its forward axis to (cos y, 0, -sin y).
void FollowCarHeading(int32_t row) {
    // Asked through the race's table: the pause menu hears the race sounds, which hear the cameras.
    if (GetRacePaused() || row < 0 || row >= kLocalPlayers) return;
    const int32_t car = PlayerCar(row);
    if (car < 0) return;
    int16_t* angles = sCameras.race.rootAngles[row];
    // Wraps the error into -2048 to 2047, so the root turns the short way. Heading 2000 and yaw
    // 100 give 2100, which becomes -1996; the step is -249 and the yaw rises to 349.
    const int32_t masked = (CarHeadingAngle(gCarBody[car]) + angles[1]) & 4095;
    const int32_t d = masked >= 2048 ? masked - 4096 : masked;
    // The division drops the fraction, so an error under 8 no longer moves the root; on the
    // rolling start that is under 16.
    int32_t step = d / 8;
    if (gpGameInfo->ChampInfo.nState == ROLL_START)
        step = d > kRollingStartWide    ? kRollingStartTurn
               : d < -kRollingStartWide ? -kRollingStartTurn
                                        : d / 16;
    angles[0] = 0;
    // Only the stored angle changes; the node turns when PlaceCameraRoot or another caller of
    // ApplyRootAngles writes it.
    angles[1] = static_cast<int16_t>(angles[1] - step);
    angles[2] = 0;
}

// With keepAngles set the root keeps its present orientation and only moves. The head root gets a
// position alone, as its rotation comes from the head pose. Without a car both stay where they
// are.
void PlaceCameraRoot(int32_t row, int32_t keepAngles) {
    if (row < 0 || row >= kLocalPlayers || !sCameras.race.root[row]) return;
    if (!keepAngles) ApplyRootAngles(row);
    const int32_t car = PlayerCar(row);
    if (car < 0) return;
    SetNodePosition(sCameras.race.root[row], gCarBody[car].vPosition);
    if (sCameras.race.headRoot[row]) SetNodePosition(sCameras.race.headRoot[row], gCarBody[car].vPosition);
}

// Writes viewport 0 only. The camera takes its translation, which carries the sway, while the head
// takes rotation alone.
void ApplyInCarCameraPoses() {
    InCarCameraState& s = sCameras.race.inCar[0];
    PoseToNode(s.pCamera, s.aCameraPose, 1);
    PoseToNode(s.pHead, s.aHeadPose, 0);
}

// Takes the resting head offset from the camera node's own position, so the node must already be
// placed.
void InitInCarCamera(SceneNode* camera, SceneNode* head, int32_t viewport) {
    if (viewport < 0 || viewport >= kLocalPlayers || !camera) return;
    InCarCameraState& s = sCameras.race.inCar[viewport];
    s = InCarCameraState{};
    s.pCamera = camera;
    s.pHead = head;
    RestRows(s);
    for (int k = 0; k < 3; ++k) {
        // The cast drops the fraction, so half a unit is added away from zero to round to the
        // nearest: 26213.9 gives 26214, not 26213.
        const float v = camera->LocalMatrix[12 + k] * 65536.0f;
        s.vHeadOffset[k] = static_cast<int32_t>(v < 0 ? v - 0.5f : v + 0.5f);
    }
    // Stored as an offset down from the head; BuildHeadTiltMatrix negates it to get a positive
    // length.
    s.vNeck[1] = -kNeckHalf;
    CameraRowsIntoPose(s);
    for (int k = 0; k < 3; ++k) s.aCameraPose[12 + k] = s.vHeadOffset[k];
    for (int r = 0; r < 3; ++r) s.aHeadPose[5 * r] = FIXED_ONE;
    s.aCameraPose[15] = s.aHeadPose[15] = FIXED_ONE;
    WriteRows(camera, kRestRows);
    MarkChain(camera);
    // The state is at rest now, so StepInCarCamera need not reset it before the view is first
    // used.
    s.bReset = 1;
}

// Updates the head while the in-car view is shown. The first call after leaving it puts angles,
// sway and rows back to rest, and bReset spares later calls the work.
void StepInCarCamera(CarBody* body, int32_t viewport, int32_t inCar) {
    if (!body || viewport < 0 || viewport >= kLocalPlayers) return;
    InCarCameraState& s = sCameras.race.inCar[viewport];
    if (inCar) {
        s.bReset = 0;
        UpdateInCarHeadCamera(*body, s);
    } else if (!s.bReset) {
        s.bReset = 1;
        s.nLookAngle = 0;
        s.vSway[0] = s.vSway[1] = s.vSway[2] = 0;
        RestRows(s);
        CameraRowsIntoPose(s);
        // Back to identity, so on the next entry the head's up row starts from (0, 1, 0) and
        // follows the car's from there.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) s.aHeadPose[4 * r + k] = r == k ? FIXED_ONE : 0;
    }
    MarkChain(s.pCamera);
}

// Tilts the head as if it stood on the neck: row 2 is forward, row 1 up, row 0 their cross
// product. A sway of 0.1 forward on the 0.5 neck gives a length of 0.51, up (0.196, 0.981, 0) and
// forward (0.981, -0.196, 0).
void BuildHeadTiltMatrix(InCarCameraState& s) {
    const int32_t sx = s.vSway[0], sz = s.vSway[2];
    int32_t(&row)[3][3] = s.avRow;
    const int32_t neck = -s.vNeck[1];
    if (sx == 0) {
        row[1][0] = 0, row[1][1] = FIXED_ONE, row[1][2] = 0;
        row[2][0] = FIXED_ONE, row[2][1] = 0, row[2][2] = 0;
    } else {
        const int32_t l = FixedSqrt(static_cast<uint32_t>(MulFixed(sx, sx) + MulFixed(neck, neck)));
        row[1][0] = DivFixed(sx, l), row[1][1] = DivFixed(neck, l), row[1][2] = 0;
        row[2][0] = DivFixed(neck, l), row[2][1] = DivFixed(-sx, l), row[2][2] = 0;
    }
    if (sz != 0) {
        const int32_t v[3] = {0, neck, -sz};
        // Taking out the part along forward keeps the new up row perpendicular to it after the
        // sideways tilt.
        const int32_t along = Dot(v, row[2]);
        const int32_t w[3] = {v[0] - MulFixed(along, row[2][0]), v[1] - MulFixed(along, row[2][1]),
                              v[2] - MulFixed(along, row[2][2])};
        NormaliseVector(row[1], w);
        int32_t c[3];
        Cross(c, row[1], row[2]);
        NormaliseVector(row[0], c);
    } else {
        row[0][0] = 0, row[0][1] = 0, row[0][2] = -FIXED_ONE;
    }
    for (int k = 0; k < 3; ++k) s.aCameraPose[12 + k] = s.vHeadOffset[k] + s.vSway[k];
}

namespace {

// The head's up row lags the car's, catching up faster the further it is off; its forward and side
// rows follow from it.
void FollowHeadUp(const CarBody& body, InCarCameraState& s) {
    int32_t headUp[3] = {s.aHeadPose[4], s.aHeadPose[5], s.aHeadPose[6]};
    const int32_t d[3] = {body.vUp[0] - headUp[0], body.vUp[1] - headUp[1], body.vUp[2] - headUp[2]};
    const int32_t n = Length(d);
    // The share of the gap closed per call is 0.1 up to a gap of 0.26, then rises to 0.9 at about
    // 0.76. A gap of 0.51 gives a spread of 0.5 and closes half.
    int32_t k = kUpBlendNear;
    if (n > kUpBlendStart) {
        int32_t spread = 2 * (n - kUpBlendStart);
        if (spread > FIXED_ONE) spread = FIXED_ONE;
        k = kUpBlendNear + MulFixed(kUpBlendSpread, spread);
    }
    int32_t up[3];
    // A tiny gap is closed outright by taking the car's own up row.
    if (n > kUpFollowLimit) {
        const int32_t blended[3] = {headUp[0] + MulFixed(k, d[0]), headUp[1] + MulFixed(k, d[1]),
                                    headUp[2] + MulFixed(k, d[2])};
        NormaliseVector(up, blended);
    } else {
        Copy3(up, body.vUp);
    }
    // The car's side row is made perpendicular to the lagging up row, and forward is built from
    // the two, so the pose stays a pure rotation.
    const int32_t across = Dot(body.vSide, up);
    const int32_t flat[3] = {body.vSide[0] - MulFixed(across, up[0]), body.vSide[1] - MulFixed(across, up[1]),
                             body.vSide[2] - MulFixed(across, up[2])};
    int32_t side[3], forward[3], cross[3];
    NormaliseVector(side, flat);
    Cross(cross, up, side);
    NormaliseVector(forward, cross);
    for (int c = 0; c < 3; ++c) {
        s.aHeadPose[c] = forward[c];
        s.aHeadPose[4 + c] = up[c];
        s.aHeadPose[8 + c] = side[c];
    }
}

// Sway: the head is pushed by the change of velocity and settles back.
void SwayHead(const CarBody& body, InCarCameraState& s) {
    // Previous minus current velocity: braking while driving forward gives a positive forward
    // push, so the head goes forward.
    const int32_t push[3] = {body.vPrevVelocity[0] - body.vVelocity[0],
                             body.vPrevVelocity[1] - body.vVelocity[1],
                             body.vPrevVelocity[2] - body.vVelocity[2]};
    const int32_t a = Dot(push, body.vForward), b = Dot(push, body.vSide);
    const int32_t t[3] = {MulFixed(kSwayPushForward, a), 0, MulFixed(kSwayPushSide, b)};
    const int32_t m = Length(t);
    int32_t* sway = s.vSway;
    // With hardly any push the sway shrinks by a fixed length of about 0.007 a call and is zeroed
    // once shorter than that, so it cannot swing past rest. From the limit of 0.1 this takes about
    // fifteen calls.
    if (m <= kSwayQuiet) {
        const int32_t l = Length(sway);
        if (l > 0) {
            if (l < kSwayDecay) {
                sway[0] = sway[1] = sway[2] = 0;
            } else {
                for (int c = 0; c < 3; ++c)
                    sway[c] += static_cast<int32_t>(int64_t{sway[c]} * kSwayDecay / -int64_t{l});
            }
            BuildHeadTiltMatrix(s);
        }
    } else {
        // The step follows the push's direction with a length of a tenth of its excess over 0.01:
        // a push of 0.785 adds about 0.0775. Dividing by m is sound, as m is above kSwayQuiet
        // here.
        const int32_t gain = MulFixed(kSwayGain, m - kSwayQuiet);
        for (int c = 0; c < 3; ++c) sway[c] += DivFixed(MulFixed(t[c], gain), m);
        const int32_t l = Length(sway);
        // Scales all three parts alike, so the sway is shortened to the limit without changing
        // direction.
        if (l > kSwayLimit)
            for (int c = 0; c < 3; ++c) sway[c] = static_cast<int32_t>(int64_t{sway[c]} * kSwayLimit / l);
        BuildHeadTiltMatrix(s);
    }
}

// The head looks into the turn, by the yaw rate, a step at a time.
void LookIntoTurn(const CarBody& body, InCarCameraState& s) {
    // Yaw rates under about 0.05 count as straight ahead. A rate of 0.1 becomes 0.5 radians, or
    // 325 units (about 29 degrees), reached in 109 calls of 3 units.
    const int32_t rate = body.vAngularVelocity[1];
    int32_t target = 0;
    if (rate >= kLookRateMin || rate <= -kLookRateMin)
        target = static_cast<int32_t>((int64_t{MulFixed(rate, kLookRateScale)} * kRadiansToAngle) >> 16);
    int32_t look = s.nLookAngle;
    if (look < target)
        look = look + kLookStep > target ? target : look + kLookStep;
    else if (look > target)
        look = look - kLookStep < target ? target : look - kLookStep;
    s.nLookAngle = static_cast<int16_t>(look);
    if (look != 0) {
        int32_t turn[16];
        MakeAxisRotation(turn, body.vUp, look);
        for (int32_t(&r)[3] : s.avRow) {
            int32_t turned[3];
            VectorTimesMatrix(turned, r, turn);
            // Rounding in the rotation can change a row's length, so each is brought back to unit
            // length.
            NormaliseVector(r, turned);
        }
    }
}

} // namespace

// The rows must return to rest first: SwayHead leaves them alone when there is no sway, and
// LookIntoTurn turns them in place by the whole look angle, which would otherwise pile up from
// call to call. The pose is copied last, to take in both.
void UpdateInCarHeadCamera(const CarBody& body, InCarCameraState& s) {
    FollowHeadUp(body, s);
    RestRows(s);
    SwayHead(body, s);
    LookIntoTurn(body, s);
    CameraRowsIntoPose(s);
    MarkChain(s.pCamera);
}

// The first call sets each root from the circuit's heading: 105 degrees gives 1194 + 1024 = 2218.
// A circuit outside the table counts as 0 degrees. The following done at the end is only stored,
// so PlaceCameraRoot has to come after it.
void StepRollingStartCameras(int32_t first) {
    const int32_t players = LocalPlayers();
    if (first) {
        const int32_t circuit = gpGameInfo->nTrack;
        const int32_t degrees = circuit >= 0 && circuit < kCars ? kRollingStartHeadings[circuit] : 0;
        for (int32_t i = 0; i < players; ++i) {
            sCameras.race.rootAngles[i][0] = sCameras.race.rootAngles[i][2] = 0;
            sCameras.race.rootAngles[i][1] = static_cast<int16_t>(degrees * 4096 / 360 + 1024);
            ApplyRootAngles(i);
        }
    }
    for (int32_t i = 0; i < players; ++i) FollowCarHeading(i);
}

// Forgets the node pointers, the TV hold and the aimed save, but destroys no node.
void ResetRaceCameras() {
    sCameras.race = {};
}

// Keeps the root it finds until ResetRaceCameras. It can still return null, when there is no root
// yet and no render device to make one with.
SceneNode* GetRaceSceneRoot() {
    // The track loader makes the race's scene root; before it has, the presentation makes its own.
    if (!sCameras.race.sceneRoot) sCameras.race.sceneRoot = GetSceneRoot();
    if (!sCameras.race.sceneRoot && gpRender3DState && gpRender3DState->pDevice2)
        sCameras.race.sceneRoot = CreateSceneRoot();
    return sCameras.race.sceneRoot;
}

// Never looks for a root or makes one: null until GetRaceSceneRoot has found one.
SceneNode* PeekRaceSceneRoot() {
    return sCameras.race.sceneRoot;
}

// Takes effect at the next BuildCameraRigs, since rigs already built keep their eye position.
void SetDriveSide(int32_t type, uint8_t side) {
    if (type >= 0 && type < kCockpitCarTypes) sCameras.choice.driveSide[type] = side;
}

void SetCameraRigNode(int32_t row, int32_t view, SceneNode* node) {
    if (row >= 0 && row < kLocalPlayers && view >= 0 && view < kCameraViews)
        sCameras.race.rig[row][view] = node;
}

int32_t GetTvCameraMode() {
    return sCameras.choice.tvCameraMode;
}
void SetTvCameraMode(int32_t on) {
    sCameras.choice.tvCameraMode = on ? 1 : 0;
}
int16_t GetPlayerView(int32_t row) {
    return row >= 0 && row < kLocalPlayers ? sCameras.choice.playerView[row] : int16_t{VIEW_CHASE};
}
// A view out of range is ignored and the old one stays; whether the rig has a node for the view is
// not checked.
void SetPlayerView(int32_t row, int16_t view) {
    if (row >= 0 && row < kLocalPlayers && view >= 0 && view < kCameraViews)
        sCameras.choice.playerView[row] = view;
}
SceneNode* GetCameraRigNode(int32_t row, int32_t view) {
    if (row < 0 || row >= kLocalPlayers || view < 0 || view >= kCameraViews) return nullptr;
    return sCameras.race.rig[row][view];
}
int32_t GetTvCameraCount() {
    return sCameras.race.tv.nCount;
}
int32_t GetTvCameraIndex() {
    return sCameras.race.tv.nIndex;
}
// Checked against the slots, not the cameras loaded, so GetTvCameraNode may give null for the
// index stored here.
void SetTvCameraIndex(int32_t index) {
    if (index >= 0 && index < kTvCameraSlots) sCameras.race.tv.nIndex = static_cast<int16_t>(index);
}
void SetTvCameras(const TvCameras& cameras) {
    sCameras.race.tv = cameras;
}
void SetInCarSway(int32_t viewport, const int32_t (&sway)[3]) {
    if (viewport < 0 || viewport >= kLocalPlayers) return;
    for (int32_t k = 0; k < 3; ++k) sCameras.race.inCar[viewport].vSway[k] = sway[k];
}
SceneNode* GetTvCameraNode(int32_t index) {
    return index >= 0 && index < sCameras.race.tv.nCount && index < kTvCameraSlots
               ? sCameras.race.tv.apNode[index]
               : nullptr;
}

// Row 2 of the world matrix is the axis AimCameraNode points at its target. The matrix must be up
// to date before this call.
void StoreCameraDirection(SceneNode* camera, int32_t viewIndex) {
    if (!camera || viewIndex < 0 || viewIndex >= kLocalPlayers) return;
    for (int32_t i = 0; i < 3; i++)
        sCameras.race.direction[viewIndex][i] = RoundFloatToFixed(camera->WorldMatrix[8 + i]);
}

// Never null: a bad player gets the first player's direction. The pointer leads into the live
// state, so a later store or reset changes what it shows.
const int32_t* GetCameraDirection(int32_t player) {
    return sCameras.race.direction[player >= 0 && player < kLocalPlayers ? player : 0];
}
