/*
 * Turns race events and car states into single effects and running loops of the sound library.
 * InitRaceSound has to come before LoadSampleBank, because it sets the dry or wet choice that
 * picks the pack. A sound at a point goes through the listener first, which gives loudness and pan
 * and makes the hearing player's class current; the volume factor is then read from that class.
 * UpdateRaceSound moves the fades and other periodic work on. Settings survive from race to race,
 * while voices and car state are cleared whole.
 */
#include "game/presentation/sound/racesound.h"

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/sound/enginesounds.h"
#include "game/presentation/sound/listener.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "platform/extensions.h"

// Positions 0 to 38. The kSample constants below are positions in this order, so a name put in or
// taken out shifts the ids after it.
#define RACE_SAMPLES_COMMON_HEAD                                                                             \
    "ENG_OUT\\QUIB.WAV", "ENG_IN\\LO.WAV", "ENG_IN\\HI2.WAV", "ENG_IN\\WHINE.WAV", "ENG_IN\\ROVEL.WAV",      \
        "ENG_IN\\KESTA.WAV", "ENG_IN\\ORLA.WAV", "ENG_IN\\TAKARI.WAV", "ENG_IN\\CORVAIS.WAV",                \
        "ENG_IN\\DELAUNE.WAV", "ENG_IN\\MERRICK.WAV", "ENG_IN\\HALDE.WAV", "ENG_OUT\\QUIB.WAV",              \
        "ENG_OUT\\LO.WAV", "ENG_OUT\\HI2.WAV", "ENG_OUT\\WHINE.WAV", "ENG_OUT\\ROVEL.WAV",                   \
        "ENG_OUT\\KESTA.WAV", "ENG_OUT\\ORLA.WAV", "ENG_OUT\\TAKARI.WAV", "ENG_OUT\\CORVAIS.WAV",            \
        "ENG_OUT\\DELAUNE.WAV", "ENG_OUT\\MERRICK.WAV", "ENG_OUT\\HALDE.WAV", "WHIRR.WAV", "COLLIS1.WAV",    \
        "COLLIS2.WAV", "COLLIS3.WAV", "COLLIS4.WAV", "COLLIS5.WAV", "COLLIS6.WAV", "HLIGHT1.WAV",            \
        "HLIGHT2.WAV", "SWIPE1.WAV", "SWIPE2.WAV", "SWIPE3.WAV", "SWIPE4.WAV", "SCREEN1.WAV", "SCREEN2.WAV"
// Starts at position 45, after the six skid names that differ between the two rows.
#define RACE_SAMPLES_COMMON_TAIL                                                                             \
    "CONE.WAV", "MIRROR.WAV", "GRSKID1.WAV", "GRSKID2.WAV", "GRAVEL_S.WAV", "SCRAPE1.WAV", "ROLL1.WAV",      \
        "ROLL2.WAV", "ROLL3.WAV", "ROLL4.WAV", "ROLL5.WAV", "RUMBLE1.WAV", "RUMBLE2.WAV", "RUMBLE3.WAV",     \
        "RUMBLE4.WAV", "RUMBLE5.WAV", "RUMBLE6.WAV", "RUMBLE7.WAV", "RUMBLE8.WAV", "BACKFIRE.WAV",           \
        "CONE.WAV", "SIGN.WAV", "ONGRASS.WAV", "ONGRAVEL.WAV", "STARTER1.WAV", "STARTER2.WAV",               \
        "CARHORN.WAV", "CARHORN2.WAV", "CARHORN3.WAV", "CARHORN4.WAV", "HOOTER.WAV", "FCLAP.WAV",            \
        "FRUMBLE.WAV", "FORWBACK.WAV", "UPDOWN.WAV", "OPTION.WAV", "WETSND.WAV", "WETSNDIN.WAV",             \
        "LOOP2.WAV", "?"

// Row 0 is dry and row 1 wet. Both keep the same positions, so one sample id serves either pack.
const char* const SampleNameTable[2][kRaceSampleCount + 1] = {
    {RACE_SAMPLES_COMMON_HEAD, "SKID1.WAV", "SKID2.WAV", "SKID3.WAV", "SKID4.WAV", "SKID5.WAV", "SKID6.WAV",
     RACE_SAMPLES_COMMON_TAIL},
    {RACE_SAMPLES_COMMON_HEAD, "WETSKID1.WAV", "WETSKID2.WAV", "WETSKID3.WAV", "WETSKID4.WAV", "WETSKID5.WAV",
     "WETSKID6.WAV", RACE_SAMPLES_COMMON_TAIL},
};
#undef RACE_SAMPLES_COMMON_HEAD
#undef RACE_SAMPLES_COMMON_TAIL

