#include "game/presentation/raceeffects.h"

#include "game/engine/core/packs.h"
#include "game/presentation/calllog.h"
#include "game/race/field/blasts.h"

const SparkCorners gSparkCorners = {{0x1E666, -0x3333, 0xCCCC}, {-0x21999, 0x1333, 0xCCCC}, 0xA666};

// No effect but the weapons is set up, moved or drawn; the effect pictures of the image pack
// are passed over so the items after them stay in place.
void LoadEffectTextures() {
    NotePresentationCall("LoadEffectTextures");
    for (int32_t i = 0; i < kEffectPictureItems; i++) SkipPackEntry();
}
void InitRaceEffects(CarBody*, SceneNode*) {
    NotePresentationCall("InitRaceEffects");
    InitBlasts();
    ClearProjectiles();
}
void ResetRaceEffects() {
    NotePresentationCall("ResetRaceEffects");
    ClearProjectiles();
}
// The weapons step here; they are the only effect.
void UpdateRaceEffects() {
    NotePresentationCall("UpdateRaceEffects");
    MoveProjectiles();
    ApplyBlasts();
}
