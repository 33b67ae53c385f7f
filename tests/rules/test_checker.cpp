// The design rule checker on small layouts, each with the exact message a student
// sees, where the view lands and which way the first violation is hatched; the grid
// grid without memory that must not pass as a clean check; and the real program running the
// check from its tool button.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "files/layoutfile.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/reports.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/check_records.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/fresh_program.h"
#include "support/memory_limit.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

struct TestBox {
    int16_t x1, y1, x2, y2;  // lambda
    int16_t layer;
};

struct RuleValue {
    int16_t* rule;
    int16_t value;  // lambda
};

const char* const kClean = "";
const char* const kCleanMessage = "Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n";
const char* const kOverflowMessage = "Error 14: Memory overflow | too much data.\n";

class CheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
        drawOnAdd = false;
        markerX = markerY = 30000;  // the marker's inverted "I" stays out of the view
    }

    static void Load(const std::vector<TestBox>& boxes) {
        ClearLayout();
        int16_t err = 0;
        // With drawOnAdd off the bounds stay where they were; the checker must not
        // rely on them.
        for (const TestBox& b : boxes) AddBox(b.x1, b.y1, b.x2, b.y2, b.layer, err);
    }

    // Runs tool 2 with one Enter queued for its message box; returns the message line.
    static std::string RunTool() {
        TypeAheadKey(13, 0);
        testing::internal::CaptureStderr();
        RuleCheckTool();
        return testing::internal::GetCapturedStderr();
    }

    static bool WhiteAt(int16_t x, int16_t y) {
        return (PixelIndex(x, y) >> drawState.whitePlane) & 1;
    }

    // The hatch inside the screen rectangle from (x, y), 4 x 4 pixels: vertical
    // stripes repeat down every column and alternate along a row, horizontal
    // stripes the other way round. Returns 1, 0, or -1 for neither.
    static int HatchDirection(int16_t x, int16_t y) {
        bool vertical = true, horizontal = true;
        for (int16_t dy = 0; dy < 4; ++dy)
            for (int16_t dx = 0; dx < 4; ++dx) {
                bool p = WhiteAt(x + dx, y + dy);
                vertical &= p == WhiteAt(x + dx, y + dy + 1) && p != WhiteAt(x + dx + 1, y + dy);
                horizontal &= p == WhiteAt(x + dx + 1, y + dy) && p != WhiteAt(x + dx, y + dy + 1);
            }
        return vertical ? 1 : horizontal ? 0 : -1;
    }
};

struct Case {
    const char* what;
    std::vector<TestBox> boxes;
    std::vector<RuleValue> rules;  // changed from the shipped technology for this case
    const char* text;              // messageSubject of message 16, or kClean
    int direction;                 // hatch of the first violation: 1 vertical, 0 horizontal,
                                   // -1 not visible
    int16_t x, y;                  // lambda, lower-left corner of the first violation
};

