/*
 * Turns a tick's collision events into short-lived shards and sparks, and torn-off panels into
 * tumbling scene nodes, all kept in one module-wide state. InitCrashDebris has to fill the tables,
 * pools and node slots first. UpdateCrashDebris then spawns from the event lists and moves the
 * flying parts, while shards and sparks advance through their own move calls. The export calls
 * copy what lives into flat draw lists, and the copy calls filter those by view, so they answer
 * with the state of the last export. Spawning reads tables at a shared cursor and steps it, so the
 * order of draws matters.
 */
#include "game/presentation/effects/debris.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/visgrid.h"
#include "game/presentation/effects/effectviews.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/car/damage.h"
#include "game/race/car/walls.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/presentation/effects/testing.h"
#include "platform/extensions.h"

namespace {

// 16.16 of a decimal, truncated toward zero.
constexpr int32_t Fx(double v) {
    return static_cast<int32_t>(v * 65536.0);
}

constexpr int32_t kOne = FIXED_ONE;
constexpr int32_t kShardThreshold = Fx(0.2); // and the strength of each step of the count
constexpr int32_t kShardScale = Fx(0.35);
constexpr int32_t kBoardShardScale = Fx(2.8);
constexpr int32_t kTenth = Fx(0.1);
constexpr int32_t kDrag = 2621; // 0.04 of the velocity a tick
constexpr int32_t kSparkTip = Fx(0.2);
constexpr int32_t kSparkJitter = Fx(0.3);
constexpr int32_t kBoardSize = Fx(1.8);
constexpr int32_t kBoardHalf = Fx(0.9);
constexpr int32_t kBoardLift = Fx(0.6);
constexpr int32_t kBoardSide = Fx(0.4);
constexpr int32_t kFallLimit = 5 * kOne;
constexpr int32_t kGravity = 131, kHeavyGravity = 1966;     // 0.002, 0.03
constexpr int32_t kLowGravity = 13, kLowHeavyGravity = 196; // cheat toggle 5
constexpr int32_t kLowGravityCheat = 5;
// One bit a view, tested as 1 << view by the copy calls: 15 sets the bits of views 0 to 3.
constexpr uint8_t kAllViews = 15;
constexpr int32_t kMeshShownFlying = 2; // the third alternative: the panel broken off

// Triangles as offsets in 16.16 about their own centre, indexed by shape, point and axis;
// PlaceShape scales them and moves them to the spawn point.
constexpr int32_t kShapes[kShardShapes][3][3] = {
    {{5668, -3244, -6225}, {1717, 23258, -1507}, {-6048, -14974, 7733}},
    {{9692, -3244, 6055}, {-4849, 20532, -3027}, {-4849, -20532, -3027}},
    {{4712, 1723, 570}, {-11593, 5321, -2994}, {7385, -11010, 2418}},
    {{1723, -1146, -2444}, {6848, 7785, -4639}, {-4731, -7510, 7084}},
    {{5629, -766, 340}, {-7589, 8447, 5983}, {2457, -11645, -6324}},
};

// Full-brightness colours by row and shade. InitCrashDebris dims them for the weather into
// aabyColour, which is what the export reads, so a change here shows after the next set-up.
constexpr uint8_t kColours[kDebrisColourRows][kDebrisShades][3] = {
    {{189, 189, 214}, {24, 0, 0}, {206, 5, 10}},         {{181, 189, 206}, {132, 148, 156}, {24, 24, 24}},
    {{222, 16, 16}, {206, 0, 8}, {198, 0, 0}},           {{214, 214, 214}, {49, 57, 132}, {214, 179, 8}},
    {{37, 44, 131}, {49, 82, 148}, {57, 49, 123}},       {{206, 206, 214}, {206, 206, 214}, {170, 15, 21}},
    {{197, 173, 92}, {0, 100, 58}, {0, 51, 27}},         {{247, 198, 0}, {16, 41, 165}, {247, 214, 8}},
    {{152, 129, 93}, {63, 63, 14}, {15, 15, 0}},         {{247, 123, 140}, {235, 222, 206}, {247, 181, 198}},
    {{221, 231, 239}, {207, 217, 224}, {193, 202, 209}}, {{247, 247, 247}, {214, 214, 222}, {231, 222, 231}},
};

struct PartKind {
    int32_t vOffset[3]; // forward, up, side from the car's centre
    // Row numbers index avRow: 0 forward, 1 up, 2 side. nSpinRow is the axis of the tumble and
    // nThrowRow the direction of the throw, whose sign is in nThrow. A spin of 227 is 227 / 4096
    // of a turn, about 20 degrees a tick.
    int32_t nSpinRow;
    int32_t nSpin; // 4096 a turn, a tick
    int32_t nThrowRow;
    int32_t nThrow;
};
constexpr PartKind kKinds[kPartKinds] = {
    {{Fx(1.6), Fx(-0.2), Fx(0.7)}, 1, -227, 2, Fx(0.6)}, {{Fx(1.6), Fx(-0.2), Fx(-0.7)}, 1, 227, 2, Fx(-0.6)},
    {{Fx(1.6), Fx(0.15), 0}, 2, 113, 1, Fx(0.6)},        {{Fx(2.2), Fx(-0.3), 0}, 2, 113, 0, Fx(0.6)},
    {{Fx(-2.2), Fx(-0.3), 0}, 2, 113, 0, Fx(-0.6)},
};
// From the damage slot to the row of kKinds. Slots 2 and 3 change places: slot 2 uses kind 3 and
// slot 3 uses kind 2, so a slot number must not be used as a kind.
constexpr int32_t kKindOfType[kPartKinds] = {0, 1, 3, 2, 4};

// The shards, sparks and flying parts (their begin, reset and clean-up say what each clears) and
// where a shattered sign is heard.
struct DebrisModule {
    CrashDebris debris{};
    DebrisSoundFn playSound = PlayPositionalSound;
};
DebrisModule sDebris;

// The three products are summed in 64 bits and shifted once, so the sum neither overflows on the
// way nor loses a fraction per term.
int32_t Dot(const int32_t* a, const int32_t* b) {
    return static_cast<int32_t>((int64_t{a[0]} * b[0] + int64_t{a[1]} * b[1] + int64_t{a[2]} * b[2]) >> 16);
}
// The result is held in locals until the end, so out may be one of the inputs.
void Cross(int32_t* out, const int32_t* a, const int32_t* b) {
    const int32_t x = WrapSub(MulFixed(a[1], b[2]), MulFixed(a[2], b[1]));
    const int32_t y = WrapSub(MulFixed(a[2], b[0]), MulFixed(a[0], b[2]));
    const int32_t z = WrapSub(MulFixed(a[0], b[1]), MulFixed(a[1], b[0]));
    out[0] = x, out[1] = y, out[2] = z;
}

// The shared cursor also indexes anC and anD, which have the same length as the effect tables, so
// one step moves on in all of them.
int32_t Cursor() {
    return GetEffectRandomTables().nCursor;
}

// A car outside 0-15, such as an event with no car, gets an empty mask, and its debris is then
// copied to no view.
uint8_t NearMask(int32_t car) {
    return car >= 0 && car < 16 ? gEffectViews.carNearViewMask[car] : 0;
}

// Takes a slot off the free stack and links it in at the head of the live list, or answers -1 when
// none is free. The slot comes back zeroed, so the caller has to set its life, or the next move
// removes it.
int32_t PopShardSlot() {
    CrashDebris& d = sDebris.debris;
    if (d.nFreeTop <= 0) return -1;
    const int32_t slot = d.anFreeStack[size_t(--d.nFreeTop)];
    DebrisShard& s = d.aShard[size_t(slot)];
    s = DebrisShard{};
    s.nPrev = -1;
    s.nNext = d.nHead;
    if (d.nHead >= 0) d.aShard[size_t(d.nHead)].nPrev = slot;
    d.nHead = slot;
    d.nLive++;
    return slot;
}

// Puts the slot back on the free stack and clears its links, so a caller walking the list must
// read nNext before this call.
void UnlinkShard(int32_t slot) {
    CrashDebris& d = sDebris.debris;
    DebrisShard& s = d.aShard[size_t(slot)];
    if (s.nPrev >= 0)
        d.aShard[size_t(s.nPrev)].nNext = s.nNext;
    else
        d.nHead = s.nNext;
    if (s.nNext >= 0) d.aShard[size_t(s.nNext)].nPrev = s.nPrev;
    s.nPrev = s.nNext = -1;
    d.nLive--;
    if (d.nFreeTop < kDebrisShards) d.anFreeStack[size_t(d.nFreeTop++)] = slot;
}

// The shape at the cursor, scaled, about the point.
void PlaceShape(DebrisShard& s, int32_t scale, const int32_t* at) {
    // A point at 23258 (0.355) scaled by 0.35 lands 8140 (0.124) from the spawn point. The cursor
    // is read but not stepped here; the callers step it, or successive shards would share a shape.
    const int32_t(&shape)[3][3] = kShapes[Cursor() % kShardShapes];
    for (int32_t p = 0; p < 3; ++p)
        for (int32_t k = 0; k < 3; ++k) s.aPoint[p][k] = WrapAdd(MulFixed(shape[p][k], scale), at[k]);
    // MoveDebrisShards measures the fall from this height rather than from the ground, so no track
    // lookup is needed per shard.
    s.nFloor = s.aPoint[0][1];
}

void EmptyPools() {
    CrashDebris& d = sDebris.debris;
    // Stacked in reverse so that slots are handed out from 0 upward: the top entry, index 63,
    // holds 64 - 1 - 63 = 0.
    for (int32_t i = 0; i < kDebrisShards; ++i) d.anFreeStack[size_t(i)] = kDebrisShards - 1 - i;
    d.nFreeTop = kDebrisShards;
    d.nHead = -1;
    d.nLive = 0;
    d.nSparkWrite = d.nSparkRead = d.nSparkLive = 0;
    // The exported lists are emptied too, or the copy calls would go on handing out the old debris
    // until the next export.
    d.nSparkLines = d.nShardTriangles = 0;
}

void EmptyNode(SceneNode* node, uint8_t views) {
    if (!node) return;
    SetNodeContent(node, NODE_GROUP, nullptr);
    node->byViewTemplate = views;
}

// Flags the node, its ancestors up to the root and its direct children, but not deeper
// descendants. A null node is accepted and does nothing.
void MarkMoved(SceneNode* node) {
    for (SceneNode* n = node; n; n = n->pParent) n->bDirty = 1;
    if (node)
        for (SceneNode* n = node->pChild; n; n = n->pChild) n->bDirty = 1;
}

// Both matrices from the rows and the position: the car's part meshes are drawn about the car's
// centre, so the node sits the kind's offset back from where the part is.
void PoseFlyingPart(FlyingPart& p) {
    const int32_t kind = p.nKind >= 0 && p.nKind < kPartKinds ? p.nKind : 0;
    // The mirror mesh is the opposite side's panel, so its offset comes from that side. For kind 0
    // the offset is 0.7 across; the mirror takes kind 1's -0.7 through a negated third row, which
    // gives the same 0.7, and both nodes land in one place. The other kinds have no sideways
    // offset and use their own.
    const int32_t other = kind == 0 ? 1 : kind == 1 ? 0 : kind;
    int32_t* m = p.aPartMatrix;
    int32_t* mm = p.aMirrorMatrix;
    std::memset(m, 0, sizeof p.aPartMatrix);
    std::memset(mm, 0, sizeof p.aMirrorMatrix);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k) {
            m[4 * r + k] = p.avRow[r][k];
            mm[4 * r + k] = r == 2 ? -p.avRow[r][k] : p.avRow[r][k];
        }
    m[15] = mm[15] = kOne;
    int32_t turned[3], mirrored[3];
    VectorTimesMatrix(turned, kKinds[kind].vOffset, m);
    VectorTimesMatrix(mirrored, kKinds[other].vOffset, mm);
    for (int32_t k = 0; k < 3; ++k) {
        m[12 + k] = WrapSub(p.vPosition[k], turned[k]);
        mm[12 + k] = WrapSub(p.vPosition[k], mirrored[k]);
    }
    // The matrices alone do not flag the nodes; both are marked as moved after each new pose.
    MarkMoved(p.pPart);
    MarkMoved(p.pMirror);
}

