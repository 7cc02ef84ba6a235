/*
 * Lays the tyre marks of skidding wheels, keeps the painted grid and start lines, and hands each
 * wheel's skid to the sound. InitTrackDecals takes colours, line ends and an empty wheel state
 * from the circuit and the weather, so those must be loaded first. After that each car step judges
 * its four wheels, grows or closes their open segments and passes the quads through AddTyreMark to
 * the lists the batches draw. The same step leaves a skid action per wheel, which the frame steps
 * play and clear. UpdatePaintedLines judges the lines against one camera, and QueuePaintedLines
 * then queues them by that verdict.
 */
#include "game/presentation/effects/trackdecals.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/visgrid.h"
#include "game/presentation/effects/effectviews.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/carvector.h"
#include "game/race/state/racestate.h"
#include "game/race/track/ailine.h"
#include "game/race/track/gridslots.h"
#include "game/race/track/surface.h"

namespace {

// Raises a mark off the point under the wheel, so that it doesn't lie in the same plane as the
// track.
constexpr int32_t kMarkLift = 0xA3D;       // 0.04
constexpr int32_t kMarkHalfWidth = 0x1999; // 0.1
constexpr int32_t kMarkLength = 0x30000;   // 3.0
constexpr int32_t kBendAngle = 56;
constexpr int32_t kStopStrength = 0x8000;
constexpr int16_t kFadeLife = 50;
constexpr int32_t kNear = 10 << 16, kFar = 90 << 16, kBlendFrom = 60 << 16;
// Kept just below 1/30, so the far share stays under 1.0 all the way to kFar: 30 * 2162 = 64860 of
// 65536. A share of exactly FIXED_ONE would be read as the near colour.
constexpr int32_t kBlendRate = 0x872; // about 1/30
constexpr int32_t kGridLines = 16;

struct LineColours {
    uint8_t nearRgb[3], farRgb[3];
};

// The painted lines, the ring of tyre marks and each wheel's skid; each begin clears what it says.
struct DecalState {
    TrackDecals decals{};
};
DecalState sDecals;

bool Wet() {
    return GetWeatherWet() || GetWeatherSnow();
}

// Clamped to the rows of the per-car arrays, since UpdateSkidSounds indexes them up to this count.
int32_t RaceCars() {
    const int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kMarkCars ? kMarkCars : n;
}

int32_t AbsOf(int32_t v) {
    return v < 0 ? WrapNeg(v) : v;
}

// The dot product two unit vectors have when they lie 56 angle units apart.
int32_t BendCosine() {
    return CosOf(kBendAngle);
}

// The colours before the weather is applied. Circuit 9 has 255 for both, so in the dry its lines
// look the same at any distance.
LineColours LineColoursOf(int32_t circuit) {
    auto grey = [](uint8_t n, uint8_t f) { return LineColours{{n, n, n}, {f, f, f}}; };
    switch (circuit) {
    case 0:
    case 5:
        return grey(170, 24);
    case 1:
        return grey(174, 41);
    case 2:
        return grey(174, 49);
    case 3:
        return grey(150, 16);
    case 4:
        return LineColours{{200, 200, 200}, {104, 104, 86}};
    case 6:
        return LineColours{{150, 150, 150}, {19, 17, 14}};
    case 7:
        return grey(150, 16);
    case 8:
        return LineColours{{162, 161, 96}, {49, 49, 49}};
    case 9:
        return grey(255, 255);
    default:
        return grey(150, 24);
    }
}

void SetColour(uint8_t* to, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    to[0] = r, to[1] = g, to[2] = b, to[3] = a;
}

// Fills the table MarkColour reads by surface code. Both the dry and the wet branch write all four
// rows, so nothing stays from an earlier circuit. The weather is read here once, while
// StoreSegment asks for it again at each store to choose the fade.
void SetMarkColours(int32_t circuit) {
    uint8_t(*c)[4] = sDecals.decals.aMarkColour;
    if (!Wet()) {
        SetColour(c[0], 0, 0, 0, 160);
        SetColour(c[1], 0, 0, 0, 160);
        SetColour(c[2], 30, 20, 5, 120);
        switch (circuit) {
        case 0:
        case 5:
            SetColour(c[3], 90, 66, 41, 220);
            break;
        case 1:
            SetColour(c[3], 120, 66, 41, 180);
            break;
        case 3:
            SetColour(c[3], 138, 115, 85, 180);
            break;
        case 4:
        case 8:
            SetColour(c[3], 112, 93, 68, 180);
            break;
        default:
            SetColour(c[3], 90, 66, 41, 180);
            break;
        }
        return;
    }
    // With no render state the darker grey is used, as for software drawing.
    const bool hardware = gpRender3DState && gpRender3DState->bHardware;
    const uint8_t pale = hardware ? 150 : 100;
    SetColour(c[0], pale, pale, pale, 20);
    SetColour(c[1], 100, 100, 100, 50);
    if (circuit == 6)
        SetColour(c[2], 15, 20, 8, 150);
    else
        SetColour(c[2], 9, 20, 12, 150);
    if (circuit == 1)
        SetColour(c[3], 59, 28, 17, 150);
    else
        SetColour(c[3], 39, 28, 17, 150);
}

void SetLineColours(int32_t circuit) {
    const LineColours l = LineColoursOf(circuit);
    // A storm wins over plain wet. Only the near colour is darkened, and the fraction is cut off:
    // 170 becomes 118 in a storm and 135 in the wet.
    const int32_t scale = GetWeatherStorm() ? 0xB333 : Wet() ? 0xCCCC : FIXED_ONE;
    for (int32_t k = 0; k < 3; k++) {
        sDecals.decals.abyNear[k] = static_cast<uint8_t>(MulFixed(l.nearRgb[k] << 16, scale) >> 16);
        sDecals.decals.abyFar[k] = l.farRgb[k];
        // Worked out after the weather scale and kept signed, as the far colour may be the darker
        // one: 170 to 24 gives -146.0.
        sDecals.decals.anNearToFar[k] = (sDecals.decals.abyFar[k] - sDecals.decals.abyNear[k]) * FIXED_ONE;
    }
    sDecals.decals.abyNear[3] = sDecals.decals.abyFar[3] = 255;
}

// The grid slots give only x and z, so each end starts at height 0 and takes its y from the
// surface there. The start line follows the 16 slots and takes the first bound line's points as
// they are, heights included.
void PlaceLines() {
    for (int32_t i = 0; i < kGridLines; i++) {
        const GridSlot& g = gGridSlots.slots[i];
        PaintedLine& l = sDecals.decals.aLine[i];
        int32_t normal[3];
        uint16_t code = 0, cache = 0;
        VecSet(l.vStart, g.x, 0, g.z);
        l.vStart[1] = SurfaceHeightAt(l.vStart, normal, &code, &cache);
        VecSet(l.vEnd, g.x2, 0, g.z2);
        l.vEnd[1] = SurfaceHeightAt(l.vEnd, normal, &code, &cache);
    }
    PaintedLine& start = sDecals.decals.aLine[kGridLines];
    VecCopy(start.vStart, gBoundLines.aiLine[0].vLeftPoint);
    VecCopy(start.vEnd, gBoundLines.aiLine[0].vRightPoint);
    // Hidden until UpdatePaintedLines has judged them against a camera.
    for (PaintedLine& l : sDecals.decals.aLine) l.bVisible = 0, l.nBlend = FIXED_ONE;
}

// A code outside 0 to 3 takes row 0, so the pointer returned has four bytes behind it in any case.
const uint8_t* MarkColour(int32_t surface) {
    return sDecals.decals.aMarkColour[surface >= 0 && surface < 4 ? surface : 0];
}

// Commits the open segment to the ring. Only wet marks on road or kerb fade; the others stay until
// the ring comes round to their slot or is emptied.
void StoreSegment(const WheelMark& m, int32_t car) {
    const int32_t fades = Wet() && (m.nSurface == SURFACE_ROAD || m.nSurface == SURFACE_KERB);
    AddTyreMark(m.Quad, 0, MarkColour(m.nSurface), gEffectViews.carViewMask[car], fades);
}

// Lays one edge of the quad across the path, half a width to each side of the centre. Corners 0
// and 3 are the start edge and 1 and 2 the end edge, so 0 to 3 runs round the quad, as AppendMarks
// expects. The cell comes from corner 0, so it changes only with the start edge.
void PlaceCorners(WheelMark& m, bool start) {
    int32_t* first = start ? m.Quad.aCorner[0] : m.Quad.aCorner[1];
    int32_t* second = start ? m.Quad.aCorner[3] : m.Quad.aCorner[2];
    const int32_t* centre = start ? m.vStart : m.vEnd;
    VecSub(first, centre, m.vSide);
    VecAdd(second, centre, m.vSide);
    if (start) m.Quad.nCell = static_cast<int16_t>(CellIndexAt(m.Quad.aCorner[0]));
}

// The cross product lies across both the travel and the up axis, and at 0.1 long it makes a mark
// 0.2 wide. A zero direction gives a zero side.
void SideOf(int32_t* side, const int32_t* direction, const int32_t* up) {
    VecCross(side, direction, up);
    VecScale(side, side, kMarkHalfWidth);
}

// A new segment from the end edge of the last one.
void ContinueFromEnd(WheelMark& m, const int32_t* direction, const int32_t* up, int32_t surface) {
    // The old end edge is copied, not worked out again, so the two quads meet without a gap at a
    // bend. The new segment has no length until its end is moved.
    VecCopy(m.vStart, m.vEnd);
    std::memcpy(m.Quad.aCorner[0], m.Quad.aCorner[1], sizeof m.Quad.aCorner[0]);
    std::memcpy(m.Quad.aCorner[3], m.Quad.aCorner[2], sizeof m.Quad.aCorner[3]);
    m.Quad.nCell = static_cast<int16_t>(CellIndexAt(m.Quad.aCorner[0]));
    VecCopy(m.vDirection, direction);
    VecCopy(m.vUpAxis, up);
    m.nSurface = static_cast<int16_t>(surface);
}

bool IsZero(const int32_t* v) {
    return v[0] == 0 && v[1] == 0 && v[2] == 0;
}

// Judges one wheel for this step and takes its segment through start, growth, split and stop. The
// last verdict is kept in bWasMarking: a mark starts when only bMarking is set and ends when only
// bWasMarking is. It should therefore run once a step for each wheel, or the pair no longer
// describes neighbouring steps. Each path sets the strength before the action, as the sound reads
// both.
void MarkWheel(const CarDrivetrain& d, const CarBody& b, int32_t car, int32_t w) {
    WheelMark& m = sDecals.decals.aWheel[car][w];
    int32_t& strength = sDecals.decals.anSkidStrength[car][w];
    int16_t& action = sDecals.decals.anSkidAction[car][w];
    m.bWasMarking = m.bMarking;
    int32_t marking = 0;
    if (!b.abAirborne[w]) {
        // Summed in 64 bits, as two large slips could overflow 32.
        const int64_t slip = int64_t{AbsOf(d.anLongSlip[w])} + AbsOf(d.anLatSlip[w]);
        if (slip >= kMarkSlip) {
            marking = 1;
            // The strength climbs from 0 at a slip of 0.3 to full at about 0.47; a slip of 0.4
            // gives 0.1 * 6 = 0.6.
            const int64_t s = (slip - kMarkSlip) * 6;
            strength = s > FIXED_ONE ? FIXED_ONE : static_cast<int32_t>(s);
        }
    }
    m.bMarking = marking;
    SetWheelMarkFlags(car, w, m.bMarking, m.bWasMarking);
    const int32_t surface = d.abySurface[w];
    int32_t at[3];
    VecCopy(at, b.avCorner[w]);
    at[1] = WrapAdd(at[1], kMarkLift);
    if (!marking) {
        // Stored as it stood at the last marking step; the present position isn't added.
        if (m.bWasMarking) StoreSegment(m, car);
        strength = kStopStrength;
        action = SKID_STOP;
        return;
    }
    // On the first step both edges lie at one place, so the segment is opened but not drawn. The
    // wheel has no earlier point to measure from, so the direction comes from the car's velocity.
    if (!m.bWasMarking) {
        VecCopy(m.vStart, at);
        VecCopy(m.vEnd, at);
        NormaliseFixed(m.vDirection, b.vVelocity);
        VecCopy(m.vUpAxis, b.vUp);
        SideOf(m.vSide, m.vDirection, m.vUpAxis);
        PlaceCorners(m, true);
        PlaceCorners(m, false);
        m.nSurface = static_cast<int16_t>(surface);
        action = SKID_START;
        return;
    }
    const int32_t bend = BendCosine();
    // A segment has one up axis and one colour, so a change of slope or surface closes it at the
    // last end point, before this step's position is added. The rest of the step then grows the
    // new piece.
    if (VecDot(b.vUp, m.vUpAxis) < bend || surface != m.nSurface) {
        StoreSegment(m, car);
        ContinueFromEnd(m, m.vDirection, b.vUp, surface);
    }
    VecCopy(m.vEnd, at);
    int32_t run[3], direction[3];
    VecSub(run, m.vEnd, m.vStart);
    const int32_t length = NormaliseFixed(direction, run);
    // A wheel spinning on the spot keeps the segment's direction and width.
    if (!IsZero(direction)) SideOf(m.vSide, direction, m.vUpAxis);
    PlaceCorners(m, false);
    // Compares the line from start to end with the direction the segment began with, not with the
    // last step, so a slow curve adds up until it splits the mark.
    const bool turned = !IsZero(direction) && !IsZero(m.vDirection) && VecDot(direction, m.vDirection) < bend;
    // A segment begun at rest has no direction and takes the first real one, so that later bends
    // have something to be measured against.
    if (IsZero(m.vDirection) && !IsZero(direction)) VecCopy(m.vDirection, direction);
    if (turned || length > kMarkLength) {
        StoreSegment(m, car);
        ContinueFromEnd(m, direction, m.vUpAxis, m.nSurface);
    } else {
        // The open segment goes to the frame list, where it can be drawn longer each time without
        // using up a ring slot. A segment stored above is in the ring already and needs no second
        // copy.
        AddTyreMark(m.Quad, 1, MarkColour(m.nSurface), gEffectViews.carViewMask[car], 0);
    }
    action = kSkidContinue;
}

// The wheel marks no more, here and in the car's rows; its open segment is left as it was.
void StopMarking(WheelMark& m, int32_t car, int32_t w) {
    // With both flags down, the next MarkWheel opens a new segment or does nothing, and doesn't
    // store this one again.
    m.bMarking = m.bWasMarking = 0;
    SetWheelMarkFlags(car, w, 0, 0);
}

// No mark in the ring, the next one written at its start; the fades are set again as slots are
// written.
void EmptyRing() {
    // The count and the write index must go back together: the draw takes the first nRingCount
    // slots, and those are the written ones only if writing starts again at 0.
    EmptyTyreMarks();
    sDecals.decals.nWriteIndex = 0;
}

void ClearWheelState() {
    for (auto& car : sDecals.decals.aWheel)
        for (WheelMark& m : car) m = WheelMark{};
}

} // namespace

