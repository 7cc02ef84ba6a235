// The garage pack: the input is FE\IMAGES\GAR1.BFP of the installation folder, read as the front
// end's start builds the garage strip from it (columns 0-8) on a 640x480 8-bit display. Any file is
// read or refused, and leaves nothing.
#include "fuzz/frontend_display.h"
#include "game/frontend/garage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzGameSetUp("garagepack", 4 << 20);
    FuzzPut(root + "/game/FE/IMAGES/GAR1.BFP", data, size);
    OpenFuzzFrontEndDisplay();
    ResetCarSelect();
    FuzzGuard([&] { CreateGarageSurfaces(); });
    ReleaseGarageSurfaces();
    CloseFuzzFrontEndDisplay();
    return 0;
}
