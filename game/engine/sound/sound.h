// The sound layer: effects, streams and CD audio.
#pragma once
#include <cstdint>

// Replays the CD track after its end when loop is set.
void PollCdTrack(int32_t loop);
// Ends finished speech streams and refills the playing ones; once per race frame.
void ServiceSpeechStreams();
// Stops every speech stream at once.
void StopSpeechStreams();
