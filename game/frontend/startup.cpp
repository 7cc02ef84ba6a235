#include "game/frontend/startup.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/files.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/texts.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/display/fades.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/display/surfaces.h"
#include "game/engine/films/films.h"
#include "game/engine/input/controls.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/renderersetup.h"
#include "game/engine/sound/sound.h"
#include "game/frontend/blend.h"
#include "game/frontend/feimages.h"
#include "game/frontend/fepack.h"
#include "game/frontend/frontend.h"
#include "game/frontend/garage.h"
#include "game/frontend/language.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/menu.h"
#include "game/frontend/pageroll.h"
#include "game/frontend/pixels.h"
#include "game/frontend/recordscreens.h"
#include "game/frontend/rewards.h"
#include "game/frontend/setupscreens.h"
#include "game/frontend/testing.h"
#include "game/frontend/textfield.h"
#include "game/frontend/trackselect.h"
#include "platform/extensions.h"
#include "platform/win32.h"

namespace {

constexpr int32_t kPageWidth = 574;
constexpr int32_t kPageHeight = 448;
constexpr int32_t kFadeStep16 = 4;
constexpr int32_t kFirstReleasedKey = 5;
constexpr int32_t kLastReleasedKey = 164;
constexpr uint32_t kFrontEndBackground = 0x646464;
constexpr int32_t kFilmDisplayMode = 0;
constexpr int32_t kFrontEndDisplayMode = 2;
// The game's application GUID for DirectPlay, {4730BDA0-EBBC-11D0-BB84-00A024F00D11}.
constexpr GUID kApplicationGuid = {
    0x4730BDA0, 0xEBBC, 0x11D0, {0xBB, 0x84, 0x00, 0xA0, 0x24, 0xF0, 0x0D, 0x11}};

// What every start of the front end resets.
struct StartState {
    int32_t cdPresent = 0;
    int32_t voices[kFrontEndSoundCount] = {};
};

// A start's state beside what the first start calls to build the control table.
struct StartModule {
    StartState start{};
    int32_t (*startControls)() = StartControlDevices;
};
StartModule s;

void ActivationHandler() {
    FrontEndActivated();
}

void ClearKeyboardState() {
    BYTE keys[256] = {};
    SetKeyboardState(keys);
}

void BlackPalette(PALETTEENTRY* palette) {
    for (int i = 0; i < 256; i++) palette[i] = PALETTEENTRY{0, 0, 0, 0};
}

// CD folder + name, when that file exists.
int32_t FilmPath(const char* name, char* path) {
    if (!BuildFullPath(path, name, PATH_CD)) return 0;
    OFSTRUCT record{};
    return OpenFile(path, &record, OF_EXIST) != HFILE_ERROR ? 1 : 0;
}

void PlayFilms() {
    char logo[kFullPathSize], intro[kFullPathSize];
    // A film plays in the game's window and ends by its messages: without one it would never end.
    if (!GetControlWindow()) return;
    if (!FilmPath("video\\lumvex.avi", logo)) return;
    PALETTEENTRY palette[256];
    BlackPalette(palette);
    OpenDisplay(palette, kFilmDisplayMode, nullptr, DISPLAY_FORCE_16BIT, 0, 60, 1);
    PlayFilm(logo, 0, 0, nullptr, nullptr);
    if (FilmPath("video\\pc1-qvb.avi", intro) && !IsQuitPending()) PlayFilm(intro, 0, 0, nullptr, nullptr);
    LeaveExclusiveMode();
}

// A picture of FE\IMAGES on the back buffer and the primary surface, faded in to its palette file.
SurfaceRecord* ShowPicture(const char* name) {
    DisplayState* display = gpDisplayState;
    SurfaceRecord* picture = LoadFrontEndPicture(name, PATH_CD);
    if (picture && display) {
        CopyPixels(picture, picture->Rect, &display->Back, 0, 0, 0);
        CopyPixels(picture, picture->Rect, &display->Primary, 0, 0, 0);
    }
    char paletteName[64];
    std::snprintf(paletteName, sizeof paletteName, "FE\\IMAGES\\%s.PAL", name);
    PALETTEENTRY palette[256];
    LoadPaletteFile(paletteName, palette);
    FadePalette(palette, kFadeStep16);
    return picture;
}

// Each font is handed over as it is read, so a refusal leaves the ones before it in place.
int32_t ReadFonts() {
    FrontEndFonts fonts = gFrontEndFonts;
    Font** slots[] = {&fonts.pLabel, &fonts.pNarrow, &fonts.pHelp, &fonts.pTitle};
    for (Font** slot : slots) {
        uint32_t size = 0;
        const void* item = NextFrontEndItem(&size);
        *slot = AddBlitFont(item, size);
        SetFrontEndFonts(fonts);
        if (!*slot) RefuseFrontEndItem("a font that cannot be read");
    }
    return 1;
}

// The first screen after the start (step 18).
int32_t FirstScreen(GameInfo* info, int32_t firstStart) {
    if (!firstStart && !info->bAttractDemo && info->nGameMode != SINGLE_RACE && info->nGameMode != LINK_UP) {
        SetRecordsAfterRace(1);
        return info->nGameMode == CHAMPIONSHIP ? SCREEN_HIGH_SCORES : SCREEN_LAP_RECORDS_1;
    }
    if (firstStart || IsLanguageFirstMode()) {
        ClearCheatToggles(info);
        ArmLanguageFirstMode();
        return SCREEN_LANGUAGE;
    }
    return SCREEN_MAIN_MENU;
}

} // namespace

