// Name strips and race numbers of cars sharing meshes: strips copied into the rows of their make in
// ListA, ListB and the List<n> textures made from the sample disc's strip picture, the cars' parts
// unshared and repointed, the restart code, the refused tenth car of a make and the swap of numbers.
#include "game/engine/display/carstrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "game/engine/display/surfaces.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/meshpools.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "tests/game/fixtures/scene_fixture.h"
#include "tools/makedisc/lowimagewriter.h"

namespace {

// The node numbers of the parts given to a test car. Building strips gives a car its own mesh at
// 15, 16 and 21, while 9 stays shared.
constexpr int32_t kParts[4] = {15, 16, 9, 21};

class CarStrips : public SceneMachine {
protected:
    void SetUp() override {
        SceneMachine::SetUp();
        OpenScene(1);
        // The strip picture pack must be on the disc before a List<n> texture is needed, as those
        // are made from it.
        ASSERT_EQ(WriteBfpPack(TempDisc::root, "cd/DATA/LOWIMAGE.BFP", SampleLowImageItems()), 1);
        // At 128 rows the texture holds eight bands of 16, one strip each.
        listA = Named(Picture(128), 13, "ListA");
        listB = Named(Picture(128), 13, "ListB");
        num10 = Named(Picture(8), 1, "num10");
        num20 = Named(Picture(8), 1, "num20");
        // The counts and models per make are global, so each test starts by clearing them.
        ClearCarStripState();
    }

    static std::vector<uint8_t> Picture(int side) {
        return EncodeBmp(MakeBmpPicture(side, side, 8, {0x000000, 0x808080}, [](int, int) { return 0u; }));
    }
    TextureEntry* Named(const std::vector<uint8_t>& bmp, int32_t flags, const char* name) {
        TextureEntry* t = LoadTexture(bmp.data(), uint32_t(bmp.size()), flags);
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        // A fixed field of its own width, not always closed by a zero.
        std::memset(t->szName, 0, sizeof t->szName);
        std::memcpy(t->szName, name, std::min(std::strlen(name), sizeof t->szName));
        return t;
    }

    // A car: a root with the four parts, each one mesh whose groups show num10, num20, ListA, ListB
    // and nothing. With model set, the parts share that car's mesh records.
    SceneNode* Car(SceneNode* model = nullptr) {
        SceneNode* car = CreateNode(root);
        car->nId = 1;
        for (int32_t id : kParts) {
            // The node keeps a pointer to this header, so it must not move when later cars add
            // more. A deque leaves existing elements in place on emplace_back, where a vector
            // could relocate them.
            MeshHeader& h = headers.emplace_back();
            h = MeshHeader{};
            h.byCount = 1;
            if (model) {
                // Points at the model's own record and copies nothing, so a change made through
                // one car shows on the other until the code under test unshares them.
                h.apMesh[0] = FindCarPart(model, id)->apMesh[0];
            } else {
                AllocObjectMesh(&h, 0, 4, 6);
                MeshObjectLayout& o = h.apMesh[0]->Object;
                const uint32_t textures[5] = {num10->hTexture, num20->hTexture, listA->hTexture,
                                              listB->hTexture, 0};
                // The fifth group has handle 0, which shows that untextured groups are left alone.
                for (int g = 0; g < 5; g++) o.aGroup[g].hTexture = textures[g];
                o.nGroups = 5;
            }
            SceneNode* part = CreateNode(car);
            part->nId = id;
            SetNodeContent(part, NODE_MESH, &h);
        }
        return car;
    }
    // The texture handles of a part's groups in group order, to compare with a list such as num10,
    // num20, ListA, ListA, 0.
    static std::vector<uint32_t> Shown(SceneNode* car, int32_t id) {
        std::vector<uint32_t> out;
        const MeshObjectLayout& o = FindCarPart(car, id)->apMesh[0]->Object;
        for (uint32_t g = 0; g < o.nGroups; g++) out.push_back(o.aGroup[g].hTexture);
        return out;
    }
    // Compares the record pointers, not their contents: two equal copies do not count as shared.
    static bool Shares(SceneNode* a, SceneNode* b, int32_t id) {
        return FindCarPart(a, id)->apMesh[0] == FindCarPart(b, id)->apMesh[0];
    }

