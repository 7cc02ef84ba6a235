/*
 * Draws one frame per call of DrawPresentationScene, with the championship phase choosing the
 * camera, the titles and the list laid over the race world. The builders fill sScenes.session
 * first, the list drawer then lays the text out from top to bottom, and DrawSceneThroughCamera
 * renders the world and the overlay pass together. Badges go out at once on a hardware device, but
 * on a software one they wait in slots until the world is drawn. The after-race camera hold and
 * the finale's choice live in the same session record, so they carry over from frame to frame.
 * Reward pictures and layout gaps must be loaded and set before a list is drawn.
 */
#include "game/presentation/views/scenes.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/frame.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/visgrid.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/views/raceviews.h"
#include "game/race/session/phases.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceload.h"
#include "game/race/session/results.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/racestate.h"

// Indexed by ChampInfo.nChampTrack. The trailing space belongs to each name and BuildRoundTitle
// adds another, so circuit 2 gives "BRAXHOLM", two spaces, then the race text.
const char* const CircuitTitleNames[kCircuitTitles] = {"HARTLEIGH GP ", "CALDERWICK ",  "BRAXHOLM ",
                                                       "TALLOW HILL ",  "WYBERN PARK ", "HARTLEIGH ",
                                                       "TOLLY ",        "BALLANTOR ",   "PELLINGTON "};
namespace {

// The scenes' records by lifetime, read through the views the header exports.
struct SceneModule {
    // Replaced as a whole by ResetPresentationScenes, so a field added here needs its starting
    // value in its initializer.
    SceneState session;
    // Untouched by that reset; ForgetPresentationImages and LayoutSceneOverlays are what change
    // it.
    SceneKept kept;
};
SceneModule sScenes;

} // namespace

// Const views of the private record: other files can read the live state, but changes have to go
// through the functions here. constinit binds the reference before any dynamic initialization
// runs.
constinit const SceneState& gScenes = sScenes.session;
constinit const SceneKept& gSceneKept = sScenes.kept;

