/*
 * Lets the player browse the ten tracks and choose one, showing each as a turning 3D model beside
 * its texts. SetUpFrontEndScene builds the camera, lights and models; after that each call of
 * RunTrackSelect is one frame and answers the screen to run next. Until the page is ready those
 * calls roll it in, and StandOnBackBuffer then paints the whole screen; later calls redraw, read
 * one input and may call Step. Step records the new track, its light and its arrows, and the call
 * after it draws the texts and swaps the model. The choice lives in sScreen and the nodes in
 * sScene, which the drawing helpers read directly.
 */
#include "game/frontend/trackselect.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/display.h"
#include "game/engine/display/fonts.h"
#include "game/engine/render/frame.h"
#include "game/engine/render/kd3d.h"
#include "game/engine/render/lights.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/frontend/feimages.h"
#include "game/frontend/frontend.h"
#include "game/frontend/garage.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/recordtables.h"
#include "game/presentation/hud/loadscreen.h"

// The index is the track number used everywhere here: the models in the pack, the lap records and
// the unlock test follow the same order. Each row is name, location, metres and default weather,
// the last an index into the row of names in WeatherName. A name has room for 15 characters and
// its end, which HARTLEIGH SHORT fills exactly.
const TrackInfo gTrackInfo[kTrackCount] = {
    {"HARTLEIGH GP", "ELDMOOR", 4020, 2}, {"CALDERWICK", "WESTFELL", 3624, 5},
    {"BRAXHOLM", "SOUTHMERE", 3790, 2},   {"TALLOW HILL", "ASHMARK", 1930, 2},
    {"WYBERN PARK", "MIDLOWE", 2660, 1},  {"HARTLEIGH SHORT", "ELDMOOR", 3150, 3},
    {"TOLLY", "NORTHWALD", 3410, 2},      {"BALLANTOR", "STRATHEN", 2090, 1},
    {"PELLINGTON", "EASTWOLD", 3140, 2},  {"MOSSGRIT", "HADES", 3150, 1},
};

