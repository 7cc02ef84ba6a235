// The front-end pack: the first byte chooses the colour scheme (bits 0-2); the rest is the pack file,
// read as the front-end start reads it (items 1-24, the fonts and cursor skipped, the scheme's five
// items) on a 640x480 8-bit display. A pack read whole is drawn from: every icon, arrow, badge and
// sprite, the roll frames built and one roll step. Any file is read or refused, and leaves nothing.
#include "fuzz/frontend_display.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/fepack.h"
#include "game/frontend/pageroll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string root = FuzzGameSetUp("frontendpack", 4 << 20);
    FuzzPut(root + "/cd/DATA/FRONTEND.BFP", data + 1, size - 1);
    OpenFuzzFrontEndDisplay();
    FuzzGuard([&] {
        if (!InitFrontEndLayout()) return;
        OpenFrontEndPack();
        if (LoadFrontEndImages()) {
            SkipFrontEndItems(5);
            if (LoadSchemeImages(data[0] & 7)) {
                for (int32_t n = 0; n <= kLastIcon; ++n) DrawMenuIcon(n, 600, 450, n & 1);
                DrawMenuArrows(10, 10, kArrowLit, kArrowDim, kArrowLit, kArrowDim, 5);
                for (int32_t car = 0; car < kCarBadges; ++car) DrawCarBadge(0, 0, car);
                for (int32_t kind = 0; kind < kSmallSprites; ++kind) DrawSmallSprite(630, 470, kind);
                DrawMarkerBlended(600, 450);
                FrontEndImages* images = GetFrontEndImages();
                images->pOutgoingPage = CreateFrontEndSurface(574, 448);
                images->pIncomingPage = CreateFrontEndSurface(574, 448);
                if (BuildRollFrames()) StepScreenTransition(&gpDisplayState->Back);
            }
        }
        CloseFrontEndPack();
        ReleaseSchemeImages();
        ReleaseFrontEndImages();
        ResetPageRoll();
    });
    CloseFuzzFrontEndDisplay();
    return 0;
}
