// orb --simulate as a user runs it, and its crossings against ngspice on the decks ORB
// writes for the bundled examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "simulator/engine.h"
#include "simulator/simbatch.h"
#include "spice/netlist.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"
#include "support/peer_tools.h"

using namespace orb;
using namespace orb_test;

namespace {

// The text comes from the source tree, not from the run's folder, so a test can edit a copy with
// Replace before Simulate writes it out.
std::string Example(const std::string& name) {
    return ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/" + name);
}

// Changes the first match only. A missing pattern fails the test but still returns the text as it
// was, so an edited example cannot quietly leave a case running on unchanged input.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// orb --simulate in a fresh folder holding the layout as chip.ORB.
RunResult Simulate(const std::string& layout, std::vector<std::string> args = {}) {
    // Each call gets its own folder and runs in it, so relative names such as run.csv land there
    // and the tests find them again through the result's dir.
    const std::string dir = MakeTempDir("simbatch");
    WriteFile(dir + "/chip.ORB", layout);
    // The caller's options end up between --simulate and the layout name. An option given last
    // without its value would therefore be followed by "chip", which is why the missing-value case
    // below is spelled "--end=".
    args.insert(args.begin(), "--simulate");
    args.push_back("chip");
    return RunOrb("", args, dir);
}

// Shared by both parsers, CrossingLines and NgspiceCrossings, so the two simulators' results can
// be compared entry by entry. The edge is "rise" or "fall", the time is in seconds.
struct Line {
    std::string node, edge;
    double time;
};

// "NAME rise SECONDS" lines; anything else fails the test.
std::vector<Line> CrossingLines(const std::string& out) {
    std::vector<Line> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        Line l;
        std::string rest;
        // Stops at the first field that does not parse. The check below looks for a fourth word
        // only after all three were read, and finding one is a failure.
        const bool read = static_cast<bool>(words >> l.node >> l.edge >> l.time);
        EXPECT_TRUE(read && !(words >> rest) && (l.edge == "rise" || l.edge == "fall")) << text;
        // A line with three readable fields is kept even if its edge or an extra word has just
        // failed the check; an unreadable one is dropped, so no half-filled entry reaches the
        // callers.
        if (read) lines.push_back(l);
    }
    return lines;
}

// A final newline does not add an empty row, so the counts expected below are exact numbers of
// written lines, header included.
std::vector<std::string> Rows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

}  // namespace

