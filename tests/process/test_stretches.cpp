// The cut through the layout: which positions along the line bound the stretches,
// which layers each stretch holds, and the cuts that give nothing to draw.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/layout.h"
#include "model/program.h"
#include "process/stretches.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

struct Rect {
    int16_t x1, y1, x2, y2, layer;
};

// The layers of a stretch as their two-letter codes, "-" when empty.
std::string Layers(const CutStretches& cut, int16_t j) {
    std::string s;
    for (int16_t layer = 1; layer <= kLayerCount; ++layer)
        if (StretchHasLayer(cut, j, layer)) s += (s.empty() ? "" : "+") + layerCode[layer];
    return s.empty() ? "-" : s;
}

class StretchesTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        drawOnAdd = false;
    }
    static void Add(std::initializer_list<Rect> rects) {
        for (const Rect& r : rects) {
            int16_t err = 0;
            AddBox(r.x1, r.y1, r.x2, r.y2, r.layer, err);
            ASSERT_EQ(err, 0);
        }
    }
    // Finds the stretches and lists them as "position layers" rows and the end.
    static std::vector<std::string> Cut(int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                        bool& found) {
        found = FindStretches(x1, y1, x2, y2, cut);
        std::vector<std::string> rows;
        for (int32_t j = 1; j < cut.cutCount; ++j)
            rows.push_back(std::to_string(cut.cutPositions[j]) + " " + Layers(cut, j));
        if (cut.cutCount > 0) rows.push_back(std::to_string(cut.cutPositions[cut.cutCount]));
        return rows;
    }
    static CutStretches cut;
};
CutStretches StretchesTest::cut;

using Rows = std::vector<std::string>;

}  // namespace

TEST_F(StretchesTest, CutsThroughSmallLayouts) {
    struct Case {
        const char* what;
        std::vector<Rect> boxes;
        Rect cut;  // x1, y1, x2, y2; layer unused
        bool alongX;
        Rows rows;
    };
    const Case cases[] = {
        {"poly crossing diffn: three stretches, the middle one with both",
         {{0, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}},
         {0, 2, 10, 2, 0},
         true,
         {"0 DN", "4 DN+PO", "6 DN", "10"}},
        {"a wider cut adds empty stretches at its ends",
         {{0, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}},
         {-3, 1, 12, 3, 0},
         true,
         {"-3 -", "0 DN", "4 DN+PO", "6 DN", "10 -", "12"}},
        {"as wide as high runs along y, on the middle column",
         {{0, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}},
         {0, -4, 10, 6, 0},
         false,
         {"-4 -", "-2 PO", "0 DN+PO", "4 PO", "6"}},
        {"a tall cut runs along y, boxes are cut off at its ends",
         {{0, 0, 8, 30, kMetal}, {-5, 10, 20, 12, kPoly}},
         {3, 5, 4, 20, 0},
         false,
         {"5 ME", "10 PO+ME", "12 ME", "20"}},
        {"a box whose top edge is the cut line counts",
         {{0, 0, 10, 5, kMetal}, {2, 5, 4, 8, kPoly}},
         {-2, 5, 12, 5, 0},
         true,
         {"-2 -", "0 ME", "2 PO+ME", "4 ME", "10 -", "12"}},
        {"a box ending on the cut's end adds no stretch",
         {{-5, 0, 0, 4, kMetal}, {2, 0, 4, 4, kPoly}},
         {0, 2, 6, 2, 0},
         true,
         {"0 -", "2 PO", "4 -", "6"}},
        {"contact stack: diffn, contact and metal",
         {{0, 0, 20, 10, kDiffn}, {8, 3, 12, 7, kCont}, {6, 1, 14, 9, kMetal}},
         {0, 5, 20, 5, 0},
         true,
         {"0 DN", "6 DN+ME", "8 DN+CO+ME", "12 DN+ME", "14 DN", "20"}},
    };
    for (const Case& c : cases) {
        orb_test::StartFreshProgram();
        drawOnAdd = false;
        for (const Rect& r : c.boxes) Add({r});
        bool found = false;
        EXPECT_EQ(Cut(c.cut.x1, c.cut.y1, c.cut.x2, c.cut.y2, found), c.rows) << c.what;
        EXPECT_TRUE(found) << c.what;
        EXPECT_EQ(cut.alongX, c.alongX) << c.what;
    }
}

