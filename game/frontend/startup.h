// The front end's start: the control devices at the first start, the films, the title and notice
// pictures, the configuration and the display devices; every time the front-end display in a random
// colour scheme, the pack's pictures and fonts, the page texts, sound, CD music and the roll frames;
// and the release of all of it before a race.
#pragma once
#include <cstdint>

#include "game/frontend/linkhooks.h" // the link layer as the start reaches it

struct GameInfo;

constexpr uint32_t kFrontEndCdTrack = 2;
constexpr int32_t kFrontEndCdTrackMs = 192633;
constexpr int32_t kTitleSeconds = 4; // shown until more than this many whole seconds have passed

// The device steps, in the order the start runs them; the race runner and the tests' race harness
// open the devices through them too.
int32_t StartControlDevices();                   // the control table with four keyboard sets; 0 on failure
void ApplyControlSettings(const GameInfo* info); // key bindings and language of the settings
int32_t StartSoundSystem();                      // the sound layer, 44100 Hz first, two channels
void StartFrontEndSound(const GameInfo* info);   // sound, CD audio and the front-end sounds
void StartFrontEndMusic(const GameInfo* info);   // CD track 2 looping, the effects volume

int32_t PlayIntro(GameInfo* info, int32_t firstStart);
void ShowTitlePicture();
void ShowNoticePicture();
int32_t ReleaseFrontend();
int32_t ReleaseFrontEndSurfaces();
int32_t CreatePageSurfaces();
void ReleasePageSurfaces();
int32_t CreateBackdropSurface();
void ReleaseBackdropSurface();
// Registered as the window's activation handler; always 1.
int32_t FrontEndActivated();
void ReleaseAllKeys();
void ClearViewFlips(GameInfo* info);
void FadeToBlack();
void LoadFrontEndSounds();

// Puts the start's own state back as at process start (BeginFrontEnd).
void ResetFrontEndStart();
