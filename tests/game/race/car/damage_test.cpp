// Impacts: the strength and level of an impulse, the hit direction, the panel lists and damage rules,
// flying parts, lamps and the part nodes of the three car models.
#include "game/race/car/damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/app/shell.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "tests/game/fixtures/presentation_recorder.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/car/testing.h"
#include "tests/game/race/fixtures/flying_parts.h"

namespace {

constexpr int32_t One = 0x10000;
constexpr int32_t kPartIds[kPanelSlots] = {5, 6, 8, 9, 12, 15, 16, 17, 21, 22, 23, 13, 20, 24, 25, 10, 11};

// The strength ClassifyImpact reports for an impulse along x.
int32_t StrengthOf(int32_t x) {
    const int32_t s = FixedSqrt(static_cast<uint32_t>(MulFixed(x, x)));
    return s > One ? One : s;
}
// The impulse whose strength is the largest below the threshold (below) or the smallest at or above
// it: strengths come from the root table, so not every raw value is reachable.
int32_t ImpulseAt(int32_t threshold, bool below) {
    int32_t x = threshold - 256;
    while (StrengthOf(x + 1) < threshold) ++x;
    if (below) return x;
    while (StrengthOf(x) < threshold) ++x;
    return x;
}

// A car of type 0 with three small models: the high one has every part but 11 (which its sibling,
// the medium model, has), the medium one the medium parts and 22, the low one part 709.
struct Impacts : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        InstallSubsystemHooks();
        const int32_t at[3] = {0, 0, 0};
        SetUpCarPhysics(&b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 0);
        nodes.clear(), headers.clear(); // SetUp runs again for each row of a table
        nodes.reserve(64);
        headers.reserve(64);
        SceneNode* high = Model(100, {5, 6, 8, 9, 12, 15, 16, 17, 21, 22, 23, 13, 20, 24, 25, 10});
        SceneNode* medium = Model(200, {5, 6, 8, 9, 12, 15, 16, 17, 21, 13, 20, 22, 11});
        SceneNode* low = Model(300, {709});
        high->pNext = medium;
        b.pModelHigh = high, b.pModelMedium = medium, b.pModelLow = low;
        b.nFeedbackSlot = 0;
        ResetDamageState();
        FindCarParts(&b);
        recorder.Install(FlyingPartsStandIn::Over(PresentationTables::Registered()));
    }
    void TearDown() override {
        FlyingPartsStandIn::count = 0;
        ResetDamageState();
        SetCurrentCar(&gCarBody[0], &gCarDrivetrain[0]);
    }
    SceneNode* Node(int32_t id) {
        nodes.push_back(SceneNode{});
        headers.push_back(MeshHeader{});
        SceneNode* n = &nodes.back();
        n->nId = id;
        n->nKind = NODE_MESH;
        headers.back().byDrawn = 7; // as a model may have left it
        headers.back().byCount = 4; // a part with all its damage levels
        n->pContent = &headers.back();
        return n;
    }
    SceneNode* Model(int32_t id, std::initializer_list<int32_t> parts) {
        SceneNode* root = Node(id);
        SceneNode** at = &root->pChild;
        for (int32_t part : parts) {
            *at = Node(part);
            (*at)->pParent = root;
            at = &(*at)->pNext;
        }
        return root;
    }
    static int32_t Shown(SceneNode* n) { return GetNodeMeshIndex(n); }

    // An impact of impulse x (along x) at the car-local point; answers the event, keeps the strength.
    int32_t Hit(int32_t x, int32_t px, int32_t py, int32_t pz) {
        b.vImpulse[0] = x, b.vImpulse[1] = b.vImpulse[2] = 0;
        b.vImpactPoint[0] = px, b.vImpactPoint[1] = py, b.vImpactPoint[2] = pz;
        int32_t event = -1;
        ClassifyImpact(&b, &event, &strength);
        return event;
    }
    // The cycle set so that the entry e of an n-entry list is examined when it reads 2.
    static void FlyAt(int32_t e, int32_t n) { SetDamageCycle(((2 - 1 - (n - e)) % 6 + 6) % 6); }

    CarBody b{};
    CarDrivetrain d{};
    std::vector<SceneNode> nodes;
    std::vector<MeshHeader> headers;
    int32_t strength = -1;
    PresentationRecorder recorder;
};

