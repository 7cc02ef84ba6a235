/*
 * Hands out the items of the front-end pack one after another and keeps a running number beside
 * them for error messages. The number is bookkeeping only: setting it does not move the pack, so
 * callers must set it to match the true position. Every failure ends in ReportFatal, after the
 * pack is closed.
 */
#include "game/frontend/fepack.h"

#include <cstdio>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"

const char kFrontEndPack[] = "DATA\\FRONTEND.BFP";

namespace {

// The open pack, the number of its next item, and the message of the last refusal.
struct FrontEndPackState {
    void* buffer = nullptr;
    int32_t nextItem = 1;
    char fault[96] = {};
};
FrontEndPackState s;

[[noreturn]] void Refuse(int32_t item, const char* what) {
    // Without a buffer held here, CloseFrontEndPack would return at once, so the pack is closed
    // directly.
    if (s.buffer)
        CloseFrontEndPack();
    else
        ClosePack();
    std::snprintf(s.fault, sizeof s.fault, "%s has %s (item %d)", kFrontEndPack, what,
                  static_cast<int>(item));
    ReportFatal(s.fault);
}

} // namespace

void OpenFrontEndPack() {
    // Releases the buffer of an earlier open before its pointer is overwritten.
    CloseFrontEndPack();
    s.buffer = OpenPack(kFrontEndPack, PATH_CD, 1);
    if (!s.buffer) {
        std::snprintf(s.fault, sizeof s.fault, "%s is missing or damaged", kFrontEndPack);
        ReportFatal(s.fault);
    }
    s.nextItem = 1;
}

void CloseFrontEndPack() {
    if (!s.buffer) return;
    ClosePack();
    FreeMemory(s.buffer);
    s.buffer = nullptr;
}

void ForgetFrontEndPack() {
    CloseFrontEndPack();
    s = FrontEndPackState{};
}

void SetFrontEndItemNumber(int32_t item) {
    s.nextItem = item;
}

int32_t GetFrontEndItemNumber() {
    return s.nextItem;
}

const void* NextFrontEndItem(uint32_t* size) {
    const void* item = NextPackEntry();
    // The number has not advanced yet, so the message names the item that was wanted.
    if (!item) Refuse(s.nextItem, "too few items");
    ++s.nextItem;
    *size = GetPackEntrySize();
    return item;
}

void SkipFrontEndItems(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        SkipPackEntry();
        ++s.nextItem;
    }
}

void RefuseFrontEndItem(const char* what) {
    // NextFrontEndItem has already moved on, so the item being refused is one back.
    Refuse(s.nextItem - 1, what);
}
