// Presentation scenes: the frames of the phases between races, drawn through a trackside camera.
#pragma once
#include <cstdint>

// The last items of the race image pack.
constexpr int32_t kPresentationImageItems = 4;

// Answers what presenting the frame answers.
int32_t DrawPresentationScene(int32_t camera, int32_t unused1, int32_t unused2);
void LoadPresentationImages();
void ResetResultReveal();
