// The switch-level engine on circuits written straight into the node and transistor
// tables (so each case shows one situation: a short, a floating output, a chain of
// gates, a loop), and the equation language of orb --expect.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "model/layout.h"
#include "simulator/switchlevel.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

// A device: 'n' or 'p', gate, and the two channel ends, by node name.
struct Device {
    char type;
    const char *gate, *a, *b;
};

// Nodes by name ("vss", "vdd" are 0 and 1; a name starting with "$" stays unlabelled);
// kinds: clock for the names listed as clocked.
int32_t Node(const std::string& name) {
    for (int32_t n = 0; n <= nodeCount; ++n)
        if (NodeTable[n]->name == name) return n;
    int16_t err = 0;
    AddNode(name, err);
    EXPECT_EQ(err, 0);
    return nodeCount;
}

void Build(const std::vector<Device>& devices, const std::vector<std::string>& clocked = {}) {
    orb_test::StartFreshProgram();
    nmosCount = pmosCount = 0;
    for (const Device& d : devices) {
        Transistor& t = d.type == 'n' ? nmosTable[++nmosCount] : pmosTable[++pmosCount];
        t = {6, 2, Node(d.gate), Node(d.a), Node(d.b), int16_t(d.type == 'n' ? kDiffn : kDiffp)};
    }
    for (const std::string& c : clocked) NodeTable[Node(c)]->kind = kKindClock;
}

// "in:out=10 ..." for every output: the inputs in order, then each output's column.
std::string Table() {
    TruthTable t;
    if (!ComputeTruthTable(t)) return "too many";
    std::string s;
    for (int32_t n : t.ports.inputs) s += (s.empty() ? "" : " ") + NodeTable[n]->name;
    s += ":";
    for (size_t o = 0; o < t.ports.outputs.size(); ++o)
        s += " " + NodeTable[t.ports.outputs[o]]->name + "=" + t.columns[o];
    return s;
}

// The obvious evaluation, pass after pass over the whole circuit until nothing
// changes: the reference the engine's worklist must agree with.
std::vector<char> ReferenceValues(const std::vector<std::vector<int32_t>>& inputNodes,
                                  uint32_t row) {
    const int count = nodeCount + 1;
    std::vector<char> values(count, 'U');
    std::vector<bool> driven(count);
    for (int32_t n = 0; n < count; ++n) {
        const int kind = n == 0 ? int{kKindVss} : n == 1 ? int{kKindVdd} : NodeTable[n]->kind;
        if (kind != kKindVdd && kind != kKindVss) continue;
        values[n] = kind == kKindVdd ? '1' : '0';
        driven[n] = true;
    }
    const size_t k = inputNodes.size();
    for (size_t i = 0; i < k; ++i)
        for (int32_t n : inputNodes[i]) {
            values[n] = (row >> (k - 1 - i)) & 1 ? '1' : '0';
            driven[n] = true;
        }
    auto bit = [](char v) { return v == '0' ? 1 : v == '1' ? 2 : 0; };
    for (int pass = 0; pass <= count; ++pass) {
        std::vector<int32_t> sure(count), maybe(count);
        std::iota(sure.begin(), sure.end(), 0);
        std::iota(maybe.begin(), maybe.end(), 0);
        auto find = [](std::vector<int32_t>& p, int32_t n) {
            while (p[n] != n) n = p[n];
            return n;
        };
        std::vector<std::pair<int32_t, int>> sureFeeds, maybeFeeds;
        for (bool n : {true, false}) {
            const int32_t devices = n ? nmosCount : pmosCount;
            for (int32_t i = 1; i <= devices; ++i) {
                const Transistor& t = n ? nmosTable[i] : pmosTable[i];
                const char g = values[t.gate];
                const bool decided = g == '0' || g == '1';
                if (decided && g != (n ? '1' : '0')) continue;
                if (driven[t.sd1] && driven[t.sd2]) continue;
                if (driven[t.sd1] || driven[t.sd2]) {
                    const int32_t from = driven[t.sd1] ? t.sd1 : t.sd2;
                    const int32_t to = driven[t.sd1] ? t.sd2 : t.sd1;
                    maybeFeeds.push_back({to, bit(values[from])});
                    if (decided) sureFeeds.push_back({to, bit(values[from])});
                    continue;
                }
                maybe[find(maybe, t.sd1)] = find(maybe, t.sd2);
                if (decided) sure[find(sure, t.sd1)] = find(sure, t.sd2);
            }
        }
        std::vector<int> s(count), m(count);
        for (auto [node, b] : sureFeeds) s[find(sure, node)] |= b;
        for (auto [node, b] : maybeFeeds) m[find(maybe, node)] |= b;
        bool changed = false;
        for (int32_t n = 0; n < count; ++n) {
            if (driven[n]) continue;
            const int sv = s[find(sure, n)], mv = m[find(maybe, n)];
            const char v = sv == 3               ? '!'
                           : sv != 0 && mv == sv ? (sv == 2 ? '1' : '0')
                           : mv == 0             ? 'X'
                                                 : 'U';
            changed |= v != values[n];
            values[n] = v;
        }
        if (!changed) break;
    }
    for (char& v : values)
        if (v == 'U') v = 'X';
    return values;
}

}  // namespace

