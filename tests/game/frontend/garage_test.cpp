// The garage run on the sample disc: where each car stands and which pack shows it, the columns read
// while it scrolls both ways (by the pack reader's trace), the championship's end, locked special
// cars, the gearbox, where Return and Escape lead, two players in turn, and its pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine/core/packs.h"
#include "game/engine/display/surfaces.h"
#include "game/frontend/garage.h"
#include "game/frontend/nameentry.h"
#include "game/frontend/rewards.h"
#include "game/frontend/textfield.h"
#include "game/engine/core/testing.h"
#include "tests/game/frontend/screen_fixture.h"
#include "tools/makedisc/garagewriter.h"

namespace {

// One call of the pack trace hook. The name is copied into a string, so the record does not depend
// on how long the reader keeps its own text.
struct PackEvent {
    int32_t event;
    std::string name;
    uint32_t item;
};
// The hook is a plain function with no test object to write to, so the log is global. SetUp
// empties it, and ColumnReads empties it again whenever it is called.
std::vector<PackEvent> gPackEvents;
// A null name is logged as an empty one, because a std::string must not be built from a null
// pointer.
void RecordPack(int32_t event, const char* name, uint32_t item, uint32_t) {
    gPackEvents.push_back({event, name ? name : "", item});
}

// A column read from a pack: the pack's name, its item count and the item.
struct ColumnRead {
    std::string pack;
    uint32_t count, item;
};
// Pairs each read with the open before it in the log; on an open event the item field holds the
// pack's item count. The log is emptied at the end, so each call covers only what happened since
// the last one. A read with no open in the same batch comes back with an empty name and count 0,
// which fails the callers' checks.
std::vector<ColumnRead> ColumnReads() {
    std::vector<ColumnRead> reads;
    std::string pack;
    uint32_t count = 0;
    for (const PackEvent& e : gPackEvents) {
        if (e.event == PACK_TRACE_OPEN) pack = e.name, count = e.item;
        if (e.event == PACK_TRACE_READ) reads.push_back({pack, count, e.item});
    }
    gPackEvents.clear();
    return reads;
}

// The leftmost strip column in view when each car stands. Neighbours lie 7 or 6 columns apart, and
// nine columns show at once: car 1 shows 7 to 15.
constexpr int32_t kPositions[10] = {0, 7, 14, 20, 27, 33, 40, 46, 53, 59};

enum Unlock { NONE, CAR8, CAR9, BOTH, CHEAT };
// Writes all three flags on each call, so no state lingers from the round before. CHEAT leaves
// both unlock flags clear, which tests the cheat by itself.
void SetUnlock(GameInfo* info, int unlock) {
    info->bSpecialCar8Unlocked = unlock == CAR8 || unlock == BOTH;
    info->bSpecialCar9Unlocked = unlock == CAR9 || unlock == BOTH;
    info->abCheat[kCheatSpecialCars] = unlock == CHEAT;
}
// The pack the garage shows car c from, and its prefix.
int32_t ExpectedPack(int32_t car, int unlock) {
    // Car 7 is not a special car, yet its view of columns 46 to 54 overlaps car 8's, which starts
    // at 53. So from car 7 on the pack depends on what is unlocked.
    if (car < 7) return GARAGE_GAR1;
    if (unlock == BOTH || unlock == CHEAT) return GARAGE_GAR4;
    return unlock == CAR8 ? GARAGE_GAR2 : unlock == CAR9 ? GARAGE_GAR3 : GARAGE_GAR1;
}
// Indexed by the pack constant, so the order here must follow GARAGE_GAR1 to GARAGE_GAR4.
const char* const kPrefixes[4] = {"gar_", "gart_", "garf_", "garb_"};

class Garage : public ScreenMachine {
protected:
    void SetUp() override {
        ScreenMachine::SetUp();
        SetTransitionDirection(1);
        // Emptied after the base set-up and before the hook goes in, so the log starts with the
        // test's own reads.
        gPackEvents.clear();
        SetPackTraceHook(RecordPack);
    }
    void TearDown() override {
        SetPackTraceHook(nullptr);
        ScreenMachine::TearDown();
    }
    // Stores the car before the page is marked not ready, since the page takes its starting car
    // from the stored choice. The sounds of coming in are fetched and dropped, so a later Played()
    // reports only what the test caused.
    void Enter(int32_t car, int32_t player = 0) {
        SetCurrentPlayer(player);
        info->aCarChoice[player].nCar = car;
        screen = SCREEN_CAR_SELECT;
        SetMenuPageReady(0);
        UntilStanding();
        Played();
    }
    // One press of an arrow and the scroll it starts, to its end.
    void Scroll(int vk) {
        Hold({vk});
        Frame();
        Release();
        // The limit of 20 frames makes a scroll that does not end fail the test instead of hanging
        // it. The longest scroll is 7 columns. A refused press skips the loop and passes.
        for (int i = 0; i < 20 && IsGarageScrolling(); i++) Frame();
        // A failed assertion here leaves only Scroll, not the test that called it, and
        // scrollSounds then keeps its older value.
        ASSERT_FALSE(IsGarageScrolling());
        Frame(); // the standing page sees the key let go
        scrollSounds = Played();
    }
    std::multiset<int> scrollSounds;
};

} // namespace

