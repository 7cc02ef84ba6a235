// The Direct3D side of the driver-kit interface: the device description, the global driver data and
// callback table registered through DDHALINFO, the callback data records and the execute-buffer formats.
#pragma once
#include "platform/d3d/caps.h"
#include "platform/ddk/hal.h"

constexpr DWORD D3DCOLOR_RGB = 2;
// The D3DDD_ bits go in dwFlags and name the fields of the description that hold valid data.
constexpr DWORD D3DDD_COLORMODEL = 0x001;
constexpr DWORD D3DDD_DEVCAPS = 0x002;
constexpr DWORD D3DDD_LINECAPS = 0x020;
constexpr DWORD D3DDD_TRICAPS = 0x040;
constexpr DWORD D3DDD_DEVICERENDERBITDEPTH = 0x080;
constexpr DWORD D3DDD_DEVICEZBUFFERBITDEPTH = 0x100;
constexpr DWORD D3DDD_MAXVERTEXCOUNT = 0x400;
// Bits for dwDevCaps; this one says the device takes transformed vertices with float coordinates,
// as in D3DTLVERTEX.
constexpr DWORD D3DDEVCAPS_FLOATTLVERTEX = 0x001;
constexpr DWORD D3DDEVCAPS_SORTINCREASINGZ = 0x002;
constexpr DWORD D3DDEVCAPS_SORTEXACT = 0x008;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x40;
constexpr DWORD D3DPRASTERCAPS_DITHER = 0x01;
constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x10;
constexpr DWORD D3DPRASTERCAPS_SUBPIXEL = 0x20;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x80;
// One bit for each of the eight compare functions, from never to always.
constexpr DWORD D3DPCMPCAPS_ALL = 0xFF;
// Source and destination factors share these bits but are reported in separate fields.
constexpr DWORD D3DPBLENDCAPS_ZERO = 0x01;
constexpr DWORD D3DPBLENDCAPS_ONE = 0x02;
constexpr DWORD D3DPBLENDCAPS_SRCALPHA = 0x10;
constexpr DWORD D3DPBLENDCAPS_INVSRCALPHA = 0x20;
constexpr DWORD D3DPSHADECAPS_COLORFLATRGB = 0x00002;
constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x00008;
constexpr DWORD D3DPSHADECAPS_SPECULARFLATRGB = 0x00080;
constexpr DWORD D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00200;
constexpr DWORD D3DPSHADECAPS_ALPHAFLATBLEND = 0x01000;
constexpr DWORD D3DPSHADECAPS_ALPHAFLATSTIPPLED = 0x02000;
constexpr DWORD D3DPSHADECAPS_FOGFLAT = 0x40000;
constexpr DWORD D3DPSHADECAPS_FOGGOURAUD = 0x80000;
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
// This bit is a restriction, not an ability: texture sides have to be powers of two.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_TRANSPARENCY = 0x8;
constexpr DWORD D3DPTFILTERCAPS_NEAREST = 0x1;
constexpr DWORD D3DPTFILTERCAPS_LINEAR = 0x2;
constexpr DWORD D3DPTBLENDCAPS_DECAL = 0x01;
constexpr DWORD D3DPTBLENDCAPS_MODULATE = 0x02;
constexpr DWORD D3DPTBLENDCAPS_COPY = 0x40;
constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x1;
constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x2;
constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x4;
// A status bit, unlike the capability bits above: the depth test hid what was drawn.
constexpr DWORD D3DSTATUS_ZNOTVISIBLE = 0x01000000;

// The device description as a driver registers it: the first part of the one the programs read,
// field for field.
struct D3DDEVICEDESC_V1 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dcmColorModel;
    DWORD dwDevCaps;
    D3DTRANSFORMCAPS dtcTransformCaps;
    BOOL bClipping;
    D3DLIGHTINGCAPS dlcLightingCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    // Both depths are DDBD_ masks that can name several depths at once, not plain numbers of bits.
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMaxBufferSize;
    DWORD dwMaxVertexCount;
};
static_assert(sizeof(D3DDEVICEDESC_V1) == kD3DDriverDeviceDescSize);
// The size check alone would miss fields that changed places, so two offsets are compared with the
// full description as well.
static_assert(offsetof(D3DDEVICEDESC_V1, dpcTriCaps) == offsetof(D3DDEVICEDESC, dpcTriCaps));
static_assert(offsetof(D3DDEVICEDESC_V1, dwMaxVertexCount) == offsetof(D3DDEVICEDESC, dwMaxVertexCount));

struct D3DHAL_GLOBALDRIVERDATA {
    DWORD dwSize;
    D3DDEVICEDESC_V1 hwCaps;
    DWORD dwNumVertices;
    DWORD dwNumClipVertices;
    // The length of the array at lpTextureFormats, so the two have to change together.
    DWORD dwNumTextureFormats;
    DDSURFACEDESC* lpTextureFormats;
};
// 4 + 172 + 3 * 4 + 4 = 192, which holds only when pointers take 4 bytes.
static_assert(sizeof(D3DHAL_GLOBALDRIVERDATA) == 192);

// All entries share one signature; each callback casts data to its own record and reports its
// result in that record's ddrval.
typedef DWORD(WINAPI* LPD3DHAL_CALLBACK)(void* data);