// A mesh node's header, or null.
const MeshHeader* PartMesh(int32_t type, int32_t car) {
    // Neither index is checked here: DetachCarPart has already bounded the type and the car.
    const SceneNode* n = gDamageState.partNodeHigh[type][car];
    if (!n || n->nKind != NODE_MESH || !n->pContent) return nullptr;
    return static_cast<const MeshHeader*>(n->pContent);
}

void ShowMesh(SceneNode* node, MeshHeader* own, const MeshHeader& from) {
    *own = from;
    // The node is pointed at the slot's own copy, so it does not depend on the car's header
    // staying as it was.
    SetNodeContent(node, NODE_MESH, own);
    SetNodeMeshIndex(node, kMeshShownFlying);
}

// The row turned by the matrix and made unit again.
void TurnRow(int32_t* row, const int32_t* m) {
    int32_t t[3];
    VectorTimesMatrix(t, row, m);
    // The spin is applied again each tick, and rounding would slowly stretch or shrink the rows;
    // making them unit again stops that building up.
    NormaliseFixed(row, t);
}

// Rows a and the other two square to it, keeping the rows' handedness.
void SquareRows(int32_t (*rows)[3], int32_t a) {
    // The cyclic order makes a x b point along c in a right-handed set: with a = 1 (up), b is 2
    // (side) and c is 0 (forward).
    const int32_t b = (a + 1) % 3, c = (a + 2) % 3;
    int32_t nc[3], nb[3];
    Cross(nc, rows[a], rows[b]);
    if (!NormaliseFixed(nc, nc)) {
        // b lay along a: c still crosses it.
        Cross(nb, rows[c], rows[a]);
        NormaliseFixed(nb, nb);
        Cross(nc, rows[a], nb);
        NormaliseFixed(nc, nc);
    } else {
        Cross(nb, nc, rows[a]);
        NormaliseFixed(nb, nb);
    }
    // The cross products assume one handedness. Comparing with the old rows flips whichever came
    // out reversed, so a part is not mirrored or turned over by the squaring. The old rows are
    // needed for this, which is why they are overwritten last.
    if (Dot(nc, rows[c]) < 0)
        for (int32_t& v : nc) v = -v;
    if (Dot(nb, rows[b]) < 0)
        for (int32_t& v : nb) v = -v;
    std::memcpy(rows[b], nb, sizeof nb);
    std::memcpy(rows[c], nc, sizeof nc);
}

} // namespace

