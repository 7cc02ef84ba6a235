// The reward codes: their stored forms against their clear ones, the stage screens' codes among them,
// the toggles each kind of game allows, what switching one plays and unlocks, and the special cars.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/menu.h"
#include "game/frontend/rewards.h"
#include "game/race/session/results.h"
#include "platform/sound/testing.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tools/makedisc/wavwriter.h"

namespace {

// The clear form of code i switches toggle i.
const char* const kClear[kRewardCodeCount] = {
    "KERBSIDE", "GRIDLOCK", "APEXLINE", "HAIRPIN",  "FLATOUT",  "CHICANE",  "SLIPSTRM", "PITLANE",
    "TOWROPE",  "REDLINE",  "GRAVTRAP", "WETSLICK", "SKYMODEL", "TVTOWER",  "RELOCK",   "QUIB",
    "SKYWARD",  "NOTABLE",  "MOSSGRIT", "BACKWARD", "GARAGE",   "MIRRORED",
};

std::string Unscrambled(const char* stored) {
    // The buffer holds kScrambleKeyLength letters and a terminator, so a stored code must not be
    // longer than that.
    char clear[kScrambleKeyLength + 1];
    UnscrambleCode(stored, int32_t(std::strlen(stored)), clear);
    return clear;
}

// Fixture with a sample bank whose sounds can be told apart by their length alone, so a test can
// ask which ones an action started.
class Rewards : public FrontEndMachine {
protected:
    void SetUp() override {
        FrontEndMachine::SetUp();
        PlatformTestSoundReset();
        ASSERT_EQ(InitSound(10), 1);
        // The bank is emptied first so that the samples added below get the indices 0, 1, 2 and so
        // on, which Played relies on.
        FreeSampleBank();
        for (int n = 0; n < kFrontEndSoundCount; n++) {
            // Sample n has 1000 + 100 * n bytes, so a voice with 1300 bytes is playing sample 3.
            // The value 0x80 is silence in unsigned 8-bit sound.
            std::vector<uint8_t> tone(size_t(1000 + 100 * n), 0x80);
            wavs.push_back(BuildWav(1, 8, 22050, tone)); // the bank keeps the bytes where they are
            ASSERT_EQ(AddBankSample(wavs.back().data(), uint32_t(wavs.back().size())), 1);
        }
        SetDefaultGameInfo(&info);
        info.bEffectsOn = 1;
    }
    void TearDown() override {
        // Voices stop before the bank is freed, as they play from its samples. The bytes in wavs
        // outlive both, because members are destroyed after TearDown.
        StopAllVoices();
        FreeSampleBank();
        FrontEndMachine::TearDown();
    }
    // The bank samples playing, by index; the voices are stopped.
    std::vector<int> Played() {
        std::vector<int> found;
        PlatformSoundVoice v;
        for (int32_t i = 0; PlatformTestSoundVoice(i, &v); i++)
            if (v.allocated && v.status == 4)
                for (int n = 0; n < kFrontEndSoundCount; n++)
                    if (v.dataBytes == uint32_t(1000 + 100 * n)) found.push_back(n);
        // Stopping the voices here means that the next call reports only what was started since
        // this one.
        StopAllVoices();
        return found;
    }
    GameInfo info{};
    // The outer vector may grow while the bank already points into the inner ones. Growth moves
    // the inner vectors and their heap blocks stay put, so those pointers hold; the bytes must not
    // be changed or resized afterwards.
    std::vector<std::vector<uint8_t>> wavs;
};

} // namespace

