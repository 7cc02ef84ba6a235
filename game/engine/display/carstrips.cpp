/*
 * Gives cars that share meshes their own strip and number textures. BuildCarStripTextures takes a
 * car's place among those of its make from sStrips, gives the earlier cars copies of the strip
 * meshes, repoints the car's own material groups and copies the strip's pixels into the texture's
 * source surface. Textures changed that way reach the device only when Reload runs at the end.
 * SwapCarTextureSet does the mesh half for a pair of cars, CopyCarStrips the pixel half alone.
 * Meshes must be unshared before they are repointed, or the change shows on both cars.
 * ClearCarStripState starts the counting again between sets of cars.
 */
#include "game/engine/display/carstrips.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/materials.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"

namespace {

// The models that share each make's strips; ClearCarStripState forgets the counts and keeps the models, which
// the next build overwrites.
struct CarStripState {
    // The place the next car of the make takes, 0 to 9; at 9 the make is full.
    int8_t count[kCarStripMakes]{};
    // Indexed by place, then make, and not owned. An entry counts only while its place is below
    // the make's count.
    SceneNode* models[kCarStripCounts][kCarStripMakes]{};
};
CarStripState sStrips;

} // namespace
// Read-only views bound at compile time, so they can be used during start-up in whatever order
// other files initialise.
constinit const int8_t (&gCarStripCount)[kCarStripMakes] = sStrips.count;
constinit const SceneNode* const (&gCarStripModels)[kCarStripCounts][kCarStripMakes] = sStrips.models;

namespace {

// Node 9 is not among these; only SwapCarTextureSet handles it.
constexpr int32_t kStripParts[3] = {15, 16, 21};

// A snapshot of a texture's handles that owns nothing. A null pEntry means the texture was not
// found, and the helpers below then do nothing.
struct StripTexture {
    TextureEntry* pEntry;
    uint32_t hTexture;
    uint32_t hMaterial;
    // Set by CopyIntoTexture; Reload skips a texture without it.
    int32_t bChanged;
};

uint32_t MaterialOf(const TextureEntry* t) {
    return t && t->pMaterial ? t->pMaterial->hMaterial : 0;
}

StripTexture Describe(TextureEntry* t) {
    return StripTexture{t, t ? t->hTexture : 0u, MaterialOf(t), 0};
}

// The place among the make's cars gives the name: 0 is ListA, 1 is ListB, 2 is List2.
void StripName(char* out, size_t size, int32_t count) {
    if (count == 0)
        std::snprintf(out, size, "ListA");
    else if (count == 1)
        std::snprintf(out, size, "ListB");
    else
        std::snprintf(out, size, "List%d", count);
}

// Repoints old to new in the car's strip parts; nothing when either texture is missing.
void RepointParts(SceneNode* car, const StripTexture& from, const StripTexture& to) {
    // A missing texture has handle 0, which must neither be matched against the groups nor written
    // into them.
    if (!from.pEntry || !to.pEntry) return;
    for (int32_t id : kStripParts)
        RepointMeshTexture(FindCarPart(car, id), from.hTexture, to.hTexture, to.hMaterial);
}

void Repoint(MeshHeader* header, const StripTexture& from, const StripTexture& to) {
    if (!from.pEntry || !to.pEntry) return;
    RepointMeshTexture(header, from.hTexture, to.hTexture, to.hMaterial);
}

// Loads the changed source surface into the texture. QueryInterface adds a reference to the
// source, so it is released after the load.
void Reload(const StripTexture& t) {
    if (!t.bChanged || !t.pEntry || !t.pEntry->pSourceSurface || !t.pEntry->pSourceSurface->pSurface ||
        !t.pEntry->pTexture)
        return;
    IDirect3DTexture* source = nullptr;
    if (t.pEntry->pSourceSurface->pSurface->QueryInterface(IID_IDirect3DTexture,
                                                           reinterpret_cast<void**>(&source)) != DD_OK ||
        !source)
        return;
    t.pEntry->pTexture->Load(source);
    source->Release();
}

// Only the top and height of the rectangle steer CopyStripRows. The mark is set even when no row
// fitted, which costs just a needless reload.
void CopyIntoTexture(SurfaceRecord* strip, StripTexture& t, int32_t top) {
    if (!t.pEntry) return;
    const Rect16 rect = {0, static_cast<int16_t>(top), kStripWidth, kStripHeight};
    CopyStripRows(strip, t.pEntry->pSourceSurface, &rect);
    t.bChanged = 1;
}

// List<n> from the fourth item of the strip pack, named for its count.
TextureEntry* MakeStripTexture(int32_t count) {
    void* buffer = OpenPack("DATA\\LOWIMAGE.BFP", PATH_CD, 1);
    if (!buffer) return nullptr;
    TextureEntry* t = nullptr;
    SkipPackEntry();
    SkipPackEntry();
    SkipPackEntry();
    if (const void* picture = NextPackEntry()) t = LoadTexture(picture, GetPackEntrySize(), 5);
    ClosePack();
    FreeMemory(buffer);
    if (t) {
        char name[16];
        StripName(name, sizeof name, count);
        // The whole field is cleared so that nothing of the loaded name survives. The new name is
        // how BuildCarStripTextures finds the entry afterwards.
        std::memset(t->szName, 0, sizeof t->szName);
        std::memcpy(t->szName, name, std::strlen(name));
    }
    return t;
}

} // namespace

