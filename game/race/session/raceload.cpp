/*
 * Prepares a race from a wiped heap to the first frame. LoadRace drives it in a fixed order: open
 * the display, settle mode, laps and cars, start the renderer, read the config pack, show the
 * loading screen, then load sounds, images and track and place the cars. Later steps lean on
 * earlier ones through two file-private structs, one of display and device findings and one of
 * image pointers, which other code reads through const references. The small setters and counters
 * at the end serve other modules and can be called apart from a load.
 */
#include "game/race/session/raceload.h"

#include <cstdio>
#include <cstring>

#include "game/engine/core/cleanup.h"
#include "game/engine/core/frameclock.h"
#include "game/engine/core/gameinfo.h"
#include "game/engine/core/files.h"
#include "game/engine/core/heap.h"
#include "game/engine/core/packs.h"
#include "game/engine/display/display.h"
#include "game/engine/display/displayenum.h"
#include "game/engine/display/fades.h"
#include "game/engine/display/fonts.h"
#include "game/engine/display/overlays.h"
#include "game/engine/display/texturecache.h"
#include "game/engine/input/controls.h"
#include "game/engine/input/forcefeedback.h"
#include "game/engine/maths/fixed.h"
#include "game/engine/render/effectbatches.h"
#include "game/engine/render/lines3d.h"
#include "game/engine/render/render3d.h"
#include "game/engine/render/renderersetup.h"
#include "game/engine/render/scene.h"
#include "game/engine/render/textures.h"
#include "game/engine/sound/sound.h"
#include "game/race/track/aibin.h"
#include "game/race/field/carcollide.h"
#include "game/race/car/carload.h"
#include "game/race/car/controlfilter.h"
#include "game/race/car/ghost.h"
#include "game/race/session/beginrace.h"
#include "game/race/session/grid.h"
#include "game/race/session/phases.h"
#include "game/race/car/hudhooks.h"
#include "game/race/car/viewhooks.h"
#include "game/race/session/shellhooks.h"
#include "game/race/car/linkmessagehooks.h"
#include "game/race/state/linkrosterhooks.h"
#include "game/race/track/effecthooks.h"
#include "game/race/track/soundhooks.h"
#include "game/race/state/racestate.h"
#include "game/race/session/racetick.h"
#include "game/race/car/simstates.h"
#include "game/race/session/trackload.h"
#include "game/race/state/carrecords.h"
#include "game/race/track/trackside.h"

namespace {
// What the race's load finds out about the display and the device; every load starts it again.
struct RaceLoadState {
    // Set from the display width: 320 is narrow, 512 is medium, and 640 leaves both at 0.
    int32_t narrowDisplay = 0;
    int32_t mediumDisplay = 0;
    // Decided in LoadRace before LoadImagePack, which uses it to choose between building the HUD
    // and stepping over its items.
    int32_t raceHudOn = 0;
    int32_t canBlendAdditive = 0;
};
RaceLoadState s;
// The image pack's fonts and pictures live in the race's heap and go with it (ForgetImagePack).
struct RaceImages {
    TextureEntry* startGantry = nullptr;
    TextureEntry* startLampA = nullptr;
    TextureEntry* startLampB = nullptr;
    Font* fontMain = nullptr;
    Font* fontSecond = nullptr;
    TextureEntry* sun = nullptr;
    TextureEntry* flares[7]{};
};
RaceImages sImages;
} // namespace
// These references are bound once to the fields of s and sImages. Resetting a struct by assignment
// writes into the same object, so they stay valid and show the new values from one race to the
// next.
constinit const int32_t& gNarrowDisplay = s.narrowDisplay;
constinit const int32_t& gMediumDisplay = s.mediumDisplay;
constinit const int32_t& gRaceHudOn = s.raceHudOn;
constinit const int32_t& gCanBlendAdditive = s.canBlendAdditive;
constinit TextureEntry* const& gStartGantryTexture = sImages.startGantry;
constinit TextureEntry* const& gStartLampTextureA = sImages.startLampA;
constinit TextureEntry* const& gStartLampTextureB = sImages.startLampB;
constinit Font* const& gRaceFontMain = sImages.fontMain;
constinit Font* const& gRaceFontSecond = sImages.fontSecond;
constinit TextureEntry* const& gSunTexture = sImages.sun;
constinit TextureEntry* const (&gFlareTextures)[7] = sImages.flares;

