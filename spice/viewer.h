// The netlist viewer: a modal window that shows, side by side, a schematic sketch of
// the transistor network drawn from the transistor tables (one horizontal line per
// node, one vertical symbol per transistor between its source/drain nodes, supply
// and ground marks) and the text of the .CIR deck read back from disk, paged with two
// arrow buttons and scrolled sideways with two more (or the arrow keys). The screen
// under the window is restored when it closes.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// ---- Sketch -------------------------------------------------------------------------
constexpr int kSketchColumns = 15;  // sketch positions 1..15
constexpr int kSketchRows = 15;     // node rows 1..15; higher nodes are left out
constexpr int kMaxSketchDevices = 255;

enum SketchCell : uint8_t { kCellFree = 0, kCellEnd = 1, kCellThrough = 2 };

struct SketchDevice {
    int16_t w, l;    // lambda
    int32_t gate;    // node number
    int32_t lo, hi;  // source/drain node numbers, lo <= hi
    int16_t layer;   // 3 p-channel, 4 n-channel
    int16_t column;  // 1..15 where drawn, 0 when left out of the sketch
    bool placed;     // the placement has dealt with it (drawn or left out)
};

struct Sketch {
    SketchDevice devices[kMaxSketchDevices + 1];  // [1..count]: p-channel first, then n-channel
    int16_t count;
    uint8_t map[kSketchColumns + 1][kSketchRows + 1];  // [column 1..15][row 1..15] SketchCell
};

// Copies the transistor tables into the sketch and gives every device its column:
// devices are placed in the order of their nodes from 2 on (p-channel before
// n-channel, then table order), each in the first column whose rows between its two
// nodes are free, so devices in series share a column. A device with a node outside
// rows 1..15, or for which no column is free, keeps column 0. Draws nothing.
void PlaceSketch(Sketch& sketch);
// Draws a placed sketch with the current plane and ink, clipped by the caller.
void DrawSketch(const Sketch& sketch);

// ---- Text panel paging ----------------------------------------------------------------
// The first shown line after the up and down arrows: 20 lines a step, never above the
// top and never further down than the second-to-last line.
int16_t PageUp(int16_t topLine);
int16_t PageDown(int16_t topLine, int16_t lineCount);
// The first shown character after the left (by -1) or right (by 1) arrow: 10
// characters a step, never left of the first and never further right than lets the
// widest line end in the panel. The panel shows kPanelColumns characters.
constexpr int kPanelColumns = 36, kSideStep = 10;
int16_t ScrollSideways(int16_t leftColumn, int by, int16_t widest);

// ---- The window -------------------------------------------------------------------------
// Shows the deck of the design name (extension "CIR") until OK or Esc; "i" prints
// the screen. Buttons: 1 OK, 2 up, 3 down, 4 left, 5 right. Saves and restores the screen and
// pushes its own button level.
void ShowNetlist(const std::string& name);

// ---- The netlist tool -------------------------------------------------------------------
// Tool 6 of the main screen: extracts the circuit if the layout changed, writes the
// deck under designName, then shows message 15 when there is no transistor, else the
// viewer. A deck that could not be written has been reported with message 13 and is
// not shown.
void NetlistTool();

}  // namespace orb