namespace {

constexpr int32_t kLastTrack = kTrackCount - 1;
// A track number, not a count: tracks 0 to 8 can be looked at even when locked, while track 9
// needs nTracksUnlocked at 9 or the all-circuits cheat.
constexpr int32_t kAlwaysBrowsed = 8;
// Must stay the index of TEXT_CLOUDY in WeatherName, since WeatherLine compares a track's default
// weather with it.
constexpr int32_t kCloudy = 2;
constexpr int32_t kFixed = 0x10000;

// The scene as the front-end start makes it (16.16 and 4096-unit angles).
constexpr int32_t kCameraStart[3] = {10 * kFixed, -20 * kFixed, -200 * kFixed};
// With the camera at z -100 and the models at z -200 the distance is 100, inside the near and far
// limits of 30 and 200. Moving either one has to keep it there.
constexpr int32_t kCameraOffset[3] = {0, 0, -100 * kFixed};
constexpr int32_t kKeyLightAt[3] = {0, 32 * kFixed, 10 * kFixed};
constexpr int16_t kKeyLightDirection[3] = {577, 3841, 135};
constexpr int32_t kFillLightAt[3] = {0, -3 * kFixed / 2, 0};
constexpr int32_t kModelAt[3] = {0, 25 * kFixed, -200 * kFixed};
// In 4096 units a turn, 3584 is 315 degrees, the same as 45 degrees back, and 2048 is half a turn.
constexpr int16_t kModelAngles[3] = {3584, 0, 2048};
// Height of the model on show; the others rest at the 25 of kModelAt until ShowModel copies a
// matrix to them.
constexpr int32_t kShownHeight = 12 * kFixed;
// The camera faces the models, which lie beyond it along -z.
constexpr int16_t kCameraFacing[3] = {0, 2048, 0};
constexpr int32_t kProjectionScale = 45875; // 0.7
constexpr int32_t kProjectionSpare = 0x4000;
constexpr int32_t kNear = 30 * kFixed, kFar = 200 * kFixed;
constexpr int32_t kBrightLight = 2 * kFixed;
constexpr int32_t kDarkLight = 13107; // 0.2
constexpr uint8_t kStartAmbient[4] = {128, 128, 128, 128};
constexpr uint8_t kBrightAmbient[4] = {0, 0, 0, 192};
constexpr uint8_t kDarkAmbient[4] = {0, 0, 0, 64};
constexpr int32_t kModelPalettes = 2;
// Selects one of the kModelPalettes palettes, so it has to stay below that count.
constexpr int32_t kModelPalette = 1;
constexpr int32_t kModelAlphaRamp = 32;

// The page, from the origin.
constexpr int32_t kNameY = 63;
constexpr int32_t kColumnX = 40, kRightEdge = 566, kRightMargin = 20;
constexpr int32_t kRowY[3] = {330, 350, 369};
constexpr int32_t kHelpY = 425;
constexpr int32_t kLeftArrowX = 118, kRightArrowX = 350, kArrowY = 159;
constexpr int32_t kArrowWidth = 24, kArrowHeight = 30;
constexpr int32_t kArrowSwing = 4;

// The pointers are null when there is no 3D device, and the models also when the pack could not be
// used, so drawing and placing test them first.
struct Scene {
    SceneNode* camera = nullptr;
    SceneNode* keyLight = nullptr;
    SceneNode* fillLight = nullptr;
    SceneNode* models[kTrackCount] = {};
};
Scene sScene;

// What the screen remembers between calls. Enter sets up the choice for a visit, while shown and
// the arrow swing carry over from the visit before.
struct Screen {
    int32_t track = 0;
    int32_t shown = -1;
    // Stays -1 until the first frame after the roll, which tells that frame that StandOnBackBuffer
    // has already put the model up.
    int32_t previous = -1;
    int32_t modelChanged = 0;
    // Taken once in Enter and used by the Right key, whereas TrackRightArrow works the limit out
    // again from the game info.
    int32_t limit = kAlwaysBrowsed;
    int32_t help = TRACK_HELP_NONE;
    int32_t left = kArrowNotDrawn, right = kArrowNotDrawn;
    int32_t backPending = 0;
    int32_t kilometres = 0;
    // Set while the page rolls in, so that Enter runs once per visit and not on each frame of the
    // roll.
    int32_t rolling = 0;
    int32_t arrowOffset = 0, arrowStep = 1;
    MenuPage page{}; // the title only: the screen draws its own rows
};
Screen sScreen;

// Lets DrawTrackTexts be called with null, in which case the global game info is used.
const GameInfo* Info(const GameInfo* info) {
    return info ? info : gpGameInfo;
}

int32_t AllCircuits(const GameInfo* info) {
    return info && info->abCheat[kCheatAllCircuits];
}

void Origin(int32_t* x, int32_t* y) {
    GetMenuOrigin(x, y);
}

int32_t LineHeight(const Font* font) {
    return font ? font->Header.nLineHeight + 3 : 0;
}

void Draw(int32_t x, int32_t y, const char* text, Font* font, int32_t colour) {
    SurfaceRecord* surface = GetMenuSurface();
    if (!font || !surface) return;
    DrawBlitText(int16_t(x), int16_t(y), text, font, surface, colour);
}

void SetArrows(const GameInfo* info) {
    sScreen.left = TrackLeftArrow(sScreen.track);
    sScreen.right = TrackRightArrow(sScreen.track, info);
}

// Help text and light are set together so that they always agree about the lock. The help bar is
// only recorded here; DrawHelpBar paints it later.
void LightFor(int32_t track, const GameInfo* info) {
    if (IsTrackUnlocked(track, info)) {
        sScreen.help = TRACK_HELP_SELECTABLE;
        ResetFrontEndLighting();
    } else {
        sScreen.help = TRACK_HELP_LOCKED;
        DarkenFrontEndLighting();
    }
}

void DrawHelpBar() {
    Font* font = gFrontEndFonts.pHelp;
    SurfaceRecord* surface = GetMenuSurface();
    if (!font || !surface) return;
    int32_t ox, oy;
    Origin(&ox, &oy);
    // The strip is restored before the test for TRACK_HELP_NONE, so having no help also wipes the
    // text that stood there.
    RestoreBackdropRect(Rect16{int16_t(19 + ox), int16_t(kHelpY + oy), 580, int16_t(LineHeight(font))});
    if (sScreen.help == TRACK_HELP_NONE) return;
    const char* help = GetLocalisedText(
        sScreen.help == TRACK_HELP_LOCKED ? TEXT_YOU_CANNOT_SELECT_THIS_TRACK_YET : TEXT_SELECT_YOUR_TRACK);
    const int32_t x = CentreBlitText(help, font, 41, 599) - 41 + ox;
    Draw(x, kHelpY + oy, help, font, kPlainColour);
}

Rect16 ArrowArea(int32_t anchorX, int32_t kind, int32_t ox, int32_t oy) {
    // Every swing of the arrow, so that the last one drawn goes with it.
    const Rect16 near = GetArrowRect(kind, anchorX + ox, kArrowY + oy, 0);
    // The left arrow's area begins 4 pixels before its resting place and the right arrow's begins
    // at it. Both are 24 + 4 + 1 = 29 wide, enough for offsets 0 to 4.
    const int16_t x = kind == ARROW_LEFT ? int16_t(near.x - kArrowSwing) : near.x;
    return Rect16{x, near.y, int16_t(kArrowWidth + kArrowSwing + 1), int16_t(kArrowHeight)};
}

void DrawArrows() {
    int32_t ox, oy;
    Origin(&ox, &oy);
    RestoreBackdropRect(ArrowArea(kLeftArrowX, ARROW_LEFT, ox, oy));
    RestoreBackdropRect(ArrowArea(kRightArrowX, ARROW_RIGHT, ox, oy));
    // The offset runs 1, 2, 3, 4, 3, 2, 1, 0 and round again: the step turns negative on reaching
    // 4 and positive on reaching 0. ArrowArea relies on it never leaving 0 to 4.
    sScreen.arrowOffset += sScreen.arrowStep;
    if (sScreen.arrowOffset >= kArrowSwing) sScreen.arrowStep = -1;
    if (sScreen.arrowOffset <= 0) sScreen.arrowStep = 1;
    SetImageTarget(GetMenuSurface());
    // Each call passes kArrowNotDrawn for the other three arrows, because left and right stand at
    // different anchors but share one swing offset.
    DrawMenuArrows(ox + kLeftArrowX, oy + kArrowY, sScreen.left, kArrowNotDrawn, kArrowNotDrawn,
                   kArrowNotDrawn, sScreen.arrowOffset);
    DrawMenuArrows(ox + kRightArrowX, oy + kArrowY, kArrowNotDrawn, sScreen.right, kArrowNotDrawn,
                   kArrowNotDrawn, sScreen.arrowOffset);
    SetImageTarget(nullptr);
}

// The model of the new track takes the place and turn of the one that was turning.
void ShowModel(int32_t track, int32_t keepTurn) {
    SceneNode* from = sScreen.shown >= 0 ? sScene.models[sScreen.shown] : nullptr;
    SceneNode* to = track >= 0 && track < kTrackCount ? sScene.models[track] : nullptr;
    // Every model is cleared before one is set, so at most one has a nonzero view template,
    // whichever was on show before.
    for (SceneNode* model : sScene.models)
        if (model) model->byViewTemplate = 0;
    if (to) {
        to->byViewTemplate = 15;
        if (keepTurn && from && from != to) {
            std::memcpy(to->LocalMatrix, from->LocalMatrix, sizeof to->LocalMatrix);
            // The matrix was written directly and not through PlaceNode or TurnNode, so the change
            // has to be flagged by hand.
            to->bDirty = 1;
        }
    }
    sScreen.shown = track;
    ForceFullSceneMark();
}

void DrawPreview() {
    DisplayState* display = gpDisplayState;
    int32_t ox, oy;
    Origin(&ox, &oy);
    const int16_t window[4] = {int16_t(ox + kPreviewX), int16_t(oy + kPreviewY), kPreviewWidth,
                               kPreviewHeight};
    RestoreBackdropRect(Rect16{window[0], window[1], window[2], window[3]});
    SceneNode* model = sScreen.shown >= 0 ? sScene.models[sScreen.shown] : nullptr;
    // The turn comes before the device test below, so the model keeps its pace of 34 of 4096 units
    // a call, about 3 degrees, or some 120 calls for a full turn.
    if (model) {
        const int16_t turn[3] = {0, kPreviewTurn, 0};
        TurnNode(model, turn);
    }
    Render3DState* r = gpRender3DState;
    // Rendering goes to the back buffer only; while the menu surface is one of the page images,
    // the window keeps the plain backdrop.
    if (!display || !r || !r->pDevice || !sScene.camera || GetMenuSurface() != &display->Back) return;
    // The view is the window itself, so nothing of the model reaches the page around it.
    ViewRecord view{};
    SetViewRect(&view, window);
    // The depth left by the last frame would hide parts of the turned model, so it is cleared
    // before each render.
    ClearZBuffer3D();
    r->pDevice->BeginScene();
    RenderView(sScene.camera, &view, GetSceneRoot(), 0, 0);
    r->pDevice->EndScene();
}

// The page and the preview on the back buffer after the roll.
void StandOnBackBuffer(GameInfo* info) {
    DisplayState* display = gpDisplayState;
    if (!display) return;
    SetBlendEnabled(1);
    // A locked track the page comes back to (Escape keeps it) stands dark and says so, as a step onto
    // it leaves it; an unlocked one keeps the light the scene has, its first one on a first visit.
    if (IsTrackUnlocked(sScreen.track, info))
        sScreen.help = TRACK_HELP_SELECTABLE;
    else
        LightFor(sScreen.track, info);
    // The roll frame goes down first because the title, texts, preview, arrows and help bar are
    // all drawn over it.
    SetRollFrame(0);
    DrawRollFrame(&display->Back);
    SetMenuSurface(&display->Back);
    SetMenuOrigin(0);
    DrawMenuTitle(&sScreen.page);
    DrawTrackTexts(info);
    SetMenuPageReady(1);
    PlaceTrackModels();
    // The order of these steps matters: PlaceTrackModels puts all models back at their resting
    // height, ShowModel then sets sScreen.shown, and PlaceFrontEndCamera uses that to move the
    // shown model to kShownHeight. The turn is not kept, so each visit starts from kModelAngles.
    ShowModel(sScreen.track, 0);
    ClearZBuffer3D();
    PlaceFrontEndCamera();
    DrawPreview();
    DrawArrows();
    DrawHelpBar();
    ShowBackBuffer(display);
}

// Prepares a visit and draws the texts on the incoming page image, before the roll shows it.
// Blending is off for this drawing, and StandOnBackBuffer switches it on again. The limit comes
// before the track, and the track before the arrows and texts, as each step reads the one before.
void Enter(GameInfo* info) {
    FrontEndImages* images = GetFrontEndImages();
    std::snprintf(sScreen.page.szTitle, sizeof sScreen.page.szTitle, "%s",
                  GetLocalisedText(TEXT_SELECT_TRACK));
    sScreen.page.nScreen = sScreen.page.nBackScreen = SCREEN_TRACK_SELECT;
    sScreen.page.nItems = 0;
    SetMenuSurface(images->pIncomingPage);
    SetMenuOrigin(1);
    SetBlendEnabled(0);
    sScreen.limit = TrackBrowseLimit(info);
    // A stored track outside 0 to the limit opens the page on track 0.
    sScreen.track = info->nTrack >= 0 && info->nTrack <= sScreen.limit ? info->nTrack : 0;
    sScreen.previous = -1;
    sScreen.modelChanged = 1;
    sScreen.help = TRACK_HELP_NONE;
    sScreen.backPending = 0;
    SetArrows(info);
    DrawTrackTexts(info);
}

// Clearing both flags makes the next RunTrackSelect start a new visit through Enter.
int32_t Leave(int32_t next) {
    SetMenuPageReady(0);
    sScreen.rolling = 0;
    return next;
}

// Repaints the title and the current track's texts on the outgoing page image, which may still
// show an earlier track. Blend state is saved and put back, and the menu surface and origin return
// to the back buffer. Without an outgoing page nothing is touched.
void DrawOutgoing(const GameInfo* info) {
    FrontEndImages* images = GetFrontEndImages();
    if (!images->pOutgoingPage) return;
    const int32_t blend = GetBlendEnabled();
    SetBlendEnabled(0);
    SetMenuSurface(images->pOutgoingPage);
    SetMenuOrigin(1);
    DrawMenuTitle(&sScreen.page);
    DrawTrackTexts(info);
    SetBlendEnabled(blend);
    if (gpDisplayState) SetMenuSurface(&gpDisplayState->Back);
    SetMenuOrigin(0);
}

// The caller checks that the track may be browsed; nothing is checked here. Input is read after
// the frame is shown, so modelChanged carries the redraw over to the next call.
void Step(int32_t to, GameInfo* info) {
    PlayFrontEndSound(FE_SOUND_UPDOWN, nullptr, kFrontEndPan, info);
    sScreen.track = to;
    sScreen.modelChanged = 1;
    LightFor(to, info);
    SetArrows(info);
}

} // namespace

