// The layout's live boxes as plain rectangles that compare and print, for tests of
// what a generator added.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

#include "model/layout.h"

namespace orb_test {

struct DeviceBox {
    int x1, y1, x2, y2, layer;  // lambda; layer 1..12
    bool operator<(const DeviceBox& o) const {
        return std::tie(layer, x1, y1, x2, y2) < std::tie(o.layer, o.x1, o.y1, o.x2, o.y2);
    }
    bool operator==(const DeviceBox& o) const {
        return std::tie(layer, x1, y1, x2, y2) == std::tie(o.layer, o.x1, o.y1, o.x2, o.y2);
    }
};
inline std::ostream& operator<<(std::ostream& os, const DeviceBox& r) {
    return os << "L" << r.layer << "(" << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2 << ")";
}

// The live boxes, sorted; layer 0 for all layers.
inline std::vector<DeviceBox> LiveBoxes(int16_t layer = 0) {
    std::vector<DeviceBox> out;
    for (int32_t i = 1; i <= orb::boxCount; ++i) {
        const orb::Box& b = *orb::BoxTable[i];
        if (b.state != 0 && (layer == 0 || b.layer == layer))
            out.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace orb_test
