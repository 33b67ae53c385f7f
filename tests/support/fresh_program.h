// Every in-process test starts from here: the headless platform reset, the screen set
// up and every module's globals as the program's own InitModules leaves them, plus
// the bundled font and rule file for tests that draw text or need the technology.
// A test of whole sessions then runs the program's own StartUp on an event script.
#pragma once

#include <string>

namespace orb_test {

struct FreshParts {
    bool font = false;   // load data/MY.FNT, as the start-up does before any text
    bool rules = false;  // read data/ORB.RUL, as the start-up does before the main screen
};

// Returns false when the bundled rule file cannot be read (the test should stop).
// With a script, the headless machine replays it from the start (ReplayScript).
bool StartFreshProgram(FreshParts parts = {}, const std::string& script = "");

// The rule files we ship, relative to the source folder: the bundled one first.
inline const std::string kRuleFiles[] = {
    "data/ORB.RUL",
    "data/technologies/scmos-1.2um.RUL",
    "data/technologies/scmos-subm-0.6um.RUL",
};

}  // namespace orb_test