CrashDebris& GetCrashDebris() {
    return sDebris.debris;
}

void SetCrashDebrisSound(DebrisSoundFn play) {
    sDebris.playSound = play ? play : PlayPositionalSound;
}

void InitCrashDebris() {
    CrashDebris& d = sDebris.debris;
    const int32_t low = gpGameInfo && gpGameInfo->abCheat[kLowGravityCheat];
    d.nGravity = low ? kLowGravity : kGravity;
    d.nHeavyGravity = low ? kLowHeavyGravity : kHeavyGravity;
    for (int32_t i = 0; i < kEffectRandomCount; ++i) {
        // 1 to 10, where 10 comes up just for a draw of exactly 32767. Both tables draw in turn
        // from the same generator, so the order of the two draws decides their contents.
        d.anC[size_t(i)] = 9 * (crt::rand() & 0x7FFF) / 32767 + 1;
        const int32_t r3 = 3 * (crt::rand() & 0x7FFF);
        // Splits the draw into thirds: up to 10922 gives 0, up to 21844 gives 1, and the rest 2.
        d.anD[size_t(i)] = r3 <= 32767 ? 0 : r3 <= 2 * 32767 ? 1 : 2;
    }
    int32_t factor = kOne;
    switch (gRace.raceData.nRaceWeather) {
    case WEATHER_SUNNY:
        factor = Fx(0.8);
        break;
    case WEATHER_CLOUDY:
        factor = Fx(0.75);
        break;
    case WEATHER_RAIN:
    case WEATHER_SNOW:
        factor = Fx(0.7);
        break;
    case WEATHER_STORM:
        factor = Fx(0.5);
        break;
    default:
        break;
    }
    for (int32_t r = 0; r < kDebrisColourRows; ++r)
        for (int32_t s = 0; s < kDebrisShades; ++s) {
            // The factor is at most one, so the rounded result still fits a byte. The unscaled row
            // keeps its table values in any weather.
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t v = kColours[r][s][k];
                // Rounded, so that 170 x 0.7 stays 119.
                d.aabyColour[r][s][k] =
                    static_cast<uint8_t>(r == kUnscaledColourRow ? v : (int64_t{v} * factor + 0x8000) >> 16);
            }
            d.aabyColour[r][s][3] = 255;
        }
    EmptyPools();
    // The race scene's root as the renderer holds it: a root kept from a scene already released is
    // never built on.
    SceneNode* root = GetSceneRoot();
    d.nPartsInUse = 0;
    for (FlyingPart& p : d.aPart) {
        p = FlyingPart{};
        p.bFree = 1;
        p.nCell = -1;
        for (SceneNode** node : {&p.pPart, &p.pMirror}) {
            *node = root ? CreateNode(root) : nullptr;
            if (!*node) continue;
            SetNodeContent(*node, NODE_GROUP, nullptr);
            UpdateNodeCell(*node);
            (*node)->byViewTemplate = 0;
        }
        p.pPartMesh = AllocMeshHeader();
        p.pMirrorMesh = AllocMeshHeader();
    }
}

