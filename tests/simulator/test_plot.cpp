// The plots: band layout and its pictograms, scales of the three modes, the time
// axis, the delay text and measurement, and what happens beyond sixteen bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/windows.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/engine.h"
#include "simulator/plot.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram({true, false});
        supplyHigh = 5.0;
        midSupply = 2.5;
        simEndTime = 20e-9;
        showCurrents = transferMode = false;
        PushButtonLevel();
        buttonCount = kPanelButtons;  // the panel's buttons come first
    }

    // Plotted nodes 2, 3, ... with these names and kinds.
    static void PlottedNodes(const std::vector<std::pair<std::string, uint8_t>>& nodes) {
        int16_t err = 0;
        for (const auto& [name, kind] : nodes) {
            AddNode(name, err);
            ASSERT_EQ(err, 0);
            NodeTable[nodeCount]->kind = kind;
            NodeTable[nodeCount]->display = 2;
        }
    }
    static void PlainNodes(int count) {
        std::vector<std::pair<std::string, uint8_t>> nodes;
        for (int i = 0; i < count; ++i)
            nodes.push_back({"n" + std::to_string(100 + i), kKindPlain});
        PlottedNodes(nodes);
    }

    static int PlaneBitsIn(int plane, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int x = x1; x <= x2; ++x)
            for (int y = y1; y <= y2; ++y) n += (PixelIndex(x, y) >> plane) & 1;
        return n;
    }
};