namespace {

// The two cheat numbers are indexes into abCheat.
constexpr int32_t kUpsideDownCheat = 9;
constexpr int32_t kHalfRateCheat = 17;
// Full championship distance by circuit 0-8. A short championship divides it by three and drops
// the remainder: 20 laps become 6, 38 become 12.
constexpr int32_t kChampLaps[9] = {18, 20, 20, 38, 27, 25, 25, 35, 23};
constexpr const char* kConfigPack = "DATA\\CONFIG.BFP";
constexpr int32_t kSunPalette = 35, kFirstFlarePalette = 36;
constexpr int32_t kHudItems = 9, kFlareItems = 7;
constexpr int32_t kMediumFontLineHeight = 24;

int32_t HumanPlayers() {
    const GameInfo* info = gpGameInfo;
    return info->nGameMode == LINK_UP ? LinkRoster().GetPlayerCount() : info->nLocalPlayers;
}

// The make a player chose, not yet a car index. A local row out of range answers 0, which is
// itself a valid make, so callers keep to the rows in use.
int32_t PlayerMake(int32_t player) {
    const GameInfo* info = gpGameInfo;
    if (info->nGameMode == LINK_UP) return LinkRoster().GetPlayerCar(player);
    return player >= 0 && player < kPlayerRows ? info->aCarChoice[player].nCar : 0;
}

// The start phase, round and cars by mode; the phase goes to ChampInfo.nState and the request.
void SetModeStart(GameInfo* info) {
    ChampInfo& champ = info->ChampInfo;
    int16_t phase;
    // The demonstration is tested first and so overrides whatever game mode the settings hold. It
    // also replaces the lap count and player 0's car set earlier in LoadRace.
    if (gRace.raceData.bDemoRace) {
        StartPhaseTimer(3);
        info->bNoQualify = 1;
        champ.nRound = DRIVE;
        phase = RACE_ON;
        SetRaceDataState(WATCH);
        SetRaceLaps(10 + RandomOneTo(5));
        info->nLocalPlayers = 1;
        info->aCarChoice[0].nCar = RandomWholeBelow(8);
        // Each make owns two neighbouring cars, so make 3 has cars 6 and 7; the demonstration
        // takes the first of the pair.
        SetPlayerCar(0, 2 * info->aCarChoice[0].nCar);
    } else if (info->nGameMode == CHAMPIONSHIP) {
        if (info->nChampKind == 1) info->bMirrorView = 1;
        // A pending start resets the championship to its first race and clears the flag, so the
        // next load takes the other branch and carries on from nChampTrack.
        if (champ.bChampStartPending) {
            phase = CHAMP_INTRO;
            champ.nChampTrack = champ.anChampOrder[0];
            info->nTrack = champ.nChampTrack;
            info->nChampRace = 1;
            champ.bChampStartPending = 0;
            champ.nRound = QUAL_1;
            std::memset(champ.byPodium, 0, sizeof champ.byPodium);
            std::memset(champ.abyStageReward, 0, sizeof champ.abyStageReward);
            champ.bPlayerHadPole = champ.bPlayerHadWin = 0;
        } else {
            info->nTrack = champ.nChampTrack;
            champ.nRound = QUAL_1;
            phase = ROUND_INTRO;
            // This can raise the count or leave it, but not lower it: track 5 with 3 unlocked
            // gives 4, and track 5 with 4 unlocked stays at 4.
            if (info->nTrack > info->nTracksUnlocked) info->nTracksUnlocked = info->nTrack - 1;
            if (info->nChampRace > 18) info->nTracksUnlocked = 9;
            // The podium record starts afresh every six races, as races 7, 13 and 19 begin.
            if (info->nChampRace == 7 || info->nChampRace == 13 || info->nChampRace == 19)
                std::memset(champ.byPodium, 0, sizeof champ.byPodium);
        }
        int32_t laps = GetTrackLaps(info->nTrack);
        if (!info->bFullChamp) laps /= 3;
        SetRaceLaps(laps);
        // Written back to the settings too, so they agree with the championship's distance instead
        // of the lap count chosen for other modes.
        info->nLaps = laps;
    } else {
        if (info->bNoQualify) {
            champ.nRound = RACE_1;
            phase = TRAFFIC_LIGHTS;
        } else {
            champ.nRound = QUAL_1;
            phase = ROLL_START;
        }
        // Time trial and link-up come after the qualifying choice because they overrule it: a time
        // trial starts rolling in QUAL_1 even with bNoQualify set, and a link-up race starts at
        // the lights even without it.
        if (info->nGameMode == TIME_TRIAL) {
            SetRaceCars(3);
            champ.nRound = QUAL_1;
            phase = ROLL_START;
            SetPlayerCar(0, 0);
        } else if (info->nGameMode == LINK_UP) {
            champ.nRound = RACE_1;
            phase = TRAFFIC_LIGHTS;
        }
    }
    SetRacePhaseAtOnce(phase);
}

// The bonus circuit has its own colour in any weather. Elsewhere weather 1-5 picks from the table,
// and any other value leaves the background as it was.
void SetBackgroundByWeather(int32_t circuit, int32_t weather) {
    static constexpr uint32_t kSky[6] = {0, 0xD0B464, 0xE7D9B2, 0xBEADA4, 0x6B614A, 0x3A3128};
    if (circuit == kBonusCircuit)
        SetBackgroundColour(0x0C59AD);
    else if (weather >= 1 && weather <= 5)
        SetBackgroundColour(kSky[weather]);
}

const char* ImagePackName() {
    return s.narrowDisplay ? "DATA\\IMAGE320.BFP" : "DATA\\IMAGE640.BFP";
}

TextureEntry* LoadPackTexture(int32_t palette) {
    // The pack is read in sequence, so the order of calls decides which picture each caller gets.
    // The size belongs to the item just taken and must be read before the next one is asked for.
    void* item = NextRacePackItem(ImagePackName());
    SelectTexturePalette(palette);
    return LoadTexture(item, GetPackEntrySize(), TEXTURE_CREATE);
}

// An overlay font from an item of the whole pack: the add frees a picture it refuses, so it gets a copy.
Font* AddPackOverlayFont(int32_t palette) {
    void* item = NextRacePackItem(ImagePackName());
    const uint32_t size = GetPackEntrySize();
    SelectTexturePalette(palette);
    void* copy = size ? AllocMemory(size) : nullptr;
    if (!copy) return nullptr;
    std::memcpy(copy, item, size);
    Font* font = AddOverlayFont(copy, size);
    // After a successful add the copy is still this function's to free. After a refusal it has
    // already been freed, and freeing it again would corrupt the heap.
    if (font) FreeMemory(copy);
    return font;
}

// The fonts and textures live in the race's heap and go with it.
int32_t ForgetImagePack() {
    sImages = RaceImages{};
    return 1;
}

void LoadImagePack() {
    GameInfo* info = gpGameInfo;
    // Registered before the first load, so the cleanup also covers pointers from a load that stops
    // halfway.
    PushCleanup(ForgetImagePack);
    const EffectServiceHooks& p = EffectService();
    const char* name = ImagePackName();
    void* pack = OpenRacePack(name, 0);
    p.LoadEffectTextures();
    SetTextureFullSize(1);
    sImages.fontMain = AddPackOverlayFont(18);
    // The second font keeps a bright and a dim material on the software device.
    SetTwoToneFontNext(1);
    sImages.fontSecond = AddPackOverlayFont(19);
    SetTwoToneFontNext(0);
    SetTextureFullSize(0);
    // A 512-wide display uses the 640 image pack, so only the main font's line spacing is adapted
    // to it.
    if (s.mediumDisplay && sImages.fontMain) sImages.fontMain->Header.nLineHeight = kMediumFontLineHeight;
    SetTextureFullSize(1);
    sImages.startGantry = LoadPackTexture(20);
    sImages.startLampA = LoadPackTexture(21);
    sImages.startLampB = LoadPackTexture(22);
    SetTextureFullSize(0);
    // Without a HUD its nine items are stepped over, so the sun's items that follow are still read
    // from the right place.
    if (s.raceHudOn)
        HudService().InitRaceHud(gRace.raceData.nRaceLaps, nullptr);
    else
        for (int32_t i = 0; i < kHudItems; ++i) SkipPackEntry();
    if (info->nGameMode == TIME_TRIAL) ClearWeatherSunny();
    // The three branches must use up the same number of items, or the presentation images after
    // them would be misread. The sun takes three: colour, alpha and one skipped with additive
    // blending, or two skipped and one loaded without. The flares take seven, making ten, and a
    // race without sun passes over the same ten.
    if (GetWeatherSunny()) {
        if (s.canBlendAdditive) {
            // The colour item is copied before the alpha item is fetched, so LoadAlphaTexture has
            // both at once without relying on the first pointer outlasting the second fetch. If
            // the copy fails, the alpha item is still taken and the sun stays null.
            void* colour = NextRacePackItem(name);
            const uint32_t colourSize = GetPackEntrySize();
            void* copy = colourSize ? AllocMemory(colourSize) : nullptr;
            if (copy) std::memcpy(copy, colour, colourSize);
            void* alpha = NextRacePackItem(name);
            SelectTexturePalette(kSunPalette);
            sImages.sun =
                copy ? LoadAlphaTexture(copy, colourSize, alpha, GetPackEntrySize(), 64, 64) : nullptr;
            if (copy) FreeMemory(copy);
            SkipPackEntry();
        } else {
            SkipPackEntry();
            SkipPackEntry();
            sImages.sun = LoadPackTexture(kSunPalette);
        }
        // The flares use palettes 36 to 42, one each, directly after the sun's 35.
        for (int32_t i = 0; i < kFlareItems; ++i) sImages.flares[i] = LoadPackTexture(kFirstFlarePalette + i);
    } else {
        // An earlier sunny race's textures went with its display.
        sImages.sun = nullptr;
        for (TextureEntry*& flare : sImages.flares) flare = nullptr;
        for (int32_t i = 0; i < 3; ++i) SkipPackEntry();
        for (int32_t i = 0; i < kFlareItems; ++i) NextRacePackItem(name);
    }
    // Runs while the pack is still open and its position stands just past the flares.
    ViewService().LoadPresentationImages();
    FreeMemory(pack);
    ClosePack();
}

// The race's summary (weather state, laps, cars, demo) and the championship's defaults.
void SetRaceSummary(GameInfo* info) {
    SetRaceDataState(WATCH);
    SetRaceLaps(info->nLaps);
    // Split-screen races only the local players, link-up only the players on the roster, and a
    // single local player gets the full field.
    SetRaceCars(info->nLocalPlayers > 1      ? info->nLocalPlayers
                : info->nGameMode == LINK_UP ? LinkRoster().GetPlayerCount()
                                             : kRaceCarRows);
    SetDemoRace(info->bAttractDemo ? 1 : 0);
    info->ChampInfo.nChampCars = kRaceCarRows;
    SetRaceStartDefaults();
}

// The 3D renderer by the device and the detail, its palettes, and the weather's horizon.
void InitRaceRenderer() {
    InitRenderer3D();
    if (HasZBufferlessHsr()) SetDetailSky(1);
    SetFilteringByDetail();
    SetOwnVertexPipeline(1);
    CreateTexturePalettes(kTexturePalettes);
    // Asked once the renderer is up and kept for LoadImagePack, which picks the sun's picture by
    // it.
    s.canBlendAdditive = CanBlendOneInvSrcColor();
    EffectService().SelectWeatherAndHorizon();
}

// CONFIG: the computer drivers' tables, the qualifying times and the race's text.
void LoadConfigPack() {
    void* config = OpenRacePack(kConfigPack, 0);
    LoadAiBin();
    LoadQualifyingBaseTimes();
    HudService().LoadRaceText();
    FreeMemory(config);
    ClosePack();
}

// The overlays' queues and font banks, and the loading screen drawn with them.
void StartLoadingScreen() {
    const HudServiceHooks& p = HudService();
    InitOverlayQueues();
    CreateOverlayFontBank(3);
    CreateBlitFontBank(1);
    // Kerning is off only while the loading screen is drawn; it must be back on for the text after
    // it.
    DisableKerning();
    p.ShowLoadingScreen();
    EnableKerning();
    InitFilledRects();
    InitScreenLines();
    EnablePanelSlide();
    p.StepLoadProgress();
    p.StepLoadProgress();
}

// The race's sounds at the settings' volume, the trigonometry tables and the players' controls.
void InitRaceSoundAndControls(const GameInfo* info) {
    const HudServiceHooks& p = HudService();
    const SoundServiceHooks& sound = SoundService();
    sound.InitRaceSound();
    sound.LoadSampleBank();
    SetEffectsVolume(info->nEffectsVolume);
    sound.InitEngineSounds();
    sound.StopRaceSounds();
    p.StepLoadProgress();
    BuildTrigTables();
    p.StepLoadProgress();
    BindRaceControls();
    p.StepLoadProgress();
}

// The cars where the first phase wants them: on the grid for a race from the lights, else in the
// qualifying places; the championship's opening shows one tick of its standing start.
void PlaceCarsForFirstPhase(const GameInfo* info) {
    const ChampInfo& champ = info->ChampInfo;
    // A championship goes to the other branch even with bNoQualify set, since the flag counts here
    // only for a single race.
    if ((info->nGameMode == SINGLE_RACE && info->bNoQualify) || info->nGameMode == LINK_UP)
        BeginRaceStart();
    else
        StartQualifyingSession(info->nTrack);
    // nState already holds the phase chosen by SetModeStart, so this step depends on that having
    // run.
    if (champ.nState == CHAMP_INTRO) {
        StartQualifyingSession(info->nTrack);
        StartStandingStart(info->nTrack);
        ViewService().SetTvCameraMode(1);
        RaceTick();
    }
}

} // namespace

