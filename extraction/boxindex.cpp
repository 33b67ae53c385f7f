/*
 * Files each box of an index range under the bins it covers, so that a search reads a few bins
 * instead of the whole range. The finest grid is sized from the box count and extent, coarser
 * grids are stacked on it, and each box goes into the first level where it spans few enough bins.
 * BuildBoxIndex then packs the box indices bin by bin into one array per level, which holds only
 * while the boxes keep their places.
 */
#include "extraction/boxindex.h"

#include <cmath>

namespace orb {

namespace {

// The finest level's bins per axis at most.
constexpr int kMaxBinsPerAxis = 1024;

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void SizeBinGrid(BinGrid& g, int count, int x1, int y1, int x2, int y2, int maxPerAxis) {
    const double w = x2 - x1 + 1, h = y2 - y1 + 1;
    g.nx = Clamp(static_cast<int>(std::sqrt(count * w / h)), 1, maxPerAxis);
    g.ny = Clamp(count / g.nx, 1, maxPerAxis);
    g.minX = x1;
    g.minY = y1;
    g.binW = (x2 - x1) / g.nx + 1;
    g.binH = (y2 - y1) / g.ny + 1;
    // Bin sizes were rounded up, so fewer bins may reach the far edge. For 49 boxes over 11 x 11,
    // 7 bins are wanted, each 10 / 7 + 1 = 2 wide, and 6 cover it.
    g.nx = (x2 - x1) / g.binW + 1;
    g.ny = (y2 - y1) / g.binH + 1;
}

void BinSpan(const BinGrid& g, const Box& b, int& bx1, int& by1, int& bx2, int& by2) {
    bx1 = Clamp((b.x1 - g.minX) / g.binW, 0, g.nx - 1);
    bx2 = Clamp((b.x2 - g.minX) / g.binW, 0, g.nx - 1);
    by1 = Clamp((b.y1 - g.minY) / g.binH, 0, g.ny - 1);
    by2 = Clamp((b.y2 - g.minY) / g.binH, 0, g.ny - 1);
}

void SizeBinLevels(std::vector<BinGrid>& levels, const BinGrid& finest) {
    levels.assign(1, finest);
    while (levels.back().nx > 1 || levels.back().ny > 1) {
        const BinGrid& f = levels.back();
        // A copy, because push_back may move the levels and leave f dangling.
        BinGrid g = f;
        g.binW = f.binW * kLevelFactor;
        g.binH = f.binH * kLevelFactor;
        // Rounds up so the far edge stays covered: 6 bins become 2, then 1, which ends the loop.
        g.nx = (f.nx * f.binW - 1) / g.binW + 1;
        g.ny = (f.ny * f.binH - 1) / g.binH + 1;
        levels.push_back(g);
    }
}

int LevelOf(const std::vector<BinGrid>& levels, const Box& b) {
    const int top = static_cast<int>(levels.size()) - 1;
    for (int L = 0; L < top; ++L) {
        int bx1, by1, bx2, by2;
        BinSpan(levels[L], b, bx1, by1, bx2, by2);
        // A box 17 bins long and one high fails here and takes 5 bins one level up.
        if ((bx2 - bx1 + 1) * (by2 - by1 + 1) <= kBinsPerBox) return L;
    }
    return top;
}

void BuildBoxIndex(BoxIndex& index, int first, int last) {
    index.first = first;
    index.last = last;
    index.grids.clear();
    index.levels.clear();
    index.query = 0;
    const int n = last - first + 1;
    if (n <= 0) return;
    index.stamp.assign(n, 0);
    int x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
    for (int k = first; k <= last; ++k) {
        const Box& b = *BoxTable[k];
        if (b.x1 < x1) x1 = b.x1;
        if (b.y1 < y1) y1 = b.y1;
        if (b.x2 > x2) x2 = b.x2;
        if (b.y2 > y2) y2 = b.y2;
    }
    BinGrid finest;
    SizeBinGrid(finest, n, x1, y1, x2, y2, kMaxBinsPerAxis);
    SizeBinLevels(index.grids, finest);
    index.levels.resize(index.grids.size());

    // Two passes: count per bin, then place (a counting sort by bin), each box in the
    // bins of its level.
    std::vector<uint8_t> levelOf(static_cast<size_t>(n));
    for (int k = first; k <= last; ++k) {
        const int L = LevelOf(index.grids, *BoxTable[k]);
        levelOf[k - first] = static_cast<uint8_t>(L);
        const BinGrid& g = index.grids[L];
        std::vector<int>& start = index.levels[L].binStart;
        // Levels that receive no box stay empty, and queries skip them.
        if (start.empty()) start.assign(static_cast<size_t>(g.nx) * g.ny + 1, 0);
        int bx1, by1, bx2, by2;
        BinSpan(g, *BoxTable[k], bx1, by1, bx2, by2);
        for (int by = by1; by <= by2; ++by)
            for (int bx = bx1; bx <= bx2; ++bx) ++start[by * g.nx + bx + 1];
    }
    std::vector<std::vector<int>> fill(index.levels.size());
    for (size_t L = 0; L < index.levels.size(); ++L) {
        std::vector<int>& start = index.levels[L].binStart;
        if (start.empty()) continue;
        // Counts sit one slot late, so the sums become starts: 0, 2, 0, 3 turns into 0, 2, 2, 5.
        for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        index.levels[L].items.resize(start.back());
        // Separate write cursors, since binStart must keep the starts for queries.
        fill[L].assign(start.begin(), start.end() - 1);
    }
    // Must visit the same bins as the counting pass, or items would spill into neighbouring bins.
    for (int k = first; k <= last; ++k) {
        const int L = levelOf[k - first];
        const BinGrid& g = index.grids[L];
        int bx1, by1, bx2, by2;
        BinSpan(g, *BoxTable[k], bx1, by1, bx2, by2);
        for (int by = by1; by <= by2; ++by)
            for (int bx = bx1; bx <= bx2; ++bx)
                index.levels[L].items[fill[L][by * g.nx + bx]++] = k;
    }
}

}  // namespace orb
