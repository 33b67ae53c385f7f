/*
 * Draws windows, arrow marks and buttons into the screen's colour planes, and keeps the button
 * rectangles in per-level tables so that a cursor position can be turned back into a button
 * number. AddButton draws a shape and files its rectangle under the next number;
 * ButtonUnderCursor, InvertButton and CursorToButton later read that slot at the current level.
 * They share buttonLevel and buttonCount, while the selected plane, ink and origin are drawing
 * state that has to be right before a shape is drawn.
 */
#include "dialogs/windows.h"

#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

Button ButtonLevels[kButtonLevels][kButtonsPerLevel + 1];
int16_t buttonLevel = 1;
int16_t buttonCount = 0;

namespace {

bool Monochrome() {
    return drawState.inverted != 0;
}

void ClearSlot(Button& b) {
    // PopButtonLevel stops counting at such a slot, so the inverted x pair also marks the end of a
    // level's buttons.
    b = Button{kClearedX1, 0, kClearedX2, 0, 0};
}

Button& Slot(int16_t n) {
    // The reference belongs to the level current at the call, and n is not checked here.
    return ButtonLevels[buttonLevel][n];
}

// A triangle of the arrow marks: three corners and which of the sides 0-1, 1-2 and
// 2-0 are lit (drawn white over the black outline in colour mode).
struct ArrowShape {
    int16_t x[3], y[3];
    bool lit[3];
};
// Indexed by kind 0 up, 1 down, 2 right, 3 left.
const ArrowShape kArrows[4] = {
    {{0, 4, 8}, {0, 10, 0}, {false, true, true}},
    {{0, 4, 8}, {10, 0, 10}, {false, true, false}},
    {{0, 0, 8}, {0, 10, 4}, {false, false, true}},
    {{0, 8, 8}, {4, 10, 0}, {false, true, true}},
};

void DrawRaised(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // The outline is erased in every plane first, so the exclusive-or dots used in monochrome
    // start from a known background.
    SetErase();
    DrawRectAllPlanes(x1, y1, x2, y2);
    SetPaint();
    SelectPlane(drawState.whitePlane);
    if (Monochrome()) {
        XorDottedLine(x1, y1, x1, y2, 2);
        XorDottedLine(x1, y2, x2, y2, 2);
    } else {
        DrawLine(x1, y1, x2, y1);
        DrawLine(x2, y1, x2, y2);
    }
}

void DrawPaleBlock(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    SetInk(0);
    // Clearing one pixel beyond the block leaves a border around it: a block from 10 to 20 clears
    // 9 to 21.
    FillRectAllPlanes(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    SetPaint();
    FillRectInPlane(x1, y1, x2, y2, drawState.whitePlane);
    FillRectInPlane(x1, y1, x2, y2, drawState.redPlane);
    FillRectInPlane(x1, y1, x2, y2, drawState.greenPlane);
}

// The framed slot: a sunken black box with lit lower and right edges and three
// ticks on its left, where list selectors show their position.
void DrawSlot(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    SetErase();
    DrawRectAllPlanes(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    // The inset is 5 pixels, but 7 on the right: (100, 100)-(140, 130) gives (105, 105)-(133,
    // 125).
    const int16_t ix1 = x1 + 5, iy1 = y1 + 5, ix2 = x2 - 7, iy2 = y2 - 5;
    if (Monochrome()) {
        PatternFillRect(ix1, iy1, ix2, iy2, ShadowPattern, 0);
        XorDottedLine(x1 - 1, y1 - 1, x2 + 1, y1 - 1, 2);
        XorDottedLine(x2 + 1, y1 - 1, x2 + 1, y2 + 1, 2);
        XorDottedLine(ix1, iy1, ix2, iy1, 2);
        XorDottedLine(ix2, iy1, ix2, iy2, 2);
    } else {
        FillRectAllPlanes(ix1, iy1, ix2, iy2);
        SelectPlane(drawState.whitePlane);
        SetInk(1);
        DrawLine(x1 - 1, y1 - 1, x2 + 1, y1 - 1);
        DrawLine(x2 + 1, y1 - 1, x2 + 1, y2 + 1);
        DrawLine(ix1, iy1, ix2, iy1);
        DrawLine(ix2, iy1, ix2, iy2);
    }
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    // With y1 = 100 and y2 = 130 the ticks stand at 105, 115 and 125, level with the inner box's
    // bottom, middle and top.
    for (int16_t v : {static_cast<int16_t>(y1 + 5), static_cast<int16_t>((y1 + y2) / 2),
                      static_cast<int16_t>(y2 - 5)})
        DrawLine(x1 - 6, v, x1 - 3, v);
}

}  // namespace

void ResetButtons() {
    for (auto& level : ButtonLevels)
        for (Button& b : level) ClearSlot(b);
    buttonLevel = 1;
    buttonCount = 0;
}

void ClearButtons() {
    buttonCount = 0;
    // Zeroing the count is not enough: PopButtonLevel recounts from the rectangles and would bring
    // stale ones back.
    for (int16_t n = 1; n <= kButtonsPerLevel; n++) ClearSlot(Slot(n));
}

void AddButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t style) {
    if (buttonCount < kButtonsPerLevel) buttonCount++;
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    Button stored{x1, y1, x2, y2, static_cast<uint8_t>(style)};
    switch (style) {
        case 1:
            DrawRect(x1, y1, x2, y2);
            break;
        case 2:
            DrawRaised(x1, y1, x2, y2);
            break;
        case 3:
            DrawPaleBlock(x1, y1, x2, y2);
            break;
        case 4:
            DrawSlot(x1, y1, x2, y2);
            stored = Button{static_cast<int16_t>(x1 + 1), static_cast<int16_t>(y1 + 1),
                            static_cast<int16_t>(x2 - 1), static_cast<int16_t>(y2 - 1), 4};
            break;
        default:
            break;  // an invisible hot zone
    }
    Slot(buttonCount) = stored;
    // The style branches may leave another plane or ink selected, so the state promised to callers
    // is set again.
    SelectPlane(drawState.bluePlane);
    SetInk(1);
}

void AddButtonRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t style) {
    const int16_t ox = drawState.originX, oy = drawState.originY;
    // The origin is added once, at registration, so a later change of origin does not move the
    // button's hit area.
    AddButton(x1 + ox, y1 + oy, x2 + ox, y2 + oy, style);
}