// Handed to the frame clock as a callback, so it reads the cheat and the demonstration flag when
// asked, not when the race loads.
int WantHalfFrameRate() {
    return gpGameInfo->abCheat[kHalfRateCheat] && !gRace.raceData.bDemoRace;
}

void LoadRace(int32_t modeSlot) {
    GameInfo* info = gpGameInfo;
    const HudServiceHooks& p = HudService();

    // A race starts on a wiped heap, every race module reset.
    ResetMemoryHeap();
    BeginRace();
    // Only the display findings are reset here; the image pointers are cleared by the cleanup
    // ForgetImagePack.
    s = RaceLoadState{};

    EnableRestoreCache(1);

    // No DISPLAY_FORCE_16BIT: the display's own rule chooses the depth, 16 bits on the 3D card and
    // 8 on the software device of render mode 1, whose Ramp drawing works on the palette.
    OpenDisplay(gpDisplayState->aPalette, modeSlot, "IMAGES\\GAMEPAL.PAL", 0, info->nDisplayDevice, 60, 0);
    ViewService().ResetRaceView();

    if (info->nGameMode == LINK_UP) LinkMessages().InitNetRace(1);
    if (info->nGameMode == TIME_TRIAL) LoadGhostLap();
    SetRaceSummary(info);

    // The width is known only once OpenDisplay has run, and ImagePackName relies on the flags set
    // from it.
    const int32_t width = gpDisplayState->nWidth;
    s.narrowDisplay = width == 320;
    s.mediumDisplay = width == 512;
    SetResultsPaged(s.narrowDisplay || s.mediumDisplay || info->nLanguage != 0);
    RaceLoadHookAfterScreenFlags();

    // The expected number of progress steps depends on the mode; a change to the StepLoadProgress
    // calls along the load needs these totals looked at too.
    p.SetLoadProgressTotal(info->nGameMode == TIME_TRIAL ? 20 : info->nLocalPlayers > 1 ? 21 : 27);

    SetRaceLaps(info->nLaps);
    // Comes before SetModeStart, whose demonstration and time trial branches then put their own
    // car in row 0.
    AssignPlayerCars();
    ViewService().ResetResultReveal();
    InitSteeringFeel();

    // Must precede SetModeStart, which reads the flag: split-screen single races go straight to
    // the lights.
    if (info->nLocalPlayers > 1) info->bNoQualify = 1;
    info->bNewLapRecord = 0;
    if (info->abCheat[kUpsideDownCheat]) info->bUpsideDownView = 1;

    SetModeStart(info);
    InitRaceRenderer();
    LoadConfigPack();
    // Follows SetModeStart because a championship may have changed nTrack there.
    SetBackgroundByWeather(info->nTrack, gRace.raceData.nRaceWeather);
    StartLoadingScreen();
    InitRaceSoundAndControls(info);

    LoadEffectQuadTexture(); // it asks the device for the additive blend itself

    s.raceHudOn = info->nLocalPlayers >= 1 && info->nLocalPlayers <= 4;
    // Split-screen races go without sun. The flag has to be cleared before LoadImagePack, which
    // then passes over the sun and flare items.
    if (info->nLocalPlayers >= 2 && info->nLocalPlayers <= 4) ClearWeatherSunny();
    RaceLoadHookAfterSun();
    OpenCdAudio();
    p.StepLoadProgress();
    ViewService().InitCockpitLayouts();
    ViewService().InitCockpitPlacement();
    p.StepLoadProgress();

    LoadImagePack();
    LoadTrack();

    EffectService().InitRaceEffects(gCarBody,
                                    ViewService().GetCameraRigNode(0, ViewService().GetPlayerView(0)));
    ViewService().LayoutRaceOverlays();
    InitLineList3D();
    InitTriangleBatches();
    p.StepLoadProgress();
    AssignCarSimStates();
    PlaceCarsForFirstPhase(info);

    // Set after the cars are placed, so the demonstration's start period is the one that stands.
    if (gRace.raceData.bDemoRace) SetStartPeriod(kDemoStartPeriod);

    FormatHeapUsage();
    Shell().SetFramePeriod(2, 60);
    SetFrameClockHalfRateQuery(WantHalfFrameRate);
    InitFrameClock();
}

