// orb --simulate: reading, extraction and one run of the engine, reported as text.
#include "simulator/simbatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/filemenu.h"
#include "model/grading.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "simulator/engine.h"

namespace orb {

namespace {

// Engineering suffixes of times on the command line.
struct Suffix {
    char letter;
    double factor;
};
// Matching is case sensitive, so 'M' is no suffix and ParseSeconds refuses it.
const Suffix kSuffixes[] = {{'f', 1e-15}, {'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6}, {'m', 1e-3}};

// Steps beyond this are refused: at the 1 ps floor it is a 1 ms window.
constexpr double kMaxSteps = 1e9;

// Message boxes of the reader and the extractor become one line on standard error;
// the code is kept so that the command can stop with the right status.
int16_t lastMessage = -1;
// What went wrong last, for the document of --json (which then says why instead of
// giving crossings), and whether a document was printed.
std::string failure;
bool documentPrinted = false;

void PrintMessage(int16_t code) {
    std::string first, second;
    MessageLines(code, first, second);
    std::fprintf(stderr, "orb: %s: %s %s\n", MessageTitle(code).c_str(), first.c_str(),
                 second.c_str());
    lastMessage = code;
    failure = MessageTitle(code) + ": " + first + " " + second;
}

int Fail(int status, const std::string& text) {
    std::fprintf(stderr, "orb: %s\n", text.c_str());
    failure = text;
    return status;
}

bool AnyPlotted() {
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (NodeTable[n]->display == 2) return true;
    return false;
}

// The time options over the rule file's values, checked as the rule file's are.
int ApplyTimeOptions() {
    double v = 0;
    if (!platformOptions.simEnd.empty()) {
        if (!ParseSeconds(platformOptions.simEnd, v))
            return Fail(kSimulateBadInput, "--end needs a time above 0 such as 20n, not \"" +
                                               platformOptions.simEnd + "\"");
        simEndTime = v;
    }
    if (!platformOptions.simStep.empty()) {
        if (!ParseSeconds(platformOptions.simStep, v) || v < kMinTimeStep)
            return Fail(kSimulateBadInput, "--step needs a time of at least 1p such as 5p, not \"" +
                                               platformOptions.simStep + "\"");
        timeStep = v;
    }
    // Checked even when neither option is given, since the rule file's own values can be too fine.
    // 20n at 5p is 4000 steps and passes; 2m at 1p is 2e9 and is refused.
    if (simEndTime / timeStep > kMaxSteps) {
        const bool given = !platformOptions.simEnd.empty() || !platformOptions.simStep.empty();
        return Fail(kSimulateBadInput,
                    given ? "--end / --step asks for more than 1e9 steps"
                          : "the rule file's time step asks for more than 1e9 steps; give --step");
    }
    return kSimulateOk;
}

// The CSV is written whole or not at all, as a layout is: an older table stays as it
// was when the new one cannot be written (message 13, status 2).
int WriteCsv(const std::string& path, const std::string& text) {
    if (ReplaceFile(path, text)) return kSimulateOk;
    messageSubject = path;
    ShowMessage(kMessageWriteError);
    return kSimulateBadInput;
}

int WriteTransientCsv(const std::string& path) {
    const int32_t last = nodeCount;
    std::string out = "time";
    for (int32_t n = 2; n <= last; ++n)
        if (NodeTable[n]->display == 2) out += "," + VisibleText(NodeTable[n]->name);
    out += "\n";
    char buffer[32];
    for (int16_t i = 0; i < traceCount; ++i) {
        const TracePoint& p = traceTable[i];
        std::snprintf(buffer, sizeof buffer, "%.6g", p.time);
        out += buffer;
        for (int32_t n = 2; n <= last; ++n) {
            if (NodeTable[n]->display != 2) continue;
            std::snprintf(buffer, sizeof buffer, ",%.6g", p.voltage[n]);
            out += buffer;
        }
        out += "\n";
    }
    return WriteCsv(path, out);
}

// A time as the options take it: "20n", "5p", "1".
std::string TimeText(double seconds) {
    const char* suffix = "";
    double v = seconds;
    for (const Suffix& x : kSuffixes)  // the largest suffix the time reaches
        if (seconds < 1 && seconds >= x.factor * 0.9995) {
            v = seconds / x.factor;
            suffix = &x.letter;
        }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g%.1s", v, suffix);
    return buffer;
}

int RunTransientCommand(const std::string& name) {
    if (RunStepCount() <= 1) {
        const std::string step =
            platformOptions.simStep.empty() ? "the rule file's time step " : "a --step of ";
        return Fail(kSimulateNothing, name + ": no step was run: " + step + TimeText(timeStep) +
                                          " leaves no step in the window of " +
                                          TimeText(simEndTime) + " (--end)");
    }
    const std::vector<Crossing> found = SimulateCrossings();
    if (platformOptions.json) PrintCrossingsJson(designName, found);
    documentPrinted = platformOptions.json;
    for (const Crossing& c : found) {
        if (platformOptions.json) break;
        // A name with an escape sequence must not act on the user's terminal.
        std::printf("%s %s %.6g\n", VisibleText(NodeTable[c.node]->name).c_str(),
                    c.rise ? "rise" : "fall", c.time);
    }
    std::fflush(stdout);
    if (!platformOptions.csvFile.empty()) return WriteTransientCsv(platformOptions.csvFile);
    return kSimulateOk;
}

// The sweep's rows as they come: Vin, Vout.
std::vector<std::pair<double, double>> sweepRows;
void CollectSweepPoint(int16_t) {
    sweepRows.emplace_back(NodeTable[inNode]->voltage, NodeTable[outNode]->voltage);
}

int RunSweepCommand() {
    StartSimulator();
    if (inNode == 0) return Fail(kSimulateNothing, "no plotted clock or pulse input to sweep");
    if (outNode == 0) return Fail(kSimulateNothing, "no plotted internal node to sweep");
    const SimulatorHooks saved = simHooks;
    simHooks = SimulatorHooks();
    simHooks.transferPoint = CollectSweepPoint;
    sweepRows.clear();
    RunTransferSweep();
    simHooks = saved;
    std::string csv =
        VisibleText(NodeTable[inNode]->name) + "," + VisibleText(NodeTable[outNode]->name) + "\n";
    char buffer[64];
    for (const auto& r : sweepRows) {
        std::printf("%.6g %.6g\n", r.first, r.second);
        std::snprintf(buffer, sizeof buffer, "%.6g,%.6g\n", r.first, r.second);
        csv += buffer;
    }
    std::fflush(stdout);
    if (!platformOptions.csvFile.empty()) return WriteCsv(platformOptions.csvFile, csv);
    return kSimulateOk;
}

}  // namespace

bool ParseSeconds(const std::string& text, double& seconds) {
    // strtod would skip leading white space by itself, so it is refused here. The cast matters
    // because isspace is undefined for negative char values.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    std::string rest(end);
    if (!rest.empty()) {
        // At most one suffix is taken. "20ns" reads as 20 with "ns" left, becomes 20 * 1e-9 with
        // "s" left, and the test below clears that.
        for (const Suffix& s : kSuffixes)
            if (rest[0] == s.letter) {
                v *= s.factor;
                rest.erase(0, 1);
                break;
            }
    }
    if (rest == "s") rest.clear();
    // Leftover text such as the "x" of "5x" fails, as do the "inf" and "nan" that strtod accepts
    // and numbers too large for a double. seconds is not touched on failure.
    if (!rest.empty() || !std::isfinite(v) || !(v > 0)) return false;
    seconds = v;
    return true;
}

std::vector<Crossing> SimulateCrossings() {
    StartSimulator();
    const SimulatorHooks saved = simHooks;
    simHooks = SimulatorHooks();
    simHooks.afterStep = WatchCrossings;
    std::vector<int32_t> watched;  // the plotted nodes, in increasing order
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (NodeTable[n]->display == 2) watched.push_back(n);
    StartCrossingWatch(watched);
    RunTransient();
    simHooks = saved;
    std::vector<Crossing> crossings = watchedCrossings;
    std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
        return a.time < b.time || (a.time == b.time && a.node < b.node);
    });
    return crossings;
}

namespace {

// The command without the --json document of a failure.
int SimulateLayout() {
    InitModules();
    messageHandler = PrintMessage;
    std::string name = platformOptions.layoutArg;
    if (name.empty()) return Fail(kSimulateBadInput, "--simulate needs a layout file");
    if (platformOptions.json && platformOptions.simulateDc)
        return Fail(kSimulateBadInput, "--json gives the crossings of a transient run, not --dc");
    bool ok = true;
    if (platformOptions.rulesFile.empty())
        ReadRuleFile(ok);
    else
        ReadRuleFileFrom(platformOptions.rulesFile, ok);
    if (!ok) return kSimulateBadInput;
    const int status = ApplyTimeOptions();
    if (status != kSimulateOk) return status;
    SetExtension(name, layoutExtension);
    lastMessage = -1;
    // A file that exists but cannot be read reports its own code, below 0. A layout
    // that did not fit into memory (message 8) is work left undone, as an extraction
    // that did not finish.
    const ReadResult read = ReadLayout(name, false);
    if (read == ReadResult::kNoMemory) return kSimulateNothing;
    if (read == ReadResult::kUnreadable || lastMessage >= 0) return kSimulateBadInput;
    designName = name;
    ExtractCircuit();
    if (!extractionValid) return Fail(kSimulateNothing, name + ": the extraction did not finish");
    if (!CheckWellPolarisation()) {
        std::string first, second;
        MessageLines(kMessageWellNotVdd, first, second);
        std::fprintf(stderr, "orb: warning: %s %s\n", first.c_str(), second.c_str());
    }
    if (nmosCount + pmosCount == 0)
        return Fail(kSimulateNothing, name + ": no transistor to simulate");
    if (!AnyPlotted()) return Fail(kSimulateNothing, name + ": no plotted node to simulate");
    return platformOptions.simulateDc ? RunSweepCommand() : RunTransientCommand(name);
}

}  // namespace

int RunSimulateCommand() {
    failure.clear();
    documentPrinted = false;
    const int status = SimulateLayout();
    if (platformOptions.json && !documentPrinted && status != kSimulateOk) {
        std::string name = platformOptions.layoutArg;
        if (!name.empty()) SetExtension(name, layoutExtension);
        PrintJsonProblem(name, "simulate", status,
                         failure.empty() ? "the simulation did not run" : failure);
    }
    return status;
}

}  // namespace orb
