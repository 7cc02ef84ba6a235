/*
 * Works out how a point in the race world is heard by each local player: how loud, from what angle
 * and with which set of volume factors. NearestListenerLoudness asks ListenerLoudness for each
 * player, which scales the distance and angle found by GetListenerRelation, and the loudest player
 * wins. All of them share one static state, holding the heading, the pending blast and the class
 * of the last listener chosen. InitListener must run first, since it fills the volume tables, and
 * UpdateListenerHeading has to keep up with the camera for the angles to be right.
 */
#include "game/presentation/sound/listener.h"

#include <cmath>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/cameras/racecameras.h"

namespace {

constexpr int32_t kBlastEvent = 27;

// Far outside, near outside, inside.
constexpr ListenerVolumeTable kVolumeTables[3] = {
    {{0x4CCC, 0x3333, 0x5999, 0x6666, 0x9999, 0x4000, 0x6666, 0, 0xC000, 0, 0xA666, 0x8000, 0x8CCC, 0x4CCC}},
    {{0x5999, 0x4000, 0x6666, 0x7333, 0xA666, 0x4CCC, 0x7333, 0, 0xCCCC, 0, 0xB333, 0x9999, 0xA666, 0x6666}},
    {{0x5999, 0x5999, 0x4CCC, 0x8000, 0x10000, 0, 0, 0xF333, 0, 0xF333, 0, 0xE666, 0, 0x9999}},
};

// The tables start at zero, so ListenerVolumeScale gives 0 for every kind until InitListener
// copies them in.
struct ListenerState {
    int32_t stereo = 1;
    ListenerClass current = {0, 2};
    int32_t heading = 0;
    int32_t blast = 0;
    ListenerVolumeTable tables[3]{};
};
ListenerState sListener;

// Limiting each axis keeps the sum of squares in GroundDistanceSquared within 32 bits; points
// further apart than the limit all count as being at the limit.
int64_t LimitedAxis(int32_t a, int32_t b) {
    int64_t d = int64_t{a} - b;
    if (d < 0) d = -d;
    return d > kListenerAxisLimit ? kListenerAxisLimit : d;
}

// Over the whole parts of the x and z differences; the root is truncated.
int32_t GroundDistance(const int32_t* a, const int32_t* b) {
    // Height is ignored. Differences of 3.0 and 4.0 give 5.0.
    const int64_t dx = (int64_t{a[0]} - b[0]) >> 16, dz = (int64_t{a[2]} - b[2]) >> 16;
    const double root = std::sqrt(static_cast<double>(dx * dx + dz * dz));
    const int64_t whole = static_cast<int64_t>(root);
    // A whole distance above 0x7FFF would overflow when shifted to 16.16, so it becomes INT32_MAX.
    return whole > 0x7FFF ? INT32_MAX : static_cast<int32_t>(whole << 16);
}

// x of (x, z) normalised, in 64 bits: the engine's normalise wraps its sum of squares far out.
int32_t UnitX(int64_t x, int64_t z) {
    // The sum is 16.16 and held to 32 bits for the root: x 3.0 and z 4.0 give 25.0, length 5.0 and
    // a result of 0.6. Once the sum is held, the quotient can pass 1.0, which Arcsine limits.
    const int64_t squares = (x * x + z * z) >> 16;
    const int32_t length = FixedSqrt(static_cast<uint32_t>(squares > 0xFFFFFFFFll ? 0xFFFFFFFFll : squares));
    if (length == 0) return 0;
    const int64_t unit = (x << 16) / length;
    return static_cast<int32_t>(unit > INT32_MAX ? INT32_MAX : unit < -INT32_MAX ? -INT32_MAX : unit);
}

// The arcsine in angle units of a unit value, its magnitude limited to 1.0 and the index to the table.
int32_t Arcsine(int32_t unit) {
    const int64_t magnitude = unit < 0 ? -int64_t{unit} : unit;
    // The largest index is 0xFFFF >> 4 = 4095. The table is read by magnitude and the sign is put
    // back afterwards.
    const int32_t a = gAsinTable[static_cast<size_t>(magnitude < 0xFFFF ? magnitude : 0xFFFF) >> 4];
    return unit < 0 ? -a : a;
}

// Held to 1 up to kLocalPlayers, so the loop over players runs at least once and stays inside the
// per-player arrays.
int32_t LocalPlayers() {
    const int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

// The TV camera replaces every player's own view. Callers must accept null, which means the player
// has no listener.
SceneNode* ListenerNode(int32_t player) {
    if (gCameraChoice.tvCameraMode) return GetTvCameraNode(gCameras.tv.nIndex);
    const int32_t view = gCameraChoice.playerView[player];
    if (view < 0 || view >= kCameraViews) return nullptr;
    return gCameras.rig[player][view];
}

} // namespace

// The player is used as an index unchecked, so callers check its range first.
ListenerClass ListenerClassOfView(int32_t player) {
    if (gCameraChoice.tvCameraMode) return {0, 2};
    switch (gCameraChoice.playerView[player]) {
    case VIEW_IN_CAR:
    case VIEW_BONNET:
    case VIEW_REAR:
        return {1, 0};
    case VIEW_CHASE:
        return {0, 1};
    default:
        return {0, 2};
    }
}

int32_t GroundDistanceSquared(const int32_t* a, const int32_t* b) {
    const int64_t dx = LimitedAxis(a[0], b[0]), dz = LimitedAxis(a[2], b[2]);
    // At most 2 x 80.0^2 = 12800.0: inside the 16.16 range.
    return static_cast<int32_t>((dx * dx + dz * dz) >> 16);
}

void InitListener(int32_t stereo) {
    sListener = ListenerState{};
    sListener.stereo = stereo ? 1 : 0;
    for (int32_t i = 0; i < 3; i++) sListener.tables[i] = kVolumeTables[i];
}

int32_t GetListenerStereo() {
    return sListener.stereo;
}

// Returns 0, leaving the outputs untouched, when the player is invalid, has no camera node or is
// out of range. Any call with a valid player uses up a pending blast, heard or not.
int32_t GetListenerRelation(int32_t* listenerOut, const int32_t* point, int32_t* panOut,
                            ListenerClass* classOut, int32_t* distanceOut, int32_t player) {
    if (player < 0 || player >= kLocalPlayers) return 0;
    const ListenerClass c = ListenerClassOfView(player);
    SceneNode* node = ListenerNode(player);
    if (!node) {
        if (sListener.blast == kBlastEvent) sListener.blast = 0; // the next sound is not halved
        return 0;
    }
    const int32_t at[3] = {FloatToFixed(node->WorldMatrix[12]), FloatToFixed(node->WorldMatrix[13]),
                           FloatToFixed(node->WorldMatrix[14])};
    int32_t distance = GroundDistance(at, point);
    // Halving comes before the range test, so a blast carries to twice the usual distance.
    if (sListener.blast == kBlastEvent) {
        distance /= 2;
        sListener.blast = 0;
    }
    if (distance > kListenerRange) return 0;
    if (listenerOut) listenerOut[0] = at[0], listenerOut[1] = at[1], listenerOut[2] = at[2];
    if (classOut) *classOut = c;
    if (distanceOut) *distanceOut = distance;
    int32_t angle = 0;
    if (sListener.stereo) {
        const int64_t dx = int64_t{point[0]} - at[0], dz = int64_t{point[2]} - at[2];
        if (dx != 0 || dz != 0) {
            // Towards +x is about 0 and towards -z a quarter turn; positive z mirrors the result
            // into the other half, so +z is about three quarters.
            angle = ANGLE_QUARTER - Arcsine(UnitX(dx, dz));
            if (dz > 0) angle = ANGLE_MASK - angle;
            angle &= ANGLE_MASK;
        }
        int32_t heading = sListener.heading;
        heading = heading < 0 ? 0 : heading > ANGLE_MASK ? ANGLE_MASK : heading;
        // Both values lie within one turn, so adding a single turn is enough to bring a negative
        // difference back.
        angle -= heading;
        if (angle < 0) angle += ANGLE_TURN;
    }
    if (panOut) *panOut = angle;
    return 1;
}

int32_t DistanceAttenuation(int32_t distance) {
    const int64_t magnitude = distance < 0 ? -int64_t{distance} : distance;
    // Falls linearly from 100.0 at no distance to 0 at kListenerRange, in 16.16; half the range
    // gives 50.0.
    const int64_t a = 100 * (FIXED_ONE - (magnitude << 16) / kListenerRange);
    return a < 0 ? 0 : static_cast<int32_t>(a);
}

int32_t ListenerLoudness(int32_t* listenerOut, const int32_t* point, int32_t* panOut, int32_t strength,
                         int32_t player) {
    int32_t distance = 0;
    ListenerClass c{};
    if (!GetListenerRelation(listenerOut, point, panOut, &c, &distance, player)) return 0;
    sListener.current = c;
    // Two 16.16 factors make a product with 32 fraction bits, so the shift leaves whole per cent:
    // 50.0 x 0.5 gives 25.
    const int64_t loudness = (int64_t{DistanceAttenuation(distance)} * strength) >> 32;
    return loudness < 0 ? 0 : loudness > 100 ? 100 : static_cast<int32_t>(loudness);
}

int32_t NearestListenerLoudness(int32_t* listenerOut, const int32_t* point, int32_t* panOut, int32_t strength,
                                int32_t* loudnessOut) {
    const int32_t blast = sListener.blast;
    int32_t best = 0, bestPan = 0, bestAt[3] = {0, 0, 0};
    ListenerClass bestClass = sListener.current;
    for (int32_t p = 0; p < LocalPlayers(); p++) {
        // Each query clears the blast, so it is put back to let every player hear it at half
        // distance.
        sListener.blast = blast;
        int32_t at[3] = {0, 0, 0}, pan = 0;
        const int32_t loudness = ListenerLoudness(at, point, &pan, strength, p);
        // On a tie the later player wins.
        if (loudness > 0 && loudness >= best) {
            best = loudness, bestPan = pan, bestClass = sListener.current;
            bestAt[0] = at[0], bestAt[1] = at[1], bestAt[2] = at[2];
        }
    }
    if (best <= 0) return 0;
    // The loop leaves the class of the last player in range, so the winner's is restored for the
    // volume scaling that follows.
    sListener.current = bestClass;
    if (listenerOut) listenerOut[0] = bestAt[0], listenerOut[1] = bestAt[1], listenerOut[2] = bestAt[2];
    if (panOut) *panOut = bestPan;
    if (loudnessOut) *loudnessOut = best;
    return 1;
}

int32_t ListenerVolumeScale(const ListenerClass& listenerClass, int32_t kind) {
    if (kind < 0 || kind >= kListenerKinds) return 0;
    // Inside takes precedence over Outside. The factors are 16.16, 0x10000 being full volume.
    const int32_t table = listenerClass.Inside ? 2 : listenerClass.Outside == 1 ? 1 : 0;
    return sListener.tables[table].anFactor[kind];
}

void SetListenerClassForPlayer(int32_t player) {
    sListener.current = ListenerClassOfView(player >= 0 && player < kLocalPlayers ? player : 0);
}

const ListenerClass& GetCurrentListenerClass() {
    return sListener.current;
}

// Maps an angle, 4096 to the turn, to a pan of 0-127. Angle 0 gives 68; at 1024, 0.85 of it is
// 870, which adds 54 for 122; at 3072 the same 54 is taken from 59, leaving 5.
int32_t PanFromAngle(int32_t angle) {
    int32_t a = static_cast<uint16_t>(angle);
    const int32_t back = a > 2048;
    if (back) a -= 2048;
    if (a > 1024) a = 2048 - a;
    const int32_t v = MulFixed(a << 16, 0xD999) >> 16;
    if (!back) {
        const int32_t pan = 68 + v * 64 / 1024;
        return pan > 127 ? 127 : pan;
    }
    const int32_t pan = 59 - v * 64 / 1024;
    return pan < 0 ? 0 : pan;
}

void UpdateListenerHeading() {
    const int32_t* direction = GetCameraDirection(0);
    const int32_t x = UnitX(direction[0], direction[2]);
    int32_t heading = ANGLE_QUARTER - Arcsine(x);
    if (heading < 0) heading += ANGLE_TURN;
    if (direction[2] < 0) heading = ANGLE_TURN - heading;
    // The negation matches the angles in GetListenerRelation, so a point dead ahead comes out at
    // 0: facing -z, a quarter becomes three quarters, then a quarter again.
    sListener.heading = -heading & ANGLE_MASK;
}

int32_t GetListenerHeading() {
    return sListener.heading;
}

// Applies to the next loudness query only, so set it just before; events other than kBlastEvent
// change nothing there.
void SetListenerBlast(int32_t event) {
    sListener.blast = event;
}

int32_t GetListenerBlast() {
    return sListener.blast;
}
