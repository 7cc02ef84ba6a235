// Track decals: the marks skidding wheels leave on the track (black, or pale and fading in the wet)
// and the painted lines of the starting grid and the start line. A wheel slipping past a threshold
// opens a segment under it that grows with the wheel and is stored in a ring of 100 when it gets too
// long, bends or changes surface; open segments are drawn from the frame's list. The same per-wheel
// decision drives the skid sounds.
#pragma once
#include <cstdint>

#include "game/presentation/effects/viewbatches.h"

struct CarBody;
struct CarDrivetrain;
struct SceneNode;

constexpr int32_t kMarkCars = 16;
constexpr int32_t kMarkWheels = 4;
constexpr int32_t kPaintedLines = 17; // 16 grid slots and the start line
constexpr int32_t kMarkSlip = 0x4CCD; // 0.3
constexpr int32_t kSkidContinue = 8;

struct WheelMark {
    int32_t bMarking, bWasMarking;
    TyreMark Quad; // the open segment
    int32_t vStart[3], vEnd[3];
    int32_t vDirection[3]; // unit, as the segment began
    int32_t vUpAxis[3];    // the car's, as the segment began
    int32_t vSide[3];
    int16_t nSurface;
};

struct PaintedLine {
    int32_t vStart[3], vEnd[3];
    int32_t bVisible;
    int32_t nBlend; // -1.0 far colour, 1.0 near colour, else the share of the far colour
};

struct TrackDecals {
    int32_t nWriteIndex; // of the ring in gTyreMarks, 0-99
    uint8_t abFade[kTyreMarkRingSlots];
    int16_t anLife[kTyreMarkRingSlots];
    WheelMark aWheel[kMarkCars][kMarkWheels];
    int32_t anSkidStrength[kMarkCars][kMarkWheels];
    int16_t anSkidAction[kMarkCars][kMarkWheels]; // -1 none, SKID_START, 8 continue, SKID_STOP
    uint8_t aMarkColour[4][4];                    // by surface code: red, green, blue, alpha
    PaintedLine aLine[kPaintedLines];
    uint8_t abyNear[4], abyFar[4];
    int32_t anNearToFar[3]; // far - near, 16.16
};

void InitTrackDecals();
void UpdateCarTyreMarks(const CarDrivetrain& drivetrain, const CarBody& body);
void CloseWheelMark(const CarBody& body, const CarDrivetrain& drivetrain, int32_t wheel);
void AddTyreMark(const TyreMark& quad, int32_t toFrameList, const uint8_t* colour, uint8_t viewMask,
                 int32_t fades);
void FadeTyreMarks();
void ResetTyreMarks();
void ResetSkidActions();
void UpdateSkidSounds();
void UpdatePaintedLines(SceneNode* camera);
void UpdatePaintedLines(const int32_t* cameraPosition);
void QueuePaintedLines();

// The per-view passes' steps, by car index. The frame's skid actions go to the sound at the wet
// frame's end step, else at the next frame's start, and are then cleared.
void StartTyreMarkFrame();
void EndTyreMarkFrame();
int32_t IsWheelMarking(int32_t car, int32_t wheel);
void CloseWheelMark(int32_t car, int32_t wheel);
void TyreMarkStep(int32_t car);
void QueuePaintedGrid(SceneNode* camera);

const TrackDecals& GetTrackDecals();
