// Link-up play as the engine and the race see it: the link layer, the session's roster, the race's
// link protocol and the notices.
#pragma once
#include <cstdint>

#include "game/linkup/linklayer.h"
#include "game/linkup/netrace.h"
#include "game/linkup/roster.h"

struct CarDrivetrain;

constexpr int32_t kLinkMessageBuffer = 20480;

void PollLobbyMessages();

// The waiting room's open flag.
void SetWaitingRoomOpen(int32_t open);
int32_t IsWaitingRoomOpen();

// Race-time services of the car exchange: the controls packed for the wire, the damage sent with the
// object states, the send counters and the race-end countdown.
void PackCarControls(const CarDrivetrain* controls, uint32_t packed[2]);
void UnpackCarControls(int32_t car, const uint32_t packed[2]);
void SendObjectStates();
void TickSendCounters();
void MarkObjectStateChanged(int32_t car);
void DrawRaceEndCountdown();

// The race view's notices and overlays; without a session every condition answers 0 and nothing draws.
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
