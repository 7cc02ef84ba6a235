// The race presentation's registration: the race's table of presentation services and the
// renderer's per-view hooks, registered once at start-up.
#pragma once

void RegisterPresentationServices();
