// The effect quads' picture pack, LOWIMAGE.BFP: the input is the pack file itself. Whatever it holds,
// the quads load with a texture or without one, a shadow queued over it draws, and the race's clean-up
// forgets the texture and its material.
#include "fuzz/race_machine.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("lowimage", 8 << 20);
    FuzzPut(root + "/cd/DATA/LOWIMAGE.BFP", data, size);
    FuzzOpenRace("lowimage", 8 << 20);
    FuzzGuard([&] {
        LoadEffectQuadTexture();
        TextureEntry* texture = GetEffectQuadTexture();
        FUZZ_CHECK(!texture || texture->pTextureSurface);
        EffectQuadRecord quad{};
        for (int32_t i = 0; i < 11; ++i) {
            quad.aPoint[i][0] = (i % 4) << 16;
            quad.aPoint[i][2] = (i / 4 + 10) << 16;
        }
        quad.nKind = 2;
        QueueEffectQuad(&quad);
        DrawEffectQuads();
        FUZZ_CHECK(GetEffectQuadCount() == 0);
    });
    FuzzCloseRace();
    FUZZ_CHECK(GetEffectQuadTexture() == nullptr);
    FuzzCheckGameClean();
    return 0;
}
