// The analog simulator's numerical engine: square-law MOS currents on the extracted
// circuit, lumped node capacitances to ground, forward Euler with a fixed step, a
// step divider that skips evaluations while the circuit is quiet and rolls back when
// a skipped stretch was not quiet, and a DC transfer sweep that relaxes the internal
// nodes with a fixed gain. It reads the node and transistor tables of extraction and
// the MOS values of the technology, and draws nothing: the plots and the screen are
// told of every display point and sweep point through the hooks they install, and
// are asked through the same hooks whether a key ends the run. Without hooks a run
// goes to its end and only fills the trace table (the command-line mode uses that).
#pragma once

#include <cstdint>

#include "model/layout.h"

namespace orb {

// ---- Engine constants ---------------------------------------------------------------------
constexpr double kDefaultCapacitance = 1e-14;  // farads, for a node of capacitance 0
constexpr double kRejectThreshold = 2e-5;      // volts per node and step while skipping
constexpr double kDoubleThreshold = 1e-6;      // volts summed over the nodes: divider doubles
constexpr double kIncrementThreshold = 5e-6;   // volts summed: divider grows by one
constexpr int32_t kDisplayPoints = 160;        // display points per run
constexpr int16_t kSweepPoints = 160;          // the sweep runs k = 0 .. 160 (161 points)
constexpr double kRelaxationGain = 500.0;      // volts per ampere, at most (relaxationGain)
constexpr double kSettleTolerance = 0.001;     // volts
constexpr int16_t kMaxRelaxationPasses = 750;  // per sweep point
constexpr double kMinTimeStep = 1e-12;         // seconds; the step slider's floor
// A step is split when it exceeds this fraction of the stiffest node's stability
// limit 2 C / G. Half the limit keeps forward Euler from oscillating; a quarter also
// keeps the crossings within 10 ps of a real simulator at the widest slider step.
constexpr double kSubStepFraction = 0.25;

// ---- Selection globals shared with the plots and the screen --------------------------
extern int32_t inNode, outNode;  // input and output of delay and transfer curve, 0 none
extern bool showCurrents;        // "I&V" mode: currents are computed and plotted
extern bool transferMode;        // "V&V" mode: the screen runs the DC sweep

// ---- Time of a step ---------------------------------------------------------------------
// Step k of a run integrates the interval from runStartTime + (k - 1) timeStep (simTime
// during the step) to runStartTime + k timeStep, from the voltages at its start, and
// the voltages it leaves stand for the end of that interval: the inputs take their
// waveform value there, and the plots draw them there (xCur). Evaluating the inputs at
// simTime instead would feed every internal node its inputs one step late.

// ---- Run state ---------------------------------------------------------------------------
// Alive while the simulator screen (or a command-line run) lasts. The counters are
// 32-bit: 1000 ns at the 1 ps floor is 10^6 steps.
struct SimulatorState {
    double simTime;          // seconds; 0 when the screen opens, carried across runs
    double runStartTime;     // simTime when the current run began
    int32_t stepIndex;       // k of the current run, 1 .. stepCount - 1
    int32_t stepCount;       // N = nint(simEndTime / timeStep)
    int32_t stepsPerPoint;   // M = max(1, nint(N / 160))
    int32_t stepDivider;     // D: internal nodes are evaluated at steps with k mod D = 0
    int32_t checkpointStep;  // k at the last accepted evaluation
    double checkpointTime;   // simTime at the last accepted evaluation
    bool stopRequested;      // Esc ended the run or the sweep
    bool displayPoint;       // this step is a display point (k mod M = 0)
    int16_t xPrev, xCur;     // screen x of the previous and of the present display point
    int16_t traceCounter;    // traces drawn so far at the present display point
    double supplyCurrent, previousSupplyCurrent;  // amperes, out of the fixed-high nodes
    double outCurrent, previousOutCurrent;        // amperes, magnitude at outNode
    bool sweepReverse;  // the next DC sweep runs from supplyHigh down to 0

    // The time axis the x values are computed on; the plots set them (ComputeScales).
    int16_t plotLeft;        // screen x of the run's start, 80
    double pixelsPerSecond;  // 0 until the plots set it

    // Stability of the explicit step. The limit is 2 C / G of the stiffest internal
    // node (G the on-conductance of the channels touching it), computed by
    // StartSimulator; a set step above kSubStepFraction of it runs as subSteps equal
    // sub-steps.
    double stabilityLimit;  // seconds; a huge value when no internal node has a channel
    int32_t subSteps;       // S >= 1, fixed at the start of each run from timeStep
    double subStep;         // timeStep / subSteps, seconds

