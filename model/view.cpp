#include "model/view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/program.h"
#include "model/spatial.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

ScreenRect drawArea = {15, 15, 522, 447};
WorldRect viewWindow = {-15, -15, 70, 70};
double scaleX = 5.0, scaleY = 5.0;
double offsetX = 0, offsetY = 0;
double pixelAspect = 1.0;
int16_t gridStep = 5;
int16_t markerX = 0, markerY = 0;
bool markerHidden = true;
WorldRect bufferRect = {0, 0, 1, 1};
int16_t bufferPixelW = 0, bufferPixelH = 0;

namespace {

// Nearest integer, halves away from zero. A value beyond 16 bits (the screen's edge
// far outside a huge window) stops at the type's limit instead of wrapping round.
int16_t Round16(double v) {
    long r = std::lround(v < -32768.0 ? -32768.0 : v > 32767.0 ? 32767.0 : v);
    return static_cast<int16_t>(r);
}

double Clamp(double v) {
    return v < -32000 ? -32000 : v > 32000 ? 32000 : v;
}

// The grid steps in lambda, ascending; DrawGrid moves along this sequence.
const int16_t kGridSteps[] = {1, 2, 5, 10, 25, 50, 100, 200};

int16_t NextStepUp(int16_t step) {
    for (int16_t s : kGridSteps)
        if (s > step) return s;
    return 200;
}

int16_t NextStepDown(int16_t step) {
    int16_t below = 1;
    for (int16_t s : kGridSteps)
        if (s < step) below = s;
    return below;
}

// Pixel spacing of one grid step, measured at the screen's left edge.
int16_t StepPixels(int16_t step) {
    int16_t w0 = ScreenToWorldX(0);
    // Measured inside the range ClampWorld keeps: at the world's edge w0 + step would
    // be clamped, the step would look wider than it is, and a view of the whole world
    // would get a dot every few lambda (tens of millions of them).
    w0 = w0 < -32000 ? -32000 : w0 > 32000 - step ? static_cast<int16_t>(32000 - step) : w0;
    return static_cast<int16_t>(WorldToScreenX(ClampWorld(w0 + step)) - WorldToScreenX(w0));
}

struct ClipBox {
    int16_t x1, y1, x2, y2;
};

ClipBox SaveClip() {
    return {drawState.clipX1, drawState.clipY1, drawState.clipX2, drawState.clipY2};
}

void RestoreClip(const ClipBox& c) {
    SetClip(c.x1, c.y1, c.x2, c.y2);
}

void ClipToArea() {
    SetClip(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2);
}

void DrawScaleBar(int16_t d, int16_t step) {
    int16_t len = d < 120 ? d : 120;
    int16_t ox = drawState.originX, oy = drawState.originY;
    SetOrigin(static_cast<int16_t>(drawArea.x1 + 5), static_cast<int16_t>(drawArea.y1 + 2));
    SetInk(0);  // background: black in colour, white paper in monochrome
    FillRectAllPlanesRel(0, 0, static_cast<int16_t>(len + 20), 14);
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    DrawLineRel(0, 2, 0, 12);
    DrawLineRel(len, 2, len, 12);
    DrawLineRel(0, 7, len, 7);
    DrawTextRel(2, 5, std::to_string(step));
    SetOrigin(ox, oy);
}

void DrawOriginMark() {
    int16_t x = WorldToScreenX(0), y = WorldToScreenY(0);
    if (x < drawArea.x1 || x > drawArea.x2 || y < drawArea.y1 || y > drawArea.y2) return;
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    HorizontalSpan(static_cast<int16_t>(x - 1), static_cast<int16_t>(x + 1),
                   static_cast<int16_t>(y - 1));
    HorizontalSpan(static_cast<int16_t>(x - 1), static_cast<int16_t>(x + 1),
                   static_cast<int16_t>(y + 1));
    PutPixel(static_cast<int16_t>(x - 1), y);
    PutPixel(static_cast<int16_t>(x + 1), y);
}

// Dots at every step, a small cross every ten steps. Coordinates are not clamped
// here: only dots strictly inside the drawing window are set.
void DrawGridDots(int16_t step) {
    int big = 10 * step;
    int left = ScreenToWorldX(drawArea.x1), right = ScreenToWorldX(drawArea.x2);
    int bottom = ScreenToWorldY(drawArea.y1), top = ScreenToWorldY(drawArea.y2);
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    for (int gx = (left / step) * step; gx < right; gx += step) {
        long x = std::lround(gx * scaleX + offsetX);
        if (x <= drawArea.x1 || x >= drawArea.x2) continue;
        int16_t sx = static_cast<int16_t>(x);
        for (int gy = (bottom / step) * step; gy < top; gy += step) {
            long y = std::lround(gy * scaleY + offsetY);
            if (y <= drawArea.y1 || y >= drawArea.y2) continue;
            int16_t sy = static_cast<int16_t>(y);
            PutPixel(sx, sy);
            if (gx % big == 0 && gy % big == 0) {
                PutPixel(static_cast<int16_t>(sx - 1), sy);
                PutPixel(static_cast<int16_t>(sx + 1), sy);
                PutPixel(sx, static_cast<int16_t>(sy - 1));
                PutPixel(sx, static_cast<int16_t>(sy + 1));
            }
        }
    }
}

}  // namespace

