/*
 * Hands mixed frames to an SDL audio device through its queue, or drops them when there is none.
 * OutputOpen decides between the two and sets gOutput.device, and the other calls test that id, so
 * they do nothing on a silent output. OutputHold must be let go again after each hold, or SDL's
 * audio thread stays blocked.
 */
#include "platform/sound/output.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/host/host.h"
#include "platform/win32/core.h"

namespace {

struct Output {
    SDL_AudioDeviceID device;
    uint32_t bytesPerSecond;
};
Output gOutput;

bool WantSdl() {
    const char* audio = std::getenv("PLATFORM_AUDIO");
    if (audio && std::strcmp(audio, "sdl") == 0) return true;
    if (audio && std::strcmp(audio, "null") == 0) return false;
    // An unset or unknown value follows the window backend.
    return HostRequestedBackend() == HostBackend::Sdl;
}

} // namespace

int OutputOpen(uint32_t rate, uint32_t channels) {
    OutputClose();
    if (!WantSdl()) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        OutputDebugStringA("sound: SDL audio did not start; playing silently\n");
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_S16LSB;
    want.channels = Uint8(channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // No changes are allowed, so SDL converts to the hardware's format itself and the mixer's rate
    // and channels stand. The null callback in want selects SDL_QueueAudio.
    gOutput.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!gOutput.device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        OutputDebugStringA("sound: no SDL audio device opened; playing silently\n");
        return 0;
    }
    gOutput.bytesPerSecond = rate * channels * 2;
    // SDL opens a device paused.
    SDL_PauseAudioDevice(gOutput.device, 0);
    return 1;
}

void OutputClose() {
    if (!gOutput.device) return;
    SDL_CloseAudioDevice(gOutput.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gOutput = Output{};
}

void OutputWrite(const int16_t* frames, uint32_t count, uint32_t channels) {
    if (!gOutput.device || count == 0) return;
    // A device that does not take its frames (a stalled driver) is not fed without end.
    if (SDL_GetQueuedAudioSize(gOutput.device) > gOutput.bytesPerSecond) return;
    SDL_QueueAudio(gOutput.device, frames, count * channels * 2);
}

void OutputHold(int hold) {
    if (!gOutput.device) return;
    if (hold)
        SDL_LockAudioDevice(gOutput.device);
    else
        SDL_UnlockAudioDevice(gOutput.device);
}

int OutputIsSdl() {
    return gOutput.device != 0;
}
