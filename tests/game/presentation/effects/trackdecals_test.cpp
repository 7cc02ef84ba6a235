// Tyre marks over scripted wheel slips (the threshold and strength, where segments are cut, the ring
// and the frame's list, fading, the skid actions and the marking flags the computer drivers read),
// and the painted grid lines by camera position.
#include "game/presentation/effects/trackdecals.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/presentation/effects/effectpasses.h"
#include "game/presentation/effects/viewbatches.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/track/ailine.h"
#include "game/race/track/gridslots.h"
#include "tests/game/fixtures/wheel_states.h"

namespace {

class TyreMarks : public WheelStates {
protected:
    void SetUp() override {
        WheelStates::SetUp();
        EmptyTyreMarks();
        InitTrackDecals();
        ResetTyreMarks();
        Velocity(kOne / 2, 0, 0);
    }
    // One frame of the marks as the view pass runs them; the batch draws and sets the restart flag.
    void Frame() {
        RestartFrameTyreMarks();
        TyreMarkStep(0);
    }
    const WheelMark& Mark(int32_t w) const { return GetTrackDecals().aWheel[0][w]; }
    static int32_t Ring() { return gTyreMarks.nRingCount; }
};

TEST_F(TyreMarks, AWheelMarksFromSlipsOfPointThreeWithStrengthSixTimesTheExcess) {
    struct Case {
        int32_t lon, lat, airborne;
        int32_t marking, strength;
    } cases[] = {
        {0x4CCC, 0, 0, 0, 0x8000},          // just under: not marking, the stop's strength
        {0x2000, -0x2CCD, 0, 1, 0},         // |first| + |second| = 0.3
        {-0x4000, 0x1000, 0, 1, 6 * 0x333}, // 0.3125
        {0x6000, 0x2000, 0, 1, kOne},       // 0.5: (0.5 - 0.3) x 6 = 1.2 held at 1.0
        {0x8000, 0x8000, 1, 0, 0x8000},     // a wheel in the air never marks
    };
    for (int32_t w = 0; w < 4; w++) {
        const Case& c = cases[w];
        Wheel(w, c.lon, c.lat, SURFACE_ROAD);
        Body().abAirborne[w] = uint8_t(c.airborne);
    }
    Frame();
    for (int32_t w = 0; w < 4; w++) {
        EXPECT_EQ(Mark(w).bMarking, cases[w].marking) << w;
        EXPECT_EQ(GetTrackDecals().anSkidStrength[0][w], cases[w].strength) << w;
        EXPECT_EQ(Drive().anWheelMarkA[w], cases[w].marking) << w;
        EXPECT_EQ(Drive().anWheelMarkB[w], 0) << w;
    }
    Wheel(3, cases[4].lon, cases[4].lat, SURFACE_ROAD);
    Body().abAirborne[3] = 1;
    Frame();
    EXPECT_EQ(GetTrackDecals().anSkidStrength[0][3], 0x8000);
    for (int32_t w = 0; w < 4; w++)
        EXPECT_EQ(Drive().anWheelMarkB[w], cases[w].marking) << "last frame's, " << w;
    EXPECT_EQ(Ring(), 1) << "wheel 3's segment, closed as it left the ground";
    // A computer car that no viewport sees has its marks closed at once.
    CloseWheelMark(0, 1);
    EXPECT_EQ(Drive().anWheelMarkA[1], 0);
    EXPECT_EQ(IsWheelMarking(0, 1), 0);
    EXPECT_EQ(Ring(), 2);
}

TEST_F(TyreMarks, SegmentsAreCutPastThreeUnitsAtABendAnUpAxisChangeAndASurfaceChange) {
    struct Case {
        const char* what;
        int32_t angle;   // the third frame's heading, or the up axis's tilt, in angle units
        int32_t tiltUp;  // tilt the up axis instead of turning
        uint8_t surface; // the wheels' surface in the third frame
        int32_t stored;  // segments in the ring after the third frame
        int32_t open;    // segments in the frame's list
    } cases[] = {
        {"straight on", 0, 0, SURFACE_ROAD, 0, 4},
        // After 1.0 straight, a step of 1.0 at angle a turns the segment by a / 2.
        {"turned 50 from the segment's start", 100, 0, SURFACE_ROAD, 0, 4},
        {"turned 65 from the segment's start", 130, 0, SURFACE_ROAD, 4, 0},
        {"the up axis tilted 50", 50, 1, SURFACE_ROAD, 0, 4},
        {"the up axis tilted 60", 60, 1, SURFACE_ROAD, 4, 4},
        {"onto grass", 0, 0, SURFACE_GRASS, 4, 4},
    };
    for (const Case& c : cases) {
        Place(0, 0, 0);
        ResetTyreMarks();
        AllWheels(0x8000, 0, SURFACE_ROAD);
        Frame();
        Shift(kOne, 0, 0);
        Frame();
        ASSERT_EQ(Ring(), 0) << c.what;
        if (c.tiltUp)
            VecSetOf(Body().vUp, 0, CosOf(c.angle), SinOf(c.angle));
        else
            Shift(CosOf(c.angle), 0, SinOf(c.angle));
        AllWheels(0x8000, 0, c.surface);
        Frame();
        EXPECT_EQ(Ring(), c.stored) << c.what;
        EXPECT_EQ(gTyreMarks.nFrameCount, c.open) << c.what;
        if (c.stored) {
            EXPECT_EQ(gTyreMarks.aRing[0].abyColour[3], 160) << "coloured by the stored segment's surface";
        }
    }
    // Straight on, every 0.4: the segment is stored once it is longer than 3.0, and the next goes on
    // from its end edge.
    Place(0, 0, 0);
    ResetTyreMarks();
    AllWheels(0x8000, 0, SURFACE_ROAD);
    Frame();
    int32_t frames = 0;
    while (Ring() == 0 && frames < 20) Shift(0x6666, 0, 0), Frame(), frames++;
    EXPECT_EQ(frames, 8) << "3.2 long";
    ASSERT_EQ(Ring(), 4);
    const TyreMark& first = gTyreMarks.aRing[0];
    EXPECT_EQ(first.aCorner[1][0] - first.aCorner[0][0], 8 * 0x6666);
    EXPECT_NEAR(first.aCorner[3][2] - first.aCorner[0][2], 2 * 0x1999, 8) << "0.2 wide";
    EXPECT_EQ(first.aCorner[0][1], Body().avCorner[0][1] + 0xA3D) << "0.04 over the wheel's point";
    EXPECT_EQ(std::vector<int32_t>(Mark(0).Quad.aCorner[0], Mark(0).Quad.aCorner[0] + 3),
              std::vector<int32_t>(first.aCorner[1], first.aCorner[1] + 3));
}

TEST_F(TyreMarks, AOneFrameSkidLeavesAZeroLengthSegmentAndTheSkidActionsGoToTheSound) {
    ResetRaceSound();
    EnableRaceSound();
    AllWheels(0x8000, 0, SURFACE_ROAD);
    StartTyreMarkFrame();
    Frame();
    for (int32_t w = 0; w < 4; w++) EXPECT_EQ(GetTrackDecals().anSkidAction[0][w], SKID_START);
    StartTyreMarkFrame(); // the last frame's actions are handed on, then cleared
    EXPECT_EQ(GetRaceSoundCar(0).skidMask, 15);
    for (int32_t w = 0; w < 4; w++) EXPECT_EQ(GetTrackDecals().anSkidAction[0][w], -1);
    Shift(kOne / 4, 0, 0);
    Frame();
    for (int32_t w = 0; w < 4; w++) EXPECT_EQ(GetTrackDecals().anSkidAction[0][w], kSkidContinue);
    Place(0, 0, 0);
    ResetTyreMarks();
    AllWheels(0x8000, 0, SURFACE_ROAD);
    Frame();
    AllWheels(0, 0, SURFACE_ROAD);
    Frame();
    EndTyreMarkFrame(); // the wet frame's end hands them on at once
    EXPECT_EQ(GetRaceSoundCar(0).skidMask, 0);
    ASSERT_EQ(Ring(), 4);
    for (int32_t i = 0; i < 4; i++) {
        const TyreMark& m = gTyreMarks.aRing[i];
        EXPECT_EQ(std::vector<int32_t>(m.aCorner[0], m.aCorner[0] + 3),
                  std::vector<int32_t>(m.aCorner[1], m.aCorner[1] + 3));
        EXPECT_EQ(std::vector<int32_t>(m.aCorner[3], m.aCorner[3] + 3),
                  std::vector<int32_t>(m.aCorner[2], m.aCorner[2] + 3));
        EXPECT_EQ(std::vector<uint8_t>(m.abyColour, m.abyColour + 4), (std::vector<uint8_t>{0, 0, 0, 160}));
        EXPECT_EQ(m.byViewMask, 1);
        EXPECT_EQ(GetTrackDecals().abFade[i], 0) << "dry marks stay";
    }
    DisableRaceSound();
    ResetRaceSound();
}

TEST_F(TyreMarks, TheRingKeepsTheLastHundredAndTheRestartFlagEmptiesTheFramesList) {
    const uint8_t black[4] = {0, 0, 0, 160};
    TyreMark quad{};
    for (int32_t i = 0; i < 101; i++) {
        quad.aCorner[0][0] = i;
        AddTyreMark(quad, 0, black, 1, 0);
    }
    EXPECT_EQ(Ring(), 100);
    EXPECT_EQ(GetTrackDecals().nWriteIndex, 1);
    EXPECT_EQ(gTyreMarks.aRing[0].aCorner[0][0], 100) << "the 101st over the oldest";
    EXPECT_EQ(gTyreMarks.aRing[1].aCorner[0][0], 1);
    // A cell of -1, laid off the grid, is kept like any other.
    quad.nCell = -1;
    for (int32_t i = 0; i < 3; i++) AddTyreMark(quad, 1, black, 1, 0);
    EXPECT_EQ(gTyreMarks.nFrameCount, 3);
    EXPECT_EQ(gTyreMarks.aFrame[2].nCell, -1);
    RestartFrameTyreMarks();
    AddTyreMark(quad, 1, black, 2, 0);
    EXPECT_EQ(gTyreMarks.nFrameCount, 1);
    EXPECT_EQ(gTyreMarks.bRestartFrame, 0);
    for (int32_t i = 0; i < 120; i++) AddTyreMark(quad, 1, black, 2, 0);
    EXPECT_EQ(gTyreMarks.nFrameCount, 99);
}

TEST_F(TyreMarks, AWetTarmacMarkIsGoneSeventyTicksAfterItIsStored) {
    struct Case {
        int32_t weather;
        uint8_t surface;
        int32_t fades;
        uint8_t alpha;
    } cases[] = {{3, SURFACE_ROAD, 1, 20},
                 {4, SURFACE_KERB, 1, 50},
                 {3, SURFACE_GRASS, 0, 150},
                 {1, SURFACE_ROAD, 0, 160}};
    for (const Case& c : cases) {
        Weather(c.weather);
        InitTrackDecals();
        ResetTyreMarks();
        Place(0, 0, 0);
        AllWheels(0x8000, 0, c.surface);
        Frame();
        AllWheels(0, 0, c.surface);
        Frame();
        ASSERT_EQ(Ring(), 4);
        EXPECT_EQ(gTyreMarks.aRing[0].abyColour[3], c.alpha) << c.weather;
        for (int32_t tick = 1; tick <= 69; tick++) FadeTyreMarks();
        EXPECT_EQ(gTyreMarks.aRing[0].abyColour[3], c.fades ? c.alpha - 19 : c.alpha) << c.weather;
        FadeTyreMarks();
        EXPECT_EQ(gTyreMarks.aRing[0].abyColour[3], c.fades ? c.alpha - 20 : c.alpha) << c.weather;
    }
}

TEST_F(TyreMarks, MarkAndLineColoursByCircuitAndWeather) {
    struct Case {
        int32_t circuit, weather;
        uint8_t gravel[4], nearGrey, farGrey;
    } cases[] = {
        {0, 1, {90, 66, 41, 220}, 170, 24},  {1, 1, {120, 66, 41, 180}, 174, 41},
        {2, 1, {90, 66, 41, 180}, 174, 49},  {3, 2, {138, 115, 85, 180}, 150, 16},
        {8, 1, {112, 93, 68, 180}, 162, 49}, {12, 1, {90, 66, 41, 180}, 150, 24},
        {0, 5, {39, 28, 17, 150}, 118, 24},  {0, 3, {39, 28, 17, 150}, 135, 24},
        {1, 4, {59, 28, 17, 150}, 139, 41},
    };
    for (const Case& c : cases) {
        gpGameInfo->nTrack = c.circuit;
        Weather(c.weather);
        InitTrackDecals();
        const TrackDecals& d = GetTrackDecals();
        EXPECT_EQ(std::vector<uint8_t>(d.aMarkColour[3], d.aMarkColour[3] + 4),
                  std::vector<uint8_t>(c.gravel, c.gravel + 4))
            << c.circuit << " " << c.weather;
        EXPECT_EQ(d.abyNear[0], c.nearGrey) << c.circuit << " " << c.weather;
        EXPECT_EQ(d.abyFar[0], c.farGrey) << c.circuit << " " << c.weather;
    }
}

TEST_F(TyreMarks, PaintedLinesByCameraPosition) {
    const GridSlot saved = gGridSlots.slots[0];
    SetGridSlot(0, GridSlot{0, 0, 4 * kOne, 0, 0, {0, 0}});
    InitTrackDecals();
    struct Case {
        int32_t x, y, z; // whole units
        int32_t visible, blend;
    } cases[] = {
        {2, 0, 5, 0, 0},     // within 10 of both ends
        {13, 0, 0, 0, 0},    // 13 from one end, 9 from the other
        {2, 0, 20, 1, kOne}, // near: colour A
        {0, 0, 59, 1, kOne},       {0, 0, 70, 1, 10 * 0x872},
        {0, 0, 89, 1, 29 * 0x872}, {0, 0, -91, 1, -kOne}, // past 90 on an axis: colour B however far
        {0, 95, 0, 1, -kOne},      {500, 0, 0, 1, -kOne},
    };
    for (const Case& c : cases) {
        const int32_t at[3] = {c.x * kOne, c.y * kOne, c.z * kOne};
        UpdatePaintedLines(at);
        const PaintedLine& l = GetTrackDecals().aLine[0];
        EXPECT_EQ(l.bVisible, c.visible) << c.x << " " << c.y << " " << c.z;
        if (c.visible) {
            EXPECT_NEAR(l.nBlend, c.blend, 64) << c.x << " " << c.y << " " << c.z;
        }
    }
    SetGridSlot(0, saved);
    // Circuit 9 draws none; any other circuit queues every visible line.
    const int32_t far[3] = {0, 200 * kOne, 0};
    UpdatePaintedLines(far);
    for (int32_t circuit : {9, 0}) {
        gpGameInfo->nTrack = circuit;
        ResetGlowBatch();
        QueueViewEffectSprites(0);
        EXPECT_EQ(GetEffectLineCount(), circuit == 9 ? 0 : kPaintedLines) << circuit;
    }
    ResetGlowBatch();
}

} // namespace