void ResetView() {
    drawArea = {15, 15, 522, 447};
    viewWindow = {-15, -15, 70, 70};
    scaleX = scaleY = 5.0;
    offsetX = offsetY = 0;
    pixelAspect = 1.0;
    gridStep = 5;
    markerX = markerY = 0;
    markerHidden = true;
    bufferRect = {0, 0, 1, 1};
    bufferPixelW = bufferPixelH = 0;
}

// ---- Mapping ---------------------------------------------------------------------------

int16_t WorldToScreenX(int16_t x) {
    return Round16(Clamp(x * scaleX + offsetX));
}
int16_t WorldToScreenY(int16_t y) {
    return Round16(Clamp(y * scaleY + offsetY));
}
int16_t ScreenToWorldX(int16_t x) {
    return Round16((x - offsetX) / scaleX);
}
int16_t ScreenToWorldY(int16_t y) {
    return Round16((y - offsetY) / scaleY);
}
void MouseWorldPos(int16_t& x, int16_t& y) {
    x = ScreenToWorldX(mouseX);
    y = ScreenToWorldY(mouseY);
}

// ---- View control ------------------------------------------------------------------------

void ComputeViewScale() {
    int wx = viewWindow.x2 - viewWindow.x1, wy = viewWindow.y2 - viewWindow.y1;
    double kx = std::abs(wx) <= 5 ? 10.0 : double(drawArea.x2 - drawArea.x1) / wx;
    double ky = std::abs(wy) <= 5 ? 10.0 : double(drawArea.y2 - drawArea.y1) / wy;
    scaleY = MinReal(kx / pixelAspect, ky);
    scaleX = scaleY * pixelAspect;
    offsetX = drawArea.x1 - viewWindow.x1 * scaleX;
    offsetY = drawArea.y1 - viewWindow.y1 * scaleY;
    bufferPixelW =
        static_cast<int16_t>(WorldToScreenX(bufferRect.x2) - WorldToScreenX(bufferRect.x1));
    bufferPixelH =
        static_cast<int16_t>(WorldToScreenY(bufferRect.y2) - WorldToScreenY(bufferRect.y1));
}

