// Whole batch runs, process start to exit, as a teacher's script pays for them:
// `orb --check` and `orb --extract` on the bundled inverter and on the largest inverter
// arrays the tables hold, next to magic doing `drc check` and `extract all` on the CIF
// ORB exports of the same layout (skipped when magic is not installed). The check runs
// on 25 x 20 copies of the bundled inverter at its cell pitch (10 000 boxes, the full
// table, rule-clean, every step over its whole grid); the extraction on the
// 500-inverter array of bench_layouts.h (10 000 boxes, the full table; copies of the
// bundled inverter would fill the node table first).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_layouts.h"
#include "bench_start.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"

namespace {

// The folder of the benchmark's layouts: inverter.ORB, the array and their CIF.
const std::string& Folder() {
    static orb::bench::ScratchFolder scratch;
    static std::string dir;
    if (!dir.empty()) return dir;
    char pattern[] = "/tmp/orb-bench-batch-XXXXXX";
    if (!mkdtemp(pattern)) return dir;
    dir = scratch.path = pattern;
    using namespace orb;
    bench::StartFreshProgram();
    drawOnAdd = false;
    bench::BuildInverterArray(25, 20);
    WriteLayout(dir + "/array.ORB");
    ClearLayout();
    bench::BuildExampleInverterArray(25, 20);
    WriteLayout(dir + "/tiles.ORB");
    const std::string orb = std::string("'") + ORB_BINARY_FOR_BENCH + "'";
    const std::string setup =
        "cd " + dir + " && cp '" + ORB_SOURCE_DIR_FOR_BENCH + "/examples/inverter.ORB' . && " +
        orb + " --export cif inverter.ORB >/dev/null && " + orb +
        " --export cif array.ORB >/dev/null && " + orb + " --export cif tiles.ORB >/dev/null";
    if (std::system(setup.c_str()) != 0) dir.clear();
    return dir;
}

void Run(benchmark::State& state, const std::string& command) {
    const std::string& dir = Folder();
    if (dir.empty()) {
        state.SkipWithError("could not prepare the layouts");
        return;
    }
    const std::string cmd = "cd " + dir + " && " + command + " >/dev/null 2>&1";
    int status = 0;
    for (auto _ : state) {
        status = std::system(cmd.c_str());
        if (status == -1) state.SkipWithError("cannot start");
    }
    // The exit status of the last run: 0 when the check passed or the extraction ended.
    state.counters["exit"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void OrbBatch(benchmark::State& state, const char* option, const char* layout) {
    Run(state, std::string("'") + ORB_BINARY_FOR_BENCH + "' " + option + " " + layout);
}

void MagicBatch(benchmark::State& state, const char* what, const char* cell) {
    if (std::system("command -v magic >/dev/null 2>&1") != 0) {
        state.SkipWithError("magic is not installed");
        return;
    }
    const std::string script = std::string(Folder()) + "/" + cell + "-" + what + ".tcl";
    const std::string body =
        std::string("cif istyle lambda=1.0(nwell)\ncif read ") + cell + "\nload " + cell + "\n" +
        (std::string(what) == "drc" ? "drc check\ndrc catchup\ndrc count total\n"
                                    : "extract all\n") +
        "quit -noprompt\n";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs(body.c_str(), f);
        std::fclose(f);
    }
    Run(state, "magic -dnull -noconsole -T scmos '" + script + "'");
}

}  // namespace

BENCHMARK_CAPTURE(OrbBatch, check_inverter, "--check", "inverter.ORB")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrbBatch, extract_inverter, "--extract", "inverter.ORB")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagicBatch, drc_inverter, "drc", "inverter")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagicBatch, extract_inverter, "extract", "inverter")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrbBatch, check_tiles500, "--check", "tiles.ORB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OrbBatch, extract_array500, "--extract", "array.ORB")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagicBatch, drc_tiles500, "drc", "tiles")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MagicBatch, extract_array500, "extract", "array")->Unit(benchmark::kMillisecond);
