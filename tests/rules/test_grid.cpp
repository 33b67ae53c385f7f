#include <gtest/gtest.h>

#include <vector>

#include "model/layout.h"
#include "platform/platform.h"
#include "rules/grid.h"
#include "screen/screen.h"

using namespace orb;

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitScreen();
        InitLayoutModule();
        drawOnAdd = false;
        ResetGrid();
    }
    static std::vector<int16_t> Xs() {
        return std::vector<int16_t>(gridX + 1, gridX + 1 + gridXCount);
    }
};

}  // namespace

TEST_F(GridTest, CoordinatesStaySortedWithoutRepeats) {
    int16_t overflow = 0;
    for (int16_t x : {5, 3, 5, 9}) AddGridX(x, overflow);
    EXPECT_EQ(Xs(), (std::vector<int16_t>{3, 5, 9}));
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
    EXPECT_EQ(Xs(), (std::vector<int16_t>{-4, 6}));
    ASSERT_EQ(gridYCount, 2);
    EXPECT_EQ(gridY[1], 2);
    EXPECT_EQ(gridY[2], 8);
}

TEST_F(GridTest, OverflowAtTheLimitDropsTheLargestValue) {
    struct Axis {
        void (*add)(int16_t, int16_t&);
        int limit;
        int16_t* lines;
        int16_t* count;
    };
    for (const Axis& a : {Axis{AddGridX, kGridMaxX, gridX, &gridXCount},
                          Axis{AddGridY, kGridMaxY, gridY, &gridYCount}}) {
        ResetGrid();
        int16_t overflow = 0;
        a.add(0, overflow);
        a.add(30000, overflow);  // outermost first, as every caller does
        for (int v = 1; *a.count < a.limit; ++v) a.add(static_cast<int16_t>(2 * v), overflow);
        EXPECT_EQ(overflow, 0) << a.limit;
        EXPECT_EQ(a.lines[a.limit], 30000);
        a.add(1, overflow);  // the limit+1st distinct value
        EXPECT_EQ(overflow, 1) << a.limit;
        EXPECT_EQ(*a.count, a.limit);
        EXPECT_EQ(a.lines[2], 1);
        EXPECT_LT(a.lines[a.limit], 30000);  // the largest fell off
        for (int i = 2; i <= a.limit; ++i) ASSERT_LT(a.lines[i - 1], a.lines[i]);
        a.add(30001, overflow);  // an append beyond a full list is refused, never written
        EXPECT_EQ(*a.count, a.limit);
    }
}

TEST_F(GridTest, PaintWithAndWithoutMark) {
    int16_t overflow = 0;
    for (int16_t x : {0, 2, 6}) AddGridX(x, overflow);
    for (int16_t y : {0, 4}) AddGridY(y, overflow);
    ClearGrid();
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
    ClearGrid();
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
    ClearGrid();
    PaintRect(0, 0, 3, 3, 5, false);
    ClearGrid();
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 3; ++j) EXPECT_EQ(gridCell[i][j], 0) << i << "," << j;
}