namespace {

// The first half of every redraw: the drawing window erased (white paper in
// monochrome) with its lower and right edges drawn.
void ClearDrawArea() {
    ClipToScreen();
    BeginDraw();
    SetErase();
    FillRectAllPlanes(drawArea.x1, static_cast<int16_t>(drawArea.y1 - 1),
                      static_cast<int16_t>(drawArea.x2 + 1), drawArea.y2);
    if (drawState.inverted == 1) {
        // White paper with a dark frame, so the printout shows the window's edge.
        DrawRectAllPlanes(
            static_cast<int16_t>(drawArea.x1 - 1), static_cast<int16_t>(drawArea.y1 - 1),
            static_cast<int16_t>(drawArea.x2 + 1), static_cast<int16_t>(drawArea.y2 + 1));
        SelectPlane(drawState.whitePlane);
        SetPaint();
        FillRect(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2);
    }
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    DrawLine(drawArea.x1, static_cast<int16_t>(drawArea.y1 - 1),
             static_cast<int16_t>(drawArea.x2 + 1), drawArea.y1);
    DrawLine(static_cast<int16_t>(drawArea.x2 + 1), drawArea.y1,
             static_cast<int16_t>(drawArea.x2 + 1), drawArea.y2);
}

// The second half: grid and layout at the current mapping.
void DrawViewContents() {
    ClipToArea();
    DrawGrid(gridStep);
    DrawLayout();
    ClipToScreen();
    EndDraw();
}

}  // namespace

void SetView(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    ClearDrawArea();
    // Corners in either order: a zoom out around a marker far outside the window
    // asks for x1 > x2, which would otherwise turn the scale negative and mirror
    // the view.
    viewWindow = {Min(x1, x2), Min(y1, y2), Max(x1, x2), Max(y1, y2)};
    ComputeViewScale();
    // The window is widened along the looser axis to exactly what is visible.
    viewWindow = {ScreenToWorldX(drawArea.x1), ScreenToWorldY(drawArea.y1),
                  ScreenToWorldX(drawArea.x2), ScreenToWorldY(drawArea.y2)};
    DrawViewContents();
}

// The stored window is the rounded image of the drawing window; fitting it again
// would let the rounding pick another scale (the start window 85 x 85 lambda shows
// 100 x 85, where x then decides), so the same view keeps its mapping.
void RedrawView() {
    ClearDrawArea();
    DrawViewContents();
}

void ViewAll() {
    ComputeLayoutBounds();
    SetView(ClampWorld(layoutBounds.x1 - 5), ClampWorld(layoutBounds.y1 - 5),
            ClampWorld(layoutBounds.x2 + 5), ClampWorld(layoutBounds.y2 + 5));
}

void ZoomAtMarker(int16_t dir) {
    int16_t mx, my;
    MouseWorldPos(mx, my);
    int lx = Min(mx, markerX), ly = Min(my, markerY);
    int hx = Max(mx, markerX), hy = Max(my, markerY);
    const WorldRect& w = viewWindow;
    if (dir > 0)
        SetView(ClampWorld(lx), ClampWorld(ly), ClampWorld(hx), ClampWorld(hy));
    else
        SetView(ClampWorld(2 * w.x1 - lx), ClampWorld(2 * w.y1 - ly), ClampWorld(2 * w.x2 - hx),
                ClampWorld(2 * w.y2 - hy));
}

void ZoomAboutCursor(int16_t dir) {
    const WorldRect& w = viewWindow;
    int16_t px, py;
    MouseWorldPos(px, py);
    const int oldW = w.x2 - w.x1, oldH = w.y2 - w.y1;
    const int width = std::max(1, dir > 0 ? oldW / kWheelZoomFactor : oldW * kWheelZoomFactor);
    const int height = std::max(1, dir > 0 ? oldH / kWheelZoomFactor : oldH * kWheelZoomFactor);
    if (width > 64000 || height > 64000) return;  // the whole world is in view
    // The scale SetView will take for a window of that size (ComputeViewScale), and
    // the lower-left corner that puts the cursor's point back under the cursor.
    const double kx = width <= 5 ? 10.0 : double(drawArea.x2 - drawArea.x1) / width;
    const double ky = height <= 5 ? 10.0 : double(drawArea.y2 - drawArea.y1) / height;
    const double sy = MinReal(kx / pixelAspect, ky), sx = sy * pixelAspect;
    const int x1 = px - static_cast<int>(std::lround((mouseX - drawArea.x1) / sx));
    const int y1 = py - static_cast<int>(std::lround((mouseY - drawArea.y1) / sy));
    SetView(ClampWorld(x1), ClampWorld(y1), ClampWorld(x1 + width), ClampWorld(y1 + height));
}

