/*
 * Finds, hosts and joins DirectPlay sessions and passes messages through them. The usual path is
 * SetApplicationGuid, EnumerateProviders, OpenProvider, then EnumerateSessions with JoinSession,
 * or HostSession, and last CreateDirectPlayPlayer, whose id the sends and the filtered receive
 * use. DirectPlay's callbacks fill fixed tables that later calls address by row, so a row number
 * holds good only until that table is filled again. With no open object the calls that need one
 * report failure. Session code and messages from other machines share one stored session
 * description, and sends and receives feed one pair of byte counters.
 */
#include "game/linkup/linklayer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {

// A list as DirectPlay last filled it; zeroed before each fill.
template <typename Entry, int32_t Rows> struct LinkList {
    std::array<Entry, Rows> rows{};
    int32_t count = 0;
    // Tells a list that was never fetched from one that came back empty: the count getters answer
    // -1 for the first and 0 for the second.
    int32_t filled = 0;
};

// The open DirectPlay object, its session and the lists it filled, cleared when the layer closes.
struct LinkOpen {
    LinkList<ProviderEntry, kProviderRows> providers;
    LinkList<SessionEntry, kSessionRows> sessions;
    LinkList<PlayerEntry, kListedPlayerRows> players;
    // A closed session's latency must not seed the next race's send levels.
    DPCAPS linkCaps{};
    // The layer owns this one reference; CreateDirectPlay releases it on replacement and
    // CloseLinkLayer at the end.
    IDirectPlay3A* directPlay = nullptr;
    int32_t sessionOpen = 0;
};
// What closing keeps: the local player's id and the figures, which the screens after a session still
// show, the session's description and the receive buffers.
struct LinkKept {
    // Serves in turn as the search filter, the request to host or join, and the record that
    // SetSessionJoinable edits and sends back.
    DPSESSIONDESC2 linkSessionDesc{};
    char linkSessionName[kSessionNameRoom]{}; // the name linkSessionDesc points at
    uint8_t receiveBuffer[kLinkReceiveBufferSize]{};
    // Where a message too large for the receive buffer is taken and dropped, so it never blocks the
    // queue; no provider passes anything larger.
    uint8_t receiveScratch[65536]{};
    DPID localDpid = 0;
    LinkStats linkStats{};
};
// State is split by lifetime so that each reset is one assignment: CloseLinkLayer clears sOpen,
// InitLinkLayer clears sKept as well, and neither touches sProgram. A new field belongs in the
// struct whose reset it should follow.
LinkOpen sOpen;
LinkKept sKept;
// The program's start sets it once; no session's end changes it.
struct LinkProgram {
    GUID applicationGuid{};
};
LinkProgram sProgram;

// Names from the platform or a remote host: cut to the width, terminated, and kept to printable
// ASCII, since the fonts have no other glyphs.
void CopyListName(char* out, int32_t width, const char* text) {
    // The width leaves out the terminator, so the buffer needs width + 1 bytes. With width 15 a
    // 20-character name stops at n = 15 and the 0 goes into out[15]. A null text gives an empty
    // name, and a byte such as 0xE9 becomes a space.
    int32_t n = 0;
    for (; text && n < width && text[n]; n++) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        out[n] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
    }
    out[n] = 0;
}

// Runs inside DirectPlayEnumerateA, once per provider. Returning TRUE keeps the enumeration going,
// so providers beyond the table's rows are passed over without an error.
BOOL ListProviderCallback(LPGUID guid, LPSTR name, DWORD, DWORD, LPVOID) {
    if (sOpen.providers.count < kProviderRows && guid) {
        ProviderEntry& e = sOpen.providers.rows[sOpen.providers.count++];
        e.guid = *guid;
        CopyListName(e.name, kProviderNameWidth, name);
    }
    return TRUE;
}

BOOL ListSessionCallback(LPCDPSESSIONDESC2 desc, LPDWORD, DWORD flags, LPVOID) {
    // The time-out call carries no session. FALSE ends the enumeration here; TRUE would ask
    // DirectPlay to go on waiting for more answers.
    if (flags & DPESC_TIMEDOUT) return FALSE;
    if (sOpen.sessions.count < kSessionRows && desc) {
        SessionEntry& e = sOpen.sessions.rows[sOpen.sessions.count++];
        e.guidInstance = desc->guidInstance;
        CopyListName(e.name, kSessionNameRoom - 1, desc->lpszSessionNameA);
    }
    return TRUE;
}

