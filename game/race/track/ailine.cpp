/*
 * Loads a track's AI line, pit line and barrier segments, works out the tables a race needs from
 * them and answers geometric questions about the sections. ReadAiLineData and ReadPitLine check an
 * item before they write, so a refused one leaves the earlier lines in place; the Bind calls pass
 * a fault on to RefusePackItem. PrepareAiLine should run once per load, after both lines and
 * LoadAiBin, because it changes speeds and heights in the bound line itself and may replace the
 * grip. Other code reads the results through the const gBoundLines and gPreparedLine.
 */
#include "game/race/track/ailine.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/visgrid.h"
#include "game/race/track/aibin.h"
#include "game/race/track/surface.h"
#include "game/race/track/testing.h"
#include "platform/bytes.h"

namespace {

// The bound lines with what only their loads keep: the rings of boundary and guide segments beside
// the records (the next member's index, or -1) and the wall list the visibility grid files; and
// what each race's preparation works out from them.
struct AiLineState {
    BoundLines bound;
    int16_t chainNext[kMaxBarriers]{};
    BarrierSegment* barrierList[kMaxBarriers]{};
    char fault[160]{};
    PreparedLine prepared;
};
AiLineState sLines;

constexpr int32_t kFarStart = 25000000;
constexpr int32_t kMirrorSpeedUp = 3276; // about 5 %
constexpr int32_t kPushLinePart = 11141; // n x 0.17
constexpr int32_t kMirrorGrip = 8847;    // 0.135
constexpr int32_t kCheatGrip = 13107;    // 0.2
constexpr int kCheatNoGrip = 4, kCheatFastDrivers = 19;

// Unlike a shift, this puts -0.5 and 0.5 in the same unit, 0.
int32_t WholePart(int32_t v) {
    return v / FIXED_ONE; // toward zero
}

bool Point3(ByteReader& r, int32_t* v) {
    return r.I32(v[0]) && r.I32(v[1]) && r.I32(v[2]);
}

// The 3D length of a - b through the square-root table; the squares wrap beyond 256 units.
int32_t Distance(const int32_t* a, const int32_t* b) {
    const int32_t d[3] = {WrapSub(a[0], b[0]), WrapSub(a[1], b[1]), WrapSub(a[2], b[2])};
    int32_t unit[3];
    return NormaliseFixed(unit, d);
}

int32_t Cheat(int flag) {
    return gpGameInfo && gpGameInfo->abCheat[flag];
}
int32_t Mirrored() {
    return gpGameInfo && gpGameInfo->nChampKind == 1;
}

// Stores half of the unit vector from right to left: 1.0 is 65536 and does not fit 16 bits, its
// half 0x8000 does. A component of -0.5 is halved to -16384 and stored as 49152, which AcrossValue
// turns back into -16384.
void SetAcross(AiLinePoint& p) {
    const int32_t d[3] = {WrapSub(p.vLeftPoint[0], p.vRightPoint[0]),
                          WrapSub(p.vLeftPoint[1], p.vRightPoint[1]),
                          WrapSub(p.vLeftPoint[2], p.vRightPoint[2])};
    int32_t u[3];
    NormaliseFixed(u, d);
    p.nAcrossX = static_cast<uint16_t>(u[0] / 2);
    p.nAcrossZ = static_cast<uint16_t>(u[2] / 2);
}

void SetStartLanes(int32_t section, int32_t entry) {
    PointOnSection(section, sLines.bound.aiLine[section].byStartBest, sLines.prepared.startBestLane[entry]);
    PointOnSection(section, sLines.bound.aiLine[section].byStartOver, sLines.prepared.startOverLane[entry]);
}

void SetSurfaceHeights(AiLinePoint& p, uint16_t* cache) {
    int32_t normal[3];
    uint16_t code;
    for (int32_t* v : {p.vLeftPoint, p.vBestPoint, p.vOverPoint, p.vRightPoint})
        v[1] = SurfaceHeightAt(v, normal, &code, cache);
}

// A speed of 100.0 becomes about 105.0. PrepareAiLine stores the result over the old speed, so
// preparing the same loaded line twice would raise it twice.
int32_t SpeedUp(int32_t speed) {
    return WrapAdd(speed, static_cast<int32_t>((int64_t{speed} * kMirrorSpeedUp) >> 16));
}

// Each run of consecutive boundary or guide segments joined end to start becomes a ring; a run that
// breaks off, or ends the list, closes back to its first member.
void LinkRings() {
    // With segments 0, 1 and 2 joined and 3 starting elsewhere, 0 leads to 1, 1 to 2 and 2 back to
    // 0, while 3 opens a new ring. A segment on its own leads to itself. Joined means that all
    // three coordinates match exactly, and both kinds may share a ring.
    int32_t inChain = 0, chainStart = 0, previous = 0;
    int32_t lastEnd[3] = {};
    for (int32_t k = 0; k < sLines.bound.barrierCount; ++k) {
        const BarrierSegment& s = sLines.bound.barriers[k];
        sLines.chainNext[k] = -1;
        if (s.nKind == BARRIER_BOUNDARY || s.nKind == BARRIER_GUIDE) {
            if (!inChain) {
                chainStart = k, inChain = 1;
            } else if (std::memcmp(s.vStart, lastEnd, sizeof lastEnd) == 0) {
                sLines.chainNext[previous] = static_cast<int16_t>(k);
            } else {
                sLines.chainNext[previous] = static_cast<int16_t>(chainStart);
                chainStart = k;
            }
            std::memcpy(lastEnd, s.vEnd, sizeof lastEnd);
            if (k == sLines.bound.barrierCount - 1) sLines.chainNext[k] = static_cast<int16_t>(chainStart);
        } else if (inChain) {
            sLines.chainNext[previous] = static_cast<int16_t>(chainStart);
            inChain = 0;
        }
        previous = k;
    }
}

template <typename... A> const char* Fault(const char* format, A... args) {
    std::snprintf(sLines.fault, sizeof sLines.fault, format, args...);
    return sLines.fault;
}

} // namespace
constinit const BoundLines& gBoundLines = sLines.bound;
constinit const PreparedLine& gPreparedLine = sLines.prepared;

