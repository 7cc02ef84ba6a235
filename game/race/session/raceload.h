// The race loader: builds everything a race needs on a freshly wiped heap, in a fixed order, and
// chooses the phase the race starts in by the game mode. RaceData is the race's own summary record.
// It also holds the small operations the loaders share: laps per circuit, the players' cars, their
// gearboxes and controls, the detail limits and the reset every session start runs. Every pack the
// load reads must be there and well formed: a missing pack or item is fatal with its name.
#pragma once
#include <cstdint>

struct Font;
struct TextureEntry;

enum RaceDataState : int16_t {
    PLAY = 0,
    WATCH = 1,
    POINTS = 2,
};

// ChampInfo.nRound
enum RaceRound : int16_t {
    QUAL_1 = 1,
    RACE_1 = 2,
    QUAL_2 = 3,
    RACE_2 = 4,
    DRIVE = 5,
};

constexpr int32_t kRaceCarRows = 16;
constexpr int32_t kRaceViewFactor = 0xB333; // 0.7
constexpr int32_t kTexturePalettes = 52;
constexpr int32_t kDemoStartPeriod = 360;

struct RaceData {
    int16_t nState; // RaceDataState
    int16_t nRaceLaps;
    int16_t nCars; // every per-car table still has 16 rows
    int32_t bDemoRace;
    int16_t nRaceWeather; // 1 sunny, 2 cloudy, 3 rain, 4 snow, 5 storm; set by the weather choice
};

// Draw distances and car-detail limits of the detail level (16.16 distances).
struct RaceDetailLimits {
    int32_t nFarDistance;
    int32_t nNearCarDistance2;
    int32_t nFarCarDistance2;
    int32_t nHighDetailCars;
    int32_t nCarDetailLimit; // always 5
    int32_t bSky;
};

extern RaceData gRaceData;
extern int32_t gStartPeriod;      // frames left of the race-start period
extern int32_t gRaceViewFactor;   // the projection's view factor, 16.16
extern int32_t gNarrowDisplay;    // the display is 320 wide
extern int32_t gMediumDisplay;    // the display is 512 wide
extern int32_t gResultsPaged;     // results come in two pages
extern int32_t gRaceHudOn;        // the HUD images are loaded
extern int32_t gCanBlendAdditive; // the device blends ONE / INVSRCCOLOR
// Pictures of the image pack the presentation draws with.
extern TextureEntry* gStartGantryTexture;
extern TextureEntry* gStartLampTextureA;
extern TextureEntry* gStartLampTextureB;
// The race's two overlay fonts; null when the pack's picture was refused.
extern Font* gRaceFontMain;
extern Font* gRaceFontSecond;
extern TextureEntry* gSunTexture;
extern TextureEntry* gFlareTextures[7];

// Loads the race into the display mode slot found by the race frame (-1: the driver's last mode).
void LoadRace(int32_t modeSlot);

// Championship laps of circuit 0-8; -1 for any other.
int32_t GetTrackLaps(int32_t circuit);
void AssignPlayerCars();
void BindRaceControls();
void SetPlayerGearboxes();
void SetDetailLevel();
const RaceDetailLimits& GetRaceDetailLimits();
void SetFilteringByDetail();
void ResetRaceState();
// Hooks with nothing to do; the track loader converts a detail variant only when asked to.
void RaceLoadHookAfterScreenFlags();
void RaceLoadHookAfterSun();
int32_t WantDetailVariant();
// The local players whose car choice is the car, and whether there is one.
int32_t CountPlayersWithCar(int32_t car);
int32_t IsCarChosenByPlayer(int32_t car);
// The frame clock's half-rate toggle: on with its cheat outside a demonstration race.
int WantHalfFrameRate();

// The race's packs, each fatal when it cannot be read: the data buffer (the caller frees it).
void* OpenRacePack(const char* name, int32_t streamed);
// The next item of the open pack; fatal when the pack has no more.
void* NextRacePackItem(const char* name);
// Closes the pack and frees a streamed pack's buffer.
void CloseRacePack();

void SetRaceDataState(int16_t state);
void SetRaceWeather(int16_t weather);
