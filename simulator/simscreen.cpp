#include "simulator/simscreen.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "dialogs/dialogs.h"
#include "dialogs/windows.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/engine.h"
#include "simulator/plot.h"

namespace orb {

SimulatorScreenState simScreen;

namespace {

// One row of a window table: a window of at least atLeast ns becomes to ns. The
// rows are tried in order; the first that holds wins, else the table's fallback.
struct WindowRow {
    long atLeast, to;
};

const WindowRow kShorterWindows[] = {
    {1000, 500}, {500, 200}, {200, 100}, {100, 50}, {50, 20}, {20, 10}, {10, 5},
};
constexpr long kShortestWindow = 1;

const WindowRow kLongerWindows[] = {
    {500, 1000}, {200, 500}, {100, 200}, {50, 100}, {20, 50}, {10, 20}, {5, 10},
};
constexpr long kLongerFromShortest = 5;

// At opening the rule file's window is rounded into the list.
const WindowRow kSnapWindows[] = {
    {600, 1000}, {200, 500}, {120, 200}, {60, 100}, {20, 50}, {12, 20}, {6, 10}, {2, 5},
};
constexpr long kSnapFallback = 1;

template <size_t N>
long PickWindow(long n, const WindowRow (&rows)[N], long fallback) {
    for (const WindowRow& r : rows)
        if (n >= r.atLeast) return r.to;
    return fallback;
}

long WindowNs() {
    return std::lround(simEndTime * 1e9);
}

// One row of a current-scale table: a scale past limit (up to it for the larger
// table, down to it for the smaller) becomes to; past the last row it stays.
struct ScaleRow {
    double limit, to;
};
const ScaleRow kLargerScales[] = {
    {0.001, 0.005}, {0.005, 0.01}, {0.01, 0.05}, {0.05, 0.1}, {0.1, 0.5},
};
const ScaleRow kSmallerScales[] = {
    {0.5, 0.1}, {0.1, 0.05}, {0.05, 0.01}, {0.01, 0.005}, {0.005, 0.001},
};

// The panel's labelled buttons (relative to the panel origin, style 2). The print
// button carries a pictogram and the slider is drawn by DrawStepSlider; the halves
// of the two arrow pairs share one text written across both.
struct PanelRow {
    int16_t x1, y1, x2, y2;
    int16_t textX, textY;
    const char* text;  // nullptr: drawn otherwise
};
const PanelRow kPanelRows[] = {
    {0, 0, 70, 20, 15, 2, "Quit"},        // 1
    {0, 30, 70, 70, 15, 43, "More"},      // 2
    {10, 80, 60, 125, 0, 0, nullptr},     // 3 print: pictogram 19
    {0, 135, 32, 155, 15, 137, "<   >"},  // 4 shorter
    {38, 135, 70, 155, 0, 0, nullptr},    // 5 longer
    {0, 165, 32, 185, 15, 167, nullptr},  // 6 larger: codes 22 and 23
    {38, 165, 70, 185, 0, 0, nullptr},    // 7 smaller
    {0, 195, 70, 215, 0, 0, nullptr},     // 8 step slider
    {0, 225, 70, 245, 20, 228, "I&V"},    // 9
    {0, 255, 70, 275, 20, 257, "V&V"},    // 10
};
static_assert(std::size(kPanelRows) == kPanelButtons, "the node buttons follow the panel");

constexpr int16_t kPrinterIcon = 19;

// Where the step texts sit, relative to the panel origin: above the mode switches.
constexpr int16_t kStepTextX = 0, kStepTextY = 290, kStepTextTop = 375;

// A sweep drives inNode and plots outNode; without both it would drive a supply.
bool SweepPossible() {
    return inNode >= 2 && outNode >= 2;
}

void Act(int16_t b, bool& continueSimulation, bool& leave) {
    switch (b) {
        case kButtonQuit:
            continueSimulation = false;
            leave = true;
            break;
        case kButtonMore:
            if (transferMode)
                simState.sweepReverse = !simState.sweepReverse;
            else
                DrawAxes();
            leave = true;
            break;
        case kButtonPrint:
            PrintScreen();
            break;
        case kButtonShorter:
            ChangeTimeWindow(kShorter);
            break;
        case kButtonLonger:
            ChangeTimeWindow(kLonger);
            break;
        case kButtonLarger:
            ChangeCurrentScale(kLarger);
            break;
        case kButtonSmaller:
            ChangeCurrentScale(kSmaller);
            break;
        case kButtonStep:
            SetStepFromSlider();
            break;
        case kButtonCurrents:
            ToggleShowCurrents();
            break;
        case kButtonTransfer:
            ToggleTransfer();
            break;
        default:
            break;
    }
}

void Highlight(int16_t b) {
    if (b >= 1 && b <= kPanelButtons) InvertButton(b);
}

// ---- What the engine reports, drawn as it comes --------------------------------------
// The window shows new frames from inside the keyboard poll, so traces appear while a
// long run goes on and any key stops it at once. In the window that poll also pumps
// the desktop's event queue, which costs some microseconds, far more than a step of a
// student's circuit (a 1000 ns run at 1 ps is 10^6 steps); there the keyboard is
// looked at once per millisecond of real time, which no typist notices. Headless runs
// poll before every step, so a script stops a run at the same step every time.
int64_t lastPollMs = -1;

bool PollKeyboard(bool& esc) {
    if (!HeadlessMode()) {
        const int64_t now = ElapsedMs();
        if (now == lastPollMs) return false;
        lastPollMs = now;
    }
    return EscapePressed(esc);
}

void BeginDisplayPoint() {
    SetInk(1);
}

void PlotNode(int32_t n) {
    DrawTraceStep(n);
}

void EndDisplayPoint() {
    if (showCurrents) DrawCurrentTraces();
    ShowNewCrossings();
}

const SimulatorHooks kScreenHooks = {
    PollKeyboard, BeginDisplayPoint, PlotNode, EndDisplayPoint, WatchCrossings, DrawTransferPoint,
};

}  // namespace

SimulatorHooks ScreenHooks() {
    return kScreenHooks;
}

void ResetSimulatorScreen() {
    simScreen.continueSimulation = false;
    lastPollMs = -1;
    ResetPlot();
}

std::string FormatStep(double seconds) {
    const double ps = seconds * 1e12;
    char text[32];
    if (ps >= 99.95)
        std::snprintf(text, sizeof text, "%.0fps", ps);
    else if (ps >= 9.995)
        std::snprintf(text, sizeof text, "%.1fps", ps);
    else
        std::snprintf(text, sizeof text, "%.2fps", ps);
    return text;
}

void DrawStepSlider() {
    const int16_t x1 = kSliderX1, y1 = kSliderY1, x2 = kSliderX2, y2 = kSliderY2;
    SetOrigin(kPanelX, kPanelY);
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    FillRectRel(x1, y1, x2, y2);
    SetInk(1);
    DrawLineRel(x1 + 5, y1 + 5, x2 - 5, y2 - 5);
    DrawLineRel(x1 + 5, y1 + 5, x2 - 5, y1 + 5);
    DrawLineRel(x2 - 5, y1 + 5, x2 - 5, y2 - 5);
    long knob = x1 + std::lround(timeStep * kSliderPixelsPerSecond);
    int16_t x = static_cast<int16_t>(std::max<long>(x1, std::min<long>(knob, x2 - 5)));
    FillRectRel(x, y1 + 4, static_cast<int16_t>(x + 3), y2 - 4);

    // The knob shows the step the user set; the engine may integrate each step in
    // smaller equal pieces where the circuit would otherwise go unstable.
    SetInk(0);
    FillRectRel(kStepTextX, kStepTextY, 72, kStepTextTop);
    SetInk(1);
    DrawTextRel(kStepTextX, kStepTextY + 60, "Step");
    DrawTextRel(kStepTextX, kStepTextY + 40, FormatStep(timeStep));
    const int32_t splits = SubStepsFor(timeStep, simState.stabilityLimit);
    if (splits > 1) {
        DrawTextRel(kStepTextX, kStepTextY + 20, "runs as");
        DrawTextRel(kStepTextX, kStepTextY,
                    std::to_string(splits) + "x" + FormatStep(timeStep / splits));
    }
    SetOrigin(0, 0);
}

void DrawPanel() {
    DrawWindow(15, 5, 619, 444, "I&V  File " + designName);
    PushButtonLevel();
    SetOrigin(kPanelX, kPanelY);
    for (const PanelRow& r : kPanelRows) {
        AddButtonRel(r.x1, r.y1, r.x2, r.y2, 2);
        SelectPlane(drawState.bluePlane);
        SetInk(1);
        if (r.text) DrawTextRel(r.textX, r.textY, r.text);
    }
    const PanelRow& larger = kPanelRows[kButtonLarger - 1];
    DrawTextRel(larger.textX, larger.textY, std::string{'\x16', ' ', ' ', ' ', '\x17'});
    const PanelRow& print = kPanelRows[kButtonPrint - 1];
    DrawIconRel(print.x1, print.y1, kPrinterIcon);
    DrawStepSlider();
    CursorToButton(kButtonMore);
}

void SimulatorMenu(bool& continueSimulation) {
    SelectPlane(drawState.bluePlane);
    ShowCursor();
    InvertButton(kButtonMore);
    CursorToButton(kButtonMore);
    int16_t previous = kButtonMore;
    continueSimulation = true;
    bool leave = false;
    while (!leave) {
        uint8_t code = 0, scan = 0;
        bool ok = true;
        WaitDialogEvent(code, scan, ok);
        HideCursor();
        if (!ok) {
            // Esc ends the screen like Quit, whatever the cursor is on.
            continueSimulation = false;
            break;
        }
        const int16_t b = ButtonUnderCursor();
        Highlight(previous);
        Highlight(b);
        previous = b;
        if (b > kPanelButtons) {
            if (code == kKeyEnter || code == kRightRelease)
                MarkNode(b, 2, outNode);
            else
                MarkNode(b, 1, inNode);
        } else {
            Act(b, continueSimulation, leave);
        }
        SelectPlane(drawState.bluePlane);
        ShowCursor();
    }
    HideCursor();
    Highlight(previous);
}

void ChangeTimeWindow(int16_t dir) {
    const long n = WindowNs();
    const long to = dir == kShorter ? PickWindow(n, kShorterWindows, kShortestWindow)
                                    : PickWindow(n, kLongerWindows, kLongerFromShortest);
    simEndTime = to * 1e-9;
    ComputeScales();
    DrawAxes();
}

void SnapTimeWindow() {
    simEndTime = PickWindow(WindowNs(), kSnapWindows, kSnapFallback) * 1e-9;
}

void ChangeCurrentScale(int16_t dir) {
    if (showCurrents) {
        if (dir == kLarger) {
            for (const ScaleRow& r : kLargerScales)
                if (plot.currentScale <= r.limit) {
                    plot.currentScale = r.to;
                    break;
                }
        } else {
            for (const ScaleRow& r : kSmallerScales)
                if (plot.currentScale >= r.limit) {
                    plot.currentScale = r.to;
                    break;
                }
        }
    }
    plot.pixelsPerAmpere = (plotTop - ampBottom) / plot.currentScale;
    DrawAxes();
}

void SetStepFromSlider() {
    HideCursor();
    timeStep = std::max(kMinTimeStep, (mouseX - kSliderX1 - kPanelX) / kSliderPixelsPerSecond);
    DrawStepSlider();
    ComputeScales();
    DrawAxes();
    ShowCursor();
}

void ToggleShowCurrents() {
    showCurrents = !showCurrents;
    transferMode = false;
    ComputeScales();
    DrawAxes();
}

void ToggleTransfer() {
    transferMode = !transferMode;
    showCurrents = false;
    ComputeScales();
    DrawAxes();
}

void RunSimulatorScreen() {
    BeginDraw();
    SaveScreen();
    if (drawState.inverted == 1) {
        // Monochrome: white paper, so the screen prints as a plot on a page.
        SelectPlane(drawState.whitePlane);
        SetPaint();
        FillRect(0, 0, maxX, maxY);
    }
    SnapTimeWindow();
    plot.currentScale = 0.01;
    plot.delayArmed = false;
    plot.outPlane = drawState.redPlane;
    const SimulatorHooks outerHooks = simHooks;
    simHooks = kScreenHooks;
    DrawPanel();
    StartSimulator();
    DrawStepSlider();  // the stability limit of this circuit is known now
    simScreen.continueSimulation = true;
    ComputeScales();
    DrawAxes();
    while (simScreen.continueSimulation) {
        // Delay texts near the right edge would otherwise spill onto the panel,
        // where no later axes clear them.
        SetClip(plotLeft, 25, plotRight, 444);
        if (!transferMode) {
            StartCrossingMarks();
            RunTransient();
            ShowNewCrossings();  // those after the last display point
            FlushDelayText();
        } else if (SweepPossible())
            RunTransferSweep();
        ClipToScreen();
        SimulatorMenu(simScreen.continueSimulation);
    }
    simHooks = outerHooks;
    InvertButton(ButtonUnderCursor());
    DelayMs(100);
    PopButtonLevel();
    MoveCursor(300, 190);
    RestoreScreen();
    EndDraw();
}

}  // namespace orb
