// What every race effect reads of the device and the frame (whether the device blends
// ONE / INVSRCCOLOR, and which viewports see each car), and the shard and spark records the
// debris hands the per-view passes.
#pragma once
#include <cstdint>

constexpr int32_t kEffectViewCars = 16;

// What the device allows and who sees each car this frame; written over every frame.
struct EffectViews {
    // The device blends ONE / INVSRCCOLOR; chooses picture variants, glow colours and billboard flags.
    int32_t additiveBlend = 0;
    // Per car: shown this frame, and bit v for each viewport v that sees it with any model, sees it
    // while it is simulated in full, and sees its high- or medium-detail model.
    int32_t carShown[kEffectViewCars]{};
    uint8_t carViewMask[kEffectViewCars]{};
    uint8_t carFullViewMask[kEffectViewCars]{};
    uint8_t carNearViewMask[kEffectViewCars]{};
};
extern const EffectViews& gEffectViews;

// The effects' set-up learns the blend from the device; the level-of-detail choice and the effects'
// reset say every frame who sees each car. Tests stage their own views through the same calls.
void SetAdditiveBlend(int32_t on);
void SetCarShown(int32_t car, int32_t shown);
void SetCarViewMasks(int32_t car, uint8_t any, uint8_t full, uint8_t near);
void SetCarViewMask(int32_t car, uint8_t any);
void SetCarFullViewMask(int32_t car, uint8_t full);
void SetCarNearViewMask(int32_t car, uint8_t near);

constexpr int32_t kEffectShards = 64;
constexpr int32_t kEffectSparks = 64;

struct EffectShard {
    int32_t aPoint[3][3]; // 16.16 world
    uint8_t abyColour[4];
};

struct EffectSpark {
    int32_t Tail[3], Head[3]; // 16.16 world
};
