// The front end's graphics machine: a 640x480 8-bit display in a colour scheme's palette on the
// DirectDraw stand-in, the sample disc's front-end pack (or a broken one) in the CD folder, and the
// front end's graphics modules put back after each case. Frames are pinned by checksum and written
// as PNGs to the build folder's shots/ for looking at.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/input/forcefeedback.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/fepack.h"
#include "game/frontend/frontend.h"
#include "game/frontend/frontendbegin.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/pixels.h"
#include "game/frontend/startup.h"
#include "platform/ddraw/png.h"
#include "platform/testing.h"
#include "tests/game/fixtures/surface_fixture.h"
#include "tools/makedisc/disc.h"
#include "tools/makedisc/frontendwriter.h"

class FrontEndMachine : public DisplayMachine {
protected:
    void SetUp() override {
        DisplayMachine::SetUp();
        InitMemoryHeap(4 << 20);
        ResetAll();
        PlatformDisplayMachine m = Machine(1);
        StandardModes(m.aDrivers[0], 8);
        PlatformDDrawConfigure(m);
        UsePalette(0);
        ASSERT_EQ(OpenDisplay(palette, 2, nullptr, DISPLAY_2D_ONLY, 0, 60, 0), 1);
        ASSERT_EQ(gpDisplayState->nWidth, 640);
        ASSERT_EQ(gpDisplayState->nBitsPerPixel, 8);
    }
    void TearDown() override {
        ResetAll();
        // What the front end's start made (its renderer and scene) goes while the stand-ins still stand.
        UnwindAllCleanups();
        DisplayMachine::TearDown();
    }
    // The sample disc in the case's folder as the front end's hard drive and CD (without its films),
    // the stand-ins' run state fresh, and the heap a front end starts in.
    void UseSampleDisc() {
        PlatformTestResetRun();
        PlatformTestClockSetVirtual(1, 0);
        PlatformTestResetWindows();
        PlatformTestResetJoysticks();
        disc = root + "/sample";
        ASSERT_EQ(MakeDisc(disc), 1);
        std::filesystem::remove_all(disc + "/cd/video");
        SetHardDrivePath((disc + "/install/").c_str());
        SetCdPath((disc + "/cd").c_str());
        InitMemoryHeap(8 << 20);
    }
    static void ResetAll() { ForgetFrontEndHeap(); }
    // Ends a front end that InitFrontend started, with what its start changed: the front end's
    // modules, force feedback, and the stand-ins' joysticks and windows.
    static void ReleaseStartedFrontEnd() {
        ReleaseFrontend();
        ReleaseForceFeedback();
        BeginFrontEnd();
        PlatformTestResetJoysticks();
        PlatformTestResetWindows();
    }
    void UsePalette(int scheme) {
        const auto colours = SampleSchemePalette(scheme);
        for (int i = 0; i < 256; ++i)
            palette[i] =
                PALETTEENTRY{colours[size_t(i)].red, colours[size_t(i)].green, colours[size_t(i)].blue, 0};
    }

    // The sample pack's items, made once per process.
    static const std::vector<BfpItem>& SampleItems() {
        static const std::vector<BfpItem> items = FrontEndPackItems();
        return items;
    }
    void PutPack(const std::vector<BfpItem>& items) { Put("cd/DATA/FRONTEND.BFP", BuildBfpPack(items)); }
    // Opens the pack and reads what the front-end start reads of it: the layout, items 1-24, the
    // fonts and cursor skipped, then the scheme's five items.
    void LoadPack(int scheme, const std::vector<BfpItem>* items = nullptr) {
        PutPack(items ? *items : SampleItems());
        ASSERT_EQ(InitFrontEndLayout(), 1);
        OpenFrontEndPack();
        ASSERT_EQ(LoadFrontEndImages(), 1);
        SkipFrontEndItems(5);
        ASSERT_EQ(LoadSchemeImages(scheme), 1);
        CloseFrontEndPack();
    }

