// Test controls of the HUD: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/presentation/hud/hud.h"

// Every HUD sprite drawn (sheet 0 main, 1 second), before it is blitted or queued.
typedef void (*HudSpriteTrace)(int32_t sheet, const Rect16& source, const Rect16& screen, int32_t layer);
void SetHudSpriteTrace(HudSpriteTrace trace);
