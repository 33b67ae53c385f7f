// Extraction time on the generated layouts of bench_layouts.h: ExtractCircuit from
// the drawn boxes to the labelled nodes, cleaning and diffusion fill included, and
// the peak memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "bench_layouts.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"

using namespace orb;
using namespace orb::bench;

namespace {

void Setup() {
    ResetPlatform();
    InitScreen();
    InitLayoutModule();
    InitExtraction();
    drawOnAdd = false;
    capGate = capPoly = capMetal = capMetal2 = 1e-17;
    capPolyMetal = capPolyMetal2 = capMetalMetal2 = 1e-18;
    capDiffn = capDiffp = 1e-17;
    capDiffnEdge = capDiffpEdge = 1e-18;
}

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

template <typename Build>
void RunExtraction(benchmark::State& state, Build build, int drawnBoxes) {
    int16_t nodes = 0, devices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Setup();
        build();
        extractionValid = false;
        state.ResumeTiming();
        ExtractCircuit();
        state.PauseTiming();
        if (!extractionValid) {
            state.SkipWithError("not extracted");
            break;
        }
        nodes = nodeCount;
        devices = static_cast<int16_t>(nmosCount + pmosCount);
        state.ResumeTiming();
    }
    state.counters["boxes"] = drawnBoxes;
    state.counters["nodes"] = nodes;
    state.counters["devices"] = devices;
    state.counters["boxes/s"] =
        benchmark::Counter(double(drawnBoxes) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peakKB"] = static_cast<double>(PeakRssKb());
}

// Arg: rows and columns of inverter cells.
void BM_ExtractInverterArray(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    RunExtraction(
        state, [=] { BuildInverterArray(rows, cols); }, rows * cols * kCellBoxes);
}
BENCHMARK(BM_ExtractInverterArray)
    ->Args({5, 10})   // 1 000 boxes
    ->Args({25, 10})  // 5 000 boxes
    ->Args({25, 20})  // 10 000 boxes, 500 inverters: the box table is full
    // (one row more, 26 x 10, has more y lines than the fill's grid holds: message 14)
    ->Unit(benchmark::kMillisecond);

void BM_ExtractMetalChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RunExtraction(
        state, [=] { BuildChain(n); }, n);
}
BENCHMARK(BM_ExtractMetalChain)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
