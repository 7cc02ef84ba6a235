/*
 * Lays out the race screen, poses the scene nodes from the cars' state and draws a race frame with
 * its text messages and start lights. The layout functions turn screen size, player count and
 * split choice into viewports, dividers and text anchors. DrawRaceFrame then runs a frame: it
 * poses the scene, clears the screen, queues messages, HUD and lights, draws the viewports and
 * presents the picture. State sits in one module record split by lifetime, which other code reads
 * through const references and changes through the setters. The screen size must be known before
 * the layouts run, and the cars must be posed before a TV camera is aimed at one.
 */
#include "game/presentation/views/raceviews.h"

#include <cstring>

#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/render/frame.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/scenedraw.h"
#include "game/engine/render/scenenode.h"
#include "game/engine/render/textures.h"
#include "game/engine/render/visgrid.h"
#include "game/presentation/cameras/racecameras.h"
#include "game/presentation/dialogs/pausemenu.h"
#include "game/presentation/dialogs/racedialogs.h"
#include "game/presentation/effects/backfire.h"
#include "game/presentation/effects/debris.h"
#include "game/presentation/effects/effectpasses.h"
#include "game/presentation/effects/flyers.h"
#include "game/presentation/effects/raceeffects.h"
#include "game/presentation/effects/viewbatches.h"
#include "game/presentation/effects/weather.h"
#include "game/presentation/hud/hud.h"
#include "game/presentation/hud/racetext.h"
#include "game/presentation/sound/enginesounds.h"
#include "game/presentation/views/carlod.h"
#include "game/presentation/views/cockpit.h"
#include "game/presentation/views/sky.h"
#include "game/race/car/carload.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/car/recovery.h"
#include "game/race/car/simstates.h"
#include "game/race/session/grid.h"
#include "game/race/session/linknoticehooks.h"
#include "game/race/session/phases.h"
#include "game/race/session/racecontrol.h"
#include "game/race/session/raceframe.h"
#include "game/race/session/raceload.h"
#include "game/race/session/results.h"
#include "game/race/session/trackload.h"
#include "game/race/state/carrecords.h"
#include "game/race/state/drivers.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/track/aibin.h"
#include "game/race/track/ailine.h"
#include "game/race/track/trackside.h"
#include "game/presentation/views/testing.h"

namespace {

// Passed as the x of a text line in place of a screen fraction when the line is to be centred.
constexpr int32_t kCentred = -1;
constexpr uint8_t kDividerColour[4] = {10, 10, 10, 255};
constexpr int32_t kWheelSpinScale = 651;
constexpr int32_t kStartLampLayer = 5;
constexpr int32_t kStartGantryLayer = 4;
constexpr int32_t kNoCircuitSkyClear = 9; // the circuit whose sky is always cleared whole

// 16.16 fractions of the screen.
constexpr int32_t kMessageY = 0x370A;      // 0.215
constexpr int32_t kSecondLineY = 0x51EB;   // 0.32
constexpr int32_t kSecondLineGap = 0x051F; // 0.02
constexpr int32_t kDemoLineY = 0x1999;     // 0.1
constexpr int32_t kNoFinishY = 0x6B85;     // 0.42
constexpr int32_t kHintY = 0x6B85;         // 0.42
constexpr int32_t kHintSecondY = 0x8F5C;   // 0.56
constexpr int32_t kBestLapY = 0x5999;      // 0.35
constexpr int32_t kPenaltyY = 0xB333;      // 0.7

// Race text lines.
constexpr int32_t kTextCountdown1 = 2;
constexpr int32_t kTextCountdown2 = 1;
constexpr int32_t kTextPitLine = 3;
constexpr int32_t kTextWarning = 4;
constexpr int32_t kTextSlowProgress = 5;
constexpr int32_t kTextBestLap = 6;
constexpr int32_t kTextStageFailedLine = 10;
constexpr int32_t kTextBestLapTime = 11;
constexpr int32_t kTextTimeTrialOver = 12;
constexpr int32_t kTextPenalty = 13;
constexpr int32_t kTextFirst = 14;
constexpr int32_t kTextPlace = 17;
constexpr int32_t kTextWarningCount = 18;
constexpr int32_t kTextHintPlace = 40;
constexpr int32_t kTextRollingHint = 50;
constexpr int32_t kTextRollingHintTrial = 51;
constexpr int32_t kTextPitExit = 51;
constexpr int32_t kTextQualifyOver = 52;
constexpr int32_t kTextFirstRaceShort = 62;
constexpr int32_t kTextFirstRaceOne = 63;
constexpr int32_t kTextSecondRaceShort = 64;
constexpr int32_t kTextSecondRaceOne = 65;
constexpr int32_t kTextDemo = 76;
constexpr int32_t kTextRetired = 83;
constexpr int32_t kTextStuck = 88;
constexpr int32_t kTextNoFinish = 124;

// The last points of the pit lane that count as its exit: with 100 points, the exit text shows
// from point 92.
constexpr int32_t kPitExitPoints = 8;
constexpr int32_t kRollingHintFirst = 5; // the AI-line point from which the hint shows
constexpr int32_t kSlowProgressTicks = 80;
constexpr int32_t kLastHintRace = 22;

// Points needed by the end of each pair of championship races.
constexpr int32_t kStagePointsTargets[12] = {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240};
// The lowest place whose points cover a shortfall of 1 to 15.
constexpr int8_t kHintPlace[16] = {10, 10, 9, 8, 7, 6, 5, 4, 4, 3, 3, 2, 2, 1, 1, 1};

// The views' records by lifetime, read through the views the header exports.
struct RaceViewModule {
    RaceViewLayout layout;
    RaceViewState view;
    // Its second text may point into its own secondBuffer, so a copy of the record would still
    // point at the buffer of the original.
    RaceMessages messages;
    RaceSceneState scene;
};
// The single owner of all view state. Code in this file writes it directly; everyone else sees it
// through the const references below, so a new writer needs a setter here.
RaceViewModule sViews;

} // namespace

// constinit binds these references before any dynamic initialisation, so initialisers in other
// files can already use them.
constinit const RaceViewLayout& gRaceLayout = sViews.layout;
constinit const RaceViewState& gRaceView = sViews.view;
constinit const RaceMessages& gRaceMessages = sViews.messages;
constinit const RaceSceneState& gRaceScene = sViews.scene;

namespace {

// Clamped to 1..kLocalPlayers because the result bounds loops over the viewports, anchors and
// camera rigs: a stored 0 counts as one player.
int32_t LocalPlayers() {
    int32_t n = gpGameInfo->nLocalPlayers;
    return n < 1 ? 1 : n > kLocalPlayers ? kLocalPlayers : n;
}

int32_t IsLinkRace() {
    return gpGameInfo->nGameMode == LINK_UP;
}

// Also 0 while there is no render state, so callers take the software path instead of reading
// through a null pointer.
int32_t IsHardware() {
    return gpRender3DState && gpRender3DState->bHardware;
}

int32_t Phase() {
    return gpGameInfo->ChampInfo.nState;
}

// 0 for 320-wide screens, 1 for 512, 2 for the rest.
int32_t WidthClass() {
    // Reads the stored screen size, so a caller must have set it first. A 640-wide screen gives 2,
    // and the result indexes three-row tables.
    return sViews.layout.screenSize[0] <= 320 ? 0 : sViews.layout.screenSize[0] <= 512 ? 1 : 2;
}

// Falls back to car 0 when the player has no valid car, so callers may index the car and driver
// arrays with the result unchecked.
int32_t FirstPlayerCar() {
    const int32_t car = gRace.playerCar[0];
    return car >= 0 && car < kRaceCars ? car : 0;
}

void SetViewport(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int16_t rect[4] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                             static_cast<int16_t>(h)};
    SetViewRect(&sViews.layout.viewports[i], rect);
}

