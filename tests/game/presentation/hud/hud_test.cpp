// The HUD's values, split texts and drawing, through the sprites it draws from its sheets (traced
// before they are queued or blitted) on a 640x480 screen unless a case sets another resolution.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/display.h"
#include "game/presentation/hud/hud.h"
#include "game/race/car/carload.h"
#include "game/race/car/ghost.h"
#include "game/race/session/racecontrol.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "game/race/track/ailine.h"
#include "game/presentation/hud/testing.h"
#include "game/race/track/testing.h"
#include "tests/game/fixtures/temp_disc.h"
#include "tools/makedisc/bfpwriter.h"

namespace {

// One traced sprite: which sheet it came from, its rectangle in that sheet, where it lands on the
// screen and its layer. The tests identify a sprite by sheet and source rectangle, since the pack
// holds no real pictures to compare.
struct Drawn {
    int sheet;
    Rect16 source, screen;
    int layer;
};
// Sprites in draw order, so index 0 is the first one drawn. It is a global because the trace hook
// is a plain function with no context argument. It keeps growing until a test clears it, so a test
// clears it before each drawing it wants to count alone.
std::vector<Drawn> gDrawn;

void Trace(int32_t sheet, const Rect16& source, const Rect16& screen, int32_t layer) {
    gDrawn.push_back({sheet, source, screen, layer});
}

bool Same(const Rect16& a, const Rect16& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Fixture that builds a HUD pack on a temporary disc, starts the HUD from it without opening a
// display, and routes its sprites into gDrawn.
class Hud : public TempDisc {
protected:
    // The disc comes first because Init writes the pack under its root, and the game info defaults
    // come before the fields set on top of them. Driver records, finish places, ghost splits and
    // special pairs are globals, so they are reset here or one test's values would leak into the
    // next.
    void SetUp() override {
        TempDisc::SetUp();
        SetDefaultGameInfo(gpGameInfo);
        gpGameInfo->nGameMode = 0;
        gpGameInfo->ChampInfo.nRound = RACE_1;
        gpGameInfo->ChampInfo.nState = RACE_ON;
        gpGameInfo->bGhost = 0;
        std::memset(gDriverRecord, 0, sizeof gDriverRecord);
        ClearPlayerFinishPlaces();
        // A lap line crossed by player 0 writes the ghost's splits, so an earlier test may have
        // left times here.
        const int32_t none[kGhostSplits] = {};
        SetGhostSplits(none);
        SetSpecialCarPairs(kNoSpecialPair, kNoSpecialPair);
        Init(1);
        SetHudSpriteTrace(Trace);
        gDrawn.clear();
    }
    // The hook is removed so that later drawing no longer reaches Trace, and the display size goes
    // back to zero because no display was ever opened.
    void TearDown() override {
        SetHudSpriteTrace(nullptr);
        gpDisplayState->nWidth = gpDisplayState->nHeight = 0;
        TempDisc::TearDown();
    }
    // The HUD of players at a resolution, from a pack whose items are not pictures.
    void Init(int32_t players, int32_t split = 0, int32_t res = 2) {
        gpGameInfo->nLocalPlayers = players;
        gpGameInfo->nSplitLayout = split;
        std::vector<BfpItem> items;
        // Each item is a single byte holding its own index, with names running HUD0, HUD1 and so
        // on. The HUD only needs the items to exist, as drawing is observed through the trace.
        for (int i = 0; i < kHudSheetItems; i++) items.push_back({"HUD" + std::to_string(i), {uint8_t(i)}});
        ASSERT_EQ(WriteBfpPack(root, "cd/DATA/HUD.BFP", items), 1);
        // No display is open: its size as the HUD reads it.
        gpDisplayState->nWidth = res == 0 ? 320 : res == 1 ? 512 : 640;
        // Every resolution is 4:3, so widths 320, 512 and 640 give heights 240, 384 and 480.
        gpDisplayState->nHeight = gpDisplayState->nWidth * 3 / 4;
        void* pack = OpenPack("DATA\\HUD.BFP", PATH_CD, 0);
        ASSERT_NE(pack, nullptr);
        // The 5 is the race's lap count, which the tests read back as lapTotal. The pack stays
        // open and in memory until this call has returned.
        InitRaceHud(5, nullptr);
        ClosePack();
        FreeMemory(pack);
        // Confirms that the HUD worked out the resolution index from the display size. A failed
        // ASSERT in this helper leaves only the helper, so the calling test carries on.
        ASSERT_EQ(gHud.race.res, res);
    }
    // Counts sprites by sheet and source rectangle wherever they landed. A panel drawn once per
    // player therefore counts once per view.
    static int Count(int sheet, const Rect16& source) {
        int n = 0;
        for (const Drawn& d : gDrawn) n += d.sheet == sheet && Same(d.source, source);
        return n;
    }
    static const Drawn* Find(int sheet, const Rect16& source) {
        for (const Drawn& d : gDrawn)
            if (d.sheet == sheet && Same(d.source, source)) return &d;
        return nullptr;
    }
    // Expected source rectangle of a small glyph: the glyph sets x and width, the row sets y.
    // Glyphs 0 to 9 are the digits, 10 is ':', 11 is '-' and 12 is '+'.
    static Rect16 Small(int res, int glyph, int row) {
        const SmallDigitTable& g = kSmallDigits[res];
        return {g.anX[glyph], g.anRowY[row], g.anWidth[glyph], g.nHeight};
    }
    // Sets a car's lap clock in minutes, seconds and hundredths. The split code turns these into
    // one count of hundredths, so 1, 10, 0 becomes 7000.
    static void SetLapTime(int car, int m, int s, int h) {
        gDriverRecord[car].Time[0] = int16_t(m);
        gDriverRecord[car].Time[1] = int16_t(s);
        gDriverRecord[car].Time[2] = int16_t(h);
    }
};

// The first segment lights at 2800 and the samples fit one more for each further 500: 8299 is 5499
// above the start, giving 10 full steps plus the first, so 11, and 8300 completes the twelfth.
TEST(HudTables, RevSegmentsAndShownSpeed) {
    EXPECT_EQ(RevSegmentsLit(2799), 0);
    EXPECT_EQ(RevSegmentsLit(2800), 1);
    EXPECT_EQ(RevSegmentsLit(3300), 2);
    EXPECT_EQ(RevSegmentsLit(8299), 11);
    EXPECT_EQ(RevSegmentsLit(8300), 12);
    EXPECT_EQ(HudSpeedShown(3, 0), 0) << "3 x 100 / 161 is 1, below 2";
    // 4 x 100 / 161 is 2.48, cut to 2. With a second argument of 1 the speed is not converted, and
    // 2 still shows as 0 while 3 is the first speed shown.
    EXPECT_EQ(HudSpeedShown(4, 0), 2);
    EXPECT_EQ(HudSpeedShown(2, 1), 0);
    EXPECT_EQ(HudSpeedShown(3, 1), 3);
    EXPECT_EQ(HudSpeedShown(260, 0), 161);
}

TEST_F(Hud, InitResetsTheValuesAndTakesTheLapCount) {
    EXPECT_EQ(gHud.race.lapTotal, 5);
    EXPECT_EQ(gHud.shown.values[HUD_BEST_CAR][0], -1);
    // The second index is the player. Slot 3 is reset too, although this HUD was started for one
    // player.
    EXPECT_EQ(gHud.shown.values[HUD_RPM][3], 2000);
    EXPECT_STREQ(gHud.shown.splitTime[2].szGap, "------");
    EXPECT_EQ(gHud.shown.splitTime[0].nCarAhead, -1);
    SetHudValue(HUD_LAP_TOTAL, 9, 3);
    EXPECT_EQ(gHud.race.lapTotal, 9) << "one value for every player";
    // Players run from 0 to 3, so 4 is refused, and so is value number 8 on the next line.
    SetHudValue(HUD_SPEED, 77, 4);
    SetHudValue(8, 77, 0);
    EXPECT_EQ(gHud.shown.values[HUD_SPEED][3], 0) << "out of range: nothing";
}

// A scripted sequence of splits: the first lap sets the references, later laps compare with them,
// the lap line replaces them only when faster and hands player 0's to the ghost lap.
TEST_F(Hud, SplitTextsAgainstTheReferences) {
    SetHudValue(HUD_LAP, 1, 0);
    SetLapTime(0, 0, 30, 50);
    // The arguments are car, player, gap to the car ahead, the car ahead, and split index, where 0
    // is the lap line. The gap is in thousandths, so 1234 reads 1.23, while lap times count in
    // hundredths: 30.50 becomes 3050. With no reference yet, lap 1 shows the plain time without a
    // sign.
    SetSplitTimeTexts(0, 0, 1234, 3, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "00:30.50");
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 3050);
    EXPECT_STREQ(gHud.shown.splitTime[0].szGap, "+00:01.23");
    EXPECT_EQ(gHud.shown.splitTime[0].nCarAhead, 3);
    EXPECT_EQ(gHud.shown.splitTime[0].bMessageOn, 1);
    SetLapTime(0, 1, 10, 0);
    SetSplitTimeTexts(0, 0, 0, -1, 0);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[0], 7000);
    EXPECT_STREQ(gHud.shown.splitTime[0].szGap, "+00:01.23") << "no car ahead leaves the gap text";
    EXPECT_EQ(gGhost.stored.ghostSplits[0], 7000) << "the lap line hands the references to the ghost lap";
    EXPECT_EQ(gGhost.stored.ghostSplits[1], 3050);

