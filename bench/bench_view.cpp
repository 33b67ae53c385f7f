// The full redraw of the view (grid, every box, icons, labels) for layouts of 10^3
// and 10^4 boxes spread over the visible window: the cost of every zoom and pan.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_start.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/screen.h"

using namespace orb;

namespace {

void BM_SetViewFullRedraw(benchmark::State& state) {
    bench::StartFreshProgram();
    drawOnAdd = false;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pos(0, 480), size(2, 20), layer(2, 9);
    int16_t err = 0;
    for (int i = 0; i < state.range(0); ++i) {
        int x = pos(rng), y = pos(rng);
        AddBox(static_cast<int16_t>(x), static_cast<int16_t>(y),
               static_cast<int16_t>(x + size(rng)), static_cast<int16_t>(y + size(rng)),
               static_cast<int16_t>(layer(rng)), err);
    }
    for (auto _ : state) {
        SetView(0, 0, 500, 500);
        benchmark::DoNotOptimize(displayPlanes[0][1000]);
    }
    state.counters["boxes"] = static_cast<double>(boxCount);
    state.counters["boxes/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * boxCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetViewFullRedraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The view a rule violation on a box reaching x = y = -32768 gets: the world's corner
// on the lower left of the screen, 0.0155 pixels per lambda. Its grid must be as cheap
// as any other zoomed-out grid (a dot every 200 lambda).
void BM_RedrawAtTheWorldsEdge(benchmark::State& state) {
    bench::StartFreshProgram();
    for (auto _ : state) {
        SetView(-32768, -32768, 22, -4829);
        benchmark::DoNotOptimize(displayPlanes[0][1000]);
    }
    state.counters["grid step"] = gridStep;
}
BENCHMARK(BM_RedrawAtTheWorldsEdge)->Unit(benchmark::kMillisecond);

}  // namespace
