// 2D overlay queues: textured screen rectangles (sprites) on a near queue, a far queue and an
// additive top list, untextured filled rectangles and coloured screen lines, queued during a frame
// and drawn over the whole screen by the overlay pass as transformed-and-lit vertices, each queue
// emptied as it is drawn. Full queues drop further entries without notice. Also the projection of a
// world point to the screen and the 16.16 vector helpers used to place overlays.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"
#include "platform/d3d.h"

struct TextureEntry;
struct MaterialSlot;

struct SpriteEntry {
    Rect16 TexelRect;  // in the texture, in texels
    Rect16 ScreenRect; // on the screen, in pixels
    TextureEntry* pTextureEntry;
    uint8_t byRed, byGreen, byBlue, byAlpha;
    int32_t nQueue; // 0 near queue, anything else the far queue
    int32_t nLayer; // depth layer of a near sprite, 0-5
};

constexpr int32_t kNearSprites = 1023;
constexpr int32_t kFarSprites = 1023;
constexpr int32_t kTopSprites = 15;
constexpr int32_t kFilledRectVertices = 1536;
constexpr int32_t kScreenLineVertices = 8;
constexpr float kFarSpriteZ = 0.999999f;

// rgba: four bytes red, green, blue, alpha. Screen points a, b, c, from, to: two 16.16 values.
void InitOverlayQueues();
// Grey (200, 200, 200, 255) on the near queue (queue 0) or the far queue.
void QueueSprite(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture, int32_t queue,
                 int32_t layer);
// Layer 2.
void QueueSpriteRgba(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture,
                     const uint8_t* rgba, int32_t queue);
void QueueTopSprite(const Rect16* texelRect, const Rect16* screenRect, TextureEntry* texture,
                    const uint8_t* rgba, int32_t skip);
void InitFilledRects();
// Two triangles, or with subdivide 32 over a 4x4 grid of steps w / 4 and h / 4. A rectangle that
// does not fit the buffer whole is dropped.
void QueueFilledRect(const Rect16* rect, const uint8_t* rgba, int32_t subdivide);
void QueueScreenTriangle(const int32_t* a, const int32_t* b, const int32_t* c, const uint8_t* rgba);
void InitScreenLines();
void QueueScreenLine(const int32_t* from, const int32_t* to, const uint8_t* rgba);

// The fonts' two-tone font: on the software device its near sprites take the bright material when
// queued in the bright grey, else the dim one. Registered by the fonts as they make it; nulls forget it.
void SetOverlayFontMaterials(const TextureEntry* texture, const MaterialSlot* bright,
                             const MaterialSlot* dim);

// Called only by the overlay pass, in this order.
void DrawFarSprites();
void DrawFilledRects();
void DrawScreenLines();
void DrawNearSprites(); // and the top list

// The four corners of a sprite (top-left, top-right, bottom-left, bottom-right) with its texture
// coordinates, offset by 0.1 texel with texelOffset set; z, rhw and colours are left to the caller.
void BuildSpriteCorners(const SpriteEntry& sprite, int32_t texelOffset, D3DTLVERTEX* out);

// The whole-pixel screen position of a 16.16 world point; (-150, -150) when it is not in front of
// the eye.
void ProjectToScreen(int32_t* out, const int32_t* point);
// The unit vector of a 16.16 vector; answers the squared length of the vector used (divided by 512
// when a component lies beyond +-100.0).
int32_t NormaliseVector(int32_t* out, const int32_t* v);
// Offered; nothing in the game calls them.
void NormaliseFloatVector(float* v);
int32_t UnsignedVectorAngle(const int32_t* a, const int32_t* b); // 0-2048
int32_t TriangleNormal(int32_t* out, const int32_t* a, const int32_t* b, const int32_t* c);

// Queue contents, for the tests.
int32_t GetNearSpriteCount();
int32_t GetFarSpriteCount();
int32_t GetTopSpriteCount();
const SpriteEntry* GetTopSprite(int32_t i); // null beyond the queued ones
int32_t GetFilledRectVertexCount();
int32_t GetScreenLineVertexCount();
// One queued near sprite or filled-rectangle vertex, for the tests; null outside the queue.
const SpriteEntry* GetNearSprite(int32_t i);
const D3DTLVERTEX* GetFilledRectVertex(int32_t i);