void AddDivider(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    SplitGeometry& g = sViews.layout.split;
    // Lines beyond the array's size are dropped. The three-player layout adds four, the most of
    // the layouts here.
    if (g.nDividers >= kRaceDividers) return;
    int32_t(&d)[2][2] = g.aDivider[g.nDividers++];
    // Pixels to 16.16: a divider at x 320 is stored as 320 * 65536.
    d[0][0] = x0 << 16;
    d[0][1] = y0 << 16;
    d[1][0] = x1 << 16;
    d[1][1] = y1 << 16;
}

// A race text line with one number, into buf.
const char* LineWithNumber(char (&buf)[kRaceMessageSize], int32_t line, int32_t number) {
    // Returns buf so that the call can stand inside a draw call. The text lasts only until the
    // same buffer is written again.
    FormatRaceNumber(buf, sizeof buf, GetRaceTextLine(line), number);
    return buf;
}

// The place text: lines 14-16 for the podium, line 17 with the number for the rest.
const char* PlaceText(char (&buf)[kRaceMessageSize], int32_t place) {
    // These lines are returned straight from the text table and leave buf untouched, so callers
    // must use the returned pointer and not buf.
    if (place >= 1 && place <= 3) return GetRaceTextLine(kTextFirst + place - 1);
    return LineWithNumber(buf, kTextPlace, place);
}

int32_t DrawCentredLine(int32_t y, const char* text, Font* font) {
    // Hands back the value of the overlay call, which DrawRaceMessages uses to place the next line
    // below this one.
    return DrawOverlayText(kCentred, y, text, font, nullptr, 1);
}

// Centred on the anchor (x and y 16.16 fractions of the screen).
void DrawAtAnchor(int32_t x, int32_t y, const char* text, Font* font) {
    if (!font || !text || sViews.layout.screenSize[0] <= 0) return;
    const int32_t width = MeasureOverlayText(text, font);
    // Half the text's width as a 16.16 fraction of the screen: a text 160 pixels wide on a
    // 640-wide screen gives 160 * 0x8000 / 640 = 8192, or 0.125. The 64-bit product keeps wide
    // texts from overflowing.
    const int32_t halfWidth = static_cast<int32_t>(int64_t{width} * 0x8000 / sViews.layout.screenSize[0]);
    DrawOverlayText(x - halfWidth, y, text, font, nullptr, 1);
}

void DrawChampionshipHint() {
    char first[kRaceMessageSize];
    char second[kRaceMessageSize];
    // A 0 means no hint belongs to this race. A 1 may still come with an empty second line, which
    // is tested separately below.
    if (!FormatChampionshipHint(first, second)) return;
    DrawCentredLine(kHintY, first, gRaceFontSecond);
    if (second[0]) DrawCentredLine(kHintSecondY, second, gRaceFontSecond);
}

void DrawEndOfRace() {
    const GameInfo* info = gpGameInfo;
    const int32_t car = FirstPlayerCar();
    const DriverRecord& r = gDriverRecord[car];
    char buf[kRaceMessageSize];
    if (info->nGameMode == TIME_TRIAL) {
        DrawCentredLine(kMessageY, GetRaceTextLine(kTextTimeTrialOver), gRaceFontMain);
        // The best lap is stored as three numbers, which go in order into the three number fields
        // of the text line.
        const TextArg time[3] = {
            {'d', r.anBestLap[0], nullptr}, {'d', r.anBestLap[1], nullptr}, {'d', r.anBestLap[2], nullptr}};
        FormatRaceText(buf, sizeof buf, GetRaceTextLine(kTextBestLapTime), time, 3);
        DrawCentredLine(kBestLapY, buf, gRaceFontSecond);
    } else if (LocalPlayers() == 1 && !IsLinkRace()) {
        // Only a single player outside a link-up gets the place here; split-screen and link-up
        // places come from DrawFinishPositions.
        const int32_t place = gRaceOrder.playerFinishPlace[0];
        // More than five warnings hide a place even if one was given, and place 0 means none was
        // given.
        if (r.nWarnings > 5 || place == 0)
            DrawCentredLine(kNoFinishY, GetRaceTextLine(kTextNoFinish), gRaceFontMain);
        else
            DrawCentredLine(kMessageY, PlaceText(buf, place), gRaceFontMain);
    }
    // Stands outside the mode branches, so a penalty is shown below whichever result was drawn,
    // and also when none was.
    if (r.nPenalty)
        DrawCentredLine(kPenaltyY, LineWithNumber(buf, kTextPenalty, r.nPenalty), gRaceFontSecond);
}

void DrawLinkNotices() {
    const LinkMessageHooks& m = LinkMessages();
    const LinkNoticeHooks& l = LinkNotices();
    // The notices do not exclude one another: each condition is tested on its own, so several can
    // be drawn in the same frame.
    if (m.IsHostLost()) l.ShowHostLostNotice();
    if (l.HasPlayerLeft()) l.ShowPlayerLeftNotice();
    if (l.IsSessionLost()) l.ShowSessionLostNotice();
    if (l.IsNewHostNotice()) l.ShowNewHostNotice();
    if (m.IsAnyPlayerPaused()) l.DrawPausedByText();
    if (l.HasLocalPlayerFinished()) l.DrawToFinishList();
    l.DrawPlayerNameTags();
}

// A pose of 16.16 rows (orientation rows 0-2 at stride 4, position at 12-14) as the node's local
// matrix; the node, its ancestors and the chain of its first children are marked dirty.
void SetNodePose(SceneNode* node, const int32_t* pose) {
    // Either pointer may be null, which lets callers pass optional parts such as a missing mirror
    // without testing them.
    if (!node || !pose) return;
    // The rows sit four apart, so entries 3, 7 and 11 of the pose are never read and the node
    // keeps its own values there. 65536 becomes 1.0.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k)
            node->LocalMatrix[4 * r + k] = static_cast<float>(pose[4 * r + k]) / 65536.0f;
    for (int32_t k = 0; k < 3; ++k) node->LocalMatrix[12 + k] = static_cast<float>(pose[12 + k]) / 65536.0f;
    for (SceneNode* n = node; n; n = n->pParent) n->bDirty = 1;
    // Follows first children only: siblings along the way are not marked.
    for (SceneNode* n = node->pChild; n; n = n->pChild) n->bDirty = 1;
}

// Marks the node and its ancestors, for callers that have changed the matrix themselves. Unlike
// SetNodePose it leaves the children alone.
void MarkPoseChanged(SceneNode* node) {
    for (SceneNode* n = node; n; n = n->pParent) n->bDirty = 1;
}

