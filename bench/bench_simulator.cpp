// The simulator engine on circuits built in the tables: transient steps per second of
// the bundled inverter and of the largest circuit the tables hold, with the step
// divider skipping quiet stretches and with every step evaluated, and the DC sweep.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_start.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "simulator/engine.h"

using namespace orb;

namespace {

// The values of data/ORB.RUL and the capacitances its inverter extracts to.
void Setup() {
    bench::StartFreshProgram();
    kpN = 3.5e-5;
    vtoN = 0.82;
    kpP = 1.6e-5;
    vtoP = -0.78;
    supplyLow = 0;
    supplyHigh = 5;
    midSupply = 2.5;
    timeStep = 5e-12;
    simEndTime = 20e-9;
}

int16_t AddNodeOf(uint8_t kind, uint8_t display, double capacitance) {
    int16_t err = 0;
    AddNode("?", err);
    Node& n = *NodeTable[nodeCount];
    n.kind = kind;
    n.display = display;
    n.capacitance = capacitance;
    n.highLevel = 1000;
    n.lowLevel = 0;
    return nodeCount;
}

// An input at node 2 (2, 3, 5, 6 ns, as the example's clock) and `stages` inverters
// from it between the rails 0 and 1; the last output is plotted. The first stages get
// a second pair of channels in parallel until each table holds `devices`, numbered
// next to their stage as extraction numbers the gates of one place together.
void BuildChain(int stages, int devices, uint8_t inputKind = kKindClock) {
    Setup();
    const int16_t in = AddNodeOf(inputKind, 2, 35e-15);
    double* s = NodeTable[in]->stimulus;
    s[1] = 2e-9;
    s[2] = 3e-9;
    s[3] = 5e-9;
    s[4] = 6e-9;
    const int doubled = devices - stages;
    int16_t previous = in;
    for (int i = 0; i < stages; ++i) {
        const int16_t out = AddNodeOf(kKindPlain, i == stages - 1 ? 2 : 1, 42e-15);
        for (int copy = 0; copy < (i < doubled ? 2 : 1); ++copy) {
            nmosTable[++nmosCount] = {6, 2, previous, 0, out, kDiffn};
            pmosTable[++pmosCount] = {12, 2, previous, out, 1, kDiffp};
        }
        previous = out;
    }
}

// `stages` inverters of two pairs of channels each, as BuildChain's doubled stages,
// but with every second pair after all the first ones (as the gates of two rows of a
// layout come out): each output's channels stand `stages` entries apart.
void BuildSpreadChain(int stages) {
    BuildChain(stages, stages);
    for (int i = 0; i < stages; ++i) {
        nmosTable[++nmosCount] = nmosTable[i + 1];
        pmosTable[++pmosCount] = pmosTable[i + 1];
    }
}

void Report(benchmark::State& state, int64_t steps, int64_t evaluations) {
    state.counters["nodes"] = nodeCount + 1;
    state.counters["devices"] = nmosCount + pmosCount;
    state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    state.counters["evaluated"] = double(evaluations) / double(steps);
}

// ---- Whole processes: orb --simulate against ngspice -b on ORB's own deck ----------------

// The bundled inverter tiled in a row at its cell pitch, each output wired to the
// next input by a metal bridge; the first input keeps the example's clock, the last
// output is plotted.
std::string ChainLayout(int stages) {
    std::ifstream in(std::string(ORB_SOURCE_DIR_FOR_BENCH) + "/examples/inverter.ORB");
    std::string line, recs, labels;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("REC(", 0) == 0) recs += line + "\n";
    }
    std::string text = "VERSION  3.01.00   9: 0\r\nFIG #chain.ORB\r\nBB(-10,-8," +
                       std::to_string(24 * stages) + ",56)\r\n";
    for (int i = 0; i < stages; ++i) {
        std::istringstream rows(recs);
        while (std::getline(rows, line)) {
            int x = 0, y = 0, w = 0, h = 0;
            char layer[3] = {};
            if (std::sscanf(line.c_str(), "REC(%d,%d,%d,%d,%2s", &x, &y, &w, &h, layer) != 5)
                continue;
            text += "REC(" + std::to_string(x + 24 * i) + "," + std::to_string(y) + "," +
                    std::to_string(w) + "," + std::to_string(h) + "," + layer + ")\r\n";
        }
        if (i + 1 < stages) text += "REC(" + std::to_string(12 + 24 * i) + ",15,14,4,ME)\r\n";
    }
    text += "TITLE -8 -6  #vss\r\n$0 1000 0 \r\nTITLE -8 48  #vdd\r\n$1 1000 0 \r\n";
    text += "TITLE 3 17  #in\r\n$c 1000 0   2.00   3.00   5.00   6.00 \r\n";
    text += "TITLE " + std::to_string(11 + 24 * (stages - 1)) + " 20  #out\r\n$v 1000 0 \r\n";
    return text + "FFIG chain.ORB\r\n";
}

