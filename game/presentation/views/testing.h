// Test controls of the race views: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/presentation/views/cockpit.h"
#include "game/presentation/views/raceviews.h"

// The update poses the wheel; a test that starts from a pose of its own puts it here.
void SetCockpitWheelPose(const PartPose& pose);
// The messages' switch, blink and watched row and whether the HUD shows, where a test stages a
// moment of its own.
void SetStuckMessageSwitch(uint8_t on);
void SetMessageBlink(int32_t on);
void SetWatchedRosterRow(int32_t row);
void SetHudShown(int32_t on);
