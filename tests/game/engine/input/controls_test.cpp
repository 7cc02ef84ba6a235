// The control table over the joystick stand-in and the key tables: its build, polling by kind, the
// keyboard snapshot, the control panel and CONTROL.DAT.
#include "game/engine/input/controls.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "game/engine/core/gameinfo.h"
#include "game/engine/input/forcefeedback.h"
#include "platform/bytes.h"
#include "platform/dinput.h"
#include "platform/host/host.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/fixtures/input_script.h"
#include "tests/game/fixtures/temp_disc.h"

namespace {

void Key(int vk, int down) {
    PlatformTestInjectHostEvent(HostEvent{down ? HostEventKind::KeyDown : HostEventKind::KeyUp, vk, 0, 0});
}

struct Controls : ::testing::Test {
    void SetUp() override {
        PlatformTestResetWindows();
        PlatformTestResetJoysticks();
        PlatformTestFailDirectInput(0);
    }
    void TearDown() override {
        // The table's build leaves a force-feedback device and its DirectInput object alive, so
        // they are given back before the joysticks are reset.
        ReleaseForceFeedback();
        PlatformTestFailDirectInput(0); // a case that fails DirectInput leaves it working again
        PlatformTestResetJoysticks();
        PlatformTestResetWindows();
    }
};

// Four keyboard sets fill entries 0 to 3, entry 4 is the separator and the pads are 5 and 6. The
// mask has one bit for each used entry: 0x0F + 0x20 + 0x40 = 0x6F.
TEST_F(Controls, TableOverTwoPadsAndFourKeyboardSets) {
    PlatformTestSetJoystick(0, 8, 1); // force feedback
    PlatformTestSetJoystick(1, 12, 0);
    PlatformTestFailJoystick(1, 0, 1); // its capabilities cannot be read
    EXPECT_EQ(InitControls(4), 0x6Fu);
    for (int i = 0; i < 4; i++) {
        const ControlEntry* e = GetControlEntry(i);
        EXPECT_EQ(e->nKind, CONTROL_KEYBOARD);
        EXPECT_EQ(e->nJoystickId, -1);
        // Virtual key codes, where the key at index i serves the control bit 1 << i: 37, the left
        // arrow, is bit 0, and 98, keypad 2, is bit 4, the first button. The four sets start out
        // with the same keys.
        const uint8_t keys[16] = {37, 39, 38, 40, 98, 102, 67, 100, 104, 90, 32, 160, 109, 107, 103, 105};
        EXPECT_EQ(std::vector<uint8_t>(e->abyKeys, e->abyKeys + 16), std::vector<uint8_t>(keys, keys + 16));
    }
    EXPECT_EQ(GetControlKind(4), CONTROL_NONE);
    EXPECT_EQ(GetControlKind(5), CONTROL_DIGITAL_JOYSTICK);
    EXPECT_EQ(GetControlEntry(5)->nJoystickId, 0);
    EXPECT_EQ(GetControlButtonCount(5), 8);
    EXPECT_EQ(GetControlEntry(6)->nJoystickId, 1);
    // The pad has 12 buttons, but with its capabilities unreadable the entry falls back to 2.
    EXPECT_EQ(GetControlButtonCount(6), 2);
    EXPECT_EQ(GetControlButtonCount(0), 0);
    // At first each of the twelve buttons is bound to the joystick button of the same number.
    for (int i = 0; i < 12; i++) EXPECT_EQ(GetControlEntry(5)->anButtonMask[i], 1 << i);
    EXPECT_EQ(GetControlKind(7), CONTROL_NONE);
    // Only the force-feedback pad's device outlives the build, with the DirectInput object it came
    // from; the other pad is read through WinMM alone.
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 1);
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 1);
    EXPECT_EQ(FindForceFeedbackSlot(0), 0);
    ReleaseForceFeedback();
    EXPECT_EQ(PlatformTestLiveDirectInputObjects(), 0);
    EXPECT_EQ(PlatformTestLiveDirectInputDevices(), 0);

    EXPECT_EQ(GetControlPresenceMask(), 0x6Fu);
    // Now the pad's position fails instead of its capabilities. Presence is asked afresh without a
    // new build, so bit 6 drops out: 0x6F - 0x40 = 0x2F.
    PlatformTestFailJoystick(1, 1, 0);
    EXPECT_EQ(GetControlPresenceMask(), 0x2Fu);

    PlatformTestFailDirectInput(1);
    // The pads enter the table through DirectInput. Without it only the two keyboard sets are
    // left, although pad 0 is still set up.
    EXPECT_EQ(InitControls(2), 0x3u);
}