TextureEntry* FindCarTexture(const char* name) {
    if (!name) return nullptr;
    TextureEntry* found = nullptr;
    int32_t live = 0;
    // Empty slots do not count towards live, so the scan crosses gaps and stops once every live
    // entry has been seen. It does not stop at a match, so a later duplicate wins.
    for (int32_t i = 0; i < kMaxTextures && live < gTextureTable.count; i++) {
        TextureEntry* t = TextureEntryAt(i);
        if (!t) continue;
        live++;
        if (strncasecmp(t->szName, name, sizeof t->szName) == 0) found = t;
    }
    return found;
}

MeshHeader* FindCarPart(SceneNode* car, int32_t id) {
    if (!car) return nullptr;
    SceneNode* node = car->nId == id ? car : FindNode(car->pChild, id);
    // The content is a mesh header only for this kind of node, so the cast below depends on the
    // test.
    if (!node || node->nKind != NODE_MESH) return nullptr;
    return static_cast<MeshHeader*>(node->pContent);
}

// Changes the mesh records in place, so every car still sharing one sees the new texture. Groups
// that show another texture are left alone.
void RepointMeshTexture(MeshHeader* header, uint32_t oldTexture, uint32_t newTexture, uint32_t newMaterial) {
    if (!header) return;
    for (int32_t i = 0; i < header->byCount && i < kMeshAlternatives; i++) {
        MeshRecord* mesh = header->apMesh[i];
        if (!mesh) continue;
        MeshObjectLayout& o = mesh->Object;
        for (uint32_t g = 0; g < o.nGroups && g < uint32_t(kMeshGroups); g++) {
            if (o.aGroup[g].hTexture != oldTexture) continue;
            o.aGroup[g].hTexture = newTexture;
            o.aGroup[g].hMaterial = newMaterial;
        }
    }
}

// The target gets the copies and the source keeps the original records. Only alternatives where
// both hold the same record are copied, so a repeated call changes nothing.
void UnshareMeshes(MeshHeader* source, MeshHeader* target) {
    if (!source || !target || source == target) return;
    for (int32_t i = 0; i < source->byCount && i < kMeshAlternatives; i++) {
        MeshRecord* shared = source->apMesh[i];
        if (!shared || target->apMesh[i] != shared) continue;
        const MeshObjectLayout& from = shared->Object;
        AllocObjectMesh(target, i, from.nVerts, from.nIndices);
        MeshRecord* copy = target->apMesh[i];
        // A full table leaves the mesh shared.
        if (!copy || copy == shared) {
            target->apMesh[i] = shared;
            continue;
        }
        MeshObjectLayout& to = copy->Object;
        // The vertex and index data are copied into the new record's own buffers; sharing the
        // pointers would tie the two meshes together again.
        if (from.pDeviceVerts)
            std::memcpy(to.pDeviceVerts, from.pDeviceVerts, sizeof(D3DVERTEX) * from.nVerts);
        if (from.pVerts) std::memcpy(to.pVerts, from.pVerts, sizeof(MeshVertex) * from.nVerts);
        if (from.pIndices) std::memcpy(to.pIndices, from.pIndices, sizeof(uint16_t) * from.nIndices);
        std::memcpy(copy->szName, shared->szName, sizeof copy->szName);
        std::memcpy(to.aGroup, from.aGroup, sizeof to.aGroup);
        std::memcpy(to.Corners, from.Corners, sizeof to.Corners);
        to.nVerts = from.nVerts;
        to.nIndices = from.nIndices;
        to.nGroups = from.nGroups;
    }
}

