#include "model/reports.h"

#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "model/history.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

namespace {

// The normal status text comes back when an engine is done.
void ShowDesignStatus() {
    SetDesignName(designName);
}

void EndRuleCheck() {
    SetDesignName(designName);
    EndDraw();
}

// The violations of the last check, in the order found; which one is on the screen
// (-1: none, the view as it was before the check); the view before the check; and
// the drawing's history version they were found in.
std::vector<RuleViolation> foundViolations;
int shownViolation = -1;
WorldRect viewBeforeCheck = {0, 0, 0, 0};
long checkedVersion = -1;

void BeginRuleCheck() {
    foundViolations.clear();
    shownViolation = -1;
    BeginDraw();
}

// The view moved onto the violation with a 20-unit margin.
void ViewOnto(const RuleViolation& v) {
    EndDraw();
    SetView(Clamp16(v.x1 - 20), Clamp16(v.y1 - 20), Clamp16(v.x2 + 20), Clamp16(v.y2 + 20));
    BeginDraw();
}

// Hatches v where it is visible (vertical stripes for the vertical pass), with "<"
// and the rule value beside it when labelled.
void HatchViolation(const RuleViolation& v, bool labelled) {
    int16_t sx1 = WorldToScreenX(Clamp16(v.x1)), sy1 = WorldToScreenY(Clamp16(v.y1));
    int16_t sx2 = WorldToScreenX(Clamp16(v.x2)), sy2 = WorldToScreenY(Clamp16(v.y2));
    if (!ClipToDrawArea(sx1, sy1, sx2, sy2)) return;
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    PatternFillRect(sx1, sy1, sx2, sy2, v.direction == 1 ? VerticalStripes : HorizontalStripes, 0);
    if (!labelled) return;
    SetInk(0);
    SetOrigin(sx2, static_cast<int16_t>((sy1 + sy2) / 2));
    FillRectRel(0, 0, 30, 15);
    SetInk(1);
    DrawTextRel(5, 0, "<" + std::to_string(v.value));
}

}  // namespace

void ShowRuleViolation(const RuleViolation& v) {
    foundViolations.push_back(v);
    if (v.first) ViewOnto(v);
    // On the screen: the violations of the first failing rule, as they are found.
    if (v.step == foundViolations.front().step) HatchViolation(v, v.first);
}

int RuleViolationCount() {
    return static_cast<int>(foundViolations.size());
}

const RuleViolation* FoundRuleViolation(int k) {
    if (k < 0 || k >= static_cast<int>(foundViolations.size())) return nullptr;
    return &foundViolations[static_cast<size_t>(k)];
}

int ShownRuleViolation() {
    return shownViolation;
}

void StepRuleViolation(int by) {
    const int n = static_cast<int>(foundViolations.size());
    if (n == 0 || checkedVersion != HistoryVersion()) {
        foundViolations.clear();
        shownViolation = -1;
        ShowStatus("Check first (2)");
        return;
    }
    int k = shownViolation < 0 ? (by > 0 ? 0 : n - 1) : shownViolation + by;
    BeginDraw();
    if (k < 0 || k >= n) {
        // One pass done: the view as before the check, no mark left on it.
        shownViolation = -1;
        EndDraw();
        SetView(viewBeforeCheck.x1, viewBeforeCheck.y1, viewBeforeCheck.x2, viewBeforeCheck.y2);
        ShowStatus("All " + std::to_string(n) + " seen");
        return;
    }
    shownViolation = k;
    const RuleViolation& v = foundViolations[static_cast<size_t>(k)];
    ViewOnto(v);
    HatchViolation(v, true);
    EndDraw();
    ShowStatus(std::to_string(k + 1) + " of " + std::to_string(n) + " " + v.code);
}

void HighlightBox(int32_t box) {
    Box& b = *BoxTable[box];
    const uint8_t old = b.state;
    b.state = 3;
    ShowBox(box);
    b.state = old;
}

void InstallEditorReports() {
    ruleCheckHooks = {ShowStatus, BeginRuleCheck, ShowRuleViolation, EndRuleCheck};
    extractionHooks = {ShowStatus, ShowDesignStatus, EscapePressed, ShowMessage, HighlightBox};
}

void RuleCheckTool() {
    const WorldRect before = viewWindow;
    int16_t violations = 0, overflow = 0;
    CheckDesignRules(violations, overflow);
    viewBeforeCheck = before;
    CommitHistoryStep();  // what was drawn before is what the list was found in
    checkedVersion = HistoryVersion();
    const int16_t verdict = RuleVerdict(violations, overflow);
    if (verdict == kMessageNoViolation) messageSubject = techName.substr(0, 80);
    if (!foundViolations.empty()) {
        shownViolation = 0;
        const std::string& text = foundViolations.front().text;
        const size_t n = foundViolations.size();
        messageSubject = n > 1 ? text + ", 1 of " + std::to_string(n) : text;
    }
    ShowMessage(verdict);
}

}  // namespace orb
