#include "screen/patterns.h"

#include "platform/platform.h"

namespace orb {

Pattern EmptyPattern, DiagonalPattern, PolyPattern, SolidPattern, MetalPattern, Metal2Pattern,
    CheckerPattern, ViaPattern, SparsePattern, NwellPattern, PassivPattern;

namespace {

// The layer patterns set at start; byte k is the row for y mod 8 = k.
struct PatternRow {
    Pattern* pattern;
    uint8_t bytes[8];
};
const PatternRow kPatternBytes[] = {
    {&EmptyPattern, {0, 0, 0, 0, 0, 0, 0, 0}},
    {&DiagonalPattern, {128, 64, 32, 16, 8, 4, 2, 1}},
    {&PolyPattern, {204, 0, 204, 0, 204, 0, 204, 0}},
    {&SolidPattern, {255, 255, 255, 255, 255, 255, 255, 255}},
    {&MetalPattern, {17, 34, 17, 34, 17, 34, 17, 34}},
    {&Metal2Pattern, {0, 85, 0, 85, 0, 85, 0, 85}},
    {&CheckerPattern, {170, 85, 170, 85, 170, 85, 170, 85}},
    {&ViaPattern, {146, 73, 36, 36, 146, 73, 36, 36}},
    {&SparsePattern, {0, 0, 0, 1, 1, 0, 0, 0}},
    {&NwellPattern, {0, 0, 0, 68, 0, 0, 0, 0}},
    {&PassivPattern, {0, 0, 0, 1, 0, 0, 0, 1}},
};

// What the body of a layer's rectangle is in colour mode.
enum Body : uint8_t { kNoBody, kOutline, kSolid };

// How a layer looks, indexed by layer number 0..12 (0 is no layer). Colour mode: the
// body in the layer's plane, then `cutOut` erased from it (border 0), then `dots`
// painted with an outline. Monochrome mode: `mono` with its outline in plane 3, or
// the dotted outline of the well.
struct LayerLook {
    int16_t DrawState::*plane;
    Body body;
    const Pattern* cutOut;
    const Pattern* dots;
    const Pattern* mono;
    bool monoDottedOutline;
};
const LayerLook kLayerLooks[13] = {
    {&DrawState::whitePlane, kNoBody, nullptr, nullptr, nullptr, false},                   // none
    {&DrawState::whitePlane, kOutline, nullptr, &PassivPattern, &PassivPattern, false},    // passiv
    {&DrawState::greenPlane, kOutline, nullptr, &NwellPattern, nullptr, true},             // nwell
    {&DrawState::greenPlane, kSolid, &DiagonalPattern, nullptr, &DiagonalPattern, false},  // diffp
    {&DrawState::greenPlane, kSolid, nullptr, nullptr, &EmptyPattern, false},              // diffn
    {&DrawState::whitePlane, kSolid, nullptr, nullptr, &SolidPattern, false},              // cont
    {&DrawState::redPlane, kSolid, nullptr, nullptr, &PolyPattern, false},                 // poly
    {&DrawState::bluePlane, kSolid, nullptr, nullptr, &MetalPattern, false},               // metal
    {&DrawState::whitePlane, kSolid, &ViaPattern, nullptr, &ViaPattern, false},            // via
    {&DrawState::bluePlane, kSolid, &Metal2Pattern, nullptr, &Metal2Pattern, false},       // metal2
    {&DrawState::whitePlane, kNoBody, nullptr, nullptr, nullptr, false},                   // gaten
    {&DrawState::whitePlane, kNoBody, nullptr, nullptr, nullptr, false},                   // gatep
    {&DrawState::whitePlane, kNoBody, nullptr, nullptr, &CheckerPattern, false},           // OX
};

// Pattern rows straight into the selected plane, a byte at a time under edge masks.
// The caller has checked the corners against the clip; rows and columns off the
// screen are skipped so that a clip set beyond it cannot write outside the planes.
void FillPatternRows(int x1, int y1, int x2, int y2, const Pattern& pattern) {
    if (x1 < 0) x1 = 0;
    if (x2 > maxX) x2 = maxX;
    if (y1 < 0) y1 = 0;
    if (y2 > maxY) y2 = maxY;
    if (x1 > x2) return;
    uint8_t* plane = displayPlanes[drawState.selectedPlane & 3];
    const int firstByte = x1 >> 3, lastByte = x2 >> 3;
    const uint8_t leftMask = static_cast<uint8_t>(0xFF >> (x1 & 7));
    const uint8_t rightMask = static_cast<uint8_t>(0xFF << (7 - (x2 & 7)));
    for (int y = y1; y <= y2; ++y) {
        const uint8_t bits = pattern.rows[y & 7];
        if (!bits) continue;
        uint8_t* row = plane + 80 * (maxY - y);
        for (int b = firstByte; b <= lastByte; ++b) {
            uint8_t mask = bits;
            if (b == firstByte) mask &= leftMask;
            if (b == lastByte) mask &= rightMask;
            if (drawState.ink)
                row[b] |= mask;
            else
                row[b] &= static_cast<uint8_t>(~mask);
        }
    }
}

// Modes 2 (outline) and 0 (erase) look the same for every layer: a frame in ink, or
// the rectangle cleared, in the plane already selected. False for mode 1.
bool DrawOutlineOrErase(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t mode) {
    if (mode == 2) {
        DrawRect(x1, y1, x2, y2);
        return true;
    }
    if (mode == 0) {
        SetInk(0);
        FillRect(x1, y1, x2, y2);
        return true;
    }
    return false;
}

void DrawLayerRectColour(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const LayerLook& look,
                         int16_t mode) {
    SetInk(1);
    SelectPlane(drawState.*look.plane);
    if (DrawOutlineOrErase(x1, y1, x2, y2, mode)) return;
    if (look.body == kOutline) DrawRect(x1, y1, x2, y2);
    if (look.body == kSolid) FillRect(x1, y1, x2, y2);
    SetInk(0);
    if (look.cutOut) PatternFillRect(x1, y1, x2, y2, *look.cutOut, 0);
    SetInk(1);
    if (look.dots) PatternFillRect(x1, y1, x2, y2, *look.dots, 1);
}

// Everything in plane 3, black on white: SetInk(1) clears bits there.
void DrawLayerRectMonochrome(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const LayerLook& look,
                             int16_t mode) {
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    if (DrawOutlineOrErase(x1, y1, x2, y2, mode)) return;
    if (look.monoDottedOutline)
        XorDottedRect(x1, y1, x2, y2, 2);
    else if (look.mono)
        PatternFillRect(x1, y1, x2, y2, *look.mono, 1);
}

}  // namespace

void SetPattern(Pattern& p, const uint8_t bytes[8]) {
    for (int k = 0; k < 8; ++k) p.rows[k] = bytes[k];
}

void InitPatterns() {
    for (const PatternRow& r : kPatternBytes) SetPattern(*r.pattern, r.bytes);
}

void PatternFillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Pattern& pattern,
                     int16_t border) {
    if (!InClip(x1, y1) || !InClip(x2, y2)) return;
    if (border == 1) {
        HorizontalSpan(x1, x2, y1);
        if (y2 > y1) {
            HorizontalSpan(x1, x2, y2);
            VerticalSpan(x1, y1, y2);
            VerticalSpan(x2, y1, y2);
        }
    }
    // Two rows or fewer get no texture, only the border.
    if (y1 + 1 < y2) FillPatternRows(x1, y1, x2, y2, pattern);
}

void PatternFillRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Pattern& pattern,
                        int16_t border) {
    const int16_t ox = drawState.originX, oy = drawState.originY;
    PatternFillRect(static_cast<int16_t>(x1 + ox), static_cast<int16_t>(y1 + oy),
                    static_cast<int16_t>(x2 + ox), static_cast<int16_t>(y2 + oy), pattern, border);
}

void DrawLayerRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer, int16_t mode) {
    const LayerLook& look = kLayerLooks[layer >= 0 && layer <= 12 ? layer : 0];
    if (drawState.inverted == 1)
        DrawLayerRectMonochrome(x1, y1, x2, y2, look, mode);
    else
        DrawLayerRectColour(x1, y1, x2, y2, look, mode);
}

void DrawLayerRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer, int16_t mode) {
    const int16_t ox = drawState.originX, oy = drawState.originY;
    DrawLayerRect(static_cast<int16_t>(x1 + ox), static_cast<int16_t>(y1 + oy),
                  static_cast<int16_t>(x2 + ox), static_cast<int16_t>(y2 + oy), layer, mode);
}

}  // namespace orb
