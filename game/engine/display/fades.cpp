/*
 * Fades the picture in 8-bit and 16-bit modes and runs the counter of a sliding panel. FadePalette
 * moves the hardware palette towards a target, while FadeScreen16 darkens a copy of the primary
 * surface and blits it back. Both pace their steps with FadeVblankWait, which remembers in the
 * shared state how to wait. The panel slide draws nothing: a start function sets the position, and
 * StepPanelSlide must then be called repeatedly to move it.
 */
#include "game/engine/display/fades.h"

#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/display/display.h"
#include "game/engine/display/surfaces.h"
#include "platform/win32.h"

namespace {

// The retrace wait and the panel slide, each of the lifetime its record says.
struct FadeState {
    FadeWait wait;
    PanelSlide panel;
};
FadeState s;

} // namespace
constinit const FadeWait& gFadeWait = s.wait;
constinit const PanelSlide& gPanelSlide = s.panel;

namespace {

// Each step divides 256, so the weight lands exactly on 0. Step 1 takes 257 palette updates, step
// 64 only 5.
constexpr int32_t kFadeSteps[7] = {1, 2, 4, 8, 16, 32, 64};
// Clears the lowest bit of each colour in two pixels at once, so that halving by a shift cannot
// push a bit into the neighbouring colour.
constexpr uint32_t kHalve565 = 0xF7DEF7DE;
constexpr uint32_t kHalve555 = 0x7BDE7BDE;
// Six halvings bring even a full 6-bit green, 63, down to 0.
constexpr int kScreenFadePasses = 6;

// Weight 256 gives the current value and 0 the target: from 200 to 100 at weight 128 gives 150.
uint8_t Blend(uint8_t current, uint8_t target, int32_t weight) {
    return static_cast<uint8_t>(target + ((int32_t{current} - int32_t{target}) * weight >> 8));
}

int32_t ForgetPanelSlide() {
    s.panel.enabled = 0;
    return 1;
}

} // namespace

void ForgetFadeWait() {
    s.wait = FadeWait{};
}

// The first call decides the method for good: if DirectDraw answers that the wait is not
// implemented, later calls use WaitVgaRetrace.
void FadeVblankWait() {
    DisplayState* d = gpDisplayState;
    if (s.wait.checked && s.wait.byPort) {
        WaitVgaRetrace();
        return;
    }
    const HRESULT result =
        d && d->pDirectDraw ? d->pDirectDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr) : DD_OK;
    if (!s.wait.checked && result == kFadeWaitNotImplemented) s.wait.byPort = 1;
    s.wait.checked = 1;
}

// Starts from the colours the palette holds now. Speed -1 skips the fade and sets the target at
// once; other speeds are clamped to 0 to 6.
int32_t FadePalette(const PALETTEENTRY* target, int32_t speed) {
    DisplayState* d = gpDisplayState;
    if (!target || !d || !d->pPalette) return 1;
    PALETTEENTRY current[256];
    d->pPalette->GetEntries(0, 0, 256, current);
    if (speed != -1) {
        const int32_t step = kFadeSteps[speed < 0 ? 0 : speed > 6 ? 6 : speed];
        PALETTEENTRY work[256];
        for (int32_t weight = 256; weight >= 0; weight -= step) {
            FadeVblankWait();
            for (int i = 0; i < 256; i++) {
                work[i] = current[i];
                work[i].peRed = Blend(current[i].peRed, target[i].peRed, weight);
                work[i].peGreen = Blend(current[i].peGreen, target[i].peGreen, weight);
                work[i].peBlue = Blend(current[i].peBlue, target[i].peBlue, weight);
            }
            d->pPalette->SetEntries(0, 0, 256, work);
        }
    }
    SetDisplayPalette(target);
    return 1;
}

uint32_t ScreenFadeMask(int32_t greenBits) {
    return greenBits == 6 ? kHalve565 : kHalve555;
}

// Works on pairs of pixels, so an odd last pixel stays unchanged. White in 5:6:5, 0xFFFF, is
// masked to 0xF7DE and becomes 0x7BEF.
void HalvePixelRows(uint8_t* rows, int32_t pitch, int32_t width, int32_t height, uint32_t mask) {
    const int32_t words = width / 2;
    for (int32_t y = 0; y < height; y++) {
        uint8_t* row = rows + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t k = 0; k < words; k++) {
            uint32_t pair;
            std::memcpy(&pair, row + 4 * k, 4);
            pair = (pair & mask) >> 1;
            std::memcpy(row + 4 * k, &pair, 4);
        }
    }
}

void FadeScreen16() {
    DisplayState* d = gpDisplayState;
    if (!d || d->nBitsPerPixel != 16 || !d->Primary.pSurface) return;
    const uint32_t mask = ScreenFadeMask(d->byGreenBits);
    SurfaceRecord* copy = CreateSurfaceRecord(d->nWidth, d->nHeight, 16, SURFACE_SYSTEM);
    if (!copy) return;
    const Rect16 whole = {0, 0, static_cast<int16_t>(d->nWidth), static_cast<int16_t>(d->nHeight)};
    BlitSurface(&d->Primary, &whole, copy, &whole, 0, 0, 0, 0);
    for (int pass = 0; pass < kScreenFadePasses; pass++) {
        Sleep(10);
        FadeVblankWait();
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        // The copy is halved again on each pass, so the darkening adds up.
        if (copy->pSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) == DD_OK && desc.lpSurface) {
            HalvePixelRows(static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, d->nWidth, d->nHeight, mask);
            copy->pSurface->Unlock(nullptr);
        }
        BlitSurface(copy, &whole, &d->Primary, &whole, 0, 0, 0, 0);
    }
    ReleaseSurface(copy);
}

void EnablePanelSlide() {
    s.panel.enabled = 1;
    PushCleanup(ForgetPanelSlide);
}

void StartPanelSlide() {
    s.panel.slide = 0x20000;
    s.panel.running = 1;
    s.panel.altRunning = 0;
}

void StartPanelSlideAlt() {
    s.panel.slide = 0x13333;
    s.panel.altRunning = 1;
    s.panel.running = 0;
}

// A normal slide from 131072 moves 21 times, to -6541, and the next call stops it. The alternative
// one from 78643 moves 22 times, to -65523, before it stops. The start functions clear each
// other's flag, so only one branch moves the position.
void StepPanelSlide() {
    if (s.panel.running) {
        if (s.panel.slide >= 0)
            s.panel.slide -= 6553;
        else
            s.panel.running = 0;
    }
    if (s.panel.altRunning) {
        if (s.panel.slide <= -62259)
            s.panel.altRunning = 0;
        else
            s.panel.slide -= 6553;
    }
}
