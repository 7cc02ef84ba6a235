// Execute buffers through the driver's RenderPrimitive callback. The input: the record offset and
// the vertex offset (4 bytes each), the instruction (opcode, record size, count: 4 bytes), the length
// of the vertex buffer (2 bytes), then the vertex buffer and the execute buffer.
#include "fuzz/driver.h"
#include "platform/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    uint32_t offset = 0, tlOffset = 0;
    uint8_t opcode = 0, recordSize = 0;
    uint16_t count = 0, tlBytes = 0;
    if (!in.U32(offset) || !in.U32(tlOffset) || !in.U8(opcode) || !in.U8(recordSize) || !in.U16(count) ||
        !in.U16(tlBytes))
        return 0;
    const size_t tl = tlBytes < in.left() ? tlBytes : in.left();
    const uint8_t* vertices = in.here();
    in.Skip(tl);
    const DWORD handle = FuzzStartCard();
    HalSurface* tlBuf = FuzzBuffer(vertices, tl);
    HalSurface* exeBuf = FuzzBuffer(in.here(), in.left());
    D3DHAL_RENDERPRIMITIVEDATA d{};
    d.dwhContext = handle;
    d.dwOffset = offset;
    d.lpExeBuf = &exeBuf->lcl;
    d.dwTLOffset = tlOffset;
    d.lpTLBuf = &tlBuf->lcl;
    // Each record may draw up to the whole screen through the chip model: a few hundred are enough to
    // reach every path, and keep one input quick.
    d.diInstruction = {opcode, recordSize, uint16_t(count & 0xFF)};
    CallRenderPrimitive(d);
    FuzzStopCard(handle);
    return 0;
}
