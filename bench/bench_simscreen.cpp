// Transient runs of the bundled inverter drawn the way the simulator screen draws
// them: the engine with the screen's hooks (trace pieces, delay marks, the keyboard
// poll) on the headless machine. Reports steps and display points per second.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_start.h"
#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/engine.h"
#include "simulator/plot.h"
#include "simulator/simscreen.h"

using namespace orb;

namespace {

// The inverter extracted, the simulator started and the axes drawn, with the run's
// window and step. Returns what failed, or nullptr.
const char* OpenInverter(double end, double step) {
    if (!bench::StartFreshProgram(true, true)) return "no rule file";
    ReadLayout(std::string(ORB_SOURCE_DIR_FOR_BENCH) + "/examples/inverter.ORB", false);
    ExtractCircuit();
    if (!extractionValid) return "inverter not extracted";
    simEndTime = end;
    timeStep = step;
    simHooks = ScreenHooks();
    StartSimulator();
    ComputeScales();
    DrawAxes();
    return nullptr;
}

void RunDrawn(benchmark::State& state, double end, double step) {
    if (const char* failed = OpenInverter(end, step)) {
        state.SkipWithError(failed);
        return;
    }
    int64_t steps = 0;
    for (auto _ : state) {
        RunTransient();
        steps += simState.stepCount - 1;
        state.PauseTiming();
        DrawAxes();  // More: fresh axes at the new start time
        state.ResumeTiming();
    }
    state.counters["steps"] = simState.stepCount - 1;
    state.counters["points"] = simState.stepCount / simState.stepsPerPoint;
    state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

// The rule file's 5 ps over 20 ns: 4000 steps, 160 display points.
void BM_Inverter20nsDrawn(benchmark::State& state) {
    RunDrawn(state, 20e-9, 5e-12);
}
BENCHMARK(BM_Inverter20nsDrawn)->Unit(benchmark::kMicrosecond);

// The longest window at the finest step: 10^6 steps.
void BM_Inverter1000nsAt1psDrawn(benchmark::State& state) {
    RunDrawn(state, 1000e-9, 1e-12);
}
BENCHMARK(BM_Inverter1000nsAt1psDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
