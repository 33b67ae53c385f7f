/*
 * Checks the in-memory layout through its globals: tests append boxes, labels and nodes, then read
 * the tables, counts and error codes directly. Boxes and labels are stored from index 1, so a
 * count is also the index of the last record. The append calls report through a reference
 * argument, 0 meaning success, and a lowered tableLimits entry provokes the refusals. The layer
 * sort is checked twice: for its grouping and its layerFirst and layerLast ranges, then for its
 * exact order against a simple reference partition. The remaining tests cover clearing, bounds,
 * rectangle predicates and name lookups.
 */
#include <gtest/gtest.h>

#include <random>

#include "model/layout.h"
#include "model/messages.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

// The tables, counts, limits and currentTag are globals that the tests change, so each test begins
// with a fresh program instead of relying on the previous one to tidy up.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        drawOnAdd = false;
    }
};

}  // namespace

TEST_F(LayoutTest, StartsWithTheTwoSupplyNodes) {
    // The count is the highest index, not the number of nodes: vss sits at index 0 and vdd at
    // index 1, which gives 1.
    EXPECT_EQ(nodeCount, 1);
    EXPECT_EQ(NodeTable[0]->name, "vss");
    EXPECT_EQ(NodeTable[0]->kind, kKindVss);
    EXPECT_EQ(NodeTable[1]->name, "vdd");
    EXPECT_EQ(NodeTable[1]->kind, kKindVdd);
    EXPECT_EQ(boxCount, 0);
    EXPECT_EQ(layerCode[1], "PA");
    EXPECT_EQ(layerCode[12], "OX");
    EXPECT_EQ(undoKind, 4);
}

