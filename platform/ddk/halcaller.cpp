/*
 * Plays DirectDraw's and Direct3D's side towards the driver: it builds surface records, fills a
 * callback data record, calls the entry found in the registered DDHALINFO tables and hands back
 * the answer and result. HalCallerStart must supply those tables first; a call whose table or
 * entry is absent answers -1, which differs from the driver's handled and not-handled answers.
 * Surfaces belong to a list here and live until HalCallerStop. Creating a surface also places its
 * memory on the card after the displayed surface, and destroying it gives that block back.
 */
#include "platform/ddk/halcaller.h"
#include "platform/ddk/displaydriver.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Borrowed, not copied: the record must outlive the calls, and changes the driver makes to its
// tables are seen at once.
const DDHALINFO* gInfo = nullptr;
// Held by pointer so that a surface keeps its address when the list grows; data records and
// callers refer to it directly.
std::vector<std::unique_ptr<HalSurface>> gSurfaces;
// Card memory in use past the displayed surface: offset and bytes of each block, by offset.
std::vector<std::pair<DWORD, DWORD>> gCardBlocks;

// First fit after the displayed surface, 32-byte aligned; 0 when the card is full.
DWORD PlaceCardBlock(DWORD bytes) {
    // New blocks are appended, so the walk needs them put back in offset order first.
    std::sort(gCardBlocks.begin(), gCardBlocks.end());
    DWORD at = (DisplayDriverPrimaryBytes() + 31) & ~DWORD(31);
    for (const auto& b : gCardBlocks) {
        // The gap before this block is large enough. Otherwise the search moves to the aligned end
        // of the block: with the display ending at 614400 and a 100-byte block there, the next
        // candidate is 614528.
        if (b.first >= at + bytes) break;
        at = std::max(at, (b.first + b.second + 31) & ~DWORD(31));
    }
    // The sum is widened to 64 bits so that a huge size can't wrap round and appear to fit. A
    // request for no bytes also answers 0.
    if (bytes == 0 || uint64_t(at) + bytes > kDisplayCardMemory) return 0;
    gCardBlocks.push_back({at, bytes});
    return at;
}

void FreeCardBlock(DWORD offset) {
    auto it = std::find_if(gCardBlocks.begin(), gCardBlocks.end(),
                           [&](const auto& b) { return b.first == offset; });
    if (it != gCardBlocks.end()) gCardBlocks.erase(it);
}

// The surface's own format counts only when its flag is set; otherwise the current screen format
// decides. Depth formats keep their size in a separate field. Formats under 8 bits count as one
// byte, and 16 bits give 2.
DWORD BytesPerPixel(const HalSurface* s) {
    const DDPIXELFORMAT* pf = (s->lcl.dwFlags & DDRAWISURF_HASPIXELFORMAT) ? &s->gbl.ddpfSurface : nullptr;
    DWORD bits = pf ? (pf->dwFlags & DDPF_ZBUFFER ? pf->dwZBufferBitDepth : pf->dwRGBBitCount)
                    : DisplayDriverShared()->ddpfScreen.dwRGBBitCount;
    return bits < 8 ? 1 : bits / 8;
}

HalSurface* NewSurface() {
    gSurfaces.push_back(std::make_unique<HalSurface>());
    HalSurface* s = gSurfaces.back().get();
    s->gbl = {};
    s->lcl = {};
    // The local record points into the same object, so a HalSurface must not be copied or moved
    // after this.
    s->lcl.lpGbl = &s->gbl;
    return s;
}

} // namespace

void HalCallerStart(const DDHALINFO* info) {
    gInfo = info;
}
// Ends the life of every surface handed out, so pointers to them must not be used afterwards. The
// driver is not told.
void HalCallerStop() {
    gSurfaces.clear();
    gCardBlocks.clear();
    gInfo = nullptr;
}

