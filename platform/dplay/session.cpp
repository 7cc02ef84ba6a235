// The DirectPlay object: one machine of a full-mesh session over a transport. The host answers queries
// and admits newcomers with the list of peers, every machine tells the others of its own players, and
// when the host's machine leaves, every survivor picks the machine that joined first as the new host.
// A peer's packets are trusted for nothing: the sender of a message is the player its link owns.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/dplay/packet.h"
#include "platform/dplay/testing.h"
#include "platform/dplay/transport.h"
#include "platform/host/host.h"
#include "platform/win32/clock.h"
#include "platform/win32/comobject.h"
#include "platform/win32/keyboard.h"

const IID IID_IDirectPlay = {0x5A1E0001, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirectPlay3A = {0x133EFE41, 0x32DC, 0x11D0, {0x9C, 0xFB, 0x00, 0xA0, 0xC9, 0x0A, 0x43, 0xCB}};
const GUID DPSPGUID_NETWORK_UDP = {0x5A1E0100, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};

void VirtualNetworkReset();

namespace {

// Bounds the links of a machine together: members, newcomers, seekers and its own queries.
// NewRemote closes a link that finds no slot.
constexpr int kMaxRemotes = 32;
constexpr int kMaxSessionPlayers = 32; // a session admits at most its dwMaxPlayers, and never more than these
constexpr size_t kMaxQueued = 1024;    // unguaranteed messages wait only while fewer than these do
constexpr size_t kMaxKept = 32768;     // guaranteed ones beyond these, or beyond kMaxKeptBytes,
constexpr size_t kMaxKeptBytes = 4u << 20; // cut their sender off
constexpr uint32_t kMaxOversize = 65536;
constexpr int kMaxTestProviders = 16;
constexpr size_t kTraceLines = 4096;

// ---- trace, settings, failures, providers

std::deque<std::string> gTrace;
uint32_t gTimeoutOverride;
int gTimedOutRounds; // listings that a time-out answered TRUE may start again

struct Failure {
    int count;
    HRESULT result;
};
Failure gFailures[7];

struct Provider {
    GUID guid;
    char name[64];
};
Provider gTestProviders[kMaxTestProviders];
int gTestProviderCount;

// The text must be a whole number up to 600000, ten minutes; "5s", an empty text or 600001 gives
// the fallback.
uint32_t EnvMs(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    unsigned long ms = std::strtoul(v, &end, 10);
    return end && !*end && ms <= 600000 ? static_cast<uint32_t>(ms) : fallback;
}

uint32_t WaitMs() {
    return EnvMs("PLATFORM_DPLAY_WAIT", 1000);
}

// Uses up one planned failure: a count of 2 makes the next two calls answer the set result and the
// third run normally. The result is left untouched when the answer is 0.
int Failing(PlatformDplayCall call, HRESULT* result) {
    Failure& f = gFailures[static_cast<int>(call)];
    if (f.count <= 0) return 0;
    f.count--;
    *result = f.result;
    return 1;
}

uint64_t NowMs() {
    return PlatformMillisecondsFromCounts(PlatformClockPeek());
}

uint64_t gGuidState = 0x5A1E5A1E12345678ull;

// Runs xorshift steps over a state that carries on from one call to the next, stirred with the
// clock and the salt, so that two sessions made at the same clock count are unlikely to match.
// Four rounds give 32 bits each: Data1, then Data2 with Data3, then the two halves of Data4.
GUID NewInstanceGuid(uint32_t salt) {
    gGuidState ^= PlatformClockPeek() + salt * 0x9E3779B97F4A7C15ull;
    GUID g{};
    for (int i = 0; i < 4; i++) {
        gGuidState ^= gGuidState << 13;
        gGuidState ^= gGuidState >> 7;
        gGuidState ^= gGuidState << 17;
        uint32_t v = static_cast<uint32_t>(gGuidState >> 16);
        if (i == 0) g.Data1 = v;
        if (i == 1) {
            g.Data2 = static_cast<uint16_t>(v);
            g.Data3 = static_cast<uint16_t>(v >> 16);
        }
        if (i >= 2) std::memcpy(g.Data4 + (i - 2) * 4, &v, 4);
    }
    return g;
}

// One slot per link, free while used is 0. seeking, joining or greeting tells Take which packet to
// send first when the link comes up; a new slot with none of them belongs to a machine that called
// in. Player::remote holds the slot's index, so a slot must not pass to another machine while
// players still point at it; Departed erases them first.
struct Remote {
    int used;
    int link;
    int connected;
    int member;   // a machine of the session (else a seeker, a newcomer not yet admitted, or a query)
    int seeking;  // this machine asked it for its session
    int joining;  // this machine asked it to be admitted
    int greeting; // this machine must greet it once linked (a peer of the welcome list)
    uint32_t order;
    // Unguaranteed messages go numbered on each link, so that the receiver knows which went missing.
    uint32_t sendNumber; // the next one sent
    uint32_t nextNumber; // one past the highest received
    uint64_t seen;       // bit i: number nextNumber - 1 - i arrived
    // numbered counts arrivals, duplicates included; missing falls again when a skipped number
    // turns up late.
    uint32_t numbered, missing, late;
};

struct Player {
    DPID id;
    int remote; // -1: this machine's own
    char shortName[kPacketNameRoom];
    char longName[kPacketNameRoom];
};

struct Message {
    DPID from, to;
    std::vector<uint8_t> bytes;
    int kept; // guaranteed or a system message: a full queue keeps it
};

// The address is kept because the query's link is closed once the answer is in; Open links to it
// afresh.
struct SeekResult {
    PacketDesc desc;
    LinkAddress address;
};

class Machine;
// Live objects, not owned: the constructor adds and the destructor removes them. MachineOf and
// ServiceAll rely on the list holding no destroyed one.
std::vector<Machine*> gMachines;
int gServicing;

void ServiceAll();
int NextDue(uint64_t* counts);

class Machine final : public ComObject<Machine, IDirectPlay3A> {
public:
    Machine(std::unique_ptr<Transport> transport, int virtualNumber)
        : net_(std::move(transport)), virtual_(virtualNumber) {
        gMachines.push_back(this);
        PlatformSetNetworkHook(ServiceAll, NextDue);
    }

    ~Machine() {
        gMachines.erase(std::find(gMachines.begin(), gMachines.end(), this));
        if (gMachines.empty()) PlatformSetNetworkHook(nullptr, nullptr);
    }

    int VirtualNumber() const { return virtual_; }
    int Port() const { return started_ && !virtual_ ? net_->Local().port : 0; }
    int Queued() const { return static_cast<int>(queue_.size()); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IDirectPlay3A || riid == IID_IDirectPlay || riid == IID_IUnknown) {
            refs++;
            *ppv = static_cast<IDirectPlay3A*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Close comes first, while the transport still exists, so that the peers of an open session
    // get a leave packet.
    void LastReleased() {
        Close();
        delete this;
    }

    // The leave packet must go out before Forget, which clears the slots that Broadcast looks
    // through. The transport stays started and seeks_ is kept, so a new Open can follow without
    // another listing.
    HRESULT Close() override {
        Trace("Close");
        if (state_ == kClosed) return DP_OK;
        Packet leave{};
        leave.kind = kPacketLeave;
        Broadcast(leave, 1);
        for (Remote& r : remotes_)
            if (r.used) Forget(r);
        players_.clear();
        ClearQueue();
        state_ = kClosed;
        host_ = 0;
        lost_ = 0;
        return DP_OK;
    }

    HRESULT CreatePlayer(LPDPID id, LPDPNAME name, HANDLE, LPVOID, DWORD, DWORD) override {
        Service();
        if (!id || (name && name->dwSize != sizeof(DPNAME))) return DPERR_INVALIDPARAMS;
        if (state_ != kOpen) return DPERR_INVALIDOBJECT;
        HRESULT failed;
        if (Failing(PlatformDplayCall::CreatePlayer, &failed)) return Trace("CreatePlayer failed"), failed;
        if (players_.size() >= PlayerLimit())
            return Trace("CreatePlayer refused: session full"), DPERR_CANTCREATEPLAYER;
        Player p{};
        // The upper half is the machine's order + 1 and the lower half a running count, so
        // machines hand out ids without asking each other, and the host with order 0 stays clear
        // of the reserved id 0. The first player of the machine with order 2 gets 00030001.
        // Receivers check the upper half against the sender's order in TakePacket.
        p.id = ((order_ + 1) << 16) | (++playerCounter_ & 0xFFFF);
        p.remote = -1;
        CopyPacketName(p.shortName, name ? name->lpszShortNameA : nullptr);
        CopyPacketName(p.longName, name ? name->lpszLongNameA : nullptr);
        players_.push_back(p);
        Broadcast(PlayerPacket(p), 1);
        *id = p.id;
        Trace("CreatePlayer %08X", unsigned(p.id));
        return DP_OK;
    }

    // Only a player of this machine can be destroyed. The other machines queue a system message
    // when they hear of it; none is queued here.
    HRESULT DestroyPlayer(DPID id) override {
        Service();
        int i = FindPlayer(id);
        if (i < 0 || players_[i].remote != -1) return DPERR_INVALIDPLAYER;
        players_.erase(players_.begin() + i);
        Packet p{};
        p.kind = kPacketUnplayer;
        p.player = id;
        Broadcast(p, 1);
        Trace("DestroyPlayer %08X", unsigned(id));
        return DP_OK;
    }

    // Covers only the open session, so an instance GUID is refused. The names handed out point
    // into the copied list and are gone when the call returns.
    HRESULT EnumPlayers(LPGUID instance, LPDPENUMPLAYERSCALLBACK2 callback, LPVOID context, DWORD) override {
        Service();
        if (!callback) return DPERR_INVALIDPARAMS;
        if (instance || state_ != kOpen) return DPERR_UNAVAILABLE;
        std::vector<Player> list = players_; // the callback may call back into the object
        for (Player& p : list) {
            DPNAME n{sizeof(DPNAME), 0, p.shortName, p.longName};
            if (!callback(p.id, DPPLAYERTYPE_PLAYER, &n, p.remote < 0 ? DPENUMPLAYERS_LOCAL : 0, context))
                break;
        }
        return DP_OK;
    }

    // Blocks while it queries the configured addresses: each gets a link, Take sends the query
    // once the link is up, and TakePacket stores answers in seeks_. The wait ends early when
    // seekPending_ reaches 0, as an answer, a refusal and a lost link each take one off. The
    // callback then sees the sessions that pass the filters and, unless it answered FALSE earlier,
    // a closing call with DPESC_TIMEDOUT.
    HRESULT EnumSessions(LPDPSESSIONDESC2 desc, DWORD timeOut, LPDPENUMSESSIONSCALLBACK2 callback,
                         LPVOID context, DWORD flags) override {
        if (!desc || desc->dwSize != sizeof(DPSESSIONDESC2) || !callback) return DPERR_INVALIDPARAMS;
        HRESULT failed;
        if (Failing(PlatformDplayCall::EnumSessions, &failed)) return Trace("EnumSessions failed"), failed;
        if (!Start()) return DPERR_NOCONNECTION;
        for (int round = 0;; round++) {
            seeks_.clear();
            LinkAddress addresses[kMaxRemotes];
            int count = net_->SeekAddresses(addresses, kMaxRemotes);
            seekPending_ = 0;
            for (int i = 0; i < count; i++) {
                Remote* r = NewRemote(net_->Connect(addresses[i]));
                if (!r) continue;
                r->seeking = 1;
                seekPending_++;
            }
            seekApplication_ = desc->guidApplication;
            WaitFor([this] { return seekPending_ <= 0; }, timeOut ? timeOut : WaitMs());
            for (Remote& r : remotes_)
                if (r.used && r.seeking) Forget(r);
            Trace("EnumSessions found %d", int(seeks_.size()));
            // The callback may start another listing, which would change seeks_ during the loop.
            std::vector<SeekResult> list = seeks_;
            static const GUID kNull{};
            DPSESSIONDESC2 last{};
            char lastName[kPacketNameRoom] = {};
            int listed = 0;
            for (SeekResult& s : list) {
                if (!(desc->guidApplication == kNull) && !(s.desc.application == desc->guidApplication))
                    continue;
                // A maximum of 0 means the session set no limit, so it does not count as full
                // here; 4 of 4 players does.
                int full = s.desc.maxPlayers && s.desc.currentPlayers >= s.desc.maxPlayers;
                if ((flags & DPENUMSESSIONS_AVAILABLE) && ((s.desc.flags & DPSESSION_JOINDISABLED) || full))
                    continue;
                DPSESSIONDESC2 d{};
                char name[kPacketNameRoom];
                std::memcpy(name, s.desc.name, sizeof name);
                ToDesc(s.desc, &d);
                d.lpszSessionNameA = name;
                DWORD wait = 0;
                if (!callback(&d, &wait, 0, context)) return DP_OK;
                last = d;
                // d.lpszSessionNameA points at a buffer of this loop step, so the name is copied
                // out and the pointer moved for the time-out call after the loop.
                std::memcpy(lastName, name, sizeof lastName);
                last.lpszSessionNameA = lastName;
                listed = 1;
            }
            // A test may have the time-out carry the last description and, answered TRUE, wait again.
            DWORD wait = 0;
            // With gTimedOutRounds at 2, rounds 0 and 1 may start again and round 2 ends the call
            // whatever the callback answers; at 0 there is just one listing.
            const int again = round < gTimedOutRounds;
            if (!callback(again && listed ? &last : nullptr, &wait, DPESC_TIMEDOUT, context) || !again)
                return DP_OK;
        }
    }

    HRESULT GetCaps(LPDPCAPS caps, DWORD) override {
        Service();
        if (!caps || caps->dwSize != sizeof(DPCAPS)) return DPERR_INVALIDPARAMS;
        *caps = DPCAPS{};
        caps->dwSize = sizeof(DPCAPS);
        caps->dwFlags = DPCAPS_GUARANTEEDSUPPORTED | DPCAPS_KEEPALIVEOPTIMIZED | (host_ ? DPCAPS_ISHOST : 0);
        caps->dwMaxBufferSize = kDirectPlayMaxMessage;
        caps->dwMaxQueueSize = static_cast<DWORD>(kMaxQueued);
        caps->dwMaxPlayers = kMaxSessionPlayers;
        caps->dwLatency = started_ ? net_->LatencyMs() : 0;
        caps->dwMaxLocalPlayers = kMaxSessionPlayers;
        caps->dwHeaderLength = kPacketHeader + 8;
        caps->dwTimeout = DplayTimeoutMs();
        return DP_OK;
    }

    HRESULT GetPlayerCaps(DPID id, LPDPCAPS caps, DWORD flags) override {
        if (FindPlayer(id) < 0) return DPERR_INVALIDPLAYER;
        HRESULT hr = GetCaps(caps, flags);
        if (hr != DP_OK) return hr;
        // GetCaps serviced the network: the player may have left meanwhile.
        const int i = FindPlayer(id);
        if (i < 0) return DPERR_INVALIDPLAYER;
        const Player& p = players_[i];
        // GetCaps tells whether this machine is the host; here the flag is set anew for the
        // machine that owns the player.
        int isHost = p.remote < 0 ? host_ : remotes_[p.remote].order == hostOrder_;
        caps->dwFlags = (caps->dwFlags & ~DWORD(DPCAPS_ISHOST)) | (isHost ? DPCAPS_ISHOST : 0) |
                        (p.remote < 0 ? DPPLAYERCAPS_LOCAL : 0);
        return DP_OK;
    }

    // CREATE opens at once as host with order 0 and writes the new instance GUID back to desc.
    // JOIN blocks: it takes the address of a session from the last listing, links to it and waits
    // for a welcome, a refusal or a lost link to set joinAnswer_. After a failed join the object
    // is closed again and can be opened anew.
    HRESULT Open(LPDPSESSIONDESC2 desc, DWORD flags) override {
        if (!desc || desc->dwSize != sizeof(DPSESSIONDESC2)) return DPERR_INVALIDPARAMS;
        if (state_ != kClosed) return DPERR_ALREADYINITIALIZED;
        HRESULT failed;
        if (Failing(PlatformDplayCall::Open, &failed)) return Trace("Open failed"), failed;
        if (!Start()) return DPERR_NOCONNECTION;
        if (flags & DPOPEN_CREATE) {
            desc_ = PacketDesc{};
            desc_.flags = desc->dwFlags;
            desc_.instance = NewInstanceGuid(net_->Local().port + 7919u * virtual_);
            desc_.application = desc->guidApplication;
            desc_.maxPlayers = desc->dwMaxPlayers;
            desc_.user[0] = desc->dwUser1;
            desc_.user[1] = desc->dwUser2;
            desc_.user[2] = desc->dwUser3;
            desc_.user[3] = desc->dwUser4;
            CopyPacketName(desc_.name, desc->lpszSessionNameA);
            desc->guidInstance = desc_.instance;
            host_ = 1;
            order_ = hostOrder_ = 0;
            nextOrder_ = 1;
            state_ = kOpen;
            Trace("Open CREATE \"%s\"", desc_.name);
            return DP_OK;
        }
        if (!(flags & DPOPEN_JOIN)) return DPERR_INVALIDFLAGS;
        const SeekResult* found = nullptr;
        for (const SeekResult& s : seeks_)
            if (s.desc.instance == desc->guidInstance) found = &s;
        if (!found) return Trace("Open JOIN: no such session"), DPERR_NOSESSIONS;
        Remote* r = NewRemote(net_->Connect(found->address));
        if (!r) return DPERR_NOCONNECTION;
        r->joining = 1;
        joinAnswer_ = 0;
        joinInstance_ = desc->guidInstance;
        // Set before waiting, because TakeWelcome ignores a welcome in another state.
        state_ = kJoining;
        WaitFor([this] { return joinAnswer_ != 0; }, std::max(WaitMs(), DplayTimeoutMs()));
        if (joinAnswer_ > 0) {
            Trace("Open JOIN \"%s\" as order %u", desc_.name, unsigned(order_));
            return DP_OK;
        }
        state_ = kClosed;
        for (Remote& x : remotes_)
            if (x.used) Forget(x);
        Trace("Open JOIN refused");
        // -2 is a refusal with a reason, which TakeJoin gives for a full session or disabled
        // joining. A lost link, an unknown session or no answer in time gives DPERR_NOSESSIONS.
        return joinAnswer_ == -2 ? DPERR_ACCESSDENIED : DPERR_NOSESSIONS;
    }

    // Takes the first message in the queue that fits the filters. With too small a buffer, or
    // none, the needed size is returned and the message stays queued, so a caller can ask for the
    // size first and call again. With DPRECEIVE_PEEK a delivered message stays too.
    HRESULT Receive(LPDPID from, LPDPID to, DWORD flags, LPVOID data, LPDWORD size) override {
        Service();
        if (!size || !from || !to) return DPERR_INVALIDPARAMS;
        HRESULT failed;
        if (Failing(PlatformDplayCall::Receive, &failed)) return Trace("Receive failed"), failed;
        auto it = queue_.begin();
        for (; it != queue_.end(); ++it) {
            if ((flags & DPRECEIVE_TOPLAYER) && it->to != *to) continue;
            if ((flags & DPRECEIVE_FROMPLAYER) && it->from != *from) continue;
            break;
        }
        if (it == queue_.end()) return DPERR_NOMESSAGES;
        DWORD need = static_cast<DWORD>(it->bytes.size());
        if (*size < need || !data) {
            *size = need;
            return DPERR_BUFFERTOOSMALL;
        }
        if (need) std::memcpy(data, it->bytes.data(), need);
        *from = it->from;
        *to = it->to;
        *size = need;
        if (!(flags & DPRECEIVE_PEEK)) Unqueue(it);
        if (dropped_ && queue_.size() < kMaxQueued) {
            Trace("receive queue has room again: %u unguaranteed messages dropped while full, the last from "
                  "%08X",
                  unsigned(dropped_), unsigned(droppedFrom_));
            dropped_ = 0;
        }
        return DP_OK;
    }

    // The sender must be a player of this machine. A message to player 0 goes once to each
    // connected member machine, which hands it to its own players, and directly into the queue for
    // the other local players. The packet only points at the caller's data; encoding copies it
    // before the call returns.
    HRESULT Send(DPID from, DPID to, DWORD flags, LPVOID data, DWORD size) override {
        Service();
        if (size > kDirectPlayMaxMessage)
            return Trace("Send refused: %u bytes", unsigned(size)), DPERR_SENDTOOBIG;
        if (size && !data) return DPERR_INVALIDPARAMS;
        if (state_ != kOpen) return DPERR_INVALIDOBJECT;
        int fi = FindPlayer(from);
        if (fi < 0 || players_[fi].remote != -1) return DPERR_INVALIDPLAYER;
        int ti = to ? FindPlayer(to) : -1;
        if (to && (ti < 0 || to == from)) return DPERR_INVALIDPLAYER;
        HRESULT failed;
        if (Failing(PlatformDplayCall::Send, &failed)) return Trace("Send failed"), failed;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        Packet p{};
        p.kind = kPacketData;
        p.from = from;
        p.to = to;
        p.data = bytes;
        p.size = size;
        int reliable = (flags & DPSEND_GUARANTEED) != 0;
        Trace("Send %08X to %08X, %u bytes%s", unsigned(from), unsigned(to), unsigned(size),
              reliable ? ", guaranteed" : "");
        if (!to) {
            Broadcast(p, reliable);
            for (const Player& local : std::vector<Player>(players_))
                if (local.remote == -1 && local.id != from) Queue(from, local.id, bytes, size, reliable);
        } else if (players_[ti].remote == -1) {
            Queue(from, to, bytes, size, reliable);
        } else {
            SendTo(remotes_[players_[ti].remote], p, reliable);
        }
        return DP_OK;
    }

    // Only the host may change the description, and the instance, application and player count
    // stay as they are. The others take it whole from the packet and queue a system message; the
    // host queues none for itself.
    HRESULT SetSessionDesc(LPDPSESSIONDESC2 desc, DWORD) override {
        Service();
        if (!desc || desc->dwSize != sizeof(DPSESSIONDESC2)) return DPERR_INVALIDPARAMS;
        if (state_ != kOpen || !host_) return DPERR_ACCESSDENIED;
        desc_.flags = desc->dwFlags;
        desc_.maxPlayers = desc->dwMaxPlayers;
        desc_.user[0] = desc->dwUser1;
        desc_.user[1] = desc->dwUser2;
        desc_.user[2] = desc->dwUser3;
        desc_.user[3] = desc->dwUser4;
        CopyPacketName(desc_.name, desc->lpszSessionNameA);
        Packet p{};
        p.kind = kPacketDesc;
        p.desc = desc_;
        Broadcast(p, 1);
        Trace("SetSessionDesc flags %08X \"%s\"", unsigned(desc_.flags), desc_.name);
        return DP_OK;
    }

    // ---- test controls

    void QueueOversize(DPID from, uint32_t bytes) {
        std::vector<uint8_t> big(std::min(bytes, kMaxOversize), 0xA5);
        queuedBytes_ += big.size();
        // Goes to the front, so the next Receive without filters meets it, and bypasses Queue and
        // its limits. The size is cut to 65536 bytes, well above what Send accepts.
        queue_.push_front(Message{from, LocalPlayer(), std::move(big), 1});
    }

    void SendRaw(const void* bytes, uint32_t size, int reliable) {
        std::vector<uint8_t> raw(static_cast<const uint8_t*>(bytes),
                                 static_cast<const uint8_t*>(bytes) + size);
        for (Remote& r : remotes_)
            if (r.used && r.member && r.connected) net_->Send(r.link, reliable, raw);
    }

    // The budget of 4096 events lets a call return even while packets keep arriving.
    void Service() {
        if (!started_ || !net_->Alive()) return;
        LinkEvent e;
        for (int budget = 0; budget < 4096 && net_->Poll(&e); budget++) Take(e);
    }

private:
    enum State { kClosed, kJoining, kOpen };

    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        int at = std::snprintf(line, sizeof line, "dplay %d: ", virtual_ ? virtual_ : Port());
        va_list args;
        va_start(args, format);
        std::vsnprintf(line + at, sizeof line - at, format, args);
        va_end(args);
        DplayTrace("%s", line);
    }

    size_t PlayerLimit() const {
        uint32_t limit = desc_.maxPlayers ? desc_.maxPlayers : kMaxSessionPlayers;
        return std::min<uint32_t>(limit, kMaxSessionPlayers);
    }

    int Start() {
        if (started_) return 1;
        started_ = net_->Start();
        return started_;
    }

    DPID LocalPlayer() const {
        for (const Player& p : players_)
            if (p.remote == -1) return p.id;
        return 0;
    }

    int FindPlayer(DPID id) const {
        for (size_t i = 0; i < players_.size(); i++)
            if (players_[i].id == id) return static_cast<int>(i);
        return -1;
    }

    // Takes over the link: when no slot is free it is closed here, so callers need only check for
    // null. remotes_ is a fixed array, so the pointer stays valid.
    Remote* NewRemote(int link) {
        if (link < 0) return nullptr;
        for (Remote& r : remotes_)
            if (!r.used) {
                r = Remote{};
                r.used = 1;
                r.link = link;
                return &r;
            }
        net_->Disconnect(link);
        return nullptr;
    }

    Remote* RemoteOf(int link) {
        for (Remote& r : remotes_)
            if (r.used && r.link == link) return &r;
        return nullptr;
    }

    int IndexOf(const Remote& r) const { return static_cast<int>(&r - remotes_); }

    // The trace tells what each link of the session lost as it ends.
    void Forget(Remote& r) {
        if (r.member)
            Trace(
                "link to machine %u ends: unguaranteed %u sent, %u received, %u missing, %u late; guaranteed "
                "%u resent",
                unsigned(r.order), unsigned(r.sendNumber), unsigned(r.numbered), unsigned(r.missing),
                unsigned(r.late), unsigned(net_->Resent(r.link)));
        // The slot holds the link number, so the link is closed before the slot is cleared.
        net_->Disconnect(r.link);
        r = Remote{};
    }

    // A number past the highest so far counts the ones skipped as missing; one behind it that was
    // skipped came late (beyond the 64 kept, it counts as late alone); one seen before is a duplicate.
    static void CountNumber(Remote& r, uint32_t number) {
        r.numbered++;
        // Unsigned subtraction carries on past the wrap from FFFFFFFF to 0, and a result in the
        // upper half means the number lies behind. With nextNumber 5, number 7 gives ahead 2: two
        // more missing, nextNumber 8. Number 6 then gives back 1, whose bit is clear, so it is
        // late and missing drops by 1. A second 6 finds the bit set and changes only numbered.
        const uint32_t ahead = number - r.nextNumber;
        if (ahead < 0x80000000u) {
            r.missing += ahead;
            // A shift by 64 is undefined in C++, so from 63 skipped numbers on the window starts
            // afresh with just this arrival.
            r.seen = ahead >= 63 ? 1 : (r.seen << (ahead + 1)) | 1;
            r.nextNumber = number + 1;
            return;
        }
        const uint32_t back = r.nextNumber - 1 - number;
        if (back >= 64) {
            r.late++;
        } else if (!(r.seen >> back & 1)) {
            r.seen |= uint64_t(1) << back;
            r.late++;
            if (r.missing) r.missing--;
        }
    }

    // A number is drawn only for a connected link, so one that is not up yet leaves no gap for the
    // receiver to count as missing. The numbering needs a separate encoding for each link.
    void SendTo(Remote& r, const Packet& p, int reliable) {
        if (!r.used || !r.connected) return;
        std::vector<uint8_t> bytes;
        if (p.kind == kPacketData && !reliable) {
            Packet numbered = p;
            numbered.kind = kPacketNumbered;
            numbered.number = r.sendNumber++;
            EncodePacket(numbered, &bytes);
        } else {
            EncodePacket(p, &bytes);
        }
        net_->Send(r.link, reliable, bytes);
    }

    // Reaches member machines only, not seekers or newcomers. Packets without a number are the
    // same for each link and are encoded once.
    void Broadcast(const Packet& p, int reliable) {
        if (p.kind == kPacketData && !reliable) {
            for (Remote& r : remotes_)
                if (r.used && r.member) SendTo(r, p, 0);
            return;
        }
        std::vector<uint8_t> bytes;
        EncodePacket(p, &bytes);
        for (Remote& r : remotes_)
            if (r.used && r.member && r.connected) net_->Send(r.link, reliable, bytes);
    }

    Packet PlayerPacket(const Player& pl) const {
        Packet p{};
        p.kind = kPacketPlayer;
        p.player = pl.id;
        std::memcpy(p.shortName, pl.shortName, sizeof p.shortName);
        std::memcpy(p.longName, pl.longName, sizeof p.longName);
        return p;
    }

    void SendLocalPlayers(Remote& r) {
        for (const Player& pl : players_)
            if (pl.remote == -1) SendTo(r, PlayerPacket(pl), 1);
    }

    // A full queue drops unguaranteed messages, the oldest first to make room for a guaranteed or a
    // system one, so that a flood cannot cost a player's leaving or a start. Guaranteed messages past
    // kMaxKept (or kMaxKeptBytes) come from a machine that floods: it is cut off.
    void Queue(DPID from, DPID to, const void* bytes, size_t size, int kept) {
        // At 1024 messages an unguaranteed arrival is itself dropped. A guaranteed one pushes out
        // the oldest unguaranteed one if there is any; otherwise the queue grows until one of the
        // larger limits cuts the sender off. System messages are exempt from those limits, since
        // they tell of players leaving and CutOff itself leads to more of them.
        if (queue_.size() >= kMaxQueued) {
            if (!kept) return DropUnguaranteed(from);
            if (unkept_) {
                auto it =
                    std::find_if(queue_.begin(), queue_.end(), [](const Message& m) { return !m.kept; });
                DropUnguaranteed(it->from);
                Unqueue(it);
            } else if ((queue_.size() >= kMaxKept || queuedBytes_ + size > kMaxKeptBytes) &&
                       from != DPID_SYSMSG) {
                return CutOff(from);
            }
        }
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        queue_.push_back(Message{from, to, std::vector<uint8_t>(b, b + size), kept});
        queuedBytes_ += size;
        if (!kept) unkept_++;
    }

    // Keeps queuedBytes_ and unkept_ in step with the queue; other ways of removing messages must
    // do the same.
    void Unqueue(std::deque<Message>::iterator it) {
        queuedBytes_ -= it->bytes.size();
        if (!it->kept) unkept_--;
        queue_.erase(it);
    }

    void ClearQueue() {
        queue_.clear();
        queuedBytes_ = 0;
        unkept_ = 0;
    }

    // Only the first loss of a run is traced, so a flood does not fill the trace; Receive reports
    // the total later.
    void DropUnguaranteed(DPID from) {
        if (!dropped_)
            Trace("receive queue full: unguaranteed messages dropped, the first from %08X", unsigned(from));
        dropped_++;
        droppedFrom_ = from;
    }

    // Removes the queued messages of the sender's machine and then the machine itself. The
    // messages must go first: Departed erases the players, after which FindPlayer could no longer
    // tell whose they are. System messages come from no player and stay. A sender on this machine
    // has no link to cut, so its message is just not queued.
    void CutOff(DPID from) {
        int fi = FindPlayer(from);
        if (fi < 0 || players_[fi].remote < 0) return;
        Remote& r = remotes_[players_[fi].remote];
        const int index = IndexOf(r);
        size_t before = queue_.size();
        std::deque<Message> kept;
        for (Message& m : queue_) {
            int i = FindPlayer(m.from);
            if (i < 0 || players_[i].remote != index) kept.push_back(std::move(m));
        }
        ClearQueue();
        for (Message& m : kept) {
            queuedBytes_ += m.bytes.size();
            if (!m.kept) unkept_++;
            queue_.push_back(std::move(m));
        }
        // The + 1 is the message that set this off, which did not enter the queue.
        Trace("machine %u cut off: its guaranteed messages fill the receive queue (%u dropped)",
              unsigned(r.order), unsigned(before - queue_.size() + 1));
        Departed(r, 0);
    }

    void QueueSystem(const void* bytes, size_t size) { Queue(DPID_SYSMSG, LocalPlayer(), bytes, size, 1); }

    // The count includes the new player, so it must be in players_ before this is called.
    void QueueCreate(DPID id) {
        DPMSG_CREATEPLAYERORGROUP m{
            DPSYS_CREATEPLAYERORGROUP, DPPLAYERTYPE_PLAYER, id, static_cast<DWORD>(players_.size()), 0, 0};
        QueueSystem(&m, sizeof m);
    }

    void QueueDestroy(DPID id) {
        DPMSG_DESTROYPLAYERORGROUP m{DPSYS_DESTROYPLAYERORGROUP, DPPLAYERTYPE_PLAYER, id, 0, 0};
        QueueSystem(&m, sizeof m);
    }

    // A name holds at most 63 characters, so with its NUL it fits the 64 bytes after the fixed
    // part. Four characters give a message of 84 + 5 = 89 bytes.
    void QueueDesc() {
        uint8_t m[kSetSessionDescMessageSize + kPacketNameRoom] = {};
        DWORD type = DPSYS_SETSESSIONDESC;
        std::memcpy(m, &type, 4);
        WriteSessionDescWire(desc_, m + 4);
        size_t n = std::strlen(desc_.name);
        std::memcpy(m + kSetSessionDescMessageSize, desc_.name, n + 1);
        QueueSystem(m, kSetSessionDescMessageSize + n + 1);
    }

    void ToDesc(const PacketDesc& s, DPSESSIONDESC2* d) const {
        *d = DPSESSIONDESC2{};
        d->dwSize = sizeof(DPSESSIONDESC2);
        d->dwFlags = s.flags;
        d->guidInstance = s.instance;
        d->guidApplication = s.application;
        d->dwMaxPlayers = s.maxPlayers;
        d->dwCurrentPlayers = s.currentPlayers;
        d->dwUser1 = s.user[0];
        d->dwUser2 = s.user[1];
        d->dwUser3 = s.user[2];
        d->dwUser4 = s.user[3];
    }

    // Services the machines of this process until done answers true or ms have passed; the cap of
    // 200000 steps ends the wait even if the clock stands still. On a virtual clock it jumps to
    // the next network event or to the deadline, whichever comes first, and on a real one it waits
    // 1 ms at a time.
    template <typename Done> void WaitFor(Done done, uint32_t ms) {
        uint64_t start = NowMs();
        for (int step = 0; step < 200000 && !done(); step++) {
            ServiceAll();
            if (done()) break;
            uint64_t now = NowMs();
            if (now - start >= ms) break;
            uint64_t limit = PlatformClockPeek() + PlatformCountsFromMilliseconds(start + ms - now);
            if (PlatformClockIsVirtual()) {
                uint64_t due = 0;
                if (!VirtualNetworkNextDue(&due) || due > limit) due = limit;
                if (due > PlatformClockPeek()) PlatformClockWaitUntil(due);
            } else {
                PlatformClockWaitUntil(PlatformClockPeek() + PlatformCountsFromMilliseconds(1));
            }
        }
    }

    // A machine of the session left, by its goodbye or by going silent.
    void Departed(Remote& r, int timedOut) {
        int index = IndexOf(r);
        int wasMember = r.member;
        uint32_t order = r.order;
        // i stays put after an erase, because the next player has moved into its place.
        for (size_t i = 0; i < players_.size();) {
            if (players_[i].remote == index) {
                DPID id = players_[i].id;
                players_.erase(players_.begin() + static_cast<long>(i));
                QueueDestroy(id);
            } else {
                i++;
            }
        }
        Forget(r);
        if (!wasMember || state_ != kOpen) return;
        Trace("machine %u left%s", unsigned(order), timedOut ? " (silent)" : "");
        int anyLeft = 0;
        for (const Remote& x : remotes_)
            if (x.used && x.member) anyLeft = 1;
        if (timedOut && !anyLeft && !host_) {
            // Everyone went silent at once: this machine is the one cut off. A host whose guests all
            // went silent still holds its session, alone.
            if (!lost_) {
                lost_ = 1;
                DPMSG_SESSIONLOST m{DPSYS_SESSIONLOST};
                QueueSystem(&m, sizeof m);
                Trace("session lost");
            }
            return;
        }
        // The survivors pick the lowest order left, their own included: when order 0 leaves 1, 2
        // and 3, each settles on 1 and only machine 1 sets host_. No packet is needed, as long as
        // they know the same members. nextOrder_ is kept above the orders heard of, so the new
        // host can admit machines without reusing one.
        if (order == hostOrder_ && !host_) {
            uint32_t oldest = order_;
            for (const Remote& x : remotes_)
                if (x.used && x.member && x.order < oldest) oldest = x.order;
            hostOrder_ = oldest;
            if (oldest == order_) {
                host_ = 1;
                DPMSG_HOST m{DPSYS_HOST};
                QueueSystem(&m, sizeof m);
                Trace("became the host");
            }
        }
    }

    // A machine that called in gets a slot without a role and has to send the first packet itself.
    // For the links this machine opened, the role decides what goes out first.
    void Take(LinkEvent& e) {
        Remote* r = RemoteOf(e.link);
        if (e.kind == LinkEventKind::Connected) {
            if (!r) r = NewRemote(e.link);
            if (!r) return;
            r->connected = 1;
            Packet p{};
            if (r->seeking) {
                p.kind = kPacketQuery;
                p.guid = seekApplication_;
                SendTo(*r, p, 1);
            } else if (r->joining) {
                p.kind = kPacketJoin;
                p.guid = joinInstance_;
                SendTo(*r, p, 1);
            } else if (r->greeting) {
                p.kind = kPacketHello;
                p.order = order_;
                // The hello goes before the players, because the receiver drops players of a
                // machine that is not yet a member and checks their ids against the order given in
                // the hello.
                SendTo(*r, p, 1);
                r->member = 1;
                SendLocalPlayers(*r);
            }
            return;
        }
        if (!r) return;
        if (e.kind == LinkEventKind::Disconnected) {
            // Counts a failed link as answered, so that the wait in EnumSessions need not run to
            // its end.
            if (r->seeking) seekPending_--;
            if (r->joining && state_ == kJoining) joinAnswer_ = -1;
            Departed(*r, e.timedOut);
            return;
        }
        // For messages p.data points into e.bytes, so p is used only while e lives.
        Packet p;
        const char* why = nullptr;
        if (!DecodePacket(e.bytes.data(), e.bytes.size(), &p, &why)) {
            Trace("packet of %u bytes dropped: %s", unsigned(e.bytes.size()), why);
            return;
        }
        TakePacket(*r, p);
    }

    int FromMember(const Remote& r, const char* what) {
        if (r.member && state_ == kOpen) return 1;
        Trace("%s from a machine outside the session dropped", what);
        return 0;
    }

    void TakePacket(Remote& r, const Packet& p) {
        switch (p.kind) {
        // Only the host of an open session of the asked application answers; the others refuse, so
        // the seeker need not wait for its time-out. The player count is taken from the live list,
        // as the one in desc_ is not kept up to date.
        case kPacketQuery: {
            Packet a{};
            if (state_ == kOpen && host_ && p.guid == desc_.application) {
                a.kind = kPacketAnswer;
                a.desc = desc_;
                a.desc.currentPlayers = static_cast<uint32_t>(players_.size());
            } else {
                a.kind = kPacketRefuse;
            }
            SendTo(r, a, 1);
            return;
        }
        case kPacketAnswer:
            if (!r.seeking) return;
            // The address must be read before Forget closes the link.
            seeks_.push_back(SeekResult{p.desc, net_->AddressOf(r.link)});
            seekPending_--;
            Forget(r);
            return;
        case kPacketJoin:
            TakeJoin(r, p);
            return;
        case kPacketWelcome:
            TakeWelcome(r, p);
            return;
        case kPacketRefuse:
            if (r.seeking) seekPending_--;
            if (r.joining && state_ == kJoining) joinAnswer_ = p.reason ? -2 : -1;
            Forget(r);
            return;
        case kPacketHello:
            if (state_ != kOpen || r.member) return;
            r.member = 1;
            r.order = p.order;
            // A hello with order 4 makes this at least 5, so that this machine, should it become
            // the host, does not give 4 to a newcomer.
            nextOrder_ = std::max(nextOrder_, p.order + 1);
            SendLocalPlayers(r);
            return;
        case kPacketPlayer: {
            if (!FromMember(r, "player")) return;
            // A machine can announce only ids made from its own order: order 2 must come with 0003
            // in the upper half. This keeps it from taking an id of another machine.
            if ((p.player >> 16) != r.order + 1) {
                Trace("player %08X not of its machine dropped", unsigned(p.player));
                return;
            }
            if (FindPlayer(p.player) >= 0) return;
            Player pl{};
            pl.id = p.player;
            pl.remote = IndexOf(r);
            std::memcpy(pl.shortName, p.shortName, sizeof pl.shortName);
            std::memcpy(pl.longName, p.longName, sizeof pl.longName);
            players_.push_back(pl);
            QueueCreate(pl.id);
            return;
        }
        case kPacketUnplayer: {
            if (!FromMember(r, "player end")) return;
            int i = FindPlayer(p.player);
            if (i < 0 || players_[i].remote != IndexOf(r)) return;
            players_.erase(players_.begin() + i);
            QueueDestroy(p.player);
            return;
        }
        case kPacketData:
        case kPacketNumbered:
            TakeData(r, p);
            return;
        case kPacketDesc:
            if (!FromMember(r, "session description")) return;
            if (r.order != hostOrder_) {
                Trace("session description from a machine not the host dropped");
                return;
            }
            desc_ = p.desc;
            QueueDesc();
            return;
        case kPacketLeave:
            Departed(r, 0);
            return;
        default:
            return;
        }
    }

    // Reason 0 stands for a session that is not hosted here and 1 for one that is full or has
    // joining disabled; Open turns them into different errors.
    void TakeJoin(Remote& r, const Packet& p) {
        Packet a{};
        a.kind = kPacketRefuse;
        if (state_ != kOpen || !host_ || !(p.guid == desc_.instance)) {
            SendTo(r, a, 1);
            return;
        }
        if ((desc_.flags & DPSESSION_JOINDISABLED) || players_.size() >= PlayerLimit()) {
            a.reason = 1;
            Trace("join refused: %s",
                  (desc_.flags & DPSESSION_JOINDISABLED) ? "joining disabled" : "session full");
            SendTo(r, a, 1);
            return;
        }
        a = Packet{};
        a.kind = kPacketWelcome;
        a.order = nextOrder_++;
        a.hostOrder = order_;
        a.desc = desc_;
        a.desc.currentPlayers = static_cast<uint32_t>(players_.size());
        // The list is built before r becomes a member, so the newcomer is not told of itself. The
        // host is not in it either: the newcomer is already linked to it. The addresses are those
        // the host's own transport gives for its links.
        for (const Remote& x : remotes_) {
            if (!x.used || !x.member || !x.connected || a.peerCount >= kPacketMaxPeers) continue;
            LinkAddress at = net_->AddressOf(x.link);
            a.peers[a.peerCount++] = PacketPeer{x.order, at.host, at.port};
        }
        r.member = 1;
        r.order = a.order;
        // The welcome goes first, because the newcomer drops players until it has opened the
        // session.
        SendTo(r, a, 1);
        SendLocalPlayers(r);
        Trace("admitted machine %u", unsigned(a.order));
    }

    // The host has admitted this machine: its order and the description come from the packet. It
    // then links to the listed peers itself and greets them in Take, which completes the mesh; a
    // peer that cannot be linked is passed over.
    void TakeWelcome(Remote& r, const Packet& p) {
        if (!r.joining || state_ != kJoining) return;
        r.joining = 0;
        r.member = 1;
        r.order = p.hostOrder;
        order_ = p.order;
        hostOrder_ = p.hostOrder;
        nextOrder_ = p.order + 1;
        desc_ = p.desc;
        host_ = 0;
        lost_ = 0;
        state_ = kOpen;
        joinAnswer_ = 1;
        for (int i = 0; i < p.peerCount; i++) {
            const PacketPeer& peer = p.peers[i];
            if (peer.order == order_ || peer.order == hostOrder_) continue;
            Remote* x = NewRemote(net_->Connect(LinkAddress{peer.host, peer.port}));
            if (!x) continue;
            x->greeting = 1;
            x->order = peer.order;
            nextOrder_ = std::max(nextOrder_, peer.order + 1);
        }
    }

    void TakeData(Remote& r, const Packet& p) {
        if (!FromMember(r, "message")) return;
        // Counted before the checks below, so a message dropped there does not show up as missing
        // on the link.
        if (p.kind == kPacketNumbered) CountNumber(r, p.number);
        int fi = FindPlayer(p.from);
        if (fi < 0 || players_[fi].remote != IndexOf(r)) {
            Trace("message with a forged sender %08X dropped", unsigned(p.from));
            return;
        }
        if (p.to) {
            int ti = FindPlayer(p.to);
            if (ti < 0 || players_[ti].remote != -1) {
                Trace("message to %08X, not a player here, dropped", unsigned(p.to));
                return;
            }
            // Unguaranteed messages travel as kPacketNumbered, so the kind alone tells whether a
            // full queue must keep this one.
            Queue(p.from, p.to, p.data, p.size, p.kind == kPacketData);
            return;
        }
        // Queue may cut the sender off, and that erases players, so the loop runs over a copy.
        for (const Player& local : std::vector<Player>(players_))
            if (local.remote == -1) Queue(p.from, local.id, p.data, p.size, p.kind == kPacketData);
    }

    std::unique_ptr<Transport> net_;
    int virtual_;
    int started_ = 0;
    State state_ = kClosed;
    int host_ = 0;
    int lost_ = 0;
    // The machine that created the session has order 0 and newcomers get rising numbers; the
    // lowest order present takes over when the host leaves.
    uint32_t order_ = 0, hostOrder_ = 0, nextOrder_ = 1;
    uint32_t playerCounter_ = 0;
    PacketDesc desc_{};
    Remote remotes_[kMaxRemotes] = {};
    std::vector<Player> players_;
    std::deque<Message> queue_;
    size_t queuedBytes_ = 0; // of the messages in the queue
    size_t unkept_ = 0;      // unguaranteed messages in the queue
    uint32_t dropped_ = 0;   // unguaranteed messages dropped since the queue was last below its limit
    DPID droppedFrom_ = 0;
    std::vector<SeekResult> seeks_;
    int seekPending_ = 0;
    GUID seekApplication_{};
    GUID joinInstance_{};
    // 0 while waiting, 1 admitted, -1 failed or refused without a reason, -2 refused with one.
    int joinAnswer_ = 0;
};

// A call from inside a running pass returns at once, so one pass does not start another in the
// middle of its packet handling.
void ServiceAll() {
    if (gServicing) return;
    gServicing = 1;
    for (size_t i = 0; i < gMachines.size(); i++) gMachines[i]->Service();
    gServicing = 0;
}

int NextDue(uint64_t* counts) {
    return VirtualNetworkNextDue(counts);
}

// Compares addresses with the live objects and does not follow dp, so a pointer that is not on the
// list gives null.
Machine* MachineOf(IDirectPlay3A* dp) {
    for (Machine* m : gMachines)
        if (static_cast<IDirectPlay3A*>(m) == dp) return m;
    return nullptr;
}

} // namespace

uint32_t DplayTimeoutMs() {
    return gTimeoutOverride ? gTimeoutOverride : EnvMs("PLATFORM_DPLAY_TIMEOUT", 3000);
}

// The kept line has no newline; it is added only for the host's trace, and a line that fills the
// 320 bytes goes without. The oldest line is dropped once 4096 are kept, so indexes shift from
// then on.
void DplayTrace(const char* format, ...) {
    char line[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (gTrace.size() >= kTraceLines) gTrace.pop_front();
    gTrace.emplace_back(line);
    std::strncat(line, "\n", sizeof line - std::strlen(line) - 1);
    HostTrace(line);
}

// Providers set by a test replace the UDP one in the list. They are copied first, so the callback
// gets writable names and can change the test's table without disturbing the loop.
HRESULT DirectPlayEnumerateA(LPDPENUMDPCALLBACKA callback, LPVOID context) {
    if (!callback) return DPERR_INVALIDPARAMS;
    // A failing enumeration lists no provider at all.
    HRESULT failed = DP_OK;
    if (Failing(PlatformDplayCall::Enumerate, &failed))
        return DplayTrace("DirectPlayEnumerate lists none"), failed;
    if (gTestProviderCount == 0) {
        GUID g = DPSPGUID_NETWORK_UDP;
        char name[] = "NETWORK UDP connection";
        callback(&g, name, 3, 0, context);
        return DP_OK;
    }
    Provider list[kMaxTestProviders];
    int count = gTestProviderCount;
    std::memcpy(list, gTestProviders, sizeof list);
    for (int i = 0; i < count; i++)
        if (!callback(&list[i].guid, list[i].name, 3, 0, context)) break;
    return DP_OK;
}

// The new object owns its transport, which is started only by the first listing or Open.
// DPSPGUID_NETWORK_UDP works even while test providers are set.
HRESULT DirectPlayCreate(LPGUID provider, LPDIRECTPLAY* out, IUnknown* outer) {
    if (!out || !provider) return DPERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    HRESULT failed = DP_OK;
    if (Failing(PlatformDplayCall::Create, &failed)) return DplayTrace("DirectPlayCreate failed"), failed;
    std::unique_ptr<Transport> net;
    int number = 0;
    if (*provider == DPSPGUID_NETWORK_UDP) {
        net = CreateEnetTransport();
    } else {
        for (int i = 0; i < gTestProviderCount; i++)
            if (gTestProviders[i].guid == *provider) net = CreateVirtualTransport(&number);
        if (!net) return DPERR_UNAVAILABLE;
    }
    *out = new Machine(std::move(net), number);
    return DP_OK;
}

// The count is held between 0 and 16, and 0 brings the UDP provider back to the listing. Provider
// i gets a GUID ending in i + 1, the same on each call, so a GUID kept by a test goes on naming
// that position.
void PlatformTestDplaySetProviders(const char* const* names, int count) {
    gTestProviderCount = std::clamp(count, 0, kMaxTestProviders);
    for (int i = 0; i < gTestProviderCount; i++) {
        Provider& p = gTestProviders[i];
        p.guid = GUID{0x5A1E0000, 0, 0, {0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i + 1)}};
        std::snprintf(p.name, sizeof p.name, "%s", names && names[i] ? names[i] : "VIRTUAL");
    }
}

const GUID* PlatformTestDplayProviderGuid(int index) {
    return index >= 0 && index < gTestProviderCount ? &gTestProviders[index].guid : nullptr;
}

int PlatformTestDplayMachineOf(IDirectPlay3A* dp) {
    Machine* m = MachineOf(dp);
    return m ? m->VirtualNumber() : 0;
}

// Adds no reference, so the pointer lasts only as long as the object's holder keeps it. Number 0,
// which UDP machines have, finds nothing.
IDirectPlay3A* PlatformTestDplayObject(int machine) {
    for (Machine* m : gMachines)
        if (machine > 0 && m->VirtualNumber() == machine) return m;
    return nullptr;
}

void PlatformTestDplaySetTimeout(uint32_t ms) {
    gTimeoutOverride = ms;
}

void PlatformTestDplaySetTimedOutRounds(int rounds) {
    gTimedOutRounds = rounds > 0 ? rounds : 0;
}

void PlatformTestDplayFail(PlatformDplayCall call, int count, HRESULT result) {
    gFailures[static_cast<int>(call)] = Failure{count, result};
}

void PlatformTestDplayQueueOversize(IDirectPlay3A* dp, DPID from, uint32_t bytes) {
    if (Machine* m = MachineOf(dp)) m->QueueOversize(from, bytes);
}

void PlatformTestDplaySendRaw(IDirectPlay3A* dp, const void* bytes, uint32_t size, int reliable) {
    if (Machine* m = MachineOf(dp)) m->SendRaw(bytes, size, reliable);
}

int PlatformTestDplayPort(IDirectPlay3A* dp) {
    Machine* m = MachineOf(dp);
    return m ? m->Port() : 0;
}

int PlatformTestDplayQueued(IDirectPlay3A* dp) {
    Machine* m = MachineOf(dp);
    return m ? m->Queued() : 0;
}

// Runs the network for ms of platform time. On a virtual clock it jumps from one network event to
// the next, and an event already due moves the clock by one count, so that each step makes
// progress.
void PlatformTestDplayRun(uint32_t ms) {
    uint64_t end = PlatformClockPeek() + PlatformCountsFromMilliseconds(ms);
    for (int step = 0; step < 200000; step++) {
        ServiceAll();
        uint64_t now = PlatformClockPeek();
        if (now >= end) break;
        uint64_t next = end;
        if (PlatformClockIsVirtual()) {
            uint64_t due = 0;
            if (VirtualNetworkNextDue(&due) && due < next) next = due > now ? due : now + 1;
        } else {
            next = std::min(end, now + PlatformCountsFromMilliseconds(1));
        }
        PlatformClockWaitUntil(next);
    }
    ServiceAll();
}

int PlatformTestDplayTraceCount() {
    return static_cast<int>(gTrace.size());
}

// The pointer lasts until the line is dropped from the trace or the trace is cleared.
const char* PlatformTestDplayTraceLine(int index) {
    return index >= 0 && index < static_cast<int>(gTrace.size()) ? gTrace[index].c_str() : nullptr;
}

int PlatformTestDplayTraceFind(const char* text, int from) {
    for (int i = std::max(from, 0); i < static_cast<int>(gTrace.size()); i++)
        if (gTrace[i].find(text) != std::string::npos) return i;
    return -1;
}

void PlatformTestDplayClearTrace() {
    gTrace.clear();
}

// gMachines is not touched: objects still alive have to be released by their holders.
void PlatformTestDplayReset() {
    gTestProviderCount = 0;
    for (Failure& f : gFailures) f = Failure{};
    gTimeoutOverride = 0;
    gTimedOutRounds = 0;
    gTrace.clear();
    VirtualNetworkReset();
}
