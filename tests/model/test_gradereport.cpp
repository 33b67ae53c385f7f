// orb --report as a teacher runs it over a class: every file the index names exists,
// the pages are well-formed HTML (Python's html.parser, and tidy), the pictures decode
// and are the screen's own drawing of each layout with the violations marked, and the
// pages open in headless Chromium with every image shown and nothing in the console.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler_fixture.h"
#include "files/layoutfile.h"
#include "model/gradereport.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"
#include "support/peer_tools.h"

using orb_test::ReadFile;
using orb_test::RunOrbBatch;
using orb_test::WriteFile;

namespace {

const std::string kExamples = std::string(ORB_SOURCE_DIR) + "/examples/";
const std::string kTests = std::string(ORB_SOURCE_DIR) + "/tests/model/";
const char* const kExampleNames[] = {"inverter", "nand2", "nor2", "tgate"};
constexpr uint32_t kMarkInk = 0xffff00;

// A poly line of width 1 (r301) beside a clean metal box, and an n-well no tap ties to
// Vdd.
const char kNarrow[] =
    "VERSION  3.01.00   9: 0\r\nFIG #t.ORB\r\nBB(0,0,10,10)\r\nREC(0,0,1,10,PO)\r\n"
    "REC(10,0,8,4,ME)\r\nREC(30,0,12,12,CN)\r\nFFIG t.ORB\r\n";

// Standard output and error together, for the message of a failing check.
struct Shell {
    int status;
    std::string out;
};
Shell RunShell(const std::string& cmd) {
    const orb_test::RunResult r = orb_test::RunCommand(cmd);
    return {r.status, r.out + r.err};
}

std::vector<std::string> Files(const std::string& dir, const std::string& ending) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > ending.size() &&
                n.compare(n.size() - ending.size(), ending.size(), ending) == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// The report of the four examples and the narrow poly line, made once.
const std::string& ClassReport(int* status = nullptr) {
    static std::string out;
    static int made = -1;
    if (made < 0) {
        const std::string dir = orb_test::MakeTempDir("report");
        std::vector<std::string> args = {"--report", "out"};
        for (const char* e : kExampleNames) {
            WriteFile(dir + "/" + e + ".ORB", ReadFile(kExamples + e + ".ORB"));
            args.push_back(std::string(e) + ".ORB");
        }
        WriteFile(dir + "/narrow.ORB", kNarrow);
        args.push_back("narrow.ORB");
        const orb_test::RunResult run = RunOrbBatch(args, dir);
        made = run.status;
        EXPECT_EQ(run.out, "out/index.html: 5 layouts\n") << run.err;
        out = dir + "/out";
    }
    if (status) *status = made;
    return out;
}

// The whole view of a layout as this process's own screen draws it, cut to the
// drawing window: what the report's picture must be.
orb_test::Picture ScreenPicture(const std::string& file) {
    orb_test::StartFreshProgram({true, true});
    orb::drawOnAdd = false;
    orb::ReadLayout(file, false);
    orb::ViewAll();
    orb::BeginDraw();
    std::vector<uint32_t> frame(orb::kScreenWidth * orb::kScreenHeight);
    orb::FrameToRgb(frame.data());
    orb_test::Picture p;
    p.width = orb::drawArea.x2 - orb::drawArea.x1 + 1;
    p.height = orb::drawArea.y2 - orb::drawArea.y1 + 1;
    const int top = orb::kScreenHeight - 1 - orb::drawArea.y2;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(frame[(top + y) * orb::kScreenWidth + orb::drawArea.x1 + x]);
    return p;
}

int Count(const orb_test::Picture& p, uint32_t colour) {
    int n = 0;
    for (uint32_t c : p.pixels) n += c == colour;
    return n;
}

}  // namespace

TEST(GradeReport, EveryFileTheIndexNamesExistsAndEveryPageIsWellFormed) {
    int status = 0;
    const std::string& out = ClassReport(&status);
    EXPECT_EQ(status, 1);  // narrow.ORB breaks a rule
    std::string pages;
    for (const std::string& f : Files(out, ".html")) pages += " '" + out + "/" + f + "'";
    for (const std::string& f : Files(out, ".svg")) pages += " '" + out + "/" + f + "'";
    const Shell check = RunShell("python3 '" + kTests + "html_check.py'" + pages);
    EXPECT_EQ(check.status, 0) << check.out;
    // 6 pages and 4 plots (narrow has no transistor to simulate).
    int ok = 0;
    std::set<std::string> fromIndex;
    std::istringstream lines(check.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) {
            ok += line.size() > 3 && line.compare(line.size() - 3, 3, " ok") == 0;
            continue;
        }
        const std::string page = line.substr(0, arrow), target = line.substr(arrow + 4);
        EXPECT_FALSE(ReadFile(out + "/" + target).empty()) << page << " names " << target;
        if (page == out + "/index.html") fromIndex.insert(target);
    }
    EXPECT_EQ(ok, 10) << check.out;
    std::set<std::string> expected;
    for (const std::string n : {"inverter", "nand2", "nor2", "tgate", "narrow"}) {
        expected.insert(n + ".html");
        expected.insert(n + "-thumb.png");
    }
    EXPECT_EQ(fromIndex, expected);

    if (!orb_test::PeerInstalled("tidy")) return orb_test::PeerMissing("tidy");
    for (const std::string& f : Files(out, ".html")) {
        const Shell tidy = RunShell("tidy -e -q '" + out + "/" + f + "'");
        EXPECT_EQ(tidy.status, 0) << f << "\n" << tidy.out;
    }
}