// Answers -1 for a circuit outside 0-8; circuit 3 gives 38.
int32_t GetTrackLaps(int32_t circuit) {
    return circuit >= 0 && circuit < 9 ? kChampLaps[circuit] : -1;
}

// Turns each human's make into a car index, the second player of a make getting the pair's other
// car: makes 3, 5, 3 become cars 6, 10, 7. Makes outside 0-7 are skipped and keep the car they
// have.
void AssignPlayerCars() {
    const GameInfo* info = gpGameInfo;
    int32_t players = HumanPlayers();
    if (players > kPlayerCarRows) players = kPlayerCarRows;
    for (int32_t p = 0; p < players; ++p) {
        if (info->nGameMode == TIME_TRIAL) {
            SetPlayerCar(p, 0);
            continue;
        }
        const int32_t make = PlayerMake(p);
        if (make < 0 || make > 7) continue; // the special vehicles' cars come from the car loaders
        int32_t car = 2 * make;
        for (int32_t q = 0; q < p; ++q)
            if (PlayerMake(q) == make) car = 2 * make + 1;
        SetPlayerCar(p, car);
    }
}

void BindRaceControls() {
    GameInfo* info = gpGameInfo;
    static constexpr int32_t kActionBits[kControlActions] = {0x10, 0x80, 1, 2, 0x1000, 0x2000, 8, 0x20, 0x40};
    for (int32_t i = 0; i < info->nLocalPlayers && i < kPlayerRows; ++i) {
        ControlConfig& row = info->aControlConfig[i];
        // Only a player whose device is not recognised as a control falls back to the keyboard; a
        // working choice is left alone.
        if (GetControlKind(row.nDevice) != CONTROL_NONE) continue;
        row.nDevice = i;
        row.bAnalogueJoystick = 1; // the keyboard marker the front end reads back
        row.nSecondaryDevice = -1;
        SetDefaultKeyBindings(i);
        // The defaults go in first and the player's saved keys are laid over them, action by
        // action; kActionBits must therefore keep the order of anKey.
        for (int32_t a = 0; a < kControlActions; ++a) SetControlKey(i, kActionBits[a], row.anKey[a]);
        SetDefaultButtonMasks(&row);
    }
}