// Leaves anSkidStrength alone, since it is read only beside an action, which MarkWheel sets after
// it. The marks already laid belong to the batch code and aren't emptied here.
void InitTrackDecals() {
    std::memset(sDecals.decals.abFade, 0, sizeof sDecals.decals.abFade);
    std::memset(sDecals.decals.anLife, 0, sizeof sDecals.decals.anLife);
    sDecals.decals.nWriteIndex = 0;
    ClearWheelState();
    ResetSkidActions();
    const int32_t circuit = gpGameInfo ? gpGameInfo->nTrack : 0;
    SetLineColours(circuit);
    SetMarkColours(circuit);
    PlaceLines();
}

void UpdateCarTyreMarks(const CarDrivetrain& d, const CarBody& b) {
    const int32_t car = b.nCarIndex;
    if (car < 0 || car >= kMarkCars) return;
    for (int32_t w = 0; w < kMarkWheels; w++) MarkWheel(d, b, car, w);
}

// Ends a mark without asking the slip. The segment is stored whatever the flags said, so a caller
// that wants only open marks stored asks IsWheelMarking first.
void CloseWheelMark(const CarBody& b, const CarDrivetrain&, int32_t w) {
    const int32_t car = b.nCarIndex;
    if (car < 0 || car >= kMarkCars || w < 0 || w >= kMarkWheels) return;
    WheelMark& m = sDecals.decals.aWheel[car][w];
    StopMarking(m, car, w);
    StoreSegment(m, car);
}

