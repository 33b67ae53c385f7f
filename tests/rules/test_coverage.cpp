// The coverage checks that follow the 25 measuring steps, as the records they hand
// to the caller (one fixture per check, each failing that check alone, under rule
// values that differ from check to check), and every layout we ship or generate
// passing all of them in every technology we ship.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/compiler_fixture.h"
#include "files/layoutfile.h"
#include "model/editing.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/check_records.h"
#include "rules/checker.h"
#include "rules/technology.h"

using namespace orb;

namespace {

struct TestBox {
    int16_t x1, y1, x2, y2;  // lambda
    int16_t layer;
};

const std::vector<RuleViolation>& recorded = orb_test::recordedViolations;
using orb_test::recordedStatus;

// Runs the check with recording handlers; returns the verdict's message code.
int16_t CheckQuietly() {
    orb_test::RecordRuleChecks();
    int16_t count = 0, overflow = 0;
    CheckDesignRules(count, overflow);
    EXPECT_EQ(static_cast<size_t>(count), recorded.size());
    return RuleVerdict(count, overflow);
}

struct CoverageRow {
    const char* what;
    std::vector<TestBox> boxes;
    int16_t step;  // the row of the step table that fails
    const char* code;
    const char* text;
    const char* status;  // the last grid built: the layers of the failing row
    int16_t value;       // lambda, distinct per row (see the test)
    int16_t direction;
    int32_t x1, y1, x2, y2;  // lambda, the only violation
};

TEST(CoverageChecks, EachCheckFailsItsFixtureAloneWithItsRecord) {
    // Every rule value the checks name is different, so a row that took another
    // row's rule reports the wrong value. The fixtures keep every measured surround
    // and distance, so only the coverage check fails.
    const CoverageRow rows[] = {
        {"diffn across the well edge",
         {{0, 0, 20, 20, kNwell}, {-6, 5, 6, 11, kDiffn}},
         26,
         "(r204)",
         "(r204) diffn across nwell",
         "nwell-diffn",
         6,
         0,
         -6,
         5,
         6,
         11},
        {"diffp partly outside its well",
         {{0, 0, 20, 20, kNwell}, {10, 5, 26, 11, kDiffp}},
         27,
         "(r203)",
         "(r203) diffp across nwell",
         "nwell-diffp",
         5,
         0,
         10,
         5,
         26,
         11},
        // The layout has no metal at all: the whole cut is bare, reported once.
        {"cut on poly without metal",
         {{0, 0, 6, 6, kPoly}, {2, 2, 4, 4, kCont}},
         28,
         "(r403)",
         "(r403) no metal over cont",
         "metal-cont",
         1,
         1,
         2,
         2,
         4,
         4},
        {"cut in metal on nothing",
         {{0, 0, 6, 6, kMetal}, {2, 2, 4, 4, kCont}},
         29,
         "(r405)",
         "(r405) no diffn/diffp/poly under cont",
         "diffn/diffp/poly-cont",
         2,
         1,
         2,
         2,
         4,
         4},
        {"via under metal2 without metal",
         {{0, 0, 10, 10, kMetal2}, {4, 4, 6, 6, kVia}},
         30,
         "(r604)",
         "(r604) no metal over via",
         "metal-via",
         3,
         1,
         4,
         4,
         6,
         6},
        {"via on metal without metal2",
         {{0, 0, 10, 10, kMetal}, {4, 4, 6, 6, kVia}},
         31,
         "(r703)",
         "(r703) no metal2 over via",
         "metal2-via",
         4,
         1,
         4,
         4,
         6,
         6},
    };
    for (const CoverageRow& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
        drawOnAdd = false;
        r204 = 6, r203 = 5, r403 = 1, r405 = 2, r604 = 3, r703 = 4;
        ClearLayout();
        int16_t err = 0;
        for (const TestBox& b : r.boxes) AddBox(b.x1, b.y1, b.x2, b.y2, b.layer, err);
        EXPECT_EQ(CheckQuietly(), kMessageRuleError);
        ASSERT_EQ(recorded.size(), 1u);
        const RuleViolation& v = recorded[0];
        EXPECT_EQ(v.step, r.step);
        EXPECT_STREQ(v.code, r.code);
        EXPECT_EQ(v.text, r.text);
        EXPECT_EQ(v.value, r.value);
        EXPECT_EQ(v.direction, r.direction);
        EXPECT_EQ((std::vector<int32_t>{v.x1, v.y1, v.x2, v.y2}),
                  (std::vector<int32_t>{r.x1, r.y1, r.x2, r.y2}));
        EXPECT_TRUE(v.first);
        EXPECT_EQ(orb_test::statusAtFirst, r.status);
    }
}

// ---- Every layout we ship or generate passes ----------------------------------------------

// One layout, drawn into a fresh program whose technology has been read.
struct ShippedLayout {
    std::string name;
    std::function<void()> build;
    // The distance by which its wells reach beyond p diffusion, lambda, when it was
    // drawn by hand for one technology; 0 when it follows the rules it is built under.
    int16_t wellMargin;
};

class ShippedLayoutsTest : public orb_test::CompilerFixture {
protected:
    static std::vector<ShippedLayout> ShippedLayouts();
};

std::vector<ShippedLayout> ShippedLayoutsTest::ShippedLayouts() {
    std::vector<ShippedLayout> layouts;
    for (const char* file : {"inverter.ORB", "nand2.ORB", "nor2.ORB", "tgate.ORB"})
        layouts.push_back({std::string("examples/") + file,
                           [file] {
                               ClearLayout();
                               ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/" + file, false);
                               ASSERT_GT(boxCount, 0);
                           },
                           5});
    // Compiled gates: plain, with a series and a parallel network, mixed, with the
    // output inverter and without it, transmission gates; with and without the well.
    for (const char* equation :
         {"F=A", "F=A.B", "F=A+B", "F=(A.B)+C", "F=A.B+C.D", "F=(A+B).(C+D)"})
        for (const char* inverter : {"", "/"})
            for (bool well : {true, false})
                layouts.push_back({std::string(equation) + inverter + (well ? "" : " no well"),
                                   [=] {
                                       nwellProcess = well;
                                       EXPECT_EQ(Compile(std::string(equation) + inverter), 0);
                                   },
                                   0});
    for (bool well : {true, false})
        layouts.push_back({std::string("F<A.B") + (well ? "" : " no well"),
                           [=] {
                               nwellProcess = well;
                               EXPECT_EQ(Compile("F<A.B"), 0);
                           },
                           0});
    return layouts;
}

TEST_F(ShippedLayoutsTest, PassEveryCheckInEveryTechnology) {
    for (const std::string& rules : orb_test::kRuleFiles)
        for (const ShippedLayout& layout : ShippedLayouts()) {
            SCOPED_TRACE(rules + " " + layout.name);
            Start(rules);
            layout.build();
            int16_t verdict = CheckQuietly();
            if (layout.wellMargin != 0 && layout.wellMargin < r203) {
                // Drawn for a smaller well rule: the well step, one of the 25, says so
                // first. With the rule it was drawn for, nothing else fails.
                ASSERT_FALSE(recorded.empty());
                EXPECT_EQ(recorded.back().text, "(r203) overlap nwell after diffp");
                r203 = layout.wellMargin;
                verdict = CheckQuietly();
            }
            EXPECT_EQ(verdict, kMessageNoViolation)
                << (recorded.empty() ? std::string() : recorded.back().text);
        }
}

}  // namespace
