/*
 * Runs the link side of a race: the start handshake, the messages between the machines, the watch
 * for silent players, the pause and the handing of departed players' cars to the computer. State
 * is split by lifetime into what a load resets, what each start resets and what the program keeps.
 * InitNetRace must run first, as it stamps the message buffers and opens sending;
 * SendStartHandshake then lets PollNetRace read, and ArmLinkRecords switches on the silence
 * time-outs. Each poll takes the waiting messages, checks for silence and pings when due.
 * Round-trip times move the send level, which sets how often car states fall due.
 */
#include "game/linkup/netrace.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/input/controls.h"
#include "game/linkup/carsync.h"
#include "game/linkup/linklayer.h"
#include "game/linkup/roster.h"
#include "game/race/field/blasts.h"
#include "game/race/field/progress.h"
#include "game/race/session/racecontrol.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"
#include "platform/bytes.h"
#include "platform/extensions.h"
#include "platform/win32.h"

namespace {

// Indexed by type minus kNetFirstType. A length of 0 marks a type that is neither sent nor
// accepted.
constexpr std::array<uint32_t, kNetTypes> kLength = {20, 13, 12, 0, 19, 12, 16, 12, 8, 11, 11, 20, 12, 84};
// HandleNetMessage checks a message's size once, against this table, and the handlers then read at
// fixed offsets. These assertions stop the build when a length no longer covers such a read or a
// body's size changes.
static_assert(kLength[NET_CAR_STATE - kNetFirstType] == 8 + kCarStateBodySize);
static_assert(kLength[NET_DAMAGE - kNetFirstType] == 2 + kDamagePanels);
static_assert(kLength[NET_GO - kNetFirstType] >= 8 && kLength[NET_CONTROLS - kNetFirstType] >= 12);
static_assert(kLength[NET_PLAYER_GONE - kNetFirstType] >= 8 && kLength[NET_PING - kNetFirstType] >= 8);
static_assert(kLength[NET_PING_REPLY - kNetFirstType] >= 4 && kLength[NET_PAUSE - kNetFirstType] >= 8);
static_assert(kLength[NET_CAR_INFO - kNetFirstType] >= 12);
static_assert(sizeof(CarStateBody) == kCarStateBodySize);

constexpr uint32_t kHandshakeMs = 500;
constexpr uint32_t kPingMs = 1000;
constexpr uint32_t kArmDeadlineMs = 10000;
constexpr uint32_t kFinishGap = 6000; // hundredths after the last human
constexpr int32_t kNKey = 0x4E;
// Just enough of DirectPlay's destroy message to reach the player id at +8; nothing after it is
// read.
constexpr uint32_t kDestroyPlayerSize = 12;

// What a link-up race's load resets (InitNetRace with bit 0): the send levels, the race's seed and the
// counts of the messages the race handled and dropped.
struct NetLoad {
    int32_t nRaceSeed = 0;
    // Row 0 is this machine's own level, moved by its ping times; a remote row follows the steps
    // its player sends.
    SendLevel aLevel[kRosterRows]{};
    // Per type 16-29, then one row for every other type and the system messages.
    uint32_t aHandled[kNetTypes + 1]{};
    uint32_t aDropped[kNetTypes + 1]{};
    uint32_t nHostCarStates = 0; // car states the host sent for cars no human drives
};

// Milliseconds of the tick count since a start; a restart counts from now.
struct TickTimer {
    uint32_t nStart = 0;
    // Holds the value of the last update call. Reading a timer without updating it first gives an
    // old time.
    uint32_t nElapsed = 0;
};

// What every start of the race resets, a restart from the pause menu's included.
struct NetRound {
    // While 0, SendNetMessage sends nothing and PollNetRace reads nothing.
    int32_t bMessaging = 0;
    int32_t aStartAnswered[kRosterRows]{};
    int32_t bHostLost = 0, bNewHostNotice = 0, bPlayerLeft = 0, bSessionLost = 0, bAnyPaused = 0,
            bAborted = 0;
    int32_t bGoReceived = 0;
    uint32_t nPauseStart = 0, nResumeTime = 0; // race clock
    TickTimer notice{};
    // No level change to show yet: the bar's second is over before it starts.
    TickTimer bar{0, kSendLevelBarMs};
    TickTimer endWait{};
    uint32_t nFiveSecondStamp = 0;
    // Starts at -1 so that the first call of NextRosterRow gives row 0.
    int32_t nWatchedRow = -1;
    int32_t bHandshakeSent = 0;
    uint32_t nLastHandshake = 0;
    LinkRecord aLink[kRosterRows]{};
    int32_t nDrops = 0;
    DPID nFormerHost = 0; // the host before the last new host's notice
};

// Kept for the program's run: each row's stored controls, to which a race's start only adds the start
// hold, and one buffer per type that keeps its last contents, since a sender writes only its fields.
struct NetKept {
    std::array<std::array<uint32_t, 2>, kRosterRows> aStoredControls{};
    uint8_t aBuffers[kNetTypes][kNetMaxMessage]{};
};

NetLoad sLoad;
NetRound sRound;
NetKept sKept;

// a later than b, across the tick count's wrap.
bool Later(uint32_t a, uint32_t b) {
    // The difference is taken unsigned and read as signed: a = 5 and b = 0xFFFFFFFB give 10, so a
    // is later although it is the smaller number. This holds while the two lie less than 2^31 ms,
    // about 24 days, apart.
    return static_cast<int32_t>(a - b) > 0;
}

bool ValidRow(int32_t row) {
    return row >= 0 && row < kRosterRows;
}

bool IsHost() {
    return gpGameInfo && gpGameInfo->bLinkHost;
}

// Makes no range check: the type must lie between kNetFirstType and kNetLastType. NetMessageBuffer
// is the checked way in for other code.
uint8_t* Buffer(int32_t type) {
    return sKept.aBuffers[type - kNetFirstType];
}

// System messages, which have sender 0, empty messages and unknown types share the extra last row,
// so the result always fits the count arrays.
int32_t CountRow(const uint8_t* message, uint32_t size, DPID sender) {
    if (sender == 0 || !message || size == 0) return kNetTypes;
    const int32_t type = message[0];
    return type >= kNetFirstType && type <= kNetLastType ? type - kNetFirstType : kNetTypes;
}

// Counts a refused message twice: in the round's total, which a restart clears, and in the
// per-type count, which lasts until the next load.
void Drop(const char* why, const uint8_t* message, uint32_t size, DPID sender) {
    ++sRound.nDrops;
    ++sLoad.aDropped[CountRow(message, size, sender)];
    char line[128];
    std::snprintf(line, sizeof line, "netrace: dropped type %d size %u from %08X: %s\n",
                  size ? int(message[0]) : -1, unsigned(size), unsigned(sender), why);
    OutputDebugStringA(line);
}

void AssignNetMessageIds() {
    // Senders fill in the other fields but never byte 0, so without this stamp a receiver would
    // refuse the message or take it for another type.
    for (int32_t t = kNetFirstType; t <= kNetLastType; ++t) Buffer(t)[0] = static_cast<uint8_t>(t);
}

// The first deadline lies 10 seconds ahead, and CheckLinkTimeout adds kSilentMs to it, which gives
// slow machines time to begin sending. All four round-trip samples start at the link's latency so
// that the first averages are not pulled towards zero.
void InitLinkRecord(LinkRecord& r, uint32_t now, uint32_t latency, int32_t enabled) {
    r = LinkRecord{};
    r.nLastHeard = now;
    r.nDeadline = now + kArmDeadlineMs;
    r.nPingSent = r.nPingAnswered = now;
    r.nAvgRtt = latency;
    for (uint32_t& rtt : r.aRtt) rtt = latency;
    r.bEnabled = enabled;
}

void InitLinkRecords(int32_t enabled) {
    const uint32_t now = GetTickCount();
    const uint32_t latency = GetLinkLatency();
    for (LinkRecord& r : sRound.aLink) InitLinkRecord(r, now, latency, enabled);
}

void InitSendLevels() {
    const uint32_t now = GetTickCount();
    // A latency of 120 ms gives level 2, hence an interval of 33 * 2 + 33 = 99 ms.
    const int32_t level = LatencySendLevel(GetLinkLatency());
    for (SendLevel& s : sLoad.aLevel) {
        s.nLevel = static_cast<int8_t>(level);
        s.nInterval = SendLevelInterval(level);
        s.nLastSent = now;
    }
}

void SeedRaceRandom() {
    // The seed is kept as well as used, because the host's GO carries it to the other machines.
    sLoad.nRaceSeed = static_cast<int32_t>(crt::time());
    crt::srand(static_cast<unsigned int>(sLoad.nRaceSeed));
}

// The any-paused flag changes only here, so every falling edge gives the frozen span back to the race.
void SetAnyPaused(int32_t on) {
    on = on ? 1 : 0;
    // A second player pausing during a pause changes nothing here, so nPauseStart keeps the start
    // of the whole frozen span.
    if (on == sRound.bAnyPaused) return;
    sRound.bAnyPaused = on;
    if (on) {
        sRound.nPauseStart = gRace.raceClock;
    } else {
        sRound.nResumeTime = gRace.raceClock;
        // Paused at 40000 and resumed at 52500, the race's timers move on by 12500. nResumeTime
        // must be stored first, since ShiftRaceTimersForPause reads it.
        ShiftRaceTimersForPause(sRound.nResumeTime - sRound.nPauseStart);
        char line[64];
        std::snprintf(line, sizeof line, "netrace: held %u ms\n",
                      unsigned(sRound.nResumeTime - sRound.nPauseStart));
        OutputDebugStringA(line);
    }
}

void RecomputePauseState() {
    // A paused row counts only while its player is active, so somebody who leaves during a pause
    // cannot hold the race for good.
    int32_t any = 0;
    for (int32_t row = 0; row < GetPlayerCount(); ++row)
        any |= IsPlayerActiveHuman(row) && IsPlayerPaused(row);
    SetAnyPaused(any);
}

void RefreshRecord(LinkRecord& r, int32_t row) {
    const uint32_t now = GetTickCount();
    r.nLastHeard = now;
    // A row that sends rarely is given its whole interval before silence starts to count. Ping
    // data and bEnabled are left as they are.
    r.nDeadline = now + sLoad.aLevel[row].nInterval;
    r.nMissed = 0;
    r.bTimedOut = 0;
}

void SendPlayerGone(int32_t row) {
    // The id travels rather than the row, since each machine puts its own player in row 0. The
    // destination 0 is DirectPlay's id for all players.
    StoreU32(Buffer(NET_PLAYER_GONE) + 4, static_cast<uint32_t>(GetPlayerDpid(row)));
    SendNetMessage(NET_PLAYER_GONE, 0);
}

// Called with heard set when a message proves the link alive, and with 0 from the poll to test for
// silence. The host watches each remote player, a client only its host, so other rows are ignored
// on a client.
void CheckLinkTimeout(int32_t row, int32_t heard) {
    if (!ValidRow(row)) return;
    LinkRecord& r = sRound.aLink[row];
    if (!r.bEnabled) return;
    const uint32_t now = GetTickCount();
    if (IsHost()) {
        if (row == 0) return;
        if (heard) {
            RefreshRecord(r, row);
        } else if (IsPlayerActiveHuman(row) && Later(now, r.nDeadline + kSilentMs)) {
            ++r.nMissed;
            r.bTimedOut = 1;
            // The others are told before the player is removed here. HandlePlayerGone then makes
            // the row inactive and disables its record, so the time-out does not fire again.
            SendPlayerGone(row);
            HandlePlayerGone(static_cast<DPID>(GetPlayerDpid(row)));
        }
        return;
    }
    if (row != HostRow()) return;
    if (heard) {
        // The record stays enabled in this branch; without the bHostLost test each poll would
        // restart the notice timer and the notice would never end.
        RefreshRecord(r, row);
    } else if (IsPlayerActiveHuman(row) && Later(now, r.nDeadline + kSilentMs) && !sRound.bHostLost) {
        ++r.nMissed;
        r.bTimedOut = 1;
        SetHostLost();
    }
}

void SendPing(int32_t row) {
    LinkRecord& r = sRound.aLink[row];
    // Kept to 16 bits because the reply brings back only two bytes of the sequence number.
    r.nPingSeq = static_cast<uint16_t>(r.nPingSeq + 1);
    r.nPingSent = GetTickCount();
    StoreU32(Buffer(NET_PING) + 4, r.nPingSeq);
    SendNetMessage(NET_PING, static_cast<DPID>(GetPlayerDpid(row)));
}

int32_t FirstActiveRemoteRow() {
    for (int32_t row = 1; row < GetPlayerCount(); ++row)
        if (IsPlayerActiveHuman(row)) return row;
    return -1;
}

void PingIfDue() {
    // The host measures a single link, that of its first active remote player, while a client
    // measures the one to its host. A result of 0 or -1 means there is nobody to ping.
    const int32_t row = IsHost() ? FirstActiveRemoteRow() : HostRow();
    if (row <= 0) return;
    if (Later(GetTickCount(), sRound.aLink[row].nPingSent + kPingMs)) SendPing(row);
}

// Averages the last four round trips and steers the own send level by them. Samples of 100, 100
// and 100 followed by 400 give 175, above 155, so the level goes up and sending slows. Between 90
// and 155 nothing changes, which keeps the level from swinging, and an average below 90 brings it
// down no further than 6.
void HandlePingReply(int32_t row, uint16_t seq) {
    LinkRecord& r = sRound.aLink[row];
    const int32_t level = sLoad.aLevel[0].nLevel;
    // Only the newest ping can be timed, as each new one overwrites nPingSent. A reply to an older
    // one is counted as missed and raises the level by two.
    if (seq == r.nPingSeq) {
        r.nPingAnswered = GetTickCount();
        for (int32_t i = 0; i < 3; ++i) r.aRtt[i] = r.aRtt[i + 1];
        r.aRtt[3] = r.nPingAnswered - r.nPingSent;
        // Four 32-bit samples may exceed 32 bits, so the sum is kept in 64.
        uint64_t sum = 0;
        for (uint32_t rtt : r.aRtt) sum += rtt;
        r.nAvgRtt = static_cast<uint32_t>(sum / 4);
        if (r.nAvgRtt > 155 && level < kSendLevelMax)
            RaiseSendLevel();
        else if (r.nAvgRtt < 90 && level > 6)
            LowerSendLevel();
        return;
    }
    ++r.nMissed;
    if (level < kSendLevelMax) {
        RaiseSendLevel();
        RaiseSendLevel();
    }
}

void SendLevelStep(int32_t step) {
    // Only the step is sent, as a signed byte. The receivers apply it to this player's row through
    // the same ChangeSendLevel, clamped as it is here.
    Buffer(NET_SEND_LEVEL)[1] = static_cast<uint8_t>(static_cast<int8_t>(step));
    SendNetMessage(NET_SEND_LEVEL, 0);
    RestartSendLevelBarTimer();
    ChangeSendLevel(0, step);
}

// Serves both the local player, through SendPause, and remote ones. Pausing pushes the row's
// deadline out by the grace time; resuming sets it kSilentMs from now, and CheckLinkTimeout allows
// another kSilentMs on top.
void ApplyPause(int32_t paused, int32_t row) {
    SetPlayerPaused(row, paused);
    LinkRecord& r = sRound.aLink[row];
    if (paused)
        r.nDeadline += kPauseGraceMs;
    else
        r.nDeadline = GetTickCount() + kSilentMs;
    // Once the finished count equals the number of human players, pausing no longer freezes or
    // releases the race clock.
    if (gRaceOrder.counts.finishedCount != GetHumanPlayerCount()) RecomputePauseState();
}

int32_t HandleCarInfo(const uint8_t* m, int32_t row) {
    const uint8_t subtype = m[1];
    if (subtype == 1) {
        // SendGearChange stores the gear as 32 bits, little-endian, and the low byte is enough for
        // the accepted range of 0 to 7.
        const int8_t gear = static_cast<int8_t>(m[4]);
        const int32_t car = RowCar(row);
        if (gear < 0 || gear > 7 || car < 0) return 0;
        SetCarGear(car, gear, LoadI32(m + 8) != 0);
        return 1;
    }
    if (subtype == 2) {
        const int32_t time = LoadI32(m + 4);
        if (time < 0) return 0;
        SetPlayerFinishTime(row, time);
        TakeRemoteFinishTime(row, gRace.playerCar[row], time);
        return 1;
    }
    return 0;
}

// The message names the player whose car it describes, who need not be the sender. Everything is
// checked before ApplyCarState, so a refused message leaves the car untouched.
int32_t HandleCarStateMessage(const uint8_t* m, uint32_t size, DPID sender, int32_t senderRow) {
    const DPID named = static_cast<DPID>(LoadI32(m + 4));
    if (!IsRosterDpid(named) || named == GetLocalDpid()) return 0;
    const int32_t row = FindRosterRow(named);
    if (row == 0) return 0;
    // Only the host speaks for the cars no human drives.
    if (named != sender && !(sender == GetHostDpid() && !IsPlayerActiveHuman(row))) return 0;
    CarStateBody body{};
    if (!ReadCarStateBody(m + 8, size - 8, &body)) return 0;
    const int32_t car = RowCar(row);
    if (car < 0) return 0;
    ApplyCarState(car, body);
    if (named != sender) ++sLoad.nHostCarStates;
    // It is the sender who was heard, not the player named: the host's states for computer cars
    // keep the host's own link alive.
    CheckLinkTimeout(senderRow, 1);
    return 1;
}

// DrawLinkStats needs a function to print with; this one discards the text.
void IgnoreStatsText(int32_t, int32_t, const char*) {}

// The session-lost notice shows, the race ends after it, and nothing more is sent.
void LoseSession() {
    sRound.bSessionLost = 1;
    RestartNoticeTimer();
    // SendNetMessage tests both this flag and the joined flag cleared below, so later sends return
    // without doing anything.
    SetLinkSessionLost();
    SetLobbyPolling(0);
    SetLinkSessionJoined(0);
}

// The session reported the host gone (its row no longer active), or it went silent past its time-out.
bool IsHostGoneOrLost() {
    const int32_t host = HostRow();
    return sRound.bHostLost || host < 0 || !IsPlayerActiveHuman(host);
}

void TakeNewHost(DPID id) {
    // The session's destroy message and the new host's own notice can both lead here, in either
    // order; the second one must not overwrite nFormerHost.
    if (id == GetHostDpid()) return;
    sRound.nFormerHost = GetHostDpid();
    SetHostDpid(id);
    // A client watched its old host alone: the new host's silence counts from now.
    const int32_t row = FindRosterRow(id);
    if (ValidRow(row)) RefreshRecord(sRound.aLink[row], row);
    char line[64];
    std::snprintf(line, sizeof line, "netrace: host is now %08X\n", unsigned(id));
    OutputDebugStringA(line);
}

void TraceRoster() {
    char line[128];
    for (int32_t row = 0; row < GetPlayerCount(); ++row) {
        std::snprintf(line, sizeof line, "roster row %d dpid %08X car %d slot %d active %d\n", int(row),
                      unsigned(GetPlayerDpid(row)), int(GetPlayerGridIndex(row)), int(GetPlayerGridSlot(row)),
                      int(IsPlayerActiveHuman(row)));
        OutputDebugStringA(line);
    }
}

// A round whose clocks start now: the notices', the five-second stamp's and the race-end wait's.
NetRound RoundFrom(uint32_t now) {
    NetRound r;
    r.notice.nStart = r.nFiveSecondStamp = r.endWait.nStart = now;
    // Set a full bar time back, so that an update of the timer right after the start still finds
    // the bar's time over.
    r.bar.nStart = now - kSendLevelBarMs;
    return r;
}

} // namespace

