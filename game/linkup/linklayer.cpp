#include "game/linkup/linklayer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {

std::array<ProviderEntry, kProviderRows> gProviders;
std::array<SessionEntry, kSessionRows> gSessions;
std::array<PlayerEntry, kListedPlayerRows> gPlayers;
int32_t gProviderCount, gSessionCount, gPlayerCount;
int32_t gProvidersFilled, gSessionsFilled, gPlayersFilled;

GUID gApplicationGuid;
DPSESSIONDESC2 gLinkSessionDesc;
char gLinkSessionName[kSessionNameRoom]; // the name gLinkSessionDesc points at
DPCAPS gLinkCaps;
uint8_t gReceiveBuffer[kLinkReceiveBufferSize];
// Where a message too large for the receive buffer is taken and dropped, so it never blocks the queue;
// no provider passes anything larger.
uint8_t gReceiveScratch[65536];
DPID gLocalDpid;
IDirectPlay3A* gDirectPlay;
int32_t gSessionOpen;
LinkStats gLinkStats;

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
    if (gProviderCount < kProviderRows && guid) {
        ProviderEntry& e = gProviders[gProviderCount++];
        e.guid = *guid;
        CopyListName(e.name, kProviderNameWidth, name);
    }
    return TRUE;
}

BOOL ListSessionCallback(LPCDPSESSIONDESC2 desc, LPDWORD, DWORD flags, LPVOID) {
    if (flags & DPESC_TIMEDOUT) return FALSE;
    if (gSessionCount < kSessionRows && desc) {
        SessionEntry& e = gSessions[gSessionCount++];
        e.guidInstance = desc->guidInstance;
        CopyListName(e.name, kSessionNameRoom - 1, desc->lpszSessionNameA);
    }
    return TRUE;
}

BOOL ListPlayerCallback(DPID id, DWORD, LPCDPNAME name, DWORD, LPVOID) {
    if (gPlayerCount < kListedPlayerRows) {
        PlayerEntry& e = gPlayers[gPlayerCount++];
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
    if (gDirectPlay) gDirectPlay->Release();
    gDirectPlay = dp;
    return 1;
}

void ResetSessionDesc() {
    gLinkSessionDesc = DPSESSIONDESC2{};
    gLinkSessionDesc.dwSize = sizeof(DPSESSIONDESC2);
    gLinkSessionDesc.guidApplication = gApplicationGuid;
}

} // namespace

void InitLinkLayer() {
    PushCleanup(CloseLinkLayer);
}

void SetApplicationGuid(const GUID* guid) {
    gApplicationGuid = guid ? *guid : GUID{};
}

HRESULT EnumerateProviders() {
    gProviderCount = 0;
    gProviders = {};
    HRESULT hr = DirectPlayEnumerateA(ListProviderCallback, nullptr);
    gProvidersFilled = 1;
    return hr;
}

int32_t GetProviderCount() {
    return gProvidersFilled ? gProviderCount : -1;
}

const char* GetProviderName(int32_t row) {
    return gProvidersFilled && row >= 0 && row < gProviderCount ? gProviders[row].name : nullptr;
}

int32_t OpenProvider(int32_t row) {
    if (!gProvidersFilled || row < 0 || row >= gProviderCount) return 0;
    return CreateDirectPlay(gProviders[row].guid);
}

HRESULT EnumerateSessions() {
    gSessionCount = 0;
    ResetSessionDesc();
    gSessions = {};
    HRESULT hr = gDirectPlay ? gDirectPlay->EnumSessions(&gLinkSessionDesc, 0, ListSessionCallback, nullptr,
                                                         DPENUMSESSIONS_AVAILABLE)
                             : DPERR_UNINITIALIZED;
    gSessionsFilled = 1;
    return hr;
}

int32_t GetSessionCount() {
    return gSessionsFilled ? gSessionCount : -1;
}

const char* GetSessionName(int32_t row) {
    return gSessionsFilled && row >= 0 && row < gSessionCount ? gSessions[row].name : nullptr;
}

int32_t HostSession(const char* name, int32_t playerLimit) {
    if (!gDirectPlay) return 0;
    ResetSessionDesc();
    gLinkSessionDesc.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
    gLinkSessionDesc.dwMaxPlayers = static_cast<DWORD>(playerLimit);
    // The caller's text field clears its buffer at once: the layer keeps its own copy.
    CopyListName(gLinkSessionName, kSessionNameRoom - 1, name);
    gLinkSessionDesc.lpszSessionNameA = gLinkSessionName;
    if (gDirectPlay->Open(&gLinkSessionDesc, DPOPEN_CREATE) != DP_OK) return 0;
    gSessionOpen = 1;
    return 1;
}