    SetHudValue(HUD_LAP, 2, 0);
    SetLapTime(0, 0, 31, 0);
    // 3100 against the reference 3050 is 50 hundredths slower. The reference stays at 3050 because
    // a split time is only a candidate until the lap line decides.
    SetSplitTimeTexts(0, 0, 0, -1, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "+00:00.50") << "slower";
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 3050);
    SetLapTime(0, 1, 12, 0);
    SetSplitTimeTexts(0, 0, 0, -1, 0);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "+00:02.00");
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[0], 7000) << "a slower lap keeps the references";
    EXPECT_EQ(gGhost.stored.ghostSplits[0], 7000);

    SetHudValue(HUD_LAP, 3, 0);
    SetLapTime(0, 0, 29, 0);
    // 2900 is 150 under the reference 3050. It is held as a candidate and becomes the reference
    // only when the lap line below also proves faster.
    SetSplitTimeTexts(0, 0, 0, -1, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "-00:01.50");
    SetLapTime(0, 0, 59, 75);
    // 59.75 s is 5975, which is 1025 under 7000, so the text reads -00:10.25 and the whole set of
    // candidates is taken over, the earlier 2900 included.
    SetSplitTimeTexts(0, 0, 0, -1, 0);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "-00:10.25");
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[0], 5975)
        << "faster at the line: the candidates become references";
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 2900);
    EXPECT_EQ(gGhost.stored.ghostSplits[0], 5975);
    EXPECT_EQ(gGhost.stored.ghostSplits[1], 2900);

    // The order follows the split index: the lap line first, then splits 1 and 2. Restoring copies
    // the ghost's set back over player 0's references.
    const int32_t references[kGhostSplits] = {4000, 1000, 2000};
    SetGhostSplits(references);
    RestoreHudGhostSplits();
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[0], 4000);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 1000);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[2], 2000);
}