void PoseCarBody(int32_t car) {
    const CarBody& b = gCarBody[car];
    CarPrevPose& prev = sViews.scene.prevPose[car];
    // Keeps the pose being shown now. Until the next call it remains the last pose drawn, even
    // after the simulation has moved the body on. This happens before the test for a root, so a
    // car without a node has its position and pose recorded too.
    for (int32_t k = 0; k < 3; ++k) {
        sViews.scene.scenePosition[car][k] = b.vPosition[k];
        prev.vPosition[k] = b.vPosition[k];
        prev.vForward[k] = b.vForward[k];
        prev.vUp[k] = b.vUp[k];
        prev.vSide[k] = b.vSide[k];
    }
    std::memcpy(prev.avCorner, b.avCorner, sizeof prev.avCorner);
    SceneNode* root = b.pRootNode;
    if (!root) return;
    // The order of the node's matrix rows: forward, up, side. The parts below the root are placed
    // in this frame, so swapping rows would turn the whole car.
    const int32_t* rows[3] = {b.vForward, b.vUp, b.vSide};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k)
            root->LocalMatrix[4 * r + k] = static_cast<float>(rows[r][k]) / 65536.0f;
    SetNodePosition(root, b.vPosition);
    // The parts hang under the root, so their world matrices go stale when it moves.
    for (SceneNode* n = root->pChild; n; n = n->pChild) n->bDirty = 1;
    // A root not yet in a cell is filed here; once filed, the world-matrix pass moves it on.
    if (root->nCell < 0) UpdateNodeCell(root);
}

// Node 2 as node 1 mirrored: its x and z rows negated.
void MirrorRotation(SceneNode* to, const SceneNode* from) {
    for (int32_t k = 0; k < 3; ++k) {
        // Only the nine rotation entries are written. The target keeps its own position, so the
        // mirrored part stays on its side of the car.
        to->LocalMatrix[k] = -from->LocalMatrix[k];
        to->LocalMatrix[4 + k] = from->LocalMatrix[4 + k];
        to->LocalMatrix[8 + k] = -from->LocalMatrix[8 + k];
    }
    MarkPoseChanged(to);
}

// Advances the four spin angles of a car and writes them, with the steering and the body's lean,
// into the nodes of the detail level in use. The angles are kept between frames, so calling this
// twice in a frame would turn the wheels twice.
void TurnWheels(int32_t car) {
    const CarDrivetrain& d = gCarDrivetrain[car];
    int32_t* spin = sViews.scene.wheelSpinAngle[car];
    for (int32_t w = 0; w < 4; ++w) {
        // Angles have 4096 steps to a turn. A spin of 65536 gives a step of 651; from angle 100
        // that is -551, which the mask wraps to 3545. The mask keeps the result in 0..4095 for
        // either direction of spin.
        const int64_t step = (int64_t{d.anWheelSpin[w]} * kWheelSpinScale) >> 16;
        spin[w] = static_cast<int32_t>((int64_t{spin[w]} - step) & 4095);
    }
    const CarNodes& nodes = gCarLoader.carNodes[car];
    const CarModelNodes& handed = GetHandedCarModels(car);
    // The handed models win when they have a high or medium node; otherwise the car's own detail
    // nodes are used.
    const CarModelNodes models = handed.pHigh || handed.pMedium
                                     ? handed
                                     : CarModelNodes{nodes.apDetail[0], nodes.apDetail[1], nodes.apDetail[2]};
    const int32_t steer = d.nSteerAngle;
    // A model whose view mask is 0 is shown in no view, so its parts are not posed. The medium
    // model below is tested by itself, as both can be shown at once in different views.
    if (models.pHigh && models.pHigh->byViewTemplate) {
        for (int32_t w = 0; w < 2; ++w) {
            SceneNode* wheel = nodes.apWheel[w];
            if (!wheel) continue;
            // The steering is set before the spin is turned in, because setting the rotation
            // afterwards would replace the spin.
            SetNodeRotationY(wheel, steer);
            const int16_t turn[3] = {static_cast<int16_t>(spin[w]), 0, 0};
            TurnNode(wheel, turn);
        }
        // Wheels 2 and 3 do not steer, so their spin is their whole rotation and is set outright.
        for (int32_t w = 2; w < 4; ++w)
            if (nodes.apWheel[w]) {
                SetNodeRotationZ(nodes.apWheel[w], spin[w]);
                MarkPoseChanged(nodes.apWheel[w]);
            }
        // Roll is set first and pitch turned in after it, the same set-then-turn order as for the
        // steered wheels.
        if (SceneNode* body = nodes.pBody) {
            SetNodeRotationZ(body, d.nLeanRoll);
            const int16_t turn[3] = {0, d.nLeanPitch, 0};
            TurnNode(body, turn);
        }
    }
    if (models.pMedium && models.pMedium->byViewTemplate && nodes.apSteer[0]) {
        SetNodeRotationY(nodes.apSteer[0], steer);
        MarkPoseChanged(nodes.apSteer[0]);
        // The second steering node copies the first one mirrored, so it must come after the first
        // has its new angle.
        if (nodes.apSteer[1]) MirrorRotation(nodes.apSteer[1], nodes.apSteer[0]);
    }
}

// A lit lamp gets the given view mask, an unlit one 0, which hides it from every view. Empty slots
// are skipped.
void ShowLights(SceneNode* const* lights, const uint8_t* lit, uint8_t views) {
    for (int32_t i = 0; i < kFlyerLights; ++i)
        if (lights[i]) lights[i]->byViewTemplate = lit[i] ? views : 0;
}

void PoseFlyers() {
    const FlyerList& flyers = GetFlyers();
    // Bounded by the slot count as well as the stored count, so a larger count cannot run past the
    // array.
    for (int32_t i = 0; i < flyers.nCount && i < kFlyerSlots; ++i) {
        const FlyerRecord& f = flyers.aFlyer[size_t(i)];
        SetNodePose(f.pNode, f.aMatrix);
        if (f.bLightsA) ShowLights(f.LightsA.apNode, f.LightsA.abyLit, kLampAllViews);
        // The B lamps are limited to the first view's mask, while the A lamps are shown in all
        // views.
        if (f.bLightsB) ShowLights(f.LightsB.apNode, f.LightsB.abyLit, kLampFirstView);
    }
    const PathFlyer& path = GetPathFlyer();
    // The path flyer is separate from the list above, so this return skips only its own group,
    // model and lamps.
    if (!IsPathFlyerActive()) return;
    SetNodePose(path.pGroup, path.aGroupMatrix);
    SetNodePose(path.pModel, path.aModelMatrix);
    ShowLights(path.apLight, path.abyLit, kLampAllViews);
}

void PoseProps() {
    const int32_t tumbling =
        gTrackObjects.tumblingCount < kTumblingProps ? gTrackObjects.tumblingCount : kTumblingProps;
    for (int32_t i = 0; i < tumbling; ++i) {
        const TumblingProp& p = gTrackObjects.tumbling[i];
        // Only a node already marked dirty is rewritten, so code that moves a prop must mark its
        // node or the old matrix stays. A pose held elsewhere takes precedence over the record's
        // own.
        if (p.pNode && p.pNode->bDirty) SetNodePose(p.pNode, p.pPose ? p.pPose : p.Pose);
    }
    const int32_t tipping =
        gTrackObjects.tippingCount < kTippingProps ? gTrackObjects.tippingCount : kTippingProps;
    for (int32_t i = 0; i < tipping; ++i) {
        const TippingProp& p = gTrackObjects.tipping[i];
        if (p.pNode && p.pNode->bDirty) SetNodePose(p.pNode, p.pPose ? p.pPose : p.Pose);
    }
}

