// The UDP backend: one ENet host per machine on PLATFORM_DPLAY_ADDRESS (127.0.0.1 unless set) and
// PLATFORM_DPLAY_PORT (0 = a free port, which the trace names), channel 0 reliable and ordered, channel 1
// unreliable; sessions are sought only at PLATFORM_DPLAY_SEEK's addresses ("host:port,host:port" or
// ports alone on 127.0.0.1). A silent peer ends after the stand-in's time-out rather than ENet's own 30 s.
#include <enet/enet.h>

#include <cstdlib>
#include <cstring>

#include "platform/dplay/packet.h"
#include "platform/dplay/transport.h"

namespace {

constexpr int kMaxPeers = 32;
constexpr int kMaxLinks = 256;
constexpr int kMaxSeek = 16;

// 0 before the first try, 1 once ENet is up, -1 after a failed start. The failure is remembered,
// so later calls answer 0 without trying again.
int gEnetReady;

int EnsureEnet() {
    if (gEnetReady) return gEnetReady > 0;
    if (enet_initialize() != 0) {
        gEnetReady = -1;
        return 0;
    }
    std::atexit(enet_deinitialize);
    gEnetReady = 1;
    return 1;
}

int ParseAddress(const char* text, size_t n, LinkAddress* out) {
    char buffer[64];
    if (n == 0 || n >= sizeof buffer) return 0;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    const char* port = std::strrchr(buffer, ':');
    ENetAddress a{};
    if (port) {
        buffer[port - buffer] = 0;
        if (enet_address_set_host_ip(&a, buffer) != 0) return 0;
        port++;
    } else {
        enet_address_set_host_ip(&a, "127.0.0.1");
        port = buffer;
    }
    char* end = nullptr;
    long p = std::strtol(port, &end, 10);
    if (!end || *end || p <= 0 || p > 65535) return 0;
    *out = LinkAddress{a.host, static_cast<uint16_t>(p)};
    return 1;
}

struct EnetTransport final : Transport {
    ENetHost* host = nullptr;
    ENetPeer* links[kMaxLinks] = {};
    int connected[kMaxLinks] = {};
    uint32_t resent[kMaxLinks] = {};
    uint32_t lostSeen[kMaxLinks] = {}; // ENet's count of reliable time-outs when last looked at

    int Start() override {
        if (host) return 1;
        if (!EnsureEnet()) return 0;
        const char* at = std::getenv("PLATFORM_DPLAY_ADDRESS");
        if (!at || !*at) at = "127.0.0.1";
        char ip[32];
        ENetAddress a{};
        if (std::strlen(at) >= sizeof ip || enet_address_set_host_ip(&a, at) != 0) {
            DplayTrace("dplay: cannot listen on %.40s: not an IPv4 address", at);
            return 0;
        }
        const char* port = std::getenv("PLATFORM_DPLAY_PORT");
        a.port = static_cast<enet_uint16>(port ? std::strtoul(port, nullptr, 10) & 0xFFFF : 0);
        host = enet_host_create(&a, kMaxPeers, 2, 0, 0);
        if (!host) {
            DplayTrace("dplay: cannot listen on %s:%u", at, unsigned(a.port));
            return 0;
        }
        host->maximumPacketSize = 65536;
        ENetAddress bound{};
        // With port 0 the system picks the port at bind time, so the address is read back from the
        // socket. Local, the trace and the own-address test in SeekAddresses would otherwise see
        // port 0.
        if (enet_socket_get_address(host->socket, &bound) == 0) host->address = bound;
        if (enet_address_get_host_ip(&host->address, ip, sizeof ip) != 0) std::strcpy(ip, "?");
        DplayTrace("dplay: listening on %s:%u", ip, unsigned(host->address.port));
        return 1;
    }

    // ENet counts a reliable packet's time-outs (each a resend) and starts that count again every few
    // seconds: adding what grew since the last look gives a count that can fall short, never over.
    void CountResends() {
        for (int i = 0; i < kMaxLinks; i++) {
            if (!links[i]) continue;
            const uint32_t now = links[i]->packetsLost;
            // A count below the last one seen means ENet began again: after 5, a reading of 7 adds
            // 2, while a reading of 3 adds 3.
            resent[i] += now >= lostSeen[i] ? now - lostSeen[i] : now;
            lostSeen[i] = now;
        }
    }

    uint32_t Resent(int link) override {
        if (link < 0 || link >= kMaxLinks) return 0;
        CountResends(); // a link that just went keeps its count until the number is used again
        return resent[link];
    }

    LinkAddress Local() override {
        return host ? LinkAddress{host->address.host, host->address.port} : LinkAddress{0, 0};
    }

    // Gives the peer the lowest free number and stores number + 1 in its data pointer, so that a
    // null pointer means no link. Equal lower and upper limits make ENet give up on an
    // unacknowledged reliable packet after about t ms. Answers -1, with the peer untouched, when
    // no number is free; the callers then reset the peer.
    int NewLink(ENetPeer* peer) {
        for (int i = 0; i < kMaxLinks; i++)
            if (!links[i]) {
                links[i] = peer;
                connected[i] = 0;
                resent[i] = 0;
                lostSeen[i] = peer->packetsLost;
                peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
                uint32_t t = DplayTimeoutMs();
                enet_peer_timeout(peer, 0, t, t);
                return i;
            }
        return -1;
    }

