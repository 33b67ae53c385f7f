// CIF, the Caltech Intermediate Form: text interchange with other layout tools. The
// export writes one cell named after the design, boxes on the SCMOS mask layers of
// files/interchange.h in lambda x `lambda` micrometres, labels as "94" records, and a
// call of the cell. The import reads flat and hierarchical files (definitions, calls
// with translations, mirrors and rotations by multiples of 90 degrees), boxes and
// rectangular polygons, "94" labels, and counts what it cannot take.
#pragma once

#include <string>

#include "files/interchange.h"

namespace orb {

// The layout as CIF text; designFile names the cell.
std::string FormatCif(const std::string& designFile, const MaskExport& shapes);
// Writes FormatCif of the current layout to path, all or nothing (a
// temporary file renamed over the old one, as a Save does); false when the file cannot be
// written whole. skipped := the boxes with no mask layer.
bool WriteCif(const std::string& path, const std::string& designFile, int& skipped);

// Reads CIF text into shapes and texts in micrometres, flattened. False with a reason
// in error for text that is not CIF (an unterminated definition, a call of an
// undefined symbol, calls that nest without end).
bool ParseCif(const std::string& text, std::vector<ReadShape>& shapes, std::vector<ReadText>& texts,
              ImportReport& report);

}  // namespace orb
