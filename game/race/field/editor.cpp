/*
 * Edits a circuit's racing and pit lines in place, draws the edited section over the 3D scene and
 * writes the lines and the grid to the circuit's data files. BeginEditor clears the state, then
 * StartAiLineEditor makes the camera and takes the measurements that rebuilding points and saving
 * start lanes depend on. Inserts, deletes and subdivisions read the bound lines, write through
 * LinesToEdit, set the new count and measure again. Start-lane points live in the editor state
 * until StoreStartLaneBytes packs them into their section; measuring again unpacks them from
 * there, so changed ones must be stored before the line is restructured. A separate overlay draws
 * the first player's car and the drivers' state.
 */
#include "game/race/field/editor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/frame.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/race/track/ailine.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/drivers.h"
#include "game/race/track/gridslots.h"
#include "game/race/car/viewhooks.h"
#include "game/race/field/testing.h"
#include "game/race/state/racestate.h"
#include "game/race/track/circuits.h"
#include "game/race/track/surface.h"
#include "platform/bytes.h"
#include "platform/win32.h"

namespace {
// The editor's place, camera and measurements; for a race, as the edits last until the next load.
struct EditorState {
    EditorPlace place;
    // Per-section measurements, taken at the start and after every insert, delete or subdivision.
    int32_t editAcross[kMaxSections][3]{};
    // Distances from the left point toward the right one, in 16.16. With the across vector they
    // are enough to put the Best and Over points back after the left point has moved.
    int32_t editBestDist[kMaxSections]{};
    int32_t editOverDist[kMaxSections]{};
    // Start-lane points unpacked from the section's two lane bytes. They are working copies: a
    // change here reaches the section only through StoreStartLaneBytes.
    int32_t editStartBestPoint[kMaxSections][3]{};
    int32_t editStartOverPoint[kMaxSections][3]{};
    int32_t editStartBestDist[kMaxSections]{};
    int32_t editStartOverDist[kMaxSections]{};
    // The same measurements for the pit line, which has no start lanes.
    int32_t editPitAcross[kMaxPitPoints][3]{};
    int32_t editPitBestDist[kMaxPitPoints]{};
    int32_t editPitOverDist[kMaxPitPoints]{};
    // Handed to each surface lookup made by Height, so it carries over from one lookup to the
    // next.
    uint16_t surfaceCache{};
    // Holds the last path built by GetEditorFilePath, which returns a pointer to it.
    char editPath[kFullPathSize]{};
};
EditorState ed;
} // namespace
// Other files read the place through this reference and change it through the setters. It is bound
// by constant initialisation, so it can be used before the dynamic initialisers have run.
constinit const EditorPlace& gEditorPlace = ed.place;

