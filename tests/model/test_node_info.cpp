// The node information of a double click on the marker and the contact key F2:
// which node the cursor picks at each zoom, what the status and the capacitance
// line say, the highlight, currentTag, clock nodes left for the stimulus dialog; and
// the contacts F2 leaves as it swaps the layer with metal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "model/editing.h"
#include "model/labels.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"
#include "support/world_points.h"

using namespace orb;

namespace {

class NodeInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
        drawOnAdd = false;
        SetView(0, 0, 100, 100);
    }
    static int16_t Node(const std::string& name, double capacitance, uint8_t kind) {
        int16_t err = 0;
        AddNode(name, err);
        NodeTable[nodeCount]->capacitance = capacitance;
        NodeTable[nodeCount]->kind = kind;
        return nodeCount;
    }
    static void BoxOf(int16_t node, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        int16_t err = 0;
        AddBox(x1, y1, x2, y2, kMetal, err);
        BoxTable[boxCount]->tag = node;
    }
    // NodeInfo with the answers the script gives, the cursor at a world point.
    static int32_t Info(int16_t x, int16_t y, const std::string& script = "key Space\n") {
        orb_test::ReplayScript(script);
        orb_test::CursorAtWorld(x, y);
        int32_t stimulus = -1;
        NodeInfo(stimulus);
        return stimulus;
    }
};

TEST_F(NodeInfoTest, CapacitanceLineAndStatusText) {
    const int16_t out = Node("out", 12.4e-15, kKindPlain);
    EXPECT_EQ(CapacitanceText(out), "Capaout 12fF");
    EXPECT_EQ(CapacitanceText(Node("q", 12.5e-15, kKindPlain)), "Capaq 13fF");
    EXPECT_EQ(CapacitanceText(Node("averyverylongname", 1e-15, kKindPlain)), "Capaaveryverylon");
    struct StatusCase {
        uint8_t kind, display;
        std::string text;
    };
    const StatusCase cases[] = {
        {kKindPlain, 1, "out"},
        {kKindVdd, 1, "out(\x0c)"},
        {kKindVss, 1, "out(\x0d)"},
        {kKindPulse, 1, "out(\x05)"},
        {kKindClock, 2, "out(\x07,\x0a)"},
        {kKindPlain, 2, "out(\x0a)"},
    };
    for (const StatusCase& c : cases) {
        NodeTable[out]->kind = c.kind;
        NodeTable[out]->display = c.display;
        EXPECT_EQ(NodeStatusText(out), c.text) << int(c.kind) << "/" << int(c.display);
    }
}

TEST_F(NodeInfoTest, PickToleranceGrowsWithTheGridStep) {
    const int16_t a = Node("a", 0, kKindPlain), b = Node("b", 0, kKindPlain);
    BoxOf(a, 10, 10, 20, 20);
    BoxOf(b, 30, 10, 40, 20);
    struct PickCase {
        int16_t step, x;
        int16_t tag;  // currentTag afterwards; 99 = unchanged
    };
    const PickCase cases[] = {
        {5, 22, 99},  {10, 21, 99}, {11, 21, a},  {11, 22, 99}, {25, 21, a},
        {25, 22, 99}, {26, 23, a},  {26, 24, 99}, {26, 27, b},  {5, 15, a},
    };
    for (const PickCase& c : cases) {
        currentTag = 99;
        gridStep = c.step;
        Info(c.x, 15, c.tag == 99 ? "" : "key Space\n");
        EXPECT_EQ(currentTag, c.tag) << "step " << c.step << " x " << c.x;
    }
}

TEST_F(NodeInfoTest, HighlightsTheNodeUntilAKeyAndLeavesClockNodesOpen) {
    const int16_t a = Node("a", 2e-15, kKindPlain), clk = Node("clk", 0, kKindClock);
    BoxOf(a, 10, 10, 20, 20);
    BoxOf(a, 20, 10, 30, 12);  // a second box of the node
    BoxOf(clk, 60, 10, 70, 20);
    gridStep = 5;
    // A press alone does not end it; the release does.
    orb_test::ReplayScript("press left\nrelease left\n");
    orb_test::CursorAtWorld(15, 15);
    int32_t stimulus = -1;
    NodeInfo(stimulus);
    EXPECT_EQ(stimulus, 0);
    EXPECT_EQ(BoxTable[1]->state, 1);  // the highlight was only drawn
    EXPECT_EQ(currentTag, a);
    // A clock node returns at once with its highlight still on the screen.
    orb_test::ReplayScript("");
    orb_test::CursorAtWorld(65, 15);
    const int16_t sx = WorldToScreenX(60), sy = WorldToScreenY(10);
    NodeInfo(stimulus);
    EXPECT_EQ(stimulus, clk);
    EXPECT_TRUE((PixelIndex(sx, sy) >> drawState.whitePlane) & 1);  // the outline
    CloseNodeInfo();
    EXPECT_EQ(currentTag, clk);
}

