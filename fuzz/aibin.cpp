// The computer drivers' file: any bytes are loaded or refused, and a loaded file leaves every table
// length, team, class and launch range within the format. The first byte picks the block (0-31, so
// blocks past the file's 27 are tried too) and the weather (0-7).
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "game/race/track/aibin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t block = data[0] & 31, weather = data[0] >> 5;
    const std::vector<uint8_t> item(data + 1, data + size);
    if (!ReadAiBin(item.data(), item.size(), block, weather)) {
        for (int32_t n : {gAiBin.minusCount, gAiBin.plusCount, gAiBin.offsetCount})
            FUZZ_CHECK(n >= 0 && n <= kPickTableMax);
        for (const AiDriverEntry& e : gAiBin.drivers) {
            FUZZ_CHECK(e.byTeam < kTeamNames);
            FUZZ_CHECK(e.byClass <= kAiClassMax);
            FUZZ_CHECK(e.byLaunchRange >= 1 || block >= kAiBlocks);
            FUZZ_CHECK(std::memchr(e.szName, 0, sizeof e.szName) != nullptr || block >= kAiBlocks);
        }
        for (const auto& name : gAiBin.teamNames) FUZZ_CHECK(std::memchr(name, 0, kTeamNameSize) != nullptr);
    }
    return 0;
}
