/*
 * Turns each car's lamp state into coloured triangles on its body, then into camera-facing glows
 * with streaks on a wet road. For a race, LoadCarLightTextures fills the images and SetUpCarLights
 * then builds the shapes, brightness and sprites in sLights. For one car in one view,
 * PrepareCarLights notes which wheels can carry a reflection, QueueCarLamps decides what is lit,
 * PlaceCarGlows positions and dims the sprites, and QueueCarGlows hands them on. These steps share
 * one work record and one set of sprites, so a car has to finish them before the next one starts.
 */
#include "game/presentation/effects/carlights.h"

#include <cmath>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/display.h"
#include "game/engine/maths/matrices.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/presentation/effects/carshadows.h"
#include "game/presentation/effects/effectviews.h"
#include "game/presentation/effects/viewbatches.h"
#include "game/presentation/effects/weather.h"
#include "game/race/car/damage.h"
#include "game/race/session/raceload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"

namespace {

// The glow images and the lamps, read through gGlowImages and gCarLights.
GlowImages sImages;
CarLights sLights;

} // namespace

// Other code reads through const views bound by constant initialisation, so they are valid before
// any dynamic initialiser runs.
constinit const GlowImages& gGlowImages = sImages;
constinit const CarLights& gCarLights = sLights;

namespace {

// Converts to 16.16, rounded to nearest. The cast truncates towards zero, so a negative value
// needs the half subtracted: -0.022 is -1441.792, becomes -1442.292 and ends as -1442.
constexpr int32_t D(double v) {
    return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

constexpr uint8_t kHeadColour[4] = {255, 255, 230, 255};
constexpr uint8_t kBrakeColour[4] = {255, 0, 0, 255};
// Tail and brake lamps use the same triangles and differ in the first component, 200 against 255,
// so braking shows as a brighter lamp.
constexpr uint8_t kTailColour[4] = {200, 0, 0, 255};
constexpr int32_t kRightAngle = 0x5A0000; // 90.0 degrees
constexpr int32_t kHalfTurn = 0xB40000;   // 180.0
// A right angle is 1024 of these units: 1024 x 5760 = 0x5A0000.
constexpr int32_t kAsinDegrees = 5760;    // one arcsine unit in 16.16 degrees
constexpr int32_t kRearLift = 0x3333;     // 0.2
// About -0.3: outside state RED, a rear streak's centre is held at least this far below the ground
// height at its wheel.
constexpr int32_t kRearDepthCap = -0x4CCC;
constexpr int32_t kNoCar = -1;

// The points of each type: front, rear at detail 2 and 3, rear at detail 0 and 1.
struct LampPoints {
    // Places left empty in the rows below are zero points. A row's pattern must not index them, or
    // a triangle would stretch to the node's origin: LAMP_Q reads points 0 to 3, LAMP_T and LAMP_F
    // 0 to 4, LAMP_XQ all six.
    int32_t aFront[kFrontLampPoints][3];
    int32_t aRear[kRearLampPoints][3];
    int32_t aRearLow[kRearLampPoints][3];
};
// clang-format off
constexpr LampPoints kLampPoints[kLampTypes] = {
    {{{D(2.173), D(-0.022), D(0.376)}, {D(2.221), D(-0.114), D(0.327)}, {D(2.049), D(-0.018), D(0.664)}, {D(2.100), D(-0.113), D(0.665)}, {}},
     {{D(-2.259), D(0.139), D(-0.578)}, {D(-2.266), D(0.078), D(-0.573)}, {D(-2.242), D(0.140), D(-0.704)}, {D(-2.249), D(0.078), D(-0.707)}, {D(-2.142), D(0.140), D(-0.764)}, {D(-2.146), D(0.078), D(-0.778)}},
     {{D(-2.244), D(0.144), D(-0.578)}, {D(-2.251), D(0.083), D(-0.573)}, {D(-2.227), D(0.145), D(-0.704)}, {D(-2.234), D(0.083), D(-0.707)}, {D(-2.127), D(0.145), D(-0.764)}, {D(-2.131), D(0.083), D(-0.778)}}},
    {{{D(2.144), D(-0.007), D(0.393)}, {D(2.192), D(-0.099), D(0.344)}, {D(2.020), D(-0.003), D(0.681)}, {D(2.071), D(-0.098), D(0.682)}, {}},
     {{D(-2.117), D(0.223), D(-0.601)}, {D(-2.124), D(0.162), D(-0.596)}, {D(-2.100), D(0.224), D(-0.727)}, {D(-2.107), D(0.162), D(-0.730)}, {D(-2.000), D(0.224), D(-0.787)}, {D(-2.004), D(0.162), D(-0.801)}},
     {{D(-2.117), D(0.223), D(-0.601)}, {D(-2.124), D(0.162), D(-0.596)}, {D(-2.100), D(0.224), D(-0.727)}, {D(-2.107), D(0.162), D(-0.730)}, {D(-2.000), D(0.224), D(-0.787)}, {D(-2.004), D(0.162), D(-0.801)}}},
    {{{D(2.163), D(0.007), D(0.424)}, {D(2.208), D(-0.078), D(0.424)}, {D(2.127), D(-0.038), D(0.554)}, {D(2.047), D(0.007), D(0.694)}, {D(2.092), D(-0.078), D(0.694)}},
     {{D(-2.134), D(0.242), D(-0.519)}, {D(-2.141), D(0.181), D(-0.514)}, {D(-2.117), D(0.243), D(-0.645)}, {D(-2.124), D(0.181), D(-0.648)}, {D(-2.017), D(0.243), D(-0.705)}, {D(-2.021), D(0.181), D(-0.719)}},
     {{D(-2.119), D(0.247), D(-0.519)}, {D(-2.126), D(0.186), D(-0.514)}, {D(-2.102), D(0.248), D(-0.645)}, {D(-2.109), D(0.186), D(-0.648)}, {D(-2.002), D(0.248), D(-0.705)}, {D(-2.006), D(0.186), D(-0.719)}}},
    {{{D(2.080), D(0.017), D(0.496)}, {D(2.128), D(-0.075), D(0.447)}, {D(1.956), D(0.021), D(0.784)}, {D(2.007), D(-0.074), D(0.785)}, {}},
     {{D(-2.219), D(0.273), D(-0.612)}, {D(-2.226), D(0.212), D(-0.607)}, {D(-2.202), D(0.274), D(-0.738)}, {D(-2.209), D(0.212), D(-0.741)}, {}, {}},
     {{D(-2.204), D(0.278), D(-0.612)}, {D(-2.211), D(0.217), D(-0.607)}, {D(-2.187), D(0.279), D(-0.738)}, {D(-2.194), D(0.217), D(-0.741)}, {}, {}}},
    {{{D(2.152), D(0.054), D(0.432)}, {D(2.200), D(-0.038), D(0.383)}, {D(2.028), D(0.058), D(0.720)}, {D(2.079), D(-0.037), D(0.721)}, {}},
     {{D(-2.249), D(0.294), D(-0.536)}, {D(-2.249), D(0.224), D(-0.536)}, {D(-2.186), D(0.259), D(-0.636)}, {D(-2.123), D(0.294), D(-0.736)}, {D(-2.123), D(0.224), D(-0.736)}, {}},
     {{D(-2.249), D(0.294), D(-0.536)}, {D(-2.249), D(0.224), D(-0.536)}, {D(-2.186), D(0.259), D(-0.636)}, {D(-2.123), D(0.294), D(-0.736)}, {D(-2.123), D(0.224), D(-0.736)}, {}}},
    {{{D(2.115), D(-0.017), D(0.383)}, {D(2.163), D(-0.109), D(0.334)}, {D(1.991), D(-0.013), D(0.671)}, {D(2.042), D(-0.108), D(0.672)}, {}},
     {{D(-2.207), D(0.104), D(-0.578)}, {D(-2.214), D(0.043), D(-0.573)}, {D(-2.190), D(0.105), D(-0.704)}, {D(-2.197), D(0.043), D(-0.707)}, {D(-2.090), D(0.105), D(-0.764)}, {D(-2.094), D(0.043), D(-0.778)}},
     {{D(-2.192), D(0.109), D(-0.578)}, {D(-2.199), D(0.048), D(-0.573)}, {D(-2.175), D(0.110), D(-0.704)}, {D(-2.182), D(0.048), D(-0.707)}, {D(-2.075), D(0.110), D(-0.764)}, {D(-2.079), D(0.048), D(-0.778)}}},
    {{{D(2.175), D(0.026), D(0.426)}, {D(2.223), D(-0.066), D(0.377)}, {D(2.051), D(0.030), D(0.714)}, {D(2.102), D(-0.065), D(0.715)}, {}},
     {{D(-2.202), D(0.123), D(-0.654)}, {D(-2.209), D(0.062), D(-0.649)}, {D(-2.185), D(0.124), D(-0.780)}, {D(-2.192), D(0.062), D(-0.783)}, {}, {}},
     {{D(-2.187), D(0.128), D(-0.654)}, {D(-2.194), D(0.067), D(-0.649)}, {D(-2.170), D(0.129), D(-0.780)}, {D(-2.177), D(0.067), D(-0.783)}, {}, {}}},
    {{{D(2.149), D(0.027), D(0.429)}, {D(2.194), D(-0.058), D(0.429)}, {D(2.113), D(-0.018), D(0.559)}, {D(2.033), D(0.027), D(0.699)}, {D(2.078), D(-0.058), D(0.699)}},
     {{D(-2.138), D(0.143), D(-0.570)}, {D(-2.145), D(0.082), D(-0.565)}, {D(-2.121), D(0.144), D(-0.696)}, {D(-2.128), D(0.082), D(-0.699)}, {}, {}},
     {{D(-2.123), D(0.148), D(-0.570)}, {D(-2.130), D(0.087), D(-0.565)}, {D(-2.106), D(0.149), D(-0.696)}, {D(-2.113), D(0.087), D(-0.699)}, {}, {}}},
    {}, // the special vehicle has no lamps
    {{{D(2.928), D(0.119), D(0.744)}, {D(2.976), D(0.027), D(0.695)}, {D(2.804), D(0.123), D(1.032)}, {D(2.855), D(0.028), D(1.033)}, {}},
     {{D(-2.790), D(0.434), D(-0.964)}, {D(-2.878), D(0.434), D(-0.824)}, {D(-2.790), D(0.494), D(-0.964)}, {D(-2.702), D(0.434), D(-1.104)}, {D(-2.790), D(0.374), D(-0.964)}, {}},
     {{D(-2.790), D(0.434), D(-0.964)}, {D(-2.878), D(0.434), D(-0.824)}, {D(-2.790), D(0.494), D(-0.964)}, {D(-2.702), D(0.434), D(-1.104)}, {D(-2.790), D(0.374), D(-0.964)}, {}}},
};
// clang-format on

// Headlamp pattern, rear pattern at detail 2 and 3, rear pattern at detail 0 and 1.
constexpr uint8_t kPatterns[kLampTypes][3] = {
    {LAMP_Q, LAMP_XQ, LAMP_Q}, {LAMP_Q, LAMP_XQ, LAMP_XQ}, {LAMP_T, LAMP_XQ, LAMP_Q},
    {LAMP_Q, LAMP_Q, LAMP_Q},  {LAMP_Q, LAMP_T, LAMP_T},   {LAMP_Q, LAMP_XQ, LAMP_Q},
    {LAMP_Q, LAMP_Q, LAMP_Q},  {LAMP_T, LAMP_Q, LAMP_Q},   {LAMP_NONE, LAMP_NONE, LAMP_NONE},
    {LAMP_Q, LAMP_F, LAMP_F},
};

// Unlike the rear lamp points, the rear glow points lie on the positive side. Type 8 has no lamp
// triangles but its lamps can still be marked lit; with an across value of 0 its two glows fall on
// the same spot.
constexpr GlowPoint kGlowPointTable[kLampTypes] = {
    {{D(2.301), D(-0.065), D(0.496)}, {D(-2.362), D(0.098), D(0.660)}},
    {{D(2.272), D(-0.050), D(0.513)}, {D(-2.220), D(0.182), D(0.683)}},
    {{D(2.277), D(-0.036), D(0.542)}, {D(-2.237), D(0.201), D(0.601)}},
    {{D(2.208), D(-0.026), D(0.616)}, {D(-2.322), D(0.232), D(0.694)}},
    {{D(2.280), D(0.011), D(0.552)}, {D(-2.294), D(0.248), D(0.656)}},
    {{D(2.243), D(-0.060), D(0.503)}, {D(-2.310), D(0.063), D(0.660)}},
    {{D(2.303), D(-0.017), D(0.546)}, {D(-2.305), D(0.082), D(0.736)}},
    {{D(2.263), D(-0.016), D(0.547)}, {D(-2.241), D(0.102), D(0.652)}},
    {{D(0.200), 0, 0}, {D(-0.200), 0, 0}},
    {{D(3.056), D(0.076), D(0.864)}, {D(-2.898), D(0.423), D(0.984)}},
};

// The order is brake, tail, head, each as glow then reflection, on a 0 to 255 scale in 16.16.
constexpr GlowBrightness kStormBrightness = {100 << 16, 80 << 16, 60 << 16, 60 << 16, 150 << 16, 90 << 16};
constexpr GlowBrightness kWetBrightness = {100 << 16, 150 << 16, 70 << 16, 70 << 16, 200 << 16, 150 << 16};
constexpr GlowBrightness kDryBrightness = {60 << 16, 0, 30 << 16, 0, 100 << 16, 0};

// Corners as (up, right, third): glows of 1.0 and 0.8, streaks tall and narrow.
constexpr int32_t kHeadGlowHalf = 32768, kRearGlowHalf = 26214;
// Half sizes again: 45864 is 0.70 and 16380 is 0.25, so a headlamp streak is about 1.4 tall and
// 0.5 wide.
constexpr int32_t kHeadStreak[2] = {45864, 16380}, kRearStreak[2] = {36694, 13105};

// The triangles of each pattern, as point indices.
struct Triangle {
    uint8_t a, b, c;
};
// Points zigzag across the lamp, so the two triangles share the edge from 1 to 2 and the rim runs
// 0, 1, 3, 2.
constexpr Triangle kQ[] = {{0, 2, 1}, {3, 1, 2}};
constexpr Triangle kT[] = {{0, 2, 1}, {3, 2, 0}, {4, 2, 3}};
constexpr Triangle kF[] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
// The same as kQ with 2 added to each index, which carries the zigzag on over points 2 to 5.
constexpr Triangle kX[] = {{2, 4, 3}, {5, 3, 4}};

bool WetOrSnowy() {
    return GetWeatherWet() || GetWeatherSnow();
}

void QueueTriangles(SceneNode* node, const int32_t (*points)[3], const Triangle* t, int32_t n,
                    const uint8_t* colour, int32_t mirror) {
    for (int32_t i = 0; i < n; i++)
        QueueTexturedTriangle(node, points[t[i].a], points[t[i].b], points[t[i].c], colour, mirror);
}

// LAMP_NONE and unknown patterns queue nothing.
void QueuePattern(SceneNode* node, const int32_t (*points)[3], uint8_t pattern, const uint8_t* colour,
                  int32_t mirror) {
    switch (pattern) {
    case LAMP_XQ:
        QueueTriangles(node, points, kX, 2, colour, mirror);
        QueueTriangles(node, points, kQ, 2, colour, mirror);
        break;
    case LAMP_Q:
        QueueTriangles(node, points, kQ, 2, colour, mirror);
        break;
    case LAMP_T:
        QueueTriangles(node, points, kT, 3, colour, mirror);
        break;
    case LAMP_F:
        QueueTriangles(node, points, kF, 4, colour, mirror);
        break;
    default:
        break;
    }
}

// Brake and tail lamps differ in colour alone. The type comes straight from the car, so it is
// checked before it indexes the shapes.
void QueueRearLamp(SceneNode* node, int32_t type, int32_t mirror, const uint8_t* colour) {
    if (type < 0 || type >= kLampTypes) return;
    const LampShape& s = sLights.lampShapes[type];
    QueuePattern(node, s.aRear, s.byRearPattern, colour, mirror);
}

// Saturates instead of overflowing: 40000.0 does not fit 16.16 and gives INT32_MAX. A NaN fails
// both comparisons and gives INT32_MIN, so the cast sees values in range.
int32_t ToFixed(float v) {
    const double d = std::nearbyint(static_cast<double>(v) * 65536.0);
    return d >= 2147483647.0 ? INT32_MAX : d > -2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
}

// The result keeps the node's layout: axes at 0, 4 and 8, position at 12.
void FixedMatrix(int32_t* out, const SceneNode* node) {
    for (int32_t k = 0; k < 16; k++) out[k] = ToFixed(node->WorldMatrix[k]);
}

// The length of v from the square-root table; a vector too long for its squares to fit 16.16 is
// measured halved as often as needed.
int32_t Length(const int32_t* v) {
    int64_t squares = 0;
    for (int32_t k = 0; k < 3; k++) squares += (int64_t{v[k]} * v[k]) >> 16;
    int32_t shift = 0;
    // Quartering the sum of squares equals halving the vector, and the shift undoes it after the
    // root. A length of 300.0 has squares of 90000.0, above the 16.16 limit; one pass leaves
    // 22500.0, the root is 150.0, and shifting by 1 restores 300.0.
    while (squares > 0xFFFFFFFFll) {
        squares >>= 2;
        shift++;
    }
    const int64_t root = int64_t{FixedSqrt(static_cast<uint32_t>(squares))} << shift;
    return root > INT32_MAX ? INT32_MAX : static_cast<int32_t>(root);
}

// Maps an index outside the per-car tables to kNoCar, so callers have a single value to test.
int32_t CarRow(const CarBody& car) {
    return car.nCarIndex >= 0 && car.nCarIndex < kLampCars ? car.nCarIndex : kNoCar;
}

// Sets two opposite corners about the centre. Centre and abyColour[0], the brightness, are left
// for PlaceCarGlows to fill in for each car.
void PutSprite(BillboardElement& e, int32_t up, int32_t right) {
    e = BillboardElement{};
    e.First[0] = -up, e.First[1] = -right;
    e.Second[0] = up, e.Second[1] = right;
    e.abyColour[1] = 255;
}

void KeyBlack(TextureEntry* t) {
    // Image B can be missing while A exists, and SetGlowsAvailable can announce glows with no
    // images at all, so each level is checked.
    if (!t || !t->pTextureSurface || !t->pTextureSurface->pSurface) return;
    DDCOLORKEY black{0, 0};
    t->pTextureSurface->pSurface->SetColorKey(DDCKEY_SRCBLT, &black);
}

// A glow made from a colour item and the alpha item after it; the colour is copied out first, as
// the pack's next item may take its place.
TextureEntry* LoadGlowPair(const char* pack) {
    void* colour = NextRacePackItem(pack);
    // The size has to be taken before the next item is read, because the same call then reports
    // the alpha item's size.
    const uint32_t colourBytes = GetPackEntrySize();
    void* copy = colourBytes ? AllocMemory(colourBytes) : nullptr;
    if (copy) std::memcpy(copy, colour, colourBytes);
    // Read even when the copy failed, so that a pair uses up two pack items either way.
    void* alpha = NextRacePackItem(pack);
    TextureEntry* t =
        copy ? LoadAlphaTexture(copy, colourBytes, alpha, GetPackEntrySize(), kGlowImageSide, kGlowImageSide)
             : nullptr;
    if (copy) FreeMemory(copy);
    return t;
}

// The glows go with the texture table when the race's display is released.
int32_t ForgetGlowImages() {
    // Drops the pointers without freeing them, and clears the available flag with them.
    sImages = GlowImages{};
    return 1;
}

uint8_t Byte(int64_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

// Expects the pack to stand at the first of the six items. The additive branch loads two and skips
// four; the other skips two and loads two pairs. Both use up six, which leaves later readers of
// the pack in the right place.
void LoadCarLightTextures() {
    const char* pack = gNarrowDisplay ? "DATA\\IMAGE320.BFP" : "DATA\\IMAGE640.BFP";
    sImages.a = sImages.b = nullptr;
    if (gEffectViews.additiveBlend) {
        TextureEntry** images[2] = {&sImages.a, &sImages.b};
        for (int32_t i = 0; i < 2; i++) {
            void* bmp = NextRacePackItem(pack);
            // The palette has to be selected before the load that uses it.
            SelectTexturePalette(kGlowPalettes[i]);
            *images[i] = LoadTexture(bmp, GetPackEntrySize(), TEXTURE_CREATE);
        }
        for (int32_t i = 0; i < 4; i++) SkipPackEntry();
    } else {
        SkipPackEntry();
        SkipPackEntry();
        sImages.a = LoadGlowPair(pack);
        sImages.b = LoadGlowPair(pack);
    }
    sImages.available = sImages.a ? 1 : 0;
    PushCleanup(ForgetGlowImages);
}

// Changes the flag without touching the images; the next LoadCarLightTextures overwrites it.
void SetGlowsAvailable(int32_t on) {
    sImages.available = on;
}

// Starts from an empty sLights, so nothing carries over from the previous race. A null bodies
// still builds the shapes and sprites, but leaves every car row empty and switches no lamps.
void SetUpCarLights(const CarBody* bodies) {
    sLights = CarLights{};
    // One flag picks both the rear points and the rear pattern, and the two must agree. Type 0
    // draws four triangles over six points at detail 2, and two triangles over the first four
    // points of aRearLow at detail 1.
    const int32_t low = gpGameInfo->nDetail <= 1;
    for (int32_t t = 0; t < kLampTypes; t++) {
        LampShape& s = sLights.lampShapes[t];
        const LampPoints& p = kLampPoints[t];
        std::memcpy(s.aFront, p.aFront, sizeof s.aFront);
        std::memcpy(s.aRear, low ? p.aRearLow : p.aRear, sizeof s.aRear);
        s.byFrontPattern = kPatterns[t][0];
        s.byRearPattern = kPatterns[t][low ? 2 : 1];
        sLights.glowPoints[t] = kGlowPointTable[t];
    }
    SetUpCarShadows();
    // The car count is held to 0 to 16, as it bounds the walk through both bodies and the car
    // rows.
    const int32_t n = gRace.raceData.nCars, cars = n < 0 ? 0 : n > kLampCars ? kLampCars : n;
    const int32_t on = WetOrSnowy() ? 1 : 0;
    for (int32_t car = 0; car < kLampCars; car++) {
        CarLightRow& row = sLights.cars[car];
        row = CarLightRow{};
        if (!bodies || car >= cars) continue;
        const int32_t type = bodies[car].nCarType;
        if (type >= 0 && type < kLampTypes) row.Glow = sLights.glowPoints[type];
    }
    for (int32_t k = 0; k < kLamps; k++) {
        const bool head = k < LAMP_REAR_POSITIVE;
        PutSprite(sLights.glowSprites[k], head ? kHeadGlowHalf : kRearGlowHalf,
                  head ? kHeadGlowHalf : kRearGlowHalf);
        PutSprite(sLights.reflections[k], head ? kHeadStreak[0] : kRearStreak[0],
                  head ? kHeadStreak[1] : kRearStreak[1]);
    }
    RepairCarLamps();
    // Needs the images already loaded, so LoadCarLightTextures has to run before this.
    if (sImages.available) {
        KeyBlack(sImages.a);
        KeyBlack(sImages.b);
    }
    // Storm is tested first, so it wins when the weather is also wet or snowy.
    sLights.brightness = GetWeatherStorm() ? kStormBrightness
                         : WetOrSnowy()    ? kWetBrightness
                                           : kDryBrightness;
    // Runs in dry weather too, where it switches the headlights off.
    for (int32_t car = 0; bodies && car < cars; car++) {
        SetCarHeadlights(car, on);
        sLights.cars[car].bTailLamp = on;
    }
    // The reset left 0 here, which would name the first car.
    sLights.work.nCar = kNoCar;
}

// Lamp k lies over wheel k, so the wheel's surface decides whether that lamp has a streak.
// QueueCarLamps leaves these flags alone, so this must have run for the same car before
// PlaceCarGlows reads them.
void PrepareCarLights(const CarDrivetrain& d) {
    const bool wet = WetOrSnowy();
    for (int32_t k = 0; k < kLamps; k++) sLights.work.abReflect[k] = wet && d.abySurface[k] == SURFACE_ROAD;
}

void QueueCarLamps(const CarBody& car, const CarDrivetrain&, SceneNode* camera) {
    CarLightWork& w = sLights.work;
    // Cleared ahead of every early return, so that a car which drops out here leaves no lamp lit
    // for PlaceCarGlows or QueueCarGlows.
    for (int32_t& lit : w.abLit) lit = 0;
    w.pNode = nullptr;
    w.nCar = CarRow(car);
    if (w.nCar == kNoCar) return;
    const int32_t tail = sLights.cars[w.nCar].bTailLamp;
    if (!car.bBrakeLamp && !tail && !car.bHeadlights) return;
    if (!car.pRootNode || !camera) return;
    int32_t v[3];
    for (int32_t k = 0; k < 3; k++)
        v[k] = WrapSub(ToFixed(car.pRootNode->WorldMatrix[12 + k]), ToFixed(camera->WorldMatrix[12 + k]));
    const int32_t length = Length(v);
    // The length is a divisor below; a camera exactly at the car has no direction.
    if (length == 0) return;
    SceneNode* node = car.pRootNode;
    const SceneNode* high = car.pModelHigh;
    // With the high model in some view, the lamps follow the tag node instead of the root.
    // PlaceCarGlows reuses the choice through pNode, which keeps glows and lamps together.
    if (high && high->byViewMask && car.pTagNode) node = car.pTagNode;
    w.pNode = node;
    // The cosine between the node's forward axis and the direction from car to camera: 1.0 from
    // straight ahead, -1.0 from straight behind.
    int32_t d = 0;
    for (int32_t k = 0; k < 3; k++)
        d = WrapAdd(d, MulFixed(DivFixed(WrapNeg(v[k]), length), ToFixed(node->WorldMatrix[k])));
    // Widened first, as negating INT32_MIN would overflow. The cap keeps the index at 4095 or
    // below: an exact 1.0 is 0x10000 and would give 4096.
    const int64_t magnitude = d < 0 ? -int64_t{d} : int64_t{d};
    int32_t s = gAsinTable[static_cast<size_t>(magnitude < 0xFFFF ? magnitude : 0xFFFF) >> 4];
    if (d < 0) s = -s;
    // A right angle less the arcsine is the arccosine, so this runs from 0 in front to 180 degrees
    // behind. Exactly beside the car is not below kRightAngle and counts as a rear view.
    const int32_t a = (ANGLE_QUARTER - s) * kAsinDegrees;
    const int32_t type = car.nCarType;
    const int32_t* broken = gDamageRows.lampBroken[w.nCar];
    if (a < kRightAngle) {
        // Multiplying by 720 / 65536 is close to dividing by 91 degrees. At 45 degrees this gives
        // 32400, or 0.494, and just short of 90 it stays under 0.989, so a glow dims from the side
        // without reaching zero.
        w.nViewFactor = static_cast<int32_t>((int64_t{a} * 720) >> 16);
        if (!car.bHeadlights) return;
        // Front points are stored for the positive side, so the negative lamp is the mirrored one.
        if (!broken[LAMP_HEAD_NEGATIVE]) {
            w.abLit[LAMP_HEAD_NEGATIVE] = 1;
            QueueHeadLamp(node, type, 1);
        }
        if (!broken[LAMP_HEAD_POSITIVE]) {
            w.abLit[LAMP_HEAD_POSITIVE] = 1;
            QueueHeadLamp(node, type, 0);
        }
        return;
    }
    // Measured from the tail instead: 135 degrees counts as 45 and gives 32400 again.
    w.nViewFactor = static_cast<int32_t>((int64_t{kHalfTurn - a} * 720) >> 16);
    // Braking takes precedence over the tail lamp. A car with headlights alone has nothing to show
    // from behind.
    void (*queue)(SceneNode*, int32_t, int32_t) = car.bBrakeLamp ? QueueBrakeLamp
                                                  : tail         ? QueueTailLamp
                                                                 : nullptr;
    if (!queue) return;
    // The mirror flags are the reverse of the headlamps', because rear points are stored for the
    // negative side.
    if (!broken[LAMP_REAR_NEGATIVE]) {
        w.abLit[LAMP_REAR_NEGATIVE] = 1;
        queue(node, type, 0);
    }
    if (!broken[LAMP_REAR_POSITIVE]) {
        w.abLit[LAMP_REAR_POSITIVE] = 1;
        queue(node, type, 1);
    }
}

void QueueHeadLamp(SceneNode* node, int32_t type, int32_t mirror) {
    if (type < 0 || type >= kLampTypes) return;
    const LampShape& s = sLights.lampShapes[type];
    QueuePattern(node, s.aFront, s.byFrontPattern, kHeadColour, mirror);
}

void QueueBrakeLamp(SceneNode* node, int32_t type, int32_t mirror) {
    QueueRearLamp(node, type, mirror, kBrakeColour);
}

void QueueTailLamp(SceneNode* node, int32_t type, int32_t mirror) {
    QueueRearLamp(node, type, mirror, kTailColour);
}

void PlaceCarGlows(const CarBody& car, const CarDrivetrain&) {
    CarLightWork& w = sLights.work;
    // Glows need the node and lit flags that QueueCarLamps left for this same car; a record made
    // for another car is refused.
    if (!w.pNode || w.nCar == kNoCar || w.nCar != CarRow(car)) return;
    const bool head = w.abLit[LAMP_HEAD_POSITIVE] || w.abLit[LAMP_HEAD_NEGATIVE];
    const bool rear = w.abLit[LAMP_REAR_POSITIVE] || w.abLit[LAMP_REAR_NEGATIVE];
    if (!head && !rear) return;
    const CarLightRow& row = sLights.cars[w.nCar];
    const int32_t* point = head ? row.Glow.vFront : row.Glow.vRear;
    // Relies on LampIndex putting the negative side right after the positive one.
    const int32_t first = head ? LAMP_HEAD_POSITIVE : LAMP_REAR_POSITIVE;
    int32_t m[16];
    FixedMatrix(m, w.pNode);
    int32_t* positive = sLights.glowSprites[first].Centre;
    int32_t* negative = sLights.glowSprites[first + 1].Centre;
    VectorTimesMatrix(positive, point, m);
    // The other side is reached by stepping back twice the across value along the node's third
    // axis: a point at 0.496 moves by -0.992 and lands at -0.496. Both centres are written even if
    // one lamp is broken, as lit flags are checked later.
    const int32_t across = WrapNeg(WrapAdd(point[2], point[2]));
    for (int32_t k = 0; k < 3; k++) {
        positive[k] = WrapAdd(positive[k], m[12 + k]);
        negative[k] = WrapAdd(positive[k], MulFixed(m[8 + k], across));
    }
    const GlowBrightness& g = sLights.brightness;
    // The same precedence as in QueueCarLamps, so the glow matches the lamp that was drawn.
    const int32_t bigA = head ? g.nHeadA : car.bBrakeLamp ? g.nBrakeA : g.nTailA;
    const int32_t bigB = head ? g.nHeadB : car.bBrakeLamp ? g.nBrakeB : g.nTailB;
    // Scales by one minus the view factor, then drops to whole units. A headlamp at 100 seen from
    // 45 degrees gives 100 x (1 - 0.494), so 50.
    const int32_t a8 = WrapSub(bigA, MulFixed(bigA, w.nViewFactor)) / 0x10000;
    const int32_t b8 = WrapSub(bigB, MulFixed(bigB, w.nViewFactor)) / 0x10000;
    for (int32_t k = 0; k < kLamps; k++) {
        if (!w.abLit[k]) continue;
        BillboardElement& glow = sLights.glowSprites[k];
        glow.abyColour[0] = Byte(a8);
        // The old streak stays in place here; QueueCarGlows tests the same flag and passes over
        // it.
        if (!w.abReflect[k]) continue;
        BillboardElement& streak = sLights.reflections[k];
        const bool back = k >= LAMP_REAR_POSITIVE;
        const int32_t up = back ? row.Glow.vRear[1] : row.Glow.vFront[1];
        VecCopy(streak.Centre, glow.Centre);
        // This case leaves the wheels' ground heights out and mirrors the glow about a plane
        // nHalfHeight below the car's centre. With up at 0.25 and a half height of 0.5, the streak
        // lies 1.5 below the glow.
        if (car.State == RED) {
            streak.Centre[1] = WrapSub(glow.Centre[1], 2 * WrapAdd(up, car.nHalfHeight));
            if (back) streak.Centre[1] = WrapAdd(streak.Centre[1], kRearLift);
            streak.abyColour[0] = Byte(b8);
            continue;
        }
        const int32_t ground = car.anGroundHeight[k];
        const int32_t h = WrapSub(car.avCorner[k][1], ground);
        // Adding this to the ground height mirrors the glow in the road: a glow 0.5 above ground
        // gets a streak 0.5 below.
        int32_t offset = WrapSub(ground, glow.Centre[1]);
        // Rear streaks are raised by 0.2 but kept 0.3 deep. A glow 0.4 up gives -0.4, then -0.2,
        // which the cap turns into -0.3.
        if (back) {
            offset = WrapAdd(offset, kRearLift);
            if (offset > kRearDepthCap) offset = kRearDepthCap;
        }
        streak.Centre[1] = WrapAdd(ground, offset);
        if (h <= 0) {
            streak.abyColour[0] = Byte(b8);
        } else {
            // Off the ground, the streak fades with the wheel's height less the glow's own. With h
            // at 0.6 and up at 0.1, e is 0.5 and a brightness of 150 becomes 75; from e = 1.0 on
            // it is dark.
            int32_t e = WrapSub(h, up);
            if (e > FIXED_ONE) e = FIXED_ONE;
            streak.abyColour[0] = Byte((int64_t{b8} * (int64_t{FIXED_ONE} - e)) >> 16);
        }
    }
}

// Reads what the last PlaceCarGlows left in the shared sprites, so it has to run before the next
// car is placed.
void QueueCarGlows() {
    const CarLightWork& w = sLights.work;
    if (!sImages.available) return;
    const int32_t flags =
        gEffectViews.additiveBlend ? BILLBOARD_SCREEN | BILLBOARD_ADDITIVE : BILLBOARD_SCREEN;
    for (int32_t k = 0; k < kLamps; k++) {
        if (!w.abLit[k]) continue;
        TextureEntry* image = k < LAMP_REAR_POSITIVE ? sImages.b : sImages.a;
        // Queued as a list of one, so any earlier link is cut first.
        sLights.glowSprites[k].pNext = nullptr;
        QueueBillboards(&sLights.glowSprites[k], 1, image, flags);
        // Streaks need additive blending; without it a wet road shows the glows alone.
        if (gEffectViews.additiveBlend && w.abReflect[k]) {
            sLights.reflections[k].pNext = nullptr;
            QueueGlowQuads(&sLights.reflections[k], 1, image, kGlowGrey);
        }
    }
}
