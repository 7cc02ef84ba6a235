/*
 * Voices the engines of the local players and of the loudest other cars. UpdatePlayerInstruments
 * turns each player's drivetrain into revs, speed, gear and load, shows them on the HUD and hands
 * them to UpdateEngineSound, which reads rates and volumes from step tables. One local player gets
 * up to five layered voices, several get one each. UpdatePositionalEngines ranks the other cars by
 * loudness and plays them from a shared pool. InitEngineSounds starts sEngines afresh, while sKept
 * survives it; updates are ignored until RequestEngineReselect has enabled them.
 */
#include "game/presentation/sound/enginesounds.h"

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/sound/sound.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/sound/listener.h"
#include "game/race/session/raceload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"

namespace {

constexpr int32_t kIdleRpm = 2000;
constexpr int32_t kTopRpm = 8500;
// Must stay kTopRpm less kIdleRpm, since it scales both the revs and the table steps.
constexpr int32_t kRpmSpan = 6500;
constexpr int32_t kTopSpeed = 260;
constexpr int32_t kShownRpmStep = 500; // per frame
constexpr int32_t kFullLoad = 100;
// Throttle below this percentage counts as no load at all.
constexpr int32_t kLeastLoad = 50;
constexpr int32_t kLoadRise = 20, kLoadFall = 10;
constexpr int32_t kDipFrames = 2;
constexpr int32_t kDipVolume = 20;
constexpr int32_t kMakeVolume = 94;
constexpr int32_t kWhineRampStep = 10;
constexpr int32_t kWhineTopSpeed = 193;
constexpr int32_t kWhirrFromSpeed = 80;
constexpr int32_t kWobbleSkip = 25;         // past the table: plays nothing
constexpr int32_t kWobbleSkipBelow = 24575; // of 0-32767: three times in four the wobble is skipped
constexpr int32_t kSplitScale = 0x15999;    // 1.35
constexpr int32_t kEngineStrength = 0xCCCC; // 0.8
constexpr int32_t kCentre = 64, kLeft = 0, kRight = 127;
constexpr int32_t kNoWhineMakes[2] = {8, 9}; // the heavy cars have no gearbox whine
constexpr int32_t kLastMakeCar = 19;

// The samples of the single-player set, inside and outside the car.
constexpr int32_t kSampleLo[2] = {1, 13}, kSampleHi2[2] = {2, 14}, kSampleWhine[2] = {3, 15};
constexpr int32_t kSampleWhirr = 24;
constexpr int32_t kMakeInside[10] = {5, 6, 10, 11, 4, 7, 8, 9, 0, 8};
constexpr int32_t kMakeOutside[10] = {17, 18, 22, 23, 16, 19, 20, 21, 12, 20};

// floor(11025 x 2^(o + s x i / n)) for i = 0..n.
constexpr std::array<int32_t, 77> kLowRates = {
    16141, 16277, 16414, 16553, 16692, 16833, 16974, 17118, 17262, 17407, 17554, 17702, 17851,
    18001, 18153, 18306, 18460, 18616, 18773, 18931, 19090, 19251, 19413, 19577, 19742, 19908,
    20076, 20245, 20416, 20588, 20761, 20936, 21113, 21291, 21470, 21651, 21833, 22017, 22203,
    22390, 22579, 22769, 22961, 23154, 23349, 23546, 23744, 23945, 24146, 24350, 24555, 24762,
    24970, 25181, 25393, 25607, 25823, 26040, 26260, 26481, 26704, 26929, 27156, 27385, 27616,
    27848, 28083, 28320, 28558, 28799, 29042, 29286, 29533, 29782, 30033, 30286, 30541,
};
// One rate per 50 rpm from 4500 to 8500, in step with StepFor and kHighVolumes.
constexpr std::array<int32_t, 81> kHighRates = {
    14648, 14760, 14873, 14987, 15102, 15217, 15334, 15451, 15570, 15689, 15809, 15930, 16052, 16175,
    16298, 16423, 16549, 16676, 16803, 16932, 17061, 17192, 17324, 17456, 17590, 17724, 17860, 17997,
    18135, 18273, 18413, 18554, 18696, 18839, 18983, 19129, 19275, 19423, 19571, 19721, 19872, 20024,
    20177, 20332, 20487, 20644, 20802, 20962, 21122, 21284, 21447, 21611, 21776, 21943, 22111, 22280,
    22450, 22622, 22795, 22970, 23146, 23323, 23501, 23681, 23863, 24045, 24229, 24415, 24602, 24790,
    24980, 25171, 25363, 25558, 25753, 25950, 26149, 26349, 26551, 26754, 26959,
};
constexpr std::array<int32_t, 131> kMakeRates = {
    11025, 11113, 11202, 11292, 11383, 11474, 11566, 11659, 11753, 11847, 11942, 12038, 12135, 12233, 12331,
    12430, 12530, 12630, 12732, 12834, 12937, 13041, 13146, 13251, 13357, 13465, 13573, 13682, 13792, 13902,
    14014, 14127, 14240, 14354, 14470, 14586, 14703, 14821, 14940, 15060, 15181, 15303, 15426, 15550, 15675,
    15800, 15927, 16055, 16184, 16314, 16445, 16577, 16710, 16844, 16980, 17116, 17254, 17392, 17532, 17673,
    17814, 17957, 18102, 18247, 18394, 18541, 18690, 18840, 18992, 19144, 19298, 19453, 19609, 19766, 19925,
    20085, 20246, 20409, 20573, 20738, 20905, 21072, 21242, 21412, 21584, 21758, 21932, 22108, 22286, 22465,
    22645, 22827, 23010, 23195, 23381, 23569, 23758, 23949, 24142, 24335, 24531, 24728, 24926, 25127, 25328,
    25532, 25737, 25943, 26152, 26362, 26573, 26787, 27002, 27219, 27437, 27658, 27880, 28104, 28329, 28557,
    28786, 29017, 29250, 29485, 29722, 29961, 30201, 30444, 30688, 30935, 31183,
};
// Indexed by speed itself, one rate per unit.
constexpr std::array<int32_t, 194> kWhineRates = {
    11025, 11072, 11120, 11168, 11216, 11265, 11313, 11362, 11411, 11461, 11510, 11560, 11610, 11660, 11710,
    11761, 11812, 11863, 11914, 11965, 12017, 12069, 12121, 12173, 12226, 12279, 12332, 12385, 12439, 12492,
    12546, 12600, 12655, 12709, 12764, 12819, 12875, 12930, 12986, 13042, 13099, 13155, 13212, 13269, 13327,
    13384, 13442, 13500, 13558, 13617, 13676, 13735, 13794, 13854, 13913, 13974, 14034, 14094, 14155, 14217,
    14278, 14340, 14402, 14464, 14526, 14589, 14652, 14715, 14779, 14843, 14907, 14971, 15036, 15101, 15166,
    15231, 15297, 15363, 15430, 15496, 15563, 15630, 15698, 15766, 15834, 15902, 15971, 16040, 16109, 16179,
    16249, 16319, 16389, 16460, 16531, 16603, 16674, 16746, 16819, 16891, 16964, 17038, 17111, 17185, 17259,
    17334, 17409, 17484, 17559, 17635, 17711, 17788, 17865, 17942, 18019, 18097, 18175, 18254, 18333, 18412,
    18491, 18571, 18651, 18732, 18813, 18894, 18976, 19058, 19140, 19223, 19306, 19389, 19473, 19557, 19641,
    19726, 19811, 19897, 19983, 20069, 20156, 20243, 20330, 20418, 20506, 20595, 20684, 20773, 20863, 20953,
    21044, 21135, 21226, 21318, 21410, 21502, 21595, 21688, 21782, 21876, 21970, 22065, 22161, 22256, 22352,
    22449, 22546, 22643, 22741, 22839, 22938, 23037, 23137, 23237, 23337, 23438, 23539, 23641, 23743, 23845,
    23948, 24052, 24156, 24260, 24365, 24470, 24576, 24682, 24788, 24895, 25003, 25111, 25219, 25328,
};
// One rate per two units of speed, from 80 up to 260.
constexpr std::array<int32_t, 91> kWhirrRates = {
    19195, 19344, 19493, 19644, 19796, 19949, 20103, 20258, 20415, 20573, 20732, 20892, 21054,
    21217, 21381, 21546, 21712, 21880, 22050, 22220, 22392, 22565, 22739, 22915, 23092, 23271,
    23451, 23632, 23815, 23999, 24184, 24371, 24560, 24750, 24941, 25134, 25328, 25524, 25721,
    25920, 26121, 26323, 26526, 26731, 26938, 27146, 27356, 27568, 27781, 27996, 28212, 28430,
    28650, 28871, 29095, 29320, 29546, 29775, 30005, 30237, 30471, 30706, 30944, 31183, 31424,
    31667, 31912, 32159, 32407, 32658, 32910, 33165, 33421, 33679, 33940, 34202, 34467, 34733,
    35002, 35272, 35545, 35820, 36097, 36376, 36657, 36941, 37226, 37514, 37804, 38096, 38391,
};

// A corner of a volume curve; an array of them must be in rising order of step.
struct Anchor {
    int32_t step, volume;
};

// Straight lines between the anchors; steps past the last anchor keep its volume.
template <size_t N, size_t K> constexpr std::array<int32_t, N> Interpolated(const Anchor (&a)[K]) {
    std::array<int32_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const int32_t s = static_cast<int32_t>(i);
        // Stands for steps beyond the last anchor; a segment found below replaces it.
        out[i] = a[K - 1].volume;
        for (size_t k = 0; k + 1 < K; ++k) {
            if (s < a[k].step || s > a[k + 1].step) continue;
            const int32_t span = a[k + 1].step - a[k].step;
            // Multiplying before dividing keeps the precision, and the division drops the fraction
            // towards zero. Whine step 16 lies between 77 at 0 and 70 at 32: -7 x 16 / 32 gives
            // -3, so 74.
            out[i] = a[k].volume + (a[k + 1].volume - a[k].volume) * (s - a[k].step) / span;
            break;
        }
    }
    return out;
}

