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

namespace {

// The transistors as switches, with each node's switches by channel and by gate, made
// once per truth table.
struct Switch {
    int32_t gate, a, b;
    char closing;  // the gate value that closes it: 1 for n-channel, 0 for p-channel
};
struct SwitchNetwork {
    std::vector<Switch> switches;
    std::vector<std::vector<int32_t>> byChannel, byGate;  // per node: switch indices
};

SwitchNetwork BuildSwitchNetwork() {
    SwitchNetwork net;
    net.byChannel.resize(nodeCount + 1);
    net.byGate.resize(nodeCount + 1);
    for (TransistorTable* table : {&nmosTable, &pmosTable}) {
        const int32_t devices = table == &nmosTable ? nmosCount : pmosCount;
        const char closing = table == &nmosTable ? kLogicHigh : kLogicLow;
        for (int32_t i = 1; i <= devices; ++i) {
            const Transistor& t = (*table)[i];
            if (!ValidNode(t.gate) || !ValidNode(t.sd1) || !ValidNode(t.sd2)) continue;
            const int32_t k = static_cast<int32_t>(net.switches.size());
            net.switches.push_back({t.gate, t.sd1, t.sd2, closing});
            net.byGate[t.gate].push_back(k);
            net.byChannel[t.sd1].push_back(k);
            if (t.sd2 != t.sd1) net.byChannel[t.sd2].push_back(k);
        }
    }
    return net;
}

// The evaluation of one row. A switch is surely closed when its gate carries its
// closing value, open when the gate carries the other one, and maybe closed while the
// gate is undecided, floating or shorted. A node's possible group is what maybe-closed
// switches join it to, its sure group what surely closed ones do; neither reaches
// through a supply or an input, whose value a closed switch feeds into the group on its
// other side. A node whose sure group is fed one value, and whose possible group no
// other, has that value; sure feeds of both values are a short; no possible feed at all
// is a floating node; anything else waits. Values only move from undecided to decided,
// so a group is looked at again only when a gate of one of its switches is decided:
// the work is the size of the groups each decided gate touches, not a pass over the
// whole circuit per level of logic. What is still undecided at the end (a loop of
// gates, a gate on a floating node) is reported as floating.
struct RowEvaluation {
    const SwitchNetwork& net;
    std::vector<char>& values;
    std::vector<bool> driven = {}, dirty = {};
    std::vector<int32_t> work = {};                      // dirty nodes to look at
    std::vector<int32_t> group = {}, sureGroup = {};     // scratch: a possible group, a sure one
    std::vector<int32_t> groupMark = {}, sureMark = {};  // visit stamps
    std::vector<int32_t> undecided = {};
    int32_t stamp = 0;

    static constexpr char kUndecided = 'U';

    char Closed(const Switch& s) const {  // 'y' surely, 'm' maybe, 'n' open
        const char g = values[s.gate];
        if (g == kLogicHigh || g == kLogicLow) return g == s.closing ? 'y' : 'n';
        return 'm';
    }
    int32_t Other(const Switch& s, int32_t n) const { return s.a == n ? s.b : s.a; }

    // Collects the group of `from` over switches whose state passes `through`, into
    // `into`, with mark[] := stamp; returns the drive bits fed into it.
    uint8_t Collect(int32_t from, bool sureOnly, std::vector<int32_t>& into,
                    std::vector<int32_t>& mark) {
        into.clear();
        into.push_back(from);
        mark[from] = stamp;
        uint8_t feeds = 0;
        for (size_t i = 0; i < into.size(); ++i) {
            const int32_t n = into[i];
            for (int32_t k : net.byChannel[n]) {
                const Switch& s = net.switches[k];
                const char c = Closed(s);
                if (c == 'n' || (sureOnly && c != 'y')) continue;
                const int32_t o = Other(s, n);
                if (driven[o]) {
                    feeds |= DriveBit(values[o]);
                } else if (mark[o] != stamp) {
                    mark[o] = stamp;
                    into.push_back(o);
                }
            }
        }
        return feeds;
    }

    void Decide(int32_t n, char v) {
        values[n] = v;
        for (int32_t k : net.byGate[n]) {
            const Switch& s = net.switches[k];
            for (int32_t end : {s.a, s.b})
                if (!driven[end] && !dirty[end]) {
                    dirty[end] = true;
                    work.push_back(end);
                }
        }
    }

    void LookAt(int32_t from) {
        ++stamp;
        const uint8_t m = Collect(from, false, group, groupMark);
        for (int32_t n : group) dirty[n] = false;
        undecided.clear();
        for (int32_t n : group)
            if (values[n] == kUndecided) undecided.push_back(n);
        ++stamp;  // the sure groups inside the possible one
        for (int32_t n : undecided) {
            if (sureMark[n] == stamp) continue;
            const uint8_t s = Collect(n, true, sureGroup, sureMark);
            char v = kUndecided;
            if (s == 3)
                v = kLogicShort;
            else if (s != 0 && m == s)
                v = s == 2 ? kLogicHigh : kLogicLow;
            else if (m == 0)
                v = kLogicFloat;
            if (v == kUndecided) continue;
            for (int32_t x : sureGroup)
                if (values[x] == kUndecided) Decide(x, v);
        }
    }

    void Run(const std::vector<std::vector<int32_t>>& inputNodes, uint32_t row) {
        const int32_t count = nodeCount + 1;
        values.assign(count, kUndecided);
        driven.assign(count, false);
        dirty.assign(count, true);
        groupMark.assign(count, 0);
        sureMark.assign(count, 0);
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
        for (int32_t n = count - 1; n >= 0; --n)
            if (!driven[n]) work.push_back(n);
        while (!work.empty()) {
            const int32_t n = work.back();
            work.pop_back();
            if (dirty[n]) LookAt(n);
        }
        for (char& v : values)
            if (v == kUndecided) v = kLogicFloat;
    }
};

}  // namespace

void EvaluateSwitchLevel(const std::vector<std::vector<int32_t>>& inputNodes, uint32_t row,
                         std::vector<char>& values) {
    const SwitchNetwork net = BuildSwitchNetwork();
    RowEvaluation{net, values}.Run(inputNodes, row);
}

bool ComputeTruthTable(TruthTable& table) {
    FindLogicPorts(table.ports);
    table.columns.clear();
    const size_t k = table.ports.inputs.size();
    if (k > static_cast<size_t>(kMaxLogicInputs)) return false;
    const uint32_t rows = 1u << k;
    table.columns.assign(table.ports.outputs.size(), std::string(rows, kLogicFloat));
    const SwitchNetwork net = BuildSwitchNetwork();
    std::vector<char> values;
    RowEvaluation evaluation{net, values};
    for (uint32_t r = 0; r < rows; ++r) {
        evaluation.Run(table.ports.inputNodes, r);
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
