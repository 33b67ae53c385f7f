// The logic compiler: validation of what a student types, the networks the
// equations give (the exact lists for fully grouped equations, and for every
// equation of the table a truth table over all inputs: exactly one of pull-up and
// pull-down conducts and the output is the function or its complement), and the
// generated layout read back by our own extractor and rule checker in every
// technology we ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/compiler_fixture.h"
#include "compiler/router.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

using orb_test::kRuleFiles;
using CompilerTest = orb_test::CompilerFixture;

// ---- Validation ----------------------------------------------------------------------

struct ValidationCase {
    const char* typed;
    int16_t err;
    const char* text;  // the equation afterwards (when err is 0)
    bool inverter, transmission;
};

TEST_F(CompilerTest, ValidationAcceptsWhatTheDialogAllowsAndRefusesTheRest) {
    const ValidationCase cases[] = {
        {"F=(A.B)+C", 0, "F=(A.B)+C", true, false},
        {"F = A . B", 0, "F=A.B", true, false},
        {"F=A.B/", 0, "F=A.B", false, false},
        {"F=A/", 0, "F=A", false, false},
        {"/F=A+B", 0, "F=A+B", false, false},
        {"F<A.B", 0, "F=A.B", false, true},
        // No input at all is as malformed as a missing operand.
        {"F=", 17, "", false, false},
        {"F=()", 17, "", false, false},
        {"F=/", 17, "", false, false},
        {"F=A=B", 17, "", false, false},
        {"F=A<B", 17, "", false, false},
        {"FA.B", 17, "", false, false},
        {"F=A-B", 17, "", false, false},
        {"F=A*B", 17, "", false, false},
        {"F=(A.B", 17, "", false, false},
        {"F=A.B)", 17, "", false, false},
        {"F=)A.B(", 17, "", false, false},
        {"F=A..B", 17, "", false, false},
        {"F=A+", 17, "", false, false},
        {"F=(A)(B)", 17, "", false, false},
        {"F=A B", 0, "F=AB", true, false},
        {"=A.B", 17, "", false, false},
        {"F.G=A", 17, "", false, false},
    };
    for (const ValidationCase& c : cases) {
        std::string text = c.typed;
        bool inverter = false;
        int16_t err = 0;
        ValidateEquation(text, inverter, err);
        EXPECT_EQ(err, c.err) << c.typed;
        if (c.err != 0) continue;
        EXPECT_EQ(text, c.text) << c.typed;
        EXPECT_EQ(inverter, c.inverter) << c.typed;
        EXPECT_EQ(transmissionGates, c.transmission) << c.typed;
    }
}

TEST_F(CompilerTest, ProductsAreGroupedBeforeSums) {
    const std::pair<const char*, const char*> cases[] = {
        {"F=A.B+C", "F=(A.B)+C"},
        {"F=A+B.C", "F=A+(B.C)"},
        {"F=A.B+C.D", "F=(A.B)+(C.D)"},
        {"F=(A.B+C).D", "F=((A.B)+C).D"},
        {"F=(A.B)+(C.D)", "F=(A.B)+(C.D)"},
        {"F=A.(B+C)", "F=A.(B+C)"},
        {"F=A.B.C", "F=A.B.C"},
        {"F=A+B+C", "F=A+B+C"},
    };
    for (const auto& [typed, grouped] : cases) EXPECT_EQ(GroupProducts(typed), grouped) << typed;
    EXPECT_EQ(ParenthesiseEquation("F=A.B+C"), "F=((A).(B)+(C)) ");
}

// ---- Networks --------------------------------------------------------------------------

