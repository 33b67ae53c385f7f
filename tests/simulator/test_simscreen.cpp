// The simulator screen: the time-window, current-scale and step rules as tables, the
// mode switches, and Simulate on the bundled inverter driven as a user does it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/windows.h"
#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/engine.h"
#include "simulator/plot.h"
#include "simulator/simbatch.h"
#include "simulator/simscreen.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;
using orb_test::Picture;

namespace {

class SimScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        supplyHigh = 5.0;
        showCurrents = transferMode = false;
        PushButtonLevel();
        buttonCount = kPanelButtons;
    }
};

long WindowNs() {
    return std::lround(simEndTime * 1e9);
}

TEST_F(SimScreenTest, SnapAtOpeningRoundsIntoTheList) {
    const long rows[][2] = {
        {1000, 1000}, {600, 1000}, {599, 500}, {200, 500}, {199, 200}, {120, 200},
        {119, 100},   {60, 100},   {59, 50},   {20, 50},   {19, 20},   {12, 20},
        {11, 10},     {6, 10},     {5, 5},     {2, 5},     {1, 1},     {0, 1},
    };
    for (const auto& r : rows) {
        simEndTime = r[0] * 1e-9;
        SnapTimeWindow();
        EXPECT_EQ(WindowNs(), r[1]) << r[0] << " ns";
    }
}

TEST_F(SimScreenTest, TimeWindowButtonsStepThroughTheList) {
    const long shorter[][2] = {{1000, 500}, {500, 200}, {200, 100}, {100, 50}, {50, 20},
                               {20, 10},    {10, 5},    {5, 1},     {1, 1}};
    const long longer[][2] = {{1, 5},     {5, 10},    {10, 20},    {20, 50},    {50, 100},
                              {100, 200}, {200, 500}, {500, 1000}, {1000, 1000}};
    for (const auto& r : shorter) {
        simEndTime = r[0] * 1e-9;
        ChangeTimeWindow(kShorter);
        EXPECT_EQ(WindowNs(), r[1]) << "< at " << r[0] << " ns";
    }
    for (const auto& r : longer) {
        simEndTime = r[0] * 1e-9;
        ChangeTimeWindow(kLonger);
        EXPECT_EQ(WindowNs(), r[1]) << "> at " << r[0] << " ns";
        EXPECT_DOUBLE_EQ(simState.pixelsPerSecond, 459 / simEndTime);  // scales follow
    }
}

TEST_F(SimScreenTest, CurrentScaleChangesOnlyInIVMode) {
    const double larger[][2] = {{0.001, 0.005}, {0.005, 0.01}, {0.01, 0.05},
                                {0.05, 0.1},    {0.1, 0.5},    {0.5, 0.5}};
    const double smaller[][2] = {{0.5, 0.1},    {0.1, 0.05},    {0.05, 0.01},
                                 {0.01, 0.005}, {0.005, 0.001}, {0.001, 0.001}};
    showCurrents = true;
    for (const auto& r : larger) {
        plot.currentScale = r[0];
        ChangeCurrentScale(kLarger);
        EXPECT_DOUBLE_EQ(plot.currentScale, r[1]) << "larger from " << r[0];
        EXPECT_DOUBLE_EQ(plot.pixelsPerAmpere, 180 / r[1]);
    }
    for (const auto& r : smaller) {
        plot.currentScale = r[0];
        ChangeCurrentScale(kSmaller);
        EXPECT_DOUBLE_EQ(plot.currentScale, r[1]) << "smaller from " << r[0];
    }
    showCurrents = false;
    plot.currentScale = 0.01;
    ChangeCurrentScale(kLarger);
    ChangeCurrentScale(kSmaller);
    ChangeCurrentScale(kSmaller);
    EXPECT_DOUBLE_EQ(plot.currentScale, 0.01);
}