void PoseFlyingParts() {
    for (const FlyingPart& p : GetCrashDebris().aPart) {
        // A free slot may still hold pointers from its last use, so it is skipped before any node
        // is touched.
        if (p.bFree) continue;
        SetNodePose(p.pPart, p.aPartMatrix);
        SetNodePose(p.pMirror, p.aMirrorMatrix);
        // Nodes made outside the grid are filed once the world-matrix pass has placed them.
        for (SceneNode* n : {p.pPart, p.pMirror})
            if (n && n->nCell < 0) UpdateNodeCell(n);
    }
}

void PlaceCameraRoots() {
    const int32_t phase = Phase();
    // Only in these phases are the camera roots placed; in the others they stay where they were.
    if (!((phase >= CHAMP_INTRO && phase <= END_QUALIFY) || phase == TRAFFIC_LIGHTS || phase == END_RACE))
        return;
    for (int32_t i = 0; i < LocalPlayers(); ++i)
        PlaceCameraRoot(i, gpGameInfo->abCheat[0] && gCameraChoice.playerView[i] == VIEW_HIGH_CHASE);
}

void PrepareViewportSceneHook(SceneNode* camera, ViewRecord* view, int32_t viewIndex) {
    PrepareViewportScene(camera, view, viewIndex);
}
void QueueViewportEffectsHook(SceneNode* camera, ViewRecord* view, int32_t viewIndex) {
    QueueViewportEffects(camera, view, viewIndex);
}
void FlushEffectBatchesHook(SceneNode* camera, int32_t viewIndex) {
    FlushEffectBatches(camera, viewIndex);
}

// A static table, because the frame code is given its address and not a copy. The small functions
// above only pass their arguments on.
const FrameHooks kRaceViewHooks = {PrepareViewportSceneHook, QueueViewportEffectsHook,
                                   FlushEffectBatchesHook};

// Link-up spectating and the TV camera, then the scene; a missing TV camera ends TV-camera mode.
void UpdateViewsAndScene() {
    if (IsLinkRace()) {
        // In a link-up the camera mode switches on once the first player has a place, and the
        // five-second tick then moves on to the next roster row.
        if (gRaceOrder.playerFinishPlace[0]) {
            SetTvCameraMode(1);
            if (LinkRoster().IsFiveSecondTick()) sViews.view.watchedRosterRow = LinkRoster().NextRosterRow();
        }
    } else {
        sViews.view.watchedRosterRow = 0;
    }
    // Outside TV-camera mode the player cameras are used, so posing the scene is all that is
    // needed.
    if (!gCameraChoice.tvCameraMode) {
        UpdateSceneFromCars();
        return;
    }
    int32_t watched =
        IsLinkRace() ? LinkRoster().GetPlayerGridIndex(sViews.view.watchedRosterRow) : FirstPlayerCar();
    // A roster row may give no valid car. Car 0 then stands in, since the number indexes
    // scenePosition below.
    if (watched < 0 || watched >= kRaceCars) watched = 0;
    // The camera is chosen before the scene update, but aimed after it, because the update fills
    // in the scenePosition it looks at.
    SetTvCameraIndex(NearestTvCamera(watched));
    UpdateSceneFromCars();
    SceneNode* camera = GetTvCameraNode(GetTvCameraIndex());
    if (!camera) {
        // Leaving the mode here takes effect in this same frame: DrawAllViewports reads it later
        // and uses the players' own cameras.
        SetTvCameraMode(0);
        return;
    }
    int32_t eye[3];
    for (int32_t k = 0; k < 3; ++k) {
        const float v = camera->WorldMatrix[12 + k] * 65536.0f;
        // Rounds to the nearest 16.16 unit on both sides of zero. The cast alone would cut toward
        // zero, so -2.7 would become -2; with the half taken off it becomes -3.
        eye[k] = static_cast<int32_t>(v < 0 ? v - 0.5f : v + 0.5f);
    }
    AimCameraNode(camera, eye, sViews.scene.scenePosition[watched], 0);
}

void RequestReselectOnViewChange() {
    for (int32_t i = 0; i < LocalPlayers(); ++i) {
        if (gCameraChoice.playerView[i] == sViews.view.prevPlayerView[i]) continue;
        // While paused the new view is only recorded, and no reselect is asked for.
        if (!GetRacePaused()) RequestEngineReselect(i, 0);
        sViews.view.prevPlayerView[i] = gCameraChoice.playerView[i];
    }
}

// The flare is drawn on a 3D card only.
void DrawSunFlare() {
    if (!GetWeatherSunny()) return;
    int32_t screen[2];
    ProjectToScreen(screen, gSunPosition);
    SetSunScreenPoint(screen);
    // The tests run from left to right, so IsSunOnScreen is called on the software device too, and
    // only the drawing depends on the card.
    if (IsSunOnScreen(&sViews.view.flareRect) && IsHardware() && gFlareTextures[0])
        DrawLensFlare(&sViews.view.flareRect);
}

void DrawHudBeforeScene(int32_t hudAllowed) {
    const bool link = IsLinkRace();
    if (hudAllowed) {
        // With a 3D card the HUD is drawn here, ahead of the viewports; without one DrawRaceFrame
        // draws it after them. The two tests are opposites, so it is drawn once a frame.
        if (IsHardware()) DrawHud();
        if ((LocalPlayers() > 1 || link) && Phase() != END_RACE) DrawLapStrip();
    }
    if (link && LinkNotices().IsSendLevelBarVisible()) LinkNotices().DrawSendLevelBar(0);
}

void QueueLamps(TextureEntry* lamp, int16_t rowOffset) {
    // The texture's own surface gives the lamp its size, so an entry without a surface cannot be
    // drawn.
    if (!lamp || !lamp->pTextureSurface) return;
    const StartLightLayout& s = sViews.layout.startLights;
    const Rect16 whole = lamp->pTextureSurface->Rect;
    for (int32_t i = 0; i < 3; ++i) {
        // Lamps are placed from the left edge of gantry part B. On a 320-wide screen that is 115 +
        // 6 = 121, then 145 and 169 with a spacing of 24.
        const Rect16 at = {static_cast<int16_t>(s.ScreenB.x + s.nLampX + i * s.nLampSpacing),
                           static_cast<int16_t>(s.ScreenB.y + rowOffset), whole.width, whole.height};
        const Rect16 source = {0, 0, whole.width, whole.height};
        QueueSprite(&source, &at, lamp, 0, kStartLampLayer);
    }
}

} // namespace

// A sky dome covers the whole picture, so only the depth is cleared under it.
void ClearRaceScreen() {
    if (GetRaceDetailLimits().bSky && GetSkyNode() && IsHardware() &&
        gpGameInfo->nTrack != kNoCircuitSkyClear)
        ClearZBuffer3D();
    else
        ClearScreen3D();
}

