/*
 * Reads the championship's two packs by walking their items in file order. A backdrop is reached
 * by stepping over the pictures before it; the finale is taken as ten models, then the text. A
 * refusal closes the pack before the fatal report. The backdrop's pack is finished with once the
 * surfaces are filled, while the finale's buffer passes to the caller, because the model pointers
 * lead into it.
 */
#include "game/race/session/stagepacks.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/pictures.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/render/kd3d.h"
#include "game/race/state/racestate.h"

const char kBackdropPack[] = "DATA\\CSCREENS.BFP";
const char kFinalePack[] = "DATA\\CHAMPFIN.BFP";

namespace {

constexpr const char* kBackdropNames[kBackdropPictures] = {
    "BACKDRPS\\COVER640.BMP", "BACKDRPS\\COVER512.BMP", "BACKDRPS\\COVER320.BMP", "BACKDRPS\\FLAME640.BMP",
    "BACKDRPS\\FLAME512.BMP", "BACKDRPS\\FLAME320.BMP", "BACKDRPS\\HILL640.BMP",  "BACKDRPS\\HILL512.BMP",
    "BACKDRPS\\HILL320.BMP",  "BACKDRPS\\START640.BMP", "BACKDRPS\\START512.BMP", "BACKDRPS\\START320.BMP",
};

// The message of the last refusal, kept for the fatal box that shows it.
struct StagePacksState {
    char fault[96]{};
};
StagePacksState s;

[[noreturn]] void Refuse(const char* pack, const char* what) {
    CloseRacePack();
    // snprintf cuts a longer message to 95 characters and its zero.
    std::snprintf(s.fault, sizeof s.fault, "%s has %s", pack, what);
    ReportFatal(s.fault);
}

// The next item; a pack short of items is refused after its file is closed.
void* NextItem(const char* pack) {
    void* item = NextPackEntry();
    if (!item) Refuse(pack, "too few items");
    return item;
}

} // namespace

int32_t BackdropItem(int32_t stage, int32_t width) {
    if (stage < 0 || stage >= kBackdropStages) return -1;
    // Stage 2 at width 512 gives 2 * 3 + 1 = 7, HILL512 in the name table; the pack must keep the
    // same order.
    return stage * 3 + (width == 640 ? 0 : width == 512 ? 1 : 2);
}

const char* BackdropName(int32_t item) {
    return item >= 0 && item < kBackdropPictures ? kBackdropNames[item] : "";
}

void LoadStageBackdrop(int32_t stage, int32_t width, SurfaceRecord* front, SurfaceRecord* back) {
    const int32_t item = BackdropItem(stage, width);
    if (item < 0) return;
    OpenRacePack(kBackdropPack, 0);
    // Item 7 takes seven steps here, so that the next one taken is the picture wanted.
    for (int32_t i = 0; i < item; ++i) NextItem(kBackdropPack);
    const void* picture = NextItem(kBackdropPack);
    const uint32_t bytes = GetPackEntrySize();
    BmpInfo info;
    // Checked before either surface is touched, so a damaged picture changes neither.
    if (!ReadBmpInfo(picture, bytes, &info)) Refuse(kBackdropPack, "a damaged picture");
    if (front) LoadSurfaceFromBmp(front, picture, bytes, 0);
    if (back) LoadSurfaceFromBmp(back, picture, bytes, 0);
    CloseRacePack();
}

void ReadFinalePack(FinalePack* out) {
    *out = FinalePack{};
    out->pBuffer = OpenRacePack(kFinalePack, 0);
    for (int32_t i = 0; i < kFinaleModels; ++i) {
        auto* image = static_cast<uint8_t*>(NextItem(kFinalePack));
        const uint32_t size = GetPackEntrySize();
        if (!CheckModelImage(image, size, 0)) Refuse(kFinalePack, "a damaged model");
        out->apModel[i] = image;
        out->anModelSize[i] = size;
    }
    const void* text = NextItem(kFinalePack);
    const uint32_t size = GetPackEntrySize();
    // One byte more than the item for the closing zero; an empty item becomes an empty string.
    out->pText = static_cast<char*>(AllocMemory(size + 1));
    if (!out->pText) Refuse(kFinalePack, "text pages too large for memory");
    if (size) std::memcpy(out->pText, text, size);
    out->pText[size] = 0;
    // The pack is closed; its data, which holds the models, stays until they are converted.
    ClosePack();
}