TEST_F(SimScreenTest, ModeSwitchesExcludeEachOther) {
    const struct {
        bool currents, transfer;  // before
        bool viaTransfer;         // the switch pressed: V&V, else I&V
        bool currentsAfter, transferAfter;
    } rows[] = {
        {false, false, false, true, false},  // I&V on
        {true, false, false, false, false},  // I&V off
        {false, true, false, true, false},   // I&V from V&V
        {false, false, true, false, true},   // V&V on
        {false, true, true, false, false},   // V&V off
        {true, false, true, false, true},    // V&V from I&V
    };
    for (const auto& r : rows) {
        showCurrents = r.currents;
        transferMode = r.transfer;
        if (r.viaTransfer)
            ToggleTransfer();
        else
            ToggleShowCurrents();
        EXPECT_EQ(showCurrents, r.currentsAfter);
        EXPECT_EQ(transferMode, r.transferAfter);
    }
}

TEST_F(SimScreenTest, StepSliderSetsHalfAPicosecondPerPixelAndNeverBelow1ps) {
    const struct {
        int16_t mouseX;
        double step;
    } rows[] = {
        {546 + 20, 10e-12},  // 20 pixels right of the knob's zero
        {546 + 68, 34e-12},  // the right edge: the widest step
        {546 + 1, 1e-12},    // half a picosecond is raised to the floor
        {546, 1e-12},        // zero
        {540, 1e-12},        // left of the slider
    };
    for (const auto& r : rows) {
        mouseX = r.mouseX;
        mouseY = 220;
        SetStepFromSlider();
        EXPECT_DOUBLE_EQ(timeStep, r.step) << r.mouseX;
    }
}

