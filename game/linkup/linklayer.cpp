#include "game/linkup/linklayer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {

// The open DirectPlay object, its session and the lists it filled; closing keeps the local player's id
// and the figures, which the screens after a session still show.
struct LinkLayerState {
    std::array<ProviderEntry, kProviderRows> providers{};
    std::array<SessionEntry, kSessionRows> sessions{};
    std::array<PlayerEntry, kListedPlayerRows> players{};
    int32_t providerCount = 0, sessionCount = 0, playerCount = 0;
    int32_t providersFilled = 0, sessionsFilled = 0, playersFilled = 0;
    DPSESSIONDESC2 linkSessionDesc{};
    char linkSessionName[kSessionNameRoom]{}; // the name linkSessionDesc points at
    DPCAPS linkCaps{};
    uint8_t receiveBuffer[kLinkReceiveBufferSize]{};
    // Where a message too large for the receive buffer is taken and dropped, so it never blocks the
    // queue; no provider passes anything larger.
    uint8_t receiveScratch[65536]{};
    DPID localDpid = 0;
    IDirectPlay3A* directPlay = nullptr;
    int32_t sessionOpen = 0;
    LinkStats linkStats{};
};
LinkLayerState s;
// The program's start sets it once; no session's end changes it.
struct LinkProgram {
    GUID applicationGuid{};
};
LinkProgram sProgram;

// Names from the platform or a remote host: cut to the width, terminated, and kept to printable
// ASCII, since the fonts have no other glyphs.
void CopyListName(char* out, int32_t width, const char* text) {
    int32_t n = 0;
    for (; text && n < width && text[n]; n++) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        out[n] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
    }
    out[n] = 0;
}

BOOL ListProviderCallback(LPGUID guid, LPSTR name, DWORD, DWORD, LPVOID) {
    if (s.providerCount < kProviderRows && guid) {
        ProviderEntry& e = s.providers[s.providerCount++];
        e.guid = *guid;
        CopyListName(e.name, kProviderNameWidth, name);
    }
    return TRUE;
}

BOOL ListSessionCallback(LPCDPSESSIONDESC2 desc, LPDWORD, DWORD flags, LPVOID) {
    if (flags & DPESC_TIMEDOUT) return FALSE;
    if (s.sessionCount < kSessionRows && desc) {
        SessionEntry& e = s.sessions[s.sessionCount++];
        e.guidInstance = desc->guidInstance;
        CopyListName(e.name, kSessionNameRoom - 1, desc->lpszSessionNameA);
    }
    return TRUE;
}

BOOL ListPlayerCallback(DPID id, DWORD, LPCDPNAME name, DWORD, LPVOID) {
    if (s.playerCount < kListedPlayerRows) {
        PlayerEntry& e = s.players[s.playerCount++];
        e.id = id;
        CopyListName(e.longName, kPlayerLongNameWidth, name ? name->lpszLongNameA : nullptr);
        CopyListName(e.shortName, kPlayerShortNameWidth, name ? name->lpszShortNameA : nullptr);
    }
    return TRUE;
}

int32_t CreateDirectPlay(const GUID& provider) {
    LPDIRECTPLAY first = nullptr;
    GUID g = provider;
    if (DirectPlayCreate(&g, &first, nullptr) != DP_OK || !first) return 0;
    IDirectPlay3A* dp = nullptr;
    HRESULT hr = first->QueryInterface(IID_IDirectPlay3A, reinterpret_cast<void**>(&dp));
    first->Release();
    if (hr != S_OK || !dp) return 0;
    if (s.directPlay) s.directPlay->Release();
    s.directPlay = dp;
    return 1;
}

void ResetSessionDesc() {
    s.linkSessionDesc = DPSESSIONDESC2{};
    s.linkSessionDesc.dwSize = sizeof(DPSESSIONDESC2);
    s.linkSessionDesc.guidApplication = sProgram.applicationGuid;
}

} // namespace

void InitLinkLayer() {
    CloseLinkLayer();
    s = LinkLayerState{};
    PushCleanup(CloseLinkLayer);
}

void SetApplicationGuid(const GUID* guid) {
    sProgram.applicationGuid = guid ? *guid : GUID{};
}

