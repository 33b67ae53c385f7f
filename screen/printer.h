// Printer dumps of the white plane on the parallel port: an IBM-compatible 8-pin
// dot-matrix printer or an HP laser printer speaking PCL, chosen by the font file's
// first line. A dot is printed wherever plane 3 is 0, so a monochrome layout prints
// black on white (in colour the page is mostly black). The port's bytes land in
// ORB.PRN, and a picture of each printed page beside it (see the platform).
#pragma once

#include <cstdint>
#include <string>

namespace orb {

extern uint8_t printerIsHp;  // 0 dot-matrix, 1 HP laser; set by LoadFont
extern bool printStopped;    // a key stopped the last PrintScreen before the page's end

// Waits while the printer is busy; sends the byte when it is ready, else (or when the
// send times out) sets abort.
void PrinterPutByte(uint8_t byte, bool& abort);
// Every character is sent even after abort becomes set.
void PrinterPutString(const std::string& s, bool& abort);
void PrinterFormFeed();
// Dumps the whole screen. Escape stops a laser dump, any key a dot-matrix dump.
// The page as printed (the dots of every row or band that was sent) is also
// written as a picture beside the printer file; returns its path, or "" when
// nothing was printed or it could not be written.
std::string PrintScreen();

}  // namespace orb
