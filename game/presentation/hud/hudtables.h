// The HUD's fixed pictures and places: the source rectangles of its panels and badges in the main
// sheet, the digit glyphs, the rev-counter segments and the first player's element positions per
// layout, each per screen width class (0 for 320x240, 1 for 512x384, 2 for 640x480).
#pragma once
#include <cstdint>

#include "game/engine/display/display.h"

constexpr int32_t kHudResolutions = 3;
constexpr int32_t kHudSpriteRows = 19;
constexpr int32_t kHudBadges = 10;
constexpr int32_t kSmallGlyphs = 14;
constexpr int32_t kLargeGlyphs = 12;
constexpr int32_t kRevSegments = 12;

// Rows of HudSpriteRects past the badges.
enum HudSpriteRow : int32_t {
    HUD_ROW_TIME_PANEL = 10,
    HUD_ROW_LAP_PANEL = 11,
    HUD_ROW_LAP_PANEL_SMALL = 12,
    HUD_ROW_POSITION_PANEL = 13,
    HUD_ROW_POSITION_PANEL_SMALL = 14,
    HUD_ROW_SPEED_PANEL = 15,
    HUD_ROW_SPEED_PANEL_SMALL = 16,
    HUD_ROW_REV_GAUGE = 17,
    HUD_ROW_SPLIT_PANEL = 18,
};

// Small glyphs: 0-9, ':', '-', '+' (also 'R'), '.'.
enum SmallGlyphRow : int32_t { SMALL_ROW_NORMAL = 0, SMALL_ROW_MINUS = 1, SMALL_ROW_ALIGNED = 2 };
struct SmallDigitTable {
    int16_t anX[kSmallGlyphs];
    int16_t anWidth[kSmallGlyphs];
    int16_t anRowY[3];
    int16_t nHeight;
};

// Large glyphs: 0-9, 'R', 'N'.
struct LargeDigitTable {
    int16_t anX[kLargeGlyphs];
    int16_t anY[kLargeGlyphs];
    int16_t anWidth[kLargeGlyphs];
    int16_t nHeight;
};

struct HudPoint {
    int16_t x, y;
};
struct RevSegmentTable {
    Rect16 aSource[kRevSegments];
    HudPoint aOffset[kRevSegments]; // from the rev gauge's position
};

// Where one player's elements sit (top-left corners; lap number and position are right edges).
// Elements a layout does not have are at (0, 0) and not drawn.
struct HudLayout {
    HudPoint TimePanel, LapPanel, PositionPanel, SpeedPanel, RevGauge;
    HudPoint LapNumber, LapTotal, Position, Gear, Speed;
    HudPoint CurrentLap, BestLap, BadgePoint, SplitPanel, SplitText;
};
enum HudLayoutClass : int32_t {
    HUD_LAYOUT_ONE = 0,
    HUD_LAYOUT_SIDE_BY_SIDE = 1,
    HUD_LAYOUT_STACKED = 2,
    HUD_LAYOUT_FOUR = 3, // three or four players
};
constexpr int32_t kHudLayoutClasses = 4;

// Columns: 320x240, 512x384, 640x480.
inline constexpr Rect16 HudSpriteRects[kHudSpriteRows][kHudResolutions] = {
    {{204, 18, 11, 16}, {171, 57, 14, 20}, {213, 72, 18, 25}},   // badge 7
    {{142, 18, 17, 16}, {150, 57, 21, 21}, {187, 72, 26, 25}},   // badge 6
    {{232, 0, 18, 16}, {181, 184, 22, 18}, {225, 230, 28, 23}},  // badge 0
    {{127, 19, 15, 15}, {186, 56, 19, 19}, {232, 70, 24, 24}},   // badge 2
    {{159, 20, 17, 14}, {184, 0, 21, 16}, {229, 1, 27, 19}},     // badge 5
    {{215, 21, 21, 10}, {111, 104, 26, 11}, {190, 235, 33, 14}}, // badge 4
    {{127, 34, 25, 10}, {173, 103, 32, 12}, {216, 129, 39, 15}}, // badge 1
    {{176, 23, 28, 8}, {138, 104, 35, 9}, {172, 131, 43, 11}},   // badge 3
    {{236, 32, 15, 16}, {150, 169, 24, 19}, {187, 211, 30, 23}}, // badge 8
    {{236, 16, 15, 16}, {192, 115, 13, 33}, {239, 144, 17, 42}}, // badge 9
    {{105, 67, 40, 16}, {142, 148, 60, 20}, {178, 186, 72, 25}}, // time panel
    {{14, 90, 84, 18}, {0, 169, 149, 23}, {0, 212, 186, 28}},    // lap panel, 1-2 players
    {{35, 90, 74, 18}, {52, 169, 97, 23}, {70, 212, 116, 28}},   // lap panel, 3-4 players
    {{0, 109, 84, 9}, {0, 192, 150, 13}, {0, 241, 187, 15}},     // position panel, 1-2 players
    {{1, 109, 64, 9}, {0, 192, 108, 13}, {0, 241, 137, 15}},     // position panel, 3-4 players
    {{1, 75, 88, 14}, {12, 152, 121, 17}, {15, 190, 150, 20}},   // speed panel, 1-2 players
    {{26, 75, 65, 14}, {27, 152, 106, 17}, {35, 190, 135, 20}},  // speed panel, 3-4 players
    {{1, 49, 68, 25}, {100, 115, 91, 33}, {123, 144, 116, 41}},  // rev gauge
    {{184, 67, 44, 7}, {0, 105, 61, 9}, {1, 132, 75, 11}},       // split panel
};