// Detail 1 and 2 turn filtering off and 3 turns it on; any other value leaves the earlier request
// standing.
void SetFilteringByDetail() {
    const int32_t detail = gpGameInfo->nDetail;
    if (detail == 1 || detail == 2)
        SetFilteringRequest(0);
    else if (detail == 3)
        SetFilteringRequest(1);
}

// Stores the pointers as given and frees nothing, neither the old fonts nor the new ones.
void SetRaceFonts(Font* main, Font* second) {
    sImages.fontMain = main;
    sImages.fontSecond = second;
}

void SetStartLightTextures(TextureEntry* gantry, TextureEntry* lampA, TextureEntry* lampB) {
    sImages.startGantry = gantry;
    sImages.startLampA = lampA;
    sImages.startLampB = lampB;
}

// The parameter is a reference to an array of exactly seven, so the copy cannot run past the
// caller's end.
void SetSunTextures(TextureEntry* sun, TextureEntry* const (&flares)[7]) {
    sImages.sun = sun;
    for (int32_t i = 0; i < kFlareItems; ++i) sImages.flares[i] = flares[i];
}

void RaceLoadHookAfterScreenFlags() {}
void RaceLoadHookAfterSun() {}
void OnEngineSoundsStopped() {}
// Compares with the chosen make, not the car index from AssignPlayerCars, and counts local players
// only: with choices 3, 5, 3, asking for 3 gives 2.
int32_t CountPlayersWithCar(int32_t car) {
    const GameInfo* info = gpGameInfo;
    int32_t n = 0;
    for (int32_t p = 0; p < info->nLocalPlayers && p < kPlayerRows; ++p) n += info->aCarChoice[p].nCar == car;
    return n;
}

int32_t IsCarChosenByPlayer(int32_t car) {
    return CountPlayersWithCar(car) > 0;
}
