// Car level of detail: which of each car's detail models each viewport shows.
#pragma once
#include <cstdint>

void ChooseCarLod(int32_t viewport);
void ResetViewCaches();
void ShowCarHighDetail(int32_t car, int32_t viewport);
void HideCarInViewport(int32_t car, int32_t viewport);
