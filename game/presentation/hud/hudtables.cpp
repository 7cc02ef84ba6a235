/*
 * Picks the layout class and turns raw revolutions and speed into shown figures.
 */
#include "game/presentation/hud/hudtables.h"

int32_t HudLayoutClassOf(int32_t players, int32_t splitLayout) {
    if (players <= 1) return HUD_LAYOUT_ONE;
    if (players == 2) return splitLayout == 0 ? HUD_LAYOUT_SIDE_BY_SIDE : HUD_LAYOUT_STACKED;
    return HUD_LAYOUT_FOUR;
}

int32_t RevSegmentsLit(int32_t rpm) {
    if (rpm < 2800) return 0;
    if (rpm >= 8300) return kRevSegments;
    // 3300 gives 1 + 500 / 500 = 2; 8299 still gives 11, leaving the twelfth for 8300.
    return 1 + (rpm - 2800) / 500;
}

int32_t HudSpeedShown(int32_t speed, int32_t km) {
    if (km) return speed < 3 ? 0 : speed;
    const int32_t miles = static_cast<int32_t>(int64_t{speed} * 100 / 161);
    return miles < 2 ? 0 : miles;
}