TEST_F(Controls, KeyboardSetsPollTheirKeys) {
    struct Case {
        std::vector<int> down;
        uint32_t held;
    };
    // Left wins over right when both are down, while up and down are reported together. A button
    // also sets CTRL_EXTRA, a direction does not. Space is key 10 of the set, so it gives 1 << 10
    // = 0x400, and keypad 9 is key 15, 0x8000, the twelfth button.
    const Case cases[] = {
        {{VK_LEFT, VK_RIGHT}, CTRL_LEFT},
        {{VK_RIGHT}, CTRL_RIGHT},
        {{VK_UP, VK_DOWN}, CTRL_UP | CTRL_DOWN},
        {{VK_SPACE}, 0x400 | CTRL_EXTRA},
        {{VK_LSHIFT}, 0x800 | CTRL_EXTRA},
        {{VK_NUMPAD9, VK_LEFT}, CTRL_LEFT | CTRL_BUTTON12 | CTRL_EXTRA},
        {{}, 0},
    };
    InitControls(1);
    for (const Case& c : cases) {
        for (int vk : c.down) Key(vk, 1);
        EXPECT_EQ(PollControl(0)->dwHeld, c.held) << c.held;
        for (int vk : c.down) Key(vk, 0);
        // A poll with the keys up leaves nothing held over for the next case.
        PollControl(0);
    }
    // The table has 18 entries, so 17 is the last valid index.
    EXPECT_EQ(PollControl(18), nullptr);
    EXPECT_EQ(PollControl(-1), nullptr);
}

TEST_F(Controls, NewlyPressedOnlyOnTheFirstPoll) {
    InitControls(1);
    Key('C', 1);
    EXPECT_EQ(PollControl(0)->dwPressed, 0x40u | CTRL_EXTRA);
    // This reads the result of the last poll and does not poll itself; a poll of its own would
    // already have lost the press.
    EXPECT_EQ(GetAllControlsPressed(), 0x40u | CTRL_EXTRA);
    EXPECT_EQ(PollControl(0)->dwPressed, 0u);
    EXPECT_EQ(GetAllControlsHeld(), 0x40u | CTRL_EXTRA);
    Key(VK_LEFT, 1);
    // C is still down, so neither its bit nor CTRL_EXTRA is new; only the direction is.
    EXPECT_EQ(PollControl(0)->dwPressed, uint32_t(CTRL_LEFT));
}

// Positions are centred on 0x8000 and scaled to 16.16 fixed point, where 65536 is 1.0. The dead
// zone is 600 for x and 200 for y, and the travel beyond it is stretched to the full range: x at
// 0x8000 + 16684 gives (16684 - 600) / (32768 - 600) = 0.5, which is 0x8000. A direction bit needs
// more than that.
TEST_F(Controls, AnalogueAxesThroughTheDeadZone) {
    struct Case {
        uint32_t x, y;
        int32_t nx, ny;
        uint32_t held;
    };
    const Case cases[] = {
        {0x8000 + 600, 0x8000 - 200, 0, 0, 0},
        {0x8000 - 600, 0x8000 + 200, 0, 0, 0},
        {0x8000 + 601, 0x8000 + 201, 2, 2, 0},
        {0, 0x8000, -65536, 0, CTRL_LEFT},
        {65535, 0x8000, 0xFFFC, 0, CTRL_RIGHT},
        {0x8000, 0, 0, -65536, CTRL_UP},
        {0x8000, 65535, 0, 0xFFFC, CTRL_DOWN},
        {0x8000 + 16684, 0x8000, 0x8000, 0, 0}, // exactly 0.5 sets no direction
    };
    PlatformTestSetJoystick(0, 12, 0);
    // With no keyboard set, entry 0 is the separator and the pad is entry 1.
    InitControls(0);
    SetControlAnalogue(1, 1);
    ASSERT_EQ(GetControlKind(1), CONTROL_ANALOGUE_JOYSTICK);
    for (const Case& c : cases) {
        PlatformTestSetJoystickPosition(0, c.x, c.y, 0);
        const ControlEntry* e = PollControl(1);
        EXPECT_EQ(e->analogue.nX, c.nx) << c.x;
        EXPECT_EQ(e->analogue.nY, c.ny) << c.y;
        EXPECT_EQ(e->dwHeld, c.held) << c.x << " " << c.y;
    }
    // A read that fails keeps the last state.
    PlatformTestSetJoystickPosition(0, 0, 0x8000, 1);
    // One good read first, so that there is a state to keep when the next one fails.
    PollControl(1);
    PlatformTestFailJoystick(0, 1, 0);
    EXPECT_EQ(PollControl(1)->dwHeld, CTRL_LEFT | CTRL_BUTTON1 | CTRL_EXTRA);
    EXPECT_EQ(GetControlEntry(1)->analogue.nX, -65536);
}

