// The view: a rectangular window of the layout shown in the drawing window of the
// main screen. Owns the world-to-screen mapping, zoom and pan, the adaptive grid, the
// drawing of boxes, labels and supply icons, the marker, the drawing brackets every
// command uses, the layer palette and the status panel. The window only changes
// through SetView, which always redraws everything: there is no off-screen buffer.
#pragma once

#include <cstdint>
#include <string>

#include "model/layout.h"

namespace orb {

struct ScreenRect {
    int16_t x1, y1, x2, y2;  // screen pixels, y up
};

extern ScreenRect drawArea;       // 15, 15 - 522, 447; bands, marker and clipping stay inside
extern WorldRect viewWindow;      // visible world rectangle, lambda
extern double scaleX, scaleY;     // screen pixels per lambda
extern double offsetX, offsetY;   // screen pixels
extern double pixelAspect;        // 1.0 on the 640 x 480 screen
extern int16_t gridStep;          // lambda, one of 1 2 5 10 25 50 100 200; labels lose text at 20
extern int16_t markerX, markerY;  // lambda, the user's reference point
extern bool markerHidden;         // the marker is not on the screen
extern WorldRect bufferRect;      // the paste buffer's extent, lambda
extern int16_t bufferPixelW, bufferPixelH;  // its size in pixels at the current scale

// Puts the view's globals back to their start values (window -15, -15, 70, 70,
// 5 pixels per lambda, marker at the origin and hidden, grid step 5).
void ResetView();

// ---- Mapping (halves round away from zero) -------------------------------------------
// World to screen is clamped to +-32000 so far-away geometry stays inside 16 bits.
int16_t WorldToScreenX(int16_t x);
int16_t WorldToScreenY(int16_t y);
int16_t ScreenToWorldX(int16_t x);
int16_t ScreenToWorldY(int16_t y);
// The cursor's world position.
void MouseWorldPos(int16_t& x, int16_t& y);

// ---- View control (each ends in SetView, a full redraw) --------------------------------
// The corners may come in either order. The stored window becomes what is visible:
// widened along the looser axis.
void SetView(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The same view drawn again: window, scale and offsets stay as they are.
void RedrawView();
void ViewAll();
// dir > 0: the rectangle between the cursor and the marker becomes the window;
// dir <= 0: each side moves out by that rectangle's distance from it.
void ZoomAtMarker(int16_t dir);
// The wheel: zooms in (dir 1) or out (dir -1) by kWheelZoomFactor about the cursor;
// the world point under the cursor stays under it.
constexpr int kWheelZoomFactor = 2;
void ZoomAboutCursor(int16_t dir);
// A drag with the middle button from screen point (fromX, fromY) to (toX, toY): the
// drawing moves with the pointer.
void PanByDrag(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY);
void PanHalfRight();
void PanHalfLeft();
void PanHalfUp();
void PanHalfDown();
void PanRight();
void PanLeft();
void PanUp();
void PanDown();
// Scale and offsets that fit viewWindow into drawArea (the tighter axis decides);
// also recomputes the paste buffer's pixel size.
void ComputeViewScale();

// ---- Drawing -------------------------------------------------------------------------
// Chooses the grid step for the current scale (spacing 7..30 pixels), draws the scale
// bar, the world origin mark and the grid dots. Changes step.
void DrawGrid(int16_t& step);
void DrawLayout();                      // boxes in index order, Vdd icon, Vss icon, labels
void DrawBox(int32_t i, int16_t mode);  // mode 1 show, 0 erase
void ShowBox(int32_t i);
void EraseBox(int32_t i);
void DrawLabel(int32_t i, int16_t mode);  // mode 1 show, 0 erase
void ShowLabel(int32_t i);
void EraseLabel(int32_t i);
void DrawSupplyIcon(int16_t which, int16_t mode);  // which 1 Vdd, 0 Vss
void ShowVddIcon();
void EraseVddIcon();
void ShowVssIcon();
void EraseVssIcon();
// False when the rectangle lies wholly outside drawArea; otherwise clamps it into it.
bool ClipToDrawArea(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2);

// ---- Brackets and marker ---------------------------------------------------------------
// BeginDraw removes the rubber band, the cursor and the marker; EndDraw puts the
// marker and the cursor back and sets the rubber band of the current tool.
void BeginDraw();
void EndDraw();
// Stores (x, y) as the marker and inverts its "I" shape; also the band's anchor.
void XorMarker(int16_t x, int16_t y);
void ShowMarker();
void HideMarker();
void SetMarkerAtMouse();

// ---- Layer palette --------------------------------------------------------------------
// Swatches of layers 1..9 with origin (x, y), their codes or, withNames, long names.
void DrawLayerPalette(int16_t x, int16_t y, bool withNames);
// The palette button: picks the row under the cursor as currentLayer. key Enter (13)
// or a right release (4) toggles a shown layer between filled and outline (handled);
// otherwise a plain pick selects the box tool.
void ChooseLayer(uint8_t key, bool& handled);
// Makes n the current layer and moves the palette's check mark beside its row.
void SetCurrentLayer(int16_t n);
// The check mark beside palette row n (1..12), painted (ink 1) or erased (ink 0).
void DrawLayerCheckMark(int16_t n, int16_t ink);

// ---- Status panel --------------------------------------------------------------------
void ShowStatus(const std::string& text);   // dark text on the white field, 80 characters
constexpr int16_t kStatusFieldWidth = 168;  // pixels: 20 characters show
void SetDesignName(const std::string& name);

}  // namespace orb
