// The editor's Compile command and its "CMOS Logic Compiler" dialog: the checks of
// where the cell may go, the equation and width fields, the n-well switch, and the
// messages that report what the generation (compiler/compiler.h) could not do. The
// compiler itself draws nothing but boxes and labels; this module talks to the user.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// ---- The command ----------------------------------------------------------------------
// Key C and the menu entry: placement checks (messages 4, 5), the dialog (message
// 17), generation of the gate and its inverter, the whole layout shown, then message
// 18 for an unrouted connection, 5 when the cell ran off the routing grid and 8 when
// the box table filled up.
void CompileCommand();
// err := 1 when the supply icons or the marker lie outside the routing grid, 2 when
// the Vdd icon is not at least 4 grid rows above the Vss icon.
void CheckCellArea(int16_t& err);
// The "CMOS Logic Compiler" dialog. stop: left with Stop or Escape. err > 0: an
// invalid width (5) or an invalid equation (17). The equation is validated on OK.
void CompilerDialog(std::string& equation, bool& addInverter, bool& stop, int16_t& err);
// The n-well button (nwell true) is shaded while nwellProcess is off; the p-well
// button is slanted, a choice this process does not offer. (x, y): the button's
// corner relative to the dialog's origin.
void DrawWellButton(int16_t x, int16_t y, bool nwell);

}  // namespace orb
