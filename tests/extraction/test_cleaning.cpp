#include <initializer_list>
#include <random>
#include <set>

#include "extraction/extraction_fixture.h"
#include "files/layoutfile.h"
#include "model/compact.h"
#include "rules/grid.h"
#include "support/memory_limit.h"

using namespace orb;
using orb_test::Rect;

namespace {

class CleaningTest : public orb_test::ExtractionFixture {
protected:
    static void Clean() {
        bool aborted = true;
        CleanLayout(aborted);
        EXPECT_FALSE(aborted);
        EXPECT_TRUE(drawOnAdd);
    }
    static void Fill(int16_t expected = 0) {
        int16_t overflow = -1;
        FillDiffusion(overflow);
        EXPECT_EQ(overflow, expected);
    }
};

// The cells of one layer's union on a lambda bitmap of 0..kSpan in both axes: the
// slow, obvious reference the cleaning is compared with.
constexpr int kSpan = 40;
using Bitmap = std::vector<bool>;
Bitmap UnionOf(int16_t layer) {
    Bitmap cells(kSpan * kSpan, false);
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state == 0 || b.layer != layer) continue;
        for (int x = b.x1; x < b.x2; ++x)
            for (int y = b.y1; y < b.y2; ++y) cells[x * kSpan + y] = true;
    }
    return cells;
}

bool AnyOverlapWithinALayer() {
    for (int32_t i = 1; i <= boxCount; ++i)
        for (int32_t k = i + 1; k <= boxCount; ++k) {
            const Box &a = *BoxTable[i], &b = *BoxTable[k];
            if (a.state && b.state && a.layer == b.layer && a.x1 < b.x2 && a.y1 < b.y2 &&
                a.x2 > b.x1 && a.y2 > b.y1)
                return true;
        }
    return false;
}

}  // namespace

// ---- Compaction -------------------------------------------------------------------------

TEST_F(CleaningTest, CompactBoxesKeepsExactlyTheLiveBoxes) {
    Add({{0, 0, 1, 1, kMetal},
         {1, 0, 2, 1, kPoly},
         {2, 0, 3, 1, kCont},
         {3, 0, 4, 1, kVia},
         {4, 0, 5, 1, kMetal2}});
    BoxTable[1]->state = 0;
    BoxTable[3]->state = 0;
    BoxTable[5]->state = 0;
    BoxTable[4]->state = 3;  // highlighted counts as live
    bufferRect = {5, 5, 20, 20};
    CompactBoxes();
    EXPECT_EQ(boxCount, 2);
    EXPECT_EQ(Boxes(), (std::vector<Rect>{{1, 0, 2, 1, kPoly}, {3, 0, 4, 1, kVia}}));
    EXPECT_EQ(bufferRect.x1, 0);
    EXPECT_EQ(bufferRect.x2, 1);
    EXPECT_EQ(bufferPixelW, 1);

    for (int32_t i = 1; i <= boxCount; ++i) BoxTable[i]->state = 0;
    CompactBoxes();
    EXPECT_EQ(boxCount, 0);
    CompactBoxes();  // an empty table stays empty
    EXPECT_EQ(boxCount, 0);
    int16_t err = 0;
    AddBox(0, 0, 3, 3, kMetal, err);  // the slots are reused
    EXPECT_EQ(boxCount, 1);
}