// Copies the quad into the frame list or the next ring slot. The fade flag and life sit in arrays
// parallel to the ring and are rewritten at each store, so a reused slot keeps nothing of the mark
// it replaces. When the frame list is full the mark is dropped.
void AddTyreMark(const TyreMark& quad, int32_t toFrameList, const uint8_t* colour, uint8_t viewMask,
                 int32_t fades) {
    TyreMark* to;
    if (toFrameList) {
        to = TakeTyreMarkSlot(1, 0);
    } else {
        // After the last slot the index rests one past the end and wraps here at the next store,
        // which then replaces the oldest mark.
        if (sDecals.decals.nWriteIndex < 0 || sDecals.decals.nWriteIndex >= kTyreMarkRingSlots)
            sDecals.decals.nWriteIndex = 0;
        const int32_t i = sDecals.decals.nWriteIndex;
        to = TakeTyreMarkSlot(0, i);
        sDecals.decals.abFade[i] = fades ? 1 : 0;
        sDecals.decals.anLife[i] = fades ? kFadeLife : 0;
        sDecals.decals.nWriteIndex = i + 1;
    }
    if (!to) return;
    std::memcpy(to->aCorner, quad.aCorner, sizeof to->aCorner);
    std::memcpy(to->abyColour, colour, sizeof to->abyColour);
    to->nCell = quad.nCell;
    to->byViewMask = viewMask;
}

