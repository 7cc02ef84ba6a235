// The MCI "avivideo" device over the AVI reader, the window layer's queue and the display stand-in:
// a film of another codec shows black for its length, pause and seek, and the commands it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ddraw.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "platform/win32/clock.h"
#include "platform/winmm.h"
#include "tests/fixtures/state_folder.h"
#include "tools/makedisc/aviwriter.h"

namespace {

// Clock ticks in a second. Microseconds are converted by multiplying by this first and dividing by
// 1000000 last, which keeps the fraction.
constexpr uint64_t kSecond = 1193182;

// The last notification's values and a running count. The count lets a test tell a new
// notification from an earlier one with the same values.
struct Notified {
    int count;
    WPARAM code;
    LPARAM device;
};
Notified gNotified;

// A notification counts only once it is dispatched to this procedure, so a test has to run the
// message queue before it looks at gNotified.
LRESULT CALLBACK NotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_MCINOTIFY) gNotified = {gNotified.count + 1, wParam, lParam};
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Mci : ::testing::Test {
    void SetUp() override {
        folder = MakeStateFolder("mci");
        // A failed assertion here leaves the rest of the setup undone, and TearDown still runs.
        // That is why the interface pointers start as null and are tested before release.
        ASSERT_FALSE(folder.empty());
        PlatformTestResetWindows();
        PlatformTestResetMci();
        PlatformDDrawReset();
        // Virtual time lets the tests jump the clock and measure a film's length without waiting
        // for it.
        PlatformTestClockSetVirtual(1, 0);
        gNotified = {};
        WNDCLASSA wc{};
        wc.lpfnWndProc = NotifyProc;
        wc.lpszClassName = "MciTest";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "MciTest", "MciTest", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        // The screen: 640x480 at 16 bits, filled grey so that black shows.
        DirectDrawCreate(nullptr, &dd, nullptr);
        dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd2));
        // Exclusive cooperation comes before the mode change, and the mode before the primary
        // surface, which takes its size and depth from it.
        dd2->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        dd2->SetDisplayMode(640, 480, 16, 0, 0);
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(dd2->CreateSurface(&d, &primary, nullptr), DD_OK);
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) PlatformSetSurfacePixel(primary, x, y, kGrey);
    }
    void TearDown() override {
        // MCI is reset first, while the window and surface its devices were using still exist. The
        // interfaces then go in the reverse order of their creation.
        PlatformTestResetMci();
        if (primary) primary->Release();
        if (dd2) dd2->Release();
        if (dd) dd->Release();
        PlatformDDrawReset();
        PlatformTestClockSetVirtual(0, 0);
        PlatformTestResetWindows();
        std::filesystem::remove_all(folder);
    }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = folder + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test opens it by the returned path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    MCIERROR Open(const std::string& path, MCIDEVICEID* id) {
        MCI_DGV_OPEN_PARMSA open{};
        open.lpstrElementName = path.c_str();
        open.hWndParent = window;
        // No device type is given, so the device has to be found from the file's extension. The id
        // is copied out even when the open fails.
        MCIERROR e = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_DGV_OPEN_WS | MCI_DGV_OPEN_PARENT,
                                     DWORD_PTR(&open));
        *id = open.wDeviceID;
        return e;
    }
    // Without MCI_WAIT the command returns at once and the end is told to the window. Without
    // MCI_FROM the play goes on from the current position.
    MCIERROR Play(MCIDEVICEID id) {
        MCI_PLAY_PARMS play{};
        play.dwCallback = DWORD_PTR(window);
        return mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play));
    }
    // Plays with a notification, then takes and dispatches messages until it comes, as a film loop
    // does; the time it took from before the play.
    uint64_t PlayToNotify(MCIDEVICEID id) {
        uint64_t start = PlatformClockPeek();
        EXPECT_EQ(Play(id), 0u);
        // Reading the count after the play has started loses nothing, because the count changes
        // only when the loop below dispatches a message.
        int before = gNotified.count;
        // The guard ends the loop if no notification ever comes, so a broken device fails the test
        // instead of hanging it.
        for (int guard = 0; gNotified.count == before && guard < 10000000; guard++) {
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        }
        return PlatformClockPeek() - start;
    }
    // In 5:6:5 this is red 16, green 32 and blue 16, half of each range.
    static constexpr uint32_t kGrey = 0x8410;
    std::string folder;
    HWND window = nullptr;
    IDirectDraw* dd = nullptr;
    IDirectDraw2* dd2 = nullptr;
    IDirectDrawSurface* primary = nullptr;
};

