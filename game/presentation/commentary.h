// Speech commentary: phrases built for the race's events and streamed, and the phrase index.
#pragma once
#include <cstdint>

constexpr int32_t kCommentaryValues = 11;

// Answers the stream handle, 0 when nothing plays.
int32_t PlayCommentary(int32_t kind, const intptr_t values[kCommentaryValues]);
void SetCommentaryLanguage(int32_t language);
void LoadPhraseIndex(uint8_t language);

// Until speech is streamed: the handle PlayCommentary answers (0 at start), for tests.
void SetCommentaryAnswer(int32_t handle);