// Describes card memory at an offset the caller chooses, without calling the driver. The range is
// not entered in gCardBlocks, so PlaceCardBlock may hand out the same bytes.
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
    // At least one byte is kept so that the buffer has a real address, while dwLinearSize still
    // reports the size asked for.
    s->memory.assign(bytes ? bytes : 1, 0);
    s->gbl.fpVidMem = DWORD(reinterpret_cast<uintptr_t>(s->memory.data()));
    s->gbl.dwLinearSize = bytes;
    return s;
}

BYTE* HalSurfaceBytes(HalSurface* s) {
    return reinterpret_cast<BYTE*>(uintptr_t(s->gbl.fpVidMem));
}

// On -1 the handle and ddrval are left untouched, so the answer must be checked before they are
// read. The other calls that test the table themselves behave the same way.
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

// The offset and count go to the driver unchanged; nothing here checks them against the size of
// the buffer.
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

// The caller fills the record and reads the driver's result from that same record, so there is no
// separate ddrval.
int CallRenderPrimitive(D3DHAL_RENDERPRIMITIVEDATA& data) {
    if (!gInfo || !gInfo->lpD3DHALCallbacks || !gInfo->lpD3DHALCallbacks->RenderPrimitive) return -1;
    return int(gInfo->lpD3DHALCallbacks->RenderPrimitive(&data));
}

