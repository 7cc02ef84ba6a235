// The control panel's registry values: the input is the registry file; the panel then reads every
// value its pages read. Each text read comes back ended inside its 80 bytes, and every key is closed.
#include <cstring>

#include "controlpanel/pagestate.h"
#include "controlpanel/settings.h"
#include "fuzz/harness.h"

namespace {

void CheckText(const char* text, size_t room) {
    FUZZ_CHECK(std::memchr(text, 0, room) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzPanelFolder("panel_registry");
    FuzzPut(folder + "/registry.ini", data, size);
    PlatformRegistryReload();
    char text[kRegTextSize + 1];
    std::memset(text, 0x55, sizeof text);
    if (ReadProductValue("Caption", text)) CheckText(text, kRegTextSize);
    for (int section = 0; section < kDriverSectionCount; ++section) {
        std::memset(text, 0x55, sizeof text);
        if (ReadDriverValue(section, "640x480x16", text)) CheckText(text, kRegTextSize);
        ReadDriverInt(section, "Value");
    }
    int32_t gamma = 0, chroma = 0;
    ReadGammaChromaState(&gamma, &chroma);
    std::memset(text, 0x55, sizeof text);
    if (ReadManufacturer(text)) CheckText(text, kRegTextSize);
    DisplayModeRecord mode{};
    ReadDisplaySettings(&mode);
    MonitorInfo monitor;
    std::memset(&monitor, 0x55, sizeof monitor);
    if (ReadMonitorInfo(&monitor)) {
        CheckText(monitor.szDescription, kRegTextSize);
        CheckText(monitor.szManufacturer, kRegTextSize);
    }
    ReadHardwareAccelerationFlag();
    FUZZ_CHECK(PlatformRegistryOpenKeys() == 0);
    FuzzCheckNoHandles();
    return 0;
}
