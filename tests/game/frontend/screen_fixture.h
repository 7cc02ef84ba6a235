// The front end started on the sample disc, its screen machine run from one screen frame by frame
// with keys and a stand-in joystick held, and every front-end sound told apart by its length.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontendbegin.h"
#include "game/frontend/menu.h"
#include "game/frontend/startup.h"
#include "platform/sound/testing.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/winmm/testing.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tools/makedisc/disc.h"
#include "tools/makedisc/wavwriter.h"

class ScreenMachine : public FrontEndMachine {
protected:
    void SetUp() override {
        FrontEndMachine::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseSampleDisc());
        PlatformTestSetJoystick(0, 4, 0);
        BeginFrontEnd();
        info = gpGameInfo;
        *info = GameInfo{};
        ASSERT_NE(InitControls(4), 0u);
        cleanupsBeforeFrontEnd = GetCleanupCount();
        ASSERT_NE(InitFrontend(info, firstStart), SCREEN_QUIT);
        // Sample n of the bank is 1000 + 100 n bytes of tone, so a voice says which it plays.
        FreeSampleBank();
        for (int n = 0; n < kFrontEndSoundCount; n++) {
            std::vector<uint8_t> tone(size_t(1000 + 100 * n), 0x80);
            wavs.push_back(BuildWav(1, 8, 22050, tone));
            ASSERT_EQ(AddBankSample(wavs.back().data(), uint32_t(wavs.back().size())), 1);
        }
        info->bEffectsOn = 1;
        info->nLocalPlayers = 1;
        StopAllVoices();
    }
    void TearDown() override {
        Release();
        ReleaseStartedFrontEnd();
        FrontEndMachine::TearDown();
    }

    void Hold(std::set<int> keys, uint32_t buttons = 0) {
        for (int vk : down)
            if (!keys.count(vk)) keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
        for (int vk : keys)
            if (!down.count(vk)) keybd_event(BYTE(vk), 0, 0, 0);
        down = keys;
        PlatformTestSetJoystickPosition(0, 32768, 32768, buttons);
    }
    void Release() { Hold({}); }
    // One frame of the screen machine: the current screen's handler runs once.
    int32_t Frame() {
        ScreenHandler handler = GetScreenHandler(screen);
        EXPECT_NE(handler, nullptr);
        screen = handler(info);
        path.push_back(screen);
        return screen;
    }
    // Frames until the screen's page stands (or it leaves).
    void UntilStanding(int limit = 40) {
        const int32_t at = screen;
        for (int i = 0; i < limit && !gMenuPageReady && screen == at; i++) Frame();
        ASSERT_TRUE(gMenuPageReady) << "screen " << at << " never stood";
    }
    // A key pressed for one frame and let go for one.
    int32_t Press(int vk) {
        Hold({vk});
        Frame();
        Release();
        return Frame();
    }
    // A key held for one frame and let go; the next screen does not run.
    int32_t Tap(int vk) {
        Hold({vk});
        Frame();
        Release();
        return screen;
    }
    void Type(const std::string& text) {
        for (char c : text) Press(c);
    }
    // The bank samples that started since the last look, in no order; the voices are stopped.
    std::multiset<int> Played() {
        std::multiset<int> found;
        PlatformSoundVoice v;
        for (int32_t i = 0; PlatformTestSoundVoice(i, &v); i++) {
            if (!v.allocated || v.status != kPlaying) continue;
            for (int n = 0; n < kFrontEndSoundCount; n++)
                if (v.dataBytes == uint32_t(1000 + 100 * n)) found.insert(n);
        }
        StopAllVoices();
        return found;
    }
    // Frames from screen `from` (page already built) until it answers another screen or the limit.
    int32_t RunUntilLeft(int limit = 200) {
        const int32_t at = screen;
        for (int i = 0; i < limit && screen == at; i++) Frame();
        return screen;
    }
    void Shot(const std::string& name) { Sheet(name, {Grab(Back())}, 640, 480, 1, 1); }

    static constexpr uint32_t kPlaying = 4; // SMP_PLAYING; a stopped voice is done (2)
    int32_t firstStart = 0;                 // 1: the process's first start, with the title and the notice
    GameInfo* info = nullptr;
    int32_t cleanupsBeforeFrontEnd = 0; // the clean-up stack before the first front-end start
    int32_t screen = SCREEN_NAME_ENTRY;
    std::vector<int32_t> path;
    std::set<int> down;
    std::vector<std::vector<uint8_t>> wavs;
};
