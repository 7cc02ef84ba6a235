#include "game/engine/sound/sound.h"

// Least form: no CD audio is opened yet, so there is no track to replay.
void PollCdTrack(int32_t) {}

// Not built yet: no speech is streamed, so there is nothing to refill or end.
void ServiceSpeechStreams() {}
void StopSpeechStreams() {}