constexpr int32_t kFadeDown[26] = {87, 85, 83, 81, 80, 77, 76, 74, 72, 69, 67, 64, 63,
                                   60, 57, 54, 51, 48, 44, 42, 38, 34, 28, 22, 14, 0};
// The 26 fade values fill the table exactly: 51 + 26 = 77 steps. Step 51 is 4550 rpm.
constexpr int32_t kFadeFrom = 51; // of the low table

constexpr std::array<int32_t, 77> kLowVolumes = [] {
    std::array<int32_t, 77> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = i < size_t(kFadeFrom) ? 89 : kFadeDown[i - size_t(kFadeFrom)];
    return t;
}();
// The low table's fade read backwards: the two voices cross over 4500-5800 rpm.
constexpr std::array<int32_t, 81> kHighVolumes = [] {
    std::array<int32_t, 81> t{};
    // At 5000 rpm the low voice is on step 60 with volume 69 and the high voice on step 10 with
    // volume 54.
    for (size_t i = 0; i < t.size(); ++i) t[i] = i < 26 ? kFadeDown[25 - i] : 89;
    return t;
}();
constexpr std::array<int32_t, 131> kMakeVolumes = [] {
    std::array<int32_t, 131> t{};
    for (int32_t& v : t) v = kMakeVolume;
    return t;
}();
constexpr Anchor kWhineAnchors[] = {{0, 77},   {32, 70},  {64, 62},  {96, 54}, {128, 43},
                                    {160, 31}, {176, 20}, {189, 10}, {190, 0}, {193, 0}};
