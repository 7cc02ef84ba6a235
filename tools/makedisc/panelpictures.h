// The control panel extension's bitmaps, our own pictures: the build compiles them into the module
// as its resources (tools/panelpictures), and tests draw them to know what a page must show. A
// later page adds its pictures to the table in panelpictures.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/makedisc/bmpwriter.h"

constexpr int kPanelLogoBitmap = 211;
constexpr uint32_t kPanelLogoKey = 0xFFFFFF; // white, around the board and inside it

struct PanelPictureRow {
    int id;
    BmpPicture (*make)();
};
// Every picture of the module, by resource id.
const std::vector<PanelPictureRow>& PanelPictures();
BmpPicture PanelPicture(int id); // empty for an id the module has no picture for
