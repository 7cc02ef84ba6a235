// The in-race text and the finale's pages: any bytes split into at most 129 NUL-ended lines inside
// their block; every line used as a format with the callers' values stays inside its buffer; the
// pages of the same bytes read as text hold at most 7 lines of 39 characters and come back to the
// start; everything is freed.
#include <cstring>

#include "fuzz/harness.h"
#include "game/engine/core/heap.h"
#include "game/presentation/hud/racetext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzGameSetUp("racetext", 1 << 20);
    FUZZ_CHECK(SetRaceText(data, static_cast<uint32_t>(size)) == 1);
    for (int32_t i = 0; i < kRaceTextLines; ++i) {
        const char* line = GetRaceTextLine(i);
        FUZZ_CHECK(line != nullptr && std::strlen(line) <= size);
        char out[kRaceMessageSize];
        const TextArg args[3] = {{'d', -2147483647 - 1, nullptr}, {'s', 0, "KESTA"}, {'d', 99, nullptr}};
        for (int32_t count = 0; count <= 3; ++count) {
            std::memset(out, 'Z', sizeof out);
            FormatRaceText(out, sizeof out, line, args, count);
            FUZZ_CHECK(std::memchr(out, 0, sizeof out) != nullptr);
        }
    }
    FUZZ_CHECK(GetRaceTextLine(kRaceTextLines)[0] == 0);
    FreeRaceText();

    char* text = static_cast<char*>(AllocMemory(static_cast<uint32_t>(size + 1)));
    FUZZ_CHECK(text != nullptr);
    if (size) std::memcpy(text, data, size);
    text[size] = 0;
    SetTextPagesSource(text);
    bool rewound = false;
    for (size_t page = 0; page <= size + 1 && !rewound; ++page) {
        NextTextPage();
        FUZZ_CHECK(gTextPages.nLines >= 0 && gTextPages.nLines <= kTextPageLines);
        for (int32_t i = 0; i < gTextPages.nLines; ++i)
            FUZZ_CHECK(std::strlen(gTextPages.aszLines[i]) < size_t(kTextPageLineSize));
        rewound = gTextPages.pCursor == text;
    }
    FUZZ_CHECK(rewound);
    FreeTextPages();
    FuzzCheckGameClean();
    return 0;
}
