// Car shadows: a dark polygon on the ground under every car, in world space, drawn after the scene
// with the effect-quad texture. In rain or snow and on the software device it is the car's flat
// footprint; on a dry circuit with the hardware device the footprint is swept away from the sun and,
// while the car stands upright, its plan outline is added on the far side, narrowed by where the
// sun stands relative to the car.
#pragma once
#include <cstdint>

#include "game/engine/render/effectbatches.h"

struct CarBody;

constexpr int32_t kShadowCars = 16;
constexpr int32_t kShadowTypes = 10;
constexpr int32_t kOutlinePoints = 4;

// Eleven world points and the mode in nKind: 0 points 0-3, 1 points 0-6, 2 points 0-10. Points
// beyond the mode's keep what they held.
using ShadowPolygon = EffectQuadRecord;
enum ShadowMode : int32_t {
    SHADOW_FOOTPRINT = 0,
    SHADOW_SWEPT = 1,
    SHADOW_OUTLINED = 2,
};

// The plan outline of a car type in its own frame, (forward, across): front tip, front corner,
// rear corner, rear tip.
struct ShadowOutline {
    int32_t aPoint[kOutlinePoints][2];
};

// What the set-up fills for the race and each frame's placing updates.
struct CarShadows {
    ShadowOutline outlines[kShadowTypes]{};
    // The horizontal unit direction in which shadows fall, away from the sun.
    int32_t sunDirection[3]{};
    ShadowPolygon polygons[kShadowCars]{};
};
extern const CarShadows& gCarShadows;

// The outline table and the sun's direction, at race set-up (with the car lights).
void SetUpCarShadows();
void PlaceCarShadow(const CarBody& car);
void QueueCarShadows(int32_t viewIndex);
// The set-up takes them from the circuit's sun and clears the polygons; a test that stages its own
// sun, or a polygon left from an earlier frame, puts them here.
void SetSunDirection(int32_t x, int32_t y, int32_t z);
void SetShadowPolygon(int32_t car, const ShadowPolygon& polygon);
