// Test controls of the race session: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/race/session/racecontrol.h"
#include "game/race/session/racetick.h"

// The ticks between the first two finishers.
void SetWinMargin(int32_t ticks);
// Whether the start handshake still waits on a peer.
void SetLinkStartPending(int32_t pending);
