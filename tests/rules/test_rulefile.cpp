// The rule-file reader on small files written by the tests, and on the shipped
// technologies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/layout.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;
using orb_test::MakeTempDir;
using orb_test::WriteFile;

namespace {

// The lines of a complete, valid rule file (lambda 1.0); cases change single lines.
std::vector<std::string> BaseLines() {
    return {"Test-Technology", "1.0 lambda",  "10 9",       "3 3 5 5", "2 2 2 2 1 3 2",
            "2 2 1 2 2",       "3 2",         "2 3 2 1",    "3 3 1",   "100 30 6 15",
            "816 39 30",       "30 19 19",    "45 146 240", "662 362", "0 5",
            "1.6E-5 -0.78",    "3.5E-5 0.82", "5E-12"};
}

std::string Join(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string s;
    for (const std::string& l : lines) s += l + end;
    return s;
}

class RuleFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        dir = MakeTempDir("rul");
    }

    // Reads the text as a rule file. Every message box shown is dismissed by one
    // queued Enter and reported as one line on standard error, so `messages` holds
    // what the user saw.
    bool Read(const std::string& text) {
        WriteFile(dir + "/ORB.RUL", text);
        return ReadPath(dir + "/ORB.RUL");
    }
    bool ReadPath(const std::string& path) {
        for (int i = 0; i < 3; ++i) TypeAheadKey(13, 0);
        bool ok = true;
        testing::internal::CaptureStderr();
        ReadRuleFileFrom(path, ok);
        messages = testing::internal::GetCapturedStderr();
        return ok;
    }

    std::string dir;
    std::string messages;
};

const char* const kNoRuleFile = "";
const char* const kSyntaxError = "Error 1: Syntax error in | ORB.RUL file.\n";
const char* const kMissingFile = "Error 2: The design rule file | ORB.RUL not founded.\n";

}  // namespace

