// The HUD's picture sheets for the race image packs: 256 x 256 8-bit pictures with every panel, badge,
// rev segment and digit glyph painted at its rectangle so a player can read them; colour 0 is the
// transparent key. Items 0-5 are the main sheets (320, 512, 640, each KM then MILES), 6-8 the second
// sheets of 320, 512 and 640.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/makedisc/bmpwriter.h"

constexpr int kHudSheetSide = 256;

BmpPicture SampleHudSheet(int item);

// Palette colours of the sample sheets, for the tests that look for them on the screen.
constexpr uint32_t kHudTimePanelColour = 0x2050B0;
constexpr uint32_t kHudLapPanelColour = 0x208030;
constexpr uint32_t kHudPositionPanelColour = 0xB02828;
constexpr uint32_t kHudSpeedPanelKmColour = 0xC07818;
constexpr uint32_t kHudSpeedPanelMilesColour = 0x1890A0;
constexpr uint32_t kHudRevGaugeColour = 0x505058;
constexpr uint32_t kHudSplitPanelColour = 0x7030A0;
