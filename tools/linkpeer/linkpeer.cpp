// linkpeer: one machine of a session over the DirectPlay stand-in (the UDP provider), for trying the
// network by hand and for the process tests. It reads one command a line from its input and prints
// one answer a line, and prints what arrives as it arrives:
//   host NAME                  open a session; answers "hosting PORT"
//   seek                       list the sessions at PLATFORM_DPLAY_SEEK; "session NAME", then "seek N"
//   join NAME                  join the listed session of that name; "joined" or "join failed"
//   player NAME                create the player; "player ID"
//   destroy                    destroy it; "destroyed"
//   send all|ID g|u TEXT       send TEXT to everyone or one player, guaranteed or not; "sent"
//   sendhex all|ID g|u HEX     the same with bytes written as hex digits; "sent"
//   hex 0|1                    arrivals from players printed as hex digits ("recv FROM HEX"); "hex N"
//   joinable 0|1               open or close the session to newcomers (host); "joinable N"
//   players                    "players N ID..."
//   caps                       "caps host H latency MS"
//   raw truncated|oversize|forged|version|garbage   send a bad packet by hand; "raw KIND"
//   play lobby|race SECONDS SEED   play the game's messages as a machine of the session does, to all:
//                              lobby: a ready status, every malformed lobby message, a seeded random
//                              stream, a ready status again; race: the start answer and controls as a
//                              driver sends them, every malformed race message, then a seeded random
//                              stream; "played N": the malformed ones sent (the lobby's random
//                              stream is malformed too)
//   flood lobby|race COUNT SECONDS SEED   COUNT seeded random messages to all, spread over SECONDS:
//                              lobby: statuses of random choices (an eighth out of range, an eighth of
//                              another type), guaranteed, then a ready status; race: in-race
//                              messages, not guaranteed, of every type but the start's seed and
//                              the pause, which a player may send to all; "flooded N"
//   quit
// Arrivals: "recv FROM TEXT", "create ID", "destroy ID", "host", "lost", "desc FLAGS NAME". Ids are hex.
// --seconds N ends it after N seconds (default 60) whatever it is doing.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dplay.h"
#include "platform/testing.h"

namespace {

const GUID kApplication = {0x4730BDA0, 0xEBBC, 0x11D0, {0xBB, 0x84, 0x00, 0xA0, 0x24, 0xF0, 0x0D, 0x11}};

IDirectPlay3A* gDp;
DPID gPlayer;
int gHex;
struct Listed {
    GUID instance;
    std::string name;
};
std::vector<Listed> gListed;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

uint32_t Word(const std::vector<uint8_t>& m, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= m.size()) std::memcpy(&v, m.data() + at, 4);
    return v;
}

void Drain() {
    std::vector<uint8_t> buffer(kDirectPlayMaxMessage);
    for (int i = 0; i < 1000; i++) {
        DPID from = 0, to = 0;
        DWORD size = kDirectPlayMaxMessage;
        if (gDp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size) != DP_OK) return;
        std::vector<uint8_t> m(buffer.begin(), buffer.begin() + size);
        if (from != DPID_SYSMSG && gHex) {
            std::string text;
            for (uint8_t b : m) {
                char two[3];
                std::snprintf(two, sizeof two, "%02X", unsigned(b));
                text += two;
            }
            Say("recv %08X %s", unsigned(from), text.c_str());
            continue;
        }
        if (from != DPID_SYSMSG) {
            std::string text(m.begin(), m.end());
            for (char& c : text)
                if (c < 0x20 || c > 0x7E) c = '.';
            Say("recv %08X %s", unsigned(from), text.c_str());
            continue;
        }
        switch (Word(m, 0)) {
        case DPSYS_CREATEPLAYERORGROUP:
            Say("create %08X", unsigned(Word(m, 8)));
            break;
        case DPSYS_DESTROYPLAYERORGROUP:
            Say("destroy %08X", unsigned(Word(m, 8)));
            break;
        case DPSYS_HOST:
            Say("host");
            break;
        case DPSYS_SESSIONLOST:
            Say("lost");
            break;
        case DPSYS_SETSESSIONDESC: {
            std::string name;
            for (size_t i = kSetSessionDescMessageSize; i < m.size() && m[i]; i++) name += char(m[i]);
            Say("desc %08X %s", unsigned(Word(m, 8)), name.c_str());
            break;
        }
        default:
            Say("system %08X", unsigned(Word(m, 0)));
        }
    }
}

