// The rectangle index against a scan of every rectangle: random rectangles of mixed
// sizes (points, boxes, long rails, wells) and random queries find exactly the
// rectangles whose closed area meets the query, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/spatial.h"

using namespace orb;

TEST(RectIndexTest, QueriesFindExactlyTheRectanglesAScanFinds) {
    // The fixed seed makes every run draw the same sequence, so a round and query number from a
    // failure can be reproduced.
    std::mt19937 random(99);
    for (int round = 0; round < 60; ++round) {
        std::vector<IndexedRect> rects;
        // The count may be 0, so an index without rectangles can be queried here too.
        const int count = static_cast<int>(random() % 400);
        const int span = 50 + static_cast<int>(random() % 60000);
        for (int k = 0; k < count; ++k) {
            const int32_t x = static_cast<int32_t>(random() % span) - span / 2;
            const int32_t y = static_cast<int32_t>(random() % span) - span / 2;
            // Kind 0 has no width and is a point when h is also 0; kind 9 may be as wide as the
            // span and kind 8 as tall, while other sides stay below 40.
            const int kind = static_cast<int>(random() % 10);
            const int32_t w = kind == 0   ? 0
                              : kind == 9 ? static_cast<int32_t>(random() % span)
                                          : static_cast<int32_t>(random() % 40);
            const int32_t h = kind == 8 ? static_cast<int32_t>(random() % span)
                                        : static_cast<int32_t>(random() % 40);
            rects.push_back({x, y, x + w, y + h, k});
        }
        RectIndex index;
        BuildRectIndex(index, rects);
        for (int q = 0; q < 50; ++q) {
            const int32_t x = static_cast<int32_t>(random() % (span + 200)) - span / 2 - 100;
            const int32_t y = static_cast<int32_t>(random() % (span + 200)) - span / 2 - 100;
            // Every fifth query is a single point, the others reach up to a quarter of the span
            // each way.
            const int32_t w = q % 5 == 0 ? 0 : static_cast<int32_t>(random() % (span / 4 + 1));
            const int32_t h = q % 5 == 0 ? 0 : static_cast<int32_t>(random() % (span / 4 + 1));
            std::vector<int32_t> expected, found;
            // Touching edges count: a rectangle ending at x2 = 10 meets a query starting at x =
            // 10. Ids are visited in rising order, so expected needs no sort.
            for (const IndexedRect& r : rects)
                if (r.x1 <= x + w && x <= r.x2 && r.y1 <= y + h && y <= r.y2)
                    expected.push_back(r.id);
            QueryRectIndex(index, x, y, x + w, y + h, [&](const IndexedRect& r) {
                found.push_back(r.id);
                return true;
            });
            // Visiting order is left open, but sorting keeps duplicates, so a rectangle reported
            // twice still fails the comparison.
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found, expected) << "round " << round << " query " << q;
        }
    }
}

TEST(RectIndexTest, AVisitThatAnswersFalseStopsTheQuery) {
    std::vector<IndexedRect> rects;
    for (int k = 0; k < 100; ++k) rects.push_back({k, 0, k + 1, 1, k});
    RectIndex index;
    BuildRectIndex(index, rects);
    int visits = 0;
    // All 100 unit squares meet this query; the visit answers true at 1 and 2 and false at 3,
    // which must end it there.
    QueryRectIndex(index, -10, -10, 200, 10, [&](const IndexedRect&) { return ++visits < 3; });
    EXPECT_EQ(visits, 3);
    RectIndex empty;
    BuildRectIndex(empty, {});
    // This visit would count and go on, so an unchanged 3 shows that an empty index calls it for
    // nothing.
    QueryRectIndex(empty, -10, -10, 200, 10, [&](const IndexedRect&) { return ++visits, true; });
    EXPECT_EQ(visits, 3);
}
