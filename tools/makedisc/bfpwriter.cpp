/*
 * Lays out named items as a single pack in memory, sizes and offsets worked out before any data is
 * appended, and passes it to WriteDiscFile.
 */
#include "tools/makedisc/bfpwriter.h"

#include <algorithm>

#include "platform/bytes.h"
#include "tools/makedisc/discfile.h"

std::vector<uint8_t> BuildBfpPack(const std::vector<BfpItem>& items) {
    // Sixteen bytes of name, four of offset and four of size, which the index loop must add up to.
    constexpr size_t kEntrySize = 24;
    uint32_t largest = 0;
    for (const BfpItem& item : items) largest = std::max(largest, static_cast<uint32_t>(item.bytes.size()));
    ByteWriter out;
    out.U32(static_cast<uint32_t>(items.size()));
    out.U32(static_cast<uint32_t>(items.size() * kEntrySize));
    out.U32(largest);
    uint32_t offset = 0;
    for (const BfpItem& item : items) {
        // At most 15 characters, so the name always ends in a zero.
        out.Text(item.name.c_str(), 15);
        out.U8(0);
        out.U32(offset);
        out.U32(static_cast<uint32_t>(item.bytes.size()));
        offset += static_cast<uint32_t>(item.bytes.size());
    }
    // Same order as the index and no padding between items, or the offsets would miss: items of 10
    // and 6 bytes sit at 0 and 10.
    for (const BfpItem& item : items) out.Append(item.bytes);
    return out.out;
}

int WriteBfpPack(const std::string& root, const std::string& relative, const std::vector<BfpItem>& items) {
    std::vector<uint8_t> bytes = BuildBfpPack(items);
    return WriteDiscFile(root, relative, bytes.data(), bytes.size());
}
