// The in-process virtual network: every machine a transport of one shared table, links with latency,
// jitter, loss, duplication and reordering of unreliable packets from a seeded generator of its own,
// reliable packets delayed in order and never lost, partitions and dead machines by test control. A
// link cut for the time-out ends at each living side as a silent link does.
#include <algorithm>
#include <array>

#include "platform/dplay/testing.h"
#include "platform/dplay/transport.h"
#include "platform/win32/clock.h"

namespace {

constexpr int kMaxMachines = 32;
constexpr int kMaxVirtualLinks = 256;
constexpr size_t kMaxInFlight = 65536;

// A slot is reused once its transport is gone, so its fields describe whichever machine holds the
// number now.
struct VMachine {
    int used;
    int dead;
    int isolated;
    std::vector<int> links; // local link number -> virtual link
};

// Side 0 is the machine that called Connect and side 1 the one it called; the two-element arrays
// are indexed by side. The slot stays in use until both sides are closed, or until the called side
// finds that the caller left before the link arrived.
struct VLink {
    int used;
    int machine[2];
    int local[2]; // the link number at each side, -1 until known there
    int closed[2];
    int reported[2];             // a time-out was delivered to that side
    uint64_t lastReliableDue[2]; // by receiving side
    int isCut;
    uint64_t cutSince;
    int cutForGood; // one side went away while the link was cut: the other side times out
};

struct VPacket {
    uint64_t due;
    // Breaks ties between packets due at the same count, so that they arrive in the order they
    // were scheduled.
    uint64_t seq;
    int link;
    int side; // the receiving side
    LinkEventKind kind;
    std::vector<uint8_t> bytes;
};

struct VNet {
    // Entry 0 is left unused because number 0 means no machine; hence the extra element here and
    // in the partition table.
    std::array<VMachine, kMaxMachines + 1> machines{};
    int machineCount = 0;
    std::array<VLink, kMaxVirtualLinks> links{};
    std::vector<VPacket> inFlight;
    uint64_t seq = 0;
    PlatformDplayLinkSettings settings{};
    uint64_t random = 0x9E3779B97F4A7C15ull;
    std::array<std::array<uint8_t, kMaxMachines + 1>, kMaxMachines + 1> partition{};
};

VNet gNet;

// An xorshift64* step. The state must not be zero, since zero would yield zero for ever;
// PlatformTestDplaySetLink therefore swaps a seed of 0 for the constant.
uint32_t NextRandom() {
    uint64_t x = gNet.random;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    gNet.random = x;
    return static_cast<uint32_t>((x * 0x2545F4914F6CDD1Dull) >> 32);
}

// Zero percent draws no number and leaves the generator's sequence unmoved; 100 is true on every
// draw, as the remainder is at most 99.
int Chance(uint32_t percent) {
    return percent && NextRandom() % 100 < percent;
}

uint64_t Now() {
    return PlatformClockPeek();
}

uint64_t Ms(uint32_t ms) {
    return PlatformCountsFromMilliseconds(ms);
}

// Works from the present state of both machines, while isCut keeps what RefreshCuts last saw. One
// direction of the partition table is enough because it is stored both ways.
int Cut(const VLink& l) {
    const VMachine& a = gNet.machines[l.machine[0]];
    const VMachine& b = gNet.machines[l.machine[1]];
    return l.cutForGood || a.dead || b.dead || a.isolated || b.isolated ||
           gNet.partition[l.machine[0]][l.machine[1]];
}

// Stamps the start of a cut on every link that has just become cut, and clears it on healed ones.
void RefreshCuts() {
    for (VLink& l : gNet.links) {
        if (!l.used) continue;
        if (Cut(l)) {
            // A link already cut keeps its first stamp, so repeated refreshes do not push its
            // time-out back.
            if (!l.isCut) l.cutSince = Now();
            l.isCut = 1;
        } else if (!l.reported[0] && !l.reported[1]) {
            // Healing counts only while neither side has been told of a time-out. After that the
            // link stays cut, so that the other side times out too.
            l.isCut = 0;
        }
    }
}

// At the limit a new entry is dropped whatever its kind, link events included.
void Schedule(int link, int side, LinkEventKind kind, std::vector<uint8_t> bytes, uint64_t due) {
    if (gNet.inFlight.size() >= kMaxInFlight) {
        DplayTrace("dplay: virtual network full, packet dropped");
        return;
    }
    gNet.inFlight.push_back(VPacket{due, gNet.seq++, link, side, kind, std::move(bytes)});
}

// With latency 50 and jitter 20 the delay is 50 to 70 ms. A held-back packet gets 71 more, 121 to
// 141 ms, so it lands behind any ordinary packet sent at the same moment.
uint64_t Delay(int extraReorder) {
    const PlatformDplayLinkSettings& s = gNet.settings;
    uint64_t ms = s.latencyMs + (s.jitterMs ? NextRandom() % (s.jitterMs + 1) : 0);
    if (extraReorder) ms += s.latencyMs + s.jitterMs + 1;
    return Now() + Ms(static_cast<uint32_t>(ms));
}

struct VirtualTransport final : Transport {
    int number = 0;