    // ENet reuses its peer structures and the number in the data pointer can be stale, so it
    // counts only if the table still holds this very peer under it.
    int LinkOf(ENetPeer* peer) {
        intptr_t v = reinterpret_cast<intptr_t>(peer->data);
        return v > 0 && v <= kMaxLinks && links[v - 1] == peer ? static_cast<int>(v - 1) : -1;
    }

    // Answers a link number before the handshake is done; Send drops what is sent on it until Poll
    // has reported the connection.
    int Connect(LinkAddress to) override {
        if (!host) return -1;
        ENetAddress a{to.host, to.port};
        ENetPeer* peer = enet_host_connect(host, &a, 2, 0);
        if (!peer) return -1;
        int link = NewLink(peer);
        if (link < 0) enet_peer_reset(peer);
        return link;
    }

    void Send(int link, int reliable, const std::vector<uint8_t>& bytes) override {
        if (link < 0 || link >= kMaxLinks || !links[link] || !connected[link]) return;
        ENetPacket* p =
            enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (!p) return;
        // ENet owns the packet once enet_peer_send accepts it; on failure it is still ours to
        // destroy.
        if (enet_peer_send(links[link], reliable ? 0 : 1, p) != 0) enet_packet_destroy(p);
        enet_host_flush(host);
    }

    // The link number is free again at once, while ENet first delivers what is queued, such as a
    // leave packet. The cleared data pointer makes LinkOf answer -1 for the peer, so its later
    // disconnect event is passed over.
    void Disconnect(int link) override {
        if (link < 0 || link >= kMaxLinks || !links[link]) return;
        links[link]->data = nullptr;
        enet_peer_disconnect_later(links[link], 0);
        links[link] = nullptr;
        connected[link] = 0;
        enet_host_flush(host);
    }

    // Hands out one event per call and 0 when nothing waits. Events of peers without a link use up
    // budget instead of ending the call, and 256 of them end it, so the caller is not held here
    // for long.
    int Poll(LinkEvent* e) override {
        if (!host) return 0;
        CountResends();
        ENetEvent ev;
        for (int budget = 0; budget < 256; budget++) {
            if (enet_host_service(host, &ev, 0) <= 0) return 0;
            switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                int link = LinkOf(ev.peer);
                if (link < 0) link = NewLink(ev.peer);
                if (link < 0) {
                    enet_peer_reset(ev.peer);
                    continue;
                }
                connected[link] = 1;
                *e = LinkEvent{LinkEventKind::Connected, link, 0, {}};
                return 1;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                int link = LinkOf(ev.peer);
                if (link < 0) continue;
                links[link] = nullptr;
                connected[link] = 0;
                // ENet hands no reason; a peer that said goodbye sent a leave packet first.
                *e = LinkEvent{LinkEventKind::Disconnected, link, 1, {}};
                return 1;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                int link = LinkOf(ev.peer);
                if (link < 0) {
                    enet_packet_destroy(ev.packet);
                    continue;
                }
                *e =
                    LinkEvent{LinkEventKind::Received, link, 0,
                              std::vector<uint8_t>(ev.packet->data, ev.packet->data + ev.packet->dataLength)};
                enet_packet_destroy(ev.packet);
                return 1;
            }
            default:
                continue;
            }
        }
        return 0;
    }

    LinkAddress AddressOf(int link) override {
        if (link < 0 || link >= kMaxLinks || !links[link]) return LinkAddress{0, 0};
        return LinkAddress{links[link]->address.host, links[link]->address.port};
    }

    // Half the mean round trip over the connected links: 40 and 80 ms give 120 / 2 / 2 = 30.
    // Without a connected link it is 0.
    uint32_t LatencyMs() override {
        uint32_t sum = 0, n = 0;
        for (int i = 0; i < kMaxLinks; i++)
            if (links[i] && connected[i]) {
                sum += links[i]->roundTripTime;
                n++;
            }
        return n ? sum / n / 2 : 0;
    }

    // Entries that do not parse are passed over without ending the list. An entry equal to this
    // machine's own address is left out, so that several machines can share one list without
    // asking themselves.
    int SeekAddresses(LinkAddress* out, int room) override {
        const char* list = std::getenv("PLATFORM_DPLAY_SEEK");
        int n = 0;
        while (list && *list && n < room && n < kMaxSeek) {
            const char* comma = std::strchr(list, ',');
            size_t len = comma ? static_cast<size_t>(comma - list) : std::strlen(list);
            LinkAddress a{};
            if (ParseAddress(list, len, &a) && !(a.port == Local().port && a.host == Local().host))
                out[n++] = a;
            list = comma ? comma + 1 : nullptr;
        }
        return n;
    }

    // Peers are told at once with no wait for an answer, and this has to happen before the host
    // goes, because enet_host_destroy frees the peer structures.
    ~EnetTransport() override {
        if (!host) return;
        for (int i = 0; i < kMaxLinks; i++)
            if (links[i]) enet_peer_disconnect_now(links[i], 0);
        enet_host_flush(host);
        enet_host_destroy(host);
    }
};

} // namespace

std::unique_ptr<Transport> CreateEnetTransport() {
    return std::make_unique<EnetTransport>();
}
