// The AI-line editor on the sample circuit's loaded line: inserting, subdividing and deleting
// sections, the start-lane bytes, the refusal past the tables' 256 entries, the lines it queues and
// its camera, and the three files it writes, which bind again as the track loader binds them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/engine/render/lines3d.h"
#include "game/engine/render/scenenode.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/field/editor.h"
#include "game/race/field/testing.h"
#include "game/race/track/gridslots.h"
#include "game/race/state/racestate.h"
#include "game/race/track/surface.h"
#include "game/race/track/testing.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes, because a text-mode read could alter line-end bytes on some
// platforms. A file that can't be opened gives an empty vector, so a missing file shows up as a
// failed size or bind check in the caller.
Bytes ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns the surface height under a point and drops the normal and surface code. The cache starts
// at 0 on each call, so nothing is carried through it from one queried point to the next.
int32_t Height(const int32_t* point) {
    int32_t normal[3];
    uint16_t code, cache = 0;
    return SurfaceHeightAt(point, normal, &code, &cache);
}

// Halfway in the ground plane; on the surface there, where the point lies on the track's triangles
// (off them the height extends whichever triangle the search last stood on).
void ExpectMidpoint(const int32_t* a, const int32_t* b, const int32_t* got, const char* what,
                    bool onTrack = true) {
    int32_t want[3];
    // Takes half the difference and adds it to a, instead of halving the sum, because the two
    // round differently: for a = -3 and b = 0 this gives -3 + 1 = -2, while (a + b) / 2 would give
    // -1. The 64-bit step keeps b - a from overflowing.
    for (int k = 0; k < 3; ++k) want[k] = static_cast<int32_t>(a[k] + (int64_t{b[k]} - a[k]) / 2);
    // The interpolated height serves just as the query's starting y; the expected one is read from
    // the surface at the midpoint.
    want[1] = Height(want);
    for (int k = 0; k < 3; ++k)
        if (onTrack || k != 1) {
            EXPECT_EQ(got[k], want[k]) << what << " " << k;
        }
}

// Packs the section's first fields into one signed word: the best start byte in bits 0-7, the
// reserved byte in bits 8-15 and nAcrossX in the top half. A set top bit makes the word negative,
// which matters where two words are averaged.
int32_t Word0(const AiLinePoint& p) {
    return static_cast<int32_t>(p.byStartBest | p.byReserved1 << 8 | uint32_t{p.nAcrossX} << 16);
}

// Compares every byte of the two records, so a change to any field counts, including those a test
// doesn't name.
bool Same(const AiLinePoint& a, const AiLinePoint& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class Editor : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        RaceSettings s;
        s.nGameMode = TIME_TRIAL;
        Start(s);
        // One frame is run before the bound lines are checked and the editor is started on them.
        Frame();
        // The tests index fixed sections such as 11 and 12, so a line that is too short has to
        // stop here. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_GE(gBoundLines.aiLineCount, kMinSections);
        ASSERT_GE(gBoundLines.pitLineCount, kMinPitPoints);
        // The editor's place lives in globals, so mode, cursors, point kind and camera are all set
        // here rather than taken from whatever an earlier test left.
        SetEditMode(EDIT_FINE);
        SetEditSection(0);
        SetEditPitPoint(0);
        SetEditPointKind(EDIT_BEST);
        SetEditCameraNumber(0);
        StartAiLineEditor();
        ASSERT_NE(gEditorPlace.editCamera, nullptr);
    }
    std::string TrackFile(const char* name) const { return root + "/install/TRACKS/HARTLEIG/" + name; }
};

