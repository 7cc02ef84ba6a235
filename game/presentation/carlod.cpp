#include "game/presentation/carlod.h"

// The detail is not chosen by distance: the race view shows every car at high detail.
void ChooseCarLod(int32_t viewport) {}
void ResetViewCaches() {}
void ShowCarHighDetail(int32_t car, int32_t viewport) {}
void HideCarInViewport(int32_t car, int32_t viewport) {}
