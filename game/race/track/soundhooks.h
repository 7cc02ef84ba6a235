// The race's hooks into the presentation's sound, which sits above the race and registers the table
// at start-up (tests register their own). The pointers of a registered table are never null.
#pragma once
#include <cstdint>

constexpr int32_t kPhraseValues = 11;

// What the race calls of the race's sound: the loop and engine sounds, the effects and horns,
// the music and the commentary.
struct SoundServiceHooks {
    int32_t (*StartLoopSound)();
    void (*SetLoopSoundMode)(uint8_t mode);
    void (*UpdateLoopSound)();
    void (*StopLoopSound)();
    void (*InitEngineSounds)();
    void (*SilenceEngineSounds)(int32_t factor);
    void (*ResumeEngineSounds)();
    void (*UpdatePositionalEngines)();
    void (*InitRaceSound)();
    void (*LoadSampleBank)();
    void (*EnableRaceSound)();
    void (*StopRaceSounds)();
    void (*StopAllHorns)();
    void (*PlayStartBeep)(int32_t final);
    void (*UpdateRaceSound)();
    int32_t (*StartRaceMusic)();
    int32_t (*PlayCommentary)(int32_t kind, const intptr_t values[kPhraseValues]);
    void (*SetCommentaryLanguage)(int32_t language);
    void (*LoadPhraseIndex)(uint8_t language);
    void (*UpdatePlayerInstruments)();
    void (*UpdateSurfaceSound)(const int32_t point[3], int32_t kind, int32_t surface, int32_t car,
                               int32_t wheel, int32_t speedFactor);
    void (*UpdateRumbleSound)(const int32_t point[3], int32_t kind, int32_t car, int32_t wheel,
                              int32_t speedFactor);
    void (*PlayHorn)(int32_t player);
    void (*StopHorn)(int32_t player);
    void (*PlayPositionalSound)(const int32_t position[3], int32_t event, const int32_t* strength,
                                int32_t playerFlag);
    int32_t (*PlayHooter)();
    int32_t (*FindFreeScrapeChannel)();
    void (*UpdateScrapeSound)(int32_t channel, const int32_t position[3], int32_t mode,
                              const int32_t* strength);
    void (*SetEnginePitchTrackers)(int32_t pitch); // both pitch values of every local player
};

void SetSoundServiceHooks(const SoundServiceHooks* hooks);
// The registered table; fatal when the race calls into it before it was registered.
const SoundServiceHooks& SoundService();
