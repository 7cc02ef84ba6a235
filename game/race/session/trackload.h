// The track loader: everything that belongs to a circuit, from its three packs in their fixed item
// order. The KEEP pack (collision surface, AI line, pit line, grid) stays whole in memory for the
// race; the FREE pack (the detail 0-2 AI line, track, scenery, TV cameras, objects) and the HOR pack
// (flyers, skies) are streamed item by item. Between them come the cars, the cameras, the AI-line
// preparation and the visibility grid. A missing or malformed pack is fatal.
#pragma once
#include <cstdint>

#include "game/race/track/circuits.h"

struct SceneNode;

// The sun as the presentation draws it: the light's position scaled by (32, 10, 32), 16.16.
extern const int32_t (&gSunPosition)[3];
extern SceneNode* const& gSceneryHead; // the last scenery or object model converted

void LoadTrack();
// Clean-up function: kerning off and the KEEP pack's memory freed once. Answers 1.
int32_t FreeKeepPack();
void SetUpSunLight();
// The sun where the presentation draws it, without its light (SetUpSunLight places both).
void SetSunPosition(const int32_t (&at)[3]);
// The light's intensity and the ambient level (all four bytes) of a weather 0-5, 16.16 and 0-255.
int32_t SunIntensity(int32_t weather);
uint8_t AmbientLevel(int32_t weather);
void SetAmbientByWeather(int32_t mode);

// Each reads one FREE item (the argument is not used).
void LoadTumblingObjects(int32_t unused);
void LoadTippingObjects(int32_t unused);
void LoadKnockableObjects(int32_t unused);
void LoadAnimatedObjects(int32_t unused);

// The track loader converts a detail variant only when asked to; it always is.
int32_t WantDetailVariant();
// Each human player's gearbox choice on their car; an automatic costs a little power.
void SetPlayerGearboxes();
