// KD3D models (.Q3M, inside packs): a texture list, node records with 16.16 matrices and mesh records,
// all little-endian. The converter turns an image into scene nodes, object meshes drawn through their
// node, static meshes baked into world space and lit once, textures and materials; the track model's
// nodes become the visibility grid's cells. An image is checked whole against its size before any of
// it is used, and is changed in place while converting, so each image is converted once.
#pragma once
#include <cstdint>

struct SceneNode;
struct MeshHeader;
struct MeshRecord;
struct TextureEntry;
struct MaterialSlot;

constexpr int32_t kModelVersion = 100;
constexpr uint32_t kModelHeaderSize = 32;
constexpr uint32_t kModelTextureEntrySize = 16; // before the picture
constexpr uint32_t kModelNodeSize = 80;         // before the slots
constexpr uint32_t kModelMeshSize = 48;         // before the vertices
constexpr uint32_t kModelVertexSize = 32;
constexpr uint32_t kModelFaceSize = 24;

constexpr int32_t kModelTextureSlots = 1024;
constexpr int32_t kModelMaterialSlots = 1024;
constexpr int32_t kObjectMeshSlots = 4096;
constexpr uint16_t kEmptyMeshSlot = 0xFFFF;
constexpr uint32_t kNodeStaticBit = 1u << 29;
constexpr int32_t kFaceShadeBit = 0x80;

// Offsets within the records, as the writer lays them out.
namespace kd3d {
constexpr uint32_t kTag = 0, kVersion = 4, kNodeCount = 12, kMeshCount = 14, kTextureCount = 16;
constexpr uint32_t kNodeOffset = 20, kMeshOffset = 24, kTextureOffset = 28;
constexpr uint32_t kNodeRecordSize = 0, kNodeParent = 4, kNodeMatrix = 8, kNodeFlags = 72,
                   kNodeSlotCount = 76, kNodeSlotList = 80;
constexpr uint32_t kMeshName = 0, kMeshRecordSize = 12, kMeshVertexCount = 16, kMeshFaceCount = 18,
                   kMeshVertices = 48;
constexpr uint32_t kVertexU = 12, kVertexV = 16, kVertexNormal = 20;
constexpr uint32_t kFaceIndices = 2, kFaceTexture = 8, kFaceColour = 10, kFaceFlags = 23;
} // namespace kd3d

// The model texture table of the conversion in progress, by texture-list index, and the material
// table that continues with the colour materials.
struct ModelTexture {
    TextureEntry* pTexture;
    MaterialSlot* pMaterial;
};

struct ObjectMeshTable {
    MeshRecord* apMesh[kObjectMeshSlots];
    int32_t nCount;
};

// What the conversion in progress fills, read by its tests after it; no clean-up: each conversion refills it.
struct ModelTables {
    ModelTexture textures[kModelTextureSlots]{};
    MaterialSlot* materials[kModelMaterialSlots]{};
    int32_t materialCount = 0;
    float lightScale = 0; // light slot 0's red, scaled once per conversion
};
// Object meshes live in the heap; ReleaseObjectMeshes frees them and empties this.
struct ModelObjectMeshes {
    ObjectMeshTable table{};
    int32_t cleanupPushed = 0;
};
// The sky model; its clean-up forgets it with the heap.
struct ModelSky {
    SceneNode* node = nullptr;
    int32_t present = 0;
    int32_t cleanupPushed = 0;
};
// The group of far objects; its clean-up forgets it with the heap.
struct ModelFarObjects {
    SceneNode* node = nullptr;
    int32_t made = 0;
};

// The converter's records, each of its own lifetime, read whole by the scene draw and the tests.
struct ModelConverter {
    ModelTables model{};
    ModelObjectMeshes objectMeshes{};
    ModelSky sky{};
    ModelFarObjects farObjects{};
};
extern const ModelConverter& gModelConverter;

SceneNode* SkyModelNode();
SceneNode* FarObjectsGroup();
// A sky or far-objects group of the caller's own (null: none), as the scene draw's tests build them.
void SetSkyModelNode(SceneNode* sky);
void SetFarObjectsGroup(SceneNode* group);

// 1 when the image is a version-100 KD3D model whose every count, offset, size, index and parent
// link fits inside size bytes and inside the converter's tables, and no two records (texture entries,
// nodes, meshes with their vertices and faces) share a byte; track is 1 for a track model.
int32_t CheckModelImage(const uint8_t* image, uint32_t size, int32_t track);

// The first node the conversion made, or null (also for an image that is missing or refused).
SceneNode* ConvertModel(uint8_t* image, uint32_t size, SceneNode* parent, int32_t share);
void ConvertTrackModel(uint8_t* image, uint32_t size);
// The sky node: ConvertModel with no parent, shared when flag is 0.
SceneNode* LoadSkyModel(uint8_t* image, uint32_t size, int32_t flag);
// Converted under the far-objects group; a null image answers a new empty group under it.
SceneNode* AddFarObjectModel(uint8_t* image, uint32_t size);

MeshRecord* FindObjectMesh(const char* name);
TextureEntry* FindTextureByName(const char* name, int32_t privateOnly);
// list is a checked texture list of count entries.
void LoadModelTextures(const uint8_t* list, int32_t privateOnly, int32_t count);
// Nothing is allocated when the table is full or memory runs out; the header's slot stays null.
void AllocObjectMesh(MeshHeader* header, int32_t slot, uint32_t vertexCount, uint32_t indexCount);
int32_t ReleaseObjectMeshes();