// Empties the part nodes but keeps them and their mesh headers, so the slots can be used again
// without another set-up.
void ResetCrashDebris() {
    CrashDebris& d = sDebris.debris;
    EmptyPools();
    d.nPartsInUse = 0;
    for (FlyingPart& p : d.aPart) {
        p.bFree = 1;
        p.bActive = 0;
        p.bResting = 0;
        EmptyNode(p.pPart, kAllViews);
        EmptyNode(p.pMirror, kAllViews);
    }
}

// Drops the node and header pointers without touching what they pointed to. With them null,
// DetachCarPart refuses every slot until InitCrashDebris makes new nodes.
void ForgetCrashDebris() {
    CrashDebris& d = sDebris.debris;
    EmptyPools();
    d.nPartsInUse = 0;
    for (FlyingPart& p : d.aPart) {
        p = FlyingPart{};
        p.bFree = 1;
        p.nCell = -1;
    }
}

void UpdateCrashDebris() {
    // The count is held to the array's size, so a count beyond it cannot lead to a read past the
    // last event.
    const int32_t impacts =
        gCollisionEvents.debrisCount < kCollisionEvents ? gCollisionEvents.debrisCount : kCollisionEvents;
    for (int32_t i = 0; i < impacts; ++i) SpawnShards(gCollisionEvents.debris[i]);
    if (!GetWeatherWet() && !GetWeatherSnow()) {
        const int32_t scrapes =
            gCollisionEvents.sparkCount < kCollisionEvents ? gCollisionEvents.sparkCount : kCollisionEvents;
        for (int32_t i = 0; i < scrapes; ++i) SpawnSparks(gCollisionEvents.sparks[i]);
    }
    // A part thrown earlier in the tick already makes its first move here.
    if (sDebris.debris.nPartsInUse > 0) MoveFlyingParts();
}

