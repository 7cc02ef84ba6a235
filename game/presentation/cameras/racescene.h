// The race scene's root: the track loader's scene root once it has made one; before that, one the
// presentation makes on the renderer.
#pragma once

struct SceneNode;

// The root, made on the renderer when there is none yet; null without a device.
SceneNode* GetRaceSceneRoot();
// The root as it is, null when none was taken or made yet.
SceneNode* PeekRaceSceneRoot();
// The next GetRaceSceneRoot takes or makes a root again.
void ForgetRaceSceneRoot();
