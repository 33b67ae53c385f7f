#include <gtest/gtest-spi.h>

#include "extraction/extraction_fixture.h"
#include "files/layoutfile.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/messages.h"

using namespace orb;
using orb_test::Rect;

namespace {

class NodesTest : public orb_test::ExtractionFixture {
protected:
    static void Extract() {
        extractionValid = false;
        ExtractCircuit();
    }
};

}  // namespace

TEST_F(NodesTest, EmptyLayoutIsExtractedWithTheSuppliesOnly) {
    Extract();
    EXPECT_TRUE(extractionValid);
    EXPECT_EQ(nodeCount, 1);
    EXPECT_EQ(nmosCount + pmosCount, 0);
}

// Which boxes share a node: each case lists its boxes and, per box, a group letter;
// boxes with the same letter must share a node, different letters must not.
TEST_F(NodesTest, ConnectivityCases) {
    struct Case {
        const char* what;
        std::vector<Rect> boxes;
        std::string groups;
    };
    const Case cases[] = {
        {"metal touching at a corner", {{0, 0, 4, 4, kMetal}, {4, 4, 8, 8, kMetal}}, "aa"},
        {"metal apart", {{0, 0, 4, 4, kMetal}, {5, 0, 8, 4, kMetal}}, "ab"},
        {"diffp in a well stays apart, diffn touching the well joins it",
         {{0, 0, 20, 20, kNwell}, {4, 4, 8, 8, kDiffp}, {18, 4, 24, 8, kDiffn}},
         "aba"},
        {"a contact joins poly and diffn",
         {{0, 0, 4, 4, kPoly}, {10, 0, 14, 4, kDiffn}, {3, 1, 11, 3, kCont}},
         "aaa"},
        {"diffp and diffn only through a contact",
         {{0, 0, 4, 4, kDiffp}, {4, 0, 8, 4, kDiffn}},
         "ab"},
        {"metal, via and metal2 in a stack",
         {{0, 0, 4, 4, kMetal}, {1, 1, 3, 3, kVia}, {0, 0, 9, 2, kMetal2}},
         "aaa"},
        {"metal does not touch metal2 without a via",
         {{0, 0, 4, 4, kMetal}, {0, 0, 4, 4, kMetal2}},
         "ab"},
        {"a box drawn on layer 12 reaches nothing",
         {{0, 0, 4, 4, kPoly}, {4, 0, 8, 4, kUnknownLayer}, {8, 0, 12, 4, kPoly}},
         "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const Rect& r : c.boxes) Add({r});
        Extract();
        ASSERT_TRUE(extractionValid);
        for (size_t i = 0; i < c.boxes.size(); ++i)
            for (size_t k = i + 1; k < c.boxes.size(); ++k)
                EXPECT_EQ(TagOf(c.boxes[i]) == TagOf(c.boxes[k]), c.groups[i] == c.groups[k])
                    << c.boxes[i] << " " << c.boxes[k];
        for (const Rect& r : c.boxes) EXPECT_GE(TagOf(r), 2);
    }
}

TEST_F(NodesTest, NodesAreNumberedInLayerOrder) {
    Add({{0, 0, 4, 4, kMetal}, {4, 0, 8, 4, kMetal}, {0, 10, 4, 14, kPoly}});
    Extract();
    EXPECT_EQ(TagOf({0, 10, 4, 14, kPoly}), 2);
    EXPECT_EQ(TagOf({0, 0, 8, 4, kMetal}), 3);  // the two metal boxes merged
    EXPECT_EQ(nodeCount, 3);
    EXPECT_EQ(NodeTable[2]->name, "$2");
}

TEST_F(NodesTest, CrossedDiffusionGivesTwoSidesAndAGate) {
    Add({{0, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}});
    Extract();
    ASSERT_TRUE(extractionValid);
    // The gate is diffusion again, but keeps the poly's node.
    EXPECT_EQ(Boxes(kGaten), std::vector<Rect>{});
    EXPECT_EQ(
        Boxes(kDiffn),
        (std::vector<Rect>{{0, 0, 4, 4, kDiffn}, {4, 0, 6, 4, kDiffn}, {6, 0, 10, 4, kDiffn}}));
    const int16_t poly = TagOf({4, -2, 6, 6, kPoly});
    const int16_t left = TagOf({0, 0, 4, 4, kDiffn}), right = TagOf({6, 0, 10, 4, kDiffn});
    EXPECT_EQ(TagOf({4, 0, 6, 4, kDiffn}), poly);
    EXPECT_NE(left, right);
    EXPECT_NE(left, poly);
    ASSERT_EQ(nmosCount, 1);
    EXPECT_EQ(nmosTable[1].gate, poly);
    EXPECT_EQ(nmosTable[1].sd1, std::min(left, right));
    EXPECT_EQ(nmosTable[1].sd2, std::max(left, right));
    EXPECT_TRUE(designModified);
}

TEST_F(NodesTest, LabelsNameNodesAndSetTheirRoles) {
    struct Case {
        const char* text;
        uint8_t kind;
        uint8_t wantKind;
        int16_t wantHigh;
    };
    const Case cases[] = {
        {"vdd", kKindVdd, kKindVdd, 1000},   {"in", kKindClock, kKindClock, 1000},
        {"5", kKindPlain, kKindVdd, 1000},   {"3.3", kKindPlain, kKindVdd, 660},
        {"2.50", kKindPlain, kKindVdd, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        Add({{0, 0, 10, 4, kMetal}, {20, 0, 24, 4, kMetal}});
        int16_t l = AddLabelAt(2, 2, c.text, c.kind);
        LabelTable[l]->stimulus[2] = 7e-9;
        Extract();
        const int16_t n = TagOf({0, 0, 10, 4, kMetal});
        EXPECT_EQ(LabelTable[l]->node, n);
        EXPECT_EQ(NodeTable[n]->name, c.text);
        EXPECT_EQ(NodeTable[n]->kind, c.wantKind);
        EXPECT_EQ(NodeTable[n]->highLevel, c.wantHigh);
        EXPECT_EQ(NodeTable[n]->stimulus[2], 7e-9);
        EXPECT_EQ(NodeTable[TagOf({20, 0, 24, 4, kMetal})]->kind, kKindPlain);
    }
}

TEST_F(NodesTest, BiasLabelMakesPolyANodeOfItsOwn) {
    Add({{0, 0, 10, 2, kPoly}, {10, 0, 20, 3, kPoly}, {0, 2, 10, 6, kMetal}});
    capPoly = 1e-17;
    AddLabelAt(2, 1, "3.3", kKindPlain);
    Extract();
    ASSERT_TRUE(extractionValid);
    const int16_t biased = TagOf({0, 0, 10, 2, kPoly});  // poly again afterwards
    EXPECT_NE(biased, TagOf({10, 0, 20, 3, kPoly}));
    EXPECT_EQ(NodeTable[biased]->name, "3.3");
    EXPECT_EQ(NodeTable[biased]->kind, kKindVdd);
    EXPECT_EQ(NodeTable[biased]->highLevel, 660);
    EXPECT_EQ(NodeTable[biased]->capacitance, 0.0);  // it was on layer 12 meanwhile
    EXPECT_DOUBLE_EQ(NodeTable[TagOf({10, 0, 20, 3, kPoly})]->capacitance, 30 * 1e-17);
    EXPECT_EQ(Boxes(kUnknownLayer), std::vector<Rect>{});
}

TEST_F(NodesTest, BiasPolyIsTheGateOfTheChannelsItCrosses) {
    // A vertical poly line with a numeric label crosses an n and a p channel; beside
    // it, touching its side, an ordinary poly line crosses another n channel.
    Add({{0, 0, 20, 4, kDiffn},
         {0, 10, 20, 14, kDiffp},
         {4, -2, 6, 16, kPoly},
         {6, 6, 12, 8, kPoly},
         {12, -2, 14, 8, kPoly}});
    AddLabelAt(5, 7, "2.5", kKindPlain);
    Extract();
    ASSERT_TRUE(extractionValid);
    ASSERT_EQ(nmosCount, 2);
    ASSERT_EQ(pmosCount, 1);
    const int16_t bias = TagOf({4, -2, 6, 16, kPoly});
    EXPECT_EQ(NodeTable[bias]->name, "2.5");
    EXPECT_EQ(pmosTable[1].gate, bias);
    const int16_t plain = TagOf({12, -2, 14, 8, kPoly});
    EXPECT_NE(plain, bias);  // the bias still connects to no other poly
    std::vector<int32_t> gates = {nmosTable[1].gate, nmosTable[2].gate};
    std::sort(gates.begin(), gates.end());
    EXPECT_EQ(gates, (std::vector<int32_t>{std::min(bias, plain), std::max(bias, plain)}));
}

TEST_F(NodesTest, SecondRunWithoutAnEditReturnsAtOnce) {
    Add({{0, 0, 4, 4, kMetal}});
    Extract();
    ASSERT_EQ(nodeCount, 2);
    currentTag = 9;
    Add({{10, 0, 14, 4, kMetal}});  // behind the extractor's back
    ExtractCircuit();
    EXPECT_EQ(nodeCount, 2);
    EXPECT_EQ(TagOf({10, 0, 14, 4, kMetal}), 9);
}

// A chain of touching boxes longer than the old table floods as one node.
TEST_F(NodesTest, LongChainIsOneNode) {
    int16_t err = 0;
    for (int i = 0; i < 10001; ++i) {
        int16_t x = static_cast<int16_t>(3 * i - 15000), y = static_cast<int16_t>(i % 2);
        AddBox(x, y, static_cast<int16_t>(x + 3), static_cast<int16_t>(y + 3), kMetal, err);
    }
    Extract();
    ASSERT_TRUE(extractionValid);
    EXPECT_EQ(boxCount, 10001);
    EXPECT_EQ(nodeCount, 2);
    for (int32_t i = 1; i <= boxCount; ++i) ASSERT_EQ(BoxTable[i]->tag, 2) << i;
}

// No memory for more nodes (a lowered index limit stands for it): message 8.
TEST_F(NodesTest, NoMemoryForNodesStopsWithMessage8) {
    Add({{0, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}});
    for (int16_t i = 0; i < 160; ++i)
        Add({{static_cast<int16_t>(100 + 4 * i), 0, static_cast<int16_t>(102 + 4 * i), 2, kMetal}});
    // A bias poly box is on layer 12 while the nodes are numbered; the stop must not
    // leave it there.
    Add({{0, 20, 4, 24, kPoly}});
    AddLabelAt(2, 22, "3.3", kKindPlain);
    ExpectMessages(1);
    tableLimits.nodes = 150;
    Extract();
    EXPECT_EQ(Messages(), (std::vector<int>{8}));
    EXPECT_NE(messageText.find("| no memory for nodes."), std::string::npos) << messageText;
    EXPECT_FALSE(extractionValid);
    EXPECT_EQ(nodeCount, 150);
    // diffn 2 and 3, poly and its gate 4, metal 5..150: the last 14 metal boxes wait.
    int untagged = 0;
    for (int32_t i = 1; i <= boxCount; ++i) untagged += BoxTable[i]->tag == -1;
    EXPECT_EQ(untagged, 15);  // and the bias poly, numbered after every other layer
    EXPECT_EQ(nmosCount, 0);
    EXPECT_EQ(Boxes(kUnknownLayer), std::vector<Rect>{});
    EXPECT_EQ(Boxes(kPoly), (std::vector<Rect>{{0, 20, 4, 24, kPoly}, {4, -2, 6, 6, kPoly}}));
    EXPECT_EQ(Boxes(kGaten), std::vector<Rect>{});  // the gate is diffusion again
    EXPECT_EQ(
        Boxes(kDiffn),
        (std::vector<Rect>{{0, 0, 4, 4, kDiffn}, {4, 0, 6, 4, kDiffn}, {6, 0, 10, 4, kDiffn}}));
}

TEST_F(NodesTest, EscDuringCleaningLeavesNoNodes) {
    Add({{0, 0, 10, 4, kMetal}, {5, 0, 15, 4, kMetal}, {0, 0, 10, 4, kGaten}});
    ExpectMessages(0, "key Esc\n");
    Extract();
    EXPECT_EQ(Messages(), std::vector<int>{});
    EXPECT_FALSE(extractionValid);
    EXPECT_EQ(nodeCount, 1);
    EXPECT_EQ(Boxes(kGaten), std::vector<Rect>{});
    EXPECT_EQ(Boxes(kDiffn), (std::vector<Rect>{{0, 0, 10, 4, kDiffn}}));
}

TEST_F(NodesTest, WellCheckFindsWellsOffVdd) {
    // An inverter's well with a diffn tap; the tap's metal carries the label.
    Add({{0, 0, 20, 20, kNwell},
         {2, 2, 6, 6, kDiffn},
         {3, 3, 5, 5, kCont},
         {2, 2, 8, 8, kMetal},
         {40, 0, 60, 20, kNwell}});
    AddLabelAt(7, 7, "vdd", kKindVdd);
    Extract();
    ASSERT_TRUE(extractionValid);
    EXPECT_FALSE(CheckWellPolarisation());  // the second well floats
    for (int32_t i = 1; i <= boxCount; ++i) EXPECT_NE(BoxTable[i]->state, 3);  // restored
    // A Vdd label on the second well names its node but does not tie it to Vdd.
    AddLabelAt(45, 5, "vdd2", kKindVdd);
    Extract();
    EXPECT_FALSE(CheckWellPolarisation());
    // A tap does: n+ in the well, a contact, and the labelled metal on it.
    Add({{42, 2, 46, 6, kDiffn}, {43, 3, 45, 5, kCont}, {42, 2, 48, 8, kMetal}});
    Extract();
    EXPECT_TRUE(CheckWellPolarisation());
}

// The beginner's classic: the Vdd rail runs over the well, its label lies on both,
// and the tap is missing. The label's node and the well's are both named vdd, but the
// well is reported, before a Save and after reading the file back alike.
TEST_F(NodesTest, AVddLabelOverTheWellDoesNotStandForTheMissingTap) {
    const std::string dir = orb_test::MakeTempDir("welltap");
    for (bool tapped : {false, true}) {
        SCOPED_TRACE(tapped ? "tapped" : "no tap");
        ClearLayout();
        Add({{-5, 25, 19, 56, kNwell},  // the p-channel's well
             {0, 30, 14, 42, kDiffp},
             {-10, 46, 20, 50, kMetal},  // the Vdd rail, over the well
             {1, 31, 5, 46, kMetal},
             {2, 32, 4, 34, kCont}});
        if (tapped) Add({{0, 45, 6, 51, kDiffn}, {2, 47, 4, 49, kCont}});
        AddLabelAt(-2, 48, "vdd", kKindVdd);  // on the rail and inside the well
        Extract();
        ASSERT_TRUE(extractionValid);
        EXPECT_EQ(CheckWellPolarisation(), tapped);
        const std::string file = dir + (tapped ? "/tapped.ORB" : "/untapped.ORB");
        designModified = true;
        WriteLayout(file);
        ASSERT_FALSE(designModified);
        ClearLayout();
        ASSERT_EQ(ReadLayout(file, false), ReadResult::kRead);
        Extract();
        ASSERT_TRUE(extractionValid);
        EXPECT_EQ(CheckWellPolarisation(), tapped) << "after reading it back";
    }
}

// The extraction compacts, sorts and re-tiles the box table, so "the boxes above the
// undo mark" are other boxes afterwards; the undo history keeps the drawing instead,
// and undoing the poly box drawn last takes the poly box, not the metal one.
TEST_F(NodesTest, UndoAfterExtractionTakesBackWhatWasDrawn) {
    Add({{0, 0, 10, 10, kMetal}});
    CommitHistoryStep();
    Add({{20, 0, 22, 10, kPoly}, {22, 0, 25, 10, kPoly}});  // merged by the cleaning
    CommitHistoryStep();
    Extract();
    ASSERT_TRUE(extractionValid);
    ExpectMessages(1);
    Undo();
    EXPECT_EQ(Messages(), (std::vector<int>{}));
    EXPECT_EQ(Boxes(), (std::vector<Rect>{{0, 0, 10, 10, kMetal}}));
}

namespace {

std::vector<int> conditions;
std::vector<int32_t> wells;
int keyPolls = 0;

void RecordCondition(int16_t code) {
    conditions.push_back(code);
}
void RecordWell(int32_t box) {
    wells.push_back(box);
}
// Esc waits at the third poll.
bool EscAtThirdPoll(bool& esc) {
    esc = ++keyPolls == 3;
    return esc;
}

}  // namespace

// The extractor on its own: its conditions, its keyboard polls and the well check's
// findings reach the installed handlers, and nothing waits for a message box.
TEST_F(NodesTest, ConditionsAndWellsReachTheInstalledHandlers) {
    ResetExtractionHooks();
    extractionHooks.condition = RecordCondition;
    extractionHooks.wrongWell = RecordWell;
    conditions.clear();
    wells.clear();

    for (int16_t i = 0; i < 160; ++i)
        Add({{static_cast<int16_t>(4 * i), 0, static_cast<int16_t>(4 * i + 2), 2, kMetal}});
    tableLimits.nodes = 150;
    Extract();
    EXPECT_EQ(conditions, (std::vector<int>{kMessageTableFull}));
    EXPECT_FALSE(extractionValid);
    tableLimits = kNoTableLimits;

    ClearLayout();
    conditions.clear();
    for (int16_t i = 0; i < 400; ++i)  // 800 distinct x: more than the old fixed grid held
        Add({{static_cast<int16_t>(6 * i), 0, static_cast<int16_t>(6 * i + 3), 4, kDiffn}});
    Add({{0, -2, 2400, 1, kDiffn}});  // one node: the teeth of a comb
    Extract();
    EXPECT_EQ(conditions, std::vector<int>{});
    EXPECT_TRUE(extractionValid);

    ClearLayout();
    conditions.clear();
    Add({{0, 0, 20, 20, kNwell}, {40, 0, 60, 20, kNwell}});
    Extract();
    ASSERT_TRUE(extractionValid);
    EXPECT_FALSE(CheckWellPolarisation());
    ASSERT_EQ(wells.size(), 2u);  // neither well is tied to Vdd
    EXPECT_EQ(BoxTable[wells[0]]->layer, kNwell);
    EXPECT_EQ(BoxTable[wells[1]]->layer, kNwell);
    EXPECT_NE(wells[0], wells[1]);
    EXPECT_EQ(conditions, std::vector<int>{});

    ClearLayout();
    keyPolls = 0;
    extractionHooks.keyWaiting = EscAtThirdPoll;
    Add({{0, 0, 10, 4, kMetal}, {5, 0, 15, 4, kMetal}});
    Extract();
    EXPECT_EQ(keyPolls, 3);
    EXPECT_FALSE(extractionValid);
    EXPECT_EQ(nodeCount, 1);
}

namespace {

// The connections of the process: touching boxes of these layers are one node, and
// so are touching boxes of one layer, except on layer 12. Nothing else connects.
const int16_t kConnected[][2] = {
    {kNwell, kDiffn}, {kDiffp, kCont}, {kDiffn, kCont}, {kPoly, kCont},  {kMetal, kCont},
    {kPoly, kGaten},  {kPoly, kGatep}, {kMetal, kVia},  {kVia, kMetal2},
};

bool Connects(int16_t a, int16_t b) {
    if (a == b) return a != kUnknownLayer;
    for (const auto& p : kConnected)
        if ((p[0] == a && p[1] == b) || (p[0] == b && p[1] == a)) return true;
    return false;
}

// The node of the box at r after the extraction, on whatever layer it ended (gate
// boxes are diffusion again by then).
int16_t NodeAt(const Rect& r) {
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state != 0 && b.x1 == r.x1 && b.y1 == r.y1 && b.x2 == r.x2 && b.y2 == r.y2)
            return b.tag;
    }
    ADD_FAILURE() << "no box at " << r;
    return -99;
}

}  // namespace