namespace {

constexpr int32_t kBeepVolume = 60;
constexpr int32_t kCentre = 64;
constexpr int32_t kLoopStartVolume = 127;
// From a start volume of 127 the loop goes 123, 119 and so on to 3, and the 32nd step ends it.
constexpr int32_t kLoopFadeStep = 4;
constexpr int32_t kLoopFadeCeiling = 124;
constexpr int32_t kSmallMemoryMB = 16;

constexpr int32_t kImpactScale = 0xE666;   // 0.9
constexpr int32_t kQuietest = 0xF5C;       // 0.06
constexpr int32_t kCollisionFrom = 0x6666; // 0.4
constexpr int32_t kShotRate = 2500;
constexpr int32_t kSkidStrength = 0x13333; // 1.2
constexpr int32_t kFadeFactor = 0xE666;    // 0.9

constexpr int32_t kSampleCollision = 25, kSampleCollisionLast = 30;
constexpr int32_t kSampleHeadlight = 31, kSampleSwipe = 33, kSampleSwipeLast = 36, kSampleScreen = 37;
constexpr int32_t kSampleSkid = 39, kSampleCone = 45, kSampleMirror = 46, kSampleGrassSkid = 47;
// One above the last rumble sample: UpdateRumbleSound takes at least 1 off it, giving 63 for the
// slowest and 56 for the fastest.
constexpr int32_t kSampleGravelSkid = 49, kSampleScrape = 50, kSampleRoll = 51, kSampleRumbleSlowest = 64;
constexpr int32_t kSampleBackfire = 64, kSampleProp = 65, kSampleSign = 66, kSampleGrass = 67;
constexpr int32_t kSampleGravel = 68, kSampleHorn = 71, kSampleHooter = 75, kSampleThunderClap = 76;
constexpr int32_t kSampleDialogClick = 78, kSampleWetRoad = 81, kSampleRainInside = 82;

// Free is 2 and not 0, so a row of plain zeros would count as taken; SoundFade's initialiser is
// what makes a cleared row free.
enum FadeState : uint8_t { FADE_HANDED = 0, FADE_RUNNING = 1, FADE_FREE = 2 };

// The race music by championship track, and by circuit outside a championship.
constexpr int32_t kChampMusic[12] = {3, 4, 5, 6, 3, 4, 5, 6, 3, 4, 5, 6};
constexpr int32_t kRaceMusic[10] = {3, 4, 5, 6, 3, 4, 5, 6, 3, 4};

struct LoopSound {
    int32_t voice;
    // What PlaySample returned at the start. UpdateLoopSound goes by this and doesn't ask whether
    // the voice still runs.
    int32_t playing;
    uint8_t mode = LOOP_HOLD;
    int32_t volume;
};

// A voice handed over to die away. The row is its only holder from then on, since the car that
// gave it up sets its own number to 0.
struct SoundFade {
    int32_t voice;
    uint8_t volume;
    uint8_t state = FADE_FREE;
};

struct CarSound {
    int32_t skidVoice;
    // One bit for each wheel that skids, wheel 0 in bit 0. The sound ends when the last bit goes.
    uint8_t skidMask;
    int32_t skidActive;
    // Set by RequestSkidRelease and carried out by the next UpdateRaceSound.
    int32_t skidRelease;
    uint8_t surfaceKind;
    // Left by a surface change for UpdateSkidSound, which then starts a new sample for the new
    // ground and clears it.
    int32_t surfaceChanged;
    // The volume last worked out for the car's skid or surface sound, whichever came later; a fade
    // starts from it.
    uint8_t lastVolume;
    int32_t rumbleVoice;
    uint8_t rumbleMask;
    int32_t surfaceVoice;
    // Wheels 0 and 2 are the left side, 1 and 3 the right, as SurfacePan reads them.
    uint8_t wheelSurface[4];
};

// The race's sound settings: on or off, the dry or wet pack and its data block, the loop sound's
// start volume. They outlive a race's voices: a load or a setter sets each.
struct RaceSoundSettings {
    int32_t enabled;
    int32_t wet;
    void* pack; // the sound pack's data block, which holds the appended samples
    int32_t loopStartVolume = kLoopStartVolume;
};

// The voices of a race, cleared whole by each race's sound set-up: the last race's voices ended with
// it and may now be another sound's, which a fade or a stop would take.
struct RaceSoundState {
    int32_t oneShot[kOneShotVoices];
    int32_t thunder;
    int32_t startBeepVoice;
    int32_t hooter;
    int32_t dialogClick;
    int32_t rainInside;
    int32_t rainFrames;
    int32_t scrape[kScrapeVoices];
    int32_t horn[kHornVoices];
    CarSound car[kSoundCarRows];
    SoundFade fade[kFadeRows];
    // Counts the rows that aren't free, so each change to or from FADE_FREE has to adjust it.
    uint8_t fadeCount;
    LoopSound loop;
};

RaceSoundSettings sSettings = {};
RaceSoundState sRaceSound = {};

int32_t LocalPlayers() {
    const int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > 4 ? 4 : n;
}

// Takes 64 bits so that a product of two 16.16 values can be passed before the shift. The shift
// rounds down: -0.5 gives -1, not 0.
int32_t Whole(int64_t fixed) {
    return static_cast<int32_t>(fixed >> 16);
}

// Whole part of loudness x a 16.16 factor, at most limit.
int32_t ScaledVolume(int32_t loudness, int32_t factor, int32_t limit) {
    // Loudness 80 with a factor of 0.5 (0x8000) gives 40. Only the upper end is limited.
    const int32_t v = Whole(int64_t{loudness} * factor);
    return v > limit ? limit : v;
}

int32_t PanOf(int32_t angle) {
    return GetListenerStereo() ? PanFromAngle(angle) : kCentre;
}

// A number of 0 means no voice, so the library is asked only about positive ones.
int32_t IsPlaying(const int32_t& voice) {
    return voice > 0 && IsVoicePlaying(&voice);
}

// The number is cleared even if the voice had already ended, so a later call can't act on a voice
// that has become another sound's.
void Stop(int32_t& voice) {
    if (IsPlaying(voice)) StopVoice(&voice);
    voice = 0;
}

int32_t ImpactSampleForStrength(int32_t s) {
    if (s < kCollisionFrom) {
        const int32_t id = kSampleSwipe + Whole(int64_t{s} * 10);
        return id > kSampleSwipeLast ? kSampleSwipeLast : id;
    }
    const int32_t id = kSampleCollision + Whole(int64_t{s - kCollisionFrom} * 10);
    return id > kSampleCollisionLast ? kSampleCollisionLast : id;
}

int32_t SampleForEvent(int32_t event, int32_t s) {
    switch (event) {
    case SND_IMPACT:
    case SND_BLAST:
        return ImpactSampleForStrength(s);
    case SND_MIRROR:
        return kSampleMirror;
    case SND_HEADLIGHT:
        return kSampleHeadlight + crt::rand() % 2;
    case SND_SCREEN:
        return kSampleScreen + crt::rand() % 2;
    case SND_LANDING:
        return kSampleRoll + crt::rand() % 5;
    case SND_CONE:
        return kSampleCone;
    case SND_BACKFIRE:
    case SND_SHOT:
        return kSampleBackfire;
    case SND_OBJECT_HIT:
    case SND_OBJECT_BOUNCE:
    case SND_OBJECT_BLAST:
        return kSampleProp;
    case SND_SIGN:
        return kSampleSign;
    default:
        // An event without a case of its own is already a sample id.
        return event;
    }
}

int32_t ValidCar(int32_t car) {
    return car >= 0 && car < kSoundCarRows;
}

int32_t HumanCar(int32_t car) {
    // The range test comes first and guards the index into carPlayer. A value of -1 there means
    // that no player drives the car.
    return ValidCar(car) && gRace.carPlayer[car] != -1;
}

int32_t ListenerInside() {
    // Answers for whichever player was made current last, so the caller has to set the class or
    // run a listener test before.
    return GetCurrentListenerClass().Inside;
}

// Each call takes a tenth off and rounds down, so 100 goes 89, 80, 71. The rounding makes sure
// that the volume reaches 1, where the voice is stopped.
void UpdateChannelFades() {
    for (SoundFade& f : sRaceSound.fade) {
        if (f.state == FADE_FREE) continue;
        // The voice ended by itself: the row is given back without a stop.
        if (!IsPlaying(f.voice)) {
            f.voice = 0;
            f.state = FADE_FREE;
            if (sRaceSound.fadeCount) sRaceSound.fadeCount--;
            continue;
        }
        const int32_t volume = Whole(int64_t{f.volume} * kFadeFactor);
        if (volume <= 1) {
            StopVoice(&f.voice);
            f.state = FADE_FREE;
            if (sRaceSound.fadeCount) sRaceSound.fadeCount--;
            continue;
        }
        f.volume = static_cast<uint8_t>(volume);
        SetVoiceVolume(&f.voice, volume);
        f.state = FADE_RUNNING;
    }
}

// Player 0's rain on the roof, loudest and lowest when the car stands.
void UpdateRainInside() {
    const int16_t view = gCameraChoice.playerView[0];
    const int32_t inside =
        !gCameraChoice.tvCameraMode && (view == VIEW_IN_CAR || view == VIEW_BONNET || view == VIEW_REAR);
    if (!inside) {
        Stop(sRaceSound.rainInside);
        return;
    }
    // The cast and the remainder keep the index inside the car tables, even for a negative player
    // car.
    const int32_t car = static_cast<uint8_t>(gRace.playerCar[0]) % kCarRows;
    // Speed times the inverse of the top speed gives the share of top speed without a division.
    int32_t f = MulFixed(gCarBody[car].nSpeed, gCarDrivetrain[car].nInvTopSpeed);
    // Backing up makes it louder and lower than at rest; the voice holds volume and rate in range.
    f = f > FIXED_ONE ? FIXED_ONE : f;
    // At rest the volume is 90 and the rate 22050; at half the top speed 53 and 33075; at top
    // speed 15 and 44100.
    const int32_t volume = 90 - Whole(int64_t{f} * 75);
    const int32_t rate = 22050 + Whole(int64_t{f} * 22050);
    // Starts the voice if it isn't running. After a failed start the next turn tries again.
    if (!IsPlaying(sRaceSound.rainInside) &&
        !PlaySample(kSampleRainInside, 0, volume, 0, kCentre, &sRaceSound.rainInside))
        return;
    SetVoiceVolume(&sRaceSound.rainInside, volume);
    SetVoiceRate(&sRaceSound.rainInside, rate);
}

void ReleaseRequestedSkids() {
    for (CarSound& c : sRaceSound.car) {
        // Only cars with a request are touched. The mask is emptied too, so the next skid of the
        // car counts as a first wheel and starts a new voice.
        if (!c.skidRelease) continue;
        c.skidMask = 0;
        c.skidActive = 0;
        Stop(c.skidVoice);
        c.skidRelease = 0;
    }
}

// Gives the call the form of the other functions handed to PushCleanup: no arguments and a result
// of 1.
int32_t ReleaseSpeechStreams() {
    FreeSpeechStreams();
    return 1;
}

// The engine sounds hear the other cars only while the race's sound is on.
void SetEnabled(int32_t on) {
    sSettings.enabled = on;
    SetPositionalEnginesHeard(on);
}

} // namespace

