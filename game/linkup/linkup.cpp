// The race's tables of link-up services: the race link's messages, the roster and the notices.
#include "game/linkup/linkup.h"

#include "game/race/car/linkmessagehooks.h"
#include "game/race/session/linknoticehooks.h"
#include "game/race/state/linkrosterhooks.h"

// The protocol's own time stamps pace the sends.
void TickSendCounters() {}

namespace {

// The race calls the link protocol through these pointers. Designated initialisers must follow the
// order in which the struct declares its members, and a member left out would be null unless the
// struct gives it a default. MarkObjectStateChanged goes to the car damage function to match
// SendObjectStates, so marking and sending deal with the same state.
const LinkMessageHooks kLinkMessages = {
    .InitNetRace = InitNetRace,
    .PollNetRace = PollNetRace,
    .PackCarControls = PackCarControls,
    .StoreCarControls = StoreCarControls,
    .LoadCarControls = LoadCarControls,
    .UnpackCarControls = UnpackCarControls,
    .SendLocalCarState = SendLocalCarState,
    .SendComputerCarStates = SendComputerCarStates,
    .SendObjectStates = SendCarDamage, // only the cars' damage: trackside objects are not sent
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
    .SendGearChange = SendGearChange,
    .MarkObjectStateChanged = MarkCarDamageChanged,
    .RaiseSendLevel = RaiseSendLevel,
    .LowerSendLevel = LowerSendLevel,
    .StartLinkStats = StartLinkStats,
    .SendProjectileFired = SendProjectileFired,
    .SendPause = SendPause,
};

// The entries take functions of the same name, so a changed signature in the roster shows up here
// as a compile error.
const LinkRosterHooks kLinkRoster = {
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
    .IsFiveSecondTick = IsFiveSecondTick,
    .NextRosterRow = NextRosterRow,
};

// Holds both the questions about a notice and the functions that draw it, so the race can ask and
// draw through one table.
const LinkNoticeHooks kLinkNotices = {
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
    .DrawRaceEndCountdown = DrawRaceEndCountdown,
    .DrawPlayersStillRacing = DrawPlayersStillRacing,
};

} // namespace

// Passes the addresses of the three tables. They are constants with static storage, so the
// pointers stay valid for the whole run. Until this call the race has none of these functions from
// here, so it must come before a link-up race begins.
void RegisterLinkUpServices() {
    SetLinkMessageHooks(&kLinkMessages);
    SetLinkRosterHooks(&kLinkRoster);
    SetLinkNoticeHooks(&kLinkNotices);
}
