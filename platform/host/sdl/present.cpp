// Presentation in the SDL window: each frame is scaled to the window with its shape kept (bars on
// the sides or above and below); the desktop's own mode is never changed. When the window loses the
// focus, the display's video memory is lost, as it is to another program taking the screen.
// A frame the same as the one on the window is not sent again (a menu presents the same picture
// thirty times a second), unless the window was exposed or resized meanwhile.
#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

#include "platform/ddraw/standin.h"
#include "platform/host/host.h"

namespace {

struct SdlPresent {
    SDL_Renderer* renderer; // the window's; it goes with the window
    SDL_Texture* texture;
    int width, height;
    std::vector<uint8_t> shown; // the frame on the window, empty when it must be drawn again
    int presents;
};
SdlPresent gPresent;
int gWatching;

// Sees every event as the window layer pumps them, before the game hears of its deactivation.
int WatchFocus(void*, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 1;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        PlatformDDrawLoseFocus();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        gPresent.shown.clear();
        break;
    default:
        break;
    }
    return 1;
}

} // namespace

void SdlShowFrame(const PlatformFrame& frame) {
    SDL_Window* window = HostSdlWindow();
    if (!window || !frame.pRgb || frame.nWidth <= 0 || frame.nHeight <= 0) return;
    if (!gWatching) {
        SDL_AddEventWatch(WatchFocus, nullptr);
        gWatching = 1;
    }
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return;
    if (renderer != gPresent.renderer) {
        gPresent.renderer = renderer;
        gPresent.texture = nullptr;
        gPresent.width = gPresent.height = 0;
        gPresent.shown.clear();
    }
    const size_t bytes = size_t(frame.nWidth) * size_t(frame.nHeight) * 3;
    if (!gPresent.texture || gPresent.width != frame.nWidth || gPresent.height != frame.nHeight) {
        if (gPresent.texture) SDL_DestroyTexture(gPresent.texture);
        gPresent.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                             frame.nWidth, frame.nHeight);
        gPresent.width = frame.nWidth;
        gPresent.height = frame.nHeight;
        gPresent.shown.clear();
        if (!gPresent.texture) return;
    }
    if (gPresent.shown.size() == bytes && std::memcmp(gPresent.shown.data(), frame.pRgb, bytes) == 0) return;
    gPresent.shown.assign(frame.pRgb, frame.pRgb + bytes);
    SDL_UpdateTexture(gPresent.texture, nullptr, frame.pRgb, frame.nWidth * 3);
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer, &ww, &wh);
    SDL_Rect to{0, 0, ww, wh};
    if (int64_t(ww) * frame.nHeight > int64_t(wh) * frame.nWidth) {
        to.w = static_cast<int>(int64_t(wh) * frame.nWidth / frame.nHeight);
        to.x = (ww - to.w) / 2;
    } else {
        to.h = static_cast<int>(int64_t(ww) * frame.nHeight / frame.nWidth);
        to.y = (wh - to.h) / 2;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, gPresent.texture, nullptr, &to);
    SDL_RenderPresent(renderer);
    gPresent.presents++;
}

int SdlWindowPresents() {
    return gPresent.presents;
}