    VMachine& Me() { return gNet.machines[number]; }

    int Start() override { return 1; }
    LinkAddress Local() override { return LinkAddress{0, static_cast<uint16_t>(number)}; }

    // Local numbers are handed out by appending and are not reused while the machine lives. A
    // closed link leaves -1 in its place, so an old number cannot reach a newer link.
    int AddLocal(int link) {
        Me().links.push_back(link);
        return static_cast<int>(Me().links.size()) - 1;
    }

    int Connect(LinkAddress to) override {
        // Refusing the machine's own number keeps the two sides on different machines, which
        // SideOf and the packet search in Poll rely on.
        if (to.port == 0 || to.port > gNet.machineCount || to.port == number) return -1;
        int free = -1;
        for (int i = 0; i < kMaxVirtualLinks; i++)
            if (!gNet.links[i].used) {
                free = i;
                break;
            }
        if (free < 0) return -1;
        VLink& l = gNet.links[free];
        l = VLink{1, {number, to.port}, {-1, -1}, {0, 0}, {0, 0}, {0, 0}, 0, 0, 0};
        l.local[0] = AddLocal(free);
        // If the far machine is out of reach this stamps the start of the cut. The caller still
        // gets a link number, but no Connected is scheduled, and a cut that lasts ends in a
        // timed-out Disconnected from Poll.
        RefreshCuts();
        if (!Cut(l)) Schedule(free, 1, LinkEventKind::Connected, {}, Delay(0));
        return l.local[0];
    }

    int SideOf(int link, int local) {
        const VLink& l = gNet.links[link];
        return l.machine[0] == number && l.local[0] == local ? 0 : 1;
    }

    void Send(int local, int reliable, const std::vector<uint8_t>& bytes) override {
        if (Me().dead || local < 0 || local >= static_cast<int>(Me().links.size())) return;
        int link = Me().links[local];
        if (link < 0) return;
        VLink& l = gNet.links[link];
        int side = SideOf(link, local), other = 1 - side;
        if (l.closed[other] || l.closed[side]) return;
        if (Cut(l)) {
            DplayTrace("dplay: machine %d to %d cut, packet lost", number, l.machine[other]);
            return;
        }
        if (reliable) {
            // Jitter must not let a later packet overtake. If the first is due at 70 and the
            // second draws 55, the second is raised to 70 and the lower seq is delivered first.
            uint64_t due = std::max(Delay(0), l.lastReliableDue[other]);
            l.lastReliableDue[other] = due;
            Schedule(link, other, LinkEventKind::Received, bytes, due);
            return;
        }
        // Loss is decided before duplication, so a lost packet has no second copy.
        if (Chance(gNet.settings.lossPercent)) {
            DplayTrace("dplay: machine %d to %d packet lost", number, l.machine[other]);
            return;
        }
        Schedule(link, other, LinkEventKind::Received, bytes, Delay(Chance(gNet.settings.reorderPercent)));
        // The copy draws its own delay and its own chance of being held back, so it may arrive
        // before the first.
        if (Chance(gNet.settings.duplicatePercent))
            Schedule(link, other, LinkEventKind::Received, bytes,
                     Delay(Chance(gNet.settings.reorderPercent)));
    }

    void Disconnect(int local) override {
        if (local < 0 || local >= static_cast<int>(Me().links.size())) return;
        int link = Me().links[local];
        if (link < 0) return;
        VLink& l = gNet.links[link];
        int side = SideOf(link, local), other = 1 - side;
        Me().links[local] = -1;
        l.closed[side] = 1;
        // The end of the link is placed no earlier than the last reliable packet, so a goodbye
        // sent just before still arrives. Across a cut nothing is sent and the far side has to
        // time out; a side that has not heard of the link yet is told nothing.
        if (!l.closed[other] && !Cut(l) && l.local[other] >= 0)
            Schedule(link, other, LinkEventKind::Disconnected, {},
                     std::max(Delay(0), l.lastReliableDue[other]));
        if (l.closed[other]) l.used = 0;
    }