void PanByDrag(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY) {
    const int dx = ScreenToWorldX(fromX) - ScreenToWorldX(toX);
    const int dy = ScreenToWorldY(fromY) - ScreenToWorldY(toY);
    if (dx == 0 && dy == 0) return;
    const WorldRect& w = viewWindow;
    SetView(ClampWorld(w.x1 + dx), ClampWorld(w.y1 + dy), ClampWorld(w.x2 + dx),
            ClampWorld(w.y2 + dy));
}

namespace {

// Shifts the window by (dx, dy) lambda.
void ShiftView(int dx, int dy) {
    const WorldRect& w = viewWindow;
    SetView(ClampWorld(w.x1 + dx), ClampWorld(w.y1 + dy), ClampWorld(w.x2 + dx),
            ClampWorld(w.y2 + dy));
}

int HalfWidth() {
    return (viewWindow.x2 - viewWindow.x1) / 2;
}
int HalfHeight() {
    return (viewWindow.y2 - viewWindow.y1) / 2;
}

}  // namespace

void PanHalfRight() {
    ShiftView(HalfWidth(), 0);
}
void PanHalfLeft() {
    ShiftView(-HalfWidth(), 0);
}
void PanHalfUp() {
    ShiftView(0, HalfHeight());
}
void PanHalfDown() {
    ShiftView(0, -HalfHeight());
}
void PanRight() {
    ShiftView(viewWindow.x2 - viewWindow.x1, 0);
}
void PanLeft() {
    ShiftView(-(viewWindow.x2 - viewWindow.x1), 0);
}
void PanUp() {
    ShiftView(0, viewWindow.y2 - viewWindow.y1);
}
void PanDown() {
    ShiftView(0, -(viewWindow.y2 - viewWindow.y1));
}

// ---- Drawing ------------------------------------------------------------------------------

void DrawGrid(int16_t& step) {
    if (step < 1) step = 1;
    int16_t d = StepPixels(step);
    while (d < 7 && step < 200) {
        step = NextStepUp(step);
        d = StepPixels(step);
    }
    while (d > 30 && step >= 2) {
        step = NextStepDown(step);
        d = StepPixels(step);
    }
    DrawScaleBar(d, step);
    DrawOriginMark();
    DrawGridDots(step);
}

namespace {

// The boxes by place, so a redraw looks only at what the window shows. Many commands
// change the box table in place (edits, reads, cleaning, the checker's sort), so
// instead of being told, the index keeps a fingerprint of the records it was built
// from and is built again when the table no longer matches it: one pass over the
// records, far cheaper than drawing them.
struct BoxPlaces {
    RectIndex index;
    uint64_t fingerprint = 0;
    bool built = false;
    std::vector<int32_t> visible;  // scratch of the last redraw
};
BoxPlaces boxPlaces;

uint64_t BoxTableFingerprint() {
    uint64_t h = 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(boxCount);
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        uint64_t v = reinterpret_cast<uintptr_t>(&b);
        v = v * 31 + b.state;
        v = v * 0x10001 + static_cast<uint16_t>(b.x1);
        v = v * 0x10001 + static_cast<uint16_t>(b.y1);
        v = v * 0x10001 + static_cast<uint16_t>(b.x2);
        v = v * 0x10001 + static_cast<uint16_t>(b.y2);
        v = v * 31 + static_cast<uint16_t>(b.layer);
        h = (h ^ v) * 0x100000001B3u;
        h ^= h >> 29;
    }
    return h;
}

void IndexBoxPlaces(uint64_t fingerprint) {
    std::vector<IndexedRect> rects;
    rects.reserve(static_cast<size_t>(boxCount));
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state == 0) continue;
        rects.push_back({std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2),
                         std::max(b.y1, b.y2), i});
    }
    BuildRectIndex(boxPlaces.index, rects);
    boxPlaces.fingerprint = fingerprint;
    boxPlaces.built = true;
}

