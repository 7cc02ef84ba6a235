// Films headless on the MCI stand-in and the display: placement by the display's width, the keys that
// end a film, the end notification that ends it undispatched, the key test paused while the game is in
// the background, and a whole film played in platform time into the screenshots. The films are the
// sample disc's, written by its film writer.
#include "game/engine/films/films.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/display/display.h"
#include "platform/testing.h"
#include "platform/win32/clock.h"
#include "tests/game/fixtures/display_fixture.h"
#include "tests/platform/ddraw/pngread.h"
#include "tools/makedisc/aviwriter.h"

namespace {

constexpr uint64_t kSecond = 1193182;
constexpr uint64_t kFrameCounts = kSampleFilmFrameMicroseconds * kSecond / 1000000;

HWND gWindow;
int32_t gActive;
int gNotifies, gUserMessages, gDeactivations;

LRESULT CALLBACK FilmWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATEAPP) {
        gActive = int32_t(wParam);
        gDeactivations += wParam == 0;
    }
    if (message == MM_MCINOTIFY) gNotifies++;
    if (message == WM_USER) gUserMessages++;
    return DefWindowProcA(window, message, wParam, lParam);
}

void Key(int vk, int down) {
    PlatformTestInjectHostEvent(HostEvent{down ? HostEventKind::KeyDown : HostEventKind::KeyUp, vk, 0, 0});
}

struct Films : DisplayMachine {
    void SetUp() override {
        DisplayMachine::SetUp();
        PlatformTestResetWindows();
        PlatformTestResetMci();
        PlatformTestClockSetVirtual(1, 0);
        gNotifies = gUserMessages = gDeactivations = 0;
        WNDCLASSA wc{};
        wc.lpfnWndProc = FilmWindowProc;
        wc.lpszClassName = "FilmTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
        gWindow = CreateWindowExA(0, "FilmTest", "FilmTest", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(gWindow, nullptr);
        ShowWindow(gWindow, SW_SHOW);
        ASSERT_EQ(gActive, 1);
        SetFilmHooks({[] { return gWindow; }, [] { return gActive; }});
        SetDisplayWindow(gWindow);
        ASSERT_EQ(WriteSampleFilms(root), 1); // the sample disc's cd/video/
    }
    void TearDown() override {
        SetFilmHooks({});
        SetDisplayWindow(nullptr);
        unsetenv("PLATFORM_SHOTS");
        unsetenv("PLATFORM_SHOT_EVERY");
        PlatformTestClockSetVirtual(0, 0);
        PlatformTestResetMci();
        PlatformTestResetWindows();
        DisplayMachine::TearDown();
    }
    // The films' 16-bit display, 0 320x240, 1 512x384, 2 640x480.
    void OpenFilmDisplay(int32_t mode) {
        ResetDisplayModule();
        PlatformDDrawReset();
        PlatformDisplayMachine m = Machine(1);
        StandardModes(m.aDrivers[0], 16);
        PlatformDDrawConfigure(m);
        ASSERT_EQ(OpenDisplay(gPalette, mode, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 1), 1);
    }
    // Plays a film and answers how long it took on the platform clock.
    uint64_t Play(const char* path) {
        uint64_t start = PlatformClockPeek();
        EXPECT_EQ(PlayFilm(path, 0, 0, nullptr, nullptr), 1);
        return PlatformClockPeek() - start;
    }
    PALETTEENTRY gPalette[256] = {};
};

const PlatformMciCommand* Nth(UINT message, int n) {
    int at = -1;
    for (int i = 0; i <= n; i++) at = PlatformTestMciFind(message, at + 1);
    return PlatformTestMciCommand(at);
}

// Each case holds one of the three keys down from the start, so the film also ends at once.
TEST_F(Films, PlacedByTheDisplayWidthAndEndedAtOnceByAHeldKey) {
    struct Case {
        int32_t mode, width;
        LONG left, top;
        int key;
    };
    const Case cases[] = {
        {2, 640, 160, 120, VK_RETURN},
        {1, 512, 96, 72, VK_SPACE},
        {0, 320, 0, 0, VK_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        OpenFilmDisplay(c.mode);
        ASSERT_EQ(gpDisplayState->nWidth, c.width);
        PlatformTestClearMciCommands();
        Key(c.key, 1);
        EXPECT_LT(Play("c:\\cd\\video\\lumvex.avi"), kFrameCounts);
        Key(c.key, 0);

        const PlatformMciCommand* driver = Nth(MCI_OPEN, 0);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->flags, DWORD(MCI_OPEN_TYPE));
        EXPECT_STREQ(driver->name, "avivideo");
        const PlatformMciCommand* open = Nth(MCI_OPEN, 1);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->flags, 0x30200u);
        EXPECT_EQ(open->result, 0u);
        EXPECT_EQ(open->window, gWindow);
        const PlatformMciCommand* window = Nth(MCI_WINDOW, 0);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->flags, 0x50000u);
        EXPECT_EQ(window->window, gWindow);
        EXPECT_EQ(window->show, SW_SHOW);
        const PlatformMciCommand* first = Nth(MCI_PUT, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->flags, 0x50000u);
        EXPECT_EQ(first->rect.left, 0);
        EXPECT_EQ(first->rect.top, 0);
        EXPECT_EQ(first->rect.right, 320); // width and height
        EXPECT_EQ(first->rect.bottom, 240);
        const PlatformMciCommand* placed = Nth(MCI_PUT, 1);
        if (c.width == 320) {
            EXPECT_EQ(placed, nullptr); // stays at (0, 0)
        } else {
            ASSERT_NE(placed, nullptr);
            EXPECT_EQ(placed->rect.left, c.left);
            EXPECT_EQ(placed->rect.top, c.top);
            EXPECT_EQ(placed->rect.right, 320);
            EXPECT_EQ(placed->rect.bottom, 240);
        }
        const PlatformMciCommand* play = Nth(MCI_PLAY, 0);
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(play->flags, DWORD(MCI_NOTIFY));
        EXPECT_EQ(play->device, open->device);
        // The film closes, then the driver found by its name.
        const PlatformMciCommand* closeFilm = Nth(MCI_CLOSE, 0);
        const PlatformMciCommand* closeDriver = Nth(MCI_CLOSE, 1);
        ASSERT_NE(closeDriver, nullptr);
        EXPECT_EQ(closeFilm->device, open->device);
        EXPECT_EQ(closeDriver->device, driver->device);
        EXPECT_EQ(closeDriver->result, 0u);
        EXPECT_EQ(PlatformTestMciOpenDevices(), 0);
        EXPECT_EQ(gFilm.bOpen, 0);
        EXPECT_EQ(gFilm.bPlaying, 0);
    }
    EXPECT_EQ(gNotifies, 0);
}