BOOL ListPlayerCallback(DPID id, DWORD, LPCDPNAME name, DWORD, LPVOID) {
    if (sOpen.players.count < kListedPlayerRows) {
        PlayerEntry& e = sOpen.players.rows[sOpen.players.count++];
        e.id = id;
        // DirectPlay may hand over a player without a name; the row then keeps its id and gets two
        // empty strings.
        CopyListName(e.longName, kPlayerLongNameWidth, name ? name->lpszLongNameA : nullptr);
        CopyListName(e.shortName, kPlayerShortNameWidth, name ? name->lpszShortNameA : nullptr);
    }
    return TRUE;
}

// DirectPlayCreate gives the oldest interface, so the ANSI version 3 one is queried from it and
// the first reference is dropped whether or not that worked. The object already open is released
// only once the new one is in hand, so a failed call leaves it in use.
int32_t CreateDirectPlay(const GUID& provider) {
    LPDIRECTPLAY first = nullptr;
    GUID g = provider;
    if (DirectPlayCreate(&g, &first, nullptr) != DP_OK || !first) return 0;
    IDirectPlay3A* dp = nullptr;
    HRESULT hr = first->QueryInterface(IID_IDirectPlay3A, reinterpret_cast<void**>(&dp));
    first->Release();
    if (hr != S_OK || !dp) return 0;
    if (sOpen.directPlay) sOpen.directPlay->Release();
    sOpen.directPlay = dp;
    return 1;
}

// Hosting, joining and searching each start here, so that no flags, name pointer or instance id
// from an earlier use reach DirectPlay. The size must be set before the structure is passed on.
void ResetSessionDesc() {
    sKept.linkSessionDesc = DPSESSIONDESC2{};
    sKept.linkSessionDesc.dwSize = sizeof(DPSESSIONDESC2);
    sKept.linkSessionDesc.guidApplication = sProgram.applicationGuid;
}

} // namespace

void InitLinkLayer() {
    // Closing comes first because it releases the DirectPlay object that an earlier run may have
    // left. The application id survives, so it may be set before or after this call.
    CloseLinkLayer();
    sKept = LinkKept{};
    PushCleanup(CloseLinkLayer);
}

void SetApplicationGuid(const GUID* guid) {
    sProgram.applicationGuid = guid ? *guid : GUID{};
}

HRESULT EnumerateProviders() {
    sOpen.providers = {};
    HRESULT hr = DirectPlayEnumerateA(ListProviderCallback, nullptr);
    // Set even when the enumeration failed: the caller then sees a count of 0 and must read the
    // HRESULT to learn of the failure.
    sOpen.providers.filled = 1;
    return hr;
}

int32_t GetProviderCount() {
    return sOpen.providers.filled ? sOpen.providers.count : -1;
}

const char* GetProviderName(int32_t row) {
    return sOpen.providers.filled && row >= 0 && row < sOpen.providers.count ? sOpen.providers.rows[row].name
                                                                             : nullptr;
}

int32_t OpenProvider(int32_t row) {
    if (!sOpen.providers.filled || row < 0 || row >= sOpen.providers.count) return 0;
    return CreateDirectPlay(sOpen.providers.rows[row].guid);
}

HRESULT EnumerateSessions() {
    sOpen.sessions = {};
    // The description is now just the application id, which limits the answers to this game's
    // sessions. It replaces whatever description was stored before.
    ResetSessionDesc();
    HRESULT hr = sOpen.directPlay
                     ? sOpen.directPlay->EnumSessions(&sKept.linkSessionDesc, 0, ListSessionCallback, nullptr,
                                                      DPENUMSESSIONS_AVAILABLE)
                     : DPERR_UNINITIALIZED;
    sOpen.sessions.filled = 1;
    return hr;
}

int32_t GetSessionCount() {
    return sOpen.sessions.filled ? sOpen.sessions.count : -1;
}

const char* GetSessionName(int32_t row) {
    return sOpen.sessions.filled && row >= 0 && row < sOpen.sessions.count ? sOpen.sessions.rows[row].name
                                                                           : nullptr;
}

