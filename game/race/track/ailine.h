// The AI line: the circuit's closed list of cross-track sections (left edge, racing line, overtaking
// line, right edge, two target speeds), the circuit's wall list and one Hold Speed flag per section,
// all carried by one pack item; the race-wide values prepared from them once per race; and the small
// section-geometry operations of race progress and the computer drivers. Binding checks the item
// against its size and copies it into this module's tables (pack items need not be aligned), so a
// fresh bind is needed for every race. Coordinates are 16.16, x and z across the ground, y up.
#pragma once
#include <cstddef>
#include <cstdint>

enum BarrierKind : int8_t {
    BARRIER_SOFT = 0,     // pushes and bounces the car
    BARRIER_HARD = 1,     // as soft, with more damage, scrapes and sparks
    BARRIER_BOUNDARY = 2, // a car that gets through one is captured and pushed back
    BARRIER_GUIDE = 3,    // slides a recovering car along its face
};

enum BarrierLineType : int32_t {
    LINE_SLOPED = 1,     // z = m x + q
    LINE_CONSTANT_X = 2, // x = line term A
    LINE_CONSTANT_Z = 3, // z = line term A
};

// 88 bytes, the record of the AI-line item; 16.16 values. The chain link is only 4 bytes, too small
// for a pointer here: the rings are kept beside the records by the wall list's owner.
struct BarrierSegment {
    int32_t vStart[3];
    int32_t vEnd[3];
    int32_t vNormal[3];
    int32_t nLineA;        // type 1: slope m; type 2: the constant x; type 3: the constant z
    int32_t nLineB;        // type 1: intercept q
    int32_t nPerpSlope;    // type 1: p = (x0 - x1) / (z1 - z0)
    int32_t anFootTerm[6]; // type 1: 1/(m-p), p/(m-p), q/(m-p), m/(m-p), m p/(m-p), z0 - m q/(m-p) - m x0
    int32_t nReserved;
    int32_t nChainLink; // stored value ignored
    int32_t nLineType;
    uint8_t bySide; // which side of the line is free
    int8_t nKind;
    uint8_t abyReserved[2];
};
static_assert(sizeof(BarrierSegment) == 88);
static_assert(__builtin_offsetof(BarrierSegment, vEnd) == 12);
static_assert(__builtin_offsetof(BarrierSegment, vNormal) == 24);
static_assert(__builtin_offsetof(BarrierSegment, nLineA) == 36);
static_assert(__builtin_offsetof(BarrierSegment, nLineB) == 40);
static_assert(__builtin_offsetof(BarrierSegment, nPerpSlope) == 44);
static_assert(__builtin_offsetof(BarrierSegment, anFootTerm) == 48);
static_assert(__builtin_offsetof(BarrierSegment, nReserved) == 72);
static_assert(__builtin_offsetof(BarrierSegment, nChainLink) == 76);
static_assert(__builtin_offsetof(BarrierSegment, nLineType) == 80);
static_assert(__builtin_offsetof(BarrierSegment, bySide) == 84);
static_assert(__builtin_offsetof(BarrierSegment, nKind) == 85);

// Fills the derived fields from the end points and the kind; answers the same pointer. Every 16.16
// division saturates, so a wall steeper than 16.16 can hold stays defined (its terms are clipped).
BarrierSegment* SetUpBarrierSegment(BarrierSegment* segment);

constexpr int32_t kMaxSections = 256;
constexpr int32_t kMinSections = 33; // the start lanes need sections 0-24 and n-8..n-1 distinct
constexpr int32_t kMaxBarriers = 4096;
constexpr int32_t kStartLanes = 33;
constexpr int32_t kPushLineParts = 6;
constexpr int32_t kNearSections = 23; // sections closer than this around the line are never "far"

// 64 bytes on disk, little-endian.
struct AiLinePoint {
    int32_t vLeftPoint[3];
    int32_t vBestPoint[3];
    int32_t vOverPoint[3];
    int32_t vRightPoint[3];
    uint8_t byStartBest; // lateral position 0-255 from the right point
    uint8_t byReserved1;
    uint16_t nAcrossX;  // halved unit vector right to left; read through AcrossValue
    int32_t nBestSpeed; // whole speed units
    int32_t nOverSpeed;
    uint8_t byStartOver;
    uint8_t byReserved2;
    uint16_t nAcrossZ;
};
static_assert(sizeof(AiLinePoint) == 64);
static_assert(__builtin_offsetof(AiLinePoint, vBestPoint) == 12);
static_assert(__builtin_offsetof(AiLinePoint, vOverPoint) == 24);
static_assert(__builtin_offsetof(AiLinePoint, vRightPoint) == 36);
static_assert(__builtin_offsetof(AiLinePoint, byStartBest) == 48);
static_assert(__builtin_offsetof(AiLinePoint, nAcrossX) == 50);
static_assert(__builtin_offsetof(AiLinePoint, nBestSpeed) == 52);
static_assert(__builtin_offsetof(AiLinePoint, nOverSpeed) == 56);
static_assert(__builtin_offsetof(AiLinePoint, byStartOver) == 60);
static_assert(__builtin_offsetof(AiLinePoint, nAcrossZ) == 62);

