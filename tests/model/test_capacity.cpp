// The tables past their old fixed sizes (10 000 boxes, 128 labels, nodes up to 150,
// 256 transistors of a kind): 501 unconnected copies of the example inverter bring
// 10 020 boxes, 2 004 labels, 2 006 nodes and 501 + 501 transistors, and every
// engine must treat each copy exactly as it treats the inverter alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "simulator/engine.h"
#include "spice/netlist.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

namespace {

using namespace orb;

constexpr int kCopies = 501;
constexpr int kColumns = 25, kPitchX = 40, kPitchY = 80;

// The example's records: its box lines and its label pairs (TITLE and property line).
struct Example {
    std::vector<std::string> boxes, labels;
};

Example ReadExample() {
    Example e;
    std::istringstream in(
        orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("REC(", 0) == 0) e.boxes.push_back(line);
        if (line.rfind("TITLE ", 0) == 0) {
            std::string property;
            std::getline(in, property);
            if (!property.empty() && property.back() == '\r') property.pop_back();
            e.labels.push_back(line + "\r\n" + property);
        }
    }
    return e;
}

// A record line with its first two numbers moved by (dx, dy): "REC(" or "TITLE ".
std::string Moved(const std::string& line, int dx, int dy) {
    const bool box = line[0] == 'R';
    const size_t start = box ? 4 : 6;
    const char sep = box ? ',' : ' ';
    const size_t a = line.find(sep, start);
    const size_t b = line.find(sep, a + 1);
    const int x = std::stoi(line.substr(start, a - start));
    const int y = std::stoi(line.substr(a + 1, b - a - 1));
    return line.substr(0, start) + std::to_string(x + dx) + sep + std::to_string(y + dy) +
           line.substr(b);
}

// copies of the example on a grid far enough apart that no two touch, as a layout
// file; extraBox, when given, is added to the last copy.
std::string Tiled(const Example& e, int copies, const std::string& extraBox = "") {
    std::string boxes, labels;
    for (int k = 0; k < copies; ++k) {
        const int dx = kPitchX * (k % kColumns), dy = kPitchY * (k / kColumns);
        for (const std::string& b : e.boxes) boxes += Moved(b, dx, dy) + "\r\n";
        if (k == copies - 1 && !extraBox.empty()) boxes += Moved(extraBox, dx, dy) + "\r\n";
        for (const std::string& l : e.labels) labels += Moved(l, dx, dy) + "\r\n";
    }
    return "FIG #tiled.ORB\r\n" + boxes + labels + "FFIG tiled.ORB\r\n";
}

// The deck's lines with the element names dropped and node numbers replaced by the
// names of their nodes, counted: copies of one circuit give the same lines. Element
// lines start with a space.
std::map<std::string, int> DeckLines(const std::string& file) {
    std::map<std::string, int> lines;
    std::istringstream in(orb_test::ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, out;
        words >> word;
        // How many node numbers follow the element's name.
        const bool header = word.empty() || word == "VDD" || word == "CIRCUIT";
        const int nodes = header                             ? 0
                          : word[0] == 'M'                   ? 4
                          : word[0] == 'C' || word[0] == 'V' ? 2
                                                             : 0;
        if (word == "CIRCUIT") {
            ++lines[word];  // its file name is the folder's
            continue;
        }
        if (nodes == 0) out = word;
        for (int k = 1; words >> word; ++k) {
            const int n = k <= nodes ? std::stoi(word) : -1;
            // An unnamed node is named by its number: "$" alone stands for any of them.
            std::string name = n > 1 && n <= nodeCount ? NodeTable[n]->name : word;
            if (name[0] == '$') name = "$";
            out += " " + name;
        }
        ++lines[out];
    }
    return lines;
}

