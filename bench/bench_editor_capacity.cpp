// The editor and the engines of the rule check and the files at 10^4, 10^5 and 10^6
// boxes, headless, in process (bench_capacity.cpp has the whole batch runs), on two layout
// families: the example inverter tiled near-square (0), and random clean devices, each
// with coordinates of its own (1). Every figure at 10^6 should stay within 120 times
// its figure at 10^4 (n log n at worst). Headless, with the shipped technology.
//   read, write: the layout file;     check: the rule check;      gds: GDS export
//   view all (V), redraw (X) of the whole view and of a zoomed view, pan and zoom
//   frames at a zoomed view; cross-section of a cut through the middle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench_layouts.h"
#include "bench_start.h"
#include "files/gds.h"
#include "files/layoutfile.h"
#include "model/compact.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "process/stretches.h"
#include "rules/checker.h"
#include "screen/screen.h"

using namespace orb;

namespace {

// The layout of the benchmark's arguments (family, boxes), built once per run of a
// benchmark; false (and the benchmark skipped) when the tables cannot hold it.
bool Build(benchmark::State& state) {
    bench::StartFreshProgram(true, true);
    drawOnAdd = false;
    const int boxes = static_cast<int>(state.range(1));
    if (state.range(0) == 0)
        bench::BuildExampleInverters(boxes);
    else
        bench::BuildRandomClean(boxes);
    if (boxCount < boxes * 9 / 10) {
        state.SkipWithError("the box table does not hold this many boxes");
        return false;
    }
    state.counters["boxes"] = boxCount;
    return true;
}

std::string TempFile(const char* name) {
    return std::string("/tmp/orb-capacity-") + std::to_string(getpid()) + "-" + name;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int family : {0, 1})
        for (int boxes : {10000, 100000, 1000000}) b->Args({family, boxes});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

void BM_InProcessWrite(benchmark::State& state) {
    if (!Build(state)) return;
    const std::string file = TempFile("write.ORB");
    for (auto _ : state) WriteLayoutCopy(file);
    unlink(file.c_str());
}
BENCHMARK(BM_InProcessWrite)->Apply(Sizes);

void BM_InProcessRead(benchmark::State& state) {
    if (!Build(state)) return;
    const std::string file = TempFile("read.ORB");
    WriteLayoutCopy(file);
    for (auto _ : state) {
        ClearLayout();
        ReadLayout(file, false);
    }
    unlink(file.c_str());
    state.counters["read"] = boxCount;
}
BENCHMARK(BM_InProcessRead)->Apply(Sizes);

void BM_InProcessCheck(benchmark::State& state) {
    if (!Build(state)) return;
    int16_t violations = 0, overflow = 0;
    for (auto _ : state) CheckDesignRules(violations, overflow);
    state.counters["violations"] = violations;
    state.counters["overflow"] = overflow;
}
BENCHMARK(BM_InProcessCheck)->Apply(Sizes);

void BM_InProcessGdsExport(benchmark::State& state) {
    if (!Build(state)) return;
    const std::string file = TempFile("export.gds");
    int skipped = 0;
    for (auto _ : state) WriteGds(file, "capacity.ORB", skipped);
    unlink(file.c_str());
}
BENCHMARK(BM_InProcessGdsExport)->Apply(Sizes);

void BM_InProcessViewAll(benchmark::State& state) {
    if (!Build(state)) return;
    for (auto _ : state) ViewAll();
}
BENCHMARK(BM_InProcessViewAll)->Apply(Sizes);

void BM_InProcessRedrawWholeView(benchmark::State& state) {
    if (!Build(state)) return;
    ViewAll();
    for (auto _ : state) RedrawView();
}
BENCHMARK(BM_InProcessRedrawWholeView)->Apply(Sizes);

// A view about 200 lambda wide in the middle of the layout, as a student edits.
void ZoomIntoTheMiddle() {
    ComputeLayoutBounds();
    const int cx = (layoutBounds.x1 + layoutBounds.x2) / 2;
    const int cy = (layoutBounds.y1 + layoutBounds.y2) / 2;
    SetView(static_cast<int16_t>(cx - 100), static_cast<int16_t>(cy - 80),
            static_cast<int16_t>(cx + 100), static_cast<int16_t>(cy + 80));
}

void BM_InProcessRedrawZoomed(benchmark::State& state) {
    if (!Build(state)) return;
    ZoomIntoTheMiddle();
    for (auto _ : state) RedrawView();
}
BENCHMARK(BM_InProcessRedrawZoomed)->Apply(Sizes);

// Half a screen right and back: two frames per iteration.
void BM_InProcessPanFrames(benchmark::State& state) {
    if (!Build(state)) return;
    ZoomIntoTheMiddle();
    for (auto _ : state) {
        PanHalfRight();
        PanHalfLeft();
    }
    state.counters["frames"] = 2;
}
BENCHMARK(BM_InProcessPanFrames)->Apply(Sizes);

// Out around the marker and back in: two frames per iteration.
void BM_InProcessZoomFrames(benchmark::State& state) {
    if (!Build(state)) return;
    ZoomIntoTheMiddle();
    markerX = static_cast<int16_t>((viewWindow.x1 + viewWindow.x2) / 2);
    markerY = static_cast<int16_t>((viewWindow.y1 + viewWindow.y2) / 2);
    const WorldRect in = viewWindow;
    for (auto _ : state) {
        ZoomAtMarker(-1);
        SetView(in.x1, in.y1, in.x2, in.y2);
    }
    state.counters["frames"] = 2;
}
BENCHMARK(BM_InProcessZoomFrames)->Apply(Sizes);

// A cut across the whole layout through its middle.
void BM_InProcessCrossSectionCut(benchmark::State& state) {
    if (!Build(state)) return;
    ComputeLayoutBounds();
    const int16_t y = static_cast<int16_t>((layoutBounds.y1 + layoutBounds.y2) / 2 + 7);
    static CutStretches cut;
    for (auto _ : state) FindStretches(layoutBounds.x1, y, layoutBounds.x2, y, cut);
    state.counters["positions"] = cut.cutCount;
}
BENCHMARK(BM_InProcessCrossSectionCut)->Apply(Sizes);

}  // namespace

namespace {

// Insert (the cell library's item 7: the layout reader in its inserting mode, every
// box drawn as it comes) of the layout's own file at the marker, closed as a step of
// the undo history, then Undo of it.
void BM_InProcessInsertAndUndo(benchmark::State& state) {
    if (!Build(state)) return;
    const std::string file = TempFile("insert.ORB");
    WriteLayoutCopy(file);
    ZoomIntoTheMiddle();
    drawOnAdd = true;
    ResetHistory();
    for (auto _ : state) {
        markerX = 100, markerY = 100;
        ReadLayout(file, true);
        CommitHistoryStep();  // as the main loop closes the command
        Undo();
        CompactBoxes();
    }
    unlink(file.c_str());
    state.counters["after"] = boxCount;
}
BENCHMARK(BM_InProcessInsertAndUndo)->Apply(Sizes);

}  // namespace
