// The grading commands of the real program, run as a teacher's script runs them:
// orb --function over the examples and over every gate the compiler makes, the short
// and the floating output, orb --expect's exit statuses and first failing rows, and
// the --json documents read back by Python field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler_fixture.h"
#include "files/layoutfile.h"
#include "model/grading.h"
#include "support/orb_run.h"

using orb_test::ReadFile;
using orb_test::RunOrbBatch;
using orb_test::WriteFile;

namespace {

// Runs the orb program on layouts in temporary directories and compares its exit status, standard
// output and standard error with expected text. Layouts come from the examples, from small
// hand-written files, or from the compiler running inside the test process, whose result is
// written to disk before orb reads it. Text output is split per file by its name prefix. JSON
// output goes through a Python script that flattens it to a map of field paths and values. For
// compiled gates the expected truth table is computed here by a small recursive evaluator, so
// orb's answer is compared with a second, separate calculation.
const std::string kExamples = std::string(ORB_SOURCE_DIR) + "/examples/";
const std::string kTests = std::string(ORB_SOURCE_DIR) + "/tests/model/";

// The inverter with its poly cut between the two transistors and the pMOS gate
// labelled b, a clock like in: with a and b apart, b=0 in=1 turns both transistors on
// (a short) and b=1 in=0 neither (out floats).
std::string SplitGateInverter() {
    // The rectangle is x, y, width, height, layer, so the whole gate line runs from y=-2 to y=44.
    // The replacement stops at y=20 and starts again at y=24, leaving a gap of 4 that separates
    // the two gates.
    std::string s = ReadFile(kExamples + "inverter.ORB");
    const std::string gate = "REC(6,-2,2,46,PO)";
    const size_t at = s.find(gate);
    // An ASSERT macro needs a function returning void, so a helper that returns the string has to
    // use EXPECT here.
    EXPECT_NE(at, std::string::npos);
    s.replace(at, gate.size(), "REC(6,-2,2,22,PO)\r\nREC(6,24,2,20,PO)");
    const std::string end = "FFIG";
    // The new label must lie on the upper piece of poly: the point 7,27 is inside x 6 to 8 and y
    // 24 to 44. Both added lines go in front of the closing FFIG record.
    s.insert(s.find(end), "TITLE 7 27  #b\r\n$c 1000 0   6.00   7.00  13.00  14.00 \r\n");
    return s;
}

// "file: line" lines of a run, without the file part, for one file.
std::vector<std::string> LinesOf(const std::string& out, const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    // Searching backwards from position 0 matches the prefix at the start of the line and nowhere
    // else. The colon belongs to the prefix, so g1.ORB does not pick up the lines of g10.ORB. The
    // added 2 skips the colon and the blank: "nand2.ORB: out 1110" gives "out 1110".
    for (std::string line; std::getline(in, line);)
        if (line.rfind(file + ": ", 0) == 0) lines.push_back(line.substr(file.size() + 2));
    return lines;
}

// Every field of the JSON documents in text, as Python's json module reads them
// (tests/model/json_fields.py): "0.status" -> "\"pass\"".
std::map<std::string, std::string> JsonFields(const std::string& documents, int& status) {
    // Values keep their JSON spelling, so a string still has its quotes while a number, true or
    // null has none; comparisons therefore check the type as well as the content. Reading a
    // missing field with [] adds an empty entry instead of failing, and the comparison that
    // follows has to notice it.
    const std::string dir = orb_test::MakeTempDir("json");
    WriteFile(dir + "/in.json", documents);
    const orb_test::RunResult run =
        orb_test::RunCommand("python3 '" + kTests + "json_fields.py'", dir + "/in.json");
    // This is the exit status of the Python script, not of orb; callers check orb's own status
    // separately.
    status = run.status;
    std::map<std::string, std::string> fields;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        // Splitting at the first = keeps later ones in the value: 0.equations[1].equation="out=a"
        // gives the value "out=a" with its quotes.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(status, 0) << run.err << documents;
    return fields;
}

// The compiler's equations (compiler tests) evaluated as the compiler reads them:
// single-letter names, "." before "+", parentheses.
struct Oracle {
    // Both the text and the values are held by reference and must outlive the evaluator; at is the
    // reading position, shared by the three methods, and each of them leaves it just after what it
    // has read.
    const std::string& s;
    size_t at;
    const std::map<char, bool>& v;
    bool Sum() {
        // In the loop below, Product() stands to the left of || so that it runs even when r is
        // already true. The other way round, the short circuit would skip the call and leave the
        // position on an unread operand.
        bool r = Product();
        while (at < s.size() && s[at] == '+') ++at, r = Product() || r;
        return r;
    }
    bool Product() {
        // Factor() comes first for the same reason: its text must be consumed even when r is
        // already false. With a=1, b=0, c=1, "a.(b+c)" reads a as 1, then the parenthesis as 0 or
        // 1, and gives 1.
        bool r = Factor();
        while (at < s.size() && s[at] == '.') ++at, r = Factor() && r;
        return r;
    }
    bool Factor() {
        // A parenthesis starts again at Sum(), the lowest precedence, and the position then steps
        // over the closing one. Anything else is taken as a one-letter name, and at() throws if
        // that name has no value.
        if (s[at] == '(') {
            ++at;
            const bool r = Sum();
            ++at;  // ")"
            return r;
        }
        return v.at(s[at++]);
    }
};

}  // namespace

