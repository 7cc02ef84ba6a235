/*
 * Queues one viewport's share of the race effects in three passes. PrepareViewLightsAndMarks
 * clears the frame's shadow bits on view 0, so that view has to come first. Shadows, tyre marks,
 * lamps and the sprite lists are reached through the table in sPasses.owners, which can be
 * swapped. Sprites travel through one shared staging array: an owner or PutSprite fills it,
 * Relinked restores the links after an owner's copy, and the batch is queued before the next one
 * overwrites it.
 */
#include "game/presentation/effects/effectpasses.h"

#include <cstring>

#include "game/engine/core/cmdline.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/render/render3d.h"
#include "game/presentation/effects/backfire.h"
#include "game/presentation/effects/carlights.h"
#include "game/presentation/effects/carshadows.h"
#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/particles.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/trackdecals.h"
#include "game/presentation/effects/viewbatches.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/field/blasts.h"
#include "game/race/field/playercontrols.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"

namespace {

constexpr int32_t kAnimalRainCheat = 7;
constexpr int32_t kGridlessCircuit = 9; // the hidden circuit has no painted grid or lines
constexpr int32_t kPlainFlags = BILLBOARD_SCREEN;
constexpr int32_t kAdditiveFlags = BILLBOARD_SCREEN | BILLBOARD_ADDITIVE;
constexpr int32_t kTrailLength = 0x20000; // 2.0
constexpr uint8_t kTrailAlpha = 254;
constexpr int32_t kSpraySprites = kStagingQuads - 1;
// Indexed by the particle list number in QueueViewEffectSprites, so the order has to follow that
// of the lists: mud, gravel, grass, smoke, dust.
constexpr EffectImage kParticleImages[kParticleLists] = {EFFECT_MUD, EFFECT_GRAVEL, EFFECT_GRASS,
                                                         EFFECT_SMOKE, EFFECT_DUST};

// The lights and shadows take the car's rows.
void PlaceCarShadow(int32_t car) {
    ::PlaceCarShadow(gCarBody[car]);
}
void PrepareCarLights(int32_t car) {
    ::PrepareCarLights(gCarDrivetrain[car]);
}
void QueueCarLamps(int32_t car, SceneNode* camera) {
    ::QueueCarLamps(gCarBody[car], gCarDrivetrain[car], camera);
}
void PlaceCarGlows(int32_t car) {
    ::PlaceCarGlows(gCarBody[car], gCarDrivetrain[car]);
}
// The car index is dropped because the underlying call takes none. QueueViewWeatherAndLights
// therefore calls this straight after PlaceCarGlows for the same car, before another car's glows
// are placed.
void QueueCarGlows(int32_t) {
    ::QueueCarGlows();
}
TextureEntry* GlowImageB() {
    return gGlowImages.available ? gGlowImages.b : nullptr;
}

// Who the passes ask (tests put their own), the cars whose shadow this frame placed, and the
// scratch the shards and sparks are copied into.
struct EffectPassState {
    const ViewEffectOwners* owners = &kViewEffectOwners;
    uint16_t shadowsPlaced = 0;
    EffectShard shards[kEffectShards]{};
    EffectSpark sparks[kEffectSparks]{};
};
EffectPassState sPasses;

int32_t RaceCars() {
    const int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kRaceCarRows ? kRaceCarRows : n;
}

int32_t Players() {
    const int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

bool Hardware() {
    return gpRender3DState && gpRender3DState->bHardware;
}

// Spray and glows need the hardware device, a mode that sorts translucency itself and a Z-buffer.
// Render modes 2 and 3 are not such modes: there the lamps light up without their glows, the tail
// lamps' as well, as the game has always drawn them.
bool BlendedSpritesOn() {
    const int32_t mode = GetRenderMode();
    return Hardware() && mode != 2 && mode != 3 && !HasZBufferlessHsr();
}

bool AnimalRain() {
    return gpGameInfo->abCheat[kAnimalRainCheat] != 0;
}

int32_t AdditiveFlags() {
    return gEffectViews.additiveBlend ? kAdditiveFlags : kPlainFlags;
}

// The owners' copies may overwrite the links; the first n records are chained again.
int32_t Relinked(int32_t n) {
    // An answer above the array size is cut down; a negative one passes through with no link
    // touched, which is why the callers test for n > 0 before queueing.
    if (n > kStagingQuads) n = kStagingQuads;
    BillboardElement* quads = StagingQuads();
    // The modulo closes the chain: the last staging quad points back to quad 0, while a shorter
    // batch ends pointing at the next quad after it.
    for (int32_t k = 0; k < n; k++) quads[k].pNext = &quads[(k + 1) % kStagingQuads];
    return n;
}

void PutSprite(BillboardElement& e, const int32_t* centre, const int32_t* low, const int32_t* high,
               uint8_t first, uint8_t second) {
    // The link is saved across the clearing, so the quad stays chained in the staging array while
    // the fields not set below start from their defaults.
    BillboardElement* next = e.pNext;
    e = BillboardElement{};
    e.pNext = next;
    std::memcpy(e.Centre, centre, sizeof e.Centre);
    std::memcpy(e.First, low, sizeof e.First);
    std::memcpy(e.Second, high, sizeof e.Second);
    e.abyColour[0] = first;
    e.abyColour[1] = second;
}

// Each view has its own run of n slots in the weather box, starting at v * n: with n = 50, view 1
// reads slots 50 to 99. Snow takes the snowflake picture even when the animal cheat is on; plain
// rain is drawn as lines instead of sprites.
void QueueWeatherSprites(int32_t v) {
    const WeatherBox& box = GetWeatherBox();
    const int32_t n = box.nPerView;
    if (n <= 0 || v < 0 || (v + 1) * n > kBoxDropSlots) return;
    const int32_t first = v * n;
    if (GetWeatherSnow() || AnimalRain()) {
        for (int32_t i = first; i < first + n; i++) {
            const BoxSprite& s = box.aSprite[i];
            TextureEntry* image = GetWeatherSnow() ? gEffectImages[EFFECT_SNOWFLAKE]
                                  : box.abySide[i] ? gEffectImages[EFFECT_ANIMAL_A]
                                                   : gEffectImages[EFFECT_ANIMAL_B];
            PutSprite(StagingQuads()[0], s.anCentre, s.anCornerLow, s.anCornerHigh, s.byFirst, s.bySecond);
            QueueBillboards(StagingQuads(), 1, image, kPlainFlags);
        }
        return;
    }
    uint8_t colour[4];
    std::memcpy(colour, gRaceEffects.rainStreakColour, sizeof colour);
    for (int32_t i = first; i < first + n; i++) {
        const int32_t* drop = box.anDrop[i];
        const int32_t top[3] = {WrapAdd(drop[0], box.anStreak[0]), WrapAdd(drop[1], box.anStreak[1]),
                                WrapAdd(drop[2], box.anStreak[2])};
        // The drop's own brightness goes into the fourth byte only when the blend is additive;
        // otherwise that byte is fixed at 255.
        colour[3] = gEffectViews.additiveBlend ? box.abyBrightness[i] : uint8_t{255};
        QueueLine3D(top, drop, colour, nullptr);
    }
}

void QueueSpray() {
    // A call that would bring the view's billboards to the limit is refused whole, so only as many as
    // still fit are handed over.
    int32_t room = kBillboardQuads - 1 - GetBillboardQuadCount();
    if (room > kSpraySprites) room = kSpraySprites;
    if (room <= 0) return;
    const int32_t n = Relinked(sPasses.owners->CopySpraySprites(StagingQuads(), room));
    // The owner's answer is capped at room once more, so a count larger than asked for can't bring
    // the batch to the billboard limit.
    if (n > 0)
        QueueBillboards(StagingQuads(), n < room ? n : room, gEffectImages[EFFECT_SPRAY], AdditiveFlags());
}

// A slot shows either its shot or its blast: while a projectile is in flight, the blast in the
// same slot is not drawn even if it is active.
void QueueWeapons() {
    int32_t players = GetHumanPlayerCount();
    if (players > kBlastSlots) players = kBlastSlots;
    const BlastEffectConstants& e = gBlastEffects;
    for (int32_t p = 0; p < players; p++) {
        const ProjectileSlot& s = gWeaponSlots.projectiles[p];
        const BlastSlot& b = gWeaponSlots.blasts[p];
        if (s.bInFlight) {
            if (TextureEntry* glow = sPasses.owners->GlowImageB()) {
                PutSprite(StagingQuads()[0], s.vPosition, e.vShotMin, e.vShotMax, e.byShotAlpha,
                          e.byShotFull);
                QueueBillboards(StagingQuads(), 1, glow, AdditiveFlags());
            }
            if (s.vVelocity[0] || s.vVelocity[1] || s.vVelocity[2]) {
                int32_t unit[3];
                NormaliseFixed(unit, s.vVelocity);
                int32_t end[3];
                // The trail ends 2.0 units behind the shot, against its direction: flying along +x
                // at x = 10, it runs from 10 back to 8. Unsigned arithmetic lets the subtraction
                // wrap at the edge of the range instead of overflowing.
                for (int32_t k = 0; k < 3; k++)
                    end[k] = static_cast<int32_t>(static_cast<uint32_t>(s.vPosition[k]) -
                                                  static_cast<uint32_t>(MulFixed(unit[k], kTrailLength)));
                const uint8_t colour[4] = {gRaceEffects.rainStreakColour[0], gRaceEffects.rainStreakColour[1],
                                           gRaceEffects.rainStreakColour[2], kTrailAlpha};
                QueueLine3D(s.vPosition, end, colour, nullptr);
            }
        } else if (b.bActive) {
            if (b.bySecondFade > 0) {
                PutSprite(StagingQuads()[0], b.vCentre, e.vBlastMin, e.vBlastMax, b.bySecondFade,
                          e.byBlastFull);
                QueueGlowQuads(StagingQuads(), 1, gEffectImages[EFFECT_SNOWFLAKE],
                               gEffectViews.additiveBlend ? kGlowGrey : 0);
            }
            const uint8_t colour[4] = {b.byRed, b.byGreen, b.byBlue, b.byAlpha};
            QueueEffectDisc(b.vCentre, b.nRadius, colour);
        }
    }
}

} // namespace
constinit const uint16_t& gShadowsPlaced = sPasses.shadowsPlaced;

// Entries are matched by position, so they have to stay in the order ViewEffectOwners declares
// them. Where a wrapper above shares its name with a global function, the member's pointer type
// picks the int32_t version.
const ViewEffectOwners kViewEffectOwners = {
    StartTyreMarkFrame, PlaceCarShadow,     RequestSkidRelease, IsWheelMarking,  CloseWheelMark,
    TyreMarkStep,       EndTyreMarkFrame,   PrepareCarLights,   QueueCarLamps,   PlaceCarGlows,
    QueueCarGlows,      QueuePaintedGrid,   QueuePaintedLines,  QueueCarShadows, GlowImageB,
    CopySpraySprites,   CopyBackfireFlames, ParticleCount,      CopyParticles,   CopyShardTriangles,
    CopySparkLines,
};

void SetViewEffectOwners(const ViewEffectOwners* owners) {
    sPasses.owners = owners ? owners : &kViewEffectOwners;
}

void PrepareViewLightsAndMarks(int32_t v) {
    if (v < 0 || v >= kLocalPlayers) return;
    const ViewEffectOwners& o = *sPasses.owners;
    // View 0 opens the frame for shadows and tyre marks; without this reset, last frame's bits
    // would leave shadows unplaced.
    if (v == 0) {
        sPasses.shadowsPlaced = 0;
        o.StartTyreMarkFrame();
    }
    const int32_t cars = RaceCars();
    for (int32_t i = 0; i < cars; i++) {
        const uint16_t bit = static_cast<uint16_t>(1u << i);
        // A car seen by two views has its shadow placed once: the first view that sees it sets the
        // bit, and later views pass over it.
        if ((gEffectViews.carViewMask[i] & (1u << v)) && !(sPasses.shadowsPlaced & bit)) {
            o.PlaceCarShadow(i);
            sPasses.shadowsPlaced = static_cast<uint16_t>(sPasses.shadowsPlaced | bit);
        }
        // The brake lamp doesn't depend on the view, so it is set once a frame, on view 0, and
        // only for human cars. It lights from Brake 6553 upwards unless bReverseByBrake is set.
        if (v == 0 && gDriverRecord[i].Control == HUMAN) {
            const CarDrivetrain& d = gCarDrivetrain[i];
            SetCarBrakeLamp(i, d.Brake >= kBrakeLampBrake && !d.bReverseByBrake ? 1 : 0);
        }
    }
    // Shadows and brake lamps above still follow the frame while the race is paused; the tyre
    // marks stop here.
    if (GetRacePaused()) return;
    const int32_t players = Players();
    if (players == 1) {
        for (int32_t i = 0; i < cars; i++) {
            // With one player, a car that no view sees in full and that belongs to no player lays
            // no marks: its skid sounds are stopped and its open marks closed wheel by wheel.
            if (!gEffectViews.carFullViewMask[i] && gRace.carPlayer[i] == -1) {
                o.StopSkidSounds(i);
                for (int32_t w = 0; w < kCarWheels; w++)
                    if (o.IsWheelMarking(i, w)) o.CloseWheelMark(i, w);
            } else {
                o.TyreMarkStep(i);
            }
        }
    } else if (v < cars) {
        // Car v is viewport v's own: the field of a split-screen race is the players' cars alone,
        // numbered from 0 in player order.
        o.TyreMarkStep(v);
    }
    // In wet or snow, closing the marks' frame waits for the last player's view, when the views
    // before it have done their marks.
    if ((GetWeatherWet() || GetWeatherSnow()) && v == players - 1) o.EndTyreMarkFrame();
}

void QueueViewWeatherAndLights(SceneNode* camera, const Rect16*, int32_t v) {
    if (v < 0 || v >= kLocalPlayers) return;
    const ViewEffectOwners& o = *sPasses.owners;
    // The weather boxes move only while the race runs; QueueViewEffectSprites goes on drawing them
    // where they stopped.
    if (!GetRacePaused()) {
        // Animal rain uses the sprite box although the weather is wet, to match the sprites
        // QueueWeatherSprites draws for it.
        if (GetWeatherWet() && !AnimalRain())
            UpdateRainBox(camera, v);
        else if (GetWeatherSnow() || GetWeatherWet())
            UpdateSpriteBox(camera, v);
        if (GetWeatherStorm()) UpdateLightning(v);
    }
    const int32_t cars = RaceCars();
    const uint8_t bit = static_cast<uint8_t>(1u << v);
    const bool glows = BlendedSpritesOn();
    for (int32_t i = 0; i < cars; i++) {
        if (gCarBody[i].nCarType == kSpecialHeavyCarType || !(gEffectViews.carViewMask[i] & bit)) continue;
        o.PrepareCarLights(i);
        o.QueueCarLamps(i, camera);
        if (glows) {
            o.PlaceCarGlows(i);
            o.QueueCarGlows(i);
        }
    }
    if (gpGameInfo->nTrack != kGridlessCircuit) o.QueuePaintedGrid(camera);
}

void QueueViewEffectSprites(int32_t v) {
    if (v < 0 || v >= kLocalPlayers) return;
    const ViewEffectOwners& o = *sPasses.owners;
    if (gpGameInfo->nTrack != kGridlessCircuit) o.QueuePaintedLines();
    const bool weather = GetWeatherWet() || GetWeatherSnow();
    if (weather) QueueWeatherSprites(v);
    o.QueueCarShadows(v);
    if (weather && BlendedSpritesOn()) QueueSpray();
    if (gRaceEffects.specialWeapons) QueueWeapons();

    int32_t n = Relinked(o.CopyFlames(StagingQuads(), kStagingQuads, v));
    if (n > 0) QueueBillboards(StagingQuads(), n, gEffectImages[EFFECT_BANG], AdditiveFlags());

    // Particles need what spray needs: the hardware device, a Z-buffer, neither mode 2 nor 3.
    if (BlendedSpritesOn() && o.ParticleCount() > 0)
        for (int32_t list = 0; list < kParticleLists; list++) {
            n = Relinked(o.CopyParticles(list, StagingQuads(), kStagingQuads, v));
            if (n > 0) QueueBillboards(StagingQuads(), n, gEffectImages[kParticleImages[list]], kPlainFlags);
        }

    n = o.CopyShards(sPasses.shards, kEffectShards, v);
    for (int32_t i = 0; i < n && i < kEffectShards; i++) {
        const EffectShard& s = sPasses.shards[i];
        // Each shard is queued twice, the second time with its first two points swapped, so that
        // both windings are there whichever side faces the camera.
        QueueColouredTriangle(s.aPoint[0], s.aPoint[1], s.aPoint[2], s.abyColour);
        QueueColouredTriangle(s.aPoint[1], s.aPoint[0], s.aPoint[2], s.abyColour);
    }
    n = o.CopySparks(sPasses.sparks, kEffectSparks, v);
    for (int32_t i = 0; i < n && i < kEffectSparks; i++)
        QueueLine3D(sPasses.sparks[i].Tail, sPasses.sparks[i].Head, gRaceEffects.sparkColour, nullptr);
}
