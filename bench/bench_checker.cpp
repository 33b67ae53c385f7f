// The design rule check on generated layouts of about 1 000, 5 000 and 10 000 boxes,
// headless, with the shipped technology. Two layout families, both clean, so every
// step, the coverage checks after the 25 measurements too, runs over its whole grid
// (the counters show no violation and no step skipped for want of memory):
// - a contact array: poly pads with a contact and metal on each;
// - the inverter of examples/inverter.ORB tiled at its cell pitch, a student-like mix
//   of all layers (25 x 20 cells fill the box table).
// A variant of the contact array with a violation at every contact times the
// reporting as well, and the extraction benchmarks' metal chain is checked too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_layouts.h"
#include "bench_start.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"

using namespace orb;

namespace {

using bench::CellBox;

// Poly pad 6 x 6 (poly surround 2), contact 2 x 2, metal 4 x 4 (metal surround 1);
// pitch 8 keeps poly 2 apart.
const CellBox kContactCell[] = {
    {0, 0, 6, 6, kPoly},
    {2, 2, 4, 4, kCont},
    {1, 1, 5, 5, kMetal},
};
constexpr int16_t kContactPitch = 8;

void StartHeadless() {
    bench::StartFreshProgram(true, true);  // a missing rule file leaves the defaults
    drawOnAdd = false;
}

// Tiles the cell row by row, `columns` wide, until at least `boxes` boxes exist.
void TileLayout(const CellBox* cell, int cellBoxes, int columns, int16_t pitchX, int16_t pitchY,
                int boxes) {
    StartHeadless();
    int16_t err = 0;
    for (int n = 0; boxCount < boxes; ++n) {
        int16_t ox = static_cast<int16_t>(pitchX * (n % columns));
        int16_t oy = static_cast<int16_t>(pitchY * (n / columns));
        for (int k = 0; k < cellBoxes; ++k) {
            const CellBox& b = cell[k];
            AddBox(static_cast<int16_t>(ox + b.x1), static_cast<int16_t>(oy + b.y1),
                   static_cast<int16_t>(ox + b.x2), static_cast<int16_t>(oy + b.y2), b.layer, err);
        }
    }
    ComputeLayoutBounds();
}

void RunCheck(benchmark::State& state) {
    int16_t violations = 0, overflow = 0;
    for (auto _ : state) {
        CheckDesignRules(violations, overflow);
        benchmark::DoNotOptimize(violations);
    }
    state.counters["boxes"] = boxCount;
    state.counters["violations"] = violations;
    state.counters["overflow"] = overflow;
    state.counters["boxes/s"] = benchmark::Counter(
        static_cast<double>(boxCount) * state.iterations(), benchmark::Counter::kIsRate);
}

// A square array.
void TileContactArray(int boxes) {
    int cells = (boxes + 2) / 3;
    int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells))));
    TileLayout(kContactCell, 3, columns, kContactPitch, kContactPitch, boxes);
}

void BM_CheckContactArray(benchmark::State& state) {
    TileContactArray(static_cast<int>(state.range(0)));
    RunCheck(state);
}
BENCHMARK(BM_CheckContactArray)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same array with the metal surround rule raised to 2: every contact violates
// it, so the time includes moving the view (a full redraw) and hatching thousands of
// marks.
void BM_CheckContactArrayAllViolating(benchmark::State& state) {
    TileContactArray(static_cast<int>(state.range(0)));
    r403 = 2;
    RunCheck(state);
}
BENCHMARK(BM_CheckContactArrayAllViolating)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// Every violation, not only the first rule's: 9 498 boxes of the clean contact array
// and, above it, 500 metal bars 2 wide (r501 is 3), one violation each: the check goes
// through all its steps and hands on 500 violations (about 10 000 boxes in all).
void BM_CheckAllViolations(benchmark::State& state) {
    const int errors = static_cast<int>(state.range(1));
    // Whole cells of three boxes, so the bars still fit into the table.
    TileContactArray((static_cast<int>(state.range(0)) - errors) / 3 * 3);
    const int16_t top = static_cast<int16_t>(layoutBounds.y2 + 10);
    int16_t err = 0;
    for (int k = 0; k < errors; ++k) {
        const int16_t x = static_cast<int16_t>(-2000 + 8 * k);
        AddBox(x, top, static_cast<int16_t>(x + 2), static_cast<int16_t>(top + 10), kMetal, err);
    }
    ComputeLayoutBounds();
    RunCheck(state);
}
BENCHMARK(BM_CheckAllViolations)->Args({10000, 500})->Unit(benchmark::kMillisecond);

// Arg: rows and columns of example inverters.
void BM_CheckExampleInverterArray(benchmark::State& state) {
    StartHeadless();
    bench::BuildExampleInverterArray(static_cast<int>(state.range(0)),
                                     static_cast<int>(state.range(1)));
    RunCheck(state);
}
BENCHMARK(BM_CheckExampleInverterArray)
    ->Args({5, 10})   // 1 000 boxes
    ->Args({25, 10})  // 5 000 boxes
    ->Args({25, 20})  // 10 000 boxes: the box table is full
    ->Unit(benchmark::kMillisecond);

// The metal chain of the extraction benchmarks: one layer, every box its own x lines.
void BM_CheckExtractionChain(benchmark::State& state) {
    StartHeadless();
    bench::BuildChain(static_cast<int>(state.range(0)));
    RunCheck(state);
}
BENCHMARK(BM_CheckExtractionChain)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
