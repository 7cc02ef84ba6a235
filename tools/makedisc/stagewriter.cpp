/*
 * Generates the contents of two packs in memory and hands them to the pack writer as named items.
 * The backdrops are computed pixel by pixel from a stage and a width, while the finale reuses the
 * race car and scenery model builders and adds its text. Nothing is read from disk, and the items
 * go into each pack in the order they are listed.
 */
#include "tools/makedisc/stagewriter.h"

#include "tools/makedisc/bmpwriter.h"
#include "tools/makedisc/kd3dwriter.h"
#include "tools/makedisc/racecarwriter.h"

const char kSampleFinaleText[] = "CHAMPION\r\n.THE SEASON IS YOURS\r\nTWELVE MEETINGS\r\nPAGE\r\n"
                                 "THE TEAMS\r\n.ON THE PODIUM\r\nPAGE\r\nEND\r\n";

namespace {

constexpr const char* kBackdropNames[4] = {"COVER", "FLAME", "HILL", "START"};
constexpr int kWidths[3] = {640, 512, 320};
constexpr uint32_t kStageColours[4] = {0x2040A0, 0xC04010, 0x30A040, 0xE0E0E0};

// Bands of the stage's colour over black, so each backdrop and size has pixels of its own.
std::vector<uint8_t> Backdrop(int stage, int width) {
    const int height = width * 3 / 4;
    const std::vector<uint32_t> palette = {0x000000, kStageColours[stage], 0x808080};
    // Eight columns and rows 32 pixels high add up to a palette index 0-2, which makes diagonal
    // steps. At width 640 the pixel (100, 40) gives 1 + 1 = 2, the grey entry.
    return EncodeBmp(MakeBmpPicture(width, height, 4, palette, [width](int x, int y) {
        return uint32_t(((x * 8 / width) + y / 32) % 3);
    }));
}

} // namespace

std::vector<BfpItem> SampleBackdropItems() {
    std::vector<BfpItem> items;
    for (int stage = 0; stage < 4; ++stage)
        for (int width : kWidths)
            items.push_back({std::string(kBackdropNames[stage]) + std::to_string(width) + ".BMP",
                             Backdrop(stage, width)});
    return items;
}

std::vector<BfpItem> SampleFinaleItems() {
    std::vector<BfpItem> items;
    items.push_back({"CAR1.Q3M", EncodeKd3d(SampleRaceCarModel(0))});
    items.push_back({"CAR2.Q3M", EncodeKd3d(SampleRaceCarModel(0))});
    // Each team is one step brighter in all three channels; team 7 reaches 0x90B0D0, so no channel
    // carries into its neighbour.
    for (int team = 0; team < 8; ++team)
        items.push_back(
            {"TEAM" + std::to_string(team) + ".Q3M",
             EncodeKd3d(SampleSceneryModel({{0, 0}}, 0x204060u + uint32_t(team) * 0x101010u, 0))});
    // Going through a string drops the array's terminating zero, so the item ends with the last CR
    // LF.
    const std::string text = kSampleFinaleText;
    items.push_back({"FINALE.TXT", std::vector<uint8_t>(text.begin(), text.end())});
    return items;
}

int WriteStagePacks(const std::string& root) {
    return WriteBfpPack(root, "cd/DATA/CSCREENS.BFP", SampleBackdropItems()) &&
           WriteBfpPack(root, "cd/DATA/CHAMPFIN.BFP", SampleFinaleItems());
}