// Gives -1 when no host is known or the host is not in the roster, so callers must test the result
// before using it as an index.
int32_t HostRow() {
    const DPID host = GetHostDpid();
    if (host == 0 || !IsRosterDpid(host)) return -1;
    return FindRosterRow(host);
}

// Turns an index outside the link-up cars into -1, so callers have one test to make before they
// touch the car arrays.
int32_t RowCar(int32_t row) {
    const int32_t car = GetPlayerGridIndex(row);
    return car >= 0 && car < kNetCars ? car : -1;
}

uint32_t NetMessageLength(int32_t type) {
    return type >= kNetFirstType && type <= kNetLastType ? kLength[type - kNetFirstType] : 0;
}

uint32_t SendLevelInterval(int32_t level) {
    // Each level adds 33 ms: level 4 sends every 165 ms and level 16 every 561. The top level
    // leaves this line and jumps to 3000.
    if (level <= 0) return 1;
    if (level >= kSendLevelMax) return 3000;
    return 33u * static_cast<uint32_t>(level) + 33u;
}

int32_t LatencySendLevel(uint32_t latency) {
    return latency <= 50    ? 0
           : latency <= 100 ? 1
           : latency <= 150 ? 2
           : latency <= 200 ? 4
           : latency <= 500 ? 16
                            : 30;
}

