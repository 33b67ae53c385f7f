// The event-script parser on any text: it accepts or names the bad line, and every
// step it accepts lies within what the headless machine can replay.
#include "fuzz/fuzz_support.h"
#include "platform/events.h"

// Turns the input bytes into one string, parses it once and checks whichever outcome comes back. A
// refusal ends the run after a look at the error text; on success each step's operands are checked
// according to its op. Steps are only parsed here, not replayed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseEventScript(text, steps, error)) {
        // An empty or shorter error text compares unequal, so a refusal without a reason fails
        // here too.
        orb_fuzz::Require(error.compare(0, 5, "line ") == 0, "a refusal names its line");
        return 0;
    }
    orb_fuzz::Require(error.empty(), "no error text on success");
    for (const ScriptStep& s : steps) {
        switch (s.op) {
            case ScriptOp::Key:
                orb_fuzz::Require(s.a >= 0 && s.a <= 255 && s.b >= 0 && s.b <= 255,
                                  "a key's bytes");
                break;
            case ScriptOp::Move:
                orb_fuzz::Require(s.a >= 0 && s.a < 640 && s.b >= 0 && s.b < 480,
                                  "a pointer position on the screen");
                break;
            case ScriptOp::Press:
            case ScriptOp::Release:
                // Exactly one bit: a combined mask such as 3 (left and right together) fails.
                orb_fuzz::Require(s.a == 1 || s.a == 2 || s.a == 4,
                                  "a button bit (left, right, middle)");
                break;
            case ScriptOp::Wait:
                orb_fuzz::Require(s.a >= 0, "a wait forward in time");
                break;
            case ScriptOp::Snap:
                orb_fuzz::Require(!s.text.empty(), "a snapshot's file name");
                break;
            case ScriptOp::Quit:
                break;
        }
    }
    return 0;
}
