// The diffusion fill tiles each diffusion region on a cell table of its own. Against a
// slow, obvious reference, one cell table over the whole layout scanned column by
// column as the fill worked before, random layouts of n and p diffusion, poly and
// metal must come out with the same tiles in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "extraction/extraction_fixture.h"
#include "rules/grid.h"

using namespace orb;
using orb_test::Rect;

namespace {

class FillRegionsTest : public orb_test::ExtractionFixture {};

// The greedy cover of the cells holding v on the grid as it stands.
void Cover(uint8_t v, int16_t layer, std::vector<Rect>& tiles) {
    const int lastI = gridXCount - 1, lastJ = gridYCount - 1;
    for (int i = 1; i <= lastI; ++i)
        for (int j = 1; j <= lastJ; ++j) {
            if (gridCell[i][j] != v) continue;
            int i1 = i;
            for (int k = i; k <= lastI && gridCell[k][j] == v; ++k) {
                gridCell[k][j] = 0;
                i1 = k;
            }
            int j1 = j;
            for (bool full = true; full && j1 + 1 <= lastJ;) {
                for (int k = i; k <= i1 && full; ++k) full = gridCell[k][j1 + 1] == v;
                if (full) {
                    ++j1;
                    for (int k = i; k <= i1; ++k) gridCell[k][j1] = 0;
                }
            }
            tiles.push_back({static_cast<int16_t>(gridX[i]), static_cast<int16_t>(gridY[j]),
                             static_cast<int16_t>(gridX[i1 + 1]),
                             static_cast<int16_t>(gridY[j1 + 1]), layer});
        }
}

// The tiles one grid over the whole layout gives: margins, every diffusion and poly
// box as lines, n painted 1, p 2 over it, poly marked 4; then 1, 2, 5, 6 covered.
std::vector<Rect> ReferenceTiles() {
    int16_t overflow = 0;
    ResetGrid();
    AddGridX(Clamp16(layoutBounds.x1 - 10), overflow);
    AddGridY(Clamp16(layoutBounds.y1 - 10), overflow);
    AddGridX(Clamp16(layoutBounds.x2 + 10), overflow);
    AddGridY(Clamp16(layoutBounds.y2 + 10), overflow);
    AddGridX(32000, overflow);
    AddGridY(32000, overflow);
    for (int16_t layer : {kDiffn, kDiffp, kPoly})
        for (int i = 1; i <= boxCount; ++i)
            if (BoxTable[i]->state != 0 && BoxTable[i]->layer == layer)
                AddBoxToGrid(i, overflow);
    ClearGrid(overflow);
    EXPECT_EQ(overflow, 0);
    const struct {
        int16_t layer;
        uint8_t value;
        bool mark;
    } paints[3] = {{kDiffn, 1, false}, {kDiffp, 2, false}, {kPoly, 4, true}};
    for (const auto& p : paints)
        for (int i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            if (b.state != 0 && b.layer == p.layer)
                PaintRect(b.x1, b.y1, b.x2, b.y2, p.value, p.mark);
        }
    std::vector<Rect> tiles;
    Cover(1, kDiffn, tiles);
    Cover(2, kDiffp, tiles);
    Cover(5, kGaten, tiles);
    Cover(6, kGatep, tiles);
    return tiles;
}

}  // namespace

TEST_F(FillRegionsTest, RandomLayoutsGiveTheTilesOfOneWholeGrid) {
    std::mt19937 random(2025);
    const int16_t layers[] = {kDiffn, kDiffp, kPoly, kMetal};
    size_t tilesSeen = 0, gatesSeen = 0;
    for (int round = 0; round < 600; ++round) {
        ClearLayout();
        const int count = 1 + static_cast<int>(random() % 40);
        const int span = 10 + static_cast<int>(random() % 60);
        int16_t err = 0;
        for (int k = 0; k < count; ++k) {
            const int16_t x = static_cast<int16_t>(random() % span - span / 2);
            const int16_t y = static_cast<int16_t>(random() % span - span / 2);
            const int16_t w = static_cast<int16_t>(1 + random() % 12);
            const int16_t h = static_cast<int16_t>(1 + random() % 12);
            AddBox(x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h),
                   layers[random() % 4], err);
        }
        if (round % 7 == 0) BoxTable[1]->state = 0;  // deleted boxes take no part
        ComputeLayoutBounds();
        std::vector<Rect> others;
        for (int i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            if (b.state != 0 && b.layer != kDiffn && b.layer != kDiffp)
                others.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
        }
        const std::vector<Rect> expected = ReferenceTiles();
        int16_t overflow = 0;
        FillDiffusion(overflow);
        ASSERT_EQ(overflow, 0);
        ASSERT_EQ(boxCount, static_cast<int>(others.size() + expected.size())) << round;
        std::vector<Rect> kept, added;
        for (int i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            (i <= static_cast<int>(others.size()) ? kept : added)
                .push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
        }
        std::sort(kept.begin(), kept.end());
        std::sort(others.begin(), others.end());
        ASSERT_EQ(kept, others) << round;
        ASSERT_EQ(added, expected) << round;  // the same tiles in the same order
        tilesSeen += added.size();
        for (const Rect& r : added) gatesSeen += r.layer == kGaten || r.layer == kGatep;
    }
    EXPECT_GT(tilesSeen, 3000u);
    EXPECT_GT(gatesSeen, 300u);
}