// Shipped rules: r501 3, r502 2, r301 2, r302 2, r304 2, r305 1, r306 3, r307 2,
// r403 1, r204 5.
std::vector<Case> Cases() {
    return {
        {"metal 2 wide", {{0, 0, 2, 10, kMetal}}, {}, "(r501) width metal", 0, 0, 0},
        {"metal 2 wide outside the old bounds",
         {{100, 0, 102, 10, kMetal}},
         {},
         "(r501) width metal",
         0,
         100,
         0},
        {"two 2-wide boxes stacked",
         {{0, 0, 2, 10, kMetal}, {0, 10, 2, 20, kMetal}},
         {},
         "(r501) width metal",
         0,
         0,
         0},
        {"two 2-wide boxes side by side",
         {{0, 0, 2, 10, kMetal}, {2, 0, 4, 10, kMetal}},
         {},
         kClean,
         -1,
         0,
         0},
        {"metal 2 above metal",
         {{0, 0, 10, 4, kMetal}, {0, 6, 10, 10, kMetal}},
         {{&r502, 3}},
         "(r502) spacing metal",
         1,
         0,
         4},
        {"metal 2 beside metal",
         {{0, 0, 4, 10, kMetal}, {6, 0, 10, 10, kMetal}},
         {{&r502, 3}},
         "(r502) spacing metal",
         0,
         4,
         0},
        {"boxes touching at a corner",
         {{0, 0, 4, 4, kMetal}, {4, 4, 8, 8, kMetal}},
         {{&r502, 3}},
         kClean,
         -1,
         0,
         0},
        {"width rule 0 switches the width test off",
         {{0, 0, 2, 10, kMetal}},
         {{&r501, 0}},
         kClean,
         -1,
         0,
         0},
        {"clean transistor", {{0, 0, 9, 6, kDiffn}, {3, -2, 5, 8, kPoly}}, {}, kClean, -1, 0, 0},
        {"diffusion 1 beyond the gate",
         {{2, 0, 9, 6, kDiffn}, {3, -2, 5, 8, kPoly}},
         {},
         "(r306) overlap diffn after poly",
         0,
         2,
         0},
        {"diffusion ending at the poly edge",
         {{3, 0, 9, 6, kDiffn}, {3, -2, 5, 8, kPoly}},
         {},
         "(r306) no extra diffn after poly",
         0,
         3,
         0},
        {"no extra does not depend on the rule value",
         {{3, 0, 9, 6, kDiffn}, {3, -2, 5, 8, kPoly}},
         {{&r306, 0}},
         "(r306) no extra diffn after poly",
         0,
         3,
         0},
        // Walks run upwards, and the diffusion's own extension check meets an overlap
        // on empty space first only at the gate's lower edge.
        {"poly ending at the upper diffusion edge",
         {{0, 0, 9, 6, kDiffn}, {3, -2, 5, 6, kPoly}},
         {},
         "(r307) no extra poly after diffn",
         1,
         3,
         6},
        {"poly ending at the lower diffusion edge",
         {{0, 0, 9, 6, kDiffn}, {3, 0, 5, 8, kPoly}},
         {},
         "(r306) no extra diffn after poly",
         1,
         3,
         0},
        {"gate 1 long",
         {{0, 0, 9, 6, kDiffn}, {3, -2, 4, 8, kPoly}},
         {{&r301, 1}},
         "(r302) width gaten",
         0,
         3,
         0},
        {"poly touching diffusion",
         {{0, 0, 9, 6, kDiffn}, {9, 0, 11, 6, kPoly}},
         {},
         "(r305) between poly and diffn",
         0,
         9,
         0},
        {"diffn 2 from the well",
         {{0, 0, 20, 20, kNwell}, {22, 0, 28, 6, kDiffn}},
         {},
         "(r204) between nwell and diffn",
         0,
         20,
         0},
        // The mark lies on the contact, solid in the plane the hatch uses.
        {"contact on the metal edge",
         {{2, 1, 5, 5, kMetal}, {2, 2, 4, 4, kCont}},
         {},
         "(r403) no extra metal after cont",
         -1,
         2,
         2},
        {"metal 1 round a contact",
         {{1, 1, 5, 5, kMetal}, {2, 2, 4, 4, kCont}},
         {{&r403, 2}},
         "(r403) overlap metal after cont",
         1,
         2,
         1},
        {"a poly error comes before a metal one",
         {{0, 20, 1, 30, kPoly}, {10, 0, 20, 4, kMetal}, {10, 5, 20, 9, kMetal}},
         {},
         "(r301) width poly",
         0,
         0,
         20},
        // Without poly the p-gate steps find nothing, even though the well and
        // diffusion grid of the step before theirs would show diffp touching nwell.
        {"p-gate steps without poly",
         {{0, 0, 20, 20, kNwell}, {20, 5, 26, 11, kDiffp}},
         {},
         kClean,
         -1,
         0,
         0},
        // Coverage checks, after all 25 steps have passed. Each fixture below passes
        // the 25 steps and used to be "No rule violation". A bare cut or via is
        // hatched column by column (vertical pass); diffusion across the well edge
        // is found by the pass that crosses the edge. The marks on cuts and vias lie
        // on layers solid in the plane the hatch uses.
        {"cut half under its metal",
         {{0, 0, 6, 6, kPoly}, {2, 2, 4, 4, kCont}, {0, 1, 3, 5, kMetal}},
         {},
         "(r403) no metal over cont",
         -1,
         3,
         2},
        {"cut half on its poly",
         {{0, 0, 3, 6, kPoly}, {2, 2, 4, 4, kCont}, {1, 1, 5, 5, kMetal}},
         {},
         "(r405) no diffn/diffp/poly under cont",
         -1,
         3,
         2},
        {"cut covered by two metal halves that meet on it",
         {{0, 0, 6, 6, kPoly}, {2, 2, 4, 4, kCont}, {1, 1, 3, 5, kMetal}, {3, 1, 5, 5, kMetal}},
         {},
         kClean,
         -1,
         0,
         0},
        {"via half under its metal2",
         {{1, 1, 5, 5, kMetal}, {2, 2, 4, 4, kVia}, {0, 1, 3, 5, kMetal2}},
         {},
         "(r703) no metal2 over via",
         -1,
         3,
         2},
        {"via half on its metal",
         {{1, 1, 5, 5, kMetal2}, {2, 2, 4, 4, kVia}, {0, 1, 3, 5, kMetal}},
         {},
         "(r604) no metal over via",
         -1,
         3,
         2},
        {"diffn across the well edge",
         {{0, 0, 20, 20, kNwell}, {-6, 5, 6, 11, kDiffn}},
         {},
         "(r204) diffn across nwell",
         0,
         -6,
         5},
        // Measured on the union, as every rule is: each box lies on one side.
        {"diffn across the well edge in two boxes",
         {{0, 0, 20, 20, kNwell}, {-6, 5, 0, 11, kDiffn}, {0, 5, 6, 11, kDiffn}},
         {},
         "(r204) diffn across nwell",
         0,
         -6,
         5},
        {"diffp partly outside its well",
         {{0, 0, 20, 20, kNwell}, {10, 5, 26, 11, kDiffp}},
         {},
         "(r203) diffp across nwell",
         0,
         10,
         5},
        {"well tap inside the well, substrate tap touching it from outside",
         {{0, 0, 20, 20, kNwell}, {2, 2, 8, 8, kDiffn}, {20, 5, 26, 11, kDiffp}},
         {},
         kClean,
         -1,
         0,
         0},
        // A drawn gate box is the channel under the poly: one diffusion shape.
        {"nMOS drawn as diffusion, gate, diffusion",
         {{0, 0, 4, 6, kDiffn}, {4, 0, 6, 6, kGaten}, {6, 0, 10, 6, kDiffn}, {4, -2, 6, 8, kPoly}},
         {},
         kClean,
         -1,
         0,
         0},
        {"pMOS drawn as diffusion, gate, diffusion in its well",
         {{-5, -5, 15, 11, kNwell},
          {0, 0, 4, 6, kDiffp},
          {4, 0, 6, 6, kGatep},
          {6, 0, 10, 6, kDiffp},
          {4, -2, 6, 8, kPoly}},
         {},
         kClean,
         -1,
         0,
         0},
        {"drawn gate box with no diffusion beside it",
         {{4, 0, 8, 6, kGaten}, {4, -2, 8, 8, kPoly}},
         {},
         "(r306) no extra diffn after poly",
         0,
         4,
         0},
    };
}

}  // namespace