int32_t HostSession(const char* name, int32_t playerLimit) {
    if (!sOpen.directPlay) return 0;
    ResetSessionDesc();
    // With host migration on, the host can change during a session, which is why FindHostPlayer
    // and IsSessionHost ask DirectPlay afresh instead of remembering an id.
    sKept.linkSessionDesc.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
    sKept.linkSessionDesc.dwMaxPlayers = static_cast<DWORD>(playerLimit);
    // The caller's text field clears its buffer at once: the layer keeps its own copy.
    CopyListName(sKept.linkSessionName, kSessionNameRoom - 1, name);
    sKept.linkSessionDesc.lpszSessionNameA = sKept.linkSessionName;
    if (sOpen.directPlay->Open(&sKept.linkSessionDesc, DPOPEN_CREATE) != DP_OK) return 0;
    sOpen.sessionOpen = 1;
    return 1;
}

int32_t JoinSession(int32_t row) {
    if (!sOpen.directPlay || !sOpen.sessions.filled || row < 0 || row >= sOpen.sessions.count) return 0;
    ResetSessionDesc();
    // The instance id alone picks the session; the listed name is for display and plays no part,
    // so two sessions with the same name stay distinct.
    sKept.linkSessionDesc.guidInstance = sOpen.sessions.rows[row].guidInstance;
    if (sOpen.directPlay->Open(&sKept.linkSessionDesc, DPOPEN_JOIN) != DP_OK) return 0;
    sOpen.sessionOpen = 1;
    return 1;
}

int32_t CloseSession() {
    // When Close fails the session still counts as open, and the DirectPlay object stays for
    // another session in either case.
    if (!sOpen.directPlay || sOpen.directPlay->Close() != DP_OK) return 0;
    sOpen.sessionOpen = 0;
    return 1;
}

// Flips one flag in the stored description and sends the whole of it, so the other fields must be
// current. ApplySessionDescMessage keeps them so when a changed description arrives.
int32_t SetSessionJoinable(int32_t allow) {
    if (!sOpen.directPlay) return 0;
    if (allow)
        sKept.linkSessionDesc.dwFlags &= ~DWORD(DPSESSION_JOINDISABLED);
    else
        sKept.linkSessionDesc.dwFlags |= DPSESSION_JOINDISABLED;
    return sOpen.directPlay->SetSessionDesc(&sKept.linkSessionDesc, 0) == DP_OK;
}

int32_t CreateDirectPlayPlayer(const char* longName, const char* shortName, DPID* outId, HANDLE event) {
    if (!sOpen.directPlay) return 0;
    // DPNAME takes the short name before the long one, the reverse of this function's parameters.
    DPNAME name{sizeof(DPNAME), 0, const_cast<LPSTR>(shortName), const_cast<LPSTR>(longName)};
    // DirectPlay writes the new id straight into localDpid, which SendLinkMessage uses as the
    // sender, so a player must exist before anything is sent.
    if (sOpen.directPlay->CreatePlayer(&sKept.localDpid, &name, event, nullptr, 0, 0) != DP_OK) return 0;
    if (outId) *outId = sKept.localDpid;
    // Refills the table so the new player is in it at once; this also renumbers the rows, so row
    // numbers held from before no longer count.
    EnumeratePlayers();
    return 1;
}

int32_t DestroyLocalPlayer(DPID id) {
    if (!sOpen.directPlay || sOpen.directPlay->DestroyPlayer(id) != DP_OK) return 0;
    EnumeratePlayers();
    return 1;
}

HRESULT EnumeratePlayers() {
    sOpen.players = {};
    HRESULT hr = sOpen.directPlay ? sOpen.directPlay->EnumPlayers(nullptr, ListPlayerCallback, nullptr, 0)
                                  : DPERR_UNINITIALIZED;
    sOpen.players.filled = 1;
    return hr;
}

int32_t GetListedPlayerCount() {
    return sOpen.players.filled ? sOpen.players.count : -1;
}

DPID GetListedPlayerId(int32_t row) {
    // Checked against the table's size, not the count: rows past the count were zeroed before the
    // fill and give 0 as well. For kAllPlayersRow, 0 is the id that addresses everyone.
    if (row == kAllPlayersRow || row < 0 || row >= kListedPlayerRows) return 0;
    return sOpen.players.rows[row].id;
}

int32_t FindListedPlayer(DPID id) {
    // The reverse of GetListedPlayerId for the broadcast id: 0 maps to row 128, which lies outside
    // the 17 table rows and so can't clash with a real player.
    if (id == 0) return kAllPlayersRow;
    for (int32_t row = 0; row < sOpen.players.count; row++)
        if (sOpen.players.rows[row].id == id) return row;
    return 0;
}

const char* GetListedPlayerShortName(int32_t row) {
    return sOpen.players.filled && row >= 0 && row < sOpen.players.count ? sOpen.players.rows[row].shortName
                                                                         : nullptr;
}

