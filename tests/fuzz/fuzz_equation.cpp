// The Compile dialog's equation field from any bytes, as far as the field takes them:
// validated, and when valid generated with its inverter as the command does, then the
// generated cell through the rule check, the extraction and the deck. The compiler's
// own networks must name only nodes it made.
#include <algorithm>
#include <string>

#include "compiler/compiler.h"
#include "extraction/extraction.h"
#include "fuzz/fuzz_support.h"
#include "model/layout.h"
#include "model/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    TakeCompilerDefaults();
    orb_fuzz::ClearDrawing();
    std::string equation(reinterpret_cast<const char*>(data),
                         std::min<size_t>(size, kEquationFieldChars));
    bool addInverter = false;
    int16_t err = 0;
    ValidateEquation(equation, addInverter, err);
    if (err != 0) {
        orb_fuzz::Require(err == 17, "a bad equation is message 17");
        return 0;
    }
    markerX = 10;
    markerY = 30;
    const WorldPoint at = {markerX, markerY};
    GenerateCell(equation, addInverter, at, err);
    if (addInverter && (err == 0 || err == 1)) GenerateInverter(at, err);
    // err 5: the right side names no input, and nothing was generated (the tables are
    // the last drawing's).
    for (TransistorTable* table : {&nmosTable, &pmosTable}) {
        if (err != 0 && err != 1) break;
        const int32_t count = table == &nmosTable ? nmosCount : pmosCount;
        for (int32_t i = 1; i <= count; ++i) {
            const Transistor& t = (*table)[i];
            orb_fuzz::Require(t.gate >= 0 && t.gate <= nodeCount && t.sd1 >= 0 &&
                                  t.sd1 <= nodeCount && t.sd2 >= 0 && t.sd2 <= nodeCount,
                              "the networks name nodes of the table");
            orb_fuzz::Require(t.w > 0 && t.l > 0, "every device has a size");
        }
    }
    orb_fuzz::CheckCircuit();
    return 0;
}
