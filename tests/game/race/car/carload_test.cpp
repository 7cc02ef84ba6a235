// The car loader's rules by race: the texture palette of each car, which cars load halved textures,
// and the low-detail wheel offsets by car type, measured on the loaded cars' wheel nodes.
#include "game/race/car/carload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/display/carstrips.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/race/state/racestate.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

struct CarLoad : RaceHarness {};

// One palette per team pair in a championship or a one-player single race, one per car where
// several players or a time trial or link-up race share the field; the fifth car's own model set
// takes palette 47.
TEST_F(CarLoad, TexturePalettesByRace) {
    struct Case {
        const char* what;
        int32_t mode, players, car, make, palette;
    } cases[] = {
        {"one-player single race", SINGLE_RACE, 1, 7, 3, 11},
        {"championship", CHAMPIONSHIP, 1, 9, 4, 12},
        {"two-player single race", SINGLE_RACE, 2, 7, 3, 15},
        {"time trial", TIME_TRIAL, 1, 1, 2, 9},
        {"link-up", LINK_UP, 1, 4, 2, 12},
        {"the fifth car's own set", SINGLE_RACE, 1, 5, kCarModelSet10, 47},
        {"the fifth car's own set in a time trial", TIME_TRIAL, 1, 5, kCarModelSet10, 47},
    };
    for (const Case& c : cases) {
        gpGameInfo->nGameMode = c.mode;
        gpGameInfo->nLocalPlayers = c.players;
        EXPECT_EQ(CarTexturePalette(c.car, c.make), c.palette) << c.what;
    }
}

// Halved textures: every car but car 0 in a time trial, every car but this machine's in a link-up
// race; otherwise a car keeps full textures when one of at most two players drives its team pair.
TEST_F(CarLoad, HalvedTexturesByRace) {
    struct Case {
        const char* what;
        int32_t mode, players;
        std::array<int8_t, 4> playerCars;
        std::vector<int32_t> full; // the cars that keep full textures
    } cases[] = {
        {"time trial", TIME_TRIAL, 1, {0, 1, 2, 3}, {0}},
        {"link-up", LINK_UP, 1, {6, 2, 3, 4}, {6}},
        {"one player in car 5", SINGLE_RACE, 1, {5, 0, 0, 0}, {4, 5}},
        {"two players in cars 0 and 9", SINGLE_RACE, 2, {0, 9, 0, 0}, {0, 1, 8, 9}},
        {"three players: all halved", SINGLE_RACE, 3, {0, 2, 4, 0}, {}},
    };
    for (const Case& c : cases) {
        gpGameInfo->nGameMode = c.mode;
        gpGameInfo->nLocalPlayers = c.players;
        for (int32_t p = 0; p < 4; ++p) SetPlayerCar(p, c.playerCars[size_t(p)]);
        for (int32_t car = 0; car < 16; ++car) {
            const bool full = std::find(c.full.begin(), c.full.end(), car) != c.full.end();
            EXPECT_EQ(IsCarTextureHalved(car), full ? 0 : 1) << c.what << ", car " << car;
        }
    }
    SetPlayerCar(0, 0);
}

