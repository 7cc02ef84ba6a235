// Scripted input through the headless game: PLATFORM_INPUT key and joystick lines reach a human
// car's inputs tick by tick, the pause key opens the menu, and the joystick control panel leaves
// and re-enters the game while the race runs on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "game/frontend/setupscreens.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/field/playercontrols.h"
#include "game/race/state/racestate.h"
#include "platform/win32/clock.h"
#include "platform/win32/run.h"
#include "tests/fixtures/input_script.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

constexpr int32_t kJoystickEntry = 5; // after four keyboard sets and the separator

// One value of the player's car after a frame; the frame is the script's.
struct Expect {
    int frame;
    int32_t CarDrivetrain::*field;
    int32_t value;
};

class PlayerInput : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        script.path = std::string(BREVANOX_BUILD_DIR) + "/playerinput-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        // A joystick that the script attaches, with nothing due during the race's start.
        script.Use("100000 joy 0 button 11 UP\n");
        PlatformTestResetJoysticks();
    }
    void TearDown() override {
        script.Drop();
        PlatformTestResetJoysticks();
        RaceHarness::TearDown();
    }

    // Into the race proper, then the script starts: its frame n is read by the n-th frame after.
    void RaceWithScript(const std::string& lines, const RaceSettings& settings = RaceSettings{}) {
        Start(settings);
        // The start lights step every 3 s of the clock: let the seconds pass between frames.
        ASSERT_TRUE(RunUntil(
            [] {
                PlatformTestClockJump(PlatformCountsFromMilliseconds(1000));
                return Phase() == RACE_ON;
            },
            100));
        Frames(3); // frames of their usual length again, one update each
        script.Use(lines);
        PlatformFramePresented(); // counts from the frame the race stands at
    }
    CarDrivetrain& PlayerCarDrivetrain() { return gCarDrivetrain[gRace.playerCar[0]]; }
    void AnalogueStick(int32_t mirrored);

    // Runs the frames up to the last expectation, checking each after its frame.
    void Check(const std::vector<Expect>& expects) {
        int frame = 0;
        for (const Expect& e : expects) {
            while (frame < e.frame) {
                Frame();
                frame++;
            }
            EXPECT_EQ(PlayerCarDrivetrain().*e.field, e.value) << "frame " << e.frame;
        }
    }

    InputScript script;
};

TEST_F(PlayerInput, KeysDriveTheCarTickByTick) {
    RaceWithScript("2 key DOWN UP\n"
                   "40 key DOWN LEFT\n"
                   "44 key UP LEFT\n"
                   "44 key DOWN RIGHT\n"
                   "48 key UP RIGHT\n"
                   "48 key UP UP\n"
                   "48 key DOWN DOWN\n"
                   "52 key UP DOWN\n");
    ASSERT_EQ(gDriverRecord[gRace.playerCar[0]].Control, HUMAN);
    EXPECT_EQ(PlayerCarDrivetrain().Steering, DIGITAL);
    Check({
        {1, &CarDrivetrain::Accel, 0},
        {2, &CarDrivetrain::Accel, FIXED_ONE},
        {39, &CarDrivetrain::Accel, FIXED_ONE},
        {39, &CarDrivetrain::Left, 0},
        {40, &CarDrivetrain::Left, FIXED_ONE},
        {43, &CarDrivetrain::Left, FIXED_ONE},
        {44, &CarDrivetrain::Left, 0},
        {44, &CarDrivetrain::Right, FIXED_ONE},
        {47, &CarDrivetrain::Right, FIXED_ONE},
        {48, &CarDrivetrain::Right, 0},
        {48, &CarDrivetrain::Accel, 0},
        {48, &CarDrivetrain::Brake, FIXED_ONE},
        {52, &CarDrivetrain::Brake, 0},
    });
}

TEST_F(PlayerInput, KeysFromARedefinitionDriveTheCar) {
    // Player 1's keys as the controller set-up leaves them: Q, A, O, P for the pedals and steering.
    beforeRace = [](GameInfo*) {
        const int32_t keys[] = {'Q', 'A', 'O', 'P'};
        for (int32_t a = 0; a < 4; a++) SetKeyBindingForAction(keys[a], a, 0);
    };
    RaceWithScript("2 key DOWN UP\n"
                   "6 key UP UP\n"
                   "8 key DOWN Q\n"
                   "40 key DOWN O\n"
                   "44 key UP O\n"
                   "44 key DOWN P\n"
                   "48 key UP P\n"
                   "48 key UP Q\n"
                   "48 key DOWN A\n"
                   "52 key UP A\n");
    Check({
        {2, &CarDrivetrain::Accel, 0},
        {8, &CarDrivetrain::Accel, FIXED_ONE},
        {40, &CarDrivetrain::Left, FIXED_ONE},
        {44, &CarDrivetrain::Left, 0},
        {44, &CarDrivetrain::Right, FIXED_ONE},
        {48, &CarDrivetrain::Right, 0},
        {48, &CarDrivetrain::Accel, 0},
        {48, &CarDrivetrain::Brake, FIXED_ONE},
        {52, &CarDrivetrain::Brake, 0},
    });
}

