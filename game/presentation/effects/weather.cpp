/*
 * Chooses a race's weather, sky variant and panel alpha once per load, then runs the moving
 * weather from one shared state, sWeather. SelectWeatherAndHorizon clears that state, and an Init
 * call per view then fills the view's share of the box and restarts the wind. In each frame
 * UpdateWind has to come before SetDropVelocity, and that before the box updates, because each
 * step reads what the one before it wrote. The wind, the drop velocity, the streak and the
 * lightning are common to all views, while centres and drops are kept per view. The motion updates
 * do nothing while the race is paused.
 */
#include "game/presentation/effects/weather.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/display/overlays.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/race/state/racestate.h"
#include "platform/extensions.h"

namespace {

constexpr int32_t kBonusCircuit = 9;
constexpr int32_t kSkyACheat = 2, kSkyBCheat = 3, kSlowDropsCheat = 5, kRisingRainCheat = 6,
                  kAnimalRainCheat = 7;
constexpr int32_t kSplitFar = 0xB333; // 0.7
constexpr int32_t kNearDistance = 0x4000;

// Per circuit 0-8, then every other circuit. A cloud kind of 0 draws the variant at random.
constexpr int16_t kCircuitWeather[10] = {2, 5, 2, 2, 1, 3, 2, 1, 2, 2};
constexpr int16_t kCloudKind[10] = {1, 0, 2, 1, 0, 0, 2, 0, 2, 1};
// Per championship meeting 0-11, then every later one.
constexpr int16_t kMeetingWeather[13] = {2, 5, 2, 2, 1, 3, 2, 1, 2, 3, 5, 2, 2};
// Read with the same row as kMeetingWeather, so the two tables must stay aligned: row 1 pairs
// weather 5 with sky 4, row 4 pairs weather 1 with sky 0.
constexpr int16_t kMeetingVariant[13] = {1, 4, 2, 1, 0, 3, 1, 0, 2, 3, 4, 1, 2};

constexpr int32_t kStrengthStep = 0x147; // 0.005 a call
constexpr int32_t kDirectionStep = 11;
constexpr int32_t kWindHold = 80;

constexpr int32_t kBoxAhead = 10;      // the box's centre lies ten units along the view
constexpr int32_t kBoxSide = 12 << 16; // the box spans -6.0..+6.0 on every axis
constexpr int32_t kBoxHalf = 6 << 16;
constexpr int64_t kStreakLimit2 = int64_t(5 << 16) * (5 << 16);  // a longer streak is a camera jump
// About one sixth, so an offset of 6.0, half the box, scales to roughly 1.0.
constexpr int32_t kBrightnessScale = 10944;                      // 0.167
constexpr int32_t kRainFall = -39321, kSlowRainFall = -3932;     // 0.6 and 0.06 a frame
constexpr int32_t kSpriteFall = -26214, kSlowSpriteFall = -2621; // 0.4 and 0.04
constexpr int32_t kAnimalHalf = 0x4000, kFlakeHalf = 0xCCC;      // 0.25 and 0.05

// Indexed by the countdown, which falls from 5 to 0, so each row plays from right to left: the
// first kind shows 180, 0, 180, 140, 100, 60 and the second 0, 0, 180, 140, 100, 60.
constexpr uint8_t kFlashPatterns[2][6] = {{60, 100, 140, 180, 0, 180}, {60, 100, 140, 180, 0, 0}};
constexpr int16_t kFlashFrames = 5;

// A race's weather in motion, which starts still at each weather choice.
struct WeatherMotion {
    Wind wind{};
    WeatherBox box{};
    Lightning lightning{};
};
WeatherMotion sWeather;

// The sky and panel look the weather choice picks. The panel keeps its last alpha through a race that
// does not choose one.
struct WeatherLook {
    int32_t horizonIndex = 0;
    uint8_t panelColour[4] = {10, 10, 10, 144};
};
WeatherLook sLook;

int32_t Hardware() {
    return gpRender3DState && gpRender3DState->bHardware ? 1 : 0;
}

// Held to 1-4 because FillBox divides by it and the per-view arrays have four rows.
int32_t LocalPlayers() {
    const int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kWeatherViews ? kWeatherViews : n;
}

int32_t Cheat(int32_t n) {
    return gpGameInfo->abCheat[n];
}

int32_t Whole(int32_t fixed) {
    return fixed >> 16;
}

// a + b x r in whole units, r a 16.16 value of the random tables.
int32_t WholeDraw(int32_t a, int32_t b) {
    // With a and b both 50, an r of 0x8000 gives 75; the fraction is dropped.
    return a + Whole(MulFixed(b << 16, TakeEffectRandomA()));
}

void ShortenFarForSplit() {
    if (gpGameInfo->nLocalPlayers >= 2)
        SetRaceFarDistance(MulFixed(GetRaceDetailLimits().nFarDistance, kSplitFar));
}

// A random draw is taken just for circuits whose row is 0; the others answer their fixed kind.
int32_t CloudyVariant(int32_t circuit) {
    const int32_t kind = kCloudKind[circuit];
    return kind ? kind : RandomOneTo(2);
}

void ResetWind() {
    Wind& w = sWeather.wind;
    // Clears the unit and direction as well, so a SetWindUnit made before a box is filled is lost.
    w = Wind{};
    w.nCalmLength = Whole(MulFixed(100 << 16, TakeEffectRandomA()));
    // Short draws are raised to 50 frames: an r of 0.3 gives 30, which becomes 50.
    if (w.nCalmLength < 50) w.nCalmLength = 50;
    w.nGustLength = Whole(MulFixed(100 << 16, TakeEffectRandomA()));
    if (w.nGustLength < 50) w.nGustLength = 50;
    w.bLull = 1;
    w.nHold = kWindHold;
}

// Stops on the target instead of stepping past it, so a value that has arrived stays put without
// jittering.
int32_t MoveToward(int32_t value, int32_t target, int32_t step) {
    if (value < target) return target - value < step ? target : value + step;
    return value - target < step ? target : value - step;
}

int32_t ToFixed(float v) {
    // The cast truncates toward zero, so the half is added with the value's own sign to round to
    // nearest on both sides.
    return static_cast<int32_t>(v < 0 ? v * 65536.0f - 0.5f : v * 65536.0f + 0.5f);
}

// The box centre: the camera's world position ten units along its forward axis.
void BoxCentre(const SceneNode* camera, int32_t* out, int32_t* forward) {
    for (int32_t k = 0; k < 3; ++k) {
        forward[k] = ToFixed(camera->WorldMatrix[8 + k]);
        const uint32_t at = static_cast<uint32_t>(ToFixed(camera->WorldMatrix[12 + k]));
        // Added as unsigned so that a position near the end of the 16.16 range wraps instead of
        // being a signed overflow.
        out[k] = static_cast<int32_t>(at + static_cast<uint32_t>(forward[k]) * kBoxAhead);
    }
}

// The first drop of the view and how many it owns; 0 for a view outside the box.
int32_t ViewDrops(int32_t view, int32_t* first) {
    const int32_t n = sWeather.box.nPerView;
    // The view's whole share must fit in the 90 slots. When the answer is 0, *first is left
    // unwritten, so callers have to test the count or loop on it.
    if (view < 0 || view >= kWeatherViews || n <= 0 || (view + 1) * n > kBoxDropSlots) return 0;
    *first = view * n;
    return n;
}

// u x 12.0 - 6.0 for the runtime's random number u in 0..1.
int32_t BoxScatter() {
    // The product needs 64 bits: 32767 x 12.0 in 16.16 is about 25.8 thousand million. A draw of 0
    // gives -6.0 and 32767 gives +6.0.
    return static_cast<int32_t>(static_cast<int64_t>(crt::rand()) * kBoxSide / 32767) - kBoxHalf;
}

void FillBox(const SceneNode* camera, int32_t view, int32_t perView, int32_t fall, int32_t slowFall) {
    // Set before ViewDrops is asked, since ViewDrops works from it. Integer division keeps the
    // total within the slots: 90 drops among four players is 22 each, 88 in all.
    sWeather.box.nPerView = perView / LocalPlayers();
    int32_t forward[3], centre[3];
    BoxCentre(camera, centre, forward);
    if (view >= 0 && view < kWeatherViews) {
        // Both centres start at the camera's present box, so the first update measures its streak
        // from there and not from the world's origin.
        std::memcpy(sWeather.box.anCentre[view], centre, sizeof centre);
        std::memcpy(sWeather.box.anLastCentre[view], centre, sizeof centre);
    }
    int32_t first = 0;
    const int32_t n = ViewDrops(view, &first);
    for (int32_t i = first; i < first + n; ++i)
        for (int32_t k = 0; k < 3; ++k) sWeather.box.anDrop[i][k] = centre[k] + BoxScatter();
    int32_t y = Cheat(kSlowDropsCheat) ? slowFall : fall;
    // The two cheats combine: slow drops pick the smaller speed, and rising rain then turns its
    // sign.
    if (Cheat(kRisingRainCheat)) y = -y;
    sWeather.box.anBaseVelocity[0] = sWeather.box.anBaseVelocity[2] = 0;
    sWeather.box.anBaseVelocity[1] = y;
    // The wind belongs to all views, so filling any view's box starts it again from a lull.
    ResetWind();
}

// An offset brought into -6.0..+6.0 by whole multiples of 12.0; answers 1 when it moved.
int32_t WrapOffset(int32_t* offset) {
    const int64_t o = *offset;
    // Shifting by half the side first makes the remainder run from the box's low face: +7.0
    // becomes 13, then 1, then -5.0. C++ gives a negative remainder for -7.0, so a side is added
    // and the result is +5.0.
    int64_t wrapped = (o + kBoxHalf) % kBoxSide;
    if (wrapped < 0) wrapped += kBoxSide;
    wrapped -= kBoxHalf;
    // An offset of exactly +6.0 would compute as -6.0, so offsets already inside, faces included,
    // are left alone and do not count as wrapped.
    if (o <= kBoxHalf && o >= -kBoxHalf) return 0;
    *offset = static_cast<int32_t>(wrapped);
    return 1;
}

// Moves and wraps drop i round the centre; answers 1 when it wrapped and gives its offset.
int32_t MoveDrop(int32_t i, const int32_t* centre, int32_t* offset) {
    int32_t wrapped = 0;
    for (int32_t k = 0; k < 3; ++k) {
        offset[k] = WrapSub(WrapAdd(sWeather.box.anDrop[i][k], sWeather.box.anDropVelocity[k]), centre[k]);
        wrapped |= WrapOffset(&offset[k]);
        sWeather.box.anDrop[i][k] = WrapAdd(centre[k], offset[k]);
    }
    return wrapped;
}

// The view's new centre; the old one becomes the last frame's.
void MoveCentre(const SceneNode* camera, int32_t view, int32_t* forward) {
    int32_t centre[3];
    BoxCentre(camera, centre, forward);
    // The old centre has to be saved before the new one overwrites it, or the streak would come
    // out as zero. The view is not checked here; callers check it through ViewDrops.
    std::memcpy(sWeather.box.anLastCentre[view], sWeather.box.anCentre[view], sizeof centre);
    std::memcpy(sWeather.box.anCentre[view], centre, sizeof centre);
}

void PlaceSprite(int32_t i, int32_t half) {
    BoxSprite& s = sWeather.box.aSprite[i];
    std::memcpy(s.anCentre, sWeather.box.anDrop[i], sizeof s.anCentre);
    // The corners are set once, when the box is filled; the per-frame update moves just the
    // centre.
    s.anCornerLow[0] = s.anCornerLow[1] = -half;
    s.anCornerHigh[0] = s.anCornerHigh[1] = half;
    s.anCornerLow[2] = s.anCornerHigh[2] = 0;
    s.byFirst = 254;
    s.bySecond = 255;
}

} // namespace

