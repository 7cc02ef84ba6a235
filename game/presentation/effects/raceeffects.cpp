/*
 * Loads the effect pictures for a race, sets up and resets the effects, and steps them once a
 * tick. LoadEffectTextures fills the picture table that InitRaceEffects then keys and that other
 * code reads through gEffectImages. InitRaceEffects also fills sEffects, which outside code reads
 * through a const reference, and decides whether the weapon steps run. UpdateRaceEffects reaches
 * the effect components through a replaceable table of function pointers, so their order is fixed
 * here while the functions can be swapped.
 */
#include "game/presentation/effects/raceeffects.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/presentation/effects/backfire.h"
#include "game/presentation/effects/carlights.h"
#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/effects/particles.h"
#include "game/presentation/effects/viewbatches.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/car/carload.h"
#include "game/race/field/blasts.h"
#include "game/race/field/playercontrols.h"
#include "game/race/session/raceload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"

const SparkCorners gSparkCorners = {{0x1E666, -0x3333, 0xCCCC}, {-0x21999, 0x1333, 0xCCCC}, 0xA666};

namespace {

// The effects' pictures, which go with the texture table; their clean-up forgets them all.
struct EffectImages {
    TextureEntry* images[kEffectImages]{};
};
EffectImages sImages;

// Read by the passes through gRaceEffects.
RaceEffects sEffects;

} // namespace

// A read-only view of the same array, not a copy: readers see each picture as it is loaded and
// null again after the clean-up.
constinit TextureEntry* const (&gEffectImages)[kEffectImages] = sImages.images;
constinit const RaceEffects& gRaceEffects = sEffects;

namespace {

constexpr uint8_t kSparkColour[4] = {255, 240, 150, 255};
constexpr uint8_t kAdditiveStreak[4] = {150, 150, 150, 0};
constexpr uint8_t kPlainStreak[4] = {100, 100, 100, 255};
constexpr int32_t kAnimalRainCheat = 7;
constexpr int32_t kWindStart[3] = {0x10000, 0, 0};

// The image each of the 17 items may become, with its palette; the dust, spray and gravel runs
// are chosen from.
struct ItemRule {
    EffectImage image;
    int32_t palette;
};
// Rows stand in pack order, since the loader takes or skips one pack entry per row. Moving a row
// would pair a picture with the wrong slot and palette.
constexpr ItemRule kItemRules[kEffectImageItems] = {
    {EFFECT_SMOKE, 23},  {EFFECT_DUST, 24},      {EFFECT_DUST, 24},     {EFFECT_DUST, 24},
    {EFFECT_DUST, 24},   {EFFECT_SPRAY, 25},     {EFFECT_SPRAY, 25},    {EFFECT_MUD, 26},
    {EFFECT_GRAVEL, 27}, {EFFECT_GRAVEL, 27},    {EFFECT_GRAVEL, 27},   {EFFECT_GRAVEL, 27},
    {EFFECT_GRASS, 28},  {EFFECT_SNOWFLAKE, 29}, {EFFECT_ANIMAL_A, 31}, {EFFECT_ANIMAL_B, 30},
    {EFFECT_BANG, 32},
};
constexpr int32_t kFirstDustItem = 1, kFirstSprayItem = 5, kFirstGravelItem = 8; // 0-based

// Who the update asks; tests put their own.
struct RaceEffectHooks {
    const RaceEffectOwners* owners = &kRaceEffectOwners;
};
RaceEffectHooks sHooks;

int32_t RaceCars() {
    const int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kRaceCarRows ? kRaceCarRows : n;
}

// One bit per local viewport, from bit 0 up: two players give (1 << 2) - 1 = 3. The count is held
// to 1 or more, so the mask is never empty.
uint8_t LocalViewBits() {
    const int32_t n = gpGameInfo->nLocalPlayers;
    const int32_t players = n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
    return static_cast<uint8_t>((1u << players) - 1);
}

// Both ends of the key range are 0, so only pure black becomes transparent. A picture that is null
// or has no surface is passed over.
void KeyBlack(TextureEntry* t) {
    if (!t || !t->pTextureSurface || !t->pTextureSurface->pSurface) return;
    DDCOLORKEY black{0, 0};
    t->pTextureSurface->pSurface->SetColorKey(DDCKEY_SRCBLT, &black);
}

// The pictures go with the texture table when the race's display is released.
int32_t ForgetEffectImages() {
    sImages = EffectImages{};
    return 1;
}

} // namespace

