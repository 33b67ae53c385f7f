// The design rule check on generated layouts of about 1 000, 5 000 and 10 000 boxes,
// headless, with the shipped technology. Two layout families:
// - a contact array: poly pads with a contact and metal on each, as many as the
//   coordinate grid can hold, so every step really runs over its whole grid (the
//   worst case for a layout that can be checked at all);
// - inverter cells tiled side by side: a student-like mix of all layers. Beyond
//   6 000 boxes (30 x 10 cells) the steps with contacts have more distinct
//   coordinates than the grid holds; they are skipped and the counter "overflow"
//   says so.
// The clean layouts run all 25 steps without a redraw; a variant of the array with
// a violation at every contact times the reporting as well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_layouts.h"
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

struct CellBox {
    int16_t x1, y1, x2, y2;  // lambda, relative to the cell's origin
    int16_t layer;
};

// Poly pad 6 x 6 (poly surround 2), contact 2 x 2, metal 4 x 4 (metal surround 1);
// pitch 8 keeps poly 2 apart. 4 distinct coordinates per cell and step along each
// axis: 77 columns and 50 rows fill the grid's 310 x 205 lines.
const CellBox kContactCell[] = {
    {0, 0, 6, 6, kPoly},
    {2, 2, 4, 4, kCont},
    {1, 1, 5, 5, kMetal},
};
constexpr int16_t kContactPitch = 8;

// The inverter of examples/inverter.ORB; tiled at 34 x 72 the wells stay 10 apart.
// Metal and contacts bring 10 distinct x per column and 20 distinct y per row, so
// 30 columns and 10 rows fit the grid.
const CellBox kInverterCell[] = {
    {-6, -8, 20, -4, kMetal}, {-6, 46, 20, 50, kMetal}, {-5, 25, 19, 56, kNwell},
    {0, 45, 6, 51, kDiffn},   {2, 47, 4, 49, kCont},    {0, 0, 14, 6, kDiffn},
    {0, 30, 14, 42, kDiffp},  {6, -2, 8, 44, kPoly},    {0, 14, 6, 20, kPoly},
    {2, 16, 4, 18, kCont},    {1, 15, 5, 19, kMetal},   {2, 2, 4, 4, kCont},
    {1, -4, 5, 5, kMetal},    {10, 2, 12, 4, kCont},    {2, 32, 4, 34, kCont},
    {2, 38, 4, 40, kCont},    {1, 31, 5, 46, kMetal},   {10, 32, 12, 34, kCont},
    {10, 38, 12, 40, kCont},  {9, 1, 13, 41, kMetal},
};

void StartHeadless() {
    ResetPlatform();
    InitScreen();
    LoadFont();
    InitModules();
    bool ok = true;
    ReadRuleFile(ok);  // the bundled ORB.RUL when the current folder has none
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

// As square as the grid's 77 x 50 cells allow.
void TileContactArray(int boxes) {
    int cells = (boxes + 2) / 3;
    int columns = static_cast<int>(std::ceil(std::sqrt(cells * 77.0 / 50.0)));
    if (columns > 77) columns = 77;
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

void BM_CheckInverterTiles(benchmark::State& state) {
    int boxes = static_cast<int>(state.range(0));
    int columns = std::min(30, (boxes + 19) / 20);
    TileLayout(kInverterCell, 20, columns, 34, 72, boxes);
    RunCheck(state);
}
BENCHMARK(BM_CheckInverterTiles)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The layouts of the extraction benchmarks. Their inverter cell is not drawn to the
// shipped rules, so the check ends with the first rule it finds violated; the metal
// chain has more distinct x coordinates than the grid holds, so every metal step is
// skipped and reported as an overflow.
void BM_CheckExtractionInverterArray(benchmark::State& state) {
    StartHeadless();
    bench::BuildInverterArray(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    RunCheck(state);
}
BENCHMARK(BM_CheckExtractionInverterArray)
    ->Args({5, 10})
    ->Args({25, 10})
    ->Args({25, 20})
    ->Unit(benchmark::kMillisecond);

void BM_CheckExtractionChain(benchmark::State& state) {
    StartHeadless();
    bench::BuildChain(static_cast<int>(state.range(0)));
    RunCheck(state);
}
BENCHMARK(BM_CheckExtractionChain)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
