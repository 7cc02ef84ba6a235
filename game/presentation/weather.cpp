#include "game/presentation/weather.h"

#include "game/engine/core/gameinfo.h"
#include "game/race/car/drivetrain.h"
#include "game/race/state/racestate.h"

namespace {

int32_t gWeatherSunny;
int32_t gWeatherWet;
int32_t gWeatherSnow;
int32_t gWeatherStorm;
int32_t gHorizonIndex;
uint8_t gPanelColour[4] = {10, 10, 10, 144};

} // namespace

// The circuit's own weather is not drawn; the game's weather is taken as it is
// (sunny when it leaves the choice to the circuit) and the horizon is the one set. Wet or snowy
// weather takes the first wet grip preset.
void SelectWeatherAndHorizon() {
    int32_t weather = gpGameInfo->nWeather;
    if (weather < 1 || weather > 5) weather = 1;
    SetRaceWeather(static_cast<int16_t>(weather));
    gWeatherSunny = weather == 1 ? 1 : 0;
    gWeatherWet = weather == 3 || weather == 5 ? 1 : 0;
    gWeatherSnow = weather == 4 ? 1 : 0;
    gWeatherStorm = weather == 5 ? 1 : 0;
    SetGripPreset(gWeatherWet || gWeatherSnow ? 1 : 0);
}
int32_t GetWeatherSunny() {
    return gWeatherSunny;
}
void ClearWeatherSunny() {
    gWeatherSunny = 0;
}
int32_t GetWeatherWet() {
    return gWeatherWet;
}
int32_t GetWeatherSnow() {
    return gWeatherSnow;
}
int32_t GetWeatherStorm() {
    return gWeatherStorm;
}
const uint8_t* GetPanelColour() {
    return gPanelColour;
}
int32_t GetHorizonIndex() {
    return gHorizonIndex;
}
void SetHorizonIndex(int32_t index) {
    gHorizonIndex = index;
}
