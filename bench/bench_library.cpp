// The cell library's two largest generators in-process, around and from the example
// inverter with the shipped technology: the pad ring with the most pads the dialog
// allows (32 x 32), and the inverter arrayed 20 x 20 (400 copies of its 20 boxes). Arg
// 1 draws every box into the frame buffer as it is added, as the editor does; arg 0
// only fills the tables.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_start.h"
#include "files/layoutfile.h"
#include "generators/library.h"
#include "model/editing.h"
#include "model/layout.h"
#include "model/view.h"

using namespace orb;

namespace {

void StartWithInverter(bool draw) {
    bench::StartFreshProgram(true, true);
    ReadLayout(std::string(ORB_SOURCE_DIR_FOR_BENCH) + "/examples/inverter.ORB", false);
    ViewAll();
    drawOnAdd = draw;
}

// The tables back to where they stood before the generator ran; the records stay
// allocated, as they do when the editor fills the tables again.
void DropAddedRecords(int32_t boxes, int32_t labels) {
    boxCount = boxes;
    labelCount = labels;
}

// What one run added, and at what rate.
void ReportAdded(benchmark::State& state, int16_t err, int added) {
    state.counters["err"] = err;
    state.counters["boxes"] = added;
    state.counters["boxes/s"] = benchmark::Counter(static_cast<double>(added) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_PadRingLargest(benchmark::State& state) {
    StartWithInverter(state.range(0) != 0);
    ComputeLayoutBounds();
    const WorldRect bounds = layoutBounds;
    const int32_t boxes = boxCount, labels = labelCount;
    int16_t err = 0;
    int added = 0;
    for (auto _ : state) {
        AddPadRing(bounds, 32, 32, err);
        added = boxCount - boxes;
        DropAddedRecords(boxes, labels);
    }
    ReportAdded(state, err, added);
}
BENCHMARK(BM_PadRingLargest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ArrayInverter20x20(benchmark::State& state) {
    StartWithInverter(state.range(0) != 0);
    ComputeLayoutBounds();
    const WorldRect b = layoutBounds;
    EraseRect(b.x1, b.y1, b.x2, b.y2, 100, false);  // the whole cell into the buffer
    const int32_t boxes = boxCount, labels = labelCount;
    int16_t err = 0;
    int added = 0;
    for (auto _ : state) {
        bool found = false;
        RepeatBuffer(20, 20, found, err);
        added = boxCount - boxes;
        DropAddedRecords(boxes, labels);
    }
    ReportAdded(state, err, added);
}
BENCHMARK(BM_ArrayInverter20x20)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
