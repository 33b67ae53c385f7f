// The four-plane 640 x 480 screen and its drawing primitives. Every operation sets,
// clears or inverts bits in the one selected plane; the colour a pixel shows comes
// afterwards from which planes hold a 1, through the palette. Layers are given
// different planes so that overlapping boxes mix without blending logic, and
// monochrome mode sends everything to plane 3 for printing.
// Screen coordinates: x 0..639 to the right, y 0..479 UPWARDS from the bottom line.
// Drawing is immediate and stateful: callers select plane and ink and set the origin;
// no operation restores the state it changed.
#pragma once

#include <cstdint>

namespace orb {

constexpr int16_t maxX = 639;
constexpr int16_t maxY = 479;

// An 8 x 8 fill pattern: byte k is used for screen rows with y mod 8 = k, bit 7 is
// the column x mod 8 = 0. A 1 bit applies the ink, a 0 bit leaves the plane alone.
struct Pattern {
    uint8_t rows[8];
};

struct DrawState {
    int16_t selectedPlane;  // plane all drawing reads and writes, 0..3
    int16_t ink;            // 1 paint (set bits), 0 erase (clear bits)
    uint8_t inverted;       // 1 in monochrome mode: SetInk swaps paint and erase
    int16_t bluePlane, greenPlane, redPlane, whitePlane;  // plane of each colour role
    int16_t firstColourPlane;                // lowest plane the all-planes operations touch
    int16_t originX, originY;                // added by every ...Rel operation
    int16_t clipX1, clipY1, clipX2, clipY2;  // clip rectangle, inclusive
    int16_t lastX, lastY;                    // end of the last DrawLine
    int16_t viewX1, viewY1, viewX2, viewY2;  // layout view rectangle for ClipToView
};
extern DrawState drawState;

extern uint8_t paletteShadow[16];  // last value written to each palette register
extern Pattern ShadowPattern;      // window shadows, icon shading
extern Pattern VerticalStripes;    // rule-violation marks
extern Pattern HorizontalStripes;

// ---- Start and state ----------------------------------------------------------------
// Plane roles, save buffer, graphics mode, palette, shared patterns, clip. Call once
// before drawing (tests call it to start from a blank screen).
void InitScreen();
void SelectPlane(int16_t p);
void SetPaint();
void SetErase();
void SetInk(int16_t on);  // 1 draws, 0 erases, in both colour and monochrome mode
void ToggleMonochrome();  // does not redraw
void SetOrigin(int16_t x, int16_t y);
void SetClip(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void ClipToScreen();
void ClipToView();
bool InClip(int16_t x, int16_t y);

// ---- Pixels and spans (not clipped; off-screen points are dropped) --------------------
void PutPixel(int16_t x, int16_t y);
void PutPixelRel(int16_t x, int16_t y);
void XorPixel(int16_t x, int16_t y);  // clipped, ink ignored
void XorPixelRel(int16_t x, int16_t y);
bool TestPixel(int16_t x, int16_t y);
uint8_t ReadPixelByte(int16_t x, int16_t y);
void HorizontalSpan(int16_t x1, int16_t x2, int16_t y);
void VerticalSpan(int16_t x, int16_t y1, int16_t y2);

// ---- Lines, rectangles, fills ---------------------------------------------------------
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2);  // clipped, end excluded
void DrawLineRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void LineToRel(int16_t x, int16_t y);
void DrawLineAllPlanes(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void DrawLineAllPlanesRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void DrawRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);  // only if both corners clip-in
void DrawRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void DrawRectInPlane(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t p);
void DrawRectAllPlanes(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void DrawRectAllPlanesRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void FillRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void FillRectInPlane(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t p);
void FillRectInPlaneRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t p);
void FillRectAllPlanes(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void FillRectAllPlanesRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// ---- Exclusive-or (clipped through XorPixel, except the wide rows of XorFillRect) -----
void XorDottedLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t step);
void XorLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void XorLineRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void XorDottedRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t step);
void XorFillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void XorFillRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// ---- Other ---------------------------------------------------------------------------
void DrawCircle(int16_t cx, int16_t cy, int16_t r);  // 52 chords, 0.85 r high
void DrawCircleRel(int16_t cx, int16_t cy, int16_t r);
void SaveScreen();     // the one save slot
void RestoreScreen();  // afterwards the cursor counts as hidden
void DrawDesktop();    // grey dither with the pale blue top bar
void SetPaletteRegister(int16_t index, int16_t value);
void SetPalette();
int16_t Min(int16_t a, int16_t b);
int16_t Max(int16_t a, int16_t b);
double MinReal(double a, double b);
double MaxReal(double a, double b);

// The colour index (0..15) a pixel shows: the planes holding a 1 there.
int PixelIndex(int16_t x, int16_t y);

}  // namespace orb
