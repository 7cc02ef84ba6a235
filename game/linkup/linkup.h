// Link-up play as the engine and the race see it: the link layer, the session's roster and the
// race-time services.
#pragma once
#include <cstdint>

#include "game/linkup/linklayer.h"

struct CarDrivetrain;

constexpr int32_t kRosterRows = 8;
constexpr int32_t kLinkMessageBuffer = 20480;

void PollLobbyMessages();

// The session's state flags and the waiting room's open flag.
void ResetLinkRosterFlags();
void SetLobbyPolling(int32_t on);
int32_t IsLobbyPolling();
void SetLinkSessionJoined(int32_t joined);
int32_t IsLinkSessionJoined();
void SetWaitingRoomOpen(int32_t open);
int32_t IsWaitingRoomOpen();

// The roster: row 0 is the local player.
int32_t GetPlayerCount();
int32_t GetPlayerCar(int32_t row);
const char* GetPlayerName(int32_t row);
int32_t IsPlayerActiveHuman(int32_t row);
int32_t GetPlayerGridIndex(int32_t row);
int32_t GetPlayerGridSlot(int32_t row);
void SetPlayerFinishTime(int32_t row, int32_t time);
int32_t GetPlayerFinishTime(int32_t row);
int32_t GetPlayerGearbox(int32_t row);
int32_t GetPlayerSensitivity(int32_t row);

// Race-time services.
void InitNetRace(int32_t flags);
void PollNetRace();
void PackCarControls(const CarDrivetrain* controls, uint32_t packed[2]);
void StoreCarControls(const uint32_t packed[2], int32_t row);
void LoadCarControls(uint32_t packed[2], int32_t row);
void UnpackCarControls(int32_t car, const uint32_t packed[2]);
void SendLocalCarState();
void SendComputerCarStates();
void SendObjectStates();
void TickSendCounters();
void SendFinishTime(int32_t time);
void FinishComputerCars();
int32_t IsNetRaceAborted();
void ClearNetRaceAborted();
int32_t IsAnyPlayerPaused();
void ClearStartHandshake();
int32_t SendStartHandshake();
int32_t AllPeersAnswered();
void DropSilentPlayers();
void ArmLinkRecords();
int32_t IsHostLost();
void SetHostLost();
void StartRaceEndTimer();
void UpdateRaceEndTimer();
int32_t IsRaceEndWaitOver();
void DrawRaceEndCountdown();
int32_t DrawPlayersStillRacing(int32_t* outRow);
void SendGearChange(int32_t gear, int32_t reverseByBrake);
void MarkObjectStateChanged(int32_t car);
void RaiseSendLevel();
void LowerSendLevel();
void SendProjectileFired();

// The race view's notices and overlays; without a session every condition answers 0 and nothing draws.
int32_t HasPlayerLeft();
int32_t IsSessionLost();
int32_t IsNewHostNotice();
int32_t HasLocalPlayerFinished();
void ShowHostLostNotice();
int32_t ShowPlayerLeftNotice();
void ShowSessionLostNotice();
void ShowNewHostNotice();
void DrawPausedByText();
void DrawToFinishList();
void DrawPlayerNameTags();
int32_t IsSendLevelBarVisible();
void DrawSendLevelBar(int32_t row);
int32_t IsFiveSecondTick();
int32_t NextRosterRow();

// Registers the race's table of link-up services; once at start-up.
void RegisterLinkUpServices();
