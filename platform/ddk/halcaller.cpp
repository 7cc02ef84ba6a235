#include "platform/ddk/halcaller.h"
#include "platform/ddk/displaydriver.h"

#include <cstring>
#include <memory>

namespace {

const DDHALINFO* gInfo = nullptr;
std::vector<std::unique_ptr<HalSurface>> gSurfaces;

HalSurface* NewSurface() {
    gSurfaces.push_back(std::make_unique<HalSurface>());
    HalSurface* s = gSurfaces.back().get();
    s->gbl = {};
    s->lcl = {};
    s->lcl.lpGbl = &s->gbl;
    return s;
}

} // namespace

void HalCallerStart(const DDHALINFO* info) {
    gInfo = info;
}
void HalCallerStop() {
    gSurfaces.clear();
    gInfo = nullptr;
}

HalSurface* HalCallerCardSurface(DWORD offset, int width, int height, int bitsPerPixel, DWORD caps) {
    HalSurface* s = NewSurface();
    s->gbl.fpVidMem = DWORD(reinterpret_cast<uintptr_t>(DisplayDriverFrameBuffer())) + offset;
    s->gbl.wWidth = WORD(width);
    s->gbl.wHeight = WORD(height);
    s->gbl.lPitch = LONG(width * ((bitsPerPixel + 7) / 8));
    s->gbl.ddpfSurface.dwSize = sizeof(DDPIXELFORMAT);
    s->gbl.ddpfSurface.dwFlags = DDPF_RGB;
    s->gbl.ddpfSurface.dwRGBBitCount = DWORD(bitsPerPixel);
    s->gbl.dwLinearSize = DWORD(s->gbl.lPitch) * DWORD(height);
    s->lcl.ddsCaps.dwCaps = caps;
    return s;
}

HalSurface* HalCallerBuffer(DWORD bytes) {
    HalSurface* s = NewSurface();
    s->memory.assign(bytes ? bytes : 1, 0);
    s->gbl.fpVidMem = DWORD(reinterpret_cast<uintptr_t>(s->memory.data()));
    s->gbl.dwLinearSize = bytes;
    return s;
}

BYTE* HalSurfaceBytes(HalSurface* s) {
    return reinterpret_cast<BYTE*>(uintptr_t(s->gbl.fpVidMem));
}

int CallContextCreate(HalSurface* target, HalSurface* z, DWORD pid, DWORD* handle, HRESULT* ddrval) {
    if (!gInfo || !gInfo->lpD3DHALCallbacks || !gInfo->lpD3DHALCallbacks->ContextCreate) return -1;
    D3DHAL_CONTEXTCREATEDATA data{};
    data.lpDDS = target ? &target->lcl : nullptr;
    data.lpDDSZ = z ? &z->lcl : nullptr;
    data.dwPID = pid;
    int answer = int(gInfo->lpD3DHALCallbacks->ContextCreate(&data));
    *handle = data.dwhContext;
    *ddrval = data.ddrval;
    return answer;
}

int CallContextDestroy(DWORD handle, HRESULT* ddrval) {
    if (!gInfo || !gInfo->lpD3DHALCallbacks || !gInfo->lpD3DHALCallbacks->ContextDestroy) return -1;
    D3DHAL_CONTEXTDESTROYDATA data{};
    data.dwhContext = handle;
    int answer = int(gInfo->lpD3DHALCallbacks->ContextDestroy(&data));
    *ddrval = data.ddrval;
    return answer;
}

int CallContextDestroyAll(DWORD pid, HRESULT* ddrval) {
    if (!gInfo || !gInfo->lpD3DHALCallbacks || !gInfo->lpD3DHALCallbacks->ContextDestroyAll) return -1;
    D3DHAL_CONTEXTDESTROYALLDATA data{};
    data.dwPID = pid;
    int answer = int(gInfo->lpD3DHALCallbacks->ContextDestroyAll(&data));
    *ddrval = data.ddrval;
    return answer;
}

int CallRenderState(DWORD handle, HalSurface* exeBuf, DWORD offset, DWORD count, HRESULT* ddrval) {
    if (!gInfo || !gInfo->lpD3DHALCallbacks || !gInfo->lpD3DHALCallbacks->RenderState) return -1;
    D3DHAL_RENDERSTATEDATA data{};
    data.dwhContext = handle;
    data.dwOffset = offset;
    data.dwCount = count;
    data.lpExeBuf = exeBuf ? &exeBuf->lcl : nullptr;
    int answer = int(gInfo->lpD3DHALCallbacks->RenderState(&data));
    *ddrval = data.ddrval;
    return answer;
}

int CallRenderPrimitive(D3DHAL_RENDERPRIMITIVEDATA& data) {
    if (!gInfo || !gInfo->lpD3DHALCallbacks || !gInfo->lpD3DHALCallbacks->RenderPrimitive) return -1;
    return int(gInfo->lpD3DHALCallbacks->RenderPrimitive(&data));
}

void ExeWriter::Bytes(const void* p, DWORD n) {
    if (at + n > buffer->memory.size()) buffer->memory.resize(at + n);
    memcpy(buffer->memory.data() + at, p, n);
    buffer->gbl.fpVidMem = DWORD(reinterpret_cast<uintptr_t>(buffer->memory.data()));
    buffer->gbl.dwLinearSize = DWORD(buffer->memory.size());
    at += n;
}
void ExeWriter::State(DWORD state, DWORD value) {
    D3DSTATE s{state, value};
    Bytes(&s, sizeof s);
}
void ExeWriter::Triangle(WORD v1, WORD v2, WORD v3, WORD flags) {
    D3DTRIANGLE t{v1, v2, v3, flags};
    Bytes(&t, sizeof t);
}
