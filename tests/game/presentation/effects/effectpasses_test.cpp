// The per-view effect passes against recording owners and the renderer's queues: shadows once a
// frame, the device gating of spray, particles and glows, the brake lamps, the weather sprites and
// streaks, the weapons, and the spray that is cut to what the billboard queue still takes.
#include "game/presentation/effects/effectpasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/lines3d.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/viewbatches.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/presentation.h"
#include "game/race/field/blasts.h"
#include "game/race/field/playercontrols.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"
#include "game/race/state/testing.h"
#include "tests/game/fixtures/scene_fixture.h"

namespace {

// One unit in 16.16 fixed point, the scale of the positions and sizes set up here. A blast placed
// at 12 * kOne comes out as 12.f in its ring vertices, and kOne as a brake value is well past the
// lamp threshold.
constexpr int32_t kOne = 1 << 16;

// The recorders capture nothing, so their log and the values they hand back live at namespace
// scope. SetUp empties the log, and tests compare it whole when the order of calls matters.
std::vector<std::string> gCalls;
// How many sprites the spray recorder has to offer before the caller's max cuts them. SetUp puts
// it back to 7.
int32_t gSprayOffered = 7;
// What the GlowImageB recorder returns. While it is null, the projectiles queue no glow sprites.
TextureEntry* gGlowImage;

void Note(const std::string& what) {
    gCalls.push_back(what);
}

// Writes the smaller of count and max and returns that number, so the caller's limit is kept: 7
// offered with room for 4 gives 4. Each element starts cleared and is a square reaching one unit
// either way, 10 units deep.
int32_t Sprites(BillboardElement* to, int32_t count, int32_t max) {
    const int32_t n = count < max ? count : max;
    for (int32_t i = 0; i < n; i++) {
        to[i] = BillboardElement{};
        to[i].Centre[2] = 10 * kOne;
        to[i].First[0] = to[i].First[1] = -kOne;
        to[i].Second[0] = to[i].Second[1] = kOne;
    }
    return n;
}

// Starts from the default table, so any entry not replaced below keeps its usual function. The
// table is returned by value and the fixture holds the copy that the passes use.
ViewEffectOwners Recorders() {
    ViewEffectOwners o = kViewEffectOwners;
    o.StartTyreMarkFrame = [] { Note("start marks"); };
    o.PlaceCarShadow = [](int32_t car) { Note("shadow " + std::to_string(car)); };
    o.StopSkidSounds = [](int32_t car) { Note("skids off " + std::to_string(car)); };
    // Only wheel 2 counts as marking, so a car whose marks are closed logs a single close entry.
    o.IsWheelMarking = [](int32_t, int32_t wheel) { return int32_t(wheel == 2); };
    // Car and wheel are joined without a separator: "close 22" is car 2, wheel 2.
    o.CloseWheelMark = [](int32_t car, int32_t wheel) {
        Note("close " + std::to_string(car) + std::to_string(wheel));
    };
    o.TyreMarkStep = [](int32_t car) { Note("marks " + std::to_string(car)); };
    o.EndTyreMarkFrame = [] { Note("end marks"); };
    o.PrepareCarLights = [](int32_t car) { Note("lights " + std::to_string(car)); };
    o.QueueCarLamps = [](int32_t car, SceneNode*) { Note("lamps " + std::to_string(car)); };
    o.PlaceCarGlows = [](int32_t car) { Note("place glows " + std::to_string(car)); };
    o.QueueCarGlows = [](int32_t car) { Note("glows " + std::to_string(car)); };
    o.QueueCarShadows = [](int32_t v) { Note("shadows " + std::to_string(v)); };
    o.GlowImageB = [] { return gGlowImage; };
    o.CopySpraySprites = [](BillboardElement* to, int32_t max) { return Sprites(to, gSprayOffered, max); };
    o.CopyFlames = [](BillboardElement* to, int32_t max, int32_t) { return Sprites(to, 1, max); };
    // Agrees with CopyParticles below, which gives three sprites for each list asked for: five
    // lists of three make 15. A count of 0 is how tests switch the particles off.
    o.ParticleCount = [] { return int32_t(15); };
    o.CopyParticles = [](int32_t, BillboardElement* to, int32_t max, int32_t) { return Sprites(to, 3, max); };
    // One triangle. It is queued with both windings, which is why a pass adds 6 batch vertices.
    o.CopyShards = [](EffectShard* to, int32_t, int32_t) {
        to[0] =
            EffectShard{{{0, 0, 10 * kOne}, {kOne, 0, 10 * kOne}, {0, kOne, 10 * kOne}}, {255, 0, 0, 255}};
        return int32_t(1);
    };
    o.CopySparks = [](EffectSpark* to, int32_t, int32_t) {
        to[0] = EffectSpark{{0, 0, 10 * kOne}, {kOne, 0, 10 * kOne}};
        return int32_t(1);
    };
    return o;
}

// Fixture that swaps the effect owners for recorders and leaves the render queues real, so tests
// check both the calls made and what was queued. SetUp resets the race state but opens no device;
// a test calls Open before it runs a pass.
class EffectPasses : public SceneMachine {
protected:
    void SetUp() override {
        SceneMachine::SetUp();
        RegisterPresentationServices();
        // Copied before the fields below are overwritten, so that TearDown can put the shared game
        // info back.
        saved = *gpGameInfo;
        gpGameInfo->nGameMode = SINGLE_RACE;
        gpGameInfo->nLocalPlayers = 1;
        gpGameInfo->nTrack = 0;
        for (int32_t& c : gpGameInfo->abCheat) c = 0;
        SetRaceData(RaceData{});
        SetRacePaused(0);
        ClearDriverRecords();
        // All 16 car slots are cleared, not just those a test races. A car starts unseen by every
        // viewport and with player -1, so a test sets only the masks and players it needs.
        for (int car = 0; car < 16; car++) {
            gCarBody[car] = CarBody{};
            gCarDrivetrain[car] = CarDrivetrain{};
            SetCarViewMask(car, 0), SetCarFullViewMask(car, 0);
            SetCarPlayer(car, -1);
        }
        SetSpecialWeapons(0);
        SetAdditiveBlend(1);
        gSprayOffered = 7;
        gGlowImage = nullptr;
        recorders = Recorders();
        // The table is handed over by address. Tests replace entries in recorders after this call
        // and rely on the passes seeing the change.
        SetViewEffectOwners(&recorders);
        gCalls.clear();
    }
    void TearDown() override {
        // Detaches the table before the fixture that owns it is destroyed.
        SetViewEffectOwners(nullptr);
        ClearProjectiles();
        SetSpecialWeapons(0);
        *gpGameInfo = saved;
        // The weather selection is derived from the game info, so it has to be made again after
        // the saved copy is back.
        SelectWeatherAndHorizon();
        SceneMachine::TearDown();
    }
    // With a profile list the scene is built by hand, with a camera at the origin and zero angles,
    // and hardware is not used. Otherwise hardware picks the device through OpenScene.
    void Open(int hardware, const std::vector<PlatformD3DProfile>* profiles = nullptr) {
        if (profiles) {
            Reset();
            OpenRace(profiles);
            root = CreateSceneRoot();
            const int32_t at[3] = {0, 0, 0};
            const int16_t angles[3] = {0, 0, 0};
            camera = CreateCameraNode(at, angles, nullptr, root);
        } else {
            OpenScene(hardware);
        }
        // Tests expect absolute counts, and some call Open several times in a loop, so the queues
        // and weapon slots are set up afresh on each call.
        InitBillboards();
        InitLineList3D();
        InitTriangleBatches();
        InitGlowBatch();
        InitTyreMarkBatch();
        InitBlasts();
        ClearProjectiles();
    }
    void Weather(int32_t weather) {
        gpGameInfo->nWeather = weather;
        SelectWeatherAndHorizon();
    }
    // Counts entries that begin with the prefix. "glows 0" therefore does not match "place glows
    // 0", while "lamps " matches the lamps of any car.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : gCalls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    GameInfo saved{};
    ViewEffectOwners recorders{};
};

TEST_F(EffectPasses, EachShadowIsPlacedOnceAFrameAtTheFirstViewportThatSeesTheCar) {
    Open(1);
    gpGameInfo->nLocalPlayers = 2;
    SetRaceCars(3);
    // Bit 0 stands for viewport 0 and bit 1 for viewport 1. Car 2, with mask 3, is seen by both,
    // so its shadow must appear under viewport 0 and not again under viewport 1.
    SetCarViewMask(0, 1), SetCarViewMask(1, 2), SetCarViewMask(2, 3);
    // The second round shows that viewport 0 begins a new frame: without that, the shadows placed
    // in the first round would be skipped.
    for (int frame = 0; frame < 2; frame++) {
        gCalls.clear();
        PrepareViewLightsAndMarks(0);
        PrepareViewLightsAndMarks(1);
        // In split screen each viewport lays its own player's marks.
        EXPECT_EQ(gCalls, (std::vector<std::string>{"start marks", "shadow 0", "shadow 2", "marks 0",
                                                    "shadow 1", "marks 1"}))
            << frame;
    }
    // One bit per car placed: 1 + 2 + 4 for cars 0, 1 and 2.
    EXPECT_EQ(gShadowsPlaced, 7);
}

TEST_F(EffectPasses, OnePlayerMarksEveryCarAndClosesTheUnseenComputerCars) {
    Open(1);
    Weather(3);
    ASSERT_EQ(GetWeatherWet(), 1);
    SetRaceCars(3);
    // Car 0 is the local player's. Its full view mask stays 0, yet it still lays marks; being out
    // of sight matters only for the computer cars.
    SetCarPlayer(0, 0);
    SetCarFullViewMask(1, 1); // car 2: a computer car out of sight
    PrepareViewLightsAndMarks(0);
    // No shadow entries appear because SetUp left the ordinary view masks at 0. The full view mask
    // set above decides about marks alone.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"start marks", "marks 0", "marks 1", "skids off 2",
                                                "close 22", "end marks"}));
    gCalls.clear();
    SetRacePaused(1);
    PrepareViewLightsAndMarks(0);
    SetRacePaused(0);
    // While paused the frame is still started, but no marks are laid, closed or ended.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"start marks"}));
}

