// Profile files: whatever a file holds, a key written into it reads back, and every key read before
// the write keeps its value. The input is the file; the key and section come from a fixed few.
#include <string>

#include "fuzz/harness.h"

namespace {

constexpr const char* kSections[] = {"a", "B", "setup95", ""};
constexpr const char* kKeys[] = {"k", "J", "NewKey", "x y"};

std::string Read(const char* section, const char* key, const char* file) {
    char out[256];
    GetPrivateProfileStringA(section, key, "\x01missing", out, sizeof out, file);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzFolder("profile");
    static const int once = (setenv("PLATFORM_WINDOWS_DIR", folder.c_str(), 1), 0);
    (void)once;
    if (size < 1) return 0;
    const char* section = kSections[data[0] & 3];
    const char* key = kKeys[(data[0] >> 2) & 3];
    const char* file = "FUZZ.INI";
    FuzzPut(folder + "/FUZZ.INI", data + 1, size - 1);
    // Values a reader sees now (as read, so whatever the file says).
    std::string before[4][4];
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 4; ++k) before[s][k] = Read(kSections[s], kKeys[k], file);
    const char* value = "written value";
    if (!WritePrivateProfileStringA(section, key, value, file)) return 0;
    FUZZ_CHECK(Read(section, key, file) == value);
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 4; ++k) {
            if (strcasecmp(kSections[s], section) == 0 && strcasecmp(kKeys[k], key) == 0) continue;
            // A key that was there keeps its value; one that was not stays missing.
            if (Read(kSections[s], kKeys[k], file) != before[s][k]) {
                std::fprintf(stderr, "[%s] %s was '%s', now '%s'\n", kSections[s], kKeys[k],
                             before[s][k].c_str(), Read(kSections[s], kKeys[k], file).c_str());
                FuzzFail("a key changed its value");
            }
        }
    FuzzCheckNoHandles();
    return 0;
}
