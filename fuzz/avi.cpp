// AVI films: any bytes are refused, or read into a film whose frames all lie inside the file and
// decode, or not, without a read outside it; the same bytes opened and played through the MCI
// device's path end with no device left open.
#include "fuzz/harness.h"
#include "platform/testing.h"
#include "platform/win32/clock.h"
#include "platform/winmm.h"
#include "platform/winmm/avi.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzFolder("avi");
    static const int once = (PlatformTestClockSetVirtual(1, 0), 0);
    (void)once;
    // The image alone in a block of its own size, so the sanitizer sees any read past it.
    std::vector<uint8_t> image(data, data + size);
    auto film = std::make_unique<AviFilm>();
    if (ReadAviFilm(image.data(), image.size(), film.get())) {
        FUZZ_CHECK(film->nWidth > 0 && film->nWidth <= kAviMaxSide);
        FUZZ_CHECK(film->nHeight > 0 && film->nHeight <= kAviMaxSide);
        FUZZ_CHECK(film->nFrames >= 0 && film->nFrames <= kAviMaxFrames);
        FUZZ_CHECK(film->nFrameMicroseconds >= kAviMinFrameMicroseconds &&
                   film->nFrameMicroseconds <= kAviMaxFrameMicroseconds);
        std::vector<uint8_t> rgb(size_t(film->nWidth) * size_t(film->nHeight) * 3);
        for (int32_t k = 0; k < film->nFrames; k++) {
            FUZZ_CHECK(uint64_t(film->anFrameOffset[k]) + film->anFrameBytes[k] <= size);
            DecodeAviFrame(*film, image.data(), image.size(), k, rgb.data());
        }
    }
    const std::string path = folder + "/film.avi";
    FuzzPut(path, data, size);
    MCI_OPEN_PARMSA open{};
    open.lpstrElementName = path.c_str();
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, DWORD_PTR(&open)) == 0) {
        mciSendCommandA(open.wDeviceID, MCI_PLAY, 0, 0);
        PlatformTestClockJump(kPlatformCounterFrequency / 10);
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        MCI_SEEK_PARMS seek{0, 1};
        mciSendCommandA(open.wDeviceID, MCI_SEEK, MCI_TO, DWORD_PTR(&seek));
        mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0);
    }
    FUZZ_CHECK(PlatformTestMciOpenDevices() == 0);
    FuzzCheckNoHandles();
    return 0;
}
