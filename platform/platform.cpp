#include "platform/platform.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/events.h"
#include "platform/window.h"

namespace orb {

uint8_t displayPlanes[4][kPlaneBytes];
uint8_t paletteRegisters[16];
PlatformOptions platformOptions;
bool closeRequested = false;
int scriptEndStatus = 0;
int exhaustedInputKey = 0;
bool keepDesktopPointer = false;
int desktopPointerMoves = 0;

namespace {

// Keyboard buffer: bytes as ReadKeyChar hands them out (an extended key is a 0
// followed by its scan code).
std::deque<uint8_t> keyBuffer;

// Pointing device state in device coordinates (y down from the top line).
int pointerButtons = 0;
int pointerX = 320;
int pointerY = 240;
bool mouseReset = false;

// Button changes seen on the desktop, applied one per poll so that a quick click
// is never lost between two polls.
struct ButtonState {
    int buttons, x, y;
};
std::deque<ButtonState> liveButtons;
int livePointerX = 320, livePointerY = 240;

// Event script and where it stands.
std::vector<ScriptStep> script;
size_t scriptIndex = 0;
bool scriptLoaded = false;
// A `wait` line holds back the lines after it until the clock reaches this time (-1:
// none pending). The headless clock moves only while the program waits for input or
// pauses, never in the keyboard polls of a computation, so a wait after a command
// lasts from the end of that command's work, as it does for a person watching.
int64_t scriptWaitUntil = -1;
// Set when a poll of the device applied a pointer line, so that the keyboard check
// of the same poll does not also deliver the next key (the key would win and the
// button change would be lost).
bool pointerLineThisPoll = false;

// Headless virtual clock: milliseconds since the fixed start date and time.
int64_t virtualMs = 0;
bool clockSet = false;  // SetVirtualClockMs was called: the fixed date applies
constexpr int kStartYear = 2000, kStartMonth = 1, kStartDay = 3;
constexpr int kStartHour = 9, kStartMinute = 0, kStartSecond = 0;

bool windowOpen = false;
// A headless run that the display shows as it goes (the browser's replay): time stays
// virtual, frames reach the display, and the display gets its turn now and then.
bool displayMirror = false;
uint64_t lastMirrorYield = 0;
constexpr uint64_t kMirrorYieldMs = 100;
void PaceMirror();
bool textMode = false;
std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
int64_t lastPresentMs = -1000;
std::vector<uint8_t> presentedCopy;  // planes and palette of the last shown frame

FILE* recordOut = nullptr;
int64_t lastRecordMs = 0;
int recordedX = -1, recordedY = -1;

// The signal that asks the program to end, set by the handler and acted on at the
// next wait (writing files is not safe inside a handler).
volatile sig_atomic_t pendingSignal = 0;
TerminationHook terminationHook = nullptr;

void NoteSignal(int signal) {
    pendingSignal = signal;
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

// Ends the run for a signal that arrived, after the hook has saved the drawing.
void ActOnSignal() {
    if (!pendingSignal) return;
    int signal = pendingSignal;
    pendingSignal = 0;
    if (terminationHook) terminationHook(signal);
    EndRun(128 + signal);
}

bool snapshotFailed = false;  // a snapshot of the run could not be written

FILE* printerOut = nullptr;
bool printerTried = false;
bool printerFailed = false;  // a byte did not reach ORB.PRN since the last flush
// Where ORB was started: printer output goes there ("" before InitPlatform: the
// current folder).
std::string startFolder;
FolderHook printerFolderHook = nullptr;  // the program's folder for printer output

// Test device: pointer states handed out one per poll, keys waiting from a time on.
struct TestKey {
    int code, scan;
    int64_t atMs;
};
bool testDevice = false;
std::deque<TestPoll> testPolls;
std::deque<TestKey> testKeys;

// Window frames: at most one every kFrameMs; an idle wait wakes every kIdleWaitMs
// (the screen saver's minute count is the only thing that needs it).
constexpr int kFrameMs = 16;
constexpr int kIdleWaitMs = 250;

// The planes or the palette differ from the last frame shown.
bool FrameChanged() {
    size_t planeBytes = sizeof displayPlanes;
    return presentedCopy.size() != planeBytes + 16 ||
           std::memcmp(presentedCopy.data(), displayPlanes, planeBytes) != 0 ||
           std::memcmp(presentedCopy.data() + planeBytes, paletteRegisters, 16) != 0;
}

bool ScriptExhausted() {
    return !scriptLoaded || (scriptIndex >= script.size() && scriptWaitUntil < 0);
}

// Whether a wait line still holds the script back; clears it once its time has come.
bool ScriptWaitPending() {
    if (scriptWaitUntil < 0) return false;
    if (ElapsedMs() < scriptWaitUntil) return true;
    scriptWaitUntil = -1;
    return false;
}

void Record(const std::string& line) {
    if (!recordOut) return;
    int64_t now = ElapsedMs();
    int64_t gap = (now - lastRecordMs) / 10 * 10;
    if (gap >= 100) std::fprintf(recordOut, "wait %lld\n", static_cast<long long>(gap));
    lastRecordMs = now;
    std::fprintf(recordOut, "%s\n", line.c_str());
    std::fflush(recordOut);
}

void RecordPointer(int x, int y) {
    if (x == recordedX && y == recordedY) return;
    recordedX = x;
    recordedY = y;
    Record("move " + std::to_string(x) + " " + std::to_string(479 - y));
}

void PushKeyBytes(int code, int scan) {
    keyBuffer.push_back(static_cast<uint8_t>(code));
    if (code == 0) keyBuffer.push_back(static_cast<uint8_t>(scan));
}

// Moves the test keys whose time has come into the keyboard buffer.
void ReleaseTestKeys() {
    while (!testKeys.empty() && testKeys.front().atMs <= virtualMs) {
        PushKeyBytes(testKeys.front().code, testKeys.front().scan);
        testKeys.pop_front();
    }
}

// Advances the script by what one poll may see. A key waits in the buffer until it
// is read; a pointer line is applied only at a poll of the pointing device, one
// line per poll, so a press and its release are never seen together; a wait line
// holds back what follows until its time has passed.
void AdvanceScript(bool pointerPoll) {
    while (!ScriptExhausted() && keyBuffer.empty() && !ScriptWaitPending()) {
        if (scriptIndex >= script.size()) return;
        const ScriptStep& s = script[scriptIndex];
        // The live part of a recording counts its first pause from the last replayed
        // step, whose own pauses the copied script already holds.
        lastRecordMs = ElapsedMs();
        switch (s.op) {
            case ScriptOp::Key:
                PushKeyBytes(s.a, s.b);
                ++scriptIndex;
                return;
            case ScriptOp::Move:
            case ScriptOp::Press:
            case ScriptOp::Release:
                if (!pointerPoll) return;
                if (s.op == ScriptOp::Move) {
                    pointerX = s.a;
                    pointerY = 479 - s.b;
                } else if (s.op == ScriptOp::Press) {
                    pointerButtons |= s.a;
                } else {
                    pointerButtons &= ~s.a;
                }
                ++scriptIndex;
                pointerLineThisPoll = true;
                return;
            case ScriptOp::Wait:
                ++scriptIndex;
                scriptWaitUntil = ElapsedMs() + s.a;
                break;
            case ScriptOp::Snap:
                ++scriptIndex;
                if (!WritePng(s.text)) {
                    std::fprintf(stderr, "orb: cannot write %s\n", s.text.c_str());
                    snapshotFailed = true;
                }
                break;
            case ScriptOp::Quit:
                EndRun(0);
        }
    }
}

// A shown headless run presents and lets the display paint every kMirrorYieldMs of
// real time: the replay is seen, and long computations pay little for it.
void PaceMirror() {
    if (!displayMirror) return;
    uint64_t now = WindowTicksMs();
    if (now - lastMirrorYield < kMirrorYieldMs) return;
    lastMirrorYield = now;
    PresentIfDue();
    YieldToDisplay();
}

void PumpLive() {
    PaceMirror();
    if (!windowOpen) return;
    PumpWindow();
    PresentIfDue();
}

std::string ExecutableDir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    std::string path(buf);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool Readable(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------

const CommandLineOption kCommandLineOptions[] = {
    {"layout", "",
     "the first argument that is not an option: a layout file read at start; its "
     "extension becomes .ORB (chip and chip.txt both read chip.ORB)"},
    {"--headless", "", "no window: input comes from an event script, time is virtual"},
    {"--events", "FILE",
     "replay an event script (headless, or in the window as a demo; in the window the "
     "mouse and keyboard take over when it ends)"},
    {"--record", "FILE",
     "window only: write this session's input as an event script that --events replays"},
    {"--snapshot", "FILE.png",
     "write the screen as a PNG when the run ends (status 2 when it cannot be written)"},
    {"--scale", "N",
     "window pixels per screen pixel, 1 to 8 (default: the largest that fits the desktop)"},
    {"--simulate", "",
     "no window: read and extract the layout, run one transient simulation of the rule "
     "file's window with the stimuli and plotted nodes of its labels, and print each "
     "crossing of half the supply by a plotted node as NAME rise SECONDS or NAME fall "
     "SECONDS, in time order"},
    {"--csv", "FILE",
     "with --simulate: also write every display point as a row (time in seconds, then one "
     "column per plotted node)"},
    {"--end", "T",
     "with --simulate: the simulated window instead of the rule file's (20n; suffixes f p n "
     "u m)"},
    {"--step", "T", "with --simulate: the time step instead of the rule file's (5p)"},
    {"--dc", "",
     "simulate the DC transfer sweep of the plotted input instead: rows of input and "
     "output voltage"},
    {"--rules", "FILE.RUL", "with --simulate: the rule file instead of ORB.RUL"},
    {"--json", "",
     "with --simulate, --check, --extract, --function and --expect: one JSON document per "
     "file on standard output instead of text (the schema is in the README)"},
};
const int kCommandLineOptionCount = static_cast<int>(std::size(kCommandLineOptions));

namespace {

bool KnownOption(const std::string& name) {
    for (const CommandLineOption& o : kCommandLineOptions)
        if (name == o.name) return true;
    return false;
}

// A snapshot is written when the run ends; a path that cannot take it is refused at
// the start, before a long script has run for nothing.
bool SnapshotWritable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

int ParseCommandLine(int argc, char** argv) {
    platformOptions = PlatformOptions();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                into = arg.substr(eq + 1);
            } else if (i + 1 < argc) {
                into = argv[++i];
            } else {
                into.clear();
            }
            return !into.empty();
        };
        std::string name = arg.substr(0, arg.find('='));
        // An option the table does not list is ignored, as the program always has,
        // but said, so a typing error shows; and --help lists every option there is.
        if (!arg.empty() && arg[0] == '-' && !KnownOption(name)) {
            std::fprintf(stderr, "orb: unknown option %s ignored (orb --help lists them)\n",
                         arg.c_str());
            continue;
        }
        if (name == "--headless") {
            platformOptions.backend = BackendKind::Headless;
        } else if (name == "--events" || name == "--record" || name == "--snapshot") {
            std::string& into = name == "--events"   ? platformOptions.eventsFile
                                : name == "--record" ? platformOptions.recordFile
                                                     : platformOptions.snapshotFile;
            if (!value(into)) {
                std::fprintf(stderr, "orb: %s needs a file name\n", name.c_str());
                return 2;
            }
        } else if (name == "--json") {
            platformOptions.json = true;
        } else if (name == "--simulate" || name == "--dc") {
            platformOptions.simulate = true;
            if (name == "--dc") platformOptions.simulateDc = true;
        } else if (name == "--csv" || name == "--end" || name == "--step" || name == "--rules") {
            std::string& into = name == "--csv"    ? platformOptions.csvFile
                                : name == "--end"  ? platformOptions.simEnd
                                : name == "--step" ? platformOptions.simStep
                                                   : platformOptions.rulesFile;
            if (!value(into)) {
                std::fprintf(stderr, "orb: %s needs a value\n", name.c_str());
                return 2;
            }
        } else if (name == "--scale") {
            std::string v;
            int n = value(v) ? std::atoi(v.c_str()) : 0;
            if (n < 1 || n > 8) {
                std::fprintf(stderr, "orb: --scale needs a whole factor from 1 to 8\n");
                return 2;
            }
            platformOptions.scale = n;
            platformOptions.scaleGiven = true;
        } else if (!arg.empty() && arg[0] == '-') {
            continue;  // a listed option that another part of the program reads
        } else if (platformOptions.layoutArg.empty()) {
            platformOptions.layoutArg = arg;
        }
    }
    if (!platformOptions.rulesFile.empty() && !platformOptions.simulate)
        std::fprintf(stderr,
                     "orb: --rules is read by --simulate and the batch commands; ignored\n");
    const std::string& snap = platformOptions.snapshotFile;
    if (!snap.empty() && !SnapshotWritable(snap)) {
        std::fprintf(stderr, "orb: cannot write the snapshot %s\n", snap.c_str());
        return 2;
    }
    return 0;
}

void ResetPlatform() {
    std::memset(displayPlanes, 0, sizeof displayPlanes);
    std::memset(paletteRegisters, 0, sizeof paletteRegisters);
    keyBuffer.clear();
    liveButtons.clear();
    pointerButtons = 0;
    pointerX = 320;
    pointerY = 240;
    mouseReset = false;
    script.clear();
    scriptIndex = 0;
    scriptLoaded = false;
    scriptWaitUntil = -1;
    virtualMs = 0;
    clockSet = false;
    closeRequested = false;
    textMode = false;
    if (printerOut) std::fclose(printerOut);
    printerOut = nullptr;
    printerTried = false;
    printerFailed = false;
    startFolder.clear();
    testDevice = false;
    snapshotFailed = false;
    testPolls.clear();
    testKeys.clear();
}

bool LoadEventScript(const std::string& text, std::string& error) {
    script.clear();
    scriptIndex = 0;
    scriptLoaded = false;
    scriptWaitUntil = -1;
    if (!ParseEventScript(text, script, error)) return false;
    scriptLoaded = true;
    return true;
}

bool ScriptPlayedOut() {
    return ScriptExhausted() && keyBuffer.empty();
}

int InitPlatform() {
    ResetPlatform();
    IgnoreFileSizeLimitSignal();
    InstallSignalHandlers();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) startFolder = cwd;
    std::string scriptText;
    if (!platformOptions.eventsFile.empty()) {
        // A folder opens like a file but reads nothing; it must not pass for an empty
        // script that replays nothing and succeeds.
        struct stat st;
        if (stat(platformOptions.eventsFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            !ReadWholeFile(platformOptions.eventsFile, scriptText)) {
            std::fprintf(stderr, "orb: cannot read event script %s\n",
                         platformOptions.eventsFile.c_str());
            return 2;
        }
        std::string error;
        if (!LoadEventScript(scriptText, error)) {
            std::fprintf(stderr, "orb: event script %s, %s\n", platformOptions.eventsFile.c_str(),
                         error.c_str());
            return 2;
        }
    }
    if (platformOptions.backend == BackendKind::Window) {
        std::string reason;
        if (!OpenWindow(platformOptions.scaleGiven ? platformOptions.scale : 0, reason)) {
            std::fprintf(stderr,
                         "orb: no display (%s); run it under xvfb-run (xvfb-run -a orb ...) "
                         "or headless (orb --headless --events FILE --snapshot FILE.png)\n",
                         reason.c_str());
            return 1;
        }
        windowOpen = true;
        if (!platformOptions.recordFile.empty()) {
            recordOut = std::fopen(platformOptions.recordFile.c_str(), "w");
            if (!recordOut) {
                std::fprintf(stderr, "orb: cannot create %s\n", platformOptions.recordFile.c_str());
                CloseWindow();
                return 2;
            }
            std::fprintf(recordOut, "# recorded by orb\n");
            // A session that begins with a replayed script records the script first,
            // so that the recording alone replays the whole session.
            if (!scriptText.empty()) {
                std::fprintf(recordOut, "# replayed from %s\n%s%s# live input\n",
                             platformOptions.eventsFile.c_str(), scriptText.c_str(),
                             scriptText.back() == '\n' ? "" : "\n");
                std::fflush(recordOut);
            }
        }
    }
    if (!windowOpen && DisplayShowsHeadlessRuns()) {
        std::string reason;
        if (!OpenWindow(0, reason)) {
            std::fprintf(stderr, "orb: no display (%s)\n", reason.c_str());
            return 1;
        }
        displayMirror = true;
    }
    startTime = std::chrono::steady_clock::now();
    return 0;
}

bool HeadlessMode() {
    return !windowOpen;
}

void EndRun(int status) {
    if (!platformOptions.snapshotFile.empty() && !WritePng(platformOptions.snapshotFile)) {
        std::fprintf(stderr, "orb: cannot write %s\n", platformOptions.snapshotFile.c_str());
        snapshotFailed = true;
    }
    // A picture that was asked for and not written is a failed run.
    if (snapshotFailed && status == 0) status = 2;
    if (recordOut) std::fclose(recordOut);
    recordOut = nullptr;
    if (printerOut) std::fclose(printerOut);
    printerOut = nullptr;
    if (displayMirror) ForcePresent();  // the display ends on the snapshot's picture
    if (windowOpen || displayMirror) CloseWindow();
    windowOpen = false;
    displayMirror = false;
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

// ---- Video -------------------------------------------------------------------------

void EnterGraphicsMode() {
    std::memset(displayPlanes, 0, sizeof displayPlanes);
    textMode = false;
}

void SelectPlaneHardware(int) {
    // Planes are plain memory here; the screen module addresses them directly.
}

void SetPaletteHardware(int reg, int value) {
    if (reg < 0 || reg > 15) return;
    paletteRegisters[reg] = static_cast<uint8_t>(value & 63);
}

void EnterTextMode() {
    textMode = true;
}

void WriteText(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

uint32_t RegisterColour(int value) {
    // EGA rgbRGB: bits 5-3 the secondary (one third) red, green, blue, bits 2-0 the
    // primary (two thirds) ones.
    auto channel = [value](int primary, int secondary) {
        return ((value >> primary) & 1) * 0xAA + ((value >> secondary) & 1) * 0x55;
    };
    return static_cast<uint32_t>(channel(2, 5) << 16 | channel(1, 4) << 8 | channel(0, 3));
}

void FrameToRgb(uint32_t* out) {
    FrameRowsToRgb(out, 0, kScreenHeight - 1);
}

void FrameRowsToRgb(uint32_t* out, int top, int bottom) {
    uint32_t colour[16];
    for (int i = 0; i < 16; ++i) colour[i] = RegisterColour(paletteRegisters[i]);
    out += top * kScreenWidth;
    for (int offset = top * 80; offset < (bottom + 1) * 80; ++offset) {
        unsigned p0 = displayPlanes[0][offset], p1 = displayPlanes[1][offset];
        unsigned p2 = displayPlanes[2][offset], p3 = displayPlanes[3][offset];
        for (int bit = 7; bit >= 0; --bit)
            *out++ = colour[((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1 | ((p2 >> bit) & 1) << 2 |
                            ((p3 >> bit) & 1) << 3];
    }
}

uint32_t PixelColour(int x, int row) {
    int offset = row * 80 + (x >> 3);
    int bit = 7 - (x & 7);
    int index = 0;
    for (int p = 0; p < 4; ++p) index |= ((displayPlanes[p][offset] >> bit) & 1) << p;
    return RegisterColour(paletteRegisters[index]);
}

void PresentIfDue() {
    if ((!windowOpen && !displayMirror) || textMode) return;
    int64_t now = windowOpen ? ElapsedMs() : static_cast<int64_t>(WindowTicksMs());
    if (now - lastPresentMs < kFrameMs) return;
    lastPresentMs = now;
    if (!FrameChanged()) return;
    size_t planeBytes = sizeof displayPlanes;
    // Only the rows that differ from the picture last shown are converted and sent: a
    // moving cursor changes a few rows, and the whole frame costs far more to show.
    int top = 0, bottom = kScreenHeight - 1;
    if (presentedCopy.size() == planeBytes + 16 &&
        std::memcmp(presentedCopy.data() + planeBytes, paletteRegisters, 16) == 0) {
        auto rowChanged = [](int row) {
            for (int p = 0; p < 4; ++p)
                if (std::memcmp(presentedCopy.data() + p * kPlaneBytes + row * 80,
                                displayPlanes[p] + row * 80, 80) != 0)
                    return true;
            return false;
        };
        while (top < bottom && !rowChanged(top)) ++top;
        while (bottom > top && !rowChanged(bottom)) --bottom;
    }
    presentedCopy.resize(planeBytes + 16);
    std::memcpy(presentedCopy.data(), displayPlanes, planeBytes);
    std::memcpy(presentedCopy.data() + planeBytes, paletteRegisters, 16);
    static std::vector<uint32_t> rgb(kScreenWidth * kScreenHeight);
    FrameRowsToRgb(rgb.data(), top, bottom);
    PresentWindow(rgb.data(), top, bottom);
}

void ForcePresent() {
    presentedCopy.clear();
    lastPresentMs = -1000;
    PresentIfDue();
}

namespace {

// Fills one row of a picture: 3 bytes a pixel (RGB) or 1 (grey).
using PngRowFill = void (*)(const void* source, int row, uint8_t* line);

// Writes a picture, encoded in memory by the back-end and then replaced whole: a
// failed write (full disk, file-size limit) leaves an older picture as it was and no
// cut one.
bool WriteSizedPng(const std::string& path, int width, int height, bool grey, PngRowFill fill,
                   const void* source) {
    const int channels = grey ? 1 : 3;
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    std::vector<uint8_t> pixels(rowBytes * height);
    for (int row = 0; row < height; ++row) fill(source, row, pixels.data() + row * rowBytes);
    std::string bytes;
    return EncodePng(width, height, channels, pixels.data(), bytes) &&
           ReplaceFileWhole(path, bytes);
}

bool WriteScreenPng(const std::string& path, bool grey, PngRowFill fill, const void* source) {
    return WriteSizedPng(path, kScreenWidth, kScreenHeight, grey, fill, source);
}

// source: the width and the pixels of a WriteRgbPng call.
struct RgbImage {
    int width;
    const uint32_t* pixels;
};
void ImageRowRgb(const void* source, int row, uint8_t* line) {
    const RgbImage& image = *static_cast<const RgbImage*>(source);
    const uint32_t* p = image.pixels + static_cast<size_t>(row) * image.width;
    for (int x = 0; x < image.width; ++x) {
        line[x * 3] = static_cast<uint8_t>(p[x] >> 16);
        line[x * 3 + 1] = static_cast<uint8_t>(p[x] >> 8);
        line[x * 3 + 2] = static_cast<uint8_t>(p[x]);
    }
}

void ScreenRowRgb(const void*, int row, uint8_t* line) {
    for (int x = 0; x < kScreenWidth; ++x) {
        uint32_t c = PixelColour(x, row);
        line[x * 3] = static_cast<uint8_t>(c >> 16);
        line[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
        line[x * 3 + 2] = static_cast<uint8_t>(c);
    }
}

// Printed dots are black on white paper.
void PageRowGrey(const void* source, int row, uint8_t* line) {
    const uint8_t* dots = static_cast<const uint8_t*>(source) + row * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) line[x] = dots[x] ? 0 : 255;
}

}  // namespace

bool WritePng(const std::string& path) {
    return WriteScreenPng(path, false, ScreenRowRgb, nullptr);
}

bool WriteRgbPng(const std::string& path, int width, int height, const uint32_t* pixels) {
    if (width < 1 || height < 1) return false;
    const RgbImage image{width, pixels};
    return WriteSizedPng(path, width, height, false, ImageRowRgb, &image);
}

// ---- Pointing device -------------------------------------------------------------

int MouseRequest(int function, int& buttons, int& x, int& y) {
    switch (function) {
        case 0:
            mouseReset = true;
            pointerButtons = 0;
            return -1;  // a device is always present
        case 3:
            if (testDevice) {
                if (!testPolls.empty()) {
                    const TestPoll& p = testPolls.front();
                    virtualMs += p.advanceMs;
                    pointerButtons = p.buttons;
                    pointerX = p.x;
                    pointerY = p.y;
                    if (p.close) closeRequested = true;
                    testPolls.pop_front();
                }
                buttons = pointerButtons;
                x = pointerX;
                y = pointerY;
                return 0;
            }
            PumpLive();
            pointerLineThisPoll = false;
            if (!ScriptExhausted()) {
                AdvanceScript(true);
            } else if (windowOpen) {
                if (!liveButtons.empty()) {
                    ButtonState s = liveButtons.front();
                    liveButtons.pop_front();
                    RecordPointer(s.x, s.y);
                    int changed = s.buttons ^ pointerButtons;
                    for (int bit = 1; bit <= 2; bit <<= 1)
                        if (changed & bit)
                            Record(std::string(s.buttons & bit ? "press " : "release ") +
                                   (bit == 1 ? "left" : "right"));
                    pointerButtons = s.buttons;
                    pointerX = s.x;
                    pointerY = s.y;
                } else {
                    pointerX = livePointerX;
                    pointerY = livePointerY;
                }
            }
            buttons = pointerButtons;
            x = pointerX;
            y = pointerY;
            return 0;
        case 4:
            if (!keepDesktopPointer) ++desktopPointerMoves;
            pointerX = x < 0 ? 0 : x > 639 ? 639 : x;
            pointerY = y < 0 ? 0 : y > 479 ? 479 : y;
            if (windowOpen && ScriptExhausted()) {
                livePointerX = pointerX;
                livePointerY = pointerY;
                if (!keepDesktopPointer) WarpWindowPointer(pointerX, pointerY);
            }
            return 0;
        default:
            return 0;
    }
}

void QueueLiveButtons(int buttons, int x, int y) {
    if (!ScriptExhausted()) return;  // a replay owns the device until it ends
    liveButtons.push_back({buttons, x, y});
    livePointerX = x;
    livePointerY = y;
}

void SetLivePointer(int x, int y) {
    livePointerX = x < 0 ? 0 : x > 639 ? 639 : x;
    livePointerY = y < 0 ? 0 : y > 479 ? 479 : y;
}

int DoubleClickMs() {
    return windowOpen ? WindowDoubleClickMs() : 500;
}

void DiscardTypeAhead() {
    PumpLive();
    keyBuffer.clear();
    if (!liveButtons.empty()) {
        // The buttons are as the last change left them, but no change is reported.
        pointerButtons = liveButtons.back().buttons;
        liveButtons.clear();
    }
}

// ---- Keyboard ----------------------------------------------------------------------

void PushLiveKey(int code, int scan) {
    if (!ScriptExhausted()) return;
    RecordPointer(livePointerX, livePointerY);
    Record(code == 0 ? "ext " + ScanCodeName(scan) : "key " + KeyName(code));
    PushKeyBytes(code, scan);
}

void RecordActedKey(int code) {
    RecordPointer(livePointerX, livePointerY);
    Record("key " + KeyName(code));
}

bool KeyWaiting() {
    if (testDevice) {
        ReleaseTestKeys();
        return !keyBuffer.empty();
    }
    PumpLive();
    if (pointerLineThisPoll)
        pointerLineThisPoll = false;
    else
        AdvanceScript(false);
    return !keyBuffer.empty();
}

int ReadKeyChar() {
    if (keyBuffer.empty()) KeyWaiting();
    if (keyBuffer.empty()) return 0;
    int c = keyBuffer.front();
    keyBuffer.pop_front();
    return c;
}

// ---- Time --------------------------------------------------------------------------

int64_t ElapsedMs() {
    if (!windowOpen) return virtualMs;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 startTime)
        .count();
}

void DelayMs(int ms) {
    if (ms <= 0) return;
    if (!windowOpen) {
        virtualMs += ms;
        PaceMirror();
        return;
    }
    // Sleep in short slices so the window keeps answering during long pauses.
    int64_t end = ElapsedMs() + ms;
    for (int64_t now = ElapsedMs(); now < end; now = ElapsedMs()) {
        ActOnSignal();
        PumpLive();
        int64_t slice = end - now < 10 ? end - now : 10;
        SleepWindowMs(static_cast<int>(slice));
    }
}

void WaitForInput() {
    ActOnSignal();
    if (testDevice) {
        virtualMs += 10;
        if (testPolls.empty() && testKeys.empty() && keyBuffer.empty()) {
            std::fprintf(stderr, "orb: the test device has no more input\n");
            std::abort();
        }
        return;
    }
    if (!windowOpen) {
        // The program is idle: a pending wait line's time passes now; otherwise an
        // empty poll lets 10 ms go by.
        if (scriptWaitUntil > virtualMs)
            virtualMs = scriptWaitUntil;
        else
            virtualMs += 10;
        PaceMirror();
        if (ScriptExhausted() && keyBuffer.empty() && exhaustedInputKey != 0) {
            PushKeyBytes(exhaustedInputKey, 0);
            return;
        }
        if (ScriptExhausted() && keyBuffer.empty()) {
            if (scriptEndStatus != 0)
                std::fprintf(stderr, "orb: the event script ran out at a wait for an event\n");
            EndRun(scriptEndStatus);
        }
        return;
    }
    PresentIfDue();
    if (!keyBuffer.empty() || !liveButtons.empty()) return;
    // A replay waiting out a wait line sleeps as the desktop's input would let it.
    const bool replayWaits = scriptWaitUntil >= 0 && ElapsedMs() < scriptWaitUntil;
    if (!ScriptExhausted() && !replayWaits) return;
    // Sleep until the desktop has input. A picture the frame cap held back is shown
    // when its frame is due, so the last change never waits for the next event.
    int timeout = kIdleWaitMs;
    if (replayWaits && scriptWaitUntil - ElapsedMs() < timeout)
        timeout = static_cast<int>(scriptWaitUntil - ElapsedMs());
    if (!textMode && FrameChanged()) {
        int64_t left = lastPresentMs + kFrameMs - ElapsedMs();
        timeout = left < 1 ? 1 : static_cast<int>(left);
    }
    WaitWindowEvent(timeout);
}

namespace {

// The fixed headless date serves the replay of an event script only (reproducible
// pictures and files); a batch run or any other run without one dates its files by
// the real clock.
std::tm LocalNow() {
    std::tm t{};
    if (!windowOpen && (scriptLoaded || testDevice || clockSet)) {
        t.tm_year = kStartYear - 1900;
        t.tm_mon = kStartMonth - 1;
        t.tm_mday = kStartDay;
        t.tm_hour = kStartHour;
        t.tm_min = kStartMinute;
        t.tm_sec = kStartSecond + static_cast<int>(virtualMs / 1000);
        t.tm_isdst = 0;
        time_t tt = timegm(&t);
        gmtime_r(&tt, &t);
        return t;
    }
    time_t now = std::time(nullptr);
    localtime_r(&now, &t);
    return t;
}

}  // namespace

void ReadClockTime(int& hour, int& minute, int& second) {
    std::tm t = LocalNow();
    hour = t.tm_hour;
    minute = t.tm_min;
    second = t.tm_sec;
}

void ReadClockDate(int& year, int& month, int& day) {
    std::tm t = LocalNow();
    year = t.tm_year % 100;
    month = t.tm_mon + 1;
    day = t.tm_mday;
}

// ---- Ending by a signal ------------------------------------------------------------

void SetTerminationHook(TerminationHook hook) {
    terminationHook = hook;
}

void DisplayClosing() {
    if (terminationHook) terminationHook(SIGHUP);
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        default:
            return "signal " + std::to_string(signal);
    }
}

// ---- Printer port ------------------------------------------------------------------

int PrinterStatus() {
    if (!printerTried) {
        printerTried = true;
        printerOut = std::fopen(PrinterFilePath().c_str(), "ab");
    }
    return printerOut && !printerFailed ? 128 + 16 : 8;
}

// The end of a dump: a failed one is over, so the next dump tries the file again,
// in the folder the program names then (the design may have moved meanwhile).
bool PrinterFlush() {
    bool whole = !printerFailed;
    if (printerOut) whole = std::fclose(printerOut) == 0 && whole;
    printerOut = nullptr;
    printerTried = false;
    printerFailed = false;
    return whole;
}

void SetPrinterFolderHook(FolderHook hook) {
    printerFolderHook = hook;
}

// A file name in the printer's folder: the program's choice, else the start folder.
std::string InStartFolder(const std::string& name) {
    std::string folder = printerFolderHook ? printerFolderHook() : std::string();
    if (folder.empty()) folder = startFolder;
    if (folder.empty()) return name;
    return (folder == "/" ? "" : folder) + "/" + name;
}

std::string PrinterFilePath() {
    return InStartFolder("ORB.PRN");
}

std::string WritePagePicture(const std::vector<uint8_t>& dots) {
    if (dots.size() != static_cast<size_t>(kScreenWidth) * kScreenHeight) return "";
    std::string path;
    for (int n = 1; path.empty() && n < 100000; ++n) {
        std::string candidate = InStartFolder("ORB-PAGE-" + std::to_string(n) + ".png");
        if (access(candidate.c_str(), F_OK) != 0) path = candidate;
    }
    if (path.empty() || !WriteScreenPng(path, true, PageRowGrey, dots.data())) return "";
    return path;
}

// A byte that cannot be written (full disk, file-size limit) makes the port report
// an error, which stops the dump as a printer fault would.
void PrinterWrite(uint8_t byte) {
    if (PrinterStatus() != 128 + 16) return;
    if (std::fputc(byte, printerOut) == EOF) printerFailed = true;
}

// ---- Reports and files --------------------------------------------------------------

void ReportMessageLine(const std::string& title, const std::string& first,
                       const std::string& second) {
    if (windowOpen) return;
    std::fprintf(stderr, "%s: %s | %s\n", title.c_str(), first.c_str(), second.c_str());
    std::fflush(stderr);
}

std::string FindDataFile(const std::string& name) {
    if (Readable(name)) return name;
    // Found from where the program is, never from where it was built: installed, the
    // data lies in share/orb beside bin/ (wherever the tree was moved); in a build
    // folder, in its data link (one or two folders up for the tests and tools).
    std::string exe = ExecutableDir();
    const std::string candidates[] = {exe + "/" + ORB_DATA_FROM_BINARY + "/", exe + "/data/",
                                      exe + "/../data/", exe + "/../../data/"};
    for (const std::string& dir : candidates)
        if (Readable(dir + name)) return dir + name;
    return name;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return !failed;
}

// ---- Test device --------------------------------------------------------------------

void UseTestDevice() {
    testDevice = true;
}

void QueueTestPoll(const TestPoll& poll) {
    testPolls.push_back(poll);
}

void PushTestKey(int code, int scan, int64_t atMs) {
    // Kept in time order so that ReleaseTestKeys can stop at the first future key.
    auto at = testKeys.end();
    while (at != testKeys.begin() && (at - 1)->atMs > atMs) --at;
    testKeys.insert(at, TestKey{code, scan, atMs});
}

void SetVirtualClockMs(int64_t ms) {
    virtualMs = ms;
    clockSet = true;
}

void TypeAheadKey(int code, int scan) {
    PushKeyBytes(code, scan);
}

}  // namespace orb
