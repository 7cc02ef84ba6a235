#include "driverfixture.h"
#include "carddriver/chipfifo.h"
#include "carddriver/chipowner.h"
#include "carddriver/contexts.h"

#include <vector>

namespace {

std::vector<WORD> TagsOf(const std::vector<ChipWrite>& trace) {
    std::vector<WORD> tags;
    for (const ChipWrite& w : trace) tags.push_back(w.tag);
    return tags;
}

// A context's window alone, as ContextCreate sets it up.
RenderContext WindowOnly() {
    RenderContext ctx{};
    DWORD base = ChipModelBase();
    ctx.aFifoWindows[0] = {0, base + 0x600, base + 0x790};
    ctx.pFifoNext = base + 0x600;
    return ctx;
}

} // namespace

// Tag lists from the table of headers in use.
TEST_F(CardTest, EachGroupHeaderDecodesToExactlyItsTags) {
    const std::vector<WORD> expected[12] = {
        {0, 1, 2, 3, 4, 5, 6, 7},
        {2, 3, 10},
        {0, 1, 4, 5, 6, 7},
        {64, 65, 66, 67, 68, 69, 70, 71},
        {113, 114, 115, 116, 117, 118},
        {113, 114, 115, 116, 117, 118, 119, 120, 121},
        {212, 213, 214},
        {240, 241, 242, 243, 244, 245, 246, 247, 248},
        {240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251},
        {240, 242, 243, 245, 246, 248},
        {310, 311, 312, 313, 314, 315},
        {310, 311, 314, 315},
    };
    ChipModelSetPrimitiveHook(nullptr);
    for (int i = 0; i < 12; i++) {
        RenderContext ctx = WindowOnly();
        ChipModelClearTrace();
        WaitFifoSpace(&ctx, DWORD(expected[i].size() + 1));
        FifoWord(ctx.pFifoNext, kGroupHeaders[i]);
        for (size_t v = 0; v < expected[i].size(); v++) FifoWord(ctx.pFifoNext, 0x100 + DWORD(v));
        EXPECT_EQ(TagsOf(ChipModelTrace()), expected[i]) << std::hex << kGroupHeaders[i];
        EXPECT_EQ(ChipModelPacketOpen(), 0);
    }
    EXPECT_EQ(ChipModelOverflows(), 0);
    EXPECT_EQ(ChipModelApertureFaults(), 0);
}

TEST_F(CardTest, ReservationRestartsWhenThePacketWouldReachTheEnd) {
    RenderContext ctx = WindowOnly();
    DWORD start = ctx.aFifoWindows[0].dwStart, end = ctx.aFifoWindows[0].dwEnd;
    struct Case {
        DWORD at, bytes, after;
    } cases[] = {
        {end - 40, 40, start},    // would end exactly at the end
        {end - 40, 36, end - 40}, // fits with a word to spare
        {end - 8, 240, start},    // a triangle's worst case
        {start, 400, start},      // the whole window
        {start + 156, 240, start + 156},
        {start - 4, 8, start}, // below the window: the registers before the aperture
        {0, 8, start},
    };
    for (const Case& c : cases) {
        ctx.pFifoNext = c.at;
        ReserveFifoWindow(&ctx, c.bytes);
        EXPECT_EQ(ctx.pFifoNext, c.after) << c.at - start << " + " << c.bytes;
    }
    // Packets written after each reservation never leave the aperture.
    ChipModelClearTrace();
    ctx.pFifoNext = start;
    for (int packet = 0; packet < 50; packet++) {
        ReserveFifoWindow(&ctx, 36);
        WaitFifoSpace(&ctx, 9);
        FifoWord(ctx.pFifoNext, kHeaderEdges);
        for (int v = 0; v < 8; v++) FifoWord(ctx.pFifoNext, DWORD(v));
    }
    EXPECT_EQ(ChipModelTrace().size(), 400u);
    EXPECT_EQ(ChipModelApertureFaults(), 0);
}

