#include "model/compile.h"

#include <cmath>
#include <string>

#include "compiler/compiler.h"
#include "compiler/router.h"
#include "dialogs/dialogs.h"
#include "dialogs/windows.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/view.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

namespace {

constexpr int16_t kErrOutside = 1, kErrTooClose = 2, kErrBadWidth = 5;
constexpr int16_t kErrUnrouted = 1;  // the generation's: the gate is drawn, a net is missing
constexpr int kMinRowsApart = 4;     // rows between the rails: n strip, gap, p strip

// The dialog's buttons, numbered as registered.
enum CompilerButton : int16_t {
    kButtonWp = 1,
    kButtonWn = 2,
    kButtonNwell = 3,
    kButtonPwell = 4,
    kButtonStop = 5,
    kButtonOk = 6,
    kButtonEquation = 7,
};

struct DialogButton {
    int16_t x1, y1, x2, y2;  // relative to the dialog's origin
};
// Rows in button order (index = button number - 1).
const DialogButton kDialogButtons[] = {
    {15, 90, 85, 110},   {15, 55, 85, 75},   {100, 90, 160, 110}, {100, 55, 160, 75},
    {230, 90, 290, 110}, {230, 55, 290, 75}, {15, 15, 320, 35},
};
constexpr int16_t kDialogX1 = 160, kDialogY1 = 180, kDialogX2 = 540, kDialogY2 = 305;

// A width field: its label, where its text and its editor go, the width it edits.
struct WidthField {
    const char* label;
    int16_t textX, textY, editX, editY;
    int16_t* width;
};
const WidthField kWidthFields[] = {
    {"Wp=", 20, 92, 44, 92, &defaultWp},  // button 1
    {"Wn=", 20, 57, 44, 57, &defaultWn},  // button 2
};
constexpr int16_t kWidthChars = 2;
constexpr double kMinWidth = 2, kMaxWidth = 50, kEmptyWidth = 6;

bool InsideGrid(const WorldPoint& p) {
    const int c = ExactColumnOf(p.x), r = ExactRowOf(p.y);
    return c >= 0 && c <= kLastColumn && r >= 0 && r <= kLastRow;
}

void ClearInside(const DialogButton& b) {
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    FillRectRel(b.x1 + 1, b.y1 + 1, b.x2 - 1, b.y2 - 1);
    SetInk(1);
}

void DrawWidthButton(int16_t n) {
    const WidthField& f = kWidthFields[n - kButtonWp];
    ClearInside(kDialogButtons[n - 1]);
    DrawTextRel(f.textX, f.textY, f.label + std::to_string(*f.width));
}

void EditWidth(int16_t n, int16_t& err) {
    const WidthField& f = kWidthFields[n - kButtonWp];
    std::string text;
    bool ok = false;
    ClearInside(kDialogButtons[n - 1]);
    DrawTextRel(f.textX, f.textY, f.label);
    EditLine(f.editX, f.editY, kWidthChars, std::to_string(*f.width), text, ok);
    if (ok) {
        double value = 0;
        bool valid = false;
        ParseNumber(text, value, kMinWidth, kMaxWidth, kEmptyWidth, valid);
        // A bad entry keeps the width it had; the command then reports message 17.
        if (valid)
            *f.width = static_cast<int16_t>(std::lround(value));
        else
            err = kErrBadWidth;
    }
    DrawWidthButton(n);
}

void DrawEquationButton(const std::string& equation) {
    ClearInside(kDialogButtons[kButtonEquation - 1]);
    DrawTextRel(20, 17, "Equation : " + equation);
}

void DrawCompilerDialog(const std::string& equation) {
    DrawWindow(kDialogX1, kDialogY1, kDialogX2, kDialogY2, "CMOS Logic Compiler");
    PushButtonLevel();
    SetOrigin(kDialogX1, kDialogY1);
    for (const DialogButton& b : kDialogButtons) AddButtonRel(b.x1, b.y1, b.x2, b.y2, 2);
    DrawWidthButton(kButtonWp);
    DrawWidthButton(kButtonWn);
    DrawWellButton(100, 90, true);
    DrawWellButton(100, 55, false);
    DrawTextRel(235, 92, "Stop");
    DrawTextRel(250, 57, "OK");
    DrawEquationButton(equation);
    InvertButton(kButtonOk);
    CursorToButton(kButtonEquation);
}

}  // namespace

void DrawWellButton(int16_t x, int16_t y, bool nwell) {
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    FillRectRel(x + 1, y + 1, x + 59, y + 19);
    SetInk(1);
    if (!nwell) {
        DrawTextSlantedRel(x + 10, y + 3, "pWell");
        return;
    }
    DrawTextRel(x + 10, y + 3, "nWell");
    if (!nwellProcess) PatternFillRectRel(x + 1, y + 1, x + 59, y + 19, ShadowPattern, 0);
}

