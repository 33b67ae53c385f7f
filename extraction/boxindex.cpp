#include "extraction/boxindex.h"

#include <cmath>

namespace orb {

namespace {

// A box spread over more bins than this is kept in the wide list instead (supply
// rails and wells), so one large box cannot blow up the index.
constexpr int kMaxBinsPerBox = 256;
constexpr int kMaxBinsPerAxis = 512;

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
    g.nx = (x2 - x1) / g.binW + 1;
    g.ny = (y2 - y1) / g.binH + 1;
}

void BinSpan(const BinGrid& g, const Box& b, int& bx1, int& by1, int& bx2, int& by2) {
    bx1 = Clamp((b.x1 - g.minX) / g.binW, 0, g.nx - 1);
    bx2 = Clamp((b.x2 - g.minX) / g.binW, 0, g.nx - 1);
    by1 = Clamp((b.y1 - g.minY) / g.binH, 0, g.ny - 1);
    by2 = Clamp((b.y2 - g.minY) / g.binH, 0, g.ny - 1);
}

void BuildBoxIndex(BoxIndex& index, int first, int last) {
    index.first = first;
    index.last = last;
    index.items.clear();
    index.wide.clear();
    index.binStart.clear();
    index.query = 0;
    int n = last - first + 1;
    if (n <= 0) {
        index.nx = index.ny = 0;
        return;
    }
    index.stamp.assign(n, 0);
    int x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
    for (int k = first; k <= last; ++k) {
        const Box& b = *BoxTable[k];
        if (b.x1 < x1) x1 = b.x1;
        if (b.y1 < y1) y1 = b.y1;
        if (b.x2 > x2) x2 = b.x2;
        if (b.y2 > y2) y2 = b.y2;
    }
    SizeBinGrid(index, n, x1, y1, x2, y2, kMaxBinsPerAxis);

    // Two passes: count per bin, then place (a counting sort by bin).
    std::vector<int>& start = index.binStart;
    start.assign(index.nx * index.ny + 1, 0);
    auto span = [&index](const Box& b, int& bx1, int& by1, int& bx2, int& by2) {
        BinSpan(index, b, bx1, by1, bx2, by2);
        return (bx2 - bx1 + 1) * (by2 - by1 + 1) <= kMaxBinsPerBox;
    };
    int bx1, by1, bx2, by2;
    for (int k = first; k <= last; ++k) {
        if (!span(*BoxTable[k], bx1, by1, bx2, by2)) continue;
        for (int by = by1; by <= by2; ++by)
            for (int bx = bx1; bx <= bx2; ++bx) ++start[by * index.nx + bx + 1];
    }
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    index.items.resize(start.back());
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int k = first; k <= last; ++k) {
        if (!span(*BoxTable[k], bx1, by1, bx2, by2)) {
            index.wide.push_back(k);
            continue;
        }
        for (int by = by1; by <= by2; ++by)
            for (int bx = bx1; bx <= bx2; ++bx) index.items[fill[by * index.nx + bx]++] = k;
    }
}

}  // namespace orb
