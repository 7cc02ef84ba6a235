#include "game/presentation/racetext.h"

#include "game/engine/core/packs.h"

namespace {
constexpr int32_t kRaceTextItems = 5; // one per language
} // namespace

// Not built yet: no text is read (the five languages' items are passed over), so every line is
// empty and no page is drawn.
void LoadRaceText() {
    for (int32_t i = 0; i < kRaceTextItems; i++) SkipPackEntry();
}
const char* GetRaceTextLine(int32_t) {
    return "";
}
void SetTextPagesSource(const char*) {}
void NextTextPage() {}
void DrawTextPage() {}
int32_t FreeTextPages() {
    return 1;
}
