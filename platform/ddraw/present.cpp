#include "platform/ddraw/present.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ddraw/png.h"
#include "platform/ddraw/standin.h"
#include "platform/host/host.h"
#include "platform/win32/run.h"
#include "platform/vga/vga.h"

namespace {

// A presented frame is kept as its raw pixels and the DAC it was shown with; it becomes RGB only
// when something looks at it (a shot, the window, a test), so headless runs present cheaply.
struct Presentation {
    int frames = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> raw;
    PlatformSurfaceView view{}; // the format of raw; pPixels points into raw
    uint8_t dac[256][3];
    bool converted = true;
    std::vector<uint8_t> rgb;
    IDirectDrawSurface* shown; // the surface last presented, checked again before any use
    uint32_t dacSerial;        // the palette it was shown with
};

Presentation& P() {
    static Presentation* p = new Presentation();
    return *p;
}

uint8_t Expand(uint32_t value, int bits) {
    if (bits <= 0) return 0;
    uint32_t v = value & ((1u << bits) - 1);
    uint32_t out = v << (8 - bits);
    for (int have = bits; have < 8; have += bits) out |= v << (8 - bits) >> have;
    return static_cast<uint8_t>(out);
}

int MaskShift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
int MaskBits(uint32_t mask) {
    int n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// The frame as the monitor shows it: 8-bit pixels through the DAC, 16-bit through the masks.
void Convert(const PlatformSurfaceView& v, const uint8_t (*dac)[3], std::vector<uint8_t>& rgb) {
    rgb.assign(static_cast<size_t>(v.nWidth) * v.nHeight * 3, 0);
    int bits = static_cast<int>(v.Format.dwRGBBitCount);
    const uint32_t masks[3] = {v.Format.dwRBitMask, v.Format.dwGBitMask, v.Format.dwBBitMask};
    int shift[3], width[3];
    for (int c = 0; c < 3; ++c) shift[c] = MaskShift(masks[c]), width[c] = MaskBits(masks[c]);
    const int bytes = bits / 8;
    for (int y = 0; y < v.nHeight; ++y) {
        const uint8_t* row = v.pPixels + static_cast<size_t>(y) * v.nPitch;
        uint8_t* out = rgb.data() + static_cast<size_t>(y) * v.nWidth * 3;
        if (bits == 8) {
            for (int x = 0; x < v.nWidth; ++x, out += 3) std::memcpy(out, dac[row[x]], 3);
            continue;
        }
        for (int x = 0; x < v.nWidth; ++x, out += 3) {
            uint32_t p = 0;
            for (int i = 0; i < bytes; ++i) p |= uint32_t(row[x * bytes + i]) << (8 * i);
            for (int c = 0; c < 3; ++c) out[c] = Expand(p >> shift[c], width[c]);
        }
    }
}

int ShotEvery() {
    const char* every = std::getenv("PLATFORM_SHOT_EVERY");
    int n = every ? std::atoi(every) : 30;
    return n > 0 ? n : 30;
}

} // namespace

void PresentSurface(IDirectDrawSurface* front) {
    PlatformSurfaceView v;
    if (!PlatformGetSurfaceView(front, &v) || v.nWidth <= 0 || v.nHeight <= 0) return;
    int bits = static_cast<int>(v.Format.dwRGBBitCount);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
    Presentation& p = P();
    const size_t bytes = static_cast<size_t>(v.nPitch) * v.nHeight;
    // A menu presents the same picture over and over: the same pixels in the same format through
    // the same palette keep the picture already made from them.
    const bool same = p.raw.size() == bytes && p.view.nWidth == v.nWidth && p.view.nHeight == v.nHeight &&
                      p.view.nPitch == v.nPitch &&
                      std::memcmp(&p.view.Format, &v.Format, sizeof v.Format) == 0 &&
                      std::memcmp(p.dac, VgaRegisters()->dac, sizeof p.dac) == 0 &&
                      std::memcmp(p.raw.data(), v.pPixels, bytes) == 0;
    if (!same) {
        p.raw.assign(v.pPixels, v.pPixels + bytes);
        std::memcpy(p.dac, VgaRegisters()->dac, sizeof p.dac);
        p.converted = false;
    }
    p.view = v;
    p.view.pPixels = p.raw.data();
    p.shown = front;
    p.dacSerial = VgaRegisters()->dacSerial;
    p.width = v.nWidth;
    p.height = v.nHeight;
    p.frames++;
    if (const char* folder = std::getenv("PLATFORM_SHOTS");
        folder && *folder && p.frames % ShotEvery() == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame-%06d.png", p.frames);
        // A folder named but not there yet is made, rather than every shot failing unseen.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        WritePngFile((std::string(folder) + name).c_str(), PlatformLastFrame().pRgb, p.width, p.height);
    }
    // Headless, the frame stays in memory until a test or a shot asks for it.
    if (HostActiveBackend() == HostBackend::Sdl) SdlShowFrame(PlatformLastFrame());
    PlatformFramePresented();
}

void RefreshShownFrame() {
    Presentation& p = P();
    if (HostActiveBackend() != HostBackend::Sdl || !p.shown || p.dacSerial == VgaRegisters()->dacSerial)
        return;
    PlatformSurfaceView v;
    if (!PlatformGetSurfaceView(p.shown, &v) || v.Format.dwRGBBitCount != 8 || v.bLost) return;
    std::vector<uint8_t> rgb;
    Convert(v, VgaRegisters()->dac, rgb);
    p.dacSerial = VgaRegisters()->dacSerial;
    SdlShowFrame(PlatformFrame{v.nWidth, v.nHeight, rgb.data()});
}

void ResetPresentation() {
    Presentation& p = P();
    p.frames = 0;
    p.width = p.height = 0;
    p.rgb.clear();
    p.raw.clear();
    p.converted = true;
    p.shown = nullptr;
    p.dacSerial = 0;
}

int PlatformPresentedFrameCount() {
    return P().frames;
}

PlatformFrame PlatformLastFrame() {
    Presentation& p = P();
    if (!p.converted) {
        Convert(p.view, p.dac, p.rgb);
        p.converted = true;
    }
    return PlatformFrame{p.width, p.height, p.rgb.empty() ? nullptr : p.rgb.data()};
}
