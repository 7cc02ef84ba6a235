// The restore caches: the bytes of both files, a rebuild after focus loss that brings back every
// video-memory picture and texture, the cases that rebuild nothing, and the files gone when the
// display is left.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/game/fixtures/surface_fixture.h"

namespace {

// Starts each test with an open display, a device that has both a plain and an alpha texture
// format, and recording switched on. Pictures loaded into video memory are then written to
// bmp_cache.tmp, and colour and alpha pairs to alp_cache.tmp.
class RestoreCaches : public SurfaceMachine {
protected:
    void SetUp() override {
        // The base set-up comes first because it prepares the machine that the display is opened
        // on; the device then needs the open display.
        SurfaceMachine::SetUp();
        Open(Card{});
        Device(PlatformD3DTextureFormat(5, 6, 5, 0), &alpha1555);
        EnableRestoreCache(1);
    }
    // Copies the whole surface row by row, so that two moments can be compared with one vector
    // comparison.
    std::vector<uint32_t> Pixels(SurfaceRecord* r) {
        std::vector<uint32_t> out;
        for (int y = 0; y < r->Rect.height; ++y)
            for (int x = 0; x < r->Rect.width; ++x) out.push_back(Pixel(r, x, y));
        return out;
    }
    bool Exists(const char* name) const { return std::filesystem::exists(Host(name)); }
    // A member rather than a local, so the address passed to Device stays valid for the whole
    // test.
    const DDPIXELFORMAT alpha1555 = PlatformD3DTextureFormat(5, 5, 5, 1);
};

const std::vector<uint32_t> kColours = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
// Makes an 8-bit picture whose colour index is (x + seed * y) % 6, so different seeds slant the
// pattern differently and pictures can be told apart. With seed 3, pixel (1, 1) has index 4, blue.
std::vector<uint8_t> Picture(int w, int h, int seed) {
    return EncodeBmp(
        MakeBmpPicture(w, h, 8, kColours, [seed](int x, int y) { return uint32_t(x + seed * y) % 6; }));
}

std::vector<uint8_t> Concat(std::initializer_list<const std::vector<uint8_t>*> parts) {
    std::vector<uint8_t> out;
    for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

// The cache files are the source pictures' bytes laid end to end, without anything between them. A
// colour and alpha pair counts as one row although it adds two pictures to its file, colour first.
TEST_F(RestoreCaches, FilesHoldTheWholePicturesInLoadingOrder) {
    std::vector<uint8_t> picture = Picture(32, 8, 1), system = Picture(16, 4, 2),
                         texture = Picture(64, 64, 3);
    BmpAlphaPair pair = EncodeBmpAlphaPair(64, 64, std::vector<uint32_t>(64 * 64, 0x123456),
                                           std::vector<uint8_t>(64 * 64, 0xC0));
    ASSERT_NE(LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO), nullptr);
    ASSERT_NE(LoadSurfaceFromBmp(nullptr, system.data(), Bytes(system), BMP_CREATE_SYSTEM),
              nullptr); // not kept
    // A picture handed over in a larger buffer is cached with its own size only.
    std::vector<uint8_t> padded = texture;
    // The 100 extra bytes must not reach the file: the size to store comes from the picture, not
    // from the length handed over.
    padded.resize(padded.size() + 100, 0xAA);
    ASSERT_NE(LoadTexture(padded.data(), Bytes(padded), TEXTURE_CREATE), nullptr);
    ASSERT_NE(LoadAlphaTexture(pair.colour.data(), Bytes(pair.colour), pair.alpha.data(), Bytes(pair.alpha),
                               64, 64),
              nullptr);
    EXPECT_EQ(GetSurfaceCacheRowCount(), 2);
    EXPECT_EQ(GetAlphaCacheRowCount(), 1);
    EXPECT_EQ(Get("bmp_cache.tmp"), Concat({&picture, &texture}));
    EXPECT_EQ(Get("alp_cache.tmp"), Concat({&pair.colour, &pair.alpha}));
}

// Loads four kinds of video-memory content, wipes them through a focus loss and expects the
// rebuild to return identical pixels under the same texture handles.
TEST_F(RestoreCaches, FocusLossAndRestoreGiveBackTheSamePixels) {
    // The texture 30 wide is made 32 wide from the file's row padding, and must come back so.
    std::vector<uint8_t> picture = Picture(32, 8, 1), texture = Picture(30, 64, 3),
                         halved = Picture(64, 32, 4);
    std::vector<uint32_t> rgb(64 * 64);
    std::vector<uint8_t> alpha(64 * 64);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Multiplying by a large odd number scatters the colours, and the alpha steps by 37 modulo
        // 256, so misplaced or swapped pixels would not go unnoticed.
        rgb[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
        alpha[i] = uint8_t(i * 37);
    }
    BmpAlphaPair pair = EncodeBmpAlphaPair(64, 64, rgb, alpha);
    SurfaceRecord* shown = LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO);
    TextureEntry* plain = LoadTexture(texture.data(), Bytes(texture), TEXTURE_CREATE);
    // Switched on only after the first texture is loaded, and not switched off again before the
    // rebuild. The first texture must therefore come back at full size although halving is on by
    // then, and the 64-wide one at 32.
    SetTextureHalving(1);
    TextureEntry* half = LoadTexture(halved.data(), Bytes(halved), TEXTURE_CREATE);
    TextureEntry* blended = LoadAlphaTexture(pair.colour.data(), Bytes(pair.colour), pair.alpha.data(),
                                             Bytes(pair.alpha), 64, 64);
    ASSERT_TRUE(shown && plain && half && blended);
    ASSERT_EQ(half->pTextureSurface->Rect.width, 32);
    // The handles are noted before the loss so that the rebuild can be shown to refill the
    // existing textures and not to replace them.
    const D3DTEXTUREHANDLE handles[3] = {plain->hTexture, half->hTexture, blended->hTexture};
    SurfaceRecord* all[4] = {shown, plain->pTextureSurface, half->pTextureSurface, blended->pTextureSurface};
    std::vector<uint32_t> before[4];
    for (int i = 0; i < 4; ++i) before[i] = Pixels(all[i]);