TEST_F(RuleFileTest, ShippedTechnologyReadsEveryValueAndDerivesTheRest) {
    ASSERT_TRUE(ReadPath(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL"));
    EXPECT_EQ(messages, kNoRuleFile);
    EXPECT_EQ(techName, "SCMOS-2.0um-Nwell");
    EXPECT_DOUBLE_EQ(lambda, 1.0);
    const int16_t want[] = {10, 9, 3, 3, 5, 5, 2, 2, 2, 2, 1, 3,   2,  2, 2, 1,
                            2,  2, 3, 2, 2, 3, 2, 1, 3, 3, 1, 100, 30, 6, 15};
    const int16_t got[] = {
        r101,         r102, r201, r202, r203, r204, r301, r302,    r303,       r304,
        r305,         r306, r307, r401, r402, r403, r404, r405,    r501,       r502,
        r601,         r602, r603, r604, r701, r702, r703, padSize, padSpacing, padOpeningInset,
        padRingMargin};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << "value " << i;
    EXPECT_DOUBLE_EQ(capGate, 816E-18);
    EXPECT_DOUBLE_EQ(capMetal, 30E-18);
    EXPECT_DOUBLE_EQ(capPolyMetal, 30E-18);
    EXPECT_DOUBLE_EQ(capMetal2, 19E-18);
    EXPECT_DOUBLE_EQ(capMetalMetal2, 45E-18);
    EXPECT_DOUBLE_EQ(capDiffp, 240E-18);
    EXPECT_DOUBLE_EQ(capDiffnEdge, 662E-18);
    EXPECT_DOUBLE_EQ(capDiffpEdge, 362E-18);
    EXPECT_DOUBLE_EQ(supplyHigh, 5.0);
    EXPECT_DOUBLE_EQ(midSupply, 2.5);
    // Line 16 is the p-channel line, line 17 the n-channel one.
    EXPECT_DOUBLE_EQ(kpP, 1.6E-5);
    EXPECT_DOUBLE_EQ(vtoP, -0.78);
    EXPECT_DOUBLE_EQ(kpN, 3.5E-5);
    EXPECT_DOUBLE_EQ(vtoN, 0.82);
    EXPECT_DOUBLE_EQ(timeStep, 5E-12);
    EXPECT_EQ(defaultWn, 6);
    EXPECT_EQ(defaultWp, 12);
    EXPECT_EQ(defaultLn, 2);
    EXPECT_EQ(defaultLp, 2);
    EXPECT_EQ(cellPitch, 10);
    EXPECT_EQ(vssIcon.x, 0);
    EXPECT_EQ(vssIcon.y, 0);
    EXPECT_EQ(vddIcon.x, 0);
    EXPECT_EQ(vddIcon.y, 60);
    EXPECT_TRUE(nwellProcess);
    EXPECT_EQ(levelSliderLength, 100);
}

// Every value of the file lands in its own global: each value in the file is
// different, so two rows of the reader's table swapped, or a row reading the wrong
// global, fail here (the shipped file repeats many values and could not tell).
TEST_F(RuleFileTest, EachValueOfTheFileLandsInItsOwnGlobal) {
    const std::vector<std::string> lines = {
        "Distinct",       "1.0",         "11 12",       "13 14 15 16", "17 18 19 20 21 22 23",
        "24 25 26 27 28", "29 30",       "31 32 33 34", "35 36 37",    "38 39 40 41",
        "101 103 107",    "109 113 127", "131 137 139", "149 151",     "-3 7",
        "1.1E-5 -0.71",   "2.3E-5 0.93", "3E-12"};
    ASSERT_TRUE(Read(Join(lines))) << messages;
    const int16_t* const integers[] = {
        &r101,         &r102, &r201, &r202,    &r203,       &r204,
        &r301,         &r302, &r303, &r304,    &r305,       &r306,
        &r307,         &r401, &r402, &r403,    &r404,       &r405,
        &r501,         &r502, &r601, &r602,    &r603,       &r604,
        &r701,         &r702, &r703, &padSize, &padSpacing, &padOpeningInset,
        &padRingMargin};
    for (size_t k = 0; k < std::size(integers); ++k)
        EXPECT_EQ(*integers[k], static_cast<int16_t>(11 + k)) << "integer value " << k;
    const struct {
        const double* global;
        double want;
    } reals[] = {
        {&capGate, 101E-18},
        {&capPoly, 103E-18},
        {&capMetal, 107E-18},
        {&capPolyMetal, 109E-18},
        {&capMetal2, 113E-18},
        {&capPolyMetal2, 127E-18},
        {&capMetalMetal2, 131E-18},
        {&capDiffn, 137E-18},
        {&capDiffp, 139E-18},
        {&capDiffnEdge, 149E-18},
        {&capDiffpEdge, 151E-18},
        {&supplyLow, -3},
        {&supplyHigh, 7},
        {&kpP, 1.1E-5},
        {&vtoP, -0.71},
        {&kpN, 2.3E-5},
        {&vtoN, 0.93},
        {&timeStep, 3E-12},
    };
    for (size_t k = 0; k < std::size(reals); ++k)
        EXPECT_DOUBLE_EQ(*reals[k].global, reals[k].want) << "real value " << k;
    EXPECT_DOUBLE_EQ(lambda, 1.0);
    EXPECT_DOUBLE_EQ(midSupply, 2);
}

TEST_F(RuleFileTest, GateSizeChoosesTheSimulationTiming) {
    const struct {
        const char* file;  // a shipped technology, or nullptr for a test file
        const char* lambdaLine;
        double lambda, edge, end;
    } cases[] = {
        {nullptr, "1.0", 1.0, 1.0, 2E-8},    // g = 2.0: the bound itself counts
        {nullptr, "0.95", 0.95, 0.5, 1E-8},  // g = 1.9: just under the first bound
        {nullptr, "0.7", 0.7, 0.5, 1E-8},
        {nullptr, "0.5", 0.5, 0.5, 1E-8},     // g = 1.0: the second bound counts
        {nullptr, "0.45", 0.45, 0.25, 5E-9},  // g = 0.9
        {nullptr, "0.4", 0.4, 0.25, 5E-9},
        {"/data/technologies/scmos-1.2um.RUL", nullptr, 0.6, 0.5, 1E-8},
        {"/data/technologies/scmos-subm-0.6um.RUL", nullptr, 0.3, 0.25, 5E-9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : c.lambdaLine);
        orb_test::StartFreshProgram();
        bool ok;
        if (c.file) {
            ok = ReadPath(std::string(ORB_SOURCE_DIR) + c.file);
        } else {
            std::vector<std::string> lines = BaseLines();
            lines[1] = c.lambdaLine;
            ok = Read(Join(lines));
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(messages, kNoRuleFile);
        EXPECT_DOUBLE_EQ(lambda, c.lambda);
        EXPECT_DOUBLE_EQ(edgeTime, c.edge);
        EXPECT_DOUBLE_EQ(simEndTime, c.end);
    }
}

TEST_F(RuleFileTest, CapacitancesBecomeFaradsPerLambda) {
    const struct {
        const char* lambdaLine;
        double gate, edge;
    } cases[] = {
        {"1.0", 1.7E-15, 2E-16},
        {"0.5", 4.25E-16, 1E-16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lambdaLine);
        orb_test::StartFreshProgram();
        std::vector<std::string> lines = BaseLines();
        lines[1] = c.lambdaLine;
        lines[10] = "1700 39 30";
        lines[13] = "200 362";
        EXPECT_TRUE(Read(Join(lines)));
        EXPECT_DOUBLE_EQ(capGate, c.gate);
        EXPECT_DOUBLE_EQ(capDiffnEdge, c.edge);
    }
}

TEST_F(RuleFileTest, WordsAfterTheValuesAndCrLfLineEndsAreIgnored) {
    std::vector<std::string> lines = BaseLines();
    lines[4] = "2 3 3 2 1 3 2 poly rules 99";
    lines[6] = "\t3   2\t\tmetal 7";
    EXPECT_TRUE(Read(Join(lines, "\r\n")));
    EXPECT_EQ(messages, kNoRuleFile);
    EXPECT_EQ(techName, "Test-Technology");
    const int16_t got[] = {r301, r302, r303, r304, r305, r306, r307};
    const int16_t want[] = {2, 3, 3, 2, 1, 3, 2};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(r501, 3);
    EXPECT_EQ(r502, 2);
    EXPECT_EQ(r601, 2);
    EXPECT_DOUBLE_EQ(timeStep, 5E-12);
}

TEST_F(RuleFileTest, AShortLineTakesItsMissingValuesFromTheNextLine) {
    std::vector<std::string> base = BaseLines();
    std::vector<std::string> lines = {base[0],
                                      base[1],
                                      "10",                   // r101 only
                                      "9 7 7 rest skipped",   // r102, then the rest skipped
                                      "4 4 6",                // r201..r203
                                      "8 5 5 rest skipped"};  // r204, then skipped
    lines.insert(lines.end(), base.begin() + 4, base.end());
    EXPECT_TRUE(Read(Join(lines)));
    EXPECT_EQ(messages, kNoRuleFile);
    const int16_t got[] = {r101, r102, r201, r202, r203, r204, r301, r307, r401};
    const int16_t want[] = {10, 9, 4, 4, 6, 8, 2, 2, 2};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_DOUBLE_EQ(timeStep, 5E-12);
}

TEST_F(RuleFileTest, TheFirstBadValueZeroesItAndEveryLaterOne) {
    std::vector<std::string> lines = BaseLines();
    lines[2] = "2 x3";
    EXPECT_FALSE(Read(Join(lines)));
    EXPECT_EQ(messages, kSyntaxError);
    EXPECT_EQ(techName, "Test-Technology");
    EXPECT_DOUBLE_EQ(lambda, 1.0);
    EXPECT_EQ(r101, 2);
    EXPECT_EQ(r102, 0);
    EXPECT_EQ(r201, 0);
    EXPECT_EQ(padRingMargin, 0);
    EXPECT_DOUBLE_EQ(supplyHigh, 0);
    EXPECT_DOUBLE_EQ(kpN, 0);  // the start-up default is gone as well
    EXPECT_DOUBLE_EQ(timeStep, 0);
    // Derived values are still computed, from the zeros.
    EXPECT_EQ(defaultWn, 0);
    EXPECT_DOUBLE_EQ(edgeTime, 0.25);
    EXPECT_DOUBLE_EQ(simEndTime, 5E-9);
}

TEST_F(RuleFileTest, NumberFormsOfEachKind) {
    const struct {
        int line;
        const char* text;
        bool ok;
    } cases[] = {
        {3, "+10 9", true},   {3, "-10 9", true},    {3, "10.0 9", false},
        {3, "0x10 9", false}, {3, "40000 9", false}, {3, "32767 -32768", true},
        {2, ".5", true},      {2, "5.", true},       {2, "7E-2", true},
        {2, "1e+1", true},    {2, "1E", false},      {2, "inf", false},
        {2, "nan", false},    {2, "1,5", false},     {2, "-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        orb_test::StartFreshProgram();
        std::vector<std::string> lines = BaseLines();
        lines[c.line - 1] = c.text;
        EXPECT_EQ(Read(Join(lines)), c.ok);
        EXPECT_EQ(messages, c.ok ? kNoRuleFile : kSyntaxError);
    }
}

// Values that are numbers but no technology: they would give zero lengths, infinite or
// NaN capacitances and time steps. Each is a syntax error that zeroes it and every
// later value, as a word would.
TEST_F(RuleFileTest, ANulOrControlByteInsideANumberIsASyntaxError) {
    for (const std::string& kp :
         {std::string("1\0.6E-5", 7), std::string("3.5E-5\0", 7), std::string("3.5\x01E-5")}) {
        SCOPED_TRACE(kp);
        orb_test::StartFreshProgram();
        std::vector<std::string> lines = BaseLines();
        lines[16] = kp + " 0.82";
        EXPECT_FALSE(Read(Join(lines)));
        EXPECT_EQ(messages, kSyntaxError);
        EXPECT_DOUBLE_EQ(kpN, 0);
    }
    // A tab between the values is a blank like any other.
    orb_test::StartFreshProgram();
    std::vector<std::string> lines = BaseLines();
    lines[16] = "3.5E-5\t0.82";
    EXPECT_TRUE(Read(Join(lines)));
    EXPECT_DOUBLE_EQ(kpN, 3.5E-5);
}

TEST_F(RuleFileTest, ValuesOutsideAnyTechnologyAreSyntaxErrors) {
    const struct {
        int line;
        const char* text;
        bool ok;
    } cases[] = {
        {2, "0", false},
        {2, "-1", false},
        {2, "1E300", false},
        {2, "101", false},
        {2, "0.001", true},
        {2, "100", true},
        {11, "-1 39 30", false},
        {11, "1E7 39 30", false},
        {14, "662 -1", false},
        {15, "0 1E300", false},
        {15, "-5 5", true},
        {16, "-1E-5 -0.78", false},
        {16, "1.6E-5 -1E5", false},
        {17, "2 0.82", false},
        {17, "1 0.82", false},  // a gain of 1 A/V^2: no process
        {17, "1E-9 0.82", false},
        {17, "1E-2 0.82", true},
        {17, "3.5E-5 10.5", false},
        {16, "1.6E-5 -10", true},
        {18, "1", false},
        {18, "1E-12", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
        orb_test::StartFreshProgram();
        std::vector<std::string> lines = BaseLines();
        lines[c.line - 1] = c.text;
        EXPECT_EQ(Read(Join(lines)), c.ok);
        EXPECT_EQ(messages, c.ok ? kNoRuleFile : kSyntaxError);
        if (!c.ok) {
            EXPECT_DOUBLE_EQ(timeStep, 0);  // every later value is 0
        }
        EXPECT_TRUE(std::isfinite(capGate) && std::isfinite(capDiffnEdge));
    }
    // An empty file, or one that ends before lambda, would set every rule to 0.
    for (const char* text : {"", "Name only\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Read(text));
        EXPECT_EQ(messages, kSyntaxError);
    }
}

// The missing values are 0, and a time step of 0 (or below) would make a simulation
// run forever: such a file is refused like a syntax error.
TEST_F(RuleFileTest, AFileWithoutAPositiveTimeStepIsRefused) {
    std::vector<std::string> lines = BaseLines();
    lines.resize(15);
    EXPECT_FALSE(Read(Join(lines)));
    EXPECT_EQ(messages, kSyntaxError);
    EXPECT_DOUBLE_EQ(supplyHigh, 5.0);
    EXPECT_DOUBLE_EQ(kpP, 0);
    EXPECT_DOUBLE_EQ(vtoN, 0);
    EXPECT_DOUBLE_EQ(timeStep, 0);
    for (const char* step : {"0", "-5E-12", "0.0"}) {
        SCOPED_TRACE(step);
        orb_test::StartFreshProgram();
        lines = BaseLines();
        lines[17] = step;
        EXPECT_FALSE(Read(Join(lines)));
        EXPECT_EQ(messages, kSyntaxError);
    }
    lines = BaseLines();
    lines[17] = "1E-12";
    EXPECT_TRUE(Read(Join(lines)));
    EXPECT_DOUBLE_EQ(timeStep, 1E-12);
}

TEST_F(RuleFileTest, AMissingFileShowsMessageTwoAndKeepsTheDefaults) {
    EXPECT_FALSE(ReadPath(dir + "/no-such/ORB.RUL"));
    EXPECT_EQ(messages, kMissingFile);
    EXPECT_DOUBLE_EQ(lambda, 1.0);
    EXPECT_DOUBLE_EQ(kpN, 7E-5);
    EXPECT_DOUBLE_EQ(timeStep, 5E-11);
    EXPECT_EQ(defaultWn, 0);
    EXPECT_EQ(vddIcon.y, 0);
    EXPECT_DOUBLE_EQ(simEndTime, 5E-9);
    // A folder where the file should be cannot be read either.
    ASSERT_EQ(mkdir((dir + "/folder.RUL").c_str(), 0755), 0);
    EXPECT_FALSE(ReadPath(dir + "/folder.RUL"));
    EXPECT_EQ(messages, "Error 2: The design rule file | folder.RUL not founded.\n");
}

// A rule file given by name is the one its messages name, wherever it is.
TEST_F(RuleFileTest, MessagesNameTheGivenFile) {
    std::vector<std::string> lines = BaseLines();
    lines[17] = "1E-3x";
    WriteFile(dir + "/other.RUL", Join(lines));
    EXPECT_FALSE(ReadPath(dir + "/other.RUL"));
    EXPECT_EQ(messages, "Error 1: Syntax error in | other.RUL file.\n");
    EXPECT_FALSE(ReadPath(dir + "/absent.RUL"));
    EXPECT_EQ(messages, "Error 2: The design rule file | absent.RUL not founded.\n");
    EXPECT_FALSE(ReadPath("absent.RUL"));
    EXPECT_EQ(messages, "Error 2: The design rule file | absent.RUL not founded.\n");
}

TEST_F(RuleFileTest, TheNameIsTheFirstEightyCharactersOfLineOne) {
    std::vector<std::string> lines = BaseLines();
    lines[0] = std::string(80, 'n') + "-cut off";
    EXPECT_TRUE(Read(Join(lines)));
    EXPECT_EQ(techName, std::string(80, 'n'));
}