// Derives the segment's line in the x-z plane from its two ends. Ends in the same whole unit of z,
// or else of x, count as parallel to an axis: z values of 5.2 and 5.9 give a constant z of 5.2 if
// that end comes first. For those two types nLineB, nPerpSlope and anFootTerm keep what they held,
// so a reader has to look at nLineType first.
BarrierSegment* SetUpBarrierSegment(BarrierSegment* s) {
    const int32_t x0 = s->vStart[0], z0 = s->vStart[2], x1 = s->vEnd[0], z1 = s->vEnd[2];
    if (WholePart(z0) == WholePart(z1)) {
        s->nLineType = LINE_CONSTANT_Z;
        s->nLineA = z0;
        s->vNormal[0] = 0, s->vNormal[1] = 0, s->vNormal[2] = FIXED_ONE;
        s->bySide = x0 >= x1;
    } else if (WholePart(x0) == WholePart(x1)) {
        s->nLineType = LINE_CONSTANT_X;
        s->nLineA = x0;
        s->vNormal[0] = FIXED_ONE, s->vNormal[1] = 0, s->vNormal[2] = 0;
        s->bySide = z0 < z1;
    } else {
        s->nLineType = LINE_SLOPED;
        // The whole parts differ on both axes here, so neither divisor is zero. The line is z =
        // m*x + q, p is the slope across it, -1/m, and d comes to m + 1/m, about 2 or more in
        // size, so it can be divided by as well.
        const int32_t m = DivFixed(WrapSub(z1, z0), WrapSub(x1, x0));
        const int32_t q = WrapSub(z0, MulFixed(x0, m));
        const int32_t p = DivFixed(WrapSub(x0, x1), WrapSub(z1, z0));
        const int32_t d = WrapSub(m, p);
        s->nLineA = m;
        s->nLineB = q;
        s->nPerpSlope = p;
        // With t for anFootTerm, the foot of the perpendicular from (px, pz) is x = t0*pz - t1*px
        // - t2 and z = t3*pz - t4*px + t5. For a line from (0, 0) to (10, 10), m is 1, p is -1 and
        // d is 2, so the point (10, 0) gets 0.5*0 + 0.5*10 = 5 for both.
        s->anFootTerm[1] = DivFixed(p, d);
        s->anFootTerm[2] = DivFixed(q, d);
        s->anFootTerm[3] = DivFixed(m, d);
        s->anFootTerm[4] = MulFixed(m, s->anFootTerm[1]);
        s->anFootTerm[5] = WrapSub(WrapSub(z0, MulFixed(m, s->anFootTerm[2])), MulFixed(m, x0));
        s->anFootTerm[0] = DivFixed(FIXED_ONE, d);
        const int32_t n[3] = {FIXED_ONE, 0, p};
        NormaliseFixed(s->vNormal, n);
        s->bySide = x0 >= x1;
    }
    // A guide takes the opposite side to a segment of another kind with the same ends.
    if (s->nKind == BARRIER_GUIDE) s->bySide ^= 1;
    return s;
}