TEST(Grading, FunctionOfEachExample) {
    // Each expected string is the file's output lines, each followed by a bar. A column has one
    // character per row with the first input as the highest bit, so 1110 for nand2 stands for a b
    // = 00, 01, 10, 11. In tgate, rows 2 and 3 are en=0 enb=1, hence the XX.
    const struct {
        const char* file;
        const char* lines;
    } rows[] = {
        {"inverter.ORB", "inputs in|out 10  inverter|"},
        {"nand2.ORB", "inputs a b|out 1110  nand2|"},
        {"nor2.ORB", "inputs a b|out 1000  nor2|"},
        // en enb in: passes in while en is 1 or enb is 0, floats otherwise.
        {"tgate.ORB", "inputs en enb in|out 01XX0101|"},
    };
    std::vector<std::string> args = {"--function"};
    for (const auto& r : rows) args.push_back(kExamples + r.file);
    // One run takes all the files, so this also covers keeping their lines apart; the paths are
    // given in full and come back in full as the prefix.
    const orb_test::RunResult run = RunOrbBatch(args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& r : rows) {
        std::string got;
        for (const std::string& l : LinesOf(run.out, kExamples + r.file)) got += l + "|";
        EXPECT_EQ(got, r.lines) << r.file;
    }
}

TEST(Grading, ShortedAndFloatingOutputsShowAsBangAndX) {
    const std::string dir = orb_test::MakeTempDir("split");
    WriteFile(dir + "/split.ORB", SplitGateInverter());
    orb_test::RunResult run = RunOrbBatch({"--function", "split.ORB"}, dir);
    // A short or a floating row is part of the table for --function, not a failure, so the status
    // stays 0.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "split.ORB: inputs b in\nsplit.ORB: out 1!X0\n");
    // The short fails --expect on its row, as the floating output of tgate does.
    run = RunOrbBatch({"--expect", "out=in/", "split.ORB"}, dir);
    // Row b=0 in=0 gives 1 as the equation asks, so the first failing row is b=0 in=1. The message
    // names b too, although the equation does not mention it.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "split.ORB: b=0 in=1: out is shorted (vdd and vss), expected 0\n");
}

