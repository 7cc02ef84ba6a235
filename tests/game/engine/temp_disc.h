// A fresh temporary disc for the engine's file tests: a folder standing for c:\ with the hard-drive
// folder c:\game\ and the CD folder c:\cd\ set as the shell would set them, and a small game heap.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/engine/cleanup.h"
#include "game/engine/files.h"
#include "game/engine/heap.h"

class TempDisc : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/brevanox-disc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("PLATFORM_C_DRIVE", root.c_str(), 1);
        std::filesystem::create_directories(root + "/game");
        std::filesystem::create_directories(root + "/cd");
        SetHardDrivePath("c:\\game");
        SetCdPath("c:\\cd");
        InitMemoryHeap(1 << 20);
    }
    void TearDown() override {
        UnwindAllCleanups();
        std::filesystem::remove_all(root);
    }

    std::string Host(const std::string& relative) const { return root + "/" + relative; }
    void Put(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
        std::ofstream out(Host(relative), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> Get(const std::string& relative) const {
        std::ifstream in(Host(relative), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

    std::string root;
};

// A regular expression that matches text literally (for death-test messages with paths and stars).
inline std::string Literally(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}
