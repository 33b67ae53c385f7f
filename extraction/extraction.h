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
#include <vector>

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
    // code: kMessageTableFull (no memory for a table), kMessageGridFull (the fill grid).
    void (*condition)(int16_t code);
    void (*wrongWell)(int32_t box);  // the well check: this nwell box is not on Vdd
};
extern ExtractionHooks extractionHooks;
// Quiet handlers: nothing shown, no key ever waiting.
void ResetExtractionHooks();

// ---- Records and tables ----------------------------------------------------------------
struct Transistor {
    int16_t w;      // channel width, lambda (the gate box's long side; pieces add, to 32767)
    int16_t l;      // channel length, lambda (the gate box's short side)
    int32_t gate;   // node of the gate
    int32_t sd1;    // the lower source/drain node
    int32_t sd2;    // the higher source/drain node
    int16_t layer;  // 4 n-channel (diffn), 3 p-channel (diffp)
};
// A cleared record.
constexpr Transistor kClearedTransistor = {0, 0, -1, -1, -1, kDiffn};

// One channel type's devices, [1..count], growing on demand. Indexing past the rows
// held adds cleared rows (which may throw std::bad_alloc: the extractor grows the
// table with Grow first); the table reads as a plain array of records where one is
// passed on. It always holds at least kTransistorRowsHeld + 1 rows.
constexpr int32_t kTransistorRowsHeld = 256;
struct TransistorTable {
    std::vector<Transistor> rows =
        std::vector<Transistor>(kTransistorRowsHeld + 1, kClearedTransistor);
    Transistor& operator[](int32_t i) {
        if (static_cast<size_t>(i) >= rows.size()) Grow(i);
        return rows[static_cast<size_t>(i)];
    }
    operator Transistor*() { return rows.data(); }
    // Makes rows 0..last exist; false, with the table as it was, when the memory
    // cannot be had or last passes tableLimits.transistors.
    bool Grow(int64_t last);
    // Back to kTransistorRowsHeld + 1 cleared rows.
    void Clear();
};
extern TransistorTable nmosTable, pmosTable;
extern int32_t nmosCount, pmosCount;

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
// Fills nmosTable and pmosTable. false, after condition kMessageTableFull
// (messageShortage "transistors") once, when a table cannot grow before every gate
// has its device: the extraction then fails rather than give a circuit without it.
bool FindTransistors();
// Recomputes the capacitance of nodes 1..nodeCount from overlaps, areas and edges.
void ComputeCapacitances();

// ---- Checks ---------------------------------------------------------------------------------
// After an extraction: hands every nwell box whose node is not of kind Vdd, or is Vdd
// only because a Vdd label lies over the well itself (no tap connects it), to
// extractionHooks.wrongWell (the editor highlights it); true when there is none.
bool CheckWellPolarisation();

}  // namespace orb