namespace {

constexpr uint8_t kGrey[4] = {100, 100, 100, 100};
constexpr uint8_t kRed[4] = {230, 30, 10, 100};
constexpr uint8_t kGreen[4] = {30, 230, 10, 100};
constexpr uint8_t kBlue[4] = {10, 30, 230, 100};
constexpr uint8_t kYellow[4] = {230, 230, 10, 100};
constexpr int32_t kShortAcross = 0x1999; // 0.1: a shorter across vector measures nothing
constexpr int32_t kNarrowSection = 654;  // about 0.01: no start lanes across it
constexpr int32_t kNewSectionWord = 100; // each word of an inserted section
constexpr int32_t kLineLift = 0x3333;    // 0.2
constexpr int32_t kFarLift = 0x8000;     // 0.5
constexpr int32_t kCursorArm = 0x28000;  // 2.5
constexpr const char* kTracksFolder = "TRACKS\\";

int32_t Fixed(int32_t whole) {
    return whole * FIXED_ONE;
}

// Keeps the low 32 bits, so a value past the signed range wraps instead of being clamped:
// 0x80000000 becomes the most negative number.
int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The length of a raw vector, exact to the unit of 1/65536.
int32_t Length(int64_t x, int64_t y, int64_t z) {
    // Squares of 16.16 values carry 32 fraction bits and the root brings them back to 16: sides of
    // 3.0 and 4.0 give 5.0. The fraction below one unit is dropped, and a length too large for the
    // result is held at INT32_MAX.
    const double length = std::sqrt(static_cast<double>(x * x + y * y + z * z));
    return length >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(length);
}

int32_t GroundDistance(const int32_t* a, const int32_t* b) {
    return Length(int64_t{a[0]} - b[0], 0, int64_t{a[2]} - b[2]);
}

int32_t Distance(const int32_t* a, const int32_t* b) {
    return Length(int64_t{a[0]} - b[0], int64_t{a[1]} - b[1], int64_t{a[2]} - b[2]);
}

// The surface height under the point. The lookup also gives a normal and a surface code, which are
// not needed here.
int32_t Height(const int32_t* point) {
    int32_t normal[3];
    uint16_t code;
    return SurfaceHeightAt(point, normal, &code, &ed.surfaceCache);
}

// The four 32-bit words of a section's record at offsets 48, 52, 56 and 60.
void GetWords(const AiLinePoint& p, int32_t words[4]) {
    // The two bytes and the 16-bit value share one word, low byte first: a byStartBest of 0x80, a
    // zero byReserved1 and an nAcrossX of 0x0102 give 0x01020080. The word is built in 64 bits and
    // wrapped because a high nAcrossX reaches the sign bit.
    words[0] = Wrap(int64_t{p.byStartBest} | int64_t{p.byReserved1} << 8 | int64_t{p.nAcrossX} << 16);
    words[1] = p.nBestSpeed;
    words[2] = p.nOverSpeed;
    words[3] = Wrap(int64_t{p.byStartOver} | int64_t{p.byReserved2} << 8 | int64_t{p.nAcrossZ} << 16);
}

// The exact reverse of GetWords. The two must change together, since MiddleOf reads with one and
// stores with the other, and the saved file uses the same packing.
void SetWords(AiLinePoint& p, const int32_t words[4]) {
    const auto w0 = static_cast<uint32_t>(words[0]), w3 = static_cast<uint32_t>(words[3]);
    p.byStartBest = static_cast<uint8_t>(w0), p.byReserved1 = static_cast<uint8_t>(w0 >> 8);
    p.nAcrossX = static_cast<uint16_t>(w0 >> 16);
    p.nBestSpeed = words[1];
    p.nOverSpeed = words[2];
    p.byStartOver = static_cast<uint8_t>(w3), p.byReserved2 = static_cast<uint8_t>(w3 >> 8);
    p.nAcrossZ = static_cast<uint16_t>(w3 >> 16);
}

// Numbers the points 0 to 3 from left to right as Left, Best, Over, Right, the order in which they
// are also saved. which is not checked.
int32_t* PointOf(AiLinePoint& p, int32_t which) {
    int32_t* points[4] = {p.vLeftPoint, p.vBestPoint, p.vOverPoint, p.vRightPoint};
    return points[which];
}
const int32_t* PointOf(const AiLinePoint& p, int32_t which) {
    const int32_t* points[4] = {p.vLeftPoint, p.vBestPoint, p.vOverPoint, p.vRightPoint};
    return points[which];
}

// The ground-plane unit vector from right to left, and best and over distances from the left point.
void Measure(const AiLinePoint& p, int32_t* across, int32_t* bestDist, int32_t* overDist) {
    const int64_t dx = int64_t{p.vLeftPoint[0]} - p.vRightPoint[0];
    const int64_t dz = int64_t{p.vLeftPoint[2]} - p.vRightPoint[2];
    // Only the ground plane counts for the width, so a banked section still gets a level across
    // vector. Left and right at the same place give a zero vector here instead of a division by
    // zero.
    const int32_t w = Length(dx, 0, dz);
    across[0] = w ? Wrap((dx << 16) / w) : 0;
    across[1] = 0;
    across[2] = w ? Wrap((dz << 16) / w) : 0;
    // The vector is about 1.0 long, or zero for a section without width. Dividing by its length
    // makes up for what truncation took from it, so that vector times distance gives back the
    // measured length. A zero vector gives distance 0, and PlaceAcross then puts the point on the
    // left point.
    const int32_t length = Length(across[0], 0, across[2]);
    auto along = [&](const int32_t* point) {
        return length < kShortAcross ? 0 : Wrap((int64_t{Distance(p.vLeftPoint, point)} << 16) / length);
    };
    *bestDist = along(p.vBestPoint);
    *overDist = along(p.vOverPoint);
}

void MeasureSection(int32_t i) {
    Measure(gBoundLines.aiLine[i], ed.editAcross[i], &ed.editBestDist[i], &ed.editOverDist[i]);
    // The start-lane points are taken from the stored bytes each time, which overwrites points set
    // by SetEditStartLanePoints but not yet stored.
    PointOnSection(i, gBoundLines.aiLine[i].byStartBest, ed.editStartBestPoint[i]);
    PointOnSection(i, gBoundLines.aiLine[i].byStartOver, ed.editStartOverPoint[i]);
    const int32_t length = Length(ed.editAcross[i][0], 0, ed.editAcross[i][2]);
    auto along = [&](const int32_t* point) {
        return length < kShortAcross
                   ? 0
                   : Wrap((int64_t{Distance(gBoundLines.aiLine[i].vLeftPoint, point)} << 16) / length);
    };
    ed.editStartBestDist[i] = along(ed.editStartBestPoint[i]);
    ed.editStartOverDist[i] = along(ed.editStartOverPoint[i]);
}

// Follows the current counts, so a change of length has to set the new count before calling this.
// The limits keep the writes inside the measurement tables.
void MeasureAll() {
    for (int32_t i = 0; i < gBoundLines.aiLineCount && i < kMaxSections; ++i) MeasureSection(i);
    for (int32_t i = 0; i < gBoundLines.pitLineCount && i < kMaxPitPoints; ++i)
        Measure(gBoundLines.pitLine[i], ed.editPitAcross[i], &ed.editPitBestDist[i], &ed.editPitOverDist[i]);
}

// left - across x distance, on the surface.
void PlaceAcross(const int32_t* left, const int32_t* across, int32_t distance, int32_t* out) {
    // The across vector points from right to left, hence the subtraction: with left at x 10,
    // across (1, 0, 0) and distance 4 the point lands at x 6. The height worked out here is
    // replaced by that of the surface.
    for (int32_t k = 0; k < 3; ++k) out[k] = WrapSub(left[k], MulFixed(across[k], distance));
    out[1] = Height(out);
}

// The middle entry between a and b: each point halfway on the surface; the words halved sums.
AiLinePoint MiddleOf(const AiLinePoint& a, const AiLinePoint& b, bool words) {
    AiLinePoint m{};
    for (int32_t which = 0; which < 4; ++which)
        SurfaceMidpoint(PointOf(a, which), PointOf(b, which), PointOf(m, which));
    if (words) {
        int32_t wa[4], wb[4], wm[4];
        GetWords(a, wa);
        GetWords(b, wb);
        // The sum is taken in 64 bits so that two large words cannot overflow before the halving.
        // Each word is averaged as one number, the packed ones included.
        for (int32_t k = 0; k < 4; ++k) wm[k] = static_cast<int32_t>((int64_t{wa[k]} + wb[k]) / 2);
        SetWords(m, wm);
    }
    return m;
}

int32_t LineCount(int32_t line) {
    return line == kEditPitLine ? gBoundLines.pitLineCount : gBoundLines.aiLineCount;
}

void SetLineCount(int32_t line, int32_t count) {
    if (line == kEditPitLine)
        SetPitLineCount(count);
    else
        SetAiLineCount(count);
}

void Lift(const int32_t* p, int32_t up, int32_t* out) {
    out[0] = p[0], out[1] = WrapAdd(p[1], up), out[2] = p[2];
}

void Line(const int32_t* a, const int32_t* b, const uint8_t* colour) {
    QueueLine3D(a, b, colour, nullptr);
}

void LiftedLine(const int32_t* a, const int32_t* b, int32_t up, const uint8_t* colour) {
    int32_t la[3], lb[3];
    Lift(a, up, la);
    Lift(b, up, lb);
    Line(la, lb, colour);
}

// A vertical line from the point up to height above it.
void Post(const int32_t* at, int32_t height, const uint8_t* colour) {
    int32_t top[3];
    Lift(at, height, top);
    Line(at, top, colour);
}

bool PitMode() {
    return ed.place.editMode == EDIT_PIT;
}

// The point of the edited line (over for kind 2, else best).
const int32_t* EditedPoint(const AiLinePoint& p) {
    return ed.place.editPointKind == EDIT_OVER ? p.vOverPoint : p.vBestPoint;
}

const int32_t* GridPoint(const GridSlot& slot, int32_t first, int32_t* out) {
    out[0] = first ? slot.x : slot.x2;
    out[2] = first ? slot.z : slot.z2;
    // The whole point goes to the surface lookup, so its height is set before the call.
    out[1] = 0;
    out[1] = Height(out);
    return out;
}

// One record is 64 bytes: four points of three 32-bit values, then the four words from GetWords.
void WriteRecord(ByteWriter& w, const AiLinePoint& p) {
    for (const int32_t* v : {p.vLeftPoint, p.vBestPoint, p.vOverPoint, p.vRightPoint})
        for (int32_t k = 0; k < 3; ++k) w.I32(v[k]);
    int32_t words[4];
    GetWords(p, words);
    for (int32_t word : words) w.I32(word);
}

// The circuit's folder under TRACKS\ made when missing.
int32_t MakeEditorFolders() {
    const int32_t track = gpGameInfo->nTrack;
    // Without a valid circuit there is no folder name, so nothing is made and Save gives up.
    if (track < 0 || track >= kCircuits) return 0;
    char folder[kFullPathSize];
    std::snprintf(folder, sizeof folder, "%s%s", GetHardDrivePath(), kTracksFolder);
    // The outer folder comes first, as CreateDirectoryA makes only the last level of a path. Its
    // result is ignored because it also fails for a folder that already exists; a folder that
    // could not be made shows up as a failed save.
    CreateDirectoryA(folder, nullptr);
    std::snprintf(folder, sizeof folder, "%s%s%s", GetHardDrivePath(), kTracksFolder,
                  GetTrackFolderName(track));
    CreateDirectoryA(folder, nullptr);
    return 1;
}

// Gives 1 only when the folders, the path and the write all succeeded. An empty path means that no
// file can be named.
int32_t Save(const char* name, const ByteWriter& w) {
    if (!MakeEditorFolders()) return 0;
    const char* path = GetEditorFilePath(name);
    return path[0] && KdSaveFileQuietly(path, PATH_AS_GIVEN, w.out.data(), static_cast<uint32_t>(w.size()));
}

// The unit ground-plane forward vector of a car turned by -angle about the vertical.
void TurnedForward(const CarBody& b, int32_t angle, int32_t* out) {
    // The height is dropped before normalising, so that a car pointing up or down a slope still
    // gives a full-length direction on the ground.
    const int32_t flat[3] = {b.vForward[0], 0, b.vForward[2]};
    int32_t unit[3];
    NormaliseFixed(unit, flat);
    // A positive angle turns from +z toward +x: for forward (0, 0, 1) and a quarter turn the
    // cosine is 0 and the sine of the negated angle is -1, which gives (1, 0, 0).
    const int32_t c = CosOf(-angle), s = SinOf(-angle);
    out[0] = WrapSub(MulFixed(unit[0], c), MulFixed(unit[2], s));
    out[1] = 0;
    out[2] = WrapAdd(MulFixed(unit[0], s), MulFixed(unit[2], c));
}

// A line from the point to one raised by up and moved by alongZ. Different slants keep several
// marks on one car apart.
void Marker(const int32_t* at, int32_t up, int32_t alongZ, const uint8_t* colour) {
    const int32_t end[3] = {at[0], WrapAdd(at[1], up), WrapAdd(at[2], alongZ)};
    Line(at, end, colour);
}

bool IsCarIndex(int32_t car) {
    return car >= 0 && car < kCarRows;
}

} // namespace