TEST(SwitchLevel, EachCircuitGivesItsTruthTable) {
    struct Case {
        const char* what;
        std::vector<Device> devices;
        std::vector<std::string> clocked;
        const char* table;
    };
    const Case cases[] = {
        {"inverter", {{'n', "a", "vss", "y"}, {'p', "a", "vdd", "y"}}, {}, "a: y=10"},
        // The pull-up and the pull-down on separate inputs: on together a short, off
        // together a floating output.
        {"split gate", {{'n', "b", "y", "vss"}, {'p', "a", "vdd", "y"}}, {}, "a b: y=1!X0"},
        {"nand2 with an unlabelled middle node",
         {{'n', "a", "vss", "$m"},
          {'n', "b", "$m", "y"},
          {'p', "a", "vdd", "y"},
          {'p', "b", "y", "vdd"}},
         {},
         "a b: y=1110"},
        // The second stage only settles once the first has: values pass through.
        {"two inverters in a row",
         {{'n', "a", "vss", "m"},
          {'p', "a", "vdd", "m"},
          {'n', "m", "vss", "y"},
          {'p', "m", "vdd", "y"}},
         {},
         "a: m=10 y=01"},
        // A pass transistor whose gate another one drives or leaves floating: the
        // output is decided only once its gate is, and a floating gate leaves it X.
        {"gate on a floating node",
         {{'n', "e", "a", "g"}, {'n', "g", "a", "y"}},
         {"a", "e"},
         "a e: g=X0X1 y=XXX1"},
        // Cross-coupled inverters hold whatever they held: undecided, reported X.
        {"latch loop",
         {{'n', "q", "vss", "r"},
          {'p', "q", "vdd", "r"},
          {'n', "r", "vss", "q"},
          {'p', "r", "vdd", "q"}},
         {"x"},
         "x: q=XX r=XX"},
        // With a clock or pulse label the stimulated nodes are the inputs, even one that
        // drives a channel (the transmission gate's data input).
        {"transmission gate",
         {{'n', "en", "in", "out"}, {'p', "enb", "in", "out"}},
         {"en", "enb", "in"},
         "en enb in: out=01XX0101"},
    };
    for (const Case& c : cases) {
        Build(c.devices, c.clocked);
        EXPECT_EQ(Table(), c.table) << c.what;
    }
}

TEST(SwitchLevel, SeventeenInputsAreRefusedAndSixteenEvaluated) {
    for (int inputs : {16, 17}) {
        std::vector<Device> devices;
        static std::vector<std::string> names;
        names.clear();
        for (int i = 0; i < inputs; ++i) names.push_back("i" + std::to_string(100 + i));
        // A NOR of every input: one pull-down each, the pull-ups in series.
        std::vector<std::string> chain = {"vdd"};
        for (int i = 1; i < inputs; ++i) chain.push_back("$c" + std::to_string(i));
        chain.push_back("y");
        for (int i = 0; i < inputs; ++i) {
            devices.push_back({'n', names[i].c_str(), "vss", "y"});
            devices.push_back({'p', names[i].c_str(), chain[i].c_str(), chain[i + 1].c_str()});
        }
        Build(devices);
        TruthTable t;
        EXPECT_EQ(ComputeTruthTable(t), inputs <= kMaxLogicInputs) << inputs;
        EXPECT_EQ(t.ports.inputs.size(), size_t(inputs));
        if (inputs == 16) {
            ASSERT_EQ(t.columns.size(), 1u);
            EXPECT_EQ(t.columns[0], "1" + std::string(65535, '0'));
            EXPECT_EQ(NameLogicFunction(t.columns[0], 16), "nor16");
        } else {
            EXPECT_TRUE(t.columns.empty());
        }
    }
}

TEST(SwitchLevel, FamiliarGatesAreNamed) {
    // One row per row of the name table, and the columns it must not name.
    const struct {
        const char* column;
        int inputs;
        const char* name;
    } rows[] = {
        {"10", 1, "inverter"},   {"01", 1, "buffer"},  {"0001", 2, "and2"},
        {"1110", 2, "nand2"},    {"0111", 2, "or2"},   {"1000", 2, "nor2"},
        {"0110", 2, "xor2"},     {"1001", 2, "xnor2"}, {"11111110", 3, "nand3"},
        {"01101001", 3, "xor3"}, {"0010", 2, ""},      {"1X10", 2, ""},
        {"11", 1, ""},           {"1110", 3, ""},
    };
    for (const auto& r : rows) EXPECT_EQ(NameLogicFunction(r.column, r.inputs), r.name) << r.column;
}