const TrackInfo* GetTrackInfo(int32_t track) {
    return &gTrackInfo[track >= 0 && track < kTrackCount ? track : 0];
}

int32_t IsTrackUnlocked(int32_t circuit, const GameInfo* info) {
    bool open = info->nTracksUnlocked >= circuit || info->abCheat[kCheatAllCircuits];
    // The filter comes after the other test, so it narrows the all-circuits cheat too. With
    // nTracksUnlocked at 5 and only this cheat on, circuit 4 is open, 5 is shut by the list, and 7
    // is shut because 5 is below 7.
    if (info->abCheat[kCheatFewCircuits])
        open = open && (circuit == 1 || circuit == 3 || circuit == 4 || circuit == 7 || circuit == 8);
    return open ? 1 : 0;
}

void RaiseTracksUnlocked(int32_t track, GameInfo* info) {
    if (info->nTracksUnlocked < track) info->nTracksUnlocked = track;
}

const char* WeatherName(int32_t weather) {
    constexpr TextRow kWeatherNames[kWeatherCount] = {TEXT_DEFAULT_SECOND, TEXT_SUNNY, TEXT_CLOUDY,
                                                      TEXT_RAIN,           TEXT_SNOW,  TEXT_STORM};
    return GetLocalisedText(kWeatherNames[weather >= 0 && weather < kWeatherCount ? weather : 0]);
}

