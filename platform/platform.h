// The machine ORB runs on: display memory and palette, pointing device, keyboard,
// clock, delays, printer port and data-file lookup. Everything above this layer is
// written against these services only. Two backends sit behind them, chosen at
// start: a display (the desktop's SDL2 window, or in the browser build the page's
// canvas: window.h, one of them picked by the build) and a headless one driven by an
// event script with a virtual clock, so that every headless run is reproducible. In
// the browser a headless run is also shown in the canvas as it goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb {

// ---- Display memory -------------------------------------------------------------
// Four bit planes of 640 x 480; row 0 of a plane is the TOP display line, 80 bytes
// a row, the leftmost pixel of a byte in bit 7. The screen module writes here
// directly, as into video memory; the backends show it through the palette.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kPlaneBytes = 80 * 480;
extern uint8_t displayPlanes[4][kPlaneBytes];
extern uint8_t paletteRegisters[16];  // 6-bit EGA rgbRGB values

// ---- Options and lifecycle --------------------------------------------------------
enum class BackendKind { Window, Headless };

struct PlatformOptions {
    BackendKind backend = BackendKind::Window;
    int scale = 2;             // window pixels per screen pixel
    bool scaleGiven = false;   // --scale was given; else the window picks what fits
    std::string eventsFile;    // event script to replay ("" = none)
    std::string recordFile;    // where the window backend records input ("" = none)
    std::string snapshotFile;  // PNG written when the run ends ("" = none)
    std::string layoutArg;     // first argument that is not one of ours ("" = none)
    // --simulate: one simulation run from the command line, no window (simbatch.h);
    // the values of --csv, --end and --step are checked by the run itself.
    bool simulate = false;
    bool simulateDc = false;  // --dc (implies --simulate): the transfer sweep instead
    std::string csvFile, simEnd, simStep;
    std::string rulesFile;  // --rules with --simulate: the rule file instead of ORB.RUL
    bool json = false;      // --json with --simulate: the crossings as one JSON document
};
extern PlatformOptions platformOptions;

// One row of the command line's usage table: what is typed and what it does.
struct CommandLineOption {
    const char* name;      // "--scale", or "layout" for the layout argument
    const char* argument;  // "N", "FILE", or "" for a switch
    const char* meaning;
};
// Every option of the editor, in the order --help lists them (the batch runs have
// their own table, model/batch.h). ParseCommandLine takes only the options listed
// here: one that is not is warned about and ignored, so add the row with the option.
extern const CommandLineOption kCommandLineOptions[];
extern const int kCommandLineOptionCount;

// Reads the command line into platformOptions. Returns 0, or 2 after printing a
// one-line reason to standard error (bad option value, missing file name, a
// snapshot that cannot be written). An unknown option is ignored with a one-line
// warning.
int ParseCommandLine(int argc, char** argv);
// Opens the backend (window or script). Returns 0, or an exit status after printing
// why (2 for a malformed event script, 1 when no window can be opened).
int InitPlatform();
// Ends the run now: writes the snapshot if one was asked for, closes the recording
// and the window, and exits the process with that status.
[[noreturn]] void EndRun(int status);
// Replaces the event script with one given as text (tests replay scripts in this
// process). Returns false with "line N: reason" in error for a malformed script.
bool LoadEventScript(const std::string& text, std::string& error);
// Whether the event script has played out: every step taken and no key of it left
// unread (tests that replay a script in this process read events until then).
bool ScriptPlayedOut();
// Exit status of a headless run whose script is exhausted at a wait for an event: 0
// for the program. The tests set another, so that a run that stops waiting for input
// that never comes fails instead of ending the test process as a pass.
extern int scriptEndStatus;
// When not 0, a headless wait for an event with the script and the keyboard buffer
// exhausted receives this key instead of ending the run: the fuzzing harnesses run
// the program's commands with no user and answer every message box with Enter.
// Not touched by ResetPlatform.
extern int exhaustedInputKey;
// Resets the headless machine to its power-on state (tests use it).
void ResetPlatform();
bool HeadlessMode();

