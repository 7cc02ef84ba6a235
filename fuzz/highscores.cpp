// The high-score file: any bytes read as HI_SC_C.TAB leave a table whose names end within their fields,
// and only a file of the table's size changes it.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "fuzz/harness.h"
#include "game/engine/core/gameinfo.h"
#include "game/frontend/recordscreens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("highscores", 1 << 20);
    FuzzPut(root + "/game/HI_SC_C.TAB", data, size);
    GameInfo record = {};
    std::memset(record.aHighScores, 'Z', sizeof record.aHighScores);
    int32_t loaded = 0;
    // The file is read by its bare name, from the folder the game runs in; the fuzzer's own paths
    // (corpus, artifacts) are relative to the folder it was started in, so the load alone runs there.
    static const std::string home = std::filesystem::current_path().string();
    FUZZ_CHECK(chdir((root + "/game").c_str()) == 0);
    FuzzGuard([&] { loaded = LoadHighScoreFile(&record); });
    FUZZ_CHECK(chdir(home.c_str()) == 0);
    FUZZ_CHECK(loaded == (size == kHighScoreFileSize ? 1 : 0));
    for (const HighScoreEntry& row : record.aHighScores)
        FUZZ_CHECK(!loaded || std::memchr(row.szName, 0, sizeof row.szName) != nullptr);
    FuzzCheckGameClean();
    return 0;
}