int32_t StartControlDevices() {
    return InitControls(4) != 0 ? 1 : 0;
}

void SetStartControlsCall(int32_t (*start)()) {
    s.startControls = start ? start : StartControlDevices;
}

void ApplyControlSettings(const GameInfo* info) {
    ApplyKeyBindings();
    SetLanguage(info->nLanguage);
}

int32_t StartSoundSystem() {
    return InitSound(10);
}

void StartFrontEndSound(const GameInfo*) {
    StartSoundSystem();
    s.start.cdPresent = OpenCdAudio();
    LoadFrontEndSounds();
}

void StartFrontEndMusic(const GameInfo* info) {
    if (s.start.cdPresent) PlayCdTrack(kFrontEndCdTrack, info->nCdVolume, kFrontEndCdTrackMs, 1);
    SetEffectsVolume(info->nEffectsVolume);
}

int32_t PlayIntro(GameInfo* info, int32_t firstStart) {
    DisableKerning();
    // No control table ends the whole start, not only the rest of the intro: the front end would go
    // on without the display, the renderer and the settings' defaults the intro makes, and no page
    // could be answered without controls.
    if (firstStart && !s.startControls()) return 0;
    ShellHooks().HideMouseCursor();
    ShellHooks().SetActivateHandler(ActivationHandler);
    crt::srand(GetTickCount());
    const int32_t scheme = ChooseColourScheme();
    if (firstStart) {
        LinkHooks().InitLinkLayer();
        LinkHooks().SetApplicationGuid(&kApplicationGuid);
        PlayFilms();
    }
    OpenDisplay(gpDisplayState->aPalette, kFrontEndDisplayMode, GetSchemePaletteName(scheme), DISPLAY_2D_ONLY,
                0, 60, 1);
    // The track previews draw on the front end's back buffer.
    InitRenderer3D();
    SetFontMaskBlend(DrawMaskBlended, &gBlendTable);
    SetDefaultGameInfo(info);
    SetOwnVertexPipeline(0);
    SetBackgroundColour(kFrontEndBackground);
    ShellHooks().HideMouseCursor();
    if (firstStart) {
        // The title and the notice fade in their own palettes; the pages fade in to the scheme's,
        // which the display opened with.
        PALETTEENTRY scheme[256];
        std::memcpy(scheme, gpDisplayState->aPalette, sizeof scheme);
        ShowTitlePicture();
        ShowNoticePicture();
        std::memcpy(gpDisplayState->aPalette, scheme, sizeof scheme);
    }
    BuildTrigTables();
    SetUpFrontEndScene();
    InitFilledRects();
    return 1;
}