// Callers find an entry by its position, so the reserved fields must stay to keep the later ones
// in place.
struct D3DHAL_CALLBACKS {
    DWORD dwSize;
    LPD3DHAL_CALLBACK ContextCreate;
    LPD3DHAL_CALLBACK ContextDestroy;
    LPD3DHAL_CALLBACK ContextDestroyAll;
    LPD3DHAL_CALLBACK SceneCapture;
    DWORD lpReserved10;
    DWORD lpReserved11;
    LPD3DHAL_CALLBACK RenderState;
    LPD3DHAL_CALLBACK RenderPrimitive;
    DWORD dwReserved;
    LPD3DHAL_CALLBACK TextureCreate;
    LPD3DHAL_CALLBACK TextureDestroy;
    LPD3DHAL_CALLBACK TextureSwap;
    LPD3DHAL_CALLBACK TextureGetSurf;
    DWORD lpReserved12[10];
    LPD3DHAL_CALLBACK GetState;
    DWORD dwReserved0[10];
};
static_assert(sizeof(D3DHAL_CALLBACKS) == 140);
// Fourteen 4-byte fields and ten reserved ones come before GetState: 56 + 40 = 96.
static_assert(offsetof(D3DHAL_CALLBACKS, GetState) == 96);

// Callback data records.
struct D3DHAL_CONTEXTCREATEDATA {
    DWORD lpDDGbl;
    DDRAWI_DDRAWSURFACE_LCL* lpDDS;  // render target
    DDRAWI_DDRAWSURFACE_LCL* lpDDSZ; // z-buffer or null
    DWORD dwPID;
    // Filled in by the driver on creation; the later records pass it back to name the context.
    DWORD dwhContext;
    HRESULT ddrval;
};
struct D3DHAL_CONTEXTDESTROYDATA {
    DWORD dwhContext;
    HRESULT ddrval;
};
// Works by process instead of by handle, so everything a finished process left behind can be
// released in one call.
struct D3DHAL_CONTEXTDESTROYALLDATA {
    DWORD dwPID;
    HRESULT ddrval;
};

struct D3DHAL_TEXTURECREATEDATA {
    DWORD dwhContext;
    DDRAWI_DDRAWSURFACE_LCL* lpDDS;
    // The driver's answer: the handle that later stands for this surface in render states.
    DWORD dwHandle;
    HRESULT ddrval;
};
struct D3DHAL_TEXTUREDESTROYDATA {
    DWORD dwhContext;
    DWORD dwHandle;
    HRESULT ddrval;
};
// Exchanges the surfaces behind two handles, so handles already stored in execute buffers remain
// usable.
struct D3DHAL_TEXTURESWAPDATA {
    DWORD dwhContext;
    DWORD dwHandle1, dwHandle2;
    HRESULT ddrval;
};
// The reverse of TextureCreate: the handle goes in and the surface comes out.
struct D3DHAL_TEXTUREGETSURFDATA {
    DWORD dwhContext;
    DDRAWI_DDRAWSURFACE_LCL* lpDDS;
    DWORD dwHandle;
    HRESULT ddrval;
};

// Execute-buffer formats.
constexpr BYTE D3DOP_POINT = 1;
constexpr BYTE D3DOP_LINE = 2;
constexpr BYTE D3DOP_TRIANGLE = 3;

// Heads a run of wCount records, each bSize bytes long. Ten triangles of 8 bytes put the next
// instruction 80 bytes after this header. Stepping by bSize rather than by a struct's size follows
// the stride the buffer declares.
struct D3DINSTRUCTION {
    BYTE bOpcode;
    BYTE bSize; // stride of the records in bytes
    WORD wCount;
};
static_assert(sizeof(D3DINSTRUCTION) == 4);

struct D3DTRIANGLE {
    // Indices into the vertex array, not byte offsets.
    WORD v1, v2, v3;
    WORD wFlags;
};
static_assert(sizeof(D3DTRIANGLE) == 8);

struct D3DLINE {
    WORD v1, v2;
};
static_assert(sizeof(D3DLINE) == 4);

struct D3DTLVERTEX {
    // Already in screen space; rhw is the reciprocal of the homogeneous w, which
    // perspective-correct texturing needs.
    float sx, sy, sz, rhw;
    DWORD color;    // alpha 24-31, red 16-23, green 8-15, blue 0-7
    DWORD specular; // its alpha byte is the fog factor
    float tu, tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32);

struct D3DSTATE {
    DWORD dwState;
    // The state decides how these 32 bits are read: some states take a float's bit pattern, others
    // an integer.
    DWORD dwArg;
};

struct D3DHAL_RENDERSTATEDATA {
    DWORD dwhContext;
    // Byte offset in lpExeBuf of the first of dwCount D3DSTATE records.
    DWORD dwOffset;
    DWORD dwCount;
    DDRAWI_DDRAWSURFACE_LCL* lpExeBuf;
    HRESULT ddrval;
};

// Draws one instruction's run. The primitive records start at dwOffset in lpExeBuf, while the
// vertices they index start at dwTLOffset in lpTLBuf, so the two offsets must not be mixed up.
// Type, stride and count come from diInstruction.
struct D3DHAL_RENDERPRIMITIVEDATA {
    DWORD dwhContext;
    DWORD dwOffset;
    DWORD dwStatus;
    DDRAWI_DDRAWSURFACE_LCL* lpExeBuf;
    DWORD dwTLOffset;
    DDRAWI_DDRAWSURFACE_LCL* lpTLBuf;
    D3DINSTRUCTION diInstruction;
    HRESULT ddrval;
};
