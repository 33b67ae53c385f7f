// The simulation tools and the clock/pulse dialog on the bundled inverter, with the
// dialog answered from event scripts; and one whole session of the real program.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/filemenu.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/stimuli.h"
#include "support/button_spots.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"
#include "support/world_points.h"

using namespace orb;
using namespace orb_test;

namespace {

// Screen points of the dialog's buttons.
const std::string kOk = "click 495 155\n";
const std::string kStop = "click 495 185\n";
const std::string kLast = "click 495 215\n";
const std::string kFirstDuration = "click 271 162\n";
// The low slider's registered rectangle starts at y 146: 30 pixels above it.
const std::string kLowSliderAt30 = "click 197 176\n";
const std::string kOverHighSlider = "move 227 200\n";

// World points on the inverter's nodes.
constexpr int16_t kOutX = 11, kOutY = 25;  // the output's metal
constexpr int16_t kInX = 3, kInY = 17;     // the input contact

class StimulusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
        ASSERT_DOUBLE_EQ(edgeTime, 1.0);
        ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB", false);
        SetView(-15, -10, 45, 60);
        ExtractCircuit();
        ASSERT_TRUE(extractionValid);
        out = NodeAt(kOutX, kOutY);
        in = NodeAt(kInX, kInY);
        ASSERT_GT(out, 1);
        ASSERT_GT(in, 1);
        ASSERT_EQ(NodeTable[out]->name, "out");
    }
    // The dialogs of the next tool uses read this script.
    void Answer(const std::string& script) {
        ReplayScript(script);
        SetView(-15, -10, 45, 60);
    }
    // The tool applied at a world point, as the drawing window's right click does.
    static void UseTool(int16_t tool, int16_t x, int16_t y) {
        currentTool = tool;
        CursorAtWorld(x, y);
        NodeKindTool();
    }
    static int16_t NodeAt(int16_t x, int16_t y) {
        int16_t n = 0;
        for (int32_t i = 1; i <= boxCount; ++i)
            if (BoxTable[i]->layer != kNwell && BoxTouchesRect(i, x, y, x, y)) n = BoxTable[i]->tag;
        return n;
    }
    static const Label* LabelOf(int16_t n) {
        for (int32_t j = 1; j <= labelCount; ++j)
            if (LabelTable[j]->state != 0 && LabelTable[j]->node == n) return LabelTable[j];
        return nullptr;
    }
    static void ExpectTimes(int16_t n, double t1, double t2, double t3, double t4) {
        const double* s = NodeTable[n]->stimulus;
        EXPECT_NEAR(s[1], t1 * 1e-9, 1e-15);
        EXPECT_NEAR(s[2], t2 * 1e-9, 1e-15);
        EXPECT_NEAR(s[3], t3 * 1e-9, 1e-15);
        EXPECT_NEAR(s[4], t4 * 1e-9, 1e-15);
    }
    int16_t in = 0, out = 0;
};

}  // namespace

TEST(FormatHundredths, UpToTwoDecimals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.05, "1.05"}, {2.5, "2.50"}, {3, "3"},       {-0.25, "-0.25"},
        {0.004, "0"},   {0.996, "1"},  {1000, "1000"}, {500.5, "500.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatHundredths(c.value), c.text) << c.value;
}

TEST_F(StimulusTest, NewClocksProposeThePreviousClocksPeriod) {
    EXPECT_EQ(lastClockPeriod, 2);  // set by the extraction
    Answer(kOk + kOk);
    UseTool(kToolClock, kOutX, kOutY);
    const Node& node = *NodeTable[out];
    EXPECT_EQ(node.kind, kKindClock);
    EXPECT_EQ(node.display, 2);
    ExpectTimes(out, 2, 3, 5, 6);  // D = (2, 1, 2, 1)
    EXPECT_EQ(lastClockPeriod, 6);
    const Label* l = LabelOf(out);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind, kKindClock);
    EXPECT_EQ(l->state, 2);
    EXPECT_NEAR(l->stimulus[4], 6e-9, 1e-15);
    EXPECT_TRUE(designModified);

    // Vdd twice makes it internal again; the next new clock then proposes (6, 1, 6, 1).
    UseTool(kToolVdd, kOutX, kOutY);
    EXPECT_EQ(node.kind, kKindVdd);
    EXPECT_EQ(LabelOf(out)->kind, kKindVdd);
    UseTool(kToolVdd, kOutX, kOutY);
    EXPECT_EQ(node.kind, kKindPlain);
    EXPECT_EQ(node.display, 1);
    EXPECT_EQ(LabelOf(out)->kind, kKindPlain);
    UseTool(kToolClock, kOutX, kOutY);
    ExpectTimes(out, 6, 7, 13, 14);
    EXPECT_EQ(lastClockPeriod, 14);
}