// The buffer keeps its contents between sends, so a caller must write each field it relies on and
// leave the type in byte 0 alone.
uint8_t* NetMessageBuffer(int32_t type) {
    return NetMessageLength(type) ? Buffer(type) : nullptr;
}

// Sends the type's buffer at its table length. Outside a running, joined session it quietly does
// nothing, so callers need no test of their own.
void SendNetMessage(int32_t type, DPID to) {
    if (type < kNetFirstType || type > kNetLastType || kLength[type - kNetFirstType] == 0) return;
    if (IsLinkSessionLost() || !IsLinkSessionJoined() || !sRound.bMessaging) return;
    SendLinkMessage(Buffer(type), kLength[type - kNetFirstType], 0, to);
}

// Bit 0 of flags marks a load; a restart without it keeps the send levels, the seed and the
// counts. Each struct is reset before the calls that fill it, otherwise the reset would wipe their
// values.
void InitNetRace(int32_t flags) {
    if (flags & 1) {
        sLoad = NetLoad{};
        InitSendLevels();
        ResetRosterFinishTimes();
        TraceRoster();
    }
    sRound = RoundFrom(GetTickCount());
    // The records start disabled, so nobody is timed out until ArmLinkRecords runs.
    InitLinkRecords(0);
    AssignNetMessageIds();
    ResetCarSync();
    StopLinkStats();
    StartLinkStats();
    // Sets the hold in every row's stored controls and keeps their other bits; the next controls
    // stored for a row replace the whole pair.
    for (auto& stored : sKept.aStoredControls) stored[1] |= kCtlStartHold;
    gpGameInfo->bNoQualify = 1;
    gpGameInfo->nSplitLayout = 1;
    // Only the host draws a seed; a client gets its own from the host's GO.
    if ((flags & 1) && gpGameInfo->bLinkHost) SeedRaceRandom();
    sRound.bMessaging = 1;
}

