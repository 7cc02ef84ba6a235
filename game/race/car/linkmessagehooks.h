// The race's hooks into link-up messaging: what the race sends to the other machines of a link-up
// race (controls, car and object states, gears, shots, pauses, finishing times, the start's
// handshake) and the session's state it acts on. Link-up play sits above the race and registers the
// table at start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

struct CarDrivetrain;

// What the race calls of link-up messaging.
struct LinkMessageHooks {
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
    void (*SendGearChange)(int32_t gear, int32_t reverseByBrake);
    void (*MarkObjectStateChanged)(int32_t car);
    void (*RaiseSendLevel)();
    void (*LowerSendLevel)();
    void (*StartLinkStats)();
    void (*SendProjectileFired)();
    void (*SendPause)(int32_t on); // the local player paused (1) or resumed (0)
};

void SetLinkMessageHooks(const LinkMessageHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const LinkMessageHooks& LinkMessages();
