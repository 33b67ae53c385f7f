// A layout from any bytes through what the program does with a drawing: the rule
// check, the extraction with the well check, the SPICE deck, which must be one
// a simulator can read (no NaN, known line forms, unique names), and the truth table
// of the switch-level evaluation (up to 8 inputs, to keep each input fast).
#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "fuzz/fuzz_support.h"
#include "model/layout.h"
#include "model/program.h"
#include "rules/checker.h"
#include "simulator/switchlevel.h"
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
    LogicPorts ports;
    FindLogicPorts(ports);
    if (ports.inputs.size() > 8) return 0;
    TruthTable table;
    orb_fuzz::Require(ComputeTruthTable(table), "up to 16 inputs are evaluated");
    for (const std::string& column : table.columns) {
        orb_fuzz::Require(column.size() == size_t{1} << ports.inputs.size(), "a value per row");
        for (char v : column)
            orb_fuzz::Require(
                v == kLogicLow || v == kLogicHigh || v == kLogicFloat || v == kLogicShort,
                "every value is 0, 1, X or !");
    }
    return 0;
}
