#include "simulator/switchlevel.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <numeric>
#include <utility>

#include "extraction/extraction.h"
#include "model/layout.h"

namespace orb {

namespace {

constexpr char kUndecided = 'U';  // not yet known while the evaluation settles

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsLabelled(int32_t n) {
    const Node& node = *NodeTable[n];
    // Unlabelled nodes are "?" while numbered and "$n" once named by their number.
    return n >= 2 && !node.name.empty() && node.name[0] != '?' && node.name[0] != '$' &&
           node.kind != kKindVdd && node.kind != kKindVss;
}

// Groups of nodes joined by switches, rebuilt for every pass of the evaluation.
struct Groups {
    std::vector<int32_t> parent;
    void Reset(int count) {
        parent.resize(count);
        std::iota(parent.begin(), parent.end(), 0);
    }
    int32_t Find(int32_t n) {
        while (parent[n] != n) n = parent[n] = parent[parent[n]];
        return n;
    }
    void Join(int32_t a, int32_t b) { parent[Find(a)] = Find(b); }
};

// Which of 0 and 1 the drivers of a group carry: bit 0 a 0, bit 1 a 1.
uint8_t DriveBit(char v) {
    return v == kLogicLow ? 1 : v == kLogicHigh ? 2 : 0;
}

bool ValidNode(int32_t n) {
    return n >= 0 && n <= nodeCount;
}

}  // namespace

void FindLogicPorts(LogicPorts& ports) {
    ports = LogicPorts();
    std::vector<bool> gate(nodeCount + 1), channel(nodeCount + 1);
    for (TransistorTable* table : {&nmosTable, &pmosTable}) {
        const int32_t count = table == &nmosTable ? nmosCount : pmosCount;
        for (int32_t i = 1; i <= count; ++i) {
            const Transistor& t = (*table)[i];
            if (ValidNode(t.gate)) gate[t.gate] = true;
            if (ValidNode(t.sd1)) channel[t.sd1] = true;
            if (ValidNode(t.sd2)) channel[t.sd2] = true;
        }
    }
    bool stimulated = false;
    for (int32_t n = 2; n <= nodeCount; ++n)
        stimulated |= NodeTable[n]->kind == kKindClock || NodeTable[n]->kind == kKindPulse;
    for (int32_t n = 2; n <= nodeCount; ++n) {
        if (!IsLabelled(n)) continue;
        const uint8_t kind = NodeTable[n]->kind;
        const bool input =
            stimulated ? kind == kKindClock || kind == kKindPulse : gate[n] && !channel[n];
        (input ? ports.inputs : ports.outputs).push_back(n);
    }
    auto byName = [](int32_t a, int32_t b) {
        const std::string x = Lower(NodeTable[a]->name), y = Lower(NodeTable[b]->name);
        return x < y || (x == y && a < b);
    };
    std::sort(ports.inputs.begin(), ports.inputs.end(), byName);
    std::sort(ports.outputs.begin(), ports.outputs.end(), byName);
    std::vector<int32_t> distinct;
    for (int32_t n : ports.inputs) {
        const bool same = !distinct.empty() &&
                          Lower(NodeTable[distinct.back()]->name) == Lower(NodeTable[n]->name);
        if (same) {
            ports.inputNodes.back().push_back(n);
            continue;
        }
        distinct.push_back(n);
        ports.inputNodes.push_back({n});
    }
    ports.inputs = distinct;
}

// Passes until nothing changes: each pass joins the undriven nodes of every switch that
// is surely closed (its gate is decided) and, separately, of every switch that may be
// closed (its gate undecided, floating or shorted); a closed switch from a supply or an
// input feeds that driver's value into the group on its other side. A node whose sure
// group is fed one value, and whose possible group no other, has that value; sure feeds
// of both values are a short; no possible feed at all is a floating node; anything
// else waits for the next pass. Values only move from undecided to decided, so at most
// nodeCount + 1 passes run; what is still undecided then (a loop of gates, a gate on a
// floating node) is reported as floating.
void EvaluateSwitchLevel(const std::vector<std::vector<int32_t>>& inputNodes, uint32_t row,
                         std::vector<char>& values) {
    const int count = nodeCount + 1;
    values.assign(count, kUndecided);
    std::vector<bool> driven(count);
    for (int32_t n = 0; n < count; ++n) {
        const uint8_t kind = n == 0   ? uint8_t{kKindVss}
                             : n == 1 ? uint8_t{kKindVdd}
                                      : NodeTable[n]->kind;
        if (kind != kKindVdd && kind != kKindVss) continue;
        values[n] = kind == kKindVdd ? kLogicHigh : kLogicLow;
        driven[n] = true;
    }
    const size_t k = inputNodes.size();
    for (size_t i = 0; i < k; ++i)
        for (int32_t n : inputNodes[i]) {
            values[n] = (row >> (k - 1 - i)) & 1 ? kLogicHigh : kLogicLow;
            driven[n] = true;
        }
    Groups sure, maybe;
    std::vector<uint8_t> sureDrive(count), maybeDrive(count);
    // (node, drive bit) of every closed switch from a driver to an undriven node. A
    // supply or an input holds its value, so groups never reach through it.
    std::vector<std::pair<int32_t, uint8_t>> sureFeeds, maybeFeeds;
    for (int pass = 0; pass <= count; ++pass) {
        sure.Reset(count);
        maybe.Reset(count);
        sureFeeds.clear();
        maybeFeeds.clear();
        for (TransistorTable* table : {&nmosTable, &pmosTable}) {
            const int32_t devices = table == &nmosTable ? nmosCount : pmosCount;
            const char closing = table == &nmosTable ? kLogicHigh : kLogicLow;
            for (int32_t i = 1; i <= devices; ++i) {
                const Transistor& t = (*table)[i];
                if (!ValidNode(t.gate) || !ValidNode(t.sd1) || !ValidNode(t.sd2)) continue;
                const char g = values[t.gate];
                const bool decided = g == kLogicHigh || g == kLogicLow;
                if (decided && g != closing) continue;
                const int32_t a = t.sd1, b = t.sd2;
                if (driven[a] && driven[b]) continue;
                if (driven[a] || driven[b]) {
                    const int32_t from = driven[a] ? a : b, to = driven[a] ? b : a;
                    maybeFeeds.push_back({to, DriveBit(values[from])});
                    if (decided) sureFeeds.push_back({to, DriveBit(values[from])});
                    continue;
                }
                maybe.Join(a, b);
                if (decided) sure.Join(a, b);
            }
        }
        std::fill(sureDrive.begin(), sureDrive.end(), 0);
        std::fill(maybeDrive.begin(), maybeDrive.end(), 0);
        for (const auto& [n, bit] : sureFeeds) sureDrive[sure.Find(n)] |= bit;
        for (const auto& [n, bit] : maybeFeeds) maybeDrive[maybe.Find(n)] |= bit;
        bool changed = false;
        for (int32_t n = 0; n < count; ++n) {
            if (driven[n]) continue;
            const uint8_t s = sureDrive[sure.Find(n)], m = maybeDrive[maybe.Find(n)];
            char v = kUndecided;
            if (s == 3)
                v = kLogicShort;
            else if (s != 0 && m == s)
                v = s == 2 ? kLogicHigh : kLogicLow;
            else if (m == 0)
                v = kLogicFloat;
            if (v != values[n]) {
                values[n] = v;
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (char& v : values)
        if (v == kUndecided) v = kLogicFloat;
}

bool ComputeTruthTable(TruthTable& table) {
    FindLogicPorts(table.ports);
    table.columns.clear();
    const size_t k = table.ports.inputs.size();
    if (k > static_cast<size_t>(kMaxLogicInputs)) return false;
    const uint32_t rows = 1u << k;
    table.columns.assign(table.ports.outputs.size(), std::string(rows, kLogicFloat));
    std::vector<char> values;
    for (uint32_t r = 0; r < rows; ++r) {
        EvaluateSwitchLevel(table.ports.inputNodes, r, values);
        for (size_t o = 0; o < table.ports.outputs.size(); ++o)
            table.columns[o][r] = values[table.ports.outputs[o]];
    }
    return true;
}

namespace {

// Gates a student draws, by their column over all their inputs (first input most
// significant). "n" in a name stands for the number of inputs.
struct NamedGate {
    const char* name;
    bool (*value)(uint32_t row, int inputs);  // the output of the row
};
bool AllOnes(uint32_t r, int k) {
    return r == (1u << k) - 1;
}
int Ones(uint32_t r) {
    int c = 0;
    for (; r; r &= r - 1) ++c;
    return c;
}
const NamedGate kNamedGates[] = {
    {"and", [](uint32_t r, int k) { return AllOnes(r, k); }},
    {"nand", [](uint32_t r, int k) { return !AllOnes(r, k); }},
    {"or", [](uint32_t r, int) { return r != 0; }},
    {"nor", [](uint32_t r, int) { return r == 0; }},
    {"xor", [](uint32_t r, int) { return Ones(r) % 2 == 1; }},
    {"xnor", [](uint32_t r, int) { return Ones(r) % 2 == 0; }},
};

}  // namespace

std::string NameLogicFunction(const std::string& column, int inputCount) {
    if (inputCount < 1 || column.size() != (size_t{1} << inputCount)) return "";
    if (inputCount == 1) return column == "10" ? "inverter" : column == "01" ? "buffer" : "";
    for (const NamedGate& g : kNamedGates) {
        bool same = true;
        for (uint32_t r = 0; r < column.size() && same; ++r)
            same = column[r] == (g.value(r, inputCount) ? kLogicHigh : kLogicLow);
        if (same) return g.name + std::to_string(inputCount);
    }
    return "";
}

// ---- Equations ---------------------------------------------------------------------------

namespace {

bool IsOperator(char c) {
    return c == '.' || c == '+' || c == '/' || c == '(' || c == ')' || c == '=' || c == ';';
}

// Recursive descent over one right side: sum := product {"+" product};
// product := factor {"." factor}; factor := (name | "(" sum ")") {"/"}.
struct EquationParser {
    const std::string& s;
    size_t at;
    LogicEquation& eq;
    std::string error;
    int depth = 0;
    static constexpr int kMaxNesting = 200;

    bool Sum() {
        if (!Product()) return false;
        while (at < s.size() && s[at] == '+') {
            ++at;
            if (!Product()) return false;
            eq.program.push_back(kLogicOr);
        }
        return true;
    }
    bool Product() {
        if (!Factor()) return false;
        while (at < s.size() && s[at] == '.') {
            ++at;
            if (!Factor()) return false;
            eq.program.push_back(kLogicAnd);
        }
        return true;
    }
    bool Factor() {
        if (at < s.size() && s[at] == '(') {
            // The text comes from the command line: its nesting, not the stack, decides
            // how deep the parser goes.
            if (++depth > kMaxNesting) return Fail("parentheses nested too deeply in " + eq.text);
            ++at;
            if (!Sum()) return false;
            --depth;
            if (at >= s.size() || s[at] != ')') return Fail("missing ) in " + eq.text);
            ++at;
        } else {
            const size_t from = at;
            while (at < s.size() && !IsOperator(s[at])) ++at;
            if (at == from)
                return Fail("a name or ( expected at \"" + s.substr(from) + "\" in " + eq.text);
            const std::string name = Lower(s.substr(from, at - from));
            auto it = std::find(eq.names.begin(), eq.names.end(), name);
            eq.program.push_back(static_cast<int>(it - eq.names.begin()));
            if (it == eq.names.end()) eq.names.push_back(name);
        }
        while (at < s.size() && s[at] == '/') {
            ++at;
            eq.program.push_back(kLogicNot);
        }
        return true;
    }
    bool Fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
};

bool ParseOneEquation(const std::string& text, LogicEquation& eq, std::string& error) {
    eq = LogicEquation();
    eq.text = text;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        error = "no = in \"" + text + "\"";
        return false;
    }
    eq.output = Lower(text.substr(0, equals));
    for (char c : eq.output)
        if (IsOperator(c)) {
            error = "the left side of \"" + text + "\" is not one output name";
            return false;
        }
    if (eq.output.empty()) {
        error = "no output name before = in \"" + text + "\"";
        return false;
    }
    const std::string right = text.substr(equals + 1);
    EquationParser p{right, 0, eq, "", 0};
    if (!p.Sum()) {
        error = p.error;
        return false;
    }
    if (p.at != right.size()) {
        error = "unexpected \"" + right.substr(p.at) + "\" in " + text;
        return false;
    }
    return true;
}

}  // namespace

bool ParseLogicEquations(const std::string& text, std::vector<LogicEquation>& equations,
                         std::string& error) {
    equations.clear();
    error.clear();
    std::string squeezed;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) squeezed += c;
    size_t from = 0;
    while (from <= squeezed.size()) {
        size_t end = squeezed.find(';', from);
        if (end == std::string::npos) end = squeezed.size();
        const std::string one = squeezed.substr(from, end - from);
        from = end + 1;
        if (one.empty()) continue;  // "a=b;" and ";;" hold nothing more
        LogicEquation eq;
        if (!ParseOneEquation(one, eq, error)) return false;
        equations.push_back(eq);
    }
    if (equations.empty()) {
        error = "no equation in \"" + text + "\"";
        return false;
    }
    return true;
}

bool EvaluateLogicEquation(const LogicEquation& equation, const std::vector<bool>& operands) {
    std::vector<bool> stack;
    for (int op : equation.program) {
        if (op >= 0) {
            stack.push_back(operands[op]);
        } else if (op == kLogicNot) {
            stack.back() = !stack.back();
        } else {
            const bool b = stack.back();
            stack.pop_back();
            stack.back() = op == kLogicAnd ? stack.back() && b : stack.back() || b;
        }
    }
    return !stack.empty() && stack.back();
}

}  // namespace orb
