// The File menu and the file commands behind it and behind the keys N, R, W, Q and F
// of the main loop: New, Read, Save, Write to, Cadence export, About and Quit, with
// the confirmation that offers to save a changed design first, and the handling of
// file-name extensions and of the folder layouts are saved in. The formats are the
// layout file's (files/layoutfile.h); the dialogs are the dialog kit's.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// Folder layouts are saved in: the current folder at start, afterwards the folder
// the file selector ended in after a Read. Kept whole, unlike the 80-character
// names: a path cut short names no folder, and the save would land elsewhere.
extern std::string layoutDirectory;

// Puts layoutDirectory back to the current folder.
void ResetFileMenu();

// ---- Commands ------------------------------------------------------------------------
// The menu panel (button 11, key F): seven buttons, arrows to move, letters to pick.
void FileMenu();
// Asks whether to save the design under its name; on Yes saves it in layoutDirectory
// with the extension forced to ORB. answer: 1 yes, 0 no, 2 abort. Also the Save
// command (menu Save, key W).
void ConfirmSave(int16_t& answer);
void SaveDesign();
// Key N: after the confirmation (when the design changed) an empty "untitled" design.
void NewDesign();
// Key R: after the confirmation, the layout is cleared and a file chosen and read.
void ReadDesign();
// Menu "Write to ..": asks for a new name and saves under it.
void WriteDesignTo();
// Menu "Cadence": extracts the circuit if the layout changed and writes the Cadence
// script (files/cadence.h) as NAME.SKI beside the design in layoutDirectory;
// designName keeps its own extension. Nothing is written when the extraction did not
// finish; a script that could not be written has shown message 13.
void ExportCadence();
// Key Q: after the confirmation, "Quit ?"; sets quitRequested on Yes.
void QuitProgram();
// Menu "About ORB": the information screen.
void AboutOrb();

// ---- Start-up -----------------------------------------------------------------------
// layoutDirectory := the current folder, the folder's layouts listed for the file
// selector, and the layout named on the command line (if any, and not an option)
// read with its extension made ORB, named and shown whole. When a recovery copy of
// that design (or of "untitled" without one) exists, a note says so.
void ReadStartLayout();

// The folder of the design's file, where printer output goes too (ReadStartLayout
// makes it the printer's); for an untitled drawing the user's data folder
// (UserDataFolder), or layoutDirectory when there is none.
std::string DesignFolder();

// ---- Ending by a signal ------------------------------------------------------------------
// The copies a changed drawing is saved to when the program is ended by a signal:
// NAME.recovered.ORB beside the design (in layoutDirectory for a relative name; in the
// user's data folder for an untitled drawing), then
// NAME.recovered-2.ORB and so on; a new copy never replaces an older one. At start
// the newest is offered, and a whole temporary of a save that was cut short (newer
// than the layout) becomes the next copy; other such temporaries are removed.
constexpr int kMaxRecoveryCopies = 1000;
std::string RecoveryFileName(int number = 1);
// The termination hook: writes the recovery copy of a changed drawing and says on
// standard error where it went (or that it could not be written).
void SaveRecoveryCopy(int signal);

// ---- Names ---------------------------------------------------------------------------
// Replaces everything after the last "." of the file name's last component by ext,
// or appends "." and ext when that component has none (a leading "." of a hidden
// file does not count); an extension equal to ext but for letter case is kept. The
// path is never cut, so a long path still names the user's file.
void SetExtension(std::string& name, const std::string& ext);

}  // namespace orb
