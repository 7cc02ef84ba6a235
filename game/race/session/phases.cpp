/*
 * Drives a race through its phases, from the introductions over qualifying, lights, race and
 * results to the stage screens and the finale, by a table that pairs an update and a draw handler
 * for each phase. An update usually does its entry work once, when its pending flag in gRace is
 * taken, then watches timers, speech and skip input until it requests another phase; draws that
 * have entry work keep their own flags in the session state. Taking a flag spends it, so phases
 * arm the ones that may follow, and a load or restart must call ArmPhaseEntryFlags first. State is
 * split by lifetime into session, race and program run.
 */
#include "game/race/session/phases.h"

#include <array>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/frame.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/engine/sound/sound.h"
#include "game/race/track/ailine.h"
#include "game/race/car/carload.h"
#include "game/race/state/carrecords.h"
#include "game/race/car/carsetup.h"
#include "game/race/state/drivers.h"
#include "game/race/car/ghost.h"
#include "game/race/session/grid.h"
#include "game/race/track/gridslots.h"
#include "game/race/field/playercontrols.h"
#include "game/race/field/progress.h"
#include "game/race/session/racecontrol.h"
#include "game/race/car/hudhooks.h"
#include "game/race/car/viewhooks.h"
#include "game/race/field/dialoghooks.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/session/racetick.h"
#include "game/race/session/records.h"
#include "game/race/session/results.h"
#include "game/race/session/stagepacks.h"
#include "game/race/session/testing.h"
#include "game/race/car/simstates.h"
#include "platform/extensions.h"

namespace {
// Each session's entry work, cleared whole when a load or a restart arms the phases' entries: the
// draws' entry flags, the results page, the commentary and the work after a phase's entry frame.
struct PhaseSession {
    // Page 1 or 2 of a results list. StepResultPages only ever moves it forward, so RACE_ON, the
    // qualifying list and the standings list set it back to 1.
    uint8_t resultPage = 1;
    // The last answer of PlayCommentary; zero makes SpeechDone count time instead of asking
    // whether speech is busy.
    int32_t phaseCommentary{};
    // The entry work of a phase's draw runs once per arming, as its update's does.
    std::array<int32_t, kRacePhaseSlots> drawPending{};
    // The phase's work after its entry frame: a commentary to start, a frame that does nothing.
    int32_t introCommentaryDue{};
    int32_t introQuietFrame{};
    int32_t standingsCommentaryDue{};
    // Raised by the AFTER_RACE update and spent by its draw, which then calls AdvanceRound.
    int32_t advanceRequested{};
    // The timer 0 reading when the finish time was last sent over the link.
    int32_t finishTimeStamp{};
    int32_t linkTalliesAdded{};
    // Index into kFinalePageTimes of the next page turn.
    int32_t finalePageStep{};
    // The meeting's opening shot, drawn once; a device without a Z buffer draws it again each frame.
    int32_t introCamera{};
};
// What a race keeps over its sessions, cleared by the race's begin: the human players' tallies, the
// view effects, the stage screen's picture.
struct PhaseRace {
    // Indexed by player row, not by car, as is the time below.
    int32_t playerRaceWins[8]{};
    int32_t playerRaceTime[8]{};
    int32_t viewEffectsOn{};
    const char* stagePictureName = "";
};
struct PhaseState {
    PhaseSession session;
    PhaseRace race;
    // The split-screen projection is scaled once in the program's run.
    int32_t splitScaled{};
};
PhaseState s;
} // namespace
// Read-only views of the private state: other code reads through these and changes the values
// through the functions further down. They are bound before any dynamic initialisation, so
// start-up code elsewhere can use them in any order.
constinit const uint8_t& gResultPage = s.session.resultPage;
constinit const int32_t& gViewEffectsOn = s.race.viewEffectsOn;
constinit const int32_t& gPhaseCommentary = s.session.phaseCommentary;
constinit const char* const& gStagePictureName = s.race.stagePictureName;
constinit const int32_t (&gPlayerRaceWins)[8] = s.race.playerRaceWins;
constinit const int32_t (&gPlayerRaceTime)[8] = s.race.playerRaceTime;