TEST_F(CardTest, WaitFifoSpaceReadsUntilEnoughIsFree) {
    RenderContext ctx = WindowOnly();
    struct Case {
        std::vector<DWORD> script;
        DWORD n;
        int reads;
    } cases[] = {
        {{0, 3, 5, 9}, 5, 3}, {{9}, 9, 1}, {{8, 8, 8, 10}, 9, 4}, {{}, 13, 1}, // the whole FIFO is free
    };
    for (const Case& c : cases) {
        ChipModelScriptFree(c.script);
        int before = ChipModelFreeReads();
        WaitFifoSpace(&ctx, c.n);
        EXPECT_EQ(ChipModelFreeReads() - before, c.reads);
    }
    ctx.bNoFifoWait = 1;
    int before = ChipModelFreeReads();
    WaitFifoSpace(&ctx, 5);
    EXPECT_EQ(ChipModelFreeReads(), before);
}

TEST_F(CardTest, WaitOnAChipThatNeverMakesRoomEnds) {
    ChipModelReset(0);
    EXPECT_EQ(WaitChipFifo(1), 0);
    EXPECT_EQ(WaitOutputWords(1), 0);
    SyncChip(); // gives up rather than hanging
}

TEST_F(CardTest, SyncChipDropsUnrelatedWordsAndRestoresTheFilter) {
    WaitChipFifo(1);
    WriteCoreRegister(kTagOutputFilter, 0x1234);
    ChipModelScriptFree({1}); // SyncChip waits past it
    for (DWORD junk : {391u, 7u, 0x392u}) ChipModelPushOutput(junk);
    ChipModelClearTrace();
    SyncChip();
    const auto& t = ChipModelTrace();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].tag, 384);
    EXPECT_EQ(t[0].value, 0x400u);
    EXPECT_EQ(t[1].tag, 392);
    EXPECT_EQ(t[2].tag, 384);
    EXPECT_EQ(t[2].value, 0x1234u);
    for (const ChipWrite& w : t) EXPECT_EQ(w.direct, 1);
    EXPECT_EQ(ChipModelOutputWords(), 0u);
    EXPECT_EQ(ChipModelOverflows(), 0);
}

TEST_F(CardTest, VisibilityReadBackThroughTheOutputFifo) {
    for (int passed : {0, 1}) {
        RenderContext ctx = WindowOnly();
        ChipModelPushOutput(392); // a stale echo is read past
        WaitFifoSpace(&ctx, 2);
        FifoPair(ctx.pFifoNext, 388, 0); // visibility set-up starts a fresh count
        if (passed) ChipModelNotePixelPassed();
        WaitFifoSpace(&ctx, 4);
        FifoPair(ctx.pFifoNext, 384, 0x3C00);
        FifoPair(ctx.pFifoNext, 391, 0);
        EXPECT_EQ(ReadVisibilityResult(), DWORD(passed));
        EXPECT_EQ(ChipModelOutputWords(), 0u);
    }
}

TEST_F(CardTest, ClaimingTheCurrentOwnerWritesNothing) {
    ChipModelClearTrace();
    EXPECT_EQ(SwitchChipOwner(OWNER_DISPLAY), 0);
    EXPECT_TRUE(ChipModelTrace().empty());
}

