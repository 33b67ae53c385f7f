/*
 * Looks a comparison tool up through the shell and, when it is absent, chooses between a skip and
 * a failure by the CI variable.
 */
#include "support/peer_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orb_test {

bool PeerInstalled(const std::string& program) {
    // The name is one of the tests' own, never outside input.
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

void PeerMissing(const std::string& program) {
    const std::string install =
        program + " is not installed (apt-get install " + program + "; scripts/test installs it)";
    if (UnderCi()) {
        // ADD_FAILURE does not leave the function, so the return below keeps a skip from being
        // recorded as well.
        ADD_FAILURE() << install << ", and CI=true: the comparison with " << program
                      << " must run here";
        return;
    }
    GTEST_SKIP() << install;
}

}  // namespace orb_test