void SelectWeatherAndHorizon() {
    GameInfo* info = gpGameInfo;
    // A new race's weather starts still: no wind, no drops, no flash until the effects set them up.
    sWeather = WeatherMotion{};
    const int32_t track = info->nTrack;
    const int32_t circuit = track >= 0 && track < 9 ? track : 9;
    // These races take a fixed sky and sunny weather and return before the panel alpha and the
    // projection are set. The bonus circuit's sky wins over both cheats, and sky 5 wins over sky 6
    // when both cheats are on.
    if (track == kBonusCircuit || Cheat(kSkyACheat) || Cheat(kSkyBCheat)) {
        ShortenFarForSplit();
        sLook.horizonIndex = track == kBonusCircuit ? 0 : Cheat(kSkyACheat) ? 5 : 6;
        SetRaceWeather(WEATHER_SUNNY);
        return;
    }
    // The configuration loader holds the choice to 0-5; anything else is the circuit's own.
    int32_t weather = info->nWeather >= 0 && info->nWeather <= 5 ? info->nWeather : 0;
    if (weather == 0) weather = kCircuitWeather[circuit];
    if (Cheat(kRisingRainCheat) || Cheat(kAnimalRainCheat)) weather = WEATHER_RAIN;
    int32_t variant;
    if (info->nGameMode == CHAMPIONSHIP) {
        // Two races make a meeting: races 1 and 2 give row 0, races 3 and 4 row 1. From race 25 on
        // the last row is used. The row replaces the player's choice and the rain cheats alike.
        const int32_t meeting = (info->nChampRace - 1) / 2;
        const int32_t row = meeting >= 0 && meeting < 12 ? meeting : 12;
        weather = kMeetingWeather[row];
        variant = kMeetingVariant[row];
    } else {
        switch (weather) {
        case WEATHER_SUNNY:
            variant = 0;
            break;
        case WEATHER_CLOUDY:
            variant = CloudyVariant(circuit);
            break;
        case WEATHER_STORM:
            variant = 4;
            break;
        default:
            variant = 3;
            break;
        }
    }
    sLook.horizonIndex = variant;
    SetRaceWeather(static_cast<int16_t>(weather));

    const int32_t hardware = Hardware();
    // On hardware the alpha is 144, lowered to 112 in rain or snow and 96 in a storm; otherwise it
    // stays 128 in any weather.
    uint8_t alpha = hardware ? 144 : 128;
    if (hardware && (weather == WEATHER_RAIN || weather == WEATHER_SNOW)) alpha = 112;
    if (hardware && weather == WEATHER_STORM) alpha = 96;
    sLook.panelColour[3] = alpha;

    // Has to precede SetProjection, which takes the far distance from the same limits.
    ShortenFarForSplit();
    // Without a renderer (a test of the choice alone) there is no projection to set.
    if (!gpRender3DState) return;
    SetProjection(gRace.raceViewFactor, kNearDistance, 0, GetRaceDetailLimits().nFarDistance,
                  info->bMirrorView, info->bUpsideDownView);
    // Two players halve one of the two scale factors, chosen by the split layout. Three or four
    // players keep both at 1.0, as a single player does.
    if (info->nLocalPlayers == 2)
        ScaleProjection(info->nSplitLayout == 1 ? 0x8000 : 0x10000,
                        info->nSplitLayout == 1 ? 0x10000 : 0x8000);
    else
        ScaleProjection(0x10000, 0x10000);
}