void LoadSampleBank() {
    // With 16 MB or less the smaller-memory pack of the same weather is taken.
    bool small = GetPhysicalMemoryMB() <= kSmallMemoryMB;
    const char* name = sSettings.wet ? (small ? "DATA\\SOUNDWLO.BFP" : "DATA\\SOUNDWET.BFP")
                                     : (small ? "DATA\\SOUNDDLO.BFP" : "DATA\\SOUNDDRY.BFP");
    // Race ids are pack positions: the bank must be empty. What the front end's unwind left there
    // (its loaded files) is freed first, and so is a pack of ours that was never released.
    if (sSettings.pack)
        FreeRaceSamples();
    else if (GetBankSampleCount() != 0)
        FreeSampleBank();
    sSettings.pack = OpenPack(name, PATH_CD, 0);
    if (sSettings.pack) {
        // Entries are added in pack order, which makes the bank position equal to the sample id. A
        // pack that runs out early leaves the later ids without a sample.
        for (int32_t i = 0; i < kRaceSampleCount; i++) {
            void* item = NextPackEntry();
            if (!item) break;
            AddBankSample(item, GetPackEntrySize());
        }
        ClosePack();
    }
    // Registered even when no pack was opened; FreeRaceSamples copes with a null block.
    PushCleanup(FreeRaceSamples);
    PushCleanup(DisableRaceSound);
    // Without its pack the race runs silent.
    SetEnabled(sSettings.pack ? 1 : 0);
}