// inverter.ORB, chain31.ORB and chain146.ORB with their decks made level 1 (the
// engine's square law) for ngspice: NAME.cir.
const std::string& SimFolder() {
    static orb::bench::ScratchFolder scratch;
    static std::string dir;
    if (!dir.empty()) return dir;
    char pattern[] = "/tmp/orb-bench-sim-XXXXXX";
    if (!mkdtemp(pattern)) return dir;
    dir = scratch.path = pattern;
    const std::string orb = std::string("'") + ORB_BINARY_FOR_BENCH + "'";
    std::string setup = "cd " + dir + " && cp '" + ORB_SOURCE_DIR_FOR_BENCH +
                        "/examples/inverter.ORB' . && cp '" + ORB_SOURCE_DIR_FOR_BENCH +
                        "/data/ORB.RUL' .";
    for (int stages : {31, 146}) {
        std::ofstream(dir + "/chain" + std::to_string(stages) + ".ORB") << ChainLayout(stages);
    }
    for (const char* name : {"inverter", "chain31", "chain146"})
        setup += std::string(" && ") + orb + " --netlist " + name + ".ORB >/dev/null && sed " +
                 "-e 's/LEVEL=2/LEVEL=1 IS=0/' -e '/^.PROBE/d' " + name + ".CIR > " + name + ".cir";
    if (std::system(setup.c_str()) != 0) dir.clear();
    return dir;
}

void WholeProcess(benchmark::State& state, const std::string& command) {
    const std::string& dir = SimFolder();
    if (dir.empty()) {
        state.SkipWithError("could not prepare the layouts");
        return;
    }
    const std::string cmd = "cd " + dir + " && " + command + " >/dev/null 2>&1";
    int status = 0;
    for (auto _ : state) status = std::system(cmd.c_str());
    state.counters["exit"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void OrbSimulate(benchmark::State& state, const char* name) {
    const std::string run =
        std::string("'") + ORB_BINARY_FOR_BENCH + "' --simulate " + name + ".ORB";
    WholeProcess(state, run);
    // The crossings of the last stage, so that a chain that does not switch shows.
    const std::string& dir = SimFolder();
    if (dir.empty() || std::system(("cd " + dir + " && " + run + " >out.txt").c_str()) != 0) return;
    std::ifstream out(dir + "/out.txt");
    int crossings = 0;
    for (std::string line; std::getline(out, line);) crossings += line.rfind("out ", 0) == 0;
    state.counters["outCrossings"] = crossings;
}

void NgspiceBatch(benchmark::State& state, const char* name) {
    if (std::system("command -v ngspice >/dev/null 2>&1") != 0) {
        state.SkipWithError("ngspice is not installed");
        return;
    }
    // A raw file of every point: in batch mode ngspice runs nothing without an output.
    WholeProcess(state, std::string("ngspice -b -r ") + name + ".raw " + name + ".cir");
}

BENCHMARK_CAPTURE(OrbSimulate, inverter, "inverter")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NgspiceBatch, inverter, "inverter")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrbSimulate, chain31, "chain31")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NgspiceBatch, chain31, "chain31")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrbSimulate, chain146, "chain146")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NgspiceBatch, chain146, "chain146")->Unit(benchmark::kMillisecond);

// One run of simEndTime at 5 ps, the divider skipping while the circuit is quiet.
void TransientRun(benchmark::State& state) {
    int64_t steps = 0, evaluations = 0;
    for (auto _ : state) {
        StartSimulator();
        RunTransient();
        steps += simState.stepCount - 1;
        evaluations += simState.evaluations;
    }
    Report(state, steps, evaluations);
}

