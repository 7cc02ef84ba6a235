// The menu engine: the input decoder with its auto-repeat over held keys and two stand-in joysticks,
// navigation and selection on small pages, the row layout and the blinking highlight, and the
// front-end sounds as the sound stand-in plays them.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontendbegin.h"
#include "game/frontend/startup.h"
#include "game/frontend/language.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "platform/sound/testing.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/winmm/testing.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tools/makedisc/wavwriter.h"

namespace {

constexpr uint32_t kCentre = 32768;

struct Held {
    std::set<int> keys;
    uint32_t joyX = kCentre, joyY = kCentre, joyButtons = 0; // joystick 0 (control row 5)
    uint32_t joy2X = kCentre, joy2Y = kCentre, joy2Buttons = 0;
};

class MenuEngine : public FrontEndMachine {
protected:
    void SetUp() override {
        FrontEndMachine::SetUp();
        PlatformTestResetWindows();
        PlatformTestResetJoysticks();
        PlatformTestSetJoystick(0, 4, 0);
        PlatformTestSetJoystick(1, 4, 0);
        ASSERT_NE(InitControls(4), 0u);
        ASSERT_EQ(GetControlKind(5), CONTROL_DIGITAL_JOYSTICK);
        ASSERT_EQ(GetControlKind(6), CONTROL_DIGITAL_JOYSTICK);
        BeginFrontEnd();
        SetMenuSurface(Back());
        info = GameInfo{};
        SetDefaultGameInfo(&info);
        info.bEffectsOn = 0;
    }
    void TearDown() override {
        Release();
        ReleaseForceFeedback();
        PlatformTestResetJoysticks();
        PlatformTestResetWindows();
        ResetMenuEngine();
        FrontEndMachine::TearDown();
    }
    void Hold(const Held& h) {
        for (int vk : down)
            if (!h.keys.count(vk)) keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
        for (int vk : h.keys)
            if (!down.count(vk)) keybd_event(BYTE(vk), 0, 0, 0);
        down = h.keys;
        PlatformTestSetJoystickPosition(0, h.joyX, h.joyY, h.joyButtons);
        PlatformTestSetJoystickPosition(1, h.joy2X, h.joy2Y, h.joy2Buttons);
    }
    void Release() { Hold(Held{}); }
    int32_t Step(const Held& h, int32_t player = -1) {
        Hold(h);
        return ReadMenuInput(&info, player);
    }
    // One press and release of a key through a page.
    int32_t Press(MenuPage* page, int vk) {
        Release();
        ReadMenuInput(&info, -1);
        Hold(Held{{vk}});
        const int32_t next = RunMenuPage(page, &info);
        Release();
        ReadMenuInput(&info, -1);
        return next;
    }

    GameInfo info{};
    std::set<int> down;
};

MenuItem Item(int32_t icon, int32_t target, int32_t visible = 1) {
    MenuItem item{};
    item.bEnabled = 1;
    item.nIcon = icon;
    item.nTarget = target;
    item.bVisible = visible;
    return item;
}

MenuPage Page(int32_t screen, int32_t back, std::vector<MenuItem> items) {
    MenuPage page{};
    page.nScreen = screen;
    page.nBackScreen = back;
    page.nItems = uint8_t(items.size());
    for (size_t i = 0; i < items.size(); i++) page.aItems[i] = items[i];
    return page;
}

int gValueCalls;
void CountValue(MenuPage*, GameInfo*) {
    gValueCalls++;
}

} // namespace