// Index order is drawing order and the order of the layout file: the survivors
// keep theirs, so a redraw after an area erase paints overlapping layers as before.
TEST_F(CleaningTest, CompactionKeepsTheOrderOfTheSurvivors) {
    Add({{0, 0, 1, 1, kMetal},
         {1, 0, 2, 1, kPoly},
         {2, 0, 3, 1, kCont},
         {3, 0, 4, 1, kVia},
         {4, 0, 5, 1, kMetal2},
         {5, 0, 6, 1, kDiffn}});
    BoxTable[2]->state = 0;
    BoxTable[4]->state = 0;
    CompactBoxes();
    ASSERT_EQ(boxCount, 4);
    const int16_t order[4] = {kMetal, kCont, kMetal2, kDiffn};
    for (int32_t i = 1; i <= boxCount; ++i) EXPECT_EQ(BoxTable[i]->layer, order[i - 1]) << i;

    for (int16_t i = 0; i < 5; ++i) AddLabelAt(i, 0, "n" + std::to_string(i), kKindPlain);
    LabelTable[1]->state = 0;
    LabelTable[3]->state = 0;
    CompactLabels();
    ASSERT_EQ(labelCount, 3);
    EXPECT_EQ(LabelTable[1]->name, "n1");
    EXPECT_EQ(LabelTable[2]->name, "n3");
    EXPECT_EQ(LabelTable[3]->name, "n4");
}

TEST_F(CleaningTest, CompactLabelsDropsDeletedLabels) {
    for (int16_t i = 0; i < 4; ++i) AddLabelAt(i, 0, "n" + std::to_string(i), kKindPlain);
    LabelTable[1]->state = 0;
    LabelTable[4]->state = 0;
    LabelTable[2]->state = 2;
    CompactLabels();
    ASSERT_EQ(labelCount, 2);
    std::set<std::string> names = {LabelTable[1]->name, LabelTable[2]->name};
    EXPECT_EQ(names, (std::set<std::string>{"n1", "n2"}));
}

// ---- Merge and purge ----------------------------------------------------------------------

TEST_F(CleaningTest, CleaningCases) {
    struct Case {
        const char* what;
        std::vector<Rect> in, out;
    };
    const Case cases[] = {
        {"stacked boxes of one width merge",
         {{0, 0, 4, 2, kMetal}, {0, 2, 4, 6, kMetal}},
         {{0, 0, 4, 6, kMetal}}},
        {"touching but misaligned boxes stay",
         {{0, 0, 4, 2, kMetal}, {1, 2, 4, 6, kMetal}},
         {{0, 0, 4, 2, kMetal}, {1, 2, 4, 6, kMetal}}},
        {"a row merges over several passes",
         {{0, 0, 2, 2, kPoly}, {4, 0, 6, 2, kPoly}, {2, 0, 4, 2, kPoly}},
         {{0, 0, 6, 2, kPoly}}},
        {"other layers never merge",
         {{0, 0, 4, 2, kMetal}, {0, 2, 4, 6, kPoly}},
         {{0, 2, 4, 6, kPoly}, {0, 0, 4, 2, kMetal}}},
        {"case 5 cuts the first box around the overlap",
         {{0, 0, 10, 10, kMetal}, {5, 5, 15, 15, kMetal}},
         {{0, 0, 5, 10, kMetal}, {5, 0, 10, 5, kMetal}, {5, 5, 15, 15, kMetal}}},
        {"a box inside another goes",
         {{2, 2, 4, 4, kMetal2}, {0, 0, 10, 10, kMetal2}},
         {{0, 0, 10, 10, kMetal2}}},
        {"a crossing bar is cut out of the narrower box",
         {{4, 0, 6, 10, kPoly}, {0, 4, 10, 6, kPoly}},
         {{0, 4, 10, 6, kPoly}, {4, 0, 6, 4, kPoly}, {4, 6, 6, 10, kPoly}}},
        {"identical boxes become one",
         {{1, 1, 3, 3, kCont}, {1, 1, 3, 3, kCont}},
         {{1, 1, 3, 3, kCont}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const Rect& r : c.in) Add({r});
        Clean();
        std::vector<Rect> want = c.out;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Boxes(), want);
    }
}

// The status texts count the passes: one text per pass, the dots going round 1, 2,
// 3, and the purge's count going on from the merge's.
namespace {
std::vector<std::string> cleaningStatus;
}  // namespace