// Both buffers must hold kRaceMessageSize characters and are emptied first, so they are valid
// strings even on a return of 0. It returns 1 for every race in range, also when the target is
// already met and both stay empty.
int32_t FormatChampionshipHint(char* first, char* second) {
    first[0] = second[0] = 0;
    const GameInfo* info = gpGameInfo;
    // The range check also guards the table index: race 22 gives (22 - 1) / 2 = 10, inside the
    // twelve targets.
    if (info->nGameMode != CHAMPIONSHIP || info->nChampRace > kLastHintRace || info->nChampRace < 1) return 0;
    const int32_t target = kStagePointsTargets[(info->nChampRace - 1) / 2];
    // In race 6 the target is 60. With 52 points the shortfall is 8, and as the second race of its
    // round it also names place 4 from kHintPlace.
    const int32_t shortfall = target - info->ChampInfo.anChampPoints[FirstPlayerCar()];
    const bool firstRace = info->ChampInfo.nRound == RACE_1;
    if (shortfall == 1)
        FormatRaceText(first, kRaceMessageSize,
                       GetRaceTextLine(firstRace ? kTextFirstRaceOne : kTextSecondRaceOne), nullptr, 0);
    else if (shortfall > 1)
        FormatRaceNumber(first, kRaceMessageSize,
                         GetRaceTextLine(firstRace ? kTextFirstRaceShort : kTextSecondRaceShort), shortfall);
    // The second line needs a shortfall the place table covers. Above 15 only the first line is
    // written.
    if (!firstRace && shortfall >= 1 && shortfall <= 15)
        FormatRaceNumber(second, kRaceMessageSize, GetRaceTextLine(kTextHintPlace), kHintPlace[shortfall]);
    return 1;
}

int32_t IsHudAllowed() {
    if (!sViews.view.hudEnabled || gRace.raceData.bDemoRace) return 0;
    // In split screen a pause hides the HUD, while a single player keeps it.
    if (LocalPlayers() > 1 && GetRacePaused()) return 0;
    if (Phase() == END_QUALIFY && gCameraChoice.tvCameraMode) return 0;
    return 1;
}

void DrawStartLights() {
    // Pausing returns before the timer test below, so the lights also cannot be switched off
    // during a pause.
    if (GetRacePaused() || GetTrafficLightState() < 1 || GetTrafficLightState() > 3) return;
    const StartLightLayout& s = sViews.layout.startLights;
    if (gStartGantryTexture) {
        QueueSprite(&s.SourceB, &s.ScreenB, gStartGantryTexture, 0, kStartGantryLayer);
        QueueSprite(&s.SourceA, &s.ScreenA, gStartGantryTexture, 0, kStartGantryLayer);
    }
    if (GetTrafficLightState() == 2) QueueLamps(gStartLampTextureA, s.nLampRow1);
    if (GetTrafficLightState() == 3) {
        QueueLamps(gStartLampTextureB, s.nLampRow2);
        // Drawing itself moves the state on to 4, which the test at the top rejects, so the gantry
        // disappears from the next frame.
        if (GetPhaseTimerSeconds(1) > kStartLightsGoneAfter) SetTrafficLightState(4);
    }
}

// The order matters: the scene update may end TV-camera mode, which the viewport drawing reads,
// and messages and lights are queued before DrawAllViewports runs the overlay pass. Presenting
// comes last.
int32_t DrawRaceFrame() {
    // Read once, so that both HUD calls below use the same answer even if the scene update changes
    // the camera mode.
    const int32_t hudAllowed = IsHudAllowed();
    UpdateViewsAndScene();
    ClearRaceScreen();
    RequestReselectOnViewChange();
    DrawRaceMessages();
    DrawSunFlare();
    DrawHudBeforeScene(hudAllowed);
    DrawStartLights();
    DrawAllViewports();
    if (hudAllowed && !IsHardware()) DrawHud();
    // With two steps to a frame the second race update runs after the drawing, so its results are
    // not seen until the next frame.
    if (gFrameClock.twoSteps) {
        SetSecondUpdate(1);
        UpdateRaceFrame();
    }
    return PresentFrame();
}

// Updates and presents as DrawRaceFrame does, but draws nothing itself.
int32_t ComposeRaceFrame() {
    if (gFrameClock.twoSteps) {
        SetSecondUpdate(1);
        UpdateRaceFrame();
    }
    return PresentFrame();
}

void DrawAllViewports() {
    IDirect3DDevice2* device = gpRender3DState ? gpRender3DState->pDevice2 : nullptr;
    // Direct3D drawing must lie between BeginScene and EndScene, so the viewports and the overlay
    // pass are both kept inside the pair. Without a device the same drawing runs with neither
    // call.
    if (device) device->BeginScene();
    // Null when the mode is off or the camera is missing, and either way the players' own views
    // are drawn.
    SceneNode* tvCamera = gCameraChoice.tvCameraMode ? GetTvCameraNode(GetTvCameraIndex()) : nullptr;
    if (tvCamera) {
        DrawPlayerViewport(tvCamera, 0);
    } else {
        const int32_t players = LocalPlayers();
        for (int32_t i = 0; i < players; i++)
            DrawPlayerViewport(gCameras.rig[i][gCameraChoice.playerView[i]], i);
    }
    DrawOverlayPass();
    if (device) device->EndScene();
}

// The view's visibility marking tells which crashed cars it saw.
void DrawPlayerViewport(SceneNode* camera, int32_t i) {
    if (i < 0 || i >= kLocalPlayers) return;
    DrawViewport(camera, &sViews.layout.viewports[i], PeekRaceSceneRoot(), i, 0);
    // Has to follow the drawing, which produces the marking it reads.
    MarkVisibleCrashedCars(i);
}

int32_t DrawViewport(SceneNode* camera, ViewRecord* view, SceneNode* root, int32_t viewIndex, int32_t spare) {
    return RenderView(camera, view, root, viewIndex, spare);
}

