// The control panel extension's bitmaps, our own pictures: the build compiles them into the module
// as its resources (tools/panelpictures), and tests draw them to know what a page must show. A
// later page adds its pictures to the table in panelpictures.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/makedisc/bmpwriter.h"

constexpr int kPanelLogoBitmap = 211;
constexpr uint32_t kPanelLogoKey = 0xFFFFFF; // white, around the board and inside it
// The screen-control page's buttons, pressed and released, light grey around each face.
constexpr int kPanelUpPressed = 159, kPanelUpReleased = 161;
constexpr int kPanelDownPressed = 152, kPanelDownReleased = 154;
constexpr int kPanelResetPressed = 164, kPanelResetReleased = 166;
constexpr int kPanelRightPressed = 156, kPanelRightReleased = 158;
constexpr int kPanelLeftPressed = 151, kPanelLeftReleased = 155;
constexpr uint32_t kPanelButtonKey = 0xC0C0C0;
// The virtual desktop page: its sign keyed on light grey, the desktop picture the preview enlarges
// (drawn plainly), the monitor whose screen and surroundings are pure red (its key) and the arrow
// between them on black (its key). Colours here are 0xRRGGBB.
constexpr int kPanelDesktopSign = 107, kPanelDesktopBitmap = 199, kPanelMonitorBitmap = 201;
constexpr int kPanelArrowBitmap = 202;
constexpr int kPanelDesktopWidth = 64, kPanelDesktopHeight = 48, kPanelMonitorInset = 7;

struct PanelPictureRow {
    int id;
    BmpPicture (*make)();
};
// Every picture of the module, by resource id.
const std::vector<PanelPictureRow>& PanelPictures();
BmpPicture PanelPicture(int id); // empty for an id the module has no picture for