// The HudSpriteRects row of badge k.
inline constexpr int8_t kHudBadgeRows[kHudBadges] = {2, 6, 3, 7, 5, 4, 1, 0, 8, 9};

inline constexpr SmallDigitTable kSmallDigits[kHudResolutions] = {
    {{167, 70, 79, 90, 101, 112, 123, 134, 145, 156, 179, 191, 200, 185},
     {11, 7, 11, 11, 11, 11, 11, 11, 11, 11, 5, 7, 7, 4},
     {58, 49, 213},
     8},
    {{0, 17, 32, 47, 63, 77, 92, 107, 123, 138, 153, 161, 175, 186},
     {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 6, 11, 8, 5},
     {84, 94, 205},
     10},
    {{0, 21, 40, 59, 78, 97, 116, 135, 154, 173, 192, 200, 219, 235},
     {19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 7, 19, 11, 7},
     {106, 118, 222},
     12},
};

inline constexpr LargeDigitTable kLargeDigits[kHudResolutions] = {
    {{30, 0, 18, 49, 81, 110, 141, 172, 201, 0, 61, 94},
     {18, 0, 0, 0, 0, 0, 0, 0, 0, 18, 18, 18},
     {31, 18, 31, 31, 29, 31, 31, 29, 31, 30, 33, 33},
     18},
    {{48, 0, 28, 79, 128, 0, 48, 97, 144, 0, 97, 149},
     {56, 0, 0, 0, 0, 28, 28, 28, 28, 56, 56, 56},
     {49, 28, 51, 49, 48, 48, 49, 47, 49, 49, 52, 51},
     28},
    {{60, 0, 36, 99, 161, 0, 61, 123, 180, 0, 122, 187},
     {70, 0, 0, 0, 0, 35, 35, 35, 35, 70, 70, 70},
     {62, 36, 63, 62, 60, 61, 61, 57, 62, 60, 65, 64},
     35},
};

inline constexpr RevSegmentTable kRevSegmentTable[kHudResolutions] = {
    {{{1, 37, 13, 6},
      {14, 37, 11, 8},
      {25, 37, 10, 10},
      {35, 37, 11, 11},
      {46, 37, 11, 11},
      {57, 37, 9, 10},
      {66, 37, 9, 11},
      {75, 37, 7, 11},
      {82, 37, 6, 10},
      {88, 37, 5, 10},
      {93, 37, 5, 10},
      {98, 37, 9, 10}},
     {{0, 19},
      {3, 14},
      {8, 11},
      {12, 8},
      {17, 5},
      {24, 4},
      {29, 2},
      {37, 1},
      {43, 1},
      {49, 0},
      {54, 0},
      {59, 0}}},
    {{{5, 143, 15, 9},
      {22, 140, 16, 12},
      {43, 138, 14, 12},
      {60, 135, 16, 14},
      {76, 131, 15, 14},
      {15, 119, 13, 13},
      {32, 117, 12, 13},
      {44, 117, 11, 14},
      {55, 116, 10, 14},
      {67, 116, 8, 13},
      {75, 116, 7, 13},
      {82, 116, 13, 13}},
     {{0, 24},
      {4, 18},
      {10, 14},
      {15, 9},
      {23, 6},
      {31, 4},
      {39, 3},
      {47, 1},
      {55, 0},
      {63, 0},
      {71, 0},
      {78, 0}}},
    {{{5, 179, 20, 11},
      {28, 175, 20, 15},
      {53, 171, 19, 18},
      {75, 169, 20, 19},
      {96, 164, 19, 17},
      {20, 150, 16, 16},
      {39, 147, 16, 16},
      {55, 147, 14, 17},
      {69, 146, 12, 17},
      {83, 145, 10, 16},
      {93, 145, 9, 16},
      {102, 145, 17, 16}},
     {{1, 30},
      {5, 22},
      {13, 16},
      {20, 11},
      {30, 8},
      {40, 6},
      {49, 4},
      {59, 2},
      {70, 1},
      {80, 0},
      {90, 0},
      {99, 0}}},
};