TEST_F(CheckerTest, EachFixtureGivesItsMessageViewAndHatch) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const RuleValue& r : c.rules) *r.rule = r.value;
        Load(c.boxes);
        WorldRect before = viewWindow;
        std::string message = RunTool();
        if (*c.text == '\0') {
            EXPECT_EQ(message, kCleanMessage);
            EXPECT_EQ(viewWindow.x1, before.x1);  // the view stays where it was
            EXPECT_EQ(viewWindow.y1, before.y1);
            continue;
        }
        const int n = RuleViolationCount();
        EXPECT_EQ(message, "Error 16: Design rule error | " + std::string(c.text) +
                               (n > 1 ? ", 1 of " + std::to_string(n) : "") + ".\n");
        // The view's lower-left corner is the first violation's, 20 units out.
        EXPECT_EQ(viewWindow.x1, c.x - 20);
        EXPECT_EQ(viewWindow.y1, c.y - 20);
        // Sampled 3 pixels in, clear of the world origin's mark.
        if (c.direction >= 0) {
            EXPECT_EQ(HatchDirection(static_cast<int16_t>(WorldToScreenX(c.x) + 3),
                                     static_cast<int16_t>(WorldToScreenY(c.y) + 3)),
                      c.direction);
        }
    }
}

TEST_F(CheckerTest, FirstViolationIsLabelledWithItsRuleValueAndAllAreKept) {
    // A poly bar 1 high (width, vertical pass, found first) and two poly boxes 1
    // apart (spacing, horizontal pass, found last).
    Load({{0, 20, 4, 21, kPoly}, {0, 0, 4, 10, kPoly}, {5, 0, 9, 10, kPoly}});
    int16_t count = 0, overflow = 0;
    CheckDesignRules(count, overflow);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(overflow, 0);
    ASSERT_EQ(RuleViolationCount(), 2);
    EXPECT_EQ(FoundRuleViolation(0)->text, "(r301) width poly");
    EXPECT_EQ(FoundRuleViolation(1)->text, "(r304) spacing poly");
    EXPECT_EQ(viewWindow.x1, -20);  // first: the bar, x 0..4, y 20..21
    EXPECT_EQ(viewWindow.y1, 0);

    // The field right of the first mark holds exactly "<2" on a cleared background.
    int16_t x = WorldToScreenX(4),
            y = static_cast<int16_t>((WorldToScreenY(20) + WorldToScreenY(21)) / 2);
    std::vector<bool> field;
    for (int16_t dy = 0; dy <= 15; ++dy)
        for (int16_t dx = 1; dx <= 30; ++dx) field.push_back(WhiteAt(x + dx, y + dy));
    SelectPlane(drawState.whitePlane);
    SetInk(0);
    SetOrigin(x, y);
    FillRectRel(0, 0, 30, 15);
    SetInk(1);
    DrawTextRel(5, 0, "<2");
    size_t k = 0, set = 0;
    for (int16_t dy = 0; dy <= 15; ++dy)
        for (int16_t dx = 1; dx <= 30; ++dx, ++k) {
            EXPECT_EQ(field[k], WhiteAt(x + dx, y + dy)) << dx << "," << dy;
            set += field[k];
        }
    EXPECT_GT(set, 0u);
}