// Impact points of one direction each: x' = x / length + 0.05, y' = y / height, z' = z / width.
constexpr int32_t kSidePlusZ[3] = {0, 0, One};
constexpr int32_t kFrontMinusZ[3] = {One, 0, -One / 4};
constexpr int32_t kLevelOne = 0x4CCC; // 0.3

TEST_F(Impacts, StrengthThresholdsGiveTheEventAndLevel) {
    // Side +z: slot 0 (rule 0) takes the level itself; the cycle lets it fly at level 3.
    struct Row {
        int32_t impulse, event, level;
        const char* what;
    } rows[] = {
        {0, SND_NONE, 0, "no impulse"},
        {0x100, SND_NONE, 0, "too weak to hear"},
        {ImpulseAt(0x107, false), SND_IMPACT, 0, "heard, weak"},
        {ImpulseAt(0x4CCC, true), SND_IMPACT, 0, "just below 0.3: weak"},
        {ImpulseAt(0x4CCC, false), SND_IMPACT, 1, "0.3: level 1"},
        {ImpulseAt(0xB333, true), SND_IMPACT, 1, "below 0.7: level 1"},
        {ImpulseAt(0xB333, false), SND_MIRROR, 2, "0.7: level 2, the mirror breaks"},
        {ImpulseAt(0xF333, true), SND_MIRROR, 2, "below 0.95: level 2"},
        {ImpulseAt(0xF333, false), SND_MIRROR, 3, "0.95: level 3"},
        {5 * One, SND_MIRROR, 3, "beyond 1.0"},
    };
    for (const Row& row : rows) {
        SetUp();
        FlyAt(0, 3);
        const int32_t cycle = gDamageState.damageCycle;
        EXPECT_EQ(Hit(row.impulse, kSidePlusZ[0], kSidePlusZ[1], kSidePlusZ[2]), row.event) << row.what;
        EXPECT_EQ(strength, StrengthOf(row.impulse)) << row.what;
        EXPECT_EQ(gDamageRows.panelDamage[0][0], row.level) << row.what;
        EXPECT_EQ(Shown(gDamageState.partNodeHigh[0][0]), row.level ? row.level : 0) << row.what;
        EXPECT_EQ(recorder.Count("DetachCarPart"), row.level == 3) << row.what;
        // One step a call, and one more for each entry when the impact damages.
        EXPECT_EQ(gDamageState.damageCycle, (cycle + (row.level ? 4 : 1)) % 6) << row.what;
        if (row.level == 0) {
            EXPECT_EQ(b.byHitDirection, 0) << row.what;
        }
    }
    EXPECT_EQ(StrengthOf(5 * One), One);
}

TEST_F(Impacts, TheDirectionFollowsTheLargestScaledAxisWithTiesToXThenY) {
    // Components chosen so that x' (with its bias), y' and z' come out as given.
    auto solve = [](int32_t target, int32_t inverse) {
        int32_t v = static_cast<int32_t>((int64_t{target} << 16) / inverse) - 64;
        while (MulFixed(v, inverse) < target) ++v;
        return v;
    };
    struct Row {
        int32_t x, y, z; // x', y', z'
        int32_t direction;
        const char* what;
    } rows[] = {
        {0xCCC, 0, 0, HIT_FRONT, "the centre of the body is a front hit"},
        {0x4000, 0, -0x4000, HIT_FRONT, "|x'| = |z'|: front"},
        {-0x4000, 0, 0x4000, HIT_REAR, "|x'| = |z'|: rear"},
        {0x4000, 0x4000, 0, HIT_FRONT, "|x'| = |y'|: front"},
        {0x100, 0x4000, 0x4000, HIT_TOP, "|y'| = |z'| above |x'|: top"},
        {0x100, -0x4000, 0x4000, HIT_BOTTOM, "|y'| = |z'| above |x'|: bottom"},
        {0x100, 0x2000, 0x4000, HIT_SIDE_PLUS_Z, "+z side"},
        {0x100, 0x2000, -0x4000, HIT_SIDE_MINUS_Z, "-z side"},
    };
    for (const Row& row : rows) {
        SetUp();
        const int32_t px = solve(row.x - 0xCCC, b.nInvLength);
        const int32_t py = solve(row.y, b.nInvHeight);
        const int32_t pz = solve(row.z, b.nInvWidth);
        ASSERT_EQ(MulFixed(pz, b.nInvWidth), row.z) << row.what;
        Hit(One / 2, px, py, pz);
        EXPECT_EQ(b.byHitDirection, row.direction + 1) << row.what;
    }
}

