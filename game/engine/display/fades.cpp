#include "game/engine/display/fades.h"

// Not built yet: the screen is left as it is and the slide value is not kept.
void FadeScreen16() {}
void StartPanelSlide() {}
void StepPanelSlide() {}
