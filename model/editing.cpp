/*
 * Edits the layout's box and label tables on behalf of the mouse tools. The tools take their
 * rectangle from the marker and the cursor, change records in place or append new ones, and redraw
 * what the change damaged. A record with state 0 is deleted but keeps its slot, and such records
 * are the paste buffer: EraseRect compacts the tables first and then fills that buffer, and Paste
 * copies it without using it up. States 2 and 3 mark boxes or labels in the middle of one
 * operation and are gone when it returns.
 */
#include "model/editing.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "model/compact.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "screen/input.h"
#include "screen/screen.h"

namespace orb {

// The supply icon in hand between two calls of MoveSupplyIcon: 1 for Vdd, 0 for Vss, -1 for none.
int16_t iconDrag = -1;

namespace {

// A bounding rectangle that starts empty and widens.
struct Bounds {
    // The corners start inverted so that the first Add replaces all four.
    int16_t x1 = 32000, y1 = 32000, x2 = -32000, y2 = -32000;
    void Add(int16_t ax1, int16_t ay1, int16_t ax2, int16_t ay2) {
        x1 = Min(x1, ax1);
        y1 = Min(y1, ay1);
        x2 = Max(x2, ax2);
        y2 = Max(y2, ay2);
    }
    // A single point counts as not empty, so erasing nothing but one label still yields a usable
    // extent.
    bool Empty() const { return x2 < x1 || y2 < y1; }
};

// Redraws every live box touching r: erasing one box clears its plane under its
// neighbours, so they are painted again.
void RepaintLiveBoxes(const Bounds& r) {
    if (r.Empty()) return;
    for (int32_t i = 1; i <= boxCount; ++i)
        if (BoxTable[i]->state == 1 && BoxTouchesRect(i, r.x1, r.y1, r.x2, r.y2)) ShowBox(i);
}

// "x+3", "x-2" or nothing for 0.
std::string Displacement(const char* axis, int16_t d) {
    // A negative number brings its own sign, so only the plus has to be added.
    if (d == 0) return "";
    return std::string(axis) + (d > 0 ? "+" : "") + std::to_string(d);
}

// The area erase's cut: the four pieces around the intersection i. Returns false
// (and changes nothing) when the table has no room for them, so a full table never
// loses the box being cut.
bool CutBox(int32_t k, const Bounds& i, int16_t& err) {
    // Left and right take the box's full height, below and above only the width of i, so the
    // pieces never overlap. Box (0, 0)-(10, 10) with i (4, 0)-(6, 5) gives left (0, 0)-(4, 10),
    // right (6, 0)-(10, 10) and above (4, 5)-(6, 10); below has no height.
    Box b = *BoxTable[k];
    const int16_t pieces[4][4] = {
        {b.x1, b.y1, i.x1, b.y2},  // left
        {i.x1, b.y1, i.x2, i.y1},  // below
        {i.x2, b.y1, b.x2, b.y2},  // right
        {i.x1, i.y2, i.x2, b.y2},  // above
    };
    // Only pieces with an area are counted, 3 in the example above, and the room is checked before
    // the first append so that a cut is done whole or not at all.
    int needed = 0;
    for (const auto& p : pieces)
        if (p[0] < p[2] && p[1] < p[3]) ++needed;
    if (!RoomForRecords(needed, 0)) {
        err = kErrorBoxesFull;
        return false;
    }
    for (const auto& p : pieces) AddBox(p[0], p[1], p[2], p[3], b.layer, err);
    // The old record shrinks to the intersection before it is erased and deleted, so the paste
    // buffer receives just the part cut out, not the whole box.
    Box& cut = *BoxTable[k];
    cut.x1 = i.x1;
    cut.y1 = i.y1;
    cut.x2 = i.x2;
    cut.y2 = i.y2;
    EraseBox(k);
    cut.state = 0;
    return true;
}

// The box and label transformations of the rotate/mirror tool, about (cx, cy).
enum Transform { kRotate, kMirrorLeftRight, kMirrorUpDown };

// The rotation is a quarter turn, counterclockwise with y growing upwards: about (10, 10) the
// point (14, 10) goes to (10, 14). Both results are computed in int before x or y is overwritten,
// since each needs the other's old value.
void TransformPoint(Transform t, int cx, int cy, int16_t& x, int16_t& y) {
    int nx = x, ny = y;
    if (t == kRotate) {
        nx = cx + cy - y;
        ny = cy - cx + x;
    } else if (t == kMirrorLeftRight) {
        nx = 2 * cx - x;
    } else {
        ny = 2 * cy - y;
    }
    x = ClampWorld(nx);
    y = ClampWorld(ny);
}

}  // namespace

void ResetEditing() {
    iconDrag = -1;
}

// Clearing extractionValid keeps a circuit extracted earlier from being taken for that of the
// changed layout.
void MarkLayoutChanged() {
    designModified = true;
    extractionValid = false;
}

// Call this before appending: the records above the marks are then those the command added. Paste
// also compares the counts with the marks to see whether it added anything.
void SetUndoMarks() {
    undoBoxMark = boxCount;
    undoLabelMark = labelCount;
}

// ---- Box tools ------------------------------------------------------------------------------

void DrawBoxTool() {
    BeginDraw();
    SetUndoMarks();
    int16_t cx, cy, err = 0;
    MouseWorldPos(cx, cy);
    AddBox(Min(markerX, cx), Min(markerY, cy), Max(markerX, cx), Max(markerY, cy), currentLayer,
           err);
    MarkLayoutChanged();
    EndDraw();
    undoKind = kUndoAppended;
    if (err != 0) {
        errorCode = err;
        ShowMessage(kMessageTableFull);
    }
}

void DragTool() {
    int16_t rx, ry;
    MouseWorldPos(rx, ry);
    DragBoxes(ScreenToWorldX(lastClickX), ScreenToWorldY(lastClickY), rx, ry);
}

std::string DisplacementText(int16_t dx, int16_t dy) {
    return Displacement("x", dx) + " " + Displacement("y", dy);
}

// Moves edges or whole boxes, never both in one drag. If the grab point (px, py) lies on an edge
// of a box taking part, only the edges through that point follow to (rx, ry); otherwise the boxes
// around the point shift by (dx, dy). Grabbing (0, 0)-(10, 20) at (10, 5) and releasing at (14, 5)
// widens it to x2 = 14.
void DragBoxes(int16_t px, int16_t py, int16_t rx, int16_t ry) {
    BeginDraw();
    int16_t dx = ClampWorld(rx - px), dy = ClampWorld(ry - py);
    // The buffer's deleted boxes take part too: a drag along an erased hole's edge
    // keeps the hole's box matching the pieces around it.
    auto takesPart = [&](int32_t i) {
        const Box& b = *BoxTable[i];
        return b.layer >= 1 && b.layer <= kLayerCount && layerShown[b.layer] == 1 &&
               BoxTouchesRect(i, px, py, px, py);
    };
    // This has to be settled over all boxes before the first one changes, because one box grabbed
    // by its edge keeps the others under the point from shifting.
    bool onEdge = false;
    for (int32_t i = 1; i <= boxCount && !onEdge; ++i) {
        const Box& b = *BoxTable[i];
        if (takesPart(i) && (px == b.x1 || px == b.x2 || py == b.y1 || py == b.y2)) onEdge = true;
    }
    Bounds repaint;
    bool any = false;
    for (int32_t i = 1; i <= boxCount; ++i) {
        if (!takesPart(i)) continue;
        any = true;
        EraseBox(i);
        Box& b = *BoxTable[i];
        // The old extent is recorded before the edges move, as that is where EraseBox damaged the
        // neighbours.
        repaint.Add(b.x1, b.y1, b.x2, b.y2);
        if (px == b.x1)
            b.x1 = rx;
        else if (px == b.x2)
            b.x2 = rx;
        if (py == b.y1)
            b.y1 = ry;
        else if (py == b.y2)
            b.y2 = ry;
        // An edge dropped on the opposite one leaves no area, so the box is deleted; an edge
        // dragged past it only needs its corners put back in order.
        if (b.x1 == b.x2 || b.y1 == b.y2) b.state = 0;
        if (b.x1 > b.x2) std::swap(b.x1, b.x2);
        if (b.y1 > b.y2) std::swap(b.y1, b.y2);
        if (!onEdge && b.x1 < px && px < b.x2 && b.y1 < py && py < b.y2) {
            b.x1 = ClampWorld(b.x1 + dx);
            b.x2 = ClampWorld(b.x2 + dx);
            b.y1 = ClampWorld(b.y1 + dy);
            b.y2 = ClampWorld(b.y2 + dy);
        }
        ShowBox(i);
    }
    if (any) {
        RepaintLiveBoxes(repaint);
        MarkLayoutChanged();
    }
    if (dx != 0 || dy != 0) ShowStatus(DisplacementText(dx, dy));
    markerX = rx;
    markerY = ry;
    EndDraw();
    undoKind = kUndoDrag;
}

// The size passed on is the longer side in screen pixels, so what counts as a small rectangle does
// not depend on the zoom.
void EraseArea(bool interactive) {
    int16_t cx, cy;
    MouseWorldPos(cx, cy);
    int sx = std::abs(WorldToScreenX(cx) - WorldToScreenX(markerX));
    int sy = std::abs(WorldToScreenY(cy) - WorldToScreenY(markerY));
    EraseRect(Min(markerX, cx), Min(markerY, cy), Max(markerX, cx), Max(markerY, cy),
              static_cast<int16_t>(sx > sy ? sx : sy), interactive);
}

void EraseRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t size, bool interactive) {
    if (interactive) BeginDraw();
    // The buffer then holds exactly what this erase removes.
    CompactBoxes();
    CompactLabels();
    // The marks come after the compaction, which can lower both counts, and before the cuts append
    // their pieces.
    SetUndoMarks();
    MarkLayoutChanged();
    Bounds erased;
    bool deleted = false;
    int16_t err = 0;

    int labelsDeleted = 0;
    for (int32_t i = 1; i <= labelCount; ++i) {
        Label& l = *LabelTable[i];
        if (l.state == 0 || !PointInRect(l.x, l.y, x1, y1, x2, y2)) continue;
        EraseLabel(i);
        l.state = 0;
        erased.Add(l.x, l.y, l.x, l.y);
        ++labelsDeleted;
    }
    deleted = labelsDeleted > 0;

    // A rectangle of at most 10 pixels that caught a label takes the label alone and spares the
    // boxes under it.
    if (!(size <= 10 && labelsDeleted > 0)) {
        int16_t highest = -1;
        // Pieces appended by the cut share edges with the rectangle; they are not
        // visited again.
        int32_t count = boxCount;
        for (int32_t k = 1; k <= count; ++k) {
            Box& b = *BoxTable[k];
            if (b.state == 0 || b.layer < 1 || b.layer > kLayerCount || layerShown[b.layer] != 1 ||
                !BoxTouchesRect(k, x1, y1, x2, y2))
                continue;
            // A box that covers the whole rectangle is not cut but set aside with state 2, and the
            // second pass deletes it whole only if it is on the highest layer number found. With
            // layers 2 and 5 both covering the rectangle, layer 5 goes and layer 2 returns to
            // state 1.
            if (b.x1 <= x1 && b.y1 <= y1 && b.x2 >= x2 && b.y2 >= y2) {
                b.state = 2;
                if (b.layer > highest) highest = b.layer;
                continue;
            }
            Bounds i;
            i.Add(Max(b.x1, x1), Max(b.y1, y1), Min(b.x2, x2), Min(b.y2, y2));
            // A full table leaves this box as it was and sets err; the loop goes on, as a later
            // box may need fewer pieces.
            if (!CutBox(k, i, err)) continue;
            erased.Add(i.x1, i.y1, i.x2, i.y2);
            deleted = true;
        }
        for (int32_t k = 1; k <= count; ++k) {
            Box& b = *BoxTable[k];
            if (b.state != 2) continue;
            if (b.layer == highest) {
                b.state = 1;
                EraseBox(k);
                b.state = 0;
                erased.Add(b.x1, b.y1, b.x2, b.y2);
                deleted = true;
            } else {
                b.state = 1;
            }
        }
    }

    if (deleted) {
        RepaintLiveBoxes(erased);
        MarkLayoutChanged();
    }
    if (erased.Empty()) {
        bufferPixelW = bufferPixelH = 0;
    } else {
        markerX = erased.x1;
        markerY = erased.y1;
        if (interactive) {
            // The paste band then stands exactly over what was erased.
            MoveCursor(WorldToScreenX(erased.x2), WorldToScreenY(erased.y2));
            HideCursor();
        }
        bufferRect = {erased.x1, erased.y1, erased.x2, erased.y2};
        // The 1 counts both end pixels: columns 100 to 140 make a width of 41.
        bufferPixelW =
            static_cast<int16_t>(WorldToScreenX(erased.x2) - WorldToScreenX(erased.x1) + 1);
        bufferPixelH =
            static_cast<int16_t>(WorldToScreenY(erased.y2) - WorldToScreenY(erased.y1) + 1);
    }
    if (err != 0) {
        errorCode = err;
        ShowMessage(kMessageTableFull);
        if (interactive) EndDraw();
    } else if (interactive) {
        if (!deleted) ShowMessage(kMessageNoBox);
        EndDraw();
    }
    undoKind = kUndoDeleted;
}

