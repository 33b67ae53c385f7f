#include "process/crosssection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dialogs/windows.h"
#include "model/messages.h"
#include "model/view.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

const ProcessWindow processWindow = {180, 140, maxX - 50, maxY - 40, (140 + maxY - 40) / 2};
CutStretches crossSectionCut;

namespace {

constexpr uint8_t kPrintKey = 'i';

// How a slab is drawn.
enum SlabStyle : uint8_t {
    kStyleOutline,  // an empty frame: a stack the table does not know
    kStyleNwell,    // the well's dots in the substrate
    kStyleDiffn,    // the layer's own looks on the layout
    kStyleDiffp,
    kStylePoly,
    kStyleMetal,  // metal, and contact, via and metal 2 drawn like it
    kStyleContact,
    kStyleVia,
    kStyleMetal2,
    kStyleOxide,        // checkered
    kStylePassivation,  // checkered, open over a passivation box
};

// Height units of the fixed slabs below the surface.
constexpr int16_t kNwellDepth = 170, kDiffusionDepth = 80;
// Two heights depend on the stretch: the oxide under poly is thin over diffusion
// (the gate oxide) and the poly sits higher on it.
constexpr int16_t kGateOxide = -1, kPolyHeight = -2;

struct Slab {
    uint8_t style;   // SlabStyle
    int16_t height;  // height units, or kGateOxide / kPolyHeight
};
constexpr int kMaxSlabs = 7;

// The deposited stack of each layer code (poly 1 + metal 2 + metal2 4 + cont 8 +
// via 16), slabs from the surface up; a code not listed gets kUnknownStack. Where a
// contact meets diffusion (code 10, 14) the metal reaches down to the surface.
struct Stack {
    int16_t code;
    Slab slabs[kMaxSlabs];  // ends at the first slab of height 0
};
const Stack kStacks[] = {
    {0, {{kStylePassivation, 230}}},
    {1, {{kStyleOxide, kGateOxide}, {kStylePoly, kPolyHeight}, {kStylePassivation, 140}}},
    {2, {{kStyleOxide, 140}, {kStyleMetal, 50}, {kStylePassivation, 50}}},
    {3,
     {{kStyleOxide, kGateOxide},
      {kStylePoly, kPolyHeight},
      {kStyleOxide, 50},
      {kStyleMetal, 50},
      {kStylePassivation, 96}}},
    {4, {{kStyleOxide, 230}, {kStyleMetal2, 50}, {kStylePassivation, 50}}},
    {5,
     {{kStyleOxide, kGateOxide},
      {kStylePoly, kPolyHeight},
      {kStyleOxide, 140},
      {kStyleMetal2, 50},
      {kStylePassivation, 50}}},
    {6,
     {{kStyleOxide, 140},
      {kStyleMetal, 50},
      {kStyleOxide, 50},
      {kStyleMetal2, 50},
      {kStylePassivation, 50}}},
    {7,
     {{kStyleOxide, kGateOxide},
      {kStylePoly, kPolyHeight},
      {kStyleOxide, 50},
      {kStyleMetal, 50},
      {kStyleOxide, 50},
      {kStyleMetal2, 50},
      {kStylePassivation, 50}}},
    {10, {{kStyleMetal, 180}, {kStylePassivation, 50}}},
    {11,
     {{kStyleOxide, kGateOxide},
      {kStylePoly, kPolyHeight},
      {kStyleContact, 40},
      {kStyleMetal, 50},
      {kStylePassivation, 96}}},
    {14, {{kStyleMetal, 180}, {kStyleOxide, 50}, {kStyleMetal2, 50}, {kStylePassivation, 50}}},
    {22,
     {{kStyleOxide, 140},
      {kStyleMetal, 50},
      {kStyleVia, 40},
      {kStyleMetal2, 50},
      {kStylePassivation, 50}}},
    {23,
     {{kStyleOxide, kGateOxide},
      {kStylePoly, kPolyHeight},
      {kStyleOxide, 50},
      {kStyleMetal, 50},
      {kStyleVia, 40},
      {kStyleMetal2, 50},
      {kStylePassivation, 50}}},
};
const Stack kUnknownStack = {-1, {{kStyleOutline, 184}}};

// The layer bit of each stack code term.
struct CodeTerm {
    int16_t layer;
    int16_t weight;
};
const CodeTerm kCodeTerms[] = {
    {kPoly, 1}, {kMetal, 2}, {kMetal2, 4}, {kCont, 8}, {kVia, 16},
};

const Stack& StackFor(int16_t code) {
    for (const Stack& s : kStacks)
        if (s.code == code) return s;
    return kUnknownStack;
}

bool Monochrome() {
    return drawState.inverted != 0;
}

// What one stretch (or run of equal stretches) is drawn with.
struct StretchPiece {
    int16_t x1, x2;        // screen extent
    int16_t level;         // height units reached by its stack so far
    bool passivationOpen;  // a passivation box over it: no passivation is drawn
};

// One slab on the piece from its level up (or down, for negative heights). Styles
// that build the deposited stack raise the level; implants and the passivation on
// top do not.
void DrawSlab(StretchPiece& piece, uint8_t style, int16_t height) {
    const int16_t ya = HeightToScreenY(piece.level);
    const int16_t yb = HeightToScreenY(static_cast<int16_t>(piece.level + height));
    int16_t y1 = Min(ya, yb), y2 = Max(ya, yb);
    const int16_t x1 = piece.x1, x2 = piece.x2;
    bool raises = true;
    SetInk(1);
    switch (style) {
        case kStyleOutline:
            DrawRectInPlane(x1 + 1, y1 + 1, x2 - 1, y2 - 1, drawState.whitePlane);
            break;
        case kStyleNwell:
            raises = false;
            --y2;
            SetInk(0);
            FillRectInPlane(x1, y1, x2, y2, drawState.bluePlane);
            SetInk(1);
            PatternFillRect(x1, y1, x2, y2, NwellPattern, 0);
            break;
        case kStyleOxide:
            SelectPlane(drawState.whitePlane);
            PatternFillRect(x1, y1, x2, y2, CheckerPattern, 0);
            break;
        case kStylePassivation:
            raises = false;
            if (piece.passivationOpen) break;
            SelectPlane(drawState.whitePlane);
            PatternFillRect(x1, y1, x2, y2, CheckerPattern, 0);
            break;
        case kStyleDiffn:
        case kStyleDiffp:
            raises = false;
            if (!Monochrome()) {
                SetErase();
                FillRectAllPlanes(x1, y1, x2, y2);
            }
            SetPaint();
            DrawLayerRect(x1, y1, x2, y2, style == kStyleDiffn ? kDiffn : kDiffp, 1);
            break;
        case kStylePoly:
            SetPaint();
            DrawLayerRect(x1, y1, x2, y2, kPoly, 1);
            break;
        default:  // metal, contact, via and metal 2
            SetPaint();
            DrawLayerRect(x1, y1, x2, y2, kMetal, 1);
            break;
    }
    if (raises) piece.level = static_cast<int16_t>(piece.level + height);
}

// The substrate: pale blue with sparse dots below the surface, black above.
void DrawSubstrate() {
    const ProcessWindow& w = processWindow;
    SetErase();
    if (!Monochrome()) {
        FillRectAllPlanes(w.x1, w.surfaceY + 1, w.x2, w.y2);
        SetPaint();
        FillRectAllPlanes(w.x1, w.y1, w.x2 - 1, w.surfaceY);
        SetErase();
        FillRectInPlane(w.x1, w.y1, w.x2 - 1, w.surfaceY, drawState.bluePlane);
    }
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    PatternFillRect(w.x1, w.y1, w.x2, w.surfaceY, SparsePattern, 1);
    DrawText(w.x1 + 5, w.y1 + 5, std::string("Substrate") + " pwell");
}

// Calls draw(j, piece) for each run of stretches with the same layers, in order.
template <typename Draw>
void ForEachPiece(const CutStretches& cut, Draw draw) {
    for (int32_t j = 1; j < cut.cutCount; ++j) {
        if (j > 1 && cut.stretchLayers[j] == cut.stretchLayers[j - 1]) continue;
        StretchPiece piece{CutToScreenX(cut, cut.cutPositions[j]),
                           CutToScreenX(cut, cut.cutPositions[StretchRunEnd(cut, j)]), 0,
                           StretchHasLayer(cut, j, kPassiv)};
        draw(j, piece);
    }
}

void DrawImplants(const CutStretches& cut) {
    ForEachPiece(cut, [&](int32_t j, StretchPiece& piece) {
        if (StretchHasLayer(cut, j, kNwell)) DrawSlab(piece, kStyleNwell, -kNwellDepth);
        // The channel under the poly stays undoped.
        if (StretchHasLayer(cut, j, kPoly)) return;
        if (StretchHasLayer(cut, j, kDiffn))
            DrawSlab(piece, kStyleDiffn, -kDiffusionDepth);
        else if (StretchHasLayer(cut, j, kDiffp))
            DrawSlab(piece, kStyleDiffp, -kDiffusionDepth);
    });
}

void DrawDeposits(const CutStretches& cut) {
    SelectPlane(drawState.whitePlane);
    SetErase();
    ForEachPiece(cut, [&](int32_t j, StretchPiece& piece) {
        if (piece.x1 >= piece.x2) return;
        const bool overDiffusion =
            StretchHasLayer(cut, j, kDiffn) || StretchHasLayer(cut, j, kDiffp);
        const int16_t gateOxide = overDiffusion ? 12 : 50, polyHeight = overDiffusion ? 42 : 25;
        for (const Slab& slab : StackFor(StackCode(cut, j)).slabs) {
            if (slab.height == 0) break;
            const int16_t h = slab.height == kGateOxide    ? gateOxide
                              : slab.height == kPolyHeight ? polyHeight
                                                           : slab.height;
            DrawSlab(piece, slab.style, h);
        }
    });
}

// The OK button, then waits for a key or a button release.
void WaitForClose() {
    const ProcessWindow& w = processWindow;
    SelectPlane(drawState.whitePlane);
    SetOrigin(w.x2 - 60, w.y1 + 5);
    PushButtonLevel();
    ClearButtons();
    AddButtonRel(0, 0, 50, 20, 3);
    DrawTextRel(15, 3, "OK");
    InvertButton(1);
    CursorToButton(1);
    uint8_t code = 0, scan = 0;
    do ReadEvent(code, scan);
    while (code == kLeftPress || code == kRightPress);
    if (code == kPrintKey) PrintScreen();
    PopButtonLevel();
    SetOrigin(0, 0);
}

}  // namespace

