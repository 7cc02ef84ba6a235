// The sky and the weather in a race on the sample disc: the sky dome of the chosen variant read from
// the circuit's horizon pack, off at the low detail levels, following the camera at the circuit's
// drop; a storm's lit sky during a flash, decided by player 0; the sun and its lens flare on the
// hardware device; the split screen's shorter far plane. Golden frames, checked by eye in
// BUILD/shots/sky-*.png, pin what each shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/core/packs.h"
#include "game/engine/display/overlays.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/raceviews.h"
#include "game/presentation/views/sky.h"
#include "game/presentation/effects/weather.h"
#include "game/race/session/phases.h"
#include "game/race/session/testing.h"
#include "game/race/state/racestate.h"
#include "game/race/track/circuits.h"
#include "game/presentation/views/testing.h"
#include "platform/d3d/testing.h"
#include "platform/ddraw/png.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/kd3dwriter.h"

namespace {

class SkyWeather : public RaceHarness {
protected:
    // Pixels of the rectangle within the tolerance of the colour (0xRRGGBB) on every channel.
    static int CountNear(int x0, int y0, int w, int h, uint32_t rgb, int tolerance) {
        PlatformFrame f = PlatformLastFrame();
        int n = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) {
                const uint8_t* p = f.pRgb + (y * f.nWidth + x) * 3;
                const int want[3] = {int(rgb >> 16), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
                bool near = true;
                for (int k = 0; k < 3; k++) near = near && std::abs(p[k] - want[k]) <= tolerance;
                n += near;
            }
        return n;
    }
    // Pixels of the top half near either side colour of the variant's sky.
    static int SkyPixels(int32_t variant) {
        const uint32_t* c = kSkyVariantColours[variant];
        return CountNear(0, 0, 640, 160, c[0], 24) + CountNear(0, 0, 640, 160, c[1], 24);
    }
    void Leave() {
        RequestLeaveRace();
        Frame();
    }
    // The race, then the frames that bring its grid under the lights, the HUD off.
    void StartAndSettle(const RaceSettings& s) {
        Start(s);
        Frames(3);
        SetHudShown(0);
        Frames(2);
    }
};

// The detail levels with the sky dome load it from the circuit's horizon pack and clear only the
// depth under it; the others clear the picture in colour and load no sky.
TEST_F(SkyWeather, TheSkyDomeIsOnAtTheHighDetailLevelsOnly) {
    for (int32_t detail : {0, 1, 2, 3}) {
        RaceSettings s;
        s.nDetail = detail;
        StartAndSettle(s);
        const bool on = detail >= 2;
        SceneNode* sky = GetSkyNode();
        EXPECT_EQ(sky != nullptr, on) << detail;
        if (sky) {
            EXPECT_EQ(sky, SkyModelNode()) << detail;
            EXPECT_EQ(sky->byViewTemplate, 15) << detail;
        }
        PlatformD3DClearTrace();
        Frame();
        EXPECT_EQ(PlatformD3DTraceCountOf("Clear 1 3"), on ? 0 : 1) << detail << ": colour and depth";
        EXPECT_EQ(PlatformD3DTraceCountOf("Clear 1 2"), on ? 1 : 0) << detail << ": depth alone";
        EXPECT_EQ(SkyPixels(0) > 20000, on) << detail;
        Leave();
    }
}

// The sky loaded while the sky-dome switch is off exists but shows in no view.
TEST_F(SkyWeather, ASkyLoadedWithTheSwitchOffIsHidden) {
    StartAndSettle(RaceSettings{});
    const char* pack = GetHorizonPackName(0);
    void* buffer = OpenRacePack(pack, 0);
    SkipPackEntry();
    SkipPackEntry();
    SetDetailSky(0);
    LoadSkyDome();
    SetDetailSky(1);
    ClosePack();
    FreeMemory(buffer);
    ASSERT_NE(GetSkyNode(), nullptr);
    EXPECT_EQ(GetSkyNode()->byViewTemplate, 0);
    Leave();
}

// Each view's camera carries the dome, the circuit's drop below it.
TEST_F(SkyWeather, TheDomeFollowsTheCameraAtTheCircuitsDrop) {
    const int32_t kDrops[10] = {0x18000, 0x14CCC, 0x14CCC, 0x14CCC, 0x1B333,
                                0x18000, 0x16666, 0x20000, 0x16666, 0x14CCC};
    for (int32_t circuit = 0; circuit < 10; ++circuit) EXPECT_EQ(GetSkyDrop(circuit), kDrops[circuit]);
    EXPECT_EQ(GetSkyDrop(-1), 0x14CCC);
    for (int32_t circuit : {0, 7}) {
        RaceSettings s;
        s.nTrack = circuit;
        s.nLocalPlayers = 2;
        StartAndSettle(s);
        SceneNode* sky = GetSkyNode();
        ASSERT_NE(sky, nullptr);
        EXPECT_FLOAT_EQ(GetSkyDome().fDrop, float(kDrops[circuit]) / 65536.0f);
        for (int32_t player = 0; player < 2; ++player) {
            SceneNode* camera = gCameras.rig[player][gCameraChoice.playerView[player]];
            KeepSkyOnCamera(camera, player);
            EXPECT_FLOAT_EQ(sky->WorldMatrix[12], camera->WorldMatrix[12]) << circuit << " " << player;
            EXPECT_FLOAT_EQ(sky->WorldMatrix[13], camera->WorldMatrix[13] - GetSkyDome().fDrop) << circuit;
            EXPECT_FLOAT_EQ(sky->WorldMatrix[14], camera->WorldMatrix[14]) << circuit << " " << player;
            EXPECT_FLOAT_EQ(sky->DrawMatrix[13], sky->WorldMatrix[13]) << "brought up to date";
        }
        Leave();
    }
}

// The storm's two skies: the lit one shows while player 0's flash is bright; other players follow
// player 0's decision; no flash shows in the round's end or a failed stage.
TEST_F(SkyWeather, TheStormSkyFlashesByPlayerZero) {
    RaceSettings s;
    s.nWeather = 5;
    s.nLocalPlayers = 2;
    StartAndSettle(s);
    const SkyDome& dome = GetSkyDome();
    ASSERT_NE(dome.pNormal, nullptr);
    ASSERT_NE(dome.pLit, nullptr);
    EXPECT_EQ(dome.pNormal, GetSkyNode()->pChild);
    EXPECT_EQ(dome.pLit, dome.pNormal->pNext);
    EXPECT_EQ(dome.pNormal->byViewTemplate, 15);
    EXPECT_EQ(dome.pLit->byViewTemplate, 0);

    SceneNode* camera = gCameras.rig[0][gCameraChoice.playerView[0]];
    std::vector<int32_t> dark(kEffectRandomCount, 0x1000); // flashes of kind 0
    SetEffectRandomA(dark.data(), kEffectRandomCount);
    InitLightning();
    UpdateLightning(0); // a flash at countdown 5: alpha 180
    KeepSkyOnCamera(camera, 0);
    EXPECT_EQ(dome.bLightningSky, 1);
    EXPECT_EQ(dome.pNormal->byViewTemplate, 0);
    EXPECT_EQ(dome.pLit->byViewTemplate, 15);
    UpdateLightning(0); // countdown 4: alpha 0
    KeepSkyOnCamera(camera, 1);
    EXPECT_EQ(dome.pLit->byViewTemplate, 15) << "player 1 keeps player 0's sky";
    KeepSkyOnCamera(camera, 0);
    EXPECT_EQ(dome.bLightningSky, 0);
    EXPECT_EQ(dome.pNormal->byViewTemplate, 15);
    EXPECT_EQ(dome.pLit->byViewTemplate, 0);
    UpdateLightning(0); // countdown 3: alpha 180
    for (int16_t phase : {ROUND_END, STAGE_FAILED}) {
        const int16_t was = gpGameInfo->ChampInfo.nState;
        gpGameInfo->ChampInfo.nState = phase;
        KeepSkyOnCamera(camera, 0);
        EXPECT_EQ(dome.bLightningSky, 0) << phase;
        EXPECT_EQ(dome.pLit->byViewTemplate, 0) << phase;
        gpGameInfo->ChampInfo.nState = was;
    }
    KeepSkyOnCamera(camera, 0);
    EXPECT_EQ(dome.pLit->byViewTemplate, 15);
    Leave();
}

// Two players race with 0.7 of the detail's far plane, still after the start's own projection.
TEST_F(SkyWeather, SplitScreenKeepsTheShorterFarPlane) {
    for (int32_t players : {1, 2, 4}) {
        RaceSettings s;
        s.nLocalPlayers = players;
        s.nDetail = 3;
        StartAndSettle(s);
        const int32_t far = players >= 2 ? MulFixed(250 << 16, 0xB333) : 250 << 16;
        EXPECT_EQ(GetRaceDetailLimits().nFarDistance, far) << players;
        Leave();
    }
}

// One frame per sky variant on the grid, each in its own colours; a storm with its lit sky during
// a flash (the flash's white over it); the sun and its flare on a sunny grid; the dome still around
// the camera once the field has driven off.
TEST_F(SkyWeather, GoldenSkyFrames) {
    struct Case {
        const char* name;
        int32_t weather, track, cheat, variant;
        uint32_t golden;
    };
    const Case kCases[] = {
        {"sky-0-sunny", 1, 0, -1, 0, 3387857725u},    {"sky-1-cloudy", 2, 0, -1, 1, 749637229u},
        {"sky-2-cloudy", 2, 2, -1, 2, 1019792380u},   {"sky-3-rain", 3, 0, -1, 3, 3714958015u},
        {"sky-4-storm", 5, 0, -1, 4, 1664722142u},    {"sky-5-special-a", 1, 0, 2, 5, 1800178002u},
        {"sky-6-special-b", 1, 0, 3, 6, 3201776265u},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nWeather = c.weather;
        s.nTrack = c.track;
        beforeRace = [&c](GameInfo* info) {
            if (c.cheat >= 0) info->abCheat[c.cheat] = 1;
        };
        StartAndSettle(s);
        beforeRace = nullptr;
        // A storm opens with a flash of the lit sky; its own sky shows once the flash is over.
        for (int i = 0; i < 20 && GetWeatherStorm() && GetLightning().bFlash; ++i) Frame();
        if (GetWeatherStorm()) Frames(2);
        EXPECT_EQ(GetHorizonIndex(), c.variant) << c.name;
        ShownFrameShot(c.name);
        EXPECT_GT(SkyPixels(c.variant), 20000) << c.name;
        for (int32_t other = 0; other < 7; ++other)
            if (other != c.variant) {
                EXPECT_LT(SkyPixels(other), 2000) << c.name << ": not sky " << other;
            }
        EXPECT_EQ(ShownFrameChecksum(), c.golden) << c.name << ": golden frame";
        Leave();
    }
}

// A storm's flash at its faintest step (alpha 60): the lit sky under the flash's white.
TEST_F(SkyWeather, GoldenStormFlash) {
    RaceSettings s;
    s.nWeather = 5;
    StartAndSettle(s);
    std::vector<int32_t> dark(kEffectRandomCount, 0x1000);
    SetEffectRandomA(dark.data(), kEffectRandomCount);
    InitLightning();
    for (int i = 0; i < 6; ++i) UpdateLightning(0);
    ASSERT_EQ(GetLightningAlpha(), 60);
    // The race's own lightning steps are held, so the frames show the step set here.
    SetViewEffectsOn(0);
    Frame();
    Frame(); // the back buffer holds the frame before the last
    SetViewEffectsOn(1);
    ShownFrameShot("sky-storm-flash");
    EXPECT_EQ(GetSkyDome().pLit->byViewTemplate, 15);
    // The lit sky's colours brightened by the flash: 60 / 255 of the way to white.
    const uint32_t lit = kSkyVariantColours[7][1];
    auto toWhite = [](uint32_t c, int shift) {
        return (c >> shift & 0xFF) + (255 - (c >> shift & 0xFF)) * 60 / 255;
    };
    const uint32_t flashed = toWhite(lit, 16) << 16 | toWhite(lit, 8) << 8 | toWhite(lit, 0);
    EXPECT_GT(CountNear(0, 0, 640, 160, flashed, 16), 10000);
    EXPECT_EQ(SkyPixels(4), 0) << "no normal storm sky";
    EXPECT_EQ(ShownFrameChecksum(), 3129607592u) << "golden frame";
    Leave();
}

// A sunny grid on circuit 6 has the sun at the top left: the seven flares string from beyond it
// through the centre; the sun itself is only tested, not drawn.
TEST_F(SkyWeather, GoldenSunAndFlare) {
    RaceSettings s;
    s.nTrack = 6;
    StartAndSettle(s);
    const SunFlare& sun = GetSunFlare();
    EXPECT_GT(sun.anWork[0], 0);
    EXPECT_LT(sun.anWork[0], 200);
    EXPECT_GT(sun.anWork[1], 0);
    EXPECT_LT(sun.anWork[1], 100);
    ShownFrameShot("sky-sun-flare");
    EXPECT_EQ(ShownFrameChecksum(), 624127193u) << "golden frame";
    Leave();
}

// Seen from a trackside TV camera far from the player's, the dome is round that camera.
TEST_F(SkyWeather, GoldenDomeFollowingTheCamera) {
    RaceSettings s;
    s.nDetail = 3;
    StartAndSettle(s);
    SceneNode* player = gCameras.rig[0][gCameraChoice.playerView[0]];
    const float start[3] = {player->WorldMatrix[12], player->WorldMatrix[13], player->WorldMatrix[14]};
    SetTvCameraMode(1);
    Frames(2);
    SceneNode* camera = GetTvCameraNode(GetTvCameraIndex());
    ASSERT_NE(camera, nullptr);
    const float apart = std::hypot(camera->WorldMatrix[12] - start[0], camera->WorldMatrix[14] - start[2]);
    EXPECT_GT(apart, 20.0f);
    SceneNode* sky = GetSkyNode();
    ASSERT_NE(sky, nullptr);
    EXPECT_FLOAT_EQ(sky->DrawMatrix[12], camera->WorldMatrix[12]);
    EXPECT_FLOAT_EQ(sky->DrawMatrix[13], camera->WorldMatrix[13] - 1.5f);
    EXPECT_FLOAT_EQ(sky->DrawMatrix[14], camera->WorldMatrix[14]);
    Frame();
    ShownFrameShot("sky-following");
    EXPECT_GT(SkyPixels(0), 20000);
    EXPECT_EQ(ShownFrameChecksum(), 3910260332u) << "golden frame";
    SetTvCameraMode(0);
    Leave();
}

} // namespace
