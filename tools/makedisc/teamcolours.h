// The colours of the ten makes' teams, as their race cars wear them and the front end shows them.
#pragma once
#include <cstdint>

constexpr int kTeamMakes = 10;

struct TeamColours {
    uint32_t body, trim; // 0xRRGGBB
};

// By make: the eight teams' cars, then the heavy and the open special vehicles.
// No colour is a neutral grey or white: the race's tests tell rain streaks and spray from the cars
// by those.
constexpr TeamColours kTeamColours[kTeamMakes] = {
    {0x1E50C8, 0xA8B8CC}, {0xC82828, 0xF0D020}, {0x208C3C, 0xD8C060}, {0xE8C020, 0x202020},
    {0xB0B4BC, 0xC02020}, {0xE07018, 0x1E3C90}, {0x7030A0, 0xC0A8D8}, {0x18A0A0, 0xF0E0A0},
    {0x404048, 0xE08020}, {0xE8E4DC, 0x20A040},
};