// Sets the players' viewports, the lines between them and the link-up baseline. Without a display
// state nothing changes, not even the old layout.
void LayoutViewports() {
    if (!gpDisplayState) return;
    sViews.layout.screenSize[0] = static_cast<int16_t>(gpDisplayState->nWidth);
    sViews.layout.screenSize[1] = static_cast<int16_t>(gpDisplayState->nHeight);
    const int32_t w = sViews.layout.screenSize[0];
    const int32_t h = sViews.layout.screenSize[1];
    SplitGeometry& g = sViews.layout.split;
    // Emptied first because AddDivider appends: a second layout would otherwise keep the lines and
    // grey areas of the first.
    g = SplitGeometry{};
    switch (LocalPlayers()) {
    case 1:
        SetViewport(0, 0, 0, w, h);
        break;
    case 2:
        if (gpGameInfo->nSplitLayout == 0) {
            SetViewport(0, 0, 0, w / 2, h);
            SetViewport(1, w / 2, 0, w / 2, h);
            AddDivider(w / 2, 0, w / 2, h);
        } else {
            SetViewport(0, 0, 0, w, h / 2);
            SetViewport(1, 0, h / 2, w, h / 2);
            AddDivider(0, h / 2, w, h / 2);
        }
        break;
    case 3:
        SetViewport(0, 0, 0, w / 2, h / 2);
        SetViewport(1, w / 2, 0, w / 2, h / 2);
        // The third view is centred in the lower half. On 640 by 480 it starts at x 160 and is 320
        // wide, and the two grey rectangles fill the 160 pixels left on either side.
        SetViewport(2, w / 4, h / 2, w / 2, h / 2);
        AddDivider(w / 4, h / 2, w / 4, h);
        AddDivider(3 * w / 4, h / 2, 3 * w / 4, h);
        AddDivider(0, h / 2, w, h / 2);
        AddDivider(w / 2, 0, w / 2, h / 2);
        g.nGreyRects = 2;
        g.aGreyRect[0] =
            Rect16{0, static_cast<int16_t>(h / 2), static_cast<int16_t>(w / 4), static_cast<int16_t>(h / 2)};
        g.aGreyRect[1] = Rect16{static_cast<int16_t>(3 * w / 4), static_cast<int16_t>(h / 2),
                                static_cast<int16_t>(w / 4), static_cast<int16_t>(h / 2)};
        break;
    default:
        SetViewport(0, 0, 0, w / 2, h / 2);
        SetViewport(1, w / 2, 0, w / 2, h / 2);
        SetViewport(2, 0, h / 2, w / 2, h / 2);
        SetViewport(3, w / 2, h / 2, w / 2, h / 2);
        AddDivider(0, h / 2, w, h / 2);
        AddDivider(w / 2, 0, w / 2, h);
        break;
    }
    // The link-up baseline, as fractions of the screen by width.
    struct Baseline {
        int32_t x0, y;
    };
    static constexpr Baseline kBaseline[3] = {{0x05E3, 0xFC6A}, {0x0BC6, 0xF999}, {0x0AC0, 0xF958}};
    constexpr int32_t kBaselineEnd = 0xE666;
    const Baseline& b = kBaseline[WidthClass()];
    // A 16.16 fraction times a pixel count gives 16.16 pixels: 0x05E3 * 320 = 482240, about 7.4
    // pixels. The product is taken in 64 bits, as a fraction near 1 on a wide screen could pass 31
    // bits.
    g.aBaseline[0][0] = static_cast<int32_t>(int64_t{b.x0} * w);
    g.aBaseline[0][1] = static_cast<int32_t>(int64_t{b.y} * h);
    g.aBaseline[1][0] = static_cast<int32_t>(int64_t{kBaselineEnd} * w);
    g.aBaseline[1][1] = g.aBaseline[0][1];
    // The lap strip takes the start as a fraction of the screen, not the pixel value stored above.
    SetLapStripStartX(b.x0);
}

void LayoutMessageAnchors() {
    struct Anchor {
        int32_t x, y;
    };
    static constexpr Anchor kOne[1] = {{0x8000, 0x8000}};
    static constexpr Anchor kOneLinked[1] = {{0x8000, 0x5999}};
    static constexpr Anchor kSideBySide[2] = {{0x3333, 0x6666}, {0xB333, 0x6666}};
    static constexpr Anchor kStacked[2] = {{0x7333, 0x3333}, {0x7333, 0xB333}};
    static constexpr Anchor kThree[3] = {{0x4000, 0x4000}, {0xC000, 0x4000}, {0x8000, 0xC000}};
    static constexpr Anchor kFour[4] = {
        {0x4000, 0x4000}, {0xC000, 0x4000}, {0x4000, 0xC000}, {0xC000, 0xC000}};
    const int32_t players = LocalPlayers();
    // Each table has as many entries as the player count that selects it, so the loop below stays
    // inside. The values are 16.16 fractions; 0x8000 is the middle.
    const Anchor* anchors = players == 1   ? (IsLinkRace() ? kOneLinked : kOne)
                            : players == 2 ? (gpGameInfo->nSplitLayout == 0 ? kSideBySide : kStacked)
                            : players == 3 ? kThree
                                           : kFour;
    for (int32_t i = 0; i < players; i++) {
        sViews.layout.messageAnchorX[i] = anchors[i].x;
        sViews.layout.messageAnchorY[i] = anchors[i].y;
    }
}

void LayoutRaceOverlays() {
    // Without a display state the stored screen size is kept and the layout still goes ahead.
    if (gpDisplayState) {
        sViews.layout.screenSize[0] = static_cast<int16_t>(gpDisplayState->nWidth);
        sViews.layout.screenSize[1] = static_cast<int16_t>(gpDisplayState->nHeight);
    }
    struct ByWidth {
        Rect16 sourceA;
        int16_t bx, bw, bh, ax, aw, ah;
        int16_t lampX, spacing, row1, row2;
        int16_t yOne, yStacked, yOther, yCutTwo, yCutMore, cutWidth;
    };
    // One row for each width class. In each, part A starts where part B ends: 115 + 128 = 243, 155
    // + 256 = 411 and 229 + 256 = 485. Changing one position or width means changing its partner.
    static constexpr ByWidth kByWidth[3] = {
        {{0, 64, 155, 64}, 115, 128, 64, 243, 155, 64, 6, 24, 1, 32, 25, 100, 88, 88, 25, 92},
        {{0, 64, 77, 64}, 155, 256, 128, 411, 155, 128, 11, 49, 2, 63, 40, 160, 141, 141, 30, 184},
        {{0, 64, 77, 64}, 229, 256, 128, 485, 155, 128, 11, 49, 2, 63, 50, 200, 176, 176, 50, 184},
    };
    const ByWidth& t = kByWidth[WidthClass()];
    const int32_t players = LocalPlayers();
    const int32_t split = gpGameInfo->nSplitLayout;
    StartLightLayout& s = sViews.layout.startLights;
    s.SourceB = Rect16{0, 0, 128, 64};
    s.SourceA = t.sourceA;
    s.ScreenB = Rect16{t.bx, 0, t.bw, t.bh};
    s.ScreenA = Rect16{t.ax, 0, t.aw, t.ah};
    s.nLampX = t.lampX;
    s.nLampSpacing = t.spacing;
    s.nLampRow1 = t.row1;
    s.nLampRow2 = t.row2;
    int16_t y = t.yOne;
    const bool sideBySide = players == 1 || (players == 2 && split == 0);
    if (!sideBySide) {
        if (IsHardware()) {
            // Two players only get here with a stacked split. Three players join them when the
            // split choice is 1.
            y = (players == 2 || (players == 3 && split == 1)) ? t.yStacked : t.yOther;
        } else {
            // The software device draws a cut-down gantry over split screens.
            s.SourceB = Rect16{0, 0, 92, 64};
            s.ScreenB.width = t.cutWidth;
            // Part A shrinks to a single pixel, so the sprite that DrawStartLights queues for it
            // covers next to nothing.
            s.SourceA = Rect16{0, 0, 1, 1};
            s.ScreenA = Rect16{0, 0, 1, 1};
            y = players <= 2 ? t.yCutTwo : t.yCutMore;
        }
    }
    // Both parts take the same height on the screen. The lamps follow, as they are placed from
    // ScreenB.
    s.ScreenA.y = y;
    s.ScreenB.y = y;
}