void TraceNetMessageCounts() {
    char line[96];
    for (int32_t row = 0; row < GetPlayerCount(); ++row) {
        const int32_t car = RowCar(row);
        if (car < 0 || car >= kDriverRows) continue;
        std::snprintf(line, sizeof line, "netrace: row %d car %d lap %d lap time %u ms\n", int(row), int(car),
                      int(gDriverRecord[car].Lap), unsigned(gDriverRecord[car].nLapTime));
        OutputDebugStringA(line);
    }
    std::snprintf(line, sizeof line, "netrace: computer car states from the host %u\n",
                  unsigned(sLoad.nHostCarStates));
    OutputDebugStringA(line);
    // Runs one past the types to include the shared row for system messages and unknown types.
    for (int32_t i = 0; i <= kNetTypes; ++i) {
        if (!sLoad.aHandled[i] && !sLoad.aDropped[i]) continue;
        if (i < kNetTypes)
            std::snprintf(line, sizeof line, "netrace: type %d handled %u dropped %u\n",
                          int(i + kNetFirstType), unsigned(sLoad.aHandled[i]), unsigned(sLoad.aDropped[i]));
        else
            std::snprintf(line, sizeof line, "netrace: other dropped %u\n", unsigned(sLoad.aDropped[i]));
        OutputDebugStringA(line);
    }
}

