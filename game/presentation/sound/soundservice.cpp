/*
 * Collects the race's loop, engine, effect, horn, music and commentary functions in one constant
 * table and hands it over through SetSoundServiceHooks, so that the race can call them without
 * naming this side of the program.
 */
#include "game/presentation/sound/soundservice.h"

#include "game/presentation/sound/commentary.h"
#include "game/presentation/sound/enginesounds.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/track/soundhooks.h"

namespace {

// Designated initialisers have to follow the field order of SoundServiceHooks, so a new entry goes
// where the struct declares it. A field left out here is a null pointer unless the struct gives it
// a default.
const SoundServiceHooks kSoundService = {
    .StartLoopSound = StartLoopSound,
    .SetLoopSoundMode = SetLoopSoundMode,
    .UpdateLoopSound = UpdateLoopSound,
    .StopLoopSound = StopLoopSound,
    .InitEngineSounds = InitEngineSounds,
    .SilenceEngineSounds = SilenceEngineSounds,
    .ResumeEngineSounds = ResumeEngineSounds,
    .UpdatePositionalEngines = UpdatePositionalEngines,
    .InitRaceSound = InitRaceSound,
    .LoadSampleBank = LoadSampleBank,
    .EnableRaceSound = EnableRaceSound,
    .StopRaceSounds = StopRaceSounds,
    .StopAllHorns = StopAllHorns,
    .PlayStartBeep = PlayStartBeep,
    .UpdateRaceSound = UpdateRaceSound,
    .StartRaceMusic = StartRaceMusic,
    .PlayCommentary = PlayCommentary,
    .SetCommentaryLanguage = SetCommentaryLanguage,
    .LoadPhraseIndex = LoadPhraseIndex,
    .UpdatePlayerInstruments = UpdatePlayerInstruments,
    .UpdateSurfaceSound = UpdateSurfaceSound,
    .UpdateRumbleSound = UpdateRumbleSound,
    .PlayHorn = PlayHorn,
    .StopHorn = StopHorn,
    .PlayPositionalSound = PlayPositionalSound,
    .PlayHooter = PlayHooter,
    .FindFreeScrapeChannel = FindFreeScrapeChannel,
    .UpdateScrapeSound = UpdateScrapeSound,
    .SetEnginePitchTrackers = SetEnginePitchTrackers,
};

} // namespace

void RegisterSoundService() {
    // The table is passed by address; being static, it lives as long as the program.
    SetSoundServiceHooks(&kSoundService);
}
