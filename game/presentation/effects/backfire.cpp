/*
 * Starts, ages and draws the exhaust flames of the cars as billboards in one list that is rebuilt
 * for each frame. TickBackfire moves the shared timing; for a frame ClearBackfireFlames empties
 * the list, UpdateBackfireFlames adds a car's flames, and CopyBackfireFlames then picks out those
 * that a view may see. Whether a car's flame is burning, and its phase, outlast the frame, while
 * the sprites do not.
 */
#include "game/presentation/effects/backfire.h"

#include <cstring>

#include "game/engine/core/gameinfo.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/maths/matrices.h"
#include "game/presentation/effects/effectrandom.h"
#include "game/presentation/effects/effectviews.h"
#include "game/presentation/sound/racesound.h"
#include "game/race/field/playercontrols.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/racestate.h"
#include "game/presentation/effects/testing.h"

// Indexed by car type, in 16.16 units: -148307 is about 2.26 behind the car's centre. The columns
// follow the order of the rows PlaceFlame builds.
const int32_t kExhaustOffsets[10][3] = {
    {-148307, -27656, 23789},  {-145424, -27131, -18022}, {-144113, -22020, -18022},
    {-140771, -31588, 38076},  {-149815, -25624, -15400}, {-142934, -28049, -15859},
    {-142213, -24903, -40173}, {-144965, -30015, -16121}, {-149356, 6553, 0},
    {-176947, -28573, -19660},
};

namespace {

constexpr int32_t kBangRise = 0x9999; // the revs' jump since the last step
constexpr int32_t kBangSize = 0x1999; // 0.1
constexpr int32_t kGrowth = 0xCCC;    // 0.05 a phase, and the glow's random shrink
constexpr int32_t kDrift = 0x3333;    // 0.2 back a phase
constexpr int32_t kGlowSize = 0x3333; // 0.2
constexpr int32_t kSecondGlowSize = 0x3D70;
constexpr int32_t kGlowGap = 0x1999; // 0.1 behind the first glow
constexpr int32_t kLastPhase = 2;

// The flames, their run and their timing (the restart clears the run, the set-up both) and where the bang is
// heard.
struct BackfireModule {
    // The zeros override the 900 and 2 that BackfireTiming has by default; InitBackfire brings
    // those in.
    BackfireState flames{{}, {}, {}, {0, 0}}; // no timing until the set-up
    BackfireSoundFn playSound = PlayPositionalSound;
};
BackfireModule sBackfire;

// A flame at the exhaust offset, moved back along the car's heading, of half-size h, at point.
void PlaceFlame(int32_t car, const int32_t* offset, int32_t back, int32_t h, uint8_t alpha, int32_t* point) {
    const CarBody& b = gCarBody[car];
    int32_t rows[16] = {};
    std::memcpy(&rows[0], b.vForward, sizeof b.vForward);
    std::memcpy(&rows[4], b.vUp, sizeof b.vUp);
    std::memcpy(&rows[8], b.vSide, sizeof b.vSide);
    int32_t turned[3];
    VectorTimesMatrix(turned, offset, rows);
    for (int32_t k = 0; k < 3; ++k)
        point[k] = WrapSub(WrapAdd(b.vPosition[k], turned[k]), MulFixed(back, b.vForward[k]));
    BackfireState& s = sBackfire.flames;
    // The point is already written here, so a bang still has a place to sound from when the list
    // of 16 is full.
    if (s.run.nCount >= kBackfireFlames) return;
    BillboardElement& f = s.aFlame[size_t(s.run.nCount)];
    f = BillboardElement{};
    std::memcpy(f.Centre, point, sizeof f.Centre);
    f.First[0] = f.First[1] = -h;
    f.Second[0] = f.Second[1] = h;
    f.abyColour[0] = alpha;
    f.abyColour[1] = 255; // the picture's own colours where the device cannot add
    // Kept at the flame's own index, because CopyBackfireFlames reads the two arrays side by side.
    s.abyViewMask[size_t(s.run.nCount)] = gEffectViews.carFullViewMask[car];
    s.run.nCount++;
}

// 200 - 150 x the random value, whole: 65 to 185.
uint8_t GlowAlpha(int32_t r) {
    // With r at one half, 32768, this gives 200 - 75 = 125.
    return static_cast<uint8_t>((int64_t{200} * FIXED_ONE - int64_t{150} * r) >> 16);
}

} // namespace

const BackfireState& GetBackfire() {
    return sBackfire.flames;
}

void SetBackfireTiming(int32_t countdown, int32_t cycle) {
    sBackfire.flames.timing.nCountdown = countdown;
    sBackfire.flames.timing.nCycle = cycle;
}

void SetBackfireFlame(int32_t car, int32_t active, uint8_t phase) {
    if (car < 0 || car >= kBackfireCars) return;
    sBackfire.flames.run.abActive[size_t(car)] = active;
    sBackfire.flames.run.abyPhase[size_t(car)] = phase;
}

