// Saving and reading a layout file of 10^3 and 10^4 boxes: the cost of Save (with
// its temporary file and the flush to the disk) and of Read, in boxes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "bench_start.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "screen/screen.h"

using namespace orb;

namespace {

// The fixed seed makes repeated runs of one build draw the same boxes, so their timings can be
// compared. Each second corner is the first plus 2 to 40, which keeps x2 above x1 and y2 above y1,
// and the largest coordinate, 2000 + 40 = 2040, fits an int16_t.
void FillLayout(int boxes) {
    bench::StartFreshProgram();
    drawOnAdd = false;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pos(-2000, 2000), size(2, 40), layer(2, 9);
    int16_t err = 0;
    for (int i = 0; i < boxes; ++i) {
        int x = pos(rng), y = pos(rng);
        AddBox(static_cast<int16_t>(x), static_cast<int16_t>(y),
               static_cast<int16_t>(x + size(rng)), static_cast<int16_t>(y + size(rng)),
               static_cast<int16_t>(layer(rng)), err);
    }
}

// mkdtemp fills in the X's of the local array and returns a pointer into it, so the path is copied
// into a string before the array goes out of scope. If it returns null, the file goes straight
// into /tmp.
std::string BenchFile() {
    char pattern[] = "/tmp/orb-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return std::string(dir ? dir : "/tmp") + "/bench.ORB";
}

// Call it after the timing loop, when iterations() is final: 10 passes over 1000 boxes in 0.5 s
// give 20 000 boxes/s.
void Rate(benchmark::State& state) {
    state.counters["boxes/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * state.range(0), benchmark::Counter::kIsRate);
}

void BM_WriteLayout(benchmark::State& state) {
    FillLayout(static_cast<int>(state.range(0)));
    const std::string file = BenchFile();
    for (auto _ : state) WriteLayout(file);
    Rate(state);
}
BENCHMARK(BM_WriteLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadLayout(benchmark::State& state) {
    FillLayout(static_cast<int>(state.range(0)));
    const std::string file = BenchFile();
    WriteLayout(file);
    for (auto _ : state) {
        // Clearing the tables is inside the timed loop, so the figure covers it as well as the
        // read.
        ClearLayout();
        ReadLayout(file, false);
        benchmark::DoNotOptimize(boxCount);
    }
    Rate(state);
}
BENCHMARK(BM_ReadLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