void SpawnShards(const DebrisEvent& e) {
    CrashDebris& d = sDebris.debris;
    // Checked before any draw, so a weak impact or a full pool leaves the cursor where it was.
    if (e.nStrength <= kShardThreshold || d.nLive >= kLiveShardsMax) return;
    int32_t count = 0;
    // Each whole 0.2 of strength adds one draw of 1 to 10. A strength of 1.0 gives 65536 / 13107 =
    // 5 steps, so 5 to 50 shards before the cap; just above the threshold there is one step.
    for (int32_t step = e.nStrength / kShardThreshold; step > 0; --step) {
        StepEffectRandom();
        count += d.anC[size_t(Cursor())];
    }
    if (count > kLiveShardsMax - d.nLive) count = kLiveShardsMax - d.nLive;
    const int32_t v = MulFixed(e.nStrength, kOne / 4);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t a = PeekEffectRandomA(), b = PeekEffectRandomB();
        // A quarter of the strength times the draw plus a tenth, so a draw of zero still leaves
        // some speed.
        const int32_t speed = MulFixed(v, WrapAdd(a, kTenth));
        const int32_t slot = PopShardSlot();
        if (slot < 0) return;
        DebrisShard& s = d.aShard[size_t(slot)];
        PlaceShape(s, kShardScale, e.vPosition);
        // Stepped between the draws so that the third component of the throw comes from a
        // different table entry than the first.
        StepEffectRandom();
        const int32_t thrown[3] = {b, a, PeekEffectRandomB()};
        for (int32_t k = 0; k < 3; ++k) s.vVelocity[k] = WrapAdd(MulFixed(thrown[k], speed), e.vVelocity[k]);
        s.nLife = kShardLife;
        s.bHeavy = 0;
        s.byViewMask = NearMask(e.nCarIndex);
        const uint8_t row = PeekEffectRandomA() < kOne / 2 ? e.abyColour[0] : e.abyColour[1];
        // The event's colour row is not trusted to lie in the table: one beyond it falls back to
        // the unscaled row.
        s.byColourRow = row < kDebrisColourRows ? row : kUnscaledColourRow;
        s.byColourColumn = static_cast<uint8_t>(d.anD[size_t(Cursor())]);
        StepEffectRandom();
    }
}

void ShatterTrackObject(void* object, int32_t pushX, int32_t, int32_t pushZ) {
    CrashDebris& d = sDebris.debris;
    // The first field of the record is read as the node pointer, so any record passed in must
    // begin with one.
    const SceneNode* node = object ? *static_cast<SceneNode* const*>(object) : nullptr;
    if (!node) return;
    int32_t n = kLiveShardsMax - d.nLive;
    if (n > kBoardShardsMax) n = kBoardShardsMax;
    if (n <= 0) return;
    // The smallest square grid that holds n shards. For the full 37, g is 7, since 6 x 6 = 36
    // falls short; five rows are filled and the sixth gets two.
    int32_t g = 1;
    while (g * g < n) ++g;
    const float* w = node->WorldMatrix;
    // The first row of the node's matrix is taken as the board's width direction.
    const int32_t axis[3] = {FloatToFixed(w[0]), FloatToFixed(w[1]), FloatToFixed(w[2])};
    int32_t first[3];
    for (int32_t k = 0; k < 3; ++k)
        first[k] = WrapSub(FloatToFixed(w[12 + k]), MulFixed(kBoardHalf, axis[k]));
    // Starting from the top corner, since the grid below is laid downward.
    first[1] = WrapAdd(first[1], kBoardSize);
    const int32_t step = kBoardSize / g;
    const int32_t push[3] = {pushX, 0, pushZ};
    int32_t u[3];
    // m, from the push before it was made unit, scales the lift, the sideways scatter and the
    // sound, so a harder hit throws the pieces further.
    const int32_t m = NormaliseFixed(u, push);
    const int32_t lift = MulFixed(kBoardLift, m), side = MulFixed(kBoardSide, m);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t slot = PopShardSlot();
        if (slot < 0) break;
        DebrisShard& s = d.aShard[size_t(slot)];
        // With g = 7 the step is 117964 / 7 = 16852. Shard 36 then sits at column 1, row 5: one
        // step along and five down.
        const int32_t along = (i % g) * step, down = (i / g) * step;
        const int32_t at[3] = {WrapAdd(first[0], MulFixed(along, axis[0])),
                               WrapSub(WrapAdd(first[1], MulFixed(along, axis[1])), down),
                               WrapAdd(first[2], MulFixed(along, axis[2]))};
        PlaceShape(s, MulFixed(PeekEffectRandomB(), kBoardShardScale), at);
        StepEffectRandom();
        const int32_t a = WrapAdd(PeekEffectRandomA(), kTenth), sb = MulFixed(side, PeekEffectRandomB());
        // (-u[2], u[0]) is the push direction turned a quarter turn on the ground, so sb scatters
        // the shards to the side of the push.
        s.vVelocity[0] = WrapAdd(MulFixed(pushX, a), MulFixed(-u[2], sb));
        s.vVelocity[1] = MulFixed(lift, PeekEffectRandomA());
        s.vVelocity[2] = WrapAdd(MulFixed(pushZ, a), MulFixed(u[0], sb));
        s.nLife = kBoardShardLife;
        s.bHeavy = 1;
        s.byViewMask = kAllViews;
        s.byColourRow = kBoardColourRow;
        s.byColourColumn = static_cast<uint8_t>(d.anD[size_t(Cursor())]);
        StepEffectRandom();
    }
    // Capped at one. The sound function gets the address of a local, so it must not keep the
    // pointer after it returns.
    const int32_t strength = m < kOne ? m : kOne;
    sDebris.playSound(first, SND_SIGN, &strength, 1);
}

