/*
 * Runs the batch commands that grade layouts against rules, logic equations and delay limits, and
 * prints their results as text or as one JSON document per layout. A command checks its options,
 * calls StartBatch, then takes the files one by one and keeps the worst status as its result. For
 * a file the order is load, extract, then evaluate, because the truth table, the well check and
 * the simulation read the node, box and transistor tables that loading and extraction leave in
 * global state. Findings of the rule checker and the well check arrive through hooks, which are
 * installed for the one call and put back afterwards. The measuring functions further down are
 * shared by the commands and leave the printing to them.
 */
#include "model/grading.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "extraction/extraction.h"
#include "model/json.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "rules/technology.h"
#include "simulator/plot.h"

namespace orb {

namespace {

// The three values are ordered by severity, because Worsen combines them with a plain maximum.
constexpr int kPass = 0;     // every file passed
constexpr int kFail = 1;     // a function or a delay is not the one asked for
constexpr int kTrouble = 2;  // a file or an equation could not be read

// Batch commands that write a --json document.
const char* const kJsonCommands[] = {"--check", "--extract", "--function", "--expect"};

// The cast to unsigned char is needed because tolower is undefined for a negative value, which a
// byte above 127 gives where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lets a status go up but not down: pass, fail, pass over three files ends as fail.
void Worsen(int& status, int by) {
    status = std::max(status, by);
}

// ---- --expect-delay OUT<=T ----------------------------------------------------------------
struct DelayLimit {
    std::string output;  // lower case
    double limit;        // seconds
    std::string text;    // the time as given: "300p"
};

// "out<=300p" splits at index 3 into output "out" and text "300p", which ParseSeconds turns into
// the limit. A missing "<=" or an empty name is refused before anything is stored, but a time that
// does not parse leaves the fields partly filled, so the caller must drop the limit on false.
bool ParseDelayLimit(const std::string& text, DelayLimit& limit) {
    const size_t at = text.find("<=");
    if (at == std::string::npos || at == 0) return false;
    limit.output = Lower(text.substr(0, at));
    limit.text = text.substr(at + 2);
    return ParseSeconds(text.substr(at + 2), limit.limit);
}

// ---- Rule findings -------------------------------------------------------------------------
std::vector<RuleViolation>* collecting = nullptr;
// The destination is the pointer above, set by CheckLayoutRules for the length of one check. While
// it is null a violation is dropped.
void CollectViolation(const RuleViolation& v) {
    if (collecting) collecting->push_back(v);
}

// Where CollectWell stores box numbers. It points at a local vector of UntiedWells, so it must be
// null again before that function returns.
std::vector<int32_t>* collectingWells = nullptr;
void CollectWell(int32_t box) {
    if (collectingWells) collectingWells->push_back(box);
}

// The labelled node of that name (case-insensitive), -1 when none.
int32_t FindLabelledNode(const std::string& lowerName) {
    // The search starts at node 2, as in StimulatedNodes, so the names of nodes 0 and 1 are not
    // found. Of two nodes with the same name the lower number wins. The argument must be in lower
    // case already, as only the node's side is converted.
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (Lower(NodeTable[n]->name) == lowerName) return n;
    return -1;
}

// The first input is the highest bit of the row number. With inputs a, b, c, row 5 is binary 101
// and the shifts 2, 1, 0 give "a=1 b=0 c=1". CheckEquation uses the same order for its operands
// and its JSON.
std::string RowText(const std::vector<int32_t>& inputs, uint32_t row) {
    std::string s;
    const size_t k = inputs.size();
    for (size_t i = 0; i < k; ++i) {
        if (i) s += ' ';
        s += NodeName(inputs[i]) + "=" + ((row >> (k - 1 - i)) & 1 ? "1" : "0");
    }
    return s.empty() ? "(no inputs)" : s;
}

// Spells out the two states that are not logic levels; another value is shown as its own
// character.
std::string ValueText(char v) {
    if (v == kLogicFloat) return "floating";
    if (v == kLogicShort) return "shorted (vdd and vss)";
    return std::string(1, v);
}

// The head of every document: {"file": ..., "command": ..., "status": ...
std::string JsonHead(const std::string& file, const char* command, const char* status) {
    // The object is left open so that callers can append their own members; whoever uses the head
    // must also print the closing brace.
    return "{\"file\":" + JsonString(file) + ",\"command\":" + JsonString(command) +
           ",\"status\":" + JsonString(status);
}

// A value other than kPass and kFail reads as "error", so a load status can be passed in
// unchanged.
const char* StatusName(int status) {
    return status == kPass ? "pass" : status == kFail ? "fail" : "error";
}

// The last message a load or an extraction raised, for a document.
std::string LastRaised(const std::string& otherwise) {
    const std::vector<std::string>& lines = RaisedMessageLines();
    return lines.empty() ? otherwise : lines.back();
}

// Loads and extracts one file; for --json the failure is a document of its own
// (what LoadLayout and Extract print goes to standard error).
int LoadAndExtract(const std::string& file, const char* command, bool json) {
    // Zero means loaded. Another value is handed back as it is and becomes the file's status.
    if (const int loaded = LoadLayout(file, stderr)) {
        if (json) PrintJsonProblem(file, command, loaded, LastRaised("cannot be read"));
        return loaded;
    }
    // A layout that was read but could not be extracted counts as kFail, not kTrouble, since the
    // file itself was readable.
    if (!Extract(file)) {
        if (json) PrintJsonProblem(file, command, kFail, LastRaised("the extraction stopped"));
        return kFail;
    }
    return kPass;
}

std::string JsonNames(const std::vector<int32_t>& nodes) {
    std::string s = "[";
    for (size_t i = 0; i < nodes.size(); ++i) s += (i ? "," : "") + JsonString(NodeName(nodes[i]));
    return s + "]";
}

// ---- --function ------------------------------------------------------------------------------

int FunctionOfFile(const std::string& file, bool json) {
    // On failure LoadAndExtract has already printed the JSON problem document, so returning here
    // without output keeps it to one document per file.
    int status = LoadAndExtract(file, "function", json);
    if (status != kPass) return status;
    TruthTable table;
    const std::string tooMany = std::to_string(kMaxLogicInputs);
    // The message below takes the number of inputs from the table even though the evaluation was
    // refused, so ComputeTruthTable has to fill in the ports before it gives up.
    if (!ComputeTruthTable(table)) {
        const std::string why = std::to_string(table.ports.inputs.size()) +
                                " inputs; the function is evaluated for at most " + tooMany;
        if (json)
            PrintJsonProblem(file, "function", kFail, why);
        else
            std::printf("%s: %s\n", file.c_str(), why.c_str());
        return kFail;
    }
    const std::vector<int32_t>& in = table.ports.inputs;
    const std::vector<int32_t>& out = table.ports.outputs;
    // A layout without outputs fails, yet the document or the text is still printed, with an empty
    // output list or a line that says so.
    if (out.empty()) status = kFail;
    const int k = static_cast<int>(in.size());
    if (json) {
        std::string doc = JsonHead(file, "function", StatusName(status)) +
                          ",\"inputs\":" + JsonNames(in) + ",\"outputs\":[";
        // The separator is wrapped in std::string because a choice between two literals is a char
        // pointer, and two pointers cannot be added with +.
        for (size_t o = 0; o < out.size(); ++o)
            doc += std::string(o ? "," : "") + "{\"name\":" + JsonString(NodeName(out[o])) +
                   ",\"table\":" + JsonString(table.columns[o]) +
                   ",\"gate\":" + JsonString(NameLogicFunction(table.columns[o], k)) + "}";
        std::printf("%s]}\n", doc.c_str());
        return status;
    }
    std::string names;
    for (int32_t n : in) names += " " + NodeName(n);
    std::printf("%s: inputs%s\n", file.c_str(), names.empty() ? " none" : names.c_str());
    if (out.empty())
        std::printf("%s: no output node (a labelled node that is no input)\n", file.c_str());
    // A column holds one character per row, row 0 first, so two inputs give four characters. The
    // gate name follows after two spaces when there is one.
    for (size_t o = 0; o < out.size(); ++o) {
        const std::string gate = NameLogicFunction(table.columns[o], k);
        std::printf("%s: %s %s%s%s\n", file.c_str(), NodeName(out[o]).c_str(),
                    table.columns[o].c_str(), gate.empty() ? "" : "  ", gate.c_str());
    }
    return status;
}

// ---- --expect --------------------------------------------------------------------------------

// One equation against the truth table: "" when it holds, else the first failing row
// as a line; failure is that row's JSON object.
std::string CheckEquation(const LogicEquation& eq, const TruthTable& table, std::string& failure) {
    // "null" stays in place when a name cannot be matched. ExpectOfFile relies on this to tell a
    // naming problem, which needs a message of its own, from a failing row, which carries its
    // text.
    failure = "null";
    const auto& outs = table.ports.outputs;
    const auto& ins = table.ports.inputs;
    // The predicate holds a reference to the name, so the string must outlive the search; here it
    // belongs to eq. Only the node's name is lowered, so the equation's names must come in lower
    // case.
    auto named = [](const std::string& name) {
        return [&name](int32_t n) { return Lower(NodeName(n)) == name; };
    };
    const auto o = std::find_if(outs.begin(), outs.end(), named(eq.output));
    if (o == outs.end())
        return FindLabelledNode(eq.output) < 0
                   ? "no node is labelled " + eq.output
                   : eq.output + " is an input of the layout, not an output";
    // Maps the position of a name in the equation to its position among the layout's inputs, since
    // the two orders may differ. With inputs a, b, c and equation names c, a it becomes {2, 0}; in
    // row 4, binary 100, c is (4 >> 0) & 1 = 0 and a is (4 >> 2) & 1 = 1.
    std::vector<size_t> operandInput;
    for (const std::string& name : eq.names) {
        const auto it = std::find_if(ins.begin(), ins.end(), named(name));
        if (it == ins.end()) {
            std::string inputs;
            for (int32_t i : ins) inputs += " " + NodeName(i);
            return name +
                   " is not an input of the layout (inputs:" + (inputs.empty() ? " none" : inputs) +
                   ")";
        }
        operandInput.push_back(static_cast<size_t>(it - ins.begin()));
    }
    // Columns run parallel to the outputs, so the iterator's offset selects the right one.
    const std::string& column = table.columns[o - outs.begin()];
    const size_t k = ins.size();
    std::vector<bool> operands(eq.names.size());
    for (uint32_t r = 0; r < column.size(); ++r) {
        for (size_t j = 0; j < operands.size(); ++j)
            operands[j] = (r >> (k - 1 - operandInput[j])) & 1;
        const char expected = EvaluateLogicEquation(eq, operands) ? kLogicHigh : kLogicLow;
        // A floating or shorted output equals neither level, so it breaks the equation in
        // whichever row it occurs. The first mismatch ends the check.
        if (column[r] == expected) continue;
        const std::string got(1, column[r]);
        const std::string line = RowText(ins, r) + ": " + NodeName(*o) + " is " +
                                 ValueText(column[r]) + ", expected " + expected;
        // Inputs are written as the numbers 0 and 1, but value and expected as strings, because
        // the value may also be the mark of a floating or shorted node.
        failure = "{\"row\":" + std::to_string(r) + ",\"inputs\":{";
        for (size_t i = 0; i < k; ++i)
            failure += std::string(i ? "," : "") + JsonString(NodeName(ins[i])) + ":" +
                       ((r >> (k - 1 - i)) & 1 ? "1" : "0");
        failure += "},\"value\":" + JsonString(got) +
                   ",\"expected\":" + JsonString(std::string(1, expected)) +
                   ",\"text\":" + JsonString(line) + "}";
        return line;
    }
    return "";
}

// Grades one extracted layout: first the equations against one truth table, then the delay limits
// against one simulation. A miss in either lowers the status, but the rest is still checked, so
// the student sees the full list.
int ExpectOfFile(const std::string& file, const std::vector<LogicEquation>& equations,
                 const std::vector<DelayLimit>& limits, bool json) {
    int status = LoadAndExtract(file, "expect", json);
    if (status != kPass) return status;
    // Starts with a comma because the head goes in front at the very end, when the status it
    // contains is finally known.
    std::string doc = ",\"equations\":[";
    TruthTable table;
    // With delay limits alone the table is not computed, so a layout with too many inputs for a
    // truth table can still have its delays checked. When equations are given, such a layout fails
    // here, before its delays are measured.
    if (!equations.empty() && !ComputeTruthTable(table)) {
        const std::string why = std::to_string(table.ports.inputs.size()) +
                                " inputs; the function is evaluated for at most " +
                                std::to_string(kMaxLogicInputs);
        if (json)
            PrintJsonProblem(file, "expect", kFail, why);
        else
            std::printf("%s: %s\n", file.c_str(), why.c_str());
        return kFail;
    }
    for (size_t e = 0; e < equations.size(); ++e) {
        const LogicEquation& eq = equations[e];
        std::string failure;
        const std::string wrong = CheckEquation(eq, table, failure);
        if (!wrong.empty()) Worsen(status, kFail);
        // Two to the number of inputs: 3 inputs make 8 rows.
        const size_t rows = size_t{1} << table.ports.inputs.size();
        doc += std::string(e ? "," : "") + "{\"equation\":" + JsonString(eq.text) +
               ",\"output\":" + JsonString(eq.output) + ",\"holds\":" + JsonBool(wrong.empty()) +
               ",\"rows\":" + std::to_string(rows) + ",\"failure\":" + failure;
        if (!wrong.empty() && failure == "null") doc += ",\"message\":" + JsonString(wrong);
        doc += "}";
        if (json) continue;
        if (wrong.empty())
            std::printf("%s: %s holds for all %zu rows\n", file.c_str(), eq.text.c_str(), rows);
        else
            std::printf("%s: %s\n", file.c_str(), wrong.c_str());
    }
    doc += "],\"delays\":[";
    if (!limits.empty()) {
        const std::string why = WhyNotSimulated();
        std::vector<int32_t> outs;
        // Keeps one entry per limit, -1 for an unknown name, so that outs, limits and found share
        // an index. The watch list leaves the -1 entries out because SimulateWatching uses its
        // numbers to index NodeTable.
        for (const DelayLimit& l : limits) outs.push_back(FindLabelledNode(l.output));
        std::vector<int32_t> watch;
        for (int32_t n : outs)
            if (n >= 0) watch.push_back(n);
        std::vector<DelayFinding> found;
        // All limits share this one simulation. An entry of -1 does no harm in MeasureDelays,
        // which only compares it with the crossing's node. If the circuit cannot be simulated,
        // found stays empty.
        if (why.empty()) found = MeasureDelays(SimulateWatching(watch), outs);
        for (size_t i = 0; i < limits.size(); ++i) {
            const DelayLimit& l = limits[i];
            std::string message;
            bool holds = false;
            double worst = 0;
            // The order of these tests matters: found[i] may be read only after a non-empty reason
            // has been ruled out.
            if (outs[i] < 0) {
                message = "no node is labelled " + l.output;
            } else if (!why.empty()) {
                message = why;
            } else if (found[i].count == 0) {
                message = NodeName(outs[i]) + " never switches after an input edge";
            } else {
                worst = found[i].worst;
                // The limit itself is still accepted: with "out<=300p" a worst delay of exactly
                // 300 ps holds.
                holds = worst <= l.limit;
                message = NodeName(outs[i]) + " delay " + DelayText(worst) +
                          (holds ? ", at most " : ", expected at most ") + l.text;
            }
            // Fails also for an unknown label, a circuit that cannot be simulated and an output
            // that does not switch, since holds starts out false.
            if (!holds) Worsen(status, kFail);
            doc += std::string(i ? "," : "") + "{\"output\":" + JsonString(l.output) +
                   ",\"limit_s\":" + JsonNumber(l.limit) +
                   ",\"delay_s\":" + (worst > 0 ? JsonNumber(worst) : "null") +
                   ",\"holds\":" + JsonBool(holds) + ",\"text\":" + JsonString(message) + "}";
            if (!json) std::printf("%s: %s\n", file.c_str(), message.c_str());
        }
    }
    if (json)
        std::printf("%s%s]}\n", JsonHead(file, "expect", StatusName(status)).c_str(), doc.c_str());
    return status;
}

}  // namespace

// ---- Command line ------------------------------------------------------------------------------

int TakeGradingOption(const std::string& arg, int argc, char** argv, int& i,
                      BatchRequest& request) {
    // Stores the argument after the option and moves i onto it, so the caller's loop does not see
    // it again. The result is TakeGradingOption's own code: 1 for taken, -1 for a missing value,
    // already reported.
    auto value = [&](std::string& into, const char* what) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "orb: %s needs %s\n", arg.c_str(), what);
            return -1;
        }
        into = argv[++i];
        return 1;
    };
    if (arg == "--json") {
        request.json = true;
        return 1;
    }
    if (arg == "--expect") return value(request.equations, "the equations, such as \"out=(a.b)/\"");
    if (arg == "--report") return value(request.reportDir, "a folder");
    // Each use adds a limit, whereas a repeated --expect or --report replaces the earlier value.
    // The text is kept as given; RunExpect parses it.
    if (arg == "--expect-delay") {
        std::string limit;
        if (value(limit, "OUT<=TIME, such as out<=300p") < 0) return -1;
        request.delayLimits.push_back(limit);
        return 1;
    }
    // Zero tells the caller that the option is not one of these and i has not moved.
    return 0;
}