    // A 128x16 strip in the strip textures' format, every byte value.
    SurfaceRecord* Strip(uint8_t value) {
        SurfaceRecord* s = CreateSurfaceRecord(128, 16, 0, SURFACE_TEXTURE);
        EXPECT_NE(s, nullptr);
        Fill(s, value);
        return s;
    }
    static void Fill(SurfaceRecord* s, uint8_t value) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(s->pSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        // The pitch can exceed the visible width, so whole rows including any padding are filled.
        // Bands compares the padding as well.
        std::memset(d.lpSurface, value, size_t(d.lPitch) * d.dwHeight);
        s->pSurface->Unlock(nullptr);
    }
    // The byte values of each 16-row band of a texture's source surface (0xFFFF when mixed).
    static std::vector<int> Bands(TextureEntry* t) { return Bands(t->pSourceSurface); }
    static std::vector<int> Bands(SurfaceRecord* s) {
        std::vector<int> out;
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        EXPECT_EQ(s->pSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        const auto* p = static_cast<const uint8_t*>(d.lpSurface);
        for (uint32_t band = 0; band < d.dwHeight / 16; band++) {
            int value = p[size_t(band) * 16 * size_t(d.lPitch)];
            // Every byte is held against the band's first. On a mismatch value becomes 0xFFFF,
            // which no byte can equal, so the mixed mark stays to the end of the band.
            for (size_t i = 0; i < 16 * size_t(d.lPitch); i++)
                if (p[size_t(band) * 16 * size_t(d.lPitch) + i] != value) value = 0xFFFF;
            out.push_back(value);
        }
        s->pSurface->Unlock(nullptr);
        return out;
    }
    static void ClearTexture(TextureEntry* t) { Fill(t->pSourceSurface, 0); }
    // Passes one strip and one make as arrays of length 1. The count argument can also carry a
    // restart code, which is how the restart test uses it.
    void Give(SceneNode* car, int32_t make, uint8_t value, uint32_t count = 1) {
        SurfaceRecord* s = Strip(value);
        BuildCarStripTextures(&s, count, &make, car);
    }

    std::deque<MeshHeader> headers;
    TextureEntry *listA = nullptr, *listB = nullptr, *num10 = nullptr, *num20 = nullptr;
};

// Eight bands of zero with one set to value; a band of -1 leaves them all zero.
std::vector<int> BandsWith(int band, int value) {
    std::vector<int> v(8, 0);
    if (band >= 0) v[size_t(band)] = value;
    return v;
}

TEST_F(CarStrips, TwoCarsOfAMakeUseListAThenListB) {
    ClearTexture(listA);
    ClearTexture(listB);
    SceneNode* first = Car();
    SceneNode* second = Car(first);
    // Make 3 owns band 3, rows 48 to 63, so only that band of ListA may change.
    Give(first, 3, 0x31);
    EXPECT_EQ(Bands(listA), BandsWith(3, 0x31));
    EXPECT_EQ(Bands(listB), BandsWith(-1, 0));
    // The first car shows ListA where it showed ListB.
    const uint32_t a = listA->hTexture, b = listB->hTexture, n10 = num10->hTexture, n20 = num20->hTexture;
    EXPECT_EQ(Shown(first, 15), (std::vector<uint32_t>{n10, n20, a, a, 0}));
    // The second car of the make writes the same rows in ListB and leaves the first car's strip in
    // ListA as it was.
    Give(second, 3, 0x32);
    EXPECT_EQ(Bands(listA), BandsWith(3, 0x31));
    EXPECT_EQ(Bands(listB), BandsWith(3, 0x32));
    // Both were loaded into the textures the device draws from.
    EXPECT_EQ(Bands(listA->pTextureSurface), BandsWith(3, 0x31));
    EXPECT_EQ(Bands(listB->pTextureSurface), BandsWith(3, 0x32));
    // The second car began with the first car's records. Separate records are what let one show
    // ListA and the other ListB.
    for (int32_t id : {15, 16, 21}) {
        EXPECT_FALSE(Shares(first, second, id)) << id;
        EXPECT_EQ(Shown(second, id), (std::vector<uint32_t>{n10, n20, b, b, 0})) << id;
        EXPECT_EQ(Shown(first, id), (std::vector<uint32_t>{n10, n20, a, a, 0})) << id;
    }
    EXPECT_TRUE(Shares(first, second, 9));
    // The first index is the car's place within its make, the second is the make.
    EXPECT_EQ(gCarStripModels[0][3], first);
    EXPECT_EQ(gCarStripModels[1][3], second);
}

TEST_F(CarStrips, TheSecondCarOfMakeTwoGetsList2NeverListB) {
    ClearTexture(listB);
    SceneNode* first = Car();
    SceneNode* second = Car(first);
    SceneNode* third = Car(first);
    Give(first, 2, 0x21);
    // List2 does not exist until a second car of make 2 needs it. The later lookup in lower case
    // also shows that case is ignored.
    EXPECT_EQ(FindCarTexture("List2"), nullptr);
    Give(second, 2, 0x22);
    TextureEntry* list2 = FindCarTexture("list2");
    ASSERT_NE(list2, nullptr);
    EXPECT_EQ(Bands(listB), BandsWith(-1, 0));
    EXPECT_EQ(Bands(list2)[2], 0x22);
    EXPECT_EQ(Shown(second, 16)[2], list2->hTexture);
    EXPECT_EQ(Shown(second, 16)[3], list2->hTexture);
    EXPECT_FALSE(Shares(first, second, 21));
    // A third car of make 0 reuses List2 at its own rows.
    SceneNode* other = Car();
    Give(other, 0, 0x01);
    Give(third, 0, 0x02);
    // Taken once List2 exists: an unchanged count proves the texture was reused and not made
    // again. Make 0 then writes band 0, while band 2 keeps the 0x22 from make 2.
    const int32_t before = gTextureTable.count;
    SceneNode* fourth = Car(other);
    Give(fourth, 0, 0x03);
    EXPECT_EQ(gTextureTable.count, before);
    EXPECT_EQ(Bands(list2)[0], 0x03);
    EXPECT_EQ(Bands(list2)[2], 0x22);
    EXPECT_EQ(Shown(fourth, 21)[2], list2->hTexture);
}

TEST_F(CarStrips, RestartCodesAndTheRefusedTenthCar) {
    ClearTexture(listA);
    SceneNode* first = Car();
    SceneNode* second = Car(first);
    SceneNode* third = Car(first);
    // This code in place of a count still adds one car, so the next one brings the make to 2.
    Give(first, 4, 0x41, kStripCodeOne);
    Give(second, 4, 0x42);
    EXPECT_EQ(gCarStripCount[4], 2);
    // A restart code makes the given car the first of its make again: the count drops from 2 to 1
    // and its strip replaces the one in ListA. The fill is the low byte of the code, so after the
    // loop band 4 holds that of kStripCodeRestart2.
    for (uint32_t code : {uint32_t(kStripCodeRestart), uint32_t(kStripCodeRestart2)}) {
        Give(third, 4, uint8_t(code & 0xFF), code);
        EXPECT_EQ(gCarStripCount[4], 1) << code;
        EXPECT_EQ(gCarStripModels[0][4], third) << code;
        EXPECT_EQ(Bands(listA)[4], int(code & 0xFF)) << code;
    }
    // Counts run to 8; the car after is given nothing.
    for (int32_t n = 1; n < kCarStripCounts; n++) Give(Car(first), 4, uint8_t(0x50 + n));
    EXPECT_EQ(gCarStripCount[4], 9);
    // The tenth car changes neither the count nor ListA.
    Give(first, 4, 0x77);
    EXPECT_EQ(gCarStripCount[4], 9);
    EXPECT_EQ(Bands(listA)[4], int(kStripCodeRestart2 & 0xFF));
    // Makes outside the table are refused too.
    Give(first, 9, 0x99);
    Give(first, -1, 0x99);
    EXPECT_EQ(Bands(listA)[4], int(kStripCodeRestart2 & 0xFF));
}

TEST_F(CarStrips, CopyCarStripsBySlot) {
    ClearTexture(listA);
    ClearTexture(listB);
    SurfaceRecord* strips[2] = {Strip(0x55), Strip(0x44)};
    // An even slot goes to ListA and an odd one to ListB, at band slot / 2: slot 5 is ListB band 2
    // and slot 4 is ListA band 2.
    const uint32_t slots[2] = {5, 4};
    CopyCarStrips(strips, 2, slots);
    EXPECT_EQ(Bands(listB), BandsWith(2, 0x55));
    EXPECT_EQ(Bands(listA), BandsWith(2, 0x44));
    // A slot below the texture writes nothing.
    const uint32_t far[1] = {40};
    CopyCarStrips(strips, 1, far);
    EXPECT_EQ(Bands(listA), BandsWith(2, 0x44));
}

TEST_F(CarStrips, StripRowsStayInsideBothSurfaces) {
    SurfaceRecord* small = Strip(0);
    SurfaceRecord* source = Strip(0x66);
    // The rectangle starts at row 8 of a 16-row target, so row 7 must keep its 0 while row 8 and
    // the very last byte, at 16 x pitch - 1, take 0x66.
    const Rect16 rect = {0, 8, 128, 16};
    CopyStripRows(source, small, &rect);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(small->pSurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    const auto* p = static_cast<const uint8_t*>(d.lpSurface);
    EXPECT_EQ(p[7 * size_t(d.lPitch)], 0);
    EXPECT_EQ(p[8 * size_t(d.lPitch)], 0x66);
    EXPECT_EQ(p[16 * size_t(d.lPitch) - 1], 0x66);
    small->pSurface->Unlock(nullptr);
}

TEST_F(CarStrips, SwapCarTextureSetGivesThePairTheirNumbersAndStrips) {
    SceneNode* a = Car();
    SceneNode* b = Car(a);
    // The numbers 10 and 20 select the textures num10 and num20. On node 15 the first car ends
    // with its number and ListA in both places of each pair.
    SwapCarTextureSet(a, b, 10, 20, STRIPS_SECOND_OWN);
    const uint32_t la = listA->hTexture, lb = listB->hTexture, n10 = num10->hTexture, n20 = num20->hTexture;
    EXPECT_EQ(Shown(a, 15), (std::vector<uint32_t>{n10, n10, la, la, 0}));
    // What the second car gets depends on the node: 16 takes number and strip, 9 only the number,
    // 21 only the strip, and 15 stays as the model had it.
    EXPECT_EQ(Shown(b, 15), (std::vector<uint32_t>{n10, n20, la, lb, 0}));
    EXPECT_EQ(Shown(b, 16), (std::vector<uint32_t>{n20, n20, lb, lb, 0}));
    EXPECT_EQ(Shown(b, 9), (std::vector<uint32_t>{n20, n20, la, lb, 0}));
    EXPECT_EQ(Shown(b, 21), (std::vector<uint32_t>{n10, n20, lb, lb, 0}));
    // Node 9 is unshared here as well, unlike when strips are built, because its number differs
    // between the cars.
    for (int32_t id : kParts) EXPECT_FALSE(Shares(a, b, id)) << id;
    // Node 21: the first car took the copy, the second kept the model's record.
    EXPECT_EQ(Shown(a, 21), (std::vector<uint32_t>{n10, n20, la, lb, 0}));
}

TEST_F(CarStrips, LookupsTakeTheLastEntryOfAName) {
    // Differs from the first texture's name only in case, so both match and the later entry wins.
    TextureEntry* again = Named(Picture(8), 1, "LISTA");
    EXPECT_EQ(FindCarTexture("ListA"), again);
    ReleaseTexture(again);
    // With the later entry released, the earlier one is found again.
    EXPECT_EQ(FindCarTexture("ListA"), listA);
    // The full name must match; a common beginning is not enough.
    EXPECT_EQ(FindCarTexture("List"), nullptr);
}

} // namespace