    PlatformDDrawLoseFocus();
    // This makes the lost surfaces usable again but does not bring back their contents, so it has
    // to come before RestoreAllTextures, which fills them.
    RestoreLostSurfaces();
    // Without this check the comparison after the rebuild could pass simply because nothing had
    // been lost.
    for (int i = 0; i < 4; ++i) ASSERT_NE(Pixels(all[i]), before[i]) << i; // the contents are gone
    EXPECT_EQ(RestoreAllTextures(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Pixels(all[i]), before[i]) << i;
    EXPECT_EQ(plain->hTexture, handles[0]);
    EXPECT_EQ(half->hTexture, handles[1]);
    EXPECT_EQ(blended->hTexture, handles[2]);
    // Recording goes on after the rebuild, behind what was read.
    EXPECT_EQ(IsRestoreCacheOn(), 1);
    ASSERT_NE(LoadTexture(texture.data(), Bytes(texture), TEXTURE_CREATE), nullptr);
    // The second load of the same texture is appended as a fourth picture. The alpha pair is
    // absent because it goes to the other file.
    EXPECT_EQ(Get("bmp_cache.tmp"), Concat({&picture, &texture, &halved, &texture}));
}

// In this mode the rebuild answers 1 but leaves the surfaces empty.
TEST_F(RestoreCaches, RenderModeTwoRebuildsNothing) {
    RenderMode("2");
    std::vector<uint8_t> texture = Picture(64, 64, 3);
    BmpAlphaPair pair = EncodeBmpAlphaPair(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFF),
                                           std::vector<uint8_t>(64 * 64, 0xFF));
    TextureEntry* plain = LoadTexture(texture.data(), Bytes(texture), TEXTURE_CREATE);
    TextureEntry* blended = LoadAlphaTexture(pair.colour.data(), Bytes(pair.colour), pair.alpha.data(),
                                             Bytes(pair.alpha), 64, 64);
    ASSERT_TRUE(plain && blended);
    EXPECT_EQ(GetAlphaCacheRowCount(), 0); // not recorded in render mode 2
    PlatformDDrawLoseFocus();
    RestoreLostSurfaces();
    EXPECT_EQ(RestoreAllTextures(), 1);
    // Pixel (1, 0) was white, index 1, before the loss; (0, 0) has index 0, black, and could not
    // show the difference. The blended texture was white throughout, so its first pixel will do.
    EXPECT_EQ(Pixel(plain->pTextureSurface, 1, 0), 0u);
    EXPECT_EQ(Pixel(blended->pTextureSurface, 0, 0), 0u);
}

TEST_F(RestoreCaches, NothingIsRecordedWhileSwitchedOff) {
    EnableRestoreCache(0);
    std::vector<uint8_t> picture = Picture(32, 8, 1);
    ASSERT_NE(LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO), nullptr);
    EXPECT_EQ(GetSurfaceCacheRowCount(), 0);
    EXPECT_FALSE(Exists("bmp_cache.tmp"));
    // Without any cache file the rebuild cannot open it.
    EXPECT_EQ(RestoreAllTextures(), 0);
}

// The rebuild answers 0 when there is no file, yet the next picture is still recorded as the first
// row of a new file.
TEST_F(RestoreCaches, AFailedRebuildLeavesTheRecordingOn) {
    // Nothing recorded yet: there is no file to read back.
    EXPECT_EQ(RestoreAllTextures(), 0);
    EXPECT_EQ(IsRestoreCacheOn(), 1);
    std::vector<uint8_t> picture = Picture(32, 8, 1);
    ASSERT_NE(LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO), nullptr);
    EXPECT_EQ(GetSurfaceCacheRowCount(), 1);
    EXPECT_EQ(Get("bmp_cache.tmp"), picture);
}