TEST_F(StretchesTest, CutsWithNoEdgeInsideFindNothing) {
    Add({{0, 0, 20, 20, kMetal}, {30, 0, 40, 4, kPoly}});
    const Rect cuts[] = {
        {5, 5, 15, 5, 0},         // inside one metal box
        {5, 5, 5, 5, 0},          // zero length: the marker on the cursor
        {100, 100, 150, 120, 0},  // outside the layout
        {21, 10, 29, 10, 0},      // between the boxes
    };
    for (const Rect& r : cuts) {
        bool found = true;
        Cut(r.x1, r.y1, r.x2, r.y2, found);
        EXPECT_FALSE(found) << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
    }
}

TEST_F(StretchesTest, DeletedBoxesAndBoxesBesideTheLineAreLeftOut) {
    Add({{0, 0, 10, 10, kMetal}, {2, 0, 4, 10, kPoly}, {6, 11, 8, 20, kMetal2}});
    BoxTable[2]->state = 0;
    bool found = false;
    EXPECT_EQ(Cut(-1, 10, 11, 10, found), (Rows{"-1 -", "0 ME", "10 -", "11"}));
    EXPECT_EQ(BoxTable[1]->state, 1);  // the cut marks no box
}

TEST_F(StretchesTest, EveryEdgeOfALongCutIsKept) {
    // 200 poly strips give 400 edges, far beyond a table of 150 positions; the last
    // strips must still be in the picture.
    for (int16_t k = 0; k < 200; ++k)
        Add({{static_cast<int16_t>(3 * k), 0, static_cast<int16_t>(3 * k + 2), 4, kPoly}});
    bool found = false;
    Rows rows = Cut(-1, 2, 600, 2, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(cut.cutCount, 402);
    EXPECT_EQ(rows[rows.size() - 3], "597 PO");
    EXPECT_EQ(rows[rows.size() - 2], "599 -");
    EXPECT_EQ(StretchRunEnd(cut, 2), 3);  // a strip, then the gap after it
}

TEST_F(StretchesTest, RunsOfEqualStretchesEndWhereTheLayersChange) {
    // Two touching metal boxes give two stretches with the same layers.
    Add({{0, 0, 5, 4, kMetal}, {5, 0, 9, 4, kMetal}, {9, 0, 12, 4, kPoly}});
    bool found = false;
    EXPECT_EQ(Cut(0, 2, 12, 2, found), (Rows{"0 ME", "5 ME", "9 PO", "12"}));
    EXPECT_EQ(StretchRunEnd(cut, 1), 3);
    EXPECT_EQ(StretchRunEnd(cut, 3), 4);
}

// Random overlapping boxes of every layer crossed by random cuts: each stretch holds
// exactly the layers of the crossed boxes that cover it, as a look at every box for
// every stretch finds.
TEST_F(StretchesTest, EachStretchHoldsTheLayersOfTheBoxesCoveringIt) {
    std::mt19937 random(9);
    int layersSeen = 0;
    for (int round = 0; round < 200; ++round) {
        ClearLayout();
        int16_t err = 0;
        for (int k = 0; k < 60; ++k) {
            const int16_t x = static_cast<int16_t>(random() % 200),
                          y = static_cast<int16_t>(random() % 40);
            AddBox(x, y, static_cast<int16_t>(x + 1 + random() % (k % 6 ? 20 : 200)),
                   static_cast<int16_t>(y + 1 + random() % 20),
                   static_cast<int16_t>(1 + random() % kLayerCount), err);
        }
        const int16_t line = static_cast<int16_t>(random() % 50),
                      from = static_cast<int16_t>(random() % 100);
        if (!FindStretches(from, line, static_cast<int16_t>(from + 100 + random() % 200), line,
                           cut))
            continue;
        for (int32_t j = 1; j < cut.cutCount; ++j)
            for (int16_t layer = 1; layer <= kLayerCount; ++layer) {
                bool covered = false;
                for (int i = 1; i <= boxCount; ++i) {
                    const Box& b = *BoxTable[i];
                    covered |= b.layer == layer && b.y1 <= line && line <= b.y2 &&
                               b.x1 <= cut.cutPositions[j] && cut.cutPositions[j + 1] <= b.x2;
                }
                ASSERT_EQ(StretchHasLayer(cut, j, layer), covered) << round << " " << j;
                layersSeen += covered;
            }
    }
    EXPECT_GT(layersSeen, 1000);
}
