// BFP packs for the sample disc and for test fixtures: a 12-byte header (item count, index size,
// item buffer size), 24-byte index entries (name, offset from the data start, size), then the items
// back to back in index order. The buffer size is the largest item, as streamed reading needs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BfpItem {
    std::string name; // up to 15 characters are kept, zero-padded to 16
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> BuildBfpPack(const std::vector<BfpItem>& items);

// Writes the pack to root/relative; 1 on success.
int WriteBfpPack(const std::string& root, const std::string& relative, const std::vector<BfpItem>& items);