TEST_F(CleaningTest, EachPassShowsItsOwnStatusText) {
    // A row that merges over several passes, then two overlapping boxes whose cut
    // pieces merge again.
    for (const Rect& r : std::vector<Rect>{{0, 0, 2, 2, kPoly},
                                           {6, 0, 8, 2, kPoly},
                                           {4, 0, 6, 2, kPoly},
                                           {2, 0, 4, 2, kPoly},
                                           {20, 0, 30, 10, kMetal},
                                           {25, 5, 35, 15, kMetal}})
        Add({r});
    cleaningStatus.clear();
    extractionHooks.status = [](const std::string& text) { cleaningStatus.push_back(text); };
    Clean();
    EXPECT_EQ(cleaningStatus, (std::vector<std::string>{"Cleaning.", "Cleaning..", "Cleaning...",
                                                        "Purge.", "Purge.."}));
}

TEST_F(CleaningTest, CuttingSetsDesignModifiedMergingAloneDoesNot) {
    Add({{0, 0, 4, 2, kMetal}, {0, 2, 4, 6, kMetal}});
    designModified = false;
    Clean();
    EXPECT_FALSE(designModified);
    Add({{2, 2, 8, 8, kMetal}});
    Clean();
    EXPECT_TRUE(designModified);
}

// Random layouts on three layers: every layer's union is the same cell for cell
// before and after, and no two boxes of a layer overlap any more.
TEST_F(CleaningTest, RandomLayoutsKeepEveryLayersUnion) {
    std::mt19937 rng(12345);
    const int16_t layers[3] = {kMetal, kPoly, kDiffn};
    for (int round = 0; round < 60; ++round) {
        SetUp();
        std::uniform_int_distribution<int> pos(0, kSpan - 2), size(1, 14), pick(0, 2);
        int n = 5 + round % 25;
        for (int b = 0; b < n; ++b) {
            int x = pos(rng), y = pos(rng);
            int16_t x2 = static_cast<int16_t>(std::min(kSpan, x + size(rng)));
            int16_t y2 = static_cast<int16_t>(std::min(kSpan, y + size(rng)));
            Add({{static_cast<int16_t>(x), static_cast<int16_t>(y), x2, y2, layers[pick(rng)]}});
        }
        Bitmap before[3];
        for (int l = 0; l < 3; ++l) before[l] = UnionOf(layers[l]);
        Clean();
        for (int l = 0; l < 3; ++l) ASSERT_EQ(UnionOf(layers[l]), before[l]) << "round " << round;
        ASSERT_FALSE(AnyOverlapWithinALayer()) << "round " << round;
    }
    // The oracle notices a lost cell.
    SetUp();
    Add({{0, 0, 4, 4, kMetal}, {4, 0, 5, 4, kMetal}});
    Bitmap whole = UnionOf(kMetal);
    BoxTable[2]->state = 0;
    EXPECT_NE(UnionOf(kMetal), whole);
}

