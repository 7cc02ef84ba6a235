// The track choice: the ten circuits browsed with Left and Right, each shown as a small turning 3D
// model in a window beside its name, place, length, weather and lap record; and the front end's 3D
// scene (camera, two lights, projection and the ten models) made at every front-end start.
#pragma once
#include <cstdint>

#include "game/engine/core/gameinfo.h"

struct SceneNode;

constexpr char kTrackModelPack[] = "DATA\\LILTRAX.BFP";

struct TrackInfo {
    char szName[16];
    char szLocation[16];
    int32_t nLengthMetres;
    int32_t nDefaultWeather; // used when nWeather is 0
};
extern const TrackInfo gTrackInfo[kTrackCount];

// The row of track 0-9; a track outside them gets row 0.
const TrackInfo* GetTrackInfo(int32_t track);
// nTracksUnlocked := the larger of it and track.
void RaiseTracksUnlocked(int32_t track, GameInfo* info);
// nWeather when it is set, else the track's own.
int32_t TrackWeather(int32_t track, const GameInfo* info);
// The weather's name in the current language; DEFAULT outside 0-5.
const char* WeatherName(int32_t weather);
// "WEATHER : <name>"; "OVERCAST" in place of the default cloudy on tracks 0 and 8.
constexpr int32_t kWeatherLineSize = 64;
void WeatherLine(char* buffer, int32_t track, const GameInfo* info);
// Whole and hundredths of kilometres (km set) or of miles at 1600 m a mile.
void LengthFigures(int32_t km, int32_t metres, int32_t* whole, int32_t* hundredths);
// The browse limit: nTracksUnlocked when above 8, else 8.
int32_t TrackBrowseLimit(const GameInfo* info);

// The scene's lights: made once per front-end start, then lit brightly for an unlocked track and
// darkly for a locked one.
void CreateFrontEndLights();
void ResetFrontEndLighting();
void DarkenFrontEndLighting();
// The ten models of the pack converted under the scene root; 0 when the pack holds fewer than ten or
// one is not a model (the pack is freed). A missing pack answers 0 too.
int32_t LoadTrackModels();
void PlaceTrackModels();
void PlaceFrontEndCamera();
// The scene root, the camera, the lights, the projection and the models (PlayIntro's scene step); a
// pack of track models that cannot be used is fatal.
void SetUpFrontEndScene();
void ResetTrackSelect();

// The page's six text lines: location, length and weather on the left; the lap record's time, holder
// and car on the right. kilometres is set when the distance unit is "KM".
struct TrackTextLines {
    char aLine[6][kWeatherLineSize];
    int32_t bKilometres;
};
void BuildTrackTextLines(TrackTextLines* out, int32_t track, const GameInfo* info);

int32_t RunTrackSelect(GameInfo* info);
void DrawTrackTexts(const GameInfo* info);

enum TrackHelp : int32_t { TRACK_HELP_NONE = 0, TRACK_HELP_SELECTABLE = 1, TRACK_HELP_LOCKED = 2 };
// The arrows' picture variants: kArrowNotDrawn, kArrowDim or kArrowLit (feimages.h).
int32_t TrackLeftArrow(int32_t track);
int32_t TrackRightArrow(int32_t track, const GameInfo* info);

// The screen's state (tests).
struct TrackSelectState {
    int32_t nTrack;
    int32_t nShown; // the track whose model the window shows; -1 none
    int32_t nHelp;
    int32_t nLeftArrow, nRightArrow;
    int32_t nBrowseLimit;
    int32_t bKilometres;
};
TrackSelectState GetTrackSelectState();
SceneNode* GetTrackModel(int32_t track); // null outside 0-9 or before the models are made
// The preview window on the back buffer (x, y, width, height).
constexpr int32_t kPreviewX = 118, kPreviewY = 87, kPreviewWidth = 320, kPreviewHeight = 200;
constexpr int32_t kPreviewTurn = -34; // per frame, about the model's second axis