// Loads past the limit still succeed and give a surface; they are only left out of the index and
// of the file. The 4 x 1 picture keeps so many surfaces small.
TEST_F(RestoreCaches, TheSurfaceIndexStopsAtItsLimit) {
    std::vector<uint8_t> picture = Picture(4, 1, 1);
    for (int i = 0; i < kSurfaceCacheRows + 5; ++i) {
        SurfaceRecord* r = LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO);
        ASSERT_NE(r, nullptr) << i;
    }
    EXPECT_EQ(GetSurfaceCacheRowCount(), kSurfaceCacheRows);
    // Checks the file as well as the count: the five extra pictures must not have been appended.
    EXPECT_EQ(Get("bmp_cache.tmp").size(), size_t(kSurfaceCacheRows) * picture.size());
}

// A link already stands under the cache's name when the first picture is recorded. Writing through
// it would overwrite elsewhere.txt, so the link must give way to a regular file.
TEST_F(RestoreCaches, AStaleFileOrLinkIsReplacedNotWrittenThrough) {
    Put("elsewhere.txt", {'k', 'e', 'e', 'p'});
    std::filesystem::create_symlink(Host("elsewhere.txt"), Host("bmp_cache.tmp"));
    std::vector<uint8_t> picture = Picture(32, 8, 1);
    ASSERT_NE(LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO), nullptr);
    EXPECT_EQ(Get("elsewhere.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::is_symlink(Host("bmp_cache.tmp")));
    EXPECT_EQ(Get("bmp_cache.tmp"), picture);
}

// Here the name is swapped after recording has begun. Opening the cache by name again would reach
// the four bytes of elsewhere.txt, so the rebuild succeeds only if it gets its data without going
// through the name.
TEST_F(RestoreCaches, ANameSwappedDuringTheGameIsNeitherReadNorWritten) {
    std::vector<uint8_t> picture = Picture(32, 8, 1);
    SurfaceRecord* shown = LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO);
    ASSERT_NE(shown, nullptr);
    // Index (3 + 2) % 6 = 5 is grey, not black, so an emptied surface cannot pass for a restored
    // one.
    uint32_t before = Pixel(shown, 3, 2);
    Put("elsewhere.txt", {'k', 'e', 'e', 'p'});
    std::filesystem::remove(Host("bmp_cache.tmp"));
    std::filesystem::create_symlink(Host("elsewhere.txt"), Host("bmp_cache.tmp"));
    PlatformDDrawLoseFocus();
    RestoreLostSurfaces();
    EXPECT_EQ(RestoreAllTextures(), 1);
    EXPECT_EQ(Pixel(shown, 3, 2), before);
    // Loaded for its side effect: recording one more picture must not write through the link
    // either.
    ASSERT_NE(LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO), nullptr);
    EXPECT_EQ(Get("elsewhere.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// Leaving also switches recording off and empties the surface index and the texture table, so no
// row refers to a deleted file.
TEST_F(RestoreCaches, LeavingTheDisplayDeletesBothFiles) {
    std::vector<uint8_t> picture = Picture(32, 8, 1);
    BmpAlphaPair pair = EncodeBmpAlphaPair(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFF),
                                           std::vector<uint8_t>(64 * 64, 0xFF));
    ASSERT_NE(LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO), nullptr);
    ASSERT_NE(LoadAlphaTexture(pair.colour.data(), Bytes(pair.colour), pair.alpha.data(), Bytes(pair.alpha),
                               64, 64),
              nullptr);
    // Both files must exist first, or their absence afterwards would prove nothing.
    ASSERT_TRUE(Exists("bmp_cache.tmp") && Exists("alp_cache.tmp"));
    LeaveExclusiveMode();
    EXPECT_FALSE(Exists("bmp_cache.tmp"));
    EXPECT_FALSE(Exists("alp_cache.tmp"));
    EXPECT_EQ(IsRestoreCacheOn(), 0);
    EXPECT_EQ(GetSurfaceCacheRowCount(), 0);
    EXPECT_EQ(gTextureTable.count, 0);
}

TEST_F(RestoreCaches, TheFatalPathDeletesThemToo) {
    std::vector<uint8_t> picture = Picture(32, 8, 1);
    ASSERT_NE(LoadSurfaceFromBmp(nullptr, picture.data(), Bytes(picture), BMP_CREATE_VIDEO), nullptr);
    ASSERT_TRUE(Exists("bmp_cache.tmp"));
    // ReportFatal runs in a child process, which shares the disk but not the memory of this one.
    // The file it deletes is therefore gone here too, and can be checked after the exit.
    EXPECT_EXIT(ReportFatal("stop"), testing::ExitedWithCode(1), "stop");
    EXPECT_FALSE(Exists("bmp_cache.tmp"));
}

} // namespace