constexpr std::array<int32_t, 194> kWhineVolumes = Interpolated<194>(kWhineAnchors);
// The volume climbs to 98 at step 89 and is 0 at step 90, the step used from speed 260 upwards.
constexpr Anchor kWhirrAnchors[] = {{0, 0},   {1, 10},  {10, 33}, {30, 57}, {45, 70},
                                    {60, 81}, {75, 91}, {89, 98}, {90, 0}};
constexpr std::array<int32_t, 91> kWhirrVolumes = Interpolated<91>(kWhirrAnchors);

static_assert(kLowRates.size() == kLowVolumes.size() && kHighRates.size() == kHighVolumes.size() &&
              kMakeRates.size() == kMakeVolumes.size() && kWhineRates.size() == kWhineVolumes.size() &&
              kWhirrRates.size() == kWhirrVolumes.size());

// One step indexes both arrays, which the assertion above keeps equal in length.
struct TableRef {
    const int32_t* rates;
    const int32_t* volumes;
    int32_t last; // step
};
// Indexed by the table numbers StepFor switches on, so the rows must keep that order. The last
// step is one less than the array size.
constexpr TableRef kTables[kEngineTables] = {
    {kLowRates.data(), kLowVolumes.data(), 76},     {kHighRates.data(), kHighVolumes.data(), 80},
    {kMakeRates.data(), kMakeVolumes.data(), 130},  {kWhineRates.data(), kWhineVolumes.data(), 193},
    {kWhirrRates.data(), kWhirrVolumes.data(), 90},
};

// slot ties a car to its pool voice, and heard marks the cars that may keep one:
// UpdatePositionalEngines releases the voice of a car whose mark is 0. loudest is ordered from
// loud to quiet, with car -1 in empty places.
struct PositionalEngines {
    std::array<int32_t, kEnginePoolVoices> pool{};
    std::array<int8_t, kEngineCarRows> slot = [] { // into the pool, -1 none
        std::array<int8_t, kEngineCarRows> none{};
        none.fill(-1);
        return none;
    }();
    std::array<uint8_t, kEngineCarRows> heard{};
    std::array<LoudEngine, kLoudestEngines> loudest = [] {
        std::array<LoudEngine, kLoudestEngines> empty{};
        empty.fill(LoudEngine{-1, 0, 0});
        return empty;
    }();
};

// The players' voices as the reset leaves them: no gear yet, both volume factors whole.
constexpr EngineVoiceSet FreshVoiceSet() {
    EngineVoiceSet set{};
    // No real gear equals -1, so the first update counts as a gear change.
    set.nLastGear = -1;
    for (auto& f : set.anFactor) f = {FIXED_ONE, FIXED_ONE};
    return set;
}

constexpr uint32_t kRandomSeed = 1;
// The players' voices, the other cars' positional engines and the engines' random sequence; the
// reset starts them afresh.
struct EngineSoundState {
    EngineVoiceSet set = FreshVoiceSet();
    PositionalEngines positional{};
    uint32_t random = kRandomSeed;
};
EngineSoundState sEngines;
// What outlives the engine sounds' reset, each set by its own call: per local player the engine's
// pitch and the one the HUD shows, which follows it; the race sound's switch, handed down; how many
// other cars' engines are heard, which the race sound's set-up gives.
struct EngineSoundSettings {
    int32_t pitch[kLocalPlayers][2]{};
    int32_t heard = 0;
    int32_t positionalBudget = 0;
};
EngineSoundSettings sKept;

