/*
 * Draws a line by stepping the start position and per-step change held in the core registers,
 * handing the engine one pixel and its step number each time.
 */
#include "platform/ddk/chipengine.h"
#include "platform/ddk/chipmodel.h"
#include "platform/ddk/chipregs.h"

#include <cmath>

namespace {

constexpr DWORD kMaxSteps = 65536;
constexpr double kLimit = 65536.0;

double Fixed16(DWORD w) {
    // The signed cast lets steps run backwards: 0xFFFF8000 becomes -0.5.
    return double(int32_t(w)) / 65536.0;
}

} // namespace

void ChipLineRun(DWORD command) {
    const double x = Fixed16(ChipModelRegister(kTagLongEdgeX)),
                 dx = Fixed16(ChipModelRegister(kTagLongEdgeStep));
    const double y = Fixed16(ChipModelRegister(kTagStartLine)),
                 dy = Fixed16(ChipModelRegister(kTagLineYStep));
    DWORD count = ChipModelRegister(kTagFirstHalfLines);
    if (count > kMaxSteps) count = kMaxSteps;
    for (DWORD k = 0; k < count; k++) {
        const double px = x + dx * k, py = y + dy * k;
        // A line starting outside the range may enter it later, so such steps are skipped.
        if (px < 0 || py < 0 || px >= kLimit || py >= kLimit) continue;
        ChipEnginePixel(int(std::floor(px)), int(std::floor(py)), double(k), 0.0, command);
    }
}