// Direct3D -> display -> Direct3D and Direct3D -> 2D -> Direct3D: every register of the owner that
// comes back is as it left it.
TEST_F(CardTest, OwnerRoundTripsRestoreEveryRegister) {
    Create(Target(), nullptr, 1);
    const WORD* groups[2];
    int counts[2] = {DisplayGroupTags(0, &groups[0]), DisplayGroupTags(1, &groups[1])};
    std::vector<DWORD> before;
    for (int g = 0; g < 2; g++)
        for (int i = 0; i < counts[g]; i++) before.push_back(ChipModelRegister(groups[g][i]));

    DisplayDriverDraw(0x5000);
    EXPECT_EQ(sd->dwChipOwner, 0u);
    EXPECT_EQ(ChipModelRegister(338), 0x5000u);
    EXPECT_EQ(SwitchChipOwner(OWNER_DDRAW2D), 1);
    WriteCoreRegister(338, 0xBEEF); // 2D drawing changes group A only
    EXPECT_EQ(SwitchChipOwner(OWNER_D3D), 1);
    std::vector<DWORD> after;
    for (int g = 0; g < 2; g++)
        for (int i = 0; i < counts[g]; i++) after.push_back(ChipModelRegister(groups[g][i]));
    EXPECT_EQ(after, before);

    // The display driver's own values come back when it claims the chip again.
    DisplayDriverClaimChip();
    EXPECT_EQ(ChipModelRegister(338), 0x5000u);
    EXPECT_EQ(ChipModelRegister(groups[1][0]), 0x5000u + 34);
    EXPECT_EQ(ChipModelOverflows(), 0);
}

TEST_F(CardTest, SwitchFromDirect3DTo2DKeepsGroupBInDirect3DsArea) {
    Create(Target(), nullptr, 1);
    ChipModelClearTrace();
    EXPECT_EQ(SwitchChipOwner(OWNER_DDRAW2D), 1);
    EXPECT_EQ(SaveAreaWord(sd, 106), 0x3u); // Direct3D: A and B saved
    EXPECT_EQ(SaveAreaWord(sd, 70), 0x0u);  // 2D had nothing saved to restore
    EXPECT_TRUE(ChipModelTrace().empty());  // so nothing was written
    EXPECT_EQ(SwitchChipOwner(OWNER_D3D), 1);
    EXPECT_EQ(SaveAreaWord(sd, 106), 0x0u);
    EXPECT_EQ(SaveAreaWord(sd, 70), 0x1u);         // 2D's group A waits for 2D
    EXPECT_EQ(ChipModelTrace().size(), 34u + 33u); // Direct3D's A and B written back
}

// The 16-bit driver may leave a group marked saved in its own area: that group is not read again,
// its values stay, and the next group still lands after it.
TEST_F(CardTest, GroupAlreadySavedIsSkippedAndTheNextLandsAfterIt) {
    SetSaveAreaWord(sd, 0, 0x1); // the display driver's group A marked saved
    for (int i = 0; i < 34; i++) SetSaveAreaWord(sd, 1 + i, 0xA000 + DWORD(i));
    const WORD* groupB;
    int countB = DisplayGroupTags(1, &groupB);
    for (int i = 0; i < countB; i++) {
        WaitChipFifo(1);
        WriteCoreRegister(groupB[i], 0xB000 + DWORD(i));
    }
    EXPECT_EQ(SwitchChipOwner(OWNER_DDRAW2D), 1);
    EXPECT_EQ(SaveAreaWord(sd, 0), 0x3u);
    for (int i = 0; i < 34; i++) EXPECT_EQ(SaveAreaWord(sd, 1 + i), 0xA000 + DWORD(i)) << i;
    for (int i = 0; i < countB; i++) EXPECT_EQ(SaveAreaWord(sd, 35 + i), 0xB000 + DWORD(i)) << groupB[i];
}

TEST_F(CardTest, TwoDRoundTripThroughTheDisplayDriver) {
    const WORD* groupA;
    int count = DisplayGroupTags(0, &groupA);
    EXPECT_EQ(SwitchChipOwner(OWNER_DDRAW2D), 1);
    for (int i = 0; i < count; i++) {
        WaitChipFifo(1);
        WriteCoreRegister(groupA[i], 0x2D00 + DWORD(i));
    }
    DisplayDriverDraw(0x7000);
    EXPECT_EQ(ChipModelRegister(groupA[0]), 0x7000u);
    EXPECT_EQ(SwitchChipOwner(OWNER_DDRAW2D), 1);
    for (int i = 0; i < count; i++) EXPECT_EQ(ChipModelRegister(groupA[i]), 0x2D00 + DWORD(i)) << groupA[i];
    EXPECT_EQ(ChipModelOverflows(), 0);
}
