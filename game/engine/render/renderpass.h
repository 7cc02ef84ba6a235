// The render states of the four render passes: opaque, colour-keyed, translucent and additive, as
// the device and the render mode allow them.
#pragma once
#include <cstdint>

constexpr uint32_t kRenderPassOpaque = 0;
constexpr uint32_t kRenderPassColourKeyed = 1;
constexpr uint32_t kRenderPassTranslucent = 2;
constexpr uint32_t kRenderPassAdditive = 3;

extern const int32_t& gRenderPass;

// Answers 1, or 0 for a pass above 3, which is remembered but changes no state.
int32_t SetRenderPass(uint32_t pass);
// Pass 0 again without touching the device, as at the program's start.
void ResetRenderPass();
