// The Cadence layout script: the inverter's script line by line, the layer lines and
// pin directions row by row, the coordinate format, the cases of the box order, and
// writes that fail without leaving a partial script.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "files/cadence.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;
using orb_test::InChild;
using orb_test::MakeTempDir;
using orb_test::ReadFile;
using orb_test::WriteFile;

namespace {

// std::getline drops the newline and yields nothing after a final one, so lines.back() is the
// script's end line and not an empty string. Carriage returns stay in the text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The box lines between "; Layout description" and the ";" that ends them.
std::vector<std::string> BodyLines(const std::string& text) {
    // Without the opening comment, i stops at all.size() and the ++i before the second loop moves
    // past it, so the loop ends at once and the result is empty. Without a closing ";" everything
    // to the end is returned.
    std::vector<std::string> all = Lines(text), body;
    size_t i = 0;
    while (i < all.size() && all[i] != "; Layout description") ++i;
    for (++i; i < all.size() && all[i] != ";"; ++i) body.push_back(all[i]);
    return body;
}

// Relies on AddBox appending, so that the new box is BoxTable[boxCount]. State 0 makes a deleted
// box, and tag is the index in NodeTable of the box's node. A failing ASSERT_EQ leaves this helper
// but not the test that called it.
void PutBox(int x1, int y1, int x2, int y2, int16_t layer, uint8_t state = 1, int16_t tag = -1) {
    int16_t err = 0;
    AddBox(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), layer, err);
    ASSERT_EQ(err, 0);
    BoxTable[boxCount]->state = state;
    BoxTable[boxCount]->tag = tag;
}

// Like PutBox, it patches the state into the last table entry after the label is added. State 0 is
// a deleted label.
void PutLabel(int x, int y, const std::string& name, uint8_t state = 1) {
    int16_t err = 0;
    AddLabel(int16_t(x), int16_t(y), name, err);
    ASSERT_EQ(err, 0);
    LabelTable[labelCount]->state = state;
}

bool StartsWith(const std::string& s, const std::string& head) {
    // compare clips the range to the length of s, so a string shorter than head compares unequal
    // and does not throw.
    return s.compare(0, head.size(), head) == 0;
}
bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test has to come first: for a shorter s the unsigned subtraction would wrap, and
    // compare throws for a start past the end.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
// The line forms of the script, read character by character.
bool IsCoordinate(const std::string& s) {  // -?[0-9]+\.[0-9]
    // Skips one minus sign. The digit count is kept apart from i so that "-.5", with no digit
    // before the point, is refused.
    size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0, digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    // i + 2 == s.size() is tested before s[i] and s[i + 1] are read, and also fixes the number of
    // decimals at one. For "-10.0" the scan stops at i = 3 of 5 and passes; "12." stops at 2 of 3
    // and fails.
    return digits > 0 && i + 2 == s.size() && s[i] == '.' &&
           std::isdigit(static_cast<unsigned char>(s[i + 1]));
}
bool IsPoint(const std::string& s) {  // X:Y
    // Splits at the first colon. A second one would land in the Y half, where IsCoordinate refuses
    // it.
    const size_t colon = s.find(':');
    return colon != std::string::npos && IsCoordinate(s.substr(0, colon)) &&
           IsCoordinate(s.substr(colon + 1));
}
bool IsRectangleLine(const std::string& l) {  // rectangle( X1:Y1 X2:Y2 )
    if (!StartsWith(l, "rectangle( ") || !EndsWith(l, " )")) return false;
    // 11 is the length of "rectangle( " and 13 adds the closing " )". In "rectangle( )" head and
    // tail share a blank, so the count wraps to npos and inner becomes ")", which is refused below
    // for having no blank.
    const std::string inner = l.substr(11, l.size() - 13);
    const size_t blank = inner.find(' ');
    return blank != std::string::npos && IsPoint(inner.substr(0, blank)) &&
           IsPoint(inner.substr(blank + 1));
}
bool IsLayerLine(const std::string& l) {
    // The two endings differ by the blank after the comma: the pin row is written without it.
    return StartsWith(l, "setLayer(\"") &&
           (EndsWith(l, "\", \"drawing\")") || EndsWith(l, "\",\"pin\")"));
}
bool IsLabelLine(const std::string& l) {  // label( X:Y "name" )
    if (!StartsWith(l, "label( ") || !EndsWith(l, "\" )")) return false;
    // 7 is the length of "label( ", so this blank ends the point. The first quote after the
    // opening one must be the third character from the end: in label( 3.0:17.0 "in" ) it is at 19
    // of 22. A name holding an escaped quote would therefore not match, which the inverter's four
    // names never bring up.
    const size_t blank = l.find(' ', 7);
    return blank != std::string::npos && IsPoint(l.substr(7, blank - 7)) &&
           l.compare(blank, 2, " \"") == 0 && l.find('"', blank + 2) == l.size() - 3;
}