TEST_F(Editor, AMiddleSectionAfterTheLastJoinsItToTheFirst) {
    const int32_t n = gBoundLines.aiLineCount;
    const EditedLines edit = LinesToEdit();
    edit.aiLine[n - 1].nBestSpeed = 7, edit.aiLine[0].nBestSpeed = -4;       // halved toward zero: 1
    edit.aiLine[n - 1].nOverSpeed = -7, edit.aiLine[0].nOverSpeed = 0;       // -3
    edit.aiLine[n - 1].vLeftPoint[0] = -3, edit.aiLine[0].vLeftPoint[0] = 0; // -3 + 3 / 2 = -2
    // Both neighbours hold speed, so the 0 expected below for the new section can't have come from
    // a neighbour that was already 0.
    edit.holdSpeed[n - 1] = edit.holdSpeed[0] = 1;
    // Copies, not references: the insertion changes the table these entries live in.
    const AiLinePoint last = gBoundLines.aiLine[n - 1], first = gBoundLines.aiLine[0];
    SetEditSection(5);
    // Inserting after index n - 1 puts the new section at index n, and its second neighbour wraps
    // round to section 0.
    InsertMidSection(n - 1, 1);
    ASSERT_EQ(gBoundLines.aiLineCount, n + 1);
    EXPECT_EQ(gEditorPlace.editSection, 5) << "the cursor stays";
    const AiLinePoint& m = gBoundLines.aiLine[n];
    EXPECT_TRUE(Same(gBoundLines.aiLine[n - 1], last));
    EXPECT_TRUE(Same(gBoundLines.aiLine[0], first));
    ExpectMidpoint(last.vLeftPoint, first.vLeftPoint, m.vLeftPoint, "left");
    ExpectMidpoint(last.vBestPoint, first.vBestPoint, m.vBestPoint, "best");
    ExpectMidpoint(last.vOverPoint, first.vOverPoint, m.vOverPoint, "over");
    ExpectMidpoint(last.vRightPoint, first.vRightPoint, m.vRightPoint, "right");
    EXPECT_EQ(m.vLeftPoint[0], -2);
    EXPECT_EQ(m.nBestSpeed, 1);
    EXPECT_EQ(m.nOverSpeed, -3);
    // The word is averaged as a whole, not field by field, so an odd nAcrossX sum spills into the
    // reserved byte. With sums of 3 and zero low bytes, 0x30000 / 2 = 0x18000: nAcrossX becomes 1
    // and byReserved1 becomes 0x80.
    EXPECT_EQ(Word0(m), static_cast<int32_t>((int64_t{Word0(last)} + Word0(first)) / 2));
    EXPECT_EQ(gBoundLines.holdSpeed[n], 0) << "a new section holds no speed";

    // On the pit line the middle point takes only the points.
    const int32_t pits = gBoundLines.pitLineCount;
    const AiLinePoint a = gBoundLines.pitLine[1], b = gBoundLines.pitLine[2];
    InsertMidSection(1, kEditPitLine);
    ASSERT_EQ(gBoundLines.pitLineCount, pits + 1);
    ExpectMidpoint(a.vBestPoint, b.vBestPoint, gBoundLines.pitLine[2].vBestPoint, "pit best", false);
    EXPECT_EQ(gBoundLines.pitLine[2].nBestSpeed, 0);
    EXPECT_EQ(Word0(gBoundLines.pitLine[2]), 0);
    EXPECT_TRUE(Same(gBoundLines.pitLine[3], b));
}

TEST_F(Editor, SubdividingDoublesTheLineAndAMiddleHoldsSpeedOnlyBetweenTwoThatDo) {
    SetAiLineCount(4);
    const uint8_t hold[4] = {1, 1, 0, 1};
    std::memcpy(LinesToEdit().holdSpeed, hold, 4);
    AiLinePoint old[4];
    std::memcpy(old, gBoundLines.aiLine, sizeof old);
    SubdivideAiLine();
    ASSERT_EQ(gBoundLines.aiLineCount, 8);
    // Old flags land on even indices. The middles are 1 between sections 0 and 1, 0 between 1 and
    // 2, 0 between 2 and 3, and 1 between 3 and 0, where the line closes on itself.
    const uint8_t want[8] = {1, 1, 1, 0, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gBoundLines.holdSpeed[i], want[i]) << i;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Same(gBoundLines.aiLine[2 * i], old[i])) << i;
        ExpectMidpoint(old[i].vRightPoint, old[(i + 1) % 4].vRightPoint,
                       gBoundLines.aiLine[2 * i + 1].vRightPoint, "right");
    }

    // The tables hold 256 sections: 128 double, 129 do not.
    SetAiLineCount(129);
    // Doubling 129 would need 258 entries. The call is refused as a whole, not filled up to 256,
    // so the count stays as it was.
    SubdivideAiLine();
    EXPECT_EQ(gBoundLines.aiLineCount, 129);
    SetAiLineCount(128);
    SubdivideAiLine();
    EXPECT_EQ(gBoundLines.aiLineCount, 256);
}