namespace {

// Palettes in the order the pictures follow one another in the pack, not by reward level;
// kRewardItemLevels below gives the level of the same entry. The first picture takes palette 44
// and becomes level 3, the last takes 43 and becomes level 0.
constexpr int32_t kRewardPalettes[kPresentationImageItems] = {44, 45, 46, 43};
constexpr int32_t kRewardItemLevels[kPresentationImageItems] = {3, 2, 1, 0};
constexpr int32_t kNearDistance = 0x4000; // 0.25
// Added once per drawn frame, so the turn's speed follows the frame rate.
constexpr int16_t kSceneTurn = 15;
constexpr int32_t kWarningsShownDisqualified = 6;

// Race text lines of the scenes.
constexpr int32_t kTextLinkResults = 47;
// This line is a format: BuildRoundTitle fills it with two race numbers.
constexpr int32_t kTextRoundTitle = 49;
constexpr int32_t kTextQualifyingResults = 53;
constexpr int32_t kTextFirstRaceResults = 56;
constexpr int32_t kTextSecondRaceResults = 57;
constexpr int32_t kTextStandings = 58;
constexpr int32_t kTextRetiredMark = 91;
constexpr int32_t kTextDisqualifiedMark = 18;

// 16.16 fractions of the screen.
constexpr int32_t kRewardX[kRewardLevels] = {0xC51E, 0xCCCD, 0xD47B, 0xDC29}; // 0.77, 0.80, 0.83, 0.86
constexpr int32_t kRewardDown = 0x0419;                                       // 0.016
constexpr int32_t kRewardNarrowLeft = 0x0076;                                 // 0.0018
constexpr int32_t kRewardNarrowDown = 0x0083;                                 // 0.002

GameInfo& Info() {
    return *gpGameInfo;
}

int32_t Phase() {
    return Info().ChampInfo.nState;
}

// Without a render state the answer is 0, so callers take the software path.
int32_t IsHardware() {
    return gpRender3DState && gpRender3DState->bHardware;
}

int32_t ScreenWidth() {
    return gpDisplayState ? gpDisplayState->nWidth : 0;
}

// Falls back to car 0 when the first player has no valid car, so the result can index per-car
// arrays without a further check.
int32_t FirstPlayerCar() {
    const int32_t car = gRace.playerCar[0];
    return car >= 0 && car < kRaceCars ? car : 0;
}

// Only the far distance differs between callers; field of view, mirroring and upside-down view
// stay those of the race, so a scene looks the same way round as the driving did.
void SetSceneProjection(int32_t far) {
    const GameInfo& info = Info();
    SetProjection(gRace.raceViewFactor, kNearDistance, 0, far, info.bMirrorView, info.bUpsideDownView);
}

// The first player's high chase stands in for a TV camera the track does not have.
SceneNode* TvCameraOrChase(int32_t index) {
    if (SceneNode* camera = GetTvCameraNode(index)) return camera;
    return gCameras.rig[0][VIEW_HIGH_CHASE];
}

// A camera's own place: its local translation, put back before a close-up pulls it again.
void CameraEye(const SceneNode* camera, int32_t eye[3]) {
    for (int32_t k = 0; k < 3; ++k) {
        // Elements 12 to 14 hold the translation. The cast truncates towards zero, so half a unit
        // is added away from zero to round to the nearest 16.16 value on both sides: 0.25 becomes
        // 16384 and -0.25 becomes -16384.
        const float v = camera->LocalMatrix[12 + k] * 65536.0f;
        eye[k] = static_cast<int32_t>(v < 0 ? v - 0.5f : v + 0.5f);
    }
}

// Only a TV camera is aimed; the chase view keeps its rig. A camera an earlier close-up pulled
// towards its car goes back to its own place first, so every scene aims it from there.
SceneNode* AimTvCamera(int32_t index, int32_t car, int32_t closeUp) {
    // Must come before CameraEye reads the matrix, or the pulled place would be taken for the
    // camera's own and successive close-ups would add up.
    RestoreAimedCamera(gCameras.aimedSave.pNode);
    SceneNode* camera = GetTvCameraNode(index);
    if (!camera) return gCameras.rig[0][VIEW_HIGH_CHASE];
    if (car < 0 || car >= kRaceCars) car = 0;
    int32_t eye[3];
    CameraEye(camera, eye);
    AimCameraNode(camera, eye, gRaceScene.scenePosition[car], closeUp);
    return camera;
}

// The circuit name is joined with a line naming two races, nChampRace and the one after it, so 3
// gives 3 and 4. A circuit outside the table leaves szCircuit as it was, which is empty if another
// phase's frame cleared the titles before. szRound has room for both parts and the space at their
// full length.
void BuildRoundTitle() {
    SceneTitles& t = sScenes.session.titles;
    const int32_t circuit = Info().ChampInfo.nChampTrack;
    if (circuit >= 0 && circuit < kCircuitTitles)
        std::snprintf(t.szCircuit, sizeof t.szCircuit, "%s", CircuitTitleNames[circuit]);
    const TextArg races[2] = {{'d', Info().nChampRace, nullptr}, {'d', Info().nChampRace + 1, nullptr}};
    FormatRaceText(t.szFormat, sizeof t.szFormat, GetRaceTextLine(kTextRoundTitle), races, 2);
    std::snprintf(t.szRound, sizeof t.szRound, "%s %s", t.szCircuit, t.szFormat);
}

void ClearTitles() {
    sScenes.session.titles = SceneTitles{};
}

// A copy of the driver's name, upper-cased; the disc's table may lack the terminating zero.
void DriverName(int32_t car, char (&out)[kDriverNameSize + 1]) {
    // The record's own AI entry comes first, then the car number as entry, then entry 0, so the
    // name read below is always from inside the table.
    int32_t entry = car >= 0 && car < kDriverRows ? gDriverRecord[car].nAiEntry : -1;
    if (entry < 0 || entry >= kAiBlockDrivers) entry = car >= 0 && car < kAiBlockDrivers ? car : 0;
    const char* name = gAiBin.drivers[entry].szName;
    // Counts at most kDriverNameSize characters, which leaves the last byte of out for the zero
    // even when the name fills its field.
    size_t n = 0;
    while (n < static_cast<size_t>(kDriverNameSize) && name[n]) ++n;
    std::memcpy(out, name, n);
    out[n] = 0;
    UpperCaseText(out);
}

void FormatTime(char (&out)[kRaceMessageSize], const char* sign, int32_t minutes, int32_t seconds,
                int32_t hundredths) {
    std::snprintf(out, sizeof out, "%s%d:%02d.%02d", sign, minutes, seconds, hundredths);
}

// Splits a time in hundredths of a second: 8345 gives 1 minute, 23 seconds and 45 hundredths,
// "1:23.45". A negative time shows as zero.
void FormatHundredths(char (&out)[kRaceMessageSize], const char* sign, int32_t t) {
    if (t < 0) t = 0;
    FormatTime(out, sign, t / 6000, (t % 6000) / 100, t % 100);
}

// The shown range of a list of n lines: 1-8 or 9-16 when paged, else all.
void PageRange(int32_t n, int32_t paged, int32_t* first, int32_t* last) {
    *first = 1;
    *last = n;
    if (!paged || !gRace.resultsPaged) return;
    if (gResultPage == 1) {
        *last = n < kResultPageLines ? n : kResultPageLines;
    } else {
        *first = kResultPageLines + 1;
    }
}

// Starts from a blank list, so no line, value or box edge of the previous frame survives. It has
// to run before the first AddLine.
void BeginList(int32_t titleLine) {
    sScenes.session.results = ResultList{};
    sScenes.session.results.pszTitle = GetRaceTextLine(titleLine);
}

// Takes the next free line and fills what the lists share; the caller adds the value text. Answers
// null once all kResultLines are used, and the builders stop there.
ResultLine* AddLine(int32_t car, int32_t number) {
    if (sScenes.session.results.nLines >= kResultLines) return nullptr;
    ResultLine& l = sScenes.session.results.aLine[sScenes.session.results.nLines++];
    l.nCar = car;
    std::snprintf(l.szNumber, sizeof l.szNumber, "%d", number);
    // Cars are paired by number, 0 and 1 sharing badge 0, 2 and 3 badge 1. The after-race list
    // replaces this with the car's type.
    l.nBadge = car / 2;
    DriverName(car, l.szName);
    l.nValueX = kResultValueX;
    return &l;
}

int32_t LineGap() {
    return Phase() == SHOW_CHAMP_RES ? sScenes.kept.layout.nStandingsLineGap : sScenes.kept.layout.nLineGap;
}

// Queues one small square picture per championship stage beside the line. It reads l.y, so the
// line must have been placed first.
void QueueRewardImages(const ResultLine& l) {
    const GameInfo& info = Info();
    const bool narrow = ScreenWidth() <= 320;
    const int16_t side = narrow ? 8 : 16;
    const int32_t down = narrow ? kRewardNarrowDown : kRewardDown;
    for (int32_t stage = 0; stage < kRewardLevels; ++stage) {
        // A stage whose level is outside 0 to 3, or whose picture did not load, leaves its column
        // empty; the other columns keep their places.
        const int32_t level = info.ChampInfo.abyStageReward[stage];
        TextureEntry* image =
            level >= 0 && level < kRewardLevels ? sScenes.kept.rewardImages[level] : nullptr;
        if (!image || !image->pTextureSurface) continue;
        const int32_t x = kRewardX[stage] - (narrow ? kRewardNarrowLeft : 0);
        const Rect16 source = {0, 0, image->pTextureSurface->Rect.width, image->pTextureSurface->Rect.height};
        const Rect16 screen = {static_cast<int16_t>(MulFixed(x, ScreenWidth())),
                               static_cast<int16_t>(MulFixed(l.y + down, gpDisplayState->nHeight)), side,
                               side};
        QueueSprite(&source, &screen, image, 0, 2);
    }
}

// Title, lines, badges and the box of the list built into sScenes.session.results.
void DrawResultList() {
    ResultList& list = sScenes.session.results;
    // DrawOverlayText answers the y for what follows below, so the list flows down from the title
    // and only gaps are added here.
    int32_t y = DrawOverlayText(-1, kResultTitleY, list.pszTitle, gRaceFontMain, nullptr, 1) +
                sScenes.kept.layout.nTitleGap;
    for (int32_t i = 0; i < list.nLines; ++i) {
        ResultLine& l = list.aLine[i];
        l.y = y;
        if (l.nRewardImages) QueueRewardImages(l);
        DrawOverlayText(kResultNumberX, y, l.szNumber, gRaceFontSecond, nullptr, 1);
        QueueTeamBadge(i, l.nBadge, 1, kResultBadgeX, y + kResultBadgeDown);
        DrawOverlayText(kResultNameX, y, l.szName, gRaceFontSecond, nullptr, 1);
        y = DrawOverlayText(l.nValueX, y, l.szValue, gRaceFontSecond, nullptr, 1);
        // Taken before the line gap is added, so the box ends a fixed margin below the last text
        // whatever the spacing.
        if (i == list.nLines - 1) list.nBoxBottom = y + kResultBoxBelow;
        y += LineGap();
    }
    // With no lines there is no first line to measure from, so the title stands alone without a
    // box.
    if (!list.nLines) return;
    // The box is sized only now, because its height depends on where the lines ended.
    list.nBoxTop = list.aLine[0].y - sScenes.kept.layout.nBoxMargin;
    const int32_t position[2] = {kResultBoxX, list.nBoxTop};
    const int32_t size[2] = {kResultBoxWidth, list.nBoxBottom - list.nBoxTop};
    FillScreenRect(position, size, GetPanelColour());
}

void BuildQualifyingList() {
    BeginList(kTextQualifyingResults);
    int32_t first = 1, last = kResultLines;
    PageRange(kResultLines, 1, &first, &last);
    for (int32_t k = first; k <= last; ++k) {
        int32_t car = 0;
        // Finds the car holding this place; nGridPos counts from 0 and k from 1. With no match car
        // 0 is shown, and if two cars hold the same place the later one wins.
        for (int32_t c = 0; c < kDriverRows; ++c)
            if (gDriverRecord[c].nGridPos == k - 1) car = c;
        ResultLine* l = AddLine(car, k);
        if (!l) break;
        const int16_t* t = gDriverRecord[car].anQualTime;
        // 60 in the minutes field stands for no time set and shows as dashes; otherwise the three
        // fields are minutes, seconds and hundredths.
        if (t[0] == 60)
            std::snprintf(l->szValue, sizeof l->szValue, "-:--.--");
        else
            FormatTime(l->szValue, "", t[0], t[1], t[2]);
    }
}

void BuildStandingsList() {
    BeginList(kTextStandings);
    int32_t first = 1, last = kResultLines;
    PageRange(kResultLines, 1, &first, &last);
    for (int32_t place = first; place <= last; ++place) {
        // An entry beyond the driver rows falls back to car 0, which keeps the points and name
        // lookups in range.
        const int32_t car = gStandings[place - 1] < kDriverRows ? gStandings[place - 1] : 0;
        ResultLine* l = AddLine(car, place);
        if (!l) break;
        // Reward pictures belong to players' cars only; DrawResultList tests this flag.
        l->nRewardImages = FindPlayerOfCar(car) >= 0;
        std::snprintf(l->szValue, sizeof l->szValue, "%d",
                      static_cast<int>(Info().ChampInfo.anChampPoints[car]));
    }
}

// True only in a link race, for a car that has a player row no longer active. Cars without a
// player never count as left.
int32_t HasLinkPlayerLeft(int32_t car) {
    if (Info().nGameMode != LINK_UP) return 0;
    const int32_t row = FindPlayerOfCar(car);
    return row >= 0 && !IsPlayerActive(row);
}

void BuildAfterRaceList() {
    const GameInfo& info = Info();
    const bool link = info.nGameMode == LINK_UP;
    BeginList(link                              ? kTextLinkResults
              : info.ChampInfo.nRound == RACE_1 ? kTextFirstRaceResults
                                                : kTextSecondRaceResults);
    const int32_t cars = gRace.raceData.nCars < 0                ? 0
                         : gRace.raceData.nCars > kRacePositions ? kRacePositions
                                                                 : gRace.raceData.nCars;
    int32_t first = 1, last = kResultLines;
    // A link race is not paged: first and last stay at the whole list whatever page is chosen.
    PageRange(kResultLines, !link, &first, &last);
    int32_t number = 0, leaderTime = 0;
    for (int32_t place = 0; place < cars; ++place) {
        const int32_t car = gRaceOrder.finishOrder[place] < kDriverRows ? gRaceOrder.finishOrder[place] : 0;
        // Skipped before the count goes up, so the cars after a departed player close up and the
        // numbers run without a hole.
        if (HasLinkPlayerLeft(car)) continue;
        ++number;
        const DriverRecord& r = gDriverRecord[car];
        // Taken before the page test, so page 2 still measures its gaps from the winner although
        // the winner's line is not on it. With a leader at 50000 and a car at 50375 the value is
        // "+0:03.75".
        if (number == 1) leaderTime = r.nFinishTime;
        if (number < first || number > last) continue;
        ResultLine* l = AddLine(car, number);
        if (!l) break;
        l->nBadge = gCarBody[car].nCarType;
        // Tested before retirement, so a car with both shows the disqualified mark; either mark
        // replaces the time, even for the first car listed.
        if (r.nWarnings >= kWarningsShownDisqualified) {
            std::snprintf(l->szValue, sizeof l->szValue, "%s", GetRaceTextLine(kTextDisqualifiedMark));
        } else if (r.bRetired) {
            std::snprintf(l->szValue, sizeof l->szValue, "%s", GetRaceTextLine(kTextRetiredMark));
        } else if (number == 1) {
            FormatHundredths(l->szValue, "", r.nFinishTime);
            // The winner's time has no plus sign in front, so it starts at 0.70 instead of 0.68.
            l->nValueX = kResultWinnerX;
        } else {
            FormatHundredths(l->szValue, "+", r.nFinishTime - leaderTime);
        }
    }
}

// Keep this order: the list queues its texts and badge slots, the scene draws the world with the
// overlays, and only then are the software badges blitted, since the world would otherwise cover
// them.
void DrawListScene(SceneNode* camera) {
    DrawResultList();
    DrawSceneThroughCamera(camera);
    FlushTeamBadges(0, sScenes.session.results.nLines);
}

void DrawIntroScene(int32_t camera) {
    // The wide view and the disabled grid culling hold for this scene only; both are put back
    // below, or later frames would keep drawing at this distance.
    SetSceneProjection(kSceneFarDistance);
    SetGridCullingOff(1);
    UpdateSceneFromCars();
    if (Phase() == ROUND_INTRO)
        DrawOverlayText(-1, kRoundTitleY, sScenes.session.titles.szRound, gRaceFontMain, nullptr, 1);
    DrawSceneThroughCamera(TvCameraOrChase(camera));
    SetSceneProjection(GetRaceDetailLimits().nFarDistance);
    SetGridCullingOff(0);
}

void DrawTurningScene() {
    TurnCameraRoot(0, kSceneTurn);
    UpdateSceneFromCars();
    SceneNode* camera = gCameras.rig[0][VIEW_HIGH_CHASE];
    if (Phase() == CHAMP_FINALE) {
        if (sScenes.session.finaleCameraChoice == 0) {
            SetTvCameraMode(0);
        } else {
            // Any choice other than 0 or 1 means car 1.
            const int32_t car = sScenes.session.finaleCameraChoice == 1 ? 0 : 1;
            SetTvCameraMode(1);
            // Restored before the nearest camera is looked for, so the choice is made with the
            // cameras at their own places; AimTvCamera's own restore would come too late for that.
            RestoreAimedCamera(gCameras.aimedSave.pNode);
            camera = AimTvCamera(NearestTvCamera(car), car, 1);
        }
    }
    DrawSceneThroughCamera(camera);
}

// Follows the first player's car from the nearest TV camera while holding each camera for a while,
// so the view does not flicker between two that are about equally near.
void DrawAfterRaceScene() {
    AfterRaceHold& hold = sScenes.session.afterRaceHold;
    SetTvCameraMode(1);
    RestoreAimedCamera(gCameras.aimedSave.pNode);
    hold.nCar = FirstPlayerCar();
    // The scene keeps its own hold: each choice is made afresh.
    if (hold.nCamera < 0) {
        ForceTvCameraChoice();
        hold.nCamera = NearestTvCamera(hold.nCar);
        hold.nFrames = 0;
    } else if (hold.nFrames < kAfterRaceHoldFrames) {
        ++hold.nFrames;
    } else {
        ForceTvCameraChoice();
        const int32_t nearest = NearestTvCamera(hold.nCar);
        if (nearest != hold.nCamera) {
            hold.nCamera = nearest;
            hold.nFrames = 0;
        }
    }
    SetTvCameraIndex(hold.nCamera);
    UpdateSceneFromCars();
    SceneNode* camera = AimTvCamera(hold.nCamera, hold.nCar, 1);
    // A paused game shows the bare scene without the list, but the hold above still counts.
    if (GetRacePaused()) {
        DrawSceneThroughCamera(camera);
        return;
    }
    BuildAfterRaceList();
    DrawListScene(camera);
}

} // namespace

