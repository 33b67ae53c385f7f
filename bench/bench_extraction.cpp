// Extraction time on generated layouts: ExtractCircuit from the drawn boxes to the
// labelled nodes, cleaning and diffusion fill included. Inverter arrays are shaped
// for the fill's grid (310 x 205 distinct diffusion and poly coordinates): cells of
// a row share their y lines and cells of a column their x lines. Each row is one
// wide inverter (inputs tied by a poly strip, outputs by a metal2 bus), so the node
// and transistor tables are not what limits the size. The chain is one node made of
// boxes that touch but can neither merge nor overlap.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "extraction/extraction.h"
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

void Put(int x1, int y1, int x2, int y2, int16_t layer) {
    int16_t err = 0;
    AddBox(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
           static_cast<int16_t>(y2), layer, err);
}

// One inverter cell of 20 boxes, 12 x 40 lambda: rails at the bottom (vss) and top
// (vdd), diffn and diffp crossed by the gate, the input strip, the output through
// a via onto the metal2 bus. Rails and bus are drawn in pieces, as students draw
// wires, so the merge phase has work to do; after cleaning and fill a cell holds
// about 16 boxes.
constexpr int kCellBoxes = 20;
void PutInverter(int ox, int oy) {
    Put(ox, oy + 20, ox + 12, oy + 36, kNwell);
    Put(ox + 1, oy + 24, ox + 11, oy + 30, kDiffp);
    Put(ox + 1, oy + 6, ox + 11, oy + 12, kDiffn);
    Put(ox + 5, oy + 4, ox + 7, oy + 32, kPoly);
    Put(ox, oy + 16, ox + 12, oy + 18, kPoly);
    Put(ox + 2, oy + 7, ox + 4, oy + 9, kCont);
    Put(ox + 8, oy + 7, ox + 10, oy + 9, kCont);
    Put(ox + 2, oy + 27, ox + 4, oy + 29, kCont);
    Put(ox + 8, oy + 27, ox + 10, oy + 29, kCont);
    Put(ox + 2, oy, ox + 4, oy + 9, kMetal);
    Put(ox + 2, oy + 27, ox + 4, oy + 38, kMetal);
    Put(ox, oy, ox + 6, oy + 2, kMetal);
    Put(ox + 6, oy, ox + 12, oy + 2, kMetal);
    Put(ox, oy + 36, ox + 6, oy + 38, kMetal);
    Put(ox + 6, oy + 36, ox + 12, oy + 38, kMetal);
    Put(ox + 8, oy + 7, ox + 10, oy + 29, kMetal);
    Put(ox + 8, oy + 20, ox + 10, oy + 22, kVia);
    Put(ox, oy + 20, ox + 4, oy + 22, kMetal2);
    Put(ox + 4, oy + 20, ox + 8, oy + 22, kMetal2);
    Put(ox + 8, oy + 20, ox + 12, oy + 22, kMetal2);
}

void BuildInverterArray(int rows, int cols) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) PutInverter(12 * c, 40 * r);
    ComputeLayoutBounds();
}

void BuildChain(int n) {
    for (int i = 0; i < n; ++i) Put(3 * i - 15000, i % 2, 3 * i - 14997, i % 2 + 3, kMetal);
    ComputeLayoutBounds();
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

// The rule check on the same layouts, with the shipped technology, so both figures
// come from one family of layouts. The inverter cell is not drawn to the rules, so
// the check ends with the first rule it finds violated; "overflow" counts the steps
// whose layer pair had more distinct coordinates than the grid holds.
template <typename Build>
void RunCheckOn(benchmark::State& state, Build build) {
    Setup();
    LoadFont();
    ResetProgram();
    ResetView();
    bool ok = true;
    ReadRuleFile(ok);
    drawOnAdd = false;
    build();
    int16_t violations = 0, overflow = 0;
    for (auto _ : state) {
        CheckDesignRules(violations, overflow);
        benchmark::DoNotOptimize(violations);
    }
    state.counters["boxes"] = boxCount;
    state.counters["violations"] = violations;
    state.counters["overflow"] = overflow;
    if (!ok) state.SkipWithError("no rule file");
}

void BM_CheckInverterArray(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    RunCheckOn(state, [=] { BuildInverterArray(rows, cols); });
}
BENCHMARK(BM_CheckInverterArray)
    ->Args({5, 10})
    ->Args({25, 10})
    ->Args({25, 20})
    ->Unit(benchmark::kMillisecond);

void BM_CheckMetalChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RunCheckOn(state, [=] { BuildChain(n); });
}
BENCHMARK(BM_CheckMetalChain)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
