// Screen transitions: palette fades of the 8-bit front end between colours and black, the halving
// fade of a 16-bit race screen, both waiting for the vertical blank between steps (blocking, without
// pumping messages); and a slide value stepped once per race update that nothing reads.
#pragma once
#include <cstdint>

#include "platform/d3d.h"
#include "platform/ddraw.h"

constexpr HRESULT kFadeWaitNotImplemented = static_cast<HRESULT>(0x80004001);

// How fades wait for the retrace, found by the first wait and kept for the process.
struct FadeWait {
    int32_t checked = 0; // the first fade wait has run
    int32_t byPort = 0;  // fades poll the VGA status port from then on
};
extern const FadeWait& gFadeWait;

// The panel slide's position and runs; its clean-up only switches it off, so a slide keeps its place.
struct PanelSlide {
    int32_t slide = 0; // 16.16
    int32_t running = 0;
    int32_t altRunning = 0;
    int32_t enabled = 0;
};
extern const PanelSlide& gPanelSlide;

// target: 256 entries. speed -1 sets it at once; 0-6 (clamped) fades from the display's palette to
// it in weight steps of 1 << speed, one vertical blank apart. 8-bit displays only. Answers 1.
int32_t FadePalette(const PALETTEENTRY* target, int32_t speed);
// Darkens a 16-bit screen in six halving passes; nothing on other depths.
void FadeScreen16();
void FadeVblankWait();
// Forgets how the first wait went, so the next one asks the display again (a test's next display).
void ForgetFadeWait();
// One pass of the screen fade on 16-bit rows: each 32-bit word (two pixels) becomes (word AND mask)
// shifted right by 1, halving every channel of the display's format (greenBits 6 for 5:6:5).
uint32_t ScreenFadeMask(int32_t greenBits);
void HalvePixelRows(uint8_t* rows, int32_t pitch, int32_t width, int32_t height, uint32_t mask);

void EnablePanelSlide();
void StartPanelSlide();
void StartPanelSlideAlt();
void StepPanelSlide();
