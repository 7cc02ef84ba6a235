// The race tick's steps in their order, read from the calls one tick makes to the presentation and
// to link-up play through recording tables. Each recorded call also notes which of the tick's own
// steps had run by then: before the tick each step's mark is set to a value that only that step
// overwrites (the tick count, the collision event counts, the count of FULL cars, a race-progress
// speed, a computer driver's throttle, the physics' previous position and the ground contact's kerb
// memory). The tick is a link-up tick on the sample oval, at the race, as the host, with player 0's
// in-car view and a remote player driving car 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/race/car/linkmessagehooks.h"
#include "game/race/car/simstates.h"
#include "game/race/car/viewhooks.h"
#include "game/race/car/walls.h"
#include "game/race/session/racetick.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/car/testing.h"
#include "game/race/session/testing.h"
#include "tests/game/fixtures/presentation_tables.h"
#include "tests/game/race/fixtures/race_harness.h"

namespace {

constexpr int32_t kRemoteCar = 5;
constexpr int32_t kSentinel = 0x7A5A5;

std::vector<std::string> gCalls;
uint32_t gTicksBefore;
PresentationTables gRecordingPresentation;
LinkMessageHooks gRecordingLink;
LinkRosterHooks gRecordingRoster;

// Which steps had run when a call came: t tick counted, e events cleared, s sim states updated,
// p race progress, c7 / c3 the computer drivers of cars 7 and 3 (the cars are driven from the
// last down), f physics, g the ground contact after the physics.
std::string Marks() {
    std::string m;
    m += gRaceTicks.raceTickCount != static_cast<int32_t>(gTicksBefore) ? "t" : "-";
    m += gCollisionEvents.sparkCount == 0 && gCollisionEvents.debrisCount == 0 ? "e" : "-";
    m += gSimStateCounts.fullCarCount != -7 ? "s" : "-";
    m += gDriverRecord[3].Speed != kSentinel ? "p" : "-";
    m += gCarDrivetrain[7].Accel != kSentinel ? "7" : "-";
    m += gCarDrivetrain[3].Accel != kSentinel ? "3" : "-";
    m += gCarBody[0].vPrevPosition[0] != kSentinel ? "f" : "-";
    m += gCarDrivetrain[0].abWasOnKerb[0] != 7 ? "g" : "-";
    return m;
}

void Note(const std::string& call) {
    const std::string line = call + " " + Marks();
    if (gCalls.empty() || gCalls.back() != line) gCalls.push_back(line); // one line for a run of alike
}

// Presentation
int16_t InCarView(int32_t) {
    return VIEW_IN_CAR;
}
void FollowCarHeading(int32_t row) {
    Note("FollowCarHeading " + std::to_string(row));
}
void UpdateCockpit(CarDrivetrain*, int32_t car) {
    Note("UpdateCockpit " + std::to_string(car));
}
void UpdateWiper() {
    Note("UpdateWiper");
}
void UpdateRaceEffects() {
    Note("UpdateRaceEffects");
}
void StepInCarCamera(CarBody* body, int32_t viewport, int32_t inCar) {
    Note("StepInCarCamera " + std::to_string(body - gCarBody) + " " + std::to_string(viewport) + " " +
         std::to_string(inCar));
}
void UpdateSurfaceSound(const int32_t*, int32_t, int32_t, int32_t car, int32_t, int32_t) {
    Note("UpdateSurfaceSound " + std::to_string(car));
}
void UpdateRumbleSound(const int32_t*, int32_t, int32_t car, int32_t, int32_t) {
    Note("UpdateRumbleSound " + std::to_string(car));
}

// Link-up
int32_t IsAnyPlayerPaused() {
    Note("IsAnyPlayerPaused");
    return 0;
}
void PollNetRace() {
    Note("PollNetRace");
}
void LoadCarControls(uint32_t packed[2], int32_t row) {
    packed[0] = packed[1] = 0;
    Note("LoadCarControls " + std::to_string(row));
}
void UnpackCarControls(int32_t car, const uint32_t*) {
    Note("UnpackCarControls " + std::to_string(car));
}
void TickSendCounters() {
    Note("TickSendCounters");
}
void SendComputerCarStates() {
    Note("SendComputerCarStates");
}
void SendLocalCarState() {
    Note("SendLocalCarState");
}
void SendObjectStates() {
    Note("SendObjectStates");
}
int32_t GetPlayerCount() {
    return 2;
}
int32_t IsPlayerActiveHuman(int32_t) {
    return 1;
}

using RaceTickOrder = RaceHarness;

TEST_F(RaceTickOrder, OneLinkUpTickRunsItsStepsInOrder) {
    Start();
    ASSERT_TRUE(RunUntilPhase(RACE_ON, 600));
    Frames(25); // the cars are under way

    gRecordingPresentation = PresentationTables::Registered();
    gRecordingPresentation.views.GetPlayerView = InCarView;
    gRecordingPresentation.views.FollowCarHeading = FollowCarHeading;
    gRecordingPresentation.views.UpdateCockpit = UpdateCockpit;
    gRecordingPresentation.views.UpdateWiper = UpdateWiper;
    gRecordingPresentation.effects.UpdateRaceEffects = UpdateRaceEffects;
    gRecordingPresentation.views.StepInCarCamera = StepInCarCamera;
    gRecordingPresentation.sound.UpdateSurfaceSound = UpdateSurfaceSound;
    gRecordingPresentation.sound.UpdateRumbleSound = UpdateRumbleSound;
    gRecordingLink = LinkMessages();
    gRecordingRoster = LinkRoster();
    gRecordingLink.IsAnyPlayerPaused = IsAnyPlayerPaused;
    gRecordingLink.PollNetRace = PollNetRace;
    gRecordingLink.LoadCarControls = LoadCarControls;
    gRecordingLink.UnpackCarControls = UnpackCarControls;
    gRecordingLink.TickSendCounters = TickSendCounters;
    gRecordingLink.SendComputerCarStates = SendComputerCarStates;
    gRecordingLink.SendLocalCarState = SendLocalCarState;
    gRecordingLink.SendObjectStates = SendObjectStates;
    gRecordingRoster.GetPlayerCount = GetPlayerCount;
    gRecordingRoster.IsPlayerActiveHuman = IsPlayerActiveHuman;
    const RegisteredPresentationTables presentation = RegisteredPresentationTables::Now();
    const LinkMessageHooks& link = LinkMessages();
    const LinkRosterHooks& roster = LinkRoster();
    gRecordingPresentation.Register();
    SetLinkMessageHooks(&gRecordingLink);
    SetLinkRosterHooks(&gRecordingRoster);

    // The race as a link-up host's, with the remote player in car 5, and every step's mark set.
    GameInfo* info = gpGameInfo;
    const GameInfo kept = *info;
    info->nGameMode = LINK_UP;
    info->bLinkHost = 1;
    info->bCatchUp = 0;
    SetLinkStartPending(0);
    SetPlayerCar(1, kRemoteCar);
    SetCarPlayer(kRemoteCar, 1);
    gDriverRecord[kRemoteCar].nPlayerRow = 1;
    gDriverRecord[kRemoteCar].Control = HUMAN;
    gDriverRecord[0].Control = HUMAN;
    SetRaceDataState(PLAY);
    ASSERT_EQ(gDriverRecord[3].Control, COMPUTER);
    ASSERT_EQ(gDriverRecord[7].Control, COMPUTER);
    ASSERT_EQ(gCarBody[0].State, FULL);
    gTicksBefore = static_cast<uint32_t>(gRaceTicks.raceTickCount);
    ClearCollisionEvents();
    AddSparkEvent(SparkEvent{});
    AddDebrisEvent(DebrisEvent{});
    SetFullCarCount(-7);
    gDriverRecord[3].Speed = kSentinel;
    gCarDrivetrain[7].Accel = gCarDrivetrain[3].Accel = kSentinel;
    gCarBody[0].vPrevPosition[0] = kSentinel;
    gCarDrivetrain[0].abWasOnKerb[0] = 7;
    gCalls.clear();

    EXPECT_EQ(RaceTick(), 1);

    presentation.Register();
    SetLinkMessageHooks(&link);
    SetLinkRosterHooks(&roster);
    *info = kept;
    // 1 paused?, 2 the count, 3 the messages, 4 the cameras, 5 player 0's controls (packed over the
    // row's stored ones for the peers), 6 the sim
    // states, 7 the event counts, 9 race progress and decisions, 12 the controls from the last car
    // down (car 5's from its machine), 13 the physics, the cockpit and wiper, then the post-physics
    // (ground contact, effects, in-car camera), 14 the sends.
    const std::vector<std::string> expected = {
        "IsAnyPlayerPaused --------",     "PollNetRace t-------",           "FollowCarHeading 0 t-------",
        "LoadCarControls 0 t-------",     "LoadCarControls 1 tesp7---",     "UnpackCarControls 5 tesp7---",
        "UpdateCockpit 0 tesp73f-",       "UpdateWiper tesp73f-",           "UpdateSurfaceSound 0 tesp73fg",
        "UpdateRaceEffects tesp73fg",     "StepInCarCamera 0 0 1 tesp73fg", "TickSendCounters tesp73fg",
        "SendComputerCarStates tesp73fg", "SendLocalCarState tesp73fg",     "SendObjectStates tesp73fg",
    };
    std::string shown;
    for (const std::string& c : gCalls) shown += "\n  " + c;
    EXPECT_EQ(gCalls, expected) << shown;
}

} // namespace