// Fills a local first, so a short item leaves p as it was.
bool ReadAiLinePoint(ByteReader& r, AiLinePoint& p) {
    if (!r.has(kAiLinePointSize)) return r.Skip(kAiLinePointSize);
    AiLinePoint q{};
    Point3(r, q.vLeftPoint), Point3(r, q.vBestPoint), Point3(r, q.vOverPoint), Point3(r, q.vRightPoint);
    r.U8(q.byStartBest), r.U8(q.byReserved1), r.U16(q.nAcrossX);
    r.I32(q.nBestSpeed), r.I32(q.nOverSpeed);
    r.U8(q.byStartOver), r.U8(q.byReserved2), r.U16(q.nAcrossZ);
    p = q;
    return true;
}

// The item holds the section count, the points, the barrier count, the barriers and one hold-speed
// byte per section. Counts, sizes and barrier kinds are checked before the first write to the
// bound lines.
const char* ReadAiLineData(const void* item, size_t size) {
    ByteReader r(item, size);
    int32_t n, m;
    if (!r.I32(n)) return "AI line data: no section count";
    if (n < kMinSections || n > kMaxSections)
        return Fault("AI line data: %d sections (%d to %d allowed)", n, kMinSections, kMaxSections);
    if (!r.Seek(4 + kAiLinePointSize * size_t(n)) || !r.I32(m))
        return Fault("AI line data: %d sections run past the item of %zu bytes", n, size);
    if (m < 0 || m > kMaxBarriers)
        return Fault("AI line data: %d barriers (0 to %d allowed)", m, kMaxBarriers);
    if (!r.has(kBarrierSegmentSize * size_t(m) + size_t(n)))
        return Fault("AI line data: %d barriers and %d Hold Speed bytes run past the item of %zu bytes", m, n,
                     size);
    for (int32_t k = 0; k < m; ++k) {
        // Looks ahead without moving the reader. The kind is byte 85 of a record, behind 21 words
        // of 4 bytes and the side byte.
        const int8_t kind = static_cast<int8_t>(r.here()[kBarrierSegmentSize * size_t(k) + 85]);
        if (kind < BARRIER_SOFT || kind > BARRIER_GUIDE)
            return Fault("AI line data: barrier %d has kind %d", k, kind);
    }

    r.Seek(4);
    for (int32_t i = 0; i < n; ++i) ReadAiLinePoint(r, sLines.bound.aiLine[i]);
    // A line shorter than the one before must not leave old sections past its end.
    std::memset(sLines.bound.aiLine + n, 0, sizeof(AiLinePoint) * size_t(kMaxSections - n));
    sLines.bound.aiLineCount = n;
    r.Skip(4);
    for (int32_t k = 0; k < m; ++k) {
        BarrierSegment& s = sLines.bound.barriers[k];
        s = BarrierSegment{};
        Point3(r, s.vStart), Point3(r, s.vEnd), Point3(r, s.vNormal);
        r.I32(s.nLineA), r.I32(s.nLineB), r.I32(s.nPerpSlope);
        for (int32_t& term : s.anFootTerm) r.I32(term);
        r.I32(s.nReserved), r.I32(s.nChainLink), r.I32(s.nLineType);
        r.U8(s.bySide), r.I8(s.nKind), r.Bytes(s.abyReserved, 2);
        // Needs the ends and the kind, so it comes after the whole record is read; the stored
        // normal, line type and side are replaced.
        SetUpBarrierSegment(&s);
        sLines.barrierList[k] = &s;
    }
    sLines.bound.barrierCount = m;
    LinkRings();
    std::memset(sLines.bound.holdSpeed, 0, sizeof sLines.bound.holdSpeed);
    r.Bytes(sLines.bound.holdSpeed, size_t(n));
    SetGridSegments(sLines.barrierList, m);
    return nullptr;
}