int32_t TrackWeather(int32_t track, const GameInfo* info) {
    return info->nWeather != 0 ? info->nWeather : GetTrackInfo(track)->nDefaultWeather;
}

void WeatherLine(char* buffer, int32_t track, const GameInfo* info) {
    const char* weather = WeatherName(TrackWeather(track, info));
    // Tracks 2, 3 and 6 default to cloudy as well but keep that name. A cloudy setting chosen in
    // nWeather also keeps it on tracks 0 and 8, since the swap needs nWeather at 0.
    if (info->nWeather == 0 && GetTrackInfo(track)->nDefaultWeather == kCloudy && (track == 0 || track == 8))
        weather = GetLocalisedText(TEXT_OVERCAST);
    std::snprintf(buffer, kWeatherLineSize, "%s : %s", GetLocalisedText(TEXT_WEATHER), weather);
}

void LengthFigures(int32_t km, int32_t metres, int32_t* whole, int32_t* hundredths) {
    // The track page's lengths come from here, not ToDisplayDistance: 1600 m a mile, as the loading screen.
    ConvertTrackLength(km, metres, whole, hundredths);
}

int32_t TrackBrowseLimit(const GameInfo* info) {
    return info->nTracksUnlocked > kAlwaysBrowsed ? info->nTracksUnlocked : kAlwaysBrowsed;
}

