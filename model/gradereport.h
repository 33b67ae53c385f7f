// orb --report DIR FILE.ORB...: one static HTML page per layout and an index over the
// class, for a teacher to read and a student to receive. The page shows the layout as
// ORB's own screen draws it (the whole view, in colour) with every rule violation
// marked and listed, the extracted nodes and devices, the SPICE deck, the simulated
// waveforms drawn from the simulator's trace table, the delays and the truth table.
// Files only: DIR/index.html, DIR/NAME.html, NAME.png, NAME-thumb.png, NAME-waves.svg,
// NAME.CIR; no script, nothing fetched, so the pages open from the disk anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/batch.h"

namespace orb {

// The command (a row of kBatchCommands): 0 every layout read, rule-clean and with its
// wells tied, 1 some layout has violations, an untied well or could not be extracted,
// 2 a layout could not be read or the report not written.
int RunReport(const BatchRequest& request);

// The name a layout's files get in the report folder: the file's base name without
// its extension, every character but letters, digits, "-" and "_" made "_", and "-2",
// "-3" ... appended while the name (ignoring case) is taken by an earlier one.
std::string ReportPageName(const std::string& file, std::vector<std::string>& taken);

// "<" ">" "&" and quotes as entities.
std::string EscapeHtml(const std::string& text);

}  // namespace orb