TEST_F(StimulusTest, SlidersSetTheLevels) {
    Answer(kLowSliderAt30 + kOverHighSlider + "key +\n" + kOk);
    UseTool(kToolClock, kOutX, kOutY);
    EXPECT_EQ(NodeTable[out]->lowLevel, 250);    // (30 - 5) * 10: 1250 mV
    EXPECT_EQ(NodeTable[out]->highLevel, 1000);  // "+" at the top stays there
    EXPECT_EQ(LabelOf(out)->lowLevel, 250);
    EXPECT_EQ(NodeTable[out]->kind, kKindClock);
}

TEST_F(StimulusTest, StopEscAndBadDurationsMakeTheNodeInternal) {
    const struct {
        const char* what;
        std::string script;
    } cases[] = {
        {"Stop", kStop},
        {"Esc", "key Esc\n"},
        {"Esc in a duration", kFirstDuration + "key Esc\n"},
        {"not a number", kFirstDuration + "key Backspace\nkeys x\nkey Enter\n"},
        {"above 1000 ns", kFirstDuration + "keys 000\nkey Enter\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NodeTable[in]->display = 2;
        Answer(c.script);
        UseTool(kToolPulse, kInX, kInY);
        EXPECT_EQ(NodeTable[in]->kind, kKindPlain);
        EXPECT_EQ(NodeTable[in]->display, 1);
        EXPECT_EQ(LabelOf(in)->kind, kKindPlain);
        EXPECT_EQ(LabelOf(in)->state, 1);
        EXPECT_EQ(lastPulseEnd, 2);  // nothing was accepted
    }
}

// A click on another button ends a duration edit and is acted on at once; "last"
// brings back the durations last accepted.
TEST_F(StimulusTest, EditedDurationsAndTheLastButton) {
    Answer(kFirstDuration + "key Backspace\nkeys 4.5\n" + kOk + kLast + kOk);
    UseTool(kToolClock, kOutX, kOutY);
    ExpectTimes(out, 4.5, 5.5, 7.5, 8.5);
    EXPECT_EQ(lastClockPeriod, 9);  // nint(8.5)
    UseTool(kToolPulse, kOutX, kOutY);
    EXPECT_EQ(NodeTable[out]->kind, kKindPulse);
    ExpectTimes(out, 4.5, 5.5, 7.5, 8.5);
    EXPECT_EQ(lastPulseEnd, 9);
}

TEST_F(StimulusTest, PulsesStartWhereThePreviousPulseEnded) {
    edgeTime = 0.5;
    Answer(kOk + kOk);
    UseTool(kToolPulse, kOutX, kOutY);
    ExpectTimes(out, 2, 2.5, 3.5, 4);  // D = (2, 0.5, 1, 0.5)
    EXPECT_EQ(lastPulseEnd, 4);
    UseTool(kToolPulse, kInX, kInY);
    ExpectTimes(in, 4, 4.5, 5.5, 6);
}

TEST_F(StimulusTest, ReopeningAClockShowsItsOwnDurations) {
    double* s = NodeTable[in]->stimulus;
    s[1] = 1.05e-9;
    s[2] = 3.55e-9;
    s[3] = 4.6e-9;
    s[4] = 7e-9;
    // Field 2 shows 2.50; one more character does not fit its four, Enter keeps it.
    Answer("click 316 162\nkeys 9\nkey Enter\n" + kOk);
    UseTool(kToolClock, kInX, kInY);
    ExpectTimes(in, 1.05, 3.55, 4.6, 7);
    EXPECT_EQ(lastClockPeriod, 7);
    EXPECT_NEAR(lastDurations[2], 2.5, 1e-9);
}

TEST_F(StimulusTest, SuppliesTakeFullLevelsAndThePlotToolFlips) {
    NodeTable[out]->highLevel = 500;
    NodeTable[out]->lowLevel = 300;
    UseTool(kToolVdd, kOutX, kOutY);
    EXPECT_EQ(NodeTable[out]->highLevel, 1000);
    EXPECT_EQ(NodeTable[out]->display, 1);
    UseTool(kToolVss, kOutX, kOutY);
    EXPECT_EQ(NodeTable[out]->kind, kKindVss);
    EXPECT_EQ(NodeTable[out]->lowLevel, 0);
    UseTool(kToolPlot, kOutX, kOutY);
    EXPECT_EQ(NodeTable[out]->display, 2);
    EXPECT_EQ(LabelOf(out)->state, 2);
    UseTool(kToolPlot, kOutX, kOutY);
    EXPECT_EQ(NodeTable[out]->display, 1);
    // Nothing under the cursor, and the rails (nodes 0 and 1), are left alone.
    std::string before;
    for (int32_t n = 0; n <= nodeCount; ++n)
        before += std::to_string(NodeTable[n]->kind) + std::to_string(NodeTable[n]->display);
    const int32_t labels = labelCount;
    UseTool(kToolVdd, -14, 55);
    PickNodeAndApply(true, 1);
    PickNodeAndApply(true, 0);
    std::string after;
    for (int32_t n = 0; n <= nodeCount; ++n)
        after += std::to_string(NodeTable[n]->kind) + std::to_string(NodeTable[n]->display);
    EXPECT_EQ(after, before);
    EXPECT_EQ(labelCount, labels);
}

TEST_F(StimulusTest, ANodeWithoutALabelGetsOneWhereItWasPicked) {
    // The p-channel's source diffusion: the vdd node, which has its label on the rail.
    // Remove the output's label: the next tool names the node itself.
    for (int32_t j = 1; j <= labelCount; ++j)
        if (LabelTable[j]->node == out) LabelTable[j]->state = 0;
    const int32_t before = labelCount;
    UseTool(kToolPlot, kOutX, 30);
    ASSERT_EQ(labelCount, before + 1);
    const Label& l = *LabelTable[labelCount];
    EXPECT_EQ(l.name, "out");  // the node still carries the name it was extracted with
    EXPECT_EQ(l.x, kOutX);
    EXPECT_EQ(l.y, 30);
    EXPECT_EQ(l.node, out);
    EXPECT_EQ(l.state, 1);  // the output was plotted; the tool took the mark off
    // With no memory for a label nothing is added; the node keeps its setting.
    for (int32_t j = 1; j <= labelCount; ++j)
        if (LabelTable[j]->node == out) LabelTable[j]->state = 0;
    while (labelCount < 129) {
        int16_t err = 0;
        AddLabel(static_cast<int16_t>(-200 + labelCount), -200, "x", err);
    }
    tableLimits.labels = labelCount;
    UseTool(kToolPlot, kOutX, 30);
    EXPECT_EQ(labelCount, 129);
    EXPECT_EQ(errorCode, 54);
    EXPECT_EQ(NodeTable[out]->display, 2);
}

TEST_F(StimulusTest, SettingsComeBackThroughSaveReadAndExtraction) {
    Answer(kLowSliderAt30 + kOk);
    UseTool(kToolClock, kOutX, kOutY);
    const std::string path = MakeTempDir("stim") + "/round.ORB";
    WriteLayout(path);
    ClearLayout();
    ClearNodes();
    ReadLayout(path, false);
    extractionValid = false;
    ExtractCircuit();
    ASSERT_TRUE(extractionValid);
    const int16_t n = NodeAt(kOutX, kOutY);
    ASSERT_GT(n, 1);
    const Node& node = *NodeTable[n];
    EXPECT_EQ(node.name, "out");
    EXPECT_EQ(node.kind, kKindClock);
    EXPECT_EQ(node.display, 2);
    EXPECT_EQ(node.lowLevel, 250);
    EXPECT_EQ(node.highLevel, 1000);
    ExpectTimes(n, 2, 3, 5, 6);
}

TEST_F(StimulusTest, ExtractionAndNewResetTheProposedTiming) {
    SetStimulusTiming(9);
    extractionValid = false;
    ExtractCircuit();
    EXPECT_EQ(lastClockPeriod, 2);
    EXPECT_EQ(lastPulseEnd, 2);
    for (double l : {1.0, 0.6}) {
        lambda = l;
        ResetStimulusTimingForNew();
        EXPECT_EQ(lastClockPeriod, l >= 1.0 ? 3 : 2);
        EXPECT_EQ(lastPulseEnd, l >= 1.0 ? 3 : 2);
    }
}

// The whole program: the clock tool's button, a right click on the output, OK in
// the dialog, then W saves: the label line carries the clock.
// Each node-kind tool, chosen by its button and used with a right click on the
// output in the drawing window, leaves its own mark on the output's label, which
// Save writes.
TEST(StimulusRun, EachNodeKindToolSetInTheEditorIsSaved) {
    // The screen point of the output under the view the program opens the file with.
    orb_test::StartFreshProgram();
    ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB", false);
    ViewAll();
    const int16_t x = WorldToScreenX(kOutX), y = WorldToScreenY(kOutY);
    const struct {
        const char* tool;
        int button;        // the tool's main-screen button
        const char* ok;    // the clock and pulse dialogs are answered OK
        const char* line;  // the output's property line as saved
    } rows[] = {
        {"Vdd", 16, "", "$1 1000 0"},
        {"Vss", 17, "", "$0 1000 0"},
        {"clock", 18, "click 495 155\n", "$c 1000 0   2.00   3.00   5.00   6.00"},
        {"pulse", 19, "click 495 155\n", "$p"},
        {"plot", 20, "", "$-"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool);
        const std::string dir = MakeTempDir("stimrun");
        WriteFile(dir + "/inv.ORB",
                  ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB"));
        // The move holds the save key back until the extraction, which reads the
        // keyboard between its steps, is done.
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        const orb_test::Spot tool = orb_test::kButtonSpots[row.button];
        const std::string script = "key Esc\nclick " + std::to_string(tool.x) + " " +
                                   std::to_string(tool.y) + " right\nclick " + at + " right\n" +
                                   row.ok + "move " + at + "\nkey W\nwait 500\nkey Y\n";
        RunResult r = RunOrb(script, {"inv.ORB"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string saved = ReadFile(dir + "/inv.ORB");
        EXPECT_NE(saved.find(std::string("#out\r\n") + row.line), std::string::npos) << saved;
    }
}

// A double click on a clock node shows its information and then its own dialog; the
// editor's screen comes back as it was, marker and cursor included.
TEST_F(StimulusTest, ADoubleClickOnAClockOpensItsDialog) {
    Answer(kFirstDuration + "key Backspace\nkeys 3\nkey Enter\n" + kOk);
    currentTool = kToolPlot;  // a tool without a rubber band
    CursorAtWorld(kInX, kInY);
    MouseWorldPos(markerX, markerY);
    ShowMarker();
    ShowCursor();
    lastClickX = mouseX;
    lastClickY = mouseY;
    lastClickMs = ElapsedMs();
    auto drawingWindow = [] {
        std::string pixels;
        for (int16_t y = drawArea.y1; y <= drawArea.y2; ++y)
            for (int16_t x = drawArea.x1; x <= drawArea.x2; ++x)
                pixels += static_cast<char>(PixelIndex(x, y));
        return pixels;
    };
    const std::string before = drawingWindow();
    DispatchEvent(kLeftRelease, 0);
    ExpectTimes(in, 3, 4, 6, 7);  // D1 from 2 to 3, the rest kept
    EXPECT_EQ(NodeTable[in]->kind, kKindClock);
    EXPECT_FALSE(markerHidden);
    EXPECT_FALSE(cursorHidden);
    EXPECT_TRUE(drawingWindow() == before);
}

// What each node-kind tool leaves behind, applied once and then once more to the same
// node: the node's kind and plot mark, its label's, and that the drawing counts as
// changed, so that Quit offers to save a stimulus. Choosing a supply again takes it
// away, for Vss as for Vdd; a clock or pulse accepted with OK is plotted.
TEST_F(StimulusTest, EachToolLeavesItsKindItsMarkAndAChangedDrawing) {
    const struct {
        const char* what;
        int16_t tool;
        std::string answer;  // the dialog's answer, each time the tool is used
        uint8_t kind1, display1;
        uint8_t kind2, display2;
    } rows[] = {
        {"Vdd", kToolVdd, "", kKindVdd, 1, kKindPlain, 1},
        {"Vss", kToolVss, "", kKindVss, 1, kKindPlain, 1},
        {"clock", kToolClock, kOk, kKindClock, 2, kKindClock, 2},
        {"pulse", kToolPulse, kOk, kKindPulse, 2, kKindPulse, 2},
        {"plot", kToolPlot, "", kKindPlain, 2, kKindPlain, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Node& node = *NodeTable[out];
        node.kind = kKindPlain;
        node.display = 1;
        designModified = false;
        Answer(row.answer);
        UseTool(row.tool, kOutX, kOutY);
        EXPECT_EQ(node.kind, row.kind1);
        EXPECT_EQ(node.display, row.display1);
        ASSERT_NE(LabelOf(out), nullptr);
        EXPECT_EQ(LabelOf(out)->kind, row.kind1);
        EXPECT_EQ(LabelOf(out)->state, row.display1);
        EXPECT_TRUE(designModified);

        designModified = false;
        Answer(row.answer);
        UseTool(row.tool, kOutX, kOutY);
        EXPECT_EQ(node.kind, row.kind2);
        EXPECT_EQ(node.display, row.display2);
        EXPECT_EQ(LabelOf(out)->kind, row.kind2);
        EXPECT_EQ(LabelOf(out)->state, row.display2);
        EXPECT_TRUE(designModified);
    }
}

// Node 2 is the lowest node a tool may change; 0 and 1 are the rails.
TEST_F(StimulusTest, TheLowestInternalNodeCanBePicked) {
    int16_t x = 0, y = 0;
    bool found = false;
    for (int16_t i = 1; i <= boxCount && !found; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state == 0 || b.tag != 2 || b.layer == kNwell) continue;
        x = b.x1;
        y = b.y1;
        // The last box under that corner decides: take the point only if it says 2.
        found = NodeAt(x, y) == 2;
    }
    ASSERT_TRUE(found);
    UseTool(kToolPlot, x, y);
    EXPECT_EQ(NodeTable[2]->display, 2);
    UseTool(kToolVss, x, y);
    EXPECT_EQ(NodeTable[2]->kind, kKindVss);
}

// A conductor inside the n-well is what a tool picks, whether the well box comes
// before or after it in the box table.
TEST_F(StimulusTest, AConductorInsideTheWellIsPickedWhateverTheBoxOrder) {
    constexpr int16_t kInWellY = 30;  // the output's metal, inside the well
    int16_t well = 0;
    for (int16_t i = 1; i <= boxCount; ++i)
        if (BoxTable[i]->layer == kNwell && BoxTouchesRect(i, kOutX, kInWellY, kOutX, kInWellY))
            well = i;
    ASSERT_GT(well, 0);
    ASSERT_NE(BoxTable[well]->tag, out);
    for (bool wellLast : {false, true}) {
        SCOPED_TRACE(wellLast ? "well after the metal" : "well before the metal");
        // Swap the well box with the first or the last box of the table.
        const int16_t other = wellLast ? boxCount : 1;
        std::swap(BoxTable[well], BoxTable[other]);
        well = other;
        NodeTable[out]->display = 1;
        UseTool(kToolPlot, kOutX, kInWellY);
        EXPECT_EQ(NodeTable[out]->display, 2);
        EXPECT_EQ(NodeTable[BoxTable[well]->tag]->display, 1);
    }
}
