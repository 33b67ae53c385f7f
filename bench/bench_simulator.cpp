// The simulator engine on circuits built in the tables: transient steps per second of
// the bundled inverter and of the largest circuit the tables hold, with the step
// divider skipping quiet stretches and with every step evaluated, and the DC sweep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

void Report(benchmark::State& state, int64_t steps, int64_t evaluations) {
    state.counters["nodes"] = nodeCount + 1;
    state.counters["devices"] = nmosCount + pmosCount;
    state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    state.counters["evaluated"] = double(evaluations) / double(steps);
}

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

// 151 nodes (the rails, the input and 148 stages) and full tables of 256 + 256. One
// pulse runs down the chain in about 50 ns; 200 ns at 5 ps are 40 000 steps, most of
// them quiet.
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
