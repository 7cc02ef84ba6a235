// Tipping and knockable props: objects that turn about a fixed axis. A tipping prop (a hinged sign)
// knocked by a car falls about a level axis square to the car's path until it lies flat; after a soft
// blow it waits, springs back upright with a bounce sound and snaps into its rest pose, after a hard
// one it stays down until the race reset. A knockable prop (a board on edge) hit slowly falls flat
// away from the car about a line along its long axis; hit fast it shatters and is hidden. The tipping
// prop keeps a 16.16 pose that the presentation draws; the knockable prop writes its node's matrix.
// The records live in the trackside tables.
#pragma once
#include <cstdint>

struct CarBody;
struct SceneNode;

enum TipState : uint8_t {
    TIP_STANDING = 0,
    TIP_LYING = 1,
    TIP_RISING = 2,
    TIP_FALLING = 3,
    TIP_HIT = 4,  // the fall starts on the next step
    TIP_DOWN = 5, // lies until the race reset; no car looks at it
    TIP_WAITING = 6,
};

struct TippingProp {
    SceneNode* pNode; // node id 995
    int32_t* pPose;
    int32_t Pose[16]; // rows 0-2 the orientation rows, row 3 the position
    int32_t RestPose[16];
    int32_t TipMatrix[16]; // one tick's turn about vTipAxis
    int32_t vForward[3], vUp[3], vSide[3];
    int32_t vPosition[3]; // base point, fixed
    int32_t vTipAxis[3];  // unit, level
    int32_t vGroundNormal[3];
    int32_t nTipSpeed;    // degrees a tick while falling
    int32_t vRestTop[3];  // vPosition + (0, 0.525, 0)
    int32_t vSwingTop[3]; // the top as it turns, at the rest top's height
    int32_t nWaitTicks;
    uint8_t byState; // TipState
    int32_t bTouched;
    int32_t bKnockedHard;
};

enum KnockState : int32_t {
    KNOCK_STANDING = 0,
    KNOCK_DOWN = 1, // flat or shattered until the reset
    KNOCK_FALLING = 3,
};

struct KnockableProp {
    SceneNode* pNode;           // node id 995
    float* pMatrix;             // the node's LocalMatrix
    int32_t vEndA[3], vEndB[3]; // reference point +- row 0 at load
    int32_t vGroundNormal[3];
    int16_t nSpin;     // angle units a tick about row 0, signed
    int32_t vPivot[3]; // the line along row 0 through it stays put while the board falls
    int32_t nState;    // KnockState
};

void InitTippingProp(TippingProp* prop, SceneNode* node);
void InitKnockableProp(KnockableProp* prop, SceneNode* node);
void StepTippingProp(TippingProp* prop);
void StepKnockableProp(KnockableProp* prop);
// The car's contacts with the listed props of the table.
void HitTippingProps(CarBody* car, TippingProp* table, const uint8_t* list, int32_t count);
void HitKnockableProps(CarBody* car, KnockableProp* table, const uint8_t* list, int32_t count);
// A lying prop that no car touched in the contact pass starts its wait to rise.
void StartTippingRise(TippingProp* prop);
void ResetTippingProps(TippingProp* table, int32_t count);
void ResetKnockableProps(KnockableProp* table, int32_t count);