// The inverter as the File menu's Cadence entry writes it after the extraction,
// with the rule file's lambda of 1.0 and the headless clock (3 January 2000, 9:00).
// The channels, gate boxes during the extraction, are diffusion again at the end of
// the table, hence the second diffn and diffp lines.
const char* const kInverterScript[] = {
    "; VERSION  3. 1. 0   9: 0",
    "; FIG #inverter.ORB",
    ";",
    "; BOUNDARY BOX.",
    "setLayer(\"prboundary\", \"drawing\")",
    "rectangle( -10.0:-8.0 20.0:56.0 )",
    "; Layout description",
    "setLayer(\"Nwell\", \"drawing\")",
    "rectangle( -5.0:25.0 19.0:56.0 )",
    "setLayer(\"diffp\", \"drawing\")",
    "rectangle( 8.0:30.0 14.0:42.0 )",
    "rectangle( 0.0:30.0 6.0:42.0 )",
    "setLayer(\"diffn\", \"drawing\")",
    "rectangle( 8.0:0.0 14.0:6.0 )",
    "rectangle( 0.0:45.0 6.0:51.0 )",
    "rectangle( 0.0:0.0 6.0:6.0 )",
    "setLayer(\"Contact\", \"drawing\")",
    "rectangle( 2.0:16.0 4.0:18.0 )",
    "rectangle( 10.0:2.0 12.0:4.0 )",
    "rectangle( 2.0:2.0 4.0:4.0 )",
    "rectangle( 2.0:47.0 4.0:49.0 )",
    "rectangle( 10.0:38.0 12.0:40.0 )",
    "rectangle( 10.0:32.0 12.0:34.0 )",
    "rectangle( 2.0:38.0 4.0:40.0 )",
    "rectangle( 2.0:32.0 4.0:34.0 )",
    "setLayer(\"Poly1\", \"drawing\")",
    "rectangle( 6.0:-2.0 8.0:44.0 )",
    "rectangle( 0.0:14.0 6.0:20.0 )",
    "setLayer(\"Metal1\", \"drawing\")",
    "rectangle( 9.0:1.0 13.0:41.0 )",
    "rectangle( 1.0:31.0 5.0:46.0 )",
    "rectangle( 1.0:-4.0 5.0:5.0 )",
    "rectangle( 1.0:15.0 5.0:19.0 )",
    "rectangle( -10.0:-8.0 20.0:-4.0 )",
    "rectangle( -10.0:46.0 20.0:50.0 )",
    "setLayer(\"diffn\", \"drawing\")",
    "rectangle( 6.0:0.0 8.0:6.0 )",
    "setLayer(\"diffp\", \"drawing\")",
    "rectangle( 6.0:30.0 8.0:42.0 )",
    ";",
    "; Label Netlist.",
    "label( -8.0:-6.0 \"vss\" )",
    "label( -8.0:48.0 \"vdd\" )",
    "label( 3.0:17.0 \"in\" )",
    "label( 11.0:20.0 \"out\" )",
    ";",
    "; End of File \"inverter.SKI\"",
};

}  // namespace

