// A CIF file from any bytes imported, saved and read back: bounded in memory and time
// whatever it holds, and what it added reads back whole.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orb_fuzz::StartProgram();
    orb_fuzz::ImportAndReadBack(data, size, false);
    return 0;
}
