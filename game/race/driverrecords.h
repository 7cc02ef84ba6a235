// The driver records: one row per car index that race control, the computer drivers and the
// presentation share (who drives the car, its place in the road order and on the lap, its times and
// the computer driver's working values), and the retirement of a car.
#pragma once
#include <cstdint>

constexpr int32_t kDriverRows = 16;

enum DriverControl : int32_t {
    COMPUTER = 0,
    HUMAN = 1,
};

struct DriverRecord {
    int32_t bTimedOut;
    int32_t bActive;
    int32_t Control; // DriverControl
    int32_t bBackOverLine;
    int32_t bWrongWay;
    int32_t bWorking; // cleared by race progress every tick
    int32_t bFollowing;
    int32_t bBrakeForCar;
    int32_t bOffLeft, bOffRight;
    int32_t Reversing;
    int32_t bOvertaking;
    int32_t bInPitLane;
    int32_t bPassAnglesSet;
    int32_t bDecisionTick;
    int32_t bTouchAhead, bTouchBehind;
    int32_t bBlocked;
    int32_t bWrongWayShown;
    int32_t nGridSide;
    int32_t bFinished;
    int32_t bRetired;
    int32_t bHardContact;
    int32_t nSavedSteering, nSavedPower, nSavedBrake, nSavedGearbox;
    int32_t bBestClearA, bOverClearA, bBestClearB, bOverClearB;
    int8_t nPlayerRow; // 0-7, -1 a computer car
    uint8_t Target;
    int8_t WallHits;
    uint8_t nGripHold;
    uint8_t nWarnings, nPenalty, nDecisionCount;
    uint8_t nLaunchDelay;
    uint8_t nTimingMsgTicks, nWrongWayTicks;
    uint8_t nBestLapMsgTicks;
    uint8_t nWarningMsgTicks;
    uint8_t nLapMsgTicks;
    int8_t nAiEntry;
    int8_t nShownPos;
    int8_t nCurrentPos;
    int8_t nTrackPos;
    uint8_t nPosSteadyTicks, nLampTicks, nFlashTick, nFlashOn, nFlashOff;
    int8_t NextCar; // the car ahead on the road, -1 none
    int8_t LastCar; // the car behind
    int8_t nPassingCar, nFollowedCar;
    uint8_t LineStat;
    uint8_t nPrevLineSide, nPitSide, nNextSplit;
    uint8_t NextAI;
    int8_t nCornerA, nCornerB;
    int16_t NextLine, PreviousLine;
    uint8_t PushLine;
    uint8_t nPitPoint;
    int16_t Lap;
    int16_t anBestLap[3]; // minutes, seconds, hundredths
    int16_t Time[3];      // the running lap
    int16_t anQualifyTime[3];
    int16_t nGridPosition;
    uint32_t nBestLapTime; // milliseconds, 0 none
    uint32_t nLapTime;
    uint32_t nLapStart;
    int32_t Speed; // forward speed x 100
    int32_t TargetSpeed, nOverSpeed;
    int32_t BRAKE_OVER;
    int32_t DistRoundTrack;
    int32_t Dist2NextAI, AdjVal, nAdjDist, OpVal, Dist2NextCar, nTrackStep;
    int16_t LeftAngle2NextCar, RightAngle2NextCar, BestAngle, nOverAngle, FaceAngle, nLeftAngle, nRightAngle;
    int32_t BestTarget[3], OverTarget[3];
    int32_t nFinishTime; // hundredths of a second since the start
};

extern DriverRecord gDriverRecords[kDriverRows];

// Takes the car out of the race.
void RetireCar(int32_t car);