// A network as "A:0>i1 B:i1>F": gate name, sd2 > sd1, with the rails 0 and 1, the
// output F, and intermediate nodes named in creation order, i for nMOS, j for pMOS.
std::string Listing(const Transistor* table, int16_t count, char prefix,
                    std::map<int16_t, std::string>& names) {
    auto name = [&](int16_t n) {
        if (n == 0 || n == 1) return std::to_string(n);
        if (n == cellOutNode) return std::string("F");
        auto it = names.find(n);
        return it == names.end() ? "?" + std::to_string(n) : it->second;
    };
    std::set<int16_t> internal;
    for (int i = 1; i <= count; ++i)
        for (int16_t n : {table[i].sd1, table[i].sd2})
            if (n > 1 && n != cellOutNode) internal.insert(n);
    int k = 0;
    for (int16_t n : internal) names[n] = std::string(1, prefix) + std::to_string(++k);
    std::string out;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) out += " ";
        out += NodeTable[table[i].gate]->name + ":" + name(table[i].sd2) + ">" + name(table[i].sd1);
    }
    return out;
}

TEST_F(CompilerTest, FullyGroupedEquationsGiveTheListedNetworks) {
    struct NetworkCase {
        const char* equation;
        const char *nmos, *pmos;
    };
    const NetworkCase cases[] = {
        {"F=A.B", "A:0>i1 B:i1>F", "A:1>F B:F>1"},
        {"F=A+B", "A:0>F B:F>0", "A:1>j1 B:j1>F"},
        {"F=(A.B)+(C.D)", "A:0>i1 B:i1>F C:F>i2 D:i2>0", "A:j1>1 B:1>j1 C:j1>F D:F>j1"},
        {"F=A+B+C", "A:0>F B:F>0 C:0>F", "A:1>j1 B:j1>j2 C:j2>F"},
    };
    for (const NetworkCase& c : cases) {
        ASSERT_EQ(Compile(std::string(c.equation) + "/"), 0) << c.equation;
        std::map<int16_t, std::string> names;
        EXPECT_EQ(Listing(nmosTable, nmosCount, 'i', names), c.nmos) << c.equation;
        EXPECT_EQ(Listing(pmosTable, pmosCount, 'j', names), c.pmos) << c.equation;
    }
}

// ---- Truth tables ------------------------------------------------------------------------

// Reference evaluation of a right side with "." before "+" (recursive descent).
struct Expression {
    const std::string& s;
    const std::map<std::string, bool>& values;
    size_t p = 0;
    bool Factor() {
        if (s[p] == '(') {
            ++p;
            const bool v = Sum();
            ++p;
            return v;
        }
        std::string name;
        while (p < s.size() && IsNameChar(s[p])) name += s[p++];
        return values.at(name);
    }
    bool Product() {
        bool v = Factor();
        while (p < s.size() && s[p] == '.') ++p, v = Factor() && v;
        return v;
    }
    bool Sum() {
        bool v = Product();
        while (p < s.size() && s[p] == '+') ++p, v = Product() || v;
        return v;
    }
};

