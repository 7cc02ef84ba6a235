// The race view as the race frame draws it: one view per local player in its rectangle of the
// split screen, each through the renderer's per-view hooks, the grey quarters beside a third
// player's view, and the start lights' go display ending 1.5 s after the lights go.
#include <gtest/gtest.h>

#include "game/engine/render/scene.h"
#include "game/presentation/raceviews.h"
#include "game/race/state/racehooks.h"
#include "platform/ddraw/standin.h"
#include "tests/game/fixtures/viewhook_recorder.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

class RaceView : public RaceHarness {
protected:
    static Rect RectOf(const ViewRecord& v) { return {v.nX, v.nY, v.nWidth, v.nHeight}; }
    static Rect RectOf(const D3DVIEWPORT& v) {
        return {int(v.dwX), int(v.dwY), int(v.dwWidth), int(v.dwHeight)};
    }
    // Red, green and blue of the last presented frame at (x, y).
    static std::array<int, 3> Shown(int x, int y) {
        PlatformFrame f = PlatformLastFrame();
        const uint8_t* p = f.pRgb + (y * f.nWidth + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

TEST_F(RaceView, OneViewPerLocalPlayerInItsRectangle) {
    struct Case {
        int32_t players, split;
        std::vector<Rect> views;
    };
    const Case kCases[] = {
        {1, 0, {{0, 0, 640, 480}}},
        {2, 0, {{0, 0, 320, 480}, {320, 0, 320, 480}}},
        {2, 1, {{0, 0, 640, 240}, {0, 240, 640, 240}}},
        {3, 0, {{0, 0, 320, 240}, {320, 0, 320, 240}, {160, 240, 320, 240}}},
        {4, 0, {{0, 0, 320, 240}, {320, 0, 320, 240}, {0, 240, 320, 240}, {320, 240, 320, 240}}},
    };
    for (const Case& c : kCases) {
        RaceSettings s;
        s.nLocalPlayers = c.players;
        s.nSplitLayout = c.split;
        Start(s);
        ViewHookRecorder::Install();
        Frame();
        const int presented = PlatformPresentedFrameCount();
        ViewHookRecorder::Clear();
        Frame();
        EXPECT_EQ(PlatformPresentedFrameCount(), presented + 1) << c.players;
        const int n = int(c.views.size());
        ASSERT_EQ(ViewHookRecorder::nCount, 3 * n)
            << c.players << ": before marking, after the matrices and after the track ground";
        for (int v = 0; v < n; v++) {
            EXPECT_EQ(RectOf(*Presentation().GetRaceViewport(v)), c.views[v]) << c.players << " view " << v;
            for (int k = 0; k < 3; k++) {
                const ViewHookCall& call = ViewHookRecorder::aCalls[3 * v + k];
                const int32_t hook = k == 0   ? kViewHookPrepare
                                     : k == 1 ? kViewHookQueue
                                              : kViewHookFlush;
                EXPECT_EQ(call.nHook, hook) << c.players;
                EXPECT_EQ(call.nViewIndex, v) << c.players;
                EXPECT_EQ(call.pCamera, Presentation().GetCameraRigNode(v, VIEW_CHASE)) << c.players;
                EXPECT_EQ(RectOf(call.Viewport), c.views[v]) << c.players << " view " << v;
            }
        }
        RequestLeaveRace();
        Frame();
    }
}

TEST_F(RaceView, AThirdPlayersQuartersAreGrey) {
    for (int32_t players : {3, 4}) {
        RaceSettings s;
        s.nLocalPlayers = players;
        Start(s);
        Frames(2);
        for (int x : {80, 560}) {
            std::array<int, 3> corner = Shown(x, 360);
            if (players == 3) {
                for (int channel : corner) {
                    EXPECT_GE(channel, 38) << x;
                    EXPECT_LE(channel, 42) << x;
                }
            } else {
                const bool grey = corner[0] >= 38 && corner[0] <= 42 && corner[1] >= 38 && corner[1] <= 42;
                EXPECT_FALSE(grey) << x << ": four players leave no quarter uncovered";
            }
        }
        if (players == 3) {
            EXPECT_NE(Shown(320, 360), Shown(80, 360)) << "the third view itself is not covered";
        }
        RequestLeaveRace();
        Frame();
    }
}

TEST_F(RaceView, TheGoDisplayEndsOneAndAHalfSecondsAfterTheLightsGo) {
    Start();
    Frame();
    Presentation().SetTrafficLightState(3);
    StartPhaseTimer(1);
    int frame = 0;
    while (Presentation().GetTrafficLightState() == 3 && frame < 100) {
        Frame();
        frame++;
    }
    EXPECT_EQ(Presentation().GetTrafficLightState(), 4);
    // Past 1.5 s in steps of 1/16 s is 25/16 s: the 47th frame of 2/60 s.
    EXPECT_EQ(frame, 47);
    EXPECT_GT(GetPhaseTimerSeconds(1), 0x18000);
}

TEST_F(RaceView, InARaceSceneEachViewShowsTheCarsHighDetailModels) {
    RaceSettings s;
    s.nLocalPlayers = 2;
    Start(s);
    Frame();
    SceneNode* root = GetRaceSceneRoot();
    ASSERT_NE(root, nullptr);
    SceneNode* high = CreateNode(root);
    SceneNode* medium = CreateNode(root);
    SceneNode* low = CreateNode(root);
    high->byViewTemplate = 0;
    medium->byViewTemplate = low->byViewTemplate = 15;
    SetCarModelNodes(5, high, medium, low);
    Frame();
    EXPECT_EQ(high->byViewTemplate, 3) << "shown in both views";
    EXPECT_EQ(medium->byViewTemplate, 12);
    EXPECT_EQ(low->byViewTemplate, 12);

    // Outside a race scene the views only note their calls.
    SetRaceSceneActive(0);
    high->byViewTemplate = 0;
    Frame();
    EXPECT_EQ(high->byViewTemplate, 0);
}

} // namespace
