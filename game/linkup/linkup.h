// Link-up play as the engine and the race see it: the link layer, the session's roster, the race's
// link protocol and the notices.
#pragma once
#include <cstdint>

#include "game/linkup/carsync.h"
#include "game/linkup/linklayer.h"
#include "game/linkup/netnotices.h"
#include "game/linkup/netrace.h"
#include "game/linkup/roster.h"

constexpr int32_t kLinkMessageBuffer = 20480;

void PollLobbyMessages();

// The waiting room's open flag.
void SetWaitingRoomOpen(int32_t open);
int32_t IsWaitingRoomOpen();

// The send counters: the protocol's own time stamps pace the sends, so there is nothing to count.
void TickSendCounters();

// Registers the race's table of link-up services; once at start-up.
void RegisterLinkUpServices();
