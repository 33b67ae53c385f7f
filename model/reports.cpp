#include "model/reports.h"

#include <string>

#include "extraction/extraction.h"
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

}  // namespace

void ShowRuleViolation(const RuleViolation& v) {
    messageSubject = v.text;
    if (v.first) {
        EndDraw();
        SetView(Clamp16(v.x1 - 20), Clamp16(v.y1 - 20), Clamp16(v.x2 + 20), Clamp16(v.y2 + 20));
        BeginDraw();
    }
    int16_t sx1 = WorldToScreenX(Clamp16(v.x1)), sy1 = WorldToScreenY(Clamp16(v.y1));
    int16_t sx2 = WorldToScreenX(Clamp16(v.x2)), sy2 = WorldToScreenY(Clamp16(v.y2));
    if (!ClipToDrawArea(sx1, sy1, sx2, sy2)) return;
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    PatternFillRect(sx1, sy1, sx2, sy2, v.direction == 1 ? VerticalStripes : HorizontalStripes, 0);
    if (!v.first) return;
    SetInk(0);
    SetOrigin(sx2, static_cast<int16_t>((sy1 + sy2) / 2));
    FillRectRel(0, 0, 30, 15);
    SetInk(1);
    DrawTextRel(5, 0, "<" + std::to_string(v.value));
}

void HighlightBox(int32_t box) {
    Box& b = *BoxTable[box];
    const uint8_t old = b.state;
    b.state = 3;
    ShowBox(box);
    b.state = old;
}

void InstallEditorReports() {
    ruleCheckHooks = {ShowStatus, BeginDraw, ShowRuleViolation, EndRuleCheck};
    extractionHooks = {ShowStatus, ShowDesignStatus, EscapePressed, ShowMessage, HighlightBox};
}

void RuleCheckTool() {
    int16_t violations = 0, overflow = 0;
    CheckDesignRules(violations, overflow);
    const int16_t verdict = RuleVerdict(violations, overflow);
    if (verdict == kMessageNoViolation) messageSubject = techName.substr(0, 80);
    ShowMessage(verdict);
}

}  // namespace orb
