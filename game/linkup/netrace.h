// The link protocol of a link-up race: every machine simulates every car and owns its own; the host
// also owns the computer cars and throws out silent players. None of the messages is guaranteed:
// repetition and time-outs cover their loss. Every message from a peer is checked before it acts.
#pragma once
#include <cstdint>

#include "game/linkup/carsync.h"
#include "platform/dplay.h"

enum NetMessageId : uint8_t {
    NET_GO = 16,
    NET_READY = 17,
    NET_CONTROLS = 18,
    NET_DAMAGE = 20,
    NET_SEND_LEVEL = 21,
    NET_PLAYER_GONE = 22,
    NET_PING = 23,
    NET_PING_REPLY = 24,
    NET_PROJECTILE = 25,
    NET_NEW_HOST = 26,
    NET_PAUSE = 27,
    NET_CAR_INFO = 28,
    NET_CAR_STATE = 29,
};
constexpr int32_t kNetFirstType = 16;
constexpr int32_t kNetLastType = 29;
constexpr int32_t kNetTypes = kNetLastType - kNetFirstType + 1;
constexpr int32_t kNetMessagesPerTick = 256; // the rest wait for the next tick
constexpr uint32_t kNetMaxMessage = 84;
constexpr int32_t kDamagePanels = 17;
constexpr int32_t kNetCars = 16;
constexpr int32_t kSendLevelMax = 32;
constexpr uint32_t kSilentMs = 12000;
constexpr uint32_t kPauseGraceMs = 40000;
constexpr uint32_t kStartWaitMs = 60000;
constexpr uint32_t kHostLostWaitMs = 3000;

// The host's roster row, -1 when the host is not in the roster (a lost host).
int32_t HostRow();
// The car index the row's player drives, -1 when it is none of the race's cars.
int32_t RowCar(int32_t row);

// The length of each type's message, 0 for a type no message has.
uint32_t NetMessageLength(int32_t type);

struct LinkRecord {
    uint32_t nLastHeard;
    uint32_t nDeadline; // silent 12000 ms past it
    uint32_t nPingSent;
    uint32_t nPingAnswered;
    uint32_t aRtt[4]; // oldest first
    uint32_t nAvgRtt;
    uint16_t nPingSeq;
    int32_t nMissed;
    int32_t bEnabled;
    int32_t bTimedOut;
};

struct SendLevel {
    int8_t nLevel; // 0-32
    uint32_t nInterval;
    uint32_t nLastSent;
};

// Called by the race.
void InitNetRace(int32_t flags);
void PollNetRace();
// Traces the in-race messages handled and dropped per type since the race loaded.
void TraceNetMessageCounts();
int32_t SendStartHandshake();
int32_t AllPeersAnswered();
void ClearStartHandshake();
void ArmLinkRecords();
void DropSilentPlayers();
void StartRaceEndTimer();
void UpdateRaceEndTimer();
int32_t IsRaceEndWaitOver();
void SetHostLost();
int32_t IsHostLost();
int32_t IsNewHostNotice();
int32_t HasPlayerLeft();
int32_t IsSessionLost();
int32_t IsAnyPlayerPaused();
int32_t IsNetRaceAborted();
void ClearNetRaceAborted();
void SetNetRaceAborted();
// The notices clear the flags they have shown long enough.
void ClearSessionLost();
void ClearNewHostNotice();
void ClearPlayerLeft();
int32_t IsGoReceived();
void StoreCarControls(const uint32_t packed[2], int32_t row);
void LoadCarControls(uint32_t packed[2], int32_t row);
void ClearStoredControls(int32_t row);
void SendProjectileFired();
void SendGearChange(int32_t gear, int32_t reverseByBrake);
void SendFinishTime(int32_t time);
void SendPause(int32_t on);
void FinishComputerCars();
void RaiseSendLevel();
void LowerSendLevel();
void ChangeSendLevel(int32_t row, int32_t step);
int32_t IsCarStateDue(int32_t row);
// The row's last car-state send is now.
void StampCarStateSent(int32_t row);
// A type's one buffer, which keeps its bytes between sends (byte 0 is the type); null outside the
// types. SendNetMessage sends it whole, not guaranteed, to one player or (0) to all, while in-race
// messaging is on and the session holds.
uint8_t* NetMessageBuffer(int32_t type);
void SendNetMessage(int32_t type, DPID to);
void RaiseProcessPriority();
void CopyGridSlotsToDrivers();

// One message from a peer (sender non-zero) or from DirectPlay (sender 0); 1 acted on, 0 dropped.
int32_t HandleNetMessage(const uint8_t* message, uint32_t size, DPID sender);
int32_t HandleNetSystemMessage(const uint8_t* message, uint32_t size);
void HandlePlayerGone(DPID id);
void ShiftRaceTimersForPause(uint32_t span);

// The timer the notices share (restarted when the host is lost, a player leaves, the session is lost
// or this machine becomes the host; a notice lasts 4000 ms).
constexpr uint32_t kNoticeMs = 4000;
void RestartNoticeTimer();
void UpdateNoticeTimer();
int32_t IsNoticeTimeUp();
uint32_t GetNoticeStart();
// The send-level bar shows for 1000 ms after a local level change, measured while it is drawn.
constexpr uint32_t kSendLevelBarMs = 1000;
void RestartSendLevelBarTimer();
void UpdateSendLevelBarTimer();
int32_t IsSendLevelBarVisible();
// Spectating once the local car finished: 1 (and restamped) when more than 5 s passed since the last 1.
constexpr uint32_t kSpectateMs = 5000;
int32_t IsFiveSecondTick();
// The watched-row counter one on, back to 0 at the roster's end; from -1, so the first step watches
// row 0.
int32_t NextRosterRow();

// The send interval of a level, in ms.
uint32_t SendLevelInterval(int32_t level);
// The level every row starts at for a link latency.
int32_t LatencySendLevel(uint32_t latencyMs);

// For the notices and the tests: the protocol's own records.
const LinkRecord& GetLinkRecord(int32_t row);
const SendLevel& GetSendLevel(int32_t row);
int32_t IsStartAnswered(int32_t row);
int32_t GetRaceSeed();
uint32_t GetRaceEndWaitElapsed();
// Messages dropped since the last InitNetRace.
int32_t GetNetDropCount();
