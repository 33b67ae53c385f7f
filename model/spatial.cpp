/*
 * Builds the index in three passes over the input. The first finds the overall bounds and the
 * median size, which sets the bin width of level 0; the second gives each rectangle a level and a
 * bin key; the last writes keys and rectangles out in sorted order. QueryRectIndex relies on that
 * order for its binary search within a level.
 */
#include "model/spatial.h"

#include <algorithm>
#include <numeric>

namespace orb {

void BuildRectIndex(RectIndex& index, const std::vector<IndexedRect>& rects) {
    // With no rectangles the reset bounds stay at x2 < x1, which makes a query return at once.
    index = RectIndex();
    if (rects.empty()) return;
    index.x1 = index.y1 = INT32_MAX;
    index.x2 = index.y2 = INT32_MIN;
    std::vector<int64_t> sizes;
    sizes.reserve(rects.size());
    for (const IndexedRect& r : rects) {
        index.x1 = std::min(index.x1, r.x1), index.y1 = std::min(index.y1, r.y1);
        index.x2 = std::max(index.x2, r.x2), index.y2 = std::max(index.y2, r.y2);
        sizes.push_back(std::max<int64_t>(int64_t{r.x2} - r.x1, int64_t{r.y2} - r.y1));
    }
    // The first level's bins about the size of a typical rectangle, so most of them
    // sit there and a bin holds a few.
    auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    // This reorders sizes, so its entries no longer line up with rects and the loop below works
    // each size out again.
    std::nth_element(sizes.begin(), middle, sizes.end());
    // Sizes 3, 5 and 40 have the middle value 5, so the shift becomes 3 (bins of 8); the 40 then
    // goes to level 3 (bins of 64).
    index.baseShift = 0;
    while (index.baseShift < 20 && (int64_t{1} << index.baseShift) < *middle) ++index.baseShift;
    int levels = 1;
    std::vector<uint64_t> keyOf(rects.size());
    std::vector<int> levelOf(rects.size());
    for (size_t k = 0; k < rects.size(); ++k) {
        const IndexedRect& r = rects[k];
        const int64_t size = std::max<int64_t>(int64_t{r.x2} - r.x1, int64_t{r.y2} - r.y1);
        int level = 0;
        while ((int64_t{1} << (index.baseShift + level)) < size) ++level;
        const int shift = index.baseShift + level;
        // Offsets from the lower bounds are never negative and fit in 32 bits, so y cannot spill
        // into the x half.
        keyOf[k] = static_cast<uint64_t>((int64_t{r.x1} - index.x1) >> shift) << 32 |
                   static_cast<uint64_t>((int64_t{r.y1} - index.y1) >> shift);
        levelOf[k] = level;
        levels = std::max(levels, level + 1);
    }
    std::vector<size_t> order(rects.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return levelOf[a] != levelOf[b] ? levelOf[a] < levelOf[b] : keyOf[a] < keyOf[b];
    });
    index.levelStart.assign(static_cast<size_t>(levels) + 1, 0);
    index.keys.reserve(rects.size());
    index.rects.reserve(rects.size());
    for (size_t k : order) {
        // Counts go one slot up, so the running sum below turns 0,2,0,0,1 into the offsets
        // 0,2,2,2,3; an empty level gets equal ends.
        ++index.levelStart[static_cast<size_t>(levelOf[k]) + 1];
        index.keys.push_back(keyOf[k]);
        index.rects.push_back(rects[k]);
    }
    for (size_t l = 1; l < index.levelStart.size(); ++l)
        index.levelStart[l] += index.levelStart[l - 1];
}

}  // namespace orb
