// KD3D models: the first byte chooses the path (0 object, private; 1 object, shared; 2 track; 3 sky;
// 4 far object); the rest is the model image, converted on the race's display. The conversion
// writes into its image, as it does in the game; nothing it makes may reach past the image.
#include <vector>

#include "fuzz/race_machine.h"
#include "game/engine/render/kd3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzOpenRace("kd3d", 6 << 20);
    // Exactly the input's bytes in a block of their own, so a read past them is caught.
    std::vector<uint8_t> image(data + 1, data + size);
    uint8_t* bytes = image.empty() ? nullptr : image.data();
    const uint32_t n = uint32_t(image.size());
    FuzzGuard([&] {
        switch (data[0] % 5) {
        case 0:
            ConvertModel(bytes, n, gpRender3DState->pSceneRoot, 0);
            break;
        case 1:
            ConvertModel(bytes, n, gpRender3DState->pSceneRoot, 1);
            break;
        case 2:
            ConvertTrackModel(bytes, n);
            break;
        case 3:
            LoadSkyModel(bytes, n, data[0] & 8);
            break;
        default:
            AddFarObjectModel(bytes, n);
            break;
        }
    });
    FuzzCloseRace();
    return 0;
}
