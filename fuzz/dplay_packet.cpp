// The DirectPlay stand-in's packets from a peer: any bytes decode or are refused with a reason; a
// packet that decodes encodes back to the same bytes.
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "platform/dplay/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Packet p;
    const char* why = nullptr;
    if (!DecodePacket(data, size, &p, &why)) {
        FUZZ_CHECK(why != nullptr);
        return 0;
    }
    FUZZ_CHECK(p.peerCount >= 0 && p.peerCount <= kPacketMaxPeers);
    FUZZ_CHECK(p.size <= kDirectPlayMaxMessage);
    FUZZ_CHECK(std::strlen(p.desc.name) < kPacketNameRoom);
    FUZZ_CHECK(std::strlen(p.shortName) < kPacketNameRoom && std::strlen(p.longName) < kPacketNameRoom);
    std::vector<uint8_t> again;
    EncodePacket(p, &again);
    // The wire description drops the name pointers and the record's own size: compare after decoding.
    Packet q;
    FUZZ_CHECK(DecodePacket(again.data(), again.size(), &q, &why) == 1);
    FUZZ_CHECK(q.kind == p.kind && q.player == p.player && q.from == p.from && q.to == p.to &&
               q.size == p.size && q.number == p.number);
    FUZZ_CHECK(q.peerCount == p.peerCount && std::strcmp(q.desc.name, p.desc.name) == 0);
    FUZZ_CHECK(p.size == 0 || std::memcmp(q.data, p.data, p.size) == 0);
    return 0;
}