TEST_F(Films, PlaysToItsEndInPlatformTimeIntoTheScreenshots) {
    std::string shots = Host("shots");
    setenv("PLATFORM_SHOTS", shots.c_str(), 1);
    setenv("PLATFORM_SHOT_EVERY", "1", 1);
    OpenFilmDisplay(2);
    PostMessageA(gWindow, WM_USER, 0, 0);
    const std::vector<AviRgbFrame> frames = SampleFilmFrames(1);
    const uint64_t length = frames.size() * kFrameCounts;
    uint64_t took = Play("c:\\cd\\video\\pc1-qvb.avi");
    EXPECT_GE(took, length);
    EXPECT_LT(took, length + kSecond / 100);
    // The end notification ended it without reaching the window; the message before it did.
    EXPECT_EQ(gNotifies, 0);
    EXPECT_EQ(gUserMessages, 1);
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));

    // The shots show the frames in order: the film's pixel at (5, 5) scaled into the picture at
    // (160, 120), as the 5:6:5 screen shows it, changes frame by frame (the shots before the play
    // show the first frame as it is put in place); the screen outside the picture stays black.
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(shots)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::array<uint8_t, 3>> runs;
    for (const std::filesystem::path& file : files) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = ReadPng(file.string(), w, h);
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        const uint8_t* got = &rgb[(size_t(120 + 5 * 10) * 640 + 160 + 5 * 10) * 3];
        std::array<uint8_t, 3> colour = {got[0], got[1], got[2]};
        if (runs.empty() || runs.back() != colour) runs.push_back(colour);
        const uint8_t* corner = &rgb[(size_t(479) * 640 + 639) * 3];
        EXPECT_EQ(corner[0] | corner[1] | corner[2], 0);
    }
    ASSERT_GE(runs.size(), frames.size());
    for (size_t k = 0; k < frames.size(); k++) {
        SCOPED_TRACE(k);
        const uint8_t* want = &frames[k][(size_t(5) * kSampleFilmWidth + 5) * 3];
        const std::array<uint8_t, 3>& got = runs[runs.size() - frames.size() + k];
        for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(got[size_t(ch)], want[ch], 8) << ch;
    }
    // The last shot: the film's white border at the picture's corner, and nothing left of the
    // first placement at (0, 0).
    int w = 0, h = 0;
    std::vector<uint8_t> last = ReadPng(files.back().string(), w, h);
    ASSERT_EQ(w, 640);
    EXPECT_EQ(last[(size_t(120) * 640 + 160) * 3], 255);
    EXPECT_EQ(last[(size_t(10) * 640 + 10) * 3 + 2], 0);
}