TEST(RewardCodes, EveryStoredCodeUnscramblesToItsClearFormAndIsFound) {
    for (int32_t i = 0; i < kRewardCodeCount; i++) {
        SCOPED_TRACE(kClear[i]);
        const char* stored = GetStoredRewardCode(i);
        ASSERT_NE(stored, nullptr);
        EXPECT_NE(std::string(stored), kClear[i]) << "stored scrambled";
        EXPECT_EQ(Unscrambled(stored), kClear[i]);
        // The search takes the clear form, and the index it answers is also the toggle's index in
        // abCheat.
        EXPECT_EQ(FindRewardCode(kClear[i]), i);
    }
    EXPECT_EQ(GetStoredRewardCode(-1), nullptr);
    EXPECT_EQ(GetStoredRewardCode(kRewardCodeCount), nullptr);
    // A match needs the full length and the same case: one letter less, one more or small letters
    // all answer -1.
    for (const char* plain : {"", "KERBSID", "KERBSIDES", "kerbside", "BAD BOY", "PLAYER 1"})
        EXPECT_EQ(FindRewardCode(plain), -1) << plain;
    EXPECT_EQ(IsRudeWord("PRAT"), 1);
    EXPECT_EQ(IsRudeWord("PRATS"), 0);
    EXPECT_EQ(IsRudeWord(""), 0);
}

TEST(RewardCodes, EveryCodeAStageScreenShowsIsFound) {
    std::vector<std::string> shown;
    for (const auto& stage : kStageCodes)
        for (const char* code : stage)
            if (code[0]) shown.push_back(Unscrambled(code));
    for (const char* code : kMirrorCodes) shown.push_back(Unscrambled(code));
    // These two are kept in clear form, so they go into the list without unscrambling.
    shown.push_back(kTracksCode);
    shown.push_back(kCar8Code);
    ASSERT_EQ(shown.size(), 15u);
    for (const std::string& code : shown) EXPECT_GE(FindRewardCode(code.c_str()), 0) << code;
    // The car-9 code is longer than a name and can never be typed.
    EXPECT_GT(std::strlen(kCar9Code), size_t(kNameLetters));
}

TEST(RewardCodes, AllowedByTheKindOfGame) {
    GameInfo info{};
    const std::vector<int> champ = {0, 1, 2, 3, 10, 19}, link = {0, 1, 2, 3, 10, 15, 18};
    for (int32_t mode : {SINGLE_RACE, CHAMPIONSHIP, TIME_TRIAL, LINK_UP}) {
        info.nGameMode = mode;
        // The range runs one past each end, so -1 and kRewardCodeCount must be refused too. Single
        // races and time trials take every code but 12, while the other two modes take only the
        // indices in their lists.
        for (int32_t i = -1; i <= kRewardCodeCount; i++) {
            bool allowed = i >= 0 && i < kRewardCodeCount && i != 12;
            if (mode == CHAMPIONSHIP) allowed = std::count(champ.begin(), champ.end(), i) > 0;
            if (mode == LINK_UP) allowed = std::count(link.begin(), link.end(), i) > 0;
            EXPECT_EQ(IsCheatAllowed(i, &info), allowed ? 1 : 0) << "mode " << mode << " index " << i;
        }
    }
    info.nGameMode = CHAMPIONSHIP;
    // All toggles start on, so the ones still on after the call are exactly the six a championship
    // allows.
    for (int32_t& cheat : info.abCheat) cheat = 1;
    ClearDisallowedCheats(&info);
    for (int32_t i = 0; i < kCheatCount; i++)
        EXPECT_EQ(info.abCheat[i], std::count(champ.begin(), champ.end(), i) ? 1 : 0) << i;
}

TEST_F(Rewards, SwitchingOnPlaysTheLanguagesConfirmationAndOffNothing) {
    for (int32_t language = 0; language < 5; language++) {
        info.nLanguage = language;
        ApplyRewardCode(3, &info);
        EXPECT_EQ(info.abCheat[3], 1);
        // The confirmations lie side by side in the bank in language order, so language 2 plays
        // sample FE_SOUND_CONFIRM + 2.
        EXPECT_EQ(Played(), std::vector<int>{FE_SOUND_CONFIRM + language});
        ApplyRewardCode(3, &info);
        EXPECT_EQ(info.abCheat[3], 0);
        EXPECT_TRUE(Played().empty());
    }
    // A language outside the five falls back to sample 0 instead of indexing past the
    // confirmations.
    info.nLanguage = 7;
    PlayCheatSound(&info);
    EXPECT_EQ(Played(), std::vector<int>{0});
    info.bEffectsOn = 0;
    // Toggle 4 is still off here, so this switches it on; the silence comes from the effects
    // setting and not from switching off.
    ApplyRewardCode(4, &info);
    EXPECT_TRUE(Played().empty());
}

