#include "game/presentation/racetext.h"

#include "game/engine/core/packs.h"
#include "game/presentation/calllog.h"

namespace {
constexpr int32_t kRaceTextItems = 5; // one per language
} // namespace

// No text is read (the five languages' items are passed over), so every line is
// empty and no page is drawn.
void LoadRaceText() {
    NotePresentationCall("LoadRaceText");
    for (int32_t i = 0; i < kRaceTextItems; i++) SkipPackEntry();
}
const char* GetRaceTextLine(int32_t) {
    return "";
}
void SetTextPagesSource(const char*) {
    NotePresentationCall("SetTextPagesSource");
}
void NextTextPage() {
    NotePresentationCall("NextTextPage");
}
void DrawTextPage() {
    NotePresentationCall("DrawTextPage");
}
int32_t FreeTextPages() {
    NotePresentationCall("FreeTextPages");
    return 1;
}