// Held inputs frame by frame and the codes the engine answers.
TEST_F(MenuEngine, DecoderAndAutoRepeat) {
    struct Row {
        Held held;
        int32_t code;
        int32_t player = -1;
    };
    const Held none{};
    const Held downKey{{VK_DOWN}};
    std::vector<Row> rows;
    auto add = [&](const Held& h, int32_t code, int n = 1, int32_t player = -1) {
        for (int i = 0; i < n; i++) rows.push_back({h, code, player});
    };
    add(none, MENU_NONE);
    // At once, 15 frames later, then every 7.
    add(downKey, MENU_DOWN);
    add(downKey, MENU_NONE, 14);
    add(downKey, MENU_DOWN);
    add(downKey, MENU_NONE, 6);
    add(downKey, MENU_DOWN);
    add(downKey, MENU_NONE, 6);
    add(downKey, MENU_DOWN);
    // A changed code acts at once; a release resets the repeat.
    add(Held{{VK_UP}}, MENU_UP);
    add(none, MENU_NONE);
    add(Held{{VK_UP}}, MENU_UP);
    add(Held{{VK_UP}}, MENU_NONE, 14);
    add(Held{{VK_UP}}, MENU_UP);
    add(none, MENU_NONE);
    // Two directions give nothing; the keypad and Return, Escape and Backspace.
    add(Held{{VK_LEFT, VK_UP}}, MENU_NONE);
    add(none, MENU_NONE);
    add(Held{{VK_NUMPAD6}}, MENU_RIGHT);
    add(none, MENU_NONE);
    add(Held{{VK_RETURN}}, MENU_SELECT);
    add(none, MENU_NONE);
    add(Held{{VK_BACK}}, MENU_BACK);
    add(none, MENU_NONE);
    // Joystick Up with Left gives nothing; joystick Up alone, and its button 1.
    Held upLeft;
    upLeft.joyX = 0;
    upLeft.joyY = 0;
    add(upLeft, MENU_NONE);
    add(none, MENU_NONE);
    Held joyUp;
    joyUp.joyY = 0;
    add(joyUp, MENU_UP);
    add(none, MENU_NONE);
    // The second joystick is ignored for 25 frames after the first one's last input.
    Held joy2Down;
    joy2Down.joy2Y = 65535;
    add(joy2Down, MENU_NONE, 23);
    add(joy2Down, MENU_DOWN);
    add(none, MENU_NONE);
    // A row that is not the listened player's gives only Back (button 4).
    Held joyButton1;
    joyButton1.joyButtons = 1;
    info.aControlConfig[0].nDevice = 6;
    add(joyButton1, MENU_NONE, 30, 0);
    Held joyButton4;
    joyButton4.joyButtons = 8;
    add(joyButton4, MENU_BACK, 1, 0);
    add(none, MENU_NONE, 1, 0);

    ResetMenuInputState();
    for (size_t i = 0; i < rows.size(); i++)
        ASSERT_EQ(Step(rows[i].held, rows[i].player), rows[i].code) << "frame " << i;
}

TEST_F(MenuEngine, UpAndDownWrapOverHiddenAndIconlessItems) {
    MenuPage page = Page(11, 2, {Item(1, 12), Item(2, 25), Item(3, 26, 0), Item(0, 14), Item(5, 18)});
    page.nSelected = 0;
    const std::vector<std::pair<int, int>> kMoves = {{VK_UP, 4},   {VK_UP, 1},   {VK_UP, 0},
                                                     {VK_DOWN, 1}, {VK_DOWN, 4}, {VK_DOWN, 0}};
    for (auto [key, expected] : kMoves) {
        EXPECT_EQ(Press(&page, key), 11);
        EXPECT_EQ(page.nSelected, expected);
    }
    // A page with no selectable item keeps its highlight and the engine goes on.
    MenuPage empty = Page(16, 19, {Item(0, 1), Item(4, 1, 0)});
    EXPECT_EQ(Press(&empty, VK_DOWN), 16);
    EXPECT_EQ(empty.nSelected, 0);
    // A highlight outside a refilled page's items comes back into them.
    empty.nSelected = 4;
    empty.nItems = 2;
    EXPECT_EQ(Press(&empty, VK_UP), 16);
    EXPECT_GE(empty.nSelected, 0);
    EXPECT_LT(empty.nSelected, 2);
}

