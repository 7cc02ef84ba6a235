// The end-of-round dialog in a headless championship meeting: its states under scripted keys over
// save slots the test keeps (built as saves.dat lays them out), the held-key guards, the slot list's
// lines from hostile slots, and its layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/presentation/dialogs/racedialogs.h"
#include "game/presentation/hud/racetext.h"
#include "game/race/session/frontendhooks.h"
#include "game/race/session/raceload.h"
#include "game/race/state/racestate.h"
#include "platform/win32/clock.h"
#include "platform/win32/run.h"
#include "tests/fixtures/input_script.h"
#include "tests/game/race/fixtures/frame_shots.h"
#include "tests/game/race/fixtures/race_harness.h"
#include "tools/makedisc/savewriter.h"

namespace {

// Five slots of kind 0 the test's front-end table answers with.
struct FakeSlots {
    std::vector<uint8_t> bytes[kDialogSlots];
    int used[kDialogSlots] = {};
    int loads = 0;
    std::vector<int32_t> saves; // the slots saved into
};
FakeSlots gSlots;
RaceFrontEndHooks gFrontEnd;

class RaceDialog : public RaceHarness {
protected:
    void SetUp() override {
        RaceHarness::SetUp();
        savedInfo = *gpGameInfo;
        script.path = std::string(BREVANOX_BUILD_DIR) + "/racedialogs-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        gSlots = FakeSlots{};
        for (int32_t n = 0; n < kDialogSlots; ++n) gSlots.bytes[n] = EncodeSaveSlot(EmptySaveSlot());
        UseSlot(0, SampleSaveSlot(0, 0));
        UseSlot(2, SampleSaveSlot(0, 2));
        savedFrontEnd = &FrontEnd();
        gFrontEnd = FrontEnd();
        gFrontEnd.LoadSaveSlots = [] { gSlots.loads++; };
        gFrontEnd.GetSaveSlot = [](int32_t n, int32_t kind) -> const uint8_t* {
            return kind == 0 && n >= 0 && n < kDialogSlots ? gSlots.bytes[n].data() : nullptr;
        };
        gFrontEnd.IsSaveSlotUsed = [](int32_t n, int32_t kind) {
            return kind == 0 && n >= 0 && n < kDialogSlots ? gSlots.used[n] : 0;
        };
        gFrontEnd.SaveChampionshipToSlot = [](int32_t n, GameInfo*) {
            gSlots.saves.push_back(n);
            return 1;
        };
        SetRaceFrontEndHooks(&gFrontEnd);
    }
    void TearDown() override {
        SetRaceFrontEndHooks(savedFrontEnd);
        ResetRaceDialog();
        script.Drop();
        RaceHarness::TearDown();
        // They lived in the race's heap, gone with the race: this program's other tests draw without.
        SetRaceFonts(nullptr, nullptr);
        *gpGameInfo = savedInfo;
    }
    static void UseSlot(int32_t n, const SaveSlotImage& image) {
        gSlots.bytes[n] = EncodeSaveSlot(image);
        gSlots.used[n] = 1;
    }

    // Keys pressed at frame n, let go at n + 1 unless held longer; frames count from the call.
    struct Press {
        int frame;
        const char* key;
        int hold = 1;
    };
    void Keys(const std::vector<Press>& presses) {
        std::ostringstream lines;
        for (const char* key : {"UP", "DOWN", "RETURN"}) lines << "0 key UP " << key << "\n";
        for (const Press& p : presses)
            lines << p.frame << " key DOWN " << p.key << "\n"
                  << p.frame + p.hold << " key UP " << p.key << "\n";
        lines << "100000 key UP SPACE\n";
        script.Use(lines.str());
        PlatformFramePresented();
    }
    // A meeting of a championship at its round's end, the dialog asking its first question.
    void RoundEnd() {
        RaceSettings s;
        s.nGameMode = CHAMPIONSHIP;
        s.bNoQualify = 0;
        Start(s);
        GameInfo* info = gpGameInfo;
        info->nChampRace = 5;
        info->nChampKind = 0;
        info->ChampInfo.bChampInProgress = 1;
        info->ChampInfo.nChampTrack = 1;
        Frame();
        info->ChampInfo.nRound = RACE_2;
        std::memset(info->ChampInfo.anChampPoints, 0, sizeof info->ChampInfo.anChampPoints);
        info->ChampInfo.anChampPoints[gRace.playerCar[0]] = 40; // on the second meeting's target
        RequestRacePhase(ROUND_END);
        ASSERT_TRUE(RunUntilPhase(ROUND_END, 3));
        Frames(2);
        ASSERT_EQ(GetRaceDialog().nState, DIALOG_QUESTION);
        ASSERT_EQ(GetRaceDialog().nTextLine, 46);
    }
    // Frames until the dialog is in the state (checked after each); the frames it took, or -1.
    int UntilState(int32_t state, int limit = 200) {
        for (int i = 1; i <= limit; ++i) {
            Frame();
            if (GetRaceDialog().nState == state) return i;
        }
        return -1;
    }
    // From the save question to the slot list.
    void ToSlotList() {
        const int loads = gSlots.loads;
        Keys({{1, "RETURN"}});
        ASSERT_GT(UntilState(DIALOG_SLOT_LIST), 0);
        EXPECT_EQ(gSlots.loads, loads + 1);
    }

