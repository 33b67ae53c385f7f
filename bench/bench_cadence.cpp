// The Cadence script of 10^3 and 10^4 boxes (a third of them pins, so the node
// names are looked up): composing the text alone, and the whole write with its
// temporary file and the flush to the disk, in boxes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <random>
#include <string>

#include "bench_start.h"
#include "files/cadence.h"
#include "model/layout.h"
#include "model/program.h"
#include "rules/technology.h"

using namespace orb;

namespace {

void FillLayout(int boxes) {
    bench::StartFreshProgram();
    drawOnAdd = false;
    lambda = 0.6;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(-2000, 2000), size(2, 40), layer(1, 9);
    int16_t err = 0;
    AddNode("Ia", err);
    for (int i = 0; i < boxes; ++i) {
        int x = pos(rng), y = pos(rng);
        int16_t L = static_cast<int16_t>(i % 3 == 0 ? kPassiv : layer(rng));
        AddBox(static_cast<int16_t>(x), static_cast<int16_t>(y),
               static_cast<int16_t>(x + size(rng)), static_cast<int16_t>(y + size(rng)), L, err);
        BoxTable[boxCount]->tag = nodeCount;
    }
}

void Rate(benchmark::State& state) {
    state.counters["boxes/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * state.range(0), benchmark::Counter::kIsRate);
}

void BM_CadenceScriptText(benchmark::State& state) {
    FillLayout(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CadenceScriptText("bench.SKI").size());
    Rate(state);
}
BENCHMARK(BM_CadenceScriptText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteCadenceScript(benchmark::State& state) {
    FillLayout(static_cast<int>(state.range(0)));
    char pattern[] = "/tmp/orb-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    const std::string file = std::string(dir ? dir : "/tmp") + "/bench.SKI";
    for (auto _ : state) benchmark::DoNotOptimize(WriteCadenceScript(file));
    Rate(state);
}
BENCHMARK(BM_WriteCadenceScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
