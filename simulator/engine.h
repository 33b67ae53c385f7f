// The analog simulator's numerical engine: square-law MOS currents on the extracted
// circuit, lumped node capacitances to ground, a fixed set step (the step slider's)
// integrated with an error-controlled Runge-Kutta rule, a step divider that skips
// evaluations while the circuit is quiet and rolls back when a skipped stretch was
// not quiet, and a DC transfer sweep that solves the internal nodes for their DC
// values. It reads the node and transistor tables of extraction and the MOS values
// of the technology, and draws nothing: the plots and the screen are told of every
// display point and sweep point through the hooks they install, and are asked
// through the same hooks whether a key ends the run. Without hooks a run goes to its
// end and only fills the trace table (the command-line mode uses that).
#pragma once

#include <cstdint>
#include <vector>

#include "model/layout.h"

namespace orb {

// ---- Engine constants ---------------------------------------------------------------------
constexpr double kDefaultCapacitance = 1e-14;  // farads, for a node of capacitance 0
constexpr double kRejectThreshold = 2e-5;      // volts per node and step while skipping
constexpr double kDoubleThreshold = 1e-6;      // volts summed over the nodes: divider doubles
constexpr double kIncrementThreshold = 5e-6;   // volts summed: divider grows by one
constexpr int32_t kDisplayPoints = 160;        // display points per run
constexpr int16_t kSweepPoints = 160;          // the sweep runs k = 0 .. 160 (161 points)
// The DC sweep solves each internal node for zero current with the others held, pass
// after pass, until a pass moves no node by kSettleTolerance.
constexpr double kSettleTolerance = 1e-6;      // volts
constexpr double kDcVoltageTolerance = 1e-9;   // volts: one node's solution
constexpr int16_t kMaxRelaxationPasses = 750;  // per sweep point
constexpr double kMinTimeStep = 1e-12;         // seconds; the step slider's floor
// No sub-step is longer than this fraction of the stiffest node's stability limit
// 2 C / G (the explicit rule would ring and grow past it).
constexpr double kSubStepFraction = 0.25;
// Local error allowed per sub-step, volts, on the node that moves most: it keeps
// every crossing of chains and rings within a few picoseconds of a real simulator at
// every step the slider gives.
constexpr double kLocalTolerance = 1e-3;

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
    double subStep;         // timeStep / subSteps, seconds: the longest sub-step
    double adaptiveStep;    // the sub-step the error control proposes next, seconds
    int64_t subStepsTaken;  // sub-steps tried in the current run (for measurements)

    int16_t relaxationPasses;  // passes the last sweep point took (1 .. 750)
    int32_t rollbacks;         // roll-backs in the current run (for measurements)
    int32_t evaluations;       // accepted and rejected evaluations in the current run
};
extern SimulatorState simState;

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

// ---- Crossings of midSupply ----------------------------------------------------------
// One crossing, located by linear interpolation between the two steps around it. The
// command line prints them and the screen's delay texts are measured on them, so the
// two agree.
struct Crossing {
    double time;   // seconds
    int32_t node;  // a watched node
    bool rise;     // true: from below to above midSupply
};
// The crossings of the watched nodes since StartCrossingWatch, in the order found.
extern std::vector<Crossing> watchedCrossings;
// Watches the nodes from the present simTime and voltages on (before a run).
void StartCrossingWatch(const std::vector<int32_t>& nodes);
// The afterStep work of the watch: the crossings of this step. A roll-back takes back
// the crossings past the time it returns to and resumes from the watched nodes'
// last display point, the voltages the roll-back gave them back.
void WatchCrossings();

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
// with the smallest name) and outNode (the last plotted internal node; 0 when inputs
// exist but none is plotted). The rails 0
// and 1 are set to supplyLow and supplyHigh for channels that reach them directly.
void InitNodeVoltages();
// 2 C / G of the stiffest internal node, seconds (see SimulatorState).
double ComputeStabilityLimit();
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
// N = nint(simEndTime / timeStep), 0 for a step of 0 or below. A run makes the steps
// k = 1 .. N - 1: with N <= 1 it runs none.
int32_t RunStepCount();
// One transient run of simEndTime from the present simTime and voltages. A key ends
// it early (simTime back to 0 after Esc); otherwise simTime advances by simEndTime.
void RunTransient();
// One step of that run (only RunTransient calls it; tests drive it too).
void TransientStep();
// One DC sweep of inNode over 161 points in the direction of sweepReverse; a key
// skips a point, Esc the rest.
void RunTransferSweep();
// Sweep point k: inNode at k * supplyHigh / 160, internal nodes at their DC values
// (from the state the last point left, so that a latch shows its hysteresis).
void TransferPoint(int16_t k);

}  // namespace orb
