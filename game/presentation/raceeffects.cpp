#include "game/presentation/raceeffects.h"

#include "game/engine/core/packs.h"
#include "game/race/field/blasts.h"

const SparkCorners gSparkCorners = {{0x1E666, -0x3333, 0xCCCC}, {-0x21999, 0x1333, 0xCCCC}, 0xA666};

// No effect but the weapons is set up, moved or drawn; the effect pictures of the image pack
// are passed over so the items after them stay in place.
void LoadEffectTextures() {
    for (int32_t i = 0; i < kEffectPictureItems; i++) SkipPackEntry();
}
void InitRaceEffects(CarBody*, SceneNode*) {
    InitBlasts();
    ClearProjectiles();
}
void ResetRaceEffects() {
    ClearProjectiles();
}
// The weapons step here; they are the only effect.
void UpdateRaceEffects() {
    MoveProjectiles();
    ApplyBlasts();
}

uint8_t gCarFullViewMask[16];

// No particle, spray, flame, light or weather effect is made, so the passes have nothing to queue.
void PrepareViewLightsAndMarks(int32_t) {}
void QueueViewWeatherAndLights(SceneNode*, const Rect16*, int32_t) {}
void QueueViewEffectSprites(int32_t) {}
void BuildParticleSprites() {}
void BuildSpraySprites() {}
void UpdateBackfireFlames(int32_t) {}
// No effect keeps per-car masks yet.
void RefreshCarViewMasks() {}
