#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "model/layout.h"
#include "platform/platform.h"
#include "rules/grid.h"
#include "screen/screen.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        drawOnAdd = false;
        ResetGrid();
    }
    static std::vector<int32_t> Xs() {
        return std::vector<int32_t>(gridX.begin() + 1, gridX.begin() + 1 + gridXCount);
    }
    static void Clear() {
        int16_t overflow = 0;
        ClearGrid(overflow);
        ASSERT_EQ(overflow, 0);
    }
};

}  // namespace

TEST_F(GridTest, CoordinatesStaySortedWithoutRepeats) {
    int16_t overflow = 0;
    for (int16_t x : {5, 3, 5, 9}) AddGridX(x, overflow);
    EXPECT_EQ(Xs(), (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(gridXCount, 3);
    EXPECT_EQ(overflow, 0);
    ResetGrid();
    EXPECT_EQ(gridXCount, 0);
    EXPECT_EQ(gridYCount, 0);
}

TEST_F(GridTest, AddBoxToGridTakesAllFourEdges) {
    int16_t err = 0, overflow = 0;
    AddBox(-4, 2, 6, 8, kMetal, err);
    AddBoxToGrid(1, overflow);
    EXPECT_EQ(Xs(), (std::vector<int32_t>{-4, 6}));
    ASSERT_EQ(gridYCount, 2);
    EXPECT_EQ(gridY[1], 2);
    EXPECT_EQ(gridY[2], 8);
}

// The fixed grid refused its 311th x and 206th y line; the growing one takes as many
// as a full box table brings, in any order, and paints the far corner.
TEST_F(GridTest, ListsGrowFarBeyondTheOldLimits) {
    int16_t overflow = 0;
    std::vector<int32_t> xs, ys;
    for (int v = 0; v < 20004; ++v) xs.push_back(3 * v - 30000);
    for (int v = 0; v < 700; ++v) ys.push_back(-v);
    std::mt19937 random(7);
    std::shuffle(xs.begin(), xs.end(), random);
    for (int32_t x : xs) AddGridX(x, overflow);
    for (int32_t y : ys) AddGridY(y, overflow);
    AddGridX(32768, overflow);  // a margin beyond the 16-bit world is a line of its own
    ASSERT_EQ(overflow, 0);
    ASSERT_EQ(gridXCount, 20005);
    ASSERT_EQ(gridYCount, 700);
    for (int i = 2; i <= gridXCount; ++i) ASSERT_LT(gridX[i - 1], gridX[i]);
    EXPECT_EQ(gridX[1], -30000);
    EXPECT_EQ(gridX[gridXCount], 32768);
    Clear();
    PaintRect(30006, -1, 30009, 0, 5, false);  // the last box column, the top row
    EXPECT_EQ(gridCell[20003][699], 5);
    EXPECT_EQ(gridCell[20002][699], 0);
    EXPECT_EQ(gridCell[20003][698], 0);
}

TEST_F(GridTest, PaintWithAndWithoutMark) {
    int16_t overflow = 0;
    for (int16_t x : {0, 2, 6}) AddGridX(x, overflow);
    for (int16_t y : {0, 4}) AddGridY(y, overflow);
    Clear();
    PaintRect(0, 0, 6, 4, 1, false);
    EXPECT_EQ(gridCell[1][1], 1);
    EXPECT_EQ(gridCell[2][1], 1);
    PaintRect(2, 0, 6, 4, 2, true);
    EXPECT_EQ(gridCell[1][1], 1);
    EXPECT_EQ(gridCell[2][1], 3);
    PaintRect(2, 0, 6, 4, 2, true);
    EXPECT_EQ(gridCell[2][1], 3);
    PaintRect(0, 0, 6, 4, 2, false);  // without mark the value replaces
    EXPECT_EQ(gridCell[1][1], 2);
    EXPECT_EQ(gridCell[0][1], 0);
    EXPECT_EQ(gridCell[1][0], 0);
}

TEST_F(GridTest, RectangleOffTheLinesPaintsNothing) {
    int16_t overflow = 0;
    for (int16_t x : {0, 2, 6}) AddGridX(x, overflow);
    for (int16_t y : {0, 4}) AddGridY(y, overflow);
    Clear();
    PaintRect(1, 0, 6, 4, 7, false);
    PaintRect(0, 0, 6, 3, 7, false);
    PaintRect(0, 0, 5, 4, 7, false);
    EXPECT_EQ(gridCell[1][1], 0);
    EXPECT_EQ(gridCell[2][1], 0);
}

TEST_F(GridTest, ClearGridEmptiesEveryCellInUse) {
    int16_t overflow = 0;
    for (int16_t v : {0, 1, 2, 3}) {
        AddGridX(v, overflow);
        AddGridY(v, overflow);
    }
    Clear();
    PaintRect(0, 0, 3, 3, 5, false);
    Clear();
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 3; ++j) EXPECT_EQ(gridCell[i][j], 0) << i << "," << j;
}

// Lines added after the clear change the cell layout: painting must wait for the
// next clear instead of writing through the old one.
TEST_F(GridTest, PaintingBeforeTheNextClearDoesNothing) {
    int16_t overflow = 0;
    for (int16_t v : {0, 2}) {
        AddGridX(v, overflow);
        AddGridY(v, overflow);
    }
    Clear();
    for (int v = 3; v < 600; ++v) AddGridY(static_cast<int16_t>(v), overflow);
    PaintRect(0, 0, 2, 2, 1, false);
    Clear();
    EXPECT_EQ(gridCell[1][1], 0);
    PaintRect(0, 0, 2, 2, 1, false);
    EXPECT_EQ(gridCell[1][1], 1);
}

// ---- The growing grid against the fixed one it replaced ----------------------------

namespace {

// A small copy of the fixed grid as it was: 310 x 205 lines, linear sorted insert in
// which the largest value falls off a full list, linear search when painting.
struct FixedGrid {
    static constexpr int kMaxX = 310, kMaxY = 205;
    int16_t x[kMaxX + 1] = {}, y[kMaxY + 1] = {};
    int16_t nx = 0, ny = 0;
    uint8_t cell[kMaxX + 2][kMaxY + 2] = {};
    bool overflow = false;

    void Add(int16_t* lines, int16_t& count, int limit, int16_t v) {
        int i = 1;
        while (i <= count && lines[i] < v) ++i;
        if (i > count) {
            if (count >= limit)
                overflow = true;
            else
                lines[++count] = v;
            return;
        }
        if (lines[i] == v) return;
        int last = count;
        if (count < limit)
            last = ++count;
        else
            overflow = true;
        for (int p = last; p > i; --p) lines[p] = lines[p - 1];
        lines[i] = v;
    }
    static int Find(const int16_t* lines, int count, int from, int16_t v) {
        for (int i = from; i <= count; ++i)
            if (lines[i] == v) return i;
        return 0;
    }
    void AddX(int16_t v) { Add(x, nx, kMaxX, v); }
    void AddY(int16_t v) { Add(y, ny, kMaxY, v); }
    void Clear() {
        for (int i = 1; i <= nx; ++i)
            for (int j = 1; j <= ny; ++j) cell[i][j] = 0;
    }
    void Paint(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t v, bool mark) {
        int i = Find(x, nx, 1, x1), j = Find(y, ny, 1, y1);
        if (i == 0 || j == 0) return;
        int k = Find(x, nx, i, x2), l = Find(y, ny, j, y2);
        if (k == 0 || l == 0) return;
        for (int p = i; p < k; ++p)
            for (int q = j; q < l; ++q) cell[p][q] = mark ? uint8_t(cell[p][q] | v) : v;
    }
};

struct RandomBox {
    int16_t x1, y1, x2, y2;
    uint8_t value;
    bool mark;
};

// What the two callers do: margins (the checker's 1, or the fill's 10 and its line at
// 32000), every box's edges, a clear, and the boxes painted in order.
void BuildBoth(FixedGrid& fixed, const std::vector<RandomBox>& boxes, int margin, bool fill,
               int16_t& overflow) {
    int16_t x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
    for (const RandomBox& b : boxes) {
        x1 = std::min(x1, b.x1), y1 = std::min(y1, b.y1);
        x2 = std::max(x2, b.x2), y2 = std::max(y2, b.y2);
    }
    ResetGrid();
    const int16_t m[4] = {static_cast<int16_t>(x1 - margin), static_cast<int16_t>(y1 - margin),
                          static_cast<int16_t>(x2 + margin), static_cast<int16_t>(y2 + margin)};
    fixed.AddX(m[0]), fixed.AddY(m[1]), fixed.AddX(m[2]), fixed.AddY(m[3]);
    AddGridX(m[0], overflow), AddGridY(m[1], overflow);
    AddGridX(m[2], overflow), AddGridY(m[3], overflow);
    if (fill) {
        fixed.AddX(32000), fixed.AddY(32000);
        AddGridX(32000, overflow), AddGridY(32000, overflow);
    }
    for (const RandomBox& b : boxes) {
        fixed.AddX(b.x1), fixed.AddX(b.x2), fixed.AddY(b.y1), fixed.AddY(b.y2);
        AddGridX(b.x1, overflow), AddGridX(b.x2, overflow);
        AddGridY(b.y1, overflow), AddGridY(b.y2, overflow);
    }
    fixed.Clear();
    ClearGrid(overflow);
    for (const RandomBox& b : boxes) {
        fixed.Paint(b.x1, b.y1, b.x2, b.y2, b.value, b.mark);
        PaintRect(b.x1, b.y1, b.x2, b.y2, b.value, b.mark);
    }
}

// Lines and every cell a scan reads (1 .. count in both directions) agree.
bool SameAsFixed(const FixedGrid& fixed) {
    if (fixed.nx != gridXCount || fixed.ny != gridYCount) return false;
    for (int i = 1; i <= gridXCount; ++i)
        if (fixed.x[i] != gridX[i]) return false;
    for (int j = 1; j <= gridYCount; ++j)
        if (fixed.y[j] != gridY[j]) return false;
    for (int i = 1; i <= gridXCount; ++i)
        for (int j = 1; j <= gridYCount; ++j)
            if (fixed.cell[i][j] != gridCell[i][j]) return false;
    return true;
}

}  // namespace

// Random layouts of one to three layers whose coordinates fit the fixed grid give
// the same lines and the same cells, so every scan of the checker and the fill reads
// exactly what it read before. Layouts too large for the fixed grid are set aside
// (the fixed grid refused them); at least some of each kind are generated.
TEST_F(GridTest, GrowingGridMatchesTheFixedGridOnLayoutsThatFit) {
    std::mt19937 random(2024);
    int compared = 0, refused = 0;
    auto fixed = std::make_unique<FixedGrid>();
    for (int round = 0; round < 400; ++round) {
        const int count = 1 + static_cast<int>(random() % 250);
        const int span = 20 + static_cast<int>(random() % 400);
        const bool fill = round % 2 == 1;
        std::vector<RandomBox> boxes;
        for (int k = 0; k < count; ++k) {
            int16_t x = static_cast<int16_t>(random() % span - span / 2);
            int16_t y = static_cast<int16_t>(random() % span - span / 2);
            int16_t w = static_cast<int16_t>(1 + random() % 30),
                    h = static_cast<int16_t>(1 + random() % 30);
            static const uint8_t kValues[3] = {1, 2, 4};
            int layer = static_cast<int>(random() % (fill ? 3 : 2));
            boxes.push_back({x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h),
                             kValues[layer], layer > (fill ? 1 : 0)});
        }
        *fixed = FixedGrid{};
        int16_t overflow = 0;
        BuildBoth(*fixed, boxes, fill ? 10 : 1, fill, overflow);
        ASSERT_EQ(overflow, 0);
        if (fixed->overflow) {
            ++refused;
            continue;
        }
        ++compared;
        ASSERT_TRUE(SameAsFixed(*fixed)) << "round " << round;
        // The comparison can fail: one cell changed in the copy is seen.
        if (round == 1) {
            fixed->cell[1 + fixed->nx / 2][1 + fixed->ny / 2] ^= 8;
            EXPECT_FALSE(SameAsFixed(*fixed));
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(refused, 10);
}
