// The screen-control page's stored centering: the input is the CRTC Registers text as the registry
// hands it over (at most 79 characters). A text taken gives five bytes that, written back in the
// page's own form, read again as the same five.
#include <cstdio>
#include <cstring>

#include "controlpanel/screenpage.h"
#include "controlpanel/settings.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char text[kRegTextSize] = {};
    std::memcpy(text, data, size < sizeof text - 1 ? size : sizeof text - 1);
    CrtcSnapshot got{-1, -1, -1, -1, -1};
    if (!ParseStoredCentering(text, &got)) {
        FUZZ_CHECK(got.nHorzRetraceStart == -1 && got.nVertRetraceEnd == -1);
        return 0;
    }
    const int32_t values[5] = {got.nHorzRetraceStart, got.nHorzRetraceEnd, got.nOverflow,
                               got.nVertRetraceStart, got.nVertRetraceEnd};
    for (int32_t v : values) FUZZ_CHECK(v >= 0 && v <= 0xFF);
    char again[32];
    std::snprintf(again, sizeof again, "%02x,%02x,%02x,%02x,%02x", unsigned(values[0]), unsigned(values[1]),
                  unsigned(values[2]), unsigned(values[3]), unsigned(values[4]));
    CrtcSnapshot back{};
    FUZZ_CHECK(ParseStoredCentering(again, &back));
    FUZZ_CHECK(std::memcmp(&back, &got, sizeof back) == 0);
    return 0;
}