// Clamped to at least 1 and at most kLocalPlayers, so loops over players stay inside the
// per-player arrays.
int32_t LocalPlayers() {
    const int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

// The shift rounds down, for negative values too: -0.5 becomes -1.
int32_t Whole(int64_t fixed) {
    return static_cast<int32_t>(fixed >> 16);
}

// Outside these phases UpdatePlayerInstruments reports a standing car at idle.
bool RacingPhase(int32_t phase) {
    return phase == ROLL_START || phase == RACE_ON || phase == END_QUALIFY || phase == TRAFFIC_LIGHTS ||
           phase == END_RACE;
}

int32_t Wet() {
    return GetWeatherWet() ? 1 : 0;
}

bool NoWhineCar(int32_t car) {
    // Two neighbouring cars share a make, so cars 16 to 19 are the ones without a whine.
    const int32_t make = car / 2;
    return make == kNoWhineMakes[0] || make == kNoWhineMakes[1];
}

int32_t PlayerCar(int32_t p) {
    return gRace.playerCar[p];
}

// Handles of 0 or less mean no voice and are not passed on to the sound engine.
bool Playing(int32_t voice) {
    return voice > 0 && IsVoicePlaying(&voice);
}

// The handle is cleared even when the voice had already ended, so later calls cannot reach
// whatever uses that number next.
void StopHandle(int32_t& voice) {
    if (Playing(voice)) StopVoice(&voice);
    voice = 0;
}

void SetVoice(int32_t index, int32_t rate, int32_t volume) {
    const int32_t& voice = sEngines.set.anVoice[size_t(index)];
    if (voice <= 0) return;
    SetVoiceRate(&voice, rate);
    SetVoiceVolume(&voice, volume < 0 ? 0 : volume);
}

// The voice keeps running at the silent rate with no volume, so a later SetVoice brings it back
// without a restart.
void SilenceVoice(int32_t index) {
    SetVoice(index, kSilentRate, 0);
}

// The table's step for a value, -1 outside its range.
int32_t StepFor(int32_t table, int32_t value) {
    // The three rpm tables work out at 50 rpm a step: 4000 rpm is step 40 of both the low and the
    // make table. The whirr takes 2 units of speed a step, so 100 is step 10, and it stays on step
    // 90 from 260. The whine uses the speed as it is.
    switch (table) {
    case ENGINE_LOW:
        return value < 2000 || value > 5800 ? -1 : (value - 2000) * 76 / 3800;
    case ENGINE_HIGH:
        return value < 4500 || value > 8500 ? -1 : (value - 4500) * 80 / 4000;
    case ENGINE_MAKE:
        return value < kIdleRpm || value > kTopRpm ? -1 : (value - kIdleRpm) * 130 / kRpmSpan;
    case ENGINE_WHIRR:
        return value < kWhirrFromSpeed ? -1 : value >= kTopSpeed ? 90 : (value - kWhirrFromSpeed) * 90 / 180;
    default:
        return value < 0 || value >= kWhineTopSpeed ? -1 : value;
    }
}

// A voice read from a table at the value, its volume scaled by a 16.16 factor; silent outside.
void PlayFromTable(int32_t index, int32_t table, int32_t value, int32_t factor) {
    const int32_t step = StepFor(table, value);
    if (step < 0) {
        SilenceVoice(index);
        return;
    }
    const TableRef& t = kTables[table];
    // The product is taken in 64 bits; a factor of FIXED_ONE leaves the table's volume unchanged.
    SetVoice(index, t.rates[step], Whole(int64_t{t.volumes[step]} * factor));
}

// The engine listener: the airborne view is heard from inside, unlike the effects' listener.
ListenerClass EngineListenerClass(int32_t p) {
    if (!gCameraChoice.tvCameraMode && gCameraChoice.playerView[p] == VIEW_AIRBORNE) return {1, 0};
    return ListenerClassOfView(p);
}

void StopLocalVoices() {
    for (size_t i = 0; i < 4; ++i) StopHandle(sEngines.set.anVoice[i]);
    // StartEngineVoices does not start voice 4 in the wet, so its handle is left alone here.
    if (!Wet()) StopHandle(sEngines.set.anVoice[4]);
}

int32_t CarRows() {
    const int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kEngineCarRows ? kEngineCarRows : n;
}

bool ValidCar(int32_t car) {
    return car >= 0 && car < kEngineCarRows;
}

// Stops the car's voice and unties the two sides together: the pool entry becomes free and the car
// has no slot.
void ForgetCarEngine(int32_t car) {
    PositionalEngines& e = sEngines.positional;
    const int32_t s = e.slot[size_t(car)];
    if (s < 0) return;
    StopHandle(e.pool[size_t(s)]);
    e.slot[size_t(car)] = -1;
}

// Handles are dropped without stopping their voices, so voices still playing have to be stopped
// beforehand.
void ResetEngineSounds() {
    sEngines = EngineSoundState{};
}

} // namespace

int32_t EngineSampleForCar(int32_t car, int32_t outside) {
    // Cars 0 to 19 map to ten makes: car 5 is make 2, sample 10 inside and 22 outside. Other
    // numbers answer 0.
    if (car < 0 || car > kLastMakeCar) return 0;
    return outside ? kMakeOutside[car / 2] : kMakeInside[car / 2];
}

void InitEngineSounds() {
    ResetEngineSounds();
    // The pitch trackers lie in sKept, which the reset leaves alone, so they are set to idle
    // separately.
    SetEnginePitchTrackers(kIdleRpm);
    // Samples are chosen before the voices start, because StartEngineVoices reads them from the
    // set. The race begins with the outside ones.
    for (int32_t p = 0; p < LocalPlayers(); ++p) ChooseEngineSamples(1, p);
    StartEngineVoices();
    PushCleanup(ReleaseEngineSounds);
    sEngines.set.bStarted = 1;
}

int32_t ReleaseEngineSounds() {
    sEngines.set.bStarted = 0;
    OnEngineSoundsStopped();
    StopLocalVoices();
    return 1;
}

void SilenceEngineSounds(int32_t factor) {
    // The factor counts in 128ths: an effects volume of 100 with factor 64 gives 50.
    const int32_t volume = gpGameInfo->nEffectsVolume * factor / 128;
    const int32_t players = LocalPlayers();
    if (players == 1) {
        for (int32_t i = 0; i < kEngineVoices; ++i)
            if (i < 4 || !Wet()) SetVoiceVolume(&sEngines.set.anVoice[size_t(i)], volume);
    } else {
        for (int32_t p = 0; p < players; ++p) SetVoiceVolume(&sEngines.set.anVoice[size_t(p)], volume);
    }
    // With the set disabled UpdateEngineSound returns at once, so the volumes just written hold
    // until a reselect is requested.
    sEngines.set.bEnabled = 0;
}

// Forcing the reselect restarts the voices even if the view is still on the same side of the car.
void ResumeEngineSounds() {
    for (int32_t p = 0; p < LocalPlayers(); ++p) RequestEngineReselect(p, 1);
}

void RequestEngineReselect(int32_t player, int32_t forceAll) {
    if (player < 0 || player >= kLocalPlayers) return;
    sEngines.set.abReselect[size_t(player)] = 1;
    // One flag serves all players and the latest request decides it. It is not cleared once used;
    // abReselect marks the work still to be done.
    sEngines.set.bReselectAll = forceAll;
    sEngines.set.bEnabled = 1;
}

