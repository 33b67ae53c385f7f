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
const Suffix kSuffixes[] = {{'f', 1e-15}, {'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6}, {'m', 1e-3}};

// Steps beyond this are refused: at the 1 ps floor it is a 1 ms window.
constexpr double kMaxSteps = 1e9;

// The crossing watch of SimulateCrossings: the last sample of every node and the
// last display point, which a roll-back returns the plotted nodes to.
struct Sample {
    double time;
    std::vector<double> voltage;  // by node
};
Sample previousSample, lastDisplaySample;
int32_t seenRollbacks = 0;
std::vector<Crossing> crossings;

std::vector<int32_t> watched;  // the plotted nodes, in increasing order

void TakeSample(Sample& s, double time) {
    s.time = time;
    s.voltage.resize(static_cast<size_t>(nodeCount) + 1);
    for (int32_t n : watched) s.voltage[n] = NodeTable[n]->voltage;
}

void WatchStep() {
    const SimulatorState& s = simState;
    if (s.rollbacks != seenRollbacks) {
        // The stretch since the last accepted evaluation is simulated again from the
        // plotted nodes' last display point: what it crossed does not stand.
        seenRollbacks = s.rollbacks;
        const double restart = s.simTime;
        crossings.erase(std::remove_if(crossings.begin(), crossings.end(),
                                       [&](const Crossing& c) { return c.time > restart; }),
                        crossings.end());
        previousSample = lastDisplaySample;
        previousSample.time = restart;
    }
    for (int32_t n : watched) {
        const Node& node = *NodeTable[n];
        const double v0 = previousSample.voltage[n], v1 = node.voltage;
        const bool rise = v0 <= midSupply && midSupply < v1;
        const bool fall = v1 <= midSupply && midSupply < v0;
        if (!rise && !fall) continue;
        const double t0 = previousSample.time, t1 = s.simTime + timeStep;
        const double t = t0 + (midSupply - v0) / (v1 - v0) * (t1 - t0);
        crossings.push_back({std::max(t, s.runStartTime), n, rise});
    }
    TakeSample(previousSample, s.simTime + timeStep);
    if (s.displayPoint) lastDisplaySample = previousSample;
}

// Message boxes of the reader and the extractor become one line on standard error;
// the code is kept so that the command can stop with the right status.
int16_t lastMessage = -1;
void PrintMessage(int16_t code) {
    std::string first, second;
    MessageLines(code, first, second);
    std::fprintf(stderr, "orb: %s: %s %s\n", MessageTitle(code).c_str(), first.c_str(),
                 second.c_str());
    lastMessage = code;
}

int Fail(int status, const std::string& text) {
    std::fprintf(stderr, "orb: %s\n", text.c_str());
    return status;
}

bool AnyPlotted() {
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (NodeTable[n]->display == 2) return true;
    return false;
}

bool AnyInput() {
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (NodeTable[n]->kind == kKindClock || NodeTable[n]->kind == kKindPulse) return true;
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

int RunTransientCommand() {
    const std::vector<Crossing> found = SimulateCrossings();
    if (platformOptions.json) PrintCrossingsJson(designName, found);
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
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    std::string rest(end);
    if (!rest.empty()) {
        for (const Suffix& s : kSuffixes)
            if (rest[0] == s.letter) {
                v *= s.factor;
                rest.erase(0, 1);
                break;
            }
    }
    if (rest == "s") rest.clear();
    if (!rest.empty() || !std::isfinite(v) || !(v > 0)) return false;
    seconds = v;
    return true;
}

std::vector<Crossing> SimulateCrossings() {
    StartSimulator();
    const SimulatorHooks saved = simHooks;
    simHooks = SimulatorHooks();
    simHooks.afterStep = WatchStep;
    crossings.clear();
    watched.clear();
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (NodeTable[n]->display == 2) watched.push_back(n);
    seenRollbacks = 0;
    TakeSample(previousSample, simState.simTime);
    lastDisplaySample = previousSample;
    RunTransient();
    simHooks = saved;
    std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
        return a.time < b.time || (a.time == b.time && a.node < b.node);
    });
    return crossings;
}

int RunSimulateCommand() {
    InitModules();
    messageHandler = PrintMessage;
    std::string name = platformOptions.layoutArg;
    if (name.empty()) return Fail(kSimulateBadInput, "--simulate needs a layout file");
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
    // A file that exists but cannot be read reports its own code, below 0.
    if (ReadLayout(name, false) == ReadResult::kUnreadable || lastMessage >= 0)
        return kSimulateBadInput;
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
    if (!AnyInput()) return Fail(kSimulateNothing, name + ": no clock or pulse input to simulate");
    return platformOptions.simulateDc ? RunSweepCommand() : RunTransientCommand();
}

}  // namespace orb
