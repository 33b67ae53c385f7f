// The rule checker on the swept grid against a slow, obvious reference: the same step
// table scanned cell by cell on a table of every cell, as the checker worked before the
// grid was swept. Random small layouts of every checked layer, under random small rule
// values (0 too), must give the same violations of every step in the same order with
// the same texts, rectangles and counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/layout.h"
#include "rules/check_records.h"
#include "rules/checker.h"
#include "rules/grid.h"
#include "rules/technology.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

// A cell is 1 where only the A layers are painted, 2 where only the B layer is, and 3 where both
// are; the scans tell these apart by value or by bit.
constexpr uint8_t kOverlap = 3;

// Run takes the rule steps in order. For each, Build lays out and paints the grid, Scan sends one
// Walk per column and row to the scan of the step's kind, and Violation appends to found. The
// order of found matters, because the test compares it entry by entry with the checker's records.
// The grid itself is the program's global one, so building it here overwrites what the checker
// left there.
struct Reference {
    std::vector<RuleViolation> found;
    int16_t step = 0;

    // One column or row of the grid seen as a line of cells, so that each scan is written once for
    // both directions. Cells are numbered from 1, and a scan stops before count, the last grid
    // line.
    struct Walk {
        Reference* ref;
        int16_t direction;  // 1 column, 0 row
        int32_t line, count;
        uint8_t Cell(int32_t k) const {
            // Index 0 reads as empty, which lets Extension look at the cell before the first one.
            if (k == 0) return 0;
            return direction == 1 ? gridCell[line][k] : gridCell[k][line];
        }
        // Cell k starts at grid line k, so a run from a up to but not including b measures from
        // line a to line b. With lines at 10, 12 and 15, the two cells between them measure 5.
        int32_t Length(int32_t a, int32_t b) const {
            return direction == 1 ? gridY[b] - gridY[a] : gridX[b] - gridX[a];
        }
    };

    // Here to is the first cell after the run, not its last one; from equal to to marks a place
    // without length.
    void Violation(const Walk& w, int32_t from, int32_t to, int16_t value, const char* code,
                   const std::string& text) {
        int32_t i1 = w.direction == 1 ? w.line : from, i2 = w.direction == 1 ? w.line : to;
        int32_t j1 = w.direction == 1 ? from : w.line, j2 = w.direction == 1 ? to : w.line;
        int32_t xa = gridX[i1], ya = gridY[j1], xb = gridX[i2], yb = gridY[j2];
        // Across the walk both indexes are the same line, and for from equal to to they also agree
        // along it. Taking the next grid line then gives the rectangle the extent of one cell
        // instead of zero.
        if (xb == xa) xb = gridX[i2 + 1];
        if (yb == ya) yb = gridY[j2 + 1];
        // found.empty() is evaluated before the push, so just the first violation of the whole
        // run, not of each step, carries the first flag.
        found.push_back(RuleViolation{step, code, value, w.direction, xa, ya, xb, yb,
                                      text.substr(0, 80), found.empty()});
    }
    // With same true this passes over a run of v; with same false it moves on to the next v. It
    // returns w.count if the line ends first, so callers test for that before they read the cell.
    static int32_t Skip(const Walk& w, int32_t k, uint8_t v, bool same) {
        while (k < w.count && (w.Cell(k) == v) == same) ++k;
        return k;
    }
    static std::string Names(int16_t layer, const RuleStep& s) {
        std::string n = LayerName(layer);
        // Unused entries of moreA are 0 and add no name.
        for (int16_t more : s.moreA)
            if (more) n += "/" + LayerName(more);
        return n;
    }