TEST_F(CheckerTest, SpacingBetweenLayersSkipsTheHorizontalPassAfterVerticalViolations) {
    // Diffn 2 below one well box and 2 left of another: only the vertical pass counts.
    Load({{0, 0, 6, 6, kDiffn}, {0, 8, 20, 28, kNwell}, {8, -10, 28, 28, kNwell}});
    int16_t count = 0, overflow = 0;
    CheckDesignRules(count, overflow);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(FoundRuleViolation(0)->text, "(r204) between nwell and diffn");
    EXPECT_EQ(viewWindow.y1, 6 - 20);  // the gap above the diffusion
}

// 200 metal boxes 3 wide and 3 apart bring 400 distinct x coordinates, more than
// the fixed grid of 310 lines held: the metal step used to be skipped. Now every
// box is measured, up to the last one.
static std::vector<TestBox> WideRow(int16_t lastWidth) {
    std::vector<TestBox> boxes;
    for (int16_t k = 0; k < 200; ++k)
        boxes.push_back({static_cast<int16_t>(6 * k), 0,
                         static_cast<int16_t>(6 * k + (k == 199 ? lastWidth : 3)), 10, kMetal});
    return boxes;
}

TEST_F(CheckerTest, LayoutsBeyondTheOldGridAreCheckedToTheLastBox) {
    Load(WideRow(3));
    EXPECT_EQ(RunTool(), kCleanMessage);
    Load(WideRow(2));
    int16_t count = 0, overflow = 0;
    CheckDesignRules(count, overflow);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(overflow, 0);
    EXPECT_EQ(FoundRuleViolation(0)->text, "(r501) width metal");
    EXPECT_EQ(viewWindow.x1, 6 * 199 - 20);
}

// A column of 11 inverters (220 boxes) whose top cell has a contact without its metal
// surround: the contact steps used to be skipped from the 11th row on, and the
// student saw message 14 instead of the error.
TEST_F(CheckerTest, AColumnOfElevenInvertersIsCheckedToTheTopRow) {
    ClearLayout();
    ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB", false);
    ASSERT_EQ(boxCount, 20);
    std::vector<TestBox> cell;
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        cell.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
    }
    std::vector<TestBox> column;
    for (int16_t row = 0; row < 11; ++row)
        for (const TestBox& b : cell) {
            TestBox t = {b.x1, static_cast<int16_t>(b.y1 + 64 * row), b.x2,
                         static_cast<int16_t>(b.y2 + 64 * row), b.layer};
            // The output metal of the top cell ends on its lower drain contact's edge.
            if (row == 10 && b.layer == kMetal && b.x1 == 9 && b.y1 == 1) t.y1 = 64 * 10 + 2;
            column.push_back(t);
        }
    Load(column);
    EXPECT_EQ(RunTool(), "Error 16: Design rule error | (r403) no extra metal after cont.\n");
    EXPECT_EQ(viewWindow.y1, 64 * 10 + 2 - 20);
}

