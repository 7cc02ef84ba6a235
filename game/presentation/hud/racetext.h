// Race texts: the in-race text of the current language, numbered by line, the paged text of the
// championship finale, and the one formatter through which a race text line is used as a format.
// Every text comes from the disc, so it is read as untrusted bytes.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kRaceTextLines = 129;
constexpr int32_t kRaceTextItems = 5; // CONFIG.BFP items 3-7: English, French, German, Italian, Spanish
constexpr int32_t kTextPageLines = 7;
constexpr int32_t kTextPageLineSize = 40; // 39 characters and the NUL
constexpr int32_t kRaceMessageSize = 40;

struct TextPageState {
    const char* pCursor; // null when no text is set
    char* pStart;        // the block, freed by FreeTextPages
    const char* pRewind;
    char aszLines[kTextPageLines][kTextPageLineSize];
    uint8_t abHighlight[kTextPageLines];
    int32_t nLines; // on the current page
};

extern const TextPageState& gTextPages;

// At race load, CONFIG.BFP open and positioned after its item 2: reads the current language's item.
void LoadRaceText();
// Splits a copy of the text into its lines (the race load's work without the pack); 0 when the
// block cannot be had.
int32_t SetRaceText(const void* text, uint32_t bytes);
int32_t FreeRaceText();
// Line n of the in-race text; "" for a line that is not there.
const char* GetRaceTextLine(int32_t n);

// The finale's text, a NUL-ended heap block the pages own from here on.
void SetTextPagesSource(const char* text);
void NextTextPage();
void DrawTextPage();
// Frees the block once; a clean-up function.
int32_t FreeTextPages();

// One line without its leading blanks and tabs, up to CR, LF or the end, cut to size - 1 characters.
void CopyTrimmedLine(const char* text, char* out, size_t size);

// A caller's value for one conversion of a format line: 'd' a number, 's' a text.
struct TextArg {
    char chKind;
    int32_t nNumber;
    const char* pszText;
};
// Formats a race text line with the caller's values into out (size bytes, always NUL-ended). The
// line's conversions (%d or %i for numbers, %s for texts, with up to six of the flags "-+ 0" (no '0'
// for a text), a width and a precision of at most two digits each, and %%) must take the values in
// order; a line with another conversion, a
// kind that differs or more conversions than values prints as plain text. Answers 1 when formatted.
int32_t FormatRaceText(char* out, size_t size, const char* line, const TextArg* args, int32_t count);
// The usual forms: one number, one text.
int32_t FormatRaceNumber(char* out, size_t size, const char* line, int32_t number);
int32_t FormatRaceName(char* out, size_t size, const char* line, const char* name);
