/*
 * Holds the one EffectViews record, which the setters write and the other effects read through the
 * const reference gEffectViews.
 */
#include "game/presentation/effects/effectviews.h"

namespace {

// Read by the other effects through gEffectViews.
EffectViews s;

// The setters quietly drop a car outside 0 to 15, leaving the arrays untouched.
bool IsCar(int32_t car) {
    return car >= 0 && car < kEffectViewCars;
}

} // namespace

constinit const EffectViews& gEffectViews = s;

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

// Changes this one mask and leaves the car's other two as they were.
void SetCarViewMask(int32_t car, uint8_t any) {
    if (IsCar(car)) s.carViewMask[car] = any;
}

void SetCarFullViewMask(int32_t car, uint8_t full) {
    if (IsCar(car)) s.carFullViewMask[car] = full;
}

void SetCarNearViewMask(int32_t car, uint8_t near) {
    if (IsCar(car)) s.carNearViewMask[car] = near;
}
