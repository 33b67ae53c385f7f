// Node kinds and stimuli: the five simulation tools of the main screen (Vdd, Vss,
// clock, pulse, plot) find the node under the mouse, change its kind and whether it
// is plotted, open the clock/pulse dialog for inputs, and copy the node's settings
// into its label, so that they are saved with the layout and come back with the next
// extraction. The waveform these settings describe is the engine's WaveformVoltage.
#pragma once

#include <cstdint>
#include <string>

#include "model/layout.h"

namespace orb {

// ---- Timing proposed to new stimuli (kept for the whole program run) -------------------
extern int16_t lastClockPeriod;  // ns, nint(D1+D2+D3+D4) of the last clock accepted
extern int16_t lastPulseEnd;     // ns, nint(D1+D2+D3+D4) of the last pulse accepted
extern double lastDurations[5];  // [1..4] ns, the durations last accepted with OK
extern WorldPoint mousePoint;    // lambda, where the last pick happened (new labels go there)
extern bool pickFromList;        // the node being edited was given by the caller, not picked

// Tools 16..20 of the main screen, by what each makes of a node.
constexpr int16_t kToolVdd = 16, kToolVss = 17, kToolClock = 18, kToolPulse = 19, kToolPlot = 20;

// A fresh program: last clock period and pulse end 3 ns, durations 1 ns each.
void ResetStimuli();
// What an extraction that really ran, and New, propose next: 2 ns after extraction;
// New gives 3 ns when lambda is at least 1 um, else 2.
void SetStimulusTiming(int16_t ns);
void ResetStimulusTimingForNew();

// ---- Tools --------------------------------------------------------------------------------
// Entry point of tools 16..20. fromList false: the node is the tag of the last box
// under the mouse that is not n-well; fromList true: n is given and the node's own
// kind is edited again. Nodes 0 and 1 are never changed.
void PickNodeAndApply(bool fromList, int32_t n);
// The drawing-window command of tools 16..20: extracts if needed, then picks.
void NodeKindTool();
void ApplyTool(int32_t n);
// display flips between 2 (plotted) and 1.
void TogglePlot(int32_t n);
// Makes n of kind k; choosing Vdd or Vss again, or leaving the dialog with Stop or
// Esc, makes it a plain internal node that is not plotted.
void SetNodeKind(int16_t k, int32_t n);

// ---- The clock/pulse dialog --------------------------------------------------------------
// Modal; ok false after Stop, Esc or a duration that is not a number in 0 .. 1000 ns.
void StimulusDialog(int16_t k, int32_t n, bool& ok);
// Slider b (7 low, 8 high): level := value when useValue, else from the mouse;
// stores it into the node, redraws knob, waveform sketch and level texts.
void DrawLevelSlider(int16_t b, int16_t value, bool useValue, int16_t& level);
void DrawDurations();
// Up to two decimals: 1.05, 2.50, 3, -0.25.
std::string FormatHundredths(double value);

// ---- Labels ---------------------------------------------------------------------------------
// Copies the node's settings into every label of n, or creates one at mousePoint
// ("Vdd", "Vss", or "$" and the node number).
void UpdateNodeLabels(int32_t n);

}  // namespace orb
