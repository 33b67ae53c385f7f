// The design rule checker: does the layout respect the rule values of the technology?
// It runs a fixed list of steps and finds every violation of every step.
// Each step projects one or two layers onto the coordinate grid (rules/grid.h) and
// walks every column and then every row of cells for runs that are too short, so rules
// are measured only horizontally and vertically, on the union of a layer's boxes.
// After the 25 measuring steps come the coverage checks that no measurement sees: a
// cut with bare parts (no metal over it, nothing under it), a via without both metals,
// and diffusion lying across the n-well edge. A drawn gate box (gaten, gatep) counts
// as the diffusion of its channel in every step that takes that diffusion.
// The checker draws nothing and shows nothing: it hands every violation, in the order
// of the steps, its progress texts and the brackets of the run to the handlers its
// caller installed (ruleCheckHooks), and goes on. The callers choose what to show: the
// editor the violations one after another from the first, batch runs those of the
// first failing step (or all of them with --all).
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// How a step scans its grid.
enum RuleCheckKind : uint8_t {
    kCheckWidthSpacing = 0,    // runs of one cell value: width, then the gap after it
    kCheckExtension = 1,       // runs of one material leaving an overlap towards empty space
    kCheckSpacingBetween = 2,  // gaps between two different materials (1, 2 and 3)
    kCheckCoverage = 3,        // cells of B alone (2): B must lie wholly on A
    kCheckAcross = 4,          // runs of B holding both B alone (2) and B on A (3)
};

// One row of the step table. A one-layer step paints layerA with 1; a pair step
// paints layerA (and moreA) with 1 and marks layerB with 2, so that 3 means both.
struct RuleStep {
    uint8_t kind;          // RuleCheckKind
    int16_t layerA;        // layer painted 1
    int16_t layerB;        // layer marked 2; 0 for one-layer steps
    bool sameGrid;         // scans the grid left by the step above instead of building one
    uint8_t value;         // cell value measured: v for widths, m for extensions (3 = overlap),
                           // 2 (B alone) for coverage
    const int16_t* rule;   // rule value, lambda: width, extension or spacing between
    const int16_t* rule2;  // spacing rule of a width step; null for none (spacing 0)
    const char* code;      // "(r101)" ... texts of rule and rule2
    const char* code2;
    int16_t nameA, nameB;  // layers named in the texts (LayerName); nameB unused for widths
    // Coverage and across checks only:
    int16_t moreA[2] = {0, 0};  // further layers painted 1 with layerA and named after it
    const char* word = "";      // relation in the text: "over", "under", "across"
};

// The steps in the order they run (index = step number - 1): the 25 measuring steps,
// then the coverage checks.
extern const RuleStep kRuleSteps[];
extern const int16_t kRuleStepCount;  // rows of kRuleSteps

// ---- What a run reports --------------------------------------------------------------
struct RuleViolation {
    int16_t step;            // 1..kRuleStepCount, the row of kRuleSteps that found it
    const char* code;        // the rule code of the text: "(r501)", "(no rule)"
    int16_t value;           // the rule value, lambda
    int16_t direction;       // 1 found by the vertical pass, 0 by the horizontal one
    int32_t x1, y1, x2, y2;  // lambda: the run measured, or the single cell; a cell at the
                             // world's edge ends on the margin line (32768)
    std::string text;        // the message text, "(r501) width metal" (80 characters)
    bool first;              // the first violation of this run
};

// The caller's handlers; every one is always set (quiet ones by default).
struct RuleCheckHooks {
    void (*status)(const std::string& text);    // "Drc...", then each step's layer names
    void (*begin)();                            // the steps start
    void (*violation)(const RuleViolation& v);  // in the order found
    void (*end)();                              // the steps are over
};
extern RuleCheckHooks ruleCheckHooks;
// Quiet handlers that show nothing.
void ResetRuleCheckHooks();

// ---- Running -------------------------------------------------------------------------
// Compacts the box table and sorts it by layer, then runs every step.
// violationCount := the number of violations found, each handed to
// ruleCheckHooks.violation. overflow := 1 when the memory for some step's grid could
// not be had and the step was skipped, so the layout was not fully checked; else 0.
void CheckDesignRules(int16_t& violationCount, int16_t& overflow);

// The verdict of a run as the message that states it: 16 a rule is violated, 14 nothing was
// violated but a step could not be checked (never a pass), 0 clean (with the technology name).
int16_t RuleVerdict(int16_t violationCount, int16_t overflow);

}  // namespace orb