TEST_F(Mci, AnotherCodecShowsBlackForTheFilmsLength) {
    std::vector<AviRgbFrame> frames = SampleFilmFrames(1);
    std::string path = Write("coded.avi", BuildAvi(kSampleFilmWidth, kSampleFilmHeight, 100000, frames, 24,
                                                   0x64697663)); // "cvid"
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open(path, &id), 0u);
    MCI_DGV_RECT_PARMS put{};
    // For this command the last two numbers are a width and a height, not a corner. The film
    // covers x 100 to 419 and y 50 to 289, and the pixels checked below lie just inside and just
    // outside those edges.
    put.rc = RECT{100, 50, 320, 240};
    ASSERT_EQ(mciSendCommandA(id, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, DWORD_PTR(&put)), 0u);
    uint64_t took = PlayToNotify(id);
    uint64_t length = frames.size() * 100000 * kSecond / 1000000;
    EXPECT_GE(took, length);
    // The notification may come up to a hundredth of a second late, but never early.
    EXPECT_LT(took, length + kSecond / 100);
    EXPECT_EQ(gNotified.code, WPARAM(MCI_NOTIFY_SUCCESSFUL));
    EXPECT_EQ(gNotified.device, LPARAM(id));
    // Black within the placed rectangle, the screen as it was around it.
    EXPECT_EQ(PlatformSurfacePixel(primary, 100, 50), 0u);
    EXPECT_EQ(PlatformSurfacePixel(primary, 419, 289), 0u);
    EXPECT_EQ(PlatformSurfacePixel(primary, 99, 50), kGrey);
    EXPECT_EQ(PlatformSurfacePixel(primary, 420, 289), kGrey);
    EXPECT_EQ(PlatformSurfacePixel(primary, 100, 290), kGrey);
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
    EXPECT_EQ(PlatformTestMciOpenDevices(), 0);
}

TEST_F(Mci, PauseAbortsThePlayAndSeekStartsAgain) {
    const std::vector<AviRgbFrame> frames = SampleFilmFrames(0);
    std::string path = Write("film.avi", BuildAvi(kSampleFilmWidth, kSampleFilmHeight, 100000, frames));
    // At 100000 microseconds each, a frame lasts a tenth of a second.
    const uint64_t length = frames.size() * kSecond / 10;
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open(path, &id), 0u);
    ASSERT_EQ(Play(id), 0u);
    // A quarter of a second is two whole frames and half of the third.
    PlatformTestClockJump(kSecond / 4);
    MSG m;
    // The message is looked at but left in the queue, so the loop after the pause still dispatches
    // everything.
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    ASSERT_EQ(mciSendCommandA(id, MCI_PAUSE, 0, 0), 0u);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(gNotified.count, 1);
    EXPECT_EQ(gNotified.code, WPARAM(MCI_NOTIFY_ABORTED));
    // Paused, time passes and nothing ends; played again it runs the rest: its length less the two
    // frames (0.2 s) done.
    PlatformTestClockJump(kSecond * 5);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(gNotified.count, 1);
    uint64_t rest = PlayToNotify(id);
    // Playing resumes at a frame boundary: the two finished frames are saved, and the half-shown
    // third is played again in full. The rest is therefore at least the length less 0.2 s, and
    // must stay under the length less 0.1 s.
    EXPECT_GE(rest, length - 2 * kSecond / 10);
    EXPECT_LT(rest, length - kSecond / 10);
    EXPECT_EQ(gNotified.code, WPARAM(MCI_NOTIFY_SUCCESSFUL));
    // From the start again after a seek: the whole length.
    ASSERT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_SEEK_TO_START, 0), 0u);
    // The play before this one ran to the end, so only the seek can account for a full length
    // here.
    uint64_t whole = PlayToNotify(id);
    EXPECT_GE(whole, length);
    EXPECT_LT(whole, length + kSecond / 10);
}

