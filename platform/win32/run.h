// The run's limits and scripted input, as the environment sets them for headless and repeatable runs.
//
//   PLATFORM_SECONDS  after this many seconds of the platform clock the program is asked to quit
//   PLATFORM_FRAMES   after this many presented frames the same
//   PLATFORM_HOLD     1: the same once standard input ends; "ready" goes to standard output once the
//                     first top-level window holds its single-instance lock, so a test that starts
//                     the program through two pipes knows when it stands and ends it by closing one
//   PLATFORM_INPUT    a script, one event a line (blank lines and lines starting with '#' skipped):
//                       FRAME key DOWN|UP NAME          NAME: a key name (RETURN, ESCAPE, LSHIFT, F1, A, 7,
//                                                       with or without VK_, any case) or a number 0-255
//                       FRAME joy N axis X Y
//                       FRAME joy N button B DOWN|UP
//
// FRAME counts presented frames (PlatformFramePresented). Until the first frame is presented, FRAME
// counts thirtieths of a second of the platform clock instead, so a program that shows nothing yet
// still receives its input. Key events become WM_KEYDOWN/WM_KEYUP and change the key tables; joystick
// events are kept for the joystick stand-in (PlatformTakeJoystickEvent).
#pragma once
#include <cstdint>

// The display calls this once for every frame it presents.
void PlatformFramePresented();
// Frames presented so far.
uint32_t PlatformFramesPresented();

struct PlatformJoystickEvent {
    uint32_t frame;
    int32_t joystick;
    int32_t isButton; // 1: button B down or up; 0: axis position X, Y
    int32_t button;
    int32_t down;
    int32_t x, y;
};

// Takes the next joystick event that is due now; 0 when there is none.
int PlatformTakeJoystickEvent(PlatformJoystickEvent* event);
// Bit n set when the script names joystick n anywhere: the joysticks the script attaches.
uint32_t PlatformScriptedJoysticks();
