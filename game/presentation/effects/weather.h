// Weather: the race's weather, sky variant, panel translucency and far distance, chosen at load,
// with the flags the race and the presentation read; and the weather's motion in the race: the wind,
// the box of rain drops or sprites that travels with each view's camera, and a storm's lightning
// with the thunder after it.
#pragma once
#include <cstdint>

#include "game/race/state/racestate.h"

struct SceneNode;
struct Rect16;

constexpr int32_t kRainDropsPerView = 90;
constexpr int32_t kStormDropsPerView = 10;
constexpr int32_t kBoxSpritesPerView = 25;
constexpr int32_t kBoxDropSlots = 90; // every view's share together never passes one view's count
constexpr int32_t kWeatherViews = 4;

struct Wind {
    int32_t nFrame;
    int32_t nCalmLength, nGustLength; // whole frames
    int32_t bLull;
    int32_t nHold;                        // frames
    int32_t nTargetStrength, nStrength;   // 16.16
    int16_t nTargetDirection, nDirection; // 4096 a turn
    int32_t anUnit[3];                    // (cos d, 0, sin d)
    int32_t anVector[3];                  // strength x unit
};

// A sprite of the sprite box: a camera-facing square about its centre.
struct BoxSprite {
    int32_t anCentre[3];
    int32_t anCornerLow[3], anCornerHigh[3]; // (-s, -s, 0) and (s, s, 0)
    uint8_t byFirst, bySecond;               // colour bytes 254, 255
};

struct WeatherBox {
    int32_t nPerView; // drops (or sprites) each view owns; view v's start at v x nPerView
    int32_t anCentre[kWeatherViews][3], anLastCentre[kWeatherViews][3];
    int32_t anDrop[kBoxDropSlots][3];
    uint8_t abyBrightness[kBoxDropSlots]; // rain
    uint8_t abySide[kBoxDropSlots];       // sprites
    BoxSprite aSprite[kBoxDropSlots];
    int32_t anBaseVelocity[3];
    int32_t anDropVelocity[3]; // base velocity plus the wind, set once per frame
    int32_t anStreak[3];       // the frame's streak (rain)
};

struct Lightning {
    int32_t bFlash;
    int32_t nKind; // 0 or 1
    int16_t nCountdown;
    int16_t nThunderDelay;
    int32_t bThunder;
    int32_t nThunderStrength; // 16.16
    uint8_t abyColour[3];
    uint8_t abyPattern[2][6]; // alpha by kind and countdown
};

// The choice, once per race load before the track loads.
void SelectWeatherAndHorizon();
// The sky variant 0-6: how many sky models of the horizon pack the track loader passes over.
int32_t GetHorizonIndex();
// The dark panel colour (RGB 10, 10, 10) behind menus, dialogs and result tables; its alpha
// follows the race's weather.
const uint8_t* GetPanelColour();

// The weather's motion; the race effects run it, tests drive it directly.
void UpdateWind();
// The wind's direction as a unit vector (16.16), as the race effects set it at load.
void SetWindUnit(const int32_t* unit);
void InitRainBox(SceneNode* camera, int32_t view);
void UpdateRainBox(SceneNode* camera, int32_t view);
void InitSpriteBox(SceneNode* camera, int32_t view);
void UpdateSpriteBox(SceneNode* camera, int32_t view);
// The drops' velocity of this frame: the base velocity plus the wind.
void SetDropVelocity();
void InitLightning();
void UpdateLightning(int32_t view);
// The whole-screen flash of this frame on the hardware device (the rectangle is not used).
void QueueLightningFlash(const Rect16* rect);
// The flash's alpha this frame; 0 without a flash.
int32_t GetLightningAlpha();

const Wind& GetWind();
const WeatherBox& GetWeatherBox();
const Lightning& GetLightning();