void MoveDebrisShards() {
    CrashDebris& d = sDebris.debris;
    for (int32_t i = d.nHead; i >= 0;) {
        DebrisShard& s = d.aShard[size_t(i)];
        // Read before the move, because UnlinkShard clears the links of a shard that ends here.
        const int32_t next = s.nNext;
        // A shard ends when its life runs out or its first point has dropped more than 0.1 below
        // its birth height. The comparison is in 64 bits so the subtraction cannot wrap.
        if (s.nLife > 0 && int64_t{s.aPoint[0][1]} >= int64_t{s.nFloor} - kTenth) {
            for (auto& p : s.aPoint)
                for (int32_t k = 0; k < 3; ++k) p[k] = WrapAdd(p[k], s.vVelocity[k]);
            s.vVelocity[1] = WrapSub(s.vVelocity[1], s.bHeavy ? d.nHeavyGravity : d.nGravity);
            // Drag acts on the horizontal speed alone: 65536 becomes 62915 after one tick. The
            // fall is governed by gravity only.
            s.vVelocity[0] = WrapSub(s.vVelocity[0], MulFixed(s.vVelocity[0], kDrag));
            s.vVelocity[2] = WrapSub(s.vVelocity[2], MulFixed(s.vVelocity[2], kDrag));
            s.nLife--;
        } else {
            UnlinkShard(i);
        }
        i = next;
    }
}

void SpawnSparks(const SparkEvent& e) {
    CrashDebris& d = sDebris.debris;
    // New sparks are dropped when the ring is full; living ones are not overwritten. The write
    // position stays nSparkLive places ahead of the read position.
    const int32_t room = kSparkRing - d.nSparkLive;
    if (room <= 0) return;
    int32_t count = d.anC[size_t(Cursor())];
    if (count > room) count = room;
    for (int32_t n = 0; n < count; ++n) {
        // Drawn before the step in the pattern branch, so there the upward kick does not reuse the
        // draw that set the speed.
        const int32_t m = MulFixed(e.nStrength, PeekEffectRandomA());
        SparkParticle& s = d.aSpark[size_t(d.nSparkWrite)];
        d.nSparkWrite = (d.nSparkWrite + 1) % kSparkRing;
        d.nSparkLive++;
        std::memcpy(s.vHead, e.vPosition, sizeof s.vHead);
        const int32_t* dir = e.vDirection;
        int32_t along[3];
        if (!e.bPattern) {
            along[0] = dir[0];
            along[1] = WrapAdd(dir[1], MulFixed(PeekEffectRandomB(), kSparkJitter));
            along[2] = dir[2];
        } else {
            StepEffectRandom();
            const int32_t q = MulFixed(PeekEffectRandomB(), kSparkJitter);
            // Adds q times the direction turned a quarter turn on the ground, which fans the
            // sparks sideways while keeping their main heading.
            along[0] = WrapSub(dir[0], MulFixed(dir[2], q));
            along[1] = WrapAdd(dir[1], MulFixed(PeekEffectRandomA(), kOne / 2));
            along[2] = WrapAdd(dir[2], MulFixed(dir[0], q));
        }
        int32_t unit[3];
        NormaliseFixed(unit, along);
        for (int32_t k = 0; k < 3; ++k) {
            s.vTip[k] = MulFixed(unit[k], kSparkTip);
            s.vVelocity[k] = WrapAdd(MulFixed(unit[k], m), e.vVelocity[k]);
        }
        s.nLife = kSparkLife;
        s.byViewMask = NearMask(e.nCarIndex);
        StepEffectRandom();
    }
}

void MoveSparks() {
    CrashDebris& d = sDebris.debris;
    int32_t at = d.nSparkRead;
    for (int32_t n = d.nSparkLive; n > 0; --n) {
        SparkParticle& s = d.aSpark[size_t(at)];
        // All sparks start with the same life, so they run out in ring order and the expired one
        // is the oldest. That is why moving the read position by one frees the right spark.
        if (s.nLife == 0) {
            d.nSparkRead = (d.nSparkRead + 1) % kSparkRing;
            d.nSparkLive--;
        } else {
            s.nLife--;
            for (int32_t k = 0; k < 3; ++k) s.vHead[k] = WrapAdd(s.vHead[k], s.vVelocity[k]);
        }
        at = (at + 1) % kSparkRing;
    }
}

void ExportSparks() {
    CrashDebris& d = sDebris.debris;
    d.nSparkLines = 0;
    for (int32_t n = 0, at = d.nSparkRead; n < d.nSparkLive; ++n, at = (at + 1) % kSparkRing) {
        const SparkParticle& s = d.aSpark[size_t(at)];
        SparkLine& l = d.aSparkLine[size_t(d.nSparkLines++)];
        for (int32_t k = 0; k < 3; ++k) {
            l.vHead[k] = s.vHead[k];
            // The stored tip is an offset from the head; the exported one is a world position.
            l.vTip[k] = WrapAdd(s.vHead[k], s.vTip[k]);
        }
        l.byViewMask = s.byViewMask;
    }
}

