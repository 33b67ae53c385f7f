// Capacity: whole batch runs, process start to exit, on the bundled inverter arrayed
// to 10^4, 10^5 and 10^6 boxes with its labels (every copy its own clocked input and
// plotted output), with the peak memory of the run; and the simulator on a 1 000-stage
// chain of the inverter and on 10 000 inverters in rows, 20 ns at 5 ps, next to
// ngspice -b on ORB's own deck of the same circuit (skipped when ngspice is missing).
// Every figure at 10^6 should stay within 120 times its figure at 10^4.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The benchmark's scratch folder, removed when the benchmarks end.
struct ScratchFolder {
    std::string path;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

const std::string& Folder() {
    static ScratchFolder scratch;
    static std::string dir;
    if (!dir.empty()) return dir;
    char pattern[] = "/tmp/orb-bench-capacity-XXXXXX";
    if (mkdtemp(pattern)) dir = scratch.path = pattern;
    return dir;
}

// The bundled inverter's box lines and label pairs (TITLE and property line).
struct Cell {
    std::vector<std::string> boxes;
    std::vector<std::string> labels;  // vss, vdd, in, out
};

const Cell& Inverter() {
    static Cell cell;
    if (!cell.boxes.empty()) return cell;
    std::ifstream in(std::string(ORB_SOURCE_DIR_FOR_BENCH) + "/examples/inverter.ORB");
    std::string line;
    auto chomp = [](std::string& s) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
    };
    while (std::getline(in, line)) {
        chomp(line);
        if (line.rfind("REC(", 0) == 0) cell.boxes.push_back(line);
        if (line.rfind("TITLE ", 0) == 0) {
            std::string property;
            std::getline(in, property);
            chomp(property);
            cell.labels.push_back(line + "\r\n" + property);
        }
    }
    return cell;
}

// A record line with its first two numbers moved by (dx, dy).
std::string Moved(const std::string& line, int dx, int dy) {
    const bool box = line[0] == 'R';
    const size_t start = box ? 4 : 6;
    const char sep = box ? ',' : ' ';
    const size_t a = line.find(sep, start), b = line.find(sep, a + 1);
    return line.substr(0, start) + std::to_string(std::stoi(line.substr(start, a - start)) + dx) +
           sep + std::to_string(std::stoi(line.substr(a + 1, b - a - 1)) + dy) + line.substr(b);
}

constexpr int kPitchX = 24, kPitchY = 64;  // the cell pitch: rails and wells abut

// rows x cols copies at the cell pitch, each with its four labels, as a file.
std::string Array(int rows, int cols) {
    const Cell& c = Inverter();
    std::string boxes, labels;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            const int dx = -15000 + kPitchX * k, dy = -15000 + kPitchY * r;
            for (const std::string& b : c.boxes) boxes += Moved(b, dx, dy) + "\r\n";
            for (const std::string& l : c.labels) labels += Moved(l, dx, dy) + "\r\n";
        }
    return "FIG #array.ORB\r\n" + boxes + labels + "FFIG array.ORB\r\n";
}

// stages copies in a row, each output strapped in metal to the next input; the
// rails labelled on the first copy, the first input clocked, the last output plotted.
std::string Chain(int stages) {
    const Cell& c = Inverter();
    std::string boxes;
    for (int k = 0; k < stages; ++k) {
        const int dx = -15000 + kPitchX * k;
        for (const std::string& b : c.boxes) boxes += Moved(b, dx, 0) + "\r\n";
        if (k + 1 < stages) boxes += Moved("REC(13,15,12,4,ME)", dx, 0) + "\r\n";
    }
    std::string labels;
    for (int i = 0; i < 3; ++i) labels += Moved(c.labels[i], -15000, 0) + "\r\n";
    labels += Moved(c.labels[3], -15000 + kPitchX * (stages - 1), 0) + "\r\n";
    return "FIG #chain.ORB\r\n" + boxes + labels + "FFIG chain.ORB\r\n";
}

// The layout file of the name, written once.
std::string Layout(const std::string& name, const std::string& (*make)()) {
    const std::string& dir = Folder();
    const std::string path = dir + "/" + name;
    if (!dir.empty() && !std::filesystem::exists(path)) std::ofstream(path) << make();
    return path;
}

