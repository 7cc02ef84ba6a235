// What every race effect reads of the device and the frame (whether the device blends
// ONE / INVSRCCOLOR, and which viewports see each car), and the shard and spark records the
// debris hands the per-view passes.
#pragma once
#include <cstdint>

// The device blends ONE / INVSRCCOLOR; chooses picture variants, glow colours and billboard flags.
extern int32_t gAdditiveBlend;

// Per car: shown this frame, and bit v for each viewport v that sees it with any model, sees it
// while it is simulated in full, and sees its high- or medium-detail model.
extern int32_t gCarShown[16];
extern uint8_t gCarViewMask[16];
extern uint8_t gCarFullViewMask[16];
extern uint8_t gCarNearViewMask[16];

constexpr int32_t kEffectShards = 64;
constexpr int32_t kEffectSparks = 64;

struct EffectShard {
    int32_t aPoint[3][3]; // 16.16 world
    uint8_t abyColour[4];
};

struct EffectSpark {
    int32_t Tail[3], Head[3]; // 16.16 world
};
