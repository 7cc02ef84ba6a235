// The championship's stage packs of the CD folder: DATA\CSCREENS.BFP, the stage screen's twelve
// backdrops (COVER, FLAME, HILL, START, each 640, 512 and 320 wide: 4-bit pictures in a colour of the
// stage), and DATA\CHAMPFIN.BFP, the finale's two car models, eight team models and its text pages
// (CR LF lines; "PAGE" ends a page, "END" the block).
#pragma once
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"

std::vector<BfpItem> SampleBackdropItems();
std::vector<BfpItem> SampleFinaleItems();
// The pages of the finale's text, as written.
extern const char kSampleFinaleText[];

// Both packs below root; 1 on success.
int WriteStagePacks(const std::string& root);