void Paste() {
    BeginDraw();
    SetUndoMarks();
    int16_t cx, cy;
    MouseWorldPos(cx, cy);
    // The buffer's upper right corner lands on the cursor. With bufferRect (2, 3)-(10, 9) and the
    // cursor at (15, 9) the offset is (5, 0), and the copy covers (7, 3)-(15, 9).
    int ox = cx - bufferRect.x2, oy = cy - bufferRect.y2;
    bool any = false;
    int16_t err = 0;
    SetClip(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2);
    // The count is fixed before the loop so that the copies being appended are not visited.
    int32_t count = boxCount;
    for (int32_t k = 1; k <= count && err == 0; ++k) {
        const Box b = *BoxTable[k];
        if (b.state != 0) continue;
        any = true;
        AddBox(ClampWorld(b.x1 + ox), ClampWorld(b.y1 + oy), ClampWorld(b.x2 + ox),
               ClampWorld(b.y2 + oy), b.layer, err);
    }
    int32_t labels = labelCount;
    for (int16_t k = 1; k <= labels && err == 0; ++k) {
        const Label& l = *LabelTable[k];
        if (l.state != 0) continue;
        any = true;
        std::string name = l.name;
        AddLabel(ClampWorld(l.x + ox), ClampWorld(l.y + oy), name, err);
    }
    ClipToScreen();
    if (boxCount != undoBoxMark || labelCount != undoLabelMark) MarkLayoutChanged();
    if (!any) {
        ShowMessage(kMessageBufferEmpty);
        EndDraw();
    } else if (err != 0) {
        errorCode = err;
        ShowMessage(kMessageTableFull);
        EndDraw();
    } else {
        EndDraw();
    }
    undoKind = kUndoAppended;
}