// The tables grow past the old fixed sizes (10 000 boxes, 128 labels, nodes up to
// 150); only memory ends them, which a lowered index limit stands for here: the
// refused append changes nothing and names the table that ran out.
TEST_F(LayoutTest, BoxTableGrowsUntilMemoryEnds) {
    // Starting from -1 shows that the call itself writes 0, even for a box it ignores.
    int16_t err = -1;
    AddBox(0, 0, 0, 5, kPoly, err);  // degenerate: ignored, no error
    EXPECT_EQ(err, 0);
    EXPECT_EQ(boxCount, 0);
    for (int i = 0; i < 10001; ++i) {
        AddBox(0, 0, 2, static_cast<int16_t>(2 + i % 100), kMetal, err);
        ASSERT_EQ(err, 0) << i;
    }
    EXPECT_EQ(boxCount, 10001);
    // Box 10001 came from i = 10000, and 10000 % 100 is 0, so its y2 is 2. The remainder keeps y2
    // between 2 and 101, well within int16_t.
    EXPECT_EQ(BoxTable[10001]->y2, 2 + 10000 % 100);
    // With the limit equal to the count, the next append would need index 10002 and is refused.
    tableLimits.boxes = boxCount;
    // Emptied first, so that the name found afterwards must come from the refused append.
    messageShortage.clear();
    AddBox(0, 0, 2, 2, kMetal, err);
    EXPECT_EQ(err, 58);
    EXPECT_EQ(messageShortage, "boxes");
    EXPECT_EQ(boxCount, 10001);
    AddBox(0, 0, 0, 0, kMetal, err);  // a degenerate box needs no room
    EXPECT_EQ(err, 0);
    tableLimits = kNoTableLimits;
    AddBox(0, 0, 2, 2, kMetal, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(boxCount, 10002);
}

TEST_F(LayoutTest, NewBoxesCarryTheCurrentTag) {
    int16_t err = 0;
    currentTag = 7;
    AddBox(1, 2, 3, 4, kDiffn, err);
    const Box& b = *BoxTable[1];
    EXPECT_EQ(b.state, 1);
    EXPECT_EQ(b.tag, 7);
    EXPECT_EQ(b.layer, kDiffn);
    EXPECT_EQ(b.x2, 3);
}

TEST_F(LayoutTest, LabelTableGrowsUntilMemoryEnds) {
    int16_t err = -1;
    AddLabel(0, 0, "", err);
    EXPECT_EQ(labelCount, 0);
    // The name is cut to its first 16 characters.
    AddLabel(0, 0, "a-name-longer-than-sixteen", err);
    EXPECT_EQ(LabelTable[1]->name, "a-name-longer-th");
    EXPECT_EQ(LabelTable[1]->kind, kKindPlain);
    EXPECT_EQ(LabelTable[1]->highLevel, 1000);
    AddLabel(0, 0, "again", err);  // a shown label already stands there
    EXPECT_EQ(labelCount, 1);
    // Label 1 already exists, so starting at 2 makes i the table index, the x position and the
    // number in the name. The distinct positions keep the duplicate rule from dropping any.
    for (int i = 2; i <= 129; ++i) {
        AddLabel(static_cast<int16_t>(i), 0, "n" + std::to_string(i), err);
        ASSERT_EQ(err, 0);
    }
    EXPECT_EQ(labelCount, 129);
    EXPECT_EQ(LabelTable[129]->name, "n129");
    tableLimits.labels = labelCount;
    // x = 500 is clear of the labels at 0 and 2 to 129, so only the limit can stop this one.
    AddLabel(500, 0, "n", err);
    EXPECT_EQ(err, 54);
    EXPECT_EQ(messageShortage, "labels");
    EXPECT_EQ(labelCount, 129);
    tableLimits = kNoTableLimits;
}

TEST_F(LayoutTest, NodeTableGrowsUntilMemoryEnds) {
    int16_t err = 0;
    AddNode("a", err);
    AddNode("b", err);
    // A "?" asks for a generated name, "$" followed by the node's own index: after vdd at 1, a at
    // 2 and b at 3, this becomes "$4".
    AddNode("?", err);
    EXPECT_EQ(NodeTable[4]->name, "$4");
    EXPECT_EQ(NodeTable[4]->highLevel, 100);
    while (nodeCount < 151) AddNode("?", err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(NodeTable[151]->name, "$151");
    tableLimits.nodes = nodeCount;
    AddNode("y", err);
    EXPECT_EQ(err, 54);
    EXPECT_EQ(messageShortage, "nodes");
    EXPECT_EQ(nodeCount, 151);
    tableLimits = kNoTableLimits;
    // Clearing does not leave the table empty: the supply nodes remain and the count returns to 1.
    ClearNodes();
    EXPECT_EQ(nodeCount, 1);
    EXPECT_EQ(NodeTable[1]->name, "vdd");
}

TEST_F(LayoutTest, ClearLayoutKeepsTheNodes) {
    int16_t err = 0;
    AddBox(0, 0, 5, 5, kPoly, err);
    AddLabel(1, 1, "in", err);
    ClearLayout();
    EXPECT_EQ(boxCount, 0);
    EXPECT_EQ(labelCount, 0);
    EXPECT_EQ(nodeCount, 1);
    // Without boxes the bounds take a default rectangle; two of its sides are checked.
    ComputeLayoutBounds();
    EXPECT_EQ(layoutBounds.x1, -15);
    EXPECT_EQ(layoutBounds.y2, 70);
}

TEST_F(LayoutTest, BoundsCoverOnlyLiveBoxes) {
    int16_t err = 0;
    AddBox(-3, 4, 10, 12, kPoly, err);
    AddBox(-100, -100, 100, 100, kMetal, err);
    // State 0 marks a box as gone while its record keeps its slot. Counting it would stretch the
    // bounds to -100..100.
    BoxTable[2]->state = 0;
    ComputeLayoutBounds();
    EXPECT_EQ(layoutBounds.x1, -3);
    EXPECT_EQ(layoutBounds.y1, 4);
    EXPECT_EQ(layoutBounds.x2, 10);
    EXPECT_EQ(layoutBounds.y2, 12);
}

TEST_F(LayoutTest, SortGroupsBoxesByLayerAndKeepsEveryBox) {
    // A fixed seed repeats the same layouts on every run, so a reported round can be reproduced.
    std::mt19937 rng(5);
    int16_t err = 0;
    for (int round = 0; round < 50; ++round) {
        ClearLayout();
        int n = 1 + static_cast<int>(rng() % 40);
        // x1 is the loop index and thus unique, so equal multisets of (layer, x1) prove that no
        // box was lost, doubled or given another layer.
        std::multiset<std::pair<int, int>> before;
        for (int i = 0; i < n; ++i) {
            int16_t layer = static_cast<int16_t>(1 + rng() % 12);
            if (layer == kPoly && round % 3 == 0) layer = kMetal;  // some layouts lack poly
            AddBox(static_cast<int16_t>(i), 0, static_cast<int16_t>(i + 1), 1, layer, err);
            before.insert({layer, i});
        }
        SortBoxesByLayer();
        std::multiset<std::pair<int, int>> after;
        for (int i = 1; i <= boxCount; ++i) after.insert({BoxTable[i]->layer, BoxTable[i]->x1});
        ASSERT_EQ(before, after);
        for (int i = 2; i <= boxCount; ++i)
            ASSERT_LE(BoxTable[i - 1]->layer, BoxTable[i]->layer) << "round " << round;
        for (int16_t L = 1; L <= kLayerCount; ++L) {
            bool any = false;
            for (int i = 1; i <= boxCount; ++i) any |= BoxTable[i]->layer == L;
            // An absent layer is recognised by a last index of -1, which also makes a loop from
            // first to last run zero times.
            if (!any) {
                ASSERT_EQ(layerLast[L], -1) << "layer " << L;
                continue;
            }
            for (int i = layerFirst[L]; i <= layerLast[L]; ++i) ASSERT_EQ(BoxTable[i]->layer, L);
            // The neighbours just outside the range must belong to other layers, so the range is
            // complete. The guards skip neighbours that would fall outside 1..boxCount.
            if (layerFirst[L] > 1) {
                ASSERT_LT(BoxTable[layerFirst[L] - 1]->layer, L);
            }
            if (layerLast[L] < boxCount) {
                ASSERT_GT(BoxTable[layerLast[L] + 1]->layer, L);
            }
        }
    }
}

TEST_F(LayoutTest, RectangleTests) {
    int16_t err = 0;
    AddBox(0, 0, 10, 10, kPoly, err);
    AddBox(10, 10, 20, 20, kPoly, err);
    EXPECT_TRUE(BoxTouchesRect(1, 10, 0, 15, 5));    // shared edge
    EXPECT_TRUE(BoxTouchesRect(1, 10, 10, 15, 15));  // shared corner
    EXPECT_FALSE(BoxTouchesRect(1, 11, 0, 15, 5));
    EXPECT_TRUE(BoxInsideRect(1, 0, 0, 10, 10));
    // The box starts at x = 0, left of the rectangle's 1. Coinciding edges, as in the check
    // before, still count as inside.
    EXPECT_FALSE(BoxInsideRect(1, 1, 0, 10, 10));
    int16_t x1, y1, x2, y2;
    EXPECT_TRUE(BoxIntersection(1, 2, x1, y1, x2, y2));  // the corner point
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(x2, 10);
    // The coordinates still meet at the corner, but a box with state 0 intersects nothing.
    BoxTable[2]->state = 0;
    EXPECT_FALSE(BoxIntersection(1, 2, x1, y1, x2, y2));
    EXPECT_TRUE(PointInRect(0, 10, 0, 0, 10, 10));
    EXPECT_FALSE(PointInRect(-1, 10, 0, 0, 10, 10));
}

TEST_F(LayoutTest, NamesAndGlyphs) {
    // The layout file's two-letter code and the long name of every layer.
    const struct {
        int16_t layer;
        const char *code, *name;
    } layers[] = {
        {kPassiv, "PA", "passiv"}, {kNwell, "CN", "nwell"}, {kDiffp, "DP", "diffp"},
        {kDiffn, "DN", "diffn"},   {kCont, "CO", "cont"},   {kPoly, "PO", "poly"},
        {kMetal, "ME", "metal"},   {kVia, "VI", "via"},     {kMetal2, "M2", "metal2"},
        {kGaten, "GN", "gaten"},   {kGatep, "GP", "gatep"}, {kUnknownLayer, "OX", "unkn"},
    };
    for (const auto& l : layers) {
        EXPECT_EQ(layerCode[l.layer], l.code) << l.layer;
        EXPECT_EQ(LayerName(l.layer), l.name) << l.layer;
    }
    // Numbers below and above the layer range fall back to the name of kUnknownLayer.
    EXPECT_EQ(LayerName(0), "unkn");
    EXPECT_EQ(LayerName(40), "unkn");
    EXPECT_EQ(LabelGlyph(kKindVdd), 12);
    EXPECT_EQ(LabelGlyph(kKindVss), 13);
    EXPECT_EQ(LabelGlyph(kKindPulse), 5);
    EXPECT_EQ(LabelGlyph(kKindClock), 7);
    EXPECT_EQ(LabelGlyph(kKindPlain), ' ');
}

namespace {

// The partition exactly as first written: the upper index starts again at the end
// of the table after every swap. Slow, obvious, and the order to match. Records are
// (layer, id) pairs at indices 1..n.
void ReferenceSort(std::vector<std::pair<int16_t, int16_t>>& r, int16_t first[13],
                   int16_t last[13]) {
    // Slot 0 is a placeholder, so it is not counted.
    int n = static_cast<int>(r.size()) - 1;
    int start = 1;
    // Each pass moves the records of layer L ahead of the higher ones. Layers 3, 1, 2 become 1, 3,
    // 2 in pass 1 and 1, 2, 3 in pass 2, giving first and last 1, 2 and 3 for the three layers.
    for (int16_t L = 1; L <= 12; ++L) {
        first[L] = static_cast<int16_t>(start);
        last[L] = -1;
        int lo = start;
        for (;;) {
            while (lo <= n && r[lo].first <= L) ++lo;
            // Only the record just before lo is examined, so last stays -1 when the layer is
            // absent.
            if (lo - 1 >= 1 && r[lo - 1].first == L) last[L] = static_cast<int16_t>(lo - 1);
            bool finished = true;
            if (lo < n) {
                int hi = n;
                while (r[hi].first > L && hi > lo) --hi;
                if (hi > lo) {
                    std::swap(r[lo], r[hi]);
                    finished = false;
                }
            }
            // For an absent layer last + 1 is 0, and the maximum leaves start where it was.
            start = std::max(start, last[L] + 1);
            if (finished) break;
        }
    }
}

}  // namespace

// Swapping does not preserve the order of boxes on one layer, so grouping alone would not reveal a
// changed algorithm. Here both sorts get the same input and must agree index by index.
TEST_F(LayoutTest, SortGivesTheOrderOfThePartitionThatRestartsAfterEverySwap) {
    std::mt19937 rng(11);
    int16_t err = 0;
    for (int round = 0; round < 300; ++round) {
        ClearLayout();
        int n = 1 + static_cast<int>(rng() % 60);
        // One dummy record at index 0 lines the reference up with BoxTable.
        std::vector<std::pair<int16_t, int16_t>> ref(1);
        for (int16_t i = 0; i < n; ++i) {
            // Layers 0 and 13 as well: they take part by their number like any other.
            int16_t layer = static_cast<int16_t>(rng() % 14);
            AddBox(i, 0, static_cast<int16_t>(i + 1), 1, layer, err);
            ref.push_back({layer, i});
        }
        int16_t first[13], last[13];
        ReferenceSort(ref, first, last);
        SortBoxesByLayer();
        for (int i = 1; i <= boxCount; ++i) {
            ASSERT_EQ(BoxTable[i]->layer, ref[i].first) << "round " << round << " index " << i;
            // x1 holds the insertion number, which tells apart boxes of the same layer.
            ASSERT_EQ(BoxTable[i]->x1, ref[i].second) << "round " << round << " index " << i;
        }
        for (int16_t L = 1; L <= 12; ++L) {
            ASSERT_EQ(layerFirst[L], first[L]) << "round " << round << " layer " << L;
            ASSERT_EQ(layerLast[L], last[L]) << "round " << round << " layer " << L;
        }
    }
}
