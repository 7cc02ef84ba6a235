// Engine sounds: each local player's engine voices, the other cars' positional engines and the
// instruments (engine pitch, load, gear, speed) fed to them and to the HUD.
#pragma once
#include <array>
#include <cstdint>

#include "game/race/state/racestate.h"

constexpr int32_t kEngineVoices = 5;
constexpr int32_t kEnginePoolVoices = 2;
constexpr int32_t kLoudestEngines = 3;
constexpr int32_t kEngineCarRows = 16;
constexpr int32_t kSilentRate = 11025;

// The instrument values of one local player for one frame.
struct EngineInstruments {
    int32_t nRpm;                    // 2000-8500
    int32_t nSpeed;                  // whole units, 0-260
    int32_t nGear;                   // 0 neutral, 1-6; anything else counts as 1
    int32_t nLoad;                   // 0-100 per cent
    int32_t bHoldWhine, bHoldWhine2; // either set: the whine keeps its last volume
};

// The local players' engine voices (voice 1 is anVoice[0]) and what drives them.
struct EngineVoiceSet {
    std::array<int32_t, kEngineVoices> anVoice;
    std::array<int32_t, kEngineVoices> anSample; // S0-S4
    int32_t bEnabled;
    int32_t bStarted;
    std::array<int32_t, kLocalPlayers> abReselect;
    std::array<int32_t, kLocalPlayers> anInside;                // of the player's last listener class
    std::array<std::array<int32_t, 2>, kLocalPlayers> anFactor; // 16.16, volume kinds 0 and 1
    int32_t bReselectAll;
    int32_t nLastGear;
    int32_t nDip;
    int32_t nWobble;
    int32_t nWhineRamp;
    int32_t nSlewedLoad;
    int32_t nWhineVolume;
};

// One entry of the loudest other cars.
struct LoudEngine {
    int8_t nCar; // -1 empty
    uint8_t nLoudness;
    uint16_t nPan; // angle
};

// The race sample of a car's engine heard from inside (outside 0) or outside it.
int32_t EngineSampleForCar(int32_t car, int32_t outside);

// Race load: clears the state, starts the voices silent and pushes their release.
void InitEngineSounds();
int32_t ReleaseEngineSounds(); // clean-up function
// Every local engine voice to nEffectsVolume x factor / 128; updates stop until the next re-selection.
void SilenceEngineSounds(int32_t factor);
void ResumeEngineSounds();
void UpdatePlayerInstruments();
void UpdateEngineSound(const EngineInstruments& values, int32_t player);
void UpdateWhineAndWhirr(const EngineInstruments& values);
void UpdateEngineListener(int32_t player);
void ChooseEngineSamples(int32_t outside, int32_t player);
void StartEngineVoices();
// A local player's view changed (forceAll 0) or every set is to start again (1).
void RequestEngineReselect(int32_t player, int32_t forceAll);
// Both engine pitch values of every local player.
void SetEnginePitchTrackers(int32_t pitch);

void UpdatePositionalEngines();
void InsertLoudestEngine(int32_t car, int32_t loudness, int32_t pan);
// 1 when the car's engine plays (or played on); 0 when no pool voice was free or it did not start.
int32_t PlayCarEngine(int32_t car, int32_t volume, int32_t pan);
// The make table's rate, or 11025 outside 2000-8500.
int32_t RateForRpm(int32_t rpm);
// The number of other cars' engines heard at once (set by the race sound's set-up).
void SetPositionalEngineBudget(int32_t budget);
int32_t GetPositionalEngineBudget();
// Stops the other cars' engine voices.
void StopPositionalEngines();
// Whether the race's sound is on, which the race sound hands down each time it switches; the other
// cars' engines are heard only while it is.
void SetPositionalEnginesHeard(int32_t on);

// The tables, for tests: rate and volume by step.
enum EngineTable : int32_t {
    ENGINE_LOW,
    ENGINE_HIGH,
    ENGINE_MAKE,
    ENGINE_WHINE,
    ENGINE_WHIRR,
    kEngineTables
};
int32_t EngineTableSteps(int32_t table); // the last step
int32_t EngineTableRate(int32_t table, int32_t step);
int32_t EngineTableVolume(int32_t table, int32_t step);
extern const std::array<int32_t, 24> kEngineWobble;

// The wobble's own random numbers 0-32767, apart from the game's so that the race runs alike with or
// without sound; InitEngineSounds seeds them.
int32_t EngineRandom();
void SeedEngineRandom(uint32_t seed);

// What the module holds, for tests.
const EngineVoiceSet& GetEngineVoiceSet();
const LoudEngine& GetLoudestEngine(int32_t i);
int32_t GetEnginePoolVoice(int32_t slot);
int32_t GetCarEngineSlot(int32_t car); // -1 none
int32_t IsCarEngineHeard(int32_t car);
// The engine pitch (0) and the rpm the HUD shows (1) of a local player.
int32_t GetEnginePitch(int32_t player, int32_t which);
