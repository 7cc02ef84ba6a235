// The attached joysticks behind WinMM and DirectInput: one table by joystick number, fed by the
// PLATFORM_INPUT script, the test controls and, under the sdl backend, SDL's devices.
#pragma once
#include <cstdint>

constexpr int kMaxJoysticks = 16;
constexpr int kMaxJoystickButtons = 32;

enum class JoystickSource { None, Script, Test, Sdl };

struct JoystickState {
    JoystickSource source;
    char name[32];
    int32_t buttons;
    int32_t axes;
    int32_t forceFeedback;
    int32_t failReads; // reads answer "unplugged" while set
    int32_t failCaps;  // capability queries fail while set
    uint32_t x, y;     // 0-65535
    uint32_t buttonMask;
    int32_t sdlDevice; // the SDL device's place in the stand-in's list, for Sdl sources
};

// Brings the table up to date: the script's due events, SDL's devices and their positions.
void JoysticksRefresh();
// The joystick of a number, null when the number is outside 0-15 or nothing is attached there.
JoystickState* JoystickAt(int number);
// Forget every joystick and test setting; the script is read again at the next refresh.
void JoysticksReset();
// SDL's joystick behind a number that SDL's devices took, else null: for its haptics.
struct _SDL_Joystick* JoystickSdlHandle(int number);
