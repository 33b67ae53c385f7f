// The rule checker with recording handlers: every violation record and every status
// text it hands to its caller is kept, in order, instead of being shown.
#pragma once

#include <string>
#include <vector>

#include "rules/checker.h"

namespace orb_test {

inline std::vector<orb::RuleViolation> recordedViolations;
inline std::vector<std::string> recordedStatus;
inline std::string statusAtFirst;  // the step's status text when the first violation came
inline std::vector<std::string> statusUpToFirst;  // the status texts until then

// Empties both records and installs the recording handlers (the other hooks quiet).
inline void RecordRuleChecks() {
    recordedViolations.clear();
    recordedStatus.clear();
    statusAtFirst.clear();
    statusUpToFirst.clear();
    orb::ResetRuleCheckHooks();
    orb::ruleCheckHooks.violation = [](const orb::RuleViolation& v) {
        if (v.first && !recordedStatus.empty()) statusAtFirst = recordedStatus.back();
        if (v.first) statusUpToFirst = recordedStatus;
        recordedViolations.push_back(v);
    };
    orb::ruleCheckHooks.status = [](const std::string& text) { recordedStatus.push_back(text); };
}

}  // namespace orb_test