// Runs the whole path from layout file through extraction to script text, then checks the result
// twice: against the golden lines, and by form and box count, which would still catch a malformed
// script if the golden text were updated wrongly.
TEST(CadenceScript, InverterMatchesTheGoldenScriptAndTheLineFormats) {
    ASSERT_TRUE(orb_test::StartFreshProgram({false, true}));
    ASSERT_EQ(ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB", false),
              ReadResult::kRead);
    // The design name is printed in the FIG line, whereas the name passed to CadenceScriptText
    // appears in the end line.
    designName = "inverter.ORB";
    SetVirtualClockMs(0);  // the replay clock, so the VERSION line is known
    ExtractCircuit();
    ASSERT_TRUE(extractionValid);
    const std::string text = CadenceScriptText("inverter.SKI");
    ASSERT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = Lines(text);
    // Must stop the test on a mismatch, since the loop below indexes kInverterScript by the
    // script's own line count.
    ASSERT_EQ(lines.size(), std::size(kInverterScript));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], kInverterScript[i]) << "line " << i + 1;

    // Independent of the golden text: every line after the header is of one of the
    // script's forms, and a layer line never repeats the one before it.
    std::string previousLayer;
    int boxes = 0;
    // Starts after the seven header lines, so the boundary rectangle at index 5 is not counted as
    // a box.
    for (size_t i = 7; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        SCOPED_TRACE(l);
        if (IsLayerLine(l)) {
            EXPECT_NE(l, previousLayer);
            EXPECT_TRUE(IsRectangleLine(lines[i + 1]));  // a layer line heads a box
            previousLayer = l;
        } else if (IsRectangleLine(l)) {
            ++boxes;
        } else {
            EXPECT_TRUE(IsLabelLine(l) || l == ";" || l == "; Label Netlist." ||
                        l == "; End of File \"inverter.SKI\"");
        }
    }
    // The table counts from 1 and keeps deleted boxes as entries with state 0. Each live box
    // should give one rectangle, 24 for the inverter; this equality would not hold for a layout
    // with boxes on kUnknownLayer, which are left out.
    int live = 0;
    for (int i = 1; i <= boxCount; ++i) live += BoxTable[i]->state != 0;
    EXPECT_EQ(boxes, live);
}

// With no box to enclose, the bounds fall back to -15 to 70 on both axes. The section comments and
// their ";" lines are still written, but no drawing layer or label follows them.
TEST(CadenceScript, AnEmptyLayoutWritesHeaderDefaultBoundsAndEndLine) {
    orb_test::StartFreshProgram();
    designName = "untitled";
    // The virtual clock counts milliseconds from 9:00, so 165 minutes give 11:45.
    SetVirtualClockMs((2 * 60 + 45) * 60000);  // 11:45, two places without padding
    EXPECT_EQ(CadenceScriptText("untitled.SKI"),
              "; VERSION  3. 1. 0  11:45\n"
              "; FIG #untitled\n"
              ";\n"
              "; BOUNDARY BOX.\n"
              "setLayer(\"prboundary\", \"drawing\")\n"
              "rectangle( -15.0:-15.0 70.0:70.0 )\n"
              "; Layout description\n"
              ";\n"
              "; Label Netlist.\n"
              ";\n"
              "; End of File \"untitled.SKI\"\n");
    SetVirtualClockMs(7 * 60000);  // 9:07: the minute is a blank and 7
    EXPECT_EQ(Lines(CadenceScriptText("x.SKI"))[0], "; VERSION  3. 1. 0   9: 7");
}

// The value is v times lambda, rounded to one decimal with halves going away from zero: 0.35 gives
// 0.4 and -0.25 gives -0.3, where printf's usual rounding to even would give -0.2. The product
// 0.15 x 9 lies just below 1.35 in binary yet must give 1.4. A result that rounds to zero carries
// no minus sign, and -32768 x 2 must not be computed in 16 bits.
TEST(CadenceScript, CoordinatesAreMicrometresWithOneDecimal) {
    orb_test::StartFreshProgram();
    const struct {
        double lambda;
        int16_t v;
        const char* want;
    } cases[] = {
        {0.5, 5, "2.5"},           {1.0, 12, "12.0"},  {0.5, -3, "-1.5"}, {1.0, 0, "0.0"},
        {0.6, 5, "3.0"},           {0.1, 3, "0.3"},    {0.35, 1, "0.4"},  {0.35, 3, "1.1"},
        {0.15, 9, "1.4"},          {0.25, -1, "-0.3"}, {0.01, -1, "0.0"}, {1.0, 7, "7.0"},
        {2.0, -32768, "-65536.0"},
    };
    for (const auto& c : cases) {
        // lambda is a program-wide variable that CadenceCoordinate reads, so it is set before each
        // call.
        lambda = c.lambda;
        EXPECT_EQ(CadenceCoordinate(c.v), c.want) << c.lambda << " x " << c.v;
    }
    // The script scales every coordinate: boxes, bounds and labels.
    lambda = 0.6;
    designName = "s";
    // The sole box also sets the bounds, so indexes 5 and 8 hold the same rectangle: 5, 5, 10, 15
    // times 0.6 is 3, 3, 6, 9. The label at x = -5 lies outside the box and does not widen the
    // bounds.
    PutBox(5, 5, 10, 15, kMetal);
    PutLabel(-5, 10, "a");
    const std::vector<std::string> lines = Lines(CadenceScriptText("s.SKI"));
    EXPECT_EQ(lines[5], "rectangle( 3.0:3.0 6.0:9.0 )");
    EXPECT_EQ(lines[8], "rectangle( 3.0:3.0 6.0:9.0 )");
    EXPECT_EQ(lines[11], "label( -3.0:6.0 \"a\" )");
}