    int16_t relaxationPasses;  // passes the last sweep point took (1 .. 750)
    int32_t rollbacks;         // roll-backs in the current run (for measurements)
    int32_t evaluations;       // accepted and rejected evaluations in the current run
};
extern SimulatorState simState;

// The DC relaxation's gain per node, volts per ampere: kRelaxationGain, or 1 / G
// where the node's channels are so strong (G their on-conductance, about w/l 15 and
// up) that a fixed gain would overshoot and never settle. Set by StartSimulator.
extern std::vector<double> relaxationGain;  // [0 .. nodeCount]

// ---- Display points ---------------------------------------------------------------------
// The voltages at every display point of the last transient run, plotted or not, so
// that a caller can redraw, export or measure a run after it ended.
struct TracePoint {
    double time;                  // seconds, the simTime the voltages stand for
    int32_t step;                 // k of the run
    std::vector<double> voltage;  // volts, nodes 0 .. nodeCount
    double supplyCurrent;         // amperes (computed only with showCurrents)
    double outCurrent;            // amperes (computed only with showCurrents)
};
constexpr int kMaxTracePoints = 240;  // N < 240 gives M = 1 and at most 239 points
extern TracePoint traceTable[kMaxTracePoints];
extern int16_t traceCount;  // points in traceTable, reset at the start of each run

// ---- Hooks the presenting side installs ---------------------------------------------------
// Any hook may be null. The engine calls them in the order the plots need:
//   at a display point, beginDisplayPoint once (xPrev and xCur are set; simTime is
//   the start of the step, the voltages stand for its end, simTime + timeStep);
//   then plotNode (n) for each plotted node (display 2) in increasing n, with its
//   plottedVoltage still the last plotted value and voltage the new one;
//   then endDisplayPoint once (the currents of this point are in simState).
// afterStep runs after the node updates of every step, display point or not (the
// voltages stand for simTime + timeStep); a command-line run finds crossings there.
// pollKey is asked before every step and every sweep point, as the keyboard poll is:
// true when a key was waiting (the key is consumed), esc set when it was Esc.
// transferPoint (k) runs after sweep point k has settled; plottedVoltage holds the
// voltages before the point, voltage the settled ones.
struct SimulatorHooks {
    bool (*pollKey)(bool& esc);
    void (*beginDisplayPoint)();
    void (*plotNode)(int32_t n);
    void (*endDisplayPoint)();
    void (*afterStep)();
    void (*transferPoint)(int16_t k);
};
extern SimulatorHooks simHooks;

// Back to a fresh program: no hooks, no selection, an empty trace table, the state
// of a screen that never opened (called by InitModules).
void ResetSimulator();

// ---- Set-up ---------------------------------------------------------------------------------
// Once each time the simulator screen opens: simTime 0, sweepReverse true, the
// transistor ranges, the initial voltages and the stability limit.
void StartSimulator();
// Overwrites stimulus[1..4] of every node of kind 0 or 2, and of the rail node 1,
// with its first and last index into nmosTable and pmosTable (first > last when none
// touches the node). The supply current counts node 1's channels with the Vdd nodes'.
void PrepareTransistorRanges();
// Initial voltages from the levels, default capacitances, inNode (the plotted input
// with the smallest name) and outNode (the last plotted internal node). The rails 0
// and 1 are set to supplyLow and supplyHigh for channels that reach them directly.
void InitNodeVoltages();
// 2 C / G of the stiffest internal node, seconds (see SimulatorState).
double ComputeStabilityLimit();
// Fills relaxationGain from the channels of every node.
void ComputeRelaxationGains();
// The number of equal sub-steps a step of length step needs under the limit: 1 when
// step <= f limit, else the smallest S with step / S < f limit (f kSubStepFraction).
int32_t SubStepsFor(double step, double limit);
// The sub-step a run at the present timeStep integrates with, seconds.
double EffectiveSubStep();

// ---- Currents -------------------------------------------------------------------------------
// Current in amperes out of node into the channel towards other (negative when it
// flows into node); w and l enter only as w / l.
double NmosCurrent(int32_t node, int32_t other, int32_t gate, int16_t w, int16_t l);
double PmosCurrent(int32_t node, int32_t other, int32_t gate, int16_t w, int16_t l);
// Total channel current leaving node n over its prepared transistor ranges.
double NodeCurrent(int32_t n);

// ---- Stimuli --------------------------------------------------------------------------------
// The waveform of input node n (kind 3 pulse or 4 clock) at time t, volts. A clock
// of period 0 holds its low level.
double WaveformVoltage(int32_t n, double t);
// voltage of input node n := its waveform at simTime (the transient step itself sets
// the inputs to their value at the end of the step, see above).
void StimulusVoltage(int32_t n);

// ---- Runs -----------------------------------------------------------------------------------
// One transient run of simEndTime from the present simTime and voltages. A key ends
// it early (simTime back to 0 after Esc); otherwise simTime advances by simEndTime.
void RunTransient();
// One step of that run (only RunTransient calls it; tests drive it too).
void TransientStep();
// One DC sweep of inNode over 161 points in the direction of sweepReverse; a key
// skips a point, Esc the rest.
void RunTransferSweep();
// Sweep point k: inNode at k * supplyHigh / 160, internal nodes relaxed.
void TransferPoint(int16_t k);

}  // namespace orb