void PollNetRace() {
    // Row 0 counts as answered once SendStartHandshake has run, so messages stay in the queue
    // until this machine has announced itself.
    if (!sRound.bMessaging || !sRound.aStartAnswered[0]) return;
    // The cap keeps a burst of messages from holding up the frame; what is left waits for the next
    // call.
    for (int32_t n = 0; n < kNetMessagesPerTick; ++n) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        DPID to = 0, from = 0;
        if (!ReceiveLinkMessage(&data, &size, &to, &from)) break;
        if (size < 4) {
            Drop("short", data, size, from);
            break;
        }
        // DirectPlay's own system messages come from player id 0.
        if (from == 0)
            HandleNetSystemMessage(data, size);
        else
            HandleNetMessage(data, size, from);
    }
    DrawLinkStats(IgnoreStatsText);
    if (TestKey(kNKey, KEY_HELD)) RefreshLinkStats();
    // Silence is tested after the queue has been read, so a player whose message was already
    // waiting is not timed out.
    if (IsHost()) {
        for (int32_t row = 0; row < GetPlayerCount(); ++row) CheckLinkTimeout(row, 0);
    } else {
        const int32_t host = HostRow();
        if (host < 0) {
            if (!sRound.bHostLost) SetHostLost();
        } else {
            CheckLinkTimeout(host, 0);
        }
    }
    PingIfDue();
}