    InputScript script;
    GameInfo savedInfo{};
    const RaceFrontEndHooks* savedFrontEnd = nullptr;
};

TEST_F(RaceDialog, NoLeavesForTheNextMeetingOrAfterAStagesLastRaceItsResults) {
    struct Case {
        int32_t race;
        int16_t phase;
    };
    const Case cases[] = {{5, NEXT_MEETING},   {7, STAGE_RESULTS}, {12, NEXT_MEETING}, {13, STAGE_RESULTS},
                          {19, STAGE_RESULTS}, {24, NEXT_MEETING}, {25, STAGE_RESULTS}};
    RoundEnd();
    for (const Case& c : cases) {
        gpGameInfo->nChampRace = c.race;
        Keys({{1, "DOWN"}, {3, "RETURN"}});
        Frames(3);
        EXPECT_EQ(GetRaceDialog().nAnswer, 0) << c.race;
        EXPECT_TRUE(RunUntil([] { return gRace.requestedState != ROUND_END; }, 3)) << c.race;
        EXPECT_EQ(gRace.requestedState, c.phase) << c.race;
        EXPECT_EQ(GetRaceDialog().nState, DIALOG_START) << "re-armed for the next round";
        EXPECT_EQ(GetRaceDialog().nAnswer, 1);
        EXPECT_TRUE(gSlots.saves.empty());
        // The round's end again, before the phase moves on: the re-armed dialog asks anew.
        RequestRacePhase(ROUND_END);
        Frames(3);
        ASSERT_EQ(Phase(), ROUND_END) << c.race;
        ASSERT_EQ(GetRaceDialog().nState, DIALOG_QUESTION) << c.race;
    }
}

TEST_F(RaceDialog, AReturnStillHeldFromTheRaceAnswersNothing) {
    RaceSettings s;
    s.nGameMode = CHAMPIONSHIP;
    s.bNoQualify = 0;
    Start(s);
    gpGameInfo->nChampRace = 5;
    Frame();
    gpGameInfo->ChampInfo.nRound = RACE_2;
    gpGameInfo->ChampInfo.anChampPoints[gRace.playerCar[0]] = 40;
    // Return goes down in the frame that enters the round's end, with the dialog's first update.
    Keys({{1, "RETURN", 10}});
    RequestRacePhase(ROUND_END);
    Frames(12);
    ASSERT_EQ(Phase(), ROUND_END);
    EXPECT_EQ(GetRaceDialog().nState, DIALOG_QUESTION);
    EXPECT_EQ(gSlots.loads, 0);
    // Let go and pressed again, it answers.
    Keys({{1, "RETURN"}});
    Frames(2);
    EXPECT_EQ(GetRaceDialog().nState, DIALOG_MESSAGE);
    EXPECT_EQ(GetRaceDialog().nTextLine, 97);
}

TEST_F(RaceDialog, AnEmptySlotSavesWithItsMessagesAndLeaves) {
    RoundEnd();
    ToSlotList();
    EXPECT_EQ(GetRaceDialog().nSlot, 0);
    Keys({{1, "DOWN"}, {3, "RETURN"}});
    Frames(3);
    RaceDialogView d = GetRaceDialog();
    EXPECT_EQ(d.nSlot, 1);
    EXPECT_EQ(d.nState, DIALOG_MESSAGE);
    EXPECT_EQ(d.nTextLine, 106);
    EXPECT_EQ(d.nCountdown, 60) << "2 s of 30 updates";
    EXPECT_EQ(d.nNextState, DIALOG_SAVE);
    int took = 0;
    while (GetRaceDialog().nTextLine == 106 && took < 100) {
        Frame();
        took++;
    }
    EXPECT_EQ(took, 61) << "60 updates of the message, then the save's";
    EXPECT_EQ(gSlots.saves, std::vector<int32_t>{1});
    d = GetRaceDialog();
    EXPECT_EQ(d.nTextLine, 45);
    EXPECT_EQ(d.nCountdown, 90);
    EXPECT_EQ(d.nNextState, DIALOG_LEAVE);
    EXPECT_TRUE(RunUntil([] { return gRace.requestedState == NEXT_MEETING; }, 95));
}

// The next round's dialog starts afresh but for the slot: the list opens on the one saved into.
TEST_F(RaceDialog, TheNextRoundKeepsTheChosenSlot) {
    RoundEnd();
    ToSlotList();
    Keys({{1, "DOWN"}, {3, "RETURN"}});
    ASSERT_TRUE(RunUntil([] { return gRace.requestedState == NEXT_MEETING; }, 250));
    EXPECT_EQ(gSlots.saves, std::vector<int32_t>{1});
    const RaceDialogView d = GetRaceDialog();
    EXPECT_EQ(d.nState, DIALOG_START);
    EXPECT_EQ(d.nAnswer, 1);
    EXPECT_EQ(d.nSlot, 1);
    RoundEnd();
    ToSlotList();
    EXPECT_EQ(GetRaceDialog().nSlot, 1) << "the second round's list";
}

TEST_F(RaceDialog, AUsedSlotAsksWithNoLitAndNoAsksToSaveAgain) {
    RoundEnd();
    ToSlotList();
    // Slot 1 (index 0) is used: the question has "no" lit, and "no" is not saved.
    Keys({{1, "RETURN"}, {3, "RETURN"}});
    Frames(1);
    RaceDialogView d = GetRaceDialog();
    EXPECT_EQ(d.nState, DIALOG_QUESTION);
    EXPECT_EQ(d.nTextLine, 105);
    EXPECT_EQ(d.nAnswer, 0);
    Frames(3);
    d = GetRaceDialog();
    EXPECT_EQ(d.nState, DIALOG_MESSAGE);
    EXPECT_EQ(d.nTextLine, 96);
    EXPECT_EQ(d.nCountdown, 60);
    ASSERT_GT(UntilState(DIALOG_QUESTION, 70), 0);
    EXPECT_EQ(GetRaceDialog().nTextLine, 46) << "the save question again";
    EXPECT_TRUE(gSlots.saves.empty());
}

TEST_F(RaceDialog, CancelAsksToSaveAgain) {
    RoundEnd();
    ToSlotList();
    // Cancel, the sixth line.
    Keys({{1, "DOWN"}, {3, "DOWN"}, {5, "DOWN"}, {7, "DOWN"}, {9, "DOWN"}, {11, "RETURN"}});
    Frames(11);
    const RaceDialogView d = GetRaceDialog();
    EXPECT_EQ(d.nSlot, kDialogSlots);
    EXPECT_EQ(d.nTextLine, 96);
    EXPECT_EQ(d.nCountdown, 60);
    ASSERT_GT(UntilState(DIALOG_QUESTION, 70), 0);
    EXPECT_EQ(GetRaceDialog().nTextLine, 46);
    EXPECT_TRUE(gSlots.saves.empty());
}

TEST_F(RaceDialog, AUsedSlotIsOverwrittenOnYes) {
    RoundEnd();
    ToSlotList();
    Keys({{1, "DOWN"}, {3, "DOWN"}, {5, "RETURN"}, {7, "UP"}, {9, "RETURN"}});
    Frames(10);
    EXPECT_EQ(GetRaceDialog().nTextLine, 106);
    ASSERT_GT(UntilState(DIALOG_LEAVE, 200), 0);
    EXPECT_EQ(gSlots.saves, std::vector<int32_t>{2});
}

TEST_F(RaceDialog, AHeldKeyMovesOneSlotAndTheSlotStaysInTheList) {
    RoundEnd();
    ToSlotList();
    Keys({{1, "DOWN", 12}});
    Frames(14);
    EXPECT_EQ(GetRaceDialog().nSlot, 1);
    std::vector<Press> downs, ups;
    for (int i = 0; i < 8; ++i) downs.push_back({1 + 2 * i, "DOWN"});
    Keys(downs);
    Frames(17);
    EXPECT_EQ(GetRaceDialog().nSlot, kDialogSlots);
    for (int i = 0; i < 8; ++i) ups.push_back({1 + 2 * i, "UP"});
    Keys(ups);
    Frames(17);
    EXPECT_EQ(GetRaceDialog().nSlot, 0);
}

TEST_F(RaceDialog, SlotLinesShowTheirSavesAndHostileOnesSafely) {
    RoundEnd();
    SaveSlotImage unterminated = SampleSaveSlot(0, 3);
    unterminated.name = "ABCDEFGHIJKL"; // twelve bytes, no terminator
    UseSlot(3, unterminated);
    SaveSlotImage badCar = SampleSaveSlot(0, 4);
    badCar.car = 100;
    UseSlot(4, badCar);
    char line[80];
    FormatSaveSlotLine(0, line, sizeof line);
    EXPECT_STREQ(line, "1 SLOT00 RACE 5 4 PTS") << "the points of car 2 at index 4";
    FormatSaveSlotLine(1, line, sizeof line);
    EXPECT_EQ(std::string(line), " 2 " + std::string(GetRaceTextLine(93)));
    FormatSaveSlotLine(3, line, sizeof line);
    EXPECT_STREQ(line, "4 ABCDEFGHIJKL RACE 14 40 PTS");
    FormatSaveSlotLine(4, line, sizeof line);
    EXPECT_STREQ(line, "5 SLOT04 RACE 17 0 PTS") << "no points for a car past 7";
}

TEST_F(RaceDialog, TheLayoutSkipsAChangesFirstFrameAndThePanelOnlyWidens) {
    RoundEnd();
    // The question's frames drew it; the slot list's first frame draws nothing.
    const int32_t questionWidth = GetRaceDialog().nWidest;
    EXPECT_GT(questionWidth, 0);
    const int32_t y = GetRaceDialog().nY;
    Keys({{1, "RETURN"}});
    Frames(2);
    ASSERT_EQ(GetRaceDialog().nState, DIALOG_MESSAGE);
    EXPECT_EQ(GetRaceDialog().nY, y) << "the question's layout: nothing drawn yet";
    Frame();
    EXPECT_NE(GetRaceDialog().nY, y) << "drawn from its second frame";
    ASSERT_GT(UntilState(DIALOG_SLOT_LIST), 0);
    Frames(2);
    // The widest text outlives the dialog (and the tests before this one): it only grows.
    const int32_t listWidth = GetRaceDialog().nWidest;
    EXPECT_GE(listWidth, questionWidth);
    for (int32_t n = 0; n < kDialogSlots; ++n) {
        char line[80];
        FormatSaveSlotLine(n, line, sizeof line);
        EXPECT_GE(listWidth, MeasureOverlayText(line, gRaceFontSecond)) << n;
    }
    EXPECT_EQ(GetRaceDialog().nTop, 16384) << "0.25 on a 640-pixel screen";
    // Cancel back to the question: its panel stays as wide as the list's.
    Keys({{1, "DOWN"}, {3, "DOWN"}, {5, "DOWN"}, {7, "DOWN"}, {9, "DOWN"}, {11, "RETURN"}});
    ASSERT_GT(UntilState(DIALOG_QUESTION, 100), 0);
    Frames(2);
    EXPECT_EQ(GetRaceDialog().nWidest, listWidth);

    // On a 512-pixel-wide screen the list starts at 0.05.
    ToSlotList();
    gpDisplayState->nWidth = 512;
    Frame();
    EXPECT_EQ(GetRaceDialog().nTop, 3276);
    gpDisplayState->nWidth = 640;
}

// The slot list over the round's end scene, as a player sees it (shots/dialog-slot-list.png, looked at
// before its checksum was pinned).
TEST_F(RaceDialog, TheSlotListFrameShowsOverTheRoundsEnd) {
    RenderMode("2");
    RoundEnd();
    RequestLeaveRace(); // the first race of a process draws a few scene pixels of its own
    Frame();
    RoundEnd();
    ToSlotList();
    Keys({{1, "DOWN"}});
    Frames(4);
    ShownFrameShot("dialog-slot-list");
    EXPECT_EQ(ShownFrameChecksum(), 2037932157u);
}

} // namespace