// Two releases on the marker are a double click when they come within the desktop's
// double-click time (500 ms headless) of each other, whatever the clock's second.
TEST_F(NodeInfoTest, ADoubleClickIsTwoReleasesWithinTheDoubleClickTime) {
    const struct {
        int gapMs;
        bool info;
    } cases[] = {{100, true}, {450, true}, {900, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gapMs);
        ClearLayout();
        extractionValid = false;
        int16_t err = 0;
        AddBox(10, 10, 30, 30, kMetal, err);
        AddLabel(20, 20, "out", err);
        ExtractCircuit();  // before the clicks: its keyboard polls would take their keys
        currentTag = 1;
        // A point of the grid, where the marker lands exactly.
        const std::string at =
            std::to_string(WorldToScreenX(20)) + " " + std::to_string(WorldToScreenY(20));
        orb_test::ReplayScript("click " + at + "\nwait " + std::to_string(c.gapMs) + "\nclick " +
                               at + "\n" + (c.info ? "key Space\n" : ""));
        while (!ScriptPlayedOut()) {
            uint8_t code = 0, scan = 0;
            ReadEvent(code, scan);
            DispatchEvent(code, scan);
        }
        EXPECT_EQ(currentTag == 1 ? std::string("none") : NodeTable[currentTag]->name,
                  c.info ? "out" : "none");
    }
}

TEST_F(NodeInfoTest, BoxesWithoutANodeShowNothing) {
    BoxOf(-1, 10, 10, 20, 20);  // a compiled strip the extractor has not numbered
    currentTag = 7;
    Info(15, 15, "");
    EXPECT_EQ(currentTag, 7);
}

// F2 swaps the current layer with metal and leaves a contact each time.
TEST(ContactKey, TogglesWithMetalAndLeavesTheMatchingContact) {
    ASSERT_TRUE(orb_test::StartFreshProgram({false, true}));
    drawOnAdd = false;
    markerX = 20;
    markerY = 30;
    struct KeyCase {
        int16_t current, previous;            // before
        int16_t currentAfter, previousAfter;  // after
        std::vector<int16_t> layers;          // the contact's boxes
    };
    const KeyCase cases[] = {
        {kPoly, kPoly, kMetal, kPoly, {kMetal, kCont, kPoly}},
        {kMetal, kPoly, kPoly, kPoly, {kMetal, kCont, kPoly}},
        {kDiffn, kPoly, kMetal, kDiffn, {kMetal, kCont, kDiffn}},
        {kMetal, kDiffp, kDiffp, kDiffp, {kMetal, kCont, kDiffp}},
        {kMetal, kNwell, kMetal2, kMetal2, {kMetal, kVia, kMetal2}},  // via by default
        {kNwell, kPoly, kMetal, kNwell, {}},                          // no contact to the well
    };
    for (const KeyCase& c : cases) {
        ClearLayout();
        currentLayer = c.current;
        previousLayer = c.previous;
        extractionValid = true;
        PlaceContactAtMarker();
        EXPECT_EQ(currentLayer, c.currentAfter) << c.current;
        EXPECT_EQ(previousLayer, c.previousAfter) << c.current;
        ASSERT_EQ(boxCount, static_cast<int16_t>(c.layers.size())) << c.current;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            const Box& b = *BoxTable[i + 1];
            EXPECT_EQ(b.layer, c.layers[i]);
            EXPECT_EQ((b.x1 + b.x2) / 2, 20);  // centred on the marker
            EXPECT_EQ((b.y1 + b.y2) / 2, 30);
        }
        EXPECT_EQ(extractionValid, c.layers.empty());  // the layout changed
        EXPECT_EQ(undoKind, kUndoAppended);
    }
}

}  // namespace