TEST(Grading, NamesWithControlBytesReachNeitherTheTerminalNorThePage) {
    const std::string dir = orb_test::MakeTempDir("escape");
    std::string layout = ReadFile(kExamples + "inverter.ORB");
    // The label now contains the terminal sequence that clears the screen. The hexadecimal escape
    // ends at the bracket, which is not a hex digit.
    layout.replace(layout.find("#out"), 4, "#o\x1b[2Jt");
    WriteFile(dir + "/esc.ORB", layout);
    orb_test::RunResult run = RunOrbBatch({"--function", "esc.ORB"}, dir);
    // Just the escape byte becomes a question mark; the printable rest of the sequence stays,
    // harmless without it.
    EXPECT_EQ(run.out, "esc.ORB: inputs in\nesc.ORB: o?[2Jt 10  inverter\n");
    run = RunOrbBatch({"--report", "r", "esc.ORB"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string page = ReadFile(dir + "/r/esc.html");
    // Finding the altered name first proves that the label reached the page, so the missing escape
    // byte below is not merely a missing label.
    EXPECT_NE(page.find("o?[2Jt"), std::string::npos);
    EXPECT_EQ(page.find('\x1b'), std::string::npos);
}

// Gates made by the compiler in this process, graded by the real program.
class GradingCompiled : public orb_test::CompilerFixture {};

TEST_F(GradingCompiled, FunctionOfEveryCompiledGateIsItsEquation) {
    const std::string dir = orb_test::MakeTempDir("compiled");
    // The equation is kept as listed, without the trailing slash; the flag says whether it was
    // compiled as it stands (true) or with a slash added, which inverts the output (false).
    struct Gate {
        std::string file, equation;
        bool inverter;
    };
    std::vector<Gate> gates;
    for (const char* equation : orb_test::kCompilerEquations)
        for (bool inverter : {false, true}) {
            // The compiler works on state inside this process, so each gate is started, compiled
            // and written out before the next one begins.
            Start(orb_test::kRuleFiles[0]);
            ASSERT_EQ(Compile(std::string(equation) + (inverter ? "" : "/")), 0) << equation;
            // The number is taken before the gate is appended, so names run g0.ORB, g1.ORB and so
            // on without repeats.
            const std::string file = "g" + std::to_string(gates.size()) + ".ORB";
            orb::WriteLayout(dir + "/" + file);
            gates.push_back({file, equation, inverter});
        }
    std::vector<std::string> args = {"--function"};
    for (const Gate& g : gates) args.push_back(g.file);
    const orb_test::RunResult run = RunOrbBatch(args, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.equation + (g.inverter ? " with inverter" : ""));
        // Drops the two characters of the output name and the equals sign, leaving the text the
        // evaluator can read.
        const std::string rhs = g.equation.substr(2);
        std::vector<char> names;
        for (char c : rhs)
            if (std::isalpha(static_cast<unsigned char>(c)) &&
                std::find(names.begin(), names.end(), c) == names.end())
                names.push_back(c);
        // orb is expected to list the inputs alphabetically, and the row bits below depend on that
        // order. Repeated letters were dropped above, so each input counts once in the number of
        // rows.
        std::sort(names.begin(), names.end());
        std::string inputs = "inputs", column;
        for (char c : names) inputs += std::string(" ") + c;
        for (uint32_t row = 0; row < (1u << names.size()); ++row) {
            std::map<char, bool> v;
            // The first name gets the highest bit: with a, b and c, row 4 is binary 100, so a=1,
            // b=0, c=0.
            for (size_t i = 0; i < names.size(); ++i)
                v[names[i]] = (row >> (names.size() - 1 - i)) & 1;
            const bool f = Oracle{rhs, 0, v}.Sum();
            // With the inverter the column is f itself, without it the complement. For a.b at a=1
            // b=1, f is true, which gives 1 with the inverter and 0 without.
            column += f == g.inverter ? '1' : '0';
        }
        const std::vector<std::string> lines = LinesOf(run.out, g.file);
        // Stops here when the file has no lines, since lines[0] is read next.
        ASSERT_FALSE(lines.empty()) << run.out;
        EXPECT_EQ(lines[0], inputs);
        // Taking as many characters as the column has cuts off a gate name that may follow the
        // table. If no line starts with F, the text stays empty and cannot equal a column.
        std::string out;
        for (const std::string& l : lines)
            if (l.rfind("F ", 0) == 0) out = l.substr(2, column.size());
        EXPECT_EQ(out, column) << run.out;
    }
}

TEST(Grading, ExpectGivesTheExitStatusAndTheFirstFailingRow) {
    const std::string dir = orb_test::MakeTempDir("expect");
    // The copies let orb run inside the directory with bare file names, so the expected messages
    // hold no path.
    for (const char* e : {"inverter.ORB", "nand2.ORB", "nor2.ORB", "tgate.ORB"})
        WriteFile(dir + "/" + e, ReadFile(kExamples + e));
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err = "";  // a part of standard error
    };
    // Status 0 means everything held, 1 that a layout was graded and failed, 2 that something
    // could not be read or the options do not fit. In the two-equation row, nor2 is 1000 and a/ is
    // 1100, so the first difference is a=0 b=1. A missing file gives 2, but the files after it are
    // still graded.
    const Row rows[] = {
        {{"--expect", "out=(a.b)/", "nand2.ORB"},
         0,
         "nand2.ORB: out=(a.b)/ holds for all 4 rows\n"},
        // Names in any case, blanks anywhere.
        {{"--expect", " OUT = ( A . B ) / ", "nand2.ORB"},
         0,
         "nand2.ORB: OUT=(A.B)/ holds for all 4 rows\n"},
        {{"--expect", "out=a.b", "nand2.ORB"}, 1, "nand2.ORB: a=0 b=0: out is 1, expected 0\n"},
        {{"--expect", "out=(a.b)/", "nand2.ORB", "nor2.ORB"},
         1,
         "nand2.ORB: out=(a.b)/ holds for all 4 rows\nnor2.ORB: a=0 b=1: out is 0, expected 1\n"},
        // The second equation of two fails; each has its own line.
        {{"--expect", "out=(a+b)/;out=a/", "nor2.ORB"},
         1,
         "nor2.ORB: out=(a+b)/ holds for all 4 rows\nnor2.ORB: a=0 b=1: out is 0, expected 1\n"},
        {{"--expect", "out=in", "tgate.ORB"},
         1,
         "tgate.ORB: en=0 enb=1 in=0: out is floating, expected 0\n"},
        {{"--expect", "nout=in/", "inverter.ORB"}, 1, "inverter.ORB: no node is labelled nout\n"},
        {{"--expect", "out=c/", "inverter.ORB"},
         1,
         "inverter.ORB: c is not an input of the layout (inputs: in)\n"},
        {{"--expect", "in=out", "inverter.ORB"},
         1,
         "inverter.ORB: in is an input of the layout, not an output\n"},
        // The delay of out after an edge of in, from the same crossings as --simulate.
        {{"--expect", "out=in/", "--expect-delay", "out<=1n", "inverter.ORB"},
         0,
         "inverter.ORB: out=in/ holds for all 2 rows\ninverter.ORB: out delay 326p, at most 1n\n"},
        {{"--expect", "out=in/", "--expect-delay", "OUT<=300p", "inverter.ORB"},
         1,
         "inverter.ORB: out=in/ holds for all 2 rows\n"
         "inverter.ORB: out delay 326p, expected at most 300p\n"},
        {{"--expect", "", "--expect-delay", "out<=1n", "--expect-delay", "x<=1n", "nor2.ORB"},
         1,
         "nor2.ORB: out delay 498p, at most 1n\nnor2.ORB: no node is labelled x\n"},
        // What cannot be read: the equation, the delay, the file.
        {{"--expect", "out=(a.b", "nand2.ORB"}, 2, "", "missing ) in out=(a.b"},
        {{"--expect", "out", "nand2.ORB"}, 2, "", "no = in"},
        {{"--expect", "out=a", "--expect-delay", "out<300p", "nand2.ORB"}, 2, "", "OUT<=TIME"},
        {{"--expect", "out=a", "--expect-delay", "out<=soon", "nand2.ORB"}, 2, "", "OUT<=TIME"},
        {{"--expect", "out=(a.b)/", "missing.ORB", "nand2.ORB"},
         2,
         "nand2.ORB: out=(a.b)/ holds for all 4 rows\n",
         "missing.ORB: Error 12"},
        {{"--expect", "out=a"}, 2, "", "usage: orb --expect"},
        {{"--expect"}, 2, "", "--expect needs the equations"},
        {{"--check", "--expect-delay", "out<=1n", "nand2.ORB"}, 2, "", "goes with --expect"},
        {{"--netlist", "--json", "nand2.ORB"}, 2, "", "writes no JSON document"},
    };
    for (const Row& r : rows) {
        std::string what;
        for (const std::string& a : r.args) what += " " + a;
        const orb_test::RunResult run = RunOrbBatch(r.args, dir);
        EXPECT_EQ(run.status, r.status) << what << "\n" << run.err;
        // Standard output must match completely, while standard error need just contain the given
        // part.
        EXPECT_EQ(run.out, r.out) << what;
        EXPECT_NE(run.err.find(r.err), std::string::npos) << what << "\n" << run.err;
    }
}

