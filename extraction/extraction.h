// Circuit extraction: turns the drawn rectangles into a circuit, in place on the
// layout tables. The layout is first brought into a canonical form (aligned boxes
// merged, overlaps of a layer cut apart, diffusion re-tiled so every channel is a
// gate box of its own), then nodes are numbered by flooding through touching boxes
// of connected layers, transistors and node capacitances are found, and labels give
// nodes their names and roles. The result stands while extractionValid is set.
// The extractor draws and shows nothing itself: its progress, the conditions that
// stop it and the well check's findings go to the handlers its caller installed.
#pragma once

#include <cstdint>
#include <string>

#include "model/layout.h"

namespace orb {

// ---- What the extraction reports ----------------------------------------------------
// The caller's handlers; every one is always set (quiet ones by default). The editor's
// (installed by InitModules) use the status panel, the keyboard, the message box and
// the drawing; batch runs print.
struct ExtractionHooks {
    void (*status)(const std::string& text);  // "Cleaning...", "Purge.", "Fill diff..." ...
    void (*done)();                           // the work is over: the normal status is back
    // Polled between cleaning steps: true when a key was waiting (it is taken), esc
    // when that key was Esc.
    bool (*keyWaiting)(bool& esc);
    // A condition that stops the extraction or leaves work undone, as its message
    // code: kMessageTableFull (a table is full), kMessageGridFull (the fill grid).
    void (*condition)(int16_t code);
    void (*wrongWell)(int16_t box);  // the well check: this nwell box is not on Vdd
};
extern ExtractionHooks extractionHooks;
// Quiet handlers: nothing shown, no key ever waiting.
void ResetExtractionHooks();

// ---- Records and tables ----------------------------------------------------------------
struct Transistor {
    int16_t w;      // channel width, lambda (the gate box's long side; pieces add, to 32767)
    int16_t l;      // channel length, lambda (the gate box's short side)
    int16_t gate;   // node of the gate
    int16_t sd1;    // the lower source/drain node
    int16_t sd2;    // the higher source/drain node
    int16_t layer;  // 4 n-channel (diffn), 3 p-channel (diffp)
};

constexpr int kMaxTransistors = 256;  // per channel type
// [1..count]; a cleared record is w 0, l 0, gate/sd1/sd2 -1, layer 4.
extern Transistor nmosTable[kMaxTransistors + 1];
extern Transistor pmosTable[kMaxTransistors + 1];
extern int16_t nmosCount, pmosCount;

// layerConnects[a][b], layers 1..12: touching boxes of layers a and b are one node.
// Symmetric; layer 12 is never searched by the flood, so it reaches nothing.
extern bool layerConnects[kLayerCount + 1][kLayerCount + 1];

// Start-up: identity connection matrix with the process's cross-layer connections
// switched on (nwell-diffn, diffusion/poly/metal-cont, poly-gates, metal-via-metal2),
// empty transistor tables, and an empty coordinate grid.
void InitExtraction();

// ---- Cleaning and fill (CleanLayout's status texts: "Cleaning.", "Purge." ...) --------
// Merges aligned boxes of a layer, then cuts overlapping boxes of a layer apart until
// no two live boxes of a layer overlap; the union of every layer is kept. Polls the
// keyboard (extractionHooks.keyWaiting): any key skips work, Esc sets aborted. The
// cutting is worked out on a copy of the table; when its result would not fit into the
// box table none of it is made (the overlaps stay, the layout is whole): condition
// kMessageTableFull once and errorCode 58.
void CleanLayout(bool& aborted);
// Replaces the diffusion by a tiling on the coordinate grid in which diffusion under
// poly becomes gaten/gatep boxes (where n and p overlap, p wins). overflow: 1 no memory
// for the coordinate grid (kMessageGridFull), 2 the tiling would not fit into the box
// table (kMessageTableFull);
// in both cases the diffusion is unchanged. Sets designModified in every case.
void FillDiffusion(int16_t& overflow);

// ---- Nodes --------------------------------------------------------------------------------
// Does nothing while extractionValid is set. Otherwise cleans, fills, numbers the
// nodes (from 2, in sorted box order), finds transistors and capacitances, and applies
// the labels; sets extractionValid only when every step ran to its end. Gate boxes
// are diffusion again afterwards in every case.
void ExtractCircuit();

// ---- Devices and capacitances (while the gates are still on layers 10 and 11) ---------
// Fills nmosTable and pmosTable; condition kMessageTableFull for every gate box past
// 256 devices.
void FindTransistors();
// Recomputes the capacitance of nodes 1..nodeCount from overlaps, areas and edges.
void ComputeCapacitances();

// ---- Checks ---------------------------------------------------------------------------------
// After an extraction: hands every nwell box whose node is not of kind Vdd, or is Vdd
// only because a Vdd label lies over the well itself (no tap connects it), to
// extractionHooks.wrongWell (the editor highlights it); true when there is none.
bool CheckWellPolarisation();

}  // namespace orb