TEST_F(SimScreenTest, EachPanelButtonSitsWhereItShouldAndDoesItsAction) {
    std::string dir = orb_test::MakeTempDir("panel");
    ASSERT_EQ(chdir(dir.c_str()), 0);  // the print button's dump lands here
    const struct {
        int16_t button, x, y;  // a point inside it, screen pixels
        bool leaves, continues;
        double endNs, scale, stepPs;
        bool currents, transfer, printed;
    } rows[] = {
        // Start: 20 ns, 0.01 A, 5 ps, "I&V" on. Only More goes on to a run; the
        // others end with the Esc that follows them.
        {kButtonQuit, 579, 25, true, false, 20, 0.01, 5, true, false, false},
        {kButtonMore, 579, 65, true, true, 20, 0.01, 5, true, false, false},
        {kButtonPrint, 579, 117, false, false, 20, 0.01, 5, true, false, true},
        {kButtonShorter, 560, 160, false, false, 10, 0.01, 5, true, false, false},
        {kButtonLonger, 598, 160, false, false, 50, 0.01, 5, true, false, false},
        {kButtonLarger, 560, 190, false, false, 20, 0.05, 5, true, false, false},
        {kButtonSmaller, 598, 190, false, false, 20, 0.005, 5, true, false, false},
        {kButtonStep, 566, 220, false, false, 20, 0.01, 10, true, false, false},
        {kButtonCurrents, 579, 250, false, false, 20, 0.01, 5, false, false, false},
        {kButtonTransfer, 579, 280, false, false, 20, 0.01, 5, false, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        unlink("ORB.PRN");
        // Only Quit and More leave the menu; Esc ends it after the others. The pointer
        // line holds the Esc back until the button's action is done (a dump would
        // take a key typed ahead as its stop).
        const std::string at = std::to_string(r.x) + " " + std::to_string(r.y);
        orb_test::StartFreshProgram(
            {true, false}, "click " + at + "\n" + (r.leaves ? "" : "move " + at + "\nkey Esc\n"));
        simEndTime = 20e-9;
        timeStep = 5e-12;
        plot.currentScale = 0.01;
        showCurrents = true;
        transferMode = false;
        DrawPanel();
        ComputeScales();
        DrawAxes();
        mouseX = r.x;
        mouseY = r.y;
        ASSERT_EQ(ButtonUnderCursor(), r.button);
        bool continues = false;
        SimulatorMenu(continues);
        EXPECT_EQ(continues, r.continues);
        EXPECT_EQ(WindowNs(), r.endNs);
        EXPECT_DOUBLE_EQ(plot.currentScale, r.scale);
        EXPECT_DOUBLE_EQ(timeStep, r.stepPs * 1e-12);
        EXPECT_EQ(showCurrents, r.currents);
        EXPECT_EQ(transferMode, r.transfer);
        EXPECT_EQ(access("ORB.PRN", F_OK) == 0, r.printed);
    }
}

TEST_F(SimScreenTest, PanelButtonsHaveTheirRectanglesAndLabels) {
    LoadFont();
    // Each button's registered rectangle (screen pixels) and the label written in it
    // (empty: a pictogram, a slider or the other half of a pair).
    const struct {
        int16_t button, x1, y1, x2, y2;
        int16_t textX, textY;
        std::string text;
    } rows[] = {
        {kButtonQuit, 544, 15, 614, 35, 559, 17, "Quit"},
        {kButtonMore, 544, 45, 614, 85, 559, 58, "More"},
        {kButtonPrint, 554, 95, 604, 140, 0, 0, ""},
        {kButtonShorter, 544, 150, 576, 170, 559, 152, "<   >"},
        {kButtonLonger, 582, 150, 614, 170, 0, 0, ""},
        {kButtonLarger, 544, 180, 576, 200, 559, 182, std::string{'\x16', ' ', ' ', ' ', '\x17'}},
        {kButtonSmaller, 582, 180, 614, 200, 0, 0, ""},
        {kButtonStep, 544, 210, 614, 230, 0, 0, ""},
        {kButtonCurrents, 544, 240, 614, 260, 564, 243, "I&V"},
        {kButtonTransfer, 544, 270, 614, 290, 564, 272, "V&V"},
    };
    auto ink = [](int16_t x, int16_t y) { return (PixelIndex(x, y) >> drawState.bluePlane) & 1; };
    InitScreen();
    DrawPanel();
    ASSERT_EQ(buttonCount, kPanelButtons);
    std::vector<int> panel;
    for (int16_t y = 0; y <= maxY; ++y)
        for (int16_t x = kPanelX; x <= maxX; ++x) panel.push_back(ink(x, y));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        const Button& b = ButtonLevels[buttonLevel][r.button];
        EXPECT_EQ(b.x1, r.x1);
        EXPECT_EQ(b.y1, r.y1);
        EXPECT_EQ(b.x2, r.x2);
        EXPECT_EQ(b.y2, r.y2);
        if (r.text.empty()) continue;
        // Every pixel of the label, written alone on a clear screen, is inked on the
        // panel at the same place (a pair's label runs on over its other half).
        InitScreen();
        SelectPlane(drawState.bluePlane);
        SetInk(1);
        DrawText(r.textX, r.textY, r.text);
        int pixels = 0, missing = 0;
        for (int16_t y = 0; y <= maxY; ++y)
            for (int16_t x = kPanelX; x <= maxX; ++x)
                if (ink(x, y)) {
                    ++pixels;
                    missing +=
                        !panel[static_cast<size_t>(y) * (maxX - kPanelX + 1) + (x - kPanelX)];
                }
        EXPECT_GT(pixels, 10);
        EXPECT_EQ(missing, 0);
    }
}

