// What a box of each layer looks like on the screen and in monochrome (print)
// rendering, the 8 x 8 pattern fill that gives layers, window shadows and rule marks
// their texture, and the pictograms of the tool palette and the dialogs. A layer's
// colour is a bit plane, so overlapping layers mix through the palette: poly over
// diffusion orange, metal over diffusion bright blue, metal over poly violet.
#pragma once

#include <cstdint>

#include "screen/screen.h"

namespace orb {

extern Pattern EmptyPattern, DiagonalPattern, PolyPattern, SolidPattern, MetalPattern,
    Metal2Pattern, CheckerPattern, ViaPattern, SparsePattern, NwellPattern, PassivPattern;

// Fills the layer patterns (the three shared ones come with InitScreen).
void InitPatterns();
void SetPattern(Pattern& p, const uint8_t bytes[8]);

// Pattern fill anchored to the screen (row y mod 8, column x mod 8), with an optional
// outline; draws nothing unless both corners lie inside the clip rectangle.
void PatternFillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Pattern& pattern,
                     int16_t border);
void PatternFillRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Pattern& pattern,
                        int16_t border);

// One screen rectangle in a layer's look; mode 1 normal, 2 outline, 0 erase.
void DrawLayerRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer, int16_t mode);
void DrawLayerRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer, int16_t mode);

// Pictogram of a kind (0-2, 5-24) with its lower-left corner at (x, y); the origin
// stays there. The Rel form adds the origin and puts it back afterwards.
void DrawIcon(int16_t x, int16_t y, int16_t kind);
void DrawIconRel(int16_t x, int16_t y, int16_t kind);

}  // namespace orb
