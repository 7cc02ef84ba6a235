// The race's hooks into the presentation as a whole, which sits above the race and registers the
// table at start-up (tests register their own). The pointers of a registered table are never null.
#pragma once

// What the race calls of the presentation as a whole: its part of the race's one reset, of the
// race heap's end and of each session's start, each the resets of its services in their order.
struct RacePresentationHooks {
    // The presentation's part of the one reset of a race (BeginRace): the race scene and cameras, the
    // views' caches and the sun's flare colour.
    void (*BeginRace)();
    // The race heap is gone: the scene's race entries are forgotten and the race scene is off.
    void (*ForgetRaceScene)();
    // The track's load is far enough on: the pause menu is reset (a pause a focus loss opened
    // during the load so far does not stay) and the players' view history is cleared.
    void (*TrackLoaded)();
    // A session's cars take the grid: the HUD's values and the race messages start again.
    void (*BeginSession)();
    // The session starts again (the race frame's restart): the views and scenes, the pause menu,
    // the race's sound and the TV camera's choice. The views' reset reads the race clock as the
    // frame left it, so the race samples the clock only after it.
    void (*RestartSession)();
};

void SetRacePresentationHooks(const RacePresentationHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const RacePresentationHooks& Presentation();