TEST_F(SimScreenTest, PanelTellsTheSubStepWhenTheEngineSplitsSteps) {
    LoadFont();
    // The step texts stand above the mode switches: "Step", the set step and, when
    // the step is split, "runs as" and the sub-step (y 305 .. 380 on the screen).
    auto inkAt = [](int16_t y1, int16_t y2) {
        int n = 0;
        for (int16_t x = kPanelX; x < kPanelX + 72; ++x)
            for (int16_t y = y1; y <= y2; ++y) n += (PixelIndex(x, y) >> drawState.bluePlane) & 1;
        return n;
    };
    timeStep = 34e-12;
    simState.stabilityLimit = 1.0;  // far above any step: no split
    DrawStepSlider();
    EXPECT_GT(inkAt(345, 380), 50);  // "Step" and "34.0ps"
    EXPECT_EQ(inkAt(305, 342), 0);
    simState.stabilityLimit = 20e-12;  // 34 ps runs as 4 x 8.5 ps, under half the limit
    DrawStepSlider();
    EXPECT_GT(inkAt(305, 342), 50);
    // The smallest split is told too; a step the engine takes whole is not.
    simState.stabilityLimit = 100e-12;  // 34 ps as 2 x 17 ps, under a quarter of it
    ASSERT_EQ(SubStepsFor(timeStep, simState.stabilityLimit), 2);
    DrawStepSlider();
    EXPECT_GT(inkAt(305, 342), 50);
    simState.stabilityLimit = 200e-12;  // 34 ps is under a quarter: one piece
    ASSERT_EQ(SubStepsFor(timeStep, simState.stabilityLimit), 1);
    DrawStepSlider();
    EXPECT_EQ(inkAt(305, 342), 0);
    // The knob stays at the set step: 2 + nint(34e-12 * 2e12) = 70, held at x2 - 5.
    EXPECT_TRUE((PixelIndex(kPanelX + 63, kPanelY + 205) >> drawState.bluePlane) & 1);
}

TEST(StepText, PicosecondsWithThreeFigures) {
    const struct {
        double seconds;
        const char* text;
    } rows[] = {{34e-12, "34.0ps"}, {5e-12, "5.00ps"},    {2.5e-12, "2.50ps"},
                {250e-12, "250ps"}, {99.96e-12, "100ps"}, {9.996e-12, "10.0ps"}};
    for (const auto& r : rows) EXPECT_EQ(FormatStep(r.seconds), r.text) << r.seconds;
}

// ---- The real program -------------------------------------------------------------------

// Pointer lines wait for the program's next look at the mouse, so a run is not
// stopped by them (a key would stop it). The cursor sits on More after each run.
const char kAfterTitle[] = "wait 7000\n";
const char kAtMenu[] = "move 579 65\n";
const char kMore[] = "click 579 65\n";
const char kVV[] = "click 579 280\n";

// Pixels of exactly one colour in a rectangle of a snapshot.
int CountColour(const Picture& p, uint32_t colour, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y) n += p.At(x, y) == colour;
    return n;
}

// The colour of a pixel that only plane p holds (the palette of the colour screen).
uint32_t PlaneColour(int p) {
    static const int kValues[4] = {57, 2, 4, 63};
    return RegisterColour(kValues[p]);
}

