// The logic compiler in-process, from a validated equation to the routed cell:
// networks, placement, rows, gates, nets and supplies, into an empty layout with the
// shipped technology. Two equations: the four-input AND-OR with its output inverter,
// and the largest the dialog's 25-character field holds, twelve inputs in six
// products (after the grouping of products the text is longer still).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_start.h"
#include "compiler/compiler.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"

using namespace orb;

namespace {

void StartHeadless() {
    bench::StartFreshProgram(true, true);  // a missing rule file leaves the defaults
    TakeCompilerDefaults();
    drawOnAdd = false;
    markerX = 10;
    markerY = 30;
}

void CompileEquation(benchmark::State& state, const std::string& typed) {
    StartHeadless();
    std::string equation = typed;
    bool addInverter = false;
    int16_t err = 0;
    ValidateEquation(equation, addInverter, err);
    for (auto _ : state) {
        ClearLayout();
        labelsPending = true;
        GenerateCell(equation, addInverter, {markerX, markerY}, err);
        if (addInverter) GenerateInverter({markerX, markerY}, err);
        benchmark::DoNotOptimize(boxCount);
    }
    state.counters["err"] = err;
    state.counters["transistors"] = nmosCount + pmosCount;
    state.counters["boxes"] = boxCount;
    state.counters["transistors/s"] =
        benchmark::Counter(static_cast<double>(nmosCount + pmosCount) * state.iterations(),
                           benchmark::Counter::kIsRate);
}

void BM_CompileAndOrWithInverter(benchmark::State& state) {
    CompileEquation(state, "F=(A.B)+(C.D)");
}
BENCHMARK(BM_CompileAndOrWithInverter)->Unit(benchmark::kMicrosecond);

void BM_CompileLargestField(benchmark::State& state) {
    CompileEquation(state, "F=A.B+C.D+E.F+G.H+I.J+K.L");
}
BENCHMARK(BM_CompileLargestField)->Unit(benchmark::kMicrosecond);

void BM_CompileLargestChain(benchmark::State& state) {
    CompileEquation(state, "F=A.B.C.D.E.F.G.H.I.J.K.L");
}
BENCHMARK(BM_CompileLargestChain)->Unit(benchmark::kMicrosecond);

}  // namespace
