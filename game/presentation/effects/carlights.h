// Car lights: the lamps of every car as flat coloured triangles laid on its body (headlamps seen
// from the front half, brake or tail lamps from the rear half), and on the hardware device a
// camera-facing glow over each lit lamp with a long streak reflected in a wet road under it. Lamps
// switch on by weather, brake lamps follow the drivers, and a lamp broken in a crash stays dark.
//
// Lamp and glow points are in the car model's frame: forward, up, across (16.16). The two sides of
// a car mirror each other across its centre plane; the positive side has a positive across value.
// Lamps are numbered headlamp positive side, headlamp negative side, rear positive side, rear
// negative side, which is also the order of the four wheels under them.
#pragma once
#include <cstdint>

#include "game/engine/render/effectbatches.h"

struct CarBody;
struct CarDrivetrain;
struct SceneNode;
struct TextureEntry;

constexpr int32_t kLampTypes = 10;
constexpr int32_t kLampCars = 16;
constexpr int32_t kLamps = 4;
constexpr int32_t kFrontLampPoints = 5;
constexpr int32_t kRearLampPoints = 6;
constexpr int32_t kGlowPalettes[2] = {33, 34}; // glow images A and B for additive blending
constexpr int32_t kGlowImageSide = 64;

enum LampIndex : int32_t {
    LAMP_HEAD_POSITIVE = 0,
    LAMP_HEAD_NEGATIVE = 1,
    LAMP_REAR_POSITIVE = 2,
    LAMP_REAR_NEGATIVE = 3,
};

// How a lamp's points make triangles: Q a quadrilateral, T five points round P2, F a fan round P0,
// XQ the two extra triangles over P2-P5 and then Q.
enum LampPattern : uint8_t {
    LAMP_NONE = 0,
    LAMP_Q = 1,
    LAMP_T = 2,
    LAMP_F = 3,
    LAMP_XQ = 4,
};

struct LampShape {
    int32_t aFront[kFrontLampPoints][3]; // the headlamp, on the positive side
    int32_t aRear[kRearLampPoints][3];   // brake and tail lamps, on the negative side
    uint8_t byFrontPattern, byRearPattern;
};

struct GlowPoint {
    int32_t vFront[3]; // the positive-side headlamp glow
    int32_t vRear[3];  // the positive-side rear glow
};

// Glow brightness A and reflection brightness B of each lamp kind (16.16).
struct GlowBrightness {
    int32_t nBrakeA, nBrakeB;
    int32_t nTailA, nTailB;
    int32_t nHeadA, nHeadB;
};

// Per car: its type's glow points and the tail-lamp flag, which nothing but the set-up writes.
struct CarLightRow {
    GlowPoint Glow;
    int32_t bTailLamp;
};

// The car in hand: rewritten for every car and viewport, from its lamps to its glows.
struct CarLightWork {
    int32_t abLit[kLamps];
    int32_t nViewFactor; // 0 looking straight at the lit end, 0.989 from beside
    int32_t abReflect[kLamps];
    SceneNode* pNode; // what the lamps and glows are placed by
    int32_t nCar;     // -1 when nothing was placed
};

// The glow images, which go with the race heap; their clean-up forgets them all.
struct GlowImages {
    TextureEntry* a = nullptr; // rear-lamp glows
    TextureEntry* b = nullptr; // headlamp glows, also the projectile's glow
    // Glow image A was made; no glow is queued without it. Its load decides; a test without the
    // pictures says so here.
    int32_t available = 0;
};
extern const GlowImages& gGlowImages;

// The lamps of every car, set up afresh by SetUpCarLights each race.
struct CarLights {
    LampShape lampShapes[kLampTypes]{};
    GlowPoint glowPoints[kLampTypes]{};
    CarLightRow cars[kLampCars]{};
    GlowBrightness brightness{};
    BillboardElement glowSprites[kLamps]{};
    BillboardElement reflections[kLamps]{};
    CarLightWork work{};
};
extern const CarLights& gCarLights;

// The six car-light items of the race image pack that is open.
void LoadCarLightTextures();
void SetUpCarLights(const CarBody* bodies);
void PrepareCarLights(const CarDrivetrain& drivetrain);
void QueueCarLamps(const CarBody& car, const CarDrivetrain& drivetrain, SceneNode* camera);
void PlaceCarGlows(const CarBody& car, const CarDrivetrain& drivetrain);
// The glows of the car that QueueCarLamps and PlaceCarGlows handled last.
void QueueCarGlows();
// One side's triangles in the node's frame: mirror 0 the side as stored, 1 the other.
void QueueHeadLamp(SceneNode* node, int32_t carType, int32_t mirror);
void QueueBrakeLamp(SceneNode* node, int32_t carType, int32_t mirror);
void QueueTailLamp(SceneNode* node, int32_t carType, int32_t mirror);