DPSESSIONDESC2 Desc() {
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kApplication;
    return d;
}

std::vector<DPID> Players() {
    std::vector<DPID> ids;
    gDp->EnumPlayers(
        nullptr,
        [](DPID id, DWORD, LPCDPNAME, DWORD, LPVOID ctx) -> BOOL {
            static_cast<std::vector<DPID>*>(ctx)->push_back(id);
            return TRUE;
        },
        &ids, 0);
    return ids;
}

void Raw(const std::string& kind) {
    std::vector<uint8_t> p = {0x42, 0x58, 0x44, 0x50, 1, 9, 0, 0};
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) p.push_back(uint8_t(v >> (8 * i)));
    };
    if (kind == "truncated") {
        p.resize(5);
    } else if (kind == "oversize") {
        put(gPlayer);
        put(0);
        p.resize(p.size() + kDirectPlayMaxMessage + 1, 'o');
    } else if (kind == "forged") {
        DPID other = 0;
        for (DPID id : Players())
            if (id != gPlayer) other = id;
        put(other ? other : 0x00FF0001);
        put(0);
        const char text[] = "forged";
        p.insert(p.end(), text, text + 6);
    } else if (kind == "version") {
        p[4] = 7;
        put(gPlayer);
        put(0);
    } else {
        p = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    }
    PlatformTestDplaySendRaw(gDp, p.data(), static_cast<uint32_t>(p.size()), 1);
    Say("raw %s", kind.c_str());
}

using Bytes = std::vector<uint8_t>;

Bytes Message(size_t size, uint8_t type) {
    Bytes m(size, 0);
    if (size) m[0] = type;
    return m;
}
void Put32(Bytes& m, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4 && at + i < m.size(); i++) m[at + i] = uint8_t(v >> (8 * i));
}
void SendAll(const Bytes& m, DWORD flags = 0) {
    gDp->Send(gPlayer, 0, flags, const_cast<uint8_t*>(m.data()), static_cast<DWORD>(m.size()));
}

// The game's 36-byte status: car, gearbox, sensitivity, ready, valid, host flag, track, factor.
Bytes Status(int32_t car, int32_t gearbox, int32_t sensitivity, int32_t ready, int32_t host, int32_t track) {
    Bytes m = Message(36, 1);
    const int32_t words[] = {car, gearbox, sensitivity, ready, 1, host, track};
    for (size_t i = 0; i < 7; i++) Put32(m, 4 + 4 * i, uint32_t(words[i]));
    Put32(m, 32, 0x3F800000u); // 1.0f
    return m;
}

// Lobby messages no game may act on: short ones, and statuses out of range.
std::vector<Bytes> BadLobbyMessages() {
    std::vector<Bytes> bad;
    Bytes status = Status(0, 1, 2, 1, 0, -1);
    for (size_t n = 1; n < status.size(); n++)
        bad.push_back(Bytes(status.begin(), status.begin() + ptrdiff_t(n)));
    for (int32_t car : {-1, 10, 99, int32_t(0x80000000)}) bad.push_back(Status(car, 1, 2, 1, 0, -1));
    for (int32_t gearbox : {0, 3, -1}) bad.push_back(Status(0, gearbox, 2, 1, 0, -1));
    for (int32_t sensitivity : {0, 4}) bad.push_back(Status(0, 1, sensitivity, 1, 0, -1));
    for (int32_t track : {-2, 10, 1000}) bad.push_back(Status(0, 1, 2, 1, 1, track));
    for (size_t n = 1; n < 12; n++) bad.push_back(Message(n, 2));
    for (size_t n = 1; n < 68; n++) bad.push_back(Message(n, 3));
    return bad;
}

// In-race messages of the given sizes (type 16 on), 0 for a type the game has not.
constexpr size_t kRaceLength[14] = {20, 13, 12, 0, 19, 12, 16, 12, 8, 11, 11, 20, 12, 84};