TEST_F(Editor, InsertingStopsAtThe256thSection) {
    // Leaves exactly one free entry, so the first insertion succeeds and the next must be refused.
    SetAiLineCount(255);
    SetEditSection(7);
    const AiLinePoint after = gBoundLines.aiLine[11];
    // Inserting after section 10 returns the new index 11 and moves the cursor there from 7; the
    // old section 11 shifts to 12.
    EXPECT_EQ(InsertLineSection(10, 0x50000, 0x60000, 0x70000), 11);
    ASSERT_EQ(gBoundLines.aiLineCount, 256);
    EXPECT_EQ(gEditorPlace.editSection, 11);
    const AiLinePoint& s = gBoundLines.aiLine[11];
    for (const int32_t* p : {s.vLeftPoint, s.vBestPoint, s.vOverPoint, s.vRightPoint}) {
        EXPECT_EQ(p[0], 0x50000);
        EXPECT_EQ(p[1], 0x60000);
        EXPECT_EQ(p[2], 0x70000);
    }
    // A word of 100 means the best start byte is 100 while the reserved byte and nAcrossX are both
    // 0.
    EXPECT_EQ(Word0(s), 100);
    EXPECT_EQ(s.nBestSpeed, 100);
    EXPECT_EQ(s.nOverSpeed, 100);
    EXPECT_EQ(s.byStartOver, 100);
    EXPECT_TRUE(Same(gBoundLines.aiLine[12], after));

    const AiLinePoint lastBefore = gBoundLines.aiLine[255];
    // The refused call returns the cursor, still 11 from the insertion above, and not the index 4
    // that a new section would have had. The unchanged last entry shows that nothing was shifted
    // before the refusal.
    EXPECT_EQ(InsertLineSection(3, 0, 0, 0), 11) << "a 257th section is refused";
    InsertMidSection(3, 1);
    EXPECT_EQ(gBoundLines.aiLineCount, 256);
    EXPECT_TRUE(Same(gBoundLines.aiLine[255], lastBefore));
    EXPECT_EQ(gEditorPlace.editSection, 11);
}

TEST_F(Editor, DeletingTheLastSectionStepsTheCursorBack) {
    SetAiLineCount(4);
    LinesToEdit().holdSpeed[2] = 1;
    const AiLinePoint second = gBoundLines.aiLine[2], third = gBoundLines.aiLine[3];
    SetEditSection(0);
    // The cursor at 0 lies before the deleted section and stays put; sections 2 and 3 move down to
    // 1 and 2.
    EXPECT_EQ(DeleteLineSection(1, 1), 0);
    EXPECT_EQ(gBoundLines.aiLineCount, 3);
    EXPECT_TRUE(Same(gBoundLines.aiLine[1], second));
    EXPECT_EQ(gBoundLines.holdSpeed[1], 1) << "the flag moves with its section";
    EXPECT_TRUE(Same(gBoundLines.aiLine[2], third));
    SetEditSection(2);
    // Three sections remain and the cursor is on the last. Deleting it would leave index 2 past
    // the end, so the cursor steps back to 1.
    EXPECT_EQ(DeleteLineSection(2, 1), 1);
    EXPECT_EQ(gEditorPlace.editSection, 1);
    EXPECT_EQ(gBoundLines.aiLineCount, 2);
    SetAiLineCount(0);
    EXPECT_EQ(DeleteLineSection(0, 1), 0) << "an empty line";
    EXPECT_EQ(gBoundLines.aiLineCount, 0);

    const int32_t pits = gBoundLines.pitLineCount;
    SetEditPitPoint(pits - 1);
    EXPECT_EQ(DeleteLineSection(pits - 1, kEditPitLine), pits - 2);
    EXPECT_EQ(gBoundLines.pitLineCount, pits - 1);
}