int32_t TrackLeftArrow(int32_t track) {
    return track <= 0 ? kArrowNotDrawn : kArrowLit;
}

// Dim means there is a next track that may not be browsed. With a limit of 8, track 7 gets a lit
// arrow, track 8 a dim one or, with the all-circuits cheat, a lit one, and track 9 none.
int32_t TrackRightArrow(int32_t track, const GameInfo* info) {
    const int32_t limit = TrackBrowseLimit(info);
    if (track >= kLastTrack || track > limit) return kArrowNotDrawn;
    return track + 1 <= limit || AllCircuits(info) ? kArrowLit : kArrowDim;
}

// Starts the key light at 1.0 and the fill light at half that. These levels last until the first
// call of ResetFrontEndLighting or DarkenFrontEndLighting. The scene root must exist, as both
// lights hang under it.
void CreateFrontEndLights() {
    SceneNode* root = GetSceneRoot();
    sScene.keyLight =
        CreateLightNode(LIGHT_POINT, kFixed, kFixed, kFixed, kKeyLightAt, kKeyLightDirection, root);
    sScene.fillLight =
        CreateLightNode(LIGHT_POINT, kFixed / 2, kFixed / 2, kFixed / 2, kFillLightAt, nullptr, root);
    SetAmbientLight(kStartAmbient);
}

