#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "extraction/boxindex.h"
#include "model/layout.h"
#include "support/fresh_program.h"

namespace {

using namespace orb;

// Small boxes, long rails across the whole area and a few huge wells, queried with
// points, small and large rectangles: every touching box comes back exactly once,
// whatever level of the index it is filed in, and a query far off finds nothing.
TEST(BoxIndexTest, EveryTouchingBoxComesBackOnce) {
    ASSERT_TRUE(orb_test::StartFreshProgram());
    drawOnAdd = false;
    std::mt19937 rng(25);
    auto coord = [&rng](int lo, int hi) {
        return static_cast<int16_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    int16_t err = 0;
    for (int i = 0; i < 3000; ++i) {
        const int16_t x = coord(-5000, 5000), y = coord(-5000, 5000);
        AddBox(x, y, static_cast<int16_t>(x + coord(1, 20)), static_cast<int16_t>(y + coord(1, 20)),
               kMetal, err);
    }
    for (int i = 0; i < 40; ++i) {
        const int16_t y = coord(-5000, 5000);
        AddBox(-5000, y, 5020, static_cast<int16_t>(y + 4), kMetal, err);  // a rail
    }
    for (int i = 0; i < 3; ++i) {
        const int16_t x = coord(-5000, 0), y = coord(-5000, 0);
        AddBox(x, y, static_cast<int16_t>(x + 5000), static_cast<int16_t>(y + 5000), kMetal, err);
    }
    ASSERT_EQ(boxCount, 3043);
    BoxIndex index;
    BuildBoxIndex(index, 1, boxCount);
    ASSERT_GT(index.grids.size(), 2u);
    for (int q = 0; q < 400; ++q) {
        const int16_t x1 = coord(-5100, 5100), y1 = coord(-5100, 5100);
        const int16_t w = q % 4 == 0 ? 0 : coord(0, q % 4 == 3 ? 3000 : 30);
        const int16_t x2 = static_cast<int16_t>(x1 + w), y2 = static_cast<int16_t>(y1 + w / 2);
        std::multiset<int32_t> found;
        QueryBoxIndex(index, x1, y1, x2, y2, [&](int32_t k) { found.insert(k); });
        std::set<int32_t> unique(found.begin(), found.end());
        ASSERT_EQ(unique.size(), found.size()) << q;
        for (int32_t k = 1; k <= boxCount; ++k)
            if (BoxTouchesRect(k, x1, y1, x2, y2)) {
                ASSERT_TRUE(unique.count(k)) << q << " " << k;
            }
    }
    int outside = 0;
    QueryBoxIndex(index, 20000, 20000, 20010, 20010, [&](int32_t) { ++outside; });
    EXPECT_EQ(outside, 0);
}

}  // namespace
