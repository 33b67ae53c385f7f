// The SPICE deck: its lines in order and their number formats, built from node and
// transistor tables filled by hand, and the report of a deck that cannot be written.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "spice/headless_script.h"
#include "spice/netlist.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"
#include "support/peer_tools.h"

using namespace orb;

namespace {

class NetlistTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        nmosCount = pmosCount = 0;
        lambda = 1.0;
        vtoN = 1.0;
        kpN = 7E-5;
        vtoP = -0.9;
        kpP = 3E-5;
        simEndTime = 2E-8;
        designName = "INV.ORB";
        dir = orb_test::MakeTempDir("netlist");
    }

    // A node as the extractor leaves it; "?" gives the "$" name.
    int16_t Node(const std::string& name, uint8_t kind, double farads) {
        int16_t err = 0;
        AddNode(name, err);
        EXPECT_EQ(err, 0);
        NodeTable[nodeCount]->kind = kind;
        NodeTable[nodeCount]->capacitance = farads;
        return nodeCount;
    }
    void Stimulus(int16_t n, int16_t low, int16_t high, double t1, double t2, double t3,
                  double t4) {
        ::orb::Node* node = NodeTable[n];
        node->lowLevel = low;
        node->highLevel = high;
        node->stimulus[1] = t1;
        node->stimulus[2] = t2;
        node->stimulus[3] = t3;
        node->stimulus[4] = t4;
    }
    static void Device(Transistor* table, int32_t& count, int16_t layer, int16_t gate, int16_t a,
                       int16_t b, int16_t w, int16_t l) {
        Transistor& t = table[++count];
        t.w = w;
        t.l = l;
        t.gate = gate;
        t.sd1 = a < b ? a : b;
        t.sd2 = a < b ? b : a;
        t.layer = layer;
    }
    void Nmos(int16_t gate, int16_t a, int16_t b, int16_t w, int16_t l) {
        Device(nmosTable, nmosCount, kDiffn, gate, a, b, w, l);
    }
    void Pmos(int16_t gate, int16_t a, int16_t b, int16_t w, int16_t l) {
        Device(pmosTable, pmosCount, kDiffp, gate, a, b, w, l);
    }

    // Writes the deck under the design name in the test's folder and reads it back.
    std::vector<std::string> Deck() {
        EXPECT_EQ(WriteSpice(dir + "/" + designName), 0);
        std::ifstream in(dir + "/" + SpiceFileName(designName));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static bool Has(const std::vector<std::string>& deck, const std::string& line) {
        for (const std::string& l : deck)
            if (l == line) return true;
        return false;
    }
    static bool HasPrefix(const std::vector<std::string>& deck, const std::string& prefix) {
        for (const std::string& l : deck)
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }

    std::string dir;
};

}  // namespace

TEST_F(NetlistTest, InverterDeckLineByLine) {
    // Input node 2 a clock from 0 to 5 V, output node 3 unnamed with 12.5 fF. The
    // devices reach the rails through the supply nodes vss (0) and vdd (1), as the
    // logic compiler's networks do, so the output is the higher source/drain node of
    // both and becomes the drain.
    int16_t in = Node("in", kKindClock, 0);
    Stimulus(in, 0, 1000, 1E-9, 2E-9, 5E-9, 6E-9);
    int16_t out = Node("?", kKindPlain, 12.5E-15);
    Nmos(in, out, 0, 4, 2);
    Pmos(in, out, 1, 8, 2);
    const std::vector<std::string> want = {
        "CIRCUIT INV.ORB",
        "VDD 1 0 DC 5",
        "V2 2 0 PULSE(0 5 1.00N 1.00N 1.00N 3.00N 6.00N)",
        "C3 3 0 12.500fF",
        "MN1 3 2 0 0 TN L= 2.00U W= 4.00U",
        "MP1 3 2 1 1 TP L= 2.00U W= 8.00U",
        ".MODEL TN NMOS LEVEL=2 VTO=1.00 KP=70.000E-6",
        ".MODEL TP PMOS LEVEL=2 VTO=-0.90 KP=30.000E-6",
        ".TRAN 10PS 20.00N",
        ".PROBE",
        ".END",
    };
    EXPECT_EQ(Deck(), want);
    // The file replaced the design's extension; a name without one gets it appended.
    EXPECT_EQ(SpiceFileName("INV.ORB"), "INV.CIR");
    EXPECT_EQ(SpiceFileName("chip"), "chip.CIR");
}