TEST_F(Impacts, EachRuleGivesItsLevelForEachImpactLevel) {
    // One slot of each rule, with the list that holds it; the cycle lets the slot fly.
    struct Slot {
        int32_t slot, rule;
        int32_t point[3];
        int32_t entry, entries;
    } slots[] = {
        {0, 0, {0, 0, One}, 0, 3},        // side +z: 0, 9, 6
        {2, 1, {One, 0, One / 4}, 2, 5},  // front z > 0: 3, 7, 2, 13, 0
        {12, 2, {One / 8, One, 0}, 0, 3}, // top: 12, 7, 3
        {6, 3, {0, 0, One}, 2, 3},        // side +z
        {9, 4, {0, 0, One}, 1, 3},        // side +z
    };
    const int32_t levelImpulse[4] = {0, 0x8000, 0xD000, One};
    constexpr int32_t kExpected[5][3] = {{1, 2, 3}, {0, 2, 3}, {0, 2, 2}, {1, 2, 2}, {0, 3, 3}};
    for (const Slot& s : slots) {
        for (int32_t level = 1; level <= 3; ++level) {
            SetUp();
            FlyAt(s.entry, s.entries);
            Hit(levelImpulse[level], s.point[0], s.point[1], s.point[2]);
            const int32_t k = kExpected[s.rule][level - 1];
            EXPECT_EQ(gDamageRows.panelDamage[s.slot][0], k) << "rule " << s.rule << " level " << level;
            EXPECT_EQ(Shown(gDamageState.partNodeHigh[s.slot][0]), k)
                << "rule " << s.rule << " level " << level;
            if (gDamageState.partNodeMedium[s.slot][0]) {
                EXPECT_EQ(Shown(gDamageState.partNodeMedium[s.slot][0]), k);
            }
            const int32_t flew = recorder.Count("DetachCarPart");
            EXPECT_EQ(flew, k == 3) << "rule " << s.rule << " level " << level;
            if (flew) {
                EXPECT_EQ(recorder.Call(0)->anArg[0], s.slot);
            }
        }
    }
}