void SetBackfireSound(BackfireSoundFn play) {
    sBackfire.playSound = play ? play : PlayPositionalSound;
}

void InitBackfire() {
    ResetBackfire();
    // Empty braces bring back the defaults, not zeros: a countdown of 900 and a cycle of 2, so no
    // bang comes in the first 900 ticks.
    sBackfire.flames.timing = {};
}

void ResetBackfire() {
    sBackfire.flames.run = {};
}

void TickBackfire() {
    BackfireState& s = sBackfire.flames;
    if (s.timing.nCountdown > 0) s.timing.nCountdown--;
    // Runs 2, 1, 0 and back to 2, so a bang can start in one tick out of three.
    s.timing.nCycle = s.timing.nCycle <= 0 ? kBackfireCycleStart : s.timing.nCycle - 1;
}

void ClearBackfireFlames() {
    // Dropping the count is enough, as entries from nCount up are not read. Without this call the
    // flames of earlier frames would pile up to the limit.
    sBackfire.flames.run.nCount = 0;
}

void UpdateBackfireFlames(int32_t car) {
    if (car < 0 || car >= kBackfireCars) return;
    BackfireState& s = sBackfire.flames;
    const CarBody& b = gCarBody[car];
    const CarDrivetrain& d = gCarDrivetrain[car];
    if (b.nCarType < 0 || b.nCarType >= 10) return;
    const int32_t* offset = kExhaustOffsets[b.nCarType];
    // The glow returns before the bang test, so it makes no sound and leaves the countdown alone.
    if (b.nCarType == kSpecialHeavyCarType && gpGameInfo->nGameMode == TIME_TRIAL) {
        s.run.abActive[size_t(car)] = 1;
        int32_t point[3];
        int32_t r = PeekEffectRandomA();
        PlaceFlame(car, offset, 0, WrapSub(kGlowSize, MulFixed(r, kGrowth)), GlowAlpha(r), point);
        // Steps on so that the second glow gets its own random size and alpha.
        StepEffectRandom();
        r = PeekEffectRandomA();
        PlaceFlame(car, offset, kGlowGap, WrapSub(kSecondGlowSize, MulFixed(r, kGrowth)), GlowAlpha(r),
                   point);
        StepEffectRandom();
        s.run.abyPhase[size_t(car)] = 0;
        return;
    }
    if (!s.run.abActive[size_t(car)]) {
        // Widened to 64 bits so that the difference cannot overflow.
        const int64_t rise = int64_t{d.nRevs} - d.nPrevRevs;
        if (rise <= kBangRise || d.Gear == kGearNeutral || GetEffectRandomTables().nCursor != 0 ||
            s.timing.nCycle != 0 || s.timing.nCountdown >= 1)
            return;
        int32_t point[3];
        PlaceFlame(car, offset, 0, kBangSize, kBackfireBangAlpha, point);
        const int32_t strength = FIXED_ONE;
        const int32_t row = gRace.carPlayer[car];
        // A car with no player row is not local, and in link-up play row 0 alone counts.
        const int32_t local = row >= 0 && (gpGameInfo->nGameMode != LINK_UP || row == 0);
        sBackfire.playSound(point, SND_BACKFIRE, &strength, local);
        // Set at once, so a car updated later in the same pass cannot bang as well.
        s.timing.nCountdown = kBackfireSpacing;
        s.run.abActive[size_t(car)] = 1;
        s.run.abyPhase[size_t(car)] = 0;
        return;
    }
    // Phase 2 was drawn by the call before; this one ends the flame and draws nothing.
    if (s.run.abyPhase[size_t(car)] >= kLastPhase) {
        s.run.abActive[size_t(car)] = 0;
        return;
    }
    const int32_t phase = ++s.run.abyPhase[size_t(car)];
    // Alpha 160, then 120.
    const uint8_t alpha = static_cast<uint8_t>(-40 * phase - 56);
    int32_t point[3];
    // Phase 1 lies 0.2 back with a half-size of 6553 + 3276 = 9829; phase 2 lies 0.4 back and is
    // one step larger.
    PlaceFlame(car, offset, kDrift * phase, kBangSize + kGrowth * phase, alpha, point);
}

int32_t CopyBackfireFlames(BillboardElement* to, int32_t max, int32_t view) {
    const BackfireState& s = sBackfire.flames;
    // The mask is one byte, so views 0 to 7 are all it can hold.
    if (!to || view < 0 || view > 7) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < s.run.nCount && n < max; ++i) {
        if (!(s.abyViewMask[size_t(i)] & (1u << view))) continue;
        // The caller's link is saved around the copy, which would otherwise overwrite it; the
        // links must therefore be set before the call.
        BillboardElement* next = to[n].pNext;
        to[n] = s.aFlame[size_t(i)];
        to[n].pNext = next;
        ++n;
    }
    return n;
}