// Checks the type, the length and the sender before it handles anything, so each case may read as
// far as its type's length and use the sender's row. A case that refuses the contents clears
// taken, and the message is then counted as dropped instead of handled.
int32_t HandleNetMessage(const uint8_t* m, uint32_t size, DPID sender) {
    if (!m || size == 0) {
        Drop("empty", m, size, sender);
        return 0;
    }
    const int32_t type = m[0];
    const uint32_t length = NetMessageLength(type);
    if (length == 0) {
        Drop("unknown type", m, size, sender);
        return 0;
    }
    if (size < length) {
        Drop("short for its type", m, size, sender);
        return 0;
    }
    // Refusing this machine's own id also keeps received controls out of row 0, where
    // StoreCarControls would send them out again.
    if (sender == 0 || sender == GetLocalDpid() || !IsRosterDpid(sender)) {
        Drop("not a remote player of the race", m, size, sender);
        return 0;
    }
    const int32_t row = FindRosterRow(sender);
    int32_t taken = 1;
    const char* why = "field out of range";
    switch (type) {
    case NET_GO:
        // Only the host starts the race and gives its seed; another player's GO would reseed
        // this machine alone and part its race from the others'.
        if (sender != GetHostDpid()) {
            taken = 0;
            why = "a start not from the host";
            break;
        }
        sRound.aStartAnswered[row] = 1;
        sLoad.nRaceSeed = LoadI32(m + 4);
        crt::srand(static_cast<unsigned int>(sLoad.nRaceSeed));
        sRound.bGoReceived = 1;
        // The host repeats its GO only while it waits; this machine may be through its own handshake
        // with its last READY lost, and would race while the host held its lights.
        if (!IsHost()) SendNetMessage(NET_READY, 0);
        break;
    case NET_READY:
        sRound.aStartAnswered[row] = 1;
        break;
    case NET_CONTROLS: {
        const uint32_t packed[2] = {LoadU32(m + 4), LoadU32(m + 8)};
        StoreCarControls(packed, row);
        CheckLinkTimeout(row, 1);
        break;
    }
    case NET_DAMAGE:
        taken = ApplyCarDamage(m, row);
        break;
    case NET_SEND_LEVEL:
        // The byte is signed: 255 arrives as -1 and lowers the level by one.
        ChangeSendLevel(row, static_cast<int8_t>(m[1]));
        break;
    case NET_PLAYER_GONE: {
        const DPID gone = static_cast<DPID>(LoadI32(m + 4));
        // A player leaves through the session or by the host's word, never by another player's.
        if (sender != GetHostDpid()) {
            taken = 0;
            why = "a player gone not from the host";
            break;
        }
        if (!IsRosterDpid(gone)) {
            taken = 0;
            break;
        }
        // The host decides who is in its race: this machine's own player leaves it as any other does.
        if (gone == GetLocalDpid() && IsPlayerActiveHuman(0))
            OutputDebugStringA("netrace: the host has this machine gone\n");
        // The session may have told this machine first.
        if (IsPlayerActiveHuman(FindRosterRow(gone))) HandlePlayerGone(gone);
        break;
    }
    case NET_PING:
        // Returns the low two bytes of the ping's number, which the asking machine compares with
        // its latest.
        Buffer(NET_PING_REPLY)[2] = m[4];
        Buffer(NET_PING_REPLY)[3] = m[5];
        SendNetMessage(NET_PING_REPLY, sender);
        break;
    case NET_PING_REPLY:
        HandlePingReply(row, LoadU16(m + 2));
        break;
    case NET_PROJECTILE:
        FireProjectile(row, 0);
        break;
    case NET_NEW_HOST:
        // The destroy message may have made this sender host already; the notice then counts as
        // handled and changes nothing.
        if (sender == GetHostDpid()) break;
        // Only the machine the session itself made host, once the old host is gone or silent.
        if (IsHost()) {
            taken = 0;
            why = "a new host while this machine hosts the race";
        } else if (!IsHostGoneOrLost()) {
            taken = 0;
            why = "a new host while the host is in the session";
        } else if (!IsSessionHost(sender)) {
            taken = 0;
            why = "a new host the session did not choose";
        } else {
            TakeNewHost(sender);
        }
        break;
    case NET_PAUSE:
        ApplyPause(LoadI32(m + 4) != 0 ? 1 : 0, row);
        break;
    case NET_CAR_INFO:
        taken = HandleCarInfo(m, row);
        break;
    case NET_CAR_STATE:
        taken = HandleCarStateMessage(m, size, sender, row);
        break;
    default:
        taken = 0;
        break;
    }
    if (!taken)
        Drop(why, m, size, sender);
    else
        ++sLoad.aHandled[type - kNetFirstType];
    return taken;
}

// Handles what the session itself reports. The host passes a departure on to the others, while a
// client acts by itself only on that of its present or former host.
int32_t HandleNetSystemMessage(const uint8_t* m, uint32_t size) {
    if (!m || size < 4) {
        Drop("short system message", m, size, 0);
        return 0;
    }
    switch (LoadU32(m)) {
    case DPSYS_CREATEPLAYERORGROUP:
        // The race's roster is not extended: a player created now is acknowledged and nothing
        // more.
        return 1;
    case DPSYS_DESTROYPLAYERORGROUP: {
        if (size < kDestroyPlayerSize) {
            Drop("short destroy", m, size, 0);
            return 0;
        }
        const DPID gone = LoadU32(m + 8);
        if (!IsRosterDpid(gone)) return 0;
        if (IsHost()) {
            SendPlayerGone(FindRosterRow(gone));
            HandlePlayerGone(gone);
        } else if (gone == GetHostDpid()) {
            HandlePlayerGone(gone);
            // The session has chosen the next host already: its notice may come later, or may have come
            // too early to be taken.
            for (int32_t row = 1; row < GetPlayerCount(); ++row)
                if (IsPlayerActiveHuman(row) && IsSessionHost(static_cast<DPID>(GetPlayerDpid(row))))
                    TakeNewHost(static_cast<DPID>(GetPlayerDpid(row)));
        } else if (gone == sRound.nFormerHost && IsPlayerActiveHuman(FindRosterRow(gone))) {
            // Other players' departures come from the host; the old host's own, when the new host's
            // notice came first, comes from nobody else.
            HandlePlayerGone(gone);
        }
        return 1;
    }
    case DPSYS_SESSIONLOST:
        LoseSession();
        return 1;
    case DPSYS_HOST:
        sRound.bNewHostNotice = 1;
        // Set before the calls below, so that IsHost already answers for the new role.
        gpGameInfo->bLinkHost = 1;
        RestartNoticeTimer();
        TakeNewHost(GetLocalDpid());
        // As a client it watched its host only: the others' silence counts from now.
        for (int32_t row = 1; row < GetPlayerCount(); ++row) RefreshRecord(sRound.aLink[row], row);
        SendNetMessage(NET_NEW_HOST, 0);
        return 1;
    default:
        ApplySessionDescMessage(m, size);
        return 1;
    }
}

// The id must be in the roster, since its row is used as an index without a test. The row is made
// inactive first, because the pause state and FinishComputerCars both look only at active players.
void HandlePlayerGone(DPID id) {
    const int32_t row = FindRosterRow(id);
    MarkPlayerInactive(row);
    ClearStoredControls(row);
    const int32_t car = RowCar(row);
    if (car >= 0) GiveCarToComputer(car);
    char line[80];
    std::snprintf(line, sizeof line, "netrace: row %d left, car %d to the computer\n", int(row), int(car));
    OutputDebugStringA(line);
    RecomputePauseState();
    sRound.bPlayerLeft = 1;
    sRound.aLink[row].bEnabled = 0;
    RestartNoticeTimer();
    // The player who left may have been the last one still driving, in which case the race can end
    // now.
    FinishComputerCars();
}

void ShiftRaceTimersForPause(uint32_t span) {
    ShiftRaceTimers(span);
    SetLapTimesAt(sRound.nResumeTime);
}

