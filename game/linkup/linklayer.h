// The link layer: the game's only user of DirectPlay. It lists the service providers, the game's
// sessions and a session's players in fixed tables, opens a provider, hosts, joins and closes a
// session, creates the local player, sends and receives through one receive buffer, and keeps the
// byte counters and the capability record whose latency seeds a link-up race's send levels. It knows
// nothing of what the messages say.
#pragma once
#include <cstdint>

#include "platform/dplay.h"

constexpr int32_t kProviderRows = 10;
constexpr int32_t kSessionRows = 10;
constexpr int32_t kListedPlayerRows = 17;
constexpr int32_t kProviderNameWidth = 50;
constexpr int32_t kSessionNameRoom = 51; // 50 characters and the terminator
constexpr int32_t kPlayerLongNameWidth = 25;
constexpr int32_t kPlayerShortNameWidth = 15;
constexpr int32_t kAllPlayersRow = 128; // the player row that stands for everyone (DPID 0)
constexpr uint32_t kLinkReceiveBufferSize = 20480;

// {4730BDA0-EBBC-11D0-BB84-00A024F00D11}
inline constexpr GUID kBrevanoxApplicationGuid = {
    0x4730BDA0, 0xEBBC, 0x11D0, {0xBB, 0x84, 0x00, 0xA0, 0x24, 0xF0, 0x0D, 0x11}};

struct ProviderEntry {
    GUID guid;
    char name[kProviderNameWidth + 1];
};

struct SessionEntry {
    GUID guidInstance;
    char name[kSessionNameRoom];
};

struct PlayerEntry {
    DPID id;
    char longName[kPlayerLongNameWidth + 1];
    char shortName[kPlayerShortNameWidth + 1];
};

// One direction of the byte counters; ticks are GetTickCount milliseconds.
struct LinkDirection {
    uint32_t nBytes;
    uint32_t nLastTick;
    uint32_t nStartTick;
    uint32_t nBytesPerSecond;
};

enum LinkDirectionIndex : int32_t { kLinkSent = 0, kLinkReceived = 1 };

struct LinkStats {
    LinkDirection direction[2];
    int32_t bCounting;
};

void InitLinkLayer();
void SetApplicationGuid(const GUID* guid);

HRESULT EnumerateProviders();
int32_t GetProviderCount();
const char* GetProviderName(int32_t row);
int32_t OpenProvider(int32_t row);

HRESULT EnumerateSessions();
int32_t GetSessionCount();
const char* GetSessionName(int32_t row);
int32_t HostSession(const char* name, int32_t playerLimit);
int32_t JoinSession(int32_t row);
int32_t CloseSession();
int32_t SetSessionJoinable(int32_t allow);

int32_t CreateDirectPlayPlayer(const char* longName, const char* shortName, DPID* outId, HANDLE event);
int32_t DestroyLocalPlayer(DPID id);
HRESULT EnumeratePlayers();
int32_t GetListedPlayerCount();
DPID GetListedPlayerId(int32_t row);
int32_t FindListedPlayer(DPID id);
const char* GetListedPlayerShortName(int32_t row);
const char* GetListedPlayerLongName(int32_t row);
DPID FindHostPlayer();
// 1 when the session names the player's machine as its host now (after a migration, the new one).
int32_t IsSessionHost(DPID id);

int32_t SendLinkMessage(const void* data, uint32_t size, uint32_t flags, DPID to);
// The next waiting message: its bytes (in the receive buffer, valid until the next receive), size,
// receiver and sender (0: a DirectPlay system message). The ids are handed back even on failure.
int32_t ReceiveLinkMessage(const uint8_t** data, uint32_t* size, DPID* to, DPID* from);
int32_t ReceiveForLocalPlayer(const uint8_t** data, uint32_t* size, DPID* from);
// Keeps the session description a DPSYS_SETSESSIONDESC message carries; ignores any other message.
void ApplySessionDescMessage(const uint8_t* message, uint32_t size);
int32_t CloseLinkLayer();

void StartLinkStats();
void StopLinkStats();
void HoldLinkStats();
void ResetLinkStats();
void CountLinkBytes(int32_t direction, uint32_t bytes);
void RefreshLinkStats();
uint32_t GetLinkLatency();
uint32_t GetLinkMaxBufferSize();
typedef void (*LinkTextCallback)(int32_t x, int32_t y, const char* text);
void DrawLinkStats(LinkTextCallback draw);

// For the lobby, the race link and the tests: the layer's own records.
const DPSESSIONDESC2& GetLinkSessionDesc();
const LinkStats& GetLinkStats();
int32_t IsLinkSessionOpen();
DPID GetLocalDpid();
