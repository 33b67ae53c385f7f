// Simulation from the command line (orb --simulate chip.ORB): the layout and ORB.RUL
// are read as the editor reads them, the circuit is extracted, and one transient run
// (or, with --dc, one transfer sweep) is made by the same engine with the stimuli and
// plotted nodes of the labels. Prints the midSupply crossings of the plotted nodes,
// or the sweep's rows; opens no window and needs no display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/engine.h"

namespace orb {

// Exit statuses of the command.
constexpr int kSimulateOk = 0;
constexpr int kSimulateNothing = 1;   // no transistor, no plotted node, no step to run,
                                      // or an extraction that did not finish
constexpr int kSimulateBadInput = 2;  // unreadable file, bad option

// A time with an optional engineering suffix (f p n u m) and an optional "s":
// "20n", "5p", "1.5e-9", "20ns". false for anything else, and for values that are
// not finite and above 0.
bool ParseSeconds(const std::string& text, double& seconds);

// StartSimulator, then one transient run of simEndTime; every crossing by a node of
// display 2, in time order (nodes in increasing order at equal times). The hooks the
// caller had are put back afterwards.
std::vector<Crossing> SimulateCrossings();

// The whole command, on platformOptions; returns the exit status.
int RunSimulateCommand();

}  // namespace orb
