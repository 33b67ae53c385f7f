// A static index of rectangles (usually boxes of the box table) for finding those that
// meet a rectangle or a point without looking at every one. Each rectangle lives in
// one square bin, at the level whose bins are at least as large as it, keyed by the
// bin of its lower-left corner; a query looks, at each level, at the bins its
// rectangle meets and at the one before them along each axis. Building sorts once;
// a query costs the bins it meets and the rectangles in them, each met once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orb {

struct IndexedRect {
    int32_t x1, y1, x2, y2;  // lambda, x1 <= x2, y1 <= y2
    int32_t id;              // the caller's number (a box index)
};

struct RectIndex {
    int baseShift = 0;               // level L's bins are 2^(baseShift + L) lambda wide
    std::vector<size_t> levelStart;  // [levels + 1] offsets into keys and rects
    std::vector<uint64_t> keys;      // bin (x in the high half, y in the low), sorted per level
    std::vector<IndexedRect> rects;  // in the order of keys
    int32_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // bounds of every rectangle (empty: x2 < x1)
};

// Indexes the rectangles (a copy); any earlier content is dropped.
void BuildRectIndex(RectIndex& index, const std::vector<IndexedRect>& rects);

// Calls visit(r) for every rectangle r whose closed area meets the closed rectangle
// (x1, y1)-(x2, y2), once each, in no particular order. visit returns false to stop.
template <typename Visit>
void QueryRectIndex(const RectIndex& index, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    Visit visit) {
    if (index.x2 < index.x1 || x2 < index.x1 || x1 > index.x2 || y2 < index.y1 || y1 > index.y2)
        return;
    const int64_t ox = int64_t{x1} - index.x1, oy = int64_t{y1} - index.y1;
    const int64_t ex = int64_t{x2} - index.x1, ey = int64_t{y2} - index.y1;
    for (size_t level = 0; level + 1 < index.levelStart.size(); ++level) {
        const size_t first = index.levelStart[level], last = index.levelStart[level + 1];
        if (first == last) continue;
        const int shift = index.baseShift + static_cast<int>(level);
        const int64_t size = int64_t{1} << shift;
        // A rectangle of this level reaches at most one bin beyond its corner's.
        const int64_t bx1 = std::max<int64_t>(0, ox - size) >> shift,
                      bx2 = std::max<int64_t>(0, ex) >> shift;
        const int64_t by1 = std::max<int64_t>(0, oy - size) >> shift,
                      by2 = std::max<int64_t>(0, ey) >> shift;
        auto begin = index.keys.begin() + static_cast<std::ptrdiff_t>(first);
        auto end = index.keys.begin() + static_cast<std::ptrdiff_t>(last);
        for (int64_t bx = bx1; bx <= bx2; ++bx) {
            const uint64_t low = static_cast<uint64_t>(bx) << 32 | static_cast<uint64_t>(by1);
            const uint64_t high = static_cast<uint64_t>(bx) << 32 | static_cast<uint64_t>(by2);
            auto at = std::lower_bound(begin, end, low);
            if (at == end) break;
            for (; at != end && *at <= high; ++at) {
                const IndexedRect& r = index.rects[static_cast<size_t>(at - index.keys.begin())];
                if (r.x1 <= x2 && x1 <= r.x2 && r.y1 <= y2 && y1 <= r.y2 && !visit(r)) return;
            }
            // Skip straight to the next column that holds anything.
            if (at != end && (*at >> 32) > static_cast<uint64_t>(bx) + 1)
                bx = static_cast<int64_t>(*at >> 32) - 1;
        }
    }
}

}  // namespace orb