// The setters store what they are given without a check; the drawing and camera code tests
// section, pit point and grid slot before using them as indexes.
void SetEditMode(int32_t mode) {
    ed.place.editMode = mode;
}

void SetEditSection(int32_t section) {
    ed.place.editSection = section;
}

void SetEditPitPoint(int32_t point) {
    ed.place.editPitPoint = point;
}

void SetEditPointKind(int32_t kind) {
    ed.place.editPointKind = kind;
}

void SetEditCameraNumber(int32_t camera) {
    ed.place.editCameraNumber = camera;
}

void SetEditCursor(int32_t x, int32_t y, int32_t z) {
    ed.place.editCursor[0] = x, ed.place.editCursor[1] = y, ed.place.editCursor[2] = z;
}

// Moves the points but not their measured distances. RebuildSectionPoints for the start lanes
// would therefore put them back where they were measured; StoreStartLaneBytes makes the new places
// part of the section.
void SetEditStartLanePoints(int32_t section, const int32_t (&best)[3], const int32_t (&over)[3]) {
    if (section < 0 || section >= kMaxSections) return;
    for (int32_t k = 0; k < 3; ++k)
        ed.editStartBestPoint[section][k] = best[k], ed.editStartOverPoint[section][k] = over[k];
}

// Assigned in place, so gEditorPlace stays bound to the cleared state. The camera handle is
// cleared too, which is why StartAiLineEditor has to come after this.
void BeginEditor() {
    ed = EditorState{};
}

