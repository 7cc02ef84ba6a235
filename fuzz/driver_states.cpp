// Render states through the driver's RenderState callback, then one triangle drawn under them. The
// input: the offset and the count of state records (4 bytes each), then the execute buffer.
#include "fuzz/driver.h"
#include "platform/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    uint32_t offset = 0, count = 0;
    if (!in.U32(offset) || !in.U32(count)) return 0;
    const DWORD handle = FuzzStartCard();
    HalSurface* exe = FuzzBuffer(in.here(), in.left());
    HRESULT rval = 1;
    CallRenderState(handle, exe, offset, count, &rval);
    // A small triangle under whatever the states now say.
    D3DTLVERTEX v[3] = {};
    const float xy[3][2] = {{10, 10}, {26, 12}, {14, 24}};
    for (int i = 0; i < 3; ++i) {
        v[i].sx = xy[i][0], v[i].sy = xy[i][1], v[i].sz = 0.5f, v[i].rhw = 1.0f;
        v[i].color = 0xFF8040C0u, v[i].tu = float(i & 1), v[i].tv = float(i >> 1);
    }
    HalSurface* tl = HalCallerBuffer(sizeof v);
    std::memcpy(HalSurfaceBytes(tl), v, sizeof v);
    HalSurface* tri = HalCallerBuffer(0);
    ExeWriter{tri, 0}.Triangle(0, 1, 2);
    D3DHAL_RENDERPRIMITIVEDATA d{};
    d.dwhContext = handle;
    d.lpExeBuf = &tri->lcl;
    d.lpTLBuf = &tl->lcl;
    d.diInstruction = {D3DOP_TRIANGLE, 8, 1};
    CallRenderPrimitive(d);
    FuzzStopCard(handle);
    return 0;
}