// Sets the bright look and not the levels from CreateFrontEndLights: both lights go to 2.0, and
// the ambient values change as well.
void ResetFrontEndLighting() {
    SetAmbientLight(kBrightAmbient);
    SetLightColour(sScene.keyLight, kBrightLight, kBrightLight, kBrightLight);
    SetLightColour(sScene.fillLight, kBrightLight, kBrightLight, kBrightLight);
}

void DarkenFrontEndLighting() {
    SetAmbientLight(kDarkAmbient);
    SetLightColour(sScene.keyLight, kDarkLight, kDarkLight, kDarkLight);
    SetLightColour(sScene.fillLight, kDarkLight, kDarkLight, kDarkLight);
}

// The alpha ramp and palette are set before any model is converted, and the ramp goes back to 1 on
// the way out whether or not all items were read.
int32_t LoadTrackModels() {
    for (SceneNode*& model : sScene.models) model = nullptr;
    uint8_t* pack = static_cast<uint8_t*>(OpenPack(kTrackModelPack, PATH_CD, 0));
    if (!pack) return 0;
    SetAlphaTextureRampSize(kModelAlphaRamp);
    SelectTexturePalette(kModelPalette);
    int32_t made = 0;
    // The count rises only after a model was made, so it equals kTrackCount only when all ten
    // succeeded; a bad tenth item leaves it at 9.
    for (; made < kTrackCount; ++made) {
        uint8_t* item = static_cast<uint8_t*>(NextPackEntry());
        if (!item) break;
        sScene.models[made] = ConvertModel(item, GetPackEntrySize(), GetSceneRoot(), 0);
        if (!sScene.models[made]) break;
    }
    SetAlphaTextureRampSize(1);
    ClosePack();
    FreeMemory(pack);
    if (made == kTrackCount) return 1;
    // What was made stays in the scene, which goes with it; the screen must not show it.
    for (SceneNode*& model : sScene.models) model = nullptr;
    return 0;
}

// This moves the shown model too, so a call made while the page stands needs PlaceFrontEndCamera
// after it to bring that model back to kShownHeight.
void PlaceTrackModels() {
    for (SceneNode* model : sScene.models)
        if (model) PlaceNode(model, kModelAt, kModelAngles);
}

void PlaceFrontEndCamera() {
    if (sScene.camera) PlaceNode(sScene.camera, kCameraOffset, kCameraFacing);
    SceneNode* model =
        sScreen.shown >= 0 && sScreen.shown < kTrackCount ? sScene.models[sScreen.shown] : nullptr;
    if (!model) return;
    const int32_t at[3] = {kModelAt[0], kShownHeight, kModelAt[2]};
    PlaceNode(model, at, kModelAngles);
}

// Without a 3D device or a root the scene stays empty and the page still runs with its texts and
// arrows. The root comes first because camera, lights and models are attached to it, and the
// palettes come before LoadTrackModels, which selects one.
void SetUpFrontEndScene() {
    sScene = Scene{};
    if (!gpRender3DState || !gpRender3DState->pDevice2) return;
    SceneNode* root = CreateSceneRoot();
    if (!root) return;
    sScene.camera = CreateCameraNode(kCameraStart, nullptr, nullptr, root);
    CreateFrontEndLights();
    SetProjection(kProjectionScale, kNear, kProjectionSpare, kFar, 0, 0);
    CreateTexturePalettes(kModelPalettes);
    if (!LoadTrackModels()) {
        static char message[128];
        std::snprintf(message, sizeof message,
                      "*** FILE ERROR ***\nThe file '%s' is missing or does not hold ten track models\n",
                      kTrackModelPack);
        ReportFatal(message);
    }
    PlaceTrackModels();
}