const char* GetListedPlayerLongName(int32_t row) {
    return sOpen.players.filled && row >= 0 && row < sOpen.players.count ? sOpen.players.rows[row].longName
                                                                         : nullptr;
}

// Walks the table as last filled, so it should be fresh. One failed capability query ends the
// search with 0, even if later rows are unasked.
DPID FindHostPlayer() {
    if (!sOpen.directPlay) return 0;
    for (int32_t row = 0; row < sOpen.players.count; row++) {
        DPCAPS caps{};
        caps.dwSize = sizeof(DPCAPS);
        if (sOpen.directPlay->GetPlayerCaps(sOpen.players.rows[row].id, &caps, 0) != DP_OK) return 0;
        if (caps.dwFlags & DPCAPS_ISHOST) return sOpen.players.rows[row].id;
    }
    return 0;
}

int32_t IsSessionHost(DPID id) {
    if (!sOpen.directPlay || id == 0) return 0;
    DPCAPS caps{};
    caps.dwSize = sizeof(DPCAPS);
    return sOpen.directPlay->GetPlayerCaps(id, &caps, 0) == DP_OK && (caps.dwFlags & DPCAPS_ISHOST) ? 1 : 0;
}

int32_t SendLinkMessage(const void* data, uint32_t size, uint32_t flags, DPID to) {
    // Counted before the send is tried, so the sent figure measures what the game offered,
    // including messages that DirectPlay then refused.
    CountLinkBytes(kLinkSent, size);
    if (!sOpen.directPlay) return 0;
    return sOpen.directPlay->Send(sKept.localDpid, to, flags, const_cast<void*>(data), size) == DP_OK;
}

namespace {

int32_t ReceiveInto(DWORD flags, const uint8_t** data, uint32_t* size, DPID* to, DPID* from) {
    DWORD got = kLinkReceiveBufferSize;
    // The length goes in as the room available and comes back as the message's size. When the
    // buffer is too small DirectPlay leaves the message queued and reports the size it needs: a
    // 30000-byte message against 20480 gives got = 30000.
    HRESULT hr = sOpen.directPlay->Receive(from, to, flags, sKept.receiveBuffer, &got);
    if (hr == DPERR_BUFFERTOOSMALL) {
        // Left at the head of the queue it would answer every later receive the same way: take it
        // and drop it.
        DWORD big = got <= sizeof sKept.receiveScratch ? got : DWORD(sizeof sKept.receiveScratch);
        // Copies, because Receive reads the ids as filters under some flags and overwrites them.
        // Starting from the same values makes the second call pick the same message.
        DPID scratchFrom = *from, scratchTo = *to;
        sOpen.directPlay->Receive(&scratchFrom, &scratchTo, flags, sKept.receiveScratch, &big);
        // The caller sees the same 0 as for an empty queue; a message waiting behind the dropped
        // one comes with the next call.
        return 0;
    }
    if (hr != DP_OK) return 0;
    *data = sKept.receiveBuffer;
    *size = got;
    CountLinkBytes(kLinkReceived, got);
    return 1;
}

} // namespace

int32_t ReceiveLinkMessage(const uint8_t** data, uint32_t* size, DPID* to, DPID* from) {
    DPID localTo = 0, localFrom = 0;
    // Receive writes through both id pointers, so a caller that passes null gets a local to stand
    // in.
    if (!to) to = &localTo;
    if (!from) from = &localFrom;
    if (!sOpen.directPlay || !data || !size) return 0;
    return ReceiveInto(DPRECEIVE_ALL, data, size, to, from);
}

int32_t ReceiveForLocalPlayer(const uint8_t** data, uint32_t* size, DPID* from) {
    // Under DPRECEIVE_TOPLAYER the receiver id is an input: only messages for the local player are
    // taken, and others stay queued for ReceiveLinkMessage.
    DPID to = sKept.localDpid, localFrom = 0;
    if (!from) from = &localFrom;
    if (!sOpen.directPlay || !data || !size) return 0;
    return ReceiveInto(DPRECEIVE_TOPLAYER, data, size, &to, from);
}