TEST(ParseSeconds, EngineeringSuffixes) {
    const struct {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {
        {"20n", true, 20e-9}, {"5p", true, 5e-12}, {"1.5e-9", true, 1.5e-9}, {"20ns", true, 20e-9},
        {"3m", true, 3e-3},   {"2u", true, 2e-6},  {"7f", true, 7e-15},      {"1", true, 1},
        {"", false, 0},       {"n", false, 0},     {"5x", false, 0},         {"-5n", false, 0},
        {"0", false, 0},      {"0p", false, 0},    {"nan", false, 0},        {"inf", false, 0},
        {"5 n", false, 0},    {" 5n", false, 0},   {"5nn", false, 0},        {"1e999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No accepted text can give -1, since negative times are refused, so finding it afterwards
        // shows that a refusal left the caller's variable alone.
        double v = -1;
        EXPECT_EQ(ParseSeconds(c.text, v), c.ok);
        if (c.ok) {
            // The tolerance is relative because the values run from 7e-15 to 1; one absolute limit
            // would be too loose for the small ones or too tight for the large.
            EXPECT_NEAR(v, c.seconds, c.seconds * 1e-12);
        } else {
            EXPECT_EQ(v, -1);
        }
    }
}

TEST(SimulateCommand, PrintsEveryCrossingOfThePlottedNodesInTimeOrder) {
    RunResult r = Simulate(Example("inverter.ORB"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Line> lines = CrossingLines(r.out);
    // The input crosses six times in 20 ns, three rises and three falls, and the output answers
    // each one: twelve lines at least.
    ASSERT_GE(lines.size(), 12u) << r.out;
    // Slot 0 is the input's and slot 1 the output's, picked below by the comparison with "out".
    // Both start empty, so a node's first edge never counts as a repeat.
    std::string lastEdge[2];
    int inRises = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        ASSERT_TRUE(l.node == "in" || l.node == "out") << l.node;
        if (i > 0) {
            EXPECT_LE(lines[i - 1].time, l.time);
        }
        std::string& last = lastEdge[l.node == "out"];
        EXPECT_NE(last, l.edge) << "two " << l.edge << "s in a row at " << l.time;
        last = l.edge;
        EXPECT_LT(l.time, 20e-9);  // the rule file's window
        if (l.node != "in" || l.edge != "rise") continue;
        // The clock rises through 2.5 V at 2.5 ns and every 6 ns after; the output
        // falls a few hundred picoseconds later.
        EXPECT_NEAR(l.time, 2.5e-9 + 6e-9 * inRises++, 1e-13);
        // Fatal, because the next lines index i + 1. That entry must be the output's fall, so no
        // other crossing may come between an input rise and its answer.
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1].node, "out");
        EXPECT_EQ(lines[i + 1].edge, "fall");
        EXPECT_GT(lines[i + 1].time - l.time, 100e-12);
        EXPECT_LT(lines[i + 1].time - l.time, 1e-9);
    }
    // Rises at 2.5, 8.5 and 14.5 ns fit; the next would be at 20.5 ns, past the window. The count
    // also proves that the checks inside the loop ran.
    EXPECT_EQ(inRises, 3);
}

TEST(SimulateCommand, CsvHasOneRowPerDisplayPoint) {
    // 20 ns at 5 ps: 4000 steps, 25 per display point.
    RunResult r = Simulate(Example("inverter.ORB"), {"--csv", "run.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows = Rows(ReadFile(r.dir + "/run.csv"));
    // 4000 steps at 25 a point would make 160 points, but the 160th falls exactly on the 20 ns end
    // and has no row, which leaves 159 and the header.
    ASSERT_EQ(rows.size(), 1u + 159u);
    EXPECT_EQ(rows[0], "time,out,in");  // columns in node order
    double previous = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        double t = 0, vin = 0, vout = 0;
        // The variables follow the header's order, the output before the input. A row with fewer
        // than three numbers ends the test before stale zeros are compared.
        ASSERT_EQ(std::sscanf(rows[i].c_str(), "%lf,%lf,%lf", &t, &vout, &vin), 3) << rows[i];
        // Row i stands at i times 125 ps, so the first data row is at 125 ps and there is none for
        // time zero.
        EXPECT_NEAR(t, 25 * 5e-12 * i, 1e-15);
        EXPECT_GT(t, previous);
        previous = t;
        EXPECT_GE(vin, -1e-9);
        EXPECT_LE(vout, 5 + 1e-9);
    }
    // --end and --step set the window and the step: 10 ns at 10 ps, 6 steps a point.
    r = Simulate(Example("inverter.ORB"), {"--end", "10n", "--step=10p", "--csv", "short.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    rows = Rows(ReadFile(r.dir + "/short.csv"));
    // 10 ns at 10 ps is 1000 steps. 166 points of 6 steps use 996 of them, and the last four do
    // not fill another point.
    ASSERT_EQ(rows.size(), 1u + 166u);
    // 166 times 60 ps is 9.96 ns. Comparing text instead of a number also fixes how the time is
    // printed.
    EXPECT_EQ(rows.back().substr(0, rows.back().find(',')), "9.96e-09");
    for (const Line& l : CrossingLines(r.out)) EXPECT_LT(l.time, 10e-9);
}

TEST(SimulateCommand, TransferSweepRows) {
    RunResult r = Simulate(Example("inverter.ORB"), {"--dc"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = Rows(r.out);
    // Without --csv the sweep goes to standard output with no header, so all 161 rows are points
    // and both ends, 5 V and 0 V, are among them.
    ASSERT_EQ(rows.size(), 161u);
    double vin = 0, vout = 0;
    ASSERT_EQ(std::sscanf(rows.front().c_str(), "%lf %lf", &vin, &vout), 2);
    EXPECT_DOUBLE_EQ(vin, 5);  // the first sweep runs downwards, as on the screen
    EXPECT_LT(vout, 0.05);
    ASSERT_EQ(std::sscanf(rows.back().c_str(), "%lf %lf", &vin, &vout), 2);
    EXPECT_DOUBLE_EQ(vin, 0);
    EXPECT_GT(vout, 4.95);
    r = Simulate(Example("inverter.ORB"), {"--dc", "--csv", "dc.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> csv = Rows(ReadFile(r.dir + "/dc.csv"));
    // The same 161 points plus a header. The input comes first here, whereas the CSV over time
    // lists nodes in node order.
    ASSERT_EQ(csv.size(), 162u);
    EXPECT_EQ(csv[0], "in,out");
}

// A layout that does not fit into memory (a lowered table limit stands for it, in
// this process) is work left undone: status 1 and message 8 naming the table.
TEST(SimulateCommand, ALayoutWithoutMemoryForItsBoxesIsStatusOne) {
    const std::string dir = MakeTempDir("nomemory");
    WriteFile(dir + "/inverter.ORB", Example("inverter.ORB"));
    ASSERT_TRUE(StartFreshProgram());
    const PlatformOptions saved = platformOptions;
    platformOptions.layoutArg = dir + "/inverter.ORB";
    platformOptions.rulesFile = std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL";
    tableLimits.boxes = 10;
    testing::internal::CaptureStderr();
    const int status = RunSimulateCommand();
    const std::string err = testing::internal::GetCapturedStderr();
    platformOptions = saved;
    tableLimits = kNoTableLimits;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "orb: Error 8: Memory overflow no memory for boxes.\n");
    EXPECT_EQ(boxCount, 0);
}

TEST(SimulateCommand, RefusalsSayWhyWithTheirStatus) {
    const std::string inverter = Example("inverter.ORB");
    const std::string noTransistor =
        "VERSION  3.01.00   9: 0\r\nFIG #rails.ORB\r\nBB(-10,-8,20,56)\r\n"
        "REC(-10,-8,30,4,ME)\r\nREC(-10,46,30,4,ME)\r\nTITLE -8 -6  #vss\r\n$0 1000 0 \r\n"
        "TITLE -8 48  #vdd\r\n$1 1000 0 \r\nFFIG rails.ORB\r\n";
    const struct {
        const char* what;
        std::string layout;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {"no transistor", noTransistor, {}, 1, "no transistor"},
        {"nothing plotted",
         Replace(Replace(inverter, "$c 1000", "$C 1000"), "$v 1000", "$- 1000"),
         {},
         1,
         "no plotted node"},
        {"no input to sweep",
         Replace(inverter, "$c 1000", "$C 1000"),
         {"--dc"},
         1,
         "no plotted clock or pulse input"},
        {"zero window", inverter, {"--end", "0"}, 2, "--end"},
        {"negative window", inverter, {"--end", "-5n"}, 2, "--end"},
        {"unknown suffix", inverter, {"--end", "20x"}, 2, "--end"},
        {"zero step", inverter, {"--step", "0"}, 2, "--step"},
        {"step below 1 ps", inverter, {"--step", "0.5f"}, 2, "--step"},
        {"too many steps", inverter, {"--end", "1", "--step", "1p"}, 2, "1e9 steps"},
        {"no value", inverter, {"--end="}, 2, "--end needs a value"},
        // Runs of fewer than two steps run nothing, and say so.
        {"step of the window", inverter, {"--step", "20n"}, 1, "no step was run: a --step of 20n"},
        {"step above the window", inverter, {"--step", "1"}, 1, "a --step of 1 leaves no step"},
        {"window below the step", inverter, {"--end", "1f"}, 1, "in the window of 1f (--end)"},
        {"one step", inverter, {"--end", "1.4p", "--step", "1p"}, 1, "no step was run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = Simulate(c.layout, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A layout that is not there, and a rule file that cannot be used.
    const std::string dir = MakeTempDir("simbad");
    RunResult r = RunOrb("", {"--simulate", "missing.ORB"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Error 12"), std::string::npos) << r.err;
    WriteFile(dir + "/chip.ORB", inverter);
    std::string rules = ReadFile(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL");
    WriteFile(dir + "/ORB.RUL", Replace(rules, "5E-12 ", "0 "));
    r = RunOrb("", {"--simulate", "chip.ORB"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Error 1"), std::string::npos) << r.err;
    // A step the rule file allows but that would take too many steps names the rule
    // file, not options that were never given; --step then runs it.
    WriteFile(dir + "/ORB.RUL", Replace(rules, "5E-12 ", "1E-18 "));
    r = RunOrb("", {"--simulate", "chip.ORB"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orb: the rule file's time step asks for more than 1e9 steps; give --step\n");
    r = RunOrb("", {"--simulate", "--step", "5p", "chip.ORB"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // --rules reads its file instead of the folder's ORB.RUL, and one it cannot read
    // is refused.
    WriteFile(dir + "/fine.RUL", Replace(rules, "5E-12 ", "1E-18 "));
    WriteFile(dir + "/ORB.RUL", rules);
    r = RunOrb("", {"--simulate", "--rules", "fine.RUL", "chip.ORB"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the rule file's time step"), std::string::npos) << r.err;
    r = RunOrb("", {"--simulate", "--rules", "absent.RUL", "chip.ORB"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "orb: Error 2: The design rule file absent.RUL not founded.\n");
    // Messages name the rule file given, and a step the rule file allows that leaves
    // no step in the window says so.
    WriteFile(dir + "/other.RUL", Replace(rules, "5E-12 ", "0 "));
    r = RunOrb("", {"--simulate", "--rules", "other.RUL", "chip.ORB"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orb: Error 1: Syntax error in other.RUL file.\n");
    WriteFile(dir + "/slow.RUL", Replace(rules, "5E-12 ", "1E-3 "));
    r = RunOrb("", {"--simulate", "--rules", "slow.RUL", "chip.ORB"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "orb: chip.ORB: no step was run: the rule file's time step 1m leaves no step in "
              "the window of 20n (--end)\n");
}

// Without any clock or pulse the circuit runs free from its start voltages: the
// inverter's output rises from its 0 V start while its input stays at 0 V.
TEST(SimulateCommand, ACircuitWithoutInputsRunsFromItsStartVoltages) {
    RunResult r = Simulate(
        Replace(Example("inverter.ORB"), "$c 1000 0   2.00   3.00   5.00   6.00", "$v 1000 0"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Line> lines = CrossingLines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].node, "out");
    EXPECT_EQ(lines[0].edge, "rise");
    EXPECT_LT(lines[0].time, 1e-9);
}

// An n-well not tied to Vdd is reported as a warning, and the run still happens.
TEST(SimulateCommand, AFloatingWellIsAWarning) {
    // The contact removed next lies inside this diffusion rectangle; together they are the well's
    // tie, and the rest of the inverter stays as it was.
    std::string layout = Replace(Example("inverter.ORB"), "REC(0,45,6,6,DN)\r\n", "");
    layout = Replace(layout, "REC(2,47,2,2,CO)\r\n", "");
    RunResult r = Simulate(layout);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "orb: warning: Well polarisation is not Vdd here.\n");
    EXPECT_FALSE(CrossingLines(r.out).empty());
}

namespace {

// Installed as the message handler while Level1Deck works inside the test process, so any message
// from reading or extraction fails the test, yet the work goes on.
void FailOnMessage(int16_t code) {
    ADD_FAILURE() << "message " << code;
}

// The deck ORB writes for the example, made into a level-1 deck that starts from
// ORB's initial voltages and measures every midSupply crossing of the output.
std::string Level1Deck(const std::string& example, const std::string& dir, std::string& output) {
    orb_test::StartFreshProgram();
    messageHandler = FailOnMessage;
    bool ok = true;
    ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL", ok);
    EXPECT_TRUE(ok);
    ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/" + example, false);
    ExtractCircuit();
    EXPECT_TRUE(extractionValid);
    designName = example;
    EXPECT_EQ(WriteSpice(dir + "/" + example), 0);
    std::string deck = ReadFile(SpiceFileName(dir + "/" + example));
    StartSimulator();
    EXPECT_GT(outNode, 1);
    output = NodeTable[outNode]->name;
    const std::string out = std::to_string(SpiceNode(outNode));

    // Our square law with lumped capacitances is level 1 with only VTO and KP.
    std::istringstream lines(deck);
    std::string level1, measures, ic = ".IC";
    int models = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (!w.empty() && w[0] == ".MODEL") {
            ++models;
            EXPECT_EQ(w.size(), 6u) << line;
            EXPECT_EQ(w[3], "LEVEL=2") << line;
            EXPECT_EQ(w[4].substr(0, 4), "VTO=") << line;
            EXPECT_EQ(w[5].substr(0, 3), "KP=") << line;
            line.replace(line.find("LEVEL=2"), 7, "LEVEL=1");
        }
        if (!w.empty() && w[0] == ".TRAN") {
            EXPECT_EQ(w.size(), 3u) << line;
            for (int32_t n = 2; n <= nodeCount; ++n)
                if (NodeTable[n]->kind == kKindPlain)
                    ic += " V(" + std::to_string(SpiceNode(n)) +
                          ")=" + std::to_string(NodeTable[n]->voltage);
            for (int k = 1; k <= 10; ++k)
                for (const char* edge : {"RISE", "FALL"})
                    measures += ".MEAS TRAN " + std::string(edge) + std::to_string(k) + " WHEN V(" +
                                out + ")=" + std::to_string(midSupply) + " " + edge + "=" +
                                std::to_string(k) + "\n";
            // A fine maximum step keeps ngspice's own error well below the comparison's.
            line = ic + "\n.TRAN " + w[1] + " " + w[2] + " 0 1PS UIC\n" + measures;
        }
        level1 += line + "\n";
    }
    EXPECT_EQ(models, 2) << deck;
    EXPECT_NE(measures, "") << deck;
    deck = level1;
    return deck;
}

// ngspice's crossings: "rise3 = 5.82649e-09" for each measure that found one.
std::vector<Line> NgspiceCrossings(const std::string& log, const std::string& node) {
    std::vector<Line> lines;
    std::istringstream in(log);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::string name, equals;
        double t = 0;
        // Drops the rest of the log, and also a measure whose equals sign is not followed by a
        // number.
        if (!(words >> name >> equals >> t) || equals != "=") continue;
        // The deck spells the measures in capitals, so case is evened out before comparing. The
        // cast is needed because tolower is undefined for negative char values.
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // "rise3" splits into the edge "rise" and the number 3. A bare "rise", or a name with
        // anything but digits after the fourth letter, is not one of our measures.
        const std::string edge = name.substr(0, 4);
        if ((edge != "rise" && edge != "fall") || name.size() < 5 ||
            name.find_first_not_of("0123456789", 4) != std::string::npos)
            continue;
        lines.push_back({node, edge, t});
    }
    // The measures are written as rise 1, fall 1, rise 2 and so on, but an output that starts high
    // falls first. Sorting gives the time order in which ORB prints its crossings.
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return a.time < b.time; });
    return lines;
}

}  // namespace

TEST(SimulateCommand, OutputCrossingsWithinTenPicosecondsOfNgspice) {
    if (!orb_test::PeerInstalled("ngspice")) return orb_test::PeerMissing("ngspice");
    for (const char* example : {"inverter.ORB", "nand2.ORB", "nor2.ORB"}) {
        SCOPED_TRACE(example);
        const std::string dir = MakeTempDir("ngspice");
        std::string output;
        // Level1Deck also fills in output, the name of the node to compare, so it has to run
        // before the log is parsed.
        WriteFile(dir + "/level1.cir", Level1Deck(example, dir, output));
        const std::string cmd = "cd '" + dir + "' && ngspice -b level1.cir >ngspice.txt 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir + "/ngspice.txt");
        const std::vector<Line> reference =
            NgspiceCrossings(ReadFile(dir + "/ngspice.txt"), output);
        // Without a minimum, two empty lists would agree and the comparison would pass having
        // compared nothing.
        ASSERT_GE(reference.size(), 3u) << ReadFile(dir + "/ngspice.txt");
        // The default step of the rule file, and the slider's widest.
        for (const std::vector<std::string>& step :
             {std::vector<std::string>{}, std::vector<std::string>{"--step", "34p"}}) {
            SCOPED_TRACE(step.empty() ? "default step" : "34 ps");
            RunResult r = Simulate(Example(example), step);
            ASSERT_EQ(r.status, 0) << r.err;
            std::vector<Line> ours;
            for (const Line& l : CrossingLines(r.out))
                if (l.node == output) ours.push_back(l);
            // Fatal, since the loop indexes both lists with one counter; a missing or extra
            // crossing would also pair every later one wrongly.
            ASSERT_EQ(ours.size(), reference.size()) << r.out;
            for (size_t i = 0; i < ours.size(); ++i) {
                EXPECT_EQ(ours[i].edge, reference[i].edge) << i;
                // With 34 ps steps the limit is less than a third of a step, so times merely
                // rounded to whole steps could miss it.
                EXPECT_NEAR(ours[i].time, reference[i].time, 10e-12) << i;
            }
        }
    }
}