int32_t FreeRaceSamples() {
    StopAllVoices(); // the samples live in the pack's block
    // The bank is forgotten before the block is freed, as its entries point into it.
    ForgetSampleBank();
    if (sSettings.pack) FreeMemory(sSettings.pack);
    // Null tells the next LoadSampleBank that there is no pack left to release.
    sSettings.pack = nullptr;
    return 1;
}

int32_t DisableRaceSound() {
    SetEnabled(0);
    return 1;
}

int32_t IsRaceSoundEnabled() {
    return sSettings.enabled;
}

// Plays whatever the enabled setting says, as do the hooter and the dialog click.
void PlayStartBeep(int32_t final) {
    PlaySample(final ? kSampleFinalBeep : kSampleStartBeep, 1, kBeepVolume, 0, kCentre,
               &sRaceSound.startBeepVoice);
}

int32_t StartLoopSound() {
    // An earlier loop is ended first, or its voice number would be overwritten and nothing could
    // stop it any more.
    StopLoopSound();
    LoopSound& l = sRaceSound.loop;
    l.volume = sSettings.loopStartVolume;
    l.playing = PlaySample(kSampleLoop, 0, l.volume, 0, kCentre, &l.voice);
    l.mode = LOOP_HOLD;
    return l.playing;
}

void SetLoopSoundMode(uint8_t mode) {
    sRaceSound.loop.mode = mode;
}

void UpdateLoopSound() {
    LoopSound& l = sRaceSound.loop;
    // Does nothing until SetLoopSoundMode has asked for the fade, or when the loop never started.
    if (l.mode != LOOP_FADE || !l.playing) return;
    l.volume -= kLoopFadeStep;
    // Brings a start volume set above the usual range down to 124 at the first step.
    if (l.volume > kLoopFadeCeiling) l.volume = kLoopFadeCeiling;
    if (l.volume <= 0) {
        StopLoopSound();
        return;
    }
    SetVoiceVolume(&l.voice, l.volume);
}

void StopLoopSound() {
    LoopSound& l = sRaceSound.loop;
    if (l.playing) StopVoice(&l.voice);
    l.playing = 0;
    // Back to hold, so that a finished fade doesn't carry over.
    l.mode = LOOP_HOLD;
}

void SetLoopSoundStartVolume(int32_t volume) {
    // Heard from the next StartLoopSound on; a loop already running keeps its volume.
    sSettings.loopStartVolume = volume;
}

void InitRaceSound() {
    // First of all, so that no voice number of the last race is left when sounds start again.
    ResetRaceSound();
    const GameInfo& info = *gpGameInfo;
    InitSound(info.bStereoEffects ? 2 : 0);
    AllocSpeechStreams();
    // The streams come from the race heap: they go with it.
    PushCleanup(ReleaseSpeechStreams);
    InitListener(info.bStereoEffects);
    // More local players and a storm leave fewer positional engines: one player gets 2, or 1 in a
    // storm, while four players would give -1 and get 0.
    int32_t budget = (GetWeatherStorm() ? 2 : 3) - LocalPlayers();
    SetPositionalEngineBudget(budget < 0 ? 0 : budget);
    // LoadSampleBank reads this to choose the pack, and the surface and rain sounds test it during
    // the race.
    sSettings.wet = GetWeatherWet() ? 1 : 0;
    EnableRaceSound();
}

void ResetRaceSound() {
    sRaceSound = RaceSoundState{};
}

void EnableRaceSound() {
    SetEnabled(1);
}