void ShowTitlePicture() {
    PALETTEENTRY black[256];
    BlackPalette(black);
    SetDisplayPalette(black);
    SurfaceRecord* picture = ShowPicture("TITLE");
    ClearKeyboardState();
    const uint32_t start = GetTickCount();
    uint32_t mark = start;
    while ((GetTickCount() - start) / 1000 <= uint32_t(kTitleSeconds) && !IsAnyInputHeld() &&
           !IsQuitPending()) {
        ShellHooks().PumpMessages();
        if (gpDisplayState) ShowBackBuffer(gpDisplayState);
        PaceWait(&mark);
    }
    FadePalette(black, kFadeStep16);
    if (picture) ReleaseSurface(picture);
}

void ShowNoticePicture() {
    SurfaceRecord* picture = ShowPicture("CPYRIGHT");
    // The picture was presented while the palette was still black: shown once more in its colours.
    if (gpDisplayState) ShowBackBuffer(gpDisplayState);
    if (picture) ReleaseSurface(picture);
}

namespace {

// A clean keyboard and the front end's own state; the first page's fade is armed here at every start,
// not by a release on the clean-up stack.
void ResetFrontEndScreens() {
    ClearKeyboardState();
    ResetCarSelect();
    ResetTextEntry();
    ResetTrackSelect();
    ResetMenuEngine();
    ResetSetupState();
    ResetRecordScreens();
    ArmPageFade();
    SetRecordsAfterRace(0);
    for (int32_t& v : s.start.voices) v = 0;
    LinkHooks().ResetLinkRosterFlags();
}

// The pack's layout, pictures and fonts, the menus drawn on the back buffer; 0 when one is missing.
int32_t LoadFrontEndPack() {
    if (!InitFrontEndLayout()) return 0;
    OpenFrontEndPack();
    CreateBlitFontBank(5);
    if (!LoadFrontEndImages()) return 0;
    SetMenuSurface(&gpDisplayState->Back);
    ReadFonts();
    return 1;
}

// At the first start the saved settings and the display devices there are; at every start the
// controls, the controller pages and the views by the settings, and no lobby.
void ApplyStartSettings(GameInfo* info, int32_t firstStart) {
    if (firstStart) {
        LoadConfigFile(info);
        DisplayDeviceInfo devices{};
        EnumerateDisplayDevices(&devices, nullptr);
        info->nDisplayDevices = devices.nDrivers;
        info->nDisplayDevice = devices.nDefaultDriver;
    }
    ApplyControlSettings(info);
    SetUpControllerPages(info);
    ClearViewFlips(info);
    LinkHooks().SetLobbyPolling(0);
    LinkHooks().SetLinkSessionJoined(0);
}

// The pages' items and texts by the settings and what is unlocked, and the name field.
void BuildStartPages(GameInfo* info) {
    ShowShowdownItem(info->bMirrorChampUnlocked);
    SetShowShowdownCall(ShowShowdownItem);
    SetStoreDifficultyCall(StoreDifficulty);
    DecideGraphicsItems(info);
    BuildAllPageTexts(info);
    SetUpNameTextField(info);
}

// The page roll's frames, the first of them the backdrop; 0 when they cannot be made.
int32_t BuildStartRoll() {
    SetMenuOrigin(0);
    ClearPageSurface(1);
    ClearPageSurface(0);
    if (!BuildRollFrames()) return 0;
    SetRollFrame(0);
    DrawRollFrame(GetFrontEndImages()->pBackdrop);
    return ReleaseSchemeImages();
}

} // namespace

