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
// Hatches the violation (vertical stripes for the vertical pass) where it is visible;
// the first one also moves the view onto it with a 20-unit margin and gets "<" and
// the rule value beside it. messageSubject := the violation's text, so after the run
// it names the last one.
void ShowRuleViolation(const RuleViolation& v);
// A box drawn highlighted (state 3 for the drawing only; the box keeps its state):
// the well check's finding, and the boxes of the node NodeInfo shows.
void HighlightBox(int32_t box);

// ---- Tools -----------------------------------------------------------------------------
// Tool 2 of the main screen: runs the check and shows its verdict: message 16 with the
// last violation's text, 14 when nothing was violated but a step could not be
// checked, or 0 with the technology name.
void RuleCheckTool();

}  // namespace orb
