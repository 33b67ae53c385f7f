// A layout from any bytes through what the program does with a drawing: the rule
// check, the extraction with the well check, and the SPICE deck, which must be one
// a simulator can read (no NaN, known line forms, unique names).
#include "files/layoutfile.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    orb_fuzz::ClearDrawing();
    ReadLayout(orb_fuzz::WriteInput("in.ORB", data, size), false);
    orb_fuzz::CheckCircuit();
    return 0;
}