TEST_F(Hud, ATimeTrialWithTheGhostComparesFromTheFirstLap) {
    gpGameInfo->nGameMode = TIME_TRIAL;
    gpGameInfo->bGhost = 1;
    // Only split 1 gets a new reference; the other two entries keep what the ghost already holds.
    const int32_t references[kGhostSplits] = {gGhost.stored.ghostSplits[0], 3000,
                                              gGhost.stored.ghostSplits[2]};
    SetGhostSplits(references);
    RestoreHudGhostSplits();
    SetHudValue(HUD_LAP, 1, 0);
    SetLapTime(0, 0, 30, 50);
    // In the first lap of an ordinary race this would print a plain 00:30.50. Here the ghost
    // supplies a reference, so 3050 minus 3000 gives a signed difference at once.
    SetSplitTimeTexts(0, 0, 0, -1, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "+00:00.50");
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 3000);
}

// Once a lap beats the file's, the next laps' splits are measured against that lap, the ghost now
// raced, and not against the file's: the lap line's restore hands back the new references.
TEST_F(Hud, ALapThatBeatsTheFilesBecomesTheSplitsReference) {
    gpGameInfo->nGameMode = TIME_TRIAL;
    gpGameInfo->bGhost = 1;
    const int32_t file[3] = {7000, 3000, 5000};
    SetGhostSplits(file);
    RestoreHudGhostSplits();
    SetHudValue(HUD_LAP, 2, 0);
    SetLapTime(0, 0, 29, 0);
    // The lap runs 2900, 4800 and 6500 against 3000, 5000 and 7000. It is ahead at every split,
    // but the references change only at the line.
    SetSplitTimeTexts(0, 0, 0, -1, 1);
    SetLapTime(0, 0, 48, 0);
    SetSplitTimeTexts(0, 0, 0, -1, 2);
    SetLapTime(0, 1, 5, 0);
    SetSplitTimeTexts(0, 0, 0, -1, 0);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "-00:05.00");
    // This restore must come after the lap line's call, which has already handed the new set to
    // the ghost. If it had not, the restore would bring back 7000, 3000 and 5000.
    RestoreHudGhostSplits(); // as the lap's completion does
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[0], 6500);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[1], 2900);
    EXPECT_EQ(gHud.shown.splitTime[0].anReference[2], 4800);
    SetHudValue(HUD_LAP, 3, 0);
    SetLapTime(0, 0, 29, 50);
    // 2950 is 50 slower than the new reference 2900. Against the file's 3000 it would have read
    // -00:00.50, so the sign tells which reference was used.
    SetSplitTimeTexts(0, 0, 0, -1, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "+00:00.50") << "against the lap that beat the file's";
}

