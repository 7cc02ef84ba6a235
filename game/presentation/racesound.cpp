/*
 * Loads the race samples into the sample bank and plays the start beeps and one looping sample
 * from it; the effect, horn and music calls further down do nothing. SetRaceSoundWet has to come
 * before LoadSampleBank, which picks the pack by that flag. The loop starts in hold mode and keeps
 * its volume until SetLoopSoundMode selects LOOP_FADE, after which each UpdateLoopSound call
 * lowers it until it stops.
 */
#include "game/presentation/racesound.h"

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/sound/sound.h"

namespace {

constexpr int32_t kBeepVolume = 60;
constexpr int32_t kCentre = 64;
constexpr int32_t kLoopStartVolume = 127;
constexpr int32_t kLoopFadeStep = 4;
constexpr int32_t kLoopFadeCeiling = 124;
constexpr int32_t kSmallMemoryMB = 16;

struct LoopSound {
    int32_t voice;
    int32_t playing;
    uint8_t mode;
    int32_t volume;
    int32_t startVolume;
};

struct RaceSoundState {
    int32_t enabled;
    int32_t wet;
    void* pack; // the sound pack's data block, which holds the appended samples
    int32_t startBeepVoice;
    LoopSound loop;
};

RaceSoundState gRaceSound = {0, 0, nullptr, 0, {0, 0, LOOP_HOLD, 0, kLoopStartVolume}};

} // namespace

void SetRaceSoundWet(int32_t wet) {
    gRaceSound.wet = wet ? 1 : 0;
}

void LoadSampleBank() {
    // Exactly 16 MB still counts as small.
    bool small = GetPhysicalMemoryMB() <= kSmallMemoryMB;
    const char* name = gRaceSound.wet ? (small ? "DATA\\SOUNDWLO.BFP" : "DATA\\SOUNDWET.BFP")
                                      : (small ? "DATA\\SOUNDDLO.BFP" : "DATA\\SOUNDDRY.BFP");
    gRaceSound.pack = OpenPack(name, PATH_CD, 0);
    if (gRaceSound.pack) {
        for (int32_t i = 0; i < kRaceSampleCount; i++) {
            void* item = NextPackEntry();
            // Samples are numbered by their order, so loading ends at a gap; skipping it would
            // move later samples to wrong numbers.
            if (!item) break;
            AddBankSample(item, GetPackEntrySize());
        }
        // Ends the reading only: the block stays in gRaceSound.pack until FreeRaceSamples, because
        // the bank's samples lie in it.
        ClosePack();
    }
    PushCleanup(FreeRaceSamples);
    PushCleanup(DisableRaceSound);
    gRaceSound.enabled = 1;
}

int32_t FreeRaceSamples() {
    StopAllVoices(); // the samples live in the pack's block
    ForgetSampleBank();
    if (gRaceSound.pack) FreeMemory(gRaceSound.pack);
    // Cleared so that a second call does not free the block again.
    gRaceSound.pack = nullptr;
    return 1;
}

int32_t DisableRaceSound() {
    gRaceSound.enabled = 0;
    return 1;
}

int32_t IsRaceSoundEnabled() {
    return gRaceSound.enabled;
}

void PlayStartBeep(int32_t final) {
    PlaySample(final ? kSampleFinalBeep : kSampleStartBeep, 1, kBeepVolume, 0, kCentre,
               &gRaceSound.startBeepVoice);
}

int32_t StartLoopSound() {
    // Stops a loop still playing before PlaySample reuses l.voice, or its voice could no longer be
    // stopped from here.
    StopLoopSound();
    LoopSound& l = gRaceSound.loop;
    l.volume = l.startVolume;
    l.playing = PlaySample(kSampleLoop, 0, l.volume, 0, kCentre, &l.voice);
    l.mode = LOOP_HOLD;
    return l.playing;
}

void SetLoopSoundMode(uint8_t mode) {
    gRaceSound.loop.mode = mode;
}

void UpdateLoopSound() {
    LoopSound& l = gRaceSound.loop;
    if (l.mode != LOOP_FADE || !l.playing) return;
    // From 127 the first step gives 123, already under the ceiling; the 31st leaves 3, and the
    // 32nd gives -1 and stops the loop.
    l.volume -= kLoopFadeStep;
    if (l.volume > kLoopFadeCeiling) l.volume = kLoopFadeCeiling;
    if (l.volume <= 0) {
        StopLoopSound();
        return;
    }
    SetVoiceVolume(&l.voice, l.volume);
}

// May be called with nothing playing. Going back to LOOP_HOLD means a fade does not carry over
// into the next loop.
void StopLoopSound() {
    LoopSound& l = gRaceSound.loop;
    if (l.playing) StopVoice(&l.voice);
    l.playing = 0;
    l.mode = LOOP_HOLD;
}

// The effect channels, horns, surface and scrape loops, positional sounds and race
// music sound nothing.
void InitRaceSound() {}
void ResetRaceSound() {}
// Leaves gRaceSound.enabled alone: LoadSampleBank sets that flag and DisableRaceSound clears it.
void EnableRaceSound() {}
void StopRaceSounds() {}
void StopAllHorns() {}
void UpdateRaceSound() {}
int32_t StartRaceMusic() {
    return 0;
}
void UpdateSurfaceSound(const int32_t*, int32_t kind, int32_t surface, int32_t car, int32_t, int32_t) {}
void UpdateRumbleSound(const int32_t*, int32_t kind, int32_t car, int32_t wheel, int32_t) {}
void PlayHorn(int32_t player) {}
void StopHorn(int32_t player) {}
void PlayPositionalSound(const int32_t*, int32_t event, const int32_t* strength, int32_t playerFlag) {}
int32_t PlayHooter() {
    return 0;
}
// No scrape channel plays, so the first is free unless a test says otherwise.
namespace {
int32_t gFreeScrapeChannel;
} // namespace
int32_t FindFreeScrapeChannel() {
    return gFreeScrapeChannel;
}
void SetFreeScrapeChannel(int32_t channel) {
    gFreeScrapeChannel = channel;
}
void UpdateScrapeSound(int32_t channel, const int32_t*, int32_t mode, const int32_t* strength) {}