// The margin beyond a box at the edge of the 16-bit world is a line of its own, so a
// 1-wide metal box at x 32766 (or y 32766, or the low edge) is measured.
TEST_F(CheckerTest, BoxesAtTheEdgeOfTheWorldAreMeasured) {
    const std::vector<TestBox> kCases[] = {
        {{32766, 0, 32767, 10, kMetal}},
        {{0, 32766, 10, 32767, kMetal}},
        {{-32768, 0, -32767, 10, kMetal}},
        {{0, -32768, 10, -32767, kMetal}},
    };
    for (const std::vector<TestBox>& boxes : kCases) {
        SCOPED_TRACE(boxes[0].x1);
        Load(boxes);
        EXPECT_EQ(RunTool(), "Error 16: Design rule error | (r501) width metal.\n");
    }
    // A contact ending on the world's edge inside metal that ends there too.
    Load({{32760, 0, 32767, 10, kMetal}, {32765, 4, 32767, 6, kCont}});
    EXPECT_EQ(RunTool(),
              "Error 16: Design rule error | (r403) no extra metal after cont, 1 of 2.\n");
}

// A diagonal of 10 000 metal boxes corner to corner has 10 000 distinct coordinates on
// each axis. A table of every cell would need 100 MB; the swept grid keeps only the
// boxes, so the whole layout is checked within 64 MB and passes. Where even that
// memory cannot be had, the metal step is skipped, the steps after it still run, and a
// run without violations ends with message 14, never with "No rule violation".
TEST_F(CheckerTest, ADiagonalIsCheckedInMemoryOfItsBoxesAndAGridWithoutMemoryIsReported) {
    if (!orb_test::kMemoryLimitWorks) GTEST_SKIP() << "address-space limits do not work here";
    std::vector<TestBox> diagonal;
    for (int32_t k = 0; k < 9998; ++k)
        diagonal.push_back(
            {static_cast<int16_t>(3 * k - 30000), static_cast<int16_t>(3 * k - 30000),
             static_cast<int16_t>(3 * k - 29997), static_cast<int16_t>(3 * k - 29997), kMetal});
    Load(diagonal);
    int status = orb_test::RunWithMemoryLimit(64 << 20, [] {
        int16_t count = 0, overflow = 0;
        CheckDesignRules(count, overflow);
        if (count != 0 || overflow != 0) return 1;
        return RunTool() == kCleanMessage ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    // Memory for nothing more than a few small grids: the metal step cannot have its
    // grid (message 14 for a run that finds nothing else), and the via step after it
    // still runs and reports.
    constexpr size_t kSmallGrids = 160 << 10;
    status = orb_test::RunWithMemoryLimit(kSmallGrids, [] {
        int16_t count = 0, overflow = 0;
        CheckDesignRules(count, overflow);
        return count == 0 && overflow == 1 && RuleVerdict(count, overflow) == kMessageGridFull ? 0
                                                                                               : 1;
    });
    EXPECT_EQ(status, 0);
    int16_t err = 0;
    AddBox(0, 20000, 2, 20002, kVia, err);  // via spacing (step 7) 1 < 3
    AddBox(3, 20000, 5, 20002, kVia, err);
    status = orb_test::RunWithMemoryLimit(kSmallGrids, [] {
        ruleCheckHooks.violation = [](const RuleViolation& v) {
            if (v.first && v.text != "(r602) spacing via") std::_Exit(3);
        };
        int16_t count = 0, overflow = 0;
        CheckDesignRules(count, overflow);
        return count > 0 && overflow == 1 && RuleVerdict(count, overflow) == kMessageRuleError ? 0
                                                                                               : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(CheckerTest, MoreViolationsThanTheCountHoldsAreStillAnError) {
    // 100 x 100 metal squares 2 wide and 1 apart: in each pass every column or row
    // of squares gives 100 width and 99 spacing violations, 39 800 in all.
    std::vector<TestBox> boxes;
    for (int16_t i = 0; i < 100; ++i)
        for (int16_t j = 0; j < 100; ++j)
            boxes.push_back({static_cast<int16_t>(3 * i), static_cast<int16_t>(3 * j),
                             static_cast<int16_t>(3 * i + 2), static_cast<int16_t>(3 * j + 2),
                             kMetal});
    Load(boxes);
    int16_t count = 0, overflow = 0;
    CheckDesignRules(count, overflow);
    EXPECT_EQ(count, INT16_MAX);
    EXPECT_EQ(overflow, 0);
    EXPECT_EQ(FoundRuleViolation(0)->text, "(r501) width metal");
    // The view still shows the first violation, the bottom-left square.
    EXPECT_EQ(viewWindow.x1, -20);
    EXPECT_EQ(viewWindow.y1, -20);
}

TEST_F(CheckerTest, DeletedBoxesAreNotCheckedAndUndoOutlivesTheCheck) {
    // A metal box, then two poly boxes drawn after it; the too narrow one has been
    // deleted again.
    Load({{0, 0, 10, 10, kMetal}, {20, 0, 21, 10, kPoly}});
    BoxTable[2]->state = 0;
    CommitHistoryStep();
    int16_t err = 0;
    AddBox(30, 0, 40, 10, kPoly, err);
    CommitHistoryStep();
    EXPECT_EQ(RunTool(), kCleanMessage);
    ASSERT_EQ(boxCount, 2);
    // The check sorted poly before metal; Undo still takes the poly box drawn last.
    Undo();
    ASSERT_EQ(boxCount, 2);
    int live = 0;
    for (int i = 1; i <= boxCount; ++i)
        if (BoxTable[i]->state != 0) {
            ++live;
            EXPECT_EQ(BoxTable[i]->layer, kMetal);
        }
    EXPECT_EQ(live, 1);
}

TEST_F(CheckerTest, BundledExamplesPass) {
    for (const char* name : {"inverter.ORB", "nand2.ORB", "nor2.ORB", "tgate.ORB"}) {
        SCOPED_TRACE(name);
        ClearLayout();
        ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/" + name, false);
        ASSERT_GT(boxCount, 0);
        EXPECT_EQ(RunTool(), kCleanMessage);
    }
}

namespace {

// The boxes as a layout file of the program's own format.
std::string LayoutFile(const std::vector<TestBox>& boxes) {
    int x1 = 32000, y1 = 32000, x2 = -32000, y2 = -32000;
    std::string recs;
    for (const TestBox& b : boxes) {
        x1 = std::min<int>(x1, b.x1), y1 = std::min<int>(y1, b.y1);
        x2 = std::max<int>(x2, b.x2), y2 = std::max<int>(y2, b.y2);
        recs += "REC(" + std::to_string(b.x1) + "," + std::to_string(b.y1) + "," +
                std::to_string(b.x2 - b.x1) + "," + std::to_string(b.y2 - b.y1) + "," +
                layerCode[b.layer] + ")\r\n";
    }
    return "VERSION  3.01.00   9: 0\r\nFIG #case.ORB\r\nBB(" + std::to_string(x1) + "," +
           std::to_string(y1) + "," + std::to_string(x2) + "," + std::to_string(y2) + ")\r\n" +
           recs + "FFIG case.ORB\r\n";
}

// The shipped rule file with lines 3-9 rewritten from the rule values now held.
std::string RuleFile() {
    std::ifstream in(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const std::vector<std::vector<int16_t>> rules = {{r101, r102},
                                                     {r201, r202, r203, r204},
                                                     {r301, r302, r303, r304, r305, r306, r307},
                                                     {r401, r402, r403, r404, r405},
                                                     {r501, r502},
                                                     {r601, r602, r603, r604},
                                                     {r701, r702, r703}};
    for (size_t k = 0; k < rules.size(); ++k) {
        std::string l;
        for (int16_t v : rules[k]) l += std::to_string(v) + " ";
        lines[k + 2] = l;
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// What the real program reports when tool 2 is activated on the layout: the title
// screen is dismissed, button 2 (top right of the tool panel) gets a right click,
// and the message box an Enter.
std::string RunToolHeadless(const std::vector<TestBox>& boxes) {
    std::string dir = orb_test::MakeTempDir("drc");
    orb_test::WriteFile(dir + "/case.ORB", LayoutFile(boxes));
    orb_test::WriteFile(dir + "/ORB.RUL", RuleFile());
    orb_test::RunResult r =
        orb_test::RunOrb("key Space\nclick 609 440 right\nkey Enter\n", {"case.ORB"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.err;
}

}  // namespace

TEST_F(CheckerTest, TheRealProgramGivesEachFixtureItsMessage) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const RuleValue& r : c.rules) *r.rule = r.value;
        // How many violations the check finds here, in this process.
        Load(c.boxes);
        int16_t count = 0, overflow = 0;
        CheckDesignRules(count, overflow);
        std::string want = *c.text == '\0'
                               ? std::string(kCleanMessage)
                               : "Error 16: Design rule error | " + std::string(c.text) +
                                     (count > 1 ? ", 1 of " + std::to_string(count) : "") + ".\n";
        EXPECT_EQ(RunToolHeadless(c.boxes), want);
    }
    SetUp();
    EXPECT_EQ(RunToolHeadless(WideRow(2)), "Error 16: Design rule error | (r501) width metal.\n");
}

// The checker on its own: every violation comes out as a record, in the order found,
// and with quiet handlers nothing on the screen or in the view changes.
TEST_F(CheckerTest, ViolationsReachTheInstalledHandlerAsRecords) {
    Load({{0, 20, 4, 21, kPoly}, {0, 0, 4, 10, kPoly}, {5, 0, 9, 10, kPoly}});
    orb_test::RecordRuleChecks();
    const std::vector<RuleViolation>& recorded = orb_test::recordedViolations;
    const std::vector<std::string>& recordedStatus = orb_test::recordedStatus;
    std::vector<uint8_t> before(&displayPlanes[0][0], &displayPlanes[0][0] + sizeof displayPlanes);
    const WorldRect window = viewWindow;
    messageSubject = "untouched";
    int16_t count = 0, overflow = 0;
    CheckDesignRules(count, overflow);

    ASSERT_EQ(count, 2);
    ASSERT_EQ(recorded.size(), 2u);
    struct Expected {
        int16_t step;
        std::string code, text;
        int16_t value, direction, x1, y1, x2, y2;
        bool first;
    };
    const Expected expected[] = {
        {4, "(r301)", "(r301) width poly", 2, 1, 0, 20, 4, 21, true},
        {4, "(r304)", "(r304) spacing poly", 2, 0, 4, 0, 5, 10, false},
    };
    for (size_t k = 0; k < 2; ++k) {
        const RuleViolation& v = recorded[k];
        const Expected& e = expected[k];
        SCOPED_TRACE(e.text);
        EXPECT_EQ(v.step, e.step);
        EXPECT_EQ(v.code, e.code);
        EXPECT_EQ(v.text, e.text);
        EXPECT_EQ(v.value, e.value);
        EXPECT_EQ(v.direction, e.direction);
        EXPECT_EQ((std::vector<int32_t>{v.x1, v.y1, v.x2, v.y2}),
                  (std::vector<int32_t>{e.x1, e.y1, e.x2, e.y2}));
        EXPECT_EQ(v.first, e.first);
    }
    // Progress: the start, then one text per step that built a grid, up to poly.
    EXPECT_EQ(recordedStatus, (std::vector<std::string>{"Drc...", "poly"}));
    EXPECT_EQ(RuleVerdict(count, overflow), kMessageRuleError);
    EXPECT_EQ(messageSubject, "untouched");
    EXPECT_EQ(viewWindow.x1, window.x1);
    EXPECT_EQ(viewWindow.y1, window.y1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), &displayPlanes[0][0]));
}

TEST_F(CheckerTest, VerdictNeverPassesAnUncheckedLayout) {
    const struct {
        int16_t violations, overflow, verdict;
    } rows[] = {
        {0, 0, kMessageNoViolation},
        {0, 1, kMessageGridFull},
        {3, 0, kMessageRuleError},
        {3, 1, kMessageRuleError},
    };
    for (const auto& r : rows) EXPECT_EQ(RuleVerdict(r.violations, r.overflow), r.verdict);
}

// A folder of the fixtures above, checked in one batch run, gets tool 2's verdict for
// every file, the first rule's violation without its count (the fixtures that change the shipped
// rules are left out).
TEST_F(CheckerTest, BatchCheckGivesEachFixtureTheVerdictOfTool2) {
    const std::string dir = orb_test::MakeTempDir("fixtures");
    std::vector<std::string> args = {"--check"}, expected;
    int n = 0;
    for (const Case& c : Cases()) {
        if (!c.rules.empty()) continue;
        Load(c.boxes);
        const std::string file = "case" + std::to_string(n++) + ".ORB";
        WriteLayout(dir + "/" + file);
        Load(c.boxes);
        // Without --all the batch line is the message without its ", 1 of N".
        std::string message = RunTool();
        const size_t of = message.find(", 1 of ");
        if (of != std::string::npos) message = message.substr(0, of) + ".\n";
        expected.push_back(file + ": " + message);
        args.push_back(file);
    }
    ASSERT_GT(n, 3);
    orb_test::RunResult run = orb_test::RunOrbBatch(args, dir);
    std::vector<std::string> lines;
    for (size_t p = 0, q; (q = run.out.find('\n', p)) != std::string::npos; p = q + 1) {
        std::string line = run.out.substr(p, q - p);
        if (line.find(": Error 3: ") != std::string::npos) continue;  // the wells' own line
        const size_t at = line.find(". at ");  // the place of the violation follows
        lines.push_back((at == std::string::npos ? line : line.substr(0, at + 1)) + "\n");
    }
    EXPECT_EQ(lines, expected);
}

// A layout with three faults of three rules: a poly bar 1 wide (step 4), a metal bar
// 2 wide (step 6) and two metal2 boxes 1 apart (step 8). The check finds all three in that
// order; E walks the view through them and, after the last, back to where it was.
namespace {
const std::vector<TestBox> kThreeFaults = {{0, 0, 1, 10, kPoly},
                                           {40, 0, 42, 10, kMetal},
                                           {80, 0, 90, 10, kMetal2},
                                           {91, 0, 101, 10, kMetal2}};
}

TEST_F(CheckerTest, EveryViolationIsFoundAndEShowsThemOneAfterAnother) {
    Load(kThreeFaults);
    SetView(-100, -100, 200, 200);
    const WorldRect before = viewWindow;
    EXPECT_EQ(RunTool(), "Error 16: Design rule error | (r301) width poly, 1 of 3.\n");
    ASSERT_EQ(RuleViolationCount(), 3);
    EXPECT_EQ(FoundRuleViolation(1)->text, "(r501) width metal");
    EXPECT_EQ(FoundRuleViolation(2)->text, "(r702) spacing metal2");
    EXPECT_EQ(ShownRuleViolation(), 0);
    CommitHistoryStep();  // as after the command in the main loop
    // Each E: the view 20 units round the next one, which is hatched.
    const int16_t firstX[] = {40, 90};
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        DispatchEvent('e', 0);
        EXPECT_EQ(ShownRuleViolation(), k);
        EXPECT_EQ(viewWindow.x1, firstX[k - 1] - 20);
        const RuleViolation& v = *FoundRuleViolation(k);
        EXPECT_GE(HatchDirection(static_cast<int16_t>(WorldToScreenX(Clamp16(v.x1)) + 1),
                                 static_cast<int16_t>(WorldToScreenY(Clamp16(v.y1)) + 3)),
                  0);
    }
    // Past the last: the view as before the check, and no hatch left in it.
    DispatchEvent('E', 0);
    EXPECT_EQ(ShownRuleViolation(), -1);
    EXPECT_EQ(viewWindow.x1, before.x1);
    EXPECT_EQ(viewWindow.y1, before.y1);
    EXPECT_EQ(viewWindow.x2, before.x2);
    int white = 0;
    for (int16_t x = drawArea.x1; x <= drawArea.x2; ++x)
        for (int16_t y = drawArea.y1; y <= drawArea.y2; ++y) white += WhiteAt(x, y);
    RedrawView();
    int redrawn = 0;
    for (int16_t x = drawArea.x1; x <= drawArea.x2; ++x)
        for (int16_t y = drawArea.y1; y <= drawArea.y2; ++y) redrawn += WhiteAt(x, y);
    EXPECT_EQ(white, redrawn);
    // B goes backwards from the end; a change of the drawing drops the list.
    DispatchEvent('b', 0);
    EXPECT_EQ(ShownRuleViolation(), 2);
    int16_t err = 0;
    AddBox(200, 200, 210, 210, kMetal, err);
    CommitHistoryStep();
    DispatchEvent('B', 0);
    EXPECT_EQ(ShownRuleViolation(), -1);
    EXPECT_EQ(RuleViolationCount(), 0);
}

// The batch check with --all: one line per violation, by step and place; without it
// the line of today (the first failing rule's last violation).
TEST_F(CheckerTest, BatchCheckAllListsEveryViolation) {
    const std::string dir = orb_test::MakeTempDir("checkall");
    Load(kThreeFaults);
    WriteLayout(dir + "/three.ORB");
    orb_test::RunResult all = orb_test::RunOrbBatch({"--check", "--all", "three.ORB"}, dir);
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.out,
              "three.ORB: Error 16: Design rule error | (r301) width poly. at 0,0 1,10\n"
              "three.ORB: Error 16: Design rule error | (r501) width metal. at 40,0 42,10\n"
              "three.ORB: Error 16: Design rule error | (r702) spacing metal2. at 90,0 91,10\n");
    orb_test::RunResult one = orb_test::RunOrbBatch({"--check", "three.ORB"}, dir);
    EXPECT_EQ(one.out, "three.ORB: Error 16: Design rule error | (r301) width poly. at 0,0 1,10\n");
    orb_test::RunResult misplaced = orb_test::RunOrbBatch({"--extract", "--all", "three.ORB"}, dir);
    EXPECT_EQ(misplaced.status, 2);
}
