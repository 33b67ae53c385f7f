// Batch runs of the real program, started as a teacher's shell script would: no
// display, exit statuses that a script can test, one line per layout, and no file
// written except the outputs the command names.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/batch.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "simulator/simbatch.h"
#include "spice/netlist.h"
#include "support/fresh_program.h"
#include "support/memory_limit.h"
#include "support/orb_run.h"

using orb_test::ReadFile;
using orb_test::RunOrbBatch;
using orb_test::WriteFile;

namespace {

const std::string kExamples = std::string(ORB_SOURCE_DIR) + "/examples/";
const std::string kRules = std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL";

std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// A layout file of boxes "x1 y1 x2 y2 code" written as the editor writes REC lines.
std::string Layout(const std::vector<std::string>& recs) {
    std::string s = "VERSION  3.01.00   9: 0\r\nFIG #t.ORB\r\nBB(0,0,10,10)\r\n";
    for (const std::string& r : recs) s += "REC(" + r + ")\r\n";
    return s + "FFIG t.ORB\r\n";
}

std::string Copy(const std::string& dir, const std::string& example) {
    WriteFile(dir + "/" + example, ReadFile(kExamples + example));
    return example;
}

}  // namespace

TEST(BatchTest, CheckGivesOneLinePerFileAndAnExitStatusScriptsCanTest) {
    const std::string dir = orb_test::MakeTempDir("check");
    WriteFile(dir + "/narrow.ORB", Layout({"0,0,1,10,PO"}));
    WriteFile(dir + "/bad.ORB", Layout({"0,0,70000,10,ME"}));
    std::string many;
    for (int k = 0; k < 200; ++k) many += std::to_string(6 * k) + ",0,3,10,ME;";
    std::vector<std::string> recs;
    for (size_t p = 0, q; (q = many.find(';', p)) != std::string::npos; p = q + 1)
        recs.push_back(many.substr(p, q - p));
    WriteFile(dir + "/wide.ORB", Layout(recs));
    Copy(dir, "inverter.ORB");

    struct Row {
        std::vector<std::string> files;
        std::string out;
        int status;
    };
    const Row rows[] = {
        {{"inverter.ORB"},
         "inverter.ORB: Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n",
         0},
        {{"inverter.ORB", "narrow.ORB"},
         "inverter.ORB: Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n"
         "narrow.ORB: Error 16: Design rule error | (r301) width poly. at 0,0 1,10\n",
         1},
        // 400 distinct x coordinates: the grid grows and every step runs.
        {{"wide.ORB"}, "wide.ORB: Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n", 0},
        {{"missing.ORB", "narrow.ORB"},
         "missing.ORB: Error 12: Impossible to find | missing.ORB file.\n"
         "narrow.ORB: Error 16: Design rule error | (r301) width poly. at 0,0 1,10\n",
         2},
    };
    const std::set<std::string> before = FilesIn(dir);
    for (const Row& r : rows) {
        std::vector<std::string> args = {"--check"};
        args.insert(args.end(), r.files.begin(), r.files.end());
        orb_test::RunResult run = RunOrbBatch(args, dir);
        EXPECT_EQ(run.out, r.out);
        EXPECT_EQ(run.status, r.status) << run.err;
    }
    EXPECT_EQ(FilesIn(dir), before);  // a check writes nothing
}

