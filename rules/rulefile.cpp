#include "rules/technology.h"

namespace orb {

// Placeholder until the rule-file reader lands: keeps the start-up defaults.
void ReadRuleFile(bool& ok) {
    ok = true;
}

}  // namespace orb
