// The stand-in's own packets between machines: an 8-byte header (magic, version, kind, body length)
// and one body per kind, little-endian. Everything from a peer is untrusted: the decoder checks the
// header, every length, count and name, and answers 0 with a reason for anything else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dplay.h"

constexpr uint32_t kPacketMagic = 0x50445842; // "BXDP"
constexpr uint8_t kPacketVersion = 1;
constexpr size_t kPacketHeader = 8;
constexpr int kPacketNameRoom = 64; // names travel cut to 63 characters
constexpr int kPacketMaxPeers = 8;
// The largest body: a numbered packet's number, two ids and the largest message.
constexpr size_t kPacketMaxBody = 12 + kDirectPlayMaxMessage;

enum PacketKind : uint8_t {
    kPacketQuery = 1,     // a seeker asks for the session (application GUID)
    kPacketAnswer = 2,    // the host's session description
    kPacketJoin = 3,      // a newcomer asks to join (instance GUID)
    kPacketWelcome = 4,   // the host admits it: its order, the host's order, the description, the peers
    kPacketRefuse = 5,    // the host refuses it (reason)
    kPacketHello = 6,     // a newcomer greets a peer of the peer list (its order)
    kPacketPlayer = 7,    // a player of the sending machine exists (id, names)
    kPacketUnplayer = 8,  // a player of the sending machine is gone
    kPacketData = 9,      // a message between players
    kPacketDesc = 10,     // the host changed the session description
    kPacketLeave = 11,    // the sending machine closes the session
    kPacketNumbered = 12, // an unguaranteed message with its number on the link (number, as data)
};

struct PacketDesc {
    uint32_t flags;
    GUID instance;
    GUID application;
    uint32_t maxPlayers;
    uint32_t currentPlayers;
    uint32_t user[4];
    char name[kPacketNameRoom];
};

struct PacketPeer {
    uint32_t order;
    uint32_t host;
    uint16_t port;
};

struct Packet {
    uint8_t kind;
    GUID guid;          // query: application; join: instance
    uint32_t order;     // welcome: the newcomer's; hello: the sender's
    uint32_t hostOrder; // welcome
    uint32_t reason;    // refuse
    PacketDesc desc;    // answer, welcome, desc
    int peerCount;      // welcome
    PacketPeer peers[kPacketMaxPeers];
    DPID player; // player, unplayer
    char shortName[kPacketNameRoom];
    char longName[kPacketNameRoom];
    DPID from, to;       // data, numbered
    const uint8_t* data; // data, numbered: points into the decoded bytes
    uint32_t size;
    uint32_t number; // numbered: one more than the last unguaranteed message on the link
};

// 1 and the packet, or 0 with a short reason for the trace.
int DecodePacket(const uint8_t* bytes, size_t size, Packet* out, const char** why);
void EncodePacket(const Packet& packet, std::vector<uint8_t>* out);

// The 80-byte wire form of a session description and back (the name pointers travel as 0).
void WriteSessionDescWire(const PacketDesc& desc, uint8_t out[kSessionDescWireSize]);
void ReadSessionDescWire(const uint8_t in[kSessionDescWireSize], PacketDesc* desc);
// Copies text into a name field, cut to its room and terminated; null gives "".
void CopyPacketName(char (&out)[kPacketNameRoom], const char* text);