TEST(CadenceScript, EveryLayerHasItsOwnLayerLine) {
    orb_test::StartFreshProgram();
    // One box per layer, each at x = its layer, so a swapped row shows.
    const char* const want[] = {
        nullptr,
        "setLayer(\"Metal2\",\"pin\")",  // the missing blank is the format's
        "setLayer(\"Nwell\", \"drawing\")",
        "setLayer(\"diffp\", \"drawing\")",
        "setLayer(\"diffn\", \"drawing\")",
        "setLayer(\"Contact\", \"drawing\")",
        "setLayer(\"Poly1\", \"drawing\")",
        "setLayer(\"Metal1\", \"drawing\")",
        "setLayer(\"Via\", \"drawing\")",
        "setLayer(\"Metal2\", \"drawing\")",
        "setLayer(\"diffn\", \"drawing\")",  // gaten: an n channel
        "setLayer(\"diffp\", \"drawing\")",  // gatep: a p channel
    };
    // No two neighbouring layers share a script name, so a layer line is due before each box. The
    // repeated names, diffp in rows 3 and 11 and diffn in rows 4 and 10, are far enough apart.
    for (int16_t L = 1; L <= 11; ++L) PutBox(L, 0, L + 1, 1, L);
    PutBox(12, 0, 13, 1, kUnknownLayer);  // no mask: left out
    const std::vector<std::string> body = BodyLines(CadenceScriptText("l.SKI"));
    // Eleven layers with two lines each; a 23rd or 24th line would mean that the box on
    // kUnknownLayer was written.
    ASSERT_EQ(body.size(), 22u);
    for (int16_t L = 1; L <= 11; ++L) {
        SCOPED_TRACE(L);
        EXPECT_EQ(body[2 * (L - 1)], want[L]);
        const std::string x1 = std::to_string(L) + ".0", x2 = std::to_string(L + 1) + ".0";
        // Searches for the coordinates instead of comparing the whole line, because the pin box of
        // layer 1 has its rectangle wrapped in a property. For L = 3 the layer line is body[4] and
        // the box is body[5], holding "( 3.0:0.0 4.0:1.0 )".
        EXPECT_NE(body[2 * (L - 1) + 1].find("( " + x1 + ":0.0 " + x2 + ":1.0 )"),
                  std::string::npos);
    }
}

