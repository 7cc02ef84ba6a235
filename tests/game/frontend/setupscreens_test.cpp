// The set-up screens: which keys and joystick bits a redefinition takes, what it leaves in the control
// table and the players' rows, the joystick-type and analogue questions, the graphics items on the
// machines' displays, the volume items, and the controller pages when devices come and go.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/input/controls.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu.h"
#include "game/frontend/setupscreens.h"
#include "platform/sound/testing.h"
#include "platform/winmm/testing.h"
#include "tests/game/frontend/screen_fixture.h"
#include "tools/makedisc/iconpictures.h"

namespace {

// The control-table slot of a control bit: bit n is slot n.
int Slot(uint32_t bit) {
    int n = 0;
    while (bit > 1) bit >>= 1, n++;
    return n;
}

} // namespace

TEST(KeyAcceptance, KeysAndJoystickBitsAsOneTable) {
    int32_t chosen[kDrivingActions] = {'Q', 'A', 0, 0, 0, 0, 0, 0, 0};
    const struct {
        int32_t key, action, accepted;
    } keys[] = {
        {VK_F1, 2, 0},     {VK_F1 + 11, 2, 0}, {135, 4, 0},     {136, 4, 1},      {VK_NUMLOCK, 5, 0},
        {'Q', 2, 0},       {'A', 3, 0},        {'Z', 2, 1},     {VK_UP, 0, 1},    {VK_DOWN, 1, 1},
        {VK_LEFT, 2, 1},   {VK_RIGHT, 3, 1},   {VK_UP, 1, 0},   {VK_UP, 2, 0},    {VK_DOWN, 0, 0},
        {VK_DOWN, 3, 0},   {VK_LEFT, 0, 0},    {VK_LEFT, 3, 0}, {VK_RIGHT, 1, 0}, {VK_RIGHT, 2, 0},
        {VK_UP, 4, 1},     {VK_DOWN, 5, 1},    {VK_LEFT, 6, 1}, {VK_RIGHT, 7, 1}, {VK_UP, 8, 1},
        {VK_RETURN, 0, 1}, {VK_SPACE, 8, 1},
    };
    for (const auto& c : keys)
        EXPECT_EQ(IsKeyAccepted(c.key, c.action, chosen), c.accepted)
            << "key " << c.key << " action " << c.action;
    // A key counts as chosen only for the actions before: its own earlier choice is gone by then.
    EXPECT_EQ(IsKeyAccepted('Q', 0, chosen), 1);

    ControlConfig row{};
    uint32_t masks[kDrivingActions] = {0x10, 0, 0, 0, 0x20, 0, 0, 0, 0};
    const struct {
        uint32_t held;
        int32_t action, analogue, accelerate, brake, accepted;
    } bits[] = {
        {0x40, 5, 0, 0, 0, 1},          {0x40 | 0x80, 5, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0},
        {0x10, 5, 0, 0, 0, 0},          {0x20, 5, 0, 0, 0, 0},        {0x20, 4, 0, 0, 0, 1},
        {CTRL_LEFT, 5, 0, 0, 0, 1},     {CTRL_LEFT, 5, 1, 0, 0, 0},   {CTRL_RIGHT, 6, 1, 0, 0, 0},
        {CTRL_UP, 6, 1, 1, 0, 0},       {CTRL_UP, 6, 1, 0, 0, 1},     {CTRL_UP, 6, 0, 1, 1, 1},
        {CTRL_DOWN, 6, 1, 0, 1, 0},     {CTRL_DOWN, 6, 1, 1, 0, 1},   {0x10000 | 0x40, 5, 0, 0, 0, 1},
        {CTRL_BUTTON12, 8, 1, 1, 1, 1},
    };
    for (const auto& c : bits) {
        row.bAnalogueAccelerate = c.accelerate;
        row.bAnalogueBrake = c.brake;
        EXPECT_EQ(IsButtonAccepted(c.held, c.action, c.analogue, row, masks), c.accepted)
            << std::hex << c.held << " action " << c.action << " analogue " << c.analogue;
    }
}

