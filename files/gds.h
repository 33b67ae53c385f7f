// GDSII Stream: the binary interchange format of layout tools. The export writes one
// library holding one structure named after the design, a BOUNDARY per box on the
// SCMOS layer numbers of files/interchange.h (database unit 1 nm, user unit 1 um) and
// a TEXT per label. The import reads flat and hierarchical libraries: boundaries and
// boxes that are rectangles, SREF and AREF placements with mirrors, rotations by
// multiples of 90 degrees and magnification, and texts; it counts what it cannot take
// (paths, non-Manhattan shapes, unknown layers).
#pragma once

#include <string>
#include <vector>

#include "files/interchange.h"

namespace orb {

// The layout as a GDSII byte stream; designFile names the structure.
std::string FormatGds(const std::string& designFile, const MaskExport& shapes);
// Writes FormatGds of the current layout to path, all or nothing (a
// temporary file renamed over the old one, as a Save does); false when the file cannot
// be written whole. skipped := the boxes with no mask layer.
bool WriteGds(const std::string& path, const std::string& designFile, int& skipped);

// Reads a GDSII stream into shapes and texts in micrometres, flattened. False with a
// reason in error for bytes that are not a GDSII library (a truncated record, a
// reference to a missing structure, references that nest without end).
bool ParseGds(const std::string& bytes, std::vector<ReadShape>& shapes,
              std::vector<ReadText>& texts, ImportReport& report);

}  // namespace orb