// The lines must already be bound, as they are measured here. The camera starts at the origin and
// is placed by each frame that is drawn.
void StartAiLineEditor() {
    const int32_t zero[3] = {};
    const int16_t angles[3] = {};
    ed.place.editCamera = CreateCameraNode(zero, angles, nullptr, GetSceneRoot());
    MeasureAll();
}

void DrawTestBenchFrame() {
    const bool pit = PitMode();
    const int32_t count = pit ? gBoundLines.pitLineCount : gBoundLines.aiLineCount;
    const int32_t current = pit ? ed.place.editPitPoint : ed.place.editSection;
    // Neighbours wrap at both ends: of 10 sections, 0 follows 9 and 9 comes before 0.
    // DrawEditedSection leaves out the wrapped ones for the pit line.
    const int32_t next = current + 1 >= count ? 0 : current + 1;
    const int32_t previous = current - 1 < 0 ? count - 1 : current - 1;
    ClearScreen3D();
    if (ed.place.editMode == EDIT_ADD_MOVE) {
        // The cursor is put back on the surface before the eye is set editZoom above it. The arms
        // drawn later end at this same height.
        ed.place.editCursor[1] = Height(ed.place.editCursor);
        const int32_t eye[3] = {ed.place.editCursor[0], WrapAdd(ed.place.editCursor[1], ed.place.editZoom),
                                ed.place.editCursor[2]};
        SetNodePosition(ed.place.editCamera, eye);
    } else if (ed.place.editMode == EDIT_GRID) {
        // The two parts of the grid position are simply added, and a sum outside the slot table
        // leaves the camera where it was.
        const int32_t slot = ed.place.editGridRows + ed.place.editGridPosition;
        if (slot >= 0 && slot < kGridSlots) {
            int32_t at[3];
            GridPoint(gGridSlots.slots[slot], ed.place.editMoveLeft == 1, at);
            at[1] = WrapAdd(at[1], ed.place.editZoom);
            SetNodePosition(ed.place.editCamera, at);
        }
    } else {
        AimEditorCamera(ed.place.editCameraNumber, ed.place.editSection);
    }
    const ViewServiceHooks& p = ViewService();
    // The render state or its device may be missing; the scene calls are then left out.
    IDirect3DDevice2* device = gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
    if (device) device->BeginScene();
    p.DrawViewport(ed.place.editCamera, p.GetRaceViewport(0), GetSceneRoot(), 0, 0);
    DrawOverlayPass();
    if (device) device->EndScene();
    DrawEditedSection(next, previous);
    if (ed.place.editMode == EDIT_ADD_MOVE) {
        const int32_t arms[4][3] = {
            {kCursorArm, 0, 0}, {-kCursorArm, 0, 0}, {0, 0, kCursorArm}, {0, 0, -kCursorArm}};
        for (const int32_t* arm : arms) {
            // Each arm's outer end takes its own surface height, so the cross follows sloping
            // ground instead of cutting into it.
            int32_t from[3] = {WrapAdd(ed.place.editCursor[0], arm[0]), 0,
                               WrapAdd(ed.place.editCursor[2], arm[2])};
            from[1] = Height(from);
            Line(from, ed.place.editCursor, kGrey);
        }
    }
    PresentFrame();
}

