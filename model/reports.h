// How the editor presents what its engines report. The rule checker and the extractor
// draw and show nothing themselves; the editor's handlers, installed at start, put
// their progress in the status panel, read Esc from the keyboard, show the message
// box, hatch and label rule violations and highlight wells not tied to Vdd. Batch
// runs (model/batch.h) install their own handlers instead.
#pragma once

#include <cstdint>
#include <string>

#include "rules/checker.h"

namespace orb {

// Installs the editor's handlers into ruleCheckHooks and extractionHooks.
void InstallEditorReports();

// ---- The editor's handlers ------------------------------------------------------------
// Keeps the violation for stepping through them; hatches those of the first failing
// rule where they are visible (vertical stripes for the vertical pass); the first one
// also moves the view onto it with a 20-unit margin and gets "<" and the rule value
// beside it.
void ShowRuleViolation(const RuleViolation& v);
// The violations the last check found, and which of them is on the screen (0-based;
// -1 none: the view is back as it was before the check).
int RuleViolationCount();
const RuleViolation* FoundRuleViolation(int k);  // 0-based in the order found; null past the end
int ShownRuleViolation();
// Keys E and B: the next (by 1) or previous (by -1) violation of the last check:
// the view moves onto it, it is hatched and labelled, and the status panel says
// "2 of 3 (r304)". Past the last (or before the first) the view goes back to where
// it was before the check, with nothing marked; the next step starts over. After
// the drawing has changed the list is dropped: "Check first (2)".
void StepRuleViolation(int by);
// A box drawn highlighted (state 3 for the drawing only; the box keeps its state):
// the well check's finding, and the boxes of the node NodeInfo shows.
void HighlightBox(int32_t box);

// ---- Tools -----------------------------------------------------------------------------
// Tool 2 of the main screen: runs the check and shows its verdict: message 16 with the
// first violation's text and ", 1 of N" when there are more, 14 when nothing was violated but a
// step could not be checked, or 0 with the technology name.
void RuleCheckTool();

}  // namespace orb
