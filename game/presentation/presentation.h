// The race presentation's registration: the race's table of the presentation as a whole, each
// service's own table (views and cameras, HUD and texts, sound, effects, pause and dialogs) and the
// renderer's per-view hooks, registered once at start-up.
#pragma once

void RegisterPresentationServices();
