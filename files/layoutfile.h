// The native layout file: the text format ORB saves designs in and reads them back
// from, also the format of the cell library's stored cells. Line-oriented: each line
// starts with a keyword ("VERSION", "FIG #", "BB(", "REC(", "TITLE " with its "$"
// property line, "FFIG ") and the reader recognises a line by its first characters.
// Works directly on the layout tables (model/layout.h); reports through ShowMessage.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// ---- Writing -----------------------------------------------------------------------
// Writes every live box and label to the file name (a path of any length), lines
// ending in CR LF. The file is written to a temporary file in the same folder and
// renamed over the old one only when every byte reached the disk, so a failed save
// leaves the old file whole. On success designModified is cleared and the name
// becomes the design name; on any failure message 13 names the file and
// designModified stays as it was. Either way the status panel ends with the box count.
void WriteLayout(const std::string& name);

// Writes the text to a fresh file beside the target and renames it over the target
// once all of it is on the disk (permissions kept, a symbolic link followed). An
// existing target that may not be written is refused, as overwriting it in place
// would have been. Returns false, with nothing changed on the disk, on any failure
// (full disk, file-size limit, read-only folder). Shared by every writer of a file
// the user would miss: the layout and the netlist.
bool ReplaceFile(const std::string& name, const std::string& text);

// Writes the drawing under name with the same all-or-nothing replacement as
// WriteLayout, but shows nothing and leaves designName and designModified alone
// (the recovery copy written when the program is ended by a signal). False when
// the file could not be written whole.
bool WriteLayoutCopy(const std::string& name);

// ---- Reading -----------------------------------------------------------------------
// Reads a layout file into the current tables (the caller clears them for Read).
// With insert the file's bounding box's lower-left corner lands on the marker (the
// cell library). Accepts CR LF, LF-only and CR-only files. Message 12 when the file
// cannot be opened. Message 8 (its second line names the table) when the memory for
// the tables ran out: then nothing of the file is kept (kNoMemory). Message 11, once,
// when a record's numbers do not fit 16 bits (that record is skipped) or when no line
// of the file is a layout line. Sets the undo marks, clears extractionValid and ends
// with undoKind 0. A file that opened but is no layout adds nothing; its name must not
// become the design name, or the next Save would replace it; no more must the name of
// one that did not fit.
// kUnreadable: the file exists but cannot be read (no permission, a folder):
// kMessageUnreadable is shown, and like a file that is no layout its name must not
// become the design name.
enum class ReadResult { kRead, kMissing, kNotALayout, kNoMemory, kUnreadable };
ReadResult ReadLayout(const std::string& name, bool insert);
// What ReadLayout would find in the file, without reading it into the tables or
// showing anything: kMissing when it does not exist, kUnreadable when it exists but
// cannot be read, kNotALayout when no line
// before the end line is a layout line.
ReadResult ProbeLayout(const std::string& name);

// The file reader's integer: skips spaces, an optional "+" and then "-", accumulates
// decimal digits and consumes the first other character as the separator. No digits
// give 0. The value saturates at kFileIntegerLimit, far outside the 16-bit
// coordinates, so the reader can refuse a number that does not fit instead of
// wrapping it. pos moves past what was read; characters beyond the end of the line
// read as a line end.
constexpr int32_t kFileIntegerLimit = 1000000;
int32_t ReadFileInteger(const std::string& line, size_t& pos);

}  // namespace orb
