// The race's HUD and texts service: the table of the instrument, message, paged-text, loading-screen
// and race-text calls the race makes, registered at start-up.
#pragma once

void RegisterHudService();
