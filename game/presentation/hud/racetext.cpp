#include "game/presentation/hud/racetext.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/fonts.h"
#include "game/race/session/raceload.h"
#include "game/race/state/racestate.h"

namespace {

// The race's text block and its lines; freeing the text clears them.
struct RaceTextState {
    char* block = nullptr;
    // Line pointers into the text block; null past the lines the text has.
    const char* lines[kRaceTextLines]{};
};
RaceTextState sText;

// The pages of a text shown page by page; setting a source or freeing them starts afresh.
struct TextPageModule {
    TextPageState pages{};
};
TextPageModule sPages;

} // namespace

constinit const TextPageState& gTextPages = sPages.pages;

namespace {

constexpr int32_t kCentred = -1;
constexpr int32_t kPageTop = 0x3333;  // 0.2
constexpr int32_t kPageStep = 0x1999; // 0.1

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// One line up to LF (a CR just before it dropped) or the end of the block, cut to the slot; the
// cursor moves past the LF.
void ReadTextPageLine(char (&out)[kTextPageLineSize]) {
    const char* c = sPages.pages.pCursor;
    size_t n = 0;
    while (*c && *c != '\n') {
        if (!(c[0] == '\r' && (c[1] == '\n' || c[1] == 0)) && n + 1 < sizeof out) out[n++] = *c;
        ++c;
    }
    out[n] = 0;
    if (*c == '\n') ++c;
    sPages.pages.pCursor = c;
}

} // namespace

int32_t SetRaceText(const void* text, uint32_t bytes) {
    FreeRaceText();
    // One byte more than the item, so that a last line without a line end is ended too.
    sText.block = static_cast<char*>(AllocMemory(bytes + 1));
    if (!sText.block) return 0;
    if (bytes) std::memcpy(sText.block, text, bytes);
    sText.block[bytes] = 0;
    int32_t line = 0;
    sText.lines[line++] = sText.block;
    for (uint32_t i = 0; i < bytes; ++i) {
        if (!IsLineEnd(sText.block[i])) continue;
        while (i < bytes && IsLineEnd(sText.block[i])) sText.block[i++] = 0;
        if (i < bytes && line < kRaceTextLines) sText.lines[line++] = sText.block + i;
        --i;
    }
    return 1;
}

void LoadRaceText() {
    int32_t language = gpGameInfo ? gpGameInfo->nLanguage : 0;
    if (language < 1 || language >= kRaceTextItems) language = 0;
    for (int32_t i = 0; i < language; ++i) SkipPackEntry();
    const void* item = NextPackEntry();
    // A pack without the language's item leaves every line empty.
    if (item) SetRaceText(item, GetPackEntrySize());
    PushCleanup(FreeRaceText);
}

int32_t FreeRaceText() {
    if (sText.block) FreeMemory(sText.block);
    sText = RaceTextState{};
    return 1;
}

const char* GetRaceTextLine(int32_t n) {
    const char* line = n >= 0 && n < kRaceTextLines ? sText.lines[n] : nullptr;
    return line ? line : "";
}

void SetTextPagesSource(const char* text) {
    sPages = TextPageModule{};
    sPages.pages.pCursor = text;
    sPages.pages.pStart = const_cast<char*>(text);
    sPages.pages.pRewind = text;
}

void NextTextPage() {
    sPages.pages.nLines = 0;
    if (!sPages.pages.pCursor) return;
    char line[kTextPageLineSize];
    // The end of the block counts as "END", so a text without one starts again from the top.
    if (*sPages.pages.pCursor == 0) {
        sPages.pages.pCursor = sPages.pages.pRewind;
        return;
    }
    ReadTextPageLine(line);
    if (std::strcmp(line, "END") == 0) {
        sPages.pages.pCursor = sPages.pages.pRewind;
        return;
    }
    while (std::strcmp(line, "PAGE") != 0) {
        if (sPages.pages.nLines < kTextPageLines) {
            const int32_t i = sPages.pages.nLines++;
            std::memcpy(sPages.pages.aszLines[i], line, sizeof line);
            sPages.pages.abHighlight[i] = i == 0 || line[0] == '.';
        }
        if (*sPages.pages.pCursor == 0) break;
        // An "END" before the page's "PAGE" ends the page too, and is read again by the next call.
        const char* lineStart = sPages.pages.pCursor;
        ReadTextPageLine(line);
        if (std::strcmp(line, "END") == 0) {
            sPages.pages.pCursor = lineStart;
            break;
        }
    }
}

