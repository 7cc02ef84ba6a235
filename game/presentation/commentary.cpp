#include "game/presentation/commentary.h"

namespace {

int32_t gCommentaryAnswer;

} // namespace

// No phrase is streamed; the answer is the one set.
int32_t PlayCommentary(int32_t kind, const intptr_t values[kCommentaryValues]) {
    return gCommentaryAnswer;
}
void SetCommentaryLanguage(int32_t language) {}
void LoadPhraseIndex(uint8_t language) {}
void SetCommentaryAnswer(int32_t handle) {
    gCommentaryAnswer = handle;
}