TEST(GradeReport, PagesSayWhatTheCommandsSay) {
    const std::string& out = ClassReport();
    const std::string index = ReadFile(out + "/index.html");
    for (const char* s :
         {"1110</span> <b>nand2</b>", "1000</span> <b>nor2</b>", "01XX0101", "out 326p",
          "1 violation</span> (r301) width poly", "<span class=\"ok\">rule-clean</span>"})
        EXPECT_NE(index.find(s), std::string::npos) << s;
    EXPECT_NE(index.find("<p>5 layouts · 4 rule-clean · SCMOS-2.0um-Nwell</p>"), std::string::npos);
    const std::string nand2 = ReadFile(out + "/nand2.html");
    // The page opens with what the index says of it; the delay is the worst one of
    // --simulate's crossings, each input edge arming the next edge of out.
    const orb_test::RunResult sim =
        RunOrbBatch({"--simulate", std::string(kExamples) + "nand2.ORB"});
    std::istringstream crossings(sim.out);
    double armed = -1, worst = 0;
    std::string node, edge;
    for (double t; crossings >> node >> edge >> t;) {
        if (node != "out") armed = t;
        if (node == "out" && armed >= 0) worst = std::max(worst, t - armed), armed = -1;
    }
    ASSERT_GT(worst, 0) << sim.out;
    const std::string delay = "out " + std::to_string(std::lround(worst * 1e12)) + "p";
    EXPECT_NE(nand2.find("<tr><th>function</th><td>out <span class=\"bits\">1110</span> "
                         "<b>nand2</b></td></tr><tr><th>delays</th><td>" +
                         delay + "</td></tr>"),
              std::string::npos)
        << delay;
    // The truth table's last row, the deck, a device, a node.
    for (const char* s : {"<tr><td>1</td><td>1</td><td class=\"v0\">0</td></tr>", "nand2.CIR",
                          "<td>pMOS</td>", "<td>out</td>", "nand2-waves.svg"})
        EXPECT_NE(nand2.find(s), std::string::npos) << s;
    const std::string deck = ReadFile(out + "/nand2.CIR");
    EXPECT_NE(deck.find("\nM"), std::string::npos);  // a transistor line
    EXPECT_NE(nand2.find("<pre>" + orb::EscapeHtml(deck) + "</pre>"), std::string::npos);
    const std::string narrow = ReadFile(out + "/narrow.html");
    EXPECT_NE(narrow.find("<td>1</td><td>(r301) width poly</td><td>0, 0</td><td>1, 10</td>"),
              std::string::npos);
    EXPECT_NE(narrow.find("<td>2</td><td>n-well: Well polarisation is not Vdd here.</td>"
                          "<td>30, 0</td><td>42, 12</td>"),
              std::string::npos);
    EXPECT_NE(index.find("<br><span class=\"bad\">1 n-well not tied to Vdd</span>"),
              std::string::npos);
    EXPECT_NE(narrow.find("Not simulated: no transistor to simulate."), std::string::npos);
}

TEST(GradeReport, PicturesAreTheScreensDrawingWithTheViolationsFramed) {
    const std::string& out = ClassReport();
    for (const std::string name : {"inverter", "nand2", "nor2", "tgate", "narrow"}) {
        SCOPED_TRACE(name);
        orb_test::Picture page, thumb;
        ASSERT_TRUE(orb_test::ReadPng(out + "/" + name + ".png", page));
        ASSERT_TRUE(orb_test::ReadPng(out + "/" + name + "-thumb.png", thumb));
        const orb_test::Picture screen =
            ScreenPicture(name == "narrow" ? out + "/../narrow.ORB" : kExamples + name + ".ORB");
        ASSERT_EQ(page.width, screen.width);
        ASSERT_EQ(page.height, screen.height);
        EXPECT_EQ(thumb.width, page.width / 3);
        EXPECT_EQ(thumb.height, page.height / 3);
        int differ = 0;
        for (size_t i = 0; i < page.pixels.size(); ++i)
            differ += page.pixels[i] != screen.pixels[i] && page.pixels[i] != kMarkInk &&
                      page.pixels[i] != 0;
        // Off the yellow frames and their black edges the picture is the screen's.
        EXPECT_EQ(differ, 0);
        // The layout is drawn: the screen's picture has more than a background.
        std::set<uint32_t> colours(screen.pixels.begin(), screen.pixels.end());
        EXPECT_GE(colours.size(), 4u);
        if (name == "narrow") {
            // A frame around the one violation: a ring of ink on the poly's left.
            EXPECT_GT(Count(page, kMarkInk), 100);
            EXPECT_EQ(Count(screen, kMarkInk), 0);
        } else {
            EXPECT_EQ(page.pixels, screen.pixels);
        }
    }
}