const uint8_t* GetPanelColour() {
    return sLook.panelColour;
}
int32_t GetHorizonIndex() {
    return sLook.horizonIndex;
}

void UpdateWind() {
    if (GetRacePaused()) return;
    Wind& w = sWeather.wind;
    // While the wind blows, nCalmLength running out starts a lull; if nGustLength runs out sooner,
    // the next branch draws a new direction and strength with no lull between. In a lull this
    // branch is shut by bLull, and nHold keeps the next gust back for at least 80 frames.
    if (w.nFrame >= w.nCalmLength && !w.bLull) {
        w.nTargetStrength = 0;
        w.nGustLength = WholeDraw(50, 50);
        w.nCalmLength = WholeDraw(50, 50);
        w.bLull = 1;
        w.nHold = kWindHold;
        w.nFrame = 0;
    } else if (w.nFrame >= w.nGustLength && w.nHold == 0) {
        // Comes to r / 16, so an r of 0x8000 gives 2048, half of the 4096 steps in a turn.
        w.nTargetDirection = static_cast<int16_t>(static_cast<int64_t>(TakeEffectRandomA()) * 360 / 5760);
        // Up to about 0.5 before the weather scales it: an r of 0x8000 gives 0.25, doubled to 0.5
        // in plain rain and halved to 0.125 in snow or a storm.
        int32_t strength = MulFixed(TakeEffectRandomA(), 0x8000);
        if (GetWeatherWet() && !GetWeatherStorm()) strength *= 2;
        if (GetWeatherSnow() || GetWeatherStorm()) strength /= 2;
        w.nTargetStrength = strength;
        w.nGustLength = WholeDraw(50, 50);
        w.nCalmLength = WholeDraw(50, 50);
        w.bLull = 0;
        w.nFrame = 0;
    } else {
        w.nFrame++;
        if (w.nHold > 0) w.nHold--;
    }
    // Strength and direction ease toward their targets, so a lull fades the wind out: from 0.5 it
    // takes 101 calls to reach zero.
    w.nStrength = MoveToward(w.nStrength, w.nTargetStrength, kStrengthStep);
    w.nDirection = static_cast<int16_t>(MoveToward(w.nDirection, w.nTargetDirection, kDirectionStep));
    w.anUnit[0] = CosOf(w.nDirection);
    w.anUnit[1] = 0;
    w.anUnit[2] = SinOf(w.nDirection);
    for (int32_t k = 0; k < 3; ++k) w.anVector[k] = MulFixed(w.nStrength, w.anUnit[k]);
}

