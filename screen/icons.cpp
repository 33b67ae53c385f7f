// The pictograms of the tool palette, the message boxes, the file selector and the
// title screen, each a short list of drawing steps relative to its lower-left corner.
#include <iterator>

#include "screen/patterns.h"

namespace orb {

namespace {

// One drawing step; the coordinates are relative to the icon's corner.
enum IconOp : uint8_t {
    kRect,     // outline (a, b)-(c, d)
    kFill,     // solid fill (a, b)-(c, d)
    kLine,     // line from (a, b) to (c, d), its end not drawn
    kShaded,   // ShadowPattern fill of (a, b)-(c, d) with its outline
    kCircle,   // flattened circle, centre (a, b), radius c
    kRectAll,  // kRectAll, kFillAll, kLineAll: the same in every plane from
               // firstColourPlane to 3
    kFillAll,
    kLineAll,
    kPaint,  // SetInk(1)
    kErase,  // SetInk(0)
    kGreen,  // kGreen, kRed, kWhite: select the plane of that colour role
    kRed,
    kWhite,
    kVariant,  // the drives' lamp: greenPlane for kinds 21 and 23, redPlane for 22 and 24
};

struct IconStep {
    IconOp op;
    int16_t a, b, c, d;
};

const IconStep kExclamation[] = {
    {kRect, 8, 5, 42, 39}, {kFill, 22, 9, 28, 15}, {kFill, 22, 22, 28, 34}};
const IconStep kClock[] = {
    {kCircle, 20, 25, 16, 0},
    {kLine, 16, 25, 34, 25},
    {kLine, 20, 21, 20, 34},
    {kFill, 18, 23, 22, 27},
};
const IconStep kQuestion[] = {
    {kRect, 3, 3, 37, 37},   {kFill, 18, 6, 22, 9},   {kFill, 18, 12, 22, 18},
    {kFill, 18, 18, 30, 22}, {kFill, 26, 22, 30, 28}, {kFill, 12, 28, 30, 32},
    {kFill, 12, 22, 16, 28},
};
const IconStep kPenLine[] = {
    {kLine, 9, 9, 30, 25},
    {kLine, 30, 25, 27, 28},
    {kLine, 30, 25, 33, 28},
    {kFill, 27, 28, 33, 40},
};
const IconStep kPenBox[] = {
    {kShaded, 9, 9, 30, 25},
    {kLine, 30, 25, 27, 28},
    {kLine, 30, 25, 33, 28},
    {kFill, 27, 28, 33, 40},
};
const IconStep kTransistor[] = {
    {kLine, 10, 25, 22, 25}, {kRect, 8, 23, 12, 27},  {kFill, 18, 23, 22, 27},
    {kLine, 22, 15, 22, 35}, {kLine, 25, 15, 25, 35}, {kLine, 25, 15, 35, 15},
    {kLine, 35, 10, 35, 15}, {kRect, 33, 8, 37, 12},  {kLine, 25, 35, 35, 35},
    {kLine, 35, 35, 35, 40}, {kRect, 33, 38, 37, 42},
};
const IconStep kSqueeze[] = {
    {kShaded, 15, 10, 35, 35}, {kLine, 10, 15, 15, 20}, {kLine, 10, 25, 15, 20},
    {kLine, 35, 20, 40, 25},   {kLine, 35, 20, 40, 15}, {kLine, 5, 20, 45, 20},
};
const IconStep kTransistorLayout[] = {
    {kShaded, 20, 5, 30, 40}, {kRect, 5, 10, 45, 35},  {kFill, 10, 15, 15, 20},
    {kFill, 10, 25, 15, 30},  {kFill, 35, 15, 40, 20}, {kFill, 35, 25, 40, 30},
};
// Pins i = 1 .. 6 at rows 5i + 5 .. 5i + 7 on both sides of the package.
const IconStep kChip[] = {
    {kShaded, 17, 5, 33, 40}, {kRect, 12, 10, 17, 12}, {kRect, 33, 10, 38, 12},
    {kRect, 12, 15, 17, 17},  {kRect, 33, 15, 38, 17}, {kRect, 12, 20, 17, 22},
    {kRect, 33, 20, 38, 22},  {kRect, 12, 25, 17, 27}, {kRect, 33, 25, 38, 27},
    {kRect, 12, 30, 17, 32},  {kRect, 33, 30, 38, 32}, {kRect, 12, 35, 17, 37},
    {kRect, 33, 35, 38, 37},  {kFill, 23, 32, 27, 40},
};
const IconStep kOverlap[] = {
    {kShaded, 15, 15, 40, 40}, {kErase, 0, 0, 0, 0},      {kFill, 10, 10, 35, 35},
    {kPaint, 0, 0, 0, 0},      {kShaded, 10, 10, 35, 35}, {kRect, 9, 9, 36, 36},
};
const IconStep kPistol[] = {
    {kFill, 5, 30, 44, 34},  {kFill, 5, 34, 8, 38},     {kRect, 28, 29, 44, 35},
    {kLine, 20, 30, 25, 20}, {kLine, 25, 20, 32, 20},   {kLine, 25, 30, 28, 23},
    {kLine, 26, 30, 29, 22}, {kShaded, 32, 15, 42, 30}, {kErase, 0, 0, 0, 0},
    {kLine, 6, 33, 12, 33},
};
const IconStep kGrow[] = {
    {kRect, 10, 10, 40, 40}, {kFill, 12, 12, 20, 20}, {kLine, 24, 24, 38, 38},
    {kLine, 38, 32, 38, 38}, {kLine, 32, 38, 38, 38},
};
const IconStep kShrink[] = {
    {kRect, 10, 10, 40, 40}, {kFill, 30, 30, 38, 38}, {kLine, 12, 12, 24, 24},
    {kLine, 18, 24, 24, 24}, {kLine, 24, 18, 24, 24},
};
const IconStep kKnife[] = {
    {kShaded, 6, 20, 44, 25}, {kLine, 33, 40, 40, 44}, {kLine, 40, 44, 45, 35},
    {kLine, 45, 35, 40, 30},  {kLine, 40, 30, 33, 40}, {kLine, 10, 10, 33, 40},
    {kLine, 12, 5, 40, 30},   {kLine, 10, 10, 12, 6},
};
const IconStep kStretch[] = {
    {kLine, 10, 10, 10, 20}, {kLine, 10, 10, 40, 10}, {kLine, 40, 10, 40, 25},
    {kLine, 35, 20, 40, 25}, {kLine, 40, 25, 45, 20}, {kLine, 40, 30, 40, 40},
    {kLine, 40, 40, 10, 40}, {kLine, 10, 25, 10, 40}, {kLine, 5, 30, 10, 25},
    {kLine, 10, 25, 15, 30},
};
// Black in every plane first, so the red cross stands out on any background.
const IconStep kCross[] = {
    {kErase, 0, 0, 0, 0},     {kLineAll, 0, 0, 20, 16}, {kLineAll, 0, 1, 20, 17},
    {kLineAll, 1, 0, 21, 16}, {kLineAll, 0, 16, 20, 0}, {kLineAll, 1, 16, 21, 0},
    {kLineAll, 0, 17, 20, 1}, {kRed, 0, 0, 0, 0},       {kPaint, 0, 0, 0, 0},
    {kLine, 0, 0, 20, 16},    {kLine, 0, 1, 20, 17},    {kLine, 1, 0, 21, 16},
    {kLine, 0, 16, 20, 0},    {kLine, 1, 16, 21, 0},    {kLine, 0, 17, 20, 1},
};
const IconStep kTBar[] = {
    {kFill, 30, 10, 32, 35}, {kFill, 10, 22, 30, 23}, {kFill, 28, 20, 34, 25}};
const IconStep kPrinter[] = {
    {kShaded, 5, 10, 45, 25}, {kFill, 10, 12, 15, 20}, {kRect, 10, 25, 40, 35},
    {kFill, 12, 27, 14, 33},  {kFill, 36, 27, 38, 33}, {kLine, 20, 20, 40, 20},
};
const IconStep kPenWire[] = {
    {kLine, 10, 20, 20, 20}, {kLine, 20, 10, 20, 30}, {kLine, 20, 10, 35, 20},
    {kLine, 33, 20, 42, 20}, {kLine, 35, 20, 30, 25}, {kLine, 30, 25, 27, 28},
    {kLine, 30, 25, 33, 28}, {kFill, 27, 28, 33, 40},
};
// Hard disk: the case and its slot cut out of every plane, white edges on the left
// and top, the light in the variant's colour.
const IconStep kHardDisk[] = {
    {kErase, 0, 0, 0, 0},    {kRectAll, 0, 0, 25, 15}, {kFillAll, 2, 4, 22, 5},
    {kFillAll, 2, 7, 6, 10}, {kPaint, 0, 0, 0, 0},     {kWhite, 0, 0, 0, 0},
    {kLine, 0, 0, 0, 15},    {kLine, 0, 15, 25, 15},   {kLine, 2, 5, 22, 5},
    {kVariant, 0, 0, 0, 0},  {kFill, 2, 7, 6, 10},
};
// Floppy: case, cut corner, label and shutter cut out of every plane; the label
// white with a stripe in the variant's colour, the shutter white with its hole.
const IconStep kFloppy[] = {
    {kErase, 0, 0, 0, 0},      {kRectAll, 0, 0, 25, 20},   {kLineAll, 22, 20, 25, 17},
    {kFillAll, 4, 11, 21, 20}, {kFillAll, 4, 2, 14, 8},    {kFillAll, 20, 2, 22, 4},
    {kPaint, 0, 0, 0, 0},      {kLineAll, 22, 20, 25, 20}, {kLineAll, 25, 17, 25, 20},
    {kWhite, 0, 0, 0, 0},      {kFill, 4, 11, 21, 16},     {kFill, 4, 2, 14, 8},
    {kLine, 0, 0, 0, 20},      {kLine, 0, 20, 25, 20},     {kVariant, 0, 0, 0, 0},
    {kFill, 4, 16, 21, 19},    {kFillAll, 6, 3, 8, 7},
};

struct IconSteps {
    const IconStep* steps;
    int count;
};
template <int N>
constexpr IconSteps Steps(const IconStep (&s)[N]) {
    return {s, N};
}

// Step lists indexed by kind 0..24; kinds 3 and 4 have none.
const IconSteps kIcons[] = {
    Steps(kExclamation),       // 0
    Steps(kClock),             // 1
    Steps(kQuestion),          // 2
    {nullptr, 0},              // 3
    {nullptr, 0},              // 4
    Steps(kPenLine),           // 5
    Steps(kPenBox),            // 6
    Steps(kTransistor),        // 7
    Steps(kSqueeze),           // 8
    Steps(kTransistorLayout),  // 9
    Steps(kChip),              // 10
    Steps(kOverlap),           // 11
    Steps(kPistol),            // 12
    Steps(kGrow),              // 13
    Steps(kShrink),            // 14
    Steps(kKnife),             // 15
    Steps(kStretch),           // 16
    Steps(kCross),             // 17
    Steps(kTBar),              // 18
    Steps(kPrinter),           // 19
    Steps(kPenWire),           // 20
    Steps(kHardDisk),          // 21
    Steps(kHardDisk),          // 22
    Steps(kFloppy),            // 23
    Steps(kFloppy),            // 24
};
constexpr int kIconKinds = static_cast<int>(std::size(kIcons));

void RunStep(const IconStep& s, int16_t kind) {
    switch (s.op) {
        case kRect:
            DrawRectRel(s.a, s.b, s.c, s.d);
            break;
        case kFill:
            FillRectRel(s.a, s.b, s.c, s.d);
            break;
        case kLine:
            DrawLineRel(s.a, s.b, s.c, s.d);
            break;
        case kShaded:
            PatternFillRectRel(s.a, s.b, s.c, s.d, ShadowPattern, 1);
            break;
        case kCircle:
            DrawCircleRel(s.a, s.b, s.c);
            break;
        case kRectAll:
            DrawRectAllPlanesRel(s.a, s.b, s.c, s.d);
            break;
        case kFillAll:
            FillRectAllPlanesRel(s.a, s.b, s.c, s.d);
            break;
        case kLineAll:
            DrawLineAllPlanesRel(s.a, s.b, s.c, s.d);
            break;
        case kPaint:
            SetInk(1);
            break;
        case kErase:
            SetInk(0);
            break;
        case kGreen:
            SelectPlane(drawState.greenPlane);
            break;
        case kRed:
            SelectPlane(drawState.redPlane);
            break;
        case kWhite:
            SelectPlane(drawState.whitePlane);
            break;
        case kVariant:
            SelectPlane(kind == 21 || kind == 23 ? drawState.greenPlane : drawState.redPlane);
            break;
    }
}

}  // namespace

void DrawIcon(int16_t x, int16_t y, int16_t kind) {
    SetOrigin(x, y);
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    if (kind >= 0 && kind < kIconKinds)
        for (int i = 0; i < kIcons[kind].count; ++i) RunStep(kIcons[kind].steps[i], kind);
    SetInk(0);
}

void DrawIconRel(int16_t x, int16_t y, int16_t kind) {
    const int16_t ox = drawState.originX, oy = drawState.originY;
    DrawIcon(static_cast<int16_t>(x + ox), static_cast<int16_t>(y + oy), kind);
    SetOrigin(ox, oy);
}

}  // namespace orb
