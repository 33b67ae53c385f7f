// In-process headless runs for the netlist tests: the machine starts on an event
// script (a test whose script runs out early fails, see orb_test::ReplayScript).
#pragma once

#include <string>

#include "platform/platform.h"
#include "screen/screen.h"
#include "support/orb_run.h"

namespace orb_test {

// Starts the headless machine and the screen on the script.
inline void StartScript(const std::string& script) {
    ReplayScript(script);
    orb::InitScreen();
}

}  // namespace orb_test