void InvertButton(int16_t n) {
    if (n < 1 || n > buttonCount) return;
    const Button& b = Slot(n);
    SelectPlane(drawState.whitePlane);
    XorFillRect(b.x1, b.y1, b.x2, b.y2);
    // A raised button also flips its edges, bottom and right in blue, left and top in red. The
    // plane selected last stays selected, red here and white for other styles.
    if (b.style == 2) {
        SelectPlane(drawState.bluePlane);
        XorLine(b.x1, b.y1, b.x2, b.y1);
        XorLine(b.x2, b.y1, b.x2, b.y2);
        SelectPlane(drawState.redPlane);
        XorLine(b.x1, b.y1, b.x1, b.y2);
        XorLine(b.x1, b.y2, b.x2, b.y2);
    }
}

int16_t ButtonUnderCursor() {
    // Counting down lets a button added later win over an earlier one that it overlaps.
    for (int16_t n = buttonCount; n >= 1; n--) {
        const Button& b = Slot(n);
        if (CursorInRect(b.x1, b.y1, b.x2, b.y2)) return n;
    }
    return 0;
}

void CursorToButton(int16_t n) {
    if (n < 1 || n > buttonCount) return;
    const Button& b = Slot(n);
    MoveCursor(static_cast<int16_t>((b.x1 + b.x2) / 2), static_cast<int16_t>((b.y1 + b.y2) / 2));
}

void PushButtonLevel() {
    // At the top level the level stays put, so a further push reuses the same table from slot 1.
    if (buttonLevel < kButtonLevels - 1) buttonLevel++;
    buttonCount = 0;
}

void PopButtonLevel() {
    if (buttonLevel > 1) buttonLevel--;
    // The lower level's count was not saved by the push, so it is rebuilt from the slots: with 1
    // to 3 valid and 4 cleared, the loop stops at n = 3.
    int16_t n = 0;
    while (n < kButtonsPerLevel - 1 && Slot(n + 1).x1 < Slot(n + 1).x2) n++;
    buttonCount = n;
}

void DrawWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& title) {
    SelectPlane(drawState.whitePlane);
    ClipToScreen();
    const bool titled = !title.empty();
    // As y points up, the bar grows above the requested top: y2 = 100 becomes 122, and the line
    // under the bar falls at 101.
    if (titled) y2 += 22;
    if (Monochrome()) {
        SetPaint();
        FillRectInPlane(x1, y1, x2, y2, drawState.whitePlane);
    } else {
        SetPaint();
        FillRectAllPlanes(x1, y1, x2, y2);
        SetErase();
        FillRectInPlane(x1, y1, x2, y2, drawState.bluePlane);
    }
    if (titled) {
        SetInk(1);
        SelectPlane(drawState.bluePlane);
        DrawLine(x1, y2 - 21, x2, y2 - 21);
    }
    SetErase();
    DrawRectAllPlanes(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    DrawRectAllPlanes(x1 - 2, y1 - 2, x2 + 2, y2 + 2);
    DrawRectAllPlanes(x1 - 2, y1 - 3, x2 + 3, y2 + 2);
    SetPaint();
    FillRectInPlane(x1 - 2, y2 + 1, x2 + 2, y2 + 2, drawState.whitePlane);
    FillRect(x1 - 2, y1 - 2, x1, y2 + 2);
    SetInk(1);
    if (Monochrome()) {
        // The shadow strips come after the light ones on the top and left, so they win the corners
        // where both overlap.
        PatternFillRect(x1 - 2, y1 - 2, x2 + 2, y1 - 1, ShadowPattern, 0);
        PatternFillRect(x2 + 1, y1 - 2, x2 + 2, y2 + 2, ShadowPattern, 0);
        DrawRect(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    } else {
        FillRectAllPlanes(x1 - 2, y1 - 2, x2 + 2, y1 - 1);
        FillRectAllPlanes(x2 + 1, y1 - 2, x2 + 2, y2 + 2);
    }
    if (titled) {
        SetInk(0);
        FillRectInPlane(x1 + 1, y2 - 14, x2 - 1, y2 - 1, drawState.bluePlane);
        SetInk(1);
        // A window from x1 = 10 to x2 = 200 has room for 165 / 8 = 20 title characters. In a very
        // narrow one room is negative, and without the test below the cast to size_t would make it
        // huge and keep the whole title.
        const int room = (x2 - x1 - 25) / 8;
        std::string t = title.substr(0, room > 0 ? static_cast<size_t>(room) : 0);
        DrawText(x1, y2 - 18, std::string(" ") + '\x1c' + '\x1d' + " " + t);
    }
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    ClipToScreen();
}

void DrawArrowMark(int16_t x, int16_t y, int16_t kind) {
    if (kind < 0 || kind > 3) return;
    const int16_t ox = drawState.originX, oy = drawState.originY;
    // The origin is moved to the mark so that the corner table can be used as it stands; it must
    // be put back before returning, or later relative drawing would shift.
    SetOrigin(x + ox, y + oy);
    SetInk(0);
    const ArrowShape& a = kArrows[kind];
    for (int s = 0; s < 3; s++) {
        const int e = (s + 1) % 3;
        if (Monochrome()) {
            SetInk(1);
            DrawLineRel(a.x[s], a.y[s], a.x[e], a.y[e]);
        } else {
            DrawLineAllPlanesRel(a.x[s], a.y[s], a.x[e], a.y[e]);
        }
    }
    if (!Monochrome()) {
        SelectPlane(drawState.whitePlane);
        SetPaint();
        // The lit sides wait until the whole outline is drawn, otherwise a later black side could
        // overwrite a corner they share.
        for (int s = 0; s < 3; s++) {
            const int e = (s + 1) % 3;
            if (a.lit[s]) DrawLineRel(a.x[s], a.y[s], a.x[e], a.y[e]);
        }
    }
    SetOrigin(ox, oy);
}

}  // namespace orb
