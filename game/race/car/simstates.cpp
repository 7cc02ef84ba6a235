/*
 * Decides how much physics each car gets and runs the matching settling. AssignCarSimStates sets
 * the starting states; UpdateCarSimStates sorts the cars again, counts the FULL ones and lets
 * PromoteRedCars fill the free places near the player. UpdateCarByState acts on the result and
 * takes a wreck from CRASHED_AND_HIT through CRASHED to REMOVED. With two or more local players
 * the sorting is skipped.
 */
#include "game/race/car/simstates.h"

#include "game/engine/core/gameinfo.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/visgrid.h"
#include "game/race/track/aibin.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/car/groundcontact.h"
#include "game/race/state/racestate.h"
#include "game/race/car/reducedstep.h"
#include "game/race/car/testing.h"

namespace {
struct SimStateState {
    SimStateCounts counts;
};
SimStateState sSim;
} // namespace
constinit const SimStateCounts& gSimStateCounts = sSim.counts;

namespace {

constexpr int32_t kUprightForRed = 0xF333; // 0.95
constexpr int16_t kFullLimit = 4;

// Clamped to the table size, because the loops index the car tables with it.
int32_t RaceCars() {
    const int32_t n = gRace.raceData.nCars;
    return n < 0 ? 0 : n > kCarRows ? kCarRows : n;
}

int32_t IsRaceCar(int32_t car) {
    return car >= 0 && car < RaceCars();
}

void SwitchOff(SceneNode* node) {
    if (node) node->byViewTemplate = 0;
}

// Makes the car FULL when it is RED; answers whether it did.
int32_t PromoteIfRed(int32_t car) {
    if (!IsRaceCar(car) || gCarBody[car].State != RED) return 0;
    gCarBody[car].State = FULL;
    // The count rises with the state, so the walk in PromoteRedCars stops at the limit.
    ++sSim.counts.fullCarCount;
    return 1;
}

int32_t Dist(int32_t car) {
    return IsRaceCar(car) ? gDriverRecord[car].Dist2NextCar : 0;
}

} // namespace

void AssignCarSimStates() {
    const GameInfo* info = gpGameInfo;
    const int32_t cars = RaceCars();
    // Each assignment puts the limit back to 4, undoing an earlier SetFullCarLimit.
    sSim.counts.fullCarLimit = kFullLimit;
    if (info->nGameMode == LINK_UP) {
        for (int32_t i = 0; i < cars; ++i) gCarBody[i].State = FULL;
        return;
    }
    if (info->nLocalPlayers < 2) {
        if (info->nGameMode == TIME_TRIAL) {
            for (int32_t i = 0; i < 3 && i < kCarRows; ++i) gCarBody[i].State = FULL;
        } else {
            for (int32_t i = 0; i < cars; ++i) gCarBody[i].State = RED;
        }
        return;
    }
    for (int32_t i = 0; i < cars; ++i) {
        if (gRace.carPlayer[i] != -1) {
            gCarBody[i].State = FULL;
            continue;
        }
        // In a race shared by local players, a car without a player is taken out at once: state,
        // driver and drawing.
        gCarBody[i].State = REMOVED;
        RetireCar(i);
        SwitchOff(gCarBody[i].pRootNode);
    }
}

void UpdateCarSimStates() {
    if (gpGameInfo->nLocalPlayers >= 2) return;
    int16_t count = 0;
    for (int32_t i = 0; i < RaceCars(); ++i) {
        CarBody& b = gCarBody[i];
        if (b.State == REMOVED) continue;
        const DriverRecord& driver = gDriverRecord[i];
        const CarDrivetrain& d = gCarDrivetrain[i];
        // Only a computer car without a player row and with enough grip may leave FULL; all others
        // still in the race are set FULL below, even when overturned.
        if (driver.Control == COMPUTER && driver.nPlayerRow < 0 && d.anGrip[0] >= gAiBin.grip) {
            if (!d.bUpsideDown && !d.bOnSide) {
                if (b.State != FULL) continue;
                // A FULL car turns RED once it stands on four contacts and nearly upright, but
                // PromoteRedCars may make it FULL again in the same call.
                if (b.nContacts == 4 && b.vGroundUp[1] >= kUprightForRed)
                    b.State = RED;
                else
                    ++count;
            } else if (b.State != CRASHED) {
                b.State = CRASHED_AND_HIT;
            }
            continue;
        }
        b.State = FULL;
        ++count;
    }
    // Stored before the promotion, which reads it. The count may exceed the limit, since the limit
    // only holds back promotions.
    sSim.counts.fullCarCount = count;
    PromoteRedCars();
}