bool CheckGradingRequest(const BatchCommand& command, const BatchRequest& request) {
    // Held as std::string so that std::find below compares the text; with a char pointer it would
    // compare addresses.
    const std::string option = command.option;
    if (request.json && std::find(std::begin(kJsonCommands), std::end(kJsonCommands), option) ==
                            std::end(kJsonCommands)) {
        std::fprintf(stderr,
                     "orb: %s writes no JSON document; --json goes with --check, "
                     "--extract, --function, --expect and --simulate\n",
                     command.option);
        return false;
    }
    if (!request.delayLimits.empty() && option != "--expect") {
        std::fprintf(stderr, "orb: --expect-delay goes with --expect\n");
        return false;
    }
    return true;
}

// ---- Findings -----------------------------------------------------------------------------------

std::string NodeName(int32_t node) {
    // There is no range check: the number must lie in 0 to nodeCount, so a -1 from
    // FindLabelledNode has to be sorted out first.
    return VisibleText(NodeTable[node]->name);
}

void CheckLayoutRules(RuleFindings& findings) {
    findings = RuleFindings();
    // The whole hook set is saved and put back, so hooks another caller has installed work again
    // after this check.
    const RuleCheckHooks saved = ruleCheckHooks;
    ruleCheckHooks.violation = CollectViolation;
    collecting = &findings.violations;
    int16_t count = 0;
    CheckDesignRules(count, findings.overflow);
    collecting = nullptr;
    ruleCheckHooks = saved;
    findings.verdict = RuleVerdict(count, findings.overflow);
    // The checker hands violations over step after step.
    for (const RuleViolation& v : findings.violations)
        if (v.step == findings.violations.front().step) findings.named = v.text;
    // Must stay behind the loop above, which needs the order of arrival: if step 1 reports A then
    // B and step 2 reports C, named ends as B, the last text of the first step. Sorting by step
    // and then by coordinates gives a fixed listing, and equal entries keep their order.
    std::stable_sort(findings.violations.begin(), findings.violations.end(),
                     [](const RuleViolation& a, const RuleViolation& b) {
                         return std::tie(a.step, a.x1, a.y1, a.x2, a.y2) <
                                std::tie(b.step, b.x1, b.y1, b.x2, b.y2);
                     });
}

