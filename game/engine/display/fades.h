// Screen fades and the panel slide: the 16-bit fade to black when a race is left, and a slide value
// that the race starts at load and steps once per update.
#pragma once
#include <cstdint>

// Darkens a 16-bit screen to black; nothing on other depths.
void FadeScreen16();
void StartPanelSlide();
void StepPanelSlide();
