// The command line as a user types it: the options whose failure must show in the
// exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/platform.h"
#include "support/orb_run.h"

using namespace orb_test;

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
        RunResult r = RunOrbBatch(c.args, dir);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
    // The same run with a usable snapshot succeeds.
    RunResult ok =
        RunOrbBatch({"--headless", "--events", "script.txt", "--snapshot", "s.png"}, dir);
    EXPECT_EQ(ok.status, 0) << ok.err;
    Picture p;
    EXPECT_TRUE(ReadPng(dir + "/s.png", p));
}
