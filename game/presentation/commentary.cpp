#include "game/presentation/commentary.h"

#include "game/presentation/calllog.h"

namespace {

int32_t gCommentaryAnswer;

} // namespace

// No phrase is streamed; the answer is the one set.
int32_t PlayCommentary(int32_t kind, const intptr_t values[kCommentaryValues]) {
    NotePresentationCall("PlayCommentary", kind, values ? static_cast<int32_t>(values[0]) : 0);
    return gCommentaryAnswer;
}
void SetCommentaryLanguage(int32_t language) {
    NotePresentationCall("SetCommentaryLanguage", language);
}
void LoadPhraseIndex(uint8_t language) {
    NotePresentationCall("LoadPhraseIndex", language);
}
void SetCommentaryAnswer(int32_t handle) {
    gCommentaryAnswer = handle;
}