int32_t JoinSession(int32_t row) {
    if (!gDirectPlay || !gSessionsFilled || row < 0 || row >= gSessionCount) return 0;
    ResetSessionDesc();
    gLinkSessionDesc.guidInstance = gSessions[row].guidInstance;
    if (gDirectPlay->Open(&gLinkSessionDesc, DPOPEN_JOIN) != DP_OK) return 0;
    gSessionOpen = 1;
    return 1;
}

int32_t CloseSession() {
    if (!gDirectPlay || gDirectPlay->Close() != DP_OK) return 0;
    gSessionOpen = 0;
    return 1;
}

int32_t SetSessionJoinable(int32_t allow) {
    if (!gDirectPlay) return 0;
    if (allow)
        gLinkSessionDesc.dwFlags &= ~DWORD(DPSESSION_JOINDISABLED);
    else
        gLinkSessionDesc.dwFlags |= DPSESSION_JOINDISABLED;
    return gDirectPlay->SetSessionDesc(&gLinkSessionDesc, 0) == DP_OK;
}

int32_t CreateDirectPlayPlayer(const char* longName, const char* shortName, DPID* outId, HANDLE event) {
    if (!gDirectPlay) return 0;
    DPNAME name{sizeof(DPNAME), 0, const_cast<LPSTR>(shortName), const_cast<LPSTR>(longName)};
    if (gDirectPlay->CreatePlayer(&gLocalDpid, &name, event, nullptr, 0, 0) != DP_OK) return 0;
    if (outId) *outId = gLocalDpid;
    EnumeratePlayers();
    return 1;
}

int32_t DestroyLocalPlayer(DPID id) {
    if (!gDirectPlay || gDirectPlay->DestroyPlayer(id) != DP_OK) return 0;
    EnumeratePlayers();
    return 1;
}

HRESULT EnumeratePlayers() {
    gPlayerCount = 0;
    gPlayers = {};
    HRESULT hr =
        gDirectPlay ? gDirectPlay->EnumPlayers(nullptr, ListPlayerCallback, nullptr, 0) : DPERR_UNINITIALIZED;
    gPlayersFilled = 1;
    return hr;
}

int32_t GetListedPlayerCount() {
    return gPlayersFilled ? gPlayerCount : -1;
}

DPID GetListedPlayerId(int32_t row) {
    if (row == kAllPlayersRow || row < 0 || row >= kListedPlayerRows) return 0;
    return gPlayers[row].id;
}

int32_t FindListedPlayer(DPID id) {
    if (id == 0) return kAllPlayersRow;
    for (int32_t row = 0; row < gPlayerCount; row++)
        if (gPlayers[row].id == id) return row;
    return 0;
}

const char* GetListedPlayerShortName(int32_t row) {
    return gPlayersFilled && row >= 0 && row < gPlayerCount ? gPlayers[row].shortName : nullptr;
}

const char* GetListedPlayerLongName(int32_t row) {
    return gPlayersFilled && row >= 0 && row < gPlayerCount ? gPlayers[row].longName : nullptr;
}

DPID FindHostPlayer() {
    if (!gDirectPlay) return 0;
    for (int32_t row = 0; row < gPlayerCount; row++) {
        DPCAPS caps{};
        caps.dwSize = sizeof(DPCAPS);
        if (gDirectPlay->GetPlayerCaps(gPlayers[row].id, &caps, 0) != DP_OK) return 0;
        if (caps.dwFlags & DPCAPS_ISHOST) return gPlayers[row].id;
    }
    return 0;
}

int32_t IsSessionHost(DPID id) {
    if (!gDirectPlay || id == 0) return 0;
    DPCAPS caps{};
    caps.dwSize = sizeof(DPCAPS);
    return gDirectPlay->GetPlayerCaps(id, &caps, 0) == DP_OK && (caps.dwFlags & DPCAPS_ISHOST) ? 1 : 0;
}

int32_t SendLinkMessage(const void* data, uint32_t size, uint32_t flags, DPID to) {
    CountLinkBytes(kLinkSent, size);
    if (!gDirectPlay) return 0;
    return gDirectPlay->Send(gLocalDpid, to, flags, const_cast<void*>(data), size) == DP_OK;
}

