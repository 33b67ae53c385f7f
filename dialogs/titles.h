// The four screens that frame every run: the two-line banner written in text mode
// before the graphics screen starts, the title screen with the printer type, the
// emblem, the author block and a tip picked from the message file MY.MSG, the
// information screen of the File menu's About command with the fill of the box,
// device and node tables, and the farewell text written after the text mode is back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb {

// The version line of the banner, the information screen and the farewell, and the
// line naming the author under it.
extern const char* const kOrbVersion;
extern const char* const kAuthorLine;

// ---- Text mode ------------------------------------------------------------------------
// An empty line, the version line and a line naming the author.
void PrintBanner(const std::string& version);
// An empty line, "Good bye and have a nice day", a rule of 79 "-", the author block
// indented by 45 blanks, an empty line.
void ShowFarewell();

// ---- Graphics ---------------------------------------------------------------------------
// The title screen (the system passes kind 1), drawn on a clear screen; stays about
// 7 seconds or until a key (consumed) or a mouse button.
void ShowTitleScreen(int16_t kind);
// The About dialog: version, author, the counts of boxes, devices and nodes and the
// memory the layout's tables use, printer type; any ending event closes it.
void ShowInformation();

// ---- Parts shown above (tests use them) -------------------------------------------------
// The lines of the title-screen message for the clock's seconds from the message file
// at path: message min(count, seconds), at most three lines; none when the file is
// missing or has fewer messages. errorCode := 0, or 2 when the file cannot be read.
std::vector<std::string> TitleMessage(const std::string& path, int16_t seconds);
// The About dialog's usage lines, bottom to top: "Boxes", "Devices", "Nodes" with
// their counts (nodes with the two rails, as --extract counts them), then "Memory"
// with the tables' use (MemoryText).
std::vector<std::string> UsageLines();
// A byte count as the About dialog shows it: "812 bytes", "14.2 KB", "38.1 MB",
// "1.52 GB" (1 KB = 1024 bytes).
std::string MemoryText(uint64_t bytes);

}  // namespace orb