TEST(DelayText, RoundsToPicosecondsOrAbove10000psToNanoseconds) {
    const struct {
        double seconds;
        const char* text;
    } rows[] = {
        {12e-9, "12n"},         // 12000 ps
        {250e-12, "250p"},      // picoseconds
        {10000e-12, "10000p"},  // exactly 10000 ps stays in picoseconds
        {10600e-12, "11n"},     // 10.6 ns rounds half up
        {0.4e-12, "0p"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatDelay(r.seconds), std::string(1, '\x11') + r.text) << r.seconds;
}

TEST_F(PlotTest, BandsAreSortedByLabelWithTheLastAtTheBottom) {
    PlottedNodes({{"a", kKindPlain}, {"b", kKindPlain}, {"c", kKindPlain}});
    NodeTable[2]->display = 2;
    ComputeScales();
    LayoutBands();
    ASSERT_EQ(plot.bandCount, 3);
    // c (node 4) at the bottom band, a (node 2) at the top.
    EXPECT_EQ(plot.bandNodes[1], 4);
    EXPECT_EQ(plot.bandNodes[2], 3);
    EXPECT_EQ(plot.bandNodes[3], 2);
    // Three bands of 409 / 3 pixels from y 30; the nodes carry their band's y.
    EXPECT_EQ(plot.bandY[1], 30);
    EXPECT_EQ(plot.bandY[2], 166);
    EXPECT_EQ(plot.bandY[3], 303);
    EXPECT_EQ(NodeTable[4]->traceBase, 30);
    EXPECT_EQ(NodeTable[2]->traceBase, 303);
    EXPECT_EQ(plot.bandLabels[3], "\x13,a");
}

TEST_F(PlotTest, EachKindHasItsPictogram) {
    // Same name for all: the order of the bands then follows the pictograms alone.
    const struct {
        uint8_t kind;
        char pictogram;
    } rows[] = {
        {kKindVdd, 12}, {kKindVss, 13}, {kKindPlain, 19}, {kKindPulse, 5}, {kKindClock, 7},
    };
    std::vector<std::pair<std::string, uint8_t>> nodes;
    for (const auto& r : rows) nodes.push_back({"x", r.kind});
    PlottedNodes(nodes);
    ComputeScales();
    LayoutBands();
    ASSERT_EQ(plot.bandCount, 5);
    for (int i = 1; i <= 5; ++i) {
        const Node& node = *NodeTable[plot.bandNodes[i]];
        for (const auto& r : rows)
            if (r.kind == node.kind) {
                EXPECT_EQ(plot.bandLabels[i], std::string(1, r.pictogram) + ",x") << int(r.kind);
            }
    }
    // Descending: 19 (internal) lowest, then 13, 12, 7 and 5 at the top.
    const uint8_t bottomUp[] = {kKindPlain, kKindVss, kKindVdd, kKindClock, kKindPulse};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(NodeTable[plot.bandNodes[i]]->kind, bottomUp[i - 1]);
}

TEST_F(PlotTest, ScalesOfEachMode) {
    PlainNodes(1);
    ComputeScales();  // one node still gets a band of half the plot
    EXPECT_DOUBLE_EQ(plot.traceBandHeight, 409 / 2.0);
    EXPECT_DOUBLE_EQ(plot.pixelsPerVolt, 409 / (6.0 * 2));
    EXPECT_DOUBLE_EQ(simState.pixelsPerSecond, 459 / 20e-9);
    EXPECT_EQ(simState.plotLeft, 80);
    PlainNodes(19);  // twenty plotted: sixteen bands share the plot
    ComputeScales();
    EXPECT_EQ(plottedCount, 20);
    EXPECT_DOUBLE_EQ(plot.traceBandHeight, 409 / 16.0);

    showCurrents = true;
    ComputeScales();
    EXPECT_DOUBLE_EQ(plot.pixelsPerVolt, 209 / 5.0);
    EXPECT_DOUBLE_EQ(plot.pixelsPerAmpere, 180 / 0.01);
    EXPECT_EQ(plot.ampBase, 261);
    EXPECT_EQ(plot.voltBase, 30);

    showCurrents = false;
    transferMode = true;
    supplyHigh = 3.3;  // the transfer plot keeps its 5 V full scale
    ComputeScales();
    EXPECT_DOUBLE_EQ(plot.transferScaleX, 459 / 5.0);
    EXPECT_DOUBLE_EQ(plot.transferScaleY, 409 / 5.0);
}

TEST_F(PlotTest, SeventeenthPlottedNodeOnIsLeftOutAndTold) {
    PlainNodes(16);
    ComputeScales();
    DrawAxes();
    EXPECT_EQ(plot.bandCount, 16);
    EXPECT_EQ(plot.nodesLeftOut, 0);
    EXPECT_EQ(buttonCount, kPanelButtons + 16);
    const int quiet = PlaneBitsIn(drawState.bluePlane, 400, 447, 616, 464);

    PlainNodes(2);  // nodes 18 and 19
    ComputeScales();
    DrawAxes();
    ASSERT_EQ(plot.bandCount, 16);
    EXPECT_EQ(plot.nodesLeftOut, 2);
    EXPECT_EQ(buttonCount, kPanelButtons + 16);                      // never past the band tables
    for (int i = 1; i <= 16; ++i) EXPECT_LE(plot.bandNodes[i], 17);  // the first 16 in node order
    EXPECT_EQ(BandOfNode(18), 0);
    EXPECT_EQ(BandOfNode(19), 0);
    EXPECT_GT(PlaneBitsIn(drawState.bluePlane, 400, 447, 616, 464), quiet + 50);  // the note

    // A left-out node draws no trace; a banded one does.
    NodeTable[19]->voltage = NodeTable[18]->voltage = NodeTable[17]->voltage = 5.0;
    simState.xPrev = 100;
    simState.xCur = 120;
    static uint8_t before[4][kPlaneBytes];
    std::memcpy(before, displayPlanes, sizeof before);
    DrawTraceStep(19);
    EXPECT_EQ(std::memcmp(before, displayPlanes, sizeof before), 0);
    DrawTraceStep(17);
    EXPECT_NE(std::memcmp(before, displayPlanes, sizeof before), 0);

    // "I&V" shares one axis, so there is nothing left out to tell.
    showCurrents = true;
    ComputeScales();
    DrawAxes();
    EXPECT_EQ(PlaneBitsIn(drawState.bluePlane, 400, 447, 616, 464), quiet);
}

TEST_F(PlotTest, TimeAxisHasTenTicksAndTenthsBelow9ns) {
    PlainNodes(1);
    const struct {
        double end;
        bool point;  // the decimal point before the last digit of the second label
    } rows[] = {{5e-9, true}, {20e-9, false}, {9e-9, true}, {10e-9, false}};
    for (const auto& r : rows) {
        simEndTime = r.end;
        ComputeScales();
        DrawAxes();
        // Ticks every nint(45.9) = 46 pixels from x 80; the second label "5" or "2"
        // stands at x 123, its point one pixel left of the glyph.
        EXPECT_EQ(PlaneBitsIn(drawState.bluePlane, 122, 12, 122, 12), r.point ? 1 : 0) << r.end;
        for (int i = 0; i < 10; ++i)
            EXPECT_GT(PlaneBitsIn(drawState.bluePlane, 80 + 46 * i, 200, 80 + 46 * i, 440), 20)
                << r.end << " tick " << i;
        EXPECT_LT(PlaneBitsIn(drawState.bluePlane, 540, 200, 540, 440), 3) << r.end;
    }
}

TEST_F(PlotTest, DelayIsMeasuredFromEachInputCrossingToTheNextOutputCrossing) {
    PlottedNodes({{"in", kKindClock}, {"out", kKindPlain}});
    ComputeScales();
    DrawAxes();
    inNode = 2;
    outNode = 3;
    const int16_t in = 2, out = 3;
    simState.runStartTime = 0;
    auto cross = [](int16_t n, double t, bool rise) { ShowCrossing({t, n, rise}); };
    cross(out, 0.5e-9, false);  // the output first: nothing armed, nothing measured
    EXPECT_FALSE(plot.delayArmed);
    EXPECT_TRUE(plot.delayLabels.empty());
    cross(in, 1.2e-9, true);
    EXPECT_TRUE(plot.delayArmed);
    EXPECT_DOUBLE_EQ(plot.inCrossTime, 1.2e-9);
    cross(out, 1.4537e-9, false);
    EXPECT_FALSE(plot.delayArmed);
    EXPECT_DOUBLE_EQ(plot.outCrossTime, 1.4537e-9);
    EXPECT_DOUBLE_EQ(plot.inCrossTime, 1.4537e-9);  // the next delay starts from here
    cross(out, 2e-9, true);                         // not armed again: ignored
    EXPECT_DOUBLE_EQ(plot.outCrossTime, 1.4537e-9);
    // The text sits at the crossing's own x, at mid-band height, in the white plane,
    // with the interpolated delay (254 ps, not a multiple of the display points). It
    // is written when the next delay is known to stand clear of it, or the run ends.
    EXPECT_TRUE(plot.delayLabels.empty());
    FlushDelayText();
    ASSERT_EQ(plot.delayLabels.size(), 1u);
    const DelayLabel label = plot.delayLabels[0];
    EXPECT_EQ(label.text,
              "\x11"
              "254p");
    EXPECT_EQ(label.x,
              plotLeft + static_cast<int16_t>(std::lround(1.4537e-9 * simState.pixelsPerSecond)));
    const int16_t yOut = static_cast<int16_t>(NodeTable[out]->traceBase + 85 - 8);
    EXPECT_EQ(label.y, yOut);
    EXPECT_GT(PlaneBitsIn(drawState.whitePlane, label.x, yOut, label.x + 39, yOut + 17), 20);
    // Delays closer than a text's width go on the row below; one that fits on
    // neither row takes the place of the older waiting text, before either is
    // written. One far enough to the right stands beside them.
    DrawAxes();
    cross(in, 1.2e-9, true);
    cross(out, 1.4537e-9, false);  // 254p
    cross(in, 1.5e-9, true);
    cross(out, 1.6e-9, false);  // 100p, a row lower
    cross(in, 1.7e-9, true);
    cross(out, 1.75e-9, false);  // 50p, in the place of 254p
    FlushDelayText();
    ASSERT_EQ(plot.delayLabels.size(), 2u);
    std::vector<std::pair<std::string, int16_t>> shown;
    for (const DelayLabel& l : plot.delayLabels) shown.push_back({l.text.substr(1), l.y});
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, int16_t>>{
                         {"100p", static_cast<int16_t>(yOut - 18)}, {"50p", yOut}}));
    const int before = PlaneBitsIn(drawState.whitePlane, 80, yOut, 539, yOut + 17);
    cross(in, 8e-9, true);
    cross(out, 8.3e-9, false);
    FlushDelayText();
    ASSERT_EQ(plot.delayLabels.size(), 3u);
    EXPECT_EQ(plot.delayLabels[2].y, yOut);
    EXPECT_GT(PlaneBitsIn(drawState.whitePlane, 80, yOut, 539, yOut + 17), before);
}