// Drops the node pointers, angles and poses of the ended race, including those the camera, sky,
// flyer and debris code hold, so that none is used after its nodes are gone.
void ResetRaceScene() {
    ForgetCarModelNodes();
    sViews.scene = {};
    ResetRaceCameras();
    ResetSkyDome();
    ResetFlyers();
    ForgetCrashDebris();
}

void ResetRaceView() {
    SetTvCameraMode(0);
    SetTvCameraIndex(0);
    if (gpDisplayState) {
        sViews.layout.screenSize[0] = static_cast<int16_t>(gpDisplayState->nWidth);
        sViews.layout.screenSize[1] = static_cast<int16_t>(gpDisplayState->nHeight);
    }
    // Fields not named here return to their defaults. The flare rectangle is built from the screen
    // size, which is why that is refreshed first.
    RaceViewState view{.flareRect = Rect16{0, 0, sViews.layout.screenSize[0], sViews.layout.screenSize[1]},
                       .messageCycleStart = gRace.raceClock};
    // Starting from the current views keeps the first frame from taking them for a change and
    // asking for an engine reselect.
    for (int32_t i = 0; i < kLocalPlayers; ++i) view.prevPlayerView[i] = gCameraChoice.playerView[i];
    sViews.view = view;
}

const Rect16* GetFlareRect() {
    return &sViews.view.flareRect;
}

// The views keep no finish status of their own; the players' places are race control's.
void ClearFinishStatus() {}

void UpdateSceneFromCars() {
    // Clamped to 0..kRaceCars, since the count bounds every car loop below.
    const int32_t cars = gRace.raceData.nCars < 0           ? 0
                         : gRace.raceData.nCars > kRaceCars ? kRaceCars
                                                            : gRace.raceData.nCars;
    if (gCameraChoice.playerView[0] == VIEW_IN_CAR) {
        ApplyCockpitPoses();
        ApplyInCarCameraPoses();
    }
    // The bodies come before the wheels, effects and cameras so that those work from this frame's
    // car positions.
    for (int32_t car = cars - 1; car >= 0; --car) PoseCarBody(car);
    const int32_t phase = Phase();
    // The wheel angles stand still while paused and in these two phases, but the bodies are still
    // posed.
    if (!GetRacePaused() && phase != ROUND_END && phase != STAGE_FAILED)
        for (int32_t car = cars - 1; car >= 0; --car) TurnWheels(car);
    PoseFlyers();
    PoseProps();
    PoseFlyingParts();
    PlaceCameraRoots();
    SetDropVelocity();
    BuildParticleSprites();
    BuildSpraySprites();
    // Flames are rebuilt from nothing each frame, and only for cars whose full-view mask is set,
    // so a car that leaves the views loses its flame.
    ClearBackfireFlames();
    for (int32_t car = 0; car < cars; ++car)
        if (gEffectViews.carFullViewMask[car]) UpdateBackfireFlames(car);
    ExportSparks();
    ExportDebrisShards();
}

void DrawFinishPositions() {
    char buf[kRaceMessageSize];
    for (int32_t i = LocalPlayers() - 1; i >= 0; --i) {
        const int32_t place = gRaceOrder.playerFinishPlace[i];
        if (place)
            DrawAtAnchor(sViews.layout.messageAnchorX[i], sViews.layout.messageAnchorY[i],
                         PlaceText(buf, place), gRaceFontMain);
    }
}

void SetRaceScreenSize(int16_t width, int16_t height) {
    sViews.layout.screenSize[0] = width;
    sViews.layout.screenSize[1] = height;
}

// Nonzero keeps ChooseRaceMessage from picking the stuck message; the next message in its order is
// considered instead.
void SetStuckMessageSwitch(uint8_t on) {
    sViews.layout.stuckMessageSwitch = on;
}

void SetMessageBlink(int32_t on) {
    sViews.view.messageBlinkOn = on;
}

void RestartMessageCycle() {
    sViews.view.messageCycleStart = gRace.raceClock;
}

// Has a lasting effect only in a link-up race: otherwise UpdateViewsAndScene sets the row back to
// 0.
void SetWatchedRosterRow(int32_t row) {
    sViews.view.watchedRosterRow = row;
}

void SetHudShown(int32_t on) {
    sViews.view.hudEnabled = on;
}

void ClearWheelSpinAngles() {
    for (auto& car : sViews.scene.wheelSpinAngle)
        for (int32_t& a : car) a = 0;
}

// Runs the show-and-hide cycle. A new message is chosen only when the cycle is at its start, so
// the text cannot change halfway through a blink.
void TickMessageBlink() {
    sViews.view.messageCycleElapsed = gRace.raceClock - sViews.view.messageCycleStart;
    if (sViews.view.messageCycleElapsed > static_cast<uint32_t>(kMessageCycleMs)) {
        sViews.view.messageCycleStart = gRace.raceClock;
        sViews.view.messageCycleElapsed = 0;
    }
    // With nothing to show the choice is made again every frame.
    if (!sViews.messages.first && !sViews.messages.second && !gRace.raceData.bDemoRace &&
        Phase() == RACE_ON) {
        sViews.view.messageCycleStart = gRace.raceClock;
        sViews.view.messageCycleElapsed = 0;
    }
    sViews.view.messageBlinkOn = sViews.view.messageCycleElapsed < static_cast<uint32_t>(kMessageVisibleMs);
    if (sViews.view.messageCycleElapsed == 0) ChooseRaceMessage();
}

void ChooseRaceMessage() {
    // Clears steady and both texts, so a choice that finds nothing leaves nothing on the screen.
    sViews.messages = {};
    if (IsLinkRace() && gRaceOrder.playerFinishPlace[0]) return;
    const int32_t car = FirstPlayerCar();
    const DriverRecord& r = gDriverRecord[car];
    // The order of the tests is the priority: a timing message hides a lap message, and both hide
    // the pit, stuck and warning texts.
    if (r.nTimingMsgTicks) {
        sViews.messages.first = GetRaceTextLine(kTextCountdown1);
    } else if (r.nLapMsgTicks) {
        sViews.messages.first = GetRaceTextLine(kTextCountdown2);
    } else if (r.bInPitLane) {
        if (r.nPitPoint >= gBoundLines.pitLineCount - kPitExitPoints) {
            sViews.messages.first = GetRaceTextLine(kTextPitExit);
            // Steady keeps the exit text on through the hidden part of the cycle.
            sViews.messages.steady = 1;
        } else {
            sViews.messages.first = GetRaceTextLine(kTextPitLine);
        }
    } else if (car < kWallContactRows && gWallContactState[car].bStuck && !sViews.layout.stuckMessageSwitch) {
        sViews.messages.first = GetRaceTextLine(kTextStuck);
    } else if (r.nWarningMsgTicks) {
        sViews.messages.first = GetRaceTextLine(kTextWarning);
        sViews.messages.second = GetRaceTextLine(kTextWarningCount + r.nWarnings);
    } else if (gRetiredMessage && gRetiredDriver >= 0 && gRetiredDriver < kDriverRows) {
        const int32_t entry = gDriverRecord[gRetiredDriver].nAiEntry;
        // One byte longer than the stored name, which may fill its field with no ending zero. The
        // name stays empty if the driver has no valid entry.
        char name[kDriverNameSize + 1] = "";
        if (entry >= 0 && entry < kAiBlockDrivers) {
            std::memcpy(name, gAiBin.drivers[entry].szName, kDriverNameSize);
            name[kDriverNameSize] = 0;
        }
        FormatRaceName(sViews.messages.secondBuffer, sizeof sViews.messages.secondBuffer,
                       GetRaceTextLine(kTextRetired), name);
        UpperCaseText(sViews.messages.secondBuffer);
        // Points into the same record, so the text lives until the messages are cleared.
        sViews.messages.second = sViews.messages.secondBuffer;
    } else if (r.nWrongWayTicks > kSlowProgressTicks && r.bWrongWayShown) {
        sViews.messages.first = GetRaceTextLine(kTextSlowProgress);
    } else if (r.nBestLapMsgTicks && r.Lap > 2) {
        sViews.messages.first = GetRaceTextLine(kTextBestLap);
    }
}