TEST_F(Garage, PositionPackAndPrefixOfEveryCarAndUnlockState) {
    for (int unlock : {NONE, CAR8, CAR9, BOTH, CHEAT}) {
        SetUnlock(info, unlock);
        for (int32_t car = 0; car < 10; car++) {
            SCOPED_TRACE("unlock " + std::to_string(unlock) + " car " + std::to_string(car));
            EXPECT_EQ(CarPosition(car), kPositions[car]);
            EXPECT_EQ(ChooseGaragePack(car, info), ExpectedPack(car, unlock));
            gPackEvents.clear();
            Enter(car);
            EXPECT_EQ(GetGarageCar(), car);
            EXPECT_EQ(GetScrollPosition(), kPositions[car]);
            EXPECT_STREQ(GaragePrefix(), kPrefixes[ExpectedPack(car, unlock)]);
            const int32_t pack = ExpectedPack(car, unlock);
            const std::vector<ColumnRead> reads = ColumnReads();
            ASSERT_EQ(reads.size(), 9u);
            for (int i = 0; i < 9; i++) {
                EXPECT_EQ(reads[size_t(i)].pack, GaragePackName(pack));
                // GAR1 is numbered by strip column, while the other packs begin at column 46. Car
                // 8 at position 53 reads items 53 to 61 of GAR1, or 7 to 15 of another pack. A
                // column before 46 would wrap to a huge unsigned number and fail the count check
                // below.
                EXPECT_EQ(reads[size_t(i)].item,
                          uint32_t(kPositions[car] + i - (pack == GARAGE_GAR1 ? 0 : 46)));
                EXPECT_LT(reads[size_t(i)].item, reads[size_t(i)].count);
            }
        }
    }
}

TEST_F(Garage, EveryScrollStepBothWaysReadsAColumnInsideItsPack) {
    // CHEAT is left out because ExpectedPack gives it the same packs as BOTH.
    for (int unlock : {NONE, CAR8, CAR9, BOTH}) {
        SCOPED_TRACE("unlock " + std::to_string(unlock));
        SetUnlock(info, unlock);
        Enter(0);
        // Throws away the nine reads of the first full view, so that the batches below hold scroll
        // steps only.
        ColumnReads();
        for (int32_t car = 1; car <= 9; car++) {
            Scroll(VK_RIGHT);
            ASSERT_EQ(GetGarageCar(), car);
            EXPECT_EQ(GetScrollPosition(), kPositions[car]);
            const std::vector<ColumnRead> reads = ColumnReads();
            // Each step of one position brings in one new column, so the reads number the distance
            // between the two cars.
            ASSERT_EQ(int(reads.size()), kPositions[car] - kPositions[car - 1]);
            // The whole scroll reads from the pack of the car it is heading for. Going left from
            // car 7 to car 6 needs columns 45 down to 40, which only GAR1 holds.
            const int32_t pack = ExpectedPack(car, unlock);
            for (size_t i = 0; i < reads.size(); i++) {
                EXPECT_EQ(reads[i].pack, GaragePackName(pack));
                EXPECT_LT(reads[i].item, reads[i].count);
                // Going right, the new column is the one at the right edge, 8 past the new
                // position. From car 0 to car 1 that is 9 to 15; from car 6 to car 7 it is 49 to
                // 54, or items 3 to 8 of a pack that begins at 46.
                EXPECT_EQ(reads[i].item, uint32_t(kPositions[car - 1] + int(i) + 1 + 8 - (pack ? 46 : 0)));
            }
        }
        for (int32_t car = 8; car >= 0; car--) {
            Scroll(VK_LEFT);
            ASSERT_EQ(GetGarageCar(), car);
            EXPECT_EQ(GetScrollPosition(), kPositions[car]);
            const std::vector<ColumnRead> reads = ColumnReads();
            ASSERT_EQ(int(reads.size()), kPositions[car + 1] - kPositions[car]);
            const int32_t pack = ExpectedPack(car, unlock);
            for (size_t i = 0; i < reads.size(); i++) {
                EXPECT_EQ(reads[i].pack, GaragePackName(pack));
                EXPECT_LT(reads[i].item, reads[i].count);
                // Going left, the new column is the new position itself. From car 8 to car 7 that
                // is 52 down to 46, or items 6 down to 0 of a pack that begins at 46.
                EXPECT_EQ(reads[i].item, uint32_t(kPositions[car + 1] - int(i) - 1 - (pack ? 46 : 0)));
            }
        }
    }
}