orb_test::RunResult SimulateInverter(const std::string& script, std::string dir = "") {
    if (dir.empty()) dir = orb_test::MakeTempDir("simscreen");
    orb_test::WriteFile(dir + "/inverter.ORB",
                        orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB"));
    return orb_test::RunOrb(kAfterTitle + script, {"inverter.ORB"}, dir);
}

TEST(SimulatorScreen, InverterRunsAtOnceWithBothTracesInTheirBands) {
    std::string script = "key S\n" + std::string(kAtMenu) + "snap run.png\nkey Esc\n";
    orb_test::RunResult r = SimulateInverter(script);
    ASSERT_EQ(r.status, 0) << r.err;
    // The deck is written under the design name before the screen opens.
    std::string deck = orb_test::ReadFile(r.dir + "/inverter.CIR");
    EXPECT_EQ(deck.rfind("CIRCUIT ", 0), 0u) << deck;
    EXPECT_NE(deck.find(".END"), std::string::npos);

    Picture p;
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/run.png", p));
    // Labels "\x07,in" and "\x13,out" sort "out" into the bottom band (0 V at y 30,
    // 5 V at y 200) and "in" into the top one (y 235 .. 405). The first plotted node
    // draws in plane 1 (green), the second in plane 2 (red).
    const uint32_t green = PlaneColour(1), red = PlaneColour(2);
    const int outGreen = CountColour(p, green, 81, 31, 538, 201);
    const int outRed = CountColour(p, red, 81, 31, 538, 201);
    const int inGreen = CountColour(p, green, 81, 234, 538, 406);
    const int inRed = CountColour(p, red, 81, 234, 538, 406);
    // Each band holds one trace: a 6 ns clock over 50 ns swings eight times.
    EXPECT_GT(std::max(outGreen, outRed), 1500);
    EXPECT_GT(std::max(inGreen, inRed), 1500);
    EXPECT_EQ(std::min(outGreen, outRed), 0);
    EXPECT_EQ(std::min(inGreen, inRed), 0);
    EXPECT_NE(outGreen > outRed, inGreen > inRed);  // in different planes
    // Between the bands and above the top one: no trace.
    EXPECT_EQ(CountColour(p, green, 81, 206, 538, 229) + CountColour(p, red, 81, 206, 538, 229), 0);
    EXPECT_EQ(CountColour(p, green, 81, 410, 538, 443) + CountColour(p, red, 81, 410, 538, 443), 0);
    // Both rails reached: the out trace touches 0 V and 5 V of its band.
    const uint32_t outColour = outGreen > outRed ? green : red;
    EXPECT_GT(CountColour(p, outColour, 81, 29, 538, 31), 50);
    EXPECT_GT(CountColour(p, outColour, 81, 199, 538, 201), 50);
}

// Monochrome (key M): white paper, and every pixel of the traces that the colour
// screen draws in green or red is black at the same place; nothing is in colour.
TEST(SimulatorScreen, MonochromeDrawsTheSameTracesBlackOnWhitePaper) {
    const std::string script = std::string(kAtMenu) + "snap run.png\nkey Esc\n";
    orb_test::RunResult colourRun = SimulateInverter("key S\n" + script);
    orb_test::RunResult monoRun = SimulateInverter("key M\nkey S\n" + script);
    ASSERT_EQ(colourRun.status, 0) << colourRun.err;
    ASSERT_EQ(monoRun.status, 0) << monoRun.err;
    Picture colour, mono;
    ASSERT_TRUE(orb_test::ReadPng(colourRun.dir + "/run.png", colour));
    ASSERT_TRUE(orb_test::ReadPng(monoRun.dir + "/run.png", mono));
    const uint32_t black = RegisterColour(0), white = RegisterColour(63);
    const uint32_t green = PlaneColour(1), red = PlaneColour(2);
    int coloured = 0, trace = 0, traceBlack = 0;
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 480; ++y) {
            coloured += mono.At(x, y) != black && mono.At(x, y) != white;
            if (x < 81 || x > 538 || y < 29 || y > 443) continue;
            if (colour.At(x, y) != green && colour.At(x, y) != red) continue;
            ++trace;
            traceBlack += mono.At(x, y) == black;
        }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(trace, 3000);
    EXPECT_EQ(traceBlack, trace);
    EXPECT_GT(CountColour(mono, white, 81, 31, 538, 406), 60000);  // the paper
}

