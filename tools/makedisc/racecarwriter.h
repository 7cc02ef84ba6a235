// The race's car models for the sample disc: a four-door saloon built to the first make's physics
// (a body 4.69 long, 1.85 wide and 1.26 high around the model's origin, the wheels' contact points
// 1.2 behind the front and 0.9 ahead of the rear corners, 0.2 in from the sides) with bonnet, cabin,
// windows and boot, the lamps' lenses at the game's lamp points and the panels the damage swaps,
// each in four states; the race numbers on the bonnet and the rear doors, the driver's name strip
// across the back light and on the rear side windows. Every model set is the same car in its team's
// colours; every level of detail is that car with fewer faces.
#pragma once
#include <cstdint>
#include <string>

#include "tools/makedisc/kd3dwriter.h"

constexpr int32_t kCarModelSets = 11; // the sets of DATA\ALLCARS.BFP, in its order

// The two colours of set 0-10 (0xRRGGBB): the body, and its lower side and roof.
struct CarTeamColours {
    uint32_t body, trim;
};
extern const CarTeamColours kCarTeamColours[kCarModelSets];

// The car of a set at level 0 (high), 1 or 2 (low): what the car loader looks up (node 300 holding
// the body, wheels 1-4 at high and medium detail, the panel parts with four alternatives each, part
// 709 at low detail), the race-number textures "num<n>" and "ListA"/"ListB" at high detail.
Kd3dModel SampleRaceCarModel(int32_t level, int32_t set = 0);

// The race's car pack DATA\ALLCARS.BFP: the number-plate font, then the three levels of every set.
int WriteSampleCarPack(const std::string& root);
