// The SPICE deck of the extracted circuit: one supply, a pulse source for every
// clock or pulse node, a grounded capacitor per loaded node, one MOS element per
// transistor, the two level-2 models from the technology, a transient analysis and
// the end card. Read by any standard circuit simulator and by the netlist viewer.
// Reads the node table, the transistor tables and the technology; changes none.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// ---- Node numbers -------------------------------------------------------------------
// The number a circuit node is written with: 0 for a fixed low node (kind Vss) at
// level 0, 1 for a fixed high node (kind Vdd) at level 1000 (5 V), n otherwise. Ground
// is 0 and the supply 1 in the deck. A fixed node at another level (a numeric label
// such as "2.5") keeps its number n and gets its own source V<n> <n> 0 DC <volts>.
int32_t SpiceNode(int32_t n);

// ---- Writing ----------------------------------------------------------------------
// The deck's file name: name with its extension replaced by (or extended with) "CIR".
std::string SpiceFileName(const std::string& name);
// Creates or overwrites the deck of the current circuit under SpiceFileName(name);
// the title line carries designName. An empty circuit still gives a complete deck.
// A capacitor is named after its node; a name that an earlier capacitor took (SPICE
// ignores case) or one with characters other than letters, digits and "_" gives the
// node number instead, so the simulator never meets a repeated or misread element.
// Returns 0, or 13 after message 13 has named the file that could not be created or
// written whole.
int16_t WriteSpice(const std::string& name);

}  // namespace orb