// A mark first uses up its life of 50 calls and then loses one step of alpha a call, so a wet mark
// of alpha 20 is gone after 50 + 20 = 70. The pace depends on how often this is called.
void FadeTyreMarks() {
    const TyreMarkLists& t = gTyreMarks;
    const int32_t n = t.nRingCount < kTyreMarkRingSlots ? t.nRingCount : kTyreMarkRingSlots;
    for (int32_t i = 0; i < n; i++) {
        if (!sDecals.decals.abFade[i]) continue;
        if (sDecals.decals.anLife[i] > 0)
            sDecals.decals.anLife[i]--;
        else
            FadeRingTyreMark(i);
    }
}

// Open segments are dropped, not stored, since the ring is emptied straight after.
void ResetTyreMarks() {
    for (int32_t car = 0; car < kMarkCars; car++)
        for (int32_t w = 0; w < kMarkWheels; w++) StopMarking(sDecals.decals.aWheel[car][w], car, w);
    EmptyRing();
    ResetSkidActions();
}

void ResetSkidActions() {
    for (auto& car : sDecals.decals.anSkidAction)
        for (int16_t& a : car) a = -1;
}

// Only wheels judged since the last reset carry an action, so a car that took no step sends
// nothing to the sound.
void UpdateSkidSounds() {
    const int32_t cars = RaceCars();
    for (int32_t car = 0; car < cars; car++)
        for (int32_t w = 0; w < kMarkWheels; w++) {
            const int32_t action = sDecals.decals.anSkidAction[car][w];
            if (action == -1) continue;
            UpdateSkidSound(gCarBody[car].avCorner[w], action, gCarDrivetrain[car].abySurface[w],
                            sDecals.decals.anSkidStrength[car][w], car, w);
        }
}