// A start-lane byte is the point's share of the way from the right point to the left one, scaled
// to 255. Halfway is 127.5, stored as 127. The over point is placed on the left point in each
// case, so its byte is 255 throughout.
TEST_F(Editor, StartLaneBytesMeasureFromTheRightPoint) {
    // A reference into the live table, so the checks below see what StoreStartLaneBytes writes.
    AiLinePoint& s = LinesToEdit().aiLine[3];
    const uint16_t acrossX = s.nAcrossX, acrossZ = s.nAcrossZ;
    struct Case {
        const char* what;
        int32_t bestAt[3];
        uint8_t best, reserved;
    };
    int32_t middle[3];
    for (int k = 0; k < 3; ++k)
        middle[k] = static_cast<int32_t>((int64_t{s.vLeftPoint[k]} + s.vRightPoint[k]) / 2);
    const Case kCases[] = {
        {"on the right point", {s.vRightPoint[0], s.vRightPoint[1], s.vRightPoint[2]}, 0, 0},
        {"on the left point", {s.vLeftPoint[0], s.vLeftPoint[1], s.vLeftPoint[2]}, 255, 0},
        {"halfway", {middle[0], middle[1], middle[2]}, 127, 0},
    };
    for (const Case& c : kCases) {
        SetEditStartLanePoints(3, c.bestAt, s.vLeftPoint);
        StoreStartLaneBytes(3);
        EXPECT_EQ(s.byStartBest, c.best) << c.what;
        EXPECT_EQ(s.byReserved1, c.reserved) << c.what;
        EXPECT_EQ(s.byStartOver, 255) << c.what;
        EXPECT_EQ(s.nAcrossX, acrossX) << c.what;
        EXPECT_EQ(s.nAcrossZ, acrossZ) << c.what;
    }
    // Ends within 0.01 of each other leave no lanes.
    s.vRightPoint[0] = s.vLeftPoint[0] + 400;
    s.vRightPoint[2] = s.vLeftPoint[2] + 400;
    // A nonzero value makes it visible that this byte is cleared along with the two lane bytes.
    s.byReserved2 = 9;
    StoreStartLaneBytes(3);
    EXPECT_EQ(s.byStartBest, 0);
    EXPECT_EQ(s.byStartOver, 0);
    EXPECT_EQ(s.byReserved2, 0);
    EXPECT_EQ(s.nAcrossZ, acrossZ);
}

TEST_F(Editor, RebuiltPointsKeepTheirMeasuredPlaceAcrossTheSection) {
    const AiLinePoint before = gBoundLines.aiLine[6];
    const int32_t shift[3] = {0x30000, 0, -0x20000};
    // Both ends move by the same amount, so the section's width and direction are unchanged and
    // the best and over points should follow by the same shift.
    for (int32_t* p : {LinesToEdit().aiLine[6].vLeftPoint, LinesToEdit().aiLine[6].vRightPoint})
        for (int k = 0; k < 3; ++k) p[k] += shift[k];
    RebuildSectionPoints(6, 1);
    // Steps over k = 1, because the height is taken afresh from the surface and is checked
    // separately below. The tolerance 0x100 is 256 / 65536, about 0.004 units.
    for (int k = 0; k < 3; k += 2) {
        // The distance kept is the 3D one, a little longer than the ground distance across.
        EXPECT_NEAR(gBoundLines.aiLine[6].vBestPoint[k], before.vBestPoint[k] + shift[k], 0x100) << k;
        EXPECT_NEAR(gBoundLines.aiLine[6].vOverPoint[k], before.vOverPoint[k] + shift[k], 0x100) << k;
    }
    EXPECT_EQ(gBoundLines.aiLine[6].vBestPoint[1], Height(gBoundLines.aiLine[6].vBestPoint));
}

