// Sound files for the sample disc and for test fixtures: RIFF WAVE PCM images, the four race sound
// packs (84 items in sample-id order), the front end's FE\SOUNDS files and the audio CD's tracks with
// their TRACKS.TXT manifest. Race effects differ by kind (crash, glass, scrape, skid, horn) and the
// tracks are a few bars of music made here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"

// A PCM WAV image: "RIFF", "WAVE", a 16-byte "fmt " chunk and the "data" chunk (padded to even).
std::vector<uint8_t> BuildWav(uint32_t channels, uint32_t bits, uint32_t rate,
                              const std::vector<uint8_t>& data);
// A short 8-bit mono tone, different for every id: a square wave of period 8 + id % 32 samples, of
// amplitude 48 about the silent 128 unless asked for another.
std::vector<uint8_t> ToneWav(uint32_t id, uint32_t rate, uint32_t samples, uint8_t amplitude = 48);
// A steady 8-bit mono note for a looping engine sample: a fundamental of about 8 + id % 32 samples a
// cycle and its harmonics, a whole number of cycles, so that the loop joins without a click and a
// change of playback rate is heard as the engine's note rising and falling.
std::vector<uint8_t> EngineToneWav(uint32_t id, uint32_t rate, uint32_t samples);
// A running engine's loop: six firings a loop at 22050 Hz (three at 11025, the same note), each a
// sharp knock ringing down in the exhaust with a puff of noise, every one a little stronger or weaker
// than the last, so that the loop throbs as an engine does rather than hums a tone. Played at the idle
// rate of the low voice (16141 Hz) it fires some 87 times a second. The tail of the last firing runs
// on into the loop's start, so that the loop joins without a click.
std::vector<uint8_t> EngineNoteWav(uint32_t id, uint32_t rate, uint32_t samples);

// The race samples 0-24 are the engines' loops: the engine notes, and the whines (3 and 15) and the
// whirr (24), which are tones. LO (1 inside, 13 outside) is the low voice, which plays alone while
// the engine idles, as it does over the results.
constexpr int kEngineSamples = 25;
constexpr bool IsEngineTone(int id) {
    return id == 3 || id == 15 || id == 24;
}
constexpr bool IsEngineIdle(int id) {
    return id == 1 || id == 13;
}
// An idling engine's loop for LO: the low note's firing (EngineNoteWav's, on average the same
// spacing, so the same note), over 48 firings, each a little early or late and stronger or weaker
// than the last, with a weak one every seventh: at the idle rate of the low voice (16141 Hz) the loop
// lasts more than half a second, and no stretch of it repeats within it.
constexpr uint32_t kIdleFirings = 48;
std::vector<uint8_t> EngineIdleWav(uint32_t id, uint32_t rate);
// The presentation phases' background loop starts at voice volume 127 where the effects play at 60 or
// less: it is recorded a quarter as loud, a bed under the pages rather than a tone over them.
constexpr int kBackgroundLoopSample = 83;
constexpr uint8_t kBackgroundLoopAmplitude = 12;

constexpr int kRaceSamples = 84;
// The race samples of one pack in sample-id order (wet packs differ at 39-44; the LO packs at 11025 Hz).
std::vector<std::vector<uint8_t>> RaceSampleImages(bool wet, bool small);
// Those samples named as the pack's items (the wet skids as WETSKIDn).
std::vector<BfpItem> RaceSoundPackItems(bool wet, bool small);

// The front end's sound file names, in bank order.
extern const char* const kFrontEndSoundNames[11];

// The audio CD's folder within the CD folder and its tracks: 1 the data track (no sound), 2-12 audio.
constexpr const char* kCdAudioFolder = "cd/AUDIO";
constexpr uint32_t kCdTrackMs = 7273; // four bars at 132 beats a minute

// The race sound packs, the front-end sounds and the audio CD below root; 1 on success.
int WriteSoundFiles(const std::string& root);
