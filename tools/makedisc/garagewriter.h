// The garage packs FE\IMAGES\GAR1.BFP .. GAR4.BFP in the installation folder: 64x360 8-bit column
// pictures in scroll order. GAR1 holds the whole garage (columns 0-67, "gar_NN"), the other three
// columns 46-67 ("gart_", "garf_", "garb_"). Every column carries its number at the top; each car,
// a saloon from its side with windows, wheels and lamps, stands in its team's colour where the
// garage stops for it, its number on the doors; a locked special car is its shape hatched dark.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedisc/bfpwriter.h"

constexpr int kGarageColumnCount = 68;
constexpr int kGarageSpecialFirst = 46;
constexpr int kGarageColumnWidth = 64, kGarageColumnHeight = 360;
constexpr uint8_t kGarageWall = 4, kGarageFloor = 7, kGarageEdge = 5, kGarageNumber = 63;
constexpr uint8_t kGarageLocked = 6, kGarageHatch = 40;
constexpr uint8_t kGarageTyre = 1, kGarageGlass = 186, kGarageHub = 50, kGarageTail = 200;

// The palette index of car c's body: its team's colour, which every colour scheme shares.
uint8_t GarageCarColour(int car);
// The column where car c stands: 0, 7, 14, 20, 27, 33, 40, 46, 53, 59.
int GarageCarPosition(int car);
// Pixel (x, y) of garage column `column` with the special cars' lock states given.
uint8_t GaragePixel(int column, int x, int y, bool car8Unlocked, bool car9Unlocked);

// Pack 1-4 as its items.
std::vector<BfpItem> GaragePackItems(int pack);
int WriteGaragePacks(const std::string& root);