void CheckCellArea(int16_t& err) {
    err = 0;
    if (cellPitch < 1 || !InsideGrid(vssIcon) || !InsideGrid(vddIcon) ||
        !InsideGrid({markerX, markerY}))
        err = kErrOutside;
    if (ExactRowOf(vddIcon.y) < ExactRowOf(vssIcon.y) + kMinRowsApart) err = kErrTooClose;
}

void CompilerDialog(std::string& equation, bool& addInverter, bool& stop, int16_t& err) {
    const int16_t band = HideCursors();
    const int16_t ox = drawState.originX, oy = drawState.originY;
    SaveScreen();
    ClipToScreen();
    equation.clear();
    err = 0;
    stop = false;
    DrawCompilerDialog(equation);
    // The equation field is edited at once; after a field edit that ended with the
    // cursor on another button (a click there, or Enter after moving onto OK), that
    // button acts without waiting for another event.
    bool wait = false;
    for (;;) {
        if (wait) {
            uint8_t code = 0, scan = 0;
            bool ok = true;
            WaitDialogEvent(code, scan, ok);
            if (!ok) {  // Escape: the same as Stop
                stop = true;
                break;
            }
        }
        const int16_t n = ButtonUnderCursor();
        wait = true;
        if (n == kButtonWp || n == kButtonWn) {
            EditWidth(n, err);
            wait = ButtonUnderCursor() == n;
        } else if (n == kButtonNwell) {
            nwellProcess = !nwellProcess;
            DrawWellButton(100, 90, true);
        } else if (n == kButtonStop) {
            stop = true;
            break;
        } else if (n == kButtonOk) {
            break;
        } else if (n == kButtonEquation) {
            std::string text;
            bool ok = false;
            ClearInside(kDialogButtons[kButtonEquation - 1]);
            DrawTextRel(20, 17, "Equation : ");
            EditLine(105, 17, kEquationFieldChars, equationBuffer, text, ok);
            if (ok) equation = equationBuffer = text;
            DrawEquationButton(equation);
            // Enter confirms the equation as OK does, as in every one-line field.
            if (ok && editLineEnd == kKeyEnter) break;
            wait = ButtonUnderCursor() == n;
        }
    }
    if (!stop) ValidateEquation(equation, addInverter, err);
    PopButtonLevel();
    SetOrigin(ox, oy);
    RestoreScreen();
    ShowCursors(band);
}

void CompileCommand() {
    int16_t err = 0;
    CheckCellArea(err);
    if (err == kErrTooClose) ShowMessage(kMessageIconsTooClose);
    if (err == kErrOutside) ShowMessage(kMessageOutOfLimits);
    if (err != 0) return;
    std::string equation;
    bool addInverter = false, stop = false;
    CompilerDialog(equation, addInverter, stop, err);
    if (stop || err != 0) {
        if (err > 0) ShowMessage(kMessageBadEquation);
        return;
    }
    BeginDraw();
    routingOverflow = false;
    boxTableFull = false;
    const int boxMark = boxCount, labelMark = labelCount;
    const bool railLabelsPending = labelsPending;
    // Nothing is drawn before the whole cell is known to fit: the view is drawn anew
    // at the end either way.
    const bool drawing = drawOnAdd;
    drawOnAdd = false;
    const WorldPoint at = {markerX, markerY};
    GenerateCell(equation, addInverter, at, err);
    if (addInverter && (err == 0 || err == kErrUnrouted)) {
        int16_t inverterErr = 0;
        GenerateInverter(at, inverterErr);
        if (err == 0) err = inverterErr;
    }
    drawOnAdd = drawing;
    if (routingOverflow) {
        // Some of the cell, gate or inverter, lies beyond the routing grid, where it
        // would be drawn over the rest: none of it stays. The generation only appends,
        // so dropping what it appended gives the drawing back as it was.
        boxCount = boxMark;
        labelCount = labelMark;
        labelsPending = railLabelsPending;
        extractionValid = false;
        ComputeLayoutBounds();
        EndDraw();
        RedrawView();
        ShowMessage(kMessageOutOfLimits);
        return;
    }
    EndDraw();
    ViewAll();
    // A supply tap that could not be routed leaves its transistor off the rail: the
    // generation keeps that in errorCode only, but the cell is just as incomplete.
    if (err == 0 && errorCode == kErrUnrouted) err = kErrUnrouted;
    if (err > 0) ShowMessage(kMessageRoutingFailed);
    if (boxTableFull) ShowMessage(kMessageTableFull);
}

}  // namespace orb