void AimEditorCamera(int32_t cameraNumber, int32_t section) {
    const bool pit = PitMode();
    // In pit mode the section argument is ignored and the current pit point is used.
    const int32_t index = pit ? ed.place.editPitPoint : section;
    const int32_t count = pit ? gBoundLines.pitLineCount : gBoundLines.aiLineCount;
    if (index < 0 || index >= count || !ed.place.editCamera) return;
    const AiLinePoint& s = pit ? gBoundLines.pitLine[index] : gBoundLines.aiLine[index];
    // The start-lane kinds look at the edges of the road: start best at the left point, start over
    // at the right one.
    const int32_t* target = ed.place.editPointKind == EDIT_START_BEST   ? s.vLeftPoint
                            : ed.place.editPointKind == EDIT_OVER       ? s.vOverPoint
                            : ed.place.editPointKind == EDIT_START_OVER ? s.vRightPoint
                                                                        : s.vBestPoint;
    // One offset serves both x and z: for a target at x 100 and z 50, camera 2 stands at x 80 and
    // z 30. The middle camera is nearly overhead, with 0.1 left so that the eye is not exactly
    // above the target. A number out of range uses camera 0.
    static constexpr int32_t kStand[3] = {10 * FIXED_ONE, 0x1999, -20 * FIXED_ONE};
    const int32_t offset = kStand[cameraNumber >= 0 && cameraNumber < 3 ? cameraNumber : 0];
    int32_t eye[3] = {WrapAdd(target[0], offset), 0, WrapAdd(target[2], offset)};
    // The zoom is counted from the ground under the eye, not under the target, so the camera stays
    // above a hill beside the road.
    eye[1] = WrapAdd(Height(eye), ed.place.editZoom);
    SetNodePosition(ed.place.editCamera, eye);
    ViewService().AimCameraNode(ed.place.editCamera, eye, target, 0);
}

void DrawEditedSection(int32_t next, int32_t previous) {
    if (ed.place.editMode == EDIT_GRID) {
        const int32_t slot = ed.place.editGridRows + ed.place.editGridPosition;
        if (slot < 0 || slot >= kGridSlots) return;
        int32_t a[3], b[3];
        GridPoint(gGridSlots.slots[slot], 1, a);
        GridPoint(gGridSlots.slots[slot], 0, b);
        LiftedLine(a, b, kLineLift, kYellow);
        return;
    }
    const bool pit = PitMode();
    const int32_t count = pit ? gBoundLines.pitLineCount : gBoundLines.aiLineCount;
    const int32_t current = pit ? ed.place.editPitPoint : ed.place.editSection;
    // Also covers an empty line, since the current index is then never below the count.
    if (current < 0 || current >= count) return;
    const AiLinePoint* line = pit ? gBoundLines.pitLine : gBoundLines.aiLine;
    const AiLinePoint& s = line[current];
    int32_t leftTop[3], rightTop[3];
    Lift(s.vLeftPoint, Fixed(6), leftTop);
    Lift(s.vRightPoint, Fixed(6), rightTop);
    Line(s.vLeftPoint, leftTop, kRed);
    Line(s.vRightPoint, rightTop, kRed);
    Line(leftTop, rightTop, kRed);
    const int32_t* edited = EditedPoint(s);
    // The top is measured from the Best point's height even when the Over point is edited; the bar
    // below it marks the Best point in either case.
    const int32_t postTop[3] = {edited[0], WrapAdd(s.vBestPoint[1], Fixed(10)), edited[2]};
    Line(edited, postTop, kYellow);
    const int32_t barFrom[3] = {WrapSub(s.vBestPoint[0], Fixed(5)), s.vBestPoint[1], s.vBestPoint[2]};
    const int32_t barTo[3] = {WrapAdd(s.vBestPoint[0], Fixed(5)), s.vBestPoint[1], s.vBestPoint[2]};
    Line(barFrom, barTo, kYellow);
    const bool lanes =
        !pit && (ed.place.editPointKind == EDIT_START_BEST || ed.place.editPointKind == EDIT_START_OVER);
    // Joins this section to one neighbour: the edited line or start lane, then both road edges. An
    // index outside the line draws nothing.
    auto toward = [&](int32_t other) {
        if (other < 0 || other >= count) return;
        const AiLinePoint& o = line[other];
        if (lanes) {
            const bool best = ed.place.editPointKind == EDIT_START_BEST;
            LiftedLine(best ? ed.editStartBestPoint[current] : ed.editStartOverPoint[current],
                       best ? ed.editStartBestPoint[other] : ed.editStartOverPoint[other], kLineLift, kGreen);
        } else {
            LiftedLine(edited, EditedPoint(o), kLineLift, kYellow);
        }
        LiftedLine(s.vLeftPoint, o.vLeftPoint, kLineLift, kRed);
        LiftedLine(s.vRightPoint, o.vRightPoint, kLineLift, kRed);
    };
    // The pit line is open: nothing past its first or last point.
    if (!pit || current + 1 < count) toward(next);
    if (!pit || current > 0) toward(previous);
    if (!pit)
        LiftedLine(s.vBestPoint,
                   gBoundLines.aiLine[gPreparedLine.nearestFarPoint[current] % count].vBestPoint, kFarLift,
                   kBlue);
}

