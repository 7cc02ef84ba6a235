// The track choice and the front end's 3D scene of the track previews.
#pragma once
#include <cstdint>

// The scene root, the preview models, the camera, the two lights and the projection.
void SetUpFrontEndScene();
void ResetTrackSelect();

struct TrackInfo {
    const char* pszName;
};
// The row of track 0-9; a track outside them gets row 0.
const TrackInfo* GetTrackInfo(int32_t track);
