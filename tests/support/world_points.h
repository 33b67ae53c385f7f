// Puts the cursor and the marker at world positions, as the editor's tests set up a
// tool's click without moving the pointing device.
#pragma once

#include <cstdint>

#include "model/view.h"
#include "screen/input.h"

namespace orb_test {

inline void CursorAtWorld(int16_t x, int16_t y) {
    orb::mouseX = orb::WorldToScreenX(x);
    orb::mouseY = orb::WorldToScreenY(y);
}

inline void MarkerAtWorld(int16_t x, int16_t y) {
    orb::markerX = x;
    orb::markerY = y;
}

}  // namespace orb_test
