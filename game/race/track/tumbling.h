// Tumbling props: loose cones that a car's strike throws along its push. A cone flies under gravity,
// rolls and slides on the track surface with damping and settles upright, on its side or on its tip;
// its height over the ground follows its tilt through three line segments built once from the cone's
// size. One step a tick, 16.16 fixed point; a strike is applied on the step after it. The shape and
// the physics constants are this module's; the records live in the trackside tables.
#pragma once
#include <cstdint>

struct CarBody;
struct SceneNode;

// The positional sound events of the trackside objects.
enum TracksideSound : int32_t {
    SND_CONE = 6,
    SND_OBJECT_HIT = 18,
    SND_OBJECT_BOUNCE = 19,
    SND_OBJECT_BLAST = 20,
};

enum TumbleState : uint8_t {
    TUMBLE_FREE = 0,
    TUMBLE_STRUCK = 1,  // a strike waits to be applied
    TUMBLE_RESTING = 2, // nothing moves until struck
    TUMBLE_RESET = 4,   // set by the reset; moves like TUMBLE_FREE
};

struct TumblingProp {
    SceneNode* pNode; // node id 996, first of the chain that draws the cone
    int32_t Pose[16]; // rows 0-2 the orientation rows, row 3 the position; the presentation draws it
    int32_t* pPose;
    int32_t vForward[3], vUp[3], vSide[3];
    int32_t vPosition[3]; // centre of the cone
    int32_t vGroundNormal[3];
    int32_t vVelocity[3];        // per tick
    int32_t vAngularVelocity[3]; // radians per tick about the cone's own x, y, z
    int32_t vStrikeImpulse[3];   // applied on the next step
    int32_t vStrikeTorque[3];
    int32_t nSurfaceCache;
    int32_t bOnGround;
    int32_t bSettled; // laid on the ground since it last touched down without spin
    uint8_t byState;  // TumbleState
    int32_t bMoving;
    int32_t bSpinning;
};

// The cone's shape and the rest-height segments over the tilt t (2048 upright, 1024 on its side,
// 0 on its tip).
struct TumblingShape {
    int32_t vSize[3], vHalf[3];
    int32_t nRadius; // |half size|
    int32_t nSideHeight, nRimHeight;
    int32_t nBend1, nBend2; // tilts where segments 1-2 and 2-3 meet
    int32_t anSlope[3], anIntercept[3];
};

// The physics constants, from reward toggle 5 (slow motion, harder strikes).
struct TumblingPhysics {
    int32_t nGravity;
    int32_t nLiftThreshold;
    int32_t nStrikeFactor;
};

void SetUpTumblingShape();
const TumblingShape& GetTumblingShape();
const TumblingPhysics& GetTumblingPhysics();

void InitTumblingProp(TumblingProp* prop, SceneNode* node);
void StepTumblingProp(TumblingProp* prop);
// The car's strikes against the listed props of the table.
void HitTumblingProps(CarBody* car, TumblingProp* table, const uint8_t* list, int32_t count);
// Back to the rest positions, upright; they drop onto the surface on the next steps.
void ResetTumblingProps(TumblingProp* table, int32_t count, const int32_t (*rest)[3]);

// Turns the three rows about the up row by angles[1], the side row by angles[2], then the forward
// row by angles[0] (4096 a turn), each skipped at 0.
void RotateAxesByAngles(int32_t* rows[3], const int16_t angles[3]);
// The centre's height over the ground for the prop's tilt on its ground normal.
int32_t TumblingRestHeight(const TumblingProp* prop);
void SettleTumblingProp(TumblingProp* prop);
// How far along the local direction the local point leaves the car's box grown by the cone's
// radius; 0 when no axis leads out.
int32_t PropExitDistance(const CarBody* car, const int32_t* localPoint, const int32_t* localDirection);

// Sets the node and each of its ancestors dirty.
void MarkPropNode(SceneNode* node);