// Ends the running sounds of cars and weather. One-shots, thunder, beeps and the loop sound are
// left to play out or to their own stop.
void StopRaceSounds() {
    RaceSoundState& s = sRaceSound;
    for (CarSound& c : s.car) Stop(c.skidVoice);
    for (int32_t& v : s.scrape) Stop(v);
    for (CarSound& c : s.car) {
        Stop(c.rumbleVoice);
        Stop(c.surfaceVoice);
    }
    // Turned off before the fades are emptied; the update calls return at once from here on, so
    // none starts a voice again.
    SetEnabled(0);
    for (SoundFade& f : s.fade) {
        Stop(f.voice);
        f.state = FADE_FREE;
    }
    s.fadeCount = 0;
    StopAllHorns();
    StopPositionalEngines();
    // Rain is started only in the wet, so there is nothing to stop otherwise.
    if (sSettings.wet) Stop(s.rainInside);
}

void StopAllHorns() {
    for (int32_t& v : sRaceSound.horn) Stop(v);
}

void UpdateRaceSound() {
    UpdateChannelFades();
    // The rain is adjusted on every second call.
    if (sSettings.wet && (++sRaceSound.rainFrames & 1) == 0) UpdateRainInside();
    if (gpGameInfo->nLocalPlayers == 1) UpdateListenerHeading();
    ReleaseRequestedSkids();
}

int32_t StartRaceMusic() {
    const GameInfo& info = *gpGameInfo;
    if (!info.bGameMusic) return 0;
    int32_t track = 0;
    if (info.nGameMode == CHAMPIONSHIP) {
        const int32_t i = info.ChampInfo.nChampTrack;
        if (i >= 0 && i < 12) track = kChampMusic[i];
    } else if (info.nTrack >= 0 && info.nTrack < 10) {
        track = kRaceMusic[info.nTrack];
    }
    // Track 0 means no music: an index outside the tables leaves it at 0 and nothing is played.
    return track ? PlayCdTrack(track, info.nCdVolume, 0, 0) : 0;
}

// Takes over a running voice. The caller has to set its own number to 0 afterwards, or it would go
// on steering a voice that is fading. Cars use their own number as the row, so a skid and a
// surface sound of one car share it.
void StartChannelFade(int32_t row, int32_t voice, int32_t volume) {
    if (row < 0 || row >= kFadeRows) return;
    SoundFade& f = sRaceSound.fade[row];
    // A row still in use loses its old voice at once. The count goes down here and up again below,
    // so it stays right.
    if (f.state != FADE_FREE) {
        if (IsPlaying(f.voice)) StopVoice(&f.voice);
        if (sRaceSound.fadeCount) sRaceSound.fadeCount--;
    }
    f.voice = voice;
    f.volume = static_cast<uint8_t>(volume < 0 ? 0 : volume > 255 ? 255 : volume);
    f.state = FADE_HANDED;
    sRaceSound.fadeCount++;
}

void PlayPositionalSound(const int32_t* position, int32_t event, const int32_t* strength,
                         int32_t playerFlag) {
    if (!sSettings.enabled || !position || !strength) return;
    int32_t s = *strength;
    if (event == SND_IMPACT) s = MulFixed(s, kImpactScale);
    // Strengths under 0.06 are dropped before the listener is asked. For an impact this is after
    // the scaling by 0.9.
    if (s < kQuietest) return;
    const int32_t loud =
        event == SND_IMPACT || event == SND_BACKFIRE || event == SND_SHOT || event == SND_BLAST;
    // Loud events are heard as if 16 times stronger, so 0.5 counts as 8.0, held at the largest
    // value instead of overflowing. The sample is still picked by the unscaled strength.
    const int32_t listening =
        loud ? static_cast<int32_t>(int64_t{s} * 16 > INT32_MAX ? INT32_MAX : s * 16) : s;
    // Has to come before the listener test below, because it halves the distance of the next one.
    if (event == SND_BLAST) SetListenerBlast(SND_BLAST);
    // Thunder has no place on the track: it plays in the centre at 100 times its strength, without
    // distance or view.
    if (event == SND_THUNDER) {
        const int32_t sample = kSampleThunderClap + (crt::rand() & 1);
        PlaySample(sample, 1, Whole(int64_t{s} * 100), 0, kCentre, &sRaceSound.thunder);
        return;
    }
    int32_t pan = 0, loudness = 0;
    if (!NearestListenerLoudness(nullptr, position, &pan, listening, &loudness)) return;
    const int32_t sample = SampleForEvent(event, s);
    // Reads the class that the test above has just set to the loudest player's.
    const int32_t factor =
        ListenerVolumeScale(GetCurrentListenerClass(), playerFlag ? KIND_PLAYER_EFFECT : KIND_OTHER_EFFECT);
    if (factor == 0) return;
    const int32_t volume = ScaledVolume(loudness, factor, 127);
    // The first idle voice takes the sound. If all are busy it is dropped, and no running effect
    // is cut off.
    for (int32_t& voice : sRaceSound.oneShot) {
        if (IsPlaying(voice)) continue;
        if (PlaySample(sample, 1, volume, 0, PanOf(pan), &voice) && event == SND_SHOT)
            SetVoiceRate(&voice, kShotRate);
        return;
    }
}

// Only looks and reserves nothing: until a scrape is started on the channel, another call returns
// the same one. -1 means all are busy.
int32_t FindFreeScrapeChannel() {
    for (int32_t i = 0; i < kScrapeVoices; i++)
        if (!IsPlaying(sRaceSound.scrape[i])) return i;
    return -1;
}