void UpdatePlayerInstruments() {
    const GameInfo* info = gpGameInfo;
    const int32_t phase = info->ChampInfo.nState;
    const int16_t round = info->ChampInfo.nRound;
    const bool qualifying = round == QUAL_1 || round == QUAL_2;
    const int32_t players = LocalPlayers();
    for (int32_t p = 0; p < players; ++p) {
        const int32_t car = gRace.playerCar[p];
        // Without a valid car there are no records to read, so the player's sound and HUD values
        // stay as they were.
        if (car < 0 || car >= kDriverRows) continue;
        const CarDrivetrain& d = gCarDrivetrain[car];
        const DriverRecord& r = gDriverRecord[car];
        // Both factors are 16.16; their product may pass 32 bits on a wild drivetrain.
        const int64_t fraction = (int64_t{d.nRevs} * d.nRevScale) >> 16;
        // The fraction of full revs is spread over the span above idle: one half gives 2000 + 3250
        // = 5250 rpm. The limits below hold the result to 2000-8500.
        int64_t rpm = kIdleRpm + ((fraction * kRpmSpan) >> 16);
        rpm = rpm < kIdleRpm ? kIdleRpm : rpm > kTopRpm ? kTopRpm : rpm;
        int32_t speed = r.Speed >> 16;
        if (speed > kTopSpeed) speed = kTopSpeed;
        int32_t gear = d.Gear;
        // The 16.16 throttle becomes a percentage: 0.75 gives 75, while 0.4 gives 40 and is then
        // taken as 0.
        int32_t load = Whole(int64_t{d.nThrottle} * 100);
        load = load < kLeastLoad ? 0 : load > kFullLoad ? kFullLoad : load;
        if (!RacingPhase(phase)) {
            rpm = kIdleRpm;
            speed = gear = load = 0;
        }
        // The revving speed at the lights is the engine notes' alone: the HUD shows the standing car's.
        const int32_t roadSpeed = speed;
        if (phase == TRAFFIC_LIGHTS) {
            // On the grid the notes follow four fifths of the revs and a made-up speed in first
            // gear: 8500 rpm becomes 6800 and speed 168. At idle the floor keeps 2000 rpm, which
            // gives speed 120.
            rpm = rpm / 5 * 4;
            if (rpm < kIdleRpm) rpm = kIdleRpm;
            speed = static_cast<int32_t>(rpm / 100 + 100);
            if (speed > kTopSpeed) speed = kTopSpeed;
            gear = 1;
        }
        sKept.pitch[p][0] = static_cast<int32_t>(rpm);
        UpdateEngineSound(EngineInstruments{static_cast<int32_t>(rpm), speed, gear, load, 0, 0}, p);
        // After the finish the engine goes on sounding, but the HUD keeps its last values.
        if (phase == END_RACE) continue;
        // The needle closes in by at most 500 rpm a frame: from 2000 to 5000 it takes six frames.
        int32_t& shown = sKept.pitch[p][1];
        if (shown < rpm - kShownRpmStep)
            shown += kShownRpmStep;
        else if (shown > rpm + kShownRpmStep)
            shown -= kShownRpmStep;
        else
            shown = static_cast<int32_t>(rpm);
        int32_t lap = r.Lap;
        // The lap shown is held at the last one of the session when the counter runs past it; a
        // time trial has no such limit.
        if (qualifying) {
            if (lap > kQualifyingLaps) lap = kQualifyingLaps;
        } else if (info->nGameMode != TIME_TRIAL && lap > gRace.raceData.nRaceLaps) {
            lap = gRace.raceData.nRaceLaps;
        }
        SetHudValue(HUD_SPEED, roadSpeed, p);
        SetHudValue(HUD_RPM, shown, p);
        SetHudValue(HUD_GEAR, gear, p);
        SetHudValue(HUD_LAP, lap, p);
        SetHudValue(HUD_POSITION, r.nShownPos, p);
        SetHudValue(HUD_TIME_CAR, car, p);
        // Until the car has a best lap time the HUD is given -1 in place of a car.
        SetHudValue(HUD_BEST_CAR, r.nBestLapTime ? car : -1, p);
    }
}

void UpdateEngineSound(const EngineInstruments& in, int32_t p) {
    EngineVoiceSet& s = sEngines.set;
    if (!s.bEnabled || p < 0 || p >= kLocalPlayers) return;
    EngineInstruments v = in;
    // v is a copy, so correcting an impossible gear to 1 leaves the caller's values alone.
    if (v.nGear < 0 || v.nGear > 6) v.nGear = 1;
    // Counted down before UpdateWhineAndWhirr can set it. A gear change therefore lowers whine and
    // whirr in its own frame, lowers all but the low and high voices in the next, and is over in
    // the third.
    if (s.nDip) s.nDip--;
    const int32_t players = LocalPlayers();
    // The start lights keep the set the race started with unless every set is to start again.
    if (s.bReselectAll || gpGameInfo->ChampInfo.nState != TRAFFIC_LIGHTS) {
        // The first call that gets here serves the requests of all players, not just p's.
        for (int32_t q = 0; q < players; ++q) {
            if (!s.abReselect[size_t(q)]) continue;
            UpdateEngineListener(q);
            s.abReselect[size_t(q)] = 0;
        }
    }
    const int32_t factor0 = s.anFactor[size_t(p)][0];
    // In split screen the voice index is the player's own number, and the make sample alone
    // carries the engine.
    if (players > 1) {
        const int32_t step = StepFor(ENGINE_MAKE, v.nRpm);
        if (step < 0) {
            SilenceVoice(p);
            return;
        }
        // The boost makes up for a weaker listener factor but is capped at whole: 0.7 becomes
        // about 0.945, volume 94, and from roughly 0.74 upwards the volume is 100.
        int64_t scale = (int64_t{factor0} * kSplitScale) >> 16;
        if (scale > FIXED_ONE) scale = FIXED_ONE;
        SetVoice(p, kMakeRates[size_t(step)], Whole(100 * scale));
        return;
    }
    PlayFromTable(0, ENGINE_LOW, v.nRpm, factor0);
    PlayFromTable(1, ENGINE_HIGH, v.nRpm, factor0);
    // Load is eased so that the note does not jump: 0 to 100 takes five calls, 100 to 0 takes ten.
    if (v.nLoad > s.nSlewedLoad + kLoadRise)
        s.nSlewedLoad += kLoadRise;
    else if (v.nLoad < s.nSlewedLoad - kLoadFall)
        s.nSlewedLoad -= kLoadFall;
    else
        s.nSlewedLoad = v.nLoad;
    const int32_t step = StepFor(ENGINE_MAKE, v.nRpm);
    if (step < 0) {
        SilenceVoice(2);
    } else {
        // The make's own note follows the load: at load 50 and a whole factor it is 94 x 50 / 100
        // = 47.
        int32_t volume = Whole(int64_t{kMakeVolume * s.nSlewedLoad / 100} * factor0);
        if (s.nDip) volume -= kDipVolume;
        SetVoice(2, kMakeRates[size_t(step)], volume < 0 ? 0 : volume);
    }
    UpdateWhineAndWhirr(v);
}

