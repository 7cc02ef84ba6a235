// The pictures on the front end's menu icons: a pictogram of 22 x 14 cells for what each icon
// chooses (a chequered flag to start a race, a cup for the championship, a cog for the options, a
// flag for each language, ...), drawn at three pixels a cell in the middle of an icon.
#pragma once

constexpr int kIconPictureColumns = 22, kIconPictureRows = 14, kIconPictureScale = 3;

// The rows of icon n's pictogram from the top, '#' ink and '+' a second ink; null for an icon
// without one.
const char* const* IconPicture(int n);
