// Weather: the race's weather and horizon chosen at load, and the flags the race and the
// presentation read.
#pragma once
#include <cstdint>

void SelectWeatherAndHorizon();
int32_t GetWeatherSunny();
void ClearWeatherSunny();
int32_t GetWeatherWet();
int32_t GetWeatherSnow();
int32_t GetWeatherStorm();
int32_t GetHorizonIndex();
// The dark panel colour (RGB 10, 10, 10) behind menus, dialogs and result tables; its alpha
// follows the race's weather.
const uint8_t* GetPanelColour();

// Until the horizons are chosen: the index GetHorizonIndex answers (0 at start), for tests.
void SetHorizonIndex(int32_t index);