// Sets the global messageSubject before asking for the line: the named violation for a rule error,
// otherwise the technology's name cut to 80 characters. The new subject stays set afterwards.
std::string VerdictLine(const RuleFindings& findings) {
    const bool named = findings.verdict == kMessageRuleError && !findings.named.empty();
    messageSubject = named ? findings.named : techName.substr(0, 80);
    return MessageLine(findings.verdict);
}

// Returns indices into BoxTable in the order the check reports them. It works on the current
// extraction, so call it only after one has succeeded and before another layout is loaded.
std::vector<int32_t> UntiedWells() {
    std::vector<int32_t> wells;
    const ExtractionHooks saved = extractionHooks;
    collectingWells = &wells;
    extractionHooks.wrongWell = CollectWell;
    CheckWellPolarisation();
    extractionHooks = saved;
    collectingWells = nullptr;
    return wells;
}

std::vector<DelayFinding> MeasureDelays(const std::vector<Crossing>& crossings,
                                        const std::vector<int32_t>& outputs) {
    std::vector<DelayFinding> found;
    for (int32_t out : outputs) {
        DelayFinding d{out, 0, 0};
        bool armed = false;
        double since = 0;
        for (const Crossing& c : crossings) {
            const uint8_t kind = NodeTable[c.node]->kind;
            // A second input edge before the output reacts restarts the measurement. The output's
            // own crossings are excluded, so a clocked node can be measured against the other
            // inputs.
            if (c.node != out && (kind == kKindClock || kind == kKindPulse)) {
                armed = true;
                since = c.time;
            } else if (c.node == out && armed) {
                // Disarming makes only the first crossing after an input edge count; later ones,
                // such as a glitch settling, are ignored until the next edge.
                armed = false;
                d.worst = std::max(d.worst, c.time - since);
                ++d.count;
            }
        }
        found.push_back(d);
    }
    return found;
}

