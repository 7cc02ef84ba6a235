// The AI-line editor: a developer's test bench inside a loaded race for laying out the circuit's racing
// line, pit line and grid slots. It draws the circuit from its own camera with coloured 3D lines over
// the section being edited, inserts, deletes, moves and subdivides sections, and writes the edited
// data back in the formats the track loader binds, under the installation folder's TRACKS\ folder
// of the circuit. Nothing in the game drives it: a developer front end sets its state and calls its
// operations. Its tables, like every per-section table of the race, hold kMaxSections entries: an
// edit that would pass them is refused.
#pragma once
#include <cstdint>

#include "game/engine/maths/fixed.h"
#include "game/race/track/ailine.h"

struct SceneNode;

enum EditMode : int32_t {
    EDIT_FINE = 0,
    EDIT_DELETE = 1,
    EDIT_ADD_MOVE = 2,
    EDIT_GRID = 3,
    EDIT_PIT = 4,
};

// Which line of a section is edited (editPointKind).
enum EditPointKind : int32_t {
    EDIT_START_BEST = 0,
    EDIT_BEST = 1,
    EDIT_OVER = 2,
    EDIT_START_OVER = 3,
};

constexpr int32_t kEditPitLine = 2;    // the line argument of the operations: the pit line
constexpr int32_t kEditStartLanes = 3; // RebuildSectionPoints: the start lanes of a section

// The cursor of the add-and-move mode.
void SetEditCursor(int32_t x, int32_t y, int32_t z);
// Where a section's start lanes stand, as StoreStartLaneBytes takes them.
void SetEditStartLanePoints(int32_t section, const int32_t (&best)[3], const int32_t (&over)[3]);
// The editor's place and camera, as the developer front end and the edits leave them.
struct EditorPlace {
    int32_t editMode{}; // an EditMode
    int32_t editSection{};
    int32_t editPointKind{}; // an EditPointKind
    int32_t editPitPoint{};
    int32_t editCameraNumber{};        // 0, 1 or 2
    int32_t editZoom = 20 * FIXED_ONE; // 16.16 height of the camera above the surface
    int32_t editCursor[3]{};
    int32_t editGridPosition{}; // 0-15
    int32_t editGridRows{};     // 0 the race grid, 16 the qualifying grid
    int32_t editMoveLeft = 1;   // 1 the slot's first point, 0 its second
    SceneNode* editCamera{};
};
extern const EditorPlace& gEditorPlace;

// The race's begin: the editor's place, camera and measurements as a first start leaves them; its
// camera was a node of the last race's scene.
void BeginEditor();
void StartAiLineEditor();
void DrawTestBenchFrame();
void AimEditorCamera(int32_t cameraNumber, int32_t section);
void DrawEditedSection(int32_t next, int32_t previous);
void RebuildSectionPoints(int32_t index, int32_t line);
// Each answers the new cursor of the line (and sets it).
int16_t DeleteLineSection(int32_t index, int32_t line);
int32_t InsertLineSection(int32_t after, int32_t x, int32_t y, int32_t z);
void InsertMidSection(int32_t after, int32_t line);
void SubdivideAiLine();
void SurfaceMidpoint(const int32_t* a, const int32_t* b, int32_t* out);
void StoreStartLaneBytes(int32_t section);
// Each answers 1 when its file was written whole, 0 when it could not be (nothing is written then).
int32_t WriteAiLineFile();
int32_t WritePitLineFile();
int32_t WriteGridFile();
// "AILINE.DAT", "PITLINE.DAT" and "SGRID.DAT" in the circuit's folder under TRACKS\; "" when the
// circuit has none.
const char* GetEditorFilePath(const char* name);
void DrawAiDebugOverlay();
