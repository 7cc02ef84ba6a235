// DATA\LOWIMAGE.BFP: the effect texture as a 64x64 colour picture and its alpha picture (items 1 and
// 2), the same effect as a plain 8-bit picture for devices without alpha (item 3), and the 128-wide
// strip picture the extra name-strip textures are made from (item 4, 16 rows for each of makes 0-7).
#pragma once
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"

std::vector<BfpItem> SampleLowImageItems();
int WriteSampleLowImage(const std::string& root);
