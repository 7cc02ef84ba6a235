// The roster and the race-time services as a game without a session sees them: the roster has no rows,
// every query answers as for a game without a session and every sender has no one to send to.
#include "game/linkup/linkup.h"

#include "game/race/state/racehooks.h"

void PollLobbyMessages() {}

int32_t GetPlayerCount() {
    return 0;
}
int32_t GetPlayerCar(int32_t) {
    return 0;
}
const char* GetPlayerName(int32_t) {
    return "";
}
int32_t IsPlayerActiveHuman(int32_t) {
    return 0;
}
int32_t GetPlayerGridIndex(int32_t) {
    return 0;
}
int32_t GetPlayerGridSlot(int32_t) {
    return 0;
}
void SetPlayerFinishTime(int32_t, int32_t) {}
int32_t GetPlayerFinishTime(int32_t) {
    return 0;
}
int32_t GetPlayerGearbox(int32_t) {
    return 0;
}
int32_t GetPlayerSensitivity(int32_t) {
    return 2;
}

void InitNetRace(int32_t) {}
void PollNetRace() {}
void PackCarControls(const CarDrivetrain*, uint32_t packed[2]) {
    packed[0] = packed[1] = 0;
}
void StoreCarControls(const uint32_t*, int32_t) {}
void LoadCarControls(uint32_t packed[2], int32_t) {
    packed[0] = packed[1] = 0;
}
void UnpackCarControls(int32_t, const uint32_t*) {}
void SendLocalCarState() {}
void SendComputerCarStates() {}
void SendObjectStates() {}
void TickSendCounters() {}
void SendFinishTime(int32_t) {}
void FinishComputerCars() {}
int32_t IsAnyPlayerPaused() {
    return 0;
}
void ClearStartHandshake() {}
int32_t SendStartHandshake() {
    return 0;
}
int32_t AllPeersAnswered() {
    return 1;
}
void DropSilentPlayers() {}
void ArmLinkRecords() {}
int32_t IsHostLost() {
    return 0;
}
void SetHostLost() {}
void StartRaceEndTimer() {}
void UpdateRaceEndTimer() {}
int32_t IsRaceEndWaitOver() {
    return 1;
}
void DrawRaceEndCountdown() {}
int32_t DrawPlayersStillRacing(int32_t*) {
    return 0;
}
void SendGearChange(int32_t, int32_t) {}
void MarkObjectStateChanged(int32_t) {}
void RaiseSendLevel() {}
void LowerSendLevel() {}
void SendProjectileFired() {}
int32_t HasPlayerLeft() {
    return 0;
}
int32_t IsSessionLost() {
    return 0;
}
int32_t IsNewHostNotice() {
    return 0;
}
int32_t HasLocalPlayerFinished() {
    return 0;
}
void ShowHostLostNotice() {}
int32_t ShowPlayerLeftNotice() {
    return 0;
}
void ShowSessionLostNotice() {}
void ShowNewHostNotice() {}
void DrawPausedByText() {}
void DrawToFinishList() {}
void DrawPlayerNameTags() {}
int32_t IsSendLevelBarVisible() {
    return 0;
}
void DrawSendLevelBar(int32_t) {}
int32_t IsFiveSecondTick() {
    return 0;
}
int32_t NextRosterRow() {
    return 0;
}