TEST(SimulatorScreen, DeckThatCannotBeWrittenIsReportedAndTheScreenStillOpens) {
    std::string dir = orb_test::MakeTempDir("simscreen");
    ASSERT_EQ(mkdir((dir + "/inverter.CIR").c_str(), 0755), 0);  // a folder in the way
    // The click closes message 13; the pointer lines wait for the screen's menu.
    orb_test::RunResult r = SimulateInverter(
        "key S\nclick 300 300\n" + std::string(kAtMenu) + "snap run.png\nkey Esc\n", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Error 13: An error occured while | writing to "), std::string::npos)
        << r.err;
    Picture p;
    ASSERT_TRUE(orb_test::ReadPng(dir + "/run.png", p));
    EXPECT_GT(CountColour(p, PlaneColour(1), 81, 31, 538, 443) +
                  CountColour(p, PlaneColour(2), 81, 31, 538, 443),
              3000);
}

TEST(SimulatorScreen, PrintButtonDumpsTheScreen) {
    orb_test::RunResult r =
        SimulateInverter("key S\nclick 579 110\n" + std::string(kAtMenu) + "key Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string dump = orb_test::ReadFile(r.dir + "/ORB.PRN");
    // The dot-matrix stream of the bundled font file: line spacing, 60 bands of 640
    // columns, the closing feeds and the spacing reset.
    ASSERT_GE(dump.size(), 3u);
    EXPECT_EQ(dump.substr(0, 3), std::string("\x1b"
                                             "3\x18"));
    EXPECT_EQ(dump.size(), 3 + 60 * (4 + 640 + 2) + 4 + 2u);
}

TEST(SimulatorScreen, TransferSweepsAlternateDirectionAndColour) {
    std::string script = "key S\n" + std::string(kVV) + kMore + kAtMenu + "snap up.png\n" + kMore +
                         kAtMenu + "snap both.png\nkey Esc\n";
    orb_test::RunResult r = SimulateInverter(script);
    ASSERT_EQ(r.status, 0) << r.err;
    Picture up, both;
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/up.png", up));
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/both.png", both));
    const uint32_t green = PlaneColour(1), red = PlaneColour(2);
    // More in "V&V" first turns the direction round: the opening sweep would run
    // down (green), the first More runs it up (red), the second down again.
    EXPECT_GT(CountColour(up, red, 81, 31, 538, 438), 300);
    EXPECT_EQ(CountColour(up, green, 81, 31, 538, 438), 0);
    EXPECT_GT(CountColour(both, green, 81, 31, 538, 438), 150);
    // The inverter's curve: output high on the left, low on the right.
    EXPECT_GT(CountColour(up, red, 81, 420, 150, 439), 20);
    EXPECT_GT(CountColour(up, red, 470, 30, 538, 50), 20);
}

// In this process, on the real program's screen: the node buttons beside the bands.
class SimulatorSession : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orb_test::MakeTempDir("session");
        orb_test::WriteFile(dir + "/inverter.ORB", orb_test::ReadFile(std::string(ORB_SOURCE_DIR) +
                                                                      "/examples/inverter.ORB"));
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void Start(const std::string& script) {
        orb_test::StartFreshProgram({}, "key Space\n" + script);
        bool ok = false;
        StartUp(ok);
        ASSERT_TRUE(ok);
        ReadLayout("inverter.ORB", false);
    }
    static int16_t NodeNamed(const std::string& name) {
        for (int32_t n = 2; n <= nodeCount; ++n)
            if (NodeTable[n]->name == name) return n;
        return 0;
    }
    std::string dir;
};

TEST_F(SimulatorSession, RightReleaseOnANameMarksTheOutputLeftClickTheInput) {
    // "in" has the top band (its button y 235 .. 265), "out" the bottom one (30 .. 60).
    Start(std::string(kAtMenu) + "click 50 250 right\nclick 50 45\nsnap marks.png\nkey Esc\n");
    DispatchEvent('S', 0);
    const int16_t in = NodeNamed("in"), out = NodeNamed("out");
    ASSERT_GT(in, 1);
    ASSERT_GT(out, 1);
    EXPECT_EQ(outNode, in);
    EXPECT_EQ(inNode, out);
    // The output mark stands 10 pixels right of the input mark's place, below the label.
    Picture p;
    ASSERT_TRUE(orb_test::ReadPng(dir + "/marks.png", p));
    auto marked = [&](int x, int y) {
        int n = 0;
        for (int dx = 0; dx < 8; ++dx)
            for (int dy = 0; dy < 10; ++dy) n += p.At(x + dx, y + dy) != p.At(20, 100);
        return n;
    };
    EXPECT_GT(marked(35, 235), 5);  // output mark on "in"
    EXPECT_GT(marked(25, 30), 5);   // input mark on "out"
    EXPECT_EQ(marked(35, 30), 0);   // the output mark left "out"
}

TEST_F(SimulatorSession, EscLeavesOntoTheMainScreenAsItWas) {
    Start(std::string(kAtMenu) + "key Esc\n");
    // The editor as Simulate leaves it: circuit extracted (its status texts written),
    // tool 12 selected, the cursor at (300, 190).
    ExtractCircuit();
    SelectTool(12);
    MoveCursor(300, 190);
    static uint8_t before[4][kPlaneBytes];
    std::memcpy(before, displayPlanes, sizeof before);
    DispatchEvent('S', 0);
    EXPECT_DOUBLE_EQ(simState.simTime, 50e-9);  // the screen was open for one whole run
    EXPECT_FALSE(simScreen.continueSimulation);
    EXPECT_EQ(std::memcmp(before, displayPlanes, sizeof before), 0);
    EXPECT_EQ(buttonLevel, 1);  // the main screen's buttons are back
}

TEST_F(SimulatorSession, AnyKeyStopsTheRunAtOnce) {
    Start(std::string(kAtMenu) + "snap stopped.png\nkey Esc\n");
    ExtractCircuit();  // its own keyboard polls would take the key
    TypeAheadKey('x', 0);
    DispatchEvent('S', 0);
    // Not Esc: the run ends where it stands and the next one would continue in time.
    EXPECT_EQ(simState.stepIndex, 1);
    EXPECT_DOUBLE_EQ(simState.simTime, 50e-9);
    Picture p;
    ASSERT_TRUE(orb_test::ReadPng(dir + "/stopped.png", p));
    EXPECT_EQ(CountColour(p, PlaneColour(1), 81, 31, 538, 443) +
                  CountColour(p, PlaneColour(2), 81, 31, 538, 443),
              0);
}

TEST_F(SimulatorSession, TransferModeWithoutInputSaysSoAndSweepsNothing) {
    Start(std::string(kAtMenu) + "snap note.png\nkey Esc\n");
    // Nothing plotted: no input, no output.
    for (int32_t n = 2; n <= nodeCount; ++n) NodeTable[n]->display = 1;
    for (int32_t i = 1; i <= labelCount; ++i) LabelTable[i]->state = 1;
    transferMode = true;
    DispatchEvent('S', 0);
    EXPECT_EQ(inNode, 0);
    EXPECT_EQ(outNode, 0);
    Picture p;
    ASSERT_TRUE(orb_test::ReadPng(dir + "/note.png", p));
    // The note's text in the blue plane over the black window; no curve in green or red.
    EXPECT_GT(CountColour(p, PlaneColour(0), 100, 285, 530, 355), 300);
    EXPECT_EQ(CountColour(p, PlaneColour(1), 81, 31, 538, 438) +
                  CountColour(p, PlaneColour(2), 81, 31, 538, 438),
              0);
}

}  // namespace

