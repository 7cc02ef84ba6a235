// What every fuzz target shares: a private drive folder for the files it feeds through the platform's
// file calls, the game's fatal errors taken as answers, and the checks that each input left no heap
// block and no open handle behind. Included by the targets only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/win32.h"

// Where a target's files live: BREVANOX_FUZZ_DIR (tools/fuzz.sh puts it in memory) or the build tree.
inline std::string FuzzFolder(const char* target) {
    const char* set = std::getenv("BREVANOX_FUZZ_DIR");
    std::string base = set && *set ? set : std::string(BREVANOX_BUILD_DIR) + "/state/fuzz";
    std::string folder = base + "/" + target + "-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

inline void FuzzPut(const std::string& path, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The control panel's places inside the target's folder: the registry file and the Windows folder
// with its SYSTEM folder. Answers the target's folder.
inline std::string FuzzPanelFolder(const char* target) {
    static const std::string folder = [target] {
        std::string f = FuzzFolder(target);
        std::filesystem::create_directories(f + "/windows/SYSTEM");
        setenv("PLATFORM_REGISTRY", (f + "/registry.ini").c_str(), 1);
        setenv("PLATFORM_WINDOWS_DIR", (f + "/windows").c_str(), 1);
        return f;
    }();
    return folder;
}

// Stops the run with a message: libFuzzer keeps the input that did it.
[[noreturn]] inline void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) FuzzFail(#condition);                                                              \
    } while (0)

inline void FuzzCheckNoHandles() {
    FUZZ_CHECK(PlatformOpenHandleCount() == 0);
}

#ifdef BREVANOX_FUZZ_GAME
#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/testing.h"

// A refused file: ReportFatal has unwound every clean-up and throws this back to the target.
struct FuzzFatal {};
inline void ThrowFatal(const char*) {
    throw FuzzFatal{};
}

// The game's folders c:\game and c:\cd inside the target's folder, a heap, and fatal errors as answers.
inline std::string FuzzGameSetUp(const char* target, uint32_t heapBytes) {
    static std::string root;
    if (root.empty()) {
        root = FuzzFolder(target);
        setenv("PLATFORM_C_DRIVE", root.c_str(), 1);
        std::filesystem::create_directories(root + "/game");
        std::filesystem::create_directories(root + "/cd");
        SetHardDrivePath("c:\\game");
        SetCdPath("c:\\cd");
        SetFatalHook(ThrowFatal);
    }
    if (!GetHeapStart()) InitMemoryHeap(heapBytes);
    return root;
}

// Runs one input's work; a fatal error is an answer, after which everything is unwound.
template <typename Work> bool FuzzGuard(Work work) {
    try {
        work();
        return true;
    } catch (const FuzzFatal&) {
        return false;
    }
}

// After each input: every block the input took has been given back and every file closed.
inline void FuzzCheckGameClean() {
    FUZZ_CHECK(GetHeapBytesUsed() == 0);
    FuzzCheckNoHandles();
}
#endif