HRESULT EnumerateProviders() {
    s.providerCount = 0;
    s.providers = {};
    HRESULT hr = DirectPlayEnumerateA(ListProviderCallback, nullptr);
    s.providersFilled = 1;
    return hr;
}

int32_t GetProviderCount() {
    return s.providersFilled ? s.providerCount : -1;
}

const char* GetProviderName(int32_t row) {
    return s.providersFilled && row >= 0 && row < s.providerCount ? s.providers[row].name : nullptr;
}

int32_t OpenProvider(int32_t row) {
    if (!s.providersFilled || row < 0 || row >= s.providerCount) return 0;
    return CreateDirectPlay(s.providers[row].guid);
}

HRESULT EnumerateSessions() {
    s.sessionCount = 0;
    ResetSessionDesc();
    s.sessions = {};
    HRESULT hr = s.directPlay ? s.directPlay->EnumSessions(&s.linkSessionDesc, 0, ListSessionCallback,
                                                           nullptr, DPENUMSESSIONS_AVAILABLE)
                              : DPERR_UNINITIALIZED;
    s.sessionsFilled = 1;
    return hr;
}

int32_t GetSessionCount() {
    return s.sessionsFilled ? s.sessionCount : -1;
}

const char* GetSessionName(int32_t row) {
    return s.sessionsFilled && row >= 0 && row < s.sessionCount ? s.sessions[row].name : nullptr;
}

int32_t HostSession(const char* name, int32_t playerLimit) {
    if (!s.directPlay) return 0;
    ResetSessionDesc();
    s.linkSessionDesc.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
    s.linkSessionDesc.dwMaxPlayers = static_cast<DWORD>(playerLimit);
    // The caller's text field clears its buffer at once: the layer keeps its own copy.
    CopyListName(s.linkSessionName, kSessionNameRoom - 1, name);
    s.linkSessionDesc.lpszSessionNameA = s.linkSessionName;
    if (s.directPlay->Open(&s.linkSessionDesc, DPOPEN_CREATE) != DP_OK) return 0;
    s.sessionOpen = 1;
    return 1;
}

int32_t JoinSession(int32_t row) {
    if (!s.directPlay || !s.sessionsFilled || row < 0 || row >= s.sessionCount) return 0;
    ResetSessionDesc();
    s.linkSessionDesc.guidInstance = s.sessions[row].guidInstance;
    if (s.directPlay->Open(&s.linkSessionDesc, DPOPEN_JOIN) != DP_OK) return 0;
    s.sessionOpen = 1;
    return 1;
}

int32_t CloseSession() {
    if (!s.directPlay || s.directPlay->Close() != DP_OK) return 0;
    s.sessionOpen = 0;
    return 1;
}

int32_t SetSessionJoinable(int32_t allow) {
    if (!s.directPlay) return 0;
    if (allow)
        s.linkSessionDesc.dwFlags &= ~DWORD(DPSESSION_JOINDISABLED);
    else
        s.linkSessionDesc.dwFlags |= DPSESSION_JOINDISABLED;
    return s.directPlay->SetSessionDesc(&s.linkSessionDesc, 0) == DP_OK;
}

int32_t CreateDirectPlayPlayer(const char* longName, const char* shortName, DPID* outId, HANDLE event) {
    if (!s.directPlay) return 0;
    DPNAME name{sizeof(DPNAME), 0, const_cast<LPSTR>(shortName), const_cast<LPSTR>(longName)};
    if (s.directPlay->CreatePlayer(&s.localDpid, &name, event, nullptr, 0, 0) != DP_OK) return 0;
    if (outId) *outId = s.localDpid;
    EnumeratePlayers();
    return 1;
}

int32_t DestroyLocalPlayer(DPID id) {
    if (!s.directPlay || s.directPlay->DestroyPlayer(id) != DP_OK) return 0;
    EnumeratePlayers();
    return 1;
}

HRESULT EnumeratePlayers() {
    s.playerCount = 0;
    s.players = {};
    HRESULT hr = s.directPlay ? s.directPlay->EnumPlayers(nullptr, ListPlayerCallback, nullptr, 0)
                              : DPERR_UNINITIALIZED;
    s.playersFilled = 1;
    return hr;
}

int32_t GetListedPlayerCount() {
    return s.playersFilled ? s.playerCount : -1;
}