TEST(Grading, JsonDocumentsReadBackFieldByField) {
    const std::string dir = orb_test::MakeTempDir("json-run");
    for (const char* e : {"inverter.ORB", "nand2.ORB", "tgate.ORB"})
        WriteFile(dir + "/" + e, ReadFile(kExamples + e));
    WriteFile(dir + "/split.ORB", SplitGateInverter());
    // A poly line of width 1: one violation of r301, which --check also names.
    WriteFile(dir + "/narrow \"q\".ORB",
              "VERSION  3.01.00   9: 0\r\nFIG #t.ORB\r\nBB(0,0,10,10)\r\nREC(0,0,1,10,PO)\r\n"
              "FFIG t.ORB\r\n");
    int status = 0;

    // The three files give a pass, a violation and a missing file in one run. The exit status is
    // that of the worst, and each file still gets its own document, numbered from 0 in the order
    // of the arguments.
    orb_test::RunResult run =
        RunOrbBatch({"--check", "--json", "inverter.ORB", "narrow \"q\".ORB", "none.ORB"}, dir);
    EXPECT_EQ(run.status, 2);
    auto f = JsonFields(run.out, status);
    // The keys are compared as one joined string, so adding, removing or reordering a field fails
    // here.
    EXPECT_EQ(f["0.keys"],
              "file,command,status,technology,verdict,complete,violations,wells_untied");
    EXPECT_EQ(f["0.wells_untied.length"], "0");
    EXPECT_EQ(f["0.file"], "\"inverter.ORB\"");
    EXPECT_EQ(f["0.command"], "\"check\"");
    EXPECT_EQ(f["0.status"], "\"pass\"");
    EXPECT_EQ(f["0.technology"], "\"SCMOS-2.0um-Nwell\"");
    EXPECT_EQ(f["0.complete"], "true");
    EXPECT_EQ(f["0.violations.length"], "0");
    // The quotes in the file name must arrive escaped, or the document would not parse.
    EXPECT_EQ(f["1.file"], "\"narrow \\\"q\\\".ORB\"");
    EXPECT_EQ(f["1.status"], "\"fail\"");
    EXPECT_EQ(f["1.verdict"], "\"Error 16: Design rule error | (r301) width poly.\"");
    EXPECT_EQ(f["1.violations.length"], "1");
    EXPECT_EQ(f["1.violations[0].rule"], "\"(r301)\"");
    // The value is 2 although the rectangle is drawn 1 wide, so it is not the measured width.
    EXPECT_EQ(f["1.violations[0].value"], "2");
    EXPECT_EQ(f["1.violations[0].direction"], "\"horizontal\"");
    // The four numbers are joined without separators: 0, 0, 1 and 10 are the corners of
    // REC(0,0,1,10,PO).
    EXPECT_EQ(f["1.violations[0].x1"] + f["1.violations[0].y1"] + f["1.violations[0].x2"] +
                  f["1.violations[0].y2"],
              "00110");
    EXPECT_EQ(f["2.status"], "\"error\"");
    EXPECT_EQ(f["2.message"], "\"Error 12: Impossible to find | none.ORB file.\"");

    // Every violation of every rule, in the order and with the verdict of the text runs;
    // and a well that no tap ties to Vdd.
    WriteFile(dir + "/two.ORB",
              "VERSION  3.01.00   9: 0\r\nFIG #t.ORB\r\nBB(0,0,10,10)\r\nREC(0,0,1,10,PO)\r\n"
              "REC(20,0,1,10,ME)\r\nREC(4,0,1,10,PO)\r\nREC(40,0,20,20,CN)\r\nFFIG t.ORB\r\n");
    // The same layout is run three ways: --all lists every violation, the plain run gives the
    // verdict, and the JSON must agree with both.
    const orb_test::RunResult all = RunOrbBatch({"--check", "--all", "two.ORB"}, dir);
    const orb_test::RunResult one = RunOrbBatch({"--check", "two.ORB"}, dir);
    run = RunOrbBatch({"--check", "--json", "two.ORB"}, dir);
    EXPECT_EQ(run.status, 1);
    f = JsonFields(run.out, status);
    const std::vector<std::string> allLines = LinesOf(all.out, "two.ORB");
    // An ASSERT, because the loop below indexes the first three lines.
    ASSERT_EQ(allLines.size(), 4u) << all.out;  // three violations, then the well
    EXPECT_EQ(f["0.violations.length"], "3");
    for (int k = 0; k < 3; ++k) {
        const std::string at = "0.violations[" + std::to_string(k) + "].";
        const std::string text = f[at + "text"];
        // Rebuilds the text line from the JSON fields, dropping the quotes around the text, so
        // wording, coordinates and order are all compared with the --all run.
        EXPECT_EQ("Error 16: Design rule error | " + text.substr(1, text.size() - 2) + ". at " +
                      f[at + "x1"] + "," + f[at + "y1"] + " " + f[at + "x2"] + "," + f[at + "y2"],
                  allLines[k]);
    }
    // The plain line also carries the place; cutting it at " at " leaves the verdict, which gets
    // quotes added to match the JSON spelling.
    const std::string first = LinesOf(one.out, "two.ORB")[0];
    EXPECT_EQ("\"" + first.substr(0, first.find(" at ")) + "\"", f["0.verdict"]);
    EXPECT_EQ(f["0.wells_untied.length"], "1");
    EXPECT_EQ(f["0.wells_untied[0].length"], "4");
    // A well is an array of left, bottom, right and top. REC(40,0,20,20,CN) starts at x=40 and is
    // 20 wide, so entries 0 and 2 are 40 and 60.
    EXPECT_EQ(f["0.wells_untied[0][0]"] + f["0.wells_untied[0][2]"], "4060");

    run = RunOrbBatch({"--extract", "--json", "inverter.ORB"}, dir);
    EXPECT_EQ(run.status, 0);
    f = JsonFields(run.out, status);
    EXPECT_EQ(f["0.command"], "\"extract\"");
    EXPECT_EQ(f["0.nodes.length"], "6");
    EXPECT_EQ(f["0.nodes[5].name"] + f["0.nodes[5].kind"], "\"in\"\"clock\"");
    EXPECT_EQ(f["0.nodes[0].capacitance_fF"], "0");
    EXPECT_EQ(f["0.transistors.length"], "2");
    // Width and length are joined below: "62" is 6 and 2, the 2 being the width of the poly line.
    EXPECT_EQ(f["0.transistors[0].keys"], "type,w,l,gate,sd1,sd2");
    EXPECT_EQ(f["0.transistors[0].type"] + f["0.transistors[0].w"] + f["0.transistors[0].l"],
              "\"nmos\"62");
    EXPECT_EQ(f["0.transistors[1].type"] + f["0.transistors[1].w"], "\"pmos\"12");
    // The gate is an index into the nodes array, and node 5 is the one named in above.
    EXPECT_EQ(f["0.transistors[1].gate"], "5");
    EXPECT_EQ(f["0.wells_not_vdd.length"], "0");
    run = RunOrbBatch({"--extract", "--json", "two.ORB"}, dir);
    f = JsonFields(run.out, status);
    // Joined from a length of 1, a lower edge of 0 and an upper edge of 20.
    EXPECT_EQ(f["0.wells_not_vdd.length"] + f["0.wells_not_vdd[0][1]"] + f["0.wells_not_vdd[0][3]"],
              "1020");

    run = RunOrbBatch({"--function", "--json", "nand2.ORB", "split.ORB"}, dir);
    EXPECT_EQ(run.status, 0);
    f = JsonFields(run.out, status);
    EXPECT_EQ(f["0.keys"], "file,command,status,inputs,outputs");
    EXPECT_EQ(f["0.inputs.length"] + f["0.inputs[0]"] + f["0.inputs[1]"], "2\"a\"\"b\"");
    EXPECT_EQ(f["0.outputs.length"], "1");
    EXPECT_EQ(f["0.outputs[0].name"] + f["0.outputs[0].table"] + f["0.outputs[0].gate"],
              "\"out\"\"1110\"\"nand2\"");
    EXPECT_EQ(f["1.outputs[0].table"] + f["1.outputs[0].gate"], "\"1!X0\"\"\"");

    run = RunOrbBatch({"--expect", "out=(a.b)/;out=a", "--json", "nand2.ORB"}, dir);
    EXPECT_EQ(run.status, 1);
    f = JsonFields(run.out, status);
    EXPECT_EQ(f["0.status"], "\"fail\"");
    EXPECT_EQ(f["0.equations.length"], "2");
    // An equation that holds has a null failure; one that fails has an object there, whose fields
    // are read below.
    EXPECT_EQ(f["0.equations[0].holds"] + f["0.equations[0].failure"], "truenull");
    EXPECT_EQ(f["0.equations[0].rows"], "4");
    EXPECT_EQ(f["0.equations[1].equation"] + f["0.equations[1].output"], "\"out=a\"\"out\"");
    EXPECT_EQ(f["0.equations[1].holds"], "false");
    EXPECT_EQ(f["0.equations[1].failure.row"], "0");
    EXPECT_EQ(f["0.equations[1].failure.inputs.keys"], "a,b");
    EXPECT_EQ(f["0.equations[1].failure.inputs.a"] + f["0.equations[1].failure.inputs.b"], "00");
    // The value and the expected value are strings, whereas the row and the inputs are plain
    // numbers.
    EXPECT_EQ(f["0.equations[1].failure.value"] + f["0.equations[1].failure.expected"],
              "\"1\"\"0\"");
    EXPECT_EQ(f["0.equations[1].failure.text"], "\"a=0 b=0: out is 1, expected 0\"");
    EXPECT_EQ(f["0.delays.length"], "0");

    run = RunOrbBatch(
        {"--expect", "out=in/", "--expect-delay", "out<=300p", "--json", "inverter.ORB"}, dir);
    // The equation holds, so the status of 1 comes from the delay alone: about 326.5p is above the
    // limit of 300p.
    EXPECT_EQ(run.status, 1);
    f = JsonFields(run.out, status);
    EXPECT_EQ(f["0.delays.length"], "1");
    EXPECT_EQ(f["0.delays[0].output"] + f["0.delays[0].limit_s"], "\"out\"3e-10");
    // The delay is a computed floating-point number, so it is compared within 1p rather than by
    // its digits.
    EXPECT_NEAR(std::atof(f["0.delays[0].delay_s"].c_str()), 326.5e-12, 1e-12);
    EXPECT_EQ(f["0.delays[0].holds"], "false");

    // --simulate --json: the same crossings as the text, in the same order.
    const orb_test::RunResult text = RunOrbBatch({"--simulate", "inverter.ORB"}, dir);
    run = RunOrbBatch({"--simulate", "--json", "inverter.ORB"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    f = JsonFields(run.out, status);
    EXPECT_EQ(f["0.command"] + f["0.status"], "\"simulate\"\"pass\"");
    std::istringstream lines(text.out);
    int k = 0;
    for (std::string line; std::getline(lines, line); ++k) {
        const std::string at = "0.crossings[" + std::to_string(k) + "].";
        std::string name = f[at + "node"], edge = f[at + "edge"];
        // The time is compared as text, so both outputs must print it with the same digits.
        EXPECT_EQ(name.substr(1, name.size() - 2) + " " + edge.substr(1, edge.size() - 2) + " " +
                      f[at + "time_s"],
                  line);
    }
    // Without this, an empty text output would skip the loop and compare nothing. The length check
    // after it catches crossings that appear in the JSON but not in the text.
    EXPECT_GT(k, 4);
    EXPECT_EQ(f["0.crossings.length"], std::to_string(k));
    // A run that cannot be made is a document too, saying why.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* jsonStatus;
        std::string message;
    } failures[] = {
        {{"--simulate", "--json", "narrow \"q\".ORB"}, 1, "fail", "no transistor to simulate"},
        {{"--simulate", "--json", "none.ORB"}, 2, "error", "Impossible to find"},
        {{"--simulate", "--dc", "--json", "inverter.ORB"}, 2, "error", "not --dc"},
    };
    for (const auto& c : failures) {
        run = RunOrbBatch(c.args, dir);
        EXPECT_EQ(run.status, c.status) << c.args[2];
        f = JsonFields(run.out, status);
        EXPECT_EQ(f["0.keys"], "file,command,status,message") << run.out;
        EXPECT_EQ(f["0.command"] + f["0.status"],
                  "\"simulate\"\"" + std::string(c.jsonStatus) + "\"");
        EXPECT_NE(f["0.message"].find(c.message), std::string::npos) << f["0.message"];
    }
}

TEST_F(GradingCompiled, SeventeenInputsAreSaidToBeTooMany) {
    // The letters A to R without F, which is the output, make 17 inputs, one more than the limit.
    // A table would double from 65536 rows to 131072.
    ASSERT_EQ(Compile("F=A.B.C.D.E.G.H.I.J.K.L.M.N.O.P.Q.R/"), 0);
    const std::string dir = orb_test::MakeTempDir("seventeen");
    orb::WriteLayout(dir + "/g17.ORB");
    orb_test::RunResult run = RunOrbBatch({"--function", "g17.ORB"}, dir);
    // The status is 1 and not 2: the layout was read, but it cannot be evaluated.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "g17.ORB: 17 inputs; the function is evaluated for at most 16\n");
    // The equation names a single input, yet the refusal is the same, because the limit counts the
    // inputs of the layout and not those of the equation.
    run = RunOrbBatch({"--expect", "F=A", "--json", "g17.ORB"}, dir);
    EXPECT_EQ(run.status, 1);
    int status = 0;
    auto f = JsonFields(run.out, status);
    EXPECT_EQ(f["0.keys"], "file,command,status,message");
    EXPECT_EQ(f["0.status"], "\"fail\"");
    EXPECT_EQ(f["0.message"], "\"17 inputs; the function is evaluated for at most 16\"");
}
