#include "support/orb_run.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace orb_test {

namespace {

// In the test process a run that waits for input after its script is exhausted must
// fail, not end the process with status 0 as the program does.
const bool kScriptEndFails = [] {
    orb::scriptEndStatus = 3;
    return true;
}();

// What the program keeps in the user's data folder (printer pages and recovered copies
// of untitled drawings) goes to a folder of this test process, never into the home
// folder of whoever runs the tests.
const bool kPrivateDataHome = [] {
    setenv("XDG_DATA_HOME", MakeTempDir("xdg").c_str(), 1);
    return true;
}();

std::string Quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot be escaped within single quotes, so each one closes the string, adds
    // \' and reopens it: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string ShellQuote(const std::string& text) {
    return Quote(text);
}

std::string MakeTempDir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orb-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the XXXXXX, so it needs a writable buffer ending in NUL.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    char* made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

RunResult RunOrb(const std::string& script, const std::vector<std::string>& args,
                 const std::string& dir) {
    RunResult r;
    r.dir = dir.empty() ? MakeTempDir("run") : dir;
    WriteFile(r.dir + "/script.txt", script);
    r.snapshot = r.dir + "/snapshot.png";
    r.data = r.dir + "/.data/orb";
    std::string cmd = "cd " + Quote(r.dir) + " && XDG_DATA_HOME=" + Quote(r.dir + "/.data") + " " +
                      Quote(ORB_BINARY) + " --headless --events script.txt --snapshot snapshot.png";
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >out.txt 2>err.txt";
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(r.dir + "/out.txt");
    r.err = ReadFile(r.dir + "/err.txt");
    return r;
}

RunResult RunOrbBatch(const std::vector<std::string>& args, const std::string& dir) {
    const std::string folder = dir.empty() ? MakeTempDir("batch") : dir;
    std::string cmd =
        "cd " + Quote(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(ORB_BINARY);
    for (const std::string& a : args) cmd += " " + Quote(a);
    RunResult r = RunCommand(cmd);
    r.dir = folder;
    return r;
}

RunResult RunCommand(const std::string& commandLine, const std::string& stdinFile) {
    RunResult r;
    // The output goes outside the run's folder, so a test can see every file orb wrote.
    const std::string io = MakeTempDir("batch-io");
    std::string cmd = "(" + commandLine + ")";
    if (!stdinFile.empty()) cmd += " <" + Quote(stdinFile);
    cmd += " >" + Quote(io + "/out.txt") + " 2>" + Quote(io + "/err.txt");
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(io + "/out.txt");
    r.err = ReadFile(io + "/err.txt");
    return r;
}

void ReplayScript(const std::string& script) {
    // Starting from default options keeps settings of an earlier test from carrying over.
    orb::platformOptions = orb::PlatformOptions{};
    orb::platformOptions.backend = orb::BackendKind::Headless;
    orb::ResetPlatform();
    std::string error;
    ASSERT_TRUE(orb::LoadEventScript(script, error)) << error;
}

bool ReadPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, so pixel i starts at byte 3 * i; bytes 18, 52,
    // 86 become 0x123456.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<uint32_t>(bytes[3 * i]) << 16 |
                            static_cast<uint32_t>(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return true;
}

std::string PicturesFolder(const std::string& name) {
    char buf[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length; on
    // failure the current folder serves instead.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string dir = ".";
    if (n > 0) {
        std::string exe(buf, static_cast<size_t>(n));
        dir = exe.substr(0, exe.rfind('/'));
    }
    dir += "/" + name;
    mkdir(dir.c_str(), 0755);
    return dir;
}

int InChild(bool unprivileged, const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        // The group must change first, because once the user is no longer root setgid would be
        // refused.
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        int r = body();
        // _exit does not flush stdio buffers, so output of the body would be lost without this
        // call.
        std::fflush(nullptr);
        _exit(r);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace orb_test