// Meant to be called repeatedly while waiting: the first call sends at once, later ones only when
// more than 500 ms have passed. After a send at 20000 the next goes out from 20501 on. Returns 1
// when it sent.
int32_t SendStartHandshake() {
    const uint32_t now = GetTickCount();
    if (sRound.bHandshakeSent && !Later(now, sRound.nLastHandshake + kHandshakeMs)) return 0;
    if (IsHost()) {
        StoreU32(Buffer(NET_GO) + 4, static_cast<uint32_t>(sLoad.nRaceSeed));
        SendNetMessage(NET_GO, 0);
    } else {
        SendNetMessage(NET_READY, 0);
    }
    // Marking the own row is what lets PollNetRace start reading the others' answers.
    sRound.aStartAnswered[0] = 1;
    sRound.bHandshakeSent = 1;
    sRound.nLastHandshake = now;
    return 1;
}

int32_t AllPeersAnswered() {
    // Players who have left are not waited for.
    for (int32_t row = 0; row < GetPlayerCount(); ++row)
        if (IsPlayerActiveHuman(row) && !sRound.aStartAnswered[row]) return 0;
    return 1;
}

void ClearStartHandshake() {
    // This clears row 0 too, so PollNetRace stays idle until the next handshake is sent.
    for (int32_t& answered : sRound.aStartAnswered) answered = 0;
}

void ArmLinkRecords() {
    // The records are rebuilt rather than just enabled, so the time spent waiting for the start
    // does not count as silence.
    InitLinkRecords(1);
    for (int32_t row = 0; row < GetPlayerCount(); ++row) {
        const int32_t car = RowCar(row);
        if (!IsPlayerActiveHuman(row) && car >= 0) GiveCarToComputer(car);
    }
}

// Gives up on the players who never answered the start, and their cars go to the computer. The
// player-left flag is not set, so no notice follows.
void DropSilentPlayers() {
    for (int32_t row = 0; row < GetPlayerCount(); ++row) {
        if (sRound.aStartAnswered[row]) continue;
        MarkPlayerInactive(row);
        ClearStoredControls(row);
        const int32_t car = RowCar(row);
        if (car >= 0) GiveCarToComputer(car);
    }
    RecomputePauseState();
}

void StartRaceEndTimer() {
    sRound.endWait = TickTimer{.nStart = GetTickCount()};
}
void UpdateRaceEndTimer() {
    sRound.endWait.nElapsed = GetTickCount() - sRound.endWait.nStart;
}
int32_t IsRaceEndWaitOver() {
    // Works on the time stored by UpdateRaceEndTimer, which must be called first. A lost host has
    // its own limit.
    return sRound.endWait.nElapsed >= (sRound.bHostLost ? kHostLostWaitMs : kStartWaitMs);
}

void SetHostLost() {
    sRound.bHostLost = 1;
    RestartNoticeTimer();
    // A pause is lifted here, which gives its span back to the race's timers, so the race does not
    // stay frozen waiting for a host that is gone.
    SetAnyPaused(0);
}
int32_t IsHostLost() {
    return sRound.bHostLost;
}
int32_t IsNewHostNotice() {
    return sRound.bNewHostNotice;
}
int32_t HasPlayerLeft() {
    return sRound.bPlayerLeft;
}
int32_t IsSessionLost() {
    return sRound.bSessionLost;
}
int32_t IsAnyPlayerPaused() {
    return sRound.bAnyPaused;
}
int32_t IsNetRaceAborted() {
    return sRound.bAborted;
}
void ClearNetRaceAborted() {
    sRound.bAborted = 0;
}
void SetNetRaceAborted() {
    sRound.bAborted = 1;
}
void ClearSessionLost() {
    sRound.bSessionLost = 0;
}
void ClearNewHostNotice() {
    sRound.bNewHostNotice = 0;
}
void ClearPlayerLeft() {
    sRound.bPlayerLeft = 0;
}
int32_t IsGoReceived() {
    return sRound.bGoReceived;
}

void RestartNoticeTimer() {
    sRound.notice = TickTimer{.nStart = GetTickCount()};
}
void UpdateNoticeTimer() {
    sRound.notice.nElapsed = GetTickCount() - sRound.notice.nStart;
}
int32_t IsNoticeTimeUp() {
    return sRound.notice.nElapsed >= kNoticeMs;
}
uint32_t GetNoticeStart() {
    return sRound.notice.nStart;
}

void RestartSendLevelBarTimer() {
    sRound.bar = TickTimer{.nStart = GetTickCount()};
}
void UpdateSendLevelBarTimer() {
    sRound.bar.nElapsed = GetTickCount() - sRound.bar.nStart;
}
int32_t IsSendLevelBarVisible() {
    return sRound.bar.nElapsed < kSendLevelBarMs;
}

// Answers 1 once per interval and restarts the interval as it does so; with two callers, only the
// first would see it.
int32_t IsFiveSecondTick() {
    const uint32_t now = GetTickCount();
    if (now - sRound.nFiveSecondStamp <= kSpectateMs) return 0;
    sRound.nFiveSecondStamp = now;
    return 1;
}
int32_t NextRosterRow() {
    int32_t row = sRound.nWatchedRow + 1;
    // Wraps after the last row: with three players the calls give 0, 1, 2, 0.
    if (row < 0 || row >= GetPlayerCount()) row = 0;
    sRound.nWatchedRow = row;
    return row;
}