// Puts the points back at their measured distances from the left point, so they follow it when it
// moves: with across (1, 0, 0) and distance 4, a left point moved from x 20 to x 22 takes Best
// from 16 to 18. The right point is not read; a new direction or width counts only after the next
// measuring.
void RebuildSectionPoints(int32_t index, int32_t line) {
    if (line == kEditPitLine) {
        if (index < 0 || index >= gBoundLines.pitLineCount) return;
        AiLinePoint& p = LinesToEdit().pitLine[index];
        PlaceAcross(p.vLeftPoint, ed.editPitAcross[index], ed.editPitBestDist[index], p.vBestPoint);
        PlaceAcross(p.vLeftPoint, ed.editPitAcross[index], ed.editPitOverDist[index], p.vOverPoint);
        return;
    }
    if (index < 0 || index >= gBoundLines.aiLineCount) return;
    AiLinePoint& p = LinesToEdit().aiLine[index];
    if (line == kEditStartLanes) {
        PlaceAcross(p.vLeftPoint, ed.editAcross[index], ed.editStartBestDist[index],
                    ed.editStartBestPoint[index]);
        PlaceAcross(p.vLeftPoint, ed.editAcross[index], ed.editStartOverDist[index],
                    ed.editStartOverPoint[index]);
        ed.editStartBestPoint[index][1] = Height(p.vBestPoint);
        ed.editStartOverPoint[index][1] = Height(p.vOverPoint);
        return;
    }
    PlaceAcross(p.vLeftPoint, ed.editAcross[index], ed.editBestDist[index], p.vBestPoint);
    PlaceAcross(p.vLeftPoint, ed.editAcross[index], ed.editOverDist[index], p.vOverPoint);
}

void StoreStartLaneBytes(int32_t section) {
    if (section < 0 || section >= gBoundLines.aiLineCount) return;
    AiLinePoint& p = LinesToEdit().aiLine[section];
    const int32_t w = GroundDistance(p.vLeftPoint, p.vRightPoint);
    // The lane is the distance from the right edge as a share of the width, scaled to 255 and cut:
    // 4.0 on a width of 10.0 gives 101. A section too narrow to divide by gives 0.
    auto lane = [&](const int32_t* point) -> uint16_t {
        if (w <= kNarrowSection) return 0;
        const int64_t d = GroundDistance(point, p.vRightPoint);
        return static_cast<uint16_t>(((d << 16) / w * 255) >> 16);
    };
    const uint16_t best = lane(ed.editStartBestPoint[section]);
    const uint16_t over = lane(ed.editStartOverPoint[section]);
    // A point further from the right edge than the whole width gives more than 255, and the part
    // above the low byte goes into the reserved byte.
    p.byStartBest = static_cast<uint8_t>(best), p.byReserved1 = static_cast<uint8_t>(best >> 8);
    p.byStartOver = static_cast<uint8_t>(over), p.byReserved2 = static_cast<uint8_t>(over >> 8);
}

// Returns the cursor after the deletion, 0 for an empty line, or the unchanged cursor when the
// index is outside the line.
int16_t DeleteLineSection(int32_t index, int32_t line) {
    const bool pit = line == kEditPitLine;
    const int32_t count = LineCount(line);
    int32_t& cursor = pit ? ed.place.editPitPoint : ed.place.editSection;
    if (count <= 0) return 0;
    if (index < 0 || index >= count) return static_cast<int16_t>(cursor);
    const EditedLines lines = LinesToEdit();
    // Runs upward so that each entry is read before it is overwritten. For the pit line the four
    // points move down, while the other values stay at their index.
    for (int32_t i = index; i + 1 < count; ++i) {
        if (pit) {
            for (int32_t which = 0; which < 4; ++which)
                VecCopy(PointOf(lines.pitLine[i], which), PointOf(gBoundLines.pitLine[i + 1], which));
        } else {
            lines.aiLine[i] = gBoundLines.aiLine[i + 1];
            lines.holdSpeed[i] = gBoundLines.holdSpeed[i + 1];
        }
    }
    // A cursor on the last entry would now be past the end: with 5 entries, 4 becomes 3. Any other
    // cursor keeps its number, so after its own section is deleted it names the following one.
    if (cursor == count - 1) --cursor;
    SetLineCount(line, count - 1);
    MeasureAll();
    return static_cast<int16_t>(cursor);
}

// Adds a section with all four points at the given place and makes it current. It has no width
// yet, so its across vector and distances measure 0 until its edges are set and it is measured
// again. Returns the current section, or 0 when the line is empty.
int32_t InsertLineSection(int32_t after, int32_t x, int32_t y, int32_t z) {
    const int32_t count = gBoundLines.aiLineCount;
    if (count <= 0) return 0;
    // Refused past the tables' size, like any index outside the line.
    if (count >= kMaxSections || after < 0 || after >= count) return ed.place.editSection;
    const EditedLines lines = LinesToEdit();
    // Runs downward so that nothing is overwritten before it is moved. With 5 sections and after
    // 1, entries 4, 3 and 2 go to 5, 4 and 3, and entry 2 is free.
    for (int32_t i = count; i > after + 1; --i) {
        lines.aiLine[i] = gBoundLines.aiLine[i - 1];
        lines.holdSpeed[i] = gBoundLines.holdSpeed[i - 1];
    }
    AiLinePoint& s = lines.aiLine[after + 1];
    s = AiLinePoint{};
    for (int32_t which = 0; which < 4; ++which) VecSet(PointOf(s, which), x, y, z);
    const int32_t words[4] = {kNewSectionWord, kNewSectionWord, kNewSectionWord, kNewSectionWord};
    SetWords(s, words);
    lines.holdSpeed[after + 1] = 0;
    SetAiLineCount(count + 1);
    ed.place.editSection = after + 1;
    MeasureAll();
    return ed.place.editSection;
}