int32_t BindAiLineData(const void* item, size_t size) {
    if (const char* fault = ReadAiLineData(item, size)) RefusePackItem(fault);
    return 1;
}

// Hands out the writable arrays. The counts are set apart, through SetAiLineCount and
// SetPitLineCount, and the prepared tables do not follow an edit by themselves.
EditedLines LinesToEdit() {
    return {sLines.bound.aiLine, sLines.bound.holdSpeed, sLines.bound.pitLine};
}

void SetAiLineCount(int32_t count) {
    sLines.bound.aiLineCount = count;
}

void SetPitLineCount(int32_t count) {
    sLines.bound.pitLineCount = count;
}

// NextInChain tests against this count, so it answers null for each segment from then on; the
// records stay in memory.
void ForgetBarriers() {
    sLines.bound.barrierCount = 0;
}

void SetLapLength(int32_t length) {
    sLines.prepared.lapLength = length;
}

void SetNearestFarPoint(int32_t section, int32_t far) {
    if (section >= 0 && section < kMaxSections)
        sLines.prepared.nearestFarPoint[section] = static_cast<uint8_t>(far);
}

void SetStartLanePoints(int32_t entry, const int32_t* best, const int32_t* over) {
    if (entry < 0 || entry >= kStartLanes) return;
    std::memcpy(sLines.prepared.startBestLane[entry], best, sizeof sLines.prepared.startBestLane[entry]);
    std::memcpy(sLines.prepared.startOverLane[entry], over, sizeof sLines.prepared.startOverLane[entry]);
}

void SetPitCaptureRadius2(int32_t radius2) {
    sLines.prepared.pitCaptureRadius2 = radius2;
}

// Takes the gains as they will be used, without the division by 55 that PrepareAiLine applies.
void SetSteerGains(const int32_t* gains) {
    std::memcpy(sLines.prepared.steerGains, gains, sizeof sLines.prepared.steerGains);
}

// The links form rings, so a walk has to stop when it is back at its first segment. Segments that
// are neither boundary nor guide, and pointers outside the loaded records, give null.
const BarrierSegment* NextInChain(const BarrierSegment* segment) {
    if (segment < sLines.bound.barriers || segment >= sLines.bound.barriers + sLines.bound.barrierCount)
        return nullptr;
    const int16_t next = sLines.chainNext[segment - sLines.bound.barriers];
    return next < 0 ? nullptr : &sLines.bound.barriers[next];
}