// The world rectangle whose boxes can reach the drawing area, a pixel to spare.
void VisibleWorld(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    auto world = [](double screen, double offset, double scale) {
        const double w = (screen - offset) / scale;
        return static_cast<int32_t>(std::max(-1e6, std::min(1e6, w)));
    };
    x1 = world(drawArea.x1 - 2, offsetX, scaleX) - 1;
    x2 = world(drawArea.x2 + 2, offsetX, scaleX) + 1;
    y1 = world(drawArea.y1 - 2, offsetY, scaleY) - 1;
    y2 = world(drawArea.y2 + 2, offsetY, scaleY) + 1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
}

}  // namespace

void DrawLayout() {
    const uint64_t fingerprint = BoxTableFingerprint();
    if (!boxPlaces.built || fingerprint != boxPlaces.fingerprint) IndexBoxPlaces(fingerprint);
    int32_t x1, y1, x2, y2;
    VisibleWorld(x1, y1, x2, y2);
    std::vector<int32_t>& visible = boxPlaces.visible;
    visible.clear();
    QueryRectIndex(boxPlaces.index, x1, y1, x2, y2, [&](const IndexedRect& r) {
        visible.push_back(r.id);
        return true;
    });
    // In table order, as the whole table would be drawn: later boxes over earlier ones.
    std::sort(visible.begin(), visible.end());
    for (int32_t i : visible) ShowBox(i);
    ShowVddIcon();
    ShowVssIcon();
    for (int32_t i = 1; i <= labelCount; ++i) ShowLabel(i);
}

bool ClipToDrawArea(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) {
    if (x2 < drawArea.x1 || x1 > drawArea.x2 || y2 < drawArea.y1 || y1 > drawArea.y2) return false;
    x1 = Max(drawArea.x1, Min(x1, drawArea.x2));
    x2 = Max(drawArea.x1, Min(x2, drawArea.x2));
    y1 = Max(drawArea.y1, Min(y1, drawArea.y2));
    y2 = Max(drawArea.y1, Min(y2, drawArea.y2));
    return true;
}

void DrawBox(int32_t i, int16_t mode) {
    if (i < 1 || i > boxCount) return;
    const Box& b = *BoxTable[i];
    if (b.state == 0) return;
    int16_t x1 = WorldToScreenX(b.x1), x2 = WorldToScreenX(b.x2);
    if (x2 < drawArea.x1 || x1 > drawArea.x2) return;
    int16_t y1 = WorldToScreenY(b.y1), y2 = WorldToScreenY(b.y2);
    if (!ClipToDrawArea(x1, y1, x2, y2)) return;
    if (mode == 0) {
        DrawLayerRect(x1, y1, x2, y2, b.layer, 0);
    } else if (b.state == 3) {
        SelectPlane(drawState.whitePlane);
        SetInk(1);
        DrawRect(x1, y1, x2, y2);
    } else {
        int16_t shown = b.layer >= 1 && b.layer <= kLayerCount ? layerShown[b.layer] : 1;
        DrawLayerRect(x1, y1, x2, y2, b.layer, shown);
    }
}

void ShowBox(int32_t i) {
    DrawBox(i, 1);
}
void EraseBox(int32_t i) {
    DrawBox(i, 0);
}

void DrawLabel(int32_t i, int16_t mode) {
    if (i < 1 || i > labelCount) return;
    const Label& l = *LabelTable[i];
    if (l.state == 0) return;
    ClipBox saved = SaveClip();
    ClipToArea();
    int16_t x = WorldToScreenX(l.x), y = WorldToScreenY(l.y);
    SelectPlane(drawState.whitePlane);
    SetInk(mode);
    DrawRect(static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1), static_cast<int16_t>(x + 1),
             static_cast<int16_t>(y + 1));
    if (gridStep < 20) {
        std::string text = l.name + LabelGlyph(l.kind);
        if (l.state == 2)
            DrawTextSlanted(x, y, text);
        else
            DrawText(x, y, text);
    }
    SetInk(1);
    RestoreClip(saved);
}

