// The race's own per-view effect batches: tyre-mark quads, painted lines, camera-facing glow quads
// and flat discs, queued by the effect passes before a view's scene and drawn and emptied once the
// view's ground is down, as Direct3D lit vertices in world coordinates. Full batches refuse quietly.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct SceneNode;
struct TextureEntry;
struct BillboardElement;

constexpr int32_t kTyreMarkRingSlots = 100;
constexpr int32_t kTyreMarkFrameSlots = 99;
constexpr int32_t kEffectLines = 17;
constexpr int32_t kGlowQuads = 32;
constexpr int32_t kGlowGroupQuads = 22; // one group's indices cover this many
constexpr int32_t kEffectDiscs = 4;
constexpr int32_t kDiscVertices = 34; // the hub and 33 rim points
constexpr uint32_t kGlowGrey = 1;     // flags bit 0: opaque grey of the first colour byte

struct TyreMark {
    int32_t aCorner[4][3]; // 16.16 world
    uint8_t abyColour[4];  // red, green, blue, alpha
    int16_t nCell;         // track cell, -1 off the grid
    uint8_t byViewMask;    // bit v: drawn in viewport v
};

// The marks kept from frame to frame and those of this frame; the tyre marks fill them.
struct TyreMarkLists {
    TyreMark aRing[kTyreMarkRingSlots];
    int32_t nRingCount;
    TyreMark aFrame[kTyreMarkFrameSlots];
    int32_t nFrameCount;
    int32_t bRestartFrame; // while set, the next mark of the frame's list empties that list first
};
extern const TyreMarkLists& gTyreMarks;
// Where a new mark is written: the frame list's next slot (null when full) or the ring's slot, counted
// in; a pending restart empties the frame's list first.
TyreMark* TakeTyreMarkSlot(int32_t toFrameList, int32_t ringSlot);
// The ring's mark one step fainter, down to clear.
void FadeRingTyreMark(int32_t ringSlot);
void EmptyTyreMarks();
// The next mark of the frame empties the frame's list first, as every draw of the batch leaves it.
void RestartFrameTyreMarks();

struct EffectLine {
    int32_t Start[3], End[3]; // 16.16 world
    int32_t nUnused;
    uint8_t abyColour[4];
};

struct GlowQuad {
    int32_t Corner[4][3]; // (third, right, up) offsets along the camera's axes
    D3DTEXTUREHANDLE hTexture;
    D3DMATERIALHANDLE hMaterial;
    int32_t Centre[3]; // in pNode's coordinates when it is set
    uint32_t nFlags;
    uint8_t byFirst, bySecond;
    SceneNode* pNode;
};

void InitTyreMarkBatch();
void InitGlowBatch();
// Each answers 1 when queued, 0 when refused. A glow call is refused whole when the queued quads
// plus n would pass 32, or n would pass one group.
int32_t QueueGlowQuads(BillboardElement* first, int32_t n, TextureEntry* texture, uint32_t flags);
int32_t QueueEffectDisc(const int32_t* centre, int32_t radius, const uint8_t* rgba);
int32_t QueueEffectLine(const int32_t* start, const int32_t* end, const uint8_t* rgba);

void DrawTyreMarkBatch(int32_t viewIndex);
void DrawEffectLines();
void DrawGlowBatch(SceneNode* camera);
void DrawEffectDiscs();
// The view's batches in their order, in the translucent pass; every batch but the marks is emptied.
void FlushEffectBatches(SceneNode* camera, int32_t viewIndex);

int32_t ResetTyreMarkBatch(); // answers 1
int32_t ResetGlowBatch();     // answers 1

int32_t GetGlowQuadCount();
int32_t GetGlowGroupCount();
int32_t GetEffectLineCount();
int32_t GetEffectDiscCount();
// The glow vertices last drawn, four a quad in queue order.
const D3DLVERTEX* GetGlowVertices();
// The 34 vertices of queued disc i, or null.
const D3DLVERTEX* GetEffectDiscVertices(int32_t disc);