// Handles sections 1 to n - 1 in one loop and section 0 after it, because its distance closes the
// lap. Section 0 keeps its loaded speeds and hold-speed byte; the loop clears that byte for the
// others.
void PrepareAiLine() {
    const int32_t n = sLines.bound.aiLineCount;
    if (n < kMinSections) return; // nothing bound
    std::memset(sLines.prepared.pointDistance, 0, sizeof sLines.prepared.pointDistance);
    std::memset(sLines.prepared.nearestFarPoint, 0, sizeof sLines.prepared.nearestFarPoint);
    sLines.prepared.lapLength = 0;

    const AiLinePoint& pit = sLines.bound.pitLine[0];
    const int32_t rR = Distance(pit.vRightPoint, pit.vBestPoint) / FIXED_ONE;
    const int32_t rL = Distance(pit.vLeftPoint, pit.vBestPoint) / FIXED_ONE;
    const int32_t r = rR > rL ? rR : rL;
    // The larger half-width squared plus 50 squared, in whole units: half-widths of 6 and 4 give
    // 36 + 2500 = 2536.
    sLines.prepared.pitCaptureRadius2 = r * r + 2500;

    const int32_t gains[4] = {FIXED_ONE, 20971, 42598, 17694}; // 1, 0.32, 0.65, 0.27
    for (int k = 0; k < 4; ++k) sLines.prepared.steerGains[k] = DivFixed(gains[k], 55 * FIXED_ONE);

    // The order sets the precedence: no grip beats the fast drivers' grip, which beats the
    // mirrored one. With none of them the weather's grip from the load stays.
    if (Mirrored()) SetAiGrip(kMirrorGrip);
    if (Cheat(kCheatNoGrip))
        SetAiGrip(0);
    else if (Cheat(kCheatFastDrivers))
        SetAiGrip(kCheatGrip);

    const int32_t faster = Mirrored() || Cheat(kCheatFastDrivers);
    uint16_t cache = 0;
    for (int32_t i = 1; i < n; ++i) {
        AiLinePoint& p = sLines.bound.aiLine[i];
        sLines.bound.holdSpeed[i] = 0;
        if (faster) {
            p.nBestSpeed = SpeedUp(p.nBestSpeed);
            p.nOverSpeed = SpeedUp(p.nOverSpeed);
        }
        SetAcross(p);
        // The last eight sections fill the end of the lane table: section n - 8 goes to entry
        // kStartLanes - 8 and section n - 1 to kStartLanes - 1. Entry 0 is filled after the loop.
        if (i <= 25)
            SetStartLanes(i, i);
        else if (i >= n - 8)
            SetStartLanes(i, i - n + kStartLanes);
        // Section i still has its stored heights here, section i - 1 already the surface's.
        sLines.prepared.lapLength =
            WrapAdd(sLines.prepared.lapLength, Distance(p.vBestPoint, sLines.bound.aiLine[i - 1].vBestPoint));
        sLines.prepared.pointDistance[i] = sLines.prepared.lapLength;
        SetSurfaceHeights(p, &cache);
    }
    // Section 0 holds the whole lap instead of 0: four sections 10 units apart give 10, 20 and 30
    // for sections 1 to 3 and 40 for section 0.
    sLines.prepared.pointDistance[0] =
        WrapAdd(sLines.prepared.lapLength,
                Distance(sLines.bound.aiLine[0].vBestPoint, sLines.bound.aiLine[n - 1].vBestPoint));
    sLines.prepared.lapLength = sLines.prepared.pointDistance[0];
    SetSurfaceHeights(sLines.bound.aiLine[0], &cache);
    sLines.prepared.halfLapLength = sLines.prepared.lapLength / 2;
    SetAcross(sLines.bound.aiLine[0]);
    SetStartLanes(0, 0);

    // With 100 sections the product is just under 17 and is cut to 16, so the parts start at 0,
    // 16, 32 and so on.
    const int32_t part = (n * kPushLinePart) >> 16;
    for (int32_t k = 0; k < kPushLineParts; ++k)
        sLines.prepared.pushLineStart[k] = static_cast<uint8_t>(k * part);

    // Finds for each section the closest one by x and z that is not near it along the line. A tie
    // goes to the lower index, and the answer stays 0 when nothing lies within 5000 units, the
    // root of kFarStart.
    for (int32_t i = 0; i < n; ++i) {
        int64_t best = kFarStart;
        int32_t answer = 0;
        for (int32_t j = 0; j < n; ++j) {
            if (InSectionRange(i, j, kNearSections)) continue;
            const int64_t dx =
                (int64_t{sLines.bound.aiLine[i].vBestPoint[0]} - sLines.bound.aiLine[j].vBestPoint[0]) >> 16;
            const int64_t dz =
                (int64_t{sLines.bound.aiLine[i].vBestPoint[2]} - sLines.bound.aiLine[j].vBestPoint[2]) >> 16;
            const int64_t d = dx * dx + dz * dz;
            if (d < best) best = d, answer = j;
        }
        sLines.prepared.nearestFarPoint[i] = static_cast<uint8_t>(answer);
    }
}

int32_t AcrossValue(uint16_t raw) {
    return raw <= 0x8000 ? int32_t{raw} : int32_t{raw} - 65536;
}

// Without perpendicular, the sign of (p - c) . (p - b) tells whether p is outside the circle that
// has b and c as a diameter. With it, p - c is first turned by 90 degrees, so the sign tells the
// side of the line through b and c. For b (0, 0) and c (10, 0) in x and z, the point (5, 3) gives
// 0 and (5, -3) gives 1.
int32_t SideOfLine(const int32_t* p, const int32_t* b, const int32_t* c, int32_t perpendicular) {
    int32_t ux = WrapSub(p[0], c[0]), uz = WrapSub(p[2], c[2]);
    const int32_t vx = WrapSub(p[0], b[0]), vz = WrapSub(p[2], b[2]);
    if (perpendicular) {
        const int32_t x = ux;
        ux = WrapSub(0, uz), uz = x;
    }
    return int64_t{MulFixed(ux, vx)} + MulFixed(uz, vz) >= 0;
}

