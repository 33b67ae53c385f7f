// A rule file from any bytes, then, when the program would open the editor with it,
// the tools on every bundled example: rule check, extraction and the SPICE deck.
// Whatever values a file gets past the reader, the deck stays readable.
#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "fuzz/fuzz_support.h"
#include "model/layout.h"
#include "model/program.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "spice/netlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    InitLayoutModule();  // the technology's start-up defaults
    bool ok = true;
    ReadRuleFileFrom(orb_fuzz::WriteInput("ORB.RUL", data, size), ok);
    orb_fuzz::Require(techName.size() <= 80, "technology name");
    if (!ok) return 0;
    for (const char* example : {"inverter", "nand2", "nor2", "tgate"}) {
        orb_fuzz::ClearDrawing();
        ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/" + example + ".ORB", false);
        int16_t violations = 0, overflow = 0;
        CheckDesignRules(violations, overflow);
        extractionValid = false;
        ExtractCircuit();
        if (!extractionValid) continue;
        const std::string name = orb_fuzz::ScratchFolder() + "/" + example + ".ORB";
        designName = name;
        orb_fuzz::Require(WriteSpice(name) == 0, "the deck was written");
        orb_fuzz::CheckDeck(orb_fuzz::ReadOutput(SpiceFileName(name)));
    }
    return 0;
}