void ApplySessionDescMessage(const uint8_t* message, uint32_t size) {
    // The type word and the whole 80-byte description, taken field by field: the pointers it carries
    // mean nothing here, and the name that follows it is copied into the layer's own storage.
    ByteReader r(message, size);
    uint32_t type = 0;
    if (!r.U32(type) || type != DPSYS_SETSESSIONDESC || size < kSetSessionDescMessageSize) return;
    // Filled in a local first, so a message that ends early leaves the stored description as it
    // was.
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
    // The name may come without a terminator, so its length is taken from the bytes left, at most
    // 50, and the 0 is added here.
    size_t n = r.left() < sizeof name - 1 ? r.left() : sizeof name - 1;
    std::memcpy(name, r.here(), n);
    name[n] = 0;
    d.dwSize = sizeof(DPSESSIONDESC2);
    sKept.linkSessionDesc = d;
    CopyListName(sKept.linkSessionName, kSessionNameRoom - 1, name);
    // Must follow the assignment of d, whose name pointer is null; the password pointer stays
    // null.
    sKept.linkSessionDesc.lpszSessionNameA = sKept.linkSessionName;
}

int32_t CloseLinkLayer() {
    if (sOpen.directPlay) sOpen.directPlay->Release();
    sOpen = LinkOpen{};
    return 1;
}

void ResetLinkStats() {
    uint32_t now = GetTickCount();
    // nLastTick starts at 0, so it lies before nStartTick until something is counted. The wrapped
    // span does no harm, since 0 bytes over it still give a rate of 0.
    for (LinkDirection& d : sKept.linkStats.direction) d = LinkDirection{0, 0, now, 0};
}

void StartLinkStats() {
    ResetLinkStats();
    sKept.linkStats.bCounting = 1;
}

void StopLinkStats() {
    ResetLinkStats();
    sKept.linkStats.bCounting = 0;
}

void HoldLinkStats() {
    // Unlike StopLinkStats this keeps the totals and ticks, so the last rates stay readable after
    // counting ends.
    sKept.linkStats.bCounting = 0;
}

void CountLinkBytes(int32_t direction, uint32_t bytes) {
    if (!sKept.linkStats.bCounting || direction < 0 || direction > 1) return;
    LinkDirection& d = sKept.linkStats.direction[direction];
    d.nBytes += bytes;
    d.nLastTick = GetTickCount();
}

void RefreshLinkStats() {
    // Counting 0 bytes moves nLastTick to now, so a quiet link's average falls as time passes.
    // While counting is off this does nothing and the rate stands still.
    CountLinkBytes(kLinkSent, 0);
    CountLinkBytes(kLinkReceived, 0);
    for (LinkDirection& d : sKept.linkStats.direction) {
        // Start 0xFFFFFF00 and last 0x00000100 give 0x200, or 512 ms.
        uint32_t span = d.nLastTick - d.nStartTick; // wraps with the tick count
        // An average since the last reset: 6000 bytes over 3000 ms give 2000. The product needs 64
        // bits, as 32 would overflow from 4294968 bytes on, and a span of 0 keeps the old rate.
        if (span) d.nBytesPerSecond = static_cast<uint32_t>(uint64_t(d.nBytes) * 1000u / span);
    }
    if (!sOpen.directPlay) return;
    DPCAPS caps{};
    caps.dwSize = sizeof(DPCAPS);
    // A failed query keeps the earlier record. Latency and buffer size therefore read 0 until one
    // refresh with an open object has succeeded.
    if (sOpen.directPlay->GetCaps(&caps, 0) == DP_OK) sOpen.linkCaps = caps;
}

uint32_t GetLinkLatency() {
    return sOpen.linkCaps.dwLatency;
}

uint32_t GetLinkMaxBufferSize() {
    return sOpen.linkCaps.dwMaxBufferSize;
}

void DrawLinkStats(LinkTextCallback draw) {
    // Done before the null check, so a call without a callback still updates the rates and the
    // capabilities.
    RefreshLinkStats();
    if (!draw) return;
    char text[32];
    draw(6553, 3276, "SEND");
    std::snprintf(text, sizeof text, "BPS %d",
                  static_cast<int>(sKept.linkStats.direction[kLinkSent].nBytesPerSecond));
    draw(6553, 6553, text);
    draw(6553, 26214, "RECEIVE");
    std::snprintf(text, sizeof text, "BPS %d",
                  static_cast<int>(sKept.linkStats.direction[kLinkReceived].nBytesPerSecond));
    draw(6553, 29491, text);
}

const DPSESSIONDESC2& GetLinkSessionDesc() {
    return sKept.linkSessionDesc;
}

const LinkStats& GetLinkStats() {
    return sKept.linkStats;
}

int32_t IsLinkSessionOpen() {
    return sOpen.sessionOpen;
}

DPID GetLocalDpid() {
    return sKept.localDpid;
}