TEST_F(PlayerInput, GearKeysShiftAManualGearbox) {
    RaceWithScript("2 key DOWN F\n"
                   "4 key UP F\n"
                   "6 key DOWN F\n"
                   "7 key UP F\n"
                   "9 key DOWN V\n"
                   "10 key UP V\n");
    CarDrivetrain& d = PlayerCarDrivetrain();
    d.nGearbox = GEARBOX_MANUAL;
    const int8_t gear = d.Gear;
    struct Step {
        int frame;
        int8_t input, gear;
    };
    const Step kSteps[] = {{1, 0, 0}, {2, 1, 0}, {3, 0, 1},  {6, 1, 1},
                           {7, 0, 2}, {8, 0, 2}, {9, -1, 2}, {10, 0, 1}};
    int frame = 0;
    for (const Step& s : kSteps) {
        while (frame < s.frame) {
            Frame();
            frame++;
        }
        EXPECT_EQ(d.nGearInput, s.input) << "frame " << s.frame;
        EXPECT_EQ(d.Gear, gear + s.gear) << "frame " << s.frame;
    }
}

// Full forward accelerates by 1.0; the stick's x is Right - Left, negated in a mirrored picture.
void PlayerInput::AnalogueStick(int32_t mirrored) {
    beforeRace = [mirrored](GameInfo* info) {
        SetControlAnalogue(kJoystickEntry, 1);
        info->aControlConfig[0].nDevice = kJoystickEntry;
        info->bMirrorView = mirrored;
    };
    RaceWithScript("1 joy 0 axis 32768 0\n"
                   "40 joy 0 axis 0 32768\n"
                   "44 joy 0 axis 65535 65535\n"
                   "48 joy 0 axis 32768 32768\n");
    ASSERT_EQ(PlayerCarDrivetrain().Steering, ANALOG);
    ASSERT_EQ(PlayerCarDrivetrain().Power, ANALOG);
    const int32_t sign = mirrored ? -1 : 1;
    Check({
        {1, &CarDrivetrain::Accel, FIXED_ONE},
        {1, &CarDrivetrain::Brake, 0},
        {39, &CarDrivetrain::Accel, FIXED_ONE},
        {40, &CarDrivetrain::Accel, 0},
        {40, &CarDrivetrain::Right, sign * -FIXED_ONE},
        {40, &CarDrivetrain::Left, 0},
        {44, &CarDrivetrain::Left, sign * -0xFFFC},
        {44, &CarDrivetrain::Right, 0},
        {44, &CarDrivetrain::Brake, 0xFFFC},
        {48, &CarDrivetrain::Brake, 0},
    });
}

TEST_F(PlayerInput, AnalogueStickThroughItsRanges) {
    AnalogueStick(0);
}

TEST_F(PlayerInput, MirroredAnalogueSteeringSwaps) {
    AnalogueStick(1);
}

TEST_F(PlayerInput, EscapeOpensThePauseMenuUnlessLockedOut) {
    RaceWithScript("2 key DOWN ESCAPE\n"
                   "3 key UP ESCAPE\n"
                   "10 key DOWN ESCAPE\n"
                   "11 key UP ESCAPE\n"
                   "14 key DOWN ESCAPE\n"
                   "15 key UP ESCAPE\n");
    Frames(2);
    EXPECT_EQ(GetRacePaused(), 0);
    Frame(); // the request opens the menu at the next frame
    EXPECT_EQ(GetRacePaused(), 1);
    EXPECT_EQ(recorder.Count("RequestPause", kPausePageMain), 1);
    ResumeRace();
    Frames(6);
    SetPauseLockout(2); // as race control sets it
    Frames(5);
    EXPECT_EQ(GetRacePaused(), 0);
    EXPECT_EQ(gPlayerControls.pauseLockout, 0);
    Frames(4);
    EXPECT_EQ(GetRacePaused(), 1);
    EXPECT_EQ(recorder.Count("RequestPause", kPausePageMain), 2);
}

TEST_F(PlayerInput, SplitScreenViewsCycleForEachPlayer) {
    RaceSettings two;
    two.nLocalPlayers = 2;
    RaceWithScript("2 key DOWN C\n"
                   "3 key UP C\n"
                   "4 key DOWN NUMPAD9\n"
                   "5 key UP NUMPAD9\n"
                   "6 key DOWN C\n"
                   "7 key UP C\n"
                   "8 key DOWN C\n"
                   "9 key UP C\n",
                   two);
    struct Step {
        int frame;
        int16_t first, second;
    };
    const Step kSteps[] = {{1, VIEW_CHASE, VIEW_CHASE},
                           {2, VIEW_HIGH_CHASE, VIEW_CHASE},
                           {4, VIEW_HIGH_CHASE, VIEW_HIGH_CHASE},
                           {6, VIEW_BONNET, VIEW_HIGH_CHASE},
                           {8, VIEW_CHASE, VIEW_HIGH_CHASE}};
    int frame = 0;
    for (const Step& s : kSteps) {
        while (frame < s.frame) {
            Frame();
            frame++;
        }
        EXPECT_EQ(gCameraChoice.playerView[0], s.first) << "frame " << s.frame;
        EXPECT_EQ(gCameraChoice.playerView[1], s.second) << "frame " << s.frame;
    }
    EXPECT_EQ(gPlayerControls.splitProjection, 1);
}

TEST_F(PlayerInput, AHeldSkipAsksOnce) {
    RaceWithScript("2 key DOWN RETURN\n"
                   "20 key UP RETURN\n");
    int skips = 0;
    for (int i = 0; i < 25; ++i) {
        Frame();
        skips += gPlayerControls.skipPressed;
    }
    EXPECT_EQ(skips, 1);
}

} // namespace