DPID GetListedPlayerId(int32_t row) {
    if (row == kAllPlayersRow || row < 0 || row >= kListedPlayerRows) return 0;
    return s.players[row].id;
}

int32_t FindListedPlayer(DPID id) {
    if (id == 0) return kAllPlayersRow;
    for (int32_t row = 0; row < s.playerCount; row++)
        if (s.players[row].id == id) return row;
    return 0;
}

const char* GetListedPlayerShortName(int32_t row) {
    return s.playersFilled && row >= 0 && row < s.playerCount ? s.players[row].shortName : nullptr;
}

const char* GetListedPlayerLongName(int32_t row) {
    return s.playersFilled && row >= 0 && row < s.playerCount ? s.players[row].longName : nullptr;
}

DPID FindHostPlayer() {
    if (!s.directPlay) return 0;
    for (int32_t row = 0; row < s.playerCount; row++) {
        DPCAPS caps{};
        caps.dwSize = sizeof(DPCAPS);
        if (s.directPlay->GetPlayerCaps(s.players[row].id, &caps, 0) != DP_OK) return 0;
        if (caps.dwFlags & DPCAPS_ISHOST) return s.players[row].id;
    }
    return 0;
}

int32_t IsSessionHost(DPID id) {
    if (!s.directPlay || id == 0) return 0;
    DPCAPS caps{};
    caps.dwSize = sizeof(DPCAPS);
    return s.directPlay->GetPlayerCaps(id, &caps, 0) == DP_OK && (caps.dwFlags & DPCAPS_ISHOST) ? 1 : 0;
}

int32_t SendLinkMessage(const void* data, uint32_t size, uint32_t flags, DPID to) {
    CountLinkBytes(kLinkSent, size);
    if (!s.directPlay) return 0;
    return s.directPlay->Send(s.localDpid, to, flags, const_cast<void*>(data), size) == DP_OK;
}

namespace {

int32_t ReceiveInto(DWORD flags, const uint8_t** data, uint32_t* size, DPID* to, DPID* from) {
    DWORD got = kLinkReceiveBufferSize;
    HRESULT hr = s.directPlay->Receive(from, to, flags, s.receiveBuffer, &got);
    if (hr == DPERR_BUFFERTOOSMALL) {
        // Left at the head of the queue it would answer every later receive the same way: take it
        // and drop it.
        DWORD big = got <= sizeof s.receiveScratch ? got : DWORD(sizeof s.receiveScratch);
        DPID scratchFrom = *from, scratchTo = *to;
        s.directPlay->Receive(&scratchFrom, &scratchTo, flags, s.receiveScratch, &big);
        return 0;
    }
    if (hr != DP_OK) return 0;
    *data = s.receiveBuffer;
    *size = got;
    CountLinkBytes(kLinkReceived, got);
    return 1;
}

} // namespace

int32_t ReceiveLinkMessage(const uint8_t** data, uint32_t* size, DPID* to, DPID* from) {
    DPID localTo = 0, localFrom = 0;
    if (!to) to = &localTo;
    if (!from) from = &localFrom;
    if (!s.directPlay || !data || !size) return 0;
    return ReceiveInto(DPRECEIVE_ALL, data, size, to, from);
}

int32_t ReceiveForLocalPlayer(const uint8_t** data, uint32_t* size, DPID* from) {
    DPID to = s.localDpid, localFrom = 0;
    if (!from) from = &localFrom;
    if (!s.directPlay || !data || !size) return 0;
    return ReceiveInto(DPRECEIVE_TOPLAYER, data, size, &to, from);
}