// Reached with a single local player, which is why car and factor are those of player 0. The gear
// bookkeeping runs first, since both voices read nDip.
void UpdateWhineAndWhirr(const EngineInstruments& v) {
    EngineVoiceSet& s = sEngines.set;
    const int32_t factor1 = s.anFactor[0][1];
    const int32_t gear = v.nGear;
    if (gear != s.nLastGear) {
        s.nDip = kDipFrames;
        // Just changes upwards draw a number, so changing down leaves the random sequence and a
        // running wobble alone. One time in four the wobble starts over from 0.
        if (gear > s.nLastGear) s.nWobble = EngineRandom() < kWobbleSkipBelow ? kWobbleSkip : 0;
    }
    s.nLastGear = gear;
    int32_t wobble = 0;
    const bool lowGear = gear >= 1 && gear <= 4;
    if (lowGear) {
        // Counting stops at kWobbleSkip. The table has 24 entries, so from 24 on there is no
        // wobble to read.
        if (s.nWobble < kWobbleSkip) s.nWobble++;
        if (s.nWobble < int32_t(kEngineWobble.size())) wobble = kEngineWobble[size_t(s.nWobble)];
    }
    if (!NoWhineCar(PlayerCar(0))) {
        if (v.nSpeed >= kWhineTopSpeed || gear == 0) {
            SilenceVoice(3);
        } else {
            // The whine needs ten calls in a row at full load to reach its full volume; anything
            // less drops the ramp to 0.
            s.nWhineRamp = v.nLoad == kFullLoad ? s.nWhineRamp + kWhineRampStep : 0;
            if (s.nWhineRamp > 100) s.nWhineRamp = 100;
            int32_t step = v.nSpeed;
            // The wobble is a percentage off the step and is also taken from the volume. Speed 100
            // with wobble 30 reads step 70, volume 61 - 30 = 31, and a ramp of 50 halves it to 15.
            if (lowGear) step -= step * wobble / 100;
            // A negative speed ends up as -1, which means silence and must not index the tables.
            if (step < -1) step = -1;
            if (step == -1) {
                SilenceVoice(3);
            } else if (Playing(s.anVoice[3])) {
                int32_t volume = s.nWhineVolume;
                // While a hold flag is set the last volume stays and just the pitch follows the
                // speed.
                if (!v.bHoldWhine && !v.bHoldWhine2) {
                    volume = kWhineVolumes[size_t(step)] - wobble;
                    // A deep wobble can exceed the table's volume: at step 0, 77 - 100 is -23, and
                    // the whine carries on from 10 instead.
                    if (volume < 0) volume = 10;
                    volume = Whole(int64_t{volume * s.nWhineRamp / 100} * factor1);
                    if (s.nDip) volume -= kDipVolume;
                    if (volume < 0) volume = 0;
                }
                s.nWhineVolume = volume;
                SetVoice(3, kWhineRates[size_t(step)], volume);
            }
        }
    }
    if (Wet()) return;
    const int32_t step = StepFor(ENGINE_WHIRR, v.nSpeed);
    if (step < 0) {
        SilenceVoice(4);
        return;
    }
    // The whirr is cut by share, 80% in the frame of the gear change and 90% in the next, where
    // the whine loses a fixed amount.
    const int32_t share = s.nDip == 2 ? 80 : s.nDip == 1 ? 90 : 100;
    const int64_t factor = int64_t{factor1} * share / 100;
    SetVoice(4, kWhirrRates[size_t(step)], Whole(kWhirrVolumes[size_t(step)] * factor));
}

void UpdateEngineListener(int32_t p) {
    if (p < 0 || p >= kLocalPlayers) return;
    EngineVoiceSet& s = sEngines.set;
    const ListenerClass c = EngineListenerClass(p);
    // The factors are refreshed even when the voices are kept, since views on the same side of the
    // car may scale differently.
    s.anFactor[size_t(p)] = {ListenerVolumeScale(c, KIND_OWN_ENGINE), ListenerVolumeScale(c, KIND_OWN_WHINE)};
    // Changing side needs other samples, so the voices are stopped, chosen and started in that
    // order. All players' voices restart, though in split screen just p's sample is chosen anew.
    if (c.Inside != s.anInside[size_t(p)] || s.bReselectAll) {
        StopPositionalEngines();
        StopLocalVoices();
        ChooseEngineSamples(c.Inside ? 0 : 1, p);
        StartEngineVoices();
    }
    s.anInside[size_t(p)] = c.Inside;
}

