// Printer dumps of the white plane on the parallel port: an IBM-compatible 8-pin
// dot-matrix printer or an HP laser printer, chosen by the font file's first line.
#pragma once

#include <cstdint>

namespace orb {

extern uint8_t printerIsHp;  // 0 dot-matrix, 1 HP laser; set by LoadFont

}  // namespace orb
