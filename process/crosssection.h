// The process cross-section view: a schematic cut through the chip that the masks
// would produce, along a line the user draws from the marker to the cursor with
// tool 5. Below the surface line the p-type substrate with the n-wells and the n and
// p diffusions; above it oxide, polysilicon, metal, contacts, vias, metal 2 and the
// passivation, stacked in the order of fabrication at fixed heights (a sketch, not a
// process simulation). The stretches come from process/stretches.h; this module
// draws them in a window and waits for any key or click.
#pragma once

#include <cstdint>

#include "process/stretches.h"

namespace orb {

// The view's window on the screen (pixels, y up) and its surface line.
struct ProcessWindow {
    int16_t x1, y1, x2, y2;
    int16_t surfaceY;  // (y1 + y2) div 2: substrate below, deposited layers above
};
extern const ProcessWindow processWindow;  // (180, 140)-(589, 439), surface at 289

// Heights are in units of 0.35 pixels, positive above the surface.
constexpr double kPixelsPerHeight = 0.35;

// The stretches of the last cut the view was asked for (kept for tests and for
// printing what was drawn).
extern CutStretches crossSectionCut;

// Clears the last cut.
void InitProcessView();

// ---- Mapping --------------------------------------------------------------------------
// Screen x of a world position along the cut, kept inside the window.
int16_t CutToScreenX(const CutStretches& cut, int16_t position);
// Screen y of a height above the surface (negative below), kept inside the window.
int16_t HeightToScreenY(int16_t height);

// ---- The view --------------------------------------------------------------------------
// The code of a stretch's deposited stack: poly 1 + metal 2 + metal2 4 + cont 8 +
// via 16.
int16_t StackCode(const CutStretches& cut, int32_t j);
// Draws the window, the substrate and every stretch of a cut that FindStretches
// accepted, in colour or monochrome as the screen is set. Does not wait.
void DrawCrossSection(const CutStretches& cut);
// Finds the stretches of the cut rectangle (world corners, lambda); error := 1 and
// nothing is drawn when no box edge lies inside the cut, else error := 0 and the view
// is drawn and waits for a key or a button release ("i" prints the screen first).
// The caller saves and restores the screen.
void ShowCrossSection(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t& error);

// Tool 5 on the drawing window: the cut from the marker to the cursor. Shows message
// 6 when the cut crosses no box edge; the screen is put back as it was either way.
void CrossSectionTool();

}  // namespace orb
