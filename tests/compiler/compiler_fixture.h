// Shared start of the compiler tests: a fresh program with a technology read from
// one of the rule files we ship, the extractor's connection table, and the marker
// right of the supply icons.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/fresh_program.h"

namespace orb_test {

// The equations the compiler tests build, also graded by the tests of orb --function.
inline const char* const kCompilerEquations[] = {
    "F=A",
    "F=A.B",
    "F=A+B",
    "F=A.B.C",
    "F=A+B+C",
    "F=(A+B).C",
    "F=A.(B+C)",
    "F=(A.B)+(C.D)",
    "F=A.B+C",
    "F=(A+B).(C+D)",
    "F=A+B.C",
    "F=A.B+C.D",
    "F=(A.B+C).D",
    "F=A.B+C+D.E",
    "F=((A+B).C)+D",
    "F=A.(B+C.D)",
    "F=(A+B+C).D.E",
    "F=A.A+B",
    // A grouped operand of the same kind to the right of its operator, which the
    // strip ordering must leave in one piece.
    "F=A+(B+C)",
    "F=(A.B)+(C+D)",
    "F=A.(B.C)",
};

class CompilerFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(kRuleFiles[0]); }

    static void Start(const std::string& ruleFile) {
        orb_test::StartFreshProgram({true, false});
        bool ok = true;
        orb::ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/" + ruleFile, ok);
        ASSERT_TRUE(ok) << ruleFile;
        orb::TakeCompilerDefaults();
        orb::drawOnAdd = false;
        orb::markerX = 10;
        orb::markerY = 30;
    }

    // Validates and generates as the command does; returns the generation's err.
    static int16_t Compile(std::string equation) {
        bool addInverter = false;
        int16_t err = 0;
        orb::ValidateEquation(equation, addInverter, err);
        EXPECT_EQ(err, 0) << equation;
        orb::GenerateCell(equation, addInverter, {orb::markerX, orb::markerY}, err);
        if (addInverter && err == 0) orb::GenerateInverter({orb::markerX, orb::markerY}, err);
        return err;
    }
};

}  // namespace orb_test
