#include "game/race/car/damage.h"

#include <initializer_list>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/track/effecthooks.h"
#include "game/race/car/testing.h"

namespace {
// The part nodes, the cycle and the last impact's panel list, and each car's panel levels and lamps.
struct DamageModule {
    DamageState state;
    DamageRows rows;
};
DamageModule sDamage;
} // namespace
constinit const DamageState& gDamageState = sDamage.state;
constinit const DamageRows& gDamageRows = sDamage.rows;

namespace {

struct PanelSlot {
    uint8_t byPartId;
    uint8_t byRule;
    uint8_t bInMedium;
};
constexpr PanelSlot kPanelTable[kPanelSlots] = {
    {5, 0, 1},  {6, 0, 1},  {8, 1, 1},  {9, 1, 1},  {12, 1, 1}, {15, 3, 1},
    {16, 3, 1}, {17, 3, 1}, {21, 3, 1}, {22, 4, 0}, {23, 4, 0}, {13, 2, 1},
    {20, 2, 1}, {24, 2, 0}, {25, 2, 0}, {10, 2, 0}, {11, 2, 0},
};
constexpr int32_t kPanelLevels = 4; // a panel node has at most four alternatives
constexpr int32_t kLowPartId = 709;
constexpr int32_t kLowPartSlot = 3;
constexpr int32_t kRules = 5;
// The new level by rule and impact level 1-3.
constexpr uint8_t kRuleLevel[kRules][3] = {{1, 2, 3}, {0, 2, 3}, {0, 2, 2}, {1, 2, 2}, {0, 3, 3}};
constexpr int32_t kLampPartIds[kCarLamps] = {24, 25, 10, 11};

constexpr int32_t kWeakImpact = 0x4CCC;   // 0.3
constexpr int32_t kAudibleImpact = 0x106; // 0.004
constexpr int32_t kLevelTwo = 0xB333;     // 0.7
constexpr int32_t kLevelThree = 0xF333;   // 0.95
constexpr int32_t kFrontBias = 0xCCC;     // 0.05
constexpr int32_t kFeelLimit = 0x9999;    // 0.6
constexpr int16_t kHardFeel = 10000;
constexpr int32_t kFlyingPartsMax = 10;
constexpr int32_t kRestTimeMax = 500;
constexpr int32_t kFlyingCycle = 2;
constexpr int32_t kCycleLength = 6;

void AdvanceCycle() {
    sDamage.state.damageCycle = (sDamage.state.damageCycle + 1) % kCycleLength;
}

int32_t Abs(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

// The part within the model's own subtree only: a part the model lacks must not be taken from a
// sibling model.
SceneNode* FindPart(SceneNode* model, int32_t id) {
    if (!model) return nullptr;
    if (model->nId == id) return model;
    return model->pChild ? FindNode(model->pChild, id) : nullptr;
}

void ShowLevel(SceneNode* node, int32_t level) {
    if (node) SetNodeMeshIndex(node, level);
}

// The strength of the impulse, at most 1.0; a sum of squares past 1.0 gives 1.0 however large.
int32_t ImpactStrength(const int32_t* v) {
    uint64_t sum = 0;
    for (int32_t i = 0; i < 3; ++i) sum += static_cast<uint64_t>((int64_t{v[i]} * v[i]) >> 16);
    if (sum >= FIXED_ONE) return FIXED_ONE;
    const int32_t s = FixedSqrt(static_cast<uint32_t>(sum));
    return s > FIXED_ONE ? FIXED_ONE : s;
}

int32_t FlyingPartAllowed() {
    const EffectServiceHooks& p = EffectService();
    const int32_t live = p.GetFlyingPartCount();
    if (live >= kFlyingPartsMax) return 0;
    for (int32_t i = 0; i < live; ++i) {
        int32_t resting = 0, timer = 0;
        if (!p.GetFlyingPartRest(i, &resting, &timer)) continue;
        if (!resting || timer > kRestTimeMax) return 0;
    }
    return sDamage.state.damageCycle == kFlyingCycle;
}

void SetPanelList(std::initializer_list<int32_t> slots) {
    sDamage.state.impactPanelCount = 0;
    for (const int32_t slot : slots) {
        const PanelSlot& p = kPanelTable[slot];
        sDamage.state.impactPanels[sDamage.state.impactPanelCount++] =
            ImpactPanel{p.byPartId, p.byRule, static_cast<uint8_t>(slot)};
    }
}

} // namespace

void ResetDamageState() {
    sDamage.state = {};
}

void RepairCarLamps() {
    for (auto& car : sDamage.rows.lampBroken)
        for (int32_t& lamp : car) lamp = 0;
}

void SetPartNodes(int32_t slot, int32_t car, SceneNode* high, SceneNode* medium) {
    if (slot < 0 || slot >= kPanelSlots || car < 0 || car >= kDamageCars) return;
    sDamage.state.partNodeHigh[slot][car] = high;
    sDamage.state.partNodeMedium[slot][car] = medium;
}

void SetPanelDamage(int32_t slot, int32_t car, uint8_t level) {
    if (slot >= 0 && slot < kPanelSlots && car >= 0 && car < kDamageCars)
        sDamage.rows.panelDamage[slot][car] = level;
}

void SetLampBroken(int32_t car, int32_t lamp, int32_t broken) {
    if (car >= 0 && car < kDamageCars && lamp >= 0 && lamp < kCarLamps)
        sDamage.rows.lampBroken[car][lamp] = broken;
}

void SetDamageCycle(int32_t cycle) {
    sDamage.state.damageCycle = cycle;
}

int32_t TakeReportedDamage(int32_t car, const uint8_t levels[kPanelSlots]) {
    if (car < 0 || car >= kDamageCars || !levels) return 0;
    for (int32_t slot = 0; slot < kPanelSlots; ++slot) {
        if (levels[slot] >= kPanelLevels) return 0;
        for (SceneNode* node :
             {sDamage.state.partNodeHigh[slot][car], sDamage.state.partNodeMedium[slot][car]}) {
            const int32_t count = node ? GetNodeMeshCount(node) : 0;
            if (count > 0 && levels[slot] >= count) return 0;
        }
    }
    // The rows take the levels too: a later impact here then starts from what the car shows.
    for (int32_t slot = 0; slot < kPanelSlots; ++slot) {
        sDamage.rows.panelDamage[slot][car] = levels[slot];
        ShowLevel(sDamage.state.partNodeHigh[slot][car], levels[slot]);
        ShowLevel(sDamage.state.partNodeMedium[slot][car], levels[slot]);
    }
    return 1;
}

void FindCarParts(CarBody* body) {
    const int32_t car = body->nCarIndex;
    if (car < 0 || car >= kDamageCars) return;
    for (int32_t& lamp : sDamage.rows.lampBroken[car]) lamp = 0;
    for (int32_t slot = 0; slot < kPanelSlots; ++slot) {
        sDamage.state.partNodeHigh[slot][car] = FindPart(body->pModelHigh, kPanelTable[slot].byPartId);
        sDamage.state.partNodeMedium[slot][car] =
            kPanelTable[slot].bInMedium ? FindPart(body->pModelMedium, kPanelTable[slot].byPartId) : nullptr;
    }
    sDamage.state.partNodeLow[car] = FindPart(body->pModelLow, kLowPartId);
    for (int32_t slot = 0; slot < kPanelSlots; ++slot) {
        sDamage.rows.panelDamage[slot][car] = 0;
        ShowLevel(sDamage.state.partNodeHigh[slot][car], 0);
        ShowLevel(sDamage.state.partNodeMedium[slot][car], 0);
        if (slot == kLowPartSlot) ShowLevel(sDamage.state.partNodeLow[car], 0);
    }
}

namespace {

// The side of the car the impact point lies most toward, by the car's own proportions (a little
// toward the front); x and z, the point's share of the length and the width, come back with it.
int32_t HitDirection(const CarBody& b, int32_t* xOut, int32_t* zOut) {
    const int32_t x =
        static_cast<int32_t>(static_cast<uint32_t>(MulFixed(b.vImpactPoint[0], b.nInvLength)) + kFrontBias);
    const int32_t y = MulFixed(b.vImpactPoint[1], b.nInvHeight);
    const int32_t z = MulFixed(b.vImpactPoint[2], b.nInvWidth);
    *xOut = x;
    *zOut = z;
    if (Abs(x) >= Abs(y) && Abs(x) >= Abs(z)) return x > 0 ? HIT_FRONT : HIT_REAR;
    if (Abs(y) >= Abs(z)) return y > 0 ? HIT_TOP : HIT_BOTTOM;
    return z > 0 ? HIT_SIDE_PLUS_Z : HIT_SIDE_MINUS_Z;
}

// The panels a hit from the direction reaches, the corner's by the point's x or z.
void ListPanelsHit(int32_t direction, int32_t x, int32_t z) {
    switch (direction) {
    case HIT_SIDE_PLUS_Z:
        SetPanelList({0, 9, 6});
        break;
    case HIT_SIDE_MINUS_Z:
        SetPanelList({1, 10, 5});
        break;
    case HIT_TOP:
        if (x < 0)
            SetPanelList({12, 11, 8});
        else
            SetPanelList({12, 7, 3});
        break;
    case HIT_REAR:
        if (z <= 0)
            SetPanelList({11, 8, 4, 5, 16});
        else
            SetPanelList({11, 8, 4, 15, 6});
        break;
    case HIT_FRONT:
        if (z <= 0)
            SetPanelList({3, 7, 2, 1, 14});
        else
            SetPanelList({3, 7, 2, 13, 0});
        break;
    default:
        // The underside has no panels: a bottom hit damages nothing.
        SetPanelList({});
        break;
    }
}

// Each listed panel below the hit's level takes its rule's damage, last listed first: its models
// show the level, a part that breaks off flies where flying parts are allowed, a broken lamp goes
// out, and a headlight, screen or mirror that breaks sounds as such.
void DamageListedPanels(CarBody& b, int32_t car, int32_t level, int32_t* event) {
    for (int32_t e = sDamage.state.impactPanelCount - 1; e >= 0; --e) {
        AdvanceCycle();
        const ImpactPanel& panel = sDamage.state.impactPanels[e];
        const int32_t slot = panel.bySlot;
        if (sDamage.rows.panelDamage[slot][car] >= level) continue;
        const int32_t rule = panel.byRule < kRules ? panel.byRule : 0;
        int32_t k = kRuleLevel[rule][level - 1];
        if (rule == 2 && slot >= 13 && slot <= 16 && k == 2) *event = SND_HEADLIGHT;
        if (rule == 3 && (slot == 7 || slot == 8) && k == 2) *event = SND_SCREEN;
        if (rule == 4 && (slot == 9 || slot == 10) && k == 3) *event = SND_MIRROR;
        if (k == 3) {
            if (FlyingPartAllowed())
                EffectService().DetachCarPart(slot, &b);
            else
                k = 2;
        }
        if (k == 2)
            for (int32_t lamp = 0; lamp < kCarLamps; ++lamp)
                if (panel.byPartId == kLampPartIds[lamp]) sDamage.rows.lampBroken[car][lamp] = 1;
        ShowLevel(sDamage.state.partNodeHigh[slot][car], k);
        ShowLevel(sDamage.state.partNodeMedium[slot][car], k);
        if (slot == kLowPartSlot) ShowLevel(sDamage.state.partNodeLow[car], k);
        sDamage.rows.panelDamage[slot][car] = static_cast<uint8_t>(k);
    }
}

} // namespace

void ClassifyImpact(CarBody* body, int32_t* event, int32_t* strength) {
    CarBody& b = *body;
    AdvanceCycle();
    const int32_t s = ImpactStrength(b.vImpulse);
    *strength = s;
    if (s < kWeakImpact) {
        *event = s > kAudibleImpact ? SND_IMPACT : SND_NONE;
        return;
    }
    const int32_t level = s < kLevelTwo ? 1 : s < kLevelThree ? 2 : 3;
    *event = SND_IMPACT;
    if (b.nCarType == 8 || b.nCarType == 9) return;

    int32_t x = 0, z = 0;
    const int32_t direction = HitDirection(b, &x, &z);
    ListPanelsHit(direction, x, z);
    if (b.nFeedbackSlot != -1) {
        b.nHitFeel = s <= kFeelLimit ? static_cast<int16_t>(s / 8) : kHardFeel;
        b.byHitDirection = static_cast<uint8_t>(direction + 1);
    }

    const int32_t car = b.nCarIndex;
    if (car < 0 || car >= kDamageCars) return;
    DamageListedPanels(b, car, level, event);
    if (gpGameInfo->nGameMode == LINK_UP && car == LinkRoster().GetPlayerGridIndex(0))
        LinkMessages().MarkObjectStateChanged(car);
}