TEST_F(Garage, AColumnOutsideItsPackIsAFatalFileError) {
    std::vector<BfpItem> items = GaragePackItems(2);
    // Car 8 needs items 7 to 15 of this pack, so with five left its first column is already out of
    // range.
    items.resize(5);
    Put("sample/install/FE/IMAGES/GAR2.BFP", BuildBfpPack(items));
    SetUnlock(info, CAR8);
    // The block runs in a child process. If Enter came back, the exit with code 0 would not match
    // the expected 1, and the test would fail.
    EXPECT_EXIT(
        {
            Enter(8);
            std::exit(0);
        },
        testing::ExitedWithCode(1), Literally("FE\\IMAGES\\GAR2.BFP has no garage column there"));
}

TEST_F(Garage, AChampionshipEndsAtCarSevenAndAStoredSpecialCarStartsAtZero) {
    info->nGameMode = CHAMPIONSHIP;
    // Both special cars are unlocked, so it is the championship that keeps them out and not a
    // lock.
    SetUnlock(info, BOTH);
    for (int32_t stored : {8, 9, 12, -3}) {
        Enter(stored);
        EXPECT_EQ(GetGarageCar(), 0) << stored;
        // Coming in corrects the stored choice too, before the player has chosen anything.
        EXPECT_EQ(info->aCarChoice[0].nCar, 0);
    }
    for (int32_t car = 1; car <= 7; car++) Scroll(VK_RIGHT);
    EXPECT_EQ(GetGarageCar(), 7);
    EXPECT_EQ(CanScrollRight(info), 0);
    // An eighth press at the last car allowed neither moves the strip nor makes a sound.
    Scroll(VK_RIGHT);
    EXPECT_EQ(GetGarageCar(), 7);
    EXPECT_TRUE(scrollSounds.empty());
    // The limit is worked out from the mode at the time of the call, so changing the mode lifts it
    // without entering the page again.
    info->nGameMode = SINGLE_RACE;
    EXPECT_EQ(CanScrollRight(info), 1);
}

TEST_F(Garage, ALockedSpecialCarShowsQuestionMarksAndCannotBeChosen) {
    SetUnlock(info, CAR9);
    Enter(8);
    char text[64];
    EXPECT_STREQ(LookUpCarName(8, IsSpecialCarUnlocked(8, info)), "???");
    DriveText(text, sizeof text, 8, info);
    EXPECT_STREQ(text, "???");
    ValvesText(text, sizeof text, 8, info);
    EXPECT_STREQ(text, "???");
    OutputText(text, sizeof text, 8, info);
    EXPECT_STREQ(text, "???");
    SpecialText(text, sizeof text, 8, info);
    EXPECT_STREQ(text, "???");
    EXPECT_EQ(IsCarSelectable(info), 0);
    Shot("garage_locked");
    EXPECT_EQ(Checksum(Back()), 2068872624u)
        << "looked at: car 8 hatched, ??? five times, the marker on the icon";
    EXPECT_EQ(Tap(VK_RETURN), SCREEN_CAR_SELECT);
    EXPECT_EQ(Played(), std::multiset<int>{FE_SOUND_CANNOT});
    Frame();

    // The unlocked one beside it tells its data.
    Scroll(VK_RIGHT);
    EXPECT_STREQ(LookUpCarName(9, IsSpecialCarUnlocked(9, info)), "DRANTOVISK");
    DriveText(text, sizeof text, 9, info);
    EXPECT_STREQ(text, "DRIVE: RWD");
    ValvesText(text, sizeof text, 9, info);
    EXPECT_STREQ(text, "VALVES: 20");
    OutputText(text, sizeof text, 9, info);
    EXPECT_STREQ(text, "N/A");
    SpecialText(text, sizeof text, 9, info);
    EXPECT_STREQ(text, "CHROME: EXCESSIVE");
    // The text functions go by the car passed in, so car 1 can be asked about while car 9 stands
    // in view.
    OutputText(text, sizeof text, 1, info);
    EXPECT_STREQ(text, "296 BHP, 8250 RPM");
    SpecialText(text, sizeof text, 1, info);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(IsCarSelectable(info), 1);
}

