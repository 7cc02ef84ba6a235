// The cockpit pack of the first player's car: the input is the pack file itself. Whatever it holds,
// the loader either makes all five parts under the car root or leaves no cockpit (nothing to show,
// no held-back node), and a few hundred ticks of the wheel, the gear hand and the wiper stay inside
// their records.
#include "fuzz/race_machine.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/render/scenedraw.h"
#include "game/presentation/views/cockpit.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/weather.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("cockpit", 8 << 20);
    FuzzPut(root + "/cd/DATA/KESTDASX.BFP", data, size);
    FuzzOpenRace("cockpit", 8 << 20);
    gpGameInfo->aCarChoice[0].nCar = 0;
    gpGameInfo->nWeather = size > 0 && (data[0] & 1) ? WEATHER_RAIN : WEATHER_SUNNY;
    SelectWeatherAndHorizon();
    SetPlayerCar(0, 0);
    SetRaceCars(1);
    SetPlayerView(0, VIEW_IN_CAR);
    FuzzGuard([&] {
        SceneNode* car = CreateNode(GetSceneRoot());
        if (!car) return;
        gCarBody[0].pRootNode = car;
        gCarBody[0].nCarType = 0;
        gCarDrivetrain[0].nSteerLock = 398;
        InitCockpitLayouts();
        InitCockpitPlacement();
        InitSteeringWheelScales(gCarDrivetrain);
        LoadCockpit(gCarBody);
        const Cockpit& c = gCockpit;
        if (c.bLoaded) {
            FUZZ_CHECK(gSceneDraw.pCockpitNode == car);
            FUZZ_CHECK(c.pDashboard && c.aArm[0].pNode && c.aArm[1].pNode && c.apBlade[0] && c.pWheel);
        } else {
            FUZZ_CHECK(gSceneDraw.pCockpitNode == nullptr);
            for (SceneNode* n = car->pChild; n; n = n->pNext) FUZZ_CHECK(n->byViewTemplate == 0);
        }
        SetCockpitVisible(1);
        for (int32_t tick = 0; tick < 300; ++tick) {
            gCarDrivetrain[0].nSteerAngle = static_cast<int16_t>((tick * 37) % 797 - 398);
            if (tick % 40 == 0) StartGearHandMove();
            UpdateCockpit(&gCarDrivetrain[0], 0);
            UpdateWiper();
            ApplyCockpitPoses();
            FUZZ_CHECK(c.Hand.State >= GEAR_HAND_ON_WHEEL && c.Hand.State <= GEAR_HAND_AT_LEVER);
            FUZZ_CHECK(!c.bLoaded || (c.Wiper.nAngle >= kWiperRestAngle && c.Wiper.nAngle <= kWiperTopAngle));
        }
    });
    ResetCockpit();
    gCarBody[0] = CarBody{};
    gCarDrivetrain[0] = CarDrivetrain{};
    SetPlayerView(0, 0);
    FuzzCloseRace();
    FuzzCheckGameClean();
    return 0;
}