TEST_F(MenuEngine, SelectBackValueItemsAndRefusals) {
    MenuPage page = Page(13, 13, {Item(1, 27), Item(2, 27), Item(16, 11)});
    page.aItems[1].pLeft = CountValue;
    page.aItems[1].pRight = CountValue;
    page.aItems[1].bLeftArrow = page.aItems[1].bRightArrow = 1;
    // Escape does nothing while the back id is the page's own.
    page.nSelected = 0;
    EXPECT_EQ(Press(&page, VK_ESCAPE), 13);
    // Return on a value item acts as Right and keeps the page.
    gValueCalls = 0;
    page.nSelected = 1;
    EXPECT_EQ(Press(&page, VK_RETURN), 13);
    EXPECT_EQ(gValueCalls, 1);
    EXPECT_EQ(Press(&page, VK_LEFT), 13);
    EXPECT_EQ(gValueCalls, 2);
    // A disabled item is refused.
    page.aItems[0].bEnabled = 0;
    page.nSelected = 0;
    EXPECT_EQ(Press(&page, VK_RETURN), 13);
    // A plain item leads on, forward; a back item (icon 16) rolls back.
    page.aItems[0].bEnabled = 1;
    EXPECT_EQ(Press(&page, VK_RETURN), 27);
    EXPECT_EQ(GetTransitionDirection(), 1);
    page.nSelected = 2;
    EXPECT_EQ(Press(&page, VK_RETURN), 11);
    EXPECT_EQ(GetTransitionDirection(), -1);
    page.nBackScreen = 11;
    page.nSelected = 0;
    SetTransitionDirection(1);
    EXPECT_EQ(Press(&page, VK_ESCAPE), 11);
    EXPECT_EQ(GetTransitionDirection(), -1);
    // The language page rolls back once a language was chosen; the no-saved-games page always.
    BuildLanguageTexts(&info);
    MenuPage* language = GetLanguagePage();
    LeaveLanguageFirstMode();
    SetTransitionDirection(1);
    EXPECT_EQ(Press(language, VK_RETURN), SCREEN_SET_ENGLISH);
    EXPECT_EQ(GetTransitionDirection(), -1);
    ArmLanguageFirstMode();
    EXPECT_EQ(Press(language, VK_RETURN), SCREEN_SET_ENGLISH);
    EXPECT_EQ(GetTransitionDirection(), 1);
    MenuPage noSaves = Page(48, 47, {Item(1, 47)});
    SetNoSavedGamesPage(&noSaves);
    EXPECT_EQ(Press(&noSaves, VK_RETURN), 47);
    EXPECT_EQ(GetTransitionDirection(), -1);
    SetNoSavedGamesPage(nullptr);
}

TEST(MenuLayout, RowsCentredOnTheMiddleOfThePage) {
    const int32_t kFirstRow[] = {197, 163, 129, 95, 61};
    for (int n = 1; n <= 5; n++) EXPECT_EQ(MenuFirstRowY(n), kFirstRow[n - 1]) << n;
}

TEST_F(MenuEngine, HighlightBlinksEveryEightFramesAfterTheFlash) {
    MenuPage page = Page(2, 2, {Item(1, 11), Item(2, 28)});
    ResetMenuEngine();
    SetMenuSurface(Back());
    SetBlinkColour(kFlashColour);
    std::vector<int32_t> colours;
    for (int f = 0; f < 24; f++) {
        DrawMenuItems(&page);
        colours.push_back(GetBlinkColour());
    }
    // The flash lasts one frame; then 97 for frames 0-7, 144 for 8-15, 97 again.
    std::vector<int32_t> expected;
    for (int f = 0; f < 24; f++) expected.push_back((f / 8) % 2 ? kBlinkColourB : kBlinkColourA);
    EXPECT_EQ(colours, expected);
}

TEST_F(MenuEngine, SoundsPlayAtVolume70AndPan64OnlyWithEffectsOn) {
    PlatformTestSoundReset();
    ASSERT_EQ(InitSound(10), 1);
    std::vector<uint8_t> tone(2000, 0x80);
    const std::vector<uint8_t> wav = BuildWav(1, 8, 22050, tone);
    for (int i = 0; i < kFrontEndSoundCount; i++)
        ASSERT_EQ(AddBankSample(wav.data(), uint32_t(wav.size())), 1);
    info.bEffectsOn = 0;
    int32_t voice = 0;
    PlayFrontEndSound(FE_SOUND_CANNOT, &voice, kFrontEndPan, &info);
    EXPECT_EQ(voice, 0);
    EXPECT_EQ(CountBusyVoices(), 0);
    info.bEffectsOn = 1;
    PlayFrontEndSound(FE_SOUND_CANNOT, &voice, kFrontEndPan, &info);
    EXPECT_NE(voice, 0);
    EXPECT_EQ(CountBusyVoices(), 1);
    int found = 0;
    PlatformSoundVoice v;
    for (int32_t i = 0; PlatformTestSoundVoice(i, &v); i++)
        if (v.allocated && v.dataBytes > 0 && v.status != 0) {
            EXPECT_EQ(v.volume, 70);
            EXPECT_EQ(v.pan, 64);
            EXPECT_EQ(v.loopCount, 1);
            found++;
        }
    EXPECT_EQ(found, 1);
    StopAllVoices();
    ForgetSampleBank();
    ShutdownSound();
    PlatformTestSoundReset();
}

