// A uniform bin index over one index range of the box table, used inside the
// extractor to find the boxes near a rectangle without testing every box of a
// layer. It only narrows the candidates: callers still apply their exact test, and
// where the order of the pairs matters they sort the candidates by index first.
// Built for a fixed geometry: boxes of the range may die but must not move.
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

struct BoxIndex : BinGrid {
    int first = 1, last = 0;      // box index range covered (empty when last < first)
    std::vector<int> binStart;    // [ny * nx + 1] offsets into binItems, row by row
    std::vector<int32_t> items;   // box indices by bin
    std::vector<int32_t> wide;    // boxes covering too many bins: always candidates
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
    auto seen = [&index](int32_t k) {
        uint32_t& s = index.stamp[k - index.first];
        if (s == index.query) return true;
        s = index.query;
        return false;
    };
    for (int32_t k : index.wide)
        if (!seen(k)) visit(k);
    int bx1 = (x1 - index.minX) / index.binW, bx2 = (x2 - index.minX) / index.binW;
    int by1 = (y1 - index.minY) / index.binH, by2 = (y2 - index.minY) / index.binH;
    if (x2 < index.minX || y2 < index.minY || bx1 >= index.nx || by1 >= index.ny) return;
    if (x1 < index.minX) bx1 = 0;
    if (y1 < index.minY) by1 = 0;
    if (bx2 >= index.nx) bx2 = index.nx - 1;
    if (by2 >= index.ny) by2 = index.ny - 1;
    for (int by = by1; by <= by2; ++by)
        for (int bx = bx1; bx <= bx2; ++bx) {
            int bin = by * index.nx + bx;
            for (int p = index.binStart[bin]; p < index.binStart[bin + 1]; ++p)
                if (!seen(index.items[p])) visit(index.items[p]);
        }
}

}  // namespace orb