// Filled by position, so the order must match the fields of RaceEffectOwners. Many entries share
// one signature, and swapping two of those would still compile.
const RaceEffectOwners kRaceEffectOwners = {
    TickBackfire,        MoveParticles,    MoveDebrisShards,  MoveSparks,      UpdateWind,
    EmitParticlesForCar, ClearCarEmitters, ApplyBlasts,       MoveProjectiles, UpdateCrashDebris,
    UpdateFlyers,        UpdatePathFlyer,  IsPathFlyerActive, FadeTyreMarks,   PlayPositionalSound,
};

// Keeps the pointer, not a copy, so the table must outlive its use; null brings back the default
// table.
void SetRaceEffectOwners(const RaceEffectOwners* owners) {
    sHooks.owners = owners ? owners : &kRaceEffectOwners;
}

BillboardElement* StagingQuads() {
    return sEffects.stagingQuads;
}

void SetSpecialWeapons(int32_t on) {
    sEffects.specialWeapons = on;
}

void ClearEmittersOfCar(int32_t car) {
    sHooks.owners->ClearCarEmitters(car);
}

int32_t EffectCircuitGroup(int32_t circuit) {
    switch (circuit) {
    case 3:
    case 4:
    case 8:
        return 0;
    case 1:
        return 1;
    case 0:
    case 2:
    case 5:
    case 7:
        return 2;
    default: // 6, the hidden circuit and anything past it
        // Negative circuits share group 2, while 6 and everything above 8 get 3. The result stays
        // within 0-3, which keeps the loader inside its runs of four dust and four gravel items.
        return circuit < 0 ? 2 : 3;
    }
}

void LoadEffectTextures() {
    // Comes before the loop because the choice between the two spray items depends on the blend
    // mode.
    SetAdditiveBlend(CanBlendOneInvSrcColor() ? 1 : 0);
    const int32_t group = EffectCircuitGroup(gpGameInfo->nTrack);
    const char* pack = gNarrowDisplay ? "DATA\\IMAGE320.BFP" : "DATA\\IMAGE640.BFP";
    for (TextureEntry*& t : sImages.images) t = nullptr;
    for (int32_t item = 0; item < kEffectImageItems; item++) {
        const ItemRule& rule = kItemRules[item];
        bool take = true;
        // Circuit 1 is in group 1, so dust item 1 + 1 = 2 and gravel item 8 + 1 = 9 are taken and
        // the other three of each run are skipped.
        if (rule.image == EFFECT_DUST) take = item == kFirstDustItem + group;
        if (rule.image == EFFECT_GRAVEL) take = item == kFirstGravelItem + group;
        if (rule.image == EFFECT_SPRAY) take = item == kFirstSprayItem + (gEffectViews.additiveBlend ? 0 : 1);
        if (!take) {
            // An unwanted item must still be stepped over, or every later row would read the wrong
            // entry.
            SkipPackEntry();
            continue;
        }
        void* bmp = NextRacePackItem(pack);
        SelectTexturePalette(rule.palette);
        TextureEntry* t = LoadTexture(bmp, GetPackEntrySize(), TEXTURE_CREATE);
        sImages.images[rule.image] = t;
        // The bang picture gets its key in InitRaceEffects instead.
        if (rule.image != EFFECT_BANG) KeyBlack(t);
    }
    PushCleanup(ForgetEffectImages);
    if (GetWeatherStorm()) InitLightning();
    // The car-light pictures follow the 17 effect items in the pack, so this has to come after the
    // loop.
    LoadCarLightTextures();
}