std::vector<std::string> InputNames(const std::string& rhs) {
    std::vector<std::string> names;
    for (size_t p = 0; p < rhs.size();) {
        if (!IsNameChar(rhs[p])) {
            ++p;
            continue;
        }
        std::string name;
        while (p < rhs.size() && IsNameChar(rhs[p])) name += rhs[p++];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// A switch-level view of transistor tables with nodes known by name.
struct Circuit {
    struct Device {
        bool nmos;
        std::string gate, a, b;  // node names
    };
    std::vector<Device> devices;

    // Whether x and y are joined through the devices that conduct for the values.
    bool Joined(const std::string& x, const std::string& y,
                const std::map<std::string, bool>& values) const {
        std::map<std::string, std::string> parent;
        std::function<std::string(const std::string&)> find = [&](const std::string& v) {
            auto it = parent.find(v);
            if (it == parent.end() || it->second == v) return v;
            return it->second = find(it->second);
        };
        for (const Device& d : devices) {
            auto g = values.find(d.gate);
            if (g == values.end() || g->second != d.nmos) continue;
            parent[find(d.a)] = find(d.b);
        }
        return find(x) == find(y);
    }
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Node names as the tables hold them: rails "vss"/"vdd", unnamed nodes by number.
std::string NodeName(int32_t n) {
    if (n < 0 || n > nodeCount) return "none";
    const std::string& name = NodeTable[n]->name;
    if (name.empty() || name[0] == '$') return "$" + std::to_string(n);
    return Lower(name);
}

Circuit TablesAsCircuit() {
    Circuit c;
    for (int i = 1; i <= nmosCount; ++i)
        c.devices.push_back({true, NodeName(nmosTable[i].gate), NodeName(nmosTable[i].sd1),
                             NodeName(nmosTable[i].sd2)});
    for (int i = 1; i <= pmosCount; ++i)
        c.devices.push_back({false, NodeName(pmosTable[i].gate), NodeName(pmosTable[i].sd1),
                             NodeName(pmosTable[i].sd2)});
    return c;
}

// Every input combination: the gate's output (and the inverter's) is driven by
// exactly one network and carries the expected value.
void ExpectLogic(const Circuit& c, const std::string& equation, bool inverter) {
    const std::string rhs = equation.substr(equation.find('=') + 1);
    const std::vector<std::string> inputs = InputNames(rhs);
    const std::string out = Lower(equation.substr(0, equation.find('=')));
    const std::string gateOut = inverter ? "n" + out : out;
    for (uint32_t bits = 0; bits < (1u << inputs.size()); ++bits) {
        std::map<std::string, bool> values;
        for (size_t i = 0; i < inputs.size(); ++i) values[inputs[i]] = (bits >> i) & 1;
        const bool f = Expression{rhs, values}.Sum();
        std::map<std::string, bool> lower;
        for (const auto& [k, v] : values) lower[Lower(k)] = v;
        const bool down = c.Joined(gateOut, "vss", lower), up = c.Joined(gateOut, "vdd", lower);
        ASSERT_NE(down, up) << equation << " inputs " << bits << (up ? " short" : " floating");
        ASSERT_EQ(up, !f) << equation << " inputs " << bits;
        if (!inverter) continue;
        lower[gateOut] = up;
        const bool down2 = c.Joined(out, "vss", lower), up2 = c.Joined(out, "vdd", lower);
        ASSERT_NE(down2, up2) << equation << " inverter, inputs " << bits;
        ASSERT_EQ(up2, f) << equation << " inverter, inputs " << bits;
    }
}

const auto& kEquations = orb_test::kCompilerEquations;

TEST_F(CompilerTest, EveryInputCombinationGivesTheFunctionOnTheNetworks) {
    for (const char* equation : kEquations)
        for (bool inverter : {false, true}) {
            SCOPED_TRACE(std::string(equation) + (inverter ? " with inverter" : ""));
            EXPECT_EQ(Compile(std::string(equation) + (inverter ? "" : "/")), 0);
            ExpectLogic(TablesAsCircuit(), equation, inverter);
        }
}

// ---- The layout read back -----------------------------------------------------------------

// Transistors by what the layout can tell: channel type, size, gate name, and the
// names of the two terminals (unnamed nodes only as "$").
using DeviceKey = std::tuple<int16_t, int16_t, int16_t, std::string, std::string, std::string>;

std::multiset<DeviceKey> DeviceKeys() {
    std::multiset<DeviceKey> keys;
    auto term = [](int16_t n) {
        std::string s = NodeName(n);
        return s[0] == '$' ? std::string("$") : s;
    };
    for (const Transistor* table : {&nmosTable[0], &pmosTable[0]}) {
        const int32_t count = table == &nmosTable[0] ? nmosCount : pmosCount;
        for (int i = 1; i <= count; ++i) {
            const Transistor& t = table[i];
            std::string a = term(t.sd1), b = term(t.sd2);
            if (b < a) std::swap(a, b);
            keys.insert({t.layer, t.w, t.l, NodeName(t.gate), a, b});
        }
    }
    return keys;
}

TEST_F(CompilerTest, ExtractedLayoutIsTheCompiledCircuitAndPassesTheRules) {
    for (const std::string& rules : kRuleFiles)
        for (const char* equation : kEquations)
            for (bool inverter : {false, true}) {
                SCOPED_TRACE(rules + " " + equation + (inverter ? " with inverter" : ""));
                Start(rules);
                EXPECT_EQ(Compile(std::string(equation) + (inverter ? "" : "/")), 0);
                EXPECT_EQ(errorCode, 0);  // the supplies were routed
                const std::multiset<DeviceKey> compiled = DeviceKeys();
                int16_t violations = 0, overflow = 0;
                CheckDesignRules(violations, overflow);
                EXPECT_EQ(violations, 0) << messageSubject;
                EXPECT_EQ(overflow, 0);
                extractionValid = false;
                ExtractCircuit();
                ASSERT_TRUE(extractionValid);
                EXPECT_EQ(DeviceKeys(), compiled);
                ExpectLogic(TablesAsCircuit(), equation, inverter);
            }
}

}  // namespace

// ---- Beside what is already drawn ------------------------------------------------------

namespace {

using BoxKey = std::tuple<int16_t, int16_t, int16_t, int16_t, int16_t>;  // layer, corners

// The live boxes from index `from` on, as a set: what one compile drew.
std::multiset<BoxKey> BoxesFrom(int from) {
    std::multiset<BoxKey> boxes;
    for (int i = from; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state != 0) boxes.insert({b.layer, b.x1, b.y1, b.x2, b.y2});
    }
    return boxes;
}

WorldRect Extent(const std::multiset<BoxKey>& boxes) {
    WorldRect e{32000, 32000, -32000, -32000};
    for (const BoxKey& k : boxes) {
        e.x1 = std::min(e.x1, std::get<1>(k));
        e.y1 = std::min(e.y1, std::get<2>(k));
        e.x2 = std::max(e.x2, std::get<3>(k));
        e.y2 = std::max(e.y2, std::get<4>(k));
    }
    return e;
}

}  // namespace

// Metal drawn at the metal spacing just beyond each side of the cell, or a metal-2
// strap across the whole cell, changes nothing the compiler draws: the cell stays
// where it would go on an empty layout, with the same routes (metal 1 may pass under
// metal 2), and the whole layout passes the rule check.
TEST_F(CompilerTest, GeometryJustBesideTheCellChangesNothingItDraws) {
    for (const char* equation : {"F=A.B", "F=(A.B)+C/", "F=A+B+C/"}) {
        SCOPED_TRACE(equation);
        Start(kRuleFiles[0]);
        ASSERT_EQ(Compile(equation), 0);
        const std::multiset<BoxKey> alone = BoxesFrom(1);
        const WorldRect e = Extent(alone);
        // Metal at the metal spacing; n diffusion at the larger of the diffusion and
        // the well spacings, so the layout stays clean.
        const int16_t m = r502, d = std::max(r202, r204), w = 3;
        const auto beside = [&](const char* side, int16_t gap) -> WorldRect {
            const std::string s = side;
            if (s == "left") return {int16_t(e.x1 - gap - w), e.y1, int16_t(e.x1 - gap), e.y2};
            if (s == "right") return {int16_t(e.x2 + gap), e.y1, int16_t(e.x2 + gap + w), e.y2};
            if (s == "below") return {e.x1, int16_t(e.y1 - gap - w), e.x2, int16_t(e.y1 - gap)};
            return {e.x1, int16_t(e.y2 + gap), e.x2, int16_t(e.y2 + gap + w)};
        };
        const int16_t middle = static_cast<int16_t>((e.y1 + e.y2) / 2);
        const struct {
            const char* what;
            WorldRect box;
            int16_t layer;
        } neighbours[] = {
            {"metal left", beside("left", m), kMetal},
            {"metal right", beside("right", m), kMetal},
            {"metal below", beside("below", m), kMetal},
            {"metal above", beside("above", m), kMetal},
            {"diffusion left", beside("left", d), kDiffn},
            {"diffusion right", beside("right", d), kDiffn},
            {"diffusion below", beside("below", d), kDiffn},
            {"diffusion above", beside("above", d), kDiffn},
            {"metal-2 strap",
             {int16_t(e.x1 - 5), middle, int16_t(e.x2 + 5), int16_t(middle + r701)},
             kMetal2},
        };
        for (const auto& n : neighbours) {
            SCOPED_TRACE(n.what);
            Start(kRuleFiles[0]);
            int16_t err = 0;
            AddBox(n.box.x1, n.box.y1, n.box.x2, n.box.y2, n.layer, err);
            ASSERT_EQ(err, 0);
            ASSERT_EQ(Compile(equation), 0);
            EXPECT_EQ(BoxesFrom(2), alone);
            int16_t violations = 0, overflow = 0;
            CheckDesignRules(violations, overflow);
            EXPECT_EQ(violations, 0) << messageSubject;
        }
    }
}

// ---- The router on a prepared grid ----------------------------------------------------

namespace {

// A grid with nothing in it but the given cells, for one route.
void PrepareGrid(std::initializer_list<std::tuple<int16_t, int16_t, uint8_t>> cells) {
    ResetLayout();
    RasteriseAll();
    for (const auto& [c, r, code] : cells) routingGrid[c + 1][r + 1] = code;
    cellGenerationActive = true;
}

}  // namespace

// A jog may run along an end's own row, but never beyond both ends on the side the
// network keeps clear: below both for p to p, above both for n to n. With the
// middle jogs blocked, each route takes the leg along the row of the end that
// faces that side.
TEST_F(CompilerTest, AJogMayRunAlongAnEndsOwnRow) {
    const struct {
        const char* what;
        int16_t mode, kind, r1, r2;
        std::initializer_list<std::tuple<int16_t, int16_t, uint8_t>> blocked;
        int16_t legRow;        // the row the middle leg runs along
        int16_t untouchedRow;  // the row of the next jog, not taken
    } rows[] = {
        // midY 5: rows 5 and 6 are blocked at column 4, so the leg runs along row 4,
        // the lower end's row, which a p-to-p route may use.
        {"p to p along the lower end's row",
         0,
         kDiffp,
         4,
         6,
         {{4, 5, kCellMetal}, {4, 6, kCellMetal}},
         4,
         5},
        // midY 3: row 3 is blocked at column 4, so the leg runs along row 4, the upper
        // end's row, which an n-to-n route may use.
        {"n to n along the upper end's row", 1, kDiffn, 2, 4, {{4, 3, kCellMetal}}, 4, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Start(kRuleFiles[0]);
        PrepareGrid(row.blocked);
        int16_t err = 0;
        Route(2, row.r1, row.kind, 6, row.r2, row.kind, -1, row.mode, err);
        cellGenerationActive = false;
        EXPECT_EQ(err, 0);
        for (int16_t c = 3; c <= 5; ++c) EXPECT_NE(RouteCell(c, row.legRow), kCellEmpty) << c;
        EXPECT_EQ(RouteCell(5, row.untouchedRow), kCellEmpty);
    }
}

// A supply leg whose straight way down would step from another device's diffusion
// onto the rail's metal goes round it: a wire there would join the device to the
// supply. The diffusion's cell is left as it was.
TEST_F(CompilerTest, ASupplyLegDoesNotReachItsRailThroughAnotherDevice) {
    Start(kRuleFiles[0]);
    PrepareGrid({{3, 1, kCellDiffn}, {3, 0, kCellMetal}});
    int16_t err = 0;
    Route(3, 5, kDiffn, 3, 0, kMetal, 0, 1, err);
    cellGenerationActive = false;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(RouteCell(3, 1), kCellDiffn);
    EXPECT_EQ(RouteCell(3, 2), kCellEmpty);  // the leg left the column above it
}