class LayerPairsTest : public NodesTest {
protected:
    // Two boxes of layers a and b that touch only at a corner (so the cleaning merges
    // nothing and no gate is made): one node exactly when connected says so.
    void ExpectPair(int16_t a, int16_t b, bool connected) {
        SCOPED_TRACE(LayerName(a) + "-" + LayerName(b));
        SetUp();
        const Rect first = {0, 0, 4, 4, a}, second = {4, 4, 8, 8, b};
        Add({first, second});
        Extract();
        ASSERT_TRUE(extractionValid);
        const int16_t n1 = NodeAt(first), n2 = NodeAt(second);
        EXPECT_GE(n1, 2);
        EXPECT_GE(n2, 2);
        EXPECT_EQ(n1 == n2, connected) << "nodes " << n1 << " and " << n2;
    }
};

// Every pair of layers 1..12, the connected ones and all the others.
TEST_F(LayerPairsTest, TouchingBoxesAreOneNodeExactlyForTheConnectedPairs) {
    for (int16_t a = 1; a <= kLayerCount; ++a)
        for (int16_t b = a; b <= kLayerCount; ++b) {
            ExpectPair(a, b, Connects(a, b));
            // The flood reaches a pair's boxes from either side.
            EXPECT_EQ(layerConnects[a][b], layerConnects[b][a]) << a << " " << b;
        }
}

// The pair check notices a wrong expectation: diffp in the well is no well contact.
TEST_F(LayerPairsTest, ThePairCheckNoticesAWrongExpectation) {
    EXPECT_NONFATAL_FAILURE(ExpectPair(kNwell, kDiffp, true), "n1 == n2");
}
