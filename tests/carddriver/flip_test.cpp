// Flips, status callbacks, locks and the beam on the chip model's virtual clock.
#include "carddriver/chipowner.h"
#include "carddriver/flip.h"
#include "driverfixture.h"

namespace {

constexpr DWORD kStartLine = 20, kLines = 525, kHz = 60;

struct FlipTest : FreshCard {
    SharedDriverData* sd = nullptr;
    HalSurface* front = nullptr;
    HalSurface* back = nullptr;
    void Start(int bpp = 16) {
        if (sd) StopCard();
        sd = StartCard(640, 480, bpp);
        ChipModelSetBeam(kStartLine, kLines, kHz);
        const DWORD bytes = DWORD(bpp / 8);
        front = HalCallerCardSurface(0, 640, 480, bpp, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP);
        back = HalCallerCardSurface(640 * 480 * bytes, 640, 480, bpp, DDSCAPS_FLIP);
    }
    void SetUp() override {
        FreshCard::SetUp();
        Start();
    }
    void TearDown() override {
        ChipModelStopBeam(kBeamRunning);
        StopCard();
    }
    // Moves the clock on to raw line counter value `line` of the next frame.
    static void ToLine(DWORD line) {
        const uint64_t perLine = uint64_t(kHz) * kLines;
        const uint64_t now = DdkClockTicks();
        const uint64_t frame = now * kHz / kPerformanceFrequency;
        const uint64_t target = ((frame + 1) * kLines + line) * kPerformanceFrequency;
        DdkClockAdvance((target + perLine - 1) / perLine - now);
    }
    // To line `line` of the current frame when it is still ahead, else of the next.
    static void AheadTo(DWORD line) {
        const uint64_t perLine = uint64_t(kHz) * kLines;
        const uint64_t now = DdkClockTicks();
        const uint64_t current = now * perLine / kPerformanceFrequency;
        const uint64_t target = (current / kLines * kLines + line) * kPerformanceFrequency;
        const uint64_t at = (target + perLine - 1) / perLine;
        if (at > now)
            DdkClockAdvance(at - now);
        else
            ToLine(line);
    }
    HRESULT FlipStatus(DWORD flags = 2) {
        HRESULT rval;
        EXPECT_EQ(CallGetFlipStatus(front, flags, &rval), 1);
        return rval;
    }
    void Calibrate() { EXPECT_EQ(CheckFlipPending(0), DD_OK); }
};

TEST_F(FlipTest, ScreenBaseFromTheDepthAndTheUnit) {
    for (int bpp : {8, 16, 32})
        for (DWORD unit : {1u, 2u}) {
            Start(bpp);
            sd->dwScreenBaseUnit = unit;
            const DWORD offset = back->gbl.fpVidMem - sd->dwFrameBufferBase;
            HRESULT rval;
            ASSERT_EQ(CallFlip(front, back, &rval), 1);
            ASSERT_EQ(rval, DD_OK);
            const DWORD base = offset / DWORD(bpp / 8) / (unit * (32 / DWORD(bpp)));
            EXPECT_EQ(ChipModelScreenBase(), base) << bpp << " " << unit;
            EXPECT_EQ(base * 4 * unit, offset) << bpp << " " << unit;
            EXPECT_EQ(front->gbl.fpVidMem - sd->dwFrameBufferBase, offset); // DirectDraw swapped them
            EXPECT_EQ(ChipModelDisplayedBase(), 0u);                        // until the next blank
            ToLine(1);
            EXPECT_EQ(ChipModelDisplayedBase(), base);
        }
}

TEST_F(FlipTest, DepthsAndUnitsWithoutAScreenBaseAreRefused) {
    struct Case {
        WORD bpp;
        DWORD unit;
    };
    for (const Case& c : {Case{4, 1}, Case{40, 1}, Case{0, 1}, Case{16, 0}}) {
        Start();
        sd->wDisplayBpp = c.bpp;
        sd->dwScreenBaseUnit = c.unit;
        ClearTargetMoved();
        HRESULT rval;
        EXPECT_EQ(CallFlip(front, back, &rval), 1);
        EXPECT_EQ(rval, DDERR_UNSUPPORTED) << c.bpp << " " << c.unit;
        EXPECT_EQ(ChipModelScreenBase(), 0u);
        EXPECT_FALSE(gbFlipPending);
        EXPECT_FALSE(gbTargetMoved);
    }
}

TEST_F(FlipTest, FlipInTheDisplayAreaIsDoneOnceTheBeamIsAboveItsLine) {
    Calibrate();
    ToLine(kStartLine + 300);
    HRESULT rval;
    ASSERT_EQ(CallFlip(front, back, &rval), 1);
    EXPECT_TRUE(gbFlipPending);
    EXPECT_GE(gdwFlipLine, 300u);
    EXPECT_LE(gdwFlipLine, 302u);
    EXPECT_EQ(gdwFlipSurface, back->gbl.fpVidMem); // the surface that was shown, now a back buffer
    EXPECT_EQ(FlipStatus(), DDERR_WASSTILLDRAWING);
    AheadTo(kStartLine + 450);
    EXPECT_EQ(FlipStatus(), DDERR_WASSTILLDRAWING);
    ToLine(5); // the blank: the line says nothing
    EXPECT_EQ(FlipStatus(), DDERR_WASSTILLDRAWING);
    AheadTo(kStartLine + 100); // below the flip's line, well within one period
    EXPECT_EQ(FlipStatus(), DD_OK);
    EXPECT_FALSE(gbFlipPending);
}

TEST_F(FlipTest, FlipInTheBlankIsDoneOnlyByTime) {
    Calibrate();
    ASSERT_GT(gdwFramePeriod, 19800u);
    ToLine(3);
    HRESULT rval;
    ASSERT_EQ(CallFlip(front, back, &rval), 1);
    EXPECT_EQ(gdwFlipLine, 0u);
    AheadTo(kStartLine + 1); // the first display line: no line is above 0
    EXPECT_EQ(FlipStatus(), DDERR_WASSTILLDRAWING);
    const DWORD spent = DWORD(DdkClockTicks()) - gliFlipTime.u.LowPart;
    DdkClockAdvance(gdwFramePeriod - spent - 64);
    EXPECT_EQ(FlipStatus(), DDERR_WASSTILLDRAWING);
    DdkClockAdvance(64);
    EXPECT_EQ(FlipStatus(), DD_OK);
    // A flip refused for a pending one is retried by DirectDraw until it is taken.
    ASSERT_EQ(CallFlip(front, back, &rval), 1);
    ASSERT_EQ(CallFlip(front, back, &rval), 1);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_GT(HalCallerRetries(), 0);
}

TEST_F(FlipTest, CalibrationAcrossAWrapOfTheLowCounterBits) {
    DdkClockAdvance((uint64_t(1) << 32) - 100000 - DdkClockTicks());
    DdkClearCounterReadings();
    const size_t priorities = DdkPriorityLog().size();
    Calibrate();
    ASSERT_EQ(DdkCounterReadings().size(), 2u); // t1 and t2
    const uint64_t t1 = DdkCounterReadings()[0], t2 = DdkCounterReadings()[1];
    EXPECT_LT(t1, uint64_t(1) << 32);
    EXPECT_GE(t2, uint64_t(1) << 32);
    EXPECT_EQ(gdwFramePeriod, (DWORD(t2) - DWORD(t1) + 10) / 20);
    EXPECT_NEAR(double(gdwFramePeriod), double(kPerformanceFrequency) / kHz, 2);
    EXPECT_EQ(sd->bRecalibrate, 0u);
    ASSERT_EQ(DdkPriorityLog().size(), priorities + 2);
    EXPECT_EQ(DdkPriorityLog()[priorities], REALTIME_PRIORITY_CLASS);
    EXPECT_EQ(DdkPriorityLog()[priorities + 1], NORMAL_PRIORITY_CLASS);
    // Calibration clears the flip state; a new DriverInit asks for it again.
    DisplayDriverSetMode(640, 480, 16);
    EXPECT_EQ(sd->bRecalibrate, 1u);
}

TEST_F(FlipTest, AStoppedBeamEndsInTheFallbackPeriod) {
    ChipModelStopBeam(kStartLine + 100);
    DdkClearDebugText();
    Calibrate();
    EXPECT_EQ(gdwFramePeriod, kFallbackFramePeriod);
    EXPECT_NE(DdkDebugText().find("frame period"), std::string::npos);
    HRESULT rval;
    DWORD inBlank;
    for (DWORD flags : {DDWAITVB_BLOCKBEGIN, DDWAITVB_BLOCKEND}) {
        EXPECT_EQ(CallWaitForVerticalBlank(flags, &inBlank, &rval), 1);
        EXPECT_EQ(rval, DD_OK);
    }
    // A flip on a stopped beam is still found done, by the fallback period.
    ASSERT_EQ(CallFlip(front, back, &rval), 1);
    DdkClockAdvance(kFallbackFramePeriod + 1);
    EXPECT_EQ(FlipStatus(), DD_OK);
}

TEST_F(FlipTest, StatusCallbacksAndLocksNeverWait) {
    Calibrate();
    ToLine(kStartLine + 200);
    HRESULT rval;
    ASSERT_EQ(CallFlip(front, back, &rval), 1);
    // back now holds the memory that was shown when the flip was made.
    struct Case {
        const char* name;
        bool flipped; // the surface the pending flip concerns
        DWORD flags;
        DWORD free;
        HRESULT rval;
    };
    const Case cases[] = {
        {"can blit, flipped", true, DDGBS_CANBLT, 64, DDERR_WASSTILLDRAWING},
        {"can blit, other, full FIFO", false, DDGBS_CANBLT, 4, DD_OK},
        {"blit done, flipped", true, DDGBS_ISBLTDONE, 64, DD_OK},
        {"blit done, full FIFO", false, DDGBS_ISBLTDONE, 15, DDERR_WASSTILLDRAWING},
        {"blit done, 16 free", false, DDGBS_ISBLTDONE, 16, DD_OK},
    };
    for (const Case& c : cases) {
        ChipModelScriptFree({c.free});
        EXPECT_EQ(CallGetBltStatus(c.flipped ? back : front, c.flags, &rval), 1);
        EXPECT_EQ(rval, c.rval) << c.name;
    }
    EXPECT_EQ(FlipStatus(DDGFS_CANFLIP), DDERR_WASSTILLDRAWING);

    rval = 0x1234;
    EXPECT_EQ(CallLock(front, &rval), 0); // another surface: the flip does not hold it
    EXPECT_EQ(rval, 0x1234);
    ChipModelScriptFree({15});
    EXPECT_EQ(CallLock(front, &rval), 1); // but a nearly full FIFO does
    EXPECT_EQ(rval, DDERR_WASSTILLDRAWING);
    rval = 0x1234;
    EXPECT_EQ(CallLock(back, &rval), 1);
    EXPECT_EQ(rval, DDERR_WASSTILLDRAWING);

    // The flip done, a full FIFO still holds CANFLIP but not a plain status.
    AheadTo(kStartLine + 50);
    ChipModelScriptFree({8, 8});
    EXPECT_EQ(FlipStatus(DDGFS_CANFLIP), DDERR_WASSTILLDRAWING);
    ChipModelScriptFree({8});
    EXPECT_EQ(FlipStatus(DDGFS_ISFLIPDONE), DD_OK);
}

TEST_F(FlipTest, LockSyncsTheChipWhileAnotherOwnerHasIt) {
    Calibrate();
    for (DWORD owner : {DWORD(OWNER_DISPLAY), DWORD(OWNER_DDRAW2D), DWORD(OWNER_D3D)}) {
        SwitchChipOwner(owner);
        ChipModelClearTrace();
        HRESULT rval = 0x1234;
        EXPECT_EQ(CallLock(front, &rval), 0) << owner;
        EXPECT_EQ(rval, 0x1234) << owner;
        int syncs = 0;
        for (const ChipWrite& w : ChipModelTrace()) syncs += w.tag == kTagSync;
        EXPECT_EQ(syncs, owner == OWNER_DISPLAY ? 0 : 1) << owner;
    }
}

TEST_F(FlipTest, VerticalBlankWaitsAndTheScanLine) {
    Calibrate();
    HRESULT rval;
    DWORD inBlank, line;
    ToLine(kStartLine + 120);
    EXPECT_EQ(CallWaitForVerticalBlank(DDWAITVB_I_TESTVB, &inBlank, &rval), 1);
    EXPECT_EQ(inBlank, 0u);
    EXPECT_EQ(CallGetScanLine(&line, &rval), 1);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_GE(line, 120u);
    EXPECT_LE(line, 121u);

    EXPECT_EQ(CallWaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, &inBlank, &rval), 1);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_EQ(CallWaitForVerticalBlank(DDWAITVB_I_TESTVB, &inBlank, &rval), 1);
    EXPECT_EQ(inBlank, 1u);
    EXPECT_EQ(CallGetScanLine(&line, &rval), 1);
    EXPECT_EQ(rval, DDERR_VERTICALBLANKINPROGRESS);
    EXPECT_EQ(line, 0xFFFFFFFFu); // not written

    // BLOCKEND returns in the display area and ends a pending flip.
    ToLine(kStartLine + 300);
    ASSERT_EQ(CallFlip(front, back, &rval), 1);
    EXPECT_TRUE(gbFlipPending);
    EXPECT_EQ(CallWaitForVerticalBlank(DDWAITVB_BLOCKEND, &inBlank, &rval), 1);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_FALSE(gbFlipPending);
    EXPECT_EQ(CallGetScanLine(&line, &rval), 1);
    EXPECT_EQ(rval, DD_OK);
    EXPECT_LE(line, 1u);

    EXPECT_EQ(CallWaitForVerticalBlank(0x2, &inBlank, &rval), 0);
}

} // namespace