// Another machine's word on its car: the rows take the levels with the meshes, so that an impact here
// starts from what the car shows. A light hit then leaves a thrown panel as it is (it would show it
// mended to level 1), and a hard one throws it no second time.
TEST_F(Impacts, AReportedDamageIsWhereTheNextImpactStarts) {
    uint8_t levels[kPanelSlots] = {};
    levels[0] = 3; // side +z, entry 0 of its list
    levels[9] = 2;
    levels[16] = 1;
    ASSERT_EQ(TakeReportedDamage(0, levels), 1);
    for (int32_t slot = 0; slot < kPanelSlots; slot++) {
        EXPECT_EQ(gDamageRows.panelDamage[slot][0], levels[slot]) << slot;
        for (SceneNode* node : {gDamageState.partNodeHigh[slot][0], gDamageState.partNodeMedium[slot][0]}) {
            if (node) {
                EXPECT_EQ(Shown(node), levels[slot]) << slot;
            }
        }
    }
    FlyAt(0, 3);
    Hit(ImpulseAt(kLevelOne, false), kSidePlusZ[0], kSidePlusZ[1], kSidePlusZ[2]);
    EXPECT_EQ(gDamageRows.panelDamage[0][0], 3);
    EXPECT_EQ(Shown(gDamageState.partNodeHigh[0][0]), 3);
    EXPECT_EQ(gDamageRows.panelDamage[9][0], 2);
    FlyAt(0, 3);
    Hit(5 * One, kSidePlusZ[0], kSidePlusZ[1], kSidePlusZ[2]);
    EXPECT_EQ(recorder.Count("DetachCarPart"), 0) << "slot 0 was thrown on the other machine";

    // Refused whole: a level past 3 or past what a node holds, a car out of range.
    MeshHeader* two = static_cast<MeshHeader*>(gDamageState.partNodeHigh[5][0]->pContent);
    two->byCount = 2;
    const struct {
        const char* what;
        int32_t car, slot, level;
    } refused[] = {
        {"level 4", 0, 1, 4}, {"level 255", 0, 16, 255}, {"level 2 on a two-mesh node", 0, 5, 2},
        {"car 16", 16, 0, 0}, {"car -1", -1, 0, 0},
    };
    for (const auto& c : refused) {
        uint8_t bad[kPanelSlots] = {};
        bad[c.slot] = static_cast<uint8_t>(c.level);
        uint8_t rowsBefore[kPanelSlots][kDamageCars];
        std::memcpy(rowsBefore, gDamageRows.panelDamage, sizeof rowsBefore);
        EXPECT_EQ(TakeReportedDamage(c.car, bad), 0) << c.what;
        EXPECT_EQ(std::memcmp(rowsBefore, gDamageRows.panelDamage, sizeof rowsBefore), 0) << c.what;
        EXPECT_EQ(Shown(gDamageState.partNodeHigh[0][0]), 3) << c.what;
    }
    uint8_t one[kPanelSlots] = {};
    one[5] = 1;
    EXPECT_EQ(TakeReportedDamage(0, one), 1) << "within the node's two meshes";
    EXPECT_EQ(Shown(gDamageState.partNodeHigh[5][0]), 1);
}

TEST_F(Impacts, AFrontHitOnTheMinusZHalfBreaksTheLampAndTheScreenSoundsLast) {
    EXPECT_EQ(Hit(0xC000, kFrontMinusZ[0], kFrontMinusZ[1], kFrontMinusZ[2]), SND_SCREEN);
    ASSERT_EQ(gDamageState.impactPanelCount, 5);
    const int32_t order[5] = {3, 7, 2, 1, 14};
    for (int32_t e = 0; e < 5; ++e) EXPECT_EQ(gDamageState.impactPanels[e].bySlot, order[e]);
    EXPECT_EQ(gDamageState.impactPanels[4].byPartId, 25);
    EXPECT_EQ(gDamageState.impactPanels[4].byRule, 2);
    for (int32_t slot : order) EXPECT_EQ(gDamageRows.panelDamage[slot][0], 2) << slot;
    EXPECT_EQ(Shown(gDamageState.partNodeLow[0]), 2); // slot 3 drives the low model's part too
    const int32_t lamps[4] = {0, 1, 0, 0};
    for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(gDamageRows.lampBroken[0][l], lamps[l]);
    // The lamp's own sound shows when the screen is already broken: struck again at level 3 the
    // lamp stays at 2 and sounds again, the screen too (nearer the head of the list).
    EXPECT_EQ(Hit(One, kFrontMinusZ[0], kFrontMinusZ[1], kFrontMinusZ[2]), SND_SCREEN);
    EXPECT_EQ(gDamageRows.panelDamage[14][0], 2);
    SetPanelDamage(7, 0, 3);
    EXPECT_EQ(Hit(One, kFrontMinusZ[0], kFrontMinusZ[1], kFrontMinusZ[2]), SND_HEADLIGHT);
    // Hit feel: the strength over 8 up to 0.6, then a full kick.
    Hit(0x9999, kFrontMinusZ[0], kFrontMinusZ[1], kFrontMinusZ[2]);
    EXPECT_EQ(b.nHitFeel, StrengthOf(0x9999) / 8);
    Hit(0xA000, kFrontMinusZ[0], kFrontMinusZ[1], kFrontMinusZ[2]);
    EXPECT_EQ(b.nHitFeel, StrengthOf(0xA000) <= 0x9999 ? StrengthOf(0xA000) / 8 : 10000);
    EXPECT_EQ(b.byHitDirection, HIT_FRONT + 1);
}