TEST_F(NetlistTest, EmptyCircuitStillGivesAWholeDeck) {
    designName = "untitled";
    const std::vector<std::string> want = {
        "CIRCUIT untitled",
        "VDD 1 0 DC 5",
        ".MODEL TN NMOS LEVEL=2 VTO=1.00 KP=70.000E-6",
        ".MODEL TP PMOS LEVEL=2 VTO=-0.90 KP=30.000E-6",
        ".TRAN 10PS 20.00N",
        ".PROBE",
        ".END",
    };
    EXPECT_EQ(Deck(), want);
}

TEST_F(NetlistTest, NumberFormats) {
    lambda = 0.6;
    vtoN = 0.7;
    kpN = 2.8E-5;
    vtoP = -0.92;
    kpP = 1.234567E-4;
    simEndTime = 1E-8;
    int16_t out = Node("out", kKindPlain, 3.2E-15);      // 2
    int16_t big = Node("?", kKindPlain, 1234.5678E-15);  // 3
    int16_t p = Node("p", kKindPulse, 0);                // 4
    Stimulus(p, 500, 660, 0.5E-9, 0.75E-9, 10E-9, 12.2E-9);
    int16_t c = Node("c", kKindClock, 0);  // 5
    Stimulus(c, -100, 300, 0, 0, 2E-9, 2E-9);
    int16_t fine = Node("f", kKindClock, 0);  // 6
    Stimulus(fine, 1, 999, 1E-9, 2E-9, 3E-9, 4E-9);
    Nmos(p, out, big, 1000, 3);
    std::vector<std::string> deck = Deck();
    // Levels as the simulator uses them, with no more decimals than they have: 2.5 V,
    // 3.3 V, -0.5 V and 1.5 V. Times are nanoseconds in at least four characters.
    EXPECT_TRUE(Has(deck, "V4 4 0 PULSE(2.5 3.3 0.50N 0.25N 2.20N 9.25N)"));
    EXPECT_TRUE(Has(deck, "V5 5 0 PULSE(-0.5 1.5 0.00N 0.00N 0.00N 2.00N 2.00N)"));
    EXPECT_TRUE(Has(deck, "V6 6 0 PULSE(0.005 4.995 1.00N 1.00N 1.00N 1.00N 4.00N)"));
    // Capacitances right-aligned in six characters, wider when needed.
    EXPECT_TRUE(Has(deck, "Cout 2 0  3.200fF"));
    EXPECT_TRUE(Has(deck, "C3 3 0 1234.568fF"));
    // Sizes in micrometres in five characters, wider when needed.
    EXPECT_TRUE(Has(deck, "MN1 3 4 2 0 TN L= 1.80U W=600.00U"));
    EXPECT_TRUE(Has(deck, ".MODEL TN NMOS LEVEL=2 VTO=0.70 KP=28.000E-6"));
    EXPECT_TRUE(Has(deck, ".MODEL TP PMOS LEVEL=2 VTO=-0.92 KP=123.457E-6"));
    EXPECT_TRUE(Has(deck, ".TRAN 10PS 10.00N"));
}