TEST(GradeReport, ReportOpensInChromiumWithoutAConsoleError) {
    for (const char* tool : {"chromium", "chromedriver"})
        if (!orb_test::PeerInstalled(tool)) return orb_test::PeerMissing(tool);
    // Debian's selenium lives with Debian's python3.
    const std::string python = "/usr/bin/python3";
    if (RunShell(python + " -c 'import selenium'").status != 0)
        return orb_test::PeerMissing("python3-selenium");
    const std::string& out = ClassReport();
    std::string pages;
    for (const std::string& f : Files(out, ".html")) pages += " '" + out + "/" + f + "'";
    const Shell browser =
        RunShell("timeout 300 " + python + " '" + kTests + "report_browser.py'" + pages);
    EXPECT_EQ(browser.status, 0) << browser.out;
    int seen = 0;
    std::istringstream lines(browser.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" broken=0 console=0") != std::string::npos) ++seen;
    EXPECT_EQ(seen, 6) << browser.out;
    // The index shows all five thumbnails.
    EXPECT_NE(browser.out.find("index.html images=5 "), std::string::npos) << browser.out;
}

TEST(GradeReport, WhatCannotBeReadOrWrittenIsSaid) {
    const std::string dir = orb_test::MakeTempDir("report-bad");
    WriteFile(dir + "/nand2.ORB", ReadFile(kExamples + "nand2.ORB"));
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    WriteFile(dir + "/sub/nand2.ORB", ReadFile(kExamples + "nand2.ORB"));
    orb_test::RunResult run =
        RunOrbBatch({"--report", "out", "nand2.ORB", "none.ORB", "sub/nand2.ORB"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("none.ORB: Error 12"), std::string::npos) << run.err;
    const std::string index = ReadFile(dir + "/out/index.html");
    EXPECT_NE(index.find("<td>none.ORB</td><td><span class=\"bad\">cannot be read</span>"),
              std::string::npos);
    EXPECT_NE(index.find("href=\"nand2-2.html\""), std::string::npos);  // the second nand2
    EXPECT_FALSE(ReadFile(dir + "/out/nand2-2.png").empty());
    EXPECT_TRUE(Files(dir + "/out", "none.html").empty());

    WriteFile(dir + "/taken", "a file where the folder should go");
    run = RunOrbBatch({"--report", "taken", "nand2.ORB"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot make the report folder taken"), std::string::npos);
    run = RunOrbBatch({"--report", "out"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: orb --report DIR FILE.ORB..."), std::string::npos);
}

TEST(GradeReport, PageNamesAreSafeAndDistinct) {
    std::vector<std::string> taken;
    const struct {
        const char* file;
        const char* name;
    } rows[] = {
        {"a/b/nand2.ORB", "nand2"}, {"NAND2.orb", "NAND2-2"},      {"c/nand2", "nand2-3"},
        {"x y<&>.ORB", "x_y___"},   {"index.ORB", "layout-index"}, {"../..", "_"},
        {"été.ORB", "__t__"},
    };
    for (const auto& r : rows) EXPECT_EQ(orb::ReportPageName(r.file, taken), r.name) << r.file;
    EXPECT_EQ(orb::EscapeHtml("<a href=\"x\">&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
}

// A gate the compiler makes, seven inputs: 128 rows fold away and are summed up.
class GradeReportCompiled : public orb_test::CompilerFixture {};

TEST_F(GradeReportCompiled, LongTruthTablesAreSummedUpAndFolded) {
    ASSERT_EQ(Compile("F=A.B.C.D.E.G.H/"), 0);
    const std::string dir = orb_test::MakeTempDir("report-long");
    orb::WriteLayout(dir + "/and7.ORB");
    const orb_test::RunResult run = RunOrbBatch({"--report", "r", "and7.ORB"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    // NAND7 without its inverter: one row of 128 is 0.
    const std::string summary =
        "F <span class=\"bits\">128 rows: 1 × 0, 127 × 1</span> <b>nand7</b>";
    EXPECT_NE(ReadFile(dir + "/r/index.html").find(summary), std::string::npos);
    const std::string page = ReadFile(dir + "/r/and7.html");
    EXPECT_NE(page.find(summary), std::string::npos);
    EXPECT_NE(page.find("<details><summary>the 128 rows</summary>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>1</td><td>1</td><td>1</td><td>1</td><td>1</td><td>1</td>"
                        "<td>1</td><td class=\"v0\">0</td></tr>"),
              std::string::npos);
}