// The cleaning as a plain scan of every pair of a layer in index order, the slow
// form the bin index and the merge keys must reproduce box for box.
void ReferenceClean() {
    auto live = [](int i) { return BoxTable[i]->state >= 1; };
    bool changed = true;
    while (changed) {
        SortBoxesByLayer();
        changed = false;
        for (int16_t L = 1; L <= kLayerCount; ++L)
            for (int j = layerFirst[L]; j <= layerLast[L]; ++j)
                for (int k = j + 1; k <= layerLast[L] && live(j); ++k) {
                    Box &a = *BoxTable[j], &b = *BoxTable[k];
                    if (!live(k)) continue;
                    if (a.x1 == b.x1 && a.x2 == b.x2 && b.y2 >= a.y1 && a.y2 >= b.y1) {
                        a.y1 = std::min(a.y1, b.y1);
                        a.y2 = std::max(a.y2, b.y2);
                    } else if (a.y1 == b.y1 && a.y2 == b.y2 && b.x2 >= a.x1 && a.x2 >= b.x1) {
                        a.x1 = std::min(a.x1, b.x1);
                        a.x2 = std::max(a.x2, b.x2);
                    } else {
                        continue;
                    }
                    b.state = 0;
                    changed = true;
                }
        CompactBoxes();
    }
    changed = true;
    while (changed) {
        SortBoxesByLayer();
        changed = false;
        for (int16_t L = 1; L <= kLayerCount; ++L) {
            const int last = layerLast[L];
            for (int j = layerFirst[L]; j <= last; ++j)
                for (int k = j + 1; k <= last && live(j); ++k) {
                    if (!live(k)) continue;
                    const Box a = *BoxTable[j], b = *BoxTable[k];
                    if (!(a.x1 < b.x2 && a.y1 < b.y2 && a.x2 > b.x1 && a.y2 > b.y1)) continue;
                    int16_t ix1 = std::max(a.x1, b.x1), iy1 = std::max(a.y1, b.y1);
                    int16_t ix2 = std::min(a.x2, b.x2), iy2 = std::min(a.y2, b.y2);
                    // Filled one by one: assigning a braced list here trips a false
                    // null-pointer warning of the optimiser in Release builds.
                    std::vector<Rect> pieces;
                    auto cut = [&pieces](std::initializer_list<Rect> list) {
                        for (const Rect& r : list) pieces.push_back(r);
                    };
                    int gone = j;
                    if (b.x1 <= a.x1 && a.x2 <= b.x2) {
                        cut({{a.x1, b.y2, a.x2, a.y2, L}, {a.x1, a.y1, a.x2, b.y1, L}});
                    } else if (a.x1 <= b.x1 && b.x2 <= a.x2) {
                        cut({{b.x1, a.y2, b.x2, b.y2, L}, {b.x1, b.y1, b.x2, a.y1, L}});
                        gone = k;
                    } else if (b.y1 <= a.y1 && a.y2 <= b.y2) {
                        cut({{b.x2, a.y1, a.x2, a.y2, L}, {a.x1, a.y1, b.x1, a.y2, L}});
                    } else if (a.y1 <= b.y1 && b.y2 <= a.y2) {
                        cut({{a.x2, b.y1, b.x2, b.y2, L}, {b.x1, b.y1, a.x1, b.y2, L}});
                        gone = k;
                    } else {
                        cut({{a.x1, a.y1, ix1, a.y2, L},
                             {ix1, a.y1, ix2, iy1, L},
                             {ix1, iy2, ix2, a.y2, L},
                             {ix2, a.y1, a.x2, a.y2, L}});
                    }
                    BoxTable[gone]->state = 0;
                    int16_t err = 0;
                    for (const Rect& p : pieces) AddBox(p.x1, p.y1, p.x2, p.y2, L, err);
                    changed = true;
                }
        }
        CompactBoxes();
    }
    SortBoxesByLayer();
}

// The table in index order.
std::vector<Rect> TableOrder() {
    std::vector<Rect> out;
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        out.push_back({b.x1, b.y1, b.x2, b.y2, static_cast<int16_t>(b.state ? b.layer : -1)});
    }
    return out;
}

TEST_F(CleaningTest, MatchesThePlainPairwiseScanBoxForBox) {
    std::mt19937 rng(777);
    const int16_t layers[2] = {kMetal, kPoly};
    for (int round = 0; round < 160; ++round) {
        std::uniform_int_distribution<int> pos(0, 30), size(1, 12), pick(0, 1), align(0, 3);
        std::vector<Rect> drawn;
        for (int b = 0; b < 4 + round % 60; ++b) {
            int16_t x = static_cast<int16_t>(pos(rng)), y = static_cast<int16_t>(pos(rng));
            int16_t w = static_cast<int16_t>(size(rng)), h = static_cast<int16_t>(size(rng));
            // Often reuse an earlier box's x or y range, so merges happen.
            if (!drawn.empty() && align(rng) == 0) {
                const Rect& o = drawn[rng() % drawn.size()];
                x = o.x1;
                w = static_cast<int16_t>(o.x2 - o.x1);
            } else if (!drawn.empty() && align(rng) == 1) {
                const Rect& o = drawn[rng() % drawn.size()];
                y = o.y1;
                h = static_cast<int16_t>(o.y2 - o.y1);
            }
            drawn.push_back({x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h),
                             layers[pick(rng)]});
        }
        SetUp();
        for (const Rect& r : drawn) Add({r});
        ReferenceClean();
        std::vector<Rect> want = TableOrder();
        SetUp();
        for (const Rect& r : drawn) Add({r});
        Clean();
        ASSERT_EQ(TableOrder(), want) << "round " << round;
    }
}

