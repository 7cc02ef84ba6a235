// The renderer's Direct3D state, reached through gpRender3DState.
// Least form: only the fields the scene graph uses so far; the Direct3D set-up completes the record.
#pragma once
#include <cstdint>

#include "platform/d3d.h"

struct SceneNode;

struct Render3DState {
    IDirect3DDevice2* pDevice2; // the device; null until the Direct3D set-up has made one
    SceneNode* pSceneRoot;      // set by CreateSceneRoot
    float ViewMatrix[16];       // view matrix of the view being drawn (SetViewFromCamera)
};

extern Render3DState* gpRender3DState;

// Hands m to the device as its view transform; skipped while there is no device.
void SetDeviceViewTransform(const float* m);