TEST_F(Mci, RefusesWhatItCannotDo) {
    std::string film =
        Write("film.avi", BuildAvi(kSampleFilmWidth, kSampleFilmHeight, 100000, SampleFilmFrames(0)));
    std::string text = Write("notes.txt", {'h', 'i'});
    // A RIFF header for AVI with no chunks after it. The extension is accepted, so the refusal has
    // to come from reading the contents.
    std::string junk = Write("junk.avi", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open(folder + "/missing.avi", &id), DWORD(MCIERR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(text, &id), DWORD(MCIERR_EXTENSION_NOT_FOUND));
    EXPECT_EQ(Open(junk, &id), DWORD(MCIERR_INVALID_FILE));
    MCI_OPEN_PARMSA type{};
    type.lpstrDeviceType = "cdaudio";
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&type)),
              DWORD(MCIERR_INVALID_DEVICE_NAME));
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, 0), DWORD(MCIERR_NULL_PARAMETER_BLOCK));
    // None of the failed opens may leave a device behind.
    EXPECT_EQ(PlatformTestMciOpenDevices(), 0);

    type.lpstrDeviceType = "AVIVideo";
    ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&type)), 0u);
    // The device was opened as "AVIVideo", so finding it here shows that names are compared
    // without regard to case.
    EXPECT_EQ(mciGetDeviceIDA("avivideo"), type.wDeviceID);
    EXPECT_EQ(Play(type.wDeviceID), DWORD(MCIERR_UNSUPPORTED_FUNCTION)); // the driver plays nothing itself
    ASSERT_EQ(Open(film, &id), 0u);
    // A device opened on a file goes by the file's path, which is also why a second open of the
    // same path is refused below.
    EXPECT_EQ(mciGetDeviceIDA(film.c_str()), id);
    MCIDEVICEID again = 0;
    EXPECT_EQ(Open(film, &again), DWORD(MCIERR_DEVICE_OPEN));
    MCI_PLAY_PARMS play{};
    // Positions are counted in frames. The frame count itself is the end of the film, so one more
    // is the first value out of range.
    play.dwFrom = DWORD(SampleFilmFrames(0).size() + 1); // past the last frame and the end
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM, DWORD_PTR(&play)), DWORD(MCIERR_OUTOFRANGE));
    EXPECT_EQ(mciSendCommandA(id, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, 0),
              DWORD(MCIERR_NULL_PARAMETER_BLOCK));
    // A seek has to say where to, and no flag is given here.
    EXPECT_EQ(mciSendCommandA(id, MCI_SEEK, 0, 0), DWORD(MCIERR_MISSING_PARAMETER));
    EXPECT_EQ(mciSendCommandA(id + 5, MCI_PLAY, 0, 0), DWORD(MCIERR_INVALID_DEVICE_ID));
    EXPECT_EQ(mciSendCommandA(0, MCI_CLOSE, 0, 0), DWORD(MCIERR_INVALID_DEVICE_ID));
    // The device is open and valid, so the error is about the command number alone.
    EXPECT_EQ(mciSendCommandA(id, 0x0999, 0, 0), DWORD(MCIERR_UNRECOGNIZED_COMMAND));
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u);
    // The id dies with the first close, and the path no longer finds a device either.
    EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), DWORD(MCIERR_INVALID_DEVICE_ID));
    EXPECT_EQ(mciGetDeviceIDA(film.c_str()), 0u);
    EXPECT_EQ(mciGetDeviceIDA(nullptr), 0u);
}

} // namespace