void UpdateScrapeSound(int32_t channel, const int32_t* position, int32_t mode, const int32_t* strength) {
    if (!sSettings.enabled || channel < 0 || channel >= kScrapeVoices || !position || !strength) return;
    int32_t& voice = sRaceSound.scrape[channel];
    int32_t pan = 0, loudness = 0;
    const int32_t s = static_cast<int32_t>(int64_t{*strength} * 4 > INT32_MAX ? INT32_MAX : *strength * 4);
    const int32_t heard = NearestListenerLoudness(nullptr, position, &pan, s, &loudness);
    // Handled before the earshot and volume tests, so a scrape that can't be heard any more still
    // stops.
    if (mode == SCRAPE_STOP) {
        Stop(voice);
        return;
    }
    // Scrapes get half the factor of the player's other effects.
    const int32_t factor = ListenerVolumeScale(GetCurrentListenerClass(), KIND_PLAYER_EFFECT) / 2;
    if (factor == 0 || !heard) return;
    const int32_t volume = ScaledVolume(loudness, factor, 100);
    if (volume <= 0) return;
    if (mode == SCRAPE_START) {
        if (!IsPlaying(voice)) PlaySample(kSampleScrape, 0, volume, 0, PanOf(pan), &voice);
    } else if (mode == SCRAPE_UPDATE && IsPlaying(voice)) {
        SetVoicePan(&voice, PanOf(pan));
        SetVoiceVolume(&voice, volume);
    }
}

void UpdateRumbleSound(const int32_t* point, int32_t action, int32_t car, int32_t wheel, int32_t speed) {
    if (!sSettings.enabled || !HumanCar(car) || wheel < 0 || wheel > 3 || !point) return;
    CarSound& c = sRaceSound.car[car];
    const uint8_t bit = static_cast<uint8_t>(1u << wheel);
    if (action == RUMBLE_STOP) {
        // The voice is shared by the car's wheels and ends only when the last one has left the
        // rumble strip.
        c.rumbleMask = static_cast<uint8_t>(c.rumbleMask & ~bit);
        if (c.rumbleMask == 0) Stop(c.rumbleVoice);
        return;
    }
    // An update for a car with no wheel noted is taken as the start, so a missed start call does
    // no harm.
    if (action == RUMBLE_UPDATE && c.rumbleMask == 0) action = RUMBLE_START;
    // The voice belongs to the first wheel; a further one only joins the mask.
    if (action == RUMBLE_START && c.rumbleMask != 0) {
        c.rumbleMask |= bit;
        return;
    }
    if (action == RUMBLE_START) c.rumbleMask = bit;
    // Share of the sample range, at least 0.15 and otherwise 1.6 times the speed. Speed 0.5 gives
    // 0.8, so 64 - 6 = sample 58; from about 0.63 on it is 56.
    int32_t t = 0x2666; // 0.15
    if (speed > 0x1999) {
        t = MulFixed(speed, 0x19999);
        if (t > FIXED_ONE) t = FIXED_ONE;
    }
    const int32_t sample = kSampleRumbleSlowest - Whole(int64_t{t} * 8);
    int32_t pan = 0, loudness = 0;
    if (!NearestListenerLoudness(nullptr, point, &pan, FIXED_ONE, &loudness)) return;
    const int32_t factor = ListenerVolumeScale(GetCurrentListenerClass(), KIND_RUMBLE);
    int32_t volume = 0;
    // Below a speed of 0.02 the volume stays 0.
    if (int64_t{speed} * 100 >= 2 * FIXED_ONE) {
        // Kept in 16.16 to the end: only the volume is a whole number.
        const int64_t scaled = ((((int64_t{loudness} * factor) * speed) >> 16) * 2) >> 16;
        // Loudness x factor x speed x 2: loudness 80, factor 1.0 and speed 0.25 give 40.
        volume = scaled > 100 ? 100 : static_cast<int32_t>(scaled);
    }
    if (action == RUMBLE_START) {
        if (!IsPlaying(c.rumbleVoice)) PlaySample(sample, 0, volume, 0, PanOf(pan), &c.rumbleVoice);
    } else if (IsPlaying(c.rumbleVoice)) {
        SetVoicePan(&c.rumbleVoice, PanOf(pan));
        SetVoiceVolume(&c.rumbleVoice, volume);
    }
}

namespace {

// A wheel comes onto another surface: it counts at once where the new one ranks lower (in the wet, also
// where it leaves the road for a listener outside the car), else once another wheel is on it too. 1
// when the car's surface changed with it, fade set where the old surface's sound fades out.
int32_t TakeWheelSurface(CarSound& c, int32_t wheel, uint8_t now, int32_t wet, int32_t* fade) {
    const uint8_t old = c.wheelSurface[wheel];
    const uint8_t carWas = c.surfaceKind;
    int32_t changed = 0;
    // Going to a lower surface number takes this branch, and so does leaving wet tarmac when heard
    // from outside.
    const int32_t atOnce = wet ? now < old || (old == SURF_TARMAC && !ListenerInside()) : now < old;
    if (atOnce) {
        c.wheelSurface[wheel] = now;
        if (c.surfaceKind != now) {
            int32_t all = 1;
            // The car follows only when all four wheels are on the new surface; one wheel coming
            // back changes nothing yet.
            for (uint8_t w : c.wheelSurface) all = all && w == now;
            changed = all;
        }
    } else {
        // Here two wheels are enough: the first one is only noted, and the second finds it there
        // and switches the car.
        for (int32_t w = 0; w < 4; w++)
            if (w != wheel && c.wheelSurface[w] == now && c.surfaceKind != now) changed = 1;
        c.wheelSurface[wheel] = now;
    }
    if (changed) {
        c.surfaceKind = now;
        c.surfaceChanged = 1;
        *fade = carWas == SURF_GRAVEL || (carWas == SURF_GRASS && now == SURF_TARMAC);
    }
    return changed;
}

// The side the car's surface sound comes from: the side whose wheels are on it, the middle for both.
int32_t SurfacePan(const CarSound& c) {
    const int32_t left = c.wheelSurface[0] == c.surfaceKind || c.wheelSurface[2] == c.surfaceKind;
    const int32_t right = c.wheelSurface[1] == c.surfaceKind || c.wheelSurface[3] == c.surfaceKind;
    return left && right ? 64 : left ? 32 : 96;
}

} // namespace