TEST_F(Editor, TheEditedSectionIsMarkedByItsLines) {
    struct Case {
        const char* what;
        int32_t mode, section, pitPoint, kind;
        int32_t lines;
    };
    const Case kCases[] = {
        {"a section", EDIT_FINE, 5, 0, EDIT_BEST, 12},
        {"a start lane", EDIT_FINE, 5, 0, EDIT_START_BEST, 12},
        {"the pit line's first point", EDIT_PIT, 0, 0, EDIT_BEST, 8},
        {"a pit point in the middle", EDIT_PIT, 0, 1, EDIT_BEST, 11},
        {"a grid slot", EDIT_GRID, 0, 0, EDIT_BEST, 1},
    };
    for (const Case& c : kCases) {
        SetEditMode(c.mode);
        SetEditSection(c.section);
        SetEditPitPoint(c.pitPoint);
        SetEditPointKind(c.kind);
        ResetLineList3D();
        const int32_t count = c.mode == EDIT_PIT ? gBoundLines.pitLineCount : gBoundLines.aiLineCount;
        const int32_t at = c.mode == EDIT_PIT ? c.pitPoint : c.section;
        // Passes the next and previous indices, wrapping at both ends: section 5 gets 6 and 4,
        // while pit point 0 gets 1 and the last pit point.
        DrawEditedSection(at + 1 < count ? at + 1 : 0, at > 0 ? at - 1 : count - 1);
        EXPECT_EQ(gLineList.queued.count, c.lines) << c.what;
        if (c.mode == EDIT_GRID) {
            EXPECT_EQ(gLineList.queued.lines[0].byRed, 230) << c.what;
            EXPECT_EQ(gLineList.queued.lines[0].byBlue, 10) << c.what;
            EXPECT_EQ(gLineList.queued.lines[0].Start[0], gGridSlots.slots[0].x) << c.what;
        } else {
            const AiLinePoint& s =
                c.mode == EDIT_PIT ? gBoundLines.pitLine[c.pitPoint] : gBoundLines.aiLine[c.section];
            EXPECT_EQ(gLineList.queued.lines[0].byGreen, 30) << c.what << ": a red post first";
            EXPECT_EQ(gLineList.queued.lines[0].End[1], s.vLeftPoint[1] + 6 * FIXED_ONE) << c.what;
        }
    }
    ResetLineList3D();
}

TEST_F(Editor, TheDebugOverlayMarksTheFirstPlayersCar) {
    const int32_t car = gRace.playerCar[0];
    ASSERT_EQ(car, 0);
    gDriverRecord[car].NextLine = 7;
    ResetLineList3D();
    DrawAiDebugOverlay();
    ASSERT_GE(gLineList.queued.count, 13);
    // First the grey post at the next section's racing line, 10 units high.
    EXPECT_EQ(gLineList.queued.lines[0].byRed, 100);
    EXPECT_EQ(std::memcmp(gLineList.queued.lines[0].Start, gBoundLines.aiLine[7].vBestPoint, 12), 0);
    EXPECT_EQ(gLineList.queued.lines[0].End[1], gBoundLines.aiLine[7].vBestPoint[1] + 10 * FIXED_ONE);
    // The grey line from that point to the car closes the section's marks.
    EXPECT_EQ(std::memcmp(gLineList.queued.lines[4].End, gCarBody[car].vPosition, 12), 0);
    ResetLineList3D();
}

TEST_F(Editor, TheCameraStandsOffTheTargetOrAboveTheCursor) {
    SetEditPointKind(EDIT_OVER);
    SetEditSection(4);
    const int32_t* target = gBoundLines.aiLine[4].vOverPoint;
    // Each offset is added to both x and z of the target: 10 units, about 0.1 unit (0x1999 /
    // 65536) and -20 units for cameras 0, 1 and 2.
    const int32_t offsets[3] = {10 * FIXED_ONE, 0x1999, -20 * FIXED_ONE};
    for (int camera = 0; camera < 3; ++camera) {
        AimEditorCamera(camera, 4);
        int32_t eye[3] = {target[0] + offsets[camera], 0, target[2] + offsets[camera]};
        // The height is sampled under the eye, not under the target, and the zoom is added on top.
        // The camera matrix holds the position in elements 12 to 14, as floats in whole units.
        eye[1] = Height(eye) + gEditorPlace.editZoom;
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(gEditorPlace.editCamera->LocalMatrix[12 + k],
                            static_cast<float>(eye[k]) / 65536.0f)
                << camera;
    }

    SetEditMode(EDIT_ADD_MOVE);
    // The y of 12345 is a throwaway value: drawing the frame must replace it with the surface
    // height under the cursor.
    SetEditCursor(gBoundLines.aiLine[9].vBestPoint[0], 12345, gBoundLines.aiLine[9].vBestPoint[2]);
    ResetLineList3D();
    DrawTestBenchFrame();
    EXPECT_EQ(gEditorPlace.editCursor[1], Height(gEditorPlace.editCursor));
    EXPECT_FLOAT_EQ(gEditorPlace.editCamera->LocalMatrix[13],
                    static_cast<float>(gEditorPlace.editCursor[1] + gEditorPlace.editZoom) / 65536.0f);
    EXPECT_EQ(gLineList.queued.count, 12 + 4) << "the section and the cursor's cross, for the next frame";
    ResetLineList3D();
}

