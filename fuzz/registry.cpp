// The registry file: whatever it holds loads; a change saves it; saving again after a reload of what
// was saved gives the same bytes, and what was set reads back.
#include <iterator>
#include <vector>

#include "fuzz/harness.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets one value under a key of the file, so the whole registry is written back.
void Touch() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        FuzzFail("the key cannot be made");
    const DWORD value = 0x12345678;
    FUZZ_CHECK(RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value) == ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = FuzzFolder("registry") + "/registry.ini";
    static const int once = (setenv("PLATFORM_REGISTRY", file.c_str(), 1), 0);
    (void)once;
    FuzzPut(file, data, size);
    PlatformRegistryReload();
    Touch();
    const std::vector<uint8_t> saved = ReadAll(file);
    PlatformRegistryReload();
    Touch();
    FUZZ_CHECK(ReadAll(file) == saved);
    HKEY key = nullptr;
    FUZZ_CHECK(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Fuzz", 0, KEY_READ, &key) == ERROR_SUCCESS);
    DWORD type = 0, value = 0, bytes = sizeof value;
    FUZZ_CHECK(RegQueryValueExA(key, "Value", nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) ==
               ERROR_SUCCESS);
    FUZZ_CHECK(type == REG_DWORD && value == 0x12345678);
    RegCloseKey(key);
    FUZZ_CHECK(PlatformRegistryOpenKeys() == 0);
    FuzzCheckNoHandles();
    return 0;
}