TEST_F(Controls, DigitalJoystickThresholdsAndButtons) {
    struct Case {
        uint32_t x, y, buttons;
        uint32_t held;
    };
    // The limits themselves, 10000 and 55536, set no direction; one step beyond does. Joystick
    // button n lands on bit n + 4, so button 3 gives 0x80 and button 11 gives 0x8000.
    const Case cases[] = {
        {10000, 55536, 0, 0},
        {9999, 55537, 0, CTRL_LEFT | CTRL_DOWN},
        {55537, 9999, 0, CTRL_RIGHT | CTRL_UP},
        {0x8000, 0x8000, 1u << 11, CTRL_BUTTON12 | CTRL_EXTRA},
        {0x8000, 0x8000, 1u << 3, 0x80 | CTRL_EXTRA},
    };
    PlatformTestSetJoystick(0, 12, 0);
    InitControls(0);
    for (const Case& c : cases) {
        PlatformTestSetJoystickPosition(0, c.x, c.y, c.buttons);
        EXPECT_EQ(PollControl(1)->dwHeld, c.held) << c.x << " " << c.y;
    }
    // Unlike the analogue kind, a digital joystick whose read fails holds nothing: the 0x80 of the
    // last case is gone.
    PlatformTestFailJoystick(0, 1, 0);
    EXPECT_EQ(PollControl(1)->dwHeld, 0u);
}

TEST_F(Controls, ScriptedJoystickReachesThePoll) {
    InputScript script("controls-joy");
    script.Use("0 joy 0 axis 0 32768\n0 joy 0 button 2 DOWN\n");
    PlatformTestResetJoysticks();
    // One keyboard set, the separator and the pad: bits 0 and 2.
    EXPECT_EQ(InitControls(1), 0x5u);
    SetControlAnalogue(2, 1);
    const ControlEntry* e = PollControl(2);
    EXPECT_EQ(e->analogue.nX, -65536);
    EXPECT_EQ(e->dwHeld, CTRL_LEFT | 0x40u | CTRL_EXTRA);
}

TEST_F(Controls, KeysAndKindsAreSetWithinTheirRanges) {
    InitControls(2);
    SetControlKey(0, CTRL_BUTTON1, 'A');
    // The mask picks the key by its bit number, so 0x8000 is index 15.
    SetControlKey(0, 0x8000, 200);
    SetControlKey(0, CTRL_LEFT, 300); // beyond a key code: ignored
    SetControlKey(0, 3, 'Q');         // not one bit: ignored
    SetControlKey(0, CTRL_EXTRA, 'Q');
    const ControlEntry* e = GetControlEntry(0);
    EXPECT_EQ(e->abyKeys[4], 'A');
    EXPECT_EQ(e->abyKeys[15], 200);
    // Still the built-in left arrow, so neither the key code 300 nor the two-bit mask 3 changed
    // it.
    EXPECT_EQ(e->abyKeys[0], 37);
    SetControlAnalogue(0, 1); // keyboards stay keyboards
    EXPECT_EQ(GetControlKind(0), CONTROL_KEYBOARD);
    SetControlAnalogue(2, 1); // the separator stays a separator
    EXPECT_EQ(GetControlKind(2), CONTROL_NONE);
    EXPECT_EQ(GetControlSensitivity(0), 2);
}

TEST_F(Controls, ApplyKeyBindingsBindsTheConfiguredKeys) {
    static GameInfo record;
    SetDefaultGameInfo(&record);
    GameInfo* saved = gpGameInfo;
    // The global is pointed at a local record for this test and put back at the end, because other
    // code reads its settings through it.
    gpGameInfo = &record;
    InitControls(4);
    record.aControlConfig[2].anKey[0] = 'W'; // accelerate of the third set
    ApplyKeyBindings();
    EXPECT_EQ(GetControlEntry(2)->abyKeys[4], 'W');  // accelerate's mask 0x10
    // The build gave this set 37 here like the others, so 100 can only have come from the
    // configuration.
    EXPECT_EQ(GetControlEntry(3)->abyKeys[0], 100);  // keypad 4 steers the fourth set left
    EXPECT_EQ(GetControlEntry(2)->abyKeys[12], 160); // gear up (0x1000): left Shift
    gpGameInfo = saved;
}