void InitRaceEffects(const CarBody* bodies, SceneNode* camera) {
    KeyBlack(sImages.images[EFFECT_BANG]);
    InitTyreMarkBatch();
    InitTrackDecals();
    InitGlowBatch();
    std::memcpy(sEffects.sparkColour, kSparkColour, sizeof sEffects.sparkColour);
    std::memcpy(sEffects.rainStreakColour, gEffectViews.additiveBlend ? kAdditiveStreak : kPlainStreak,
                sizeof sEffects.rainStreakColour);
    InitParticles();
    InitCrashDebris();
    InitBackfire();
    const int32_t animals = gpGameInfo->abCheat[kAnimalRainCheat];
    const int32_t n = gpGameInfo->nLocalPlayers;
    const int32_t players = n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
    for (int32_t v = players - 1; v >= 0; v--) {
        // Rain wins when the weather is both wet and snowy. With the cheat on, wet weather gets
        // the sprite box instead; dry weather gets neither.
        if (GetWeatherWet() && !animals)
            InitRainBox(camera, v);
        else if (GetWeatherSnow() || GetWeatherWet())
            InitSpriteBox(camera, v);
    }
    SetUpCarLights(bodies);
    ResetParticleEmitters();
    SetWindUnit(kWindStart);
    std::memset(sEffects.stagingQuads, 0, sizeof sEffects.stagingQuads);
    // Links the quads into a ring, the last (199) pointing back to 0. It must follow the memset,
    // which would wipe the links.
    for (int32_t k = 0; k < kStagingQuads; k++)
        sEffects.stagingQuads[k].pNext = &sEffects.stagingQuads[(k + 1) % kStagingQuads];
    sEffects.specialWeapons = 0;
    const int32_t cars = RaceCars();
    // Without bodies the flag stays 0; otherwise the array needs a row for each car counted.
    for (int32_t car = 0; bodies && car < cars; car++)
        if (bodies[car].nCarType == kSpecialHeavyCarType) sEffects.specialWeapons = 1;
    if (sEffects.specialWeapons) {
        InitBlasts();
        ClearProjectiles();
    }
}

void ResetRaceEffects() {
    ResetCrashDebris();
    ResetBackfire();
    ResetParticles();
    ClearProjectiles();
    ResetTyreMarks();
    const uint8_t all = LocalViewBits();
    // Covers all 16 rows, not just the cars in the race, so no row keeps an old mask.
    for (int32_t car = 0; car < 16; car++) {
        SetCarShown(car, 1);
        SetCarViewMasks(car, all, all, all);
    }
}

void UpdateRaceEffects() {
    // The table is read once, so a replacement set during a tick takes effect from the next one.
    const RaceEffectOwners& o = *sHooks.owners;
    o.TickBackfire();
    // Moving comes before emitting, so particles thrown up in this tick first move in the next.
    o.MoveParticles();
    o.MoveDebrisShards();
    o.MoveSparks();
    // Only the wind checks for a pause here; the other steps run whenever this function is called.
    if (!GetRacePaused()) o.UpdateWind();
    const int32_t cars = RaceCars();
    for (int32_t car = 0; car < cars; car++) {
        // A zero mask means no viewport shows the car, so its emitters are cleared rather than
        // fed.
        if (gEffectViews.carViewMask[car])
            o.EmitParticlesForCar(car);
        else
            o.ClearCarEmitters(car);
    }
    // A projectile that meets the ground bursts and its blast acts in the same tick.
    if (sEffects.specialWeapons) {
        o.MoveProjectiles();
        o.ApplyBlasts();
    }
    o.UpdateCrashDebris();
    o.UpdateFlyers();
    if (o.IsPathFlyerActive()) o.UpdatePathFlyer();
    o.FadeTyreMarks();
    const Lightning& l = GetLightning();
    if (l.bThunder) {
        // Thunder is heard alike everywhere.
        static constexpr int32_t kNowhere[3] = {0, 0, 0};
        const int32_t strength = l.nThunderStrength;
        o.PlayPositionalSound(kNowhere, SND_THUNDER, &strength, 0);
    }
}
