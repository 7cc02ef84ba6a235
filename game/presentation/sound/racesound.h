// Race sound effects: the race samples of the sound pack, positional one-shots, the per-car skid,
// scrape, kerb-rumble and surface loops with their fades, horns, the pit hooter, the start-light
// beeps, the dialog clicks, the rain heard inside the car, the race's CD music and the looping
// background sample of the presentation phases.
#pragma once
#include <cstdint>

#include "game/race/car/damage.h"
#include "game/race/field/blasts.h"
#include "game/race/track/tumbling.h"

constexpr int32_t kRaceSampleCount = 84;
constexpr int32_t kSampleStartBeep = 69;
constexpr int32_t kSampleFinalBeep = 70;
constexpr int32_t kSampleLoop = 83;
constexpr int32_t kOneShotVoices = 12;
constexpr int32_t kScrapeVoices = 4;
constexpr int32_t kHornVoices = 8;
constexpr int32_t kSoundCarRows = 16;
constexpr int32_t kFadeRows = 16;

// The events of PlayPositionalSound (SoundEvent and the race's own event lists); any other number
// plays the sample with that id.
constexpr int32_t SND_LANDING = 5;
constexpr int32_t SND_BACKFIRE = 17;
constexpr int32_t SND_SIGN = 21;
constexpr int32_t SND_THUNDER = 25;

// The loop actions the race passes.
enum SoundLoopAction : int32_t {
    SKID_START = 7,
    SKID_STOP = 9,
    SCRAPE_START = 10,
    SCRAPE_UPDATE = 11,
    SCRAPE_STOP = 12,
    RUMBLE_START = 13,
    RUMBLE_UPDATE = 14,
    RUMBLE_STOP = 15,
};

// The surface of a wheel or car; 1 and 16 mean no new surface.
enum SoundSurface : uint8_t {
    SURF_TARMAC = 0,
    SURF_GRASS = 2,
    SURF_GRAVEL = 3,
};

enum LoopMode : uint8_t { LOOP_HOLD = 1, LOOP_FADE = 2 };

// The pack order of the race samples, dry and wet, each closed by "?".
extern const char* const SampleNameTable[2][kRaceSampleCount + 1];

// Appends the 84 samples of DATA\SOUNDWET.BFP (wet) or DATA\SOUNDDRY.BFP, or of their LO packs on 16 MB
// or less, to the sample bank; pushes their release. A pack that does not open leaves the race silent.
void LoadSampleBank();
int32_t FreeRaceSamples();  // clean-up function
int32_t DisableRaceSound(); // clean-up function
int32_t IsRaceSoundEnabled();

void PlayStartBeep(int32_t final);

int32_t StartLoopSound(); // 1 when a voice started
void SetLoopSoundMode(uint8_t mode);
void UpdateLoopSound();
void StopLoopSound();
void SetLoopSoundStartVolume(int32_t volume);

void InitRaceSound();
void ResetRaceSound();
void EnableRaceSound();
void StopRaceSounds();
void StopAllHorns();
void UpdateRaceSound();
int32_t StartRaceMusic(); // the track started, 0 for none
void UpdateSurfaceSound(const int32_t point[3], int32_t kind, int32_t surface, int32_t car, int32_t wheel,
                        int32_t speedFactor);
void UpdateRumbleSound(const int32_t point[3], int32_t action, int32_t car, int32_t wheel,
                       int32_t speedFactor);
void UpdateSkidSound(const int32_t point[3], int32_t action, int32_t surface, int32_t strength, int32_t car,
                     int32_t wheel);
// The car's skid voice is released at the next UpdateRaceSound.
void RequestSkidRelease(int32_t car);
void PlayHorn(int32_t player);
void StopHorn(int32_t player);
void PlayPositionalSound(const int32_t position[3], int32_t event, const int32_t* strength,
                         int32_t playerFlag);
int32_t PlayHooter();
void PlayDialogClick(int32_t kind);
// The first of the scrape voices that is not playing, or -1.
int32_t FindFreeScrapeChannel();
void UpdateScrapeSound(int32_t channel, const int32_t position[3], int32_t mode, const int32_t* strength);
// A playing voice handed to the car's fade row, which fades it by 10 % a frame.
void StartChannelFade(int32_t row, int32_t voice, int32_t volume);

// What the tables hold, for tests.
struct RaceSoundView {
    int32_t enabled, wet;
    const int32_t* oneShot; // kOneShotVoices
    int32_t thunder, hooter, dialogClick, rainInside, startBeep;
    const int32_t* scrape; // kScrapeVoices
    const int32_t* horn;   // kHornVoices
    int32_t fadeCount;
};
RaceSoundView GetRaceSoundView();
struct RaceSoundCarView {
    int32_t skidVoice, rumbleVoice, surfaceVoice;
    uint8_t skidMask, rumbleMask, surfaceKind, lastVolume;
    int32_t skidActive, skidRelease, surfaceChanged;
    uint8_t wheelSurface[4];
};
RaceSoundCarView GetRaceSoundCar(int32_t car);
struct RaceSoundFadeView {
    int32_t voice;
    uint8_t volume, state;
};
RaceSoundFadeView GetRaceSoundFade(int32_t row);