void UpdatePaintedLines(const int32_t* camera) {
    for (PaintedLine& l : sDecals.decals.aLine) {
        int32_t d1[3], d2[3];
        VecSub(d1, l.vStart, camera);
        VecSub(d2, l.vEnd, camera);
        bool far = false;
        // This box test comes before the squaring: with each part within 90.0 the two squares add
        // up to 16200.0 at most, which fits 16.16.
        for (int32_t k = 0; k < 3; k++) far = far || AbsOf(d1[k]) > kFar || AbsOf(d2[k]) > kFar;
        if (far) {
            l.bVisible = 1;
            l.nBlend = -FIXED_ONE;
            continue;
        }
        auto ground = [](const int32_t* d) {
            return FixedSqrt(static_cast<uint32_t>(MulFixed(d[0], d[0])) +
                             static_cast<uint32_t>(MulFixed(d[2], d[2])));
        };
        const int32_t r1 = ground(d1), r2 = ground(d2);
        // Inside the box both ends must lie between 10.0 and 90.0 along the ground. The blend
        // follows the start point alone: the near colour up to 60.0, then at 75.0 a far share of
        // 15 * 2162 = 32430, about 0.49.
        if (r1 > kNear && r1 < kFar && r2 > kNear && r2 < kFar) {
            l.bVisible = 1;
            if (r1 <= kBlendFrom) {
                l.nBlend = FIXED_ONE;
            } else {
                const int32_t b = MulFixed(r1 - kBlendFrom, kBlendRate);
                l.nBlend = b < FIXED_ONE ? b : FIXED_ONE;
            }
        } else {
            l.bVisible = 0;
        }
    }
}