    // Hands out at most one event per call: time-outs first, in order of local number, then the
    // earliest packet that is due. A dead machine gets nothing.
    int Poll(LinkEvent* e) override {
        if (Me().dead) return 0;
        RefreshCuts();
        uint64_t now = Now();
        uint64_t timeout = Ms(DplayTimeoutMs());
        for (size_t local = 0; local < Me().links.size(); local++) {
            int link = Me().links[local];
            if (link < 0) continue;
            VLink& l = gNet.links[link];
            int side = SideOf(link, static_cast<int>(local));
            if (!l.isCut || l.reported[side] || now - l.cutSince < timeout) continue;
            // Closing this side also makes packets still in flight to it be discarded below. Until
            // then, packets sent before the cut are delivered as usual.
            l.reported[side] = 1;
            l.closed[side] = 1;
            Me().links[local] = -1;
            if (l.closed[1 - side]) l.used = 0;
            *e = LinkEvent{LinkEventKind::Disconnected, static_cast<int>(local), 1, {}};
            return 1;
        }
        int best = -1;
        for (size_t i = 0; i < gNet.inFlight.size(); i++) {
            const VPacket& p = gNet.inFlight[i];
            // Packets are matched by machine number, so those meant for an earlier machine of this
            // number turn up here too; its closed side makes them be dropped below.
            if (p.due > now || gNet.links[p.link].machine[p.side] != number) continue;
            if (best < 0 || p.due < gNet.inFlight[best].due ||
                (p.due == gNet.inFlight[best].due && p.seq < gNet.inFlight[best].seq))
                best = static_cast<int>(i);
        }
        if (best < 0) return 0;
        VPacket p = std::move(gNet.inFlight[best]);
        gNet.inFlight.erase(gNet.inFlight.begin() + best);
        VLink& l = gNet.links[p.link];
        if (!l.used || l.closed[p.side]) return Poll(e);
        if (p.kind == LinkEventKind::Connected && l.local[p.side] < 0 && l.closed[1 - p.side]) {
            // The caller went away before its link arrived.
            l.used = 0;
            return Poll(e);
        }
        if (p.kind == LinkEventKind::Connected && l.local[p.side] < 0) {
            // The far side learns of the link; the near side hears back one latency later.
            l.local[p.side] = AddLocal(p.link);
            // With a latency of 50 ms and prompt polling, the called side hears at 50 and the
            // caller at 100. The caller already has its local number, so its own Connected does
            // not send another back.
            Schedule(p.link, 1 - p.side, LinkEventKind::Connected, {}, Delay(0));
        }
        int local = l.local[p.side];
        // Data that overtook the Connected packet has no local number to be reported under and is
        // dropped.
        if (local < 0) return Poll(e);
        if (p.kind == LinkEventKind::Disconnected) {
            l.closed[p.side] = 1;
            Me().links[local] = -1;
            if (l.closed[1 - p.side]) l.used = 0;
        }
        *e = LinkEvent{p.kind, local, 0, std::move(p.bytes)};
        return 1;
    }

    LinkAddress AddressOf(int local) override {
        if (local < 0 || local >= static_cast<int>(Me().links.size()) || Me().links[local] < 0)
            return LinkAddress{0, 0};
        const VLink& l = gNet.links[Me().links[local]];
        return LinkAddress{0, static_cast<uint16_t>(l.machine[1 - SideOf(Me().links[local], local)])};
    }

    // The mean one-way delay, as jitter is drawn evenly from 0 up: latency 50 and jitter 20 give
    // 60.
    uint32_t LatencyMs() override { return gNet.settings.latencyMs + gNet.settings.jitterMs / 2; }

    int SeekAddresses(LinkAddress* out, int room) override {
        int n = 0;
        for (int m = 1; m <= gNet.machineCount && n < room; m++)
            if (m != number && gNet.machines[m].used) out[n++] = LinkAddress{0, static_cast<uint16_t>(m)};
        return n;
    }

    int Alive() override { return !Me().dead; }

