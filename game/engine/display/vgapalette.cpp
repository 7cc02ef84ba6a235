#include "game/engine/display/vgapalette.h"

#include <cstdlib>

#include "game/engine/display/display.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {

uint8_t Nearest(const PALETTEENTRY* palette, int32_t red, int32_t green, int32_t blue) {
    int32_t best = 0, bestDistance = 1 << 30;
    for (int32_t i = 0; i < 256; i++) {
        const int32_t d = std::abs(int32_t{palette[i].peRed} - red) +
                          std::abs(int32_t{palette[i].peGreen} - green) +
                          std::abs(int32_t{palette[i].peBlue} - blue);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

// Red to bits 0-4, green's top five bits to 5-9, blue to 10-14. The file's mapping is made for the
// race's 5-6-5 display; a 16-bit display of 5 green bits (1:5:5:5) gets a mapping of its own that moves
// the same channels to the same places, where the 5-6-5 one would swap its red with a green bit.
uint16_t ScreenshotPixel(uint16_t p, int32_t greenBits) {
    if (greenBits == 5) return static_cast<uint16_t>(((p >> 10) & 0x1F) + (p & 0x3E0) + ((p & 0x1F) << 10));
    return static_cast<uint16_t>(((p & 0x1F) << 10) + ((p >> 1) & 0x3E0) + ((p >> 11) & 0x1F));
}

} // namespace

uint8_t FindNearestPaletteEntry(int32_t red, int32_t green, int32_t blue) {
    return Nearest(gpDisplayState->aPalette, red, green, blue);
}

void BuildShadeTable(const PALETTEENTRY* palette, uint8_t* table, int32_t percent) {
    if (!palette || !table) return;
    for (int32_t i = 0; i < 256; i++)
        table[i] = Nearest(palette, palette[i].peRed * percent / 100, palette[i].peGreen * percent / 100,
                           palette[i].peBlue * percent / 100);
}

int32_t WriteScreenshot(const char* path, SurfaceRecord* surface) {
    DisplayState* d = gpDisplayState;
    if (!path || !surface || !surface->pSurface || !d) return 0;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (surface->pSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK || !desc.lpSurface) return 0;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        surface->pSurface->Unlock(nullptr);
        return 0;
    }
    const int32_t width = d->nWidth, height = d->nHeight;
    ByteWriter w;
    w.U32(16);
    w.U32(2);
    w.U32(kScreenshotSizeField);
    w.U32(0);
    w.U16(static_cast<uint16_t>(width));
    w.U16(static_cast<uint16_t>(height));
    // Rows and pixels beyond the surface are written black, so the file keeps the display's size.
    const auto* pixels = static_cast<const uint8_t*>(desc.lpSurface);
    const int32_t rows = static_cast<int32_t>(desc.dwHeight), perRow = desc.lPitch / 2;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            uint16_t p = 0;
            if (y < rows && x < perRow && x < static_cast<int32_t>(desc.dwWidth)) {
                const uint8_t* at = pixels + static_cast<ptrdiff_t>(y) * desc.lPitch + 2 * x;
                p = static_cast<uint16_t>(at[0] | at[1] << 8);
            }
            w.U16(ScreenshotPixel(p, d->byGreenBits));
        }
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, w.out.data(), static_cast<DWORD>(w.size()), &written, nullptr);
    CloseHandle(file);
    surface->pSurface->Unlock(nullptr);
    return ok && written == w.size() ? 1 : 0;
}