// With 100 sections and a count of 5, section 98 has 94 to 99 and 0 to 2 in range, and section 2
// has 97 to 99 and 0 to 6.
int32_t InSectionRange(int32_t a, int32_t b, int32_t count) {
    // Each wrap test only adds near sections; the plain distance still holds for the rest.
    const int32_t n = sLines.bound.aiLineCount;
    if (a + count >= n && (b >= a || b < a + count - n)) return 1;
    if (a - count < 0 && (b < a || b >= a - count + n)) return 1;
    const int32_t d = b - a;
    return (d < 0 ? -d : d) < count;
}

// t runs in 256ths from the right point (0) to the left (256): with right at 0 and left at 10.0, t
// = 128 gives 5.0. The modulo keeps the index inside the array, not inside the loaded count.
void PointOnSection(int32_t section, int32_t t, int32_t* out) {
    const AiLinePoint& p = sLines.bound.aiLine[static_cast<uint32_t>(section) % kMaxSections];
    for (int k = 0; k < 3; ++k) {
        const int64_t d = (int64_t{p.vLeftPoint[k]} - p.vRightPoint[k]) >> 8; // floored
        out[k] = WrapAdd(p.vRightPoint[k], static_cast<int32_t>(d * t));
    }
}

// Expects i within the line: with 100 sections, 99 goes on to 0, and PreviousSection takes 0 back
// to 99.
int32_t NextSection(int32_t i) {
    return static_cast<uint16_t>(i + 1) == sLines.bound.aiLineCount ? 0 : i + 1;
}

int32_t PreviousSection(int32_t i) {
    return static_cast<int16_t>(i - 1) < 0 ? sLines.bound.aiLineCount - 1 : i - 1;
}

// The sign of a cross product in x and z tells the side of the line from the left to the right
// point. With left (0, 0) and right (10, 0), a position of (5, 3) gives 30 and so 2, and (5, -3)
// gives 1; a position on the line counts as 2. Normalising for the pit line changes the length of
// the offset, not the side it lies on.
int32_t SideOfSection(const int32_t* position, int32_t index, int32_t line) {
    const AiLinePoint& p = line == 2 ? sLines.bound.pitLine[static_cast<uint32_t>(index) % kMaxPitPoints]
                                     : sLines.bound.aiLine[static_cast<uint32_t>(index) % kMaxSections];
    const int32_t* L = p.vLeftPoint;
    const int32_t* R = p.vRightPoint;
    int32_t c[3] = {WrapSub(position[0], L[0]), 0, WrapSub(position[2], L[2])};
    if (line == 2) NormaliseFixed(c, c);
    const int64_t side = int64_t{MulFixed(WrapSub(R[0], L[0]), c[2])} - MulFixed(WrapSub(R[2], L[2]), c[0]);
    return side >= 0 ? 2 : 1;
}

const char* ReadPitLine(const void* item, size_t size) {
    // The count is a 32-bit word whose low half counts the points, which follow from offset 4: the
    // layout the line editor writes, not a 16-bit count with points from offset 2.
    ByteReader r(item, size);
    uint32_t stored;
    if (!r.U32(stored)) return "Pit line: no point count";
    // The high half is dropped: a stored 0x00050003 counts 3 points.
    const int32_t count = int32_t(stored & 0xFFFF);
    if (count < kMinPitPoints || count > kMaxPitPoints) {
        std::snprintf(sLines.fault, sizeof sLines.fault, "Pit line: %d points (%d to %d allowed)", count,
                      kMinPitPoints, kMaxPitPoints);
        return sLines.fault;
    }
    if (!r.has(kAiLinePointSize * size_t(count))) {
        std::snprintf(sLines.fault, sizeof sLines.fault, "Pit line: %d points run past the item of %zu bytes",
                      count, size);
        return sLines.fault;
    }
    for (int32_t i = 0; i < count; ++i) ReadAiLinePoint(r, sLines.bound.pitLine[i]);
    std::memset(sLines.bound.pitLine + count, 0, sizeof(AiLinePoint) * size_t(kMaxPitPoints - count));
    sLines.bound.pitLineCount = count;
    return nullptr;
}

int32_t BindPitLine(const void* item, size_t size) {
    if (const char* fault = ReadPitLine(item, size)) RefusePackItem(fault);
    return 1;
}
