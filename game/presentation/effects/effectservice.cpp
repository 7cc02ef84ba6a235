/*
 * Gives the race side one table of function pointers for the effects it drives, so that it reaches
 * them through the hooks RegisterEffectService sets.
 */
#include "game/presentation/effects/effectservice.h"

#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/weather.h"
#include "game/race/track/effecthooks.h"

namespace {

// The table holds functions, so the address of the shared corners is wrapped in one.
const SparkCorners* SparkCornersOfRace() {
    return &gSparkCorners;
}

const EffectServiceHooks kEffectService = {
    .LoadFlyers = LoadFlyers,
    .LoadPathFlyer = LoadPathFlyer,
    .SetFlyerRoutes = SetFlyerRoutes,
    .SetPathFlyerRoute = SetPathFlyerRoute,
    .SelectWeatherAndHorizon = SelectWeatherAndHorizon,
    .GetHorizonIndex = GetHorizonIndex,
    .LoadEffectTextures = LoadEffectTextures,
    .InitRaceEffects = InitRaceEffects,
    .ResetRaceEffects = ResetRaceEffects,
    .UpdateRaceEffects = UpdateRaceEffects,
    .GetSparkCorners = SparkCornersOfRace,
    .DetachCarPart = DetachCarPart,
    .GetFlyingPartCount = GetFlyingPartCount,
    .GetFlyingPartRest = GetFlyingPartRest,
    .ShatterTrackObject = ShatterTrackObject,
};

} // namespace

// Only the table's address is passed on; being static, it stays valid for the whole run.
void RegisterEffectService() {
    SetEffectServiceHooks(&kEffectService);
}