    // Measures runs of s.value against the width rule and the gaps between them against the
    // spacing rule, in turn along the line. A gap before the first run or after the last one has
    // no second shape and is not measured. With a width rule of 3, a run of 2 is reported and a
    // run of 3 passes.
    void WidthSpacing(const Walk& w, const RuleStep& s) {
        // Without a second rule the spacing is 0, and since no gap is shorter than that, no
        // spacing is reported.
        int16_t width = *s.rule, spacing = s.rule2 ? *s.rule2 : 0;
        std::string name = LayerName(s.nameA);
        int32_t k = Skip(w, 1, s.value, false);
        while (k < w.count) {
            int32_t start = k;
            k = Skip(w, k, s.value, true);
            if (k >= w.count) break;
            if (w.Length(start, k) < width)
                Violation(w, start, k, width, s.code, std::string(s.code) + " width " + name);
            start = k;
            k = Skip(w, k, s.value, false);
            if (k >= w.count) break;
            if (w.Length(start, k) < spacing)
                Violation(w, start, k, spacing, s.code2, std::string(s.code2) + " spacing " + name);
        }
    }
    // Measures how far s.value reaches past the overlap. A run of it counts only with empty space
    // on one side and something else on the other; with the same kind of end on both sides it is
    // no extension.
    void Extension(const Walk& w, const RuleStep& s) {
        std::string names = LayerName(s.nameA) + " after " + LayerName(s.nameB);
        // True while the last run of s.value ended at an empty cell, and at the start of the line,
        // where nothing has been met yet.
        bool openBefore = true;
        int32_t k = 1;
        while (k < w.count) {
            for (; k < w.count && w.Cell(k) != s.value; ++k) {
                uint8_t cell = w.Cell(k), previous = w.Cell(k - 1);
                // Overlap directly beside empty space means an extension of length zero, which
                // leaves no run to measure. For cells 0 3 0 at the start of a line, entering the
                // overlap is reported; leaving it is not, because openBefore is still true.
                if ((openBefore && cell == kOverlap && previous == 0) ||
                    (!openBefore && cell == 0 && previous == kOverlap))
                    Violation(w, k, k, *s.rule, s.code, std::string(s.code) + " no extra " + names);
            }
            if (k >= w.count) break;
            int32_t start = k;
            k = Skip(w, k, s.value, true);
            if (k >= w.count) break;
            bool openAfter = w.Cell(k) == 0;
            if (openBefore != openAfter && w.Length(start, k) < *s.rule)
                Violation(w, start, k, *s.rule, s.code, std::string(s.code) + " overlap " + names);
            openBefore = openAfter;
        }
    }
    // Compares each painted run with the next one along the line. Runs of the same value are
    // skipped, since this step is about two different layers.
    void SpacingBetween(const Walk& w, const RuleStep& s) {
        std::string text =
            std::string(s.code) + " between " + LayerName(s.nameA) + " and " + LayerName(s.nameB);
        int32_t k = Skip(w, 1, 0, true);
        if (k >= w.count) return;
        uint8_t current = w.Cell(k);
        k = Skip(w, k, current, true);
        while (k < w.count) {
            int32_t start = k;
            k = Skip(w, k, 0, true);
            if (k >= w.count) break;
            uint8_t next = w.Cell(k);
            bool touching = start == k;
            // Cells 1 0 2 with a gap of 1 break a rule of 2. A 1 directly beside a 2 has gap 0 and
            // breaks any rule above 0, but a run touching an overlap cell is part of overlapping
            // shapes, not a spacing.
            if (w.Length(start, k) < *s.rule && next != current &&
                !(touching && (current == kOverlap || next == kOverlap)))
                Violation(w, start, k, *s.rule, s.code, text);
            current = next;
            k = Skip(w, k, current, true);
        }
    }
    // Every run of s.value is a violation whatever its length; the rule value is only passed on to
    // the record, so a rule of 0 does not silence the step.
    void Coverage(const Walk& w, const RuleStep& s) {
        const std::string text = std::string(s.code) + " no " + Names(s.nameA, s) + " " + s.word +
                                 " " + LayerName(s.nameB);
        int32_t k = 1;
        while (k < w.count) {
            k = Skip(w, k, s.value, false);
            if (k >= w.count) break;
            const int32_t start = k;
            k = Skip(w, k, s.value, true);
            Violation(w, start, k, *s.rule, s.code, text);
        }
    }
    // Looks at unbroken runs of layer B, with or without A on them, and reports a run that is
    // partly on A and partly off it. Cells 2 2 3 are reported as one run; 3 3 or 2 2 alone are
    // not.
    void Across(const Walk& w, const RuleStep& s) {
        const std::string text =
            std::string(s.code) + " " + LayerName(s.nameB) + " " + s.word + " " + Names(s.nameA, s);
        int32_t k = 1;
        while (k < w.count) {
            while (k < w.count && !(w.Cell(k) & 2)) ++k;
            if (k >= w.count) break;
            const int32_t start = k;
            bool outside = false, inside = false;
            for (; k < w.count && (w.Cell(k) & 2); ++k) {
                outside |= w.Cell(k) == 2;
                inside |= w.Cell(k) == kOverlap;
            }
            if (outside && inside) Violation(w, start, k, *s.rule, s.code, text);
        }
    }
    void Scan(const Walk& w, const RuleStep& s) {
        switch (s.kind) {
            case kCheckWidthSpacing:
                return WidthSpacing(w, s);
            case kCheckExtension:
                return Extension(w, s);
            case kCheckSpacingBetween:
                return SpacingBetween(w, s);
            case kCheckCoverage:
                return Coverage(w, s);
            default:
                return Across(w, s);
        }
    }

