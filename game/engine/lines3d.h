// The 3D line list: coloured segments queued during a frame and drawn once per view.
// Least form: no line can be queued yet; drawing draws nothing.
#pragma once

struct CameraRecord;

void DrawLines3D(CameraRecord* camera);
