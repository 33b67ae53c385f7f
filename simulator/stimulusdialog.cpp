// The clock/pulse parameter dialog: four durations, two level sliders with a sketch of
// the waveform, and a button that brings back the durations last accepted.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dialogs/dialogs.h"
#include "dialogs/windows.h"
#include "model/layout.h"
#include "model/view.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/stimuli.h"

namespace orb {

namespace {

// Button numbers of the dialog, in the order they are registered.
enum DialogButton : int16_t {
    // These numbers must keep step with the AddButton calls in RegisterButtons: inserting or
    // moving a button there shifts the number of every later one.
    kButtonOk = 1,
    kButtonStop = 2,
    kButtonFirstDuration = 3,  // 3..6: D1..D4
    kButtonLastDuration = 6,
    kButtonLowSlider = 7,
    kButtonHighSlider = 8,
    // "Last" is the button that recalls the last accepted durations, not an end marker for the
    // enum.
    kButtonLast = 9,
};

constexpr int16_t kMaxLevel = 1000;  // 5 V in 5 mV units
constexpr int16_t kFieldX = 250, kFieldY = 150, kFieldStep = 45;
constexpr int16_t kSketchX = 250, kSketchY = 180;
constexpr int16_t kLevelTextX = 450, kLevelTextY = 240;

// The dialog's working values.
int32_t dialogNode = 0;
// Lengths of the four successive segments (before the rise, rise, high, fall), not points in time;
// element 0 is unused so that indices match node.stimulus.
double durations[5];  // [1..4] ns
int16_t sketchLow = 0, sketchHigh = kMaxLevel;

int16_t ClampLevel(int v) {
    return static_cast<int16_t>(std::max(0, std::min<int>(kMaxLevel, v)));
}

// Looks in the current button level, so it only gives this dialog's rectangles between
// PushButtonLevel in RegisterButtons and PopButtonLevel at the end of StimulusDialog.
const Button& DialogButtonRect(int16_t b) {
    return ButtonLevels[buttonLevel][b];
}

void DrawSketch() {
    SetOrigin(kSketchX, kSketchY);
    SetInk(0);
    FillRectRel(0, 0, 120, 50);
    SetInk(1);
    // Dividing by 20 fits the level range to the 50-pixel sketch: 1000 gives 50, 500 gives 25.
    const int16_t lo = static_cast<int16_t>(sketchLow / 20),
                  hi = static_cast<int16_t>(sketchHigh / 20);
    DrawLineRel(0, lo, 30, lo);
    DrawLineRel(30, lo, 50, hi);
    DrawLineRel(50, hi, 80, hi);
    DrawLineRel(80, hi, 100, lo);
    DrawLineRel(100, lo, 120, lo);
    SetOrigin(0, 0);
}

void DrawLevelTexts() {
    SetOrigin(kLevelTextX, kLevelTextY);
    SetInk(0);
    FillRectRel(0, 0, 75, 40);
    SetInk(1);
    DrawTextRel(5, 0, std::to_string(sketchLow * 5) + " mV");
    DrawTextRel(5, 20, std::to_string(sketchHigh * 5) + " mV");
    SetOrigin(0, 0);
}

void RegisterButtons(const std::string& title) {
    DrawWindow(180, 140, 540, 280, title);
    PushButtonLevel();
    AddButton(460, 145, 530, 165, 2);
    DrawText(485, 147, "OK");
    AddButton(460, 175, 530, 195, 2);
    DrawText(475, 177, "Stop");
    for (int16_t i = 0; i < 4; ++i) {
        // Fields start at x = 250, 295, 340 and 385. EditDuration and DrawDurations place their
        // text with the same origin and step, so all three must change together.
        const int16_t x = static_cast<int16_t>(kFieldX + kFieldStep * i);
        AddButton(x, kFieldY, static_cast<int16_t>(x + 43), 175, 1);
    }
    DrawText(390, 180, "nS");
    const int16_t top = static_cast<int16_t>(145 + levelSliderLength + 10);
    AddButton(190, 145, 205, top, 4);
    AddButton(220, 145, 235, top, 4);
    AddButton(460, 205, 530, 225, 2);
    DrawText(475, 207, std::string("last ") + static_cast<char>(7));
}

// D from the node: a stimulus of this kind already has times; a new one gets the
// proposals of the last accepted stimulus and full-swing levels.
void InitialValues(int16_t k, Node& node) {
    if (node.kind != k) {
        // A new clock stays low and high for the total of the last one, so periods roughly double:
        // with a last total of 10 and edges of 1 it gets 10, 1, 10, 1, and accepting that stores
        // 22 for the next. A new pulse starts where the last one ended: 10, 1, 2, 1, then 14.
        const double start = k == kKindClock ? lastClockPeriod : lastPulseEnd;
        durations[1] = start;
        durations[2] = edgeTime;
        durations[3] = k == kKindClock ? start : 2 * edgeTime;
        durations[4] = edgeTime;
        node.highLevel = kMaxLevel;
        node.lowLevel = 0;
    } else {
        // The node holds cumulative times in seconds, so each length is the difference from its
        // predecessor: 10, 11, 21, 22 ns become 10, 1, 10, 1. AcceptStimulus does the reverse.
        double previous = 0;
        for (int i = 1; i <= 4; ++i) {
            durations[i] = (node.stimulus[i] - previous) * 1e9;
            previous = node.stimulus[i];
        }
    }
}

void EditDuration(int16_t b, bool& ok) {
    const int16_t i = static_cast<int16_t>(b - kButtonFirstDuration);
    std::string text;
    SetOrigin(kFieldX, kFieldY);
    EditLine(static_cast<int16_t>(1 + kFieldStep * i), 2, 4, FormatHundredths(durations[i + 1]),
             text, ok);
    SetOrigin(0, 0);
    // A cancelled edit skips parsing and keeps the old duration. A false ok from either step also
    // ends the whole dialog in StimulusDialog, without accepting.
    if (ok) ParseNumber(text, durations[i + 1], 0, 1000, 0, ok);
}

// "+" and "-" move the level by one unit, 5 mV, finer than the mouse, which moves in steps of 10
// units per pixel. Any other event takes the level from the mouse position.
void MoveSlider(int16_t b, uint8_t code) {
    const Node& node = *NodeTable[dialogNode];
    int16_t level = b == kButtonLowSlider ? node.lowLevel : node.highLevel;
    if (code == '+')
        DrawLevelSlider(b, static_cast<int16_t>(level + 1), true, level);
    else if (code == '-')
        DrawLevelSlider(b, static_cast<int16_t>(level - 1), true, level);
    else
        DrawLevelSlider(b, 0, false, level);
}

void AcceptStimulus(int16_t k, Node& node) {
    const double total = durations[1] + durations[2] + durations[3] + durations[4];
    // The cap comes before rounding so that the total fits int16_t.
    const int16_t ns = static_cast<int16_t>(std::lround(std::min(total, 32767.0)));
    if (k == kKindClock)
        lastClockPeriod = ns;
    else
        lastPulseEnd = ns;
    double sum = 0;
    for (int i = 1; i <= 4; ++i) {
        sum += durations[i];
        node.stimulus[i] = sum * 1e-9;
        lastDurations[i] = durations[i];
    }
    node.display = 2;  // an input is plotted
}

}  // namespace

// Decimals appear only when the rounded hundredths are not zero: 10 gives "10", 2.5 gives "2.50"
// and 0.05 gives "0.05".
std::string FormatHundredths(double value) {
    // Durations reach 1000 ns: a bound of 320 (16-bit hundredths) would show 1000 as 320.
    const long d = std::lround(std::min(std::fabs(value) * 100, 1e9));
    const long whole = d / 100, hundredths = d % 100;
    std::string s = (value < 0 ? "-" : "") + std::to_string(whole);
    if (hundredths != 0) s += (hundredths < 10 ? ".0" : ".") + std::to_string(hundredths);
    return s;
}

void DrawDurations() {
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    for (int16_t b = kButtonFirstDuration; b <= kButtonLastDuration; ++b) {
        const Button& r = DialogButtonRect(b);
        // Clearing one pixel inside the rectangle leaves the button's frame standing.
        FillRect(static_cast<int16_t>(r.x1 + 1), static_cast<int16_t>(r.y1 + 1),
                 static_cast<int16_t>(r.x2 - 1), static_cast<int16_t>(r.y2 - 1));
    }
    SetInk(1);
    SetOrigin(kFieldX, kFieldY);
    for (int16_t i = 0; i < 4; ++i)
        DrawTextRel(static_cast<int16_t>(1 + kFieldStep * i), 2,
                    FormatHundredths(durations[i + 1]));
    SetOrigin(0, 0);
}

// Sets the level as well as drawing it: the clamped value goes straight into the node and the
// sketch and back through level, whereas durations reach the node only in AcceptStimulus.
void DrawLevelSlider(int16_t b, int16_t value, bool useValue, int16_t& level) {
    const Button& r = DialogButtonRect(b);
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    FillRect(r.x1, r.y1, r.x2, r.y2);
    SetInk(1);
    // Ten units per pixel, starting 5 pixels below the top edge: a mouse 55 pixels down gives 500,
    // or 2.5 V. Positions beyond the ends are clamped.
    level = ClampLevel(useValue ? value : (mouseY - r.y1 - 5) * 10);
    Node& node = *NodeTable[dialogNode];
    if (b == kButtonLowSlider) {
        node.lowLevel = level;
        sketchLow = level;
    } else {
        node.highLevel = level;
        sketchHigh = level;
    }
    // The inverse of the mouse mapping, less 2 pixels to centre the knob on the pointer: level 500
    // puts it at 53 to 56 pixels down.
    const int16_t knob = static_cast<int16_t>(r.y1 + 3 + level / 10);
    FillRect(static_cast<int16_t>(r.x1 + 2), knob, static_cast<int16_t>(r.x2 - 2),
             static_cast<int16_t>(knob + 3));
    DrawSketch();
    DrawLevelTexts();
}

void StimulusDialog(int16_t k, int32_t n, bool& ok) {
    ok = true;
    if (n < 2 || n > nodeCount || NodeTable[n] == nullptr) return;
    Node& node = *NodeTable[n];
    // Must be set before any slider is drawn, since DrawLevelSlider and MoveSlider find the node
    // through it.
    dialogNode = n;
    BeginDraw();
    const int16_t backX = mouseX, backY = mouseY;
    if (!pickFromList) SaveScreen();
    RegisterButtons((k == kKindClock ? "Clock (" : "Pulse (") + node.name + ") parameters");
    InitialValues(k, node);
    // Both levels are set before the first slider is drawn: each slider call updates only its own
    // level but sketches both, so the other would still be the previous dialog's.
    sketchLow = node.lowLevel;
    sketchHigh = node.highLevel;
    DrawDurations();
    int16_t level = 0;
    DrawLevelSlider(kButtonHighSlider, node.highLevel, true, level);
    DrawLevelSlider(kButtonLowSlider, node.lowLevel, true, level);
    InvertButton(kButtonOk);
    CursorToButton(kButtonOk);

    bool done = false;
    int16_t edited = 0;  // the duration button just edited, 0 after any other action
    while (!done) {
        uint8_t code = 0, scan = 0;
        // After a duration edit with the pointer already on a different button, the wait below is
        // skipped and that button acts at once, with code still 0.
        int16_t b = ButtonUnderCursor();
        // A click on another button ends a duration edit and acts on that button.
        if (edited == 0 || b == edited || b == 0) {
            ShowCursor();
            WaitDialogEvent(code, scan, ok);
            if (!ok) break;
            // Read again because the pointer may have moved during the wait.
            b = ButtonUnderCursor();
        }
        edited = 0;
        HideCursor();
        if (b == kButtonOk) {
            done = true;
        } else if (b == kButtonStop) {
            done = true;
            ok = false;
        } else if (b >= kButtonFirstDuration && b <= kButtonLastDuration) {
            EditDuration(b, ok);
            edited = b;
        } else if (b == kButtonLowSlider || b == kButtonHighSlider) {
            MoveSlider(b, code);
        } else if (b == kButtonLast) {
            // Recalls durations only; the levels stay as the sliders have them.
            for (int i = 1; i <= 4; ++i) durations[i] = lastDurations[i];
            DrawDurations();
        }
        ShowCursor();
        if (!ok) done = true;
    }
    if (ok) AcceptStimulus(k, node);
    PopButtonLevel();
    // A caller that saved the screen (the node information) saved it with the marker
    // shown: the marker counts as shown again before that picture comes back.
    if (pickFromList) ShowMarker();
    RestoreScreen();
    MoveCursor(backX, backY);
    EndDraw();
}

}  // namespace orb
