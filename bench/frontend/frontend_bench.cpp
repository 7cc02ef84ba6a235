// The front end's drawing: one roll step (a full-screen copy and three strip warps) runs every frame
// of a page change, and every menu redraw smooths its icons and glyphs through the blend table.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/pageroll.h"
#include "platform/ddraw.h"

namespace {

// An 8-bit surface in plain memory, enough for the front end's locks.
class MemorySurface : public IDirectDrawSurface {
public:
    MemorySurface(int width, int height) : w(width), h(height), pixels(size_t(width) * size_t(height)) {
        record.pSurface = this;
        record.Rect = Rect16{0, 0, int16_t(width), int16_t(height)};
        record.byBitsPerPixel = 8;
        record.byMemory = 2;
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 % 251);
    }
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT AddAttachedSurface(IDirectDrawSurface*) override { return E_NOTIMPL; }
    HRESULT Blt(LPRECT, IDirectDrawSurface*, LPRECT, DWORD, LPDDBLTFX) override { return E_NOTIMPL; }
    HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface*, LPRECT, DWORD) override { return E_NOTIMPL; }
    HRESULT DeleteAttachedSurface(DWORD, IDirectDrawSurface*) override { return E_NOTIMPL; }
    HRESULT Flip(IDirectDrawSurface*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetAttachedSurface(LPDDSCAPS, IDirectDrawSurface**) override { return E_NOTIMPL; }
    HRESULT GetCaps(LPDDSCAPS) override { return E_NOTIMPL; }
    HRESULT GetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT GetPalette(IDirectDrawPalette**) override { return E_NOTIMPL; }
    HRESULT GetPixelFormat(LPDDPIXELFORMAT) override { return E_NOTIMPL; }
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC) override { return E_NOTIMPL; }
    HRESULT IsLost() override { return DD_OK; }
    HRESULT Lock(LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE) override {
        desc->dwWidth = DWORD(w);
        desc->dwHeight = DWORD(h);
        desc->lPitch = LONG(w);
        desc->ddpfPixelFormat.dwRGBBitCount = 8;
        desc->lpSurface = pixels.data();
        return DD_OK;
    }
    HRESULT Restore() override { return DD_OK; }
    HRESULT SetColorKey(DWORD, LPDDCOLORKEY) override { return DD_OK; }
    HRESULT SetPalette(IDirectDrawPalette*) override { return E_NOTIMPL; }
    HRESULT Unlock(LPVOID) override { return DD_OK; }

    int w, h;
    std::vector<uint8_t> pixels;
    SurfaceRecord record{};
};

void BM_RollStep(benchmark::State& state) {
    std::vector<MemorySurface> frames;
    frames.reserve(kRollFrameCount);
    FrontEndImages* images = GetFrontEndImages();
    for (int k = 0; k < kRollFrameCount; ++k) {
        frames.emplace_back(640, 480);
        images->apRollFrame[k] = &frames.back().record;
    }
    MemorySurface outgoing(574, 448), incoming(574, 448), screen(640, 480);
    images->pOutgoingPage = &outgoing.record;
    images->pIncomingPage = &incoming.record;
    SetTransitionDirection(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(StepScreenTransition(&screen.record));
        benchmark::ClobberMemory();
    }
    ResetFrontEndImages();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RollStep);

void BM_BlendedIcon(benchmark::State& state) {
    MemorySurface bank(267, 456), screen(640, 480);
    std::vector<uint8_t> table(kBlendTableBytes);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i >> 9);
    for (size_t i = 0; i < bank.pixels.size(); i += 5) bank.pixels[i] = 0; // transparent holes
    const Rect16 from = {1, 58, 88, 56}, to = {200, 100, 88, 56};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawPictureBlended(&bank.record, &from, &screen.record, &to, table.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 88 * 56);
}
BENCHMARK(BM_BlendedIcon);

} // namespace
