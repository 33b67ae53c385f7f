#include "screen/printer.h"

namespace orb {

uint8_t printerIsHp = 0;

}  // namespace orb