    // The layer and, for a diffusion, the gate boxes drawn on it.
    static std::vector<int16_t> Drawn(int16_t layer) {
        if (layer == 0) return {};
        if (layer == kDiffn) return {kDiffn, kGaten};
        if (layer == kDiffp) return {kDiffp, kGatep};
        return {layer};
    }
    static std::vector<int16_t> LayersOfA(const RuleStep& s) {
        std::vector<int16_t> all = Drawn(s.layerA);
        for (int16_t more : s.moreA)
            for (int16_t L : Drawn(more)) all.push_back(L);
        return all;
    }
    // Boxes are numbered from 1, and a state of 0 means deleted.
    static bool Any(const std::vector<int16_t>& layers) {
        for (int i = 1; i <= boxCount; ++i)
            for (int16_t L : layers)
                if (BoxTable[i]->state != 0 && BoxTable[i]->layer == L) return true;
        return false;
    }
    static void Paint(const std::vector<int16_t>& layers, uint8_t v, bool mark) {
        for (int16_t L : layers)
            for (int i = 1; i <= boxCount; ++i)
                if (BoxTable[i]->state != 0 && BoxTable[i]->layer == L) {
                    const Box& b = *BoxTable[i];
                    PaintRect(b.x1, b.y1, b.x2, b.y2, v, mark);
                }
    }
    // Prepares the grid for one step and returns false if the step has nothing to check. All grid
    // lines must be added before ClearGrid, and the cells painted after it.
    bool Build(const RuleStep& s) {
        int16_t overflow = 0;
        ResetGrid();
        // The lines one unit outside the layout leave an empty margin, so that shapes at the edge
        // of the layout still end at an empty cell before the line runs out.
        AddGridX(int32_t{layoutBounds.x1} - 1, overflow);
        AddGridY(int32_t{layoutBounds.y1} - 1, overflow);
        AddGridX(int32_t{layoutBounds.x2} + 1, overflow);
        AddGridY(int32_t{layoutBounds.y2} + 1, overflow);
        const std::vector<int16_t> a = LayersOfA(s), b = Drawn(s.layerB);
        const bool hasA = Any(a), hasB = s.layerB && Any(b);
        if (s.layerB && !hasB) return false;
        // A step without any A box has nothing to measure, except for coverage of a B layer: there
        // a missing A means that B is uncovered everywhere.
        if (!hasA && (s.kind != kCheckCoverage || !s.layerB)) return false;
        for (const auto* layers : {&a, &b})
            for (int16_t L : *layers)
                for (int i = 1; i <= boxCount; ++i)
                    if (BoxTable[i]->state != 0 && BoxTable[i]->layer == L)
                        AddBoxToGrid(i, overflow);
        ClearGrid(overflow);
        Paint(a, 1, false);
        Paint(b, 2, true);
        return true;
    }
    void Run() {
        ComputeLayoutBounds();
        bool ready = false;
        for (int16_t n = 0; n < kRuleStepCount; ++n) {
            const RuleStep& s = kRuleSteps[n];
            step = static_cast<int16_t>(n + 1);
            const size_t before = found.size();
            // A step marked sameGrid reuses the grid of the step before, and its ready flag too:
            // if that grid was not built, this step is skipped as well.
            if (!s.sameGrid) ready = Build(s);
            if (!ready) continue;
            for (int32_t i = 1; i <= gridXCount; ++i) Scan(Walk{this, 1, i, gridYCount}, s);
            // The columns already visit every cell, so scanning the rows would report the same
            // uncovered places again.
            if (s.kind == kCheckCoverage) continue;
            // The rows are scanned only if the columns found nothing for this step; before holds
            // the count at its start, so violations of earlier steps do not matter.
            if (s.kind == kCheckSpacingBetween && found.size() > before) continue;
            for (int32_t j = 1; j <= gridYCount; ++j) Scan(Walk{this, 0, j, gridXCount}, s);
        }
    }
};

