// Test controls of the race effects: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/presentation/effects/backfire.h"
#include "game/presentation/effects/carlights.h"
#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/effectpasses.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/effects/raceeffects.h"

// What plays a backfire (null: the race sound's), for tests that hear the events.
using BackfireSoundFn = void (*)(const int32_t* position, int32_t event, const int32_t* strength,
                                 int32_t playerFlag);
void SetBackfireSound(BackfireSoundFn play);
// Whether the glow pictures loaded, where a test stages the lamps without them.
void SetGlowsAvailable(int32_t on);
// What plays a crash's debris (null: the race sound's), for tests that hear the events.
using DebrisSoundFn = void (*)(const int32_t* position, int32_t event, const int32_t* strength,
                               int32_t playerFlag);
void SetCrashDebrisSound(DebrisSoundFn play);
// Null puts the game's own back.
void SetViewEffectOwners(const ViewEffectOwners* owners);
// Every draw from the effects' random tables, for tests that follow the cursor.
using EffectRandomTrace = void (*)(char what, int32_t cursor);
void SetEffectRandomTrace(EffectRandomTrace trace);
// The loads fill them and the updates fly them; a test that stages a circuit's flyers of its own puts
// them here.
void SetFlyers(const FlyerList& flyers);
void SetPathFlyer(const PathFlyer& path);
// The set-up decides it from the cars; a test that stages its own field says so here.
void SetSpecialWeapons(int32_t on);
// Null puts the game's own back.
void SetRaceEffectOwners(const RaceEffectOwners* owners);