void DrawTextPage() {
    if (GetRacePaused()) return;
    for (int32_t i = 0; i < sPages.pages.nLines; ++i)
        DrawOverlayText(kCentred, kPageTop + i * kPageStep, sPages.pages.aszLines[i],
                        sPages.pages.abHighlight[i] ? gRaceFontMain : gRaceFontSecond, nullptr, 1);
}

int32_t FreeTextPages() {
    if (sPages.pages.pCursor && sPages.pages.pStart) FreeMemory(sPages.pages.pStart);
    sPages = TextPageModule{};
    return 1;
}

void CopyTrimmedLine(const char* text, char* out, size_t size) {
    if (!out || size == 0) return;
    size_t n = 0;
    if (text) {
        while (*text == ' ' || *text == '\t') ++text;
        while (*text && !IsLineEnd(*text) && n + 1 < size) out[n++] = *text++;
    }
    out[n] = 0;
}

namespace {

// One conversion of a format line, as parsed from it; its text is rebuilt from the parts taken.
struct Conversion {
    char szText[16]; // '%', up to 6 flags, 2 width digits, '.', 2 precision digits, the kind, NUL
    char chKind;     // 'd' or 's'
    size_t nLength;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The conversion at text (just past the '%'); false for any form the formatter does not take.
bool ParseConversion(const char* text, Conversion& out) {
    size_t n = 0;
    char form[16];
    size_t s = 0;
    form[s++] = '%';
    bool zero = false;
    while (text[n] && std::strchr("-+ 0", text[n]) && s < 7) {
        zero = zero || text[n] == '0';
        form[s++] = text[n++];
    }
    for (int32_t digits = 0; IsDigit(text[n]); ++digits) {
        if (digits == 2) return false;
        form[s++] = text[n++];
    }
    if (text[n] == '.') {
        form[s++] = text[n++];
        for (int32_t digits = 0; IsDigit(text[n]); ++digits) {
            if (digits == 2) return false;
            form[s++] = text[n++];
        }
    }
    const char c = text[n++];
    if (c == 'd' || c == 'i') {
        out.chKind = 'd';
        form[s++] = 'd';
    } else if (c == 's' && !zero) { // a zero-padded text has no defined form
        out.chKind = 's';
        form[s++] = 's';
    } else {
        return false;
    }
    form[s] = 0;
    std::memcpy(out.szText, form, s + 1);
    out.nLength = n;
    return true;
}

void Append(char* out, size_t size, size_t& at, const char* text, size_t length) {
    for (size_t i = 0; i < length && at + 1 < size; ++i) out[at++] = text[i];
    out[at] = 0;
}

void PlainText(char* out, size_t size, const char* line) {
    size_t at = 0;
    Append(out, size, at, line, std::strlen(line));
}

} // namespace

int32_t FormatRaceText(char* out, size_t size, const char* line, const TextArg* args, int32_t count) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!line) return 0;
    // First check the whole line against the values, so a bad line is never half formatted.
    int32_t used = 0;
    for (const char* c = line; *c; ++c) {
        if (*c != '%') continue;
        if (c[1] == '%') {
            ++c;
            continue;
        }
        Conversion conv;
        if (!ParseConversion(c + 1, conv) || used >= count || !args || args[used].chKind != conv.chKind) {
            PlainText(out, size, line);
            return 0;
        }
        ++used;
        c += conv.nLength;
    }
    size_t at = 0;
    int32_t next = 0;
    for (const char* c = line; *c; ++c) {
        if (*c != '%') {
            Append(out, size, at, c, 1);
            continue;
        }
        if (c[1] == '%') {
            Append(out, size, at, c, 1);
            ++c;
            continue;
        }
        Conversion conv;
        ParseConversion(c + 1, conv);
        char piece[128];
        const TextArg& arg = args[next++];
        if (conv.chKind == 'd')
            std::snprintf(piece, sizeof piece, conv.szText, arg.nNumber);
        else
            std::snprintf(piece, sizeof piece, conv.szText, arg.pszText ? arg.pszText : "");
        Append(out, size, at, piece, std::strlen(piece));
        c += conv.nLength;
    }
    return 1;
}

int32_t FormatRaceNumber(char* out, size_t size, const char* line, int32_t number) {
    const TextArg arg = {'d', number, nullptr};
    return FormatRaceText(out, size, line, &arg, 1);
}

int32_t FormatRaceName(char* out, size_t size, const char* line, const char* name) {
    const TextArg arg = {'s', 0, name};
    return FormatRaceText(out, size, line, &arg, 1);
}