TEST_F(Garage, UpAndDownToggleTheGearboxAndNoneBecomesAutomatic) {
    info->aCarChoice[0].nGearbox = 0;
    Enter(2);
    EXPECT_EQ(info->aCarChoice[0].nGearbox, 2);
    Press(VK_UP);
    EXPECT_EQ(info->aCarChoice[0].nGearbox, 1);
    EXPECT_EQ(Played(), std::multiset<int>{FE_SOUND_UPDOWN});
    Press(VK_DOWN);
    EXPECT_EQ(info->aCarChoice[0].nGearbox, 2);
    // Two presses of the same key go from 2 to 1 and back to 2, so each arrow toggles and neither
    // stands for one fixed gearbox.
    Press(VK_UP);
    Press(VK_UP);
    EXPECT_EQ(info->aCarChoice[0].nGearbox, 2);
}

TEST_F(Garage, RoutingAfterReturnAndEscape) {
    struct Case {
        const char* what;
        int32_t mode, players, player, host, key, next, playerAfter;
    };
    const Case cases[] = {
        {"single race, one player", SINGLE_RACE, 1, 0, 0, VK_RETURN, SCREEN_TRACK_SELECT, 0},
        {"single race, next player's name", SINGLE_RACE, 2, 0, 0, VK_RETURN, SCREEN_NAME_ENTRY, 1},
        {"single race, last player", SINGLE_RACE, 2, 1, 0, VK_RETURN, SCREEN_TRACK_SELECT, 0},
        {"time trial", TIME_TRIAL, 1, 0, 0, VK_RETURN, SCREEN_TRACK_SELECT, 0},
        {"championship", CHAMPIONSHIP, 1, 0, 0, VK_RETURN, SCREEN_START_RACE, 0},
        {"link-up host", LINK_UP, 1, 0, 1, VK_RETURN, SCREEN_TRACK_SELECT, 0},
        {"link-up guest", LINK_UP, 1, 0, 0, VK_RETURN, SCREEN_WAITING_ROOM, 0},
        {"back, single race", SINGLE_RACE, 2, 1, 0, VK_ESCAPE, SCREEN_NAME_ENTRY, 1},
        {"back, link-up host", LINK_UP, 1, 0, 1, VK_ESCAPE, SCREEN_LINK_OPTIONS, 0},
        {"back, link-up guest", LINK_UP, 1, 0, 0, VK_ESCAPE, SCREEN_NAME_ENTRY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        info->nGameMode = c.mode;
        info->nLocalPlayers = c.players;
        info->bLinkHost = c.host;
        info->abCheat[5] = 1; // low gravity: a championship and a link-up game do not allow it
        info->aCarChoice[c.player].nCar = 0;
        // Static because a lambda without captures can still reach it; it is set back to 0 for
        // each case.
        static int32_t stored;
        stored = 0;
        SetStoreDifficultyCall([](GameInfo*) { ++stored; });
        Enter(1, c.player);
        // Taken out right after Enter, so the count covers entering the garage and not the key
        // pressed later.
        SetStoreDifficultyCall(nullptr);
        EXPECT_EQ(stored, c.mode == SINGLE_RACE && c.players == 1 ? 1 : 0) << "the difficulty stored";
        // Moves from the stored car 1 to car 2, so the stored choice tells the keys apart: Return
        // writes 2, Escape leaves 1.
        Scroll(VK_RIGHT);
        EXPECT_EQ(Tap(c.key), c.next);
        EXPECT_EQ(Played(), std::multiset<int>{FE_SOUND_FORWBACK});
        EXPECT_EQ(GetCurrentPlayer(), c.playerAfter);
        if (c.key == VK_RETURN) {
            EXPECT_EQ(GetTransitionDirection(), 1);
            EXPECT_EQ(info->aCarChoice[c.player].nCar, 2);
            EXPECT_EQ(info->abCheat[5], c.mode == CHAMPIONSHIP || c.mode == LINK_UP ? 0 : 1);
        } else {
            EXPECT_EQ(GetTransitionDirection(), -1);
            EXPECT_EQ(info->aCarChoice[c.player].nCar, 1) << "nothing chosen";
        }
    }
}

TEST_F(Garage, TwoPlayersNameAndChooseInTurn) {
    info->nGameMode = SINGLE_RACE;
    info->nLocalPlayers = 2;
    SetCurrentPlayer(0);
    screen = SCREEN_NAME_ENTRY;
    SetMenuPageReady(0);
    UntilStanding();
    Type("ANN");
    Press(VK_RETURN);
    ASSERT_EQ(screen, SCREEN_CAR_SELECT);
    UntilStanding();
    // Only the first player moves, to car 1. The second takes the garage as it opens, so his 0 at
    // the end shows that the two choices are kept apart.
    Scroll(VK_RIGHT);
    Tap(VK_RETURN);
    ASSERT_EQ(screen, SCREEN_NAME_ENTRY);
    UntilStanding();
    Type("BOB");
    Press(VK_RETURN);
    ASSERT_EQ(screen, SCREEN_CAR_SELECT);
    UntilStanding();
    Frame(); // the standing page sees nothing held
    Tap(VK_RETURN);
    EXPECT_EQ(screen, SCREEN_TRACK_SELECT);
    // Repeats in a row are folded into one, while a later return to a page still counts, so name
    // entry and garage each appear twice.
    std::vector<int32_t> visited;
    for (int32_t s : path)
        if (visited.empty() || visited.back() != s) visited.push_back(s);
    EXPECT_EQ(visited, (std::vector<int32_t>{SCREEN_NAME_ENTRY, SCREEN_CAR_SELECT, SCREEN_NAME_ENTRY,
                                             SCREEN_CAR_SELECT, SCREEN_TRACK_SELECT}));
    EXPECT_STREQ(info->aszPlayerName[0], "ANN");
    EXPECT_STREQ(info->aszPlayerName[1], "BOB");
    EXPECT_EQ(info->aCarChoice[0].nCar, 1);
    EXPECT_EQ(info->aCarChoice[1].nCar, 0) << "player 2 chose the car stored for him";
    EXPECT_EQ(GetCurrentPlayer(), 0);
}

TEST_F(Garage, TheStandingGarageAndAFrameInMidScroll) {
    Enter(0);
    Shot("garage_standing");
    EXPECT_EQ(Checksum(Back()), 4144605018u)
        << "looked at: columns 0-8, car 0, its data, AUTO, no left arrow";
    Hold({VK_RIGHT});
    Frame();
    Release();
    // The frame that sees the key and these four leave the strip at 4, inside the 7 columns
    // between car 0 and car 1.
    for (int i = 0; i < 4; i++) Frame();
    ASSERT_TRUE(IsGarageScrolling());
    EXPECT_EQ(GetScrollPosition(), 4);
    Shot("garage_midscroll");
    EXPECT_EQ(Checksum(Back()), 1980135426u) << "looked at: columns 4-12, car 0 leaving, car 1 coming in";
}

TEST_F(Garage, ASurfaceThatCannotBeMadeLeavesTheStripUnbuilt) {
    // The garage gives up its own surfaces first, so that the filler can use up those records as
    // well.
    ReleaseGarageSurfaces();
    std::vector<SurfaceRecord*> filler;
    while (SurfaceRecord* s = CreateSurfaceRecord(1, 1, 8, 2)) filler.push_back(s);
    // With none, one or two records free the strip cannot be built, so it needs at least three.
    // Creation must then report 0 and read no column.
    for (int free = 0; free < 3; free++) {
        for (int i = 0; i < free; i++) ReleaseSurface(filler.back()), filler.pop_back();
        gPackEvents.clear();
        EXPECT_EQ(CreateGarageSurfaces(), 0) << free;
        EXPECT_TRUE(ColumnReads().empty()) << free;
        // Hands back whatever the failed attempt did get, so that the refill below leaves the
        // table full again for the next round.
        ReleaseGarageSurfaces();
        for (int i = 0; i < free; i++) filler.push_back(CreateSurfaceRecord(1, 1, 8, 2));
    }
    for (SurfaceRecord* s : filler) ReleaseSurface(s);
    EXPECT_EQ(CreateGarageSurfaces(), 1);
}