// Crossings come from the run's watch at each display point; a roll-back that takes
// back the latest ones and finds others shows those, and nothing twice.
TEST_F(PlotTest, CrossingsAfterARollBackAreShownOnce) {
    PlottedNodes({{"in", kKindClock}, {"out", kKindPlain}});
    ComputeScales();
    DrawAxes();
    inNode = 2;
    outNode = 3;
    simState.runStartTime = 0;
    StartCrossingMarks();
    watchedCrossings = {{1e-9, 2, true}, {1.3e-9, 3, false}};
    ShowNewCrossings();
    ShowNewCrossings();  // nothing new
    watchedCrossings = {{1e-9, 2, true}, {6e-9, 2, false}, {6.25e-9, 3, true}};
    ShowNewCrossings();
    FlushDelayText();
    ASSERT_EQ(plot.delayLabels.size(), 2u);
    EXPECT_EQ(plot.delayLabels[0].text.substr(1), "300p");
    EXPECT_EQ(plot.delayLabels[1].text.substr(1), "250p");
}

// A circuit without any input: the output's rises give its period.
TEST_F(PlotTest, AFreeRunningOutputShowsItsPeriod) {
    PlottedNodes({{"ring", kKindPlain}});
    ComputeScales();
    DrawAxes();
    inNode = 0;
    outNode = 2;
    simState.runStartTime = 0;
    for (const Crossing& c : std::vector<Crossing>{{1e-9, 2, true},
                                                   {1.5e-9, 2, false},
                                                   {2.2e-9, 2, true},
                                                   {2.7e-9, 2, false},
                                                   {3.4e-9, 2, true},
                                                   {4.6e-9, 2, true}})
        ShowCrossing(c);
    FlushDelayText();
    // 1.2 ns apart at this scale's 23 pixels per nanosecond, less than a text's
    // width: the second period goes on the row below, the third fits beside the first.
    ASSERT_EQ(plot.delayLabels.size(), 3u);
    double times[3];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plot.delayLabels[i].text,
                  "\x11"
                  "1200p");
        times[i] = plot.delayLabels[i].time;
    }
    std::sort(times, times + 3);
    EXPECT_DOUBLE_EQ(times[0], 2.2e-9);
    EXPECT_DOUBLE_EQ(times[1], 3.4e-9);
    EXPECT_DOUBLE_EQ(times[2], 4.6e-9);
}

