// The import's placement of flattened shapes and texts: n actives, each under an n select on its
// left half and a p select on its right (as magic writes butting contacts), cut at the
// select edges into 2n boxes; the time should grow as n log n. And the flattening of
// a GDS array of 50 000 instances of a one-box cell (each instance and each shape
// counts towards the flat-shape bound, so this is half of it).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_start.h"
#include "files/gds.h"
#include "files/interchange.h"
#include "model/layout.h"

using namespace orb;

namespace {

void PlaceButtingActives(benchmark::State& state) {
    bench::StartFreshProgram(false, true);
    drawOnAdd = false;
    const int n = static_cast<int>(state.range(0));
    std::vector<ReadShape> shapes;
    for (int k = 0; k < n; ++k) {
        const double x = 20.0 * (k % 100), y = 20.0 * (k / 100);
        shapes.push_back({kMaskActive, x, y, x + 10, y + 4});
        shapes.push_back({kMaskNSelect, x - 2, y - 2, x + 5, y + 6});
        shapes.push_back({kMaskPSelect, x + 5, y - 2, x + 12, y + 6});
    }
    const std::vector<ReadText> texts;
    ImportReport report;
    for (auto _ : state) {
        ClearLayout();
        report = ImportReport();
        PlaceImport(shapes, texts, report);
        benchmark::DoNotOptimize(boxCount);
    }
    state.counters["boxes"] = report.boxes;
    state.counters["refused"] = report.error.empty() ? 0 : 1;
    state.SetComplexityN(n);
}
BENCHMARK(PlaceButtingActives)->RangeMultiplier(2)->Range(256, 4096)->Complexity(benchmark::oNLogN);

// n texts on n spots of a grid: one label each, found free in constant time.
void PlaceManyTexts(benchmark::State& state) {
    bench::StartFreshProgram(false, true);
    drawOnAdd = false;
    const int n = static_cast<int>(state.range(0));
    std::vector<ReadText> texts;
    for (int k = 0; k < n; ++k)
        texts.push_back({"n" + std::to_string(k), 2.0 * (k % 1000), 2.0 * (k / 1000)});
    const std::vector<ReadShape> shapes;
    ImportReport report;
    for (auto _ : state) {
        ClearLayout();
        report = ImportReport();
        PlaceImport(shapes, texts, report);
        benchmark::DoNotOptimize(labelCount);
    }
    state.counters["labels"] = report.labels;
    state.SetComplexityN(n);
}
BENCHMARK(PlaceManyTexts)->RangeMultiplier(4)->Range(1024, 65536)->Complexity(benchmark::oN);

std::string Record(uint8_t type, uint8_t data, const std::string& payload) {
    const size_t n = payload.size() + 4;
    return std::string{static_cast<char>(n >> 8), static_cast<char>(n), static_cast<char>(type),
                       static_cast<char>(data)} +
           payload;
}
std::string I2(int v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string I4(int v) {
    return I2(v >> 16) + I2(v & 0xFFFF);
}

void FlattenGdsArray(benchmark::State& state) {
    bench::StartFreshProgram(false, true);
    MaskExport none;
    std::string gds = FormatGds("x", none);
    gds.resize(gds.size() - 8);  // drop ENDSTR and ENDLIB of the empty structure
    const std::string cell = Record(0x07, 0, "") + Record(0x05, 2, std::string(24, '\0')) +
                             Record(0x06, 6, std::string("c\0", 2)) + Record(0x08, 0, "") +
                             Record(0x0D, 2, I2(49)) + Record(0x0E, 2, I2(0)) +
                             Record(0x10, 3,
                                    I4(0) + I4(0) + I4(1000) + I4(0) + I4(1000) + I4(1000) + I4(0) +
                                        I4(1000) + I4(0) + I4(0)) +
                             Record(0x11, 0, "");
    const std::string array =
        Record(0x0B, 0, "") + Record(0x12, 6, std::string("c\0", 2)) +
        Record(0x13, 2, I2(1000) + I2(50)) +
        Record(0x10, 3, I4(0) + I4(0) + I4(2000000) + I4(0) + I4(0) + I4(100000)) +
        Record(0x11, 0, "");
    gds += array + cell + Record(0x07, 0, "") + Record(0x04, 0, "");
    size_t shapes = 0;
    bool refused = false;
    for (auto _ : state) {
        std::vector<ReadShape> out;
        std::vector<ReadText> texts;
        ImportReport report;
        ParseGds(gds, out, texts, report);
        shapes = out.size();
        refused = !report.error.empty();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["refused"] = refused;
}
BENCHMARK(FlattenGdsArray)->Unit(benchmark::kMillisecond);

}  // namespace
