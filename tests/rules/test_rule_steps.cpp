// The rule checker's step table, row by row: for every step a small layout in which
// that step alone fails, under rule values that are all different, so a step that
// scans the wrong layer, measures with another rule's value, names another code or
// layer, or builds its grid where it should reuse one, gives another result.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/editing.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/check_records.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

struct TestBox {
    int16_t x1, y1, x2, y2;  // lambda
    int16_t layer;
};

// Every rule value different from every other one, and at least 2, so that a layout
// one unit short of a rule fails it and passes any smaller one.
void SetDistinctRules() {
    r101 = 20, r102 = 21;
    r201 = 6, r202 = 7, r203 = 8, r204 = 9;
    r301 = 4, r302 = 5, r303 = 10, r304 = 2, r305 = 3, r306 = 11, r307 = 12;
    r401 = 13, r402 = 14, r403 = 15, r404 = 16, r405 = 17;
    r501 = 18, r502 = 19;
    r601 = 22, r602 = 23, r603 = 24, r604 = 25;
    r701 = 26, r702 = 27, r703 = 28;
}

struct StepRow {
    int16_t step;                       // the row of kRuleSteps that must find the fault
    int16_t* rule;                      // the rule the layout is one unit short of
    std::vector<TestBox> boxes;         // with the rules above, only that rule is broken
    const char* code;                   // of the first violation
    int16_t value;                      // its rule value, lambda
    const char* text;                   // its message text
    std::vector<std::string> progress;  // the status texts of the run, in order
};

// Poly crossing diffusion: vertical poly bars (x1, x2) over a diffusion box 20 high
// from x 0 to dx2; the poly reaches polyBelow under it and 12 above it.
std::vector<TestBox> Crossing(int16_t diff, int16_t dx2,
                              std::vector<std::pair<int16_t, int16_t>> bars, int16_t polyBelow) {
    std::vector<TestBox> boxes = {{0, 0, dx2, 20, diff}};
    for (const auto& bar : bars)
        boxes.push_back({bar.first, static_cast<int16_t>(-polyBelow), bar.second, 32, kPoly});
    return boxes;
}