// Runs the command line in the folder; the exit status and the peak memory of the
// program it starts. The peak is read by /usr/bin/time where it is installed: a
// child forked from this process would count the layouts this one holds.
int RunCounted(const std::string& command, long& peakKb) {
    const bool timed = access("/usr/bin/time", X_OK) == 0;
    const std::string peakFile = Folder() + "/peak.txt";
    const std::string line = "cd '" + Folder() + "' && exec " +
                             (timed ? "/usr/bin/time -f %M -o '" + peakFile + "' " : "") + command +
                             " >/dev/null 2>&1";
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
    peakKb = usage.ru_maxrss;
    if (timed) std::ifstream(peakFile) >> peakKb;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Run(benchmark::State& state, const std::string& command, int boxes = 0) {
    if (Folder().empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    int status = 0;
    long peak = 0;
    for (auto _ : state) status = RunCounted(command, peak);
    state.counters["exit"] = status;
    state.counters["peakKB"] = static_cast<double>(peak);
    if (boxes) state.counters["boxes"] = boxes;
}

std::string Orb() {
    return std::string("'") + ORB_BINARY_FOR_BENCH + "'";
}

// Args: rows and columns of the array; 20 boxes a copy.
template <int Rows, int Cols>
const std::string& ArrayText() {
    static const std::string text = Array(Rows, Cols);
    return text;
}
std::string ArrayFile(int rows) {
    // 10^4, 10^5 and 10^6 boxes: 25 x 20, 50 x 100 and 200 x 250 copies.
    if (rows == 25) return Layout("array4.ORB", ArrayText<25, 20>);
    if (rows == 50) return Layout("array5.ORB", ArrayText<50, 100>);
    return Layout("array6.ORB", ArrayText<200, 250>);
}
int ArrayBoxes(int rows) {
    return rows == 25 ? 10000 : rows == 50 ? 100000 : 1000000;
}

void BM_OrbExtractArray(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Run(state, Orb() + " --extract " + ArrayFile(rows), ArrayBoxes(rows));
}
BENCHMARK(BM_OrbExtractArray)->Arg(25)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_OrbNetlistArray(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Run(state, Orb() + " --netlist " + ArrayFile(rows) + " -o array.CIR", ArrayBoxes(rows));
}
BENCHMARK(BM_OrbNetlistArray)->Arg(25)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

const std::string& ChainText() {
    static const std::string text = Chain(1000);
    return text;
}
const std::string& RowsText() {
    static const std::string text = Array(100, 100);
    return text;
}

void BM_OrbSimulateChain1000(benchmark::State& state) {
    Run(state, Orb() + " --simulate " + Layout("chain.ORB", ChainText) + " --end 20n --step 5p");
}
BENCHMARK(BM_OrbSimulateChain1000)->Unit(benchmark::kMillisecond);

void BM_OrbSimulateRows10000(benchmark::State& state) {
    Run(state, Orb() + " --simulate " + Layout("rows.ORB", RowsText) + " --end 20n --step 5p");
}
BENCHMARK(BM_OrbSimulateRows10000)->Unit(benchmark::kMillisecond);

// ORB's deck of the layout for ngspice -b: the same window at 5 ps, only the plotted
// output kept (writing every node's waveform would time the disk).
std::string NgspiceDeck(const std::string& layout, const std::string& name) {
    long peak = 0;
    if (RunCounted(Orb() + " --netlist " + layout + " -o " + name + ".CIR", peak) != 0) return "";
    std::ifstream in(Folder() + "/" + name + ".CIR");
    std::ostringstream deck;
    std::string line, out = "0";
    while (std::getline(in, line)) {
        if (line.rfind("Cout ", 0) == 0) out = line.substr(5, line.find(' ', 5) - 5);
        if (line.rfind(".TRAN", 0) == 0) line = ".TRAN 5PS 20N";
        if (line.rfind(".PROBE", 0) == 0) line = ".SAVE V(" + out + ")";
        deck << line << "\n";
    }
    std::ofstream(Folder() + "/" + name + ".cir") << deck.str();
    return name + ".cir";
}

void Ngspice(benchmark::State& state, const std::string& layout, const std::string& name) {
    if (std::system("command -v ngspice >/dev/null 2>&1") != 0) {
        state.SkipWithError("ngspice is not installed");
        return;
    }
    const std::string deck = NgspiceDeck(layout, name);
    if (deck.empty()) {
        state.SkipWithError("no deck");
        return;
    }
    Run(state, "ngspice -b -r " + name + ".raw " + deck);
}

void BM_NgspiceChain1000(benchmark::State& state) {
    Ngspice(state, Layout("chain.ORB", ChainText), "chain");
}
BENCHMARK(BM_NgspiceChain1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NgspiceRows10000(benchmark::State& state) {
    Ngspice(state, Layout("rows.ORB", RowsText), "rows");
}
BENCHMARK(BM_NgspiceRows10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
