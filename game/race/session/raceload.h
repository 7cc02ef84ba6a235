// The race loader: builds everything a race needs on a freshly wiped heap, in a fixed order, and
// chooses the phase the race starts in by the game mode. It also holds the small operations the
// loaders share: laps per circuit, the players' cars and controls, the texture filtering of the
// detail level. Every pack the load reads must be there and well formed: a missing pack or item is
// fatal with its name.
#pragma once
#include <cstdint>

struct Font;
struct TextureEntry;

constexpr int32_t kTexturePalettes = 52;
constexpr int32_t kDemoStartPeriod = 360;

extern const int32_t& gNarrowDisplay;    // the display is 320 wide
extern const int32_t& gMediumDisplay;    // the display is 512 wide
extern const int32_t& gRaceHudOn;        // the HUD images are loaded
extern const int32_t& gCanBlendAdditive; // the device blends ONE / INVSRCCOLOR
// Pictures of the image pack the presentation draws with.
extern TextureEntry* const& gStartGantryTexture;
extern TextureEntry* const& gStartLampTextureA;
extern TextureEntry* const& gStartLampTextureB;
// The race's two overlay fonts; null when the pack's picture was refused.
extern Font* const& gRaceFontMain;
extern Font* const& gRaceFontSecond;
extern TextureEntry* const& gSunTexture;
extern TextureEntry* const (&gFlareTextures)[7];
// The fonts and pictures drawn with, as the image pack's load leaves them (null: none).
void SetRaceFonts(Font* main, Font* second);
void SetStartLightTextures(TextureEntry* gantry, TextureEntry* lampA, TextureEntry* lampB);
void SetSunTextures(TextureEntry* sun, TextureEntry* const (&flares)[7]);

// Loads the race into the display mode slot found by the race frame (-1: the driver's last mode).
void LoadRace(int32_t modeSlot);

// Championship laps of circuit 0-8; -1 for any other.
int32_t GetTrackLaps(int32_t circuit);
void AssignPlayerCars();
void BindRaceControls();
void SetFilteringByDetail();
// Hooks with nothing to do.
void RaceLoadHookAfterScreenFlags();
void RaceLoadHookAfterSun();
// Run when the engine sounds are released.
void OnEngineSoundsStopped();
// The local players whose car choice is the car, and whether there is one.
int32_t CountPlayersWithCar(int32_t car);
int32_t IsCarChosenByPlayer(int32_t car);
// The frame clock's half-rate toggle: on with its cheat outside a demonstration race.
int WantHalfFrameRate();
