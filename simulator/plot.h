// The plots of the simulator screen. Three modes: voltage mode gives every plotted
// node a band of its own with its name as a button beside it; "I&V" puts all
// voltages on one axis below and the supply and output currents above; "V&V" shows
// the output voltage against the input voltage of the DC sweep. At each display
// point the engine's report is turned into trace pieces here, and the delay between
// the input and the output crossing midSupply is measured and written beside the
// output trace. Reads the node table, the technology's supply and time values and
// the engine's selection and run state; draws only on the screen and the button table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/engine.h"

namespace orb {

// ---- Geometry (screen pixels, y up) ------------------------------------------------
constexpr int16_t plotLeft = 80;       // left edge of both windows
constexpr int16_t plotRight = 539;     // right edge (screen width - 101)
constexpr int16_t plotBottom = 30;     // bottom of the plot area
constexpr int16_t voltTop = 239;       // top of the voltage window in "I&V" mode
constexpr int16_t ampBottom = 259;     // bottom of the current window
constexpr int16_t plotTop = 439;       // top of the plot area
constexpr int kMaxBands = 16;          // bands of voltage mode; further nodes are left out
constexpr int16_t kPanelButtons = 10;  // node name button i is button kPanelButtons + i

// Glyphs of the font used by the plots.
constexpr uint8_t kInputMark = 16;   // input node button, input crossing
constexpr uint8_t kOutputMark = 17;  // output node button, delay text

// ---- Scales and plot state -----------------------------------------------------------
// A delay text on the screen: where it was written and the crossing it belongs to.
struct DelayLabel {
    int16_t x, y;
    std::string text;
    double time;  // seconds, the output crossing
};

// A row of delay texts: the text waiting for the next one to stand clear of it, and
// the last one written.
constexpr int kDelayRows = 2;
constexpr int16_t kRowHeight = 18;  // pixels between the rows, a text's height
struct DelayRow {
    DelayLabel pending, last;
    bool waiting, drawn;
};

struct PlotState {
    double pixelsPerVolt;                   // y scale of voltage traces
    double traceBandHeight;                 // pixels, one band of voltage mode
    int16_t voltBase;                       // y of 0 V in "I&V" mode
    double pixelsPerAmpere;                 // y scale of the current window
    int16_t ampBase;                        // y of 0 A
    double transferScaleX, transferScaleY;  // pixels per volt of the transfer plot
    double currentScale;                    // amperes at the top of the current window
    int16_t outPlane;                       // plane of the output node's last voltage trace
    bool delayArmed;                   // the input crossed; the next output crossing gives a delay
    double inCrossTime, outCrossTime;  // seconds, the last crossings (interpolated)
    double lastRiseTime;               // seconds, the output's last rise (-1 none)
    std::vector<DelayLabel> delayLabels;    // the delay texts on the plot, in order
    DelayRow delayRows[kDelayRows];         // the two rows of delay texts
    size_t crossingsShown;                  // watchedCrossings handled so far
    double lastCrossingShown;               // seconds, the latest crossing shown (-1 none)
    int16_t bandCount;                      // bands laid out by the last DrawAxes
    int32_t bandNodes[kMaxBands + 1];       // [1..bandCount]: node of each band, bottom first
    int16_t bandY[kMaxBands + 1];           // y of each band's 0 V line
    std::string bandLabels[kMaxBands + 1];  // pictogram, "," and the node's name
    int16_t nodesLeftOut;  // plotted nodes beyond kMaxBands that voltage mode does not show
};
extern PlotState plot;
extern int16_t plottedCount;  // nodes 2..nodeCount with display 2

// Scale fields back to their opening values (currentScale 0.01, no bands, disarmed).
void ResetPlot();

// ---- Scales and axes ------------------------------------------------------------------
// All scale fields from the mode, simEndTime, supplyHigh, currentScale and the number
// of plotted nodes; also the engine's time axis (simState.plotLeft, pixelsPerSecond)
// on which it computes xPrev and xCur. Voltage mode sizes its bands for at most
// kMaxBands nodes.
void ComputeScales();
// Clears and draws the plot area of the present mode; in voltage mode lays out the
// bands and their name buttons (numbered from 11; the old ones are dropped) and marks
// inNode and outNode. Tells in a line above the plot how many plotted nodes did not
// fit, and in "V&V" mode without an input or output node says so in the plot area.
void DrawAxes();
// Band layout only (no drawing): fills bandCount, bandNodes, bandY, bandLabels and
// nodesLeftOut and sets traceBase of the banded nodes. DrawAxes uses it.
void LayoutBands();
// The band holding node n (1..bandCount), 0 when it has none.
int16_t BandOfNode(int32_t n);

// ---- Display points (the engine's xPrev, xCur, simTime and currents) ----------------------
// Node n's voltage trace from (xPrev, plottedVoltage) to (xCur, voltage). Colour mode
// cycles the planes with the engine's trace counter; a node without a band in voltage
// mode is not drawn.
void DrawTraceStep(int32_t n);
// Supply current in the white plane, output current in the output trace's plane.
void DrawCurrentTraces();
// Delay measurement on the crossings of inNode and outNode (voltage mode): an input
// crossing is marked and arms the measurement; the next output crossing writes the
// delay beside the output trace. Without an input at all the output's rises give
// its period. Marks stand at the crossing's own time, interpolated between steps.
void ShowCrossing(const Crossing& c);
// Before a run: the crossing watch on inNode and outNode.
void StartCrossingMarks();
// At a display point: shows the crossings found since the last one, each once.
void ShowNewCrossings();
// At the end of a run: writes the delay text that waited for the next one.
void FlushDelayText();
// The piece of the transfer curve that sweep point k adds, from the voltages before
// the point to the settled ones: green for a downward sweep, red for an upward one.
void DrawTransferPoint(int16_t k);
// The delay text: the output mark, the delay rounded to whole picoseconds and "p",
// or above 10000 ps to whole nanoseconds and "n" (12 ns gives "\x11" "12n").
std::string FormatDelay(double seconds);
// The same without the mark ("12n", "250p"), as the grading commands print delays.
std::string DelayText(double seconds);

// ---- Node buttons -----------------------------------------------------------------------
// Marks node button b as input (which 1) or output (which 2), erasing that mark from
// the other node buttons, and stores its node in node.
void MarkNode(int16_t b, int16_t which, int32_t& node);

}  // namespace orb