// Two snapshots decide an answer: a press is up then down, a release down then up, and held looks
// at the newer one alone.
TEST_F(Controls, KeySnapshotTests) {
    struct Case {
        int before, now, mode, result;
    };
    // The rows past the single tests pin down unusual modes: 3 answers 1 for a new press but 0 for
    // a key that stayed down, and 0 never matches the held key.
    const Case cases[] = {
        {0, 1, KEY_PRESSED, 1},
        {1, 1, KEY_PRESSED, 0},
        {1, 1, KEY_HELD, 1},
        {0, 0, KEY_HELD, 0},
        {1, 0, KEY_RELEASED, 1},
        {0, 0, KEY_RELEASED, 0},
        {1, 1, 3, 0},
        {0, 1, 3, 1},
        {1, 0, 5, 0},
        {1, 1, 0, 0},
        {1, 1, KEY_RELEASED | KEY_HELD, 1},
    };
    for (int vk : {int(VK_RSHIFT), int('K')}) {
        for (const Case& c : cases) {
            // Cleared first, so that the two updates below are the only history the case has.
            ClearKeySnapshot();
            Key(vk, c.before);
            UpdateKeySnapshot();
            Key(vk, c.now);
            UpdateKeySnapshot();
            EXPECT_EQ(TestKey(vk, c.mode), c.result) << vk << ": " << c.before << c.now << " mode " << c.mode;
            // The left Shift must stay up while the right one is tested; the two are told apart.
            EXPECT_EQ(TestKey(VK_LSHIFT, KEY_HELD), 0);
            Key(vk, 0);
        }
    }
}

TEST_F(Controls, AnyKeyPressAnswersOnceWhileHeld) {
    ClearKeySnapshot();
    UpdateKeySnapshot();
    EXPECT_EQ(TakeAnyKeyPress(), 0);
    EXPECT_EQ(GetFirstHeldKey(), -1);
    Key('Z', 1);
    Key(VK_F1, 1);
    UpdateKeySnapshot();
    // Z comes first both by its code, 90 against 112 for F1, and by the time it was pressed.
    EXPECT_EQ(GetFirstHeldKey(), 'Z');
    EXPECT_EQ(TakeAnyKeyPress(), 1);
    UpdateKeySnapshot();
    // The same keys are still down in the new snapshot, so the press is not given out again.
    EXPECT_EQ(TakeAnyKeyPress(), 0);
    Key('Z', 0);
    Key(VK_F1, 0);
    UpdateKeySnapshot();
    EXPECT_EQ(TakeAnyKeyPress(), 0); // no key: the latch clears
    Key('Z', 1);
    UpdateKeySnapshot();
    EXPECT_EQ(TakeAnyKeyPress(), 1);
    Key('Z', 0);
}

