// Mesh records and the pools that hold them: the headers of mesh nodes, the static meshes baked into
// world space and the camera records. Each pool is a fixed table, first free slot first; a full
// table answers null.
#pragma once
#include <cstdint>

constexpr int32_t kMeshHeaderSlots = 4096;
constexpr int32_t kStaticMeshSlots = 4096;
constexpr int32_t kCameraSlots = 256;
constexpr int32_t kMeshGroups = 24;
constexpr int32_t kMeshAlternatives = 4;

struct MaterialGroup {
    uint32_t hTexture; // 0 for an untextured group
    uint32_t hMaterial;
    uint8_t abyColour[4]; // red, green, blue, alpha
    int16_t nVerts;       // consecutive vertices the group spans
    int16_t nIndices;     // index values are relative to the group's first vertex
};
static_assert(sizeof(MaterialGroup) == 16);

// The renderer's own vertex.
struct MeshVertex {
    float x, y, z;
    float u, v;
    float afTransformed[4]; // filled by the transform
    float nx, ny, nz;       // object meshes only
    uint32_t dwColour;      // alpha 24-31, red 16-23, green 8-15, blue 0-7
    uint32_t dwTransformFlags;
};
static_assert(sizeof(MeshVertex) == 56);

// A mesh in one of two layouts: the object layout for the meshes of mesh nodes, the static layout
// for meshes baked into world space. Corners are (min x, 0, min z), (max x, 0, min z),
// (max x, 0, max z), (min x, 0, max z).
struct MeshObjectLayout {
    void* pDeviceVerts; // Direct3D vertices (x, y, z, nx, ny, nz, tu, tv), one per vertex
    MeshVertex* pVerts;
    MaterialGroup aGroup[kMeshGroups];
    uint16_t* pIndices; // three per face
    float Corners[4][3];
    uint32_t nVerts;
    uint32_t nIndices;
    uint32_t nGroups;
};

constexpr uint8_t kMeshPlain = 0;
constexpr uint8_t kMeshFence = 1;
constexpr uint8_t kMeshTree = 2;

struct MeshStaticLayout {
    MeshVertex* pVerts; // world coordinates, lit at load time
    MaterialGroup aGroup[kMeshGroups];
    uint16_t* pIndices;
    float Corners[4][3];
    uint32_t nGroups;
    uint32_t nVerts;
    uint32_t nFaces;
    uint8_t byMeshKind; // kMeshPlain, kMeshFence, kMeshTree
};

struct MeshRecord {
    char szName[12]; // not necessarily terminated
    union {
        MeshObjectLayout Object;
        MeshStaticLayout Static;
    };
};

struct MeshHeader {
    MeshRecord* apMesh[kMeshAlternatives]; // levels of detail, damage states
    uint8_t byDrawn;
    uint8_t byCount; // at most 4
    uint8_t bDash;   // the mesh is named "DASH": drawn without the Z-buffer
};

struct StaticMesh {
    int32_t nX, nY, nZ; // 16.16 position of the model node, for filing in a cell
    MeshRecord* pMesh;  // static layout, owned by the entry
    StaticMesh* pCellNext;
    uint8_t nDrawClass;
};

// Its fields belong to the renderer and the race presentation; nothing here reads them.
struct CameraRecord {
    int32_t anData[16];
};

template <typename T, int32_t N> struct Pool {
    T* apEntry[N];
    int32_t nCount;
};

// The pools for the program's life; each release frees its pool entry by entry.
struct MeshPools {
    Pool<MeshHeader, kMeshHeaderSlots> headers{};
    Pool<StaticMesh, kStaticMeshSlots> statics{};
    Pool<CameraRecord, kCameraSlots> cameras{};
};
extern const MeshPools& gMeshPools;

MeshHeader* AllocMeshHeader();
// Ignored when the header is not in the pool.
void FreeMeshHeader(MeshHeader* header);
// The entry and its static MeshRecord together.
StaticMesh* AllocStaticMesh();
// Frees the mesh's vertices and indices, the mesh and the entry; ignored when not in the pool.
void FreeStaticMesh(StaticMesh* entry);
// A zero-filled record in the first free camera slot.
CameraRecord* AllocCameraRecord();
// Empties every slot holding the record; when one did, frees it and counts it out.
void FreeCameraRecord(CameraRecord* record);
// Each pool emptied whole, every entry freed (the scene's release runs them).
void ReleaseCameraRecords();
void ReleaseMeshHeaders();
void ReleaseStaticMeshes();
