// The sound listener: the distances, the class of each view, the fall-off, the pan law, the nearest
// of several players and the heading, worked by hand from the 16.16 arithmetic.
#include "game/presentation/sound/listener.h"

#include <gtest/gtest.h>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/scenenode.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/views/sky.h"
#include "game/presentation/cameras/testing.h"

namespace {

constexpr int32_t One = FIXED_ONE;

TEST(Listener, GroundDistanceSquaredLimitsEachAxisAndIgnoresHeight) {
    struct Case {
        int32_t a[3], b[3];
        int32_t expected;
    };
    constexpr int32_t One = 1 << 16;
    const Case cases[] = {
        {{0, 0, 0}, {3 * One, 0, 4 * One}, 25 * One},                        // 3-4-5
        {{0, 100 * One, 0}, {0, 0, 0}, 0},                                   // straight above
        {{One / 2, 0, 0}, {0, 0, 0}, One / 4},                               // fractions kept
        {{0, 0, 0}, {-200 * One, 0, 0}, 6400 * One},                         // x limited to 80.0
        {{INT32_MAX, 0, INT32_MIN}, {INT32_MIN, 0, INT32_MAX}, 12800 * One}, // both limited, no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(GroundDistanceSquared(c.a, c.b), c.expected);
}

// Player 0 (and 1) hear from camera nodes placed in the world; heading 0 faces +x, its right is -z.
struct ListenerView : testing::Test {
    void SetUp() override {
        BuildTrigTables();
        saved = *gpGameInfo;
        gpGameInfo->nLocalPlayers = 1;
        for (int32_t p = 0; p < 2; p++) {
            nodes[p] = SceneNode{};
            for (int32_t i = 0; i < 16; i++) nodes[p].WorldMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
            for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(p, v, &nodes[p]);
            SetPlayerView(p, VIEW_IN_CAR);
        }
        SetTvCameraMode(0);
        InitListener(1);
    }
    void TearDown() override {
        *gpGameInfo = saved;
        for (int32_t p = 0; p < 2; p++)
            for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(p, v, nullptr);
        SetPlayerView(0, 0), SetPlayerView(1, 0);
        SetTvCameraMode(0);
        SetTvCameras(TvCameras{});
        InitListener(1);
    }
    void Place(int32_t p, float x, float y, float z) {
        nodes[p].WorldMatrix[12] = x, nodes[p].WorldMatrix[13] = y, nodes[p].WorldMatrix[14] = z;
    }
    static int32_t Pan(int32_t x, int32_t z) {
        const int32_t point[3] = {x, 0, z};
        int32_t angle = -1;
        if (!GetListenerRelation(nullptr, point, &angle, nullptr, nullptr, 0)) return -1;
        return PanFromAngle(angle);
    }
    GameInfo saved{};
    SceneNode nodes[2]{};
};

TEST_F(ListenerView, PanLawAroundTheListener) {
    struct Case {
        int32_t x, z; // 16.16, from the listener at the origin
        int32_t pan;
        const char* what;
    } cases[] = {
        {10 * One, 0, 68, "ahead"},
        {0, -10 * One, 122, "right: 1024 x 0.85 = 870, 68 + 54"},
        {0, 10 * One, 5, "left: 4095 - 1024 = 3071, 1023 x 0.85 = 869, 59 - 54"},
        {-10 * One, One / 16, 59, "just behind, a little to the left"},
        {-10 * One, -One / 16, 68, "just behind, a little to the right"},
        {20 * One, 0, 68, "ahead beyond 16 units"},
        {0, -30 * One, 122, "right beyond 16 units"},
        {25 * One, -25 * One, 68 + 435 * 64 / 1024, "ahead right: 512 x 0.85 = 435"},
        {0, 0, 68, "at the listener"},
    };
    for (const Case& c : cases) EXPECT_EQ(Pan(c.x, c.z), c.pan) << c.what;

    InitListener(0); // mono: the angle is 0, the caller plays at 64
    const int32_t right[3] = {0, 0, -10 * One};
    int32_t angle = -1;
    ASSERT_EQ(GetListenerRelation(nullptr, right, &angle, nullptr, nullptr, 0), 1);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(GetListenerStereo(), 0);
}

TEST_F(ListenerView, ClassByViewAndTvCamera) {
    struct Case {
        int16_t view;
        int32_t tv;
        int32_t inside, outside;
    } cases[] = {
        {VIEW_AIRBORNE, 0, 0, 2}, {VIEW_IN_CAR, 0, 1, 0}, {VIEW_CHASE, 0, 0, 1},  {VIEW_HIGH_CHASE, 0, 0, 2},
        {VIEW_BONNET, 0, 1, 0},   {VIEW_REAR, 0, 1, 0},   {VIEW_IN_CAR, 1, 0, 2}, {VIEW_CHASE, 1, 0, 2},
    };
    SceneNode tv{};
    tv.WorldMatrix[12] = 30.0f; // the TV camera stands 30 units along x
    TvCameras cameras = gCameras.tv;
    cameras.apNode[3] = &tv;
    cameras.nCount = 4;
    cameras.nIndex = 3;
    SetTvCameras(cameras);
    const int32_t point[3] = {30 * One, 0, 0};
    for (const Case& c : cases) {
        SetPlayerView(0, c.view);
        SetTvCameraMode(c.tv);
        ListenerClass k{-1, -1};
        int32_t at[3] = {-1, -1, -1}, distance = -1;
        ASSERT_EQ(GetListenerRelation(at, point, nullptr, &k, &distance, 0), 1);
        EXPECT_EQ(k.Inside, c.inside) << c.view << " " << c.tv;
        if (!c.inside) {
            EXPECT_EQ(k.Outside, c.outside) << c.view << " " << c.tv;
        }
        EXPECT_EQ(at[0], c.tv ? 30 * One : 0);
        EXPECT_EQ(distance, c.tv ? 0 : 30 * One);
        SetListenerClassForPlayer(0);
        EXPECT_EQ(GetCurrentListenerClass().Inside, c.inside);
    }
    // The factors of the three classes: an own crash 0.60 far, 0.65 near, 1.0 inside.
    EXPECT_EQ(ListenerVolumeScale({0, 2}, KIND_PLAYER_EFFECT), 0x9999);
    EXPECT_EQ(ListenerVolumeScale({0, 1}, KIND_PLAYER_EFFECT), 0xA666);
    EXPECT_EQ(ListenerVolumeScale({1, 0}, KIND_PLAYER_EFFECT), One);
    EXPECT_EQ(ListenerVolumeScale({1, 0}, KIND_OTHER_EFFECT), 0);
    EXPECT_EQ(ListenerVolumeScale({1, 0}, KIND_COMPUTER_SKID), 0);
    EXPECT_EQ(ListenerVolumeScale({0, 1}, KIND_HORN), 0x6666);
    EXPECT_EQ(ListenerVolumeScale({1, 0}, 14), 0);
}

TEST_F(ListenerView, LoudnessFallsToNothingAtFortyUnits) {
    struct Case {
        int32_t x, y;
        int32_t strength;
        int32_t heard, loudness; // loudness of the nearest listener, 0 when it answers 0
        const char* what;
    } cases[] = {
        {0, 100 * One, One, 1, 100, "height never counts"},
        {10 * One, 0, One, 1, 75, "100 x (1 - 10 / 40)"},
        {10 * One, 0, One / 2, 1, 37, "37.5, truncated"},
        {20 * One, 0, 4 * One, 1, 100, "held to 100"},
        {40 * One, 0, 16 * One, 0, 0, "40.0: loudness 0, so nothing is played"},
        {40 * One + 0xFFFF, 0, 16 * One, 0, 0, "the fraction is dropped: still 40"},
        {41 * One, 0, 16 * One, 0, 0, "beyond: not heard"},
    };
    for (const Case& c : cases) {
        const int32_t point[3] = {c.x, c.y, 0};
        int32_t loudness = -1;
        EXPECT_EQ(NearestListenerLoudness(nullptr, point, nullptr, c.strength, &loudness), c.heard) << c.what;
        if (c.heard) {
            EXPECT_EQ(loudness, c.loudness) << c.what;
        }
        EXPECT_EQ(ListenerLoudness(nullptr, point, nullptr, c.strength, 0), c.loudness) << c.what;
    }
    const int32_t at40[3] = {40 * One, 0, 0}, at41[3] = {41 * One, 0, 0};
    EXPECT_EQ(GetListenerRelation(nullptr, at40, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(GetListenerRelation(nullptr, at41, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(DistanceAttenuation(-10 * One), 75 * One);
    EXPECT_EQ(DistanceAttenuation(50 * One), 0);
}

TEST_F(ListenerView, BlastHalvesOnceForEveryPlayerTried) {
    gpGameInfo->nLocalPlayers = 2;
    Place(0, 0.0f, 0.0f, 0.0f);
    Place(1, 60.0f, 0.0f, 60.0f);
    const int32_t point[3] = {60 * One, 0, 0}; // 60 from both: ahead of player 0, right of player 1
    int32_t pan = -1, loudness = -1;
    EXPECT_EQ(NearestListenerLoudness(nullptr, point, &pan, One, &loudness), 0);

    SetListenerBlast(27);
    int32_t at[3] = {};
    ASSERT_EQ(NearestListenerLoudness(at, point, &pan, One, &loudness), 1);
    EXPECT_EQ(loudness, 25); // 30 units after the halving
    EXPECT_EQ(pan, 1024);    // the tie goes to the second player
    EXPECT_EQ(at[0], 60 * One);
    EXPECT_EQ(at[2], 60 * One);
    EXPECT_EQ(GetListenerBlast(), 0);
    EXPECT_EQ(NearestListenerLoudness(nullptr, point, &pan, One, &loudness), 0); // once only

    // A listener without a camera hears nothing, and the blast does not wait for the next sound.
    for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(0, v, nullptr);
    gpGameInfo->nLocalPlayers = 1;
    SetListenerBlast(27);
    EXPECT_EQ(NearestListenerLoudness(nullptr, point, &pan, One, &loudness), 0);
    EXPECT_EQ(GetListenerBlast(), 0);
    for (int32_t v = 0; v < kCameraViews; v++) SetCameraRigNode(0, v, &nodes[0]);
    gpGameInfo->nLocalPlayers = 2;

    // Only the second player is near enough: he still gets the halving after the first one's try.
    Place(0, -40.0f, 0.0f, 0.0f);
    SetListenerBlast(27);
    ASSERT_EQ(NearestListenerLoudness(nullptr, point, &pan, One, &loudness), 1);
    EXPECT_EQ(loudness, 25);
    EXPECT_EQ(pan, 1024);

    // The nearer player wins and his class becomes the current one, though the other was tried last.
    SetPlayerView(1, VIEW_CHASE);
    Place(0, 50.0f, 0.0f, 0.0f);
    Place(1, 60.0f, 0.0f, 20.0f);
    ASSERT_EQ(NearestListenerLoudness(nullptr, point, &pan, One, &loudness), 1);
    EXPECT_EQ(loudness, 75);
    EXPECT_EQ(pan, 2); // 1024 - 1022: ahead
    EXPECT_EQ(GetCurrentListenerClass().Inside, 1);
}

TEST_F(ListenerView, HeadingFollowsPlayerZerosCamera) {
    struct Case {
        float x, z;
        int32_t heading;
        int32_t aheadX, aheadZ; // a point ahead of that camera
        // The engine's arcsine table reaches 1022 at 1.0 (651 units a radian), so the headings are
        // 2 units short of the axes; a point straight ahead pans 68, or 59 where that shortfall or the
        // angle's 4095 leaves it a unit or two behind.
        int32_t pan;
    } cases[] = {
        {1.0f, 0.0f, 4094, 10 * One, 0, 68},
        {0.0f, -1.0f, 1024, 0, -10 * One, 68},
        {-1.0f, 0.0f, 2050, -10 * One, 0, 59},
        {0.0f, 1.0f, 3072, 0, 10 * One, 59},
        {0.70710678f, -0.70710678f, 513, 10 * One, -10 * One, 68},
        {-0.70710678f, -0.70710678f, 1535, -10 * One, -10 * One, 68},
        {-0.70710678f, 0.70710678f, 2561, -10 * One, 10 * One, 59},
        {0.70710678f, 0.70710678f, 3583, 10 * One, 10 * One, 59},
    };
    SceneNode camera{};
    for (const Case& c : cases) {
        camera.WorldMatrix[8] = c.x, camera.WorldMatrix[10] = c.z;
        StoreCameraDirection(&camera, 0);
        UpdateListenerHeading();
        EXPECT_EQ(GetListenerHeading(), c.heading) << c.x << " " << c.z;
        EXPECT_EQ(Pan(c.aheadX, c.aheadZ), c.pan) << c.x << " " << c.z;
    }
    EXPECT_EQ(GetCameraDirection(0)[0], 46341); // 0.70710678 x 65536, rounded
}

} // namespace