void ResetTrackSelect() {
    sScreen = Screen{};
    // The last front end's release let the scene go with the renderer.
    sScene = Scene{};
}

void BuildTrackTextLines(TrackTextLines* out, int32_t track, const GameInfo* info) {
    const TrackInfo* row = GetTrackInfo(track);
    char(&lines)[6][kWeatherLineSize] = out->aLine;
    const char* unit = GetDistanceUnitName();
    // The unit name decides the figures: the length is worked out in kilometres only if the name
    // equals the localised KM text, so number and unit agree.
    out->bKilometres = std::strcmp(unit, GetLocalisedText(TEXT_KM)) == 0 ? 1 : 0;
    int32_t whole = 0, hundredths = 0;
    LengthFigures(out->bKilometres, row->nLengthMetres, &whole, &hundredths);
    std::snprintf(lines[0], sizeof lines[0], "%s: %s", GetLocalisedText(TEXT_LOCATION), row->szLocation);
    // The hundredths are padded to two digits: 4020 m is 4 whole and 2 hundredths, which must read
    // 4.02 and not 4.2.
    std::snprintf(lines[1], sizeof lines[1], "%s: %d.%02d %s", GetLocalisedText(TEXT_LENGTH), whole,
                  hundredths, unit);
    WeatherLine(lines[2], track, info);
    const LapRecordEntry& record = info->aLapRecords[track >= 0 && track < kLapRecordCount ? track : 0];
    char time[kLapTimeTextSize];
    FormatLapTime(time, &record);
    std::snprintf(lines[3], sizeof lines[3], "%s: %s", GetLocalisedText(TEXT_FASTEST_LAP), time);
    // The holder's name as the record keeps it, whether or not its last byte ends it.
    char holder[sizeof record.szName + 1] = {};
    std::memcpy(holder, record.szName, sizeof record.szName);
    std::snprintf(lines[4], sizeof lines[4], "%s %s", GetLocalisedText(TEXT_BY), holder);
    std::snprintf(lines[5], sizeof lines[5], "%s %s", GetLocalisedText(TEXT_IN),
                  LookUpCarName(record.nCar, 1));
}

// Draws on whichever surface and origin are current, so Enter, StandOnBackBuffer, DrawOutgoing and
// the live frames share it. The old texts are wiped first, since a shorter name or line would
// leave the end of a longer one standing.
void DrawTrackTexts(const GameInfo* in) {
    const GameInfo* info = Info(in);
    SurfaceRecord* surface = GetMenuSurface();
    if (!surface || !info) return;
    int32_t ox, oy;
    Origin(&ox, &oy);
    const int32_t track = sScreen.track;
    const TrackInfo* row = GetTrackInfo(track);
    Font* label = gFrontEndFonts.pLabel;
    Font* help = gFrontEndFonts.pHelp;
    RestoreBackdropRect(Rect16{int16_t(ox + 19), int16_t(oy + kNameY), 580, int16_t(LineHeight(label) + 2)});
    // One block covers both columns: 369 - 330 = 39 pixels down to the last row, plus one line of
    // text.
    RestoreBackdropRect(Rect16{int16_t(ox + 19), int16_t(oy + kRowY[0]), 580,
                               int16_t(kRowY[2] - kRowY[0] + LineHeight(help))});
    if (label) {
        DrawBlitTextShadowed(int16_t(PageCentredX(row->szName, label)), int16_t(oy + kNameY), row->szName,
                             label, surface, kBlinkColourA);
    }
    if (!help) return;
    TrackTextLines text;
    BuildTrackTextLines(&text, track, info);
    sScreen.kilometres = text.bKilometres;
    char(&lines)[6][kWeatherLineSize] = text.aLine;
    for (int32_t i = 0; i < 3; i++) Draw(ox + kColumnX, oy + kRowY[i], lines[i], help, kBlinkColourA);
    // The right column stands where its widest possible lines end at the edge.
    char measured[2][kWeatherLineSize];
    std::snprintf(measured[0], sizeof measured[0], "%s: %s", GetLocalisedText(TEXT_FASTEST_LAP), "");
    std::snprintf(measured[1], sizeof measured[1], "%s %s", GetLocalisedText(TEXT_BY), "WWWWWWWWW");
    const int32_t a = MeasureBlitText(measured[0], help), b = MeasureBlitText(measured[1], help);
    // The samples depend on language and font but not on the track, so the column keeps still
    // while browsing. If the wider one measures 150, it starts at 566 - (150 + 20) = 396 from the
    // origin.
    const int32_t right = ox + kRightEdge - ((a > b ? a : b) + kRightMargin);
    for (int32_t i = 0; i < 3; i++) Draw(right, oy + kRowY[i], lines[3 + i], help, kBlinkColourA);
}

