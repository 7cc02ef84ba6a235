// Car texture strips: each car of a make shares its meshes with the make's first car, yet shows its
// own race number and its driver's name strip. The few meshes that carry them (nodes 15, 16, 9 and
// 21) get their own copies, their material groups are repointed to the number and strip textures,
// and the 128x16 name strips the car loader draws are copied into shared strip textures: ListA and
// ListB from the car models, List2 to List8 made here from the strip picture of DATA\LOWIMAGE.BFP.
// The strip of make m lies in rows 16m to 16m + 15 of every strip texture.
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

struct SceneNode;
struct MeshHeader;
struct TextureEntry;

constexpr int32_t kCarStripMakes = 9;
constexpr int32_t kCarStripCounts = 9; // ListA, ListB, List2 ... List8
constexpr int32_t kStripWidth = 128;
constexpr int32_t kStripHeight = 16;
constexpr int32_t kStripCodeOne = 999;       // one strip
constexpr int32_t kStripCodeRestart = 666;   // one strip, the make's count restarted
constexpr int32_t kStripCodeRestart2 = 9966; // as 666

// SwapCarTextureSet flags.
constexpr int32_t STRIPS_SECOND_NODE15 = 1;
constexpr int32_t STRIPS_SECOND_OWN = 2;

extern const int8_t (&gCarStripCount)[kCarStripMakes];
extern const SceneNode* const (&gCarStripModels)[kCarStripCounts][kCarStripMakes];

void SwapCarTextureSet(SceneNode* first, SceneNode* second, int32_t a, int32_t b, int32_t flags);
void CopyCarStrips(SurfaceRecord** surfaces, uint32_t count, const uint32_t* slots);
void ClearCarStripState();
// One strip per make given (makes 0-8); a make whose count has reached nine takes no more.
void BuildCarStripTextures(SurfaceRecord** surfaces, uint32_t count, const int32_t* makes, SceneNode* car);
void UnshareMeshes(MeshHeader* source, MeshHeader* target);
void RepointMeshTexture(MeshHeader* header, uint32_t oldTexture, uint32_t newTexture, uint32_t newMaterial);
// Rows of the source from its first byte into the destination from rect's top row, a destination
// pitch a row, as far as both surfaces reach.
void CopyStripRows(SurfaceRecord* source, SurfaceRecord* destination, const Rect16* rect);
void UnshareCarStripMeshes(SceneNode* car, SceneNode* other);
void PickCarStripTexture(SceneNode* car, int8_t which);

// The last live entry of the texture table named name, in any letter case, or null.
TextureEntry* FindCarTexture(const char* name);
// The mesh header of the first node with this id at or below the car's root, or null.
MeshHeader* FindCarPart(SceneNode* car, int32_t id);