TEST_F(Rewards, RelockUnlockCarsAndUnlockTheShowdown) {
    // Everything is unlocked first so that the relock has something to undo. It leaves one track,
    // not none.
    info.bMirrorChampUnlocked = 1;
    info.bSpecialCar8Unlocked = info.bSpecialCar9Unlocked = 1;
    info.nTracksUnlocked = 9;
    ApplyRewardCode(kCheatRelock, &info);
    EXPECT_EQ(info.bMirrorChampUnlocked, 0);
    EXPECT_EQ(info.bSpecialCar8Unlocked, 0);
    EXPECT_EQ(info.bSpecialCar9Unlocked, 0);
    EXPECT_EQ(info.nTracksUnlocked, 1);
    EXPECT_EQ(IsSpecialCarUnlocked(8, &info), 0);
    ApplyRewardCode(kCheatUnlockSpecialCars, &info);
    EXPECT_EQ(info.bSpecialCar8Unlocked, 1);
    EXPECT_EQ(info.bSpecialCar9Unlocked, 1);
    // Being static, the variable can be set by a lambda that captures nothing. The hook is cleared
    // after use so that no later test calls it.
    static int32_t shown = -1;
    SetShowShowdownCall([](int32_t on) { shown = on; });
    ApplyRewardCode(kCheatUnlockShowdown, &info);
    SetShowShowdownCall(nullptr);
    EXPECT_EQ(info.bMirrorChampUnlocked, 1);
    EXPECT_EQ(shown, 1) << "the race menu shows its showdown item at once";
    // Switching them off again relocks nothing but 14's own effect.
    ApplyRewardCode(kCheatUnlockSpecialCars, &info);
    EXPECT_EQ(info.abCheat[kCheatUnlockSpecialCars], 0);
    EXPECT_EQ(info.bSpecialCar8Unlocked, 1);
}

TEST(RewardCodes, SpecialCarsAndTheDefaultName) {
    GameInfo info{};
    for (int32_t car = 0; car < 10; car++) EXPECT_EQ(IsSpecialCarUnlocked(car, &info), 0);
    SetSpecialCarUnlocked(9, 1, &info);
    EXPECT_EQ(info.bSpecialCar9Unlocked, 1);
    EXPECT_EQ(IsSpecialCarUnlocked(9, &info), 1);
    EXPECT_EQ(IsSpecialCarUnlocked(8, &info), 0);
    // Only cars 8 and 9 have an unlock flag, so setting one for car 7 has no effect.
    SetSpecialCarUnlocked(7, 1, &info);
    EXPECT_EQ(IsSpecialCarUnlocked(7, &info), 0);
    // The toggle opens car 8 although its own flag is still 0, and it leaves ordinary cars such as
    // 3 answering 0.
    info.abCheat[kCheatSpecialCars] = 1;
    EXPECT_EQ(IsSpecialCarUnlocked(8, &info), 1);
    EXPECT_EQ(IsSpecialCarUnlocked(3, &info), 0);
    SetLanguage(ENGLISH);
    // Room for nine letters and the terminator. The player index counts from 0 and the name from
    // 1, so index 3 gives PLAYER 4.
    char name[10];
    DefaultPlayerName(name, sizeof name, 0);
    EXPECT_STREQ(name, "PLAYER 1");
    DefaultPlayerName(name, sizeof name, 3);
    EXPECT_STREQ(name, "PLAYER 4");
    SetLanguage(ITALIAN);
    DefaultPlayerName(name, sizeof name, 0);
    EXPECT_STREQ(name, "GIOCATORE") << "cut to the name's nine letters";
    // The language is shared by the whole program, so it is set back for the tests that follow.
    SetLanguage(ENGLISH);
}