void ApplySessionDescMessage(const uint8_t* message, uint32_t size) {
    // The type word and the whole 80-byte description, taken field by field: the pointers it carries
    // mean nothing here, and the name that follows it is copied into the layer's own storage.
    ByteReader r(message, size);
    uint32_t type = 0;
    if (!r.U32(type) || type != DPSYS_SETSESSIONDESC || size < kSetSessionDescMessageSize) return;
    DPSESSIONDESC2 d{};
    uint32_t skip = 0;
    r.U32(skip); // dwSize
    r.U32(d.dwFlags);
    r.U32(d.guidInstance.Data1);
    r.U16(d.guidInstance.Data2);
    r.U16(d.guidInstance.Data3);
    r.Bytes(d.guidInstance.Data4, 8);
    r.U32(d.guidApplication.Data1);
    r.U16(d.guidApplication.Data2);
    r.U16(d.guidApplication.Data3);
    r.Bytes(d.guidApplication.Data4, 8);
    r.U32(d.dwMaxPlayers);
    r.U32(d.dwCurrentPlayers);
    r.U32(skip); // session name
    r.U32(skip); // password
    r.U32(d.dwReserved1);
    r.U32(d.dwReserved2);
    r.U32(d.dwUser1);
    r.U32(d.dwUser2);
    r.U32(d.dwUser3);
    r.U32(d.dwUser4);
    if (!r.ok()) return;
    char name[kSessionNameRoom] = {};
    size_t n = r.left() < sizeof name - 1 ? r.left() : sizeof name - 1;
    std::memcpy(name, r.here(), n);
    name[n] = 0;
    d.dwSize = sizeof(DPSESSIONDESC2);
    s.linkSessionDesc = d;
    CopyListName(s.linkSessionName, kSessionNameRoom - 1, name);
    s.linkSessionDesc.lpszSessionNameA = s.linkSessionName;
}

int32_t CloseLinkLayer() {
    if (s.directPlay) {
        s.directPlay->Release();
        s.directPlay = nullptr;
    }
    s.sessionOpen = 0;
    s.providersFilled = s.sessionsFilled = s.playersFilled = 0;
    s.providerCount = s.sessionCount = s.playerCount = 0;
    // A closed session's latency must not seed the next race's send levels.
    s.linkCaps = DPCAPS{};
    return 1;
}

void ResetLinkStats() {
    uint32_t now = GetTickCount();
    for (LinkDirection& d : s.linkStats.direction) d = LinkDirection{0, 0, now, 0};
}

void StartLinkStats() {
    ResetLinkStats();
    s.linkStats.bCounting = 1;
}

void StopLinkStats() {
    ResetLinkStats();
    s.linkStats.bCounting = 0;
}

void HoldLinkStats() {
    s.linkStats.bCounting = 0;
}

void CountLinkBytes(int32_t direction, uint32_t bytes) {
    if (!s.linkStats.bCounting || direction < 0 || direction > 1) return;
    LinkDirection& d = s.linkStats.direction[direction];
    d.nBytes += bytes;
    d.nLastTick = GetTickCount();
}

void RefreshLinkStats() {
    CountLinkBytes(kLinkSent, 0);
    CountLinkBytes(kLinkReceived, 0);
    for (LinkDirection& d : s.linkStats.direction) {
        uint32_t span = d.nLastTick - d.nStartTick; // wraps with the tick count
        if (span) d.nBytesPerSecond = static_cast<uint32_t>(uint64_t(d.nBytes) * 1000u / span);
    }
    if (!s.directPlay) return;
    DPCAPS caps{};
    caps.dwSize = sizeof(DPCAPS);
    if (s.directPlay->GetCaps(&caps, 0) == DP_OK) s.linkCaps = caps;
}

uint32_t GetLinkLatency() {
    return s.linkCaps.dwLatency;
}

uint32_t GetLinkMaxBufferSize() {
    return s.linkCaps.dwMaxBufferSize;
}

void DrawLinkStats(LinkTextCallback draw) {
    RefreshLinkStats();
    if (!draw) return;
    char text[32];
    draw(6553, 3276, "SEND");
    std::snprintf(text, sizeof text, "BPS %d",
                  static_cast<int>(s.linkStats.direction[kLinkSent].nBytesPerSecond));
    draw(6553, 6553, text);
    draw(6553, 26214, "RECEIVE");
    std::snprintf(text, sizeof text, "BPS %d",
                  static_cast<int>(s.linkStats.direction[kLinkReceived].nBytesPerSecond));
    draw(6553, 29491, text);
}

const DPSESSIONDESC2& GetLinkSessionDesc() {
    return s.linkSessionDesc;
}

const LinkStats& GetLinkStats() {
    return s.linkStats;
}

int32_t IsLinkSessionOpen() {
    return s.sessionOpen;
}

DPID GetLocalDpid() {
    return s.localDpid;
}