TEST_F(NetlistTest, SupplyNetsAreTheRailsAndPlainNodesHaveNoSource) {
    int16_t a = Node("a", kKindPlain, 1E-15);       // 2
    int16_t out = Node("out", kKindPlain, 2E-15);   // 3
    int16_t gnd = Node("gnd", kKindVss, 7E-15);     // 4: a Vss label on the ground net
    int16_t vdd = Node("vddnet", kKindVdd, 9E-15);  // 5: a Vdd label on the supply net
    int16_t bias = Node("2.5", kKindVdd, 1E-15);    // 6: fixed by a numeric label
    NodeTable[gnd]->lowLevel = 0;
    NodeTable[vdd]->highLevel = 1000;
    NodeTable[bias]->highLevel = 500;
    Nmos(a, out, gnd, 4, 2);
    Pmos(a, out, vdd, 8, 2);
    Pmos(bias, out, vdd, 6, 3);
    EXPECT_EQ(SpiceNode(0), 0);
    EXPECT_EQ(SpiceNode(1), 1);
    EXPECT_EQ(SpiceNode(gnd), 0);
    EXPECT_EQ(SpiceNode(vdd), 1);
    // A fixed level other than its rail's keeps its own node and source.
    EXPECT_EQ(SpiceNode(bias), bias);
    EXPECT_EQ(SpiceNode(out), out);
    std::vector<std::string> deck = Deck();
    // The drain is the higher source/drain node even when that is a rail.
    EXPECT_TRUE(Has(deck, "MN1 0 2 3 0 TN L= 2.00U W= 4.00U"));
    EXPECT_TRUE(Has(deck, "MP1 1 2 3 1 TP L= 2.00U W= 8.00U"));
    EXPECT_TRUE(Has(deck, "MP2 1 6 3 1 TP L= 3.00U W= 6.00U"));
    std::vector<std::string> capacitors, sources;
    for (const std::string& line : deck) {
        if (line[0] == 'C' && line.compare(0, 8, "CIRCUIT ") != 0) capacitors.push_back(line);
        if (line[0] == 'V') sources.push_back(line);
    }
    // The node with a source of its own needs no capacitor.
    EXPECT_EQ(capacitors, (std::vector<std::string>{"Ca 2 0  1.000fF", "Cout 3 0  2.000fF"}));
    EXPECT_EQ(sources, (std::vector<std::string>{"VDD 1 0 DC 5", "V6 6 0 DC 2.5"}));
}

TEST_F(NetlistTest, FixedLevelsOffTheRailsGetTheirOwnSource) {
    // Level (5 mV units) of a fixed high or low node, and the deck's line for it.
    const struct {
        uint8_t kind;
        int16_t level;
        const char* source;  // "" when the node is written as the rail
    } cases[] = {
        {kKindVdd, 1000, ""}, {kKindVdd, 660, "V2 2 0 DC 3.3"}, {kKindVdd, 1, "V2 2 0 DC 0.005"},
        {kKindVss, 0, ""},    {kKindVss, 200, "V2 2 0 DC 1"},   {kKindVss, -100, "V2 2 0 DC -0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        ClearNodes();
        int16_t n = Node("x", c.kind, 0);
        (c.kind == kKindVdd ? NodeTable[n]->highLevel : NodeTable[n]->lowLevel) = c.level;
        std::vector<std::string> sources;
        for (const std::string& line : Deck())
            if (line[0] == 'V' && line != "VDD 1 0 DC 5") sources.push_back(line);
        if (*c.source) {
            EXPECT_EQ(sources, std::vector<std::string>{c.source});
            EXPECT_EQ(SpiceNode(n), n);
        } else {
            EXPECT_TRUE(sources.empty());
            EXPECT_EQ(SpiceNode(n), c.kind == kKindVdd ? 1 : 0);
        }
    }
}

TEST_F(NetlistTest, CapacitorNamesStayUniqueForTheSimulator) {
    // SPICE element names ignore case and must be unique; a name already taken or one
    // that would split the line falls back to the node number.
    Node("out", kKindPlain, 1E-15);     // 2
    Node("OUT", kKindPlain, 1E-15);     // 3
    Node("my net", kKindPlain, 1E-15);  // 4
    Node("?", kKindPlain, 0);           // 5: no capacitance, no line
    // Characters a simulator reads as syntax: "Cin=1" is a parameter to ngspice.
    Node("in=1", kKindPlain, 1E-15);    // 6
    Node("out(x)", kKindPlain, 1E-15);  // 7
    Node("a,b", kKindPlain, 1E-15);     // 8
    Node("n_1b", kKindPlain, 1E-15);    // 9: letters, digits and "_" stay
    Node("11", kKindPlain, 1E-15);      // 10: a name that is another node's number
    Node("?", kKindPlain, 1E-15);       // 11
    std::vector<std::string> deck = Deck();
    EXPECT_TRUE(Has(deck, "Cout 2 0  1.000fF"));
    EXPECT_TRUE(Has(deck, "C3 3 0  1.000fF"));
    EXPECT_TRUE(Has(deck, "C4 4 0  1.000fF"));
    EXPECT_FALSE(HasPrefix(deck, "C5 "));
    EXPECT_TRUE(Has(deck, "C6 6 0  1.000fF"));
    EXPECT_TRUE(Has(deck, "C7 7 0  1.000fF"));
    EXPECT_TRUE(Has(deck, "C8 8 0  1.000fF"));
    EXPECT_TRUE(Has(deck, "Cn_1b 9 0  1.000fF"));
    EXPECT_TRUE(Has(deck, "C10 10 0  1.000fF"));
    EXPECT_TRUE(Has(deck, "C11 11 0  1.000fF"));
}

TEST_F(NetlistTest, ADeckThatCannotBeWrittenIsReported) {
    // Two failures, one key for each message box, and a spare one so that an
    // unexpected third box is caught by the checks rather than ending the run.
    orb_test::StartScript("key Enter\nkey Enter\nkey x\n");
    // A folder that does not exist: the file cannot be created.
    std::string missing = dir + "/no-such-folder/INV.ORB";
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteSpice(missing), 13);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error 13: An error occured while | writing to " +
                       SpiceFileName(missing).substr(0, 80) + "."),
              std::string::npos)
        << err;
    // A full disk: the bytes cannot reach the file.
    ASSERT_EQ(symlink("/dev/full", (dir + "/FULL.CIR").c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteSpice(dir + "/FULL.ORB"), 13);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error 13:"), std::string::npos) << err;
    // A deck that was written says nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteSpice(dir + "/INV.ORB"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {

// One transient analysis read back from an ASCII raw file: a column per variable.
struct Waveforms {
    std::vector<std::string> names;           // "time", "v(1)", ...
    std::vector<std::vector<double>> values;  // [variable][point]
    const std::vector<double>* Find(const std::string& name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return &values[i];
        return nullptr;
    }
};

bool ReadRawFile(const std::string& path, Waveforms& w) {
    std::ifstream in(path);
    std::string line;
    size_t variables = 0, points = 0;
    while (std::getline(in, line)) {
        if (line.rfind("No. Variables:", 0) == 0) variables = std::stoul(line.substr(14));
        if (line.rfind("No. Points:", 0) == 0) points = std::stoul(line.substr(11));
        if (line.rfind("Variables:", 0) == 0) break;
    }
    if (!variables || !points) return false;
    for (size_t i = 0; i < variables && std::getline(in, line); ++i) {
        std::istringstream fields(line);
        size_t index;
        std::string name;
        fields >> index >> name;
        w.names.push_back(name);
    }
    if (!std::getline(in, line) || line.rfind("Values:", 0) != 0) return false;
    w.values.assign(variables, std::vector<double>(points));
    for (size_t p = 0; p < points; ++p) {
        size_t index;
        if (!(in >> index)) return false;
        for (size_t v = 0; v < variables; ++v)
            if (!(in >> w.values[v][p])) return false;
    }
    return true;
}

}  // namespace

