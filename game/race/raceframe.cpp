#include "game/race/raceframe.h"

#include "game/app/shell.h"

// Least form: no race can be loaded yet, so every race ends at its first frame and the front end
// comes back.
int32_t RunRaceFrame() {
    ReturnToFrontEnd();
    return 0;
}
