// Packs: BFP files that bundle many items behind a small index. One pack is open at a time; items come
// back strictly in index order, whole in memory or one at a time from the file through one buffer.
// Every pack is checked against its file when it opens: one whose index or items do not fit is refused.
#pragma once
#include <cstdint>

struct PackIndexEntry { // 24 bytes on disk
    char szName[16];    // never compared: readers know their packs' item order
    uint32_t nOffset;   // from the start of the data area
    uint32_t nSize;
};
static_assert(sizeof(PackIndexEntry) == 24);
static_assert(__builtin_offsetof(PackIndexEntry, nOffset) == 16);
static_assert(__builtin_offsetof(PackIndexEntry, nSize) == 20);

constexpr uint32_t kPackHeaderSize = 12;

// The data buffer (the whole data area, or the one item buffer when streamed), which stays with the
// caller after ClosePack (free it with FreeMemory); null when the pack is missing or malformed, or the
// heap cannot hold it. pathKind is PATH_HARD_DRIVE or PATH_CD.
void* OpenPack(const char* name, int32_t pathKind, int32_t streamed);
void* NextPackEntry(); // null after the last item
// The size of the item NextPackEntry answered last.
uint32_t GetPackEntrySize();
void SkipPackEntry();
void ClosePack(); // closes the file and frees the index
// An item of the open pack that its reader refuses: closes the pack, then ends the program with the
// reader's fault followed by the pack's name.
[[noreturn]] void RefusePackItem(const char* fault);
