// cmake --install as a Debian user runs it: into a prefix, the tree then moved, and
// the installed program run from a folder of its own on an installed example. It
// finds its data beside its own folder, not in the sources or the build.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/batch.h"
#include "platform/platform.h"
#include "support/orb_run.h"

using orb_test::MakeTempDir;
using orb_test::ReadFile;
using orb_test::WriteFile;

namespace {

// Runs a shell command in dir with no display; standard output and error in out.
int Shell(const std::string& dir, const std::string& command, std::string& out) {
    const std::string log = MakeTempDir("install-log") + "/log.txt";
    const int raw =
        std::system(("cd " + orb_test::ShellQuote(dir) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                     command + " >" + orb_test::ShellQuote(log) + " 2>&1")
                        .c_str());
    out = ReadFile(log);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TEST(Install, AnInstalledTreeRunsFromAnyFolderAfterAMove) {
    const std::string root = MakeTempDir("install");
    std::string out;
    ASSERT_EQ(Shell(root,
                    orb_test::ShellQuote(ORB_CMAKE_COMMAND) + " --install " +
                        orb_test::ShellQuote(ORB_BUILD_DIR) + " --prefix " +
                        orb_test::ShellQuote(root + "/usr"),
                    out),
              0)
        << out;
    // A relocated tree still finds its data: nothing of the prefix is compiled in.
    ASSERT_EQ(rename((root + "/usr").c_str(), (root + "/opt").c_str()), 0);
    const std::string prefix = root + "/opt";
    const std::string share = prefix + "/share/orb/";
    for (const std::string& file :
         {prefix + "/bin/orb", share + "ORB.RUL", share + "MY.FNT", share + "MY.MSG",
          share + "technologies/scmos-1.2um.RUL", share + "examples/inverter.ORB",
          share + "examples/demo.txt", prefix + "/share/applications/orb.desktop",
          prefix + "/share/icons/hicolor/scalable/apps/orb.svg", prefix + "/share/man/man1/orb.1"})
        EXPECT_TRUE(IsFile(file)) << file;
    EXPECT_EQ(access((prefix + "/bin/orb").c_str(), X_OK), 0);

    // From a folder of the user's, which holds no data files.
    const std::string home = MakeTempDir("install-user");
    const std::string orb = orb_test::ShellQuote(prefix + "/bin/orb");
    EXPECT_EQ(Shell(home, orb + " --version", out), 0);
    EXPECT_EQ(out, std::string("orb ") + orb::kPackageVersion + "\n");
    EXPECT_EQ(
        Shell(home, orb + " --check " + orb_test::ShellQuote(share + "examples/inverter.ORB"), out),
        0)
        << out;
    EXPECT_NE(out.find("Technology SCMOS-2.0um-Nwell | No rule violation."), std::string::npos)
        << out;
    // The editor headless: the font, the tips and the rules all found, the example read.
    WriteFile(home + "/tour.txt", "wait 7000\nkey V\nwait 100\nquit\n");
    EXPECT_EQ(Shell(home,
                    orb + " --headless --events tour.txt --snapshot tour.png " +
                        orb_test::ShellQuote(share + "examples/inverter.ORB"),
                    out),
              0)
        << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;  // no message box came up
    orb_test::Picture picture;
    EXPECT_TRUE(orb_test::ReadPng(home + "/tour.png", picture));

    // The manual page lists every option --help lists, from the same tables.
    const std::string page = ReadFile(prefix + "/share/man/man1/orb.1");
    auto roff = [](std::string s) {
        std::string r;
        for (char c : s) r += c == '-' ? std::string("\\-") : std::string(1, c);
        return r;
    };
    for (int k = 0; k < orb::kCommandLineOptionCount; ++k)
        EXPECT_NE(page.find(roff(orb::kCommandLineOptions[k].name) + "\\fR"), std::string::npos)
            << orb::kCommandLineOptions[k].name;
    for (int k = 0; k < orb::kBatchCommandCount; ++k)
        EXPECT_NE(page.find(".TP\n\\fB" + roff(orb::kBatchCommands[k].option) + "\\fR"),
                  std::string::npos)
            << orb::kBatchCommands[k].option;
    if (std::system("command -v groff >/dev/null 2>&1") == 0) {
        EXPECT_EQ(Shell(home,
                        "groff -man -Tutf8 -ww -z " +
                            orb_test::ShellQuote(prefix + "/share/man/man1/orb.1"),
                        out),
                  0)
            << out;
    }
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        EXPECT_EQ(Shell(home,
                        "desktop-file-validate " +
                            orb_test::ShellQuote(prefix + "/share/applications/orb.desktop"),
                        out),
                  0)
            << out;
    }
    // Nothing was written into the user's folder but what was asked for.
    EXPECT_FALSE(IsFile(home + "/ORB.PRN"));
}