void ChooseEngineSamples(int32_t outside, int32_t p) {
    EngineVoiceSet& s = sEngines.set;
    const int32_t side = outside ? 1 : 0;
    if (LocalPlayers() == 1) {
        // The order here is low, high, whine, whirr, make, which is not the order of the voices;
        // StartEngineVoices maps one to the other.
        s.anSample = {kSampleLo[side], kSampleHi2[side], kSampleWhine[side], kSampleWhirr,
                      EngineSampleForCar(PlayerCar(0), outside)};
    } else if (p >= 0 && p < kLocalPlayers) {
        s.anSample[size_t(p)] = EngineSampleForCar(PlayerCar(p), outside);
    }
}

void StartEngineVoices() {
    EngineVoiceSet& s = sEngines.set;
    auto start = [&s](int32_t voice, int32_t sample, int32_t pan) {
        int32_t& handle = s.anVoice[size_t(voice)];
        handle = 0;
        // Voices start at volume 0 and become audible when the next update sets their rate and
        // volume.
        PlaySample(s.anSample[size_t(sample)], 0, 0, 0, pan, &handle);
    };
    const int32_t players = LocalPlayers();
    if (players == 1) {
        start(0, 0, kCentre);
        start(1, 1, kCentre);
        // Voice 2 takes the make's sample from entry 4, which moves whine and whirr to voices 3
        // and 4. UpdateEngineSound counts on these numbers.
        start(2, 4, kCentre);
        if (!NoWhineCar(PlayerCar(0))) start(3, 2, kCentre);
        if (!Wet()) start(4, 3, kCentre);
        return;
    }
    // Players 0 and 2 sound from the left, 1 and 3 from the right.
    constexpr int32_t kPans[kLocalPlayers] = {kLeft, kRight, kLeft, kRight};
    for (int32_t p = 0; p < players; ++p) start(p, p, kPans[p]);
}

void SetEnginePitchTrackers(int32_t pitch) {
    for (auto& player : sKept.pitch) player[0] = player[1] = pitch;
}

void UpdatePositionalEngines() {
    PositionalEngines& e = sEngines.positional;
    const GameInfo& info = *gpGameInfo;
    if (!sKept.heard || info.nGameMode == TIME_TRIAL) return;
    const int32_t players = LocalPlayers();
    std::array<uint8_t, kEngineCarRows> local{};
    for (int32_t p = 1; p < players; ++p) {
        if (!ValidCar(p)) continue;
        int32_t pan = 0;
        const int32_t loudness = ListenerLoudness(nullptr, gCarBody[p].vPosition, &pan, kEngineStrength, p);
        e.heard[size_t(p)] = local[size_t(p)] = 1;
        PlayCarEngine(p, loudness, pan);
    }
    if (sKept.positionalBudget > 0) {
        // The ranking is built anew on each call, so a car has to earn its place again every time.
        for (LoudEngine& l : e.loudest) l = LoudEngine{-1, 0, 0};
        // The other local players' cars were heard above, whatever the list holds.
        for (size_t c = 0; c < e.heard.size(); ++c) e.heard[c] = local[c];
        const int32_t own = PlayerCar(0);
        for (int32_t car = 0; car < CarRows(); ++car) {
            if (gCarBody[car].State == REMOVED || local[size_t(car)]) continue;
            // Over a link each car but one's own counts as another; otherwise the cars that no
            // local player drives do.
            const bool other = info.nGameMode == LINK_UP ? car != own : gRace.carPlayer[car] == -1;
            if (!other) continue;
            int32_t pan = 0, loudness = 0;
            // No listener hears the car, so its mark is cleared and its voice goes in the release
            // loop below.
            if (!NearestListenerLoudness(nullptr, gCarBody[car].vPosition, &pan, kEngineStrength,
                                         &loudness)) {
                e.heard[size_t(car)] = 0;
                continue;
            }
            loudness =
                Whole(int64_t{loudness} * ListenerVolumeScale(GetCurrentListenerClass(), KIND_OTHER_ENGINES));
            InsertLoudestEngine(car, loudness, pan);
        }
    }
    // Voices are released before the ranked cars ask for one, or the pool could still be full of
    // cars that have dropped out.
    for (int32_t car = 0; car < kEngineCarRows; ++car)
        if (!e.heard[size_t(car)]) ForgetCarEngine(car);
    // The list runs from loud to quiet, so when the pool has no voice left it is the quieter cars
    // that go without.
    for (int32_t i = 0; i < sKept.positionalBudget && i < kLoudestEngines; ++i) {
        const LoudEngine& l = e.loudest[size_t(i)];
        if (l.nCar < 0) break;
        if (!PlayCarEngine(l.nCar, l.nLoudness, l.nPan)) break;
    }
}

// Sorted insertion. With three places holding 200, 120 and 80, a new 120 goes behind the old one
// and 80 drops out with its mark cleared. Empty places count as loudness 0, so a car at 0 never
// gets in.
void InsertLoudestEngine(int32_t car, int32_t loudness, int32_t pan) {
    PositionalEngines& e = sEngines.positional;
    if (!ValidCar(car)) return;
    const int32_t n = sKept.positionalBudget < kLoudestEngines ? sKept.positionalBudget : kLoudestEngines;
    const uint8_t level = static_cast<uint8_t>(loudness < 0 ? 0 : loudness > 255 ? 255 : loudness);
    int32_t at = 0;
    while (at < n && e.loudest[size_t(at)].nLoudness >= level) at++;
    // This also covers a budget of 0, where the entry at n - 1 below would not exist.
    if (at == n) {
        e.heard[size_t(car)] = 0;
        return;
    }
    const int8_t dropped = e.loudest[size_t(n - 1)].nCar;
    if (dropped >= 0) e.heard[size_t(dropped)] = 0;
    for (int32_t i = n - 1; i > at; --i) e.loudest[size_t(i)] = e.loudest[size_t(i - 1)];
    e.loudest[size_t(at)] = LoudEngine{static_cast<int8_t>(car), level, static_cast<uint16_t>(pan & 0xFFFF)};
    e.heard[size_t(car)] = 1;
}