// Puts every field of a violation into one string, so that one comparison covers them all, the
// code by its characters, and a failure prints both sides readably.
std::string Describe(const RuleViolation& v) {
    return std::to_string(v.step) + " " + v.code + " " + std::to_string(v.value) + " d" +
           std::to_string(v.direction) + " (" + std::to_string(v.x1) + "," + std::to_string(v.y1) +
           ")-(" + std::to_string(v.x2) + "," + std::to_string(v.y2) + ") " + v.text +
           (v.first ? " first" : "");
}

}  // namespace

TEST(SweptChecker, RandomLayoutsGiveTheViolationsOfTheCellByCellScan) {
    ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
    drawOnAdd = false;
    int16_t* const rules[] = {&r101, &r102, &r201, &r202, &r203, &r204, &r301, &r302, &r303,
                              &r304, &r305, &r306, &r307, &r401, &r402, &r403, &r404, &r405,
                              &r501, &r502, &r601, &r602, &r603, &r604, &r701, &r702, &r703};
    const int16_t layers[] = {kNwell, kDiffp,  kDiffn, kPoly,  kCont,  kMetal,
                              kVia,   kMetal2, kGaten, kGatep, kPassiv};
    // The fixed seed gives the same layouts on each run, so a round number in a failure message
    // can be reproduced.
    std::mt19937 random(25);
    // Indexed by step number, which starts at 1; entry 0 is free and counts the layouts without
    // violations. The size must stay above kRuleStepCount.
    int stepsReached[40] = {};
    for (int round = 0; round < 3000; ++round) {
        ClearLayout();
        for (int16_t* r : rules) *r = static_cast<int16_t>(random() % 4);
        // A few layers per layout, so that the pair steps meet both of their layers.
        const int count = 1 + static_cast<int>(random() % (round % 3 == 0 ? 60 : 14));
        const int span = 8 + static_cast<int>(random() % 30);
        int16_t chosen[3];
        for (int16_t& L : chosen) L = layers[random() % std::size(layers)];
        int16_t err = 0;
        for (int k = 0; k < count; ++k) {
            // The subtraction is unsigned and wraps below zero; narrowing to int16_t brings the
            // negative value back. With a span of 10, a remainder of 2 becomes -3, so layouts lie
            // around the origin.
            const int16_t x = static_cast<int16_t>(random() % span - span / 2);
            const int16_t y = static_cast<int16_t>(random() % span - span / 2);
            const int16_t w = static_cast<int16_t>(1 + random() % 8);
            const int16_t h = static_cast<int16_t>(1 + random() % 8);
            AddBox(x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h),
                   chosen[random() % 3], err);
        }
        if (round % 5 == 0) BoxTable[1]->state = 0;  // a deleted box is not checked
        orb_test::RecordRuleChecks();
        int16_t count16 = 0, overflow = 0;
        CheckDesignRules(count16, overflow);  // compacts and sorts: the reference sees the same
        Reference ref;
        ref.Run();
        ASSERT_EQ(overflow, 0);
        // The checker counts in 16 bits, so the reference total is capped at INT16_MAX before the
        // two are compared.
        ASSERT_EQ(count16, static_cast<int16_t>(std::min<size_t>(ref.found.size(), INT16_MAX)))
            << "round " << round;
        // Equal sizes are asserted first because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(orb_test::recordedViolations.size(), ref.found.size()) << "round " << round;
        for (size_t v = 0; v < ref.found.size(); ++v)
            ASSERT_EQ(Describe(orb_test::recordedViolations[v]), Describe(ref.found[v]))
                << "round " << round << " violation " << v;
        if (ref.found.empty()) ++stepsReached[0];
        for (const RuleViolation& v : ref.found) ++stepsReached[v.step];
    }
    // The rounds find violations of the measuring steps of pairs and of the coverage
    // checks, not only of the first widths.
    int pairSteps = 0, coverage = 0;
    // Adds 1 for each step that fired at least once, however often, so the limits below count
    // different steps, not violations.
    for (int s = 9; s <= 25; ++s) pairSteps += stepsReached[s] > 0;
    for (int s = 26; s <= kRuleStepCount; ++s) coverage += stepsReached[s] > 0;
    EXPECT_GE(pairSteps, 10);
    EXPECT_GE(coverage, 4);
    EXPECT_GT(stepsReached[0], 20);  // and clean layouts
}
