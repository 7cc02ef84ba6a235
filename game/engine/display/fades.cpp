#include "game/engine/display/fades.h"

int32_t gPanelSlide = 0;
int32_t gPanelSlideRunning = 0;
int32_t gPanelSlideAltRunning = 0;

int32_t FadePalette(const PALETTEENTRY*, int32_t) {
    return 1;
}
void FadeScreen16() {}
void FadeVblankWait() {}

void StartPanelSlide() {
    gPanelSlide = 0x20000;
    gPanelSlideRunning = 1;
    gPanelSlideAltRunning = 0;
}

void StartPanelSlideAlt() {
    gPanelSlide = 0x13333;
    gPanelSlideAltRunning = 1;
    gPanelSlideRunning = 0;
}

void StepPanelSlide() {
    if (gPanelSlideRunning) {
        if (gPanelSlide >= 0) {
            gPanelSlide -= 6553;
        } else {
            gPanelSlideRunning = 0;
        }
    }
    if (gPanelSlideAltRunning) {
        if (gPanelSlide <= -62259) {
            gPanelSlideAltRunning = 0;
        } else {
            gPanelSlide -= 6553;
        }
    }
}
