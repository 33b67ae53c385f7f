// Grading a class, as a teacher's script pays for it: `orb --report` over 30 layouts
// of 1 000 boxes each (50 inverter cells of bench_layouts.h, the first row's input a
// clock and its output plotted, so every page has its picture, rule check,
// extraction, deck, simulation and truth table), reported per layout; and
// `orb --function` of a compiled 12-input gate (4 096 rows of the switch-level
// evaluation), as a process and as the engine alone; and the engine on chains of
// 100 to 10 000 inverters written into the tables, whose time per stage must stay flat
// (a pass over the whole circuit per level of logic would grow with the square).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_layouts.h"
#include "bench_start.h"
#include "compiler/compiler.h"
#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "simulator/switchlevel.h"

namespace {

using namespace orb;

constexpr int kLayouts = 30;
// The twelve-input chain: its layout extracts to its networks (the six-product sum of
// the compiler benchmark does not, yet: two of its pull-up pairs lose a connection).
const char kTwelveInputs[] = "Y=A.B.C.D.E.F.G.H.I.J.K.L";

struct ScratchFolder {
    std::string path;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

void PutLabel(int16_t x, int16_t y, const char* name, uint8_t kind, uint8_t state) {
    int16_t err = 0;
    AddLabel(x, y, name, err);
    Label& l = *LabelTable[labelCount];
    l.kind = kind;
    l.state = state;
    if (kind == kKindClock) {
        l.stimulus[1] = 2e-9, l.stimulus[2] = 3e-9, l.stimulus[3] = 5e-9, l.stimulus[4] = 6e-9;
        l.highLevel = 1000;
    }
}

void CompileGate(const std::string& typed) {
    TakeCompilerDefaults();
    markerX = 10;
    markerY = 30;
    std::string equation = typed;
    bool addInverter = false;
    int16_t err = 0;
    ValidateEquation(equation, addInverter, err);
    labelsPending = true;
    GenerateCell(equation, addInverter, {markerX, markerY}, err);
    if (addInverter) GenerateInverter({markerX, markerY}, err);
}

// class0.ORB ... class29.ORB and gate12.ORB.
const std::string& Folder() {
    static ScratchFolder scratch;
    static std::string dir;
    if (!dir.empty()) return dir;
    char pattern[] = "/tmp/orb-bench-grading-XXXXXX";
    if (!mkdtemp(pattern)) return dir;
    dir = scratch.path = pattern;
    bench::StartFreshProgram(false, true);
    drawOnAdd = false;
    bench::BuildInverterArray(5, 10);  // 5 rows of 10 cells: 1 000 boxes
    PutLabel(1, 17, "in", kKindClock, 2);
    PutLabel(9, 14, "out", kKindPlain, 2);
    PutLabel(1, 1, "vss", kKindVss, 1);
    PutLabel(1, 37, "vdd", kKindVdd, 1);
    for (int k = 0; k < kLayouts; ++k) WriteLayout(dir + "/class" + std::to_string(k) + ".ORB");
    ClearLayout();
    CompileGate(kTwelveInputs);
    WriteLayout(dir + "/gate12.ORB");
    return dir;
}

int RunOrb(const std::string& arguments) {
    const std::string cmd =
        "cd " + Folder() + " && '" + ORB_BINARY_FOR_BENCH + "' " + arguments + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ReportOfAClass(benchmark::State& state) {
    if (Folder().empty()) return state.SkipWithError("could not prepare the layouts");
    std::string files;
    for (int k = 0; k < kLayouts; ++k) files += " class" + std::to_string(k) + ".ORB";
    int status = 0;
    for (auto _ : state) status = RunOrb("--report report" + files);
    state.counters["exit"] = status;
    state.counters["boxes"] = bench::kCellBoxes * 50;
    state.counters["layouts"] = kLayouts;
    // Seconds per layout: the whole run, start to exit, in wall-clock time, over 30.
    state.counters["s/layout"] = benchmark::Counter(
        kLayouts, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReportOfAClass)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_FunctionOfTwelveInputGate(benchmark::State& state) {
    if (Folder().empty()) return state.SkipWithError("could not prepare the layouts");
    int status = 0;
    for (auto _ : state) status = RunOrb("--function gate12.ORB");
    state.counters["exit"] = status;
}
BENCHMARK(BM_FunctionOfTwelveInputGate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The evaluation alone, on the extracted gate.
void BM_TruthTableOfTwelveInputGate(benchmark::State& state) {
    if (Folder().empty()) return state.SkipWithError("could not prepare the layouts");
    bench::StartFreshProgram(false, true);
    drawOnAdd = false;
    ReadLayout(Folder() + "/gate12.ORB", false);
    extractionValid = false;
    ExtractCircuit();
    TruthTable table;
    bool ok = false;
    for (auto _ : state) {
        ok = ComputeTruthTable(table);
        benchmark::DoNotOptimize(table.columns.data());
    }
    state.counters["inputs"] = static_cast<double>(table.ports.inputs.size());
    state.counters["transistors"] = nmosCount + pmosCount;
    state.counters["ok"] = ok;
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(1u << table.ports.inputs.size()) * state.iterations(),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TruthTableOfTwelveInputGate)->Unit(benchmark::kMillisecond);

// One input, `stages` inverters in a row, the last output labelled: 2 rows, each
// deciding one stage after another.
void BM_TruthTableOfInverterChain(benchmark::State& state) {
    const int32_t stages = static_cast<int32_t>(state.range(0));
    bench::StartFreshProgram();
    int16_t err = 0;
    AddNode("in", err);
    int32_t previous = nodeCount;
    nmosCount = pmosCount = 0;
    for (int32_t i = 0; i < stages; ++i) {
        AddNode(i + 1 == stages ? "out" : "?", err);
        const int32_t out = nodeCount;
        nmosTable[++nmosCount] = {6, 2, previous, 0, out, kDiffn};
        pmosTable[++pmosCount] = {12, 2, previous, 1, out, kDiffp};
        previous = out;
    }
    TruthTable table;
    for (auto _ : state) {
        ComputeTruthTable(table);
        benchmark::DoNotOptimize(table.columns.data());
    }
    state.counters["err"] = err;
    state.counters["column"] = table.columns.empty() ? -1 : table.columns[0] == "01" ? 1 : 0;
    state.counters["stages/s"] =
        benchmark::Counter(2.0 * stages * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TruthTableOfInverterChain)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