namespace {

// The screen's run of a circuit already in the tables, as RunSimulatorScreen makes
// it, without its menu.
void RunAsTheScreenDoes() {
    PushButtonLevel();
    buttonCount = kPanelButtons;
    SnapTimeWindow();
    StartSimulator();
    ComputeScales();
    DrawAxes();
    const SimulatorHooks saved = simHooks;
    simHooks = ScreenHooks();
    SetClip(plotLeft, 25, plotRight, 444);
    StartCrossingMarks();
    RunTransient();
    ShowNewCrossings();
    FlushDelayText();
    ClipToScreen();
    simHooks = saved;
}

// No two texts of a row overlap.
void ExpectLabelsApart() {
    for (size_t i = 0; i < plot.delayLabels.size(); ++i)
        for (size_t j = i + 1; j < plot.delayLabels.size(); ++j) {
            const DelayLabel &a = plot.delayLabels[i], &b = plot.delayLabels[j];
            if (a.y != b.y) continue;
            const bool apart = b.x >= a.x + 8 * static_cast<int>(a.text.size()) ||
                               a.x >= b.x + 8 * static_cast<int>(b.text.size());
            EXPECT_TRUE(apart) << a.x << " " << b.x;
        }
}

}  // namespace

// Every delay text on the screen is the command line's crossing difference to the
// digits shown, at the default window, and no two texts run into each other.
TEST(SimulatorScreen, DelayTextsAreTheCommandLinesCrossingDifferences) {
    ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
    drawOnAdd = false;
    ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB", false);
    ExtractCircuit();
    ASSERT_TRUE(extractionValid);
    SnapTimeWindow();
    ASSERT_DOUBLE_EQ(simEndTime, 50e-9);
    // The command line's crossings and the delays they give, by output crossing.
    std::vector<std::pair<double, std::string>> expected;
    StartSimulator();
    const int16_t in = inNode, out = outNode;
    ASSERT_GT(in, 1);
    ASSERT_GT(out, 1);
    double armedAt = -1;
    for (const Crossing& c : SimulateCrossings()) {
        if (c.node == in) armedAt = c.time;
        if (c.node != out || armedAt < 0) continue;
        expected.push_back({c.time, FormatDelay(c.time - armedAt)});
        armedAt = -1;
    }
    ASSERT_GE(expected.size(), 10u);
    RunAsTheScreenDoes();
    // Two rows hold every delay of this window; the last, moved left to show whole
    // at the right edge, may take the place of the one before.
    EXPECT_GE(plot.delayLabels.size() + 1, expected.size());
    std::vector<DelayLabel> labels = plot.delayLabels;
    std::sort(labels.begin(), labels.end(),
              [](const DelayLabel& a, const DelayLabel& b) { return a.time < b.time; });
    size_t next = 0;
    for (const DelayLabel& label : labels) {
        while (next < expected.size() && expected[next].first < label.time) ++next;
        ASSERT_LT(next, expected.size());
        EXPECT_DOUBLE_EQ(label.time, expected[next].first);
        EXPECT_EQ(label.text, expected[next].second);
        // At the crossing, or moved left to end at the plot's right edge.
        const double x = std::min(plotLeft + label.time * simState.pixelsPerSecond,
                                  plotRight - 1.0 - 8.0 * label.text.size());
        EXPECT_NEAR(label.x, x, 0.5 + 1e-9);
    }
    // The last delay of the run is among them: where texts collide the newest wins.
    ASSERT_FALSE(labels.empty());
    EXPECT_DOUBLE_EQ(labels.back().time, expected.back().first);
    ExpectLabelsApart();
}