// Adds an entry halfway between after and its follower on either line; the racing line is closed,
// so its last section is followed by the first. The cursor does not move. A full line or a bad
// index changes nothing.
void InsertMidSection(int32_t after, int32_t line) {
    const bool pit = line == kEditPitLine;
    const int32_t count = LineCount(line);
    const int32_t limit = pit ? kMaxPitPoints : kMaxSections;
    if (count <= 0 || count >= limit || after < 0 || after >= count) return;
    const EditedLines lines = LinesToEdit();
    AiLinePoint* entries = pit ? lines.pitLine : lines.aiLine;
    const int32_t following = after + 1 >= count ? 0 : after + 1;
    // Pit entries get only the middle points, and their other values stay zero; racing-line
    // sections also get averaged words.
    const AiLinePoint middle = MiddleOf(entries[after], entries[following], !pit);
    for (int32_t i = count; i > after + 1; --i) {
        entries[i] = entries[i - 1];
        if (!pit) lines.holdSpeed[i] = gBoundLines.holdSpeed[i - 1];
    }
    entries[after + 1] = middle;
    if (!pit) lines.holdSpeed[after + 1] = 0;
    SetLineCount(line, count + 1);
    MeasureAll();
}

// Doubles the racing line with a middle after each section: 0, 1, 2 become 0, middle, 1, middle,
// 2, and the middle of 2 and 0. Nothing is changed if the result would not fit in the tables.
void SubdivideAiLine() {
    const int32_t n = gBoundLines.aiLineCount;
    if (n <= 0 || 2 * n > kMaxSections) return;
    static AiLinePoint old[kMaxSections];
    static uint8_t oldHold[kMaxSections];
    // Works from copies because the line grows over itself: section 1 is written to entries 2 and
    // 3 before the old section 2 is read.
    std::memcpy(old, gBoundLines.aiLine, sizeof(AiLinePoint) * static_cast<size_t>(n));
    std::memcpy(oldHold, gBoundLines.holdSpeed, static_cast<size_t>(n));
    const EditedLines lines = LinesToEdit();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t following = i + 1 >= n ? 0 : i + 1;
        lines.aiLine[2 * i] = old[i];
        lines.aiLine[2 * i + 1] = MiddleOf(old[i], old[following], true);
        lines.holdSpeed[2 * i] = oldHold[i];
        // A middle section holds speed only when both of its ends do, so a hold does not spread
        // past its stretch.
        lines.holdSpeed[2 * i + 1] = oldHold[i] && oldHold[following] ? 1 : 0;
    }
    SetAiLineCount(2 * n);
    MeasureAll();
}

// The difference is taken in 64 bits so that far-apart points cannot overflow. The averaged height
// is then replaced by that of the surface, which may lie above or below the straight line.
void SurfaceMidpoint(const int32_t* a, const int32_t* b, int32_t* out) {
    for (int32_t k = 0; k < 3; ++k) out[k] = Wrap(a[k] + (int64_t{b[k]} - a[k]) / 2);
    out[1] = Height(out);
}

// Writes the count, one 64-byte record per section, a zero word and one hold byte per section: two
// sections make 4 + 128 + 4 + 2 = 138 bytes.
int32_t WriteAiLineFile() {
    ForgetBarriers();
    ByteWriter w;
    const int32_t count = gBoundLines.aiLineCount < 0              ? 0
                          : gBoundLines.aiLineCount > kMaxSections ? kMaxSections
                                                                   : gBoundLines.aiLineCount;
    w.I32(count);
    for (int32_t i = 0; i < count; ++i) {
        // Must come before the record is written, as the lane bytes are part of it. It needs the
        // start-lane points to have been measured.
        StoreStartLaneBytes(i);
        WriteRecord(w, gBoundLines.aiLine[i]);
    }
    w.I32(0);
    w.Bytes(gBoundLines.holdSpeed, static_cast<size_t>(count));
    return Save("AILINE.DAT", w);
}

int32_t WritePitLineFile() {
    ByteWriter w;
    const int32_t count = gBoundLines.pitLineCount < 0               ? 0
                          : gBoundLines.pitLineCount > kMaxPitPoints ? kMaxPitPoints
                                                                     : gBoundLines.pitLineCount;
    // The count takes 32 bits in the file, with the upper half zero. The records follow it with no
    // hold bytes after them.
    w.U32(static_cast<uint32_t>(count) & 0xFFFF);
    for (int32_t i = 0; i < count; ++i) WriteRecord(w, gBoundLines.pitLine[i]);
    return Save("PITLINE.DAT", w);
}

int32_t WriteGridFile() {
    ByteWriter w;
    // All the slots are written in table order with no count in front, so a reader has to know the
    // size of the table.
    for (const GridSlot& slot : gGridSlots.slots) {
        w.I32(slot.x);
        w.I32(slot.z);
        w.I32(slot.x2);
        w.I32(slot.z2);
        w.I16(slot.nHeading);
        w.Bytes(slot.abyUnused, sizeof slot.abyUnused);
    }
    return Save("SGRID.DAT", w);
}

