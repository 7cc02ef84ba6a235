// The loading screen of a circuit and its progress bar.
#pragma once
#include <cstdint>

void ShowLoadingScreen();
void SetLoadProgressTotal(int32_t steps);
void StepLoadProgress();
