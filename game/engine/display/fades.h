// Screen transitions: palette fades of the 8-bit front end, the halving fade of a 16-bit race screen,
// both waiting for the vertical blank between steps; and a slide value stepped once per race update.
// Least form: the fades do nothing yet; the slide value runs.
#pragma once
#include <cstdint>

#include "platform/ddraw.h"

extern int32_t gPanelSlide; // 16.16
extern int32_t gPanelSlideRunning;
extern int32_t gPanelSlideAltRunning;

// speed -1 sets target at once; 0-6 (clamped) fades to it in weight steps of 1 << speed. Answers 1.
int32_t FadePalette(const PALETTEENTRY* target, int32_t speed);
// Darkens a 16-bit screen in six halving passes; nothing on other depths.
void FadeScreen16();
void FadeVblankWait();

void StartPanelSlide();
void StartPanelSlideAlt();
void StepPanelSlide();
