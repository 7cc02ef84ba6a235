/*
 * Keeps one shared table of joystick slots and fills it from a script, test calls and SDL devices.
 * A refresh applies the script first and then deals SDL devices into the slots still empty, so the
 * order of the two steps decides which numbers SDL gets. SDL slots are wiped and rebuilt on a
 * refresh, while script and test slots keep their state from one refresh to the next. Lookups do
 * not refresh, and they hand out pointers into the table, so a later refresh or reset changes what
 * such a pointer shows.
 */
#include "platform/winmm/joysticks.h"

#include <SDL2/SDL.h>

#include <array>
#include <cstdio>

#include "platform/host/host.h"
#include "platform/win32/run.h"
#include "platform/winmm/testing.h"

namespace {

constexpr uint32_t kCentre = 0x8000;
constexpr int kMaxSdlDevices = kMaxJoysticks;
// Ten buttons from kOrder plus the two triggers at bits 10 and 11; plain joysticks are cut to the
// same count.
constexpr int kSdlButtons = 12;

// When controller is set, joystick is borrowed from it, so CloseSdl closes one or the other and
// not both.
struct SdlDevice {
    SDL_JoystickID id;
    SDL_Joystick* joystick;
    SDL_GameController* controller; // set for devices SDL knows a controller mapping of
};

// The first sdlCount entries of sdl are the open devices, with no gaps. An empty value means
// nothing is read or started yet, which is how JoysticksReset makes the script and SDL begin
// again.
struct Joysticks {
    int scriptTaken;
    int sdlStarted;
    std::array<JoystickState, kMaxJoysticks> table;
    std::array<SdlDevice, kMaxSdlDevices> sdl;
    int sdlCount;
};
Joysticks gJoy;

// Wipes the slot first, so old buttons and failure settings do not carry over to the new joystick.
// A name longer than 31 characters is cut.
void Attach(JoystickState& j, JoystickSource source, const char* name, int buttons, int forceFeedback) {
    j = JoystickState{};
    j.source = source;
    std::snprintf(j.name, sizeof j.name, "%s", name);
    j.buttons = buttons;
    j.axes = 2;
    j.forceFeedback = forceFeedback;
    j.x = j.y = kCentre;
}

// The mask is taken once until a reset: bit n stands for slot n, so a mask of 5 attaches slots 0
// and 2. A slot a test has already filled is left to the test.
void TakeScript() {
    if (!gJoy.scriptTaken) {
        gJoy.scriptTaken = 1;
        uint32_t mask = PlatformScriptedJoysticks();
        for (int n = 0; n < kMaxJoysticks; n++)
            if ((mask >> n & 1) && gJoy.table[size_t(n)].source == JoystickSource::None)
                Attach(gJoy.table[size_t(n)], JoystickSource::Script, "Scripted joystick", 12, 0);
    }
    PlatformJoystickEvent e;
    while (PlatformTakeJoystickEvent(&e)) {
        // The number wraps instead of being refused: 17 & 15 lands on slot 1. This works because
        // the slot count is a power of two, as is the button count below.
        JoystickState& j = gJoy.table[size_t(e.joystick & (kMaxJoysticks - 1))];
        // The event is already taken from the queue here, so one for a slot the script does not
        // hold is dropped.
        if (j.source != JoystickSource::Script) continue;
        if (e.isButton) {
            uint32_t bit = 1u << (e.button & (kMaxJoystickButtons - 1));
            j.buttonMask = e.down ? j.buttonMask | bit : j.buttonMask & ~bit;
        } else {
            j.x = uint32_t(e.x < 0 ? 0 : e.x > 0xFFFF ? 0xFFFF : e.x);
            j.y = uint32_t(e.y < 0 ? 0 : e.y > 0xFFFF ? 0xFFFF : e.y);
        }
    }
}

// Shifts the signed range to 0-65535: -32768 gives 0, 0 gives 0x8000 (the same centre as Attach
// sets) and 32767 gives 0xFFFF.
uint32_t AxisOf(int16_t v) {
    return uint32_t(int32_t(v) + 0x8000);
}

void CloseSdl(SdlDevice& d) {
    if (d.controller)
        SDL_GameControllerClose(d.controller);
    else if (d.joystick)
        SDL_JoystickClose(d.joystick);
    d = SdlDevice{};
}

// SDL's devices, opened as they appear and closed as they go, in SDL's order.
void TakeSdl() {
    if (HostActiveBackend() != HostBackend::Sdl) return;
    if (!gJoy.sdlStarted) {
        // A failed start leaves sdlStarted at 0, so the next refresh tries again.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return;
        gJoy.sdlStarted = 1;
    }
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
    // The index moves on just past attached devices. After a removal the rest slide down by one,
    // so the same index already holds the next device to look at.
    for (int i = 0; i < gJoy.sdlCount;) {
        SdlDevice& d = gJoy.sdl[size_t(i)];
        if (SDL_JoystickGetAttached(d.joystick)) {
            i++;
            continue;
        }
        CloseSdl(d);
        for (int k = i + 1; k < gJoy.sdlCount; k++) gJoy.sdl[size_t(k - 1)] = gJoy.sdl[size_t(k)];
        gJoy.sdl[size_t(--gJoy.sdlCount)] = SdlDevice{};
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count && gJoy.sdlCount < kMaxSdlDevices; i++) {
        // Device indexes shift as devices come and go; the instance id stays with a device while
        // it is attached, so it tells the opened ones apart.
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        bool known = false;
        for (int k = 0; k < gJoy.sdlCount; k++) known = known || gJoy.sdl[size_t(k)].id == id;
        if (known) continue;
        SdlDevice d{};
        d.id = id;
        if (SDL_IsGameController(i)) {
            d.controller = SDL_GameControllerOpen(i);
            d.joystick = d.controller ? SDL_GameControllerGetJoystick(d.controller) : nullptr;
        } else {
            d.joystick = SDL_JoystickOpen(i);
        }
        if (d.joystick) gJoy.sdl[size_t(gJoy.sdlCount++)] = d;
    }
    // Positions in the SDL list may have shifted above, so the SDL slots are emptied and dealt out
    // afresh.
    for (JoystickState& j : gJoy.table)
        if (j.source == JoystickSource::Sdl) j = JoystickState{};
    int next = 0;
    // With slots 0 and 2 held by the script, the first SDL device becomes joystick 1 and the
    // second joystick 3. Devices left over once the table is full stay open without a number.
    for (int k = 0; k < gJoy.sdlCount; k++) {
        while (next < kMaxJoysticks && gJoy.table[size_t(next)].source != JoystickSource::None) next++;
        if (next == kMaxJoysticks) break;
        SdlDevice& d = gJoy.sdl[size_t(k)];
        JoystickState& j = gJoy.table[size_t(next)];
        const char* name = SDL_JoystickName(d.joystick);
        Attach(j, JoystickSource::Sdl, name ? name : "SDL joystick", kSdlButtons,
               SDL_JoystickIsHaptic(d.joystick) == 1);
        j.sdlDevice = k;
        if (d.controller) {
            j.x = AxisOf(SDL_GameControllerGetAxis(d.controller, SDL_CONTROLLER_AXIS_LEFTX));
            j.y = AxisOf(SDL_GameControllerGetAxis(d.controller, SDL_CONTROLLER_AXIS_LEFTY));
            static constexpr SDL_GameControllerButton kOrder[] = {SDL_CONTROLLER_BUTTON_A,
                                                                  SDL_CONTROLLER_BUTTON_B,
                                                                  SDL_CONTROLLER_BUTTON_X,
                                                                  SDL_CONTROLLER_BUTTON_Y,
                                                                  SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                                  SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                                  SDL_CONTROLLER_BUTTON_BACK,
                                                                  SDL_CONTROLLER_BUTTON_START,
                                                                  SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                                  SDL_CONTROLLER_BUTTON_RIGHTSTICK};
            for (int b = 0; b < int(std::size(kOrder)); b++)
                if (SDL_GameControllerGetButton(d.controller, kOrder[b])) j.buttonMask |= 1u << b;
            // The triggers count as the last two buttons once pressed past half way.
            if (SDL_GameControllerGetAxis(d.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384)
                j.buttonMask |= 1u << 10;
            if (SDL_GameControllerGetAxis(d.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384)
                j.buttonMask |= 1u << 11;
        } else {
            // An axis the device lacks keeps the centre value from Attach.
            int axes = SDL_JoystickNumAxes(d.joystick);
            if (axes > 0) j.x = AxisOf(SDL_JoystickGetAxis(d.joystick, 0));
            if (axes > 1) j.y = AxisOf(SDL_JoystickGetAxis(d.joystick, 1));
            int buttons = SDL_JoystickNumButtons(d.joystick);
            for (int b = 0; b < buttons && b < kSdlButtons; b++)
                if (SDL_JoystickGetButton(d.joystick, b)) j.buttonMask |= 1u << b;
        }
    }
}

} // namespace

void JoysticksRefresh() {
    TakeScript();
    TakeSdl();
}

JoystickState* JoystickAt(int number) {
    if (number < 0 || number >= kMaxJoysticks) return nullptr;
    JoystickState& j = gJoy.table[size_t(number)];
    return j.source == JoystickSource::None ? nullptr : &j;
}

// The handle still belongs to the SDL list, which closes it when the device goes or on a reset, so
// callers must not close or keep it.
SDL_Joystick* JoystickSdlHandle(int number) {
    const JoystickState* j = JoystickAt(number);
    if (!j || j->source != JoystickSource::Sdl || j->sdlDevice < 0 || j->sdlDevice >= gJoy.sdlCount)
        return nullptr;
    return gJoy.sdl[size_t(j->sdlDevice)].joystick;
}

void JoysticksReset() {
    // Devices are closed before the subsystem that owns them is shut down.
    for (int k = 0; k < gJoy.sdlCount; k++) CloseSdl(gJoy.sdl[size_t(k)]);
    if (gJoy.sdlStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    gJoy = Joysticks{};
}

// Replaces whatever holds the slot, a scripted joystick included; script events for that number
// are then dropped.
void PlatformTestSetJoystick(int number, int buttons, int forceFeedback) {
    if (number < 0 || number >= kMaxJoysticks) return;
    JoystickState& j = gJoy.table[size_t(number)];
    if (buttons <= 0) {
        j = JoystickState{};
        return;
    }
    Attach(j, JoystickSource::Test, "Test joystick",
           buttons > kMaxJoystickButtons ? kMaxJoystickButtons : buttons, forceFeedback);
}

void PlatformTestSetJoystickPosition(int number, uint32_t x, uint32_t y, uint32_t buttons) {
    if (JoystickState* j = JoystickAt(number)) {
        j->x = x > 0xFFFF ? 0xFFFF : x;
        j->y = y > 0xFFFF ? 0xFFFF : y;
        j->buttonMask = buttons;
    }
}

void PlatformTestFailJoystick(int number, int failReads, int failCaps) {
    if (JoystickState* j = JoystickAt(number)) {
        j->failReads = failReads;
        j->failCaps = failCaps;
    }
}

void PlatformTestResetJoysticks() {
    JoysticksReset();
}