    static SurfaceRecord* Back() { return &gpDisplayState->Back; }
    static uint8_t Pixel(SurfaceRecord* r, int x, int y) {
        return uint8_t(PlatformSurfacePixel(r->pSurface, x, y));
    }
    static void Fill(SurfaceRecord* r, uint8_t v) {
        LockedPixels p;
        ASSERT_EQ(LockPixels(r, &p), 1);
        for (int y = 0; y < p.nHeight; ++y)
            for (int x = 0; x < p.nWidth; ++x) PixelRow(p, y)[x] = v;
        UnlockPixels(r, p);
    }
    // FNV-1a of the surface's pixels, row by row.
    static uint32_t Checksum(SurfaceRecord* r) {
        uint32_t h = 2166136261u;
        for (int y = 0; y < r->Rect.height; y++)
            for (int x = 0; x < r->Rect.width; x++) h = (h ^ Pixel(r, x, y)) * 16777619u;
        return h;
    }
    // Surfaces laid out in a sheet of columns (at half size when scale is 2), through the display's
    // palette.
    static void Sheet(const std::string& name, const std::vector<std::vector<uint8_t>>& frames, int width,
                      int height, int columns, int scale = 2) {
        const int tw = width / scale, th = height / scale;
        const int rowsOfTiles = int(frames.size() + size_t(columns) - 1) / columns;
        const int sw = columns * (tw + 4), sh = rowsOfTiles * (th + 4);
        std::vector<uint8_t> rgb(size_t(sw) * size_t(sh) * 3, 0);
        for (size_t f = 0; f < frames.size(); ++f) {
            const int ox = int(f % size_t(columns)) * (tw + 4), oy = int(f / size_t(columns)) * (th + 4);
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x) {
                    const PALETTEENTRY& c =
                        gpDisplayState->aPalette[frames[f][size_t(y * scale * width + x * scale)]];
                    uint8_t* p = &rgb[(size_t(oy + y) * size_t(sw) + size_t(ox + x)) * 3];
                    p[0] = c.peRed;
                    p[1] = c.peGreen;
                    p[2] = c.peBlue;
                }
        }
        const std::string folder = std::string(BREVANOX_BUILD_DIR) + "/shots";
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name + ".png";
        EXPECT_EQ(WritePngFile(path.c_str(), rgb.data(), sw, sh), 1) << path;
    }
    static std::vector<uint8_t> Grab(SurfaceRecord* r) {
        std::vector<uint8_t> out;
        for (int y = 0; y < r->Rect.height; y++)
            for (int x = 0; x < r->Rect.width; x++) out.push_back(Pixel(r, x, y));
        return out;
    }

    PALETTEENTRY palette[256];
    std::string disc; // set by UseSampleDisc
};

// The front end ready to draw its pages in a scheme: the sample pack's images and four fonts, the
// scheme's palette and images, the roll's frames, and text masks blended through the blend table.
class FrontEndDrawing : public FrontEndMachine {
protected:
    void TearDown() override {
        SetFontMaskBlend(nullptr, nullptr);
        FrontEndMachine::TearDown();
    }
    void LoadForDrawing(int scheme) {
        UsePalette(scheme);
        SetDisplayPalette(palette);
        std::copy(palette, palette + 256, gpDisplayState->aPalette);
        PutPack(SampleItems());
        ASSERT_EQ(InitFrontEndLayout(), 1);
        OpenFrontEndPack();
        ASSERT_EQ(LoadFrontEndImages(), 1);
        CreateBlitFontBank(4);
        for (Font*& font : fonts) {
            uint32_t size = 0;
            const void* item = NextFrontEndItem(&size);
            font = AddBlitFont(item, size);
            ASSERT_NE(font, nullptr);
        }
        SkipFrontEndItems(1); // the text cursor
        ASSERT_EQ(LoadSchemeImages(scheme), 1);
        CloseFrontEndPack();
        SetFontMaskBlend(DrawMaskBlended, &gBlendTable);
        ASSERT_EQ(BuildRollFrames(), 1);
    }

    Font* fonts[4] = {};
};
