// Surfaces: every 2D picture of the game in a DirectDraw surface described by a SurfaceRecord kept in
// the display's table, the BMP decoding into them, and the four drawing operations on them (colour
// fill, clear, blit with colour key and clipping, scaled copy). SurfaceRecord, Rect16 and the table
// are declared with the display; ReleaseAllSurfaces lives there too.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

// Flags of CreateSurfaceRecord: the first memory kind that is set decides the capabilities.
constexpr int32_t SURFACE_VIDEO = 1;
constexpr int32_t SURFACE_SYSTEM = 2;
constexpr int32_t SURFACE_TEXTURE = 4;
constexpr int32_t SURFACE_TEXTURE_VIDEO = 8;
constexpr int32_t SURFACE_PIXEL_FORMAT = 0x10; // explicit format by bit depth
constexpr int32_t SURFACE_ALPHA_FORMAT = 0x40; // with 4 or 8: the alpha texture format

// Flags of LoadSurfaceFromBmp.
constexpr int32_t BMP_CREATE = 1;
constexpr int32_t BMP_CREATE_VIDEO = 2;
constexpr int32_t BMP_CREATE_SYSTEM = 4;
constexpr int32_t BMP_TEXTURE = 0x10;

constexpr uint8_t kTextureSurfaceBits = 0xFF;

extern const char kOutOfSystemMemoryText[];
extern const char kOutOfVideoMemoryText[];

// A new record or null. bitsPerPixel 0 means the display depth; texture flags ignore it.
SurfaceRecord* CreateSurfaceRecord(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t flags);
int32_t ReleaseSurface(SurfaceRecord* record); // 1 when it was in the table
int32_t ClearSurface(SurfaceRecord* record);
// rgb is red, green, blue; a null record fills the primary surface.
int32_t FillSurfaceRect(SurfaceRecord* record, const Rect16* rect, const uint8_t* rgb);
int32_t BlitSurface(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                    const Rect16* targetRect, uint32_t keyLow, uint32_t keyHigh, int32_t useKey,
                    int32_t clip);
// A nearest-pixel copy by the processor between two surfaces of the same depth; each rectangle is cut
// to its own surface first. 1 when copied.
int32_t StretchCopySurface(SurfaceRecord* source, const Rect16* sourceRect, SurfaceRecord* target,
                           const Rect16* targetRect);
// Decodes a picture of bytes bytes into record, or into a new surface with BMP_CREATE. The surface
// written, or null for a refused combination, a picture that is not sound or depths that do not go
// together.
SurfaceRecord* LoadSurfaceFromBmp(SurfaceRecord* record, const void* bmp, uint32_t bytes, int32_t flags);

// Offered and called by nothing in the game.
int32_t AddToBackBufferRect(const Rect16* rect, uint8_t value);
int32_t RemapSurfaceRect(SurfaceRecord* record, const Rect16* rect, const uint8_t* table);

// The record of the table holding this surface, or null.
SurfaceRecord* FindSurfaceRecord(IDirectDrawSurface* surface);

// The restore cache's part: told of every picture decoded into a surface in video memory and of every
// record released. Registered by the cache; either member may be null.
struct SurfaceCacheHooks {
    int32_t (*pRecordPicture)(SurfaceRecord* record, const void* bmp, uint32_t bytes);
    void (*pForget)(const SurfaceRecord* record);
};
void SetSurfaceCacheHooks(const SurfaceCacheHooks& hooks);
