#include "game/presentation/effects/effectviews.h"

int32_t gAdditiveBlend;
int32_t gCarShown[16];
uint8_t gCarViewMask[16];
uint8_t gCarFullViewMask[16];
uint8_t gCarNearViewMask[16];
