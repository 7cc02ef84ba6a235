#include "game/presentation/effects/effectviews.h"

namespace {

// What the device allows and who sees each car this frame; written over every frame.
struct EffectViewState {
    int32_t additiveBlend = 0;
    int32_t carShown[kEffectViewCars]{};
    uint8_t carViewMask[kEffectViewCars]{};
    uint8_t carFullViewMask[kEffectViewCars]{};
    uint8_t carNearViewMask[kEffectViewCars]{};
};
EffectViewState s;

bool IsCar(int32_t car) {
    return car >= 0 && car < kEffectViewCars;
}

} // namespace

constinit const int32_t& gAdditiveBlend = s.additiveBlend;
constinit const int32_t (&gCarShown)[kEffectViewCars] = s.carShown;
constinit const uint8_t (&gCarViewMask)[kEffectViewCars] = s.carViewMask;
constinit const uint8_t (&gCarFullViewMask)[kEffectViewCars] = s.carFullViewMask;
constinit const uint8_t (&gCarNearViewMask)[kEffectViewCars] = s.carNearViewMask;

void SetAdditiveBlend(int32_t on) {
    s.additiveBlend = on;
}

void SetCarShown(int32_t car, int32_t shown) {
    if (IsCar(car)) s.carShown[car] = shown;
}

void SetCarViewMasks(int32_t car, uint8_t any, uint8_t full, uint8_t near) {
    if (!IsCar(car)) return;
    s.carViewMask[car] = any;
    s.carFullViewMask[car] = full;
    s.carNearViewMask[car] = near;
}

void SetCarViewMask(int32_t car, uint8_t any) {
    if (IsCar(car)) s.carViewMask[car] = any;
}

void SetCarFullViewMask(int32_t car, uint8_t full) {
    if (IsCar(car)) s.carFullViewMask[car] = full;
}

void SetCarNearViewMask(int32_t car, uint8_t near) {
    if (IsCar(car)) s.carNearViewMask[car] = near;
}