// A ring of five inverters has no input: it runs from its start voltages and the
// delay texts give the period of its output.
TEST(SimulatorScreen, ARingShowsItsPeriod) {
    ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
    int16_t err = 0;
    std::vector<int16_t> ring;
    for (int i = 0; i < 5; ++i) {
        AddNode("r" + std::to_string(i), err);
        ASSERT_EQ(err, 0);
        Node& n = *NodeTable[nodeCount];
        n.kind = kKindPlain;
        n.display = i == 4 ? 2 : 1;
        n.capacitance = 60e-15;
        n.lowLevel = i == 0 ? 1000 : 0;
        ring.push_back(nodeCount);
    }
    for (int i = 0; i < 5; ++i) {
        nmosTable[++nmosCount] = {6, 2, ring[i], 0, ring[(i + 1) % 5], kDiffn};
        pmosTable[++pmosCount] = {12, 2, ring[i], ring[(i + 1) % 5], 1, kDiffp};
    }
    simEndTime = 20e-9;
    SnapTimeWindow();
    StartSimulator();
    ASSERT_EQ(inNode, 0);
    ASSERT_EQ(outNode, ring[4]);
    std::vector<double> rises;
    for (const Crossing& c : SimulateCrossings())
        if (c.node == ring[4] && c.rise) rises.push_back(c.time);
    ASSERT_GE(rises.size(), 5u);
    RunAsTheScreenDoes();
    ASSERT_FALSE(plot.delayLabels.empty());
    for (const DelayLabel& label : plot.delayLabels) {
        size_t i = 1;
        while (i < rises.size() && rises[i] < label.time) ++i;
        ASSERT_LT(i, rises.size());
        EXPECT_DOUBLE_EQ(label.time, rises[i]);
        EXPECT_EQ(label.text, FormatDelay(rises[i] - rises[i - 1]));
    }
    ExpectLabelsApart();
}