// At detail 0 or 1 the wheels of the medium model and its steering nodes move out by the type's
// offsets: type 1 front 654 and rear 4324, type 2 5898 and -262, type 7 3538 both, any other 1966;
// at detail 2 or 3 they stay where the model puts them.
TEST_F(CarLoad, LowDetailWheelOffsetsByCarType) {
    struct Pose {
        float steer[2], wheel[2]; // z of steering nodes 1 and 2, and of wheels 3 and 4
        int32_t type;
    };
    auto load = [this](int32_t detail) {
        RaceSettings s;
        s.nDetail = detail;
        Start(s);
        Frame();
        std::vector<Pose> poses;
        for (int32_t car = 0; car < 16; ++car) {
            const CarNodes& n = gCarLoader.carNodes[car];
            Pose p{};
            p.type = n.nType;
            SceneNode* medium = n.apDetail[CAR_MEDIUM];
            for (int k = 0; k < 2; ++k) {
                EXPECT_NE(n.apSteer[k], nullptr) << car;
                SceneNode* wheel = medium && medium->pChild ? FindNode(medium->pChild, 3 + k) : nullptr;
                EXPECT_NE(wheel, nullptr) << car;
                p.steer[k] = n.apSteer[k] ? n.apSteer[k]->LocalMatrix[14] : 0;
                p.wheel[k] = wheel ? wheel->LocalMatrix[14] : 0;
            }
            poses.push_back(p);
        }
        RequestLeaveRace();
        Frame();
        return poses;
    };
    const std::vector<Pose> high = load(2), low = load(1), highest = load(3);
    int32_t typesSeen[10] = {};
    for (int32_t car = 0; car < 16; ++car) {
        const int32_t type = low[size_t(car)].type;
        ASSERT_EQ(type, high[size_t(car)].type);
        ++typesSeen[type];
        const int32_t front = type == 1 ? 654 : type == 2 ? 5898 : type == 7 ? 3538 : 1966;
        const int32_t rear = type == 1 ? 4324 : type == 2 ? -262 : type == 7 ? 3538 : 1966;
        const float f = float(front) / 65536.0f, r = float(rear) / 65536.0f;
        EXPECT_NEAR(low[size_t(car)].steer[0] - high[size_t(car)].steer[0], f, 1e-5) << car;
        EXPECT_NEAR(low[size_t(car)].steer[1] - high[size_t(car)].steer[1], -f, 1e-5) << car;
        EXPECT_NEAR(low[size_t(car)].wheel[0] - high[size_t(car)].wheel[0], r, 1e-5) << car;
        EXPECT_NEAR(low[size_t(car)].wheel[1] - high[size_t(car)].wheel[1], -r, 1e-5) << car;
        EXPECT_EQ(highest[size_t(car)].steer[0], high[size_t(car)].steer[0]) << car;
        EXPECT_EQ(highest[size_t(car)].wheel[1], high[size_t(car)].wheel[1]) << car;
    }
    for (int32_t type : {1, 2, 7, 0}) EXPECT_GT(typesSeen[type], 0) << "type " << type << " in the field";
}

// The second car of a team pair races under the pair's second number on its own parts (9 and 16),
// the first under the first: (10, 20), (1, 7), (3, 11), (9, 15), (4, 23), (12, 14), (2, 22). Pair 2
// has none: its second car, car 5, has models of its own and keeps their number.
TEST_F(CarLoad, TeamMatesRaceUnderThePairsNumbers) {
    Start();
    Frame();
    auto shows = [](int32_t car, int32_t part, int32_t number) {
        const TextureEntry* t = FindCarTexture(("num" + std::to_string(number)).c_str());
        EXPECT_NE(t, nullptr) << number;
        const MeshHeader* h = FindCarPart(gCarLoader.carNodes[car].pRoot, part);
        EXPECT_NE(h, nullptr) << car << " part " << part;
        if (!t || !h || !h->apMesh[0]) return false;
        const MeshObjectLayout& o = h->apMesh[0]->Object;
        for (uint32_t g = 0; g < o.nGroups; ++g)
            if (o.aGroup[g].hTexture == t->hTexture) return true;
        return false;
    };
    const int32_t kPairs[8][2] = {{10, 20}, {1, 7}, {0, 0}, {3, 11}, {9, 15}, {4, 23}, {12, 14}, {2, 22}};
    for (int32_t pair = 0; pair < 8; ++pair) {
        if (pair == 2) continue;
        const int32_t first = 2 * pair, second = first + 1;
        for (int32_t part : {9, 16}) {
            EXPECT_TRUE(shows(first, part, kPairs[pair][0])) << "car " << first << " part " << part;
            EXPECT_FALSE(shows(first, part, kPairs[pair][1])) << "car " << first << " part " << part;
            EXPECT_TRUE(shows(second, part, kPairs[pair][1])) << "car " << second << " part " << part;
            EXPECT_FALSE(shows(second, part, kPairs[pair][0])) << "car " << second << " part " << part;
        }
    }
    EXPECT_TRUE(shows(4, 9, 5));
    EXPECT_TRUE(shows(5, 9, 6)) << "car 5 keeps its own models' number";
}