// A step as long as the window leaves no step to run: the plot says so, and says
// nothing once a step fits.
TEST_F(PlotTest, AWindowWithoutAStepSaysSo) {
    PlottedNodes({{"in", kKindClock}, {"out", kKindPlain}});
    for (const double step : {5e-12, 20e-9, 1e-3}) {
        SCOPED_TRACE(step);
        timeStep = step;
        ComputeScales();
        DrawAxes();
        const int text = PlaneBitsIn(drawState.bluePlane, plotLeft + 20, 289, plotLeft + 280, 350);
        if (step < 1e-9) {
            EXPECT_LT(text, 60);  // the dotted grid alone
        } else {
            EXPECT_GT(text, 300);
        }
    }
}

// After the transfer plot, the time plot leaves nothing of its axis texts behind.
TEST_F(PlotTest, LeavingTheTransferPlotLeavesNoneOfItsTexts) {
    PlottedNodes({{"in", kKindClock}, {"out", kKindPlain}});
    inNode = 2;
    outNode = 3;
    SelectPlane(drawState.bluePlane);
    transferMode = true;
    ComputeScales();
    DrawAxes();
    EXPECT_GT(PlaneBitsIn(drawState.bluePlane, 25, 7, 79, 30), 20);  // "(out)" and "0"
    transferMode = false;
    ComputeScales();
    DrawAxes();
    EXPECT_EQ(PlaneBitsIn(drawState.bluePlane, 25, 7, 76, 29), 0);
}

}  // namespace

// The first piece of each sweep starts at the window's edge the sweep starts from (the
// right edge going down, the left going up), at the settled output level, whatever
// the plotted voltages held before; it ends at the first point.
TEST_F(PlotTest, EachSweepsFirstPieceStartsAtTheEdgeItSweepsFrom) {
    PlottedNodes({{"in", kKindPulse}, {"out", kKindPlain}});
    inNode = 2;
    outNode = 3;
    transferMode = true;
    ComputeScales();
    const struct {
        const char* what;
        bool down;
        int16_t k, edge;
        double in, out;  // the first point's settled voltages
    } rows[] = {
        {"downward", true, kSweepPoints, plotRight, 4.5, 0.5},
        {"upward", false, 0, plotLeft, 0.5, 4.5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SetInk(0);
        FillRectAllPlanes(0, 0, kScreenWidth - 1, kScreenHeight - 1);
        simState.sweepReverse = r.down;
        NodeTable[inNode]->plottedVoltage = 2.5;  // what the last display point left
        NodeTable[outNode]->plottedVoltage = 2.5;
        NodeTable[inNode]->voltage = r.in;
        NodeTable[outNode]->voltage = r.out;
        DrawTransferPoint(r.k);
        const int plane = r.down ? drawState.greenPlane : drawState.redPlane;
        const int y = plotBottom + static_cast<int>(std::lround(r.out * plot.transferScaleY));
        const int x = plotLeft + static_cast<int>(std::lround(r.in * plot.transferScaleX));
        EXPECT_EQ((PixelIndex(r.edge, y) >> plane) & 1, 1);
        // A line leaves out its end point: the pixel beside it, on the edge's side.
        EXPECT_EQ((PixelIndex(r.down ? x + 1 : x - 1, y) >> plane) & 1, 1);
        // Flat at the output level: nothing above or below it at the edge.
        EXPECT_EQ(PlaneBitsIn(plane, r.edge, y + 1, r.edge, y + 20), 0);
        EXPECT_EQ(PlaneBitsIn(plane, r.edge, y - 20, r.edge, y - 1), 0);
    }
}
