// Framed windows and numbered buttons, the two things every panel of the system is
// built from. Buttons are rectangles drawn in one of five styles and registered in a
// table so that a click is resolved by asking which button holds the cursor; they are
// numbered in the order they were added. Tables are stacked in levels: a dialog pushes
// a level for its own buttons, and popping it brings back those of the screen beneath.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

struct Button {
    int16_t x1, y1, x2, y2;  // screen pixels, y up, inclusive; valid when x1 < x2
    uint8_t style;           // 0 hot zone, 1 outline, 2 raised, 3 pale block, 4 framed slot
};

constexpr int kButtonLevels = 3;       // levels 0..2; 1 is the main screen, 2 the dialogs
constexpr int kButtonsPerLevel = 100;  // slots 1..100 of each level
// A cleared slot: x1 > x2, so it is never valid and never hit.
constexpr int16_t kClearedX1 = 32000, kClearedX2 = -32000;

// ButtonLevels[level][slot], slot 1..100 (index 0 unused).
extern Button ButtonLevels[kButtonLevels][kButtonsPerLevel + 1];
extern int16_t buttonLevel;  // level in use: 1 at start, afterwards 1 or 2
extern int16_t buttonCount;  // slots in use at that level, 0..100

// Level 1, no buttons, every slot of every level cleared.
void ResetButtons();

// ---- Registering and finding buttons -------------------------------------------------
void ClearButtons();  // the current level: count 0, all its slots cleared
// Draws the button and stores it in the next slot (a 101st overwrites slot 100);
// ends with the blue plane selected and ink 1. Style 4 registers the rectangle
// shrunk by 1 on every side.
void AddButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t style);
void AddButtonRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t style);
// Exclusive-or highlight of button n (1..buttonCount; anything else is ignored), so
// a second call restores it.
void InvertButton(int16_t n);
// The highest-numbered button holding the cursor (border pixels count), 0 if none.
int16_t ButtonUnderCursor();
// Moves the cursor to the centre of button n (1..buttonCount).
void CursorToButton(int16_t n);
void PushButtonLevel();  // the slots are not cleared; count 0
// Recounts the consecutive valid slots from 1 at the level below (at most 99).
void PopButtonLevel();

// ---- Drawing ---------------------------------------------------------------------------
// A window with frame and shadow; a non-empty title adds a 22-pixel title bar above
// y2. Leaves the blue plane selected, ink 1 and the clip at the whole screen.
void DrawWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& title);
// A 9 x 11 triangle at (x, y) plus the origin: kind 0 up, 1 down, 2 right, 3 left.
void DrawArrowMark(int16_t x, int16_t y, int16_t kind);

}  // namespace orb