void ExportDebrisShards() {
    CrashDebris& d = sDebris.debris;
    d.nShardTriangles = 0;
    // Shards come out newest first, as new ones are linked in at the head.
    for (int32_t i = d.nHead; i >= 0 && d.nShardTriangles < kDebrisShards;) {
        const DebrisShard& s = d.aShard[size_t(i)];
        ShardTriangle& t = d.aShardTriangle[size_t(d.nShardTriangles++)];
        std::memcpy(t.aPoint, s.aPoint, sizeof t.aPoint);
        const int32_t row = s.byColourRow < kDebrisColourRows ? s.byColourRow : kUnscaledColourRow;
        const int32_t column = s.byColourColumn < kDebrisShades ? s.byColourColumn : 0;
        std::memcpy(t.abyColour, d.aabyColour[row][column], sizeof t.abyColour);
        t.byViewMask = s.byViewMask;
        i = s.nNext;
    }
}

int32_t CopyShardTriangles(EffectShard* to, int32_t max, int32_t view) {
    const CrashDebris& d = sDebris.debris;
    // The mask has eight bits, so a view outside 0-7 has none to test and gets nothing.
    if (!to || view < 0 || view > 7) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < d.nShardTriangles && n < max; ++i) {
        const ShardTriangle& t = d.aShardTriangle[size_t(i)];
        if (!(t.byViewMask & (1u << view))) continue;
        std::memcpy(to[n].aPoint, t.aPoint, sizeof to[n].aPoint);
        std::memcpy(to[n].abyColour, t.abyColour, sizeof to[n].abyColour);
        ++n;
    }
    return n;
}

int32_t CopySparkLines(EffectSpark* to, int32_t max, int32_t view) {
    const CrashDebris& d = sDebris.debris;
    if (!to || view < 0 || view > 7) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < d.nSparkLines && n < max; ++i) {
        const SparkLine& l = d.aSparkLine[size_t(i)];
        if (!(l.byViewMask & (1u << view))) continue;
        // The ends change names here: the particle's head becomes the line's Tail, and the tip,
        // 0.2 ahead along the flight, becomes its Head.
        std::memcpy(to[n].Tail, l.vHead, sizeof to[n].Tail);
        std::memcpy(to[n].Head, l.vTip, sizeof to[n].Head);
        ++n;
    }
    return n;
}

void DetachCarPart(int32_t type, CarBody* body) {
    CrashDebris& d = sDebris.debris;
    if (!body || !body->pRootNode || type < 0 || type >= kPartKinds) return;
    const SceneNode* root = body->pRootNode;
    // Nothing is thrown from a car in an unseen cell or when all the part slots are in use.
    if (!IsCellVisible(root->nCell) || root->byUserTag >= 2 || d.nPartsInUse >= kFlyingParts) return;
    const int32_t car = body->nCarIndex;
    if (car < 0 || car >= kDamageCars) return;
    const int32_t kind = kKindOfType[type];
    // A slot number, as PartMesh needs, not a kind. The swap works because slots 0 and 1 are also
    // kinds 0 and 1.
    const int32_t mirrorType = kind == 0 ? 1 : kind == 1 ? 0 : type;
    // A model without the panel, or without its mirror's, throws nothing.
    const MeshHeader* mesh = PartMesh(type, car);
    const MeshHeader* mirrorMesh = PartMesh(mirrorType, car);
    FlyingPart* p = nullptr;
    for (FlyingPart& slot : d.aPart)
        if (slot.bFree) {
            p = &slot;
            break;
        }
    // Checked in full before the slot is claimed, so a refusal leaves the slot free and the count
    // unchanged.
    if (!mesh || !mirrorMesh || !p || !p->pPart || !p->pMirror || !p->pPartMesh || !p->pMirrorMesh) return;
    p->bFree = 0;
    p->bActive = 1;
    p->bResting = 0;
    p->nRestTicks = 0;
    p->nSurfaceCache = 0;
    p->nKind = kind;
    d.nPartsInUse++;
    ShowMesh(p->pPart, p->pPartMesh, *mesh);
    ShowMesh(p->pMirror, p->pMirrorMesh, *mirrorMesh);
    const PartKind& k = kKinds[kind];
    std::memcpy(p->avRow[0], body->vForward, sizeof p->avRow[0]);
    std::memcpy(p->avRow[1], body->vUp, sizeof p->avRow[1]);
    std::memcpy(p->avRow[2], body->vSide, sizeof p->avRow[2]);
    int32_t rows[16] = {};
    for (int32_t r = 0; r < 3; ++r) std::memcpy(&rows[4 * r], p->avRow[r], sizeof p->avRow[r]);
    int32_t turned[3];
    // The offset is turned into world space by the car's rows, so the part starts where it sat on
    // the body whatever the car's attitude.
    VectorTimesMatrix(turned, k.vOffset, rows);
    for (int32_t c = 0; c < 3; ++c) p->vPosition[c] = WrapAdd(body->vPosition[c], turned[c]);
    p->nStartHeight = p->vPosition[1];
    PoseFlyingPart(*p);
    // Built once from the axis at the moment of release; the part then tumbles about that fixed
    // world axis while its own rows turn.
    MakeAxisRotation(p->aSpin, p->avRow[k.nSpinRow], k.nSpin);
    for (int32_t c = 0; c < 3; ++c)
        p->vVelocity[c] =
            WrapAdd(MulFixed(p->avRow[k.nThrowRow][c], k.nThrow), MulFixed(body->vVelocity[c], kOne / 2));
    // Half the car's velocity is carried over, which may point down; a part does not start its
    // flight downward.
    if (p->vVelocity[1] < 0) p->vVelocity[1] = 0;
}