// ---- Video -------------------------------------------------------------------------
void EnterGraphicsMode();  // clears all four planes
void SelectPlaneHardware(int plane);
void SetPaletteHardware(int reg, int value);
void EnterTextMode();  // the window shows nothing more; text goes to standard output
void WriteText(const std::string& text);  // text-mode output (banner, farewell)
// Shows the picture if it changed and the last frame is older than about 1/60 s.
// Called from every polling service so long computations keep the window live.
void PresentIfDue();
// The colour a pixel shows, as 0xRRGGBB, through the palette registers (row 0 is the
// top display line).
uint32_t PixelColour(int screenX, int row);
uint32_t RegisterColour(int value);  // a 6-bit EGA rgbRGB value as 0xRRGGBB
// The whole picture as 640 x 480 0xRRGGBB pixels, top line first.
void FrameToRgb(uint32_t* out);
// Only rows top..bottom (0 = the top line) of the same 640 x 480 picture.
void FrameRowsToRgb(uint32_t* out, int top, int bottom);
// Writes the current picture through the palette as a 640 x 480 RGB PNG.
bool WritePng(const std::string& path);
// Writes width x height 0xRRGGBB pixels (top line first) as an RGB PNG; false, and no
// file left behind, when it cannot be written.
bool WriteRgbPng(const std::string& path, int width, int height, const uint32_t* pixels);

// ---- Pointing device ------------------------------------------------------------
// function 0 reset (returns 0 when no device answers), 1 show pointer, 3 read the
// buttons (bit 0 left, bit 1 right, bit 2 middle) and position, 4 set the position.
// Positions are device coordinates: 0-639 across, 0-479 DOWN from the top.
int MouseRequest(int function, int& buttons, int& x, int& y);
// Each notch of the wheel arrives in the keyboard buffer as an extended key: 0, then
// one of these scan codes (no key of the PC keyboard has them). Scripts write them
// "wheel up" and "wheel down".
constexpr int kWheelUpScan = 240, kWheelDownScan = 241;

// While set, moving the device's position (request 4) moves only ORB's own cursor:
// the desktop's pointer stays where the user left it, so a click already on its
// way cannot land on a button a dialog just put the cursor on.
extern bool keepDesktopPointer;
// How many times the device's position was set with keepDesktopPointer off: each
// would move the desktop's pointer in a window (tests read it).
extern int desktopPointerMoves;
// The desktop's double-click time in milliseconds (the same span in virtual time
// when headless): input within it after a question appears belongs to the click
// that opened the question.
int DoubleClickMs();
// Drops every key and button change typed or clicked ahead and not yet read; the
// buttons keep the state they have now.
void DiscardTypeAhead();

// ---- Keyboard ----------------------------------------------------------------------
bool KeyWaiting();
// The next character; an extended key gives 0 and then its scan code. Returns 0
// when nothing is buffered.
int ReadKeyChar();

// ---- Time --------------------------------------------------------------------------
void DelayMs(int milliseconds);
// Called by the event wait when a poll found nothing: the window backend sleeps until
// the desktop has input (or a short timeout); the headless one lets a pending wait
// line's time pass (or else 10 ms) and ends the run when the script is exhausted.
// Only this and DelayMs move the headless clock: the keyboard polls of a computation
// (KeyWaiting) never do, so a script's wait line counts from the end of the work.
void WaitForInput();
void ReadClockTime(int& hour, int& minute, int& second);
void ReadClockDate(int& year, int& month, int& day);  // year within its century
// (the replay of an event script reads a fixed start date and time, see
// SetVirtualClockMs; every other run the real ones)
// Milliseconds since the platform started (virtual in headless mode).
int64_t ElapsedMs();

// ---- Ending by a signal -------------------------------------------------------------
// SIGTERM, SIGHUP and SIGINT (logout, a closed terminal, Ctrl-C) end the program at
// its next wait for input, without any question: the hook (set by the program, so
// the platform knows nothing of layouts) saves what would be lost and says so on
// standard error, then the run ends with status 128 + the signal number. The
// handlers are installed by InitPlatform.
using TerminationHook = void (*)(int signal);
void SetTerminationHook(TerminationHook hook);
// The signal's name as a user knows it ("SIGTERM").
std::string SignalName(int signal);

// ---- Window close -----------------------------------------------------------------
// Set when the user closes the window; cleared by whoever acts on it (the Quit
// command). While it is set, every event wait reports Esc so open dialogs cancel.
extern bool closeRequested;
// Writes a key the program acts on without reading it from the keyboard (the Esc
// and the Quit that a closed window stands for) into the --record script, so that
// the replay takes the same path. Does nothing when no session is recorded.
void RecordActedKey(int code);

