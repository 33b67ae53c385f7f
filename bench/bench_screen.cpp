// Screen throughput: full-screen fills, the dialog save/restore pair, and turning
// the planes into a displayable frame through the palette.
#include <benchmark/benchmark.h>

#include "bench_start.h"
#include "platform/platform.h"
#include "screen/screen.h"

using namespace orb;

namespace {

void Setup() {
    bench::StartFreshProgram();
    DrawDesktop();
}

void BM_FullScreenFill(benchmark::State& state) {
    Setup();
    int16_t plane = 0;
    for (auto _ : state) {
        SelectPlane(plane);
        // The mask wraps plane 3 back to 0. Each pass fills one plane, so covering all four takes
        // four passes and counts as four fills.
        plane = static_cast<int16_t>((plane + 1) & 3);
        FillRect(0, 0, maxX, maxY);
        benchmark::DoNotOptimize(displayPlanes[plane][100]);
    }
    state.counters["fills/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenFill);

// One pass is one FillRectAllPlanes call, so a fill counted here compares with four of the
// single-plane benchmark.
void BM_FullScreenFillAllPlanes(benchmark::State& state) {
    Setup();
    for (auto _ : state) FillRectAllPlanes(0, 0, maxX, maxY);
    state.counters["fills/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenFillAllPlanes);

// The save must come first, since the restore needs a saved picture to put back; one iteration
// times both halves as a pair.
void BM_SaveRestoreScreen(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        SaveScreen();
        RestoreScreen();
    }
    state.counters["pairs/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveRestoreScreen);

// The work of presenting one frame: every pixel through the palette.
void BM_ConvertFrame(benchmark::State& state) {
    Setup();
    // Static storage keeps this buffer, four bytes for each pixel of the screen, off the stack.
    static uint32_t frame[kScreenWidth * kScreenHeight];
    for (auto _ : state) {
        FrameToRgb(frame);
        // Handing one converted pixel to the benchmark library makes the result count as used, so
        // the compiler cannot drop the conversion.
        benchmark::DoNotOptimize(frame[12345]);
    }
    state.counters["frames/s"] =
        benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertFrame);

}  // namespace