TEST_F(Impacts, NoPanelFliesWhileTenPartsAreLive) {
    FlyingPartsStandIn::count = 10;
    FlyAt(0, 3);
    EXPECT_EQ(Hit(One, 0, 0, One), SND_MIRROR);
    EXPECT_EQ(gDamageRows.panelDamage[0][0], 2);
    EXPECT_EQ(gDamageRows.panelDamage[9][0], 2);
    EXPECT_EQ(recorder.Count("DetachCarPart"), 0);
    FlyingPartsStandIn::count = 9;
    FlyAt(0, 3);
    Hit(One, 0, 0, One);
    EXPECT_EQ(gDamageRows.panelDamage[0][0], 3);
}

TEST_F(Impacts, SpecialCarsAndBottomHitsTakeNoDamage) {
    // A side hit first leaves its list behind.
    Hit(One, 0, 0, One);
    ASSERT_EQ(gDamageState.impactPanels[0].bySlot, 0);
    ResetDamageState();
    FindCarParts(&b);
    b.byHitDirection = 0;
    EXPECT_EQ(Hit(One, 0, -One, 0), SND_IMPACT);
    EXPECT_EQ(strength, One);
    EXPECT_EQ(gDamageState.impactPanelCount, 0);
    EXPECT_EQ(b.byHitDirection, HIT_BOTTOM + 1);
    for (int32_t slot = 0; slot < kPanelSlots; ++slot) EXPECT_EQ(gDamageRows.panelDamage[slot][0], 0) << slot;

    for (int8_t type : {8, 9}) {
        SetUp();
        b.nCarType = type;
        b.nHitFeel = 77;
        EXPECT_EQ(Hit(One, kFrontMinusZ[0], kFrontMinusZ[1], kFrontMinusZ[2]), SND_IMPACT);
        EXPECT_EQ(Hit(ImpulseAt(0x4CCC, false), 0, 0, One), SND_IMPACT);
        EXPECT_EQ(b.nHitFeel, 77);
        EXPECT_EQ(b.byHitDirection, 0);
        for (int32_t slot = 0; slot < kPanelSlots; ++slot)
            EXPECT_EQ(gDamageRows.panelDamage[slot][0], 0) << slot;
    }
}

TEST_F(Impacts, CarPartsComeFromEachModelAloneAndStartUndamaged) {
    for (int32_t slot = 0; slot < kPanelSlots; ++slot) {
        SceneNode* high = gDamageState.partNodeHigh[slot][0];
        if (kPartIds[slot] == 11) {
            EXPECT_EQ(high, nullptr); // the sibling model's part is not the high model's
        } else {
            ASSERT_NE(high, nullptr) << slot;
            EXPECT_EQ(high->nId, kPartIds[slot]);
            EXPECT_EQ(Shown(high), 0);
        }
        const bool medium = slot <= 8 || slot == 11 || slot == 12;
        EXPECT_EQ(gDamageState.partNodeMedium[slot][0] != nullptr, medium) << slot;
    }
    ASSERT_NE(gDamageState.partNodeLow[0], nullptr);
    EXPECT_EQ(gDamageState.partNodeLow[0]->nId, 709);
    Hit(0xC000, kFrontMinusZ[0], kFrontMinusZ[1], kFrontMinusZ[2]);
    ASSERT_EQ(gDamageRows.lampBroken[0][1], 1);
    FindCarParts(&b);
    EXPECT_EQ(gDamageRows.lampBroken[0][1], 0);
    EXPECT_EQ(gDamageRows.panelDamage[7][0], 0);
    EXPECT_EQ(Shown(gDamageState.partNodeHigh[7][0]), 0);
    EXPECT_EQ(Shown(gDamageState.partNodeLow[0]), 0);
}

} // namespace