int32_t InitFrontend(GameInfo* info, int32_t firstStart) {
    ResetFrontEndScreens();
    if (!PlayIntro(info, firstStart)) return SCREEN_QUIT;
    ReleaseAllKeys();
    SetNumLockState(1);
    if (!LoadFrontEndPack()) return SCREEN_QUIT;
    ApplyStartSettings(info, firstStart);
    if (!CreateBackdropSurface() || !CreatePageSurfaces()) return SCREEN_QUIT;
    BuildStartPages(info);
    UseCarInfoTable();
    StartFrontEndSound(info);
    if (!LoadSchemeImages(GetColourScheme())) return SCREEN_QUIT;
    CloseFrontEndPack();
    SetFrontEndPalette(gpDisplayState->aPalette);
    if (!CreateGarageSurfaces()) return SCREEN_QUIT;
    StartFrontEndMusic(info);
    if (!BuildStartRoll()) return SCREEN_QUIT;
    SetBlendEnabled(1);
    SetTransitionDirection(1);
    ShellHooks().ResetIdleTimers();
    FadeToBlack();
    SetRollFrame(5);
    SetRecordsAfterRace(0);
    if (firstStart) info->bAttractDemo = 0;
    return FirstScreen(info, firstStart);
}

int32_t ReleaseFrontend() {
    if (s.start.cdPresent) {
        StopCdTrack();
        CloseCdAudio();
        s.start.cdPresent = 0;
    }
    // The race's samples take the bank from its first place.
    if (GetBankSampleCount() > 0) FreeSampleBank();
    SetFrontEndFonts(FrontEndFonts{});
    return ReleaseFrontEndSurfaces();
}

int32_t ReleaseFrontEndSurfaces() {
    int32_t ok = ReleaseGarageSurfaces();
    ReleaseTextField();
    ReleasePageSurfaces();
    ReleaseBackdropSurface();
    ok &= ReleaseFrontEndImages();
    return ok;
}

int32_t CreatePageSurfaces() {
    FrontEndImages* images = GetFrontEndImages();
    images->pOutgoingPage = CreateFrontEndSurface(kPageWidth, kPageHeight);
    images->pIncomingPage = CreateFrontEndSurface(kPageWidth, kPageHeight);
    if (!images->pOutgoingPage || !images->pIncomingPage) return 0;
    ClearSurface(images->pOutgoingPage);
    ClearSurface(images->pIncomingPage);
    return 1;
}

void ReleasePageSurfaces() {
    FrontEndImages* images = GetFrontEndImages();
    if (images->pOutgoingPage) ReleaseSurface(images->pOutgoingPage);
    if (images->pIncomingPage) ReleaseSurface(images->pIncomingPage);
    images->pOutgoingPage = images->pIncomingPage = nullptr;
}

int32_t CreateBackdropSurface() {
    FrontEndImages* images = GetFrontEndImages();
    images->pBackdrop = CreateFrontEndSurface(640, 480);
    return images->pBackdrop ? 1 : 0;
}

void ReleaseBackdropSurface() {
    FrontEndImages* images = GetFrontEndImages();
    if (images->pBackdrop) ReleaseSurface(images->pBackdrop);
    images->pBackdrop = nullptr;
}

int32_t FrontEndActivated() {
    SetMenuPageReady(0);
    LinkHooks().SetWaitingRoomOpen(0);
    RequestControllerRedraw();
    return 1;
}

void ReleaseAllKeys() {
    for (int32_t vk = kFirstReleasedKey; vk <= kLastReleasedKey; vk++)
        keybd_event(BYTE(vk), 0, KEYEVENTF_KEYUP, 0);
}

void ClearViewFlips(GameInfo* info) {
    info->bMirrorView = 0;
    info->bUpsideDownView = 0;
}

void FadeToBlack() {
    PALETTEENTRY black[256];
    BlackPalette(black);
    FadePalette(black, kFadeStep16);
}

void LoadFrontEndSounds() {
    LoadSampleFiles("FE\\SOUNDS\\", kFrontEndSoundFiles, PATH_HARD_DRIVE);
}

void ResetFrontEndStart() {
    s.start = {};
    SetRecordsAfterRace(0);
    ResetMenuEngine();
}