void ShowLabel(int32_t i) {
    DrawLabel(i, 1);
}
void EraseLabel(int32_t i) {
    DrawLabel(i, 0);
}

void DrawSupplyIcon(int16_t which, int16_t mode) {
    const WorldPoint& p = which == 1 ? vddIcon : vssIcon;
    int16_t x = static_cast<int16_t>(WorldToScreenX(p.x) - 4);
    int16_t y = static_cast<int16_t>(WorldToScreenY(p.y) - 7);
    if (x < drawArea.x1 || x + 8 > drawArea.x2 || y < drawArea.y1 || y + 14 > drawArea.y2) return;
    ClipBox saved = SaveClip();
    ClipToScreen();
    if (mode != 0) {
        SetInk(0);  // a background cell, so the glyph shows in monochrome too
        FillRectInPlane(x, y, static_cast<int16_t>(x + 7), static_cast<int16_t>(y + 13),
                        drawState.whitePlane);
        FillRectInPlane(x, y, static_cast<int16_t>(x + 7), static_cast<int16_t>(y + 13),
                        drawState.redPlane);
    }
    SelectPlane(drawState.redPlane);
    SetInk(mode);
    DrawChar(which == 1 ? 12 : 13, x, y);
    SetInk(1);
    RestoreClip(saved);
}

void ShowVddIcon() {
    DrawSupplyIcon(1, 1);
}
void EraseVddIcon() {
    DrawSupplyIcon(1, 0);
}
void ShowVssIcon() {
    DrawSupplyIcon(0, 1);
}
void EraseVssIcon() {
    DrawSupplyIcon(0, 0);
}

// ---- Brackets and marker --------------------------------------------------------------------

void BeginDraw() {
    SelectPlane(drawState.whitePlane);
    XorRubberBand(bandKind);
    bandKind = 0;  // cursor moves no longer drag a band along
    HideCursor();
    HideMarker();
}

void EndDraw() {
    SelectPlane(drawState.whitePlane);
    ShowMarker();
    ShowCursor();
    int16_t kind = currentTool >= 0 && currentTool <= 20 ? toolBandKind[currentTool] : 0;
    if (kind == 3)
        SetRubberBand(3, bufferPixelW, bufferPixelH);
    else
        SetRubberBand(kind, bandAnchorX, bandAnchorY);
}

void XorMarker(int16_t x, int16_t y) {
    markerX = x;
    markerY = y;
    int16_t sx = WorldToScreenX(x), sy = WorldToScreenY(y);
    ClipBox saved = SaveClip();
    ClipToArea();
    SelectPlane(drawState.whitePlane);
    for (int16_t dx = -3; dx <= 3; ++dx) {
        XorPixel(static_cast<int16_t>(sx + dx), static_cast<int16_t>(sy - 3));
        XorPixel(static_cast<int16_t>(sx + dx), static_cast<int16_t>(sy + 3));
    }
    for (int16_t dy = -2; dy <= 2; ++dy) XorPixel(sx, static_cast<int16_t>(sy + dy));
    RestoreClip(saved);
    bandAnchorX = Max(drawArea.x1, Min(sx, drawArea.x2));
    bandAnchorY = Max(drawArea.y1, Min(sy, drawArea.y2));
}

void HideMarker() {
    if (markerHidden) return;
    XorMarker(markerX, markerY);
    markerHidden = true;
}

void ShowMarker() {
    if (!markerHidden) return;
    XorMarker(markerX, markerY);
    markerHidden = false;
}

void SetMarkerAtMouse() {
    BeginDraw();
    MouseWorldPos(markerX, markerY);
    EndDraw();
}

// ---- Layer palette -----------------------------------------------------------------------------

