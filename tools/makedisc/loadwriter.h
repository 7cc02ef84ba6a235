// The loading packs DATA\LOADLOW.BFP, LOADMED.BFP and LOADHIGH.BFP: item 0 an overlay font on a
// power-of-two picture, items 1-10 the circuit pictures, each showing its circuit's number.
#pragma once
#include <string>

#include "tools/makedisc/bmpwriter.h"

// The picture of circuit 0-9 (the circuit, not the pack item).
BmpPicture SampleCircuitPicture(int circuit, int width, int height);
int WriteSampleLoadingPacks(const std::string& root);

constexpr uint32_t kLoadPictureSky = 0x3060A0;