namespace {

int32_t gNetRaceAborted;

const RaceLinkHooks kLinkHooks = {
    .GetPlayerCount = GetPlayerCount,
    .GetPlayerCar = GetPlayerCar,
    .GetPlayerName = GetPlayerName,
    .IsPlayerActiveHuman = IsPlayerActiveHuman,
    .GetPlayerGridIndex = GetPlayerGridIndex,
    .GetPlayerGridSlot = GetPlayerGridSlot,
    .SetPlayerFinishTime = SetPlayerFinishTime,
    .GetPlayerFinishTime = GetPlayerFinishTime,
    .GetPlayerGearbox = GetPlayerGearbox,
    .GetPlayerSensitivity = GetPlayerSensitivity,
    .InitNetRace = InitNetRace,
    .PollNetRace = PollNetRace,
    .PackCarControls = PackCarControls,
    .StoreCarControls = StoreCarControls,
    .LoadCarControls = LoadCarControls,
    .UnpackCarControls = UnpackCarControls,
    .SendLocalCarState = SendLocalCarState,
    .SendComputerCarStates = SendComputerCarStates,
    .SendObjectStates = SendObjectStates,
    .TickSendCounters = TickSendCounters,
    .SendFinishTime = SendFinishTime,
    .FinishComputerCars = FinishComputerCars,
    .IsNetRaceAborted = IsNetRaceAborted,
    .ClearNetRaceAborted = ClearNetRaceAborted,
    .IsAnyPlayerPaused = IsAnyPlayerPaused,
    .ClearStartHandshake = ClearStartHandshake,
    .SendStartHandshake = SendStartHandshake,
    .AllPeersAnswered = AllPeersAnswered,
    .DropSilentPlayers = DropSilentPlayers,
    .ArmLinkRecords = ArmLinkRecords,
    .IsHostLost = IsHostLost,
    .SetHostLost = SetHostLost,
    .StartRaceEndTimer = StartRaceEndTimer,
    .UpdateRaceEndTimer = UpdateRaceEndTimer,
    .IsRaceEndWaitOver = IsRaceEndWaitOver,
    .DrawRaceEndCountdown = DrawRaceEndCountdown,
    .DrawPlayersStillRacing = DrawPlayersStillRacing,
    .SendGearChange = SendGearChange,
    .MarkObjectStateChanged = MarkObjectStateChanged,
    .RaiseSendLevel = RaiseSendLevel,
    .LowerSendLevel = LowerSendLevel,
    .StartLinkStats = StartLinkStats,
    .SendProjectileFired = SendProjectileFired,
    .HasPlayerLeft = HasPlayerLeft,
    .IsSessionLost = IsSessionLost,
    .IsNewHostNotice = IsNewHostNotice,
    .HasLocalPlayerFinished = HasLocalPlayerFinished,
    .ShowHostLostNotice = ShowHostLostNotice,
    .ShowPlayerLeftNotice = ShowPlayerLeftNotice,
    .ShowSessionLostNotice = ShowSessionLostNotice,
    .ShowNewHostNotice = ShowNewHostNotice,
    .DrawPausedByText = DrawPausedByText,
    .DrawToFinishList = DrawToFinishList,
    .DrawPlayerNameTags = DrawPlayerNameTags,
    .IsSendLevelBarVisible = IsSendLevelBarVisible,
    .DrawSendLevelBar = DrawSendLevelBar,
    .IsFiveSecondTick = IsFiveSecondTick,
    .NextRosterRow = NextRosterRow,
};

} // namespace

int32_t IsNetRaceAborted() {
    return gNetRaceAborted;
}
void ClearNetRaceAborted() {
    gNetRaceAborted = 0;
}

void RegisterLinkUpServices() {
    SetRaceLinkHooks(&kLinkHooks);
}

namespace {

int32_t gLobbyPolling;
int32_t gSessionJoined;
int32_t gWaitingRoomOpen;

} // namespace

void ResetLinkRosterFlags() {
    gLobbyPolling = 0;
    gSessionJoined = 0;
}

void SetLobbyPolling(int32_t on) {
    gLobbyPolling = on ? 1 : 0;
}

int32_t IsLobbyPolling() {
    return gLobbyPolling;
}

void SetLinkSessionJoined(int32_t joined) {
    gSessionJoined = joined ? 1 : 0;
}

int32_t IsLinkSessionJoined() {
    return gSessionJoined;
}

void SetWaitingRoomOpen(int32_t open) {
    gWaitingRoomOpen = open ? 1 : 0;
}

int32_t IsWaitingRoomOpen() {
    return gWaitingRoomOpen;
}
