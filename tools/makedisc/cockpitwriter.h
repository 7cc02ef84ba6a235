// The cockpit packs: per car type five KD3D models in order, the two arms (each with its origin at
// the hand and its x axis along the arm, the shoulder toward -x), the dashboard (laid out for the
// rotation and offset the game gives it), the wiper blade (along -x from its pivot) and the steering
// wheel (its rim in the y-z plane around the origin). Plain coloured boxes, seen from both sides.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/kd3dwriter.h"

enum CockpitModelPart : int32_t {
    COCKPIT_ARM_A = 0,
    COCKPIT_ARM_B = 1,
    COCKPIT_DASHBOARD = 2,
    COCKPIT_WIPER_BLADE = 3,
    COCKPIT_STEERING_WHEEL = 4,
};
constexpr int32_t kCockpitModelParts = 5;

// driveSide 1 puts the dials before a wheel on the +z side, 0 on the -z side.
Kd3dModel SampleCockpitModel(int32_t part, int32_t driveSide);
std::vector<BfpItem> CockpitPackItems(int32_t driveSide);
// The pack of every car type that has a cockpit, "cd/DATA/...DASX.BFP"; 1 on success.
int WriteCockpitPacks(const std::string& root);
