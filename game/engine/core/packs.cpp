#include "game/engine/core/packs.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/testing.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {

// The open pack; its close clears it.
struct PackState {
    HANDLE file = INVALID_HANDLE_VALUE;
    int32_t streamed = 0;
    uint32_t entriesLeft = 0;
    PackIndexEntry* index = nullptr;
    int32_t nextEntry = 0;
    uint8_t* data = nullptr;
    uint8_t* current = nullptr;
    char name[kFullPathSize] = {}; // for the refusals of its items
};
PackState sPack;

// What outlives a close: the size of the last item read, and the trace hook for the process.
struct PackKeep {
    uint32_t lastEntrySize = 0;
    PackTraceHook trace = nullptr;
};
PackKeep sKeep;

// The index block holds the entries as they are on disk; their numbers are read little-endian.
uint32_t EntryOffset(uint32_t i) {
    return LoadU32(reinterpret_cast<const uint8_t*>(&sPack.index[i]) + 16);
}
uint32_t EntrySize(uint32_t i) {
    return LoadU32(reinterpret_cast<const uint8_t*>(&sPack.index[i]) + 20);
}

int ReadExactly(HANDLE file, void* buffer, uint32_t bytes) {
    DWORD read = 0;
    return ReadFile(file, buffer, bytes, &read, nullptr) && read == bytes;
}

// Streamed reading takes the items in sequence, whole reading by offset: both must stay inside the data
// area, and a streamed item inside the one buffer.
int IndexFitsData(uint32_t count, uint64_t dataSize, uint32_t bufferSize, int32_t streamed) {
    uint64_t sequence = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint64_t offset = EntryOffset(i), size = EntrySize(i);
        if (streamed) {
            sequence += size;
            if (size > bufferSize || sequence > dataSize) return 0;
        } else if (offset + size > dataSize) {
            return 0;
        }
    }
    return 1;
}

void* RefuseOpenPack() {
    if (sPack.data) FreeMemory(sPack.data);
    sPack.data = sPack.current = nullptr;
    ClosePack();
    return nullptr;
}

} // namespace

namespace {
void Trace(int32_t event, const char* name, uint32_t item, uint32_t size) {
    if (sKeep.trace) sKeep.trace(event, name, item, size);
}
} // namespace

void SetPackTraceHook(PackTraceHook hook) {
    sKeep.trace = hook;
}

void* OpenPack(const char* name, int32_t pathKind, int32_t streamed) {
    // A pack still open is closed first, so its handle and index are not lost; its data buffer
    // belongs to its caller.
    ClosePack();
    if (pathKind != PATH_HARD_DRIVE && pathKind != PATH_CD) return nullptr;
    char path[kFullPathSize];
    if (!BuildFullPath(path, name, pathKind)) return nullptr;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    sPack.file = file;
    sPack.streamed = streamed ? 1 : 0;

    uint8_t header[kPackHeaderSize];
    if (!ReadExactly(file, header, kPackHeaderSize)) return RefuseOpenPack();
    ByteReader fields(header, sizeof header);
    uint32_t count = 0, indexSize = 0, bufferSize = 0;
    // The header was read whole, so the three words are there.
    fields.U32(count);
    fields.U32(indexSize);
    fields.U32(bufferSize);
    DWORD high = 0;
    DWORD fileSize = GetFileSize(file, &high);
    if (fileSize == INVALID_FILE_SIZE || high != 0) return RefuseOpenPack();
    if (uint64_t(count) * sizeof(PackIndexEntry) != indexSize) return RefuseOpenPack();
    if (uint64_t(kPackHeaderSize) + indexSize > fileSize) return RefuseOpenPack();
    uint32_t dataArea = fileSize - kPackHeaderSize - indexSize;
    // Whole reading sizes its buffer from the file (the header's third word is not used).
    uint32_t dataSize = sPack.streamed ? bufferSize : fileSize - indexSize;

    sPack.entriesLeft = count;
    sPack.index = static_cast<PackIndexEntry*>(AllocMemory(indexSize));
    if (!sPack.index) return RefuseOpenPack();
    // The index is read and checked before the data buffer is taken, so a bad pack costs no buffer.
    if (!ReadExactly(file, sPack.index, indexSize)) return RefuseOpenPack();
    if (!IndexFitsData(count, dataArea, bufferSize, sPack.streamed)) return RefuseOpenPack();
    sPack.data = static_cast<uint8_t*>(AllocMemory(dataSize));
    if (!sPack.data) return RefuseOpenPack();
    sPack.nextEntry = 0;
    sPack.current = sPack.data;
    if (!sPack.streamed && !ReadExactly(file, sPack.data, dataArea)) return RefuseOpenPack();
    std::snprintf(sPack.name, sizeof sPack.name, "%s", name);
    Trace(PACK_TRACE_OPEN, name, count, streamed ? 1 : 0);
    return sPack.data;
}

void* NextPackEntry() {
    if (sPack.file == INVALID_HANDLE_VALUE || sPack.entriesLeft == 0) return nullptr;
    uint32_t i = static_cast<uint32_t>(sPack.nextEntry);
    uint8_t* item;
    if (sPack.streamed) {
        if (!ReadExactly(sPack.file, sPack.data, EntrySize(i))) return nullptr;
        item = sPack.data;
    } else {
        item = sPack.data + EntryOffset(i);
        sPack.current = item;
    }
    sKeep.lastEntrySize = EntrySize(i);
    Trace(PACK_TRACE_READ, nullptr, i, sKeep.lastEntrySize);
    sPack.nextEntry++;
    sPack.entriesLeft--;
    return item;
}

void SkipPackEntry() {
    // Past the last entry there is nothing to skip.
    if (sPack.file == INVALID_HANDLE_VALUE || sPack.entriesLeft == 0) return;
    uint32_t i = static_cast<uint32_t>(sPack.nextEntry);
    if (sPack.streamed) {
        LONG high = 0; // the size is an unsigned 32-bit distance
        SetFilePointer(sPack.file, static_cast<LONG>(EntrySize(i)), &high, FILE_CURRENT);
    } else {
        sPack.current = sPack.data + EntryOffset(i);
    }
    Trace(PACK_TRACE_SKIP, nullptr, i, EntrySize(i));
    sPack.nextEntry++;
    sPack.entriesLeft--;
}

void ClosePack() {
    if (sPack.file != INVALID_HANDLE_VALUE) {
        Trace(PACK_TRACE_CLOSE, nullptr, 0, 0);
        CloseHandle(sPack.file);
    }
    if (sPack.index) FreeMemory(sPack.index);
    sPack = PackState{};
}

void RefusePackItem(const char* fault) {
    static char message[512];
    if (sPack.name[0])
        std::snprintf(message, sizeof message, "%s (in %s)", fault ? fault : "", sPack.name);
    else
        std::snprintf(message, sizeof message, "%s", fault ? fault : "");
    ClosePack();
    ReportFatal(message);
}

uint32_t GetPackEntrySize() {
    return sKeep.lastEntrySize;
}
