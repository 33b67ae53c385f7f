#include "process/stretches.h"

#include <algorithm>
#include <cstdlib>

namespace orb {

namespace {

struct Extent {
    int16_t lo, hi;  // lambda along the cut
};

Extent AlongCut(const Box& b, bool alongX) {
    return alongX ? Extent{b.x1, b.x2} : Extent{b.y1, b.y2};
}

}  // namespace

bool FindStretches(int16_t x1, int16_t y1, int16_t x2, int16_t y2, CutStretches& cut) {
    const int width = x2 - x1, height = y2 - y1;
    cut.alongX = std::abs(height) < std::abs(width);
    // The middle line, rounded toward zero as the 16-bit division of the layout's
    // coordinates does.
    if (cut.alongX) {
        cut.start = x1;
        cut.end = x2;
        cut.line = static_cast<int16_t>((y1 + y2) / 2);
    } else {
        cut.start = y1;
        cut.end = y2;
        cut.line = static_cast<int16_t>((x1 + x2) / 2);
    }
    const int16_t lx1 = cut.alongX ? cut.start : cut.line, lx2 = cut.alongX ? cut.end : cut.line;
    const int16_t ly1 = cut.alongX ? cut.line : cut.start, ly2 = cut.alongX ? cut.line : cut.end;

    auto crossed = [&](int32_t i) {
        const Box& b = *BoxTable[i];
        return b.state != 0 && b.layer >= 1 && b.layer <= kLayerCount &&
               BoxTouchesRect(i, lx1, ly1, lx2, ly2);
    };

    int32_t crossing = 0;
    for (int32_t i = 1; i <= boxCount; ++i) crossing += crossed(i);
    cut.cutPositions.assign(2 * static_cast<size_t>(crossing) + 3, 0);
    int32_t count = 0;
    cut.cutPositions[++count] = cut.start;
    cut.cutPositions[++count] = cut.end;
    for (int32_t i = 1; i <= boxCount; ++i) {
        if (!crossed(i)) continue;
        const Box& b = *BoxTable[i];
        const Extent e = AlongCut(b, cut.alongX);
        cut.cutPositions[++count] = std::max(e.lo, cut.start);
        cut.cutPositions[++count] = std::min(e.hi, cut.end);
    }
    int16_t* first = cut.cutPositions.data() + 1;
    std::sort(first, first + count);
    cut.cutCount = static_cast<int32_t>(std::unique(first, first + count) - first);

    // Flags last, once the positions are final: a box covers the stretches whose
    // first position lies in [its start, its end).
    cut.stretchLayers.assign(static_cast<size_t>(cut.cutCount) + 1, 0);
    const int16_t* lastStretch = first + cut.cutCount - 1;
    const int16_t* positions = first;
    for (int32_t i = 1; i <= boxCount; ++i) {
        if (!crossed(i)) continue;
        const Box& b = *BoxTable[i];
        const Extent e = AlongCut(b, cut.alongX);
        const uint16_t bit = static_cast<uint16_t>(1u << b.layer);
        for (const int16_t* p = std::lower_bound(positions, lastStretch, e.lo);
             p < lastStretch && *p < e.hi; ++p)
            cut.stretchLayers[p - cut.cutPositions.data()] |= bit;
    }
    return cut.cutCount > 2;
}

bool StretchHasLayer(const CutStretches& cut, int32_t j, int16_t layer) {
    return (cut.stretchLayers[j] >> layer) & 1u;
}

int32_t StretchRunEnd(const CutStretches& cut, int32_t j) {
    int32_t c = j + 1;
    while (c < cut.cutCount && cut.stretchLayers[c] == cut.stretchLayers[j]) ++c;
    return c;
}

}  // namespace orb
