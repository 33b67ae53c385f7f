// In-process headless runs for the netlist tests: the machine starts on an event
// script, and a test that the script's end cut short fails instead of passing.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "screen/screen.h"
#include "support/orb_run.h"

namespace orb_test {

// A headless run ends the process with status 0 once its event script is used up
// (the next wait for an event). Inside a test that would pass silently, so a test
// that started a script and never reached its TearDown makes the process exit with 1.
inline bool& ScriptTestFinished() {
    static bool finished = true;
    return finished;
}

// Writes the script into dir and starts the headless machine and the screen on it.
inline void StartScript(const std::string& dir, const std::string& script) {
    static bool registered = false;
    if (!registered)
        std::atexit([] {
            if (ScriptTestFinished()) return;
            std::fflush(stdout);
            std::_Exit(1);
        });
    registered = true;
    ScriptTestFinished() = false;
    WriteFile(dir + "/events.txt", script);
    orb::platformOptions.backend = orb::BackendKind::Headless;
    orb::platformOptions.eventsFile = dir + "/events.txt";
    ASSERT_EQ(orb::InitPlatform(), 0);
    orb::InitScreen();
}

}  // namespace orb_test