// Kept outside the test because a window procedure is a plain function with no object to write to.
std::vector<UINT> gActivations;
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATEAPP) gActivations.push_back(UINT(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Controls, JoystickPanelDeactivatesAndTheGameComesBack) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "ControlsPanelTest";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND window =
        CreateWindowExA(0, wc.lpszClassName, "t", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetControlWindow(nullptr, window);
    // Creating the window may already have activated it, so the record starts after that.
    gActivations.clear();
    EXPECT_LT(OpenJoystickControlPanel(), 32u); // nothing starts here
    // The deactivation has arrived before a single message is taken from the queue; the activation
    // comes only once the loop below dispatches what was posted.
    EXPECT_EQ(gActivations, std::vector<UINT>{0});
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(gActivations, (std::vector<UINT>{0, 1}));
    SetControlWindow(nullptr, nullptr);
}

TEST_F(Controls, SdlVirtualPadIsReadAsAnAnalogueJoystick) {
    // Set before the backend is chosen, so that SDL starts with its dummy video driver and needs
    // no screen.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    HostSelectBackend(HostBackend::Sdl);
    ASSERT_EQ(HostActiveBackend(), HostBackend::Sdl);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // A virtual pad with two axes, twelve buttons and no hat.
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 12, 0);
    ASSERT_GE(device, 0);
    SDL_Joystick* pad = SDL_JoystickOpen(device);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(InitControls(1), 0x5u);
    EXPECT_EQ(GetControlButtonCount(2), 12);
    SetControlAnalogue(2, 1);
    struct Case {
        int16_t x, y;
        int button;
        int32_t nx;
        uint32_t held;
    };
    // SDL's signed axes are moved up by 0x8000 on the way: -32768 becomes 0, full left, and 500
    // stays inside the dead zone of 600. A button of -1 matches no index in the loop below, so all
    // twelve are up.
    const Case cases[] = {
        {-32768, 0, -1, -65536, CTRL_LEFT},
        {32767, 0, 0, 0xFFFC, CTRL_RIGHT | CTRL_BUTTON1 | CTRL_EXTRA},
        {0, 32767, 3, 0, CTRL_DOWN | 0x80 | CTRL_EXTRA},
        {500, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SDL_JoystickSetVirtualAxis(pad, 0, c.x);
        SDL_JoystickSetVirtualAxis(pad, 1, c.y);
        for (int b = 0; b < 12; b++) SDL_JoystickSetVirtualButton(pad, b, b == c.button);
        const ControlEntry* e = PollControl(2);
        EXPECT_EQ(e->analogue.nX, c.nx) << c.x;
        EXPECT_EQ(e->dwHeld, c.held) << c.x << " " << c.y;
    }
    // The pad is closed and detached while the joystick subsystem is still running.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(device);
    PlatformTestResetJoysticks();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    HostShutdown();
}

// Two keyboard sets put the separator at entry 2 and the six-button pad at entry 3, which the
// offsets into the saved file below rely on.
struct ControlFile : TempDisc {
    void SetUp() override {
        TempDisc::SetUp();
        PlatformTestResetJoysticks();
        PlatformTestSetJoystick(0, 6, 0);
        InitControls(2);
    }
    void TearDown() override {
        PlatformTestResetJoysticks();
        TempDisc::TearDown();
    }
};

TEST_F(ControlFile, SavedTableLoadsBack) {
    SetControlAnalogue(3, 1);
    PlatformTestSetJoystickPosition(3 - 3, 0, 0x8000, 0);
    // The poll brings the stick's position into the entry, so the file has a full left to store.
    PollControl(3);
    SetControlKey(1, CTRL_UP, 'W');
    ASSERT_EQ(SaveControlTable(), 1);
    std::vector<uint8_t> bytes = Get("game/CONTROL.DAT");
    // 18 entries of 136 bytes.
    ASSERT_EQ(bytes.size(), 2448u);
    EXPECT_EQ(bytes[136 + 120 + 2], 'W');
    // An entry's keys and its analogue state share the bytes from offset 120 on, read according to
    // its kind. -65536 is stored as 0xFFFF0000.
    EXPECT_EQ(LoadU32(&bytes[3 * 136 + 120]), 0xFFFF0000u); // the analogue x

    // Built anew with four keyboard sets, so entries 2 and 3 are keyboards until the load replaces
    // them.
    InitControls(4);
    ASSERT_EQ(LoadControlTable(), 1);
    EXPECT_EQ(GetControlKind(2), CONTROL_NONE);
    EXPECT_EQ(GetControlKind(3), CONTROL_ANALOGUE_JOYSTICK);
    EXPECT_EQ(GetControlEntry(3)->analogue.nX, -65536);
    EXPECT_EQ(GetControlEntry(1)->abyKeys[2], 'W');
}

TEST_F(ControlFile, UnsoundFilesLeaveTheTableAsItWas) {
    ASSERT_EQ(SaveControlTable(), 1);
    const std::vector<uint8_t> good = Get("game/CONTROL.DAT");
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t size;
    };
    // Offsets are the entry times 136 plus the field: the kind at 0, the button count at 12, the
    // joystick number at 16 and the button masks from 72. The last row puts 4 where the second
    // button's mask was 2; it is a single bit, but not one the loader accepts there.
    const Case cases[] = {
        {"truncated", 0, 0, 2447},
        {"too long", 0, 0, 2449},
        {"unknown kind", 5 * 136, 3, 2448},
        {"joystick number beyond 15", 3 * 136 + 16, 16, 2448},
        {"keyboard with a joystick number", 0 + 16, 0, 2448},
        {"button count beyond 32", 3 * 136 + 12, 33, 2448},
        {"odd button mask", 3 * 136 + 72 + 4, 4, 2448},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Rows with another size change the length only; the others overwrite four bytes, lowest
        // first, and keep the length.
        if (c.size == 2448) {
            for (int i = 0; i < 4; i++) bytes[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        }
        bytes.resize(c.size);
        Put("game/CONTROL.DAT", bytes);
        // The saved table has two keyboard sets, this one has one. A mask of 0x5 after the failed
        // load therefore shows that no entry was taken over.
        InitControls(1);
        EXPECT_EQ(LoadControlTable(), 0) << c.what;
        EXPECT_EQ(GetActiveControlMask(), 0x5u) << c.what;
    }
    // With no file at all the load also answers 0.
    std::filesystem::remove(Host("game/CONTROL.DAT"));
    EXPECT_EQ(LoadControlTable(), 0);
}

} // namespace