// Mends: a gap from race control out of range and calls with indexes outside the tables.
TEST_F(Hud, GapsAreClampedAndBadCallsChangeNothing) {
    SetHudValue(HUD_LAP, 1, 0);
    // A negative gap is shown as zero instead of taking a minus sign.
    SetSplitTimeTexts(0, 0, -5000, 2, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szGap, "+00:00.00");
    // Two billion thousandths is far beyond what the two minute digits can hold, so the text stops
    // at its largest value.
    SetSplitTimeTexts(0, 0, 2000000000, 2, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szGap, "+99:59.99");
    // 30000 minutes still fits the 16-bit time field, and the split text is clamped to the same
    // limit as the gap.
    SetLapTime(0, 30000, 0, 0);
    SetSplitTimeTexts(0, 0, 0, -1, 1);
    EXPECT_STREQ(gHud.shown.splitTime[0].szSplit, "99:59.99");
    // The copy is compared byte for byte after the bad calls, which cover a car, a player and a
    // split index outside their ranges. They pass a gap of 100, which would replace the clamped
    // gap text if any call got through.
    const SplitTimeState before = gHud.shown.splitTime[0];
    SetSplitTimeTexts(16, 0, 100, 1, 1);
    SetSplitTimeTexts(-1, 0, 100, 1, 1);
    SetSplitTimeTexts(0, 4, 100, 1, 1);
    SetSplitTimeTexts(0, -1, 100, 1, 1);
    SetSplitTimeTexts(0, 0, 100, 1, 3);
    EXPECT_EQ(std::memcmp(&before, &gHud.shown.splitTime[0], sizeof before), 0);
}

// The split text blinks 6 frames of 16 for its first 48 frames, then shows steadily until the
// message goes off after age 200; the gap text beside the badge shows for the whole life.
TEST_F(Hud, TheSplitMessageOverFrames) {
    SetHudValue(HUD_LAP, 1, 0);
    SetLapTime(0, 0, 1, 0);
    // Car 6 belongs to team 3, as two neighbouring car numbers share a team: 6 / 2 is 3. That is
    // why badge row 3 is looked for below.
    SetSplitTimeTexts(0, 0, 1000, 6, 1);
    const Rect16 split = gHud.race.rects[HUD_ROW_SPLIT_PANEL];
    const Rect16 badge = gHud.race.rects[kHudBadgeRows[3]];
    std::string shown;
    int badges = 0;
    // Each pass draws first and ages afterwards, so frame n shows the message at age n. Ages 0 to
    // 200 make 201 visible frames, and the remaining passes check that it stays off.
    for (int frame = 0; frame < 210; frame++) {
        gDrawn.clear();
        DrawHud();
        // Counts the sprites on the split text's row, starting at its left edge, so anything
        // further left on that row is ignored.
        const int textGlyphs = [&] {
            int n = 0;
            for (const Drawn& d : gDrawn)
                n += d.screen.y == gHud.race.layout[0].SplitText.y &&
                     d.screen.x >= gHud.race.layout[0].SplitText.x;
            return n;
        }();
        // 64 frames cover three blink cycles of 10 dark and 6 lit frames, then 16 steady ones.
        if (frame < 64) shown += textGlyphs ? '#' : '.';
        if (frame == 100) {
            EXPECT_GT(textGlyphs, 0);
        }
        // The panel behind the text does not blink; it is drawn once in each frame up to and
        // including age 200.
        EXPECT_EQ(Count(0, split), frame <= 200 ? 1 : 0) << frame;
        badges += Count(0, badge);
        AgeHudMessages();
    }
    EXPECT_EQ(shown, "..........######..........######..........######################");
    EXPECT_EQ(badges, 201) << "the badge of car 6's team (badge 3) and its gap, steadily";
    EXPECT_EQ(gHud.shown.splitTime[0].bMessageOn, 0);

    // Nothing ages once the player has finished (the race frame does not call it while paused).
    SetSplitTimeTexts(0, 0, 1000, 6, 1);
    // Once car 0 has a finishing place, the ageing call must leave the new message at age 0;
    // otherwise it would move to 1.
    PlaceCarAtFinish(0, -1, 2, 0);
    AgeHudMessages();
    EXPECT_EQ(gHud.shown.splitTime[0].nMessageAge, 0);
}

