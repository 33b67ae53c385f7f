#include "process/stretches.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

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

    // The positions: the cut's ends and the crossed boxes' edges on it.
    std::vector<int16_t> positions = {cut.start, cut.end};
    for (int i = 1; i <= boxCount; ++i) {
        if (!crossed(i)) continue;
        const Extent e = AlongCut(*BoxTable[i], cut.alongX);
        positions.push_back(std::max(e.lo, cut.start));
        positions.push_back(std::min(e.hi, cut.end));
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    cut.cutPositions.assign(positions.size() + 1, 0);
    std::copy(positions.begin(), positions.end(), cut.cutPositions.begin() + 1);
    cut.cutCount = static_cast<int32_t>(positions.size());

    // Flags last, once the positions are final: a box covers the stretches whose
    // first position lies in [its start, its end). Each box marks where its run of
    // stretches starts and ends, per layer; one sweep then fills the runs in.
    const int32_t stretches = cut.cutCount - 1;  // 1..stretches
    std::vector<int32_t> starts(static_cast<size_t>(kLayerCount + 1) * (stretches + 2), 0);
    auto at = [&](int16_t layer, int32_t j) -> int32_t& {
        return starts[static_cast<size_t>(layer) * (stretches + 2) + static_cast<size_t>(j)];
    };
    const auto first = positions.begin(), last = positions.begin() + stretches;
    for (int i = 1; i <= boxCount; ++i) {
        if (!crossed(i)) continue;
        const Box& b = *BoxTable[i];
        const Extent e = AlongCut(b, cut.alongX);
        const auto from = std::lower_bound(first, last, e.lo);
        const auto to = std::lower_bound(from, last, e.hi);
        if (from >= to) continue;
        ++at(b.layer, static_cast<int32_t>(from - first) + 1);
        --at(b.layer, static_cast<int32_t>(to - first) + 1);
    }
    cut.stretchLayers.assign(static_cast<size_t>(cut.cutCount) + 1, 0);
    for (int16_t layer = 1; layer <= kLayerCount; ++layer) {
        int32_t covering = 0;
        const uint16_t bit = static_cast<uint16_t>(1u << layer);
        for (int32_t j = 1; j <= stretches; ++j) {
            covering += at(layer, j);
            if (covering > 0) cut.stretchLayers[j] |= bit;
        }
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
