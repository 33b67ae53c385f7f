// The view: a rectangular window of the layout shown in the drawing window of the
// main screen. Owns the world-to-screen mapping, zoom and pan, the grid, the marker,
// the drawing brackets every command uses, the layer palette and the status panel.
#pragma once

#include <cstdint>
#include <string>

#include "model/layout.h"

namespace orb {

struct ScreenRect {
    int16_t x1, y1, x2, y2;  // screen pixels, y up
};

extern ScreenRect drawArea;       // 15, 15 - 522, 447
extern WorldRect viewWindow;      // visible world rectangle, lambda
extern double scaleX, scaleY;     // screen pixels per lambda
extern double offsetX, offsetY;   // screen pixels
extern double pixelAspect;        // 1.0 on the 640 x 480 screen
extern int16_t gridStep;          // lambda
extern int16_t markerX, markerY;  // lambda
extern bool markerHidden;
extern WorldRect bufferRect;  // the paste buffer's extent, lambda
extern int16_t bufferPixelW, bufferPixelH;

// ---- Mapping ------------------------------------------------------------------------
int16_t WorldToScreenX(int16_t x);
int16_t WorldToScreenY(int16_t y);
int16_t ScreenToWorldX(int16_t x);
int16_t ScreenToWorldY(int16_t y);

// ---- View control --------------------------------------------------------------------
void SetView(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void RedrawView();
void ViewAll();

// ---- Drawing -------------------------------------------------------------------------
void ShowBox(int16_t i);
void ShowLabel(int16_t i);
void BeginDraw();
void EndDraw();
void ShowStatus(const std::string& text);
void SetDesignName(const std::string& name);

}  // namespace orb