// Race messages no game may act on: every short size of every type, unknown types, cars, gears and
// damage levels out of range, car states of other players, a player gone from a non-host.
std::vector<Bytes> BadRaceMessages(const std::vector<DPID>& others) {
    std::vector<Bytes> bad;
    for (uint8_t t = 16; t <= 29; t++)
        for (size_t n = 4; n < kRaceLength[t - 16]; n++) bad.push_back(Message(n, t));
    for (uint8_t t : {uint8_t(19), uint8_t(30), uint8_t(99), uint8_t(255), uint8_t(0)})
        bad.push_back(Message(40, t));
    for (uint8_t car : {uint8_t(16), uint8_t(200), uint8_t(255)}) {
        Bytes m = Message(19, 20);
        m[1] = car;
        bad.push_back(m);
    }
    for (uint8_t level : {uint8_t(4), uint8_t(99), uint8_t(255)}) {
        Bytes m = Message(19, 20);
        m[1] = 0;
        for (size_t j = 2; j < 19; j++) m[j] = level;
        bad.push_back(m);
    }
    for (int8_t gear : {int8_t(-2), int8_t(8), int8_t(100)}) {
        Bytes m = Message(12, 28);
        m[1] = 1;
        m[4] = uint8_t(gear);
        bad.push_back(m);
    }
    for (uint8_t subtype : {uint8_t(0), uint8_t(3), uint8_t(255)}) {
        Bytes m = Message(12, 28);
        m[1] = subtype;
        bad.push_back(m);
    }
    {
        Bytes m = Message(12, 28);
        m[1] = 2;
        Put32(m, 4, uint32_t(-5));
        bad.push_back(m);
    }
    std::vector<DPID> named = others;
    named.push_back(0x00FF0001); // nobody
    named.push_back(0);
    for (DPID id : named) {
        Bytes state = Message(84, 29);
        Put32(state, 4, id);
        bad.push_back(state);
        Bytes gone = Message(16, 22);
        Put32(gone, 4, id);
        bad.push_back(gone);
    }
    return bad;
}

// A seeded stream of messages of the types given, random sizes up to twice the longest, random bytes.
uint32_t gRandom;
uint32_t NextRandom() {
    gRandom = gRandom * 1103515245u + 12345u;
    return gRandom >> 8;
}
Bytes RandomMessage(const std::vector<uint8_t>& types) {
    Bytes m(1 + NextRandom() % 168, 0);
    for (uint8_t& b : m) b = uint8_t(NextRandom());
    m[0] = types[NextRandom() % types.size()];
    return m;
}

void Wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        Drain();
        usleep(5000);
    }
}

void Play(const std::string& what, int seconds, uint32_t seed) {
    gRandom = seed;
    std::vector<DPID> others;
    for (DPID id : Players())
        if (id != gPlayer) others.push_back(id);
    int sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    if (what == "lobby") {
        SendAll(Status(0, 1, 2, 1, 0, -1), DPSEND_GUARANTEED);
        for (const Bytes& m : BadLobbyMessages()) {
            SendAll(m, DPSEND_GUARANTEED);
            sent++;
            Wait(5);
        }
        // Random statuses and queries only (the flood verb sends the other types).
        while (std::chrono::steady_clock::now() < end) {
            Bytes m = RandomMessage({1, 2});
            if (m[0] == 1 && m.size() >= 36) m.resize(35);
            SendAll(m, DPSEND_GUARANTEED);
            sent += m[0] == 1 || m.size() < 12; // a whole query is well-formed
            Wait(20);
        }
        SendAll(Status(0, 1, 2, 1, 0, -1), DPSEND_GUARANTEED);
        Say("played %d", sent);
        return;
    }
    // The race: the start answer until the race runs, controls ten times a second throughout.
    const std::vector<Bytes> bad = BadRaceMessages(others);
    size_t next = 0;
    int tick = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (tick < 40 && tick % 3 == 0) SendAll(Message(13, 17));
        SendAll(Message(12, 18));
        if (tick >= 40) {
            for (int i = 0; i < 24; i++) {
                if (next < bad.size()) {
                    SendAll(bad[next++]);
                    sent++;
                    continue;
                }
                // The random stream leaves out what a well-formed message of a peer may do to all:
                // the start's seed, a new host and a pause; its car states and players gone name
                // nobody and another player.
                Bytes m = RandomMessage({17, 18, 20, 21, 22, 23, 24, 25, 28, 29});
                if (m[0] == 29 && m.size() >= 8) Put32(m, 4, 0x00FF0001);
                if (m[0] == 22 && m.size() >= 8) Put32(m, 4, others.empty() ? 0 : others[0]);
                SendAll(m);
            }
        }
        tick++;
        Wait(100);
    }
    Say("played %d", sent);
}

