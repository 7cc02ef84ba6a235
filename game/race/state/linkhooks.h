// The race's hooks into link-up play, which sits above the race and registers the table at start-up
// (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

struct CarDrivetrain;

// What the race calls of link-up play: the roster and the race-time services.
struct RaceLinkHooks {
    int32_t (*GetPlayerCount)();
    int32_t (*GetPlayerCar)(int32_t row);
    const char* (*GetPlayerName)(int32_t row);
    int32_t (*IsPlayerActiveHuman)(int32_t row);
    int32_t (*GetPlayerGridIndex)(int32_t row);
    int32_t (*GetPlayerGridSlot)(int32_t row);
    void (*SetPlayerFinishTime)(int32_t row, int32_t time);
    int32_t (*GetPlayerFinishTime)(int32_t row);
    int32_t (*GetPlayerGearbox)(int32_t row);
    int32_t (*GetPlayerSensitivity)(int32_t row);
    void (*InitNetRace)(int32_t flags);
    void (*PollNetRace)();
    void (*PackCarControls)(const CarDrivetrain* controls, uint32_t packed[2]);
    void (*StoreCarControls)(const uint32_t packed[2], int32_t row);
    void (*LoadCarControls)(uint32_t packed[2], int32_t row);
    void (*UnpackCarControls)(int32_t car, const uint32_t packed[2]);
    void (*SendLocalCarState)();
    void (*SendComputerCarStates)();
    void (*SendObjectStates)();
    void (*TickSendCounters)();
    void (*SendFinishTime)(int32_t time);
    void (*FinishComputerCars)();
    int32_t (*IsNetRaceAborted)();
    void (*ClearNetRaceAborted)();
    int32_t (*IsAnyPlayerPaused)();
    void (*ClearStartHandshake)();
    int32_t (*SendStartHandshake)();
    int32_t (*AllPeersAnswered)();
    void (*DropSilentPlayers)();
    void (*ArmLinkRecords)();
    int32_t (*IsHostLost)();
    void (*SetHostLost)();
    void (*StartRaceEndTimer)();
    void (*UpdateRaceEndTimer)();
    int32_t (*IsRaceEndWaitOver)();
    void (*DrawRaceEndCountdown)();
    int32_t (*DrawPlayersStillRacing)(int32_t* outRow);
    void (*SendGearChange)(int32_t gear, int32_t reverseByBrake);
    void (*MarkObjectStateChanged)(int32_t car);
    void (*RaiseSendLevel)();
    void (*LowerSendLevel)();
    void (*StartLinkStats)();
    void (*SendProjectileFired)();
    void (*SendPause)(int32_t on); // the local player paused (1) or resumed (0)
    // The race view's notices and overlays, and what decides them
    int32_t (*HasPlayerLeft)();
    int32_t (*IsSessionLost)();
    int32_t (*IsNewHostNotice)();
    int32_t (*HasLocalPlayerFinished)();
    void (*ShowHostLostNotice)();
    int32_t (*ShowPlayerLeftNotice)(); // 1
    void (*ShowSessionLostNotice)();
    void (*ShowNewHostNotice)();
    void (*DrawPausedByText)();
    void (*DrawToFinishList)();
    void (*DrawPlayerNameTags)();
    int32_t (*IsSendLevelBarVisible)();
    void (*DrawSendLevelBar)(int32_t row);
    int32_t (*IsFiveSecondTick)();
    int32_t (*NextRosterRow)(); // the roster row the TV camera follows next
};

void SetRaceLinkHooks(const RaceLinkHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const RaceLinkHooks& LinkUp();