namespace {

int32_t ReceiveInto(DWORD flags, const uint8_t** data, uint32_t* size, DPID* to, DPID* from) {
    DWORD got = kLinkReceiveBufferSize;
    HRESULT hr = gDirectPlay->Receive(from, to, flags, gReceiveBuffer, &got);
    if (hr == DPERR_BUFFERTOOSMALL) {
        // Left at the head of the queue it would answer every later receive the same way: take it
        // and drop it.
        DWORD big = got <= sizeof gReceiveScratch ? got : DWORD(sizeof gReceiveScratch);
        DPID scratchFrom = *from, scratchTo = *to;
        gDirectPlay->Receive(&scratchFrom, &scratchTo, flags, gReceiveScratch, &big);
        return 0;
    }
    if (hr != DP_OK) return 0;
    *data = gReceiveBuffer;
    *size = got;
    CountLinkBytes(kLinkReceived, got);
    return 1;
}

} // namespace

int32_t ReceiveLinkMessage(const uint8_t** data, uint32_t* size, DPID* to, DPID* from) {
    DPID localTo = 0, localFrom = 0;
    if (!to) to = &localTo;
    if (!from) from = &localFrom;
    if (!gDirectPlay || !data || !size) return 0;
    return ReceiveInto(DPRECEIVE_ALL, data, size, to, from);
}

int32_t ReceiveForLocalPlayer(const uint8_t** data, uint32_t* size, DPID* from) {
    DPID to = gLocalDpid, localFrom = 0;
    if (!from) from = &localFrom;
    if (!gDirectPlay || !data || !size) return 0;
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
    gLinkSessionDesc = d;
    CopyListName(gLinkSessionName, kSessionNameRoom - 1, name);
    gLinkSessionDesc.lpszSessionNameA = gLinkSessionName;
}

int32_t CloseLinkLayer() {
    if (gDirectPlay) {
        gDirectPlay->Release();
        gDirectPlay = nullptr;
    }
    gSessionOpen = 0;
    gProvidersFilled = gSessionsFilled = gPlayersFilled = 0;
    gProviderCount = gSessionCount = gPlayerCount = 0;
    // A closed session's latency must not seed the next race's send levels.
    gLinkCaps = DPCAPS{};
    return 1;
}

void ResetLinkStats() {
    uint32_t now = GetTickCount();
    for (LinkDirection& d : gLinkStats.direction) d = LinkDirection{0, 0, now, 0};
}

void StartLinkStats() {
    ResetLinkStats();
    gLinkStats.bCounting = 1;
}

void StopLinkStats() {
    ResetLinkStats();
    gLinkStats.bCounting = 0;
}

void HoldLinkStats() {
    gLinkStats.bCounting = 0;
}

void CountLinkBytes(int32_t direction, uint32_t bytes) {
    if (!gLinkStats.bCounting || direction < 0 || direction > 1) return;
    LinkDirection& d = gLinkStats.direction[direction];
    d.nBytes += bytes;
    d.nLastTick = GetTickCount();
}

void RefreshLinkStats() {
    CountLinkBytes(kLinkSent, 0);
    CountLinkBytes(kLinkReceived, 0);
    for (LinkDirection& d : gLinkStats.direction) {
        uint32_t span = d.nLastTick - d.nStartTick; // wraps with the tick count
        if (span) d.nBytesPerSecond = static_cast<uint32_t>(uint64_t(d.nBytes) * 1000u / span);
    }
    if (!gDirectPlay) return;
    DPCAPS caps{};
    caps.dwSize = sizeof(DPCAPS);
    if (gDirectPlay->GetCaps(&caps, 0) == DP_OK) gLinkCaps = caps;
}

uint32_t GetLinkLatency() {
    return gLinkCaps.dwLatency;
}

uint32_t GetLinkMaxBufferSize() {
    return gLinkCaps.dwMaxBufferSize;
}

void DrawLinkStats(LinkTextCallback draw) {
    RefreshLinkStats();
    if (!draw) return;
    char text[32];
    draw(6553, 3276, "SEND");
    std::snprintf(text, sizeof text, "BPS %d",
                  static_cast<int>(gLinkStats.direction[kLinkSent].nBytesPerSecond));
    draw(6553, 6553, text);
    draw(6553, 26214, "RECEIVE");
    std::snprintf(text, sizeof text, "BPS %d",
                  static_cast<int>(gLinkStats.direction[kLinkReceived].nBytesPerSecond));
    draw(6553, 29491, text);
}

const DPSESSIONDESC2& GetLinkSessionDesc() {
    return gLinkSessionDesc;
}

const LinkStats& GetLinkStats() {
    return gLinkStats;
}

int32_t IsLinkSessionOpen() {
    return gSessionOpen;
}

DPID GetLocalDpid() {
    return gLocalDpid;
}
