#include "game/race/progress.h"

#include "game/race/carrecords.h"
#include "game/race/drivers.h"

uint8_t gPitExitMsgTicks;

// Not built yet: no section tracking, lap crossings, road order or decisions.
void UpdateRaceProgress() {}

// Not built yet: the computer cars' grip bonus is not set.
void GiveCarToComputer(int32_t car) {
    DriverRecord& r = gDriverRecord[car];
    CarDrivetrain& d = gCarDrivetrain[car];
    if (d.Gear == kGearReverse) r.Reversing = 1;
    if (r.Control == HUMAN) {
        r.nSavedSteering = d.Steering;
        r.nSavedPower = d.Power;
        r.nSavedBrake = d.BrakeKind;
        r.nSavedGearbox = d.nGearbox;
    }
    d.Steering = ANALOG;
    d.Power = ANALOG;
    d.BrakeKind = DIGITAL;
    r.Control = COMPUTER;
    d.nGearbox = GEARBOX_AUTOMATIC;
}

// Not built yet: the player's grip is not reset.
void GiveCarToPlayer(int32_t car) {
    DriverRecord& r = gDriverRecord[car];
    if (r.nPlayerRow < 0) return;
    CarDrivetrain& d = gCarDrivetrain[car];
    r.Control = HUMAN;
    d.Steering = r.nSavedSteering;
    d.Power = r.nSavedPower;
    d.BrakeKind = r.nSavedBrake;
    d.nGearbox = r.nSavedGearbox;
    d.nGearInput = 0;
}
