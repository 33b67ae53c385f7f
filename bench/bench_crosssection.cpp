// The cross-section along a long cut: finding the stretches, and finding plus drawing
// them, for one row of inverter cells cut through their n diffusions and contacts
// (about eight boxes crossed a cell). Figures are stretches per second.
#include <benchmark/benchmark.h>

#include "bench_layouts.h"
#include "bench_start.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "process/crosssection.h"
#include "screen/screen.h"

using namespace orb;

namespace {

CutStretches cut;

void BuildRow(int cells) {
    bench::StartFreshProgram();
    drawOnAdd = false;
    bench::BuildInverterArray(1, cells);
}

void Report(benchmark::State& state) {
    state.counters["boxes"] = static_cast<double>(boxCount);
    state.counters["stretches"] = cut.cutCount - 1;
    state.counters["stretches/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (cut.cutCount - 1), benchmark::Counter::kIsRate);
}

void BM_FindStretches(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    BuildRow(cells);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindStretches(0, 8, static_cast<int16_t>(12 * cells), 8, cut));
    Report(state);
}
BENCHMARK(BM_FindStretches)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_FindAndDrawCrossSection(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    BuildRow(cells);
    for (auto _ : state) {
        FindStretches(0, 8, static_cast<int16_t>(12 * cells), 8, cut);
        DrawCrossSection(cut);
        benchmark::DoNotOptimize(displayPlanes[0][1000]);
    }
    Report(state);
}
BENCHMARK(BM_FindAndDrawCrossSection)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