void RotateOrMirror() {
    BeginDraw();
    int16_t mx, my;
    MouseWorldPos(mx, my);
    int16_t xmin = Min(mx, markerX), ymin = Min(my, markerY);
    int16_t xmax = Max(mx, markerX), ymax = Max(my, markerY);
    int cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
    // The direction of the drag picks the operation. From a marker at (20, 20), a cursor at (30,
    // 5) rotates, (10, 5) mirrors left to right and (10, 30) mirrors up and down.
    Transform t = mx > markerX ? kRotate : my < markerY ? kMirrorLeftRight : kMirrorUpDown;

    Bounds repaint;
    repaint.Add(xmin, ymin, xmax, ymax);
    for (int32_t i = 1; i <= boxCount; ++i) {
        if (BoxTable[i]->state != 1 || !BoxInsideRect(i, xmin, ymin, xmax, ymax)) continue;
        EraseBox(i);
        // State 3 marks the selection, so a box that lands inside the rectangle again is not
        // transformed twice.
        BoxTable[i]->state = 3;
    }
    for (int32_t i = 1; i <= labelCount; ++i) {
        Label& l = *LabelTable[i];
        if (l.state != 1 || !PointInRect(l.x, l.y, xmin, ymin, xmax, ymax)) continue;
        EraseLabel(i);
        l.state = 3;
    }
    bool any = false;
    for (int32_t i = 1; i <= boxCount; ++i) {
        Box& b = *BoxTable[i];
        if (b.state != 3) continue;
        TransformPoint(t, cx, cy, b.x1, b.y1);
        TransformPoint(t, cx, cy, b.x2, b.y2);
        // A turn can exchange the order of the corners: (0, 0)-(4, 2) about (2, 1) becomes (3, -1)
        // and (1, 3), stored as (1, -1)-(3, 3).
        if (b.x1 > b.x2) std::swap(b.x1, b.x2);
        if (b.y1 > b.y2) std::swap(b.y1, b.y2);
        b.state = 1;
        repaint.Add(b.x1, b.y1, b.x2, b.y2);
        any = true;
    }
    for (int32_t i = 1; i <= labelCount; ++i) {
        Label& l = *LabelTable[i];
        if (l.state != 3) continue;
        TransformPoint(t, cx, cy, l.x, l.y);
        l.state = 1;
        ShowLabel(i);
        any = true;
    }
    // Erasing cleared the planes under neighbouring boxes as well.
    RepaintLiveBoxes(repaint);
    EndDraw();
    if (!any)
        ShowMessage(kMessageNoBox);
    else
        MarkLayoutChanged();
}

// Works in two calls: one on an icon erases it and notes it in iconDrag, and a later one away from
// both icons puts it down at the cursor. The icon's stored position stays unchanged until then.
void MoveSupplyIcon() {
    int16_t vx = WorldToScreenX(vddIcon.x), vy = WorldToScreenY(vddIcon.y);
    int16_t sx = WorldToScreenX(vssIcon.x), sy = WorldToScreenY(vssIcon.y);
    bool wasShown = !cursorHidden;
    HideCursor();
    if (CursorInRect(vx - 1, vy - 2, vx + 9, vy + 15)) {
        EraseVddIcon();
        iconDrag = 1;
    } else if (CursorInRect(sx - 1, sy - 1, sx + 9, sy + 15)) {
        EraseVssIcon();
        iconDrag = 0;
    } else if (iconDrag == 1 || iconDrag == 0) {
        WorldPoint& icon = iconDrag == 1 ? vddIcon : vssIcon;
        MouseWorldPos(icon.x, icon.y);
        DrawSupplyIcon(iconDrag, 1);
        iconDrag = -1;
    }
    if (wasShown) ShowCursor();
}

}  // namespace orb