TEST_F(Editor, TheWrittenFilesBindAgainIdentically) {
    const int32_t n = gBoundLines.aiLineCount;
    ASSERT_EQ(WriteAiLineFile(), 1);
    EXPECT_EQ(gBoundLines.barrierCount, 0) << "the race's walls are left out with the file's";
    std::vector<AiLinePoint> line(gBoundLines.aiLine, gBoundLines.aiLine + n);
    std::vector<uint8_t> hold(gBoundLines.holdSpeed, gBoundLines.holdSpeed + n);
    const Bytes ai = ReadHost(TrackFile("AILINE.DAT"));
    // Each section takes 64 bytes plus one hold byte, and two 4-byte words complete the file: 100
    // sections would give 6508 bytes.
    ASSERT_EQ(ai.size(), 4 + 64 * static_cast<size_t>(n) + 4 + static_cast<size_t>(n));
    // Wiping the table first means the comparison after binding can succeed only on data read from
    // the file.
    std::memset(LinesToEdit().aiLine, 0, sizeof gBoundLines.aiLine);
    ASSERT_EQ(BindAiLineData(ai.data(), ai.size()), 1);
    ASSERT_EQ(gBoundLines.aiLineCount, n);
    EXPECT_EQ(std::memcmp(gBoundLines.aiLine, line.data(), line.size() * sizeof(AiLinePoint)), 0);
    EXPECT_EQ(std::memcmp(gBoundLines.holdSpeed, hold.data(), hold.size()), 0);
    EXPECT_EQ(gBoundLines.barrierCount, 0);

    const int32_t pits = gBoundLines.pitLineCount;
    std::vector<AiLinePoint> pit(gBoundLines.pitLine, gBoundLines.pitLine + pits);
    ASSERT_EQ(WritePitLineFile(), 1);
    const Bytes pitFile = ReadHost(TrackFile("PITLINE.DAT"));
    std::memset(LinesToEdit().pitLine, 0, sizeof gBoundLines.pitLine);
    ASSERT_EQ(BindPitLine(pitFile.data(), pitFile.size()), 1);
    ASSERT_EQ(gBoundLines.pitLineCount, pits);
    EXPECT_EQ(std::memcmp(gBoundLines.pitLine, pit.data(), pit.size() * sizeof(AiLinePoint)), 0);

    GridSlot slots[kGridSlots];
    std::memcpy(slots, gGridSlots.slots, sizeof slots);
    ASSERT_EQ(WriteGridFile(), 1);
    const Bytes grid = ReadHost(TrackFile("SGRID.DAT"));
    ASSERT_EQ(grid.size(), 640u);
    ClearGridSlots();
    ASSERT_EQ(BindGridSlots(grid.data(), grid.size()), 1);
    EXPECT_EQ(std::memcmp(gGridSlots.slots, slots, sizeof slots), 0);
}

TEST_F(Editor, AWriterThatCannotCreateItsFileWritesNothing) {
    // A file where the TRACKS folder should be.
    std::ofstream(root + "/install/TRACKS") << "not a folder";
    EXPECT_EQ(WriteAiLineFile(), 0);
    EXPECT_EQ(WritePitLineFile(), 0);
    EXPECT_EQ(WriteGridFile(), 0);
    // The failure is reported through the return value of 0 alone, with no message box.
    EXPECT_EQ(PlatformTestMessageBoxCount(), 0);
    EXPECT_FALSE(std::filesystem::is_directory(root + "/install/TRACKS"));
}

} // namespace