int32_t RunTrackSelect(GameInfo* info) {
    DisplayState* display = gpDisplayState;
    if (!gMenuPageReady) {
        if (!sScreen.rolling) {
            sScreen.rolling = 1;
            Enter(info);
        }
        if (ShowMenuPage(&sScreen.page) && display) {
            sScreen.rolling = 0;
            StandOnBackBuffer(info);
        }
        return SCREEN_TRACK_SELECT;
    }
    // Back takes effect one call after the key and leaves before anything is drawn on the back
    // buffer. With one local player it returns to the car choice, otherwise to the name entry.
    if (sScreen.backPending) {
        sScreen.backPending = 0;
        PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
        SetTransitionDirection(-1);
        DrawOutgoing(info);
        return Leave(info->nLocalPlayers == 1 ? SCREEN_CAR_SELECT : SCREEN_NAME_ENTRY);
    }
    SetMenuSurface(display ? &display->Back : nullptr);
    SetMenuOrigin(0);
    SetBlendEnabled(1);
    if (sScreen.modelChanged) {
        DrawTrackTexts(info);
        DrawHelpBar();
        // On the first frame after the roll previous is -1 and the swap is left out; after a Step
        // the new model takes over the turn.
        if (sScreen.previous >= 0) ShowModel(sScreen.track, 1);
        sScreen.previous = sScreen.track;
        sScreen.modelChanged = 0;
    }
    DrawPreview();
    DrawArrows();
    if (display) ShowBackBuffer(display);

    switch (ReadMenuInput(info, -1)) {
    case MENU_LEFT:
        if (sScreen.track > 0) Step(sScreen.track - 1, info);
        break;
    case MENU_RIGHT:
        // The same condition as a lit right arrow, so the key works exactly when the arrow says
        // so. A change to one needs the other changed too.
        if (sScreen.track < kLastTrack && (sScreen.track + 1 <= sScreen.limit || AllCircuits(info)))
            Step(sScreen.track + 1, info);
        break;
    case MENU_SELECT:
        // A locked track can be looked at but not taken: the sound plays, nTrack keeps its value
        // and the page stays.
        if (!IsTrackUnlocked(sScreen.track, info)) {
            PlayFrontEndSound(FE_SOUND_CANNOT, nullptr, kFrontEndPan, info);
            break;
        }
        info->nTrack = sScreen.track;
        PlayFrontEndSound(FE_SOUND_FORWBACK, nullptr, kFrontEndPan, info);
        SetTransitionDirection(1);
        DrawOutgoing(info);
        return Leave(info->nGameMode == LINK_UP ? SCREEN_WAITING_ROOM : SCREEN_START_RACE);
    case MENU_BACK:
        // The track is stored even when locked, so the page can come back to it later.
        info->nTrack = sScreen.track;
        sScreen.backPending = 1;
        break;
    }
    return SCREEN_TRACK_SELECT;
}

TrackSelectState GetTrackSelectState() {
    // The values are matched by position and all are 32-bit integers, so a changed order in
    // TrackSelectState would compile and silently mix them up.
    return TrackSelectState{sScreen.track, sScreen.shown, sScreen.help,      sScreen.left,
                            sScreen.right, sScreen.limit, sScreen.kilometres};
}

SceneNode* GetTrackModel(int32_t track) {
    return track >= 0 && track < kTrackCount ? sScene.models[track] : nullptr;
}
