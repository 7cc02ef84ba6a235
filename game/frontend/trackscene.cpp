#include "game/frontend/trackscene.h"

void SetUpFrontEndScene() {}
void ResetTrackSelect() {}

// The track table comes with the track choice: until then every track is known by its number.
const TrackInfo* GetTrackInfo(int32_t track) {
    static const TrackInfo kTracks[10] = {{"CIRCUIT 1"}, {"CIRCUIT 2"}, {"CIRCUIT 3"}, {"CIRCUIT 4"},
                                          {"CIRCUIT 5"}, {"CIRCUIT 6"}, {"CIRCUIT 7"}, {"CIRCUIT 8"},
                                          {"CIRCUIT 9"}, {"CIRCUIT 10"}};
    return &kTracks[track >= 0 && track < 10 ? track : 0];
}
