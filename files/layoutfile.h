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
// Writes every live box and label to the file name (at most 80 characters), lines
// ending in CR LF. The file is written to a temporary file in the same folder and
// renamed over the old one only when every byte reached the disk, so a failed save
// leaves the old file whole. On success designModified is cleared and the name
// becomes the design name; on any failure message 13 names the file and
// designModified stays as it was. Either way the status panel ends with the box count.
void WriteLayout(const std::string& name);

// Writes the drawing under name with the same all-or-nothing replacement as
// WriteLayout, but shows nothing and leaves designName and designModified alone
// (the recovery copy written when the program is ended by a signal). False when
// the file could not be written whole.
bool WriteLayoutCopy(const std::string& name);

// ---- Reading -----------------------------------------------------------------------
// Reads a layout file into the current tables (the caller clears them for Read).
// With insert the file's bounding box's lower-left corner lands on the marker (the
// cell library). Accepts CR LF and LF-only files. Message 12 when the file cannot be
// opened, message 11 when a table overflowed (what was read before stays). Sets the
// undo marks, clears extractionValid and ends with undoKind 0.
void ReadLayout(const std::string& name, bool insert);

// The file reader's integer: skips spaces, an optional "+" and then "-", accumulates
// decimal digits into a 16-bit value and consumes the first other character as the
// separator. No digits give 0. pos moves past what was read; characters beyond the
// end of the line read as a line end.
int16_t ReadFileInteger(const std::string& line, size_t& pos);

}  // namespace orb