// Sets the unit alone; the wind vector keeps its value, and the next unpaused UpdateWind replaces
// the unit from the current direction.
void SetWindUnit(const int32_t* unit) {
    std::memcpy(sWeather.wind.anUnit, unit, sizeof sWeather.wind.anUnit);
}

void InitRainBox(SceneNode* camera, int32_t view) {
    if (!camera) return;
    FillBox(camera, view, GetWeatherStorm() ? kStormDropsPerView : kRainDropsPerView, kRainFall,
            kSlowRainFall);
    int32_t first = 0;
    const int32_t n = ViewDrops(view, &first);
    // The middle brightness, which the first update replaces with one that depends on depth.
    for (int32_t i = first; i < first + n; ++i) sWeather.box.abyBrightness[i] = 158;
}

void UpdateRainBox(SceneNode* camera, int32_t view) {
    if (GetRacePaused() || !camera) return;
    int32_t first = 0;
    const int32_t n = ViewDrops(view, &first);
    // Also keeps a view outside 0-3 from reaching the per-view arrays below.
    if (!n) return;
    int32_t forward[3];
    MoveCentre(camera, view, forward);
    const int32_t* centre = sWeather.box.anCentre[view];
    const int32_t* last = sWeather.box.anLastCentre[view];
    int32_t streak[3] = {WrapSub(last[0], centre[0]), 0, WrapSub(last[2], centre[2])};
    // Compared squared and in 64 bits. Past 5.0 units the camera's part is dropped, leaving
    // streaks of the drops' own velocity.
    if (int64_t(streak[0]) * streak[0] + int64_t(streak[2]) * streak[2] > kStreakLimit2)
        streak[0] = streak[2] = 0;
    if (!Hardware()) {
        streak[0] /= 2;
        streak[2] /= 2;
    }
    // One streak is stored for all views, so each call overwrites that of the view updated before
    // it.
    for (int32_t k = 0; k < 3; ++k) sWeather.box.anStreak[k] = streak[k] + sWeather.box.anDropVelocity[k];

    for (int32_t i = first; i < first + n; ++i) {
        int32_t offset[3];
        MoveDrop(i, centre, offset);
        const int64_t along = int64_t(MulFixed(forward[0], offset[0])) + MulFixed(forward[1], offset[1]) +
                              MulFixed(forward[2], offset[2]);
        // A drop beyond the centre has a positive distance and gets darker, a nearer one brighter:
        // 6.0 units further gives k = -1.0 and a brightness of 108, 6.0 nearer gives about 208.
        // The clamp holds corner drops to that range, so the byte cannot overflow.
        const int64_t scaled = -along * kBrightnessScale >> 16;
        const int32_t k = static_cast<int32_t>(scaled < -0x10000  ? -0x10000
                                               : scaled > 0x10000 ? 0x10000
                                                                  : scaled);
        sWeather.box.abyBrightness[i] = static_cast<uint8_t>(Whole((158 << 16) + 50 * k));
    }
}

