// Time from a cold start to the main loop's first wait, headless: module globals,
// screen, font, title screen (virtual time), rule file and the main screen.
#include <benchmark/benchmark.h>

#include "model/program.h"
#include "platform/platform.h"

using namespace orb;

namespace {

void BM_StartUpHeadless(benchmark::State& state) {
    for (auto _ : state) {
        ResetPlatform();
        InitModules();
        bool ok = false;
        StartUp(ok);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["starts/s"] =
        benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StartUpHeadless)->Unit(benchmark::kMillisecond);

}  // namespace
