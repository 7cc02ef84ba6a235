// A session description from a peer (the host's SETSESSIONDESC message, taken by the link layer):
// any bytes are applied whole or not at all, and the name kept from them is always terminated in the
// layer's own storage.
#include <cstring>

#include "fuzz/harness.h"
#include "game/linkup/linklayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ApplySessionDescMessage(data, static_cast<uint32_t>(size));
    const DPSESSIONDESC2& desc = GetLinkSessionDesc();
    if (desc.lpszSessionNameA) FUZZ_CHECK(std::strlen(desc.lpszSessionNameA) < size_t(kSessionNameRoom));
    return 0;
}