void MoveFlyingParts() {
    CrashDebris& d = sDebris.debris;
    for (FlyingPart& p : d.aPart) {
        if (p.bFree) continue;
        if (p.bResting) {
            // A resting part goes as soon as its cell is out of view, or once its ticks are used
            // up, which frees the slot for another panel.
            if (!IsCellVisible(p.nCell) || p.nRestTicks <= 0)
                FreeFlyingPart(&p);
            else
                p.nRestTicks--;
            continue;
        }
        for (int32_t k = 0; k < 3; ++k) p.vPosition[k] = WrapAdd(p.vPosition[k], p.vVelocity[k]);
        if (LandFlyingPart(&p)) continue;
        // Catches a part that finds no ground beneath it: five units below its start it is removed
        // instead of falling on.
        if (int64_t{p.vPosition[1]} < int64_t{p.nStartHeight} - kFallLimit) {
            FreeFlyingPart(&p);
            continue;
        }
        p.vVelocity[1] = WrapSub(p.vVelocity[1], d.nHeavyGravity);
        p.vVelocity[0] = WrapSub(p.vVelocity[0], MulFixed(p.vVelocity[0], kDrag));
        p.vVelocity[2] = WrapSub(p.vVelocity[2], MulFixed(p.vVelocity[2], kDrag));
        for (auto& row : p.avRow) TurnRow(row, p.aSpin);
        PoseFlyingPart(p);
    }
}

int32_t LandFlyingPart(FlyingPart* p) {
    if (!p) return 0;
    // Straight up, as the starting value for the normal that the surface lookup may fill in.
    int32_t n[3] = {0, kOne, 0};
    uint16_t code = 0;
    const int32_t ground = SurfaceHeightAt(p->vPosition, n, &code, &p->nSurfaceCache);
    if (ground <= p->vPosition[1]) return 0;
    int32_t axis = 2;
    if (p->nKind == 2) axis = 1;
    // Kinds 0 and 1 lie on their side row and kind 2 on its up row. Kinds 3 and 4 settle on
    // whichever of forward and up is nearer the normal: with products of 0.3 and -0.8 the up row
    // is taken. The negation is in 64 bits because the lowest 32-bit value has no positive
    // counterpart.
    if (p->nKind >= 3) {
        const int32_t d0 = Dot(p->avRow[0], n), d1 = Dot(p->avRow[1], n);
        axis = (d0 < 0 ? -int64_t{d0} : d0) >= (d1 < 0 ? -int64_t{d1} : d1) ? 0 : 1;
    }
    const int32_t along = Dot(p->avRow[axis], n);
    // Exactly edge-on, neither face is the upper one, so the part is removed rather than laid
    // down.
    if (along == 0) {
        FreeFlyingPart(p);
        return 1;
    }
    // The row is snapped to the normal or its opposite, whichever it already leaned toward, so a
    // part that lands upside down stays so. The other two rows are then squared to it.
    for (int32_t k = 0; k < 3; ++k) p->avRow[axis][k] = along > 0 ? n[k] : -n[k];
    SquareRows(p->avRow, axis);
    int32_t rest = Fx(0.2);
    // The height above ground depends on which face is up: for kinds 0 and 1 it is 0.2 with the
    // side row up and 0.1 with it down.
    if (p->nKind <= 1) rest = along > 0 ? Fx(0.2) : Fx(0.1);
    if (p->nKind == 2) rest = Fx(0.1);
    p->vPosition[1] = WrapAdd(ground, rest);
    PoseFlyingPart(*p);
    // Needed by MoveFlyingParts, which tests this cell's visibility while the part rests.
    p->nCell = CellIndexAt(p->vPosition);
    p->nRestTicks = kPartRestTicks;
    p->bResting = 1;
    return 1;
}

void FreeFlyingPart(FlyingPart* p) {
    CrashDebris& d = sDebris.debris;
    // A slot already free is left alone, so a second call does not lower the count twice. A slot
    // in use has both nodes, as DetachCarPart requires them.
    if (!p || d.nPartsInUse <= 0 || p->bFree) return;
    p->bFree = 1;
    p->bActive = 0;
    p->bResting = 0;
    SetNodeContent(p->pPart, NODE_GROUP, nullptr);
    SetNodeContent(p->pMirror, NODE_GROUP, nullptr);
    d.nPartsInUse--;
}

int32_t GetFlyingPartCount() {
    return sDebris.debris.nPartsInUse;
}

int32_t GetFlyingPartRest(int32_t i, int32_t* resting, int32_t* restTimer) {
    if (i < 0) return 0;
    for (const FlyingPart& p : sDebris.debris.aPart) {
        // i counts down on slots in use only, because the first test cuts the second short. With
        // slots 0 and 3 in use, i = 1 drops to 0 at slot 0 and is answered from slot 3.
        if (p.bFree || i-- > 0) continue;
        if (resting) *resting = p.bResting;
        if (restTimer) *restTimer = p.nRestTicks;
        return 1;
    }
    return 0;
}
