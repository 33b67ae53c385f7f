// What batch runs leave on the disk when the disk says no: under a file-size limit
// every mode reports message 13 with status 2, keeps the older output whole and
// leaves no hidden temporary; and what they write is dated by the real clock.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/orb_run.h"

using orb_test::MakeTempDir;
using orb_test::ReadFile;
using orb_test::RunOrbBatch;
using orb_test::WriteFile;

namespace {

const std::string kExamples = std::string(ORB_SOURCE_DIR) + "/examples/";

// Runs orb in dir under `ulimit -f blocks` (512-byte blocks); standard error goes
// to a file outside dir, standard output nowhere. Returns the status (-1 when orb
// was ended by a signal, as SIGXFSZ would).
int RunLimited(int blocks, const std::vector<std::string>& args, const std::string& dir,
               std::string& err) {
    const std::string errFile = MakeTempDir("limit-err") + "/err.txt";
    std::string cmd = "cd " + orb_test::ShellQuote(dir) + " && ulimit -f " +
                      std::to_string(blocks) + " && exec env -u DISPLAY -u WAYLAND_DISPLAY " +
                      orb_test::ShellQuote(ORB_BINARY);
    for (const std::string& a : args) cmd += " " + orb_test::ShellQuote(a);
    cmd += " >/dev/null 2>" + orb_test::ShellQuote(errFile);
    const int raw = std::system(("sh -c " + orb_test::ShellQuote(cmd)).c_str());
    err = ReadFile(errFile);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::string> HiddenFiles(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n[0] == '.' && n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

}  // namespace

TEST(BatchFiles, AFileSizeLimitIsMessageThirteenAndTheOlderOutputStays) {
    const std::string dir = MakeTempDir("fsize");
    WriteFile(dir + "/inverter.ORB", ReadFile(kExamples + "inverter.ORB"));
    ASSERT_EQ(RunOrbBatch({"--export", "cif", "inverter.ORB", "-o", "cell.cif"}, dir).status, 0);
    const struct {
        std::vector<std::string> args;
        std::string output;
    } rows[] = {
        {{"--export", "cif", "inverter.ORB"}, "inverter.cif"},
        {{"--export", "gds", "inverter.ORB"}, "inverter.gds"},
        {{"--export", "ski", "inverter.ORB"}, "inverter.SKI"},
        {{"--import", "cell.cif", "-o", "back.ORB"}, "back.ORB"},
        {{"--simulate", "inverter.ORB", "--csv", "run.csv"}, "run.csv"},
        {{"--simulate", "--dc", "inverter.ORB", "--csv", "dc.csv"}, "dc.csv"},
    };
    for (const auto& r : rows) {
        const std::string older = "an older output the failed run must not touch\n";
        WriteFile(dir + "/" + r.output, older);
        std::string err;
        // One block of 512 bytes: each of these outputs is larger.
        EXPECT_EQ(RunLimited(1, r.args, dir, err), 2) << r.output << ": " << err;
        EXPECT_NE(err.find("Error 13: An error occured while"), std::string::npos)
            << r.output << ": " << err;
        EXPECT_NE(err.find("writing to " + r.output + "."), std::string::npos) << err;
        EXPECT_EQ(ReadFile(dir + "/" + r.output), older) << r.output;
        EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>()) << r.output;
    }
}

TEST(BatchFiles, ASnapshotThatCannotBeWrittenKeepsTheOlderPicture) {
    const std::string dir = MakeTempDir("snapsize");
    WriteFile(dir + "/script.txt", "key Esc\n");
    const std::string older = "an older picture\n";
    WriteFile(dir + "/snap.png", older);
    std::string err;
    EXPECT_EQ(
        RunLimited(1, {"--headless", "--events", "script.txt", "--snapshot", "snap.png"}, dir, err),
        2)
        << err;
    EXPECT_NE(err.find("cannot write snap.png"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(dir + "/snap.png"), older);
    EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
}

TEST(BatchFiles, WrittenFilesCarryTheRealDate) {
    const std::string dir = MakeTempDir("dated");
    WriteFile(dir + "/inverter.ORB", ReadFile(kExamples + "inverter.ORB"));
    ASSERT_EQ(RunOrbBatch({"--export", "ski", "inverter.ORB"}, dir).status, 0);
    ASSERT_EQ(RunOrbBatch({"--export", "cif", "inverter.ORB"}, dir).status, 0);
    ASSERT_EQ(RunOrbBatch({"--import", "inverter.cif", "-o", "back.ORB"}, dir).status, 0);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const std::string ski = ReadFile(dir + "/inverter.SKI");
    const std::string orb = ReadFile(dir + "/back.ORB");
    const std::string skiLine = ski.substr(0, ski.find('\n'));
    const std::string orbLine = orb.substr(0, orb.find('\r'));
    // The replay clock's 3 January 2000 is for event scripts only.
    EXPECT_EQ(skiLine.find(" 3. 1. 0   9: 0"), std::string::npos) << skiLine;
    EXPECT_EQ(orbLine.find(" 3.01.00   9: 0"), std::string::npos) << orbLine;
    char year[8];
    std::snprintf(year, sizeof year, ".%02d ", t.tm_year % 100);
    EXPECT_NE(orbLine.find(year), std::string::npos) << orbLine;
    EXPECT_NE(skiLine.find("." + std::to_string(t.tm_year % 100) + " "), std::string::npos)
        << skiLine;
}

TEST(BatchFiles, AWellWithoutATapFailsTheCheckTheExtractionAndTheNetlist) {
    // The inverter without its n+ tap, its Vdd label moved onto the rail where it
    // crosses the well: the label names the well's node but does not tie it.
    const std::string dir = MakeTempDir("welltap");
    std::string untapped = ReadFile(kExamples + "inverter.ORB");
    for (const char* line : {"REC(0,45,6,6,DN)", "REC(2,47,2,2,CO)"}) {
        const size_t at = untapped.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        untapped.erase(at, untapped.find('\n', at) + 1 - at);
    }
    const size_t label = untapped.find("TITLE -8 48  #vdd");
    ASSERT_NE(label, std::string::npos);
    untapped.replace(label, 17, "TITLE -2 48  #vdd");
    WriteFile(dir + "/untapped.ORB", untapped);
    const std::string three = "untapped.ORB: Error 3: Well polarisation is | not Vdd here.\n";

    orb_test::RunResult run = RunOrbBatch({"--check", "untapped.ORB"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "untapped.ORB: Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n" + three);
    run = RunOrbBatch({"--extract", "untapped.ORB"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(three), std::string::npos) << run.err;
    run = RunOrbBatch({"--netlist", "untapped.ORB"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(three), std::string::npos) << run.err;
    EXPECT_NE(ReadFile(dir + "/untapped.CIR"), "");  // the deck is written all the same

    // With its tap the same drawing passes all three.
    WriteFile(dir + "/inverter.ORB", ReadFile(kExamples + "inverter.ORB"));
    for (const char* command : {"--check", "--extract", "--netlist"})
        EXPECT_EQ(RunOrbBatch({command, "inverter.ORB"}, dir).status, 0) << command;
}