std::vector<int32_t> StimulatedNodes() {
    std::vector<int32_t> nodes;
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (NodeTable[n]->kind == kKindClock || NodeTable[n]->kind == kKindPulse)
            nodes.push_back(n);
    return nodes;
}

// An empty string means the circuit can be simulated; otherwise the text is ready to be shown as
// the reason.
std::string WhyNotSimulated() {
    if (nmosCount + pmosCount == 0) return "no transistor to simulate";
    if (StimulatedNodes().empty()) return "no clock or pulse input to simulate";
    return "";
}

std::vector<Crossing> SimulateWatching(const std::vector<int32_t>& watch) {
    // One entry more than nodeCount, because node numbers run from 0 to nodeCount inclusive.
    std::vector<uint8_t> displays(nodeCount + 1);
    for (int32_t n = 0; n <= nodeCount; ++n) displays[n] = NodeTable[n]->display;
    for (int32_t n : watch) NodeTable[n]->display = 2;
    // The inputs are marked along with the watched nodes because MeasureDelays needs their edges
    // as starting points.
    for (int32_t n : StimulatedNodes()) NodeTable[n]->display = 2;
    std::vector<Crossing> found = SimulateCrossings();
    // Puts back the saved display settings, so the marks made for this simulation do not outlast
    // it.
    for (int32_t n = 0; n <= nodeCount; ++n) NodeTable[n]->display = displays[n];
    return found;
}