// Field order: time panel, lap panel, position panel, speed panel, rev gauge, lap number, lap total,
// position, gear, speed, current lap, best lap, badge point, split panel, split text.
inline constexpr HudLayout kHudLayouts[kHudLayoutClasses][kHudResolutions] = {
    {
        {{92, 6},
         {5, 4},
         {230, 4},
         {226, 224},
         {217, 213},
         {52, 7},
         {61, 14},
         {310, 2},
         {286, 211},
         {281, 229},
         {136, 5},
         {136, 14},
         {8, 226},
         {89, 34},
         {134, 34}},
        {{166, 9},
         {8, 7},
         {349, 7},
         {376, 358},
         {361, 341},
         {105, 4},
         {116, 21},
         {496, 4},
         {452, 339},
         {448, 367},
         {228, 8},
         {228, 20},
         {12, 361},
         {166, 48},
         {228, 48}},
        {{208, 12},
         {11, 9},
         {437, 9},
         {470, 448},
         {452, 427},
         {132, 5},
         {146, 27},
         {620, 5},
         {566, 424},
         {560, 459},
         {286, 11},
         {286, 26},
         {16, 452},
         {208, 60},
         {286, 60}},
    },
    {
        {{0, 0},
         {7, 4},
         {90, 4},
         {65, 224},
         {56, 213},
         {32, 8},
         {42, 15},
         {150, 2},
         {125, 210},
         {120, 229},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
        {{0, 0},
         {8, 7},
         {141, 7},
         {120, 358},
         {105, 341},
         {55, 16},
         {68, 21},
         {240, 4},
         {196, 339},
         {192, 367},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
        {{0, 0},
         {11, 9},
         {175, 9},
         {150, 448},
         {132, 427},
         {62, 15},
         {76, 27},
         {302, 5},
         {246, 422},
         {240, 459},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
    },
    {
        {{0, 0},
         {5, 4},
         {232, 4},
         {223, 104},
         {214, 93},
         {54, 2},
         {61, 14},
         {310, 2},
         {283, 90},
         {276, 109},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
        {{0, 0},
         {8, 7},
         {355, 7},
         {376, 166},
         {361, 149},
         {105, 4},
         {116, 22},
         {496, 4},
         {452, 145},
         {444, 175},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
        {{0, 0},
         {11, 9},
         {443, 9},
         {470, 208},
         {452, 187},
         {132, 5},
         {146, 28},
         {620, 5},
         {566, 182},
         {556, 219},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
    },
    {
        {{0, 0},
         {7, 4},
         {90, 4},
         {90, 104},
         {0, 0},
         {32, 8},
         {42, 15},
         {150, 2},
         {125, 90},
         {120, 109},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
        {{0, 0},
         {8, 7},
         {141, 7},
         {144, 166},
         {0, 0},
         {55, 16},
         {68, 21},
         {240, 4},
         {196, 147},
         {192, 175},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
        {{0, 0},
         {11, 9},
         {175, 9},
         {180, 208},
         {0, 0},
         {62, 15},
         {76, 27},
         {302, 5},
         {246, 182},
         {240, 219},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0}},
    },
};

// The layout class of a player count and two-player split (0 side by side).
int32_t HudLayoutClassOf(int32_t players, int32_t splitLayout);
// Rev-counter segments lit at these revolutions, 0-12.
int32_t RevSegmentsLit(int32_t rpm);
// The speed the HUD shows of a speed in whole units: kilometres as they are, miles as x 100 / 161,
// small values shown as 0.
int32_t HudSpeedShown(int32_t speed, int32_t km);