void DrawRaceMessages() {
    // Cleared before the pause test, so a paused frame leaves it off for DrawRollingStartScene,
    // which also reads it.
    sViews.view.messageBlinkOn = 0;
    const SplitGeometry& g = sViews.layout.split;
    // Dividers are queued before the pause test, so the split stays marked while paused.
    for (int32_t i = 0; i < g.nDividers && i < kRaceDividers; ++i)
        QueueScreenLine(g.aDivider[i][0], g.aDivider[i][1], kDividerColour);
    const bool link = IsLinkRace();
    if (link) QueueScreenLine(g.aBaseline[0], g.aBaseline[1], kDividerColour);
    if (GetRacePaused()) return;
    if (LocalPlayers() > 1 || link) DrawFinishPositions();
    TickMessageBlink();
    switch (Phase()) {
    case RACE_ON:
        // Leaves only the switch, so the link notices below are still drawn during the hidden part
        // of the cycle.
        if (!sViews.view.messageBlinkOn && !sViews.messages.steady) break;
        if (gRace.raceData.bDemoRace) {
            DrawCentredLine(kDemoLineY, GetRaceTextLine(kTextDemo), gRaceFontSecond);
        } else if (LocalPlayers() == 1) {
            int32_t y = kSecondLineY;
            // The second line goes below whatever the first returned, plus 0.02 of the screen.
            // With no first line it stands at the fixed 0.32.
            if (sViews.messages.first)
                y = DrawCentredLine(kMessageY, sViews.messages.first, gRaceFontMain) + kSecondLineGap;
            if (sViews.messages.second) DrawCentredLine(y, sViews.messages.second, gRaceFontSecond);
        }
        break;
    case END_QUALIFY:
        DrawCentredLine(kMessageY, GetRaceTextLine(kTextQualifyOver), gRaceFontMain);
        break;
    case TRAFFIC_LIGHTS:
        DrawChampionshipHint();
        break;
    case END_RACE:
        DrawEndOfRace();
        break;
    case ROUND_END:
        DrawRaceDialog();
        break;
    case STAGE_FAILED:
        DrawStageFailedMessage(GetRaceTextLine(kTextStageFailedLine));
        break;
    default:
        break;
    }
    if (link) DrawLinkNotices();
}

void DrawRollingStartScene(int32_t first) {
    // The cameras are stepped before any test, so they move on even when the hint is not drawn.
    StepRollingStartCameras(first);
    if (GetRacePaused() || Phase() == END_QUALIFY) return;
    const int32_t car = gRace.playerCar[0];
    if (car < 0 || car >= kRaceCars) return;
    const int32_t next = gDriverRecord[car].NextLine;
    // With 100 AI-line points the hint is steady from point 5 to 95 and blinks from 97 to 99.
    const bool shown = next >= kRollingHintFirst && next < gBoundLines.aiLineCount - 4;
    const bool last = next >= gBoundLines.aiLineCount - 3 && next < gBoundLines.aiLineCount;
    if (!shown && !(last && sViews.view.messageBlinkOn)) return;
    const int32_t line = gpGameInfo->nGameMode == TIME_TRIAL ? kTextRollingHintTrial : kTextRollingHint;
    DrawCentredLine(kMessageY, GetRaceTextLine(line), gRaceFontMain);
}

void ClearRaceMessages() {
    sViews.messages = {};
}

void UpperCaseText(char* text) {
    if (!text) return;
    // Changes plain a to z only, in place. Accented letters and other bytes stay as they are.
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

int32_t GetSideTextX(int32_t player) {
    if (player < 0 || player > 3) return 0;
    if (LocalPlayers() == 2) {
        // 16.16 fractions: 0.1 for the left view and 0.6 for the right. Stacked views share 0.2.
        if (gpGameInfo->nSplitLayout == 0) return player == 0 ? 0x1999 : 0x9999;
        return 0x3333;
    }
    // Also serves one, three and four players: players 0 and 2 take the left column, 1 and 3 the
    // right.
    return player == 0 || player == 2 ? 0x1999 : 0x9999;
}

int32_t GetSideTextY(int32_t player) {
    if (player < 0 || player > 3) return 0;
    if (LocalPlayers() == 2) {
        if (gpGameInfo->nSplitLayout == 0) return 0x6666;
        return player == 0 ? 0x3333 : 0xB333;
    }
    // Players 0 and 1 take the upper row at 0.15, the others the lower one at 0.65.
    return player <= 1 ? 0x2666 : 0xA666;
}

ViewRecord* GetRaceViewport(int32_t row) {
    // Points into the live layout, so changes through it last until LayoutViewports runs again. A
    // row out of range gives null.
    return row >= 0 && row < kLocalPlayers ? &sViews.layout.viewports[row] : nullptr;
}

void SetRaceSceneActive(int32_t on) {
    sViews.layout.sceneActive = on ? 1 : 0;
}
int32_t IsRaceSceneActive() {
    return sViews.layout.sceneActive;
}

void ClearPlayerViewHistory() {
    // A player whose view is not 0 then counts as changed on the next drawn frame, which asks for
    // an engine reselect unless the race is paused.
    for (int16_t& view : sViews.view.prevPlayerView) view = 0;
}

void RegisterRaceViewHooks() {
    SetFrameHooks(&kRaceViewHooks);
}

void PrepareViewportScene(SceneNode* camera, ViewRecord*, int32_t viewIndex) {
    // The frame hooks stay registered outside a race, so the active flag keeps them from touching
    // race data then. The index is checked because the calls below work per player view.
    if (!sViews.layout.sceneActive || !camera || viewIndex < 0 || viewIndex >= kLocalPlayers) return;
    StoreCameraDirection(camera, viewIndex);
    ChooseCarLod(viewIndex);
    if (GetSkyNode()) KeepSkyOnCamera(camera, viewIndex);
}

void QueueViewportEffects(SceneNode* camera, ViewRecord*, int32_t viewIndex) {
    if (!sViews.layout.sceneActive) return;
    // The switch covers lights, marks and weather only; the effect sprites are queued either way.
    if (gViewEffectsOn) {
        PrepareViewLightsAndMarks(viewIndex);
        QueueViewWeatherAndLights(camera, &sViews.view.flareRect, viewIndex);
    }
    QueueViewEffectSprites(viewIndex);
}
