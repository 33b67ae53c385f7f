// Simulate's first half driven as a user would: key S extracts the inverter and
// checks its well, then the simulator screen opens and Esc leaves it again.
#include <gtest/gtest.h>

#include <string>

#include "support/orb_run.h"

using namespace orb_test;

namespace {

// An inverter whose well is tied to the vdd rail through a diffn tap, or left
// floating. The vdd label stands outside the well, so only the tap can tie it.
std::string Inverter(bool tied) {
    std::string s =
        "VERSION  3.01.00   9: 0\r\nFIG #inv.ORB\r\nBB(-6,-8,20,56)\r\n"
        "REC(-6,-8,26,4,ME)\r\nREC(-6,46,26,4,ME)\r\nREC(-5,25,24,20,CN)\r\n"
        "REC(0,0,14,6,DN)\r\nREC(0,30,14,12,DP)\r\nREC(6,-2,2,46,PO)\r\n"
        "REC(2,2,2,2,CO)\r\nREC(1,-4,4,9,ME)\r\nREC(10,2,2,2,CO)\r\nREC(2,32,2,2,CO)\r\n"
        "REC(2,38,2,2,CO)\r\nREC(1,31,4,15,ME)\r\nREC(10,32,2,2,CO)\r\nREC(10,38,2,2,CO)\r\n"
        "REC(9,1,4,40,ME)\r\n";
    if (tied) s += "REC(-4,40,4,10,DN)\r\nREC(-3,46,2,2,CO)\r\n";
    s += "TITLE 0 -6  #vss\r\n$0 1000 0 \r\nTITLE 0 48  #vdd\r\n$1 1000 0 \r\nFFIG \r\n";
    return s;
}

// Pixels of the drawing window that differ between two snapshots.
int DrawingWindowDifference(const RunResult& a, const RunResult& b) {
    Picture p, q;
    EXPECT_TRUE(ReadPng(a.snapshot, p));
    EXPECT_TRUE(ReadPng(b.snapshot, q));
    if (p.pixels.empty() || q.pixels.empty()) return -1;
    int differ = 0;
    for (int x = 16; x < 522; ++x)
        for (int y = 16; y < 447; ++y) differ += p.At(x, y) != q.At(x, y);
    return differ;
}

// Title screen away, then tool 12 selected with PgDn, so that a run with and a run
// without Simulate agree on the tool, its rubber band and the cursor.
std::string AtSimulateTool() {
    std::string s = "key Esc\n";
    for (int i = 1; i < 12; ++i) s += "ext PgDn\n";
    return s;
}

// Leaves the simulator screen once its first run has ended: the pointer line waits
// for the screen's menu (a key would stop the run instead). Leaving puts the cursor at
// (300, 190), where the comparison runs put it too.
const char kLeaveSimulator[] = "move 579 65\nkey Esc\n";
const char kCursorAsLeft[] = "move 300 190\n";

RunResult RunOn(bool tied, const std::string& script) {
    std::string dir = MakeTempDir("simulate");
    WriteFile(dir + "/inv.ORB", Inverter(tied));
    return RunOrb(script, {"inv.ORB"}, dir);
}

}  // namespace

TEST(SimulateRun, FloatingWellIsHighlightedWithMessage3) {
    // The click closes the message box.
    RunResult simulated =
        RunOn(false, AtSimulateTool() + "key S\nclick 300 300\n" + kLeaveSimulator);
    RunResult drawn = RunOn(false, AtSimulateTool() + kCursorAsLeft);
    ASSERT_EQ(simulated.status, 0) << simulated.err;
    ASSERT_EQ(drawn.err.find("Error"), std::string::npos) << drawn.err;
    EXPECT_NE(simulated.err.find("Error 3: Well polarisation is | not Vdd here."),
              std::string::npos)
        << simulated.err;
    EXPECT_GT(DrawingWindowDifference(simulated, drawn), 300);  // the well's outline
}

TEST(SimulateRun, TiedWellPassesQuietly) {
    RunResult simulated = RunOn(true, AtSimulateTool() + "key S\n" + kLeaveSimulator);
    RunResult drawn = RunOn(true, AtSimulateTool() + kCursorAsLeft);
    ASSERT_EQ(simulated.status, 0) << simulated.err;
    EXPECT_EQ(simulated.err.find("Error"), std::string::npos) << simulated.err;
    EXPECT_EQ(DrawingWindowDifference(simulated, drawn), 0);
}
