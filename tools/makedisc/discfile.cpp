/*
 * Creates the parent folders, then writes the buffer as one whole file.
 */
#include "tools/makedisc/discfile.h"

#include <cstdio>
#include <filesystem>

int WriteDiscFile(const std::string& root, const std::string& relative, const void* data, size_t size) {
    std::filesystem::path path = std::filesystem::path(root) / relative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose stands first, so a short write still closes the file.
    return std::fclose(f) == 0 && ok;
}