// The source is read as if its rows were packed at the destination's pitch. With a pitch of 256
// and a top row of 32, r = 3 reads bytes 768 to 1023 and writes row 35.
void CopyStripRows(SurfaceRecord* source, SurfaceRecord* destination, const Rect16* rect) {
    if (!source || !destination || !rect || !source->pSurface || !destination->pSurface || rect->y < 0)
        return;
    DDSURFACEDESC s{}, d{};
    s.dwSize = d.dwSize = sizeof s;
    if (source->pSurface->Lock(nullptr, &s, DDLOCK_WAIT, nullptr) != DD_OK) return;
    if (destination->pSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) {
        source->pSurface->Unlock(nullptr);
        return;
    }
    // A pitch that is not positive counts as 0, so nothing is copied.
    const size_t pitch = d.lPitch > 0 ? size_t(d.lPitch) : 0;
    const size_t sourceBytes = s.lPitch > 0 ? size_t(s.lPitch) * s.dwHeight : 0;
    auto* to = static_cast<uint8_t*>(d.lpSurface);
    const auto* from = static_cast<const uint8_t*>(s.lpSurface);
    for (int32_t r = 0; r < rect->height && to && from; r++) {
        const size_t row = size_t(rect->y) + size_t(r);
        const size_t read = size_t(r) * pitch;
        // Later rows lie further on in both surfaces, so the first that does not fit ends the
        // copy.
        if (row >= d.dwHeight || read + pitch > sourceBytes) break;
        std::memcpy(to + row * pitch, from + read, pitch);
    }
    destination->pSurface->Unlock(nullptr);
    source->pSurface->Unlock(nullptr);
}

// The other car receives the copies; this car keeps the shared records, which the caller may then
// repoint.
void UnshareCarStripMeshes(SceneNode* car, SceneNode* other) {
    for (int32_t id : kStripParts) UnshareMeshes(FindCarPart(car, id), FindCarPart(other, id));
}

// 1 turns ListB into ListA; any other value turns ListA into ListB.
void PickCarStripTexture(SceneNode* car, int8_t which) {
    const StripTexture a = Describe(FindCarTexture("ListA")), b = Describe(FindCarTexture("ListB"));
    if (which == 1)
        RepointParts(car, b, a);
    else
        RepointParts(car, a, b);
}

// The first car's node 15 ends with number a and ListA. With STRIPS_SECOND_OWN the second car's
// nodes 16, 9 and 21 move to set b: its number on 16 and 9, ListB on 16 and 21.
void SwapCarTextureSet(SceneNode* first, SceneNode* second, int32_t a, int32_t b, int32_t flags) {
    char nameA[16], nameB[16];
    std::snprintf(nameA, sizeof nameA, "num%d", a);
    std::snprintf(nameB, sizeof nameB, "num%d", b);
    const StripTexture numA = Describe(FindCarTexture(nameA)), numB = Describe(FindCarTexture(nameB));
    const StripTexture listA = Describe(FindCarTexture("ListA")), listB = Describe(FindCarTexture("ListB"));

    UnshareMeshes(FindCarPart(first, 15), FindCarPart(second, 15));
    Repoint(FindCarPart(first, 15), numB, numA);
    Repoint(FindCarPart(first, 15), listB, listA);
    if (flags & STRIPS_SECOND_NODE15) {
        Repoint(FindCarPart(second, 15), numB, numA);
        Repoint(FindCarPart(second, 15), listB, listA);
    }
    UnshareMeshes(FindCarPart(first, 16), FindCarPart(second, 16));
    if (flags & STRIPS_SECOND_OWN) {
        Repoint(FindCarPart(second, 16), numA, numB);
        Repoint(FindCarPart(second, 16), listA, listB);
    }
    UnshareMeshes(FindCarPart(first, 9), FindCarPart(second, 9));
    if (flags & STRIPS_SECOND_OWN) Repoint(FindCarPart(second, 9), numA, numB);
    if (flags & STRIPS_SECOND_OWN) {
        // The roles are reversed here: the first car takes the copy and the second repoints the
        // record it keeps.
        UnshareMeshes(FindCarPart(second, 21), FindCarPart(first, 21));
        Repoint(FindCarPart(second, 21), listA, listB);
    }
}