    // Every link of this machine ends here, those it has not heard of yet too, while what is in
    // flight to the far sides (a goodbye, the end of the link) still arrives there: the next machine
    // of this number starts on links of its own.
    ~VirtualTransport() override {
        for (size_t local = 0; local < Me().links.size(); local++)
            if (Me().links[local] >= 0) {
                // The next machine of this number starts with its dead and isolated flags cleared,
                // which would make the old link look healed. This mark keeps it cut until the far
                // side times out.
                if (Cut(gNet.links[Me().links[local]])) gNet.links[Me().links[local]].cutForGood = 1;
                Disconnect(static_cast<int>(local));
            }
        // Catches links whose Connected is still on its way here: they have no local number, so
        // the loop above missed them, yet their callers must learn of the end.
        for (int i = 0; i < kMaxVirtualLinks; i++) {
            VLink& l = gNet.links[i];
            for (int side = 0; side < 2; side++) {
                if (!l.used || l.machine[side] != number || l.closed[side]) continue;
                l.closed[side] = 1;
                if (l.closed[1 - side])
                    l.used = 0;
                else if (Cut(l))
                    l.cutForGood = 1;
                else if (l.local[1 - side] >= 0)
                    Schedule(i, 1 - side, LinkEventKind::Disconnected, {},
                             std::max(Delay(0), l.lastReliableDue[1 - side]));
            }
        }
        Me().used = 0;
        Me().links.clear();
    }
};

} // namespace

std::unique_ptr<Transport> CreateVirtualTransport(int* machineOut) {
    // Takes the lowest free number: with 1 and 3 alive, the next machine is 2. machineCount is the
    // highest number given out, not how many live.
    int number = 1;
    while (number <= kMaxMachines && gNet.machines[number].used) number++;
    if (number > kMaxMachines) return nullptr;
    auto t = std::make_unique<VirtualTransport>();
    t->number = number;
    gNet.machineCount = std::max(gNet.machineCount, number);
    gNet.machines[t->number] = VMachine{1, 0, 0, {}};
    if (machineOut) *machineOut = t->number;
    return t;
}

// Returns 0 and leaves *counts alone when nothing is pending. The time given may already have
// passed if a machine has not polled since.
int VirtualNetworkNextDue(uint64_t* counts) {
    int any = 0;
    uint64_t best = 0;
    auto take = [&](uint64_t due) {
        if (!any || due < best) best = due;
        any = 1;
    };
    auto listening = [](int machine) { return gNet.machines[machine].used && !gNet.machines[machine].dead; };
    // Packets to a closed side or a dead machine are passed over, as they would produce no event.
    for (const VPacket& p : gNet.inFlight)
        if (gNet.links[p.link].used && !gNet.links[p.link].closed[p.side] &&
            listening(gNet.links[p.link].machine[p.side]))
            take(p.due);
    uint64_t timeout = PlatformCountsFromMilliseconds(DplayTimeoutMs());
    for (const VLink& l : gNet.links) {
        if (!l.used || !l.isCut) continue;
        // The same conditions as the time-out in Poll, so a clock moved to this moment finds the
        // event ready.
        for (int side = 0; side < 2; side++)
            if (!l.reported[side] && !l.closed[side] && l.local[side] >= 0 && listening(l.machine[side]))
                take(l.cutSince + timeout);
    }
    if (any) *counts = best;
    return any;
}

void PlatformTestDplaySetLink(const PlatformDplayLinkSettings& settings) {
    gNet.settings = settings;
    gNet.random = settings.seed ? settings.seed : 0x9E3779B97F4A7C15ull;
}

// Accepts numbers not created yet, and a new machine does not clear the table, so a partition can
// be laid before its machines exist.
void PlatformTestDplayPartition(int machineA, int machineB, int cut) {
    if (machineA < 1 || machineB < 1 || machineA > kMaxMachines || machineB > kMaxMachines) return;
    gNet.partition[machineA][machineB] = gNet.partition[machineB][machineA] = cut ? 1 : 0;
    RefreshCuts();
}

void PlatformTestDplayIsolate(int machine, int cut) {
    if (machine < 1 || machine > gNet.machineCount) return;
    gNet.machines[machine].isolated = cut ? 1 : 0;
    RefreshCuts();
}

void PlatformTestDplayKill(int machine) {
    if (machine < 1 || machine > gNet.machineCount) return;
    gNet.machines[machine].dead = 1;
    RefreshCuts();
}

void VirtualNetworkReset() {
    gNet.inFlight.clear();
    for (VLink& l : gNet.links) l = VLink{};
    for (auto& row : gNet.partition) row.fill(0);
    for (VMachine& m : gNet.machines) {
        m.dead = 0;
        m.isolated = 0;
    }
    gNet.settings = PlatformDplayLinkSettings{};
    gNet.random = 0x9E3779B97F4A7C15ull;
    gNet.machineCount = 0;
    // Live machines keep their numbers, so the count falls back to the highest one still in use
    // rather than to zero.
    for (int m = 1; m <= kMaxMachines; m++)
        if (gNet.machines[m].used) gNet.machineCount = m;
}
