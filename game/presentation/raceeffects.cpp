#include "game/presentation/raceeffects.h"

#include "game/engine/core/packs.h"
#include "game/race/field/blasts.h"

const SparkCorners gSparkCorners = {{0x1E666, -0x3333, 0xCCCC}, {-0x21999, 0x1333, 0xCCCC}, 0xA666};

// Not built yet: no effect but the weapons is set up, moved or drawn; the effect pictures of the image pack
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
// The weapons step here; the other effects are not built yet.
void UpdateRaceEffects() {
    MoveProjectiles();
    ApplyBlasts();
}