// n metal boxes 10 x 10 at (2i, i mod 7) overlap their neighbours. 4 000 of them cut
// apart into about 9 700 boxes; with memory for 10 000 boxes only, 5 000 would need
// more, so the purge is not made at all: message 8 once, and the layout stays box for
// box as drawn. With the memory there, 6 000 cut apart as 4 000 do.
TEST_F(CleaningTest, OverlapsBeyondTheTableAreRefusedWhole) {
    struct Case {
        int n;
        bool fits;
    };
    for (const Case& c : {Case{4000, true}, Case{5000, false}, Case{6000, true}}) {
        SCOPED_TRACE(c.n);
        SetUp();
        // Memory for 10 000 boxes, as the old table held, in the first two cases; the
        // last has all the memory it needs.
        if (c.n < 6000) tableLimits.boxes = 10000;
        int16_t err = 0;
        for (int i = 0; i < c.n; ++i)
            AddBox(static_cast<int16_t>(2 * i), static_cast<int16_t>(i % 7),
                   static_cast<int16_t>(2 * i + 10), static_cast<int16_t>(i % 7 + 10), kMetal, err);
        const std::vector<Rect> drawn = Boxes();
        // The union on a lambda bitmap, 2 n + 10 wide and 17 high.
        const int width = 2 * c.n + 10;
        auto unionOf = [width] {
            std::vector<int> cover(static_cast<size_t>(width) * 17, 0);
            for (int32_t i = 1; i <= boxCount; ++i) {
                const Box& b = *BoxTable[i];
                if (b.state == 0) continue;
                for (int x = b.x1; x < b.x2; ++x)
                    for (int y = b.y1; y < b.y2; ++y) ++cover[static_cast<size_t>(x) * 17 + y];
            }
            return cover;
        };
        std::vector<int> before = unionOf();
        for (int& v : before) v = v > 0;
        ExpectMessages(c.fits ? 0 : 1);
        bool aborted = true;
        CleanLayout(aborted);
        EXPECT_FALSE(aborted);
        if (c.fits) {
            EXPECT_EQ(Messages(), std::vector<int>{});
            EXPECT_EQ(errorCode, 0);
            EXPECT_GT(boxCount, 9000);
            EXPECT_EQ(unionOf(), before);  // covered exactly once where it was covered
        } else {
            EXPECT_EQ(Messages(), (std::vector<int>{8}));
            EXPECT_EQ(errorCode, 58);
            EXPECT_EQ(Boxes(), drawn);
        }
    }
}