// Rows for steps 1..25 by their number, so rows appended to the table later leave
// them standing. Steps 1-8 have a width and a spacing row each.
std::vector<StepRow> StepRows() {
    const std::vector<std::string> diffnPoly = {"Drc...", "diffn", "poly", "diffn-poly"};
    const std::vector<std::string> diffpPoly = {"Drc...", "diffp", "poly", "diffp-poly"};
    return {
        {1,
         &r101,
         {{0, 0, 19, 60, kNwell}},
         "(r101)",
         20,
         "(r101) width nwell",
         {"Drc...", "nwell"}},
        {1,
         &r102,
         {{0, 0, 30, 60, kNwell}, {50, 0, 80, 60, kNwell}},
         "(r102)",
         21,
         "(r102) spacing nwell",
         {"Drc...", "nwell"}},
        {2, &r201, {{0, 0, 5, 60, kDiffp}}, "(r201)", 6, "(r201) width diffp", {"Drc...", "diffp"}},
        {2,
         &r202,
         {{0, 0, 10, 60, kDiffp}, {16, 0, 26, 60, kDiffp}},
         "(r202)",
         7,
         "(r202) spacing diffp",
         {"Drc...", "diffp"}},
        {3, &r201, {{0, 0, 5, 60, kDiffn}}, "(r201)", 6, "(r201) width diffn", {"Drc...", "diffn"}},
        {3,
         &r202,
         {{0, 0, 10, 60, kDiffn}, {16, 0, 26, 60, kDiffn}},
         "(r202)",
         7,
         "(r202) spacing diffn",
         {"Drc...", "diffn"}},
        {4, &r301, {{0, 0, 3, 60, kPoly}}, "(r301)", 4, "(r301) width poly", {"Drc...", "poly"}},
        {4,
         &r304,
         {{0, 0, 10, 60, kPoly}, {11, 0, 21, 60, kPoly}},
         "(r304)",
         2,
         "(r304) spacing poly",
         {"Drc...", "poly"}},
        {5, &r401, {{0, 0, 12, 60, kCont}}, "(r401)", 13, "(r401) width cont", {"Drc...", "cont"}},
        {5,
         &r402,
         {{0, 0, 13, 13, kCont}, {26, 0, 39, 13, kCont}},
         "(r402)",
         14,
         "(r402) spacing cont",
         {"Drc...", "cont"}},
        {6,
         &r501,
         {{0, 0, 17, 60, kMetal}},
         "(r501)",
         18,
         "(r501) width metal",
         {"Drc...", "metal"}},
        {6,
         &r502,
         {{0, 0, 20, 60, kMetal}, {38, 0, 58, 60, kMetal}},
         "(r502)",
         19,
         "(r502) spacing metal",
         {"Drc...", "metal"}},
        {7, &r601, {{0, 0, 21, 60, kVia}}, "(r601)", 22, "(r601) width via", {"Drc...", "via"}},
        {7,
         &r602,
         {{0, 0, 22, 22, kVia}, {44, 0, 66, 22, kVia}},
         "(r602)",
         23,
         "(r602) spacing via",
         {"Drc...", "via"}},
        {8,
         &r701,
         {{0, 0, 25, 60, kMetal2}},
         "(r701)",
         26,
         "(r701) width metal2",
         {"Drc...", "metal2"}},
        {8,
         &r702,
         {{0, 0, 30, 60, kMetal2}, {56, 0, 86, 60, kMetal2}},
         "(r702)",
         27,
         "(r702) spacing metal2",
         {"Drc...", "metal2"}},
        // Diffusion 10 left of the gate, 11 right of it.
        {9, &r306, Crossing(kDiffn, 26, {{10, 15}}, 12), "(r306)", 11,
         "(r306) overlap diffn after poly", diffnPoly},
        // Two gates 4 and 5 long, 2 apart: gates have no spacing rule of their own.
        {10, &r302, Crossing(kDiffn, 33, {{11, 15}, {17, 22}}, 12), "(r302)", 5,
         "(r302) width gaten", diffnPoly},
        // Poly 11 below the diffusion, 12 above it.
        {11, &r307, Crossing(kDiffn, 27, {{11, 16}}, 11), "(r307)", 12,
         "(r307) overlap poly after diffn", diffnPoly},
        {12,
         &r305,
         {{0, 0, 20, 20, kDiffn}, {22, 0, 26, 20, kPoly}},
         "(r305)",
         3,
         "(r305) between poly and diffn",
         diffnPoly},
        {13,
         &r204,
         {{0, 0, 30, 30, kNwell}, {38, 0, 48, 10, kDiffn}},
         "(r204)",
         9,
         "(r204) between nwell and diffn",
         {"Drc...", "nwell", "diffn", "nwell-diffn"}},
        // The well 7 left of the diffusion, 10 or more on the other sides.
        {14,
         &r203,
         {{0, 0, 40, 40, kNwell}, {7, 10, 27, 30, kDiffp}},
         "(r203)",
         8,
         "(r203) overlap nwell after diffp",
         {"Drc...", "nwell", "diffp", "nwell-diffp"}},
        // The p diffusion's extension is measured with the n diffusion's value.
        {15, &r306, Crossing(kDiffp, 31, {{10, 20}}, 12), "(r206)", 11,
         "(r206) overlap diffp after poly", diffpPoly},
        // Gates 9 and 10 long: long enough for n gates, the first too short for a p gate.
        {16, &r303, Crossing(kDiffp, 43, {{11, 20}, {22, 32}}, 12), "(r303)", 10,
         "(r303) width gatep", diffpPoly},
        {17, &r307, Crossing(kDiffp, 32, {{11, 21}}, 11), "(r307)", 12,
         "(r307) overlap poly after diffp", diffpPoly},
        {18,
         &r305,
         {{0, 0, 20, 20, kDiffp}, {22, 0, 26, 20, kPoly}},
         "(r305)",
         3,
         "(r305) between poly and diffp",
         diffpPoly},
        // Each surround one unit short on the left only.
        {19,
         &r403,
         {{6, 5, 48, 48, kMetal}, {20, 20, 33, 33, kCont}},
         "(r403)",
         15,
         "(r403) overlap metal after cont",
         {"Drc...", "cont", "metal", "metal-cont"}},
        {20,
         &r404,
         {{5, 4, 49, 49, kPoly}, {20, 20, 33, 33, kCont}},
         "(r404)",
         16,
         "(r404) overlap poly after cont",
         {"Drc...", "poly", "cont", "poly-cont"}},
        {21,
         &r405,
         {{4, 3, 50, 50, kDiffn}, {20, 20, 33, 33, kCont}},
         "(r405)",
         17,
         "(r405) overlap diffn after cont",
         {"Drc...", "diffn", "cont", "diffn-cont"}},
        {22,
         &r405,
         {{4, 3, 50, 50, kDiffp}, {20, 20, 33, 33, kCont}},
         "(r405)",
         17,
         "(r405) overlap diffp after cont",
         {"Drc...", "diffp", "cont", "diffp-cont"}},
        {23,
         &r603,
         {{0, 0, 13, 13, kCont}, {36, 0, 58, 22, kVia}},
         "(r603)",
         24,
         "(r603) between cont and via",
         {"Drc...", "cont", "via", "cont-via"}},
        {24,
         &r604,
         {{6, 5, 77, 77, kMetal}, {30, 30, 52, 52, kVia}},
         "(r604)",
         25,
         "(r604) overlap metal after via",
         {"Drc...", "metal", "via", "metal-via"}},
        {25,
         &r703,
         {{3, 2, 80, 80, kMetal2}, {30, 30, 52, 52, kVia}},
         "(r703)",
         28,
         "(r703) overlap metal2 after via",
         {"Drc...", "via", "metal2", "metal2-via"}},
    };
}

