// A bin index over one index range of the box table, used inside the extractor to
// find the boxes near a rectangle without testing every box of a layer. It only
// narrows the candidates: callers still apply their exact test, and where the order
// of the pairs matters they sort the candidates by index first. Built for a fixed
// geometry: boxes of the range may die but must not move.
#pragma once

#include <cstdint>
#include <vector>

#include "model/layout.h"

namespace orb {

// The bins over a rectangle of the layout: bin (bx, by) holds x in
// [minX + bx binW, minX + (bx + 1) binW), likewise y.
struct BinGrid {
    int minX = 0, minY = 0;  // lambda, lower-left corner of bin (0, 0)
    int binW = 1, binH = 1;  // lambda per bin
    int nx = 0, ny = 0;      // bins per row and per column
};

// About one bin per box for count boxes over (x1, y1)-(x2, y2), the bins shaped like
// the covered area, at most maxPerAxis bins along each axis.
void SizeBinGrid(BinGrid& grid, int count, int x1, int y1, int x2, int y2, int maxPerAxis);
// The bins a box spans, clamped to the grid.
void BinSpan(const BinGrid& grid, const Box& b, int& bx1, int& by1, int& bx2, int& by2);
// The levels of a hierarchy over the same area: levels[0] as given, each further one
// with bins kLevelFactor times as wide and as high, up to a single bin. A box is
// filed in the first level where it spans at most kBinsPerBox bins, so a long rail
// or a large well costs a few bins of a coarse level instead of a row of fine ones,
// and every query still looks at a few bins per level.
constexpr int kLevelFactor = 4;
constexpr int kBinsPerBox = 16;
void SizeBinLevels(std::vector<BinGrid>& levels, const BinGrid& finest);
// The level a box is filed in.
int LevelOf(const std::vector<BinGrid>& levels, const Box& b);

struct BoxIndex {
    int first = 1, last = 0;  // box index range covered (empty when last < first)
    struct Level {
        std::vector<int> binStart;   // [ny * nx + 1] offsets into items, row by row
        std::vector<int32_t> items;  // box indices by bin
    };
    std::vector<BinGrid> grids;   // [level]
    std::vector<Level> levels;    // [level]
    std::vector<uint32_t> stamp;  // [last - first + 1] query that last returned the box
    uint32_t query = 0;
};

// Indexes boxes first..last as they stand now (every state).
void BuildBoxIndex(BoxIndex& index, int first, int last);

// Calls visit(k) once for every box k of the range that may touch the closed
// rectangle (a superset of the touching ones).
template <typename Visit>
void QueryBoxIndex(BoxIndex& index, int x1, int y1, int x2, int y2, Visit visit) {
    if (index.last < index.first) return;
    if (++index.query == 0) {
        index.stamp.assign(index.stamp.size(), 0);
        index.query = 1;
    }
    for (size_t L = 0; L < index.grids.size(); ++L) {
        const BinGrid& g = index.grids[L];
        const BoxIndex::Level& level = index.levels[L];
        if (level.items.empty()) continue;
        int bx1 = (x1 - g.minX) / g.binW, bx2 = (x2 - g.minX) / g.binW;
        int by1 = (y1 - g.minY) / g.binH, by2 = (y2 - g.minY) / g.binH;
        if (x2 < g.minX || y2 < g.minY || bx1 >= g.nx || by1 >= g.ny) return;
        if (x1 < g.minX) bx1 = 0;
        if (y1 < g.minY) by1 = 0;
        if (bx2 >= g.nx) bx2 = g.nx - 1;
        if (by2 >= g.ny) by2 = g.ny - 1;
        for (int by = by1; by <= by2; ++by)
            for (int bx = bx1; bx <= bx2; ++bx) {
                const int bin = by * g.nx + bx;
                for (int p = level.binStart[bin]; p < level.binStart[bin + 1]; ++p) {
                    const int32_t k = level.items[p];
                    uint32_t& s = index.stamp[k - index.first];
                    if (s == index.query) continue;
                    s = index.query;
                    visit(k);
                }
            }
    }
}

}  // namespace orb
