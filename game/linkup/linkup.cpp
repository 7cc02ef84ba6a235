// The race's table of link-up services, and the notices that are not drawn yet: without a session
// every condition answers 0 and nothing draws.
#include "game/linkup/linkup.h"

#include "game/race/state/racehooks.h"

void PackCarControls(const CarDrivetrain*, uint32_t packed[2]) {
    packed[0] = packed[1] = 0;
}
void UnpackCarControls(int32_t, const uint32_t*) {}
void SendObjectStates() {}
// The protocol's own time stamps pace the sends.
void TickSendCounters() {}
void MarkObjectStateChanged(int32_t car) {
    MarkCarDamageChanged(car);
}
void DrawRaceEndCountdown() {}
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
    .SendPause = SendPause,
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

void RegisterLinkUpServices() {
    SetRaceLinkHooks(&kLinkHooks);
}

namespace {

int32_t gWaitingRoomOpen;

} // namespace

void SetWaitingRoomOpen(int32_t open) {
    gWaitingRoomOpen = open ? 1 : 0;
}

int32_t IsWaitingRoomOpen() {
    return gWaitingRoomOpen;
}
