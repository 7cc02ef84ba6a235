#include "game/presentation/effects/effectviews.h"

namespace {

// Read by the other effects through gEffectViews.
struct EffectViewState {
    EffectViews shared;
};
EffectViewState s;

bool IsCar(int32_t car) {
    return car >= 0 && car < kEffectViewCars;
}

} // namespace

constinit const EffectViews& gEffectViews = s.shared;

void SetAdditiveBlend(int32_t on) {
    s.shared.additiveBlend = on;
}

void SetCarShown(int32_t car, int32_t shown) {
    if (IsCar(car)) s.shared.carShown[car] = shown;
}

void SetCarViewMasks(int32_t car, uint8_t any, uint8_t full, uint8_t near) {
    if (!IsCar(car)) return;
    s.shared.carViewMask[car] = any;
    s.shared.carFullViewMask[car] = full;
    s.shared.carNearViewMask[car] = near;
}

void SetCarViewMask(int32_t car, uint8_t any) {
    if (IsCar(car)) s.shared.carViewMask[car] = any;
}

void SetCarFullViewMask(int32_t car, uint8_t full) {
    if (IsCar(car)) s.shared.carFullViewMask[car] = full;
}

void SetCarNearViewMask(int32_t car, uint8_t near) {
    if (IsCar(car)) s.shared.carNearViewMask[car] = near;
}