void DrawLayerPalette(int16_t x, int16_t y, bool withNames) {
    int16_t ox = drawState.originX, oy = drawState.originY;
    ClipBox saved = SaveClip();
    ClipToScreen();
    SetOrigin(x, y);
    if (drawState.inverted != 1) {
        SetErase();
        FillRectAllPlanesRel(-1, 0, 56, 136);
    }
    for (int16_t l = 1; l <= 9; ++l) {
        int16_t y1 = static_cast<int16_t>(15 * (l - 1)), y2 = static_cast<int16_t>(15 * l);
        DrawLayerRectRel(0, y1, 55, y2, l, layerShown[l]);
        SelectPlane(withNames && layerShown[l] != 2 ? drawState.whitePlane : drawState.bluePlane);
        SetInk(1);
        DrawTextRel(60, y1, withNames ? LayerName(l) : layerCode[l]);
    }
    SetOrigin(ox, oy);
    RestoreClip(saved);
}

void DrawLayerCheckMark(int16_t n, int16_t ink) {
    if (n < 1 || n > kLayerCount) return;
    int16_t ox = drawState.originX, oy = drawState.originY;
    SetOrigin(mainScreen.paletteX1, static_cast<int16_t>(mainScreen.paletteY1 - 5));
    SelectPlane(drawState.bluePlane);
    SetInk(ink);
    int16_t y = static_cast<int16_t>(15 * n);
    DrawLineRel(2, static_cast<int16_t>(y + 3), 5, y);
    DrawLineRel(5, y, 12, static_cast<int16_t>(y + 9));
    SetInk(1);
    SetOrigin(ox, oy);
}

void SetCurrentLayer(int16_t n) {
    bool cursorWasShown = !cursorHidden;
    HideCursor();
    DrawLayerCheckMark(currentLayer, 0);
    currentLayer = n;
    DrawLayerCheckMark(currentLayer, 1);
    if (cursorWasShown) ShowCursor();
}

void ChooseLayer(uint8_t key, bool& handled) {
    int n = (mouseY - mainScreen.paletteY1 - 5) / 15 + 1;
    if (n < 1) n = 1;
    if (n > kLayerCount) n = kLayerCount;
    SetCurrentLayer(static_cast<int16_t>(n));
    handled = false;
    bool changed = false;
    if ((key == 13 || key == 4) && layerShown[n] == 1) {
        layerShown[n] = 2;
        handled = true;
        changed = true;
    } else if (layerShown[n] == 2) {
        layerShown[n] = 1;
        changed = true;
    }
    if (changed) {
        HideCursor();
        DrawLayerPalette(static_cast<int16_t>(mainScreen.paletteX1 + 20),
                         static_cast<int16_t>(mainScreen.paletteY1 + 5), false);
        ShowCursor();
        RedrawView();
    }
    if (!handled) SelectTool(1);
}

// ---- Status panel ------------------------------------------------------------------------------

void ShowStatus(const std::string& text) {
    int16_t x = static_cast<int16_t>(maxX - 280), y = static_cast<int16_t>(maxY - 20);
    ClipBox saved = SaveClip();
    ClipToScreen();
    bool cursorWasShown = !cursorHidden;  // inside a command the cursor stays away
    HideCursor();
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    // 20 characters wide ("6 netlist (extracts)"), up to the desktop's edge left of
    // the tool panel.
    FillRect(x, y, static_cast<int16_t>(x + kStatusFieldWidth), static_cast<int16_t>(y + 18));
    // Only whole characters inside the field are drawn: a long design name would
    // otherwise rub out the white of the tool panel beside it.
    SetClip(x, static_cast<int16_t>(y - 1), static_cast<int16_t>(x + kStatusFieldWidth),
            static_cast<int16_t>(y + 18));
    SetInk(0);
    DrawText(static_cast<int16_t>(x + 5), y, text.substr(0, 80));
    SetInk(1);
    ClipToScreen();  // the cursor is drawn under the clip too
    if (cursorWasShown) ShowCursor();
    RestoreClip(saved);
}

void SetDesignName(const std::string& name) {
    designName = name;  // kept whole; the status field shows what fits
    ShowStatus(std::string(1, static_cast<char>(223)) + " " + designName);
}

}  // namespace orb
