// The sound layer: effects, streams and CD audio.
#pragma once
#include <cstdint>

// Replays the CD track after its end when loop is set.
void PollCdTrack(int32_t loop);
// Refills the speech streams' buffers and ends the streams whose files are read out.
void ServiceSpeechStreams();
// Stops every speech stream at once.
void StopSpeechStreams();
