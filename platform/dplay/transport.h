// What a machine's session needs of the network beneath it: links to other machines by address, a
// reliable ordered and an unreliable way to send on each, and the events of its links. Two backends:
// ENet over UDP and the in-process virtual network of the tests.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct LinkAddress {
    uint32_t host; // ENet's host field; 0 on the virtual network
    uint16_t port; // the listening port, or the virtual machine's number
};

enum class LinkEventKind { Connected, Disconnected, Received };

struct LinkEvent {
    LinkEventKind kind;
    int link;
    int timedOut; // Disconnected: the link went silent rather than being closed
    std::vector<uint8_t> bytes;
};

struct Transport {
    virtual ~Transport() = default;
    virtual int Start() = 0; // 1 when the machine can be reached
    virtual LinkAddress Local() = 0;
    virtual int Connect(LinkAddress to) = 0; // a link number, Connected follows; -1 on failure
    virtual void Send(int link, int reliable, const std::vector<uint8_t>& bytes) = 0;
    virtual void Disconnect(int link) = 0; // no event follows at this end
    virtual int Poll(LinkEvent* event) = 0;
    virtual LinkAddress AddressOf(int link) = 0;
    virtual uint32_t LatencyMs() = 0;
    // The addresses where sessions are sought.
    virtual int SeekAddresses(LinkAddress* out, int room) = 0;
    virtual int Alive() { return 1; }
    // Guaranteed packets the link sent again because they went unanswered (a lower bound).
    virtual uint32_t Resent(int) { return 0; }
};

std::unique_ptr<Transport> CreateEnetTransport();
// A new machine of the virtual network, numbered from 1 in creation order.
std::unique_ptr<Transport> CreateVirtualTransport(int* machineOut);
// The virtual network's next delivery or time-out on the platform clock.
int VirtualNetworkNextDue(uint64_t* counts);
uint32_t DplayTimeoutMs();
void DplayTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