// Digits against the glyph rectangles: right alignment, 2 pixels after each small glyph, the second
// sheet for aligned small digits on 640, 'R' drawn with the '+' glyph.
TEST_F(Hud, SmallDigits) {
    // With a last argument of 0 the text starts at x and runs right. '1' is 19 wide and ':' is 7,
    // so the glyphs begin at 100, 121 and 130.
    DrawHudSmallDigits(100, 50, "1:R", 0);
    ASSERT_EQ(gDrawn.size(), 3u);
    EXPECT_TRUE(Same(gDrawn[0].source, Small(2, 1, SMALL_ROW_NORMAL)));
    EXPECT_TRUE(Same(gDrawn[1].source, Small(2, 10, SMALL_ROW_NORMAL)));
    EXPECT_TRUE(Same(gDrawn[2].source, Small(2, 12, SMALL_ROW_NORMAL))) << "'R' as '+'";
    EXPECT_EQ(gDrawn[1].screen.x, 100 + 19 + 2);
    EXPECT_EQ(gDrawn[2].screen.x, 100 + 19 + 2 + 7 + 2);
    EXPECT_EQ(gDrawn[0].sheet, 0);
    EXPECT_EQ(gDrawn[0].layer, 2);

    gDrawn.clear();
    DrawHudSmallDigits(100, 50, "12", 1);
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0].sheet, 1) << "640: aligned digits from the second sheet";
    EXPECT_TRUE(Same(gDrawn[0].source, Small(2, 1, SMALL_ROW_ALIGNED)));
    // Aligned text ends at x, with the 2 pixels after the last glyph included: two glyphs of 19 +
    // 2 put the first at 58.
    EXPECT_EQ(gDrawn[0].screen.x, 100 - 2 * (19 + 2));

    gDrawn.clear();
    // A leading '-' selects the minus row for the whole text, so the '0' after it comes from that
    // row too. The 'x' stops the drawing before the 9 is reached.
    DrawHudSmallDigits(0, 0, "-0x9", 0);
    ASSERT_EQ(gDrawn.size(), 2u) << "an unknown character ends the text";
    EXPECT_TRUE(Same(gDrawn[0].source, Small(2, 11, SMALL_ROW_MINUS)));
    EXPECT_TRUE(Same(gDrawn[1].source, Small(2, 0, SMALL_ROW_MINUS)));

    // Restarts the HUD at 512 to show that the second sheet is used for aligned small digits only
    // on 640.
    Init(1, 0, 1);
    gDrawn.clear();
    DrawHudSmallDigits(60, 0, "7", 1);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(gDrawn[0].sheet, 0) << "512: from the main sheet";
    EXPECT_TRUE(Same(gDrawn[0].source, Small(1, 7, SMALL_ROW_ALIGNED)));
    EXPECT_EQ(gDrawn[0].screen.x, 60 - 17);
}