// The first argument is the TV camera index for the phases that take one; the turning and
// after-race scenes pick their own. A phase without a case draws nothing, yet the cleared frame is
// still composed.
int32_t DrawPresentationScene(int32_t n, int32_t, int32_t) {
    ClearRaceScreen();
    const int32_t phase = Phase();
    if (phase == ROUND_INTRO)
        BuildRoundTitle();
    else
        ClearTitles();
    switch (phase) {
    case CHAMP_INTRO:
    case ROUND_INTRO:
        DrawIntroScene(n);
        break;
    case TEAM_INTRO:
    case CHAMP_FINALE:
        DrawTurningScene();
        break;
    case END_QUALIFY:
    case END_RACE: {
        UpdateSceneFromCars();
        SceneNode* camera = AimTvCamera(n, FirstPlayerCar(), 0);
        if (!GetRacePaused()) DrawRaceMessages();
        DrawSceneThroughCamera(camera);
        break;
    }
    case SHOW_QUAL_RES:
    case SHOW_CHAMP_RES: {
        UpdateSceneFromCars();
        // The standings use the camera as it stands, without aiming it at a car.
        SceneNode* camera = phase == SHOW_QUAL_RES ? AimTvCamera(n, FirstPlayerCar(), 0) : TvCameraOrChase(n);
        if (phase == SHOW_QUAL_RES && GetRacePaused()) {
            DrawSceneThroughCamera(camera);
            break;
        }
        if (phase == SHOW_QUAL_RES)
            BuildQualifyingList();
        else
            BuildStandingsList();
        DrawListScene(camera);
        break;
    }
    case AFTER_RACE:
        DrawAfterRaceScene();
        break;
    case ROUND_END:
    case STAGE_FAILED: {
        SetSceneProjection(kSceneFarDistance);
        UpdateSceneFromCars();
        SetTvCameraIndex(n);
        SceneNode* camera = AimTvCamera(n, FirstPlayerCar(), 0);
        DrawRaceMessages();
        DrawSceneThroughCamera(camera);
        break;
    }
    default:
        break;
    }
    return ComposeRaceFrame();
}