// The box and label lines of a layout file, in order.
std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("REC(", 0) == 0 || line.rfind("TITLE ", 0) == 0 || line.rfind("$", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// The label's node after an extraction, by label index.
int32_t NodeOfLabel(int32_t label) {
    return LabelTable[label]->node;
}

struct Results {
    int32_t boxes = 0;
    std::vector<std::string> written;  // the box and label lines as written again
    std::vector<RuleViolation> found;  // the rule check's violations
    int16_t verdict = 0;
    int32_t nodes = 0, nmos = 0, pmos = 0;
    std::vector<Transistor> devices;  // nmos then pmos
    std::map<std::string, int> deck;
    std::vector<double> outCapacitance;            // per copy, farads
    std::vector<std::vector<double>> outWaveform;  // per copy, at each display point
};

std::vector<RuleViolation> violations;
void KeepViolation(const RuleViolation& v) {
    violations.push_back(v);
}

// Reads the layout text, writes it again, checks it, extracts it, writes its deck and
// simulates it; the "out" label of each copy is label 4 k + 4.
Results RunAll(const std::string& layout, int copies) {
    Results r;
    EXPECT_TRUE(orb_test::StartFreshProgram({false, true}));
    drawOnAdd = false;
    const std::string dir = orb_test::MakeTempDir("capacity");
    orb_test::WriteFile(dir + "/in.ORB", layout);
    EXPECT_EQ(ReadLayout(dir + "/in.ORB", false), ReadResult::kRead);
    EXPECT_EQ(labelCount, 4 * copies);
    r.boxes = boxCount;
    WriteLayout(dir + "/out.ORB");
    r.written = RecordLines(orb_test::ReadFile(dir + "/out.ORB"));

    ResetRuleCheckHooks();
    ruleCheckHooks.violation = KeepViolation;
    violations.clear();
    int16_t count = 0, overflow = 0;
    CheckDesignRules(count, overflow);
    r.verdict = RuleVerdict(count, overflow);
    r.found = violations;

    ExtractCircuit();
    EXPECT_TRUE(extractionValid);
    r.nodes = nodeCount;
    r.nmos = nmosCount;
    r.pmos = pmosCount;
    for (int32_t i = 1; i <= nmosCount; ++i) r.devices.push_back(nmosTable[i]);
    for (int32_t i = 1; i <= pmosCount; ++i) r.devices.push_back(pmosTable[i]);
    EXPECT_EQ(WriteSpice(dir + "/out.CIR"), 0);
    r.deck = DeckLines(dir + "/out.CIR");

    simEndTime = 10e-9;
    StartSimulator();
    RunTransient();
    for (int k = 0; k < copies; ++k) {
        const int32_t out = NodeOfLabel(4 * k + 4);
        EXPECT_EQ(NodeTable[out]->name, "out");
        r.outCapacitance.push_back(NodeTable[out]->capacitance);
        std::vector<double> wave;
        for (int16_t p = 0; p < traceCount; ++p) wave.push_back(traceTable[p].voltage[out]);
        r.outWaveform.push_back(wave);
    }
    return r;
}

TEST(CapacityTest, PastTheOldLimitsEachCopyGivesWhatTheInverterAloneGives) {
    const Example e = ReadExample();
    ASSERT_EQ(e.boxes.size(), 20u);
    ASSERT_EQ(e.labels.size(), 4u);
    // A metal box 1 lambda wide beside the cell: a width violation in the last copy.
    const std::string narrow = "REC(30,10,1,10,ME)";
    const Results one = RunAll(Tiled(e, 1, narrow), 1);
    const Results many = RunAll(Tiled(e, kCopies, narrow), kCopies);

    // Read and written again: the file as it was given, box for box and label for label.
    EXPECT_EQ(many.boxes, 20 * kCopies + 1);
    EXPECT_EQ(many.written, RecordLines(Tiled(e, kCopies, narrow)));
    EXPECT_EQ(one.written, RecordLines(Tiled(e, 1, narrow)));

    // The check finds the violations of the narrow box only, past the 10 000th box,
    // where they are in the last copy.
    ASSERT_FALSE(one.found.empty());
    ASSERT_EQ(many.found.size(), one.found.size());
    EXPECT_EQ(many.verdict, one.verdict);
    const int dx = kPitchX * ((kCopies - 1) % kColumns), dy = kPitchY * ((kCopies - 1) / kColumns);
    for (size_t v = 0; v < one.found.size(); ++v) {
        EXPECT_EQ(many.found[v].text, one.found[v].text) << v;
        EXPECT_EQ(many.found[v].x1, one.found[v].x1 + dx) << v;
        EXPECT_EQ(many.found[v].y1, one.found[v].y1 + dy) << v;
        EXPECT_EQ(many.found[v].x2, one.found[v].x2 + dx) << v;
        EXPECT_EQ(many.found[v].y2, one.found[v].y2 + dy) << v;
    }

    // Extraction: the nodes past the rails and the devices, copy for copy.
    // (The narrow box is a node of its own, in the last copy only.)
    EXPECT_EQ(many.nodes - 2, kCopies * (one.nodes - 2));
    EXPECT_EQ(many.nmos, kCopies * one.nmos);
    EXPECT_EQ(many.pmos, kCopies * one.pmos);
    ASSERT_EQ(one.devices.size(), 2u);
    for (size_t i = 0; i < many.devices.size(); ++i) {
        const Transistor& t = many.devices[i];
        const Transistor& u = one.devices[i < static_cast<size_t>(many.nmos) ? 0 : 1];
        EXPECT_EQ(t.w, u.w) << i;
        EXPECT_EQ(t.l, u.l) << i;
        EXPECT_EQ(t.layer, u.layer) << i;
        EXPECT_GT(t.gate, 1) << i;
    }

    // The deck: the inverter's lines, each element as many times as there are copies.
    std::map<std::string, int> want;
    for (const auto& [line, n] : one.deck) {
        const bool copied = line[0] == ' ' && line.find('$') == std::string::npos;
        want[line] = copied ? n * kCopies : n;
    }
    EXPECT_EQ(many.deck, want);
    EXPECT_GT(one.deck.size(), 8u);

    // Capacitances and the simulated output of every copy are the inverter's own.
    ASSERT_EQ(many.outWaveform.size(), static_cast<size_t>(kCopies));
    ASSERT_GT(one.outWaveform[0].size(), 100u);
    double worst = 0;
    for (int k = 0; k < kCopies; ++k) {
        EXPECT_DOUBLE_EQ(many.outCapacitance[k], one.outCapacitance[0]) << k;
        ASSERT_EQ(many.outWaveform[k].size(), one.outWaveform[0].size()) << k;
        for (size_t p = 0; p < one.outWaveform[0].size(); ++p)
            worst = std::max(worst, std::fabs(many.outWaveform[k][p] - one.outWaveform[0][p]));
    }
    // The step control sums the activity of the whole circuit, so many copies take
    // their quiet steps a little less often than one: the same waveform to 0.1 mV.
    EXPECT_LT(worst, 1e-4);
}

}  // namespace
