// Extraction time on the generated layouts of bench_layouts.h: ExtractCircuit from
// the drawn boxes to the labelled nodes, cleaning and diffusion fill included, and
// the peak memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <iterator>

#include "bench_layouts.h"
#include "bench_start.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"

using namespace orb;
using namespace orb::bench;

namespace {

void Setup() {
    bench::StartFreshProgram();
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

// mayFail: the layout may end with a message (a full table); the message box is
// answered and the counter "extracted" says how the run ended.
template <typename Build>
void RunExtraction(benchmark::State& state, Build build, int drawnBoxes, bool mayFail = false) {
    int32_t nodes = 0, devices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Setup();
        build();
        extractionValid = false;
        if (mayFail) {
            // A key typed ahead would be read by the cleaning's keyboard polls; one
            // that arrives a moment later answers the message box.
            UseTestDevice();
            SetVirtualClockMs(0);
            PushTestKey(13, 0, 1);
        }
        state.ResumeTiming();
        ExtractCircuit();
        state.PauseTiming();
        state.counters["extracted"] = extractionValid ? 1 : 0;
        if (!extractionValid && !mayFail) {
            state.SkipWithError("not extracted");
            break;
        }
        nodes = nodeCount;
        devices = nmosCount + pmosCount;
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
    ->Args({25, 20})  // 10 000 boxes, 500 inverters
    ->Unit(benchmark::kMillisecond);

// Arg: rows and columns of examples/inverter.ORB at its cell pitch: 10^3 to 10^6
// boxes. The time per box should stay about the same from one size to the next.
void BM_ExtractExampleInverterArray(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    RunExtraction(
        state, [=] { BuildExampleInverterArray(rows, cols); },
        rows * cols * static_cast<int>(std::size(kExampleInverter)));
}
BENCHMARK(BM_ExtractExampleInverterArray)
    ->Args({5, 10})     // 10^3 boxes
    ->Args({25, 20})    // 10^4
    ->Args({50, 100})   // 10^5
    ->Args({200, 250})  // 10^6
    ->Unit(benchmark::kMillisecond);

// Overlapping metal (bench_layouts.h): every box is cut apart from its neighbours.
void BM_ExtractOverlaps(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RunExtraction(
        state, [=] { BuildOverlaps(n); }, n, true);
}
BENCHMARK(BM_ExtractOverlaps)->Arg(1000)->Arg(4000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ExtractMetalChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RunExtraction(
        state, [=] { BuildChain(n); }, n);
}
BENCHMARK(BM_ExtractMetalChain)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
