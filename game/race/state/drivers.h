// The driver records: one row per car index that race control, race progress, the computer drivers
// and the presentation share (who drives the car, its place on the road and in the race, its lap
// counts and times), rebuilt by every session set-up; and the retirement of a car from the race.
// Times are unsigned milliseconds of the race clock, shown times minutes, seconds and hundredths,
// the finishing time hundredths since the race start; distances 16.16, angles 4096 a turn.
#pragma once
#include <cstdint>

constexpr int32_t kDriverRows = 16;
constexpr uint8_t kNoticeTicks = 80; // best-lap and retired-car notices

enum DriverControl : int32_t {
    COMPUTER = 0,
    HUMAN = 1,
};

enum AiTarget : uint8_t {
    HEAD_LEFT = 0,
    HEAD_BEST = 1,
    HEAD_OVER = 2,
    HEAD_RIGHT = 3,
    HEAD_LPAST = 4,
    HEAD_RPAST = 5,
    HEAD_FOLLOW = 6,
};

struct DriverRecord {
    int32_t bTimedOut;     // the lap clock stopped at 59:59.99; cleared at every line crossing
    int32_t bActive;       // takes part; 0 after retirement
    int32_t Control;       // DriverControl
    int32_t bBackOverLine; // behind the line without a completed lap: the next crossing counts none
    int32_t bWrongWay;
    int32_t bWorking; // cleared by race progress every tick; only the editor's display reads it
    int32_t bFollowing;
    int32_t bBrakeForCar;
    int32_t bOffLeft, bOffRight;
    int32_t Reversing;
    int32_t bOvertaking;
    int32_t bInPitLane;
    int32_t bPassAnglesSet;
    int32_t bDecisionTick; // the wrong-way test runs only on it
    int32_t bTouchAhead, bTouchBehind;
    int32_t bBlocked;
    int32_t bWrongWayShown;
    int32_t nGridSide; // start lane of the computer driver
    int32_t bFinished;
    int32_t bRetired;
    int32_t bHardContact;
    int32_t nSavedSteering, nSavedPower, nSavedBrake, nSavedGearbox; // kept while the computer drives
    int32_t bBestClearA, bOverClearA, bBestClearB, bOverClearB;
    int8_t nPlayerRow; // 0-7, -1 a computer car
    uint8_t Target;    // AiTarget
    int8_t WallHits;
    uint8_t nGripHold;
    uint8_t nWarnings, nPenalty, nDecisionCount;
    uint8_t nLaunchDelay; // ticks held on the brake after the start
    uint8_t nTimingMsgTicks, nWrongWayTicks;
    uint8_t nBestLapMsgTicks;
    uint8_t nWarningMsgTicks;
    uint8_t nLapMsgTicks;
    int8_t nAiEntry;    // row in the computer-driver table
    int8_t nShownPos;   // the position the HUD shows
    int8_t nCurrentPos; // race position 1-16
    int8_t nTrackPos;   // road order 0-15
    uint8_t nPosSteadyTicks, nLampTicks, nFlashTick, nFlashOn, nFlashOff;
    int8_t NextCar; // ahead on the road, -1 none
    int8_t LastCar; // behind on the road
    int8_t nPassingCar, nFollowedCar;
    uint8_t LineStat; // side of the NextLine section: 1 before, 2 past
    uint8_t nPrevLineSide, nPitSide, nNextSplit;
    uint8_t NextAI;
    int8_t nCornerA, nCornerB;
    int16_t NextLine, PreviousLine;
    uint8_t PushLine;
    uint8_t nPitPoint;
    int16_t Lap;
    int16_t anBestLap[3];  // minutes, seconds, hundredths
    int16_t Time[3];       // the running lap
    int16_t anQualTime[3]; // minutes, seconds, hundredths
    int16_t nGridPos;      // 0-15
    uint32_t nBestLapTime; // 0 none
    uint32_t nLapTime;
    uint32_t nLapStart;
    int32_t Speed; // forward speed x 100
    int32_t TargetSpeed, nOverSpeed;
    int32_t BRAKE_OVER;
    int32_t DistRoundTrack;
    int32_t Dist2NextAI, AdjVal, nAdjDist, OpVal, Dist2NextCar, nTrackStep;
    int16_t LeftAngle2NextCar, RightAngle2NextCar, BestAngle, nOverAngle, FaceAngle, nLeftAngle, nRightAngle;
    int32_t BestTarget[3], OverTarget[3];
    int32_t nFinishTime; // hundredths since the race start
};

extern DriverRecord (&gDriverRecord)[kDriverRows];

// The retired-car notice: the car it shows and its ticks left.
extern const int8_t& gRetiredDriver;
extern const uint8_t& gRetiredMessage;
// Shows the pit-exit notice for that many ticks.
void ShowPitExitNotice(uint8_t ticks);
// One tick off the retired-car and pit-exit notices still showing.
void CountDownDriverNotices();

// Clears and initialises one row, and the pit-exit notice of race progress.
void InitDriverRecord(int32_t car);
// Every row as the program starts with it, all zero: the session set-ups initialise only some fields.
// A retirement or pit-exit notice still showing at the end of the last race goes with its rows.
void ClearDriverRecords();
// Takes an active car out of the race: the road order closes over it and an unfinished car drops
// to the back of the positions.
void RetireCar(int32_t car);
// The car with that grid position, else 0.
int32_t FindCarAtGridPosition(int32_t position);
// The grid position a link-up race's roster gives the car; a car outside 0-15 is ignored.
void SetDriverGridPosition(int32_t car, int16_t position);
// Who drives the car as its link-up machine sends it (a DriverControl) and whether it is behind the
// line; a car outside 0-15 is ignored.
void SetDriverControl(int32_t car, int32_t control, int32_t backOverLine);
// The car with grid position 0, or -1.
int32_t FindPoleCar();
// Qualifying ended by its player: a car that set no time (0:00) takes 60:00.00; a car outside 0-15
// is ignored.
void GiveNoQualifyingTime(int32_t car);