// Even slots go to ListA and odd ones to ListB, two slots to a band of rows: slot 5 is ListB from
// row 2 * 16 = 32.
void CopyCarStrips(SurfaceRecord** surfaces, uint32_t count, const uint32_t* slots) {
    if (!surfaces || !slots) return;
    StripTexture a = Describe(FindCarTexture("ListA")), b = Describe(FindCarTexture("ListB"));
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t slot = slots[k];
        // Rows beyond the texture are cut by the copy.
        const int64_t top = int64_t(slot / 2) * kStripHeight;
        // Rect16 holds 16-bit rows. Slot 4096 would start at row 32768, one past the limit, so it
        // is skipped.
        if (top > INT16_MAX) continue;
        CopyIntoTexture(surfaces[k], slot % 2 == 0 ? a : b, int32_t(top));
    }
    // Reloading after the loop loads each texture once at most, however many strips it took.
    Reload(a);
    Reload(b);
}

void ClearCarStripState() {
    std::memset(sStrips.count, 0, sizeof sStrips.count);
}

// count is either a number of strips or one of the kStripCode values, each of which means one
// strip. surfaces and makes run in parallel, and all the strips go to the one car.
void BuildCarStripTextures(SurfaceRecord** surfaces, uint32_t count, const int32_t* makes, SceneNode* car) {
    if (!surfaces || !makes || !car) return;
    bool restart = false;
    if (count == uint32_t(kStripCodeOne)) count = 1;
    if (count == uint32_t(kStripCodeRestart) || count == uint32_t(kStripCodeRestart2)) {
        count = 1;
        restart = true;
    }
    StripTexture strips[kCarStripCounts];
    for (int32_t n = 0; n < kCarStripCounts; n++) {
        char name[16];
        StripName(name, sizeof name, n);
        strips[n] = Describe(FindCarTexture(name));
    }
    for (uint32_t k = 0; k < count; k++) {
        const int32_t m = makes[k];
        if (m < 0 || m >= kCarStripMakes) continue;
        const int32_t top = m * kStripHeight;
        // The second car of make 2 thus takes List2, and models[1][2] is never filled in.
        if (m == 2 && sStrips.count[m] == 1) sStrips.count[m] = 2; // make 2 never uses ListB
        if (restart) sStrips.count[m] = 0;
        const int32_t n = sStrips.count[m];
        // Counts run to 8: a tenth car of a make between two clears gets no strip.
        if (n >= kCarStripCounts) continue;
        if (n == 0) {
            PickCarStripTexture(car, 1);
            CopyIntoTexture(surfaces[k], strips[0], top);
        } else if (n == 1) {
            UnshareCarStripMeshes(car, sStrips.models[0][m]);
            PickCarStripTexture(car, 2);
            CopyIntoTexture(surfaces[k], strips[1], top);
        } else {
            for (int32_t g = 0; g < n; g++) {
                // Place 1 of make 2 holds no car.
                if (g == 1 && m == 2) continue;
                UnshareCarStripMeshes(car, sStrips.models[g][m]);
            }
            // Made on first use and found by name in later calls. If it cannot be made, the copy
            // and the repointing do nothing, yet the car still takes its place.
            if (!strips[n].pEntry) {
                MakeStripTexture(n);
                char name[16];
                StripName(name, sizeof name, n);
                strips[n] = Describe(FindCarTexture(name));
            }
            CopyIntoTexture(surfaces[k], strips[n], top);
            // The car's groups may show any earlier strip, so each is replaced in turn: for n = 3,
            // ListA, ListB and List2 all become List3.
            for (int32_t g = 0; g < n; g++) RepointParts(car, strips[g], strips[n]);
        }
        sStrips.models[n][m] = car;
        sStrips.count[m] = static_cast<int8_t>(n + 1);
    }
    for (const StripTexture& t : strips) Reload(t);
}