TEST(SwitchLevel, EquationsReadAsWrittenWithDotBeforePlus) {
    // The right side over its names in order of appearance, first name the most
    // significant bit of the row.
    const struct {
        const char* text;
        const char* output;
        const char* names;
        const char* column;
    } rows[] = {
        {"out=(a.b)/", "out", "a b", "1110"},     {"OUT = A . B", "out", "a b", "0001"},
        {"y=a+b.c", "y", "a b c", "00011111"},    {"y=(a+b).c", "y", "a b c", "00010101"},
        {"y=a/.b", "y", "a b", "0100"},           {"y=a.b/", "y", "a b", "0010"},
        {"y=(a+b)/.c", "y", "a b c", "01000000"}, {"y=a//", "y", "a", "01"},
        {"y=a.a+b", "y", "a b", "0111"},          {"y=((a))", "y", "a", "01"},
        {"s=a.b/+a/.b", "s", "a b", "0110"},
    };
    for (const auto& r : rows) {
        std::vector<LogicEquation> eqs;
        std::string error;
        ASSERT_TRUE(ParseLogicEquations(r.text, eqs, error)) << r.text << ": " << error;
        ASSERT_EQ(eqs.size(), 1u);
        EXPECT_EQ(eqs[0].output, r.output) << r.text;
        std::string names;
        for (const std::string& n : eqs[0].names) names += (names.empty() ? "" : " ") + n;
        EXPECT_EQ(names, r.names) << r.text;
        std::string column;
        const size_t k = eqs[0].names.size();
        for (uint32_t row = 0; row < (1u << k); ++row) {
            std::vector<bool> v(k);
            for (size_t i = 0; i < k; ++i) v[i] = (row >> (k - 1 - i)) & 1;
            column += EvaluateLogicEquation(eqs[0], v) ? '1' : '0';
        }
        EXPECT_EQ(column, r.column) << r.text;
    }
}

TEST(SwitchLevel, EquationListsSplitAtSemicolonsAndBadTextIsRefused) {
    std::vector<LogicEquation> eqs;
    std::string error;
    ASSERT_TRUE(ParseLogicEquations("x=a ; y=b/;", eqs, error)) << error;
    ASSERT_EQ(eqs.size(), 2u);
    EXPECT_EQ(eqs[0].text, "x=a");
    EXPECT_EQ(eqs[1].text, "y=b/");
    for (const std::string& bad :
         std::vector<std::string>{"", ";", "out", "=a", "out=", "out=(a.b", "out=a.b)", "out=a..b",
                                  "out=a+", "out=/a", "o.ut=a", "out=a=b", "x=a;y",
                                  "y=" + std::string(201, '(') + "a" + std::string(201, ')')}) {
        EXPECT_FALSE(ParseLogicEquations(bad, eqs, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // As deep as the parser goes, and no deeper.
    EXPECT_TRUE(
        ParseLogicEquations("y=" + std::string(200, '(') + "a" + std::string(200, ')'), eqs, error))
        << error;
}

TEST(SwitchLevel, AgreesWithPassAfterPassOnRandomCircuits) {
    std::mt19937 random(32);
    const char* const names[] = {"vss", "vdd", "a", "b", "c", "$d", "$e", "f", "g", "$h"};
    int seen[256] = {};
    for (int circuit = 0; circuit < 1000; ++circuit) {
        std::vector<Device> devices;
        const int count = 2 + static_cast<int>(random() % 13);
        for (int i = 0; i < count; ++i)
            devices.push_back({random() % 2 ? 'n' : 'p', names[2 + random() % 8],
                               names[random() % 10], names[random() % 10]});
        Build(devices,
              circuit % 3 ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{});
        LogicPorts ports;
        FindLogicPorts(ports);
        ASSERT_LE(ports.inputs.size(), 8u);
        for (uint32_t row = 0; row < (1u << ports.inputs.size()); ++row) {
            std::vector<char> values;
            EvaluateSwitchLevel(ports.inputNodes, row, values);
            const std::vector<char> expected = ReferenceValues(ports.inputNodes, row);
            ASSERT_EQ(std::string(values.begin(), values.end()),
                      std::string(expected.begin(), expected.end()))
                << "circuit " << circuit << " row " << row;
            for (char v : values) ++seen[static_cast<unsigned char>(v)];
        }
    }
    // The circuits reach every value, so the comparison covers every rule.
    for (char v : {'0', '1', 'X', '!'}) EXPECT_GT(seen[static_cast<unsigned char>(v)], 20) << v;
}