void StoreCarControls(const uint32_t packed[2], int32_t row) {
    if (!ValidRow(row)) return;
    sKept.aStoredControls[row] = {packed[0], packed[1]};
    // Row 0 holds the local player's controls, so storing them also sends them to the other
    // machines.
    if (row == 0) SendControls(packed);
}
void LoadCarControls(uint32_t packed[2], int32_t row) {
    if (!ValidRow(row)) {
        packed[0] = packed[1] = 0;
        return;
    }
    packed[0] = sKept.aStoredControls[row][0];
    packed[1] = sKept.aStoredControls[row][1];
}
void ClearStoredControls(int32_t row) {
    if (!ValidRow(row)) return;
    sKept.aStoredControls[row] = {};
}

void SendProjectileFired() {
    SendNetMessage(NET_PROJECTILE, 0);
}

void SendGearChange(int32_t gear, int32_t reverseByBrake) {
    uint8_t* m = Buffer(NET_CAR_INFO);
    m[1] = 1;
    StoreU32(m + 4, static_cast<uint32_t>(gear));
    StoreU32(m + 8, static_cast<uint32_t>(reverseByBrake));
    SendNetMessage(NET_CAR_INFO, 0);
}

void SendFinishTime(int32_t time) {
    uint8_t* m = Buffer(NET_CAR_INFO);
    // Subtype 2 has no field at +8; those bytes keep the last gear message's value, and
    // HandleCarInfo does not read them.
    m[1] = 2;
    StoreU32(m + 4, static_cast<uint32_t>(time));
    SendNetMessage(NET_CAR_INFO, 0);
}

void SendPause(int32_t on) {
    StoreU32(Buffer(NET_PAUSE) + 4, on ? 1u : 0u);
    SendNetMessage(NET_PAUSE, 0);
    // A host that pauses extends every row's deadline, so that no client is declared gone for
    // being silent meanwhile.
    if (on && GetPlayerDpid(0) == static_cast<int32_t>(GetHostDpid()))
        for (int32_t row = 0; row < GetPlayerCount(); ++row) sRound.aLink[row].nDeadline += kPauseGraceMs;
    ApplyPause(on ? 1 : 0, 0);
}

// Ends the race once no active human is still driving. The first loop leaves at the first one
// unfinished and otherwise finds the row with the highest place. Rows without a place, left by
// departed players, then follow behind it.
void FinishComputerCars() {
    const int32_t rows = GetPlayerCount();
    int32_t last = -1;
    for (int32_t row = 0; row < rows; ++row) {
        if (IsPlayerActiveHuman(row) && gRaceOrder.playerFinishPlace[row] == 0) return;
        if (gRaceOrder.playerFinishPlace[row] &&
            (last < 0 || gRaceOrder.playerFinishPlace[row] > gRaceOrder.playerFinishPlace[last]))
            last = row;
    }
    if (last < 0) return;
    const int32_t lastCar = RowCar(last);
    // If the last human took place 2 with a time of 15000, the remaining rows get places 3, 4 and
    // so on, all with 21000, a minute later.
    const int32_t time = (lastCar >= 0 ? gDriverRecord[lastCar].nFinishTime : 0) + kFinishGap;
    int32_t place = gRaceOrder.playerFinishPlace[last];
    for (int32_t row = 0; row < rows; ++row) {
        if (IsPlayerActiveHuman(row) || gRaceOrder.playerFinishPlace[row]) continue;
        const int32_t car = RowCar(row);
        if (place >= kRacePositions) break;
        PlaceCarAtFinish(row, car, ++place, time);
    }
    RequestRacePhase(END_RACE);
    SetRaceDataState(WATCH);
}

void RaiseSendLevel() {
    SendLevelStep(1);
}
void LowerSendLevel() {
    SendLevelStep(-1);
}

void ChangeSendLevel(int32_t row, int32_t step) {
    if (!ValidRow(row)) return;
    SendLevel& s = sLoad.aLevel[row];
    int32_t level = s.nLevel + step;
    // Steps beyond either end are cut off: two raises from one below the top stop at the top.
    if (level > kSendLevelMax) level = kSendLevelMax;
    if (level < 0) level = 0;
    s.nLevel = static_cast<int8_t>(level);
    s.nInterval = SendLevelInterval(level);
}

int32_t IsCarStateDue(int32_t row) {
    if (!ValidRow(row) || !IsPlayerActiveHuman(row)) return 0;
    const SendLevel& s = sLoad.aLevel[row];
    // The interval counts from the last StampCarStateSent, so a sender must stamp the row after
    // sending or the state stays due.
    return Later(GetTickCount(), s.nLastSent + s.nInterval) ? 1 : 0;
}

void StampCarStateSent(int32_t row) {
    if (ValidRow(row)) sLoad.aLevel[row].nLastSent = GetTickCount();
}

// The platform runs every process at one priority: nothing to raise.
void RaiseProcessPriority() {}

void CopyGridSlotsToDrivers() {
    for (int32_t row = 0; row < GetPlayerCount() && row < kDriverRows; ++row)
        SetDriverGridPosition(row, static_cast<int16_t>(GetPlayerGridSlot(row)));
}

const LinkRecord& GetLinkRecord(int32_t row) {
    // A row out of range yields row 0's record, so the reference always points to a real entry.
    return sRound.aLink[ValidRow(row) ? row : 0];
}
const SendLevel& GetSendLevel(int32_t row) {
    return sLoad.aLevel[ValidRow(row) ? row : 0];
}
int32_t IsStartAnswered(int32_t row) {
    return ValidRow(row) ? sRound.aStartAnswered[row] : 0;
}
int32_t GetRaceSeed() {
    return sLoad.nRaceSeed;
}
uint32_t GetRaceEndWaitElapsed() {
    return sRound.endWait.nElapsed;
}
int32_t GetNetDropCount() {
    return sRound.nDrops;
}