int32_t PlayCarEngine(int32_t car, int32_t volume, int32_t angle) {
    PositionalEngines& e = sEngines.positional;
    if (!ValidCar(car)) return 0;
    const int32_t pan = GetListenerStereo() ? PanFromAngle(angle) : kCentre;
    const CarDrivetrain& d = gCarDrivetrain[car];
    // Revs above idle, worked out as for the players and held to the span so that RateForRpm finds
    // a step.
    int64_t above = ((((int64_t{d.nRevs} * d.nRevScale) >> 16) * kRpmSpan) >> 16);
    above = above < 0 ? 0 : above > kRpmSpan ? kRpmSpan : above;
    const int32_t rate = RateForRpm(static_cast<int32_t>(kIdleRpm + above));
    int8_t& slot = e.slot[size_t(car)];
    // A voice that ended under the car (the effects stopped it) is taken again like a new one.
    if (slot >= 0 && !Playing(e.pool[size_t(slot)])) {
        e.pool[size_t(slot)] = 0;
        slot = -1;
    }
    if (slot < 0) {
        int32_t free = 0;
        while (free < kEnginePoolVoices && Playing(e.pool[size_t(free)])) free++;
        if (free == kEnginePoolVoices) return 0;
        // Cars whose voice ended may still point at this entry; they are untied so that two cars
        // never steer one voice.
        for (int8_t& other : e.slot)
            if (other == free) other = -1;
        int32_t& voice = e.pool[size_t(free)];
        voice = 0;
        // A start counts when the voice is really playing. Otherwise the entry stays free and the
        // car keeps no slot.
        if (!PlaySample(EngineSampleForCar(car, 1), 0, volume, 0, pan, &voice) || !Playing(voice)) {
            voice = 0;
            return 0;
        }
        slot = static_cast<int8_t>(free);
    }
    const int32_t& voice = e.pool[size_t(slot)];
    SetVoiceRate(&voice, rate);
    SetVoiceVolume(&voice, volume);
    SetVoicePan(&voice, pan);
    return 1;
}

// A linear congruential generator that wraps at 32 bits and answers bits 16 to 30, 0 to 32767.
// Seed 1 gives 41 first. Its state belongs to the engines, so other draws do not disturb it.
int32_t EngineRandom() {
    sEngines.random = sEngines.random * 214013u + 2531011u;
    return static_cast<int32_t>((sEngines.random >> 16) & 0x7FFF);
}
void SeedEngineRandom(uint32_t seed) {
    sEngines.random = seed;
}

// For example, 5250 rpm is step 65, rate 18541; outside 2000-8500 the silent rate is answered.
int32_t RateForRpm(int32_t rpm) {
    const int32_t step = StepFor(ENGINE_MAKE, rpm);
    return step < 0 ? kSilentRate : kMakeRates[size_t(step)];
}

// Kept within the size of the loudest list, which InsertLoudestEngine and the playing loop index
// by it.
void SetPositionalEngineBudget(int32_t budget) {
    sKept.positionalBudget = budget < 0 ? 0 : budget > kLoudestEngines ? kLoudestEngines : budget;
}
int32_t GetPositionalEngineBudget() {
    return sKept.positionalBudget;
}

void StopPositionalEngines() {
    for (int32_t car = 0; car < CarRows(); ++car) ForgetCarEngine(car);
}

// Percentages taken off the whine's step and volume, one per update after a change up, ending at 0
// so that the note settles.
const std::array<int32_t, 24> kEngineWobble = {30, 20, 10, 20, 50, 90, 100, 50, 10, 30, 60, 30,
                                               10, 40, 70, 20, 5,  20, 50,  30, 20, 10, 5,  0};

int32_t EngineTableSteps(int32_t table) {
    return table >= 0 && table < kEngineTables ? kTables[table].last : -1;
}
// An unknown table or a step past its end answers 0 in place of reading outside the arrays.
int32_t EngineTableRate(int32_t table, int32_t step) {
    if (table < 0 || table >= kEngineTables || step < 0 || step > kTables[table].last) return 0;
    return kTables[table].rates[step];
}
int32_t EngineTableVolume(int32_t table, int32_t step) {
    if (table < 0 || table >= kEngineTables || step < 0 || step > kTables[table].last) return 0;
    return kTables[table].volumes[step];
}

const EngineVoiceSet& GetEngineVoiceSet() {
    return sEngines.set;
}
const LoudEngine& GetLoudestEngine(int32_t i) {
    // An index out of range answers the nearest entry, so the reference is valid for any i.
    return sEngines.positional.loudest[size_t(i < 0 ? 0 : i >= kLoudestEngines ? kLoudestEngines - 1 : i)];
}
int32_t GetEnginePoolVoice(int32_t slot) {
    return slot >= 0 && slot < kEnginePoolVoices ? sEngines.positional.pool[size_t(slot)] : 0;
}
int32_t GetCarEngineSlot(int32_t car) {
    return ValidCar(car) ? sEngines.positional.slot[size_t(car)] : -1;
}
int32_t IsCarEngineHeard(int32_t car) {
    return ValidCar(car) ? sEngines.positional.heard[size_t(car)] : 0;
}
int32_t GetEnginePitch(int32_t player, int32_t which) {
    // which is 0 for the engine's own pitch and 1 for the eased one on the HUD.
    if (player < 0 || player >= kLocalPlayers || which < 0 || which > 1) return 0;
    return sKept.pitch[player][which];
}

// Held in sKept, so the choice outlasts InitEngineSounds. While it is 0 UpdatePositionalEngines
// returns at once and stops nothing itself.
void SetPositionalEnginesHeard(int32_t on) {
    sKept.heard = on;
}
