// The rule checker with recording handlers: every violation record and every status
// text it hands to its caller is kept, in order, instead of being shown.
#pragma once

#include <string>
#include <vector>

#include "rules/checker.h"

namespace orb_test {

inline std::vector<orb::RuleViolation> recordedViolations;
inline std::vector<std::string> recordedStatus;

// Empties both records and installs the recording handlers (the other hooks quiet).
inline void RecordRuleChecks() {
    recordedViolations.clear();
    recordedStatus.clear();
    orb::ResetRuleCheckHooks();
    orb::ruleCheckHooks.violation = [](const orb::RuleViolation& v) {
        recordedViolations.push_back(v);
    };
    orb::ruleCheckHooks.status = [](const std::string& text) { recordedStatus.push_back(text); };
}

}  // namespace orb_test
