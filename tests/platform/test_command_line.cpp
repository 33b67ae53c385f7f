// The command line as a user types it: the usage table, and the options whose
// failure must show in the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/platform.h"
#include "support/orb_run.h"

using namespace orb_test;

TEST(CommandLine, HelpPrintsEveryRowOfTheUsageTableAndRunsNothing) {
    RunResult r = RunOrbWithArgs({"--help", "--headless"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, orb::UsageText());
    // One line per row, in the table's order, after the usage line.
    size_t at = r.out.find("usage: orb [options] [layout]\n");
    ASSERT_EQ(at, 0u);
    for (int i = 0; i < orb::kCommandLineOptionCount; ++i) {
        const orb::CommandLineOption& o = orb::kCommandLineOptions[i];
        size_t row = r.out.find(std::string("\n  ") + o.name, at);
        ASSERT_NE(row, std::string::npos) << o.name;
        EXPECT_NE(r.out.find(o.meaning, row), std::string::npos) << o.name;
        at = row + 1;
    }
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), orb::kCommandLineOptionCount + 1);
}

TEST(CommandLine, ScriptsAndSnapshotsThatCannotBeUsedEndWithStatusTwo) {
    std::string dir = MakeTempDir("cmdline");
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    WriteFile(dir + "/script.txt", "key Esc\n");
    WriteFile(dir + "/late.txt", "snap folder\nkey Esc\n");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        // A folder as the script used to replay nothing and succeed.
        {{"--headless", "--events", "folder"}, "orb: cannot read event script folder\n"},
        {{"--headless", "--events", "missing.txt"}, "orb: cannot read event script missing.txt\n"},
        // A snapshot that cannot be written is refused before the run.
        {{"--headless", "--events", "script.txt", "--snapshot", "folder"},
         "orb: cannot write the snapshot folder\n"},
        {{"--headless", "--events", "script.txt", "--snapshot", "nowhere/s.png"},
         "orb: cannot write the snapshot nowhere/s.png\n"},
        // A snap line that fails: the run goes on, and ends with status 2.
        {{"--headless", "--events", "late.txt"}, "orb: cannot write folder\n"},
    };
    for (const auto& c : cases) {
        RunResult r = RunOrbWithArgs(c.args, dir);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
    // The same run with a usable snapshot succeeds.
    RunResult ok =
        RunOrbWithArgs({"--headless", "--events", "script.txt", "--snapshot", "s.png"}, dir);
    EXPECT_EQ(ok.status, 0) << ok.err;
    Picture p;
    EXPECT_TRUE(ReadPng(dir + "/s.png", p));
}
