// The design rule checker: does the layout respect the rule values of the technology?
// It runs a fixed list of 25 steps and stops after the first rule that has violations.
// Each step projects one or two layers onto the coordinate grid (rules/grid.h) and
// walks every column and then every row of cells for runs that are too short, so rules
// are measured only horizontally and vertically, on the union of a layer's boxes.
// Every violation of the failing rule is hatched, the view moves onto the first one,
// which gets "<" and the rule value beside it, and messageSubject names the last one.
#pragma once

#include <cstdint>

namespace orb {

// How a step scans its grid.
enum RuleCheckKind : uint8_t {
    kCheckWidthSpacing = 0,    // runs of one cell value: width, then the gap after it
    kCheckExtension = 1,       // runs of one material leaving an overlap towards empty space
    kCheckSpacingBetween = 2,  // gaps between two different materials (1, 2 and 3)
};

// One row of the step table. A one-layer step paints layerA with 1; a pair step
// paints layerA with 1 and marks layerB with 2, so that 3 means both.
struct RuleStep {
    uint8_t kind;          // RuleCheckKind
    int16_t layerA;        // layer painted 1
    int16_t layerB;        // layer marked 2; 0 for one-layer steps
    bool sameGrid;         // scans the grid left by the step above instead of building one
    uint8_t value;         // cell value measured: v for widths, m for extensions (3 = overlap)
    const int16_t* rule;   // rule value, lambda: width, extension or spacing between
    const int16_t* rule2;  // spacing rule of a width step; null for none (spacing 0)
    const char* code;      // "(r101)" ... texts of rule and rule2
    const char* code2;
    int16_t nameA, nameB;  // layers named in the texts (LayerName); nameB unused for widths
};

constexpr int kRuleStepCount = 25;
// The steps in the order they run (index = step number - 1).
extern const RuleStep kRuleSteps[kRuleStepCount];

// Compacts the box table and sorts it by layer, then runs the steps until one finds
// violations. violationCount := the number of violations of that rule; the view is
// moved onto the first one and messageSubject holds the text of the last one.
// overflow := 1 when the memory for some step's grid could not be had and the step
// was skipped, so the layout was not fully checked; else 0. Because the boxes are
// reordered, a pending undo of added boxes is dropped.
void CheckDesignRules(int16_t& violationCount, int16_t& overflow);

// Tool 2 of the main screen: runs the check and shows message 16 with the last
// violation's text, message 14 when nothing was violated but a step could not be
// checked, or message 0 with the technology name.
void RuleCheckTool();

}  // namespace orb