// Where a part shows a strip texture: its groups of that texture, the rows of the texture they read
// (0 at the top), or no rows when none.
struct StripRows {
    float top = 1e9f, bottom = -1e9f;
    bool Shown() const { return top <= bottom; }
};
StripRows RowsOf(int32_t car, int32_t part, const char* texture) {
    StripRows rows;
    const TextureEntry* t = FindCarTexture(texture);
    const MeshHeader* h = FindCarPart(gCarLoader.carNodes[car].pRoot, part);
    if (!t || !t->pSourceSurface || !h || !h->apMesh[0]) return rows;
    const float height = float(t->pSourceSurface->Rect.height);
    const MeshObjectLayout& o = h->apMesh[0]->Object;
    uint32_t first = 0;
    for (uint32_t g = 0; g < o.nGroups; first += uint32_t(o.aGroup[g].nVerts), ++g) {
        if (o.aGroup[g].hTexture != t->hTexture) continue;
        for (uint32_t v = first; v < first + uint32_t(o.aGroup[g].nVerts) && v < o.nVerts; ++v) {
            const float row = o.pVerts[v].v * height;
            rows.top = std::min(rows.top, row), rows.bottom = std::max(rows.bottom, row);
        }
    }
    return rows;
}

// Every car shows its own driver's name strip on the parts that carry it (15 and 16, the rear side
// windows, and 21, the back light), in its make's rows: with one player the first car of a pair
// shows ListA and its clone ListB, car 4 ListA and car 5, with models of its own, ListB (make 2's
// rows of ListB, which no other car takes); the special vehicles carry none. With two players on one
// make, the second car shows ListB, on make 2 List2.
TEST_F(CarLoad, EachCarShowsItsOwnNameStrip) {
    struct Case {
        const char* what;
        int32_t players, make, car, stripMake;
        const char* texture; // the strip texture the car shows; null: no strip at all
    };
    const Case kCases[] = {
        {"first car of pair 0", 1, 0, 0, 0, "ListA"},
        {"its team-mate", 1, 0, 1, 0, "ListB"},
        {"first car of pair 3", 1, 0, 6, 3, "ListA"},
        {"its team-mate", 1, 0, 7, 3, "ListB"},
        {"first car of pair 7", 1, 0, 14, 7, "ListA"},
        {"its team-mate", 1, 0, 15, 7, "ListB"},
        {"car 4", 1, 0, 4, 2, "ListA"},
        {"car 5, of its own models", 1, 0, 5, 2, "ListB"},
        {"the special vehicle", 1, MAKE_HEAVY_SPECIAL, 8, 0, nullptr},
        {"the special vehicle's team-mate", 1, MAKE_HEAVY_SPECIAL, 9, 0, nullptr},
        {"two players: the first car", 2, 3, 0, 3, "ListA"},
        {"two players: the second car", 2, 3, 1, 3, "ListB"},
        {"two players on make 2: the second car", 2, 2, 1, 2, "List2"},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nLocalPlayers = c.players;
        beforeRace = [&c](GameInfo* info) {
            for (int32_t p = 0; p < c.players; ++p) info->aCarChoice[p].nCar = c.make;
        };
        Start(s);
        Frame();
        for (int32_t part : {15, 16, 21}) {
            for (const char* texture : {"ListA", "ListB", "List2"}) {
                const StripRows rows = RowsOf(c.car, part, texture);
                const bool want = c.texture && std::string(texture) == c.texture;
                EXPECT_EQ(rows.Shown(), want) << c.what << ": part " << part << " " << texture;
                if (!want || !rows.Shown()) continue;
                EXPECT_GE(rows.top, float(kStripHeight * c.stripMake)) << c.what << ": part " << part;
                EXPECT_LE(rows.bottom, float(kStripHeight * (c.stripMake + 1)))
                    << c.what << ": part " << part;
                EXPECT_GT(rows.bottom - rows.top, kStripHeight - 2)
                    << c.what << ": the whole strip, part " << part;
            }
        }
        RequestLeaveRace();
        Frame();
    }
    beforeRace = nullptr;
}

} // namespace
