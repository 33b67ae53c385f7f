// A transistor table that cannot grow during extraction ends the extraction as a
// failure, in every command that needs the circuit: nothing is simulated or written
// from a circuit with devices missing. The table's limit is lowered so that a few
// gates fill it, as memory that cannot be had would in a real run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/batch.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "simulator/simbatch.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;
using orb_test::ReadFile;
using orb_test::WriteFile;

namespace {

// A row of `gates` series nMOS on one n diffusion strip, the first gate a plotted
// clock and the last diffusion piece a plotted node: a circuit every command accepts
// when its devices fit.
std::string SeriesRow(int gates) {
    std::string s = "VERSION  3.01.00   9: 0\r\nFIG #row.ORB\r\nBB(0,-4,200,20)\r\n";
    s += "REC(0,0," + std::to_string(6 * gates + 4) + ",6,DN)\r\n";
    for (int g = 0; g < gates; ++g) s += "REC(" + std::to_string(4 + 6 * g) + ",-3,2,12,PO)\r\n";
    s += "TITLE 0 3  #vss\r\n$0 1000 0 \r\n";
    s += "TITLE 4 8  #in\r\n$c 1000 0   1.00   2.00   3.00   4.00\r\n";
    s += "TITLE " + std::to_string(6 * gates + 2) + " 3  #out\r\n$V 1000 0 \r\n";
    return s + "FFIG row.ORB\r\n";
}

struct Outcome {
    int status;
    std::string out, err;
};

// One batch command run in this process (so that the lowered limit holds).
Outcome Batch(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string program = "orb";
    argv.push_back(&program[0]);
    for (std::string& a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunBatch(static_cast<int>(argv.size()), argv.data());
    Outcome o{status, "", ""};
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

Outcome SimulateCommand(const std::string& layout) {
    platformOptions = PlatformOptions();
    platformOptions.simulate = true;
    platformOptions.layoutArg = layout;
    platformOptions.rulesFile = std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunSimulateCommand();
    Outcome o{status, "", ""};
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

std::vector<int16_t> shown;
void Collect(int16_t code) {
    shown.push_back(code);
}

}  // namespace

TEST(FullTransistorTable, EveryCommandFailsInsteadOfDroppingADevice) {
    const std::string dir = orb_test::MakeTempDir("fulltable");
    const std::string row = dir + "/row.ORB", deck = dir + "/row.CIR";
    const std::string rules = std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL";
    WriteFile(row, SeriesRow(4));
    for (const int limit : {4, 3}) {
        SCOPED_TRACE(limit);
        const bool fits = limit == 4;
        ASSERT_TRUE(orb_test::StartFreshProgram());
        tableLimits.transistors = limit;
        std::remove(deck.c_str());

        Outcome o = Batch({"--extract", "--rules", rules, row});
        EXPECT_EQ(o.status, fits ? 0 : 1) << o.err;
        if (fits) {
            EXPECT_NE(o.out.find("4 n-channel"), std::string::npos) << o.out;
        } else {
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, row + ": Error 8: Memory overflow | no memory for transistors.\n");
        }

        o = Batch({"--netlist", "--rules", rules, row});
        EXPECT_EQ(o.status, fits ? 0 : 1) << o.err;
        if (fits) {
            EXPECT_NE(ReadFile(deck).find("\nMN4 "), std::string::npos);
        }
        if (!fits) {
            EXPECT_EQ(ReadFile(deck), "");  // no deck of the cut circuit
            EXPECT_EQ(o.err, row + ": Error 8: Memory overflow | no memory for transistors.\n");
        }

        o = SimulateCommand(row);
        EXPECT_EQ(o.status, fits ? kSimulateOk : kSimulateNothing) << o.err;
        if (!fits) {
            EXPECT_EQ(o.out, "");
            EXPECT_NE(o.err.find("Error 8"), std::string::npos) << o.err;
            EXPECT_NE(o.err.find(row + ": the extraction did not finish"), std::string::npos)
                << o.err;
        }
    }
}

// In the editor, Simulate on a layout whose devices do not fit shows message 8 once
// and neither writes the deck nor opens the simulator screen (which would wait for an
// event this test never gives).
TEST(FullTransistorTable, TheEditorShowsMessageEightAndSimulatesNothing) {
    const std::string dir = orb_test::MakeTempDir("fulledit");
    WriteFile(dir + "/row.ORB", SeriesRow(4));
    ASSERT_TRUE(orb_test::StartFreshProgram({false, true}));
    tableLimits.transistors = 3;
    messageHandler = Collect;
    drawOnAdd = false;
    ReadLayout(dir + "/row.ORB", false);
    designName = dir + "/row.ORB";
    ASSERT_TRUE(shown.empty());
    Simulate();
    EXPECT_EQ(shown, std::vector<int16_t>{kMessageTableFull});
    EXPECT_FALSE(extractionValid);
    EXPECT_EQ(ReadFile(dir + "/row.CIR"), "");
}