// ---- Printer port -------------------------------------------------------------------
// Bytes are appended to ORB.PRN in the folder the program's hook names when a dump
// begins (the layout's folder, see SetPrinterFolderHook), else in the folder ORB was
// started in. The file is closed at the end of each dump (PrinterFlush).
using FolderHook = std::string (*)();
void SetPrinterFolderHook(FolderHook hook);  // null or "": the start folder
int PrinterStatus();  // 128 + 16 ready; 8 (an error, not selected) when the file cannot be opened
void PrinterWrite(uint8_t byte);
// Pushes the bytes written so far out to the file; false when some of them (since the
// last flush) could not be written. The next byte tries the file again.
bool PrinterFlush();
std::string PrinterFilePath();  // where the printer's bytes go
// A picture of a printed page beside the printer file: ORB-PAGE-n.png with the
// first n not yet taken. dots holds 640 x 480 bytes, top line first, non-zero where
// a dot was printed (shown black on white). Returns the path, or "" when it could
// not be written.
std::string WritePagePicture(const std::vector<uint8_t>& dots);

// ---- Reports and files --------------------------------------------------------------
// In headless mode every message box is also written to standard error as one line:
// "title: first | second".
void ReportMessageLine(const std::string& title, const std::string& first,
                       const std::string& second);
// Path of a data file (ORB.RUL, MY.FNT, MY.MSG): the current directory first, then
// the bundled data folder. Returns the name unchanged when neither holds it, so
// opening it fails as it would have in the current directory.
std::string FindDataFile(const std::string& name);
// The user's own folder for what belongs to no layout folder: $XDG_DATA_HOME/orb (an
// absolute XDG_DATA_HOME only), else ~/.local/share/orb; made with its parents when
// missing when make is set. "" when there is no home, or it is missing or cannot be
// made.
std::string UserDataFolder(bool make);
// Writes the bytes to a fresh hidden file beside path (".NAME.XXXXXX") and renames
// it over path once all of it is on the disk (permissions kept, a symbolic link
// followed). An existing target that may not be written, or that is no plain file,
// is refused. Returns false, with nothing changed on the disk, on any failure (full
// disk, file-size limit, read-only folder). Every file a user would miss is written
// so: layouts, decks, scripts, tables, pictures.
bool ReplaceFileWhole(const std::string& path, const std::string& bytes);
// A write beyond the user's file-size limit (ulimit -f) must fail (EFBIG) and take
// the writer's error path; the signal's default action would end the program with
// nothing said. Called first thing by every kind of run.
void IgnoreFileSizeLimitSignal();
// The whole of a file as bytes, line ends untouched. False when it cannot be opened
// or a read fails part-way (text then holds what was read).
bool ReadWholeFile(const std::string& path, std::string& text);

// ---- Test device --------------------------------------------------------------------
// Unit tests of the input services drive the headless machine directly instead of
// through a script. While the test device is on, each read of the pointing device
// (request 3) takes the next queued state, or keeps the last one when the queue is
// empty; a queued key becomes waiting once the virtual clock reaches its time; and an
// empty poll only lets 10 ms of virtual time pass. A wait with nothing left queued
// aborts the process, so a test that would hang fails instead.
struct TestPoll {
    int buttons;         // bit 0 left, bit 1 right
    int x, y;            // device coordinates (y down from the top line)
    int64_t advanceMs;   // virtual time that passes before this poll sees the state
    bool close = false;  // the window's close button was pressed by then
};
void UseTestDevice();  // switches it on until the next ResetPlatform
void QueueTestPoll(const TestPoll& poll);
// A key (code, or 0 and a scan code) that is waiting from virtual time atMs on.
void PushTestKey(int code, int scan, int64_t atMs = 0);
// Sets the virtual clock: milliseconds after 09:00:00 on the headless start date.
// Without a window the clock reads that date and time only while an event script
// is replayed, the test device is on or this was called (until ResetPlatform);
// otherwise files are dated by the real clock.
void SetVirtualClockMs(int64_t ms);
// Puts a key (code, or 0 and a scan code) into the keyboard buffer now, test device
// or not: tests answer the message boxes of an operation this way.
void TypeAheadKey(int code, int scan);

}  // namespace orb
