#include "model/view.h"

#include <cmath>

#include "model/program.h"
#include "screen/input.h"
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
WorldRect bufferRect = {0, 0, 0, 0};
int16_t bufferPixelW = 0, bufferPixelH = 0;

namespace {

// Nearest integer, halves away from zero.
int16_t Round16(double v) {
    return static_cast<int16_t>(std::lround(v));
}

double Clamp(double v) {
    return v < -32000 ? -32000 : v > 32000 ? 32000 : v;
}

}  // namespace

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

// The view, its grid and the box drawing arrive with the editor; until then the
// window only records what it is asked to show.
void SetView(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    viewWindow = {x1, y1, x2, y2};
}
void RedrawView() {
    SetView(viewWindow.x1, viewWindow.y1, viewWindow.x2, viewWindow.y2);
}
void ViewAll() {
    ComputeLayoutBounds();
    SetView(layoutBounds.x1 - 5, layoutBounds.y1 - 5, layoutBounds.x2 + 5, layoutBounds.y2 + 5);
}
void ShowBox(int16_t) {}
void ShowLabel(int16_t) {}

void BeginDraw() {
    SelectPlane(drawState.whitePlane);
    XorRubberBand(bandKind);
    int16_t kind = bandKind;
    bandKind = 0;
    HideCursor();
    bandKind = kind;
}

void EndDraw() {
    SelectPlane(drawState.whitePlane);
    ShowCursor();
    XorRubberBand(bandKind);
}

void ShowStatus(const std::string& text) {
    // A white field at the bottom right of the top bar, text erased into it.
    int16_t x = static_cast<int16_t>(maxX - 280), y = static_cast<int16_t>(maxY - 20);
    HideCursor();
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    FillRect(x, y, static_cast<int16_t>(x + 160), static_cast<int16_t>(y + 18));
    SetInk(0);
    DrawText(static_cast<int16_t>(x + 5), y, text);
    SetInk(1);
    ShowCursor();
}

void SetDesignName(const std::string& name) {
    designName = name.substr(0, 80);
    ShowStatus(std::string(1, static_cast<char>(223)) + " " + designName);
}

}  // namespace orb