// ---- Commands -----------------------------------------------------------------------------------

int RunFunction(const BatchRequest& request) {
    if (!StartBatch(request)) return kTrouble;
    int status = kPass;
    // A file that fails does not stop the batch; the remaining ones are still evaluated.
    for (const std::string& file : request.files)
        Worsen(status, FunctionOfFile(file, request.json));
    return status;
}

int RunExpect(const BatchRequest& request) {
    std::vector<LogicEquation> equations;
    std::string error;
    // An empty equation text is skipped only when delay limits are given. With neither, it goes to
    // the parser, whose answer decides whether the command stops.
    if ((!request.equations.empty() || request.delayLimits.empty()) &&
        !ParseLogicEquations(request.equations, equations, error)) {
        std::fprintf(stderr, "orb: --expect: %s\n", error.c_str());
        return kTrouble;
    }
    std::vector<DelayLimit> limits;
    // Limits are parsed before StartBatch, so a mistyped one ends the command before a layout is
    // loaded.
    for (const std::string& text : request.delayLimits) {
        DelayLimit l;
        if (!ParseDelayLimit(text, l)) {
            std::fprintf(stderr, "orb: --expect-delay needs OUT<=TIME such as out<=300p, not %s\n",
                         text.c_str());
            return kTrouble;
        }
        limits.push_back(l);
    }
    if (!StartBatch(request)) return kTrouble;
    int status = kPass;
    for (const std::string& file : request.files)
        Worsen(status, ExpectOfFile(file, equations, limits, request.json));
    return status;
}