TEST_F(Hud, LargeDigits) {
    // Large glyphs are set without a gap: '1' is 36 wide and '0' is 62, so right-aligned at 200
    // they begin at 102 and 138. The '-' takes no width either.
    DrawHudLargeDigits(200, 10, "1-0", 1);
    ASSERT_EQ(gDrawn.size(), 2u) << "'-' is passed over";
    const LargeDigitTable& g = kLargeDigits[2];
    EXPECT_EQ(gDrawn[0].screen.x, 200 - 36 - 62);
    EXPECT_EQ(gDrawn[0].sheet, 1);
    EXPECT_EQ(gDrawn[0].source.y, g.anY[1] + 106) << "the normal set";
    EXPECT_EQ(gDrawn[1].screen.x, 200 - 62);
    gDrawn.clear();
    // The letters have glyphs of their own on the second sheet, at fixed rectangles.
    DrawHudLargeDigits(0, 0, "RN", 4);
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_TRUE(Same(gDrawn[0].source, Rect16{122, 70, 65, 35}));
    EXPECT_EQ(gDrawn[0].sheet, 1);
    gDrawn.clear();
    DrawHudLargeDigits(0, 0, "3", 2);
    EXPECT_EQ(gDrawn[0].sheet, 0) << "the listed glyphs of the main sheet";
    EXPECT_TRUE(Same(gDrawn[0].source, Rect16{99, 0, 62, 35}));

    Init(1, 0, 0);
    gDrawn.clear();
    // On 320 both sets lie on the main sheet and differ only in their row: the '0' is taken from y
    // 152 for one mode and y 189 for the other.
    DrawHudLargeDigits(0, 0, "0", 8);
    DrawHudLargeDigits(0, 0, "0", 5);
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0].sheet, 0);
    EXPECT_EQ(gDrawn[0].source.y, 18 + 134) << "320: the normal set";
    EXPECT_EQ(gDrawn[1].sheet, 0);
    EXPECT_EQ(gDrawn[1].source.y, 18 + 171) << "320: the second set";
}

// Where the elements are drawn: the other players at the first's positions plus their view's
// origin; the lap number in small digits in the compact layouts.
TEST_F(Hud, PlayersElementsAndTheCompactLapNumber) {
    struct Case {
        int players, split, res;
        int compact;
    };
    // Of these cases only two at 640 use the full layout: one player, and two players one above
    // the other (split 1). Side by side, with more players, or at 320, the layout is compact.
    const Case kCases[] = {{1, 0, 2, 0}, {1, 0, 0, 1}, {2, 0, 2, 1},
                           {2, 1, 2, 0}, {3, 0, 2, 1}, {4, 0, 1, 1}};
    for (const Case& c : kCases) {
        Init(c.players, c.split, c.res);
        EXPECT_EQ(gHud.race.compact, c.compact) << c.players;
        for (int p = 0; p < c.players; p++) {
            // Lap 2 gives a digit whose glyph can be searched for, and 8300 lights all twelve rev
            // segments, so the last one, index 11, must appear wherever a rev counter is drawn.
            SetHudValue(HUD_LAP, 2, p);
            SetHudValue(HUD_RPM, 8300, p);
        }
        gDrawn.clear();
        DrawHud();
        const Rect16 lap = gHud.race.rects[c.players > 2 ? HUD_ROW_LAP_PANEL_SMALL : HUD_ROW_LAP_PANEL];
        // The lap panels are collected in draw order, which is player order, so at[p] belongs to
        // player p.
        std::vector<HudPoint> at;
        for (const Drawn& d : gDrawn)
            if (Same(d.source, lap)) at.push_back({d.screen.x, d.screen.y});
        ASSERT_EQ(int(at.size()), c.players);
        const HudPoint first = kHudLayouts[HudLayoutClassOf(c.players, c.split)][c.res].LapPanel;
        const int w = gpDisplayState->nWidth, h = gpDisplayState->nHeight;
        EXPECT_EQ(at[0].x, first.x);
        EXPECT_EQ(at[0].y, first.y);
        // With three players the lower view is centred: at 640x480 its offset is (160, 240).
        if (c.players == 3) {
            EXPECT_EQ(at[2].x, first.x + w / 4) << "the third player at +(W/4, H/2)";
            EXPECT_EQ(at[2].y, first.y + h / 2);
        }
        if (c.players == 2 && c.split == 1) {
            EXPECT_EQ(at[1].y, first.y + h / 2);
        }
        if (c.players == 2 && c.split == 0) {
            EXPECT_EQ(at[1].x, first.x + w / 2);
        }
        // The lap number "2": small aligned digits (second sheet) or large listed ones (main sheet).
        const Rect16 smallTwo = Small(c.res, 2, SMALL_ROW_ALIGNED);
        const LargeDigitTable& large = kLargeDigits[c.res];
        const Rect16 largeTwo = {large.anX[2], large.anY[2], large.anWidth[2], large.nHeight};
        // Exactly one of the two counts is non-zero in each case. The small digit is on the second
        // sheet only at 640, while the large one is on the main sheet at every resolution.
        EXPECT_EQ(Count(c.res == 2 ? 1 : 0, smallTwo), c.compact ? c.players : 0) << c.players;
        EXPECT_EQ(Count(0, largeTwo), c.compact ? 0 : c.players) << c.players;
        const int segments = Count(0, kRevSegmentTable[c.res].aSource[11]);
        EXPECT_EQ(segments, c.players <= 2 ? c.players : 0) << "the rev counter up to two players";
    }
}