namespace {

// Times are 16.16 fixed point, so half a second would be 0x8000. The same constant also serves as
// a plain 1.0 where the projection is scaled.
constexpr int32_t kSeconds = 0x10000;
constexpr int32_t kSkipGate = 1 * kSeconds;
constexpr int32_t kSpeechWait = 5 * kSeconds;
constexpr int32_t kIntroLimit = 16 * kSeconds;
constexpr int32_t kRaceViewSpan = 2 * kSeconds;
constexpr int32_t kQualifyingView = 6 * kSeconds;
constexpr int32_t kPageTurn = 20 * kSeconds;
constexpr int32_t kResultsLimit = 40 * kSeconds;
constexpr int32_t kEndRaceLimit = 15 * kSeconds;
constexpr int32_t kAfterResult = 4 * kSeconds;
constexpr int32_t kRaceOverMenu = 5 * kSeconds;
constexpr int32_t kStageScreenGate = 10 * kSeconds;
constexpr int32_t kFinaleSkipGate = 4 * kSeconds;
constexpr int32_t kFinalePageTimes[3] = {4 * kSeconds, 8 * kSeconds, 12 * kSeconds};
constexpr int32_t kFinishTimeSend = 0x4000; // 0.25 s
constexpr int32_t kNearDistance = 0x4000;   // 0.25
constexpr int32_t kStartPitch = 2000;
constexpr int32_t kTvToggleCheat = 13;
constexpr int32_t kLastChampRace = 25;
constexpr int32_t kNoStageFailFrom = 23; // the second race of a meeting from here on always goes on
constexpr int32_t kNoRoundFailFrom = 24;
constexpr int32_t kStageEndRaces[4] = {7, 13, 19, 25};
constexpr int32_t kChampOrderLength = 12;
constexpr int32_t kFinaleCdVolume = 100;
constexpr int32_t kFinaleCars = 2;
constexpr int32_t kFinaleLift = 0xB333; // 0.7
constexpr int32_t kChampCdTracks[kChampOrderLength] = {3, 4, 5, 6, 3, 4, 5, 6, 3, 4, 5, 6};
// The two trackside cameras of each circuit that may open a meeting; circuit 9 has none of its own.
constexpr int32_t kStartCameras[kTrackCount][2] = {{16, 0}, {25, 17}, {25, 23}, {2, 18},  {35, 34},
                                                   {16, 0}, {23, 9},  {21, 20}, {27, 14}, {0, 0}};
// Where the teams of the first three in the standings stand on the podium, beside car 0.
constexpr int32_t kPodiumPlaces[3][3] = {{-35127, 34078, 0}, {-112984, 24838, 18677}, {26017, 18022, 15400}};
// Indexed by the model's order in the pack, not by car: BeginFinale gives model 0 to car 1 and
// model 1 to car 0, so car 0 gets palette 49 and grid slot 4.
constexpr int32_t kFinaleCarPalettes[kFinaleCarModels] = {50, 49};
constexpr int32_t kFinaleCarGrid[kFinaleCarModels] = {1, 4};
constexpr uint8_t kAllViews = 15;

// The table of these is indexed by phase number, so the rows must follow the phase values exactly;
// a row left out at the end would hold null pointers without any complaint from the compiler.
struct PhaseHandlers {
    RacePhaseHandler pUpdate;
    RacePhaseHandler pDraw;
};

// In phase order; row 0 is no phase.
constexpr std::array<PhaseHandlers, kRacePhaseSlots> kPhaseHandlers = {{
    {nullptr, nullptr},
    {UpdateChampIntro, DrawChampIntro},
    {UpdateTeamIntro, DrawTeamIntro},
    {UpdateRoundIntro, DrawRoundIntro},
    {UpdateRollStart, DrawRollStart},
    {StartRaceTiming, DrawInitTimer},
    {UpdateRaceOn, DrawRaceOn},
    {UpdateEndQualify, DrawEndQualify},
    {UpdateShowQualRes, DrawShowQualRes},
    {UpdateTrafficLights, DrawTrafficLights},
    {UpdateEndRace, DrawEndRace},
    {UpdateShowRaceRes, DrawShowRaceRes},
    {UpdateShowChampRes, DrawShowChampRes},
    {UpdateAfterRace, DrawAfterRace},
    {UpdateNextMeeting, DrawNextMeeting},
    {UpdateRoundEnd, DrawRoundEnd},
    {UpdateStageResults, DrawStageResults},
    {UpdateStageFailed, DrawStageFailed},
    {UpdateChampFinale, DrawChampFinale},
    {UpdateLeaveAfterFail, DrawLeaveAfterFail},
}};

// Reads and clears the flag together, so the caller's entry block runs on one update per arming.
// The clear comes before the entry work, which is therefore free to arm flags again.
int32_t TakeEntry(int32_t phase) {
    const int32_t pending = gRace.entryPending[phase];
    SetPhaseEntryPending(phase, 0);
    return pending;
}

// Update and draw spend separate flags, so neither's entry work depends on which of the two runs
// first.
int32_t TakeDrawEntry(int32_t phase) {
    const int32_t pending = s.session.drawPending[phase];
    s.session.drawPending[phase] = 0;
    return pending;
}

GameInfo& Info() {
    return *gpGameInfo;
}

int32_t IsChampionship() {
    return Info().nGameMode == CHAMPIONSHIP;
}

// Falls back to car 0 when the row holds no valid car, so callers index the car arrays with the
// answer unchecked.
int32_t PlayerCar() {
    const int32_t car = gRace.playerCar[0];
    return car >= 0 && car < kDriverRows ? car : 0;
}

// Cars are paired by index: 6 and 7 both belong to team 3.
int32_t PlayerTeam() {
    return PlayerCar() / 2;
}

int32_t Timer(int32_t n) {
    return GetPhaseTimerSeconds(n);
}

// Held to 1 up to kLocalPlayers, so it can bound loops over the view rows even when the setting is
// out of range.
int32_t LocalPlayers() {
    const int32_t n = Info().nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

// Unused values go out as 0. The answer is stored as well as returned, because SpeechDone later
// decides by it how to wait.
int32_t Commentary(int32_t kind, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0, intptr_t d = 0,
                   intptr_t e = 0) {
    const intptr_t values[kPhraseValues] = {a, b, c, d, e};
    s.session.phaseCommentary = SoundService().PlayCommentary(kind, values);
    return s.session.phaseCommentary;
}

// With a phrase started it waits for the speech to end; when the last call answered 0 there is
// nothing to wait for, and timer 0 has to pass 5.0 s instead.
int32_t SpeechDone() {
    if (s.session.phaseCommentary) return !IsSpeechBusy();
    return Timer(0) > kSpeechWait;
}

int32_t NearestCamera() {
    return ViewService().NearestTvCamera(PlayerCar());
}

void SoundsBackOn() {
    SoundService().EnableRaceSound();
    SoundService().ResumeEngineSounds();
}

void SetRaceProjection() {
    const GameInfo& info = Info();
    SetProjection(gRace.raceViewFactor, kNearDistance, 0, GetRaceDetailLimits().nFarDistance,
                  info.bMirrorView, info.bUpsideDownView);
}

// Two players share the screen side by side (half as high a picture per unit) or stacked.
void ScaleProjectionBySplit() {
    // The factors are fixed point, so kSeconds means 1.0 here and kSeconds / 2 means 0.5. Layout 0
    // halves the second factor, any other layout the first.
    if (LocalPlayers() != 2)
        ScaleProjection(kSeconds, kSeconds);
    else if (Info().nSplitLayout == 0)
        ScaleProjection(kSeconds, kSeconds / 2);
    else
        ScaleProjection(kSeconds / 2, kSeconds);
}

void ApplyTvToggle() {
    if (!Info().abCheat[kTvToggleCheat]) return;
    ViewService().SetTvCameraMode(0);
    ViewService().SetPlayerView(0, VIEW_CHASE);
}

// After the entry frame of an introduction: the player's controls, then on to next at a skip, when
// speech is done, or at the latest after 16.0 s.
void IntroPattern(int16_t next) {
    ApplyPlayer1Controls();
    if (CheckSkipInput() || SpeechDone() || Timer(0) > kIntroLimit) RequestRacePhase(next);
}

// The results lists: the second page after 20.0 s; a skip or 40.0 s turns a paged first page, else
// the caller moves on (answer 1).
int32_t StepResultPages() {
    const ViewServiceHooks& p = ViewService();
    // The 1 taken off makes the turn fall on exactly 20.0 s, although the comparison is strict.
    if (Timer(0) > kPageTurn - 1 && s.session.resultPage == 1) {
        s.session.resultPage = 2;
        p.ResetResultReveal();
    }
    if (!(CheckSkipInput() || Timer(0) >= kResultsLimit)) return 0;
    // A page still at 1 here means that timer 0 is below 20.0 s, so it was a skip that led here: a
    // skip at 5.0 s opens page 2 and the next skip answers 1. Without gRace.resultsPaged the first
    // skip already answers 1.
    if (s.session.resultPage == 1 && gRace.resultsPaged) {
        s.session.resultPage = 2;
        p.ResetResultReveal();
        return 0;
    }
    // The page turn does not restart timer 0, so the 40.0 s count from the timer's start and not
    // from the second page.
    return 1;
}

int32_t IsStageEndRace(int32_t race) {
    for (int32_t r : kStageEndRaces)
        if (r == race) return 1;
    return 0;
}

// The race view of phases that show the cars from a trackside camera (TV mode on).
void DrawNearestTvScene() {
    ViewService().SetTvCameraMode(1);
    ViewService().DrawPresentationScene(NearestCamera(), 0, 0);
}

void DrawRaceView() {
    ViewService().DrawRaceFrame();
}

// Overwrites the node's view mask without keeping it. ShowNode writes the full mask back, so a
// node that was shown in just some views comes back in all of them.
void HideNode(SceneNode* node) {
    if (node) node->byViewTemplate = 0;
}

void ShowNode(SceneNode* node) {
    if (node) node->byViewTemplate = kAllViews;
}

void SetSkyShown(int32_t shown) {
    // Does nothing when the detail level has no sky or no sky model is loaded. The stage results
    // hide the sky on each draw, which is why the finale has to show it again.
    if (!GetRaceDetailLimits().bSky || !SkyModelNode()) return;
    if (shown)
        ShowNode(SkyModelNode());
    else
        HideNode(SkyModelNode());
}

// The model of a finale car replaces all three of the car's detail models.
void SetUpFinaleCar(int32_t car, SceneNode* model, int32_t slot) {
    CarBody& body = gCarBody[car];
    UseFinaleModel(car, model);
    body.pModelHigh = body.pModelMedium = body.pModelLow = model;
    body.pTagNode = gCarLoader.carNodes[car].pBody;
    const GridSlot& g = gGridSlots.slots[slot];
    // A car without a root node is not placed, but its driver record is still set up below.
    if (body.pRootNode) PlaceCarOnTrack(body.pRootNode, &body, &gCarDrivetrain[car], 0, g.nHeading, g.x, g.z);
    ViewService().ShowCarHighDetail(car, 0);
    // Initialises the record, so it has to come before the fields written below; run after them it
    // could undo the control and finish flags.
    StartDriverRecord(car);
    GiveCarToComputer(car);
    DriverRecord& r = gDriverRecord[car];
    body.State = FULL;
    r.Control = COMPUTER;
    r.bActive = 1;
    r.bFinished = 1;
    r.bBackOverLine = 1;
    // The car starts from the first line point, whatever it had reached in the race just driven.
    r.NextLine = r.PreviousLine = 0;
    r.LineStat = 0;
    r.NextAI = 0;
}

// Moves both driving points of each line point to the middle between its left and right edges, so
// the finale's cars follow the centre of the track. The old values are not kept: the change lasts
// as long as these lines stay loaded.
void CentreTheRacingLine() {
    for (int32_t i = 0; i < gBoundLines.aiLineCount && i < kMaxSections; ++i) {
        AiLinePoint& point = LinesToEdit().aiLine[i];
        for (int32_t axis = 0; axis < 3; ++axis) {
            // Summed in 64 bits because two 32-bit coordinates can overflow together: 0x60000000
            // and 0x40000000 add up to 0xA0000000, too large for int32_t, while their middle
            // 0x50000000 fits again.
            const int32_t middle =
                static_cast<int32_t>((int64_t{point.vLeftPoint[axis]} + point.vRightPoint[axis]) / 2);
            point.vBestPoint[axis] = point.vOverPoint[axis] = middle;
        }
    }
}

// Turns the loaded race into the closing show: every local player's car goes to the computer, two
// cars with new models drive the centred line, and the leading teams are attached to car 0 as the
// podium. It runs on the finale's entry frame, before that frame's RaceTick.
void BeginFinale() {
    GameInfo& info = Info();
    ChampInfo& champ = info.ChampInfo;
    const HudServiceHooks& p = HudService();
    for (uint8_t& count : champ.byPodium) count = 0;
    SoundService().StopLoopSound();
    s.session.finalePageStep = 0;
    EnterHallOfFame();
    info.bMirrorChampUnlocked = 1;
    for (int32_t row = 0; row < LocalPlayers(); ++row) {
        const int32_t car = gRace.playerCar[row];
        if (car >= 0 && car < kDriverRows) GiveCarToComputer(car);
    }
    CentreTheRacingLine();
    // From here on the race counts cars 0 and 1 only; the loop further down hides the remaining
    // driver rows in every view.
    SetRaceCars(kFinaleCars);

    FinalePack pack;
    ReadFinalePack(&pack);
    const int32_t cars[kFinaleCarModels] = {1, 0};
    for (int32_t i = 0; i < kFinaleCarModels; ++i) {
        const int32_t car = cars[i];
        SelectTexturePalette(kFinaleCarPalettes[i]);
        SceneNode* model = ConvertModel(pack.apModel[i], pack.anModelSize[i], gCarBody[car].pRootNode, 0);
        // Only car 0's model is raised, by 0.7, and a failed conversion is passed over.
        if (car == 0 && model) {
            const int32_t lift[3] = {0, kFinaleLift, 0};
            MoveNode(model, lift);
        }
        SetUpFinaleCar(car, model, kFinaleCarGrid[i]);
    }
    for (int32_t car = kFinaleCars; car < kDriverRows; ++car)
        for (int32_t view = 0; view < kLocalPlayers; ++view) ViewService().HideCarInViewport(car, view);
    for (int32_t place = 0; place < 3; ++place) {
        // The standings list cars, so halving gives the team: car 5 leads to team 2 and item
        // kFinaleCarModels + 2. Two drivers of one team in the first three simply get that team's
        // model twice, at different places.
        const int32_t team = GetStandingsCar(place) / 2;
        if (team < 0 || team >= kFinaleTeamModels) continue;
        const int32_t item = kFinaleCarModels + team;
        SceneNode* model = ConvertModel(pack.apModel[item], pack.anModelSize[item], gCarBody[0].pRootNode, 0);
        if (!model) continue;
        SetNodePosition(model, kPodiumPlaces[place]);
        ShowNode(model);
    }
    p.SetTextPagesSource(pack.pText);
    // The texts have to outlive this function, since UpdateChampFinale keeps turning their pages,
    // so their release is left to the cleanup.
    PushCleanup(p.FreeTextPages);
    // Released once the last model is converted; any further use of the pack's models belongs
    // above this.
    FreeMemory(pack.pBuffer);
    int32_t track = champ.nChampTrack;
    if (track < 0 || track >= kChampOrderLength) track = 0;
    PlayCdTrack(kChampCdTracks[track], kFinaleCdVolume, 0, 0);
    // Started last, so the time spent loading does not count towards the first page's 4.0 s.
    StartPhaseTimer(0);
}

} // namespace

// Answers null for PHASE_NONE and for numbers outside the table, so a caller has to test the
// pointer before calling it.
RacePhaseHandler GetPhaseUpdateHandler(int32_t phase) {
    if (phase <= PHASE_NONE || phase >= kRacePhaseSlots) return nullptr;
    return kPhaseHandlers[phase].pUpdate;
}

RacePhaseHandler GetPhaseDrawHandler(int32_t phase) {
    if (phase <= PHASE_NONE || phase >= kRacePhaseSlots) return nullptr;
    return kPhaseHandlers[phase].pDraw;
}

void ArmPhaseEntryFlags() {
    SetAllPhaseEntriesPending(1);
    // The last race's phrase is not this race's: a wait with nothing said counts its 5.0 s.
    s.session = PhaseSession{};
    // Has to follow the reset above, which zeroes these flags along with the rest of the session.
    s.session.drawPending.fill(1);
}

// Arms the update and the draw. Callers that use SetPhaseEntryPending alone re-arm only the
// update, and the draw's entry work stays spent.
void ArmPhaseEntry(int32_t phase) {
    if (phase <= PHASE_NONE || phase >= kRacePhaseSlots) return;
    SetPhaseEntryPending(phase, 1);
    s.session.drawPending[phase] = 1;
}

// Tells of the update's flag only; the draw's may differ.
int32_t IsPhaseEntryPending(int32_t phase) {
    if (phase <= PHASE_NONE || phase >= kRacePhaseSlots) return 0;
    return gRace.entryPending[phase];
}

// Runs on the entry of ROUND_INTRO and again on that of ROLL_START, so the queue starts from its
// slots however far the introduction moved it. Arming RACE_ON here gives each session its own
// entry work there.
void StartQualifyingSession(int32_t circuit) {
    PlaceCarsForQualifying(circuit);
    ArmPhaseEntry(RACE_ON);
    s.race.viewEffectsOn = 1;
}

void StartStandingStart(int32_t circuit) {
    SetUpStandingStart(circuit);
    ArmPhaseEntry(RACE_ON);
    s.race.viewEffectsOn = 1;
}

// Sets up a standing start and leaves the flags as the race needs them: END_RACE armed,
// END_QUALIFY cleared until RACE_ON arms it again.
void BeginRaceStart() {
    const ViewServiceHooks& p = ViewService();
    SetPhaseEntryPending(END_RACE, 1);
    if (LocalPlayers() == 2 && !s.splitScaled) {
        s.splitScaled = 1;
        ScaleProjectionBySplit();
    }
    StartPhaseTimer(3);
    StartStandingStart(Info().nTrack);
    p.SetTvCameraMode(0);
    SetPhaseEntryPending(END_QUALIFY, 0);
    SoundsBackOn();
    SetEffectsVolume(Info().nEffectsVolume);
    SetRaceDataState(PLAY);
    RequestRacePhase(TRAFFIC_LIGHTS);
}

// Reads nRound, so UpdateTrafficLights must already have turned the qualifying round into its
// race.
void PlayStartCommentary() {
    const GameInfo& info = Info();
    if (info.ChampInfo.nRound == RACE_1) {
        Commentary(7, PlayerTeam());
        return;
    }
    // The marker measures the player's own points against the meeting's expected points, not the
    // leader's: the second race's report speaks of how the player's championship stands.
    const int32_t expected = 20 * ((info.nChampRace - 1) / 2 + 1);
    // At nChampRace 4 the expected points are 20 * (3 / 2 + 1) = 40, so the player counts as
    // behind with 28 points or fewer; at nChampRace 2 it is 8 or fewer.
    const int32_t behind = info.ChampInfo.anChampPoints[PlayerCar()] < expected - 11;
    Commentary(8, PlayerTeam(), behind);
}

// Adds to running totals, so it must run once per race. UpdateEndRace sees to that by its entry
// flag, or by linkTalliesAdded in a link-up race.
void AddRaceTallies() {
    const GameInfo& info = Info();
    const int32_t humans = GetHumanPlayerCount();
    if (humans <= 1) {
        s.race.playerRaceWins[0] += 1;
        s.race.playerRaceTime[0] += gDriverRecord[PlayerCar()].nFinishTime;
        return;
    }
    // The wins below go to the car in finishOrder[0], so the order has to be sorted first.
    SortFinishOrder(gRace.raceData.nCars);
    for (int32_t row = 0; row < humans && row < kPlayerCarRows; ++row) {
        // Rows of players who are no longer active in the link-up race gain neither a win nor
        // time.
        if (info.nGameMode == LINK_UP && !IsPlayerActive(row)) continue;
        const int32_t car = gRace.playerCar[row];
        if (car < 0 || car >= kDriverRows) continue;
        if (gRaceOrder.finishOrder[0] == car) s.race.playerRaceWins[row] += 1;
        s.race.playerRaceTime[row] += gDriverRecord[car].nFinishTime;
    }
}

void SetStageReward() {
    ChampInfo& champ = Info().ChampInfo;
    const int32_t stage = (Info().nChampRace - 7) / 6;
    // Counts 7, 13, 19 and 25 give stages 0 to 3. The test against 7 is needed because division
    // rounds towards zero: a count of 2 gives -5 / 6 = 0 and would pass for the first stage.
    if (Info().nChampRace < 7 || stage >= kBackdropStages) return;
    champ.abyStageReward[stage] =
        static_cast<uint8_t>(StageRewardLevel(champ.byPodium, champ.abyStageReward[stage]));
}

// Decides what follows a race's results. Outside the championship it asks for the race-again page;
// after a meeting's first race it goes to the second qualifying or to the failed stage; after the
// second race it shows the standings and picks the next circuit.
void AdvanceRound() {
    const ViewServiceHooks& p = ViewService();
    GameInfo& info = Info();
    p.SetTvCameraMode(0);
    SoundsBackOn();
    if (!IsChampionship()) {
        DialogService().RequestPause(kPausePageRaceAgain, 0, 0);
        // Without the restart timer 0 would still be past the results' 40.0 s limit, and the page
        // would be requested again on the next frame.
        StartPhaseTimer(0);
        return;
    }
    if (info.ChampInfo.nRound == RACE_1) {
        if (CheckStage() || info.nChampRace >= kNoStageFailFrom) {
            info.ChampInfo.nRound = QUAL_2;
            SetRaceDataState(WATCH);
            info.nChampRace += 1;
            RequestRacePhase(ROLL_START);
        } else {
            RequestRacePhase(STAGE_FAILED);
        }
        return;
    }
    RequestRacePhase(SHOW_CHAMP_RES);
    info.nChampRace += 1;
    // After the last meeting there is no next circuit: the order has 12 rows.
    const int32_t next = info.nChampRace / 2;
    // A count raised from 2 to 3 picks row 1. After the last race it is 25, 25 / 2 = 12 lies
    // outside the order, and nChampTrack keeps its value.
    if (next >= 0 && next < kChampOrderLength) info.ChampInfo.nChampTrack = info.ChampInfo.anChampOrder[next];
}

// Picks one of the circuit's two cameras at random. Camera 0 stands in for an unknown circuit and
// for a table entry beyond the cameras the track has.
int32_t ChooseStartCamera(int32_t circuit) {
    if (circuit < 0 || circuit >= kTrackCount) return 0;
    const int32_t camera = kStartCameras[circuit][crt::rand() % 2];
    return camera < ViewService().GetTvCameraCount() ? camera : 0;
}

void HideOtherCars() {
    if (SceneNode* root = GetSceneRoot()) HideNode(CreateNode(root));
    // Starts at kFinaleCars because the finale goes on using cars 0 and 1.
    for (int32_t car = kFinaleCars; car < gRace.raceData.nCars && car < kDriverRows; ++car)
        if (gCarBody[car].pRootNode) ReleaseSubtreeTextures(gCarBody[car].pRootNode);
}

// The entry frame starts the sounds and the next update the phrase, so the commentary comes one
// update after the phase opens. That same update already tests for the way out.
void UpdateChampIntro() {
    if (TakeEntry(CHAMP_INTRO)) {
        SoundsBackOn();
        if (IsChampionship()) SoundService().StartLoopSound();
        StartPhaseTimer(3);
        s.session.introCommentaryDue = 1;
        return;
    }
    if (s.session.introCommentaryDue) {
        s.session.introCommentaryDue = 0;
        Commentary(1);
    }
    IntroPattern(TEAM_INTRO);
}
void DrawChampIntro() {
    if (TakeDrawEntry(CHAMP_INTRO)) ViewService().DrawPresentationScene(1, 0, 0);
}

void UpdateTeamIntro() {
    if (TakeEntry(TEAM_INTRO)) {
        SoundsBackOn();
        ViewService().SetTvCameraMode(0);
        StartPhaseTimer(3);
        Commentary(2, PlayerTeam());
        RaceTick();
        return;
    }
    IntroPattern(ROUND_INTRO);
}
void DrawTeamIntro() {
    ViewService().DrawPresentationScene(0, 0, 0);
}

void UpdateRoundIntro() {
    if (TakeEntry(ROUND_INTRO)) {
        const GameInfo& info = Info();
        s.race.viewEffectsOn = 1;
        SoundsBackOn();
        // At the first race CHAMP_INTRO has already started this sound; later meetings enter here
        // directly, after NEXT_MEETING stopped it.
        if (IsChampionship() && info.nChampRace > 1) SoundService().StartLoopSound();
        StartPhaseTimer(3);
        StartQualifyingSession(info.nTrack);
        RaceTick();
        Commentary(3, info.nChampRace);
        s.session.introQuietFrame = 1;
        return;
    }
    if (s.session.introQuietFrame) {
        s.session.introQuietFrame = 0;
        return;
    }
    IntroPattern(ROLL_START);
}
void DrawRoundIntro() {
    if (TakeDrawEntry(ROUND_INTRO)) {
        // Kept in the session because the choice is random: drawing again must show the same
        // camera.
        s.session.introCamera = ChooseStartCamera(Info().nTrack);
        ViewService().DrawPresentationScene(s.session.introCamera, 0, 0);
    } else if (HasZBufferlessHsr()) {
        ViewService().DrawPresentationScene(s.session.introCamera, 0, 0);
    }
}

// Requests no phase itself; after the entry work it only keeps the loop sound and the race tick
// going.
void UpdateRollStart() {
    const SoundServiceHooks& p = SoundService();
    if (TakeEntry(ROLL_START)) {
        const GameInfo& info = Info();
        StartQualifyingSession(info.nTrack);
        ViewService().SetTvCameraMode(0);
        p.SetLoopSoundMode(2);
        ApplyTvToggle();
        SetRaceProjection();
        SoundsBackOn();
        // Arms the lights for the race that follows this qualifying session.
        SetPhaseEntryPending(TRAFFIC_LIGHTS, 1);
        p.StartRaceMusic();
        if (IsChampionship()) Commentary(info.ChampInfo.nRound == QUAL_1 ? 4 : 5, PlayerTeam());
    } else {
        p.UpdateLoopSound();
    }
    RaceTick();
}
void DrawRollStart() {
    const ViewServiceHooks& p = ViewService();
    ForceFullSceneMark();
    const int32_t first = TakeDrawEntry(ROLL_START);
    if (first) {
        p.SetTvCameraMode(0);
        // Arms ROUND_END for the end of this meeting, since its flag was spent at the last one.
        SetPhaseEntryPending(ROUND_END, 1);
        p.UpdateSceneFromCars();
    }
    p.DrawRollingStartScene(first);
    DrawRaceView();
}

void DrawInitTimer() {
    DrawRaceView();
}

// Serves qualifying sessions and races alike. Its entry arms what may follow either, and only a
// race hands the cars over and releases them.
void UpdateRaceOn() {
    const SoundServiceHooks& p = SoundService();
    if (TakeEntry(RACE_ON)) {
        GameInfo& info = Info();
        StartPhaseTimer(0);
        p.StopLoopSound();
        SetRaceProjection();
        ScaleProjectionBySplit();
        p.EnableRaceSound();
        s.session.resultPage = 1;
        SetEffectsVolume(info.nEffectsVolume);
        SetPhaseEntryPending(NEXT_MEETING, 1);
        SetPhaseEntryPending(END_QUALIFY, 1);
        SetPhaseEntryPending(ROLL_START, 1);
        // The draw's flag is set along with the update's, so that the meeting's second qualifying
        // gets both halves of the rolling start's entry work.
        s.session.drawPending[ROLL_START] = 1;
        if (!gRace.qualifyingSession) {
            const int32_t players = GetHumanPlayerCount();
            // A demo race skips the whole loop, so no car goes to a player, but the release after
            // it still takes place.
            for (int32_t row = 0; row < players && row < kPlayerCarRows && !gRace.raceData.bDemoRace; ++row) {
                const int32_t car = gRace.playerCar[row];
                if (car < 0 || car >= kDriverRows) continue;
                if (info.nGameMode == LINK_UP && !IsPlayerActive(row)) continue;
                GiveCarToPlayer(car);
                gCarDrivetrain[car].Left = gCarDrivetrain[car].Right = 0;
            }
            ReleaseCarsAtStart(0);
        }
    }
    CountDownStartPeriod();
    RaceTick();
}
void DrawRaceOn() {
    DrawRaceView();
}

void UpdateEndQualify() {
    const SoundServiceHooks& p = SoundService();
    if (TakeEntry(END_QUALIFY)) {
        const GameInfo& info = Info();
        ViewService().SetTvCameraIndex(NearestCamera());
        StartPhaseTimer(3);
        StartPhaseTimer(0);
        if (info.bGameMusic) StopCdTrack();
        for (int32_t row = 0; row < LocalPlayers(); ++row) {
            const int32_t car = gRace.playerCar[row];
            if (car < 0 || car >= kDriverRows) continue;
            DriverRecord& r = gDriverRecord[car];
            // The best laps must be copied before ComputeQualifyingTimes, which orders the grid by
            // these times.
            for (int32_t i = 0; i < 3; ++i) r.anQualTime[i] = r.anBestLap[i];
        }
        ComputeQualifyingTimes();
        p.StopRaceSounds();
        p.StartLoopSound();
        EnableForceFeedback(0);
    }
    SetRaceDataState(WATCH);
    RaceTick();
    // A skip counts only after the first second, and the view ends by itself after 6.0 s.
    if ((Timer(0) > kSkipGate && CheckSkipInput()) || Timer(0) > kQualifyingView)
        RequestRacePhase(SHOW_QUAL_RES);
}
// The first 2.0 s stay in the race view, then the nearest trackside camera takes over.
void DrawEndQualify() {
    if (Timer(0) < kRaceViewSpan)
        DrawRaceView();
    else
        DrawNearestTvScene();
}

void UpdateShowQualRes() {
    const ViewServiceHooks& p = ViewService();
    GameInfo& info = Info();
    // The phase borrows END_QUALIFY's flag as its own entry mark: that phase's entry cleared it,
    // so finding it clear means the first frame here, and setting it keeps this block from running
    // twice. The finished count is 1 on that frame and 0 on the ones after it.
    if (!gRace.entryPending[END_QUALIFY]) {
        StartPhaseTimer(3);
        SetFinishedCount(1);
        SetPhaseEntryPending(END_QUALIFY, 1);
        s.session.resultPage = 1;
        p.ResetResultReveal();
        if (IsChampionship()) {
            ChampInfo& champ = info.ChampInfo;
            const int32_t place = gDriverRecord[PlayerCar()].nGridPos + 1;
            const int32_t close = IsPoleClose();
            // Worked out before bPlayerHadPole is set below; afterwards it could never be 1.
            const int32_t firstPole = place == 1 && !champ.bPlayerHadPole;
            if (place == 1) champ.bPlayerHadPole = 1;
            Commentary(6, PlayerTeam(), FindPoleCar(), place, close, firstPole);
        }
    } else {
        SetFinishedCount(0);
    }
    RaceTick();
    ApplyPlayer1Controls();
    if (StepResultPages()) RequestRacePhase(TRAFFIC_LIGHTS);
}
void DrawShowQualRes() {
    DrawNearestTvScene();
}

void UpdateTrafficLights() {
    const SoundServiceHooks& p = SoundService();
    if (TakeEntry(TRAFFIC_LIGHTS)) {
        GameInfo& info = Info();
        // Must come before PlayStartCommentary, which chooses its phrase by comparing nRound with
        // RACE_1.
        if (info.ChampInfo.nRound == QUAL_1) info.ChampInfo.nRound = RACE_1;
        if (info.ChampInfo.nRound == QUAL_2) info.ChampInfo.nRound = RACE_2;
        BeginRaceStart();
        p.SetEnginePitchTrackers(kStartPitch);
        p.SetLoopSoundMode(2);
        ApplyTvToggle();
        SetRaceProjection();
        ScaleProjectionBySplit();
        // Starts the light sequence; the later frames pass 0 to carry it on.
        StepStartLights(1);
        ViewService().SetTvCameraMode(0);
        RaceTick();
        p.StartRaceMusic();
        if (IsChampionship()) PlayStartCommentary();
        return;
    }
    StepStartLights(0);
    RaceTick();
    p.UpdateLoopSound();
}
void DrawTrafficLights() {
    DrawRaceView();
}

// Stops the race's sounds and scores it on entry, then waits for the speech or 15.0 s. What
// follows depends on the mode: a phase for the championship, link-up and a single player's race,
// the race-again page otherwise.
void UpdateEndRace() {
    const SoundServiceHooks& p = SoundService();
    GameInfo& info = Info();
    const bool link = info.nGameMode == LINK_UP;
    if (TakeEntry(END_RACE)) {
        StartPhaseTimer(3);
        StartPhaseTimer(0);
        s.session.finishTimeStamp = 0;
        s.session.linkTalliesAdded = 0;
        p.StopAllHorns();
        p.StopRaceSounds();
        StopCdTrack();
        EnableForceFeedback(0);
        p.StartLoopSound();
        if (!link) {
            const int32_t close = IsCloseFinish();
            // Read before bPlayerHadWin is set below. It says only that the player had no win
            // until now, so it is 1 even when another car won this race.
            const int32_t firstWin = !info.ChampInfo.bPlayerHadWin;
            const int32_t winner = GetWinnerCar();
            AddRaceTallies();
            const int32_t place = GetPlayerPlace();
            if (winner == PlayerCar()) info.ChampInfo.bPlayerHadWin = 1;
            if (IsChampionship()) Commentary(9, PlayerTeam(), place, winner, close, firstWin);
        }
        if (SceneNode* camera = ViewService().GetTvCameraNode(0)) {
            // Elements 12 to 14 of the matrix are the camera's position in floating point; the
            // factor turns them into 16.16, so 2.5 becomes 163840. The camera is then aimed at the
            // player's car.
            const int32_t eye[3] = {static_cast<int32_t>(camera->WorldMatrix[12] * 65536.0f),
                                    static_cast<int32_t>(camera->WorldMatrix[13] * 65536.0f),
                                    static_cast<int32_t>(camera->WorldMatrix[14] * 65536.0f)};
            ViewService().AimCameraNode(camera, eye, gCarBody[PlayerCar()].vPosition, 0);
        }
    }
    SetPhaseEntryPending(TRAFFIC_LIGHTS, 1);
    SetPhaseEntryPending(RACE_ON, 1);
    SetTrafficLightState(0);
    SetRaceDataState(WATCH);
    RaceTick();
    if (link) {
        LinkMessages().PollNetRace();
        // The stamp starts at 0, so the first finish time goes out at 0.25 s and is sent again at
        // least that far apart while the phase lasts.
        if (Timer(0) - s.session.finishTimeStamp >= kFinishTimeSend) {
            s.session.finishTimeStamp = Timer(0);
            LinkMessages().SendFinishTime(LinkRoster().GetPlayerFinishTime(0));
        }
    }
    if (!(SpeechDone() || Timer(0) >= kEndRaceLimit)) return;
    if (link) {
        LinkMessages().ClearStartHandshake();
        // Once per race, however long the wait for 4.0 s lasts.
        if (!s.session.linkTalliesAdded) {
            s.session.linkTalliesAdded = 1;
            AddRaceTallies();
        }
        if (Timer(0) > kAfterResult) RequestRacePhase(AFTER_RACE);
    } else if (IsChampionship()) {
        RequestRacePhase(AFTER_RACE);
        Commentary(10, PlayerTeam());
    } else if (info.nGameMode == TIME_TRIAL || info.nLocalPlayers > 1) {
        // No phase is requested here: the phase stays on until the page's choice leads elsewhere.
        if (Timer(0) > kRaceOverMenu) DialogService().RequestPause(kPausePageRaceAgain, 0, 0);
    } else if (Timer(0) > kAfterResult) {
        RequestRacePhase(AFTER_RACE);
    }
}
void DrawEndRace() {
    // With several local players the split race view stays up for the whole phase.
    if (Timer(0) < kRaceViewSpan || Info().nLocalPlayers > 1)
        DrawRaceView();
    else
        DrawNearestTvScene();
}

void UpdateShowRaceRes() {}
void DrawShowRaceRes() {}

// Two phrases follow each other: the first on entry, the second when SpeechDone allows it, chosen
// by the player's standing and by whether the season is over.
void UpdateShowChampRes() {
    const SoundServiceHooks& p = SoundService();
    const GameInfo& info = Info();
    if (TakeEntry(SHOW_CHAMP_RES)) {
        s.session.standingsCommentaryDue = 1;
        s.session.resultPage = 1;
        ViewService().ResetResultReveal();
        Commentary(11, PlayerTeam());
        StartPhaseTimer(3);
        p.StopAllHorns();
    }
    RaceTick();
    if (Timer(0) > kSpeechWait) p.UpdateLoopSound();
    if (s.session.standingsCommentaryDue && SpeechDone()) {
        s.session.standingsCommentaryDue = 0;
        const int32_t standing = GetStandingValue();
        // AdvanceRound has already raised the count, so 25 means that race 24, the last, has been
        // run.
        if (info.nChampRace == kLastChampRace) {
            if (standing >= 5)
                Commentary(13, PlayerTeam(), standing);
            else
                Commentary(14, PlayerTeam(), 99);
        } else {
            Commentary(12, PlayerTeam(), GetStandingsCar(0), standing);
        }
    }
    ApplyPlayer1Controls();
    if (StepResultPages()) RequestRacePhase(info.nChampRace == kLastChampRace ? STAGE_RESULTS : ROUND_END);
}
void DrawShowChampRes() {
    ViewService().DrawPresentationScene(8, 0, 0);
}

void UpdateAfterRace() {
    ApplyPlayer1Controls();
    if (StepResultPages()) s.session.advanceRequested = 1;
    RaceTick();
}
void DrawAfterRace() {
    ViewService().DrawPresentationScene(ViewService().GetTvCameraIndex(), 0, 0);
    // Advancing waits until the results are drawn once more, so the scene is not drawn after
    // AdvanceRound has changed the camera mode and the round.
    if (s.session.advanceRequested) {
        s.session.advanceRequested = 0;
        AdvanceRound();
    }
}

// The race frame then tears the race down and loads the meeting of nChampTrack at ROUND_INTRO.
void UpdateNextMeeting() {
    // Works once per arming, so the reload is not requested again on later frames; RACE_ON arms it
    // anew.
    if (!TakeEntry(NEXT_MEETING)) return;
    SoundService().StopLoopSound();
    RequestReloadRace();
    SetRaceLoaded(0);
}
void DrawNextMeeting() {}

void UpdateRoundEnd() {
    const ViewServiceHooks& p = ViewService();
    const GameInfo& info = Info();
    if (TakeEntry(ROUND_END)) {
        p.SetCockpitVisible(0);
        // Returns before the dialog below, so a failed stage never offers to go on. At the count
        // of 25 the check no longer matters.
        if (!CheckStage() && info.nChampRace < kNoRoundFailFrom) {
            RequestRacePhase(STAGE_FAILED);
            return;
        }
        if (IsStageEndRace(info.nChampRace)) SetStageReward();
    } else {
        // Turned off from the second frame on, not on the entry frame.
        s.race.viewEffectsOn = 0;
    }
    InRaceHotKeys(0);
    DialogService().RunStageEndDialog();
}
void DrawRoundEnd() {
    ForceFullSceneMark();
    ViewService().ForceTvCameraChoice();
    ViewService().DrawPresentationScene(NearestCamera(), 0, 0);
}

void UpdateStageResults() {
    const SoundServiceHooks& p = SoundService();
    ApplyPlayer1Controls();
    if (TakeEntry(STAGE_RESULTS)) {
        p.StopRaceSounds();
        p.SilenceEngineSounds(0);
    }
    // There is no time limit: the screen stays until a skip after the first 10.0 s.
    if (Timer(0) > kStageScreenGate && CheckSkipInput()) {
        RequestRacePhase(Info().nChampRace == kLastChampRace ? CHAMP_FINALE : NEXT_MEETING);
        StartPhaseTimer(0);
    }
}
void DrawStageResults() {
    const GameInfo& info = Info();
    if (TakeDrawEntry(STAGE_RESULTS)) {
        HideOtherCars();
        SetStageReward();
        const int32_t stage = (info.nChampRace - 7) / 6;
        if (gpDisplayState && info.nChampRace >= 7) {
            s.race.stagePictureName = BackdropName(BackdropItem(stage, gpDisplayState->nWidth));
            ClearZBuffer3D();
            // Loaded once per arming and handed both display surfaces, because the later frames
            // draw only texts and the overlay and never load the picture again.
            LoadStageBackdrop(stage, gpDisplayState->nWidth, &gpDisplayState->Primary, &gpDisplayState->Back);
        }
        if (info.nChampKind == 1 && info.nChampRace == kLastChampRace) Commentary(16, PlayerTeam());
    }
    SetSkyShown(0);
    DrawStageTexts();
    IDirect3DDevice2* device = gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
    // The overlay has to be drawn between BeginScene and EndScene. Without a device both calls are
    // left out, and the frame is still presented.
    if (device) device->BeginScene();
    DrawOverlayPass();
    if (device) device->EndScene();
    PresentFrame();
}

void UpdateStageFailed() {
    if (TakeEntry(STAGE_FAILED)) {
        ViewService().SetCockpitVisible(0);
        Commentary(14, PlayerTeam());
        EnterHallOfFame();
        // Returning here puts the first test of the speech on the next update.
        return;
    }
    s.race.viewEffectsOn = 0;
    // The way out is the end of the phrase alone; skip input is not read.
    if (SpeechDone()) {
        RequestLeaveRace();
        RequestRacePhase(LEAVE_AFTER_FAIL);
    }
}
void DrawStageFailed() {
    DrawRoundEnd();
}

void UpdateChampFinale() {
    const HudServiceHooks& p = HudService();
    if (TakeEntry(CHAMP_FINALE)) BeginFinale();
    RaceTick();
    if (s.session.finalePageStep < 3 && Timer(0) > kFinalePageTimes[s.session.finalePageStep]) {
        p.NextTextPage();
        // Pages turn after 4.0, 8.0 and 12.0 s. The third turn sets the step and timer 0 back, so
        // the cycle repeats, and the skip below is closed again for the next 4.0 s.
        if (++s.session.finalePageStep == 3) {
            s.session.finalePageStep = 0;
            StartPhaseTimer(0);
        }
    }
    if (Timer(0) > kFinaleSkipGate && CheckSkipInput()) {
        RequestLeaveRace();
        RequestRacePhase(LEAVE_AFTER_FAIL);
    }
}
void DrawChampFinale() {
    const ViewServiceHooks& p = ViewService();
    SetSkyShown(1);
    ForceFullSceneMark();
    HudService().DrawTextPage();
    p.SetFinaleCameraChoice(1);
    p.DrawPresentationScene(0, 0, 0);
}

// This phase has nothing to update or draw; the leave request was made before it was entered.
void UpdateLeaveAfterFail() {}
void DrawLeaveAfterFail() {}

// Replaces a row's totals instead of adding to them; rows outside 0 to 7 are ignored.
void SetPlayerTally(int32_t row, int32_t wins, int32_t time) {
    if (row < 0 || row >= 8) return;
    s.race.playerRaceWins[row] = wins;
    s.race.playerRaceTime[row] = time;
}

void SetResultPage(int32_t page) {
    s.session.resultPage = static_cast<uint8_t>(page);
}

void SetViewEffectsOn(int32_t on) {
    s.race.viewEffectsOn = on;
}

// A nonzero value makes SpeechDone wait for the speech to end, zero makes it count 5.0 s.
void SetPhaseCommentary(int32_t playing) {
    s.session.phaseCommentary = playing;
}

// Clears the tallies, the view effects and the picture name. The session's entry work and
// splitScaled are left as they are.
void BeginPhaseRace() {
    s.race = PhaseRace{};
}
