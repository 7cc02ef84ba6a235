#include "game/presentation/racetext.h"

#include "game/presentation/calllog.h"

// Not built yet: no text is read, so every line is empty and no page is drawn.
void LoadRaceText() {
    NotePresentationCall("LoadRaceText");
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
