// Test controls of the race session: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/race/session/phases.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/racetick.h"

// The ticks between the first two finishers.
void SetWinMargin(int32_t ticks);
// Whether the start handshake still waits on a peer.
void SetLinkStartPending(int32_t pending);
// The results page shown, 1 or 2.
void SetResultPage(int32_t page);
// Whether the race scene's view effects are queued.
void SetViewEffectsOn(int32_t on);
// Whether the last phase commentary started.
void SetPhaseCommentary(int32_t playing);
