#include "screen/patterns.h"

namespace orb {

Pattern EmptyPattern, DiagonalPattern, PolyPattern, SolidPattern, MetalPattern, Metal2Pattern,
    CheckerPattern, ViaPattern, SparsePattern, NwellPattern, PassivPattern;

void SetPattern(Pattern& p, const uint8_t bytes[8]) {
    for (int k = 0; k < 8; ++k) p.rows[k] = bytes[k];
}

void InitPatterns() {}

void PatternFillRect(int16_t, int16_t, int16_t, int16_t, const Pattern&, int16_t) {}
void PatternFillRectRel(int16_t, int16_t, int16_t, int16_t, const Pattern&, int16_t) {}
void DrawLayerRect(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void DrawLayerRectRel(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void DrawIcon(int16_t x, int16_t y, int16_t) {
    SetOrigin(x, y);
}
void DrawIconRel(int16_t, int16_t, int16_t) {}

}  // namespace orb
