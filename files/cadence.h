// The Cadence layout script (extension "SKI"): the layout as a text of layout
// commands for a Cadence design environment. One "setLayer" line whenever the layer
// changes, one "rectangle" line per box in micrometres, pin boxes (layer passiv) as
// rectangle properties carrying a terminal name and direction taken from their
// node's name, and the text labels. Composed in one pass over the box and label
// tables once an extraction has given every box its node (the caller extracts);
// nothing in the system reads it back. Reports through the status panel and
// ShowMessage, as the layout writer does.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// ---- Formats ---------------------------------------------------------------------------
// A coordinate in lambda as micrometres (times lambda) with one decimal, at least 3
// characters: "2.5", "12.0", "-1.5", "0.0". Rounded to tenths with halves away from
// zero, for the decimal lambda the rule file states (0.35 x 1 gives "0.4", where its
// nearest binary value alone would give "0.3"); a value that rounds to zero is "0.0",
// never "-0.0".
std::string CadenceCoordinate(int16_t v);

// ---- The script ------------------------------------------------------------------------
// The whole script for fileName, lines ending in LF, from the current tables: the
// header with the date and time (GetDate, GetTime) and designName, the layout bounds
// (recomputes layoutBounds), every live box in table order under its layer line,
// every live label, and the end line naming fileName.
// Pin boxes: the first letter of the node's name gives the direction (I input and
// O output, both reached "TB"; L and R inputoutput, reached from the left or the
// right) and the rest of the name is the terminal name. A node name with any other first
// letter (lower case too, and the extractor's "$n" names) names the terminal whole,
// as "inputoutput" with no access direction: the name carries no direction to drop.
// Boxes on the gate layers (present only inside an extraction) go under the layer
// line of their diffusion, so the channel is not missing from that mask; boxes on
// layer 12 (no mask layer) are left out.
// The script is loaded as code: a quote or backslash in a label or node name is
// escaped inside its string, and a control character in a name becomes "?" (in the
// comment lines too, where a line break would start a command).
std::string CadenceScriptText(const std::string& fileName);

// Shows "->" and fileName in the status panel and writes the script with the layout
// writer's all-or-nothing replacement (files/layoutfile.h ReplaceFile). Returns 0, or
// 13 after message 13 has named the file; an old file of that name is then untouched
// and no partial file is left.
int16_t WriteCadenceScript(const std::string& fileName);

}  // namespace orb