const std::vector<RuleViolation>& violations = orb_test::recordedViolations;
const std::vector<std::string>& progress = orb_test::recordedStatus;

// The boxes as the whole layout, checked with the violations and status texts
// recorded instead of shown; returns the verdict.
int16_t Check(const std::vector<TestBox>& boxes, int16_t& count) {
    orb_test::RecordRuleChecks();
    ClearLayout();
    for (const TestBox& b : boxes) {
        int16_t err = 0;
        AddBox(b.x1, b.y1, b.x2, b.y2, b.layer, err);
        EXPECT_EQ(err, 0);
    }
    int16_t overflow = 0;
    CheckDesignRules(count, overflow);
    EXPECT_EQ(overflow, 0);
    return RuleVerdict(count, overflow);
}

void Start() {
    ASSERT_TRUE(orb_test::StartFreshProgram());
    drawOnAdd = false;
    SetDistinctRules();
}

// The steps these rows cover; rows appended to the table later have tests of their own.
constexpr int16_t kLastTabledStep = 25;

// The row's layout fails at the row's step with its code, value and text; one unit
// more leeway in the rule and none of the tabled steps finds anything.
void ExpectOnlyThisStepFails(const StepRow& row) {
    Start();
    int16_t count = 0;
    EXPECT_EQ(Check(row.boxes, count), kMessageRuleError);
    ASSERT_GT(count, 0);
    ASSERT_FALSE(violations.empty());
    const RuleViolation& v = violations.front();
    EXPECT_TRUE(v.first);
    EXPECT_EQ(v.step, row.step);
    EXPECT_STREQ(v.code, row.code);
    EXPECT_EQ(v.value, row.value);
    EXPECT_EQ(v.text, row.text);
    EXPECT_EQ(orb_test::statusUpToFirst, row.progress);

    // Steps after 25 may still find something in these layouts (a contact without
    // metal, say); the first 25 must not.
    Start();
    --*row.rule;
    Check(row.boxes, count);
    for (const RuleViolation& other : violations)
        EXPECT_GT(other.step, kLastTabledStep) << other.text;
}

}  // namespace

TEST(RuleSteps, EachStepAloneFailsItsLayoutWithItsOwnCodeValueAndNames) {
    const std::vector<StepRow> rows = StepRows();
    std::vector<bool> seen(kLastTabledStep + 1, false);
    for (const StepRow& row : rows) {
        SCOPED_TRACE(row.text);
        ExpectOnlyThisStepFails(row);
        seen[row.step] = true;
    }
    for (int16_t step = 1; step <= kLastTabledStep; ++step)
        EXPECT_TRUE(seen[step]) << "no row for step " << step;
}

// The row check notices a width step that measures with its spacing value: the metal
// width layout expected to report r502's value must fail.
TEST(RuleSteps, TheRowCheckNoticesAWrongRuleValue) {
    StepRow wrong = StepRows()[10];
    ASSERT_STREQ(wrong.code, "(r501)");
    wrong.value = 19;  // r502
    EXPECT_NONFATAL_FAILURE(ExpectOnlyThisStepFails(wrong), "row.value");
}