int RunCheckJson(const BatchRequest& request) {
    if (!StartBatch(request)) return kTrouble;
    int status = kPass;
    for (const std::string& file : request.files) {
        if (const int loaded = LoadLayout(file, stderr)) {
            PrintJsonProblem(file, "check", loaded, LastRaised("cannot be read"));
            Worsen(status, loaded);
            continue;
        }
        RuleFindings f;
        CheckLayoutRules(f);
        // Then the wells, as --check does: after an extraction, which may stop (null).
        extractionValid = false;
        // The flag was lowered just above so that a true value afterwards comes from this
        // extraction and not from the previous file's.
        ExtractCircuit();
        std::string wells = "null";
        // If the extraction stops, wells stays null and this stays true, so the rule verdict alone
        // decides the status.
        bool wellsTied = true;
        if (extractionValid) {
            wells = "[";
            for (int32_t box : UntiedWells()) {
                const Box& b = *BoxTable[box];
                // wellsTied also serves as the first-entry flag: it is still true for the first
                // box, which therefore gets no comma.
                wells += std::string(wellsTied ? "" : ",") + "[" + std::to_string(b.x1) + "," +
                         std::to_string(b.y1) + "," + std::to_string(b.x2) + "," +
                         std::to_string(b.y2) + "]";
                wellsTied = false;
            }
            wells += "]";
        }
        const int mine = f.verdict == kMessageNoViolation && wellsTied ? kPass : kFail;
        Worsen(status, mine);
        std::string doc = JsonHead(file, "check", StatusName(mine)) +
                          ",\"technology\":" + JsonString(techName) +
                          ",\"verdict\":" + JsonString(VerdictLine(f)) +
                          ",\"complete\":" + JsonBool(f.overflow == 0) + ",\"violations\":[";
        for (size_t i = 0; i < f.violations.size(); ++i) {
            const RuleViolation& v = f.violations[i];
            doc += std::string(i ? "," : "") + "{\"rule\":" + JsonString(v.code) +
                   ",\"text\":" + JsonString(v.text) + ",\"value\":" + std::to_string(v.value) +
                   ",\"direction\":" + JsonString(v.direction ? "vertical" : "horizontal") +
                   ",\"x1\":" + std::to_string(v.x1) + ",\"y1\":" + std::to_string(v.y1) +
                   ",\"x2\":" + std::to_string(v.x2) + ",\"y2\":" + std::to_string(v.y2) + "}";
        }
        std::printf("%s],\"wells_untied\":%s}\n", doc.c_str(), wells.c_str());
    }
    return status;
}

