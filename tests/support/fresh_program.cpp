#include "support/fresh_program.h"

#include <string>

#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/orb_run.h"

namespace orb_test {

bool StartFreshProgram(FreshParts parts, const std::string& script) {
    if (script.empty())
        orb::ResetPlatform();
    else
        ReplayScript(script);
    orb::InitScreen();
    orb::InitModules();
    orb::tableLimits = orb::kNoTableLimits;  // a test may have lowered them
    if (parts.font) orb::LoadFontFile(std::string(ORB_SOURCE_DIR) + "/data/MY.FNT");
    bool ok = true;
    if (parts.rules) orb::ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL", ok);
    return ok;
}

}  // namespace orb_test