// One player's texts: "--:--.--" without a best lap or for a car outside the table; in qualifying
// the lap total reads 3 and there is no position panel.
TEST_F(Hud, TimesTotalsAndPosition) {
    // Car 40 has no driver record, so its time must print as dashes and not read past the table.
    SetHudValue(HUD_TIME_CAR, 40, 0);
    SetHudValue(HUD_BEST_CAR, -1, 0);
    DrawHud();
    const Rect16 dash = Small(2, 11, SMALL_ROW_MINUS);
    int dashes = 0;
    for (const Drawn& d : gDrawn)
        dashes += Same(d.source, dash) && d.screen.y == gHud.race.layout[0].CurrentLap.y;
    // "--:--.--" holds six '-' glyphs; the separators are different glyphs and are not counted.
    EXPECT_EQ(dashes, 6) << "current lap of car 40";
    dashes = 0;
    for (const Drawn& d : gDrawn)
        dashes += Same(d.source, dash) && d.screen.y == gHud.race.layout[0].BestLap.y;
    EXPECT_EQ(dashes, 6) << "no best lap";
    EXPECT_EQ(Count(0, gHud.race.rects[HUD_ROW_POSITION_PANEL]), 1);
    // The total is left-aligned, so its first digit sits exactly at the layout point and can be
    // found by position alone.
    const Drawn* total = nullptr;
    for (const Drawn& d : gDrawn)
        if (d.screen.x == gHud.race.layout[0].LapTotal.x && d.screen.y == gHud.race.layout[0].LapTotal.y)
            total = &d;
    ASSERT_NE(total, nullptr);
    EXPECT_TRUE(Same(total->source, Small(2, 5, SMALL_ROW_NORMAL))) << "the race's 5 laps";

    gpGameInfo->ChampInfo.nRound = QUAL_1;
    gDrawn.clear();
    DrawHud();
    EXPECT_EQ(Count(0, gHud.race.rects[HUD_ROW_POSITION_PANEL]), 0);
    // The pointer must be reset, because clearing gDrawn ended the life of the sprite it referred
    // to and a stale value would hide a missing total.
    total = nullptr;
    for (const Drawn& d : gDrawn)
        if (d.screen.x == gHud.race.layout[0].LapTotal.x && d.screen.y == gHud.race.layout[0].LapTotal.y)
            total = &d;
    ASSERT_NE(total, nullptr);
    EXPECT_TRUE(Same(total->source, Small(2, 3, SMALL_ROW_NORMAL)));

    // The round goes back to a race, so the missing position panel and lap total below can only
    // come from the time trial mode.
    gpGameInfo->ChampInfo.nRound = RACE_1;
    gpGameInfo->nGameMode = TIME_TRIAL;
    gDrawn.clear();
    DrawHud();
    EXPECT_EQ(Count(0, gHud.race.rects[HUD_ROW_POSITION_PANEL]), 0);
    for (const Drawn& d : gDrawn)
        EXPECT_FALSE(d.screen.x == gHud.race.layout[0].LapTotal.x &&
                     d.screen.y == gHud.race.layout[0].LapTotal.y);

    // A finished player's HUD is off.
    gDrawn.clear();
    SetPlayerHudActive(0, 0);
    DrawHud();
    EXPECT_TRUE(gDrawn.empty());
}