void InitProcessView() {
    crossSectionCut.alongX = false;
    crossSectionCut.start = crossSectionCut.end = crossSectionCut.line = 0;
    crossSectionCut.cutCount = 0;
}

int16_t CutToScreenX(const CutStretches& cut, int16_t position) {
    const ProcessWindow& w = processWindow;
    const int length = std::max(2, cut.end - cut.start);
    const double sx = static_cast<double>(w.x2 - w.x1) / length;
    const long x = std::lround((position - cut.start) * sx + w.x1);
    return static_cast<int16_t>(std::clamp<long>(x, w.x1, w.x2));
}

int16_t HeightToScreenY(int16_t height) {
    const ProcessWindow& w = processWindow;
    const long y = std::lround(height * kPixelsPerHeight + w.surfaceY);
    return static_cast<int16_t>(std::clamp<long>(y, w.y1, w.y2));
}

int16_t StackCode(const CutStretches& cut, int32_t j) {
    int16_t code = 0;
    for (const CodeTerm& t : kCodeTerms)
        if (StretchHasLayer(cut, j, t.layer)) code = static_cast<int16_t>(code + t.weight);
    return code;
}

void DrawCrossSection(const CutStretches& cut) {
    const ProcessWindow& w = processWindow;
    DrawWindow(w.x1, w.y1, w.x2, w.y2, "Process Simulation");
    DrawSubstrate();
    DrawImplants(cut);
    DrawDeposits(cut);
}

void ShowCrossSection(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t& error) {
    error = 0;
    if (!FindStretches(x1, y1, x2, y2, crossSectionCut)) {
        error = 1;
        return;
    }
    DrawCrossSection(crossSectionCut);
    WaitForClose();
}

void CrossSectionTool() {
    int16_t cx = 0, cy = 0;
    MouseWorldPos(cx, cy);
    const int16_t mouseAtX = mouseX, mouseAtY = mouseY;
    BeginDraw();
    SaveScreen();
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    ClipToView();
    DrawLine(WorldToScreenX(markerX), WorldToScreenY(markerY), mouseAtX, mouseAtY);
    ClipToScreen();
    int16_t error = 0;
    ShowCrossSection(Min(markerX, cx), Min(markerY, cy), Max(markerX, cx), Max(markerY, cy), error);
    RestoreScreen();
    // The view moved the cursor onto its OK button; it goes back to the cut's end so
    // the next cut can start from there.
    MoveCursor(mouseAtX, mouseAtY);
    HideCursor();
    EndDraw();
    if (error) ShowMessage(kMessageNoBox);
}

}  // namespace orb