// Writes at the current position and grows the buffer if needed: 8 bytes at position 12 of a
// 16-byte buffer make it 20 bytes long.
void ExeWriter::Bytes(const void* p, DWORD n) {
    if (at + n > buffer->memory.size()) buffer->memory.resize(at + n);
    memcpy(buffer->memory.data() + at, p, n);
    // Growing may move the storage, so the address the driver will see is refreshed. A pointer
    // taken earlier from HalSurfaceBytes may be stale after a write.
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

DDPIXELFORMAT HalFormat(int bits, DWORD r, DWORD g, DWORD b, DWORD a) {
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = DWORD(bits);
    pf.dwRBitMask = r;
    pf.dwGBitMask = g;
    pf.dwBBitMask = b;
    pf.dwRGBAlphaBitMask = a;
    return pf;
}

// The DDPF_ZBUFFER flag is what makes BytesPerPixel read the depth field instead of the RGB bit
// count.
DDPIXELFORMAT HalZFormat(int bits) {
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_ZBUFFER;
    pf.dwZBufferBitDepth = DWORD(bits);
    return pf;
}

// Only describes the surface; it has no card memory until CallCreateSurface places it.
HalSurface* HalCallerNewSurface(int width, int height, DWORD caps, const DDPIXELFORMAT* ownFormat) {
    HalSurface* s = NewSurface();
    s->gbl.wWidth = WORD(width);
    s->gbl.wHeight = WORD(height);
    s->lcl.ddsCaps.dwCaps = caps;
    if (ownFormat) {
        s->gbl.ddpfSurface = *ownFormat;
        s->lcl.dwFlags |= DDRAWISURF_HASPIXELFORMAT;
    } else {
        // The format is copied for reference but the own-format flag stays clear, so sizes follow
        // the screen's format.
        s->gbl.ddpfSurface = DisplayDriverShared()->ddpfScreen;
    }
    return s;
}

HalSurface* HalCallerCreateTexture(int width, int height, const DDPIXELFORMAT* ownFormat) {
    HalSurface* s = HalCallerNewSurface(width, height, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, ownFormat);
    HRESULT rval;
    // A negative answer is tested first because rval is not set in that case. A failed surface
    // stays in the list until HalCallerStop.
    if (CallCreateSurface(&s, 1, &rval) < 0 || rval != DD_OK) return nullptr;
    return s;
}

int CallCanCreateSurface(const DDSURFACEDESC& desc, BOOL differentFormat, HRESULT* ddrval) {
    if (!gInfo || !gInfo->lpDDCallbacks || !gInfo->lpDDCallbacks->CanCreateSurface) return -1;
    // The driver receives a copy, so anything it changes in the description does not reach the
    // caller.
    DDSURFACEDESC copy = desc;
    DDHAL_CANCREATESURFACEDATA data{};
    data.lpDDSurfaceDesc = &copy;
    data.bIsDifferentPixelFormat = DWORD(differentFormat);
    int answer = int(gInfo->lpDDCallbacks->CanCreateSurface(&data));
    *ddrval = data.ddRVal;
    return answer;
}

// Asks the driver about the whole list in one call, then gives each surface its memory. The result
// starts as DD_OK, so a driver that leaves it alone lets placement go ahead, whether or not it
// handled the call.
int CallCreateSurface(HalSurface* const* list, int count, HRESULT* ddrval) {
    if (!gInfo || !gInfo->lpDDCallbacks || !gInfo->lpDDCallbacks->CreateSurface) return -1;
    std::vector<DDRAWI_DDRAWSURFACE_LCL*> locals;
    for (int i = 0; i < count; i++) locals.push_back(&list[i]->lcl);
    DDHAL_CREATESURFACEDATA data{};
    data.lplpSList = locals.data();
    data.dwSCnt = DWORD(count);
    data.ddRVal = DD_OK;
    int answer = int(gInfo->lpDDCallbacks->CreateSurface(&data));
    *ddrval = data.ddRVal;
    if (data.ddRVal != DD_OK) return answer;
    const DWORD fb = DWORD(reinterpret_cast<uintptr_t>(DisplayDriverFrameBuffer()));
    for (int i = 0; i < count; i++) {
        HalSurface* s = list[i];
        // The primary is the displayed surface at the start of the frame buffer, so it takes no
        // block.
        if (s->lcl.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
            s->gbl.fpVidMem = fb;
            s->gbl.lPitch = LONG(s->gbl.wWidth * BytesPerPixel(s));
            continue;
        }
        DWORD bytes;
        // The driver can ask for a block of its own size by leaving this marker in fpVidMem; the
        // pitch then stays as the driver set it.
        if (answer == int(DDHAL_DRIVER_HANDLED) && s->gbl.fpVidMem == DDHAL_PLEASEALLOC_BLOCKSIZE) {
            bytes = s->gbl.dwBlockSizeX;
        } else {
            // Without that request, rows are rounded up to 4 bytes: 5 pixels of 2 bytes take 12
            // bytes, and 4 such rows take 48.
            s->gbl.lPitch = LONG(((s->gbl.wWidth * BytesPerPixel(s)) + 3) & ~3u);
            bytes = DWORD(s->gbl.lPitch) * s->gbl.wHeight;
        }
        DWORD at = PlaceCardBlock(bytes);
        // Offset 0 means no room. The driver's answer is still returned, so the failure shows only
        // in ddrval.
        if (!at) {
            *ddrval = E_OUTOFMEMORY;
            return answer;
        }
        s->cardOffset = at;
        s->cardBytes = bytes;
        s->gbl.fpVidMem = fb + at;
        s->gbl.dwLinearSize = bytes;
    }
    return answer;
}

// The driver is called while the address is still valid, and the block is released whatever it
// answers. Only the memory goes; the HalSurface itself stays in the list.
int CallDestroySurface(HalSurface* s, HRESULT* ddrval) {
    if (!gInfo || !gInfo->lpDDSurfaceCallbacks || !gInfo->lpDDSurfaceCallbacks->DestroySurface) return -1;
    DDHAL_DESTROYSURFACEDATA data{};
    data.lpDDSurface = &s->lcl;
    int answer = int(gInfo->lpDDSurfaceCallbacks->DestroySurface(&data));
    *ddrval = data.ddRVal;
    if (s->cardBytes) FreeCardBlock(s->cardOffset);
    // Clearing the size keeps a second destroy from releasing a block that has since been given to
    // another surface.
    s->cardBytes = 0;
    s->gbl.fpVidMem = 0;
    return answer;
}

namespace {

// Null both before HalCallerStart and when the driver registered no Direct3D table, so one test
// covers both.
const D3DHAL_CALLBACKS* D3d() {
    return gInfo ? gInfo->lpD3DHALCallbacks : nullptr;
}

} // namespace

int CallTextureCreate(DWORD context, HalSurface* s, DWORD* handle, HRESULT* ddrval) {
    if (!D3d() || !D3d()->TextureCreate) return -1;
    D3DHAL_TEXTURECREATEDATA data{};
    data.dwhContext = context;
    data.lpDDS = s ? &s->lcl : nullptr;
    int answer = int(D3d()->TextureCreate(&data));
    *handle = data.dwHandle;
    *ddrval = data.ddrval;
    return answer;
}

int CallTextureDestroy(DWORD context, DWORD handle, HRESULT* ddrval) {
    if (!D3d() || !D3d()->TextureDestroy) return -1;
    D3DHAL_TEXTUREDESTROYDATA data{};
    data.dwhContext = context;
    data.dwHandle = handle;
    int answer = int(D3d()->TextureDestroy(&data));
    *ddrval = data.ddrval;
    return answer;
}

int CallTextureSwap(DWORD context, DWORD handle1, DWORD handle2, HRESULT* ddrval) {
    if (!D3d() || !D3d()->TextureSwap) return -1;
    D3DHAL_TEXTURESWAPDATA data{};
    data.dwhContext = context;
    data.dwHandle1 = handle1;
    data.dwHandle2 = handle2;
    int answer = int(D3d()->TextureSwap(&data));
    *ddrval = data.ddrval;
    return answer;
}

// The surface comes back as the driver's pointer to a local record, not as a HalSurface.
int CallTextureGetSurf(DWORD context, DWORD handle, DDRAWI_DDRAWSURFACE_LCL** surface, HRESULT* ddrval) {
    if (!D3d() || !D3d()->TextureGetSurf) return -1;
    D3DHAL_TEXTUREGETSURFDATA data{};
    data.dwhContext = context;
    data.dwHandle = handle;
    int answer = int(D3d()->TextureGetSurf(&data));
    *surface = data.lpDDS;
    *ddrval = data.ddrval;
    return answer;
}

namespace {
int gRetries = 0;
// Repeats the call while the driver handles it but reports that drawing is still going on, up to
// kHalRetries times after the first. The same data record is passed each time, and the last answer
// and result stand. A missing callback answers -1 before the counter is reset, leaving the
// previous count.
template <class Data> int Retrying(LPDDHAL_CALLBACK cb, Data& data, bool retry = true) {
    if (!cb) return -1;
    gRetries = 0;
    int answer = int(cb(&data));
    while (retry && answer == int(DDHAL_DRIVER_HANDLED) && data.ddRVal == DDERR_WASSTILLDRAWING &&
           gRetries < kHalRetries) {
        gRetries++;
        answer = int(cb(&data));
    }
    return answer;
}
// Taking a pointer to member lets one null check serve every entry of the table; a null result
// becomes -1 in Retrying.
LPDDHAL_CALLBACK SurfaceCallback(LPDDHAL_CALLBACK DDHAL_DDSURFACECALLBACKS::*member) {
    return gInfo && gInfo->lpDDSurfaceCallbacks ? gInfo->lpDDSurfaceCallbacks->*member : nullptr;
}
LPDDHAL_CALLBACK DriverCallback(LPDDHAL_CALLBACK DDHAL_DDCALLBACKS::*member) {
    return gInfo && gInfo->lpDDCallbacks ? gInfo->lpDDCallbacks->*member : nullptr;
}
} // namespace

// Counts repeats, not calls: 0 means the first attempt settled it.
int HalCallerRetries() {
    return gRetries;
}

DDHAL_BLTDATA HalBltData(HalSurface* dest, RECT destRect, HalSurface* src, RECT srcRect, DWORD flags,
                         DWORD ropOrColour) {
    DDHAL_BLTDATA d{};
    d.lpDDDestSurface = &dest->lcl;
    d.rDest = destRect;
    d.lpDDSrcSurface = src ? &src->lcl : nullptr;
    d.rSrc = srcRect;
    d.dwFlags = flags;
    d.bltFX.dwSize = sizeof(DDBLTFX);
    // One argument serves two fields, and the flags decide whether it is a raster operation or a
    // fill colour.
    if (flags & DDBLT_ROP)
        d.bltFX.dwROP = ropOrColour;
    else
        d.bltFX.dwFillColor = ropOrColour;
    // Neither DD_OK nor an error code, so a result still equal to 1 shows that the driver did not
    // write one.
    d.ddRVal = 1;
    return d;
}

int CallBlt(DDHAL_BLTDATA& data) {
    return Retrying(SurfaceCallback(&DDHAL_DDSURFACECALLBACKS::Blt), data);
}

// After a handled and successful flip the two surfaces trade addresses, so each record names the
// memory it now stands for. If the callback is missing, ddrval becomes 1 and nothing is exchanged.
int CallFlip(HalSurface* current, HalSurface* target, HRESULT* ddrval) {
    DDHAL_FLIPDATA d{};
    d.lpSurfCurr = &current->lcl;
    d.lpSurfTarg = &target->lcl;
    d.ddRVal = 1;
    int answer = Retrying(SurfaceCallback(&DDHAL_DDSURFACECALLBACKS::Flip), d);
    if (answer == int(DDHAL_DRIVER_HANDLED) && d.ddRVal == DD_OK)
        std::swap(current->gbl.fpVidMem, target->gbl.fpVidMem);
    *ddrval = d.ddRVal;
    return answer;
}

// ddrval works both ways: its incoming value is placed in the record, so it must be set before the
// call. There is no retry, so a still-drawing result reaches the caller.
int CallLock(HalSurface* s, HRESULT* ddrval) {
    DDHAL_LOCKDATA d{};
    d.lpDDSurface = &s->lcl;
    d.ddRVal = *ddrval;
    int answer = Retrying(SurfaceCallback(&DDHAL_DDSURFACECALLBACKS::Lock), d, false);
    *ddrval = d.ddRVal;
    return answer;
}

namespace {
// Shared by the two status queries, whose records use the same field names. Retrying is off
// because a still-drawing result is itself the information wanted.
template <class Data>
int StatusCall(LPDDHAL_CALLBACK DDHAL_DDSURFACECALLBACKS::*member, HalSurface* s, DWORD flags,
               HRESULT* ddrval) {
    Data d{};
    d.lpDDSurface = &s->lcl;
    d.dwFlags = flags;
    d.ddRVal = 1;
    int answer = Retrying(SurfaceCallback(member), d, false);
    *ddrval = d.ddRVal;
    return answer;
}
} // namespace

int CallGetBltStatus(HalSurface* s, DWORD flags, HRESULT* ddrval) {
    return StatusCall<DDHAL_GETBLTSTATUSDATA>(&DDHAL_DDSURFACECALLBACKS::GetBltStatus, s, flags, ddrval);
}
int CallGetFlipStatus(HalSurface* s, DWORD flags, HRESULT* ddrval) {
    return StatusCall<DDHAL_GETFLIPSTATUSDATA>(&DDHAL_DDSURFACECALLBACKS::GetFlipStatus, s, flags, ddrval);
}

int CallWaitForVerticalBlank(DWORD flags, DWORD* inBlank, HRESULT* ddrval) {
    DDHAL_WAITFORVERTICALBLANKDATA d{};
    d.dwFlags = flags;
    // A preset that differs from 0 and 1 shows whether the driver filled the field in.
    d.bIsInVB = 0xFFFFFFFF;
    d.ddRVal = 1;
    int answer = Retrying(DriverCallback(&DDHAL_DDCALLBACKS::WaitForVerticalBlank), d, false);
    // The blank flag is optional, but ddrval must point to something.
    if (inBlank) *inBlank = d.bIsInVB;
    *ddrval = d.ddRVal;
    return answer;
}

// Both presets come back unchanged if the callback is missing or writes nothing, so a line of
// 0xFFFFFFFF means that no position was reported.
int CallGetScanLine(DWORD* line, HRESULT* ddrval) {
    DDHAL_GETSCANLINEDATA d{};
    d.dwScanLine = 0xFFFFFFFF;
    d.ddRVal = 1;
    int answer = Retrying(DriverCallback(&DDHAL_DDCALLBACKS::GetScanLine), d, false);
    *line = d.dwScanLine;
    *ddrval = d.ddRVal;
    return answer;
}