// A status of random choices, one in eight with a field out of the game's ranges and one in eight of
// another type.
Bytes RandomStatus() {
    Bytes m = Status(int32_t(NextRandom() % 10), 1 + int32_t(NextRandom() % 2), 1 + int32_t(NextRandom() % 3),
                     int32_t(NextRandom() % 2), int32_t(NextRandom() % 2), int32_t(NextRandom() % 11) - 1);
    if (NextRandom() % 8 == 0) Put32(m, 4 + 4 * (NextRandom() % 7), NextRandom() % 2 ? 99u : 0xFFFFFFFEu);
    if (NextRandom() % 8 == 0) m[0] = uint8_t(NextRandom());
    return m;
}

void Flood(const std::string& what, int count, int seconds, uint32_t seed) {
    gRandom = seed;
    const auto start = std::chrono::steady_clock::now();
    const double spread = 1000.0 * seconds / (count > 0 ? count : 1);
    int sent = 0;
    for (; sent < count; sent++) {
        if (what == "lobby")
            SendAll(RandomStatus(), DPSEND_GUARANTEED);
        else
            SendAll(RandomMessage({17, 18, 20, 21, 22, 23, 24, 25, 26, 28, 29}));
        // On time: the next message waits for its share of the seconds.
        const auto due = start + std::chrono::microseconds(int64_t(spread * 1000.0 * (sent + 1)));
        if (std::chrono::steady_clock::now() < due) {
            Drain();
            std::this_thread::sleep_until(due);
        }
    }
    if (what == "lobby") SendAll(Status(0, 1, 2, 1, 0, -1), DPSEND_GUARANTEED);
    Say("flooded %d", sent);
}

