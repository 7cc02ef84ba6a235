#include "game/engine/sound/sound.h"

// Least form: no CD audio is opened yet, so there is no track to replay.
void PollCdTrack(int32_t) {}

// Least form: no speech streams are started yet.
void ServiceSpeechStreams() {}

// Not built yet: no speech streams are started, so none is stopped.
void StopSpeechStreams() {}
