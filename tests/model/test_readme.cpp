// The README's tables are the program's own: the key table comes from the main
// loop's key help, the tool table from the button names, the option table from the editor's and the
// batch runs' option tables (what --help prints), and the key help covers exactly the keys the main
// loop has commands for. Run with ORB_WRITE_README=1 to write the tables into README.md after
// changing either.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/batch.h"
#include "model/program.h"
#include "platform/platform.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

const std::string kReadme = std::string(ORB_SOURCE_DIR) + "/README.md";

// A table cell's text: a "|" would end the cell, even inside a code span.
std::string Cell(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string KeyTableMarkdown() {
    std::string t = "| key | command |\n|---|---|\n";
    for (int i = 0; i < kKeyHelpCount; ++i)
        t += "| " + Cell(kKeyHelp[i].keys) + " | " + Cell(kKeyHelp[i].command) + " |\n";
    return t;
}

std::string ToolTableMarkdown() {
    std::string t = "| tool | the status panel says | what it does |\n|---|---|---|\n";
    for (int n = 1; n <= 10; ++n)
        t += "| " + std::to_string(n) + " | " + Cell(kButtonNames[n]) + " | " + Cell(kToolDoes[n]) +
             " |\n";
    return t;
}

std::string OptionTableMarkdown() {
    std::string t = "| option | meaning |\n|---|---|\n";
    for (int i = 0; i < kCommandLineOptionCount; ++i) {
        const CommandLineOption& o = kCommandLineOptions[i];
        std::string what = std::string(o.name) + (*o.argument ? " " : "") + o.argument;
        t += "| `" + Cell(what) + "` | " + Cell(o.meaning) + " |\n";
    }
    for (int i = 0; i < kBatchCommandCount; ++i) {
        const BatchCommand& c = kBatchCommands[i];
        std::string what = std::string(c.option) + (*c.arguments ? " " : "") + c.arguments;
        t += "| `" + Cell(what) + "` | " + Cell(c.meaning) + " |\n";
    }
    return t;
}

// The text between the line that starts with begin and the line that starts with
// end; replaced by with when it is not null.
std::string Between(std::string& text, const std::string& begin, const std::string& end,
                    const std::string* with = nullptr) {
    size_t a = text.find(begin);
    if (a == std::string::npos) return "(no " + begin + ")";
    a = text.find('\n', a) + 1;
    size_t b = text.find(end, a);
    if (b == std::string::npos) return "(no " + end + ")";
    std::string inside = text.substr(a, b - a);
    if (with) text.replace(a, b - a, *with);
    return inside;
}

}  // namespace

TEST(Readme, KeyHelpDescribesExactlyTheKeysTheMainLoopTakes) {
    int rowsOfCode[256] = {}, rowsOfScan[256] = {};
    for (int i = 0; i < kKeyHelpCount; ++i) {
        for (uint8_t c : kKeyHelp[i].codes)
            if (c) ++rowsOfCode[c];
        for (uint8_t s : kKeyHelp[i].scans)
            if (s) ++rowsOfScan[s];
    }
    for (int k = 1; k < 256; ++k) {
        EXPECT_EQ(rowsOfCode[k], HandlesCode(static_cast<uint8_t>(k)) ? 1 : 0) << "code " << k;
        EXPECT_EQ(rowsOfScan[k], HandlesScan(static_cast<uint8_t>(k)) ? 1 : 0) << "scan " << k;
    }
}

TEST(Readme, TheKeyAndOptionTablesAreTheProgramsOwn) {
    std::string text = orb_test::ReadFile(kReadme);
    const std::string keys = KeyTableMarkdown(), options = OptionTableMarkdown();
    const std::string tools = ToolTableMarkdown();
    const char* write = std::getenv("ORB_WRITE_README");
    if (write && *write == '1') {
        Between(text, "<!-- key table", "<!-- end of key table", &keys);
        Between(text, "<!-- tool table", "<!-- end of tool table", &tools);
        Between(text, "<!-- option table", "<!-- end of option table", &options);
        orb_test::WriteFile(kReadme, text);
    }
    EXPECT_EQ(Between(text, "<!-- key table", "<!-- end of key table"), keys)
        << "run with ORB_WRITE_README=1 to update README.md";
    EXPECT_EQ(Between(text, "<!-- option table", "<!-- end of option table"), options)
        << "run with ORB_WRITE_README=1 to update README.md";
    EXPECT_EQ(Between(text, "<!-- tool table", "<!-- end of tool table"), tools)
        << "run with ORB_WRITE_README=1 to update README.md";
}

TEST(Readme, TheDemoScriptRunsTheTourItDescribes) {
    const std::string src = ORB_SOURCE_DIR;
    orb_test::RunResult r = orb_test::RunOrb(orb_test::ReadFile(src + "/examples/demo.txt"),
                                             {src + "/examples/inverter.ORB"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("Note 0: Technology ", 0), 0u) << r.err;
    orb_test::Picture check, box, undone;
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/demo-check.png", check));
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/demo-box.png", box));
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/demo-undone.png", undone));
    // The poly box between (330, 120) and (400, 170) is red, and gone after undo.
    EXPECT_EQ(box.At(365, 145), 0xAA0000u);
    EXPECT_NE(undone.At(365, 145), 0xAA0000u);
}
