// The undo history's cost per command on the example inverter tiled to about 1 000,
// 5 000 and 10 000 boxes: closing the step of a command that changed nothing (a cursor
// key: the tables are compared with the last step's copy), of a box drawn, and the
// Undo and Redo of that box after the extraction has cleaned the layout.
#include <benchmark/benchmark.h>

#include "bench_layouts.h"
#include "bench_start.h"
#include "extraction/extraction.h"
#include "model/history.h"
#include "model/layout.h"

using namespace orb;

namespace {

// Arg: columns of inverters (20 boxes each) in 10 rows.
void StartLayout(int columns) {
    bench::StartFreshProgram(true, true);
    drawOnAdd = false;
    bench::BuildExampleInverterArray(10, columns);
    ResetHistory();
}

void BM_HistoryUnchangedStep(benchmark::State& state) {
    StartLayout(static_cast<int>(state.range(0)));
    for (auto _ : state) CommitHistoryStep();
    state.counters["boxes"] = boxCount;
}
BENCHMARK(BM_HistoryUnchangedStep)->Arg(5)->Arg(25)->Arg(50)->Unit(benchmark::kMicrosecond);

// One box appended and its step closed; the box goes again untimed.
void BM_HistoryBoxStep(benchmark::State& state) {
    StartLayout(static_cast<int>(state.range(0)));
    int16_t err = 0;
    for (auto _ : state) {
        AddBox(-100, -100, -90, -90, kMetal, err);
        CommitHistoryStep();
        state.PauseTiming();
        --boxCount;
        ResetHistory();
        state.ResumeTiming();
    }
    state.counters["boxes"] = boxCount;
}
BENCHMARK(BM_HistoryBoxStep)->Arg(5)->Arg(25)->Arg(50)->Unit(benchmark::kMicrosecond);

// Undo and Redo of a box after the cleaning merged and reordered the boxes. Each Undo
// leaves the box's record deleted in the table (the paste buffer), so the table grows
// by one record per round; the counter shows where it ended.
void BM_HistoryUndoRedoAfterExtraction(benchmark::State& state) {
    StartLayout(static_cast<int>(state.range(0)));
    int16_t err = 0;
    AddBox(-100, -100, -90, -90, kMetal, err);
    CommitHistoryStep();
    ExtractCircuit();
    for (auto _ : state) {
        Undo();
        Redo();
    }
    state.counters["boxes"] = boxCount;
}
BENCHMARK(BM_HistoryUndoRedoAfterExtraction)
    ->Arg(5)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