// What each branch of a page answers, which way the roll goes and the one sound it plays (told apart by
// its length): moving, a value changed, a page forward or back, a refusal; nothing for a value item
// without the arrow pressed, nor for Escape on a page whose back is itself.
TEST_F(MenuEngine, EachBranchPlaysItsSound) {
    PlatformTestSoundReset();
    ASSERT_EQ(InitSound(10), 1);
    std::vector<std::vector<uint8_t>> wavs;
    for (int n = 0; n < kFrontEndSoundCount; n++) {
        wavs.push_back(BuildWav(1, 8, 22050, std::vector<uint8_t>(size_t(1000 + 100 * n), 0x80)));
        ASSERT_EQ(AddBankSample(wavs.back().data(), uint32_t(wavs.back().size())), 1);
    }
    info.bEffectsOn = 1;
    auto played = [] {
        std::multiset<int> found;
        PlatformSoundVoice v;
        for (int32_t i = 0; PlatformTestSoundVoice(i, &v); i++)
            for (int n = 0; v.allocated && v.status == 4 && n < kFrontEndSoundCount; n++)
                if (v.dataBytes == uint32_t(1000 + 100 * n)) found.insert(n);
        StopAllVoices();
        return found;
    };
    struct Case {
        const char* what;
        int selected, back, key;
        int32_t next, direction; // direction 0: as it was (set to 1 first)
        std::multiset<int> sounds;
    };
    const std::multiset<int> none;
    const Case kCases[] = {
        {"Down", 0, 13, VK_DOWN, 13, 0, {FE_SOUND_UPDOWN}},
        {"Up wraps", 0, 13, VK_UP, 13, 0, {FE_SOUND_UPDOWN}},
        {"Return on a plain item", 0, 13, VK_RETURN, 27, 1, {FE_SOUND_FORWBACK}},
        {"Return on the back item", 3, 13, VK_RETURN, 11, -1, {FE_SOUND_FORWBACK}},
        {"Return on a value item", 1, 13, VK_RETURN, 13, 0, {FE_SOUND_OPTION}},
        {"Left on a value item", 1, 13, VK_LEFT, 13, 0, {FE_SOUND_OPTION}},
        {"Right on a value item without its arrow", 1, 13, VK_RIGHT, 13, 0, none},
        {"Return on a disabled item", 2, 13, VK_RETURN, 13, 0, {FE_SOUND_CANNOT}},
        {"Left on a disabled item", 2, 13, VK_LEFT, 13, 0, {FE_SOUND_CANNOT}},
        {"Escape back", 0, 11, VK_ESCAPE, 11, -1, {FE_SOUND_FORWBACK}},
        {"Escape on a page whose back is itself", 0, 13, VK_ESCAPE, 13, 0, none},
        {"Backspace on a page whose back is itself", 0, 13, VK_BACK, 13, 0, none},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        MenuPage page = Page(13, c.back, {Item(1, 27), Item(2, 27), Item(3, 27), Item(16, 11)});
        page.aItems[1].pLeft = CountValue;
        page.aItems[1].pRight = CountValue;
        page.aItems[1].bLeftArrow = c.key != VK_RIGHT;
        page.aItems[1].bRightArrow = c.key != VK_RIGHT;
        page.aItems[2].bEnabled = 0;
        page.nSelected = int8_t(c.selected);
        SetTransitionDirection(1);
        played();
        EXPECT_EQ(Press(&page, c.key), c.next);
        EXPECT_EQ(GetTransitionDirection(), c.direction ? c.direction : 1);
        EXPECT_EQ(played(), c.sounds);
    }
    StopAllVoices();
    ForgetSampleBank();
    ShutdownSound();
    PlatformTestSoundReset();
}
