// Test controls of the field: what only tests set, where a case stages a moment the game's
// own calls would take long to reach. Only tests include this.
#pragma once
#include <cstdint>

#include "game/race/field/carcollide.h"
#include "game/race/field/editor.h"
#include "game/race/field/playercontrols.h"
#include "game/race/field/progress.h"

// The next lift takes offset cycle (outside 0-12: the first).
void SetLiftCycle(int32_t cycle);
// Whether the last view change scaled the projection.
void SetSplitProjection(int32_t scaled);
// The driving warnings count; the session set-ups set it.
void SetWarningsOn(int32_t on);
// The AI-line editor's choices as a developer front end makes them: the mode (an EditMode), the
// section and pit point edited, the line (an EditPointKind) and the camera.
void SetEditMode(int32_t mode);
void SetEditSection(int32_t section);
void SetEditPitPoint(int32_t point);
void SetEditPointKind(int32_t kind);
void SetEditCameraNumber(int32_t camera);