int Command(const std::string& line) {
    std::string verb = line.substr(0, line.find(' '));
    std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
    if (verb == "quit") return 0;
    if (verb == "host") {
        DPSESSIONDESC2 d = Desc();
        d.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
        d.dwMaxPlayers = 8;
        d.lpszSessionNameA = const_cast<char*>(rest.c_str());
        HRESULT hr = gDp->Open(&d, DPOPEN_CREATE);
        if (hr == DP_OK)
            Say("hosting %d", PlatformTestDplayPort(gDp));
        else
            Say("host failed %08X", unsigned(hr));
    } else if (verb == "seek") {
        gListed.clear();
        DPSESSIONDESC2 d = Desc();
        gDp->EnumSessions(
            &d, 0,
            [](LPCDPSESSIONDESC2 s, LPDWORD, DWORD flags, LPVOID) -> BOOL {
                if (flags & DPESC_TIMEDOUT) return FALSE;
                gListed.push_back(Listed{s->guidInstance, s->lpszSessionNameA ? s->lpszSessionNameA : ""});
                Say("session %s", gListed.back().name.c_str());
                return TRUE;
            },
            nullptr, DPENUMSESSIONS_AVAILABLE);
        Say("seek %d", int(gListed.size()));
    } else if (verb == "join") {
        HRESULT hr = DPERR_NOSESSIONS;
        for (const Listed& l : gListed)
            if (l.name == rest) {
                DPSESSIONDESC2 d = Desc();
                d.guidInstance = l.instance;
                hr = gDp->Open(&d, DPOPEN_JOIN);
                break;
            }
        if (hr == DP_OK)
            Say("joined %d", PlatformTestDplayPort(gDp));
        else
            Say("join failed %08X", unsigned(hr));
    } else if (verb == "player") {
        DPNAME n{sizeof n, 0, const_cast<char*>(rest.c_str()), const_cast<char*>(rest.c_str())};
        HRESULT hr = gDp->CreatePlayer(&gPlayer, &n, nullptr, nullptr, 0, 0);
        if (hr == DP_OK)
            Say("player %08X", unsigned(gPlayer));
        else
            Say("player failed %08X", unsigned(hr));
    } else if (verb == "destroy") {
        gDp->DestroyPlayer(gPlayer);
        Say("destroyed");
    } else if (verb == "hex") {
        gHex = rest == "1";
        Say("hex %d", gHex);
    } else if (verb == "send" || verb == "sendhex") {
        char to[32] = {}, mode[8] = {};
        int used = 0;
        if (std::sscanf(rest.c_str(), "%31s %7s %n", to, mode, &used) < 2) {
            Say("bad send");
            return 1;
        }
        std::string text = rest.substr(static_cast<size_t>(used));
        if (verb == "sendhex") {
            std::string bytes;
            for (size_t i = 0; i + 1 < text.size(); i += 2)
                bytes += static_cast<char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16));
            text = bytes;
        }
        DPID id = std::strcmp(to, "all") == 0 ? 0 : static_cast<DPID>(std::strtoul(to, nullptr, 16));
        HRESULT hr = gDp->Send(gPlayer, id, mode[0] == 'g' ? DPSEND_GUARANTEED : 0, text.data(),
                               static_cast<DWORD>(text.size()));
        if (hr == DP_OK)
            Say("sent");
        else
            Say("send failed %08X", unsigned(hr));
    } else if (verb == "joinable") {
        DPSESSIONDESC2 d = Desc();
        d.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE | (rest == "0" ? DPSESSION_JOINDISABLED : 0);
        d.dwMaxPlayers = 8;
        HRESULT hr = gDp->SetSessionDesc(&d, 0);
        Say("joinable %s %s", rest.c_str(), hr == DP_OK ? "ok" : "failed");
    } else if (verb == "players") {
        std::string ids;
        std::vector<DPID> list = Players();
        for (DPID id : list) {
            char one[16];
            std::snprintf(one, sizeof one, " %08X", unsigned(id));
            ids += one;
        }
        Say("players %d%s", int(list.size()), ids.c_str());
    } else if (verb == "caps") {
        DPCAPS caps{};
        caps.dwSize = sizeof caps;
        gDp->GetCaps(&caps, 0);
        Say("caps host %d latency %u", (caps.dwFlags & DPCAPS_ISHOST) ? 1 : 0, unsigned(caps.dwLatency));
    } else if (verb == "raw") {
        Raw(rest);
    } else if (verb == "play") {
        char what[16] = {};
        int seconds = 0;
        unsigned seed = 0;
        if (std::sscanf(rest.c_str(), "%15s %d %u", what, &seconds, &seed) != 3 ||
            (std::strcmp(what, "lobby") != 0 && std::strcmp(what, "race") != 0)) {
            Say("bad play");
            return 1;
        }
        Play(what, seconds, seed);
    } else if (verb == "flood") {
        char what[16] = {};
        int count = 0, seconds = 0;
        unsigned seed = 0;
        if (std::sscanf(rest.c_str(), "%15s %d %d %u", what, &count, &seconds, &seed) != 4 ||
            (std::strcmp(what, "lobby") != 0 && std::strcmp(what, "race") != 0) || count < 0 || seconds < 0) {
            Say("bad flood");
            return 1;
        }
        Flood(what, count, seconds, seed);
    } else if (!verb.empty()) {
        Say("unknown %s", verb.c_str());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: linkpeer [--seconds N] (commands on standard input)\n");
            return 2;
        }
    }
    LPDIRECTPLAY first = nullptr;
    GUID provider = DPSPGUID_NETWORK_UDP;
    if (DirectPlayCreate(&provider, &first, nullptr) != DP_OK ||
        first->QueryInterface(IID_IDirectPlay3A, reinterpret_cast<void**>(&gDp)) != S_OK) {
        std::fprintf(stderr, "linkpeer: no DirectPlay\n");
        return 1;
    }
    first->Release();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string pending;
    int running = 1, inputOpen = 1;
    while (running && std::chrono::steady_clock::now() < end) {
        Drain();
        pollfd in{0, POLLIN, 0};
        if (!inputOpen || poll(&in, 1, 5) <= 0) {
            if (!inputOpen) usleep(5000);
            continue;
        }
        char chunk[4096];
        ssize_t n = read(0, chunk, sizeof chunk);
        if (n <= 0) {
            inputOpen = 0;
            continue;
        }
        pending.append(chunk, static_cast<size_t>(n));
        for (size_t nl; running && (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            running = Command(line);
            Drain();
        }
    }
    gDp->Close();
    gDp->Release();
    return 0;
}
