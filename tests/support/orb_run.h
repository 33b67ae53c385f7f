// Runs the real orb program headless with an event script, the way a user's session
// would go, and reads back what it left: exit status, standard error lines (every
// message box writes one), and the snapshot's pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orb_test {

struct RunResult {
    int status = -1;       // exit status of orb
    std::string out, err;  // standard output and standard error
    std::string snapshot;  // path of the PNG written at the end ("" if none)
    std::string dir;       // the run's working folder
    // The user's data folder of the run (XDG_DATA_HOME is dir/.data): printer output
    // and recovered copies of untitled drawings.
    std::string data;
};

// A fresh empty folder under the test's temporary directory.
std::string MakeTempDir(const std::string& tag);

// Runs orb --headless in `dir` (a fresh folder when empty) with the script text as
// its event script, a snapshot at the end, and the extra arguments.
RunResult RunOrb(const std::string& script, const std::vector<std::string>& args = {},
                 const std::string& dir = "");

// Runs orb with exactly these arguments in `dir` (a fresh folder when empty), with no
// display in the environment: the way a batch run is started from a shell.
RunResult RunOrbBatch(const std::vector<std::string>& args, const std::string& dir = "");

// Replays script in this test's own process from now on, on a freshly reset headless
// machine (the planes are cleared; callers draw what they need afterwards). If the
// program waits for an event after the script is exhausted, the test process ends
// with status 3 and a line on standard error, so the test fails.
void ReplayScript(const std::string& script);

// A PNG read back as 0xRRGGBB pixels, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // The pixel at the system's screen coordinates (y counts up from the bottom line).
    uint32_t At(int x, int y) const { return pixels[(height - 1 - y) * width + x]; }
};
bool ReadPng(const std::string& path, Picture& picture);

// A folder beside the test binary (build/tests/NAME) for pictures a person may look at;
// made when missing.
std::string PicturesFolder(const std::string& name);

// Runs body in a child process, as an unprivileged user when asked (root ignores
// file permissions), and returns its exit status (98 when it did not exit, 99 when
// it could not drop its privileges).
int InChild(bool unprivileged, const std::function<int()>& body);

// Runs a shell command line made of the test's own words (never outside input), with
// the file stdinFile ("" = none) as its standard input; status, standard output and
// standard error come back as a RunResult's.
RunResult RunCommand(const std::string& commandLine, const std::string& stdinFile = "");

void WriteFile(const std::string& path, const std::string& text);
// The text as one word of a POSIX shell command line.
std::string ShellQuote(const std::string& text);
std::string ReadFile(const std::string& path);

}  // namespace orb_test