// The branch is chosen by the working flag of player 0's record, which race progress clears every
// tick, so today the walk always runs along the next-car links.
void PromoteRedCars() {
    if (sSim.counts.fullCarCount >= sSim.counts.fullCarLimit) return;
    const int32_t p = gRace.playerCar[0];
    if (!IsRaceCar(p)) return;
    const DriverRecord& player = gDriverRecord[p];
    const int32_t forward = player.bWorking == 0;
    if (forward) {
        const int32_t behind = player.LastCar;
        // The car behind goes first when it is closer than the car ahead. With 12 behind, 30 ahead
        // and one place left, it takes the place and the walk below adds nobody.
        if (Dist(behind) < Dist(p)) PromoteIfRed(behind);
    } else {
        const int32_t behind = player.LastCar;
        if (Dist(p) < Dist(behind)) PromoteIfRed(player.NextCar);
    }
    int32_t car = p;
    // Visits each other car of the ring at most once; cars that are not RED are passed over and
    // use no place.
    for (int32_t k = 1; k < RaceCars() && sSim.counts.fullCarCount < sSim.counts.fullCarLimit; ++k) {
        car = forward ? gDriverRecord[car].NextCar : gDriverRecord[car].LastCar;
        if (!IsRaceCar(car)) break; // the road order is a ring; a broken link ends the walk
        PromoteIfRed(car);
    }
}

void UpdateCarByState(int32_t car) {
    if (car < 0 || car >= kCarRows) return;
    CarBody& b = gCarBody[car];
    CarDrivetrain& d = gCarDrivetrain[car];
    switch (b.State) {
    case FULL:
        ResolveGroundContact(&b, &d);
        break;
    case RED:
        SettleReducedCar(&d, &b);
        break;
    case CRASHED_AND_HIT:
        SettleCrashedCar(&d, &b);
        // The wreck is posed once; from the next tick it only waits to go unseen.
        b.State = CRASHED;
        break;
    case CRASHED:
        // A wreck stays while its mask from MarkVisibleCrashedCars is set, so it does not vanish
        // in view.
        if (b.bySeenMask) break;
        b.State = REMOVED;
        RetireCar(car);
        SwitchOff(b.pRootNode);
        SwitchOff(b.pModelHigh);
        SwitchOff(b.pModelMedium);
        SwitchOff(b.pModelLow);
        break;
    default:
        break;
    }
}

// Each call starts the masks afresh, so with several viewports only the last one drawn counts.
void MarkVisibleCrashedCars(int32_t viewport) {
    if (viewport < 0 || viewport > 3) return;
    for (int32_t i = RaceCars() - 1; i >= 0; --i) {
        CarBody& b = gCarBody[i];
        if (b.State != CRASHED) continue;
        b.bySeenMask = 0;
        if (b.pRootNode && IsCellVisible(b.pRootNode->nCell))
            b.bySeenMask = static_cast<uint8_t>(b.bySeenMask | (1u << viewport));
    }
}

void SetFullCarLimit(int16_t limit) {
    // Takes effect at the next promotion; cars already FULL are not demoted by it.
    sSim.counts.fullCarLimit = limit;
}

void SetFullCarCount(int16_t count) {
    // Lasts only until UpdateCarSimStates next stores its own count.
    sSim.counts.fullCarCount = count;
}