void UpdatePaintedLines(SceneNode* camera) {
    // Without a camera the lines keep the visibility and blend of the last call.
    if (!camera) return;
    const int32_t at[3] = {FloatToFixed(camera->WorldMatrix[12]), FloatToFixed(camera->WorldMatrix[13]),
                           FloatToFixed(camera->WorldMatrix[14])};
    UpdatePaintedLines(at);
}

void QueuePaintedLines() {
    for (const PaintedLine& l : sDecals.decals.aLine) {
        if (!l.bVisible) continue;
        uint8_t colour[4];
        // The two end values are markers, not shares: put through the blend below, 1.0 would give
        // the far colour and -1.0 would move away from it.
        if (l.nBlend == -FIXED_ONE) {
            std::memcpy(colour, sDecals.decals.abyFar, sizeof colour);
        } else if (l.nBlend == FIXED_ONE) {
            std::memcpy(colour, sDecals.decals.abyNear, sizeof colour);
        } else {
            // Near plus the share of the way to far: 170 to 24 at a share of 32430 gives 97.75,
            // cut to 97.
            for (int32_t k = 0; k < 3; k++)
                colour[k] = static_cast<uint8_t>((sDecals.decals.abyNear[k] * FIXED_ONE +
                                                  MulFixed(sDecals.decals.anNearToFar[k], l.nBlend)) >>
                                                 16);
            colour[3] = 255;
        }
        QueueEffectLine(l.vStart, l.vEnd, colour);
    }
}

// Whichever frame step comes first plays the waiting actions, and its clear leaves -1 for the
// other, so no action is sent twice.
void StartTyreMarkFrame() {
    UpdateSkidSounds();
    ResetSkidActions();
}

void EndTyreMarkFrame() {
    UpdateSkidSounds();
    ResetSkidActions();
}

int32_t IsWheelMarking(int32_t car, int32_t wheel) {
    if (car < 0 || car >= kMarkCars || wheel < 0 || wheel >= kMarkWheels) return 0;
    return sDecals.decals.aWheel[car][wheel].bMarking;
}

void CloseWheelMark(int32_t car, int32_t wheel) {
    if (car < 0 || car >= kMarkCars) return;
    CloseWheelMark(gCarBody[car], gCarDrivetrain[car], wheel);
}

void TyreMarkStep(int32_t car) {
    if (car < 0 || car >= kMarkCars) return;
    UpdateCarTyreMarks(gCarDrivetrain[car], gCarBody[car]);
}

void QueuePaintedGrid(SceneNode* camera) {
    UpdatePaintedLines(camera);
}

const TrackDecals& GetTrackDecals() {
    return sDecals.decals;
}