void DrawSceneThroughCamera(SceneNode* camera) {
    if (!camera) camera = gCameras.rig[0][VIEW_HIGH_CHASE];
    IDirect3DDevice2* device = gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
    // Without a Direct3D device the viewport and overlays are still drawn, just not bracketed.
    // With one, the overlay pass must stay ahead of EndScene to belong to the same scene.
    if (device) device->BeginScene();
    DrawPlayerViewport(camera, 0);
    DrawOverlayPass();
    if (device) device->EndScene();
}

void QueueTeamBadge(int32_t slot, int32_t badge, int32_t mode, int32_t x, int32_t y) {
    if (IsHardware()) {
        DrawTeamBadge(badge, mode, x, y);
        return;
    }
    if (slot < 0 || slot >= kBadgeSlots) return;
    // The slot keeps badge and place but not mode; the flush draws with mode 1. Queuing the same
    // slot again replaces the earlier badge.
    sScenes.session.badges[slot] = BadgeSlot{badge, x, y};
}

// last is exclusive, and both ends are clamped to the slots. On hardware there is nothing to do,
// as QueueTeamBadge has already drawn.
void FlushTeamBadges(int32_t first, int32_t last) {
    if (IsHardware()) return;
    if (first < 0) first = 0;
    if (last > kBadgeSlots) last = kBadgeSlots;
    for (int32_t i = first; i < last; ++i)
        DrawTeamBadge(sScenes.session.badges[i].nBadge, 1, sScenes.session.badges[i].x,
                      sScenes.session.badges[i].y);
}

