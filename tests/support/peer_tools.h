// The independent tools some tests compare ORB with (ngspice, magic, KLayout). On a
// developer's machine a missing tool skips its comparison with the line that installs
// it; under CI (the environment variable CI is "true") the build script has installed
// the tools, so a missing one fails the test instead of letting the comparison go
// unrun behind a skip.
#pragma once

#include <string>

namespace orb_test {

// Whether the program is on the PATH.
bool PeerInstalled(const std::string& program);
// Whether this run is under CI (CI=true).
bool UnderCi();
// Records the missing peer: a skip, or under CI a failure. The test returns after it:
//   if (!PeerInstalled("ngspice")) return PeerMissing("ngspice");
void PeerMissing(const std::string& program);

}  // namespace orb_test