TEST_F(EffectPasses, SpraysParticlesAndGlowsNeedTheHardwareAZBufferAndTheBlendingModes) {
    // A hardware profile that also reports hidden surface removal without a Z-buffer. That one
    // capability bit must be enough to turn the gated effects off.
    PlatformD3DProfile hsr = PlatformD3DHalProfile();
    hsr.Hw.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
    const std::vector<PlatformD3DProfile> hsrProfiles = {hsr, PlatformD3DRampProfile()};
    // The on column is the expected result for spray, particles and glows. Lamps, flames, rain,
    // sparks, shards and blasts are expected in every row, so a row with on at 0 still leaves one
    // billboard, the flame.
    struct Case {
        const char* what;
        const char* mode;
        int hardware;
        const std::vector<PlatformD3DProfile>* profiles;
        int on;
    } cases[] = {
        {"mode 0", "0", 1, nullptr, 1},   {"mode 4", "4", 1, nullptr, 1},
        {"software", "0", 0, nullptr, 0}, {"mode 2", "2", 1, nullptr, 0},
        {"mode 3", "3", 1, nullptr, 0},   {"Z-bufferless", "0", 1, &hsrProfiles, 0},
    };
    for (const Case& c : cases) {
        RenderMode(c.mode);
        Open(c.hardware, c.profiles);
        Weather(3);
        SetRaceCars(2);
        SetCarViewMask(0, 1), SetCarViewMask(1, 1);
        gCarBody[1].nCarType = kSpecialHeavyCarType; // never lamps or glows
        InitRainBox(camera, 0);
        SetSpecialWeapons(1);
        // The last value, 100, is what gives the blast its glow quad beside the ring. The final
        // test builds a blast with 0 there and gets the ring alone.
        SetBlastSlot(0, BlastSlot{{0, 0, 10 * kOne}, 2 * kOne, 50, 255, 255, 255, 1, 100});
        gCalls.clear();
        QueueViewWeatherAndLights(camera, nullptr, 0);
        QueueViewEffectSprites(0);
        EXPECT_EQ(Count("lamps "), 1) << c.what;
        EXPECT_EQ(Count("lamps 1"), 0) << c.what;
        EXPECT_EQ(Count("place glows 0"), c.on) << c.what;
        EXPECT_EQ(Count("glows 0"), c.on) << c.what;
        // Spray 7, flames 1, three particles in each of five lists.
        EXPECT_EQ(GetBillboardQuadCount(), c.on ? 7 + 1 + 15 : 1) << c.what;
        // 90 rain streaks and a spark; the shard both ways; the blast's glow and ring.
        EXPECT_EQ(gLineList.queued.count, kRainDropsPerView + 1) << c.what;
        // The single shard has 3 corners and is queued in both windings: 2 * 3 = 6.
        EXPECT_EQ(GetBatchVertexCount(), 6) << c.what;
        EXPECT_EQ(GetGlowQuadCount(), 1) << c.what;
        EXPECT_EQ(GetEffectDiscCount(), 1) << c.what;
        Reset();
    }
    RenderMode("0");
}