TEST_F(Hud, BadgesEightAndNineOnlyWithASpecialCar) {
    // In mode 1 the position is a fraction of the screen in 1/65536ths: 0x8000 is one half, so the
    // badge is centred on x 320 of 640.
    DrawTeamBadge(4, 1, 0x8000, 0x8000);
    ASSERT_EQ(gDrawn.size(), 1u);
    const Rect16 four = gHud.race.rects[kHudBadgeRows[4]];
    EXPECT_TRUE(Same(gDrawn[0].source, four));
    EXPECT_EQ(gDrawn[0].screen.x, 320 - four.width / 2) << "centred";
    SetSpecialCarPairs(8, 2); // the make-8 car's pair is team 4
    // The pairs are given as car numbers, two to a team: car 8 makes team 4 use badge 8, and car 2
    // makes team 1 use badge 9.
    gDrawn.clear();
    DrawTeamBadge(4, 1, 0x8000, 0x8000);
    DrawTeamBadge(1, 1, 0x8000, 0x8000);
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_TRUE(Same(gDrawn[0].source, gHud.race.rects[kHudBadgeRows[8]]));
    EXPECT_TRUE(Same(gDrawn[1].source, gHud.race.rects[kHudBadgeRows[9]]));
    // Mode 0: the car ahead's team at the badge point, raised by (height - 12) / 2.
    SetSplitCarAhead(0, 7);
    gDrawn.clear();
    // Team and position arguments are ignored in this mode. Car 7 is the car ahead, and 7 / 2
    // gives team 3.
    DrawTeamBadge(0, 0, 0, 0);
    ASSERT_GE(gDrawn.size(), 1u);
    const Rect16 three = gHud.race.rects[kHudBadgeRows[3]];
    EXPECT_TRUE(Same(gDrawn[0].source, three));
    EXPECT_EQ(gDrawn[0].screen.y, 452 - (three.height - 12) / 2);
    EXPECT_EQ(gDrawn[1].screen.x, 16 + three.width + 4) << "the gap text after it";
}

// The lap strip: on the divider side by side, across the middle otherwise, 0.01 behind the line.
TEST_F(Hud, LapStripPoints) {
    // A lap length of 1000 makes distances easy to read as fractions: 500 is half a lap, and
    // points come back in 1/65536ths of the screen.
    SetLapLength(1000);
    gDriverRecord[1].DistRoundTrack = 500;
    int32_t x, y;
    Init(2, 0);
    GetLapStripPoint(1, &x, &y);
    // 0x7D70 is 0.49 of the width, just left of the divider, and the y value 0x8000 is the half
    // lap driven.
    EXPECT_EQ(x, 0x7D70);
    EXPECT_EQ(y, 0x8000);
    // 990 would be 0.99 of the strip, but the position stops at 0.94, which is 0xF0A3.
    gDriverRecord[1].DistRoundTrack = 990;
    GetLapStripPoint(1, &x, &y);
    EXPECT_EQ(y, 0xF0A3) << "at most 0.94";
    // A car that has gone back over the line is held at 0.01, 0x28F, whatever its distance says.
    gDriverRecord[1].bBackOverLine = 1;
    GetLapStripPoint(1, &x, &y);
    EXPECT_EQ(y, 0x28F);
    // With three players the strip lies across the screen, so the lap fraction moves to x and y
    // becomes the fixed coordinate.
    Init(3, 0);
    gpGameInfo->nResolution = 2;
    GetLapStripPoint(1, &x, &y);
    EXPECT_EQ(x, 0x28F);
    EXPECT_EQ(y, 0x770A);
    gDriverRecord[1].bBackOverLine = 0;
    // The fixed y depends on the resolution setting: 0x770A, about 0.465, at 2 and 0x7AE1, about
    // 0.48, at 0. With the flag cleared, distance 250 gives a quarter, 0x4000.
    gpGameInfo->nResolution = 0;
    gDriverRecord[1].DistRoundTrack = 250;
    GetLapStripPoint(1, &x, &y);
    EXPECT_EQ(x, 0x4000);
    EXPECT_EQ(y, 0x7AE1);
}

} // namespace
