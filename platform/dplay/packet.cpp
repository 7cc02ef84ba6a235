/*
 * Turns a Packet into the bytes that travel between machines and back, and a session description
 * into its 80-byte wire form. EncodePacket writes the header, then the body that belongs to the
 * kind; DecodePacket reads the same fields in the same order, so a change to one needs the same
 * change in the other. Both lean on small write and read pairs for GUIDs, names and descriptions.
 * Decoding copies the fixed fields into the Packet but leaves message data in the caller's buffer,
 * which must outlive the Packet's use.
 */
#include "platform/dplay/packet.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

void WriteGuid(ByteWriter& w, const GUID& g) {
    w.U32(g.Data1);
    w.U16(g.Data2);
    w.U16(g.Data3);
    w.Bytes(g.Data4, 8);
}

bool ReadGuid(ByteReader& r, GUID& g) {
    return r.U32(g.Data1) && r.U16(g.Data2) && r.U16(g.Data3) && r.Bytes(g.Data4, 8);
}

// A name travels as one length byte and its characters without a terminator, so "Race" takes 5
// bytes.
void WriteName(ByteWriter& w, const char* name) {
    size_t n = strnlen(name, kPacketNameRoom - 1);
    w.U8(static_cast<uint8_t>(n));
    w.Bytes(name, n);
}

bool ReadName(ByteReader& r, char (&out)[kPacketNameRoom]) {
    uint8_t n = 0;
    if (!r.U8(n) || n >= kPacketNameRoom || !r.Bytes(out, n)) return false;
    out[n] = 0;
    // A NUL inside the name would hide its tail: refuse it.
    return std::memchr(out, 0, n) == nullptr;
}

void WriteDesc(ByteWriter& w, const PacketDesc& d) {
    uint8_t wire[kSessionDescWireSize];
    WriteSessionDescWire(d, wire);
    w.Bytes(wire, sizeof wire);
    WriteName(w, d.name);
}

bool ReadDesc(ByteReader& r, PacketDesc& d) {
    uint8_t wire[kSessionDescWireSize];
    if (!r.Bytes(wire, sizeof wire)) return false;
    // This empties the name, so the name has to be read after it.
    ReadSessionDescWire(wire, &d);
    return ReadName(r, d.name);
}

} // namespace