TEST_F(Films, LosingTheFocusPausesTheKeyTestUntilTheEnd) {
    OpenFilmDisplay(2);
    PlatformTestInjectHostEvent(HostEvent{HostEventKind::FocusLost, 0, 0, 0});
    Key(VK_RETURN, 1);
    uint64_t took = Play("c:\\cd\\video\\lumvex.avi");
    EXPECT_EQ(gDeactivations, 1);
    EXPECT_EQ(gActive, 0);
    // Return stayed down all along: only the end notification ended the film, undispatched.
    EXPECT_GE(took, SampleFilmFrames(0).size() * kFrameCounts);
    EXPECT_EQ(gNotifies, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 0x8000, 0x8000);
    Key(VK_RETURN, 0);
}

// A missing film, and the sample film cut short or with its RIFF word or header damaged: none opens,
// and each is skipped at once with no key down.
TEST_F(Films, AFilmThatCannotOpenIsSkipped) {
    OpenFilmDisplay(2);
    const std::vector<uint8_t> good = Get("cd/video/lumvex.avi");
    ASSERT_GT(good.size(), 64u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> riff = good, header = good;
    riff[0] = 'X';
    for (size_t at = 12; at < 64; ++at) header[at] = 0xFF;
    const Case cases[] = {{"missing", {}}, {"empty", {}}, {"riff", riff}, {"header", header}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("cd/video/") + c.name + ".avi";
        if (std::string(c.name) != "missing") Put(file, c.bytes);
        const std::string path = "c:\\" + file;
        PlatformTestClearMciCommands();
        EXPECT_EQ(OpenFilm(gWindow, path.c_str()), 0);
        EXPECT_LT(Play(path.c_str()), kFrameCounts);
        EXPECT_NE(Nth(MCI_OPEN, 2)->result, 0u); // after the driver's
        EXPECT_EQ(PlatformTestMciFind(MCI_PLAY), -1);
        EXPECT_EQ(PlatformTestMciFind(MCI_PUT), -1);
        EXPECT_EQ(PlatformTestMciOpenDevices(), 0);
        EXPECT_EQ(gFilm.bOpen, 0);
    }
}

// A quit, in the foreground or the background, ends the film at once and stays posted for the main
// loop.
TEST_F(Films, AQuitEndsTheFilmAndStaysPosted) {
    OpenFilmDisplay(2);
    for (int background : {0, 1}) {
        SCOPED_TRACE(background);
        if (background) PlatformTestInjectHostEvent(HostEvent{HostEventKind::FocusLost, 0, 0, 0});
        PostQuitMessage(7);
        EXPECT_LT(Play("c:\\cd\\video\\lumvex.avi"), kFrameCounts);
        EXPECT_EQ(gActive, background ? 0 : 1);
        MSG quit;
        ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(quit.wParam, WPARAM(7));
        EXPECT_EQ(PlatformTestMciOpenDevices(), 0);
        EXPECT_EQ(gNotifies, 0);
    }
}

} // namespace
