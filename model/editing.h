// The commands that change boxes interactively: drawing a box, stretching edges and
// moving boxes by dragging, erasing an area into the paste buffer, pasting, rotating
// or mirroring a selection and moving the two supply icons (undo: model/history.h).
// The paste buffer is no store of its own: it is every deleted box and label of the
// layout tables plus bufferRect, which the area erase leaves holding what it removed.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// Undo kinds kept in undoKind (model/layout.h).
enum UndoKind : int16_t {
    kUndoAppended = 0,  // undo deletes the boxes and labels above the marks
    kUndoDeleted = 1,   // undo revives every deleted box and label
    kUndoDrag = 3,      // nothing to undo
    kUndoNothing = 4,
    kUndoLabel = 5,  // nothing to undo
};

extern int16_t iconDrag;  // supply icon picked up: -1 none, 1 Vdd, 0 Vss

// Puts the editing globals back (no icon picked up).
void ResetEditing();

// ---- Shared by every command that edits the layout -------------------------------------
// designModified on, extractionValid off.
void MarkLayoutChanged();
// Undo's marks at the current table ends: what is appended after them is undone.
void SetUndoMarks();

// ---- Box tools (marker and cursor in world coordinates) ------------------------------------
// Tool 1: a box of currentLayer between the marker and the cursor.
void DrawBoxTool();
// A drag from the last press (lastClickX, lastClickY) to the cursor.
void DragTool();
// The drag in world coordinates: P on an edge stretches every filled box sharing it,
// P strictly inside moves the boxes under it; collapsed boxes are deleted. Shows the
// displacement in the status panel and moves the marker to R.
void DragBoxes(int16_t px, int16_t py, int16_t rx, int16_t ry);
// The status text of a drag: "x+3 y-2", "x+5 " (nothing for a zero part).
std::string DisplacementText(int16_t dx, int16_t dy);
// Tool 3: erases the rectangle between the marker and the cursor into the paste
// buffer. Generators call it with interactive false to clear an area.
void EraseArea(bool interactive);
// The area erase on a world rectangle; size is the drag's extent in pixels (a click of
// at most 10 pixels on a label removes only labels).
void EraseRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t size, bool interactive);
// Tool 4: the buffer again with its upper-right corner at the cursor; repeatable.
void Paste();
// Tool 9: cursor right of the marker rotates a quarter turn counter-clockwise, else
// mirrors left-right (cursor below the marker) or up-down.
void RotateOrMirror();
// Start of every point action in the drawing window: a release on an icon picks it
// up, the next release elsewhere puts it down there.
void MoveSupplyIcon();

}  // namespace orb