TEST_F(EffectPasses, SprayIsCutToWhatTheBillboardQueueStillTakes) {
    Open(1);
    Weather(3);
    InitRainBox(camera, 0);
    std::vector<BillboardElement> list(120);
    Sprites(list.data(), 120, 120);
    // Links the elements into the chain that the queue follows. The last one keeps the null pNext
    // it got from Sprites, which ends the chain.
    for (size_t i = 0; i + 1 < list.size(); i++) list[i].pNext = &list[i + 1];
    QueueBillboards(list.data(), 120, nullptr, BILLBOARD_SCREEN);
    ASSERT_EQ(GetBillboardQuadCount(), 120);
    // With flames and particles silenced, only the spray can raise the count above the 120 already
    // queued.
    recorders.CopyFlames = [](BillboardElement*, int32_t, int32_t) { return int32_t(0); };
    recorders.ParticleCount = [] { return int32_t(0); };
    gSprayOffered = 199;
    QueueViewEffectSprites(0);
    // One call of all 199 would be refused whole; the spray takes the room there is.
    EXPECT_EQ(GetBillboardQuadCount(), kBillboardQuads - 1);
}

TEST_F(EffectPasses, BrakeLampsOfHumanCarsAtTheFirstViewport) {
    Open(1);
    SetRaceCars(5);
    // For a human car the lamp is lit when the brake is at least kBrakeLampBrake and the car is
    // not reversing by the brake. The first two rows sit on either side of that threshold, and the
    // third brakes hard in reverse. Each before value differs from after for human cars, so a lamp
    // left untouched would fail.
    struct Car {
        int32_t control, brake, reversing, before, after;
    } cars[] = {
        {HUMAN, kBrakeLampBrake, 0, 0, 1},
        {HUMAN, kBrakeLampBrake - 1, 0, 1, 0},
        {HUMAN, kOne, 1, 1, 0},
        {COMPUTER, 0, 0, 1, 1}, // the computer driver keeps its own
        {COMPUTER, kOne, 0, 0, 0},
    };
    for (int i = 0; i < 5; i++) {
        gDriverRecord[i].Control = cars[i].control;
        gCarDrivetrain[i].Brake = cars[i].brake;
        gCarDrivetrain[i].bReverseByBrake = cars[i].reversing;
        gCarBody[i].bBrakeLamp = cars[i].before;
    }
    // Another viewport changes nothing.
    PrepareViewLightsAndMarks(1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(gCarBody[i].bBrakeLamp, cars[i].before) << i;
    PrepareViewLightsAndMarks(0);
    for (int i = 0; i < 5; i++) EXPECT_EQ(gCarBody[i].bBrakeLamp, cars[i].after) << i;
}

TEST_F(EffectPasses, RainFallsAsStreaksUnlessTheAnimalsFallInstead) {
    struct Case {
        const char* what;
        int32_t weather, animals, additive;
        int streaks, sprites;
    } cases[] = {
        {"rain", 3, 0, 1, kRainDropsPerView, 0},
        {"rain, plain blending", 3, 0, 0, kRainDropsPerView, 0},
        {"animals", 3, 1, 1, 0, kBoxSpritesPerView},
        {"snow", 4, 0, 1, 0, kBoxSpritesPerView},
        {"sun", 1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Open(1);
        // Silences the other sources of billboards and lines, so that the counts below come from
        // the weather alone. Shards may stay, as they go to the triangle batch, which is not
        // checked here.
        recorders.CopyFlames = [](BillboardElement*, int32_t, int32_t) { return int32_t(0); };
        recorders.ParticleCount = [] { return int32_t(0); };
        recorders.CopySparks = [](EffectSpark*, int32_t, int32_t) { return int32_t(0); };
        gSprayOffered = 0;
        SetAdditiveBlend(c.additive);
        gpGameInfo->abCheat[7] = c.animals;
        Weather(c.weather);
        // Has to follow the blending, cheat and weather settings above, since it builds the boxes
        // and the streak colour from them.
        InitRaceEffects(gCarBody, camera); // the boxes and the streak colour of the blending
        QueueViewWeatherAndLights(camera, nullptr, 0);
        QueueViewEffectSprites(0);
        EXPECT_EQ(gLineList.queued.count, c.streaks) << c.what;
        EXPECT_EQ(GetBillboardQuadCount(), c.sprites) << c.what;
        if (c.streaks) {
            const Line3D& l = gLineList.queued.lines[0];
            EXPECT_EQ(l.byRed, c.additive ? 150 : 100) << c.what;
            // With additive blending each streak takes its drop's brightness as alpha.
            EXPECT_EQ(l.byAlpha, c.additive ? GetWeatherBox().abyBrightness[0] : 255) << c.what;
            // A streak ends at its drop and starts one anStreak offset away from it.
            EXPECT_EQ(l.End[1], GetWeatherBox().anDrop[0][1]) << c.what;
            EXPECT_EQ(l.Start[1], GetWeatherBox().anDrop[0][1] + GetWeatherBox().anStreak[1]) << c.what;
        }
        Reset();
    }
}

TEST_F(EffectPasses, AProjectileAtRestGlowsWithoutATrailAndAFadedBlastKeepsItsRing) {
    Open(1);
    gpGameInfo->nLocalPlayers = 3;
    SetSpecialWeapons(1);
    gSprayOffered = 0;
    recorders.CopyFlames = [](BillboardElement*, int32_t, int32_t) { return int32_t(0); };
    recorders.ParticleCount = [] { return int32_t(0); };
    recorders.CopySparks = [](EffectSpark*, int32_t, int32_t) { return int32_t(0); };
    recorders.CopyShards = [](EffectShard*, int32_t, int32_t) { return int32_t(0); };
    // Only its address matters here: a glow image that is not null lets the projectiles queue
    // their sprites.
    TextureEntry glow{};
    gGlowImage = &glow;
    // Two projectiles at the same spot, the first with zero velocity and the second moving 3 units
    // along z, so the velocity alone decides which one trails.
    SetProjectileSlot(0, ProjectileSlot{{0, 0, 10 * kOne}, {0, 0, 0}, 1, 0});
    SetProjectileSlot(1, ProjectileSlot{{0, 0, 10 * kOne}, {0, 0, 3 * kOne}, 1, 0});
    SetBlastSlot(2, BlastSlot{{kOne, 0, 12 * kOne}, 3 * kOne, 50, 255, 255, 200, 1, 0});
    QueueViewEffectSprites(0);
    EXPECT_EQ(GetBillboardQuadCount(), 2);
    // Only the moving one trails, two units back along its flight, in the streak grey at 254.
    ASSERT_EQ(gLineList.queued.count, 1);
    // The direction is normalised before it is scaled, so the speed of 3 does not count: 10 - 2 *
    // 1 = 8. Scaling the raw velocity would give 10 - 2 * 3 = 4.
    EXPECT_NEAR(gLineList.queued.lines[0].End[2], 8 * kOne, 32); // the unit velocity's rounding
    EXPECT_EQ(gLineList.queued.lines[0].byAlpha, 254);
    EXPECT_EQ(GetGlowQuadCount(), 0);
    ASSERT_EQ(GetEffectDiscCount(), 1);
    const D3DLVERTEX* ring = GetEffectDiscVertices(0);
    // The colour is packed as alpha, red, green, blue: the slot's 200 is C8, its 50 is 32, and
    // both 255s are FF.
    EXPECT_EQ(ring[1].color, 0xC832FFFFu);
    EXPECT_FLOAT_EQ(ring[0].z, 12.f);
    // Without glow pictures the shots show no glow, and a glowing blast queues its glow quad.
    gGlowImage = nullptr;
    BlastSlot faded = gWeaponSlots.blasts[2];
    faded.bySecondFade = 90;
    SetBlastSlot(2, faded);
    // Flushing and drawing empty the queues of the first pass. Otherwise its two sprites and its
    // ring would be counted again below.
    FlushEffectBatches(camera, 0);
    DrawBillboards(camera);
    QueueViewEffectSprites(0);
    EXPECT_EQ(GetBillboardQuadCount(), 0);
    EXPECT_EQ(GetGlowQuadCount(), 1);
    EXPECT_EQ(GetEffectDiscCount(), 1);
}

} // namespace
