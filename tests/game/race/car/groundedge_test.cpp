// Ground contact at the edge of the height range: ground stored just below the top of the 16.16 range
// and a car just above its bottom meet through the wrap, and the lift onto the ground can leave no
// corner touching. The landing then has nothing to measure and the car simply stays in the air.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/presentation/presentation.h"
#include "game/race/car/carload.h"
#include "game/race/car/groundcontact.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/carvector.h"
#include "game/race/track/surface.h"
#include "tests/game/fixtures/presentation_recorder.h"
#include "tools/makedisc/circuitwriter.h"

namespace {

constexpr int32_t One = 0x10000;

TEST(GroundAtTheTopOfTheRange, AFallOntoItThatLeavesNoContactLandsNothing) {
    BuildTrigTables();
    RegisterPresentationServices();
    const GameInfo saved = *gpGameInfo;
    gpGameInfo->nGameMode = SINGLE_RACE;
    SetFrameStep(One, One);
    SetAllCarPlayers(-1);
    SetCarPlayer(0, 0);

    constexpr int32_t kGround = INT32_MAX - 0x100;
    const std::vector<Point3> v = {{-100 * One, kGround, -100 * One},
                                   {-100 * One, kGround, 100 * One},
                                   {100 * One, kGround, -100 * One},
                                   {100 * One, kGround, 100 * One}};
    const std::vector<std::array<uint16_t, 4>> t = {{0, 1, 2, SURFACE_ROAD}, {3, 2, 1, SURFACE_ROAD}};
    const std::vector<uint8_t> item = EncodeCollisionSurface(BuildSurfaceImage(-128, -128, 1, 1, v, t, 64));
    ASSERT_EQ(ReadCollisionSurface(item.data(), item.size()), nullptr);

    CarBody b{};
    CarDrivetrain d{};
    const int32_t at[3] = {0, 0, 0};
    SetUpCarPhysics(&b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, at, 0);
    b.nFeedbackSlot = -1;
    const int32_t rows[3][3] = {{One, 0, 0}, {0, One, 0}, {0, 0, One}}; // upright, facing +x
    std::memcpy(b.vForward, rows[0], sizeof b.vForward);
    std::memcpy(b.vUp, rows[1], sizeof b.vUp);
    std::memcpy(b.vSide, rows[2], sizeof b.vSide);
    for (int32_t r = 0; r < 3; ++r) std::memcpy(&b.Matrix[4 * r], rows[r], sizeof rows[r]);
    // The wheels a few hundredths above the bottom of the range, falling, in the air last tick.
    UpdateCarCorners(&b);
    b.vPosition[1] = INT32_MIN + 0x800 + (b.vPosition[1] - b.avCorner[0][1]);
    UpdateCarCorners(&b);
    ASSERT_EQ(b.avCorner[0][1], INT32_MIN + 0x800);
    VecSet(b.vVelocity, 0, -One, 0);
    b.nContacts = 0;
    PresentationRecorder recorder;
    recorder.Install();
    ResolveGroundContact(&b, &d);
    EXPECT_EQ(b.nContacts, 0);
    EXPECT_EQ(b.bAllAirborne, 1);
    EXPECT_EQ(recorder.Count("PlayPositionalSound"), 0) << "no landing";
    recorder.Uninstall();

    FreeCollisionSurface();
    SetAllCarPlayers(0);
    *gpGameInfo = saved;
}

} // namespace
