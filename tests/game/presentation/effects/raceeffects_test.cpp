// The race effects' set-up and update: the effect pictures taken from the image pack by circuit
// group and blending, the per-car view masks, and the order of the per-tick update through
// recording owners.
#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/raceeffects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/render/effectbatches.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/effects/carlights.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/presentation.h"
#include "game/presentation/sound/racesound.h"
#include "game/presentation/views/carlod.h"
#include "game/race/field/blasts.h"
#include "game/race/field/playercontrols.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/engine/core/testing.h"
#include "game/presentation/effects/testing.h"
#include "game/race/state/testing.h"
#include "tests/game/fixtures/scene_fixture.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/fontwriter.h"

namespace {

std::string gItems; // one letter per item of the pack: r read, s skipped

// Pack trace hook that turns reads and skips into one letter each, in pack order; other events add
// nothing. The string keeps growing until a test clears it, so clear it before installing the
// hook.
void TraceItems(int32_t event, const char*, uint32_t, uint32_t) {
    if (event == PACK_TRACE_READ) gItems += 'r';
    if (event == PACK_TRACE_SKIP) gItems += 's';
}

// Fixture that puts the shared race and effect state into a known condition before each test and
// takes the tests' hooks and settings out again afterwards. The tests write straight to globals,
// so whatever they change there must be reset here or by the test itself.
class EffectSetUp : public SceneMachine {
protected:
    void SetUp() override {
        SceneMachine::SetUp();
        RegisterPresentationServices();
        // Copied before the fields below are changed, so that TearDown can put the whole record
        // back, including the circuit and player count that tests set later.
        saved = *gpGameInfo;
        gpGameInfo->nLocalPlayers = 1;
        gpGameInfo->nWeather = 1;
        for (int32_t& c : gpGameInfo->abCheat) c = 0;
        // Comes after the weather is written, and is repeated in TearDown after the saved settings
        // return, so that the selection is made again from the settings then in force.
        SelectWeatherAndHorizon();
        SetRaceData(RaceData{});
        SetRacePaused(0);
        // Covers all 16 car slots rather than the race's cars, because tests change the car count
        // and some look at slots past it.
        for (int car = 0; car < 16; car++) {
            gCarBody[car] = CarBody{};
            SetCarModelNodes(car, nullptr, nullptr, nullptr);
            SetCarInVisibleCell(car, 0);
        }
    }
    // Runs even when a fatal assertion has left the test body early, so the hooks are removed here
    // and not only at the end of a test. The model nodes must be cleared because the view mask
    // test registers nodes that are locals of its own body.
    void TearDown() override {
        SetRaceEffectOwners(nullptr);
        SetPackTraceHook(nullptr);
        for (int car = 0; car < 16; car++) SetCarModelNodes(car, nullptr, nullptr, nullptr);
        *gpGameInfo = saved;
        SelectWeatherAndHorizon();
        // The flying parts' nodes go with the scene's heap, as the race's release forgets them.
        ForgetCrashDebris();
        SceneMachine::TearDown();
    }
    GameInfo saved{};
};

// A pack of 24 small pictures, item i filled with colour index i + 1.
void WritePicturePack(const std::string& root) {
    std::vector<BfpItem> items;
    for (int i = 0; i < 24; i++) {
        // The columns alternate between palette entries 0 and 1, black and mid grey. The items
        // differ only in their names, so the pictures themselves do not show which item was
        // loaded; the trace does.
        const BmpPicture p =
            MakeBmpPicture(8, 8, 8, {0x000000, 0x808080}, [](int x, int) { return uint32_t(x & 1); });
        items.push_back({"ITEM" + std::to_string(i), EncodeBmp(p)});
    }
    // A fatal assertion leaves only the function it stands in, so a failed write ends this helper
    // while the calling test goes on.
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/IMAGE640.BFP", items), 1);
}

// Loads the effect pictures for each of the 12 circuits, first with additive blending and then
// without it, and compares the trace with the exact pattern of reads and skips. A loader that
// reads or skips one item too many would leave the pack at the wrong place for whatever is read
// next.
TEST_F(EffectSetUp, PicturesByCircuitGroupAndBlendingTakeExactlyTheirItems) {
    PlatformD3DProfile plain = PlatformD3DHalProfile();
    // Only this destination blend bit is taken from the hardware profile; the pass that uses these
    // profiles expects the loader to settle on non-additive blending.
    plain.Hw.dpcTriCaps.dwDestBlendCaps &= ~DWORD(D3DPBLENDCAPS_INVSRCCOLOR);
    const std::vector<PlatformD3DProfile> noInvSrcColour = {plain, PlatformD3DRampProfile()};
    WritePicturePack(TempDisc::root);
    // Items 1, dust 2-5 by group, spray 6 or 7, 8, gravel 9-12 by group, 13-17; then of the six
    // car-light items the two pictures of additive blending or the two colour and alpha pairs.
    auto expected = [](int group, bool additive) {
        // For group 2 with additive blending this builds r, ssrs, rs, r, ssrs, rrrrr, rrssss: 1 +
        // 4 + 2 + 1 + 4 + 5 + 6 = 23 items, one fewer than the pack holds.
        std::string s = "r";
        for (int g = 0; g < 4; g++) s += g == group ? "r" : "s";
        s += additive ? "rs" : "sr";
        s += "r";
        for (int g = 0; g < 4; g++) s += g == group ? "r" : "s";
        return s + "rrrrr" + (additive ? "rrssss" : "ssrrrr");
    };
    // Indexed by circuit number; the value is the group whose dust and gravel pictures are read
    // while those of the other three groups are skipped.
    const int kGroups[] = {2, 1, 2, 0, 0, 2, 3, 2, 0, 3, 3, 3};
    // Counts down so that the additive pass uses the scene as the fixture left it; the second pass
    // must reset the machine before it can open a race on the other device profiles.
    for (int additive = 1; additive >= 0; additive--) {
        if (additive)
            OpenScene(1);
        else {
            Reset();
            OpenRace(&noInvSrcColour);
        }
        for (int32_t circuit = 0; circuit < 12; circuit++) {
            EXPECT_EQ(EffectCircuitGroup(circuit), kGroups[circuit]) << circuit;
            gpGameInfo->nTrack = circuit;
            ASSERT_NE(OpenPack("DATA\\IMAGE640.BFP", PATH_CD, 0), nullptr);
            // Cleared and hooked only once the pack is open, and unhooked straight after the load,
            // so the string holds the loader's own steps and not those of the checks below.
            gItems.clear();
            SetPackTraceHook(TraceItems);
            LoadEffectTextures();
            SetPackTraceHook(nullptr);
            EXPECT_EQ(gItems, expected(kGroups[circuit], additive)) << circuit << " " << additive;
            EXPECT_EQ(gEffectViews.additiveBlend, additive);
            for (int image = 0; image < kEffectImages; image++)
                EXPECT_NE(gEffectImages[image], nullptr) << image;
            // One entry left and then none proves that skipped items moved the pack on just as
            // read ones did.
            ASSERT_NE(NextPackEntry(), nullptr) << "the item after the 23";
            EXPECT_EQ(NextPackEntry(), nullptr);
            ClosePack();
        }
        // The rain streaks of a device without the blend are opaque grey 100.
        InitRaceEffects(gCarBody, nullptr);
        // Copied into a vector so that all four bytes are compared at once. The fourth byte is 0
        // with additive blending and 255 without, while the spark colour below is the same for
        // both.
        const std::vector<uint8_t> streak(gRaceEffects.rainStreakColour, gRaceEffects.rainStreakColour + 4);
        const std::vector<uint8_t> want =
            additive ? std::vector<uint8_t>{150, 150, 150, 0} : std::vector<uint8_t>{100, 100, 100, 255};
        EXPECT_EQ(streak, want);
        const std::vector<uint8_t> spark(gRaceEffects.sparkColour, gRaceEffects.sparkColour + 4);
        EXPECT_EQ(spark, (std::vector<uint8_t>{255, 240, 150, 255}));
    }
}

// The sample disc's glow pictures make both glow images by either blending, and glows are there.
TEST_F(EffectSetUp, TheSampleGlowPicturesMakeBothGlowsByEitherBlending) {
    ASSERT_EQ(WriteSampleFonts(TempDisc::root), 1);
    OpenScene(1);
    for (int32_t additive : {1, 0}) {
        // With 1 as the last argument the buffer is the test's to free, which it does after
        // closing the pack; the calls that pass 0 free nothing.
        void* buffer = OpenPack("DATA\\IMAGE640.BFP", PATH_CD, 1);
        ASSERT_NE(buffer, nullptr);
        // The car-light loader starts from wherever the pack stands, so the effect pictures before
        // its six items have to be stepped over first.
        for (int i = 0; i < kEffectImageItems; i++) SkipPackEntry();
        // The flag is set by hand because LoadEffectTextures is not run here, and it alone decides
        // which of the six items are read.
        SetAdditiveBlend(additive);
        gItems.clear();
        SetPackTraceHook(TraceItems);
        LoadCarLightTextures();
        SetPackTraceHook(nullptr);
        EXPECT_EQ(gItems, additive ? "rrssss" : "ssrrrr");
        EXPECT_EQ(gGlowImages.available, 1) << additive;
        EXPECT_NE(gGlowImages.a, nullptr) << additive;
        EXPECT_NE(gGlowImages.b, nullptr) << additive;
        ClosePack();
        FreeMemory(buffer);
    }
    // A pack whose glow items are no pictures leaves the glows out.
    std::vector<BfpItem> items;
    // Each item is a single byte, too short for a picture, so the loader can start at the first
    // item without skipping to the glow items. The flag must fall to 0 although the loop above
    // left it at 1.
    for (int i = 0; i < 24; i++) items.push_back({"ITEM" + std::to_string(i), {uint8_t(i)}});
    ASSERT_EQ(WriteBfpPack(TempDisc::root, "cd/DATA/IMAGE640.BFP", items), 1);
    for (int32_t additive : {1, 0}) {
        ASSERT_NE(OpenPack("DATA\\IMAGE640.BFP", PATH_CD, 0), nullptr);
        SetAdditiveBlend(additive);
        LoadCarLightTextures();
        EXPECT_EQ(gGlowImages.available, 0) << additive;
        ClosePack();
    }
}

TEST_F(EffectSetUp, TheSpecialVehicleAmongTheCarsSetsTheWeaponsUp) {
    OpenScene(1);
    // Makes cars 0 to 3 the race's cars, so slot 4 below is the first one the search must ignore
    // and slot 3 the last one it must reach.
    SetRaceCars(4);
    InitRaceEffects(gCarBody, camera);
    EXPECT_EQ(gRaceEffects.specialWeapons, 0);
    gCarBody[4].nCarType = kSpecialHeavyCarType; // past the race's cars
    InitRaceEffects(gCarBody, camera);
    EXPECT_EQ(gRaceEffects.specialWeapons, 0);
    gCarBody[3].nCarType = kSpecialHeavyCarType;
    // An active blast is planted so that the set-up's clearing of the weapon slots can be seen;
    // without it the later check for 0 could pass on a slot that was never used.
    BlastSlot live = gWeaponSlots.blasts[0];
    live.bActive = 1;
    SetBlastSlot(0, live);
    InitRaceEffects(gCarBody, camera);
    EXPECT_EQ(gRaceEffects.specialWeapons, 1);
    EXPECT_EQ(gWeaponSlots.blasts[0].bActive, 0);
    EXPECT_EQ(gBlastEffects.byShotAlpha, 254);
    // The staging records link into one ring.
    EXPECT_EQ(gRaceEffects.stagingQuads[199].pNext, &gRaceEffects.stagingQuads[0]);
    EXPECT_EQ(gRaceEffects.stagingQuads[0].pNext, &gRaceEffects.stagingQuads[1]);
}

TEST_F(EffectSetUp, ViewMasksFromTheModelsTheViewportsShow) {
    SetRaceCars(6);
    // Four nodes for each car: the body, then the high, medium and low models.
    SceneNode nodes[6][4]{};
    // The expected masks follow from the inputs. The view mask is the body's mask, or 0 if the car
    // is removed or not shown. The full mask is the same but 0 outside full simulation. The near
    // mask needs the high or medium model: the crashed car has only its medium model in view 1 and
    // still gets 1, while the car with only its low model gets 0.
    struct Case {
        const char* what;
        int32_t state, shown;
        uint8_t body, high, medium, low;
        uint8_t view, full, near;
    } cases[] = {
        {"seen near", FULL, 1, 1, 1, 0, 0, 1, 1, 1},
        {"low model only", FULL, 1, 3, 0, 0, 3, 3, 3, 0},
        {"not in full simulation", CRASHED, 1, 1, 0, 1, 0, 1, 0, 1},
        {"removed", REMOVED, 1, 1, 1, 1, 1, 0, 0, 0},
        {"not shown", FULL, 0, 1, 1, 1, 1, 0, 0, 0},
        {"body unseen", FULL, 1, 0, 1, 1, 1, 0, 0, 0},
    };
    for (int car = 0; car < 6; car++) {
        const Case& c = cases[car];
        nodes[car][0].byViewMask = c.body;
        nodes[car][1].byViewMask = c.high;
        nodes[car][2].byViewMask = c.medium;
        nodes[car][3].byViewMask = c.low;
        gCarBody[car].pRootNode = &nodes[car][0];
        gCarBody[car].State = c.state;
        SetCarModelNodes(car, &nodes[car][1], &nodes[car][2], &nodes[car][3]);
    }
    gpGameInfo->nLocalPlayers = 2;
    // With two players the reset gives every slot the value 3, one bit for each viewport, until
    // the refresh below works the masks out from the nodes.
    ResetRaceEffects();
    for (int car = 0; car < 16; car++) {
        EXPECT_EQ(gEffectViews.carShown[car], 1);
        EXPECT_EQ(gEffectViews.carViewMask[car], 3);
        EXPECT_EQ(gEffectViews.carFullViewMask[car], 3);
        EXPECT_EQ(gEffectViews.carNearViewMask[car], 3);
    }
    // In split screen the level-of-detail choice says which cars a view's cells hold.
    for (int car = 0; car < 6; car++) SetCarInVisibleCell(car, cases[car].shown);
    RefreshCarViewMasks();
    for (int car = 0; car < 6; car++) {
        const Case& c = cases[car];
        EXPECT_EQ(gEffectViews.carViewMask[car], c.view) << c.what;
        EXPECT_EQ(gEffectViews.carFullViewMask[car], c.full) << c.what;
        EXPECT_EQ(gEffectViews.carNearViewMask[car], c.near) << c.what;
    }
    // With one player the reset's shown flag stands.
    gpGameInfo->nLocalPlayers = 1;
    ResetRaceEffects();
    // Must follow the reset, which sets every car's shown flag back to 1.
    SetCarShown(4, 0);
    RefreshCarViewMasks();
    EXPECT_EQ(gEffectViews.carViewMask[0], 1);
    EXPECT_EQ(gEffectViews.carViewMask[4], 0);
}

std::vector<std::string> gCalls;
int32_t gPathFlyerActive;

void Note(const std::string& what) {
    // Each owner that takes a random value moves the shared cursor; its position tells the order.
    gCalls.push_back(what + "@" + std::to_string(GetEffectRandomTables().nCursor));
    // Stepping after the note means the label holds the position before the step: the first owner
    // called from cursor 0 notes @0, the next @1. An extra or missing draw would shift every later
    // label.
    StepEffectRandom();
}

RaceEffectOwners Recorders() {
    RaceEffectOwners o{};
    o.TickBackfire = [] { Note("backfire"); };
    o.MoveParticles = [] { Note("particles"); };
    o.MoveDebrisShards = [] { Note("shards"); };
    o.MoveSparks = [] { Note("sparks"); };
    o.UpdateWind = [] { Note("wind"); };
    o.EmitParticlesForCar = [](int32_t car) { Note("emit " + std::to_string(car)); };
    o.ClearCarEmitters = [](int32_t car) { Note("clear " + std::to_string(car)); };
    o.ApplyBlasts = [] { Note("blasts"); };
    o.MoveProjectiles = [] { Note("projectiles"); };
    o.UpdateCrashDebris = [] { Note("debris"); };
    o.UpdateFlyers = [] { Note("flyers"); };
    o.UpdatePathFlyer = [] { Note("path flyer"); };
    // Answers without noting or stepping, so asking whether the path flyer is active does not
    // disturb the numbering.
    o.IsPathFlyerActive = [] { return gPathFlyerActive; };
    o.FadeTyreMarks = [] { Note("fade"); };
    // Notes the sound without moving the cursor. The three coordinates are joined by OR, so "at 0"
    // appears only when all of them are 0.
    o.PlayPositionalSound = [](const int32_t* at, int32_t event, const int32_t* strength, int32_t local) {
        gCalls.push_back("sound " + std::to_string(event) + " " + std::to_string(*strength) + " " +
                         std::to_string(local) + " at " + std::to_string(at[0] | at[1] | at[2]));
    };
    return o;
}

TEST_F(EffectSetUp, TheUpdateRunsItsStepsInOrder) {
    const RaceEffectOwners recorders = Recorders();
    SetRaceEffectOwners(&recorders);
    SetRaceCars(3);
    // Car 1 has an empty mask, so its emitters are cleared instead of fed. Car 2's mask of 4 shows
    // that any bit is enough to emit.
    SetCarViewMask(0, 1), SetCarViewMask(1, 0), SetCarViewMask(2, 4);
    // The rows differ in three switches: weapons add the projectiles and then the blasts before
    // the debris, a pause drops only the wind, and an active path flyer comes right after the
    // flyers. Fading the marks stays last.
    struct Case {
        int32_t weapons, paused, pathFlyer;
        std::vector<std::string> calls;
    } cases[] = {
        {0,
         0,
         0,
         {"backfire@0", "particles@1", "shards@2", "sparks@3", "wind@4", "emit 0@5", "clear 1@6", "emit 2@7",
          "debris@8", "flyers@9", "fade@10"}},
        {1,
         0,
         1,
         {"backfire@0", "particles@1", "shards@2", "sparks@3", "wind@4", "emit 0@5", "clear 1@6", "emit 2@7",
          "projectiles@8", "blasts@9", "debris@10", "flyers@11", "path flyer@12", "fade@13"}},
        {0,
         1,
         1,
         {"backfire@0", "particles@1", "shards@2", "sparks@3", "emit 0@4", "clear 1@5", "emit 2@6",
          "debris@7", "flyers@8", "path flyer@9", "fade@10"}},
    };
    for (const Case& c : cases) {
        SetSpecialWeapons(c.weapons);
        SetRacePaused(c.paused);
        gPathFlyerActive = c.pathFlyer;
        gCalls.clear();
        // Puts the cursor back so that each row's labels count from 0.
        SetEffectRandomCursor(0);
        UpdateRaceEffects();
        EXPECT_EQ(gCalls, c.calls) << c.weapons << c.paused;
    }
    SetRacePaused(0);
    SetSpecialWeapons(0);
}

// A projectile that meets the ground this tick bursts, and its blast grows and acts in the same tick.
TEST_F(EffectSetUp, ABlastActsInTheTickItsProjectileBursts) {
    // Starts from the recorders and swaps in the two real weapon steps, so nothing else in the
    // update acts on the slots.
    RaceEffectOwners owners = Recorders();
    owners.MoveProjectiles = MoveProjectiles;
    owners.ApplyBlasts = ApplyBlasts;
    SetRaceEffectOwners(&owners);
    FreeCollisionSurface(); // flat ground at height 0
    SetRaceCars(0);
    InitBlasts();
    ClearProjectiles();
    SetSpecialWeapons(1);
    // The projectile starts 0x100 above the ground and moves down by 0x1000, so one tick takes it
    // to -0xF00, below height 0, and it must burst in that tick. Projectiles have to move before
    // blasts are applied, or the new blast would not have grown by the check below.
    SetProjectileSlot(0, ProjectileSlot{{5 << 16, 0x100, 0}, {0, -0x1000, 0}, 1, 0});
    UpdateRaceEffects();
    EXPECT_EQ(gWeaponSlots.projectiles[0].bInFlight, 0);
    ASSERT_EQ(gWeaponSlots.blasts[0].bActive, 1);
    EXPECT_EQ(gWeaponSlots.blasts[0].nRadius, 0x10000) << "grown once already";
    SetSpecialWeapons(0);
    InitBlasts();
}

TEST_F(EffectSetUp, ThunderIsPlayedUnplacedWhenTheLightningAsks) {
    const RaceEffectOwners recorders = Recorders();
    SetRaceEffectOwners(&recorders);
    SetRaceCars(0);
    InitLightning();
    // The count stops the loop after 5000 steps if no thunder is ever asked for; the assertion
    // after it then reports the failure.
    int calls = 0;
    while (!GetLightning().bThunder && calls < 5000) UpdateLightning(0), calls++;
    ASSERT_EQ(GetLightning().bThunder, 1);
    gCalls.clear();
    UpdateRaceEffects();
    ASSERT_FALSE(gCalls.empty());
    // The thunder is the update's last call, after the fading, and carries the lightning's own
    // strength with no local flag and no position.
    EXPECT_EQ(gCalls.back(), "sound " + std::to_string(SND_THUNDER) + " " +
                                 std::to_string(GetLightning().nThunderStrength) + " 0 at 0");
    // The next lightning step clears the request, and no thunder follows.
    UpdateLightning(0);
    gCalls.clear();
    UpdateRaceEffects();
    // Searching from position 0 only tests for the prefix, since the cursor number after "fade" is
    // not fixed in this test.
    EXPECT_EQ(gCalls.back().rfind("fade", 0), 0u);
}

} // namespace