// Gives an empty string for a bad circuit or a null name. The result lies in a shared buffer and
// lasts only until the next call.
const char* GetEditorFilePath(const char* name) {
    const int32_t track = gpGameInfo->nTrack;
    ed.editPath[0] = 0;
    if (track < 0 || track >= kCircuits || !name) return ed.editPath;
    // The pieces are joined as they are: the separator between the folder and the file name has to
    // come with the folder name.
    std::snprintf(ed.editPath, sizeof ed.editPath, "%s%s%s%s", GetHardDrivePath(), kTracksFolder,
                  GetTrackFolderName(track), name);
    return ed.editPath;
}

void DrawAiDebugOverlay() {
    const int32_t car = gRace.playerCar[0];
    if (!IsCarIndex(car)) return;
    const CarBody& b = gCarBody[car];
    const DriverRecord& r = gDriverRecord[car];
    if (gBoundLines.aiLineCount > 0) {
        // A next section outside the line falls back to section 0, so there is always an entry to
        // draw.
        const AiLinePoint& s =
            gBoundLines.aiLine[r.NextLine >= 0 && r.NextLine < gBoundLines.aiLineCount ? r.NextLine : 0];
        int32_t leftTop[3], rightTop[3];
        Post(s.vBestPoint, Fixed(10), kGrey);
        Post(s.vLeftPoint, Fixed(6), kGrey);
        Post(s.vRightPoint, Fixed(6), kGrey);
        Lift(s.vLeftPoint, Fixed(6), leftTop);
        Lift(s.vRightPoint, Fixed(6), rightTop);
        Line(leftTop, rightTop, kGrey);
        Line(s.vBestPoint, b.vPosition, kGrey);
    }
    int32_t above[3], ahead[3];
    Lift(b.vPosition, FIXED_ONE, above);
    // The forward vector is added twice, so the red line is two forward lengths long and starts
    // 1.0 above the car.
    for (int32_t k = 0; k < 3; ++k) ahead[k] = WrapAdd(above[k], WrapAdd(b.vForward[k], b.vForward[k]));
    Line(above, ahead, kRed);
    int32_t direction[3], end[3];
    // Blue shows the left passing angle and green the right one, each as a direction one unit long
    // from the car's position.
    TurnedForward(b, r.LeftAngle2NextCar, direction);
    VecAdd(end, b.vPosition, direction);
    Line(b.vPosition, end, kBlue);
    TurnedForward(b, r.RightAngle2NextCar, direction);
    VecAdd(end, b.vPosition, direction);
    Line(b.vPosition, end, kGreen);
    if (IsCarIndex(r.NextCar)) Post(gCarBody[r.NextCar].vPosition, Fixed(15), kGrey);
    // For the last car, the red post shows where that driver is aiming, and the grey lines mark
    // the car itself, upward and along z both ways.
    if (IsCarIndex(r.LastCar)) {
        const int32_t* last = gCarBody[r.LastCar].vPosition;
        Post(gDriverRecord[r.LastCar].BestTarget, Fixed(10), kRed);
        Marker(last, Fixed(5), 0, kGrey);
        const int32_t plus[3] = {last[0], last[1], WrapAdd(last[2], Fixed(5))};
        const int32_t minus[3] = {last[0], last[1], WrapSub(last[2], Fixed(5))};
        Line(last, plus, kGrey);
        Line(last, minus, kGrey);
    }
    // Two lines through the world origin along x and z, each reaching 100 units either way.
    const int32_t xFrom[3] = {Fixed(-100), 0, 0}, xTo[3] = {Fixed(100), 0, 0};
    const int32_t zFrom[3] = {0, 0, Fixed(-100)}, zTo[3] = {0, 0, Fixed(100)};
    Line(xFrom, xTo, kGrey);
    Line(zFrom, zTo, kGrey);
    if (gBoundLines.pitLineCount > 0) {
        Post(gBoundLines.pitLine[0].vLeftPoint, Fixed(3), kRed);
        Post(gBoundLines.pitLine[0].vRightPoint, Fixed(3), kRed);
    }
    // The count is held to the size of the car tables before they are indexed.
    const int32_t cars = gRace.raceData.nCars < 0          ? 0
                         : gRace.raceData.nCars > kCarRows ? kCarRows
                                                           : gRace.raceData.nCars;
    for (int32_t i = 0; i < cars; ++i) {
        const int32_t* at = gCarBody[i].vPosition;
        const DriverRecord& d = gDriverRecord[i];
        // Several states can hold for one car at once, so each mark has its own colour, height or
        // slant; the green one goes down instead of up.
        if (d.Control == HUMAN) Marker(at, Fixed(3), 0, kBlue);
        if (d.bBackOverLine) Marker(at, Fixed(3), Fixed(5), kRed);
        if (d.Target == HEAD_RIGHT) Marker(at, Fixed(10), FIXED_ONE, kRed);
        if (!gCarDrivetrain[i].bReverseByBrake) Marker(at, Fixed(-3), Fixed(5), kGreen);
        if (gCarBody[i].State == RED) Marker(at, Fixed(3), FIXED_ONE, kYellow);
    }
}