void UpdateSurfaceSound(const int32_t*, int32_t, int32_t surface, int32_t car, int32_t wheel, int32_t speed) {
    if (!sSettings.enabled || !HumanCar(car) || wheel < 0 || wheel > 3) return;
    // The sound belongs to the player's own car, so no distance is tested. The class must be set
    // before TakeWheelSurface and the volume, which both read it.
    SetListenerClassForPlayer(gRace.carPlayer[car]);
    CarSound& c = sRaceSound.car[car];
    const int32_t wet = sSettings.wet;
    const uint8_t old = c.wheelSurface[wheel];
    // Surfaces 1 and 16 leave the wheel on what it was on before.
    const uint8_t now = surface == 1 || surface == 16 ? old : static_cast<uint8_t>(surface);
    int32_t fade = 0;
    const int32_t changed = now != old && TakeWheelSurface(c, wheel, now, wet, &fade);
    int32_t sample = 0, kind = -1;
    // Chosen by the surface of the whole car, not of this wheel. Dry tarmac leaves kind at -1 and
    // has no loop.
    if (c.surfaceKind == SURF_TARMAC && wet) {
        sample = kSampleWetRoad, kind = KIND_WET_LOOP;
    } else if (c.surfaceKind == SURF_GRASS) {
        sample = kSampleGrass, kind = KIND_GRASS_LOOP;
    } else if (c.surfaceKind == SURF_GRAVEL) {
        sample = kSampleGravel, kind = KIND_GRAVEL_LOOP;
    } else if (c.surfaceKind >= 4 && c.surfaceKind <= 15) {
        return;
    }
    if (changed && IsPlaying(c.surfaceVoice)) {
        if (fade) {
            // The old voice dies away in the fade row. Its number is cleared so that the Stop
            // before the new sample can't cut it short.
            StartChannelFade(car, c.surfaceVoice, c.lastVolume);
            c.surfaceVoice = 0;
        } else {
            Stop(c.surfaceVoice);
        }
    }
    if (wet) {
        if (surface == 1 || surface == 16) {
            if (ListenerInside()) Stop(c.surfaceVoice);
            return;
        }
    } else if (surface == 0 || surface == 1 || surface == 16 || c.surfaceKind == SURF_TARMAC) {
        return;
    }
    if (kind < 0) return;
    int32_t volume = Whole(int64_t{100} * ListenerVolumeScale(GetCurrentListenerClass(), kind));
    if (volume <= 0) {
        Stop(c.surfaceVoice);
        return;
    }
    // Off tarmac the speed counts double: factor 1.0 and speed 0.25 give 50 on grass but 25 on wet
    // tarmac.
    volume = Whole(int64_t{volume} * speed * (c.surfaceKind == SURF_TARMAC ? 1 : 2));
    if (volume > 100) volume = 100;
    if (volume < 0) volume = 0;
    const int32_t pan = GetListenerStereo() ? SurfacePan(c) : kCentre;
    if (changed) {
        Stop(c.surfaceVoice);
        PlaySample(sample, 0, volume, 0, pan, &c.surfaceVoice);
    } else if (IsPlaying(c.surfaceVoice)) {
        SetVoicePan(&c.surfaceVoice, pan);
        SetVoiceVolume(&c.surfaceVoice, volume);
    } else if (PlaySample(sample, 0, volume, 0, pan, &c.surfaceVoice)) {
        SetVoicePan(&c.surfaceVoice, pan);
    }
    c.lastVolume = static_cast<uint8_t>(volume);
}