void CopyPacketName(char (&out)[kPacketNameRoom], const char* text) {
    size_t n = text ? strnlen(text, kPacketNameRoom - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

// The fields must add up to 80 bytes for the copy at the end: 8 for size and flags, 32 for the
// GUIDs, 8 for the player counts, 16 of zeros and 16 for the user values.
void WriteSessionDescWire(const PacketDesc& d, uint8_t out[kSessionDescWireSize]) {
    ByteWriter w;
    w.U32(kSessionDescWireSize);
    w.U32(d.flags);
    WriteGuid(w, d.instance);
    WriteGuid(w, d.application);
    w.U32(d.maxPlayers);
    w.U32(d.currentPlayers);
    w.U32(0); // session name
    w.U32(0); // password
    w.U32(0);
    w.U32(0);
    for (uint32_t u : d.user) w.U32(u);
    std::memcpy(out, w.out.data(), kSessionDescWireSize);
}

// The input holds the full 80 bytes, so no read can run short and the results are not checked. The
// size field is read only to step past it.
void ReadSessionDescWire(const uint8_t in[kSessionDescWireSize], PacketDesc* d) {
    ByteReader r(in, kSessionDescWireSize);
    uint32_t size = 0, skip = 0;
    r.U32(size);
    r.U32(d->flags);
    ReadGuid(r, d->instance);
    ReadGuid(r, d->application);
    r.U32(d->maxPlayers);
    r.U32(d->currentPlayers);
    for (int i = 0; i < 4; i++) r.U32(skip);
    for (uint32_t& u : d->user) r.U32(u);
    d->name[0] = 0;
}

// out is cleared first and may be partly filled when the answer is 0, so use it only after a 1.
int DecodePacket(const uint8_t* bytes, size_t size, Packet* out, const char** why) {
    const char* unused = nullptr;
    if (!why) why = &unused;
    *out = Packet{};
    ByteReader r(bytes, size);
    uint32_t magic = 0;
    uint8_t version = 0, kind = 0;
    uint16_t body = 0;
    if (!r.U32(magic) || !r.U8(version) || !r.U8(kind) || !r.U16(body)) {
        *why = "truncated header";
        return 0;
    }
    if (magic != kPacketMagic) {
        *why = "not a session packet";
        return 0;
    }
    if (version != kPacketVersion) {
        *why = "wrong version";
        return 0;
    }
    // A data packet can pass the 16-bit length: its field holds 0 and its body is the rest of the packet.
    const bool data = kind == kPacketData || kind == kPacketNumbered;
    // Cannot wrap below 0: the header reads above have succeeded, so size is at least 8.
    size_t bodySize = size - kPacketHeader;
    if (!data && body != bodySize) {
        *why = "length mismatch";
        return 0;
    }
    if (bodySize > kPacketMaxBody) {
        *why = "oversize";
        return 0;
    }
    out->kind = kind;
    bool ok = false;
    switch (kind) {
    case kPacketQuery:
    case kPacketJoin:
        ok = ReadGuid(r, out->guid);
        break;
    case kPacketAnswer:
    case kPacketDesc:
        ok = ReadDesc(r, out->desc);
        break;
    case kPacketWelcome: {
        uint8_t count = 0;
        // The count is checked before the loop, which would otherwise write past the 8 entries of
        // peers.
        ok = r.U32(out->order) && r.U32(out->hostOrder) && ReadDesc(r, out->desc) && r.U8(count) &&
             count <= kPacketMaxPeers;
        out->peerCount = count;
        for (int i = 0; ok && i < count; i++) {
            PacketPeer& p = out->peers[i];
            ok = r.U32(p.order) && r.U32(p.host) && r.U16(p.port);
        }
        break;
    }
    case kPacketRefuse:
        ok = r.U32(out->reason);
        break;
    case kPacketHello:
        ok = r.U32(out->order);
        break;
    case kPacketPlayer:
        ok = r.U32(out->player) && out->player != 0 && ReadName(r, out->shortName) &&
             ReadName(r, out->longName);
        break;
    case kPacketUnplayer:
        ok = r.U32(out->player) && out->player != 0;
        break;
    case kPacketNumbered:
    case kPacketData:
        // Sender 0 is refused because Receive hands out system messages under that id.
        ok = body == 0 && (kind == kPacketData || r.U32(out->number)) && r.U32(out->from) && r.U32(out->to) &&
             out->from != 0;
        // The earlier limit allows a body of 20492 bytes for both data kinds; a plain data packet
        // has only 8 bytes of ids, so it could still carry 20484 bytes of message. This holds it
        // to 20480.
        if (ok && r.left() > kDirectPlayMaxMessage) {
            *why = "oversize";
            return 0;
        }
        if (ok) {
            out->size = static_cast<uint32_t>(r.left());
            out->data = r.here();
            r.Skip(r.left());
        }
        break;
    case kPacketLeave:
        ok = true;
        break;
    default:
        *why = "unknown kind";
        return 0;
    }
    if (!ok || !r.ok()) {
        *why = "bad body";
        return 0;
    }
    if (r.left() != 0) {
        *why = "trailing bytes";
        return 0;
    }
    return 1;
}

// The length field at offset 6, after 4 bytes of magic, the version and the kind, starts as 0 and
// is filled in once the body is written: a hello has 4 bytes of body, 12 in all. Names are cut to
// fit, but peerCount and size are taken as given, so the caller keeps them within the limits.
void EncodePacket(const Packet& p, std::vector<uint8_t>* out) {
    ByteWriter w;
    w.U32(kPacketMagic);
    w.U8(kPacketVersion);
    w.U8(p.kind);
    w.U16(0);
    switch (p.kind) {
    case kPacketQuery:
    case kPacketJoin:
        WriteGuid(w, p.guid);
        break;
    case kPacketAnswer:
    case kPacketDesc:
        WriteDesc(w, p.desc);
        break;
    case kPacketWelcome:
        w.U32(p.order);
        w.U32(p.hostOrder);
        WriteDesc(w, p.desc);
        w.U8(static_cast<uint8_t>(p.peerCount));
        for (int i = 0; i < p.peerCount; i++) {
            w.U32(p.peers[i].order);
            w.U32(p.peers[i].host);
            w.U16(p.peers[i].port);
        }
        break;
    case kPacketRefuse:
        w.U32(p.reason);
        break;
    case kPacketHello:
        w.U32(p.order);
        break;
    case kPacketPlayer:
        w.U32(p.player);
        WriteName(w, p.shortName);
        WriteName(w, p.longName);
        break;
    case kPacketUnplayer:
        w.U32(p.player);
        break;
    case kPacketNumbered:
        w.U32(p.number);
        [[fallthrough]];
    case kPacketData:
        w.U32(p.from);
        w.U32(p.to);
        if (p.size) w.Bytes(p.data, p.size);
        break;
    default:
        break;
    }
    if (p.kind != kPacketData && p.kind != kPacketNumbered)
        w.PutU16At(6, static_cast<uint16_t>(w.out.size() - kPacketHeader));
    *out = std::move(w.out);
}
