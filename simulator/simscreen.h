// The simulator screen: a modal screen over the editor that runs a first
// simulation at once and then offers its panel: Quit, More (run again), print, a
// shorter or longer time window, a larger or smaller current full scale, the
// integration step slider and the "I&V" and "V&V" mode switches. The node name
// buttons of the plot choose the input and output of the delay and transfer
// measurements. Runs the engine and presents its display points through the plots;
// saves the screen on entry and restores it on exit.
#pragma once

#include <cstdint>
#include <string>

#include "simulator/engine.h"

namespace orb {

// ---- Screen state ---------------------------------------------------------------------
struct SimulatorScreenState {
    bool continueSimulation;  // cleared by Quit and Esc
};
extern SimulatorScreenState simScreen;

// Panel origin and the step slider's rectangle relative to it (screen pixels, y up).
constexpr int16_t kPanelX = 544, kPanelY = 15;
constexpr int16_t kSliderX1 = 2, kSliderY1 = 197, kSliderX2 = 68, kSliderY2 = 213;
constexpr double kSliderPixelsPerSecond = 2e12;  // step-slider pixels per second of timeStep

// Panel buttons, numbered in the order they are added.
enum PanelButton : int16_t {
    kButtonQuit = 1,
    kButtonMore = 2,
    kButtonPrint = 3,
    kButtonShorter = 4,
    kButtonLonger = 5,
    kButtonLarger = 6,
    kButtonSmaller = 7,
    kButtonStep = 8,
    kButtonCurrents = 9,
    kButtonTransfer = 10,
};

// Puts the screen state back to its start values.
void ResetSimulatorScreen();

// ---- The screen -------------------------------------------------------------------------
// From opening to Quit (the Simulate command calls it after extraction): changes only
// the simulator fields of the nodes, inNode and outNode, and the simulation settings
// simEndTime, timeStep, showCurrents and transferMode, which the next visit keeps.
void RunSimulatorScreen();
void DrawPanel();
// The wedge with its knob at timeStep, the step as text above the switches and, when
// the engine splits each step for stability, the sub-step it really integrates with.
void DrawStepSlider();
// The button loop after a run; leaves on Quit, More and Esc.
void SimulatorMenu(bool& continueSimulation);
// The hooks through which the screen draws what the engine reports: trace pieces and
// delays at each display point, the transfer curve at each sweep point, and the
// keyboard poll that stops a run. The screen installs them while it is open.
SimulatorHooks ScreenHooks();

// ---- Settings -----------------------------------------------------------------------------
enum Direction : int16_t { kShorter = 0, kLonger = 1 };
enum ScaleDirection : int16_t { kLarger = 0, kSmaller = 1 };
// The next time window (1, 5, 10, 20, 50, 100, 200, 500, 1000 ns) of simEndTime,
// then the axes anew.
void ChangeTimeWindow(int16_t dir);
// Rounds simEndTime to a window of the list at opening (20 ns becomes 50 ns).
void SnapTimeWindow();
// The next current full scale (0.001 .. 0.5 A) in "I&V" mode; the axes anew in every mode.
void ChangeCurrentScale(int16_t dir);
// timeStep from the mouse position on the slider, never below 1 ps.
void SetStepFromSlider();
void ToggleShowCurrents();
void ToggleTransfer();

// A step as the panel writes it, in picoseconds: "34.0ps", "2.50ps", "250ps".
std::string FormatStep(double seconds);

}  // namespace orb
