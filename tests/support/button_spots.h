// One point inside each of the 26 main-screen buttons, by button number (index 0
// unused), in screen pixels with y up, as event scripts and the cursor take them.
#pragma once

#include <cstdint>

namespace orb_test {

struct Spot {
    int16_t x, y;
};

inline constexpr Spot kButtonSpots[27] = {
    {0, 0},     {559, 441}, {609, 441}, {559, 396}, {609, 396}, {559, 351},  // 1-5 tools
    {609, 351}, {559, 306}, {609, 306}, {559, 261}, {609, 261},              // 6-10 tools
    {30, 468},  {100, 468}, {190, 468}, {260, 468}, {330, 468},              // 11-15 menu
    {547, 182}, {566, 182}, {585, 182}, {604, 182}, {623, 182},              // 16-20 kinds
    {200, 200}, {580, 80},                                                   // 21, 22
    {9, 19},    {9, 429},   {29, 9},    {509, 9},                            // 23-26 arrows
};

}  // namespace orb_test