// Memory used up (a lowered index limit stands for it): the cut needs room for its
// pieces, so it is refused with message 8 and the overlapping pair stays as drawn;
// nothing is lost.
TEST_F(CleaningTest, NoMemoryRefusesACutAndKeepsTheLayoutWhole) {
    Add({{0, 0, 10, 10, kMetal}, {5, 5, 15, 15, kMetal}});
    int16_t err = 0;
    // Separate single-lambda contacts on a diagonal: nothing merges or overlaps.
    for (int16_t i = 0; boxCount < 10001; ++i) {
        int16_t x = static_cast<int16_t>(20 + 2 * (i % 100)),
                y = static_cast<int16_t>(20 + 2 * (i / 100));
        AddBox(x, y, x + 1, y + 1, kCont, err);
    }
    tableLimits.boxes = boxCount;
    ExpectMessages(1);
    bool aborted = true;
    CleanLayout(aborted);
    EXPECT_EQ(Messages(), (std::vector<int>{8}));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(errorCode, 58);
    EXPECT_EQ(boxCount, 10001);
    EXPECT_EQ(Boxes(kMetal), (std::vector<Rect>{{0, 0, 10, 10, kMetal}, {5, 5, 15, 15, kMetal}}));

    // Memory for one box more, with a merge that frees a slot: the cut (one box out,
    // two pieces in) fits once the merge phase has compacted the table.
    SetUp();
    Add({{0, 0, 10, 10, kMetal},
         {5, 5, 15, 15, kMetal},
         {40, 0, 42, 2, kPoly},
         {42, 0, 44, 2, kPoly}});
    for (int16_t i = 0; boxCount < 10001; ++i) {
        int16_t x = static_cast<int16_t>(20 + 2 * (i % 100)),
                y = static_cast<int16_t>(20 + 2 * (i / 100));
        AddBox(x, y, x + 1, y + 1, kCont, err);
    }
    tableLimits.boxes = boxCount + 1;
    const Bitmap before = UnionOf(kMetal);
    Clean();
    EXPECT_EQ(errorCode, 0);
    // Which of the two boxes is cut depends on their order after sorting; either way
    // case 5 leaves three metal boxes with the same union and no overlap.
    EXPECT_EQ(Boxes(kMetal).size(), 3u);
    EXPECT_EQ(UnionOf(kMetal), before);
    EXPECT_FALSE(AnyOverlapWithinALayer());
}

// ---- Diffusion fill -------------------------------------------------------------------------

TEST_F(CleaningTest, FillCases) {
    struct Case {
        const char* what;
        std::vector<Rect> in, out;
    };
    const Case cases[] = {
        {"poly crossing diffn cuts it into source, gate and drain",
         {{0, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}},
         {{0, 0, 4, 4, kDiffn}, {6, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}, {4, 0, 6, 4, kGaten}}},
        {"p wins where n and p overlap",
         {{0, 0, 10, 4, kDiffn}, {6, 0, 12, 4, kDiffp}},
         {{6, 0, 12, 4, kDiffp}, {0, 0, 6, 4, kDiffn}}},
        {"overlapping poly gives one gate region",
         {{0, 0, 10, 4, kDiffp}, {4, -2, 6, 6, kPoly}, {4, -1, 6, 5, kPoly}},
         {{0, 0, 4, 4, kDiffp},
          {6, 0, 10, 4, kDiffp},
          {4, -2, 6, 6, kPoly},
          {4, -1, 6, 5, kPoly},
          {4, 0, 6, 4, kGatep}}},
        {"an L of diffusion comes out as wide strips",
         {{0, 0, 10, 2, kDiffn}, {0, 2, 2, 6, kDiffn}},
         {{0, 0, 10, 2, kDiffn}, {0, 2, 2, 6, kDiffn}}},
        {"other layers are left alone",
         {{0, 0, 10, 10, kMetal}, {2, 2, 4, 4, kCont}},
         {{2, 2, 4, 4, kCont}, {0, 0, 10, 10, kMetal}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const Rect& r : c.in) Add({r});
        designModified = false;
        Fill();
        std::vector<Rect> want = c.out;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Boxes(), want);
        EXPECT_TRUE(designModified);
    }
}

// 160 diffn boxes with separate x edges (320 distinct x coordinates, more than the
// fixed grid's 310) crossed by one poly strip: every box is re-tiled, and the one
// under the poly gives its gate.
TEST_F(CleaningTest, FillBeyondTheOldGridTilesEveryBox) {
    std::vector<Rect> want;
    for (int16_t i = 0; i < 160; ++i) {
        const int16_t x = static_cast<int16_t>(4 * i);
        Add({{x, 0, static_cast<int16_t>(x + 2), 4, kDiffn}});
        if (i != 100) want.push_back({x, 0, static_cast<int16_t>(x + 2), 4, kDiffn});
    }
    Add({{400, -2, 402, 6, kPoly}});
    want.push_back({400, -2, 402, 6, kPoly});
    want.push_back({400, 0, 402, 4, kGaten});
    Fill();
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Boxes(), want);
}

