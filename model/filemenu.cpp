#include "model/filemenu.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iterator>
#include <vector>

#include "compiler/compiler.h"
#include "dialogs/dialogs.h"
#include "dialogs/fileselect.h"
#include "dialogs/titles.h"
#include "dialogs/windows.h"
#include "extraction/extraction.h"
#include "files/cadence.h"
#include "files/layoutfile.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/stimuli.h"

namespace orb {

std::string layoutDirectory;

namespace {

constexpr int16_t kNameInputMax = 32;

// The file selector's previous choice, offered again by the next Read.
int16_t readChoice = 0;

using Command = void (*)();

// The menu's buttons, numbered from the bottom: button n is row n - 1, its rectangle
// (0, 5 + 20 (n - 1)) - (100, 25 + 20 (n - 1)) from the origin (25, 309).
struct MenuEntry {
    const char* text;
    char key;  // the letter that picks it, either case
    Command run;
};
const MenuEntry kMenuEntries[] = {
    {"Quit", 'Q', QuitProgram},          {"Cadence", 'C', ExportCadence},
    {"Write to ..", 'W', WriteDesignTo}, {"Save", 'S', SaveDesign},
    {"Read", 'R', ReadDesign},           {"New", 'N', NewDesign},
    {"About ORB", 'A', AboutOrb},
};
constexpr int16_t kMenuButtons = static_cast<int16_t>(std::size(kMenuEntries));
constexpr int16_t kMenuReadButton = 5;

void GoToLayoutDirectory() {
    if (chdir(layoutDirectory.c_str()) != 0) {
        // The folder may have gone; the write then reports the failure itself.
    }
}

// The confirmation's two lines for a file name.
int16_t AskSaveUnder(const std::string& name) {
    return AskMessage("Confirm saving this", "design under \"" + name + "\" ?");
}

// The clearing part of New, which Read runs before choosing a file. A supply icon
// picked up before is let go: the redraw puts it back where it stood.
void ClearDesign() {
    ResetEditing();
    SetDesignName("untitled");
    extractionValid = true;
    designModified = false;
    ResetStimulusTimingForNew();
    ClearLayout();
    ResetHistory();
    RedrawView();
}

// Read of a whole design into the cleared tables. Its undo would remove the whole
// drawing, and a Save after it would write the empty drawing over the file, so a
// plain Read starts the undo history afresh (an inserted cell still can be undone). A
// file that is no layout (message 11) or did not fit into memory (message 8) leaves the
// name "untitled", so the next Save cannot replace the user's file with the empty
// drawing; returns false then.
bool ReadWholeLayout(const std::string& name) {
    const ReadResult result = ReadLayout(name, false);
    undoKind = kUndoNothing;
    ResetHistory();
    if (result == ReadResult::kNotALayout || result == ReadResult::kNoMemory ||
        result == ReadResult::kUnreadable)
        return false;
    SetDesignName(name);
    ViewAll();
    return true;
}

// Highlight moves of the menu: clamps to the seven buttons and takes the cursor along.
void MoveMenuHighlight(int16_t& current, int16_t to) {
    to = to < 1 ? 1 : to > kMenuButtons ? kMenuButtons : to;
    InvertButton(current);
    current = to;
    InvertButton(current);
    CursorToButton(current);
}

char UpperCase(uint8_t code) {
    return code >= 'a' && code <= 'z' ? static_cast<char>(code - 'a' + 'A')
                                      : static_cast<char>(code);
}

bool SameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

void ResetFileMenu() {
    char buf[4096];
    layoutDirectory = getcwd(buf, sizeof buf) ? std::string(buf) : ".";
}

void FileMenu() {
    const int16_t band = HideCursors();
    SaveScreen();
    PushButtonLevel();
    DrawWindow(10, maxY - 170, 150, maxY - 15, "");
    SetOrigin(25, maxY - 170);
    for (int16_t n = 1; n <= kMenuButtons; ++n) {
        int16_t y = static_cast<int16_t>(5 + 20 * (n - 1));
        AddButtonRel(0, y, 100, static_cast<int16_t>(y + 20), 2);
        DrawTextRel(5, y, kMenuEntries[n - 1].text);
    }
    SetOrigin(0, 0);
    int16_t current = kMenuReadButton;
    InvertButton(current);
    CursorToButton(current);
    ShowCursor();
    int16_t chosen = 0;
    for (;;) {
        uint8_t code = 0, scan = 0;
        ReadEvent(code, scan);
        HideCursor();
        if (code == kKeyEscape) break;
        if (scan == kScanUp || scan == kScanPgUp)
            MoveMenuHighlight(current, static_cast<int16_t>(current + 1));
        if (scan == kScanDown || scan == kScanPgDn)
            MoveMenuHighlight(current, static_cast<int16_t>(current - 1));
        if (code == kLeftRelease || code == kRightRelease || code == kKeyEnter ||
            code == kKeySpace) {
            chosen = ButtonUnderCursor();
            break;
        }
        if (UpperCase(code) == 'I') PrintScreen();
        for (int16_t n = 1; n <= kMenuButtons && !chosen; ++n)
            if (code && UpperCase(code) == kMenuEntries[n - 1].key) {
                MoveMenuHighlight(current, n);
                chosen = n;
            }
        if (chosen) break;
        ShowCursor();
    }
    PopButtonLevel();
    RestoreScreen();
    if (chosen >= 1 && chosen <= kMenuButtons) kMenuEntries[chosen - 1].run();
    ShowCursors(band);
}

void ConfirmSave(int16_t& answer) {
    answer = AskSaveUnder(designName);
    if (answer != kAnswerYes) return;
    GoToLayoutDirectory();
    std::string name = designName;
    SetExtension(name, layoutExtension);
    WriteLayout(name);
    // A save that failed (message 13) must not let New, Read or Quit throw the
    // drawing away as if it had been saved.
    if (designModified) answer = kAnswerAbort;
}

void SaveDesign() {
    int16_t answer;
    ConfirmSave(answer);
}

void NewDesign() {
    int16_t answer = kAnswerYes;
    if (designModified) ConfirmSave(answer);
    if (answer == kAnswerAbort) return;
    labelsPending = true;  // a compiled cell labels the rails of a new design again
    ClearDesign();
}

// The drawing is cleared only once a layout has been chosen: a file that is no
// layout (a picture picked by mistake) leaves the drawing, its name and its modified
// flag as they were, with message 11. A name that does not exist yet still starts
// an empty design under that name (message 12), as it always has.
void ReadDesign() {
    int16_t answer = kAnswerYes;
    if (designModified) ConfirmSave(answer);
    if (answer == kAnswerAbort) return;
    ReadDirectory(layoutExtension);
    std::string name;
    bool ok = false;
    SelectFile(layoutExtension, 80, 25, 200, 455, name, readChoice, ok);
    if (!ok) {
        ClearDesign();
        return;
    }
    SetExtension(name, layoutExtension);
    const ReadResult probe = ProbeLayout(name);
    if (probe == ReadResult::kNotALayout || probe == ReadResult::kUnreadable) {
        messageSubject = name;
        ShowMessage(probe == ReadResult::kUnreadable ? kMessageUnreadable : kMessageLayoutSyntax);
        return;
    }
    ClearDesign();
    if (ReadWholeLayout(name)) layoutDirectory = GetCurrentDir();
}

void WriteDesignTo() {
    GoToLayoutDirectory();
    const int16_t band = HideCursors();
    SaveScreen();
    SetOrigin(200, maxY - 150);
    std::string name;
    bool ok = false;
    InputBox(kNameInputMax, "Filename :", "", name, ok);
    SetOrigin(0, 0);
    RestoreScreen();
    if (ok && AskSaveUnder(name) == kAnswerYes) {
        SetExtension(name, layoutExtension);
        SetDesignName(name);
        WriteLayout(name);
    }
    ShowCursors(band);
}

void ExportCadence() {
    ExtractCircuit();
    // A stopped or cancelled extraction has said why; its boxes carry no nodes to
    // name the pins by, and an old script is better kept than one with wrong pins.
    if (!extractionValid) return;
    // The script goes beside the design, where Save puts the layout. designName
    // itself is left as it is: only the file written gets the extension.
    GoToLayoutDirectory();
    std::string name = designName;
    SetExtension(name, "SKI");
    WriteCadenceScript(name);
}

void QuitProgram() {
    int16_t answer = kAnswerNo;
    if (designModified) ConfirmSave(answer);
    if (answer == kAnswerAbort) return;
    if (AskQuit()) quitRequested = true;
}

void AboutOrb() {
    ShowInformation();
}

namespace {

bool Untitled(const std::string& design) {
    return design == "untitled";
}

std::string RecoveryFileFor(const std::string& design, int number) {
    std::string name = design;
    SetExtension(name, layoutExtension);
    name = name.substr(0, name.rfind('.')) + ".recovered" +
           (number > 1 ? "-" + std::to_string(number) : std::string()) + "." + layoutExtension;
    if (!name.empty() && name[0] == '/') return name;
    // A drawing with no file has no folder of its own: its copy goes to the user's
    // data folder rather than wherever ORB happened to be started.
    const std::string data = Untitled(design) ? UserDataFolder(false) : std::string();
    const std::string folder = data.empty() ? layoutDirectory : data;
    return (folder == "/" ? "" : folder) + "/" + name;
}

// The first recovery copy number of the design not yet taken (1 when none is).
int FreeRecoveryNumber(const std::string& design) {
    int n = 1;
    while (n < kMaxRecoveryCopies && access(RecoveryFileFor(design, n).c_str(), F_OK) == 0) ++n;
    return n;
}

// The text ends with the layout's end line: the writer got to its last byte.
bool EndsWithEndLine(const std::string& text) {
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return false;
    size_t start = text.find_last_of("\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.compare(start, 4, "FFIG") == 0;
}

// A save ended by kill -9 or a power cut leaves its temporary ".NAME.XXXXXX" beside
// the layout. One that is whole and newer than the layout holds work the layout does
// not: it becomes the next recovered copy, which the start note offers; any other is
// removed. Either way standard error says what became of it.
void ResolveInterruptedSaves(const std::string& layout) {
    const size_t slash = layout.rfind('/');
    // The folder's part of the path, "" or ending in "/".
    const std::string within = slash == std::string::npos ? "" : layout.substr(0, slash + 1);
    const std::string base = layout.substr(within.size());
    const std::string prefix = "." + base + ".";
    DIR* d = opendir(within.empty() ? "." : within.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() == prefix.size() + 6 && n.compare(0, prefix.size(), prefix) == 0)
            found.push_back(within + n);
    }
    closedir(d);
    struct stat own;
    const bool layoutThere = stat(layout.c_str(), &own) == 0;
    for (const std::string& temp : found) {
        struct stat st;
        std::string text;
        if (lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool newer =
            !layoutThere || st.st_mtim.tv_sec > own.st_mtim.tv_sec ||
            (st.st_mtim.tv_sec == own.st_mtim.tv_sec && st.st_mtim.tv_nsec > own.st_mtim.tv_nsec);
        if (newer && ReadWholeFile(temp, text) && EndsWithEndLine(text)) {
            const std::string copy = RecoveryFileFor(layout, FreeRecoveryNumber(layout));
            if (access(copy.c_str(), F_OK) != 0 && rename(temp.c_str(), copy.c_str()) == 0) {
                std::fprintf(stderr, "orb: an interrupted save of %s was kept as %s\n",
                             layout.c_str(), copy.c_str());
                continue;
            }
        }
        if (unlink(temp.c_str()) == 0)
            std::fprintf(stderr, "orb: removed %s, left by an interrupted save of %s\n",
                         temp.c_str(), layout.c_str());
    }
}

}  // namespace

std::string DesignFolder() {
    if (Untitled(designName)) {
        const std::string data = UserDataFolder(true);
        if (!data.empty()) return data;
    }
    std::string path = designName;
    if (path.empty() || path[0] != '/') path = layoutDirectory + "/" + path;
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

void ReadStartLayout() {
    ResetFileMenu();
    SetPrinterFolderHook(DesignFolder);
    ReadDirectory(layoutExtension);
    std::string name = platformOptions.layoutArg;
    if (!name.empty() && name[0] != '-') {
        SetExtension(name, layoutExtension);
        ResolveInterruptedSaves(name);
        ReadWholeLayout(name);
        ShowMouseCoordinates();
    }
    // The newest recovered copy is the one to offer.
    const int next = FreeRecoveryNumber(designName);
    std::string recovered = RecoveryFileName(next > 1 ? next - 1 : 1);
    if (access(recovered.c_str(), F_OK) == 0) {
        messageSubject = recovered.substr(recovered.rfind('/') + 1);
        ShowMessage(kMessageRecoveredCopy);
    }
}

std::string RecoveryFileName(int number) {
    return RecoveryFileFor(designName, number);
}

void SaveRecoveryCopy(int signal) {
    const std::string why = "orb: ended by " + SignalName(signal);
    if (!designModified) {
        std::fprintf(stderr, "%s; the drawing had no unsaved changes\n", why.c_str());
        return;
    }
    // An older recovered copy holds work too: a new one never replaces it.
    if (Untitled(designName)) UserDataFolder(true);  // made now that it is needed
    const std::string copy = RecoveryFileName(FreeRecoveryNumber(designName));
    if (access(copy.c_str(), F_OK) != 0 && WriteLayoutCopy(copy))
        std::fprintf(stderr, "%s; the unsaved drawing was written to %s\n", why.c_str(),
                     copy.c_str());
    else
        std::fprintf(stderr, "%s; the unsaved drawing could not be written to %s\n", why.c_str(),
                     copy.c_str());
}

void SetExtension(std::string& name, const std::string& ext) {
    // Only a dot inside the last path component starts an extension, and not one
    // that begins it: "../chip" and "dir.v2/chip" get ".ORB" appended, ".chip" too.
    size_t base = name.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= base)
        name += "." + ext;
    else if (!SameLetters(name.substr(dot + 1), ext))
        name = name.substr(0, dot + 1) + ext;
    // An extension that differs only in case is kept: the selector lists chip.orb as
    // a layout, and on a case-sensitive file system chip.ORB would be another file.
    // The name is not cut: a long path cut to 80 characters names another file,
    // perhaps in another folder; only what is displayed is cut.
}

}  // namespace orb
