// Impact classification and panel damage. Every collision of a car (wall, car, landing, blast) ends
// in one ClassifyImpact: the car's impulse of the tick and the body-frame impact point give the
// impact's strength, its sound event and damage to the car's 17 body panels, shown by choosing
// another mesh alternative of each panel's part nodes; the hardest hits may throw a panel off as a
// flying part. The call also prepares the force-feedback kick. The callers set vImpulse and
// vImpactPoint before the call and play the sound themselves.
//
// The cycle counter and the panel list outlive a race, as do the part nodes of cars that the next
// race does not set up; ResetDamageState starts them afresh.
#pragma once
#include <cstdint>

struct CarBody;
struct SceneNode;

constexpr int32_t kPanelSlots = 17;
constexpr int32_t kDamageCars = 16;
constexpr int32_t kCarLamps = 4;
constexpr int32_t kImpactPanelsMax = 5;

enum SoundEvent : int32_t {
    SND_NONE = 0,
    SND_IMPACT = 1,
    SND_MIRROR = 2,
    SND_HEADLIGHT = 3,
    SND_SCREEN = 4,
};

// Also kept plus 1 in byHitDirection.
enum ImpactDirection : int32_t {
    HIT_SIDE_PLUS_Z = 0,
    HIT_SIDE_MINUS_Z = 1,
    HIT_TOP = 2,
    HIT_BOTTOM = 3,
    HIT_REAR = 4,
    HIT_FRONT = 5,
};

struct ImpactPanel {
    uint8_t byPartId;
    uint8_t byRule;
    uint8_t bySlot;
};

// The part nodes, the cycle and the last impact's panel list; ResetDamageState starts them afresh. The
// nodes are the scene's: the link-up picks their mesh for a peer's damage.
struct DamageState {
    SceneNode* partNodeHigh[kPanelSlots][kDamageCars]{};
    SceneNode* partNodeMedium[kPanelSlots][kDamageCars]{}; // null for the parts the model lacks
    SceneNode* partNodeLow[kDamageCars]{};                 // part 709
    ImpactPanel impactPanels[kImpactPanelsMax]{};          // the panel list of the last impact
    int32_t impactPanelCount = 0;
    int32_t damageCycle = 0; // 0-5; a panel may fly off only when it reads 2
};
extern const DamageState& gDamageState;
// Each car's panel levels and broken lamps: a car's set-up clears its own, the lights' set-up all lamps.
struct DamageRows {
    uint8_t panelDamage[kPanelSlots][kDamageCars]{}; // level 0-3
    int32_t lampBroken[kDamageCars][kCarLamps]{};
};
extern const DamageRows& gDamageRows;

// Finds the car's part nodes in its three models and shows every panel undamaged.
void FindCarParts(CarBody* body);
// The strength (0-1.0) and sound event of the car's impact from its impulse and impact point, with
// the panel damage and the force-feedback fields.
void ClassifyImpact(CarBody* body, int32_t* event, int32_t* strength);
// Every car's lamps whole again (a race's lights are set up afresh).
void RepairCarLamps();
// A panel's part nodes, level, a lamp or the cycle as a set-up or an impact leaves them; a slot, car
// or lamp out of range is ignored.
void SetPartNodes(int32_t slot, int32_t car, SceneNode* high, SceneNode* medium);
void SetPanelDamage(int32_t slot, int32_t car, uint8_t level);
void SetLampBroken(int32_t car, int32_t lamp, int32_t broken);
// Another machine's word on the panels of its car: each panel's level, and the mesh its part nodes show.
// 1 taken; 0 (nothing changes) for a car out of range or a level past 3 or past what a part node of the
// car holds.
int32_t TakeReportedDamage(int32_t car, const uint8_t levels[kPanelSlots]);
// The cycle counter to 0, an empty panel list, and no car's part nodes (their scene is gone).
void ResetDamageState();