void LoadPresentationImages() {
    for (int32_t i = 0; i < kPresentationImageItems; i++) {
        // Steps the pack on, so the four pictures must be the next entries when this is called,
        // and the size has to be asked for after the step. An entry that is missing or empty still
        // uses up its turn and leaves its level null.
        void* item = NextPackEntry();
        const uint32_t size = GetPackEntrySize();
        SelectTexturePalette(kRewardPalettes[i]);
        sScenes.kept.rewardImages[kRewardItemLevels[i]] =
            item && size ? LoadTexture(item, size, TEXTURE_CREATE) : nullptr;
    }
}

void ForgetPresentationImages() {
    // Only drops the pointers and frees nothing. Afterwards QueueRewardImages skips its columns
    // until the next load.
    for (TextureEntry*& image : sScenes.kept.rewardImages) image = nullptr;
}

void RestartAfterRaceHold() {
    // Copied from a fresh SceneState, so the starting values, camera -1 among them, are written in
    // one place only.
    sScenes.session.afterRaceHold = SceneState{}.afterRaceHold;
}

void ResetResultReveal() {}

void SetFinaleCameraChoice(uint8_t choice) {
    sScenes.session.finaleCameraChoice = choice;
}

// Must run again when the width or the language changes, since the gaps are stored and not worked
// out per frame. Widths up to 320, up to 512 and above have their own spacing.
void LayoutSceneOverlays(int32_t width) {
    const int32_t language = gpGameInfo ? gpGameInfo->nLanguage : 0;
    SceneLayout& l = sScenes.kept.layout;
    if (width <= 320) {
        l.nTitleGap = 0x0CCD;  // 0.05
        l.nBoxMargin = 0x08F6; // 0.035
        const bool germanic = language == 2 || language == 4;
        l.nLineGap = germanic ? 0x051F : 0x08F6; // 0.02 in German and Spanish, else 0.035
        // Languages 1 to 4 get the tight standings gap, while only 2 and 4 get it in the other
        // lists.
        l.nStandingsLineGap = germanic || language == 1 || language == 3 ? 0x051F : 0x08F6;
        return;
    }
    l.nTitleGap = 0x0A3D;  // 0.04
    l.nBoxMargin = 0x051F; // 0.02
    if (width <= 512)
        l.nLineGap = 0x0041; // 0.001
    else
        l.nLineGap = language == 0 ? -0x03D7 : 0x051F; // -0.015 in English, else 0.02
    l.nStandingsLineGap = l.nLineGap;
}

void ResetPresentationScenes() {
    // The kept half is left alone, so pictures and gaps set earlier remain valid.
    sScenes.session = {};
}
