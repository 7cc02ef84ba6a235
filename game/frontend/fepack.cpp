#include "game/frontend/fepack.h"

#include <cstdio>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"

const char kFrontEndPack[] = "DATA\\FRONTEND.BFP";

namespace {

void* gPackBuffer;
int32_t gNextItem = 1;
char gFault[96];

[[noreturn]] void Refuse(int32_t item, const char* what) {
    if (gPackBuffer)
        CloseFrontEndPack();
    else
        ClosePack();
    std::snprintf(gFault, sizeof gFault, "%s has %s (item %d)", kFrontEndPack, what, static_cast<int>(item));
    ReportFatal(gFault);
}

} // namespace

void OpenFrontEndPack() {
    CloseFrontEndPack();
    gPackBuffer = OpenPack(kFrontEndPack, PATH_CD, 1);
    if (!gPackBuffer) {
        std::snprintf(gFault, sizeof gFault, "%s is missing or damaged", kFrontEndPack);
        ReportFatal(gFault);
    }
    gNextItem = 1;
}

void CloseFrontEndPack() {
    if (!gPackBuffer) return;
    ClosePack();
    FreeMemory(gPackBuffer);
    gPackBuffer = nullptr;
}

int32_t IsFrontEndPackOpen() {
    return gPackBuffer != nullptr;
}

void SetFrontEndItemNumber(int32_t item) {
    gNextItem = item;
}

int32_t GetFrontEndItemNumber() {
    return gNextItem;
}

const void* NextFrontEndItem(uint32_t* size) {
    const void* item = NextPackEntry();
    if (!item) Refuse(gNextItem, "too few items");
    ++gNextItem;
    *size = GetPackEntrySize();
    return item;
}

void SkipFrontEndItems(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        SkipPackEntry();
        ++gNextItem;
    }
}

void RefuseFrontEndItem(const char* what) {
    Refuse(gNextItem - 1, what);
}