// The comparisons below must not pass unrun under CI: a missing peer fails there.
TEST(PeerTools, AMissingPeerFailsUnderCiAndIsSkippedElsewhere) {
    EXPECT_FALSE(orb_test::PeerInstalled("orb-no-such-peer"));
    const char* ci = std::getenv("CI");
    const std::string saved = ci ? ci : "";
    setenv("CI", "true", 1);
    EXPECT_TRUE(orb_test::UnderCi());
    EXPECT_NONFATAL_FAILURE(orb_test::PeerMissing("orb-no-such-peer"), "CI=true");
    setenv("CI", "1", 1);  // only "true" counts, as CI services set it
    EXPECT_FALSE(orb_test::UnderCi());
    if (ci)
        setenv("CI", saved.c_str(), 1);
    else
        unsetenv("CI");
}

// The deck written for the bundled inverter runs unchanged in ngspice, and the
// output follows the input between the rails.
TEST_F(NetlistTest, BundledInverterSwitchesInNgspice) {
    if (!orb_test::PeerInstalled("ngspice")) return orb_test::PeerMissing("ngspice");
    const std::string example = std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB";
    ASSERT_TRUE(std::ifstream(example).good()) << "missing " << example;
    // Spare keys: any message box on the way is answered and shows up in the checks.
    orb_test::StartFreshProgram({}, "key Enter\nkey Enter\nkey Enter\n");
    testing::internal::CaptureStderr();
    bool ok = true;  // the reader only clears it
    ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL", ok);
    ASSERT_TRUE(ok);
    ReadLayout(example, false);
    extractionValid = false;
    ExtractCircuit();
    designName = "inverter.ORB";
    EXPECT_EQ(WriteSpice(dir + "/inverter.ORB"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(extractionValid);
    ASSERT_EQ(nmosCount, 1);
    ASSERT_EQ(pmosCount, 1);

    // The input is the gate; the output the node both channels share.
    const Transistor& n = nmosTable[1];
    const Transistor& p = pmosTable[1];
    int16_t input = SpiceNode(n.gate);
    int16_t output = -1;
    for (int16_t a : {n.sd1, n.sd2})
        for (int16_t b : {p.sd1, p.sd2})
            if (a == b && SpiceNode(a) > 1) output = a;
    ASSERT_GT(output, 1);
    ASSERT_GT(input, 1);

    std::string cmd = "cd '" + dir +
                      "' && SPICE_ASCIIRAWFILE=1 ngspice -b -r out.raw inverter.CIR "
                      ">ngspice.txt 2>&1";
    int status = std::system(cmd.c_str());
    std::string log = orb_test::ReadFile(dir + "/ngspice.txt");
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    Waveforms w;
    ASSERT_TRUE(ReadRawFile(dir + "/out.raw", w)) << log;
    const std::vector<double>* vin = w.Find("v(" + std::to_string(input) + ")");
    const std::vector<double>* vout = w.Find("v(" + std::to_string(output) + ")");
    ASSERT_TRUE(vin && vout) << log;

    // At the end of every phase in which the input stayed at a rail, the output sits at
    // the other rail.
    int high = 0, low = 0;
    for (size_t i = 1; i < vin->size(); ++i) {
        double before = (*vin)[i - 1], now = (*vin)[i];
        if (before > 4.9 && now <= 4.9) {
            ++high;
            EXPECT_LT((*vout)[i - 1], 0.25) << "input high until t = " << w.values[0][i - 1];
        }
        if (before < 0.1 && now >= 0.1) {
            ++low;
            EXPECT_GT((*vout)[i - 1], 4.75) << "input low until t = " << w.values[0][i - 1];
        }
    }
    EXPECT_GE(high, 1);
    EXPECT_GE(low, 1);
}

// A numeric label on the gate line fixes the gate at its level, and a label name with
// SPICE syntax in it does not reach the deck: ngspice runs the deck and finds the gate
// at 2.5 V (before, the gate floated and the matrix was singular).
TEST_F(NetlistTest, BiasedGateAndOddNamesRunInNgspice) {
    if (!orb_test::PeerInstalled("ngspice")) return orb_test::PeerMissing("ngspice");
    orb_test::StartFreshProgram({}, "key Enter\nkey Enter\nkey Enter\n");
    testing::internal::CaptureStderr();
    bool ok = true;
    ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL", ok);
    ASSERT_TRUE(ok);
    ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB", false);
    for (int32_t i = 1; i <= labelCount; ++i)
        if (LabelTable[i]->name == "out") LabelTable[i]->name = "out(x)";
    int16_t err = 0;
    AddLabel(7, 10, "2.5", err);  // on the gate line, between the two channels
    ASSERT_EQ(err, 0);
    extractionValid = false;
    ExtractCircuit();
    EXPECT_EQ(WriteSpice(dir + "/bias.ORB"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(extractionValid);
    ASSERT_EQ(nmosCount, 1);
    ASSERT_EQ(pmosCount, 1);
    const int16_t gate = nmosTable[1].gate;
    EXPECT_EQ(pmosTable[1].gate, gate);
    ASSERT_GT(gate, 1);
    EXPECT_EQ(NodeTable[gate]->name, "2.5");
    EXPECT_EQ(SpiceNode(gate), gate);
    const std::string g = std::to_string(gate);
    std::string deck = orb_test::ReadFile(dir + "/bias.CIR");
    EXPECT_NE(deck.find("\nV" + g + " " + g + " 0 DC 2.5\n"), std::string::npos) << deck;
    EXPECT_EQ(deck.find("out("), std::string::npos) << deck;

    std::string cmd =
        "cd '" + dir + "' && SPICE_ASCIIRAWFILE=1 ngspice -b -r out.raw bias.CIR >ngspice.txt 2>&1";
    int status = std::system(cmd.c_str());
    std::string log = orb_test::ReadFile(dir + "/ngspice.txt");
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("ingular"), std::string::npos) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    Waveforms w;
    ASSERT_TRUE(ReadRawFile(dir + "/out.raw", w)) << log;
    const std::vector<double>* vg = w.Find("v(" + g + ")");
    ASSERT_TRUE(vg) << log;
    for (double v : *vg) EXPECT_NEAR(v, 2.5, 1E-6);
}
