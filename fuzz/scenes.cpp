// The last items of the race image pack, the standings' four stage-reward pictures: the input is the
// picture of each of the four items, read as the race load reads them from its open pack. Whatever it
// holds, each reward level is a texture with a surface or none, and every one that loaded is drawn as
// the standings draw it, a square sprite of the whole picture on the 3D card.
#include "fuzz/race_machine.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/display.h"
#include "game/engine/display/overlays.h"
#include "game/engine/render/frame.h"
#include "game/engine/render/textures.h"
#include "game/presentation/views/scenes.h"
#include "game/race/session/raceload.h"
#include "tools/makedisc/bfpwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("scenes", 8 << 20);
    std::vector<BfpItem> items;
    for (int32_t i = 0; i < kPresentationImageItems; ++i)
        items.push_back({"REWARD" + std::to_string(i), {data, data + size}});
    const std::vector<uint8_t> pack = BuildBfpPack(items);
    FuzzPut(root + "/cd/DATA/IMAGE320.BFP", pack.data(), pack.size());
    FuzzOpenRace("scenes", 8 << 20);
    FuzzGuard([&] {
        CreateTexturePalettes(kTexturePalettes);
        InitOverlayQueues();
        void* block = OpenPack("DATA\\IMAGE320.BFP", PATH_CD, 0);
        if (!block) return;
        LoadPresentationImages();
        ClosePack();
        FreeMemory(block);
        for (TextureEntry* image : gSceneKept.rewardImages) {
            if (!image) continue;
            FUZZ_CHECK(IsTextureEntry(image));
            if (!image->pTextureSurface) continue;
            const Rect16 source = {0, 0, image->pTextureSurface->Rect.width,
                                   image->pTextureSurface->Rect.height};
            for (int16_t side : {8, 16}) {
                const Rect16 screen = {int16_t(gpDisplayState->nWidth - 20), 100, side, side};
                QueueSprite(&source, &screen, image, 0, 2);
            }
        }
        IDirect3DDevice2* device = gpRender3DState->pDevice2;
        device->BeginScene();
        DrawOverlayPass();
        device->EndScene();
    });
    ForgetPresentationImages();
    FuzzCloseRace();
    FuzzCheckGameClean();
    return 0;
}
