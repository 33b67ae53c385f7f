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
    orb_fuzz::CheckCircuit();
    if (!extractionValid) return 0;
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
