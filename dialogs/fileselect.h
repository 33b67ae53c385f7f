// The file selector: the one dialog through which the user picks a file to read (a
// layout for Read, a cell for the cell library). It lists the subfolders of the
// current folder and the files with one extension in columns of name buttons, with
// buttons for the parent folder, the drives A to D and leaving, and a last entry
// "new file ?" that asks for a name instead. Choosing a folder changes the process's
// current folder, so the chosen name comes back without a path.
// On Linux the drive buttons are places: C the user's home folder, D the folder ORB
// was started in; A and B do nothing.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

constexpr int kMaxFileEntries = 95;  // the last one is always "new file ?"

struct FileEntry {
    std::string name;  // as the folder holds it (drawn cut to the width of its button)
    bool isDirectory;
};

extern std::string selectorPath;  // folder being listed; the process's current folder
// Entries 1..entryCount of the last listing ([0] unused); kept after the dialog closes.
extern FileEntry FileEntries[kMaxFileEntries + 1];
extern int16_t entryCount;

// Empties the listing and forgets the path.
void ResetFileSelector();

// ---- Folders -----------------------------------------------------------------------
// Lists the current folder: subfolders (never "." or ".." or hidden ones) and regular
// files whose name ends in "." + ext, the extension compared regardless of case,
// sorted by byte order, then "new file ?". At most 95 entries in all.
void ReadDirectory(const std::string& ext);
std::string GetCurrentDir();
// Makes path the current folder; selectorPath := path even when that fails.
void ChangeDir(const std::string& path);
// selectorPath + "/" + name, entered and shown in the status panel.
void EnterSubdirectory(const std::string& name);
// One folder up; the root "/" stays where it is. Shown in the status panel.
void GoToParentDir();
// The folder behind drive button 1..4 (A..D): "" for A and B, which do nothing.
std::string DriveFolder(int16_t drive);

// ---- The dialog ---------------------------------------------------------------------
// Shows the listing of ReadDirectory (which the caller runs first) in a window from
// (x1, y1) to the top y2, extra columns reaching right from x3. index is the caller's
// previous choice (0 at first) and comes back as the chosen entry; ok is false when
// the user left. For "new file ?" the name is asked for in a name box.
void SelectFile(const std::string& ext, int16_t x1, int16_t y1, int16_t x3, int16_t y2,
                std::string& name, int16_t& index, bool& ok);

}  // namespace orb