void InitSpriteBox(SceneNode* camera, int32_t view) {
    if (!camera) return;
    FillBox(camera, view, kBoxSpritesPerView, kSpriteFall, kSlowSpriteFall);
    int32_t first = 0;
    const int32_t n = ViewDrops(view, &first);
    const int32_t half = GetWeatherWet() ? kAnimalHalf : kFlakeHalf;
    for (int32_t i = first; i < first + n; ++i) {
        PlaceSprite(i, half);
        sWeather.box.abySide[i] = TakeEffectRandomA() >= 0x8000 ? 1 : 0;
    }
}

void UpdateSpriteBox(SceneNode* camera, int32_t view) {
    if (GetRacePaused() || !camera) return;
    int32_t first = 0;
    const int32_t n = ViewDrops(view, &first);
    if (!n) return;
    int32_t forward[3];
    MoveCentre(camera, view, forward);
    const int32_t* centre = sWeather.box.anCentre[view];
    for (int32_t i = first; i < first + n; ++i) {
        int32_t offset[3];
        if (MoveDrop(i, centre, offset)) sWeather.box.abySide[i] = PeekEffectRandomA() >= 0x8000 ? 1 : 0;
        // Stepped for every sprite, wrapped or not, so the steps taken in a call depend on the
        // sprite count and not on how many crossed a face.
        StepEffectRandom();
        std::memcpy(sWeather.box.aSprite[i].anCentre, sWeather.box.anDrop[i],
                    sizeof sWeather.box.aSprite[i].anCentre);
    }
}