// A layout that could not be checked or extracted to the end is a failure with the
// message that says why, never a pass, and its outputs are not written.
TEST(BatchTest, WorkLeftUndoneIsReportedAsSuchWithStatusOne) {
    const std::string dir = orb_test::MakeTempDir("undone");
    // 200 separate metal squares: more nodes than the node table once held, which
    // now extract like any other layout.
    std::vector<std::string> squares;
    for (int k = 0; k < 200; ++k) squares.push_back(std::to_string(10 * k) + ",0,4,4,ME");
    WriteFile(dir + "/many.ORB", Layout(squares));
    const orb_test::RunResult extracted = RunOrbBatch({"--extract", "many.ORB"}, dir);
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(extracted.err, "");
    EXPECT_NE(extracted.out.find("201"), std::string::npos) << extracted.out;
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"many.ORB"}));

    // Memory that runs out while the layout is read (a lowered limit, in this process,
    // stands for it) stops every command that reads with status 1 and message 8,
    // whose second line names the table; nothing is written.
    for (const char* option : {"--extract", "--netlist", "--check"}) {
        SCOPED_TRACE(option);
        const orb::BatchCommand* command = nullptr;
        for (int k = 0; k < orb::kBatchCommandCount; ++k)
            if (std::string(orb::kBatchCommands[k].option) == option)
                command = &orb::kBatchCommands[k];
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(orb_test::StartFreshProgram());
        orb::tableLimits.boxes = 150;
        orb::BatchRequest request;
        request.files = {dir + "/many.ORB"};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = command->run(request);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        orb::tableLimits = orb::kNoTableLimits;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out + err, dir + "/many.ORB: Error 8: Memory overflow | no memory for boxes.\n");
        EXPECT_EQ(orb::boxCount, 0);
    }
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"many.ORB"}));

    // A diagonal of 10 000 boxes brings 20 000 lines on each axis: a table of every
    // cell would take 400 MB, the swept grid only the boxes, so it passes within 64 MB.
    if (!orb_test::kMemoryLimitWorks) GTEST_SKIP() << "address-space limits do not work here";
    std::vector<std::string> diagonal;
    for (int k = 0; k < 10000; ++k)
        diagonal.push_back(std::to_string(6 * k - 30000) + "," + std::to_string(6 * k - 30000) +
                           ",3,3,ME");
    WriteFile(dir + "/diagonal.ORB", Layout(diagonal));
    const int status = orb_test::RunWithMemoryLimit(64 << 20, [&] {
        orb_test::RunResult run = RunOrbBatch({"--check", "diagonal.ORB", "many.ORB"}, dir);
        const bool lines =
            run.out ==
            "diagonal.ORB: Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n"
            "many.ORB: Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n";
        return run.status == 0 && lines ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(BatchTest, RuleFileProblemsAreMessagesOneAndTwoWithStatusTwo) {
    const std::string dir = orb_test::MakeTempDir("rules");
    Copy(dir, "inverter.ORB");
    WriteFile(dir + "/broken.RUL", "SCMOS\nabc\n");
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    const Row rows[] = {
        {{"--check", "--rules", "none.RUL", "inverter.ORB"},
         "none.RUL: Error 2: The design rule file | none.RUL not founded.\n"},
        {{"--extract", "inverter.ORB", "--rules", "broken.RUL"},
         "broken.RUL: Error 1: Syntax error in | broken.RUL file.\n"},
    };
    for (const Row& r : rows) {
        orb_test::RunResult run = RunOrbBatch(r.args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, r.err);
        EXPECT_EQ(run.out, "");
    }
    // Another technology's rules give its name in the verdict.
    orb_test::RunResult run =
        RunOrbBatch({"--check", "inverter.ORB", "--rules",
                     std::string(ORB_SOURCE_DIR) + "/data/technologies/scmos-1.2um.RUL"},
                    dir);
    EXPECT_EQ(run.out, "inverter.ORB: Note 0: Technology SCMOS-1.2um-Nwell | No rule violation.\n")
        << run.err;
}

TEST(BatchTest, ExtractPrintsNodesAndTransistorsByName) {
    const std::string dir = orb_test::MakeTempDir("extract");
    orb_test::RunResult run = RunOrbBatch({"--extract", Copy(dir, "inverter.ORB")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nnmos 6 2 in out vss\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\npmos 12 2 in vdd out\n"), std::string::npos) << run.out;
    // Each node's kind by its name: the supplies, a plain node and a clock.
    for (const char* line : {"\nnode 1 vdd vdd ", "\nnode 0 vss vss ", " out plain ", " in clock "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"inverter.ORB"}));

    // A well left floating is reported, the circuit still printed, and the extraction
    // did not pass.
    WriteFile(dir + "/well.ORB", Layout({"0,0,20,20,CN"}));
    run = RunOrbBatch({"--extract", "well.ORB"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("well.ORB: Error 3: Well polarisation is | not Vdd here."),
              std::string::npos)
        << run.err;
}

// The deck of a batch run is byte for byte the one tool 6 writes for the same layout.
TEST(BatchTest, NetlistIsTheDeckOfTheNetlistTool) {
    const std::string dir = orb_test::MakeTempDir("netlist");
    const std::string file = Copy(dir, "nand2.ORB");
    orb_test::RunResult run = RunOrbBatch({"--netlist", file, "-o", "deck.CIR"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "nand2.ORB: 4 transistors written to deck.CIR\n");

    orb_test::StartFreshProgram();
    orb::drawOnAdd = false;
    bool ok = true;
    orb::ReadRuleFileFrom(kRules, ok);
    ASSERT_TRUE(ok);
    orb::ReadLayout(dir + "/" + file, false);
    orb::designName = file;
    orb::ExtractCircuit();
    ASSERT_TRUE(orb::extractionValid);
    ASSERT_EQ(orb::WriteSpice(dir + "/tool.CIR"), 0);
    EXPECT_EQ(ReadFile(dir + "/deck.CIR"), ReadFile(dir + "/tool.CIR"));

    // A name the deck cannot have is refused before anything is written.
    run = RunOrbBatch({"--netlist", file, "-o", "deck.sp"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"nand2.ORB", "deck.CIR", "tool.CIR"}));
}

TEST(BatchTest, BadCommandLinesAreRefusedWithStatusTwo) {
    const std::vector<std::vector<std::string>> rows = {
        {"--check"},
        {"--extract", "a.ORB", "b.ORB"},
        {"--export", "dxf", "a.ORB"},
        {"--check", "a.ORB", "--extract", "a.ORB"},
        {"--check", "a.ORB", "--frobnicate"},
        {"--netlist", "a.ORB", "-o"},
        {"--check", "a.ORB", "-o", "b.txt"},
    };
    for (const auto& args : rows) {
        orb_test::RunResult run = RunOrbBatch(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_FALSE(run.err.empty());
        EXPECT_EQ(run.out, "");
    }
}

namespace {

// --help with its folded meanings joined back: a line that starts in the meaning's
// column (37) continues the row above it.
std::string UnfoldedHelp() {
    std::string help = RunOrbBatch({"--help"}).out;
    const std::string fold = "\n" + std::string(37, ' ');
    for (size_t at; (at = help.find(fold)) != std::string::npos;)
        help.replace(at, fold.size(), " ");
    return help;
}

}  // namespace

TEST(BatchTest, EachCommandTakesItsOwnNumberOfFilesAndOutput) {
    // Per command: the usage line shown for one file too few and one too many, whether
    // -o is refused, and its line in --help. A file count or an -o flag taken from
    // another row changes what is refused.
    const struct Row {
        std::vector<std::string> words;  // the option and the words before the files
        const char* usage;               // "usage: orb ..." as shown
        int minFiles, maxFiles;          // maxFiles -1: any number
        bool takesOutput;
        const char* meaning;
    } rows[] = {
        {{"--check"},
         "--check [--all] FILE.ORB...",
         1,
         -1,
         false,
         "check each layout against the rules: one line each; with --all one line for every "
         "violation"},
        {{"--extract"},
         "--extract FILE.ORB",
         1,
         1,
         false,
         "print the nodes and transistors of the layout"},
        {{"--netlist"},
         "--netlist FILE.ORB [-o OUT.CIR]",
         1,
         1,
         true,
         "write the SPICE deck of the layout"},
        {{"--export", "cif"},
         "--export cif|gds|ski FILE.ORB [-o OUT]",
         1,
         1,
         true,
         "write the layout as CIF, GDSII or a Cadence script"},
        {{"--import"},
         "--import FILE.cif|FILE.gds [-o OUT.ORB]",
         1,
         1,
         true,
         "read a CIF or GDSII file into a layout"},
        {{"--help"}, "--help ", 0, 0, false, "this list"},
    };
    const std::string help = UnfoldedHelp();
    const std::string usage = "usage: orb ";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words[0]);
        auto with = [&](int files, bool output) {
            std::vector<std::string> args = row.words;
            for (int k = 0; k < files; ++k) args.push_back("absent" + std::to_string(k) + ".ORB");
            if (output) args.insert(args.end(), {"-o", "out.txt"});
            return RunOrbBatch(args);
        };
        if (row.minFiles > 0) {
            orb_test::RunResult few = with(row.minFiles - 1, false);
            EXPECT_EQ(few.status, 2);
            EXPECT_EQ(few.err, usage + row.usage + "\n");
        }
        orb_test::RunResult many = with(row.maxFiles < 0 ? 3 : row.maxFiles + 1, false);
        EXPECT_EQ(many.err.rfind(usage, 0) == 0, row.maxFiles >= 0) << many.err;
        orb_test::RunResult named = with(row.minFiles, true);
        EXPECT_EQ(named.err.find("-o has nothing to name") != std::string::npos, !row.takesOutput)
            << named.err;
        // The help row: the option and its arguments in 34 columns, then the meaning.
        std::string left = row.usage;
        if (left.size() < 34) left.resize(34, ' ');
        EXPECT_NE(help.find("\n  " + left + " " + row.meaning + "\n"), std::string::npos) << help;
    }
}

TEST(BatchTest, HelpListsEveryBatchOption) {
    orb_test::RunResult run = RunOrbBatch({"--help"});
    EXPECT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    run.out = UnfoldedHelp();
    for (int k = 0; k < orb::kBatchCommandCount; ++k)
        EXPECT_NE(run.out.find(std::string("  ") + orb::kBatchCommands[k].option),
                  std::string::npos)
            << orb::kBatchCommands[k].option;
    EXPECT_NE(run.out.find("  --rules"), std::string::npos);
    // The editor's own options from the platform's table, each with its meaning.
    for (int k = 0; k < orb::kCommandLineOptionCount; ++k) {
        const orb::CommandLineOption& o = orb::kCommandLineOptions[k];
        size_t row = run.out.find(std::string("\n  ") + o.name);
        ASSERT_NE(row, std::string::npos) << o.name;
        EXPECT_EQ(run.out.find(o.meaning, row),
                  run.out.find('\n', row + 1) - std::string(o.meaning).size())
            << o.name;
    }
}

TEST(BatchTest, ExportAndImportWriteOnlyTheNamedFiles) {
    const std::string dir = orb_test::MakeTempDir("interchange");
    const std::string file = Copy(dir, "tgate.ORB");
    struct Row {
        std::vector<std::string> args;
        std::string written;
    };
    const Row rows[] = {
        {{"--export", "cif", file}, "tgate.cif"},
        {{"--export", "gds", file, "-o", "cell.gds"}, "cell.gds"},
        {{"--export", "ski", file}, "tgate.SKI"},
        {{"--import", "tgate.cif", "-o", "fromcif.ORB"}, "fromcif.ORB"},
        {{"--import", "cell.gds"}, "cell.ORB"},
    };
    std::set<std::string> expected = FilesIn(dir);
    for (const Row& r : rows) {
        orb_test::RunResult run = RunOrbBatch(r.args, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        expected.insert(r.written);
        EXPECT_EQ(FilesIn(dir), expected) << r.args[0];
    }
    // The layout came back box for box and label for label.
    auto body = [](const std::string& text) {
        std::string out;
        for (size_t p = 0, q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) {
            std::string line = text.substr(p, q - p);
            if (line.rfind("REC(", 0) == 0 || line.rfind("TITLE ", 0) == 0) out += line + "\n";
        }
        return out;
    };
    const std::string original = body(ReadFile(dir + "/" + file));
    EXPECT_NE(original, "");
    EXPECT_EQ(body(ReadFile(dir + "/fromcif.ORB")), original);
    EXPECT_EQ(body(ReadFile(dir + "/cell.ORB")), original);

    // The Cadence script is the File menu's, written after the extraction.
    const std::string script = ReadFile(dir + "/tgate.SKI");
    EXPECT_NE(script.find("\n; FIG #" + file + "\n"), std::string::npos);
    EXPECT_NE(script.find("\n; End of File \"tgate.SKI\"\n"), std::string::npos);

    // A file that is not CIF leaves nothing behind.
    WriteFile(dir + "/junk.cif", "DS 1; L CMF; B 4 4 2 2;");
    orb_test::RunResult run = RunOrbBatch({"--import", "junk.cif"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    EXPECT_EQ(FilesIn(dir).count("junk.ORB"), 0u);
}

// Every batch command, as a grading script meets it: a clean layout passes (0); a
// layout whose extraction stops because memory ran out (a lowered node limit stands
// for it) fails with message 8 (1); a file that cannot be read is trouble (2).
TEST(BatchTest, EveryCommandsStatusOnACleanAStoppedAndAnUnreadableLayout) {
    const std::string dir = orb_test::MakeTempDir("status");
    const std::string clean = dir + "/" + Copy(dir, "inverter.ORB");
    const std::string unreadable = dir + "/folder.ORB";  // a folder, not a file
    ASSERT_EQ(mkdir(unreadable.c_str(), 0755), 0);
    const struct Row {
        const char* option;
        int clean, stopped, unreadable;
    } rows[] = {
        {"--check", 0, 1, 2},  {"--extract", 0, 1, 2},  {"--netlist", 0, 1, 2},
        {"--export", 0, 0, 2}, {"--function", 0, 1, 2}, {"--expect", 0, 1, 2},
        {"--report", 0, 1, 2}, {"--simulate", 0, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        for (int column = 0; column < 3; ++column) {
            const std::string file = column == 2 ? unreadable : clean;
            SCOPED_TRACE(column == 0 ? "clean" : column == 1 ? "stopped" : "unreadable");
            ASSERT_TRUE(orb_test::StartFreshProgram());
            if (column == 1) orb::tableLimits.nodes = 3;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            int status = -1;
            if (std::string(row.option) == "--simulate") {
                orb::platformOptions.simulate = true;
                orb::platformOptions.layoutArg = file;
                status = orb::RunSimulateCommand();
            } else {
                const orb::BatchCommand* command = nullptr;
                for (int k = 0; k < orb::kBatchCommandCount; ++k)
                    if (std::string(orb::kBatchCommands[k].option) == row.option)
                        command = &orb::kBatchCommands[k];
                ASSERT_NE(command, nullptr);
                orb::BatchRequest request;
                request.files = {file};
                request.format = "cif";
                if (std::string(row.option) == "--export") request.output = dir + "/out.cif";
                request.equations = "out=in/";
                request.reportDir = dir + "/report";
                status = command->run(request);
            }
            const std::string said =
                testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            orb::tableLimits = orb::kNoTableLimits;
            const int want = column == 0 ? row.clean : column == 1 ? row.stopped : row.unreadable;
            EXPECT_EQ(status, want) << said;
            if (column == 1 && row.stopped == 1) {
                EXPECT_NE(said.find("Error 8: Memory overflow"), std::string::npos) << said;
            }
        }
    }
}
