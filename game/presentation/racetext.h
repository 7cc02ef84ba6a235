// Race texts: the in-race text of the current language, and the paged text of the finale.
#pragma once
#include <cstdint>

constexpr int32_t kRaceTextLines = 129;

void LoadRaceText();
// Line n of the in-race text; "" for a line that is not there.
const char* GetRaceTextLine(int32_t n);
void SetTextPagesSource(const char* text);
void NextTextPage();
void DrawTextPage();
int32_t FreeTextPages();