// The pit line: a short list of AI-line sections leading from the pit entry line (point 0's
// left-right line) back onto the circuit.
constexpr int32_t kMinPitPoints = 4; // race progress reads points count - 4 and count - 2
constexpr int32_t kMaxPitPoints = 256;

// Checks a PitLine item (int32 count of which the low 16 bits count, then the points) and binds it.
// Answers null, or the fault and binds nothing.
const char* ReadPitLine(const void* item, size_t size);
// As ReadPitLine; a bad item is fatal. Answers 1.
int32_t BindPitLine(const void* item, size_t size);

constexpr size_t kAiLinePointSize = 64;
constexpr size_t kBarrierSegmentSize = 88;

// The bound line, pit line and wall list: filled by the loads of the AI line and of the pit line
// and kept until the next; the line editor changes them in place.
struct BoundLines {
    AiLinePoint aiLine[kMaxSections]{};
    int32_t aiLineCount = 0;
    AiLinePoint pitLine[kMaxPitPoints]{};
    int32_t pitLineCount = 0;
    BarrierSegment barriers[kMaxBarriers]{};
    int32_t barrierCount = 0;
    uint8_t holdSpeed[kMaxSections]{};
};
extern const BoundLines& gBoundLines;

// Worked out from the bound lines by each race's preparation.
struct PreparedLine {
    int32_t pointDistance[kMaxSections]{}; // entry 0 is the whole lap
    int32_t lapLength = 0;
    int32_t halfLapLength = 0;
    uint8_t nearestFarPoint[kMaxSections]{};
    uint8_t pushLineStart[kPushLineParts]{};
    int32_t startBestLane[kStartLanes][3]{}; // sections 0-24, then n-8..n-1 at s - n + 33
    int32_t startOverLane[kStartLanes][3]{};
    int32_t pitCaptureRadius2 = 0; // whole units squared
    int32_t steerGains[4]{};
};
extern const PreparedLine& gPreparedLine;

struct ByteReader;
// Reads one 64-byte point; false, p untouched, when it does not fit.
bool ReadAiLinePoint(ByteReader& r, AiLinePoint& p);

// Checks an AiLineData item of size bytes and binds it: the sections, the walls (each set up, the
// boundary and guide runs linked into rings, the list handed to the visibility grid) and the Hold
// Speed bytes. Answers null, or the fault and binds nothing.
const char* ReadAiLineData(const void* item, size_t size);
// As ReadAiLineData; a bad item is fatal. Answers 1.
int32_t BindAiLineData(const void* item, size_t size);
void PrepareAiLine();

// The bound lines as the line editor and the finale change them in place, and their counts.
struct EditedLines {
    AiLinePoint* aiLine;  // kMaxSections
    uint8_t* holdSpeed;   // kMaxSections
    AiLinePoint* pitLine; // kMaxPitPoints
};
EditedLines LinesToEdit();
void SetAiLineCount(int32_t count);
void SetPitLineCount(int32_t count);
// The walls are dropped from the list (the visibility grid keeps what it filed).
void ForgetBarriers();

// The next segment of a boundary or guide ring; null for other kinds and segments outside the list.
const BarrierSegment* NextInChain(const BarrierSegment* segment);

// A stored cross-track component: raw 0x8000 is +32768, anything above it negative.
int32_t AcrossValue(uint16_t raw);

// Ground plane. perpendicular 0: whether (p - c).(p - b) >= 0; 1: whether perp(p - c).(p - b) >= 0
// with perp(x, z) = (-z, x).
int32_t SideOfLine(const int32_t* p, const int32_t* b, const int32_t* c, int32_t perpendicular);
// Whether b lies near a around the closed line.
int32_t InSectionRange(int32_t a, int32_t b, int32_t count);
// Right point + t (0-255) steps of (left - right) / 256, floored.
void PointOnSection(int32_t section, int32_t t, int32_t* out);
int32_t NextSection(int32_t i);
int32_t PreviousSection(int32_t i);
// 2 when position is past the section's line in the direction of travel, else 1; line 2 is the pit
// line, any other the AI line. Takes the car's position until the car records exist.
int32_t SideOfSection(const int32_t* position, int32_t index, int32_t line);
