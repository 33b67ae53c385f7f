// A layout from any bytes through what the program does with a drawing: the rule
// check, the extraction with the well check, and the SPICE deck, which must be one
// a simulator can read (no NaN, known line forms, unique names).
#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "fuzz/fuzz_support.h"
#include "model/layout.h"
#include "model/program.h"
#include "rules/checker.h"
#include "spice/netlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    orb_fuzz::ClearDrawing();
    ReadLayout(orb_fuzz::WriteInput("in.ORB", data, size), false);
    int16_t violations = 0, overflow = 0;
    CheckDesignRules(violations, overflow);
    orb_fuzz::Require(violations >= 0, "violation count");
    extractionValid = false;
    ExtractCircuit();
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        orb_fuzz::Require(b.layer != kGaten && b.layer != kGatep, "no gate box left behind");
    }
    if (!extractionValid) return 0;
    CheckWellPolarisation();
    for (int n = 1; n <= nodeCount; ++n)
        orb_fuzz::Require(NodeTable[n]->capacitance >= 0, "capacitances are not negative");
    const std::string name = orb_fuzz::ScratchFolder() + "/in.ORB";
    designName = name;
    orb_fuzz::Require(WriteSpice(name) == 0, "the deck was written");
    orb_fuzz::CheckDeck(orb_fuzz::ReadOutput(SpiceFileName(name)));
    return 0;
}
