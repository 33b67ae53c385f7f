#include "dialogs/fileselect.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dialogs/dialogs.h"
#include "dialogs/windows.h"
#include "model/layout.h"
#include "model/view.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

std::string selectorPath;
FileEntry FileEntries[kMaxFileEntries + 1];
int16_t entryCount = 0;

namespace {

const char* const kNewFile = "new file ?";

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool HasExtension(const std::string& name, const std::string& ext) {
    if (name.size() <= ext.size() + 1) return false;
    size_t dot = name.size() - ext.size() - 1;
    if (name[dot] != '.') return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (Upper(name[dot + 1 + i]) != Upper(ext[i])) return false;
    return true;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// Buttons of the selector, in the order they are registered; entry k is button
// k + kFirstEntryButton - 1.
enum SelectorButton : int16_t {
    kParentButton = 1,
    kDriveAButton = 2,  // A..D are 2..5
    kDriveDButton = 5,
    kLeaveButton = 6,
    kFirstEntryButton = 7,
};

// The tool row, relative to (x1, y2 - 20): icon kind and place, then the hot zone of
// each of the buttons 2..6; the leave button reaches the right edge of the window.
struct ToolRowButton {
    int16_t iconX, iconKind;
    int16_t x1, x2;  // hot zone, 0..20 high
};
const ToolRowButton kToolRow[] = {
    {40, 23, 40, 75},     // drive A
    {75, 24, 75, 120},    // drive B
    {120, 21, 120, 155},  // drive C: home
    {155, 22, 155, 190},  // drive D: start folder
    {192, 17, 190, -1},   // leave (x2 = window width)
};

constexpr int16_t kEntryWidth = 105, kEntryHeight = 20, kColumnStep = 120;
constexpr int16_t kEntryMargin = 8;  // between the last column and the window's edge
// Characters of a name that fit its button, beside the folder mark for folders.
constexpr size_t kFileNameChars = 13, kFolderNameChars = 12;

// The dialog's state while it runs.
struct Selector {
    int16_t x1, y1, x3, y2;
    int16_t rowsPerColumn;
    int16_t current;     // selected button, 1..lastButton
    int16_t lastButton;  // entryCount + 6
};

void DrawFileSelector(Selector& s) {
    ClearButtons();
    selectorPath = GetCurrentDir();
    s.lastButton = static_cast<int16_t>(entryCount + kFirstEntryButton - 1);
    int16_t wx1 = s.x1, wy1 = s.y1, wx2 = static_cast<int16_t>(s.x1 + 220), wy2 = s.y2;
    int16_t extraWidth = static_cast<int16_t>(entryCount / s.rowsPerColumn * kColumnStep);
    if (extraWidth == 0)
        wy1 = static_cast<int16_t>(s.y2 - 50 - 20 * entryCount);
    else
        wx2 = Min(maxX - 10, Max(wx2, static_cast<int16_t>(s.x3 + extraWidth)));
    // A fifth column would pass the screen's edge: the window moves left until the
    // last column's names fit, so every entry can be seen and picked.
    const int columns = (entryCount + s.rowsPerColumn - 1) / s.rowsPerColumn;
    const int lastRight = wx1 + 10 + (columns - 1) * kColumnStep + kEntryWidth + kEntryMargin;
    if (lastRight > wx2) wx1 = static_cast<int16_t>(Max(10, wx1 - (lastRight - wx2)));
    DrawWindow(wx1, wy1, wx2, wy2, selectorPath);
    // One line below the window's body: the last row of a full column stands on its
    // lower edge, and text is drawn only strictly inside the clip.
    SetClip(wx1, static_cast<int16_t>(wy1 - 1), wx2, wy2);
    SetErase();
    FillRectAllPlanes(static_cast<int16_t>(wx1 + 4), static_cast<int16_t>(wy2 - 24),
                      static_cast<int16_t>(wx2 - 4), static_cast<int16_t>(wy2 - 23));
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    DrawLine(static_cast<int16_t>(wx1 + 4), static_cast<int16_t>(wy2 - 23),
             static_cast<int16_t>(wx2 - 4), static_cast<int16_t>(wy2 - 23));
    SelectPlane(drawState.bluePlane);
    SetOrigin(wx1, static_cast<int16_t>(s.y2 - 20));
    DrawArrowMark(15, 5, 0);
    for (const ToolRowButton& b : kToolRow) DrawIconRel(b.iconX, 0, b.iconKind);
    AddButtonRel(0, 0, 40, 20, 0);
    for (const ToolRowButton& b : kToolRow)
        AddButtonRel(b.x1, 0, b.x2 < 0 ? static_cast<int16_t>(wx2 - wx1) : b.x2, 20, 0);
    int16_t x = static_cast<int16_t>(wx1 + 10), y = static_cast<int16_t>(wy2 - 50);
    for (int16_t k = 1; k <= entryCount; ++k) {
        const FileEntry& e = FileEntries[k];
        SetOrigin(x, y);
        AddButtonRel(0, 0, kEntryWidth, kEntryHeight, 0);
        std::string shown = e.name.substr(0, e.isDirectory ? kFolderNameChars : kFileNameChars);
        DrawTextRel(2, 0, shown);
        if (k == entryCount) DrawTextRel(3, 0, shown);  // "new file ?" in bold
        if (e.isDirectory) DrawArrowMark(kEntryWidth, 0, 2);
        y = static_cast<int16_t>(y - kEntryHeight);
        if (k % s.rowsPerColumn == 0) {
            x = static_cast<int16_t>(x + kColumnStep);
            y = static_cast<int16_t>(wy2 - 50);
        }
    }
    SetOrigin(0, 0);
    ClipToScreen();
    ShowCursor();
}

// Highlights button n (clamped to the buttons there are) if it is an entry, and puts
// the cursor on it.
void SetSelection(Selector& s, int n) {
    HideCursor();
    s.current = static_cast<int16_t>(n < 1 ? 1 : n > s.lastButton ? s.lastButton : n);
    if (s.current >= kFirstEntryButton) InvertButton(s.current);
    CursorToButton(s.current);
}

void MoveSelection(Selector& s, int n) {
    if (s.current >= kFirstEntryButton) InvertButton(s.current);
    SetSelection(s, n);
}

// The first entry starting with the letter (either case), else "new file ?".
int16_t EntryForLetter(char letter) {
    for (int16_t k = 1; k < entryCount; ++k)
        if (!FileEntries[k].name.empty() && Upper(FileEntries[k].name[0]) == Upper(letter))
            return k;
    return entryCount;
}

bool IsLetter(uint8_t code) {
    return Upper(static_cast<char>(code)) >= 'A' && Upper(static_cast<char>(code)) <= 'Z';
}

}  // namespace

void ResetFileSelector() {
    selectorPath.clear();
    for (FileEntry& e : FileEntries) e = FileEntry{};
    entryCount = 0;
}

void ReadDirectory(const std::string& ext) {
    std::vector<FileEntry> found;
    if (DIR* d = opendir(".")) {
        while (const dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
            struct stat st;
            if (stat(name.c_str(), &st) != 0) continue;
            bool isDir = S_ISDIR(st.st_mode);
            if (isDir || (S_ISREG(st.st_mode) && HasExtension(name, ext)))
                found.push_back({name, isDir});
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    // Only the first 94 names in byte order fit beside "new file ?".
    if (found.size() > kMaxFileEntries - 1) found.resize(kMaxFileEntries - 1);
    entryCount = 0;
    for (const FileEntry& e : found) FileEntries[++entryCount] = e;
    FileEntries[++entryCount] = {kNewFile, false};
}

std::string GetCurrentDir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : selectorPath;
}

void ChangeDir(const std::string& path) {
    selectorPath = path;
    if (chdir(path.c_str()) != 0) {
        // A folder that cannot be entered lists as empty; no message.
    }
}

void EnterSubdirectory(const std::string& name) {
    std::string path = selectorPath;
    if (path.empty() || path.back() != '/') path += "/";
    ChangeDir(path + name);
    ShowStatus(selectorPath);
}

void GoToParentDir() {
    std::string path = selectorPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    ChangeDir(path);
    ShowStatus(selectorPath);
}

std::string DriveFolder(int16_t drive) {
    if (drive == 3) return HomeFolder();
    if (drive == 4) return startDirectory;
    return "";
}

void SelectFile(const std::string& ext, int16_t x1, int16_t y1, int16_t x3, int16_t y2,
                std::string& name, int16_t& index, bool& ok) {
    const int16_t band = HideCursors();
    SaveScreen();
    PushButtonLevel();
    Selector s{x1, y1, x3, y2, static_cast<int16_t>((y2 - y1 - 30) / 20), 1, 1};
    ok = true;
    DrawFileSelector(s);
    SetSelection(s, index + kFirstEntryButton - 1);
    for (;;) {
        uint8_t code = 0, scan = 0;
        ReadEvent(code, scan);
        if (code == kKeyEscape) {
            index = 0;
            ok = false;
            break;
        }
        if (scan == kScanUp || scan == kScanPgUp) MoveSelection(s, s.current - 1);
        if (scan == kScanDown || scan == kScanPgDn) MoveSelection(s, s.current + 1);
        if (scan == kScanRight) MoveSelection(s, s.current + s.rowsPerColumn);
        if (scan == kScanLeft) MoveSelection(s, s.current - s.rowsPerColumn);
        if (code == 135) PrintScreen();
        if (code && IsLetter(code))
            MoveSelection(s, EntryForLetter(static_cast<char>(code)) + kFirstEntryButton - 1);
        if (code != kLeftRelease && code != kRightRelease && code != kKeyEnter && code != kKeySpace)
            continue;
        const int16_t b = ButtonUnderCursor();
        if (b == 0 || b == kLeaveButton) {
            index = 0;
            ok = false;
            break;
        }
        if (b >= kFirstEntryButton) {
            index = static_cast<int16_t>(b - kFirstEntryButton + 1);
            if (!FileEntries[index].isDirectory) break;
            RestoreScreen();
            EnterSubdirectory(FileEntries[index].name);
        } else if (b == kParentButton) {
            RestoreScreen();
            GoToParentDir();
        } else {
            std::string folder = DriveFolder(static_cast<int16_t>(b - kDriveAButton + 1));
            if (folder.empty()) continue;  // drives A and B have no place here
            RestoreScreen();
            ChangeDir(folder);
            ShowStatus(selectorPath);
        }
        ReadDirectory(ext);
        DrawFileSelector(s);
        SetSelection(s, kFirstEntryButton);
    }
    ok = ok && index >= 1 && index <= entryCount;
    if (ok) {
        name = FileEntries[index].name;
        if (index == entryCount) {
            HideCursor();
            ClipToScreen();
            SetOrigin(200, 350);
            InputBox(32, "Filename :", "", name, ok);
            SetOrigin(0, 0);
        }
    }
    PopButtonLevel();
    ClipToScreen();
    RestoreScreen();
    ShowCursors(band);
}

}  // namespace orb