TEST(GraphicsItems, ByRenderModeDeviceAndVideoMemory) {
    const struct {
        int32_t mode, device, devices, memoryClass;
        GraphicsItems items;
    } cases[] = {
        {1, 0, 2, 3, {1, 0, 0}}, {1, 1, 2, 7, {1, 0, 0}}, {4, 1, 2, 3, {1, 1, 0}}, {4, 0, 2, 0, {0, 1, 1}},
        {4, 0, 1, 1, {0, 0, 1}}, {4, 0, 1, 3, {0, 0, 1}}, {4, 0, 1, 4, {0, 0, 1}}, {4, 0, 1, 2, {1, 0, 0}},
        {2, 0, 3, 5, {1, 1, 0}}, {4, 0, 1, 7, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        const GraphicsItems got = GraphicsItemsFor(c.mode, c.device, c.devices, c.memoryClass);
        EXPECT_EQ(got.bResolutionShown, c.items.bResolutionShown) << c.mode << c.device << c.memoryClass;
        EXPECT_EQ(got.bDeviceShown, c.items.bDeviceShown) << c.mode << c.device << c.devices;
        EXPECT_EQ(got.bLowestResolution, c.items.bLowestResolution) << c.mode << c.device << c.memoryClass;
    }
}

namespace {

class SetupScreens : public ScreenMachine {
protected:
    void SetUp() override {
        ScreenMachine::SetUp();
        SetLanguage(ENGLISH);
        for (int p = 0; p < kPlayerRows; p++) {
            info->aControlConfig[p].nDevice = p;
            info->aControlConfig[p].nSensitivity = 2;
        }
        BuildControllerSelectTexts(info);
    }
    // Frames of the current screen until its page stands.
    void Enter(int32_t id) {
        screen = id;
        SetMenuPageReady(0);
        ASSERT_NO_FATAL_FAILURE(UntilStanding());
    }
    void Idle(int frames) {
        for (int i = 0; i < frames; i++) Frame();
    }
    // One key or button held for one frame of the waiting prompt, then the pause and the next prompt.
    void Answer(std::set<int> keys, uint32_t buttons = 0) {
        Hold(keys, buttons);
        Frame();
        Release();
        Idle(9);
    }
    void ChoosePlayer(int player) { GetControllerSelectPage()->nSelected = int8_t(player); }
    static const MenuItem& Item(MenuPage* page, int i) { return page->aItems[i]; }
};

} // namespace

TEST_F(SetupScreens, AKeyboardRedefinitionBindsTheTableAndTheRow) {
    ChoosePlayer(0);
    Enter(SCREEN_REDEFINE_KEYS);
    Idle(2);
    Played();
    // Refused first: a function key, NUMLOCK, an arrow of another action.
    Answer({VK_F5});
    Answer({VK_NUMLOCK});
    Answer({VK_DOWN});
    EXPECT_TRUE(Played().empty()) << "a refused key makes no sound";
    Answer({'Q'}); // accelerate
    EXPECT_EQ(Played(), (std::multiset<int>{FE_SOUND_FORWBACK}));
    Answer({'Q'}); // already chosen: brake still waits
    EXPECT_TRUE(Played().empty());
    const int32_t keys[kDrivingActions] = {'Q', 'A', 'O', 'P', VK_UP, 'G', 'R', 'C', 'H'};
    for (int a = 1; a < kDrivingActions; a++) Answer({keys[a]});
    EXPECT_EQ(screen, SCREEN_CONTROLLER_SETUP);
    EXPECT_EQ(path.back(), SCREEN_CONTROLLER_SETUP);
    const ControlEntry* entry = GetControlEntry(0);
    for (int a = 0; a < kDrivingActions; a++) {
        EXPECT_EQ(entry->abyKeys[Slot(kActionControlBits[a])], keys[a]) << a;
        EXPECT_EQ(info->aControlConfig[0].anKey[a], keys[a]) << a;
    }
    // The other players' keys are their own.
    EXPECT_EQ(GetControlEntry(1)->abyKeys[Slot(0x10)], VK_NUMPAD8);
    EXPECT_EQ(info->aControlConfig[1].anKey[0], VK_NUMPAD8);
}

TEST_F(SetupScreens, AnAnalogueJoystickRedefinitionIsSharedByItsPlayersAndKeptForTheNextStart) {
    // Players 1 and 2 on the same joystick (entry 5, four buttons).
    ASSERT_EQ(GetControlKind(5), CONTROL_DIGITAL_JOYSTICK);
    info->aControlConfig[0].nDevice = 5;
    info->aControlConfig[1].nDevice = 5;
    info->aControlConfig[1].nSensitivity = 3;
    ChoosePlayer(0);
    Enter(SCREEN_REDEFINE_KEYS);
    Shot("setup-joystick-type");
    EXPECT_EQ(Checksum(Back()), 1033017546u) << "looked at: the question centred on the screen";
    // The type: Right for analogue, then Return.
    Tap(VK_RIGHT);
    Idle(2);
    Hold({VK_RETURN});
    Idle(3);
    EXPECT_EQ(GetRedefinitionKind(), REDEFINE_ANALOGUE);
    EXPECT_EQ(GetControlKind(5), CONTROL_ANALOGUE_JOYSTICK);
    EXPECT_EQ(info->aControlConfig[0].bAnalogueJoystick, 1);
    // The acceleration question waits for Return to go: NO, then a button.
    Release();
    Idle(2);
    Tap(VK_DOWN);
    Idle(2);
    Tap(VK_RETURN);
    Idle(4);
    Answer({}, 1 << 0); // ACCELERATE: button 1
    // Braking: YES takes no button; steering is skipped; GEAR UP refuses button 1 and Left.
    Tap(VK_RETURN);
    Idle(4);
    Answer({}, 1 << 0);
    Hold({}, 0);
    PlatformTestSetJoystickPosition(0, 0, 32768, 0);
    Frame();
    PlatformTestSetJoystickPosition(0, 32768, 32768, 0);
    Idle(2);
    Answer({}, 1 << 1); // GEAR UP: button 2
    Answer({}, 1 << 2); // GEAR DOWN: button 3
    Answer({}, 1 << 3); // REAR CAMERA: button 4
    Answer({'C'});      // CHANGE CAMERA: a key
    Answer({'H'});      // HORN
    ASSERT_EQ(screen, SCREEN_CONTROLLER_SETUP);

    const ControlConfig& row = info->aControlConfig[0];
    const int32_t masks[kDrivingActions] = {0x10, 0x80, CTRL_LEFT, CTRL_RIGHT, 0x20, 0x40, 0x80, 0x20, 0x40};
    for (int a = 0; a < kDrivingActions; a++) EXPECT_EQ(row.anButtonMask[a], masks[a]) << a;
    EXPECT_EQ(row.bAnalogueAccelerate, 0);
    EXPECT_EQ(row.bAnalogueBrake, 1);
    EXPECT_EQ(row.anKey[7], 'C');
    EXPECT_EQ(row.anKey[8], 'H');
    EXPECT_EQ(GetControlEntry(0)->abyKeys[Slot(0x20)], 'C') << "keys go to the player's own keyboard";
    EXPECT_EQ(std::memcmp(&info->aControlConfig[1], &row, sizeof row), 0) << "the joystick's other player";
    EXPECT_NE(info->aControlConfig[2].nDevice, 5);

    // The next front-end start reads the joystick as analogue again after the table was rebuilt.
    ReleaseFrontend();
    InitControls(4);
    ASSERT_EQ(GetControlKind(5), CONTROL_DIGITAL_JOYSTICK);
    ASSERT_NE(InitFrontend(info, 0), SCREEN_QUIT);
    EXPECT_EQ(GetControlKind(5), CONTROL_ANALOGUE_JOYSTICK);
}

TEST_F(SetupScreens, TheJoystickTypeGivesItsKind) {
    PlatformTestSetJoystick(1, 2, 0);
    InitControls(4);
    ASSERT_EQ(GetControlButtonCount(6), 2);
    const struct {
        int32_t entry, analogue, kind, tableKind;
    } cases[] = {
        {5, 0, REDEFINE_DIGITAL_MANY, CONTROL_DIGITAL_JOYSTICK},
        {6, 0, REDEFINE_DIGITAL_FEW, CONTROL_DIGITAL_JOYSTICK},
        {6, 1, REDEFINE_ANALOGUE, CONTROL_ANALOGUE_JOYSTICK},
    };
    for (const auto& c : cases) {
        SetControlAnalogue(c.entry, !c.analogue);
        info->aControlConfig[2].nDevice = c.entry;
        ChoosePlayer(2);
        SetMenuPageReady(0);
        ResetSetupState();
        Enter(SCREEN_REDEFINE_KEYS);
        Tap(c.analogue ? VK_RIGHT : VK_LEFT);
        Idle(1);
        Tap(VK_RETURN);
        Idle(2);
        EXPECT_EQ(GetRedefinitionKind(), c.kind) << c.entry;
        EXPECT_EQ(GetControlKind(c.entry), c.tableKind) << c.entry;
        EXPECT_EQ(info->aControlConfig[2].bAnalogueJoystick, c.analogue) << c.entry;
    }
}

// The row is the saved file's 132 bytes, with no device kind or keyboard marker: a redefinition writes
// its masks, keys and joystick reading and nothing else; the kind stays the control table's, and a
// joystick's keys go to the keyboard set of the player's own number.
TEST_F(SetupScreens, ARedefinitionWritesOnlyTheFieldsTheRowHas) {
    const int32_t keys[kDrivingActions] = {'Q', 'A', 'O', 'P', 'G', 'B', 'R', 'C', 'H'};
    const struct {
        int32_t player, entry, kind;
    } kCases[] = {{0, 0, CONTROL_KEYBOARD}, {2, 5, CONTROL_DIGITAL_JOYSTICK}};
    for (const auto& c : kCases) {
        ControlConfig& row = info->aControlConfig[c.player];
        row.nDevice = c.entry;
        row.nSensitivity = 3;
        row.nSecondaryDevice = -1;
        for (int a = 0; a < kDrivingActions; a++) row.anButtonMask[a] = row.anSecondaryMask[a] = 0x4000;
        ControlConfig expected = row;
        SetDefaultButtonMasks(&expected);
        for (int a = 0; a < kDrivingActions; a++) expected.anKey[a] = keys[a];
        expected.bAnalogueJoystick = 0;

        ChoosePlayer(c.player);
        ResetSetupState();
        Enter(SCREEN_REDEFINE_KEYS);
        if (c.kind != CONTROL_KEYBOARD) {
            Tap(VK_LEFT); // digital
            Idle(1);
            Tap(VK_RETURN);
            Idle(2);
            ASSERT_EQ(GetRedefinitionKind(), REDEFINE_DIGITAL_MANY);
        }
        Idle(2);
        for (int a = 0; a < kDrivingActions; a++) Answer({keys[a]});
        ASSERT_EQ(screen, SCREEN_CONTROLLER_SETUP) << c.entry;
        EXPECT_EQ(std::memcmp(&row, &expected, sizeof row), 0) << "entry " << c.entry;
        EXPECT_EQ(GetControlKind(c.entry), c.kind);
        EXPECT_EQ(GetControlEntry(c.player)->abyKeys[Slot(0x20)], 'C') << "the player's own keyboard set";
    }
}

// Each volume at 10 has no right arrow and takes no raise; one step down brings the arrow back, drawn,
// and the level rises to 10 again.
TEST_F(SetupScreens, AVolumeAtTenStepsDownAndUpAgain) {
    struct Case {
        int item;
        int32_t GameInfo::*volume;
        const char* at90;
    };
    const Case kCases[] = {
        {0, &GameInfo::nEffectsVolume, "EFFECTS VOLUME 90"},
        {1, &GameInfo::nCdVolume, "CD MUSIC VOLUME 90"},
    };
    MenuPage* page = GetSoundSetupPage();
    for (const Case& c : kCases) {
        info->nEffectsVolume = info->nCdVolume = 100;
        BuildSoundSetupTexts(info);
        page->nSelected = int8_t(c.item);
        Enter(SCREEN_SOUND);
        const MenuItem& item = Item(page, c.item);
        EXPECT_EQ(item.bLeftArrow, 1);
        EXPECT_EQ(item.bRightArrow, 0);
        // The right arrow's place beside the item's icon (it swings by up to 4 pixels).
        const int rowY = 15 + MenuFirstRowY(5) + 68 * c.item + 15;
        const int arrowX = 33 + 40 + 91;
        auto arrowPixels = [&] {
            std::vector<uint8_t> out;
            for (int y = rowY; y < rowY + 30; y++)
                for (int x = arrowX; x < arrowX + 24 + 5; x++) out.push_back(Pixel(Back(), x, y));
            return out;
        };
        const std::vector<uint8_t> none = arrowPixels();
        Press(VK_RIGHT);
        EXPECT_EQ(info->*c.volume, 100) << c.item;
        Press(VK_LEFT);
        EXPECT_EQ(info->*c.volume, 90) << c.item;
        EXPECT_STREQ(item.szLabel, c.at90);
        EXPECT_EQ(item.bRightArrow, 1) << c.item;
        Frame();
        EXPECT_NE(arrowPixels(), none) << "the right arrow of item " << c.item << " is drawn again";
        Press(VK_RIGHT);
        EXPECT_EQ(info->*c.volume, 100) << c.item;
        EXPECT_EQ(item.bRightArrow, 0) << c.item;
        Press(VK_ESCAPE);
        RunUntilLeft();
    }
    ResetPageSelection(page);
}

TEST_F(SetupScreens, TheKeyPromptAsShown) {
    ChoosePlayer(0);
    Enter(SCREEN_REDEFINE_KEYS);
    Idle(3);
    Shot("setup-key-prompt");
    EXPECT_EQ(Checksum(Back()), 4235813047u) << "looked at: both lines centred on the screen";
}

TEST_F(SetupScreens, EffectsVolumeDownToOffSilencesTheFrontEnd) {
    // The sample disc's CD audio, opened as the front end's start opens it.
    setenv("PLATFORM_CDAUDIO", (disc + "/" + kCdAudioFolder).c_str(), 1);
    ASSERT_EQ(OpenCdAudio(), 1);
    unsetenv("PLATFORM_CDAUDIO");
    info->nEffectsVolume = 20;
    info->nCdVolume = 90;
    BuildSoundSetupTexts(info);
    Enter(SCREEN_SOUND);
    MenuPage* page = GetSoundSetupPage();
    EXPECT_STREQ(Item(page, 0).szLabel, "EFFECTS VOLUME 20");
    EXPECT_STREQ(Item(page, 0).pszHelp, "ADJUST THE SOUND EFFECTS VOLUME");
    Shot("setup-sound");
    Played();
    Press(VK_LEFT);
    EXPECT_EQ(info->nEffectsVolume, 10);
    EXPECT_EQ(Played(), (std::multiset<int>{FE_SOUND_OPTION}));
    Press(VK_LEFT);
    EXPECT_EQ(info->nEffectsVolume, 0);
    EXPECT_EQ(info->bEffectsOn, 0);
    EXPECT_STREQ(Item(page, 0).szLabel, "EFFECTS OFF");
    EXPECT_EQ(Item(page, 0).bLeftArrow, 0);
    EXPECT_EQ(Item(page, 0).bRightArrow, 1);
    EXPECT_TRUE(Played().empty()) << "the front end is silent";
    Press(VK_DOWN);
    EXPECT_TRUE(Played().empty());
    Press(VK_UP);
    Press(VK_LEFT);
    EXPECT_EQ(info->nEffectsVolume, 0) << "no arrow to the left of 0";
    Press(VK_RIGHT);
    EXPECT_EQ(info->nEffectsVolume, 10);
    EXPECT_EQ(info->bEffectsOn, 1);
    EXPECT_EQ(Played(), (std::multiset<int>{FE_SOUND_OPTION}));

    // The CD music from 90 up to 100, where only the left arrow stays, and down again.
    Press(VK_DOWN);
    Press(VK_RIGHT);
    EXPECT_EQ(info->nCdVolume, 100);
    EXPECT_EQ(info->bCdMusicOn, 1);
    EXPECT_STREQ(Item(page, 1).szLabel, "CD MUSIC VOLUME 100");
    PlatformCdState cd{};
    PlatformTestCdState(&cd);
    ASSERT_EQ(cd.open, 1);
    EXPECT_EQ(cd.volume, 100) << "the CD audio's own volume";
    EXPECT_EQ(Item(page, 1).bRightArrow, 0);
    Press(VK_RIGHT);
    EXPECT_EQ(info->nCdVolume, 100);
    Press(VK_LEFT);
    EXPECT_EQ(info->nCdVolume, 90);
    EXPECT_EQ(Item(page, 1).bRightArrow, 1) << "stepped down from 100 it can be raised again";
    for (int i = 0; i < 9; i++) Press(VK_LEFT);
    EXPECT_EQ(info->nCdVolume, 0);
    EXPECT_EQ(info->bCdMusicOn, 0);
    EXPECT_STREQ(Item(page, 1).szLabel, "CD MUSIC OFF");
    PlatformTestCdState(&cd);
    EXPECT_EQ(cd.volume, 0);

    // Toggles, and AdjustVolume within 0-100.
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_STREQ(Item(page, 2).szLabel, info->bGameMusic ? "GAME MUSIC ON" : "GAME MUSIC OFF");
    Press(VK_DOWN);
    const int32_t stereo = info->bStereoEffects;
    Press(VK_RIGHT);
    EXPECT_EQ(info->bStereoEffects, !stereo);
    EXPECT_STREQ(Item(page, 3).szLabel, stereo ? "MONO SFX" : "STEREO SFX");
    AdjustVolume(info, SOUND_EFFECTS, 250);
    EXPECT_EQ(info->nEffectsVolume, 100);
    AdjustVolume(info, SOUND_CD, -30);
    EXPECT_EQ(info->nCdVolume, 0);
    CloseCdAudio();
}

TEST_F(SetupScreens, DevicesComingAndGoingMoveThePlayerToASelectableOne) {
    const struct {
        int32_t entry, player, selectable;
    } cases[] = {
        {0, 0, 1}, {1, 0, 0}, {1, 1, 1}, {3, 3, 1}, {3, 2, 0}, {4, 0, 0}, {5, 2, 1}, {6, 0, 0}, {-1, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSelectableDevice(c.entry, c.player), c.selectable) << c.entry;

    // Player 2 on the joystick; the selection page stands, then the joystick is pulled out.
    info->aControlConfig[1].nDevice = 5;
    ChoosePlayer(1);
    Enter(SCREEN_CONTROLLERS);
    EXPECT_EQ(Item(GetControllerSelectPage(), 1).nIcon, 21);
    EXPECT_EQ(Item(GetControllerSelectPage(), 0).nIcon, 51);
    EXPECT_STREQ(Item(GetControllerSelectPage(), 1).szLabel, "PLAYER 2 CONTROLS");
    PlatformTestSetJoystick(0, 0, 0);
    EXPECT_EQ(Frame(), SCREEN_CONTROLLERS);
    EXPECT_EQ(gMenuPageReady, 0) << "shown afresh";
    EXPECT_EQ(GetControlKind(5), CONTROL_NONE) << "the table was built again";
    ASSERT_NO_FATAL_FAILURE(UntilStanding());

    // Back in: the set-up page moves the player off the joystick when it goes again.
    PlatformTestSetJoystick(0, 4, 0);
    Frame();
    ASSERT_NO_FATAL_FAILURE(UntilStanding());
    ASSERT_EQ(GetControlKind(5), CONTROL_DIGITAL_JOYSTICK);
    info->aControlConfig[1].nDevice = 5;
    Press(VK_RETURN);
    ASSERT_EQ(screen, SCREEN_CONTROLLER_SETUP);
    ASSERT_NO_FATAL_FAILURE(UntilStanding());
    MenuPage* page = GetControllerSetupPage();
    EXPECT_STREQ(page->szTitle, "PLAYER 2 CONTROLS");
    EXPECT_STREQ(Item(page, 0).szLabel, "JOYSTICK 1");
    EXPECT_STREQ(Item(page, 1).szLabel, "CONFIGURE JOYSTICK");
    EXPECT_EQ(Item(page, 0).bVisible, 1);
    Shot("setup-controller");
    PlatformTestSetJoystick(0, 0, 0);
    Frame();
    EXPECT_EQ(info->aControlConfig[1].nDevice, 1) << "keyboard 2 is player 2's";
    EXPECT_STREQ(Item(page, 0).szLabel, "KEYBOARD 2");
    EXPECT_STREQ(Item(page, 1).szLabel, "CONFIGURE KEYBOARD");
    EXPECT_EQ(Item(page, 1).nIcon, 57);
    EXPECT_EQ(Item(page, 0).bVisible, 0) << "nothing else to choose";
    EXPECT_NE(page->nSelected, 0);
}

TEST_F(SetupScreens, DeviceStepsAndSensitivity) {
    PlatformTestSetJoystick(1, 6, 0);
    InitControls(4);
    SetControlAnalogue(6, 1);
    info->aControlConfig[0].nSensitivity = 7;
    ChoosePlayer(0);
    Enter(SCREEN_CONTROLLER_SETUP);
    MenuPage* page = GetControllerSetupPage();
    EXPECT_EQ(info->aControlConfig[0].nSensitivity, 2);
    EXPECT_STREQ(Item(page, 2).szLabel, "SENSITIVITY: MEDIUM");
    // Right 2 -> 3 -> 1 -> 2, Left 2 -> 1 -> 3.
    const int32_t right[] = {3, 1, 2};
    for (int32_t want : right) {
        Item(page, 2).pRight(page, info);
        EXPECT_EQ(info->aControlConfig[0].nSensitivity, want);
    }
    Item(page, 2).pLeft(page, info);
    EXPECT_EQ(info->aControlConfig[0].nSensitivity, 1);
    Item(page, 2).pLeft(page, info);
    EXPECT_EQ(info->aControlConfig[0].nSensitivity, 3);
    EXPECT_STREQ(Item(page, 2).szLabel, "SENSITIVITY: HIGH");

    // Forward from keyboard 1: joystick 1, the analogue joystick, then round past the other keyboards.
    const struct {
        int32_t step, entry, analogue;
        const char* label;
    } steps[] = {
        {1, 5, 0, "JOYSTICK 1"}, {1, 6, 1, "JOYSTICK 1"}, {1, 0, 0, "KEYBOARD 1"}, {-1, 6, 1, "JOYSTICK 1"}};
    for (const auto& s : steps) {
        EXPECT_EQ(StepControllerDevice(info, 0, s.step), 1);
        EXPECT_EQ(info->aControlConfig[0].nDevice, s.entry);
        EXPECT_EQ(info->aControlConfig[0].bAnalogueJoystick, s.analogue);
        BuildControllerSetupTexts(info);
        EXPECT_STREQ(Item(page, 0).szLabel, s.label);
    }
    EXPECT_EQ(OpenJoystickPanel(info), SCREEN_CONTROLLER_SETUP);
}

namespace {

// The front end on a machine of two display devices: the primary one (a 3D card) lacks 512x384 and
// has little video memory, the second offers none of the race's three modes.
class GraphicsSetup : public SetupScreens {
protected:
    void SetUp() override {
        SetupScreens::SetUp();
        ReleaseFrontend();
        ResetAll();
        // What the first start made (its renderer and scene) goes while its display still stands.
        UnwindCleanups(cleanupsBeforeFrontEnd);
        ResetDisplayModule();
        PlatformDDrawReset();
        ResetDisplayDeviceCache();
        PlatformDisplayMachine m = Machine(0);
        PlatformAddDisplayDriver(m, "Primary Display", "display", 1, 512u << 10, 1);
        PlatformAddDisplayDriver(m, "Second Card", "second", 0, 4u << 20, 1);
        for (int bits : {8, 16}) {
            PlatformAddDisplayMode(m.aDrivers[0], 640, 480, bits, {60});
            PlatformAddDisplayMode(m.aDrivers[0], 320, 240, bits, {60});
        }
        PlatformAddDisplayMode(m.aDrivers[1], 800, 600, 16, {60});
        PlatformDDrawConfigure(m);
        ASSERT_EQ(OpenDisplay(palette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 0), 1);
        DisplayDeviceInfo devices{};
        EnumerateDisplayDevices(&devices, nullptr);
        ASSERT_EQ(devices.nDrivers, 2);
        info->nDisplayDevices = devices.nDrivers;
        info->nDisplayDevice = 0;
        ASSERT_NE(InitFrontend(info, 0), SCREEN_QUIT);
    }
};

// The ink boxes of a pictogram of at least 5 x 5 cells and what divides each inside: a column of ink
// from its top to its bottom (side by side), a row from its left to its right (one above the other).
struct SplitBox {
    bool sideBySide, stacked;
};
std::vector<SplitBox> SplitBoxes(const char* const* rows) {
    const auto ink = [&](int r, int c) { return rows[r][c] == '#'; };
    std::vector<SplitBox> boxes;
    for (int top = 0; top < kIconPictureRows; ++top)
        for (int bottom = top + 4; bottom < kIconPictureRows; ++bottom)
            for (int left = 0; left < kIconPictureColumns; ++left)
                for (int right = left + 4; right < kIconPictureColumns; ++right) {
                    bool closed = true;
                    for (int c = left; c <= right; ++c) closed = closed && ink(top, c) && ink(bottom, c);
                    for (int r = top; r <= bottom; ++r) closed = closed && ink(r, left) && ink(r, right);
                    if (!closed) continue;
                    SplitBox b{false, false};
                    for (int c = left + 1; c < right; ++c) {
                        bool whole = true;
                        for (int r = top + 1; r < bottom; ++r) whole = whole && ink(r, c);
                        b.sideBySide = b.sideBySide || whole;
                    }
                    for (int r = top + 1; r < bottom; ++r) {
                        bool whole = true;
                        for (int c = left + 1; c < right; ++c) whole = whole && ink(r, c);
                        b.stacked = b.stacked || whole;
                    }
                    boxes.push_back(b);
                }
    return boxes;
}

} // namespace

// The split item keeps its one icon whichever way the screen is split, so the sample disc's picture
// shows both: a screen split side by side and one split one above the other.
TEST_F(GraphicsSetup, TheSplitIconShowsBothWaysOfSplitting) {
    MenuPage* page = GetGraphicsSetupPage();
    for (int32_t layout : {0, 1}) {
        info->nSplitLayout = layout;
        BuildGraphicsSetupTexts(info);
        EXPECT_EQ(Item(page, 3).nIcon, 6) << layout;
    }
    const char* const* rows = IconPicture(6);
    ASSERT_NE(rows, nullptr);
    bool sideBySide = false, stacked = false;
    for (const SplitBox& b : SplitBoxes(rows)) {
        sideBySide = sideBySide || (b.sideBySide && !b.stacked);
        stacked = stacked || (b.stacked && !b.sideBySide);
    }
    EXPECT_TRUE(sideBySide);
    EXPECT_TRUE(stacked);
}

TEST_F(GraphicsSetup, ResolutionAndDeviceItemsOnTheMachinesDisplays) {
    MenuPage* page = GetGraphicsSetupPage();
    // Little video memory on the primary device: no resolution choice, the race at 320x240.
    info->nResolution = 2;
    info->nDetail = 3;
    page->nSelected = 0;
    DecideGraphicsItems(info);
    BuildGraphicsSetupTexts(info);
    EXPECT_EQ(Item(page, 0).bVisible, 0);
    EXPECT_EQ(info->nResolution, 0);
    EXPECT_EQ(page->nSelected, 1);
    EXPECT_EQ(Item(page, 2).bVisible, 1) << "two devices";
    EXPECT_STREQ(Item(page, 2).szLabel, "DISPLAY DEVICE 1");
    EXPECT_STREQ(Item(page, 2).pszHelp, "PRIMARY DISPLAY");
    EXPECT_EQ(Item(page, 2).bLeftArrow, 0);
    EXPECT_EQ(Item(page, 2).bRightArrow, 1);
    EXPECT_STREQ(Item(page, 1).szLabel, "VERY HIGH DETAIL");
    EXPECT_STREQ(Item(page, 3).szLabel, info->nSplitLayout == 1 ? "SPLIT: HORIZONTAL" : "SPLIT: VERTICAL");
    Enter(SCREEN_GRAPHICS);
    Shot("setup-graphics");

    // To the second device, which offers none of the modes: the resolution stays and its item goes.
    info->nResolution = 1;
    page->nSelected = 2;
    Press(VK_RIGHT);
    EXPECT_EQ(info->nDisplayDevice, 1);
    EXPECT_EQ(info->nResolution, 1);
    EXPECT_EQ(Item(page, 0).bVisible, 0);
    EXPECT_STREQ(Item(page, 2).szLabel, "DISPLAY DEVICE 2");
    EXPECT_STREQ(Item(page, 2).pszHelp, "SECOND CARD");
    EXPECT_EQ(Item(page, 2).bLeftArrow, 1);
    EXPECT_EQ(Item(page, 2).bRightArrow, 0);
    EXPECT_EQ(StepResolution(info, 1), 0);
    EXPECT_EQ(info->nResolution, 1);
    EXPECT_EQ(gMenuPageReady, 0) << "the standing page is shown again";
    ASSERT_NO_FATAL_FAILURE(UntilStanding());
    Press(VK_RIGHT);
    EXPECT_EQ(info->nDisplayDevice, 1) << "no arrow past the last device";
    Press(VK_LEFT);
    EXPECT_EQ(info->nDisplayDevice, 0);
    ASSERT_NO_FATAL_FAILURE(UntilStanding());

    // In software rendering the primary device steps over its missing 512x384.
    RenderMode("1");
    DecideGraphicsItems(info);
    BuildGraphicsSetupTexts(info);
    EXPECT_EQ(Item(page, 0).bVisible, 1);
    EXPECT_EQ(Item(page, 2).bVisible, 0) << "no device choice in software rendering";
    const struct { int32_t from, step, to; } steps[] = {{0, 1, 2}, {2, 1, 0}, {0, -1, 2}, {2, -1, 0}};
    for (const auto& s : steps) {
        info->nResolution = s.from;
        EXPECT_EQ(StepResolution(info, s.step), 1);
        EXPECT_EQ(info->nResolution, s.to) << s.from << " by " << s.step;
    }
    info->nResolution = 1;
    BuildGraphicsSetupTexts(info);
    EXPECT_EQ(info->nResolution, 2) << "the stored value names an offered mode";
    EXPECT_STREQ(Item(page, 0).szLabel, "HIGH RESOLUTION");
}