void UpdateSkidSound(const int32_t* point, int32_t action, int32_t, int32_t strength, int32_t car,
                     int32_t wheel) {
    if (!sSettings.enabled || !ValidCar(car) || wheel < 0 || wheel > 3 || !point) return;
    CarSound& c = sRaceSound.car[car];
    const uint8_t bit = static_cast<uint8_t>(1u << wheel);
    if (action == SKID_STOP) {
        c.skidMask = static_cast<uint8_t>(c.skidMask & ~bit);
        if (c.skidMask == 0) {
            if (IsPlaying(c.skidVoice)) {
                // Gravel dies away, other surfaces stop at once.
                if (c.surfaceKind == SURF_GRAVEL) {
                    StartChannelFade(car, c.skidVoice, c.lastVolume);
                    c.skidVoice = 0;
                } else {
                    Stop(c.skidVoice);
                }
            }
            c.skidActive = 0;
        }
        return;
    }
    // A further wheel joins the running sound. It goes on only when the surface has changed, since
    // the sample then no longer fits.
    if (action == SKID_START && c.skidMask != 0) {
        c.skidMask |= bit;
        if (!c.surfaceChanged) return;
    }
    // Read before the flag is cleared in the next step; one surface change gives one restart.
    const int32_t restart = c.surfaceChanged || action == SKID_START;
    c.surfaceChanged = 0;
    c.skidMask |= bit;
    const int32_t human = gRace.carPlayer[car] != -1;
    int32_t sample = 0, kind = 0;
    switch (c.surfaceKind) {
    case SURF_TARMAC:
        sample = kSampleSkid, kind = human ? KIND_PLAYER_SKID : KIND_COMPUTER_SKID;
        break;
    case SURF_GRASS:
        // Off tarmac only the cars of players are heard skidding.
        if (!human) return;
        sample = kSampleGrassSkid, kind = KIND_GRASS_SKID;
        break;
    case SURF_GRAVEL:
        if (!human) return;
        sample = kSampleGravelSkid, kind = KIND_GRAVEL_SKID;
        break;
    default:
        return;
    }
    int32_t pan = 0, loudness = 0;
    if (!NearestListenerLoudness(nullptr, point, &pan, MulFixed(strength, kSkidStrength), &loudness)) return;
    const int32_t factor = ListenerVolumeScale(GetCurrentListenerClass(), kind);
    // A view that mutes this kind ends a skid already running, for instance after a change of
    // camera.
    if (factor == 0) {
        Stop(c.skidVoice);
        return;
    }
    const int32_t volume = ScaledVolume(loudness, factor, 100);
    if (restart) {
        // Only a new voice takes a new random take.
        if (sample == kSampleSkid) sample += crt::rand() % 6;
        if (sample == kSampleGrassSkid) sample += crt::rand() % 2;
        // The old voice fades while the new one starts. The field is cleared before PlaySample, so
        // the fade row alone holds the old number.
        if (IsPlaying(c.skidVoice)) StartChannelFade(car, c.skidVoice, c.lastVolume);
        c.skidVoice = 0;
        PlaySample(sample, 0, volume, 0, PanOf(pan), &c.skidVoice);
    } else if (IsPlaying(c.skidVoice)) {
        SetVoicePan(&c.skidVoice, PanOf(pan));
        SetVoiceVolume(&c.skidVoice, volume);
    }
    c.lastVolume = static_cast<uint8_t>(volume);
    c.skidActive = 1;
}

void RequestSkidRelease(int32_t car) {
    if (ValidCar(car)) sRaceSound.car[car].skidRelease = 1;
}

void PlayHorn(int32_t player) {
    // A horn still sounding isn't started again.
    if (player < 0 || player >= 4 || IsPlaying(sRaceSound.horn[player])) return;
    const GameInfo& info = *gpGameInfo;
    const int32_t link = info.nGameMode == LINK_UP;
    // In a link-up game there is one listener here, so every horn is judged by player 0's view,
    // and those of the others play at a third of the volume.
    SetListenerClassForPlayer(link ? 0 : player);
    int32_t volume = Whole(int64_t{100} * ListenerVolumeScale(GetCurrentListenerClass(), KIND_HORN));
    if (link && player != 0) volume /= 3;
    int32_t pan = kCentre;
    // With several local players the even ones sound fully left and the odd ones fully right.
    if (LocalPlayers() >= 2 && GetListenerStereo()) pan = player % 2 ? 127 : 0;
    PlaySample(kSampleHorn + player, 0, volume, 0, pan, &sRaceSound.horn[player]);
}

void StopHorn(int32_t player) {
    if (player >= 0 && player < kHornVoices) Stop(sRaceSound.horn[player]);
}

int32_t PlayHooter() {
    return PlaySample(kSampleHooter, 1, kBeepVolume, 0, kCentre, &sRaceSound.hooter);
}

void PlayDialogClick(int32_t kind) {
    // Kinds 0 to 2 are samples 78 to 80; another value is used as a sample id itself.
    const int32_t sample = kind >= 0 && kind <= 2 ? kSampleDialogClick + kind : kind;
    PlaySample(sample, 1, 100, 0, kCentre, &sRaceSound.dialogClick);
}

RaceSoundView GetRaceSoundView() {
    const RaceSoundState& s = sRaceSound;
    return {sSettings.enabled, sSettings.wet,    s.oneShot, s.thunder, s.hooter,   s.dialogClick,
            s.rainInside,      s.startBeepVoice, s.scrape,  s.horn,    s.fadeCount};
}

RaceSoundCarView GetRaceSoundCar(int32_t car) {
    // A car number out of range is answered with row 0, so the index stays inside the table.
    const CarSound& c = sRaceSound.car[ValidCar(car) ? car : 0];
    return {c.skidVoice,
            c.rumbleVoice,
            c.surfaceVoice,
            c.skidMask,
            c.rumbleMask,
            c.surfaceKind,
            c.lastVolume,
            c.skidActive,
            c.skidRelease,
            c.surfaceChanged,
            {c.wheelSurface[0], c.wheelSurface[1], c.wheelSurface[2], c.wheelSurface[3]}};
}

RaceSoundFadeView GetRaceSoundFade(int32_t row) {
    const SoundFade& f = sRaceSound.fade[row >= 0 && row < kFadeRows ? row : 0];
    return {f.voice, f.volume, f.state};
}