int RunExtractJson(const BatchRequest& request) {
    if (!StartBatch(request)) return kTrouble;
    int status = kPass;
    // Indexed by the node's kind, so the order must follow NodeKind. A kind beyond the five is
    // written as "?".
    static const char* const kKinds[] = {"vdd", "vss", "plain", "pulse", "clock"};  // NodeKind
    for (const std::string& file : request.files) {
        const int loaded = LoadAndExtract(file, "extract", true);
        if (loaded != kPass) {
            Worsen(status, loaded);
            continue;
        }
        std::string doc = JsonHead(file, "extract", "pass") + ",\"nodes\":[";
        // Includes nodes 0 and 1, so the gate, sd1 and sd2 numbers of the transistors can be
        // looked up by "number". Capacitance is scaled by 1e15 from farads, 2.5e-15 becoming 2.5,
        // and node 0 is written as 0.
        for (int32_t n = 0; n <= nodeCount; ++n) {
            const Node& node = *NodeTable[n];
            doc += std::string(n ? "," : "") + "{\"number\":" + std::to_string(n) +
                   ",\"name\":" + JsonString(NodeName(n)) +
                   ",\"kind\":" + JsonString(node.kind < 5 ? kKinds[node.kind] : "?") +
                   ",\"capacitance_fF\":" + JsonNumber(n == 0 ? 0.0 : node.capacitance * 1e15) +
                   "}";
        }
        doc += "],\"transistors\":[";
        bool first = true;
        for (TransistorTable* table : {&nmosTable, &pmosTable}) {
            const int32_t count = table == &nmosTable ? nmosCount : pmosCount;
            // Transistors are numbered from 1, so the count itself is a valid index. Comparing the
            // table's address tells the two types apart.
            for (int32_t i = 1; i <= count; ++i) {
                const Transistor& t = (*table)[i];
                doc += std::string(first ? "" : ",") +
                       "{\"type\":" + JsonString(table == &nmosTable ? "nmos" : "pmos") +
                       ",\"w\":" + std::to_string(t.w) + ",\"l\":" + std::to_string(t.l) +
                       ",\"gate\":" + std::to_string(t.gate) + ",\"sd1\":" + std::to_string(t.sd1) +
                       ",\"sd2\":" + std::to_string(t.sd2) + "}";
                first = false;
            }
        }
        doc += "],\"wells_not_vdd\":[";
        first = true;
        for (int32_t box : UntiedWells()) {
            const Box& b = *BoxTable[box];
            doc += std::string(first ? "" : ",") + "[" + std::to_string(b.x1) + "," +
                   std::to_string(b.y1) + "," + std::to_string(b.x2) + "," + std::to_string(b.y2) +
                   "]";
            first = false;
        }
        std::printf("%s]}\n", doc.c_str());
    }
    return status;
}

// Stands in for a command's normal document when a file cannot be evaluated, and closes the object
// that JsonHead opened.
void PrintJsonProblem(const std::string& file, const char* command, int status,
                      const std::string& message) {
    std::printf("%s,\"message\":%s}\n", JsonHead(file, command, StatusName(status)).c_str(),
                JsonString(message).c_str());
}

// Lists the crossings in the order given, with times in seconds. The status is fixed at "pass", so
// call it only after a simulation that ran.
void PrintCrossingsJson(const std::string& file, const std::vector<Crossing>& crossings) {
    std::string doc = JsonHead(file, "simulate", "pass") + ",\"crossings\":[";
    for (size_t i = 0; i < crossings.size(); ++i) {
        const Crossing& c = crossings[i];
        doc += std::string(i ? "," : "") + "{\"node\":" + JsonString(NodeName(c.node)) +
               ",\"edge\":" + JsonString(c.rise ? "rise" : "fall") +
               ",\"time_s\":" + JsonNumber(c.time) + "}";
    }
    std::printf("%s]}\n", doc.c_str());
}

}  // namespace orb
