// The track choice and the front end's 3D scene of the track previews.
#pragma once

// The scene root, the preview models, the camera, the two lights and the projection.
void SetUpFrontEndScene();
void ResetTrackSelect();
