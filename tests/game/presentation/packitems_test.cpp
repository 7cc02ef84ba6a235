// The presentation's loaders that read from a pack the race loader has open take exactly their own
// items, so the items after them stay where the race loader expects them.
#include <gtest/gtest.h>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/pictures.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/effects/carlights.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/views/scenes.h"
#include "game/presentation/views/sky.h"
#include "game/race/state/racestate.h"
#include "game/race/track/circuits.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/circuitwriter.h"
#include "tools/makedisc/fontwriter.h"
#include "tools/makedisc/kd3dwriter.h"

namespace {

// The loaders that read models leave scene nodes, which go before the heap they live in.
class PackItems : public TempDisc {
protected:
    void TearDown() override {
        ReleaseScene();
        ResetFlyers();
        ResetRaceCameras();
        TempDisc::TearDown();
    }
};

TEST_F(PackItems, EachLoaderTakesItsOwnItems) {
    struct Case {
        const char* what;
        void (*load)();
        int items;
    };
    const Case kCases[] = {
        {"effect pictures", [] { LoadEffectTextures(); }, 23},
        {"car lights, additive", [] { SetAdditiveBlend(1), LoadCarLightTextures(); }, 6},
        {"car lights, plain", [] { SetAdditiveBlend(0), LoadCarLightTextures(); }, 6},
        {"HUD sheets", [] { InitRaceHud(3, nullptr); }, 9},
        {"presentation images", [] { LoadPresentationImages(); }, 4},
        {"sky dome", [] { LoadSkyDome(); }, 1},
        {"flyer", [] { LoadFlyers("DATA\\TEST.BFP"); }, 1},
        {"path flyer", [] { LoadPathFlyer("DATA\\TEST.BFP"); }, 1},
    };
    std::vector<BfpItem> items;
    for (int i = 0; i < 40; i++) items.push_back({"ITEM" + std::to_string(i), {uint8_t(i)}});
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/TEST.BFP", items), 1);
    for (const Case& c : kCases) {
        ASSERT_NE(OpenPack("DATA\\TEST.BFP", PATH_CD, 0), nullptr) << c.what;
        ASSERT_NE(NextPackEntry(), nullptr) << c.what; // the race loader's own item before
        c.load();
        const uint8_t* next = static_cast<const uint8_t*>(NextPackEntry());
        ASSERT_NE(next, nullptr) << c.what;
        EXPECT_EQ(*next, 1 + c.items) << c.what;
        ClosePack();
    }
}

// The two fly-past loaders over the sample horizon pack on every circuit, dry, wet and snowy: each
// reads its model or skips it by circuit and weather, and together they take exactly the first two
// items, so the sky variants follow in their places.
TEST_F(PackItems, TheFlyPastsTakeTheFirstTwoHorizonItemsInEveryWeather) {
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/HARLHOR.BFP", CircuitHorizonItems()), 1);
    const std::vector<uint8_t> sky = EncodeKd3d(SampleSkyVariant(0));
    const GameInfo saved = *gpGameInfo;
    BuildTrigTables();
    for (int32_t circuit = 0; circuit < 10; ++circuit)
        for (int32_t weather : {WEATHER_SUNNY, WEATHER_RAIN, WEATHER_SNOW}) {
            const std::string what = std::to_string(circuit) + " in weather " + std::to_string(weather);
            gpGameInfo->nTrack = circuit;
            gpGameInfo->nWeather = weather;
            SetDetailLevel();
            SelectWeatherAndHorizon();
            ResetRaceCameras();
            ResetFlyers();
            const bool dry = weather == WEATHER_SUNNY;
            const bool flyers = circuit == 0 || circuit == 5 ||
                                (dry && (circuit == 1 || circuit == 2 || circuit == 6 || circuit == 8));
            const bool path =
                dry && (circuit == 1 || circuit == 3 || circuit == 4 || circuit == 7 || circuit == 8);
            // The sample pack stands under circuit 0's name for every circuit.
            void* buffer = OpenPack("DATA\\HARLHOR.BFP", PATH_CD, 1);
            ASSERT_NE(buffer, nullptr) << what;
            LoadFlyers(GetHorizonPackName(circuit));
            EXPECT_EQ(GetFlyers().nCount, flyers ? 2 : 0) << what << ": the two flyers, not the 999 node";
            SetFlyerRoutes();
            LoadPathFlyer(GetHorizonPackName(circuit));
            EXPECT_EQ(IsPathFlyerActive(), path ? 1 : 0) << what;
            SetPathFlyerRoute();
            SceneNode* camera = gCameras.rig[0][VIEW_AIRBORNE];
            SceneNode* under = path                                     ? GetPathFlyer().pGroup
                               : flyers && circuit != 1 && circuit != 8 ? GetFlyers().aFlyer[0].pNode
                                                                        : nullptr;
            EXPECT_EQ(camera ? camera->pParent : nullptr, under) << what << ": the airborne camera";
            const uint8_t* next = static_cast<const uint8_t*>(NextPackEntry());
            ASSERT_NE(next, nullptr) << what;
            ASSERT_EQ(GetPackEntrySize(), sky.size()) << what;
            EXPECT_EQ(std::vector<uint8_t>(next, next + sky.size()), sky) << what << ": the first sky next";
            ClosePack();
            FreeMemory(buffer);
            // The nodes go with the scene before the heap they live in.
            ReleaseScene();
            UnwindAllCleanups();
            InitMemoryHeap(1 << 20);
        }
    ResetFlyers();
    ResetRaceCameras();
    *gpGameInfo = saved;
    SetDetailLevel();
    SelectWeatherAndHorizon();
}

// A flyer model with more children than the list has slots: the first sixteen fly, the rest stay
// scenery, and the items after the model keep their places.
TEST_F(PackItems, AFlyerModelWithMoreChildrenThanSlotsKeepsSixteen) {
    Kd3dModel crowded = SampleFlyerModel();
    for (int i = 0; i < 20; ++i) {
        Kd3dNode child;
        child.parent = 0;
        child.slots = {0};
        crowded.nodes.push_back(child);
    }
    std::vector<BfpItem> items = CircuitHorizonItems();
    items[0].bytes = EncodeKd3d(crowded);
    ASSERT_EQ(WriteBfpPack(root, "cd/DATA/HARLHOR.BFP", items), 1);
    const GameInfo saved = *gpGameInfo;
    BuildTrigTables();
    gpGameInfo->nTrack = 0;
    gpGameInfo->nWeather = WEATHER_SUNNY;
    SelectWeatherAndHorizon();
    ResetRaceCameras();
    void* buffer = OpenPack("DATA\\HARLHOR.BFP", PATH_CD, 1);
    ASSERT_NE(buffer, nullptr);
    LoadFlyers(GetHorizonPackName(0));
    EXPECT_EQ(GetFlyers().nCount, kFlyerSlots);
    SceneNode* top = GetFlyers().aFlyer[0].pNode->pParent;
    int32_t children = 0, flyers = 0;
    for (SceneNode* n = top->pChild; n; n = n->pNext) ++children, flyers += n->nId == kFlyerNodeId;
    EXPECT_EQ(children, 23);
    EXPECT_EQ(flyers, kFlyerSlots);
    EXPECT_EQ(GetFlyers().aFlyer[kFlyerSlots - 1].pNode->nId, kFlyerNodeId);
    SetFlyerRoutes();
    for (int i = 0; i < 10; ++i) UpdateFlyers();
    LoadPathFlyer(GetHorizonPackName(0));
    ASSERT_NE(NextPackEntry(), nullptr);
    EXPECT_EQ(GetPackEntrySize(), items[2].bytes.size()) << "the sky next";
    ClosePack();
    FreeMemory(buffer);
    ReleaseScene();
    ResetFlyers();
    ResetRaceCameras();
    *gpGameInfo = saved;
    SelectWeatherAndHorizon();
}

// Every picture of the sample disc's race image packs is one the texture manager takes: sides that
// are powers of two, at most 256 (the fonts' pictures included), 51 items in all.
TEST_F(PackItems, TheSampleImagePacksHoldTexturesOfPowerOfTwoSides) {
    ASSERT_EQ(WriteSampleFonts(root), 1);
    auto powerOfTwo = [](int32_t v) { return v >= 1 && v <= 256 && (v & (v - 1)) == 0; };
    for (const char* pack : {"DATA\\IMAGE640.BFP", "DATA\\IMAGE320.BFP"}) {
        void* buffer = OpenPack(pack, PATH_CD, 0);
        ASSERT_NE(buffer, nullptr) << pack;
        int items = 0;
        while (const void* item = NextPackEntry()) {
            BmpInfo info{};
            ASSERT_EQ(ReadBmpInfo(item, GetPackEntrySize(), &info), 1) << pack << " item " << items;
            EXPECT_TRUE(powerOfTwo(info.nWidth) && info.nWidth >= 4)
                << pack << " item " << items << ": " << info.nWidth;
            EXPECT_TRUE(powerOfTwo(info.nHeight)) << pack << " item " << items << ": " << info.nHeight;
            items++;
        }
        EXPECT_EQ(items, 51) << pack;
        ClosePack();
        FreeMemory(buffer);
    }
}

} // namespace
