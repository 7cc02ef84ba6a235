#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/configwriter.h"

#include <algorithm>

#include "tools/makedisc/disc.h"

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

std::vector<uint8_t> BuildBfpPack(const std::vector<BfpItem>& items) {
    constexpr size_t kEntrySize = 24;
    uint32_t largest = 0;
    for (const BfpItem& item : items) largest = std::max(largest, static_cast<uint32_t>(item.bytes.size()));
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(items.size()));
    PutU32(out, static_cast<uint32_t>(items.size() * kEntrySize));
    PutU32(out, largest);
    uint32_t offset = 0;
    for (const BfpItem& item : items) {
        char name[16] = {};
        item.name.copy(name, 15);
        out.insert(out.end(), name, name + 16);
        PutU32(out, offset);
        PutU32(out, static_cast<uint32_t>(item.bytes.size()));
        offset += static_cast<uint32_t>(item.bytes.size());
    }
    for (const BfpItem& item : items) out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    return out;
}

int WriteBfpPack(const std::string& root, const std::string& relative, const std::vector<BfpItem>& items) {
    std::vector<uint8_t> bytes = BuildBfpPack(items);
    return WriteDiscFile(root, relative, bytes.data(), bytes.size());
}

int WriteSamplePacks(const std::string& root) {
    // The race's configuration pack, read whole at every race load: the computer drivers' data, the
    // qualifying base times and the in-race texts of the five languages, in that order.
    return WriteBfpPack(root, "cd/DATA/CONFIG.BFP", SampleConfigItems());
}