// UpdateWind leaves the vector's middle component at 0, so wind pushes drops sideways and their
// fall speed stays that of the base velocity.
void SetDropVelocity() {
    for (int32_t k = 0; k < 3; ++k)
        sWeather.box.anDropVelocity[k] =
            static_cast<int32_t>(static_cast<uint32_t>(sWeather.box.anBaseVelocity[k]) +
                                 static_cast<uint32_t>(sWeather.wind.anVector[k]));
}

void InitLightning() {
    Lightning& l = sWeather.lightning;
    // The countdown starts at 0, so the first unpaused update already begins a flash.
    l = Lightning{};
    l.abyColour[0] = l.abyColour[1] = l.abyColour[2] = 255;
    std::memcpy(l.abyPattern, kFlashPatterns, sizeof l.abyPattern);
}

// The view is ignored and each call advances the one storm by a frame, so it should run once per
// frame, not once per view.
void UpdateLightning(int32_t) {
    if (GetRacePaused()) return;
    Lightning& l = sWeather.lightning;
    l.bThunder = 0;
    l.nCountdown = static_cast<int16_t>(l.nCountdown - 1);
    if (l.bFlash) {
        if (l.nCountdown < 0) {
            l.bFlash = 0;
            l.nCountdown = static_cast<int16_t>(WholeDraw(600, 150));
            // The step below already takes one off in this same call: a delay of 61 sounds the
            // thunder 60 calls after the flash ends.
            l.nThunderDelay = static_cast<int16_t>(WholeDraw(60, 30) + 1);
            l.nThunderStrength = 0x10000 - TakeEffectRandomA();
        }
    } else if (l.nCountdown < 0) {
        l.bFlash = 1;
        l.nKind = TakeEffectRandomA() >= 0x8000 ? 1 : 0;
        l.nCountdown = kFlashFrames;
    }
    if (l.nThunderDelay == 1) {
        // Raised for a single update, since the next one clears it; a listener has to read it in
        // between.
        l.bThunder = 1;
        l.nThunderDelay = 0;
    } else if (l.nThunderDelay > 1) {
        l.nThunderDelay = static_cast<int16_t>(l.nThunderDelay - 1);
    }
}

int32_t GetLightningAlpha() {
    const Lightning& l = sWeather.lightning;
    // The bounds match the 2 by 6 pattern table, so a state outside it gives a clear flash instead
    // of a read past the array.
    if (!l.bFlash || l.nCountdown < 0 || l.nCountdown > kFlashFrames || l.nKind < 0 || l.nKind > 1) return 0;
    return l.abyPattern[l.nKind][l.nCountdown];
}

void QueueLightningFlash(const Rect16*) {
    if (!Hardware() || !gpDisplayState) return;
    const Rect16 screen{0, 0, static_cast<int16_t>(gpDisplayState->nWidth),
                        static_cast<int16_t>(gpDisplayState->nHeight)};
    const uint8_t rgba[4] = {sWeather.lightning.abyColour[0], sWeather.lightning.abyColour[1],
                             sWeather.lightning.abyColour[2], static_cast<uint8_t>(GetLightningAlpha())};
    QueueFilledRect(&screen, rgba, 32);
}

// These three refer to the live state, which a new weather choice overwrites in place, so a kept
// reference stays valid but its contents change.
const Wind& GetWind() {
    return sWeather.wind;
}
const WeatherBox& GetWeatherBox() {
    return sWeather.box;
}
const Lightning& GetLightning() {
    return sWeather.lightning;
}
