#include "tools/makedisc/loadwriter.h"

#include "tools/makedisc/bfpwriter.h"
#include "tools/makedisc/fontwriter.h"

namespace {

// 3 x 5 digits, rows from the top.
constexpr const char* kDigits[10][5] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."},
    {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"},
};

// The circuits' pictures: item k of the pack shows the circuit whose picture item is k.
constexpr int kPictureCircuit[10] = {3, 6, 0, 7, 4, 1, 8, 2, 5, 9};

} // namespace

BmpPicture SampleCircuitPicture(int circuit, int width, int height) {
    // Sky, grass, a grey road round an oval, and the circuit's number large in the sky.
    const std::vector<uint32_t> palette = {0x000000, kLoadPictureSky, 0x288028, 0x606060, 0xF0F0F0, 0xE02020};
    const int cell = height / 10;
    const int numberX = width / 12, numberY = height / 12;
    return MakeBmpPicture(width, height, 8, palette, [&](int x, int y) {
        const int cx = (x - numberX) / cell, cy = (y - numberY) / cell;
        if (x >= numberX && y >= numberY && cx < 3 && cy < 5 && kDigits[circuit % 10][cy][cx] == '#')
            return 4u;
        if (y < height / 2) return 1u;
        const int dx = (x - width / 2) * 100 / (width / 2), dy = (y - height * 3 / 4) * 100 / (height / 5);
        const int r = dx * dx + dy * dy;
        if (r >= 6400 && r <= 10000) return (x / 8 + y / 8) % 7 == 0 ? 5u : 3u;
        return 2u;
    });
}

int WriteSampleLoadingPacks(const std::string& root) {
    struct Pack {
        const char* name;
        int cell, width, height;
    };
    // The pictures are not the screen's size: the loading screen stretches them over it.
    const Pack kPacks[] = {{"cd/DATA/LOADLOW.BFP", 8, 160, 120},
                           {"cd/DATA/LOADMED.BFP", 12, 256, 192},
                           {"cd/DATA/LOADHIGH.BFP", 16, 320, 240}};
    for (const Pack& p : kPacks) {
        std::vector<BfpItem> items;
        items.push_back({"LOADFONT", EncodeFontFile(SampleOutlinedFont(p.cell))});
        for (int item = 1; item <= 10; ++item)
            items.push_back({"CIRCUIT" + std::to_string(item),
                             EncodeBmp(SampleCircuitPicture(kPictureCircuit[item - 1], p.width, p.height))});
        if (!WriteBfpPack(root, p.name, items)) return 0;
    }
    return 1;
}