// A column of 21 example inverters brings more distinct y coordinates than the fixed
// grid held (the fill used to end with message 14): now every inverter is extracted.
TEST_F(CleaningTest, AColumnOfTwentyOneInvertersIsExtracted) {
    ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB", false);
    ASSERT_EQ(boxCount, 20);
    std::vector<Rect> cell;
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        cell.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
    }
    ClearLayout();
    for (int16_t row = 0; row < 21; ++row)
        for (const Rect& r : cell)
            Add({{r.x1, static_cast<int16_t>(r.y1 + 64 * row), r.x2,
                  static_cast<int16_t>(r.y2 + 64 * row), r.layer}});
    extractionValid = false;
    ExtractCircuit();
    EXPECT_TRUE(extractionValid);
    EXPECT_EQ(nmosCount, 21);
    EXPECT_EQ(pmosCount, 21);
}

// A table of every cell of one grid for a diagonal of 9 000 diffn boxes would need
// about 325 MB; the fill tiles each region on its own small table, so within 64 MB
// every box comes back as its own tile. Where even that memory cannot be had the fill
// shows message 14 and leaves the diffusion as drawn.
TEST_F(CleaningTest, FillOfADiagonalNeedsLittleMemoryAndWithoutAnyLeavesTheDiffusion) {
    if (!orb_test::kMemoryLimitWorks) GTEST_SKIP() << "address-space limits do not work here";
    int16_t err = 0;
    for (int k = 0; k < 9000; ++k) {
        const int16_t v = static_cast<int16_t>(3 * k - 30000);
        AddBox(v, v, static_cast<int16_t>(v + 2), static_cast<int16_t>(v + 2), kDiffn, err);
    }
    ComputeLayoutBounds();
    const std::vector<Rect> before = Boxes();
    for (size_t extra : {size_t{64} << 20, size_t{0}}) {
        // Nothing in the child allocates but the fill and the message.
        int status = orb_test::RunWithMemoryLimit(extra, [extra, &before] {
            TypeAheadKey(13, 0);
            testing::internal::CaptureStderr();
            int16_t overflow = 0;
            FillDiffusion(overflow);
            std::string shown = testing::internal::GetCapturedStderr();
            if (overflow != (extra ? 0 : 1)) return 1;
            if (shown !=
                (extra ? "" : "Error 14: Memory overflow | no memory for the coordinate grid.\n"))
                return 2;
            if (boxCount != static_cast<int>(before.size())) return 3;
            for (int i = 1; i <= boxCount; ++i) {
                const Box& b = *BoxTable[i];
                if (!(Rect{b.x1, b.y1, b.x2, b.y2, b.layer} == before[static_cast<size_t>(i - 1)]))
                    return 4;
            }
            return 0;
        });
        EXPECT_EQ(status, 0) << extra;
    }
}

// The tiling is counted before the diffusion goes: no memory for it keeps the drawn
// diffusion and reports message 8.
TEST_F(CleaningTest, FillWithoutRoomKeepsTheDiffusion) {
    Add({{0, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}});  // one box becomes three
    int16_t err = 0;
    for (int16_t i = 0; boxCount < 10001; ++i) {
        int16_t x = static_cast<int16_t>(20 + 2 * (i % 100)),
                y = static_cast<int16_t>(20 + 2 * (i / 100));
        AddBox(x, y, x + 1, y + 1, kMetal, err);
    }
    tableLimits.boxes = boxCount + 1;
    ExpectMessages(1);
    Fill(2);
    EXPECT_EQ(Messages(), (std::vector<int>{8}));
    EXPECT_EQ(Boxes(kDiffn), (std::vector<Rect>{{0, 0, 10, 4, kDiffn}}));
    EXPECT_EQ(Boxes(kGaten), std::vector<Rect>{});
    EXPECT_EQ(boxCount, 10001);
}