// The same steps with every one evaluated: the divider is held at 1.
void EveryStep(benchmark::State& state) {
    StartSimulator();
    const int32_t n = static_cast<int32_t>(std::lround(simEndTime / timeStep));
    simState.stepCount = n;
    simState.stepsPerPoint = std::max<int32_t>(1, static_cast<int32_t>(std::lround(n / 160.0)));
    int64_t steps = 0;
    for (auto _ : state) {
        simState.stepIndex = 1;
        simState.simTime = 0;
        for (int32_t k = 1; k < n; ++k) {
            simState.stepDivider = 1;
            TransientStep();
        }
        steps += n - 1;
    }
    Report(state, steps, steps);
}

// The example inverter's 20 ns window: 4000 steps.
void BM_TransientInverter(benchmark::State& state) {
    BuildChain(1, 1);
    TransientRun(state);
}
BENCHMARK(BM_TransientInverter)->Unit(benchmark::kMicrosecond);

void BM_TransientInverterEveryStep(benchmark::State& state) {
    BuildChain(1, 1);
    EveryStep(state);
}
BENCHMARK(BM_TransientInverterEveryStep)->Unit(benchmark::kMicrosecond);

// A 31-stage chain, the deepest of the accuracy checks against ngspice.
void BM_TransientChain31(benchmark::State& state) {
    BuildChain(31, 31);
    TransientRun(state);
}
BENCHMARK(BM_TransientChain31)->Unit(benchmark::kMicrosecond);

void BM_TransientChain31WideStep(benchmark::State& state) {
    BuildChain(31, 31);
    timeStep = 34e-12;
    TransientRun(state);
}
BENCHMARK(BM_TransientChain31WideStep)->Unit(benchmark::kMicrosecond);

// 1 000 stages whose parallel channels stand 1 000 entries apart: the time should be
// that of a chain whose channels are neighbours, not grow with the distance.
void BM_TransientSpreadChain(benchmark::State& state) {
    BuildSpreadChain(static_cast<int>(state.range(0)));
    TransientRun(state);
}
BENCHMARK(BM_TransientSpreadChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// 151 nodes (the rails, the input and 148 stages) and tables of 256 + 256, the old
// full size. One pulse runs down the chain in about 50 ns; 200 ns at 5 ps are 40 000
// steps, most of them quiet.
void BM_TransientFullTables(benchmark::State& state) {
    BuildChain(148, 256, kKindPulse);
    simEndTime = 200e-9;
    TransientRun(state);
}
BENCHMARK(BM_TransientFullTables)->Unit(benchmark::kMillisecond);

void BM_TransientFullTablesEveryStep(benchmark::State& state) {
    BuildChain(148, 256, kKindPulse);
    simEndTime = 200e-9;
    EveryStep(state);
}
BENCHMARK(BM_TransientFullTablesEveryStep)->Unit(benchmark::kMillisecond);

// The inverter at the slider's widest step: 34 ps runs as sub-steps.
void BM_TransientInverterWideStep(benchmark::State& state) {
    BuildChain(1, 1);
    timeStep = 34e-12;
    TransientRun(state);
    state.counters["subSteps"] = simState.subSteps;
}
BENCHMARK(BM_TransientInverterWideStep)->Unit(benchmark::kMicrosecond);

// The 161-point DC sweep of the inverter, from the settled state of the last sweep.
void BM_TransferSweepInverter(benchmark::State& state) {
    BuildChain(1, 1);
    StartSimulator();
    inNode = 2;
    outNode = 3;
    int64_t points = 0, passes = 0;
    int16_t direction = 0;
    for (auto _ : state) {
        simState.sweepReverse = direction++ % 2 == 0;
        for (int16_t k = 0; k <= kSweepPoints; ++k) {
            TransferPoint(simState.sweepReverse ? static_cast<int16_t>(kSweepPoints - k) : k);
            passes += simState.relaxationPasses;
        }
        points += kSweepPoints + 1;
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    state.counters["passes/point"] = double(passes) / double(points);
}
BENCHMARK(BM_TransferSweepInverter)->Unit(benchmark::kMicrosecond);

}  // namespace