// A layer line is due when the script name differs from that of the last box written. Comparing
// with the previous table entry would repeat the metal line after a deleted or unknown box, and
// comparing layer numbers instead of names would add a second diffn line before a gate box.
TEST(CadenceScript, LayerLinesFollowTheWrittenBoxes) {
    orb_test::StartFreshProgram();
    const std::string metal = "setLayer(\"Metal1\", \"drawing\")";
    const std::string poly = "setLayer(\"Poly1\", \"drawing\")";
    const std::string diffn = "setLayer(\"diffn\", \"drawing\")";
    // Expected line for box x: r(2) is "rectangle( 2.0:0.0 3.0:1.0 )", so a missing or misplaced
    // box shows by its number.
    auto r = [](int x) {
        return "rectangle( " + std::to_string(x) + ".0:0.0 " + std::to_string(x + 1) + ".0:1.0 )";
    };
    struct Drawn {
        int16_t layer;
        uint8_t state;
    };
    const struct {
        const char* what;
        std::vector<Drawn> boxes;  // box k at x = k
        std::vector<std::string> body;
    } cases[] = {
        {"a run of one layer has one line",
         {{kMetal, 1}, {kMetal, 1}, {kMetal, 3}},
         {metal, r(0), r(1), r(2)}},
        {"alternating layers have a line before every box",
         {{kMetal, 1}, {kPoly, 1}, {kMetal, 1}, {kPoly, 1}},
         {metal, r(0), poly, r(1), metal, r(2), poly, r(3)}},
        {"a deleted box neither is written nor changes the layer",
         {{kMetal, 1}, {kPoly, 0}, {kMetal, 1}},
         {metal, r(0), r(2)}},
        {"a box on layer 12 is left out",
         {{kMetal, 1}, {kUnknownLayer, 1}, {kMetal, 1}},
         {metal, r(0), r(2)}},
        {"a gate box continues its diffusion",
         {{kDiffn, 1}, {kGaten, 1}, {kPoly, 1}},
         {diffn, r(0), r(1), poly, r(2)}},
        {"only deleted boxes write no box line", {{kPoly, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the table between cases, as boxes of an earlier case would otherwise appear in
        // the next body.
        ClearLayout();
        for (size_t k = 0; k < c.boxes.size(); ++k)
            PutBox(int(k), 0, int(k) + 1, 1, c.boxes[k].layer, c.boxes[k].state);
        EXPECT_EQ(BodyLines(CadenceScriptText("b.SKI")), c.body);
    }
}

TEST(CadenceScript, PinsTakeTerminalAndDirectionFromTheirNodeName) {
    orb_test::StartFreshProgram();
    const std::string rect = "property( rectangle( 2.0:4.0 6.0:8.0 ) ";
    auto pin = [&](const std::string& name, const std::string& io, const std::string& access) {
        std::string s =
            rect + "\"FormalTerminal/name\" \"" + name + "\" \"FormalTerminal/io\" \"" + io + "\"";
        if (!access.empty()) s += " \"FormalPin/accessDirection\" \"" + access + "\"";
        return s + " )";
    };
    const struct {
        const char* label;  // on the pin; none: the extractor names its node
        std::string want;
    } cases[] = {
        {"Ia", pin("a", "input", "TB")},
        {"Oq", pin("q", "output", "TB")},
        {"Lbus", pin("bus", "inputoutput", "L")},
        {"Rbus", pin("bus", "inputoutput", "R")},
        {"I", pin("", "input", "TB")},  // one letter: the empty terminal name
        // Other first letters carry no direction: the whole name is the terminal.
        {"clk", pin("clk", "inputoutput", "")},
        {"ia", pin("ia", "inputoutput", "")},
        {nullptr, pin("$2", "inputoutput", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label ? c.label : "no label");
        ClearLayout();
        ClearNodes();
        PutBox(2, 4, 6, 8, kPassiv);
        // The point (3, 5) lies inside the box from (2, 4) to (6, 8), which is how the label names
        // the box's node.
        if (c.label) PutLabel(3, 5, c.label);
        // Cleared so that the assertion after the extraction cannot pass on the result of the
        // preceding case.
        extractionValid = false;
        ExtractCircuit();
        ASSERT_TRUE(extractionValid);
        const std::vector<std::string> body = BodyLines(CadenceScriptText("p.SKI"));
        ASSERT_EQ(body.size(), 2u);
        EXPECT_EQ(body[0], "setLayer(\"Metal2\",\"pin\")");
        EXPECT_EQ(body[1], c.want);
    }
}

// Names reach the script in two ways. In comment lines a line break becomes "?", since it would
// end the comment and turn the rest into a command; in quoted strings a quote or backslash gets a
// backslash before it.
TEST(CadenceScript, LabelsAreWrittenLiveAndAsSafeStrings) {
    orb_test::StartFreshProgram();
    designName = "a\nrectangle( 0:0 1:1 )";  // a name that would end its comment line
    PutLabel(1, 2, "in");
    PutLabel(3, 4, "gone", 0);
    PutLabel(5, 6, "out", 2);  // marked labels are written as well
    PutLabel(7, 8, "a\")x(\"\\");
    PutBox(0, 0, 9, 9, kPassiv, 1, 1);
    NodeTable[1]->name = "Ia\"b";
    const std::vector<std::string> lines = Lines(CadenceScriptText("c\r.SKI"));
    EXPECT_EQ(lines[1], "; FIG #a?rectangle( 0:0 1:1 )");
    EXPECT_EQ(lines.back(), "; End of File \"c?.SKI\"");
    EXPECT_EQ(lines[8],
              "property( rectangle( 0.0:0.0 9.0:9.0 ) \"FormalTerminal/name\" \"a\\\"b\" "
              "\"FormalTerminal/io\" \"input\" \"FormalPin/accessDirection\" \"TB\" )");
    // Seven header lines, a layer line, the pin, ";" and the label heading put the first label at
    // index 11; the last two lines are ";" and the end line. Adding a box to this test would shift
    // the start.
    const std::vector<std::string> labels(lines.begin() + 11, lines.end() - 2);
    const std::vector<std::string> want = {
        "label( 1.0:2.0 \"in\" )",
        "label( 5.0:6.0 \"out\" )",
        "label( 7.0:8.0 \"a\\\")x(\\\"\\\\\" )",
    };
    EXPECT_EQ(labels, want);
}

namespace {

// Counts entries of any kind, hidden ones included, so a leftover temporary file shows whatever
// its name. Returns -1 when the folder cannot be opened, which no expected count matches.
int FilesIn(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) {
        const std::string entry = e->d_name;
        n += entry != "." && entry != "..";
    }
    closedir(d);
    return n;
}

}  // namespace

// Starts from an existing file to show that the old content is replaced entirely. The full path is
// passed to CadenceScriptText too, because the end line repeats the name as given.
TEST(CadenceWrite, WritesTheScriptWholeAndReportsNothing) {
    orb_test::StartFreshProgram();
    PutBox(0, 0, 4, 4, kMetal);
    const std::string dir = MakeTempDir("ski");
    const std::string name = dir + "/chip.SKI";
    WriteFile(name, "old script");
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteCadenceScript(name), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadFile(name), CadenceScriptText(name));
    EXPECT_EQ(FilesIn(dir), 1);
}

TEST(CadenceWrite, AFailedWriteShowsMessageThirteenAndLeavesNoPartialFile) {
    orb_test::StartFreshProgram();
    // Alternating layers put a layer line before each box, which makes 80 body lines and takes the
    // script far beyond the 200 bytes allowed in the disk-full case.
    for (int i = 0; i < 40; ++i) PutBox(i, 0, i + 1, 1, i % 2 ? kMetal : kPoly);
    enum Prepare { NoSuchFolder, ReadOnlyFolder, DiskFull };
    const struct {
        const char* what;
        Prepare prepare;
    } cases[] = {
        {"missing folder", NoSuchFolder},
        {"read-only folder", ReadOnlyFolder},
        {"disk full", DiskFull},
    };
    const std::string dir = MakeTempDir("skf");
    chmod(dir.c_str(), 0777);  // reachable by the unprivileged child
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir + "/case" + std::to_string(k++);
        const std::string name = folder + "/chip.SKI";
        if (c.prepare != NoSuchFolder) {
            ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
            // mkdir's mode is reduced by the umask, so the full rights are set again for the
            // child, which may run as another user.
            chmod(folder.c_str(), 0777);
            WriteFile(name, "old script");
        }
        // Comes after the old script is written, since no file could be created in the folder
        // afterwards. The true passed to InChild goes with this case: root ignores permission
        // bits, so the write would succeed without dropping privileges.
        if (c.prepare == ReadOnlyFolder) chmod(folder.c_str(), 0555);
        const int status = InChild(c.prepare == ReadOnlyFolder, [&] {
            if (c.prepare == DiskFull) {
                // Writes beyond 200 bytes fail as on a full disk; the script is longer.
                signal(SIGXFSZ, SIG_IGN);
                // Exceeding the limit raises SIGXFSZ, which by default kills the process; with the
                // signal ignored the write fails with an error instead. The limit lasts as long as
                // the child and leaves the parent alone. It also covers the file in which gtest
                // captures stderr, so the error message has to fit in 200 bytes.
                rlimit limit = {200, 200};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // Queues Enter, key code 13, before the call because the message box waits for a key.
            // It is unrelated to the message number, which happens to be 13 as well.
            TypeAheadKey(13, 0);
            testing::internal::CaptureStderr();
            const int16_t result = WriteCadenceScript(name);
            const std::string seen = testing::internal::GetCapturedStderr();
            // Each failed check sets its own bit, so an exit status of 3 means that both failed.
            // The parent sees nothing but this status.
            int r = 0;
            if (seen != "Error 13: An error occured while | writing to " + name + ".\n") r |= 1;
            if (result != 13) r |= 2;
            return r;
        });
        EXPECT_EQ(status, 0) << "1: no message 13, 2: not reported as failed";
        chmod(folder.c_str(), 0777);
        if (c.prepare == NoSuchFolder) {
            // The writer must report the missing folder, not create it.
            EXPECT_NE(access(folder.c_str(), F_OK), 0);
        } else {
            // The old script must survive a failed write, in the disk-full case as well, where
            // part of the new text could already have been written.
            EXPECT_EQ(ReadFile(name), "old script");
            EXPECT_EQ(FilesIn(folder), 1);  // no temporary file left beside it
        }
    }
}
