// The gamma and chroma pages' settings: the input is the registry file; both pages then read their
// whole table and the hidden window's part of it. Whatever is stored, the levels stay in -64..64,
// the channel names a list entry, every transfer line lies in its box left to right, and every key
// is closed.
#include "controlpanel/gammapages.h"
#include "controlpanel/pagestate.h"
#include "fuzz/harness.h"

namespace {

void CheckPage(int page) {
    const GammaPageState& s = gGammaPages[page];
    FUZZ_CHECK(s.settings.nChannel >= 0 && s.settings.nChannel < kChannelCount);
    FUZZ_CHECK(s.settings.nOn == 0 || s.settings.nOn == 1);
    FUZZ_CHECK(s.settings.nAdjustment == 0 || s.settings.nAdjustment == 1);
    for (const CurveLine& line : s.lines) FUZZ_CHECK(CurveLineFits(line, s.box));
    for (const ChannelLevels& levels : gPaletteLevels)
        for (int c = 0; c < 3; ++c) {
            FUZZ_CHECK(levels.anBright[c] >= kLevelMin && levels.anBright[c] <= kLevelMax);
            FUZZ_CHECK(levels.anContrast[c] >= kLevelMin && levels.anContrast[c] <= kLevelMax);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzPanelFolder("panel_gamma");
    FuzzPut(folder + "/registry.ini", data, size);
    PlatformRegistryReload();
    LoadGammaSettings();
    LoadChromaSettings();
    CheckPage(kGammaPage);
    CheckPage(kChromaPage);
    ReloadGammaState();
    ReloadChromaState();
    CheckPage(kGammaPage);
    CheckPage(kChromaPage);
    FUZZ_CHECK(PlatformRegistryOpenKeys() == 0);
    FuzzCheckNoHandles();
    return 0;
}
