// The cell library: a menu of nine generators that write ordinary boxes into the
// layout from the rule values of the loaded technology: contacts from diffusion or
// poly to metal, a via, n- and p-channel transistors with gates in series, a stored
// cell read from a layout file, a ring of bonding pads with supply rings around the
// drawing, and an array that repeats a marked area. Nothing generated is remembered
// as a device afterwards.
// The geometry (generators/devices.cpp) takes its numbers as parameters and only adds
// boxes and labels; the menu and its dialogs (generators/library.cpp) are its caller.
// Needs the technology (rules/technology.h), the compiler's contact builder
// (compiler/router.h) and the layout reader's inserting mode (files/layoutfile.h).
#pragma once

#include <cstdint>

#include "model/layout.h"

namespace orb {

// ---- State ----------------------------------------------------------------------------
extern int16_t libraryChoice;  // menu item last used, 1..9 (0 after a click off the items)
// Where the cursor stood when the menu opened, screen pixels; the placing generators
// bring the cursor back there.
extern int16_t libraryCursorX, libraryCursorY;

// libraryChoice 1, cursor position 0.
void ResetLibrary();

// Menu items, numbered as their buttons.
enum LibraryItem : int16_t {
    kItemContactDiffn = 1,
    kItemContactDiffp = 2,
    kItemContactPoly = 3,
    kItemVia = 4,
    kItemNmos = 5,
    kItemPmos = 6,
    kItemInsert = 7,
    kItemChip = 8,
    kItemRepeat = 9,
};
constexpr int16_t kLibraryItems = 9;

// What a generator could not do. Nothing of the device is added in either case.
enum GeneratorError : int16_t {
    kGeneratorOk = 0,
    kGeneratorOutside = 1,  // it would reach past the +-32000 world (message 5)
    kGeneratorTableFull =
        kErrorBoxesFull,  // its boxes or labels would not fit the tables (message 8)
};

// ---- Contacts -------------------------------------------------------------------------
// kind: kDiffn, kDiffp or kPoly for a contact to metal, kMetal2 for the via.
// Side of the stack's outer square, lambda: 2 r405 + r401 for diffusion, 2 r404 + r401
// for poly, 2 r703 + r601 for the via.
int16_t ContactSide(int16_t kind);
// How far the stack's lower-left corner lies left of and below the clicked point:
// half the side (one more for the via).
int16_t ContactHalf(int16_t kind);
// The stack with its outer square's lower-left corner at (x, y), built by the
// compiler's contact builder (cut and its surrounding squares).
void AddContact(int16_t x, int16_t y, int16_t kind, int16_t& err);

// ---- MOS transistors ------------------------------------------------------------------
// The transistor relative to its lower-left corner, lambda; 32 bits because a wide
// device of 100 long gates is larger than the world.
struct MosShape {
    int32_t le;   // pitch length: max(L, r502)
    int32_t cp;   // contact pitch r401 + r402
    int32_t nc;   // contacts in each of the two end columns
    int32_t xs;   // left edge of the first gate
    int32_t gp;   // gate pitch
    int32_t xl;   // left edge of the last contact column
    int32_t xr;   // device width
    int32_t yt;   // device height (the poly's length)
    int32_t yc;   // bottom of the first contact row
    int32_t yct;  // top of the contact metal
};
// w, l: channel width and length; gates: transistors in series on one diffusion
// strip. The end columns hold as many contacts as fit with r405 of diffusion on
// every side (none below w = r401 + r402).
MosShape MosGeometry(int16_t w, int16_t l, int16_t gates);
// Boxes AddMos adds for that shape (kind kDiffn or kDiffp).
int MosBoxCount(const MosShape& s, int16_t gates, int16_t kind);
// The transistor with its lower-left corner at (x, y): the diffusion strip, one poly
// gate l wide per gate, metal and contacts over the two ends, and for kDiffp in an
// n-well process (wellKind 2) the n-well around the strip.
void AddMos(int x, int y, int16_t w, int16_t l, int16_t gates, int16_t kind, int16_t& err);

// ---- Pad ring -------------------------------------------------------------------------
// The ring around layout bounds b, lambda, 32 bits.
struct PadRingShape {
    int32_t x0, y0;  // inner corner: the bounds less padRingMargin + 10
    int32_t xM, yM;  // outer corner, on the pad pitch, widened for nx and ny pads
    int32_t pitch;   // padSize + padSpacing
    int32_t q;       // pitch div 4: how far pads sit along their row from the corner
    int32_t band;    // distance between the outer ring and the inner corner
    int32_t gap;     // metal between a pad and the ring on its near side
};
// The rings lie pitch apart and pads sit q - 15 from a ring's edge, as long as a pad
// then clears the other ring by r502; otherwise the band between the rings widens
// so that every pad clears both rings by at least r502 and is shorted to neither.
PadRingShape PadRingGeometry(const WorldRect& b, int16_t nx, int16_t ny);
// Boxes and labels AddPadRing adds.
int PadRingBoxCount(int16_t nx, int16_t ny);
int PadRingLabelCount(int16_t nx);
// The outer (Vss) and inner (Vdd) metal rings and nx pads in the bottom and top rows,
// ny in the left and right columns; with nx > 1 the second bottom pad is strapped to
// the outer ring and labelled "Vss", the second top pad to the inner ring and
// labelled "Vdd". Returns the lower-left corner of the last pad placed, where the
// caller puts the marker (nothing is placed when err is set).
WorldPoint AddPadRing(const WorldRect& b, int16_t nx, int16_t ny, int16_t& err);

// ---- Array ----------------------------------------------------------------------------
// Repeats the paste buffer's boxes (every deleted box) nx times in x and ny times in
// y at the pitch of their bounding box; the first copy stands where the buffer's
// boxes were, and labels are not repeated. undo: the boxes added after the first copy
// are what Undo removes, so Undo leaves the area as it was before it was repeated.
// found := false (nothing added) when the buffer holds no box.
void RepeatBuffer(int16_t nx, int16_t ny, bool& found, int16_t& err);

// ---- The menu and its commands (generators/library.cpp) --------------------------------
// Tool 10 and F10: the menu loop. Arrows move the highlight (up and page up +3, down
// and page down -3, left -1, right +1, within 1..9), a release, Enter or space runs
// the item under the cursor, Escape leaves, "i" prints. Undo then removes everything
// the item added; an item that added nothing leaves the undo of before in place.
void OpenLibrary();
// Items 1..4: the contact (kind as for AddContact) hangs as a dotted box below and
// left of the cursor; a click in the drawing window places it, Escape does not.
void PlaceContact(int16_t kind);
// Items 5 and 6 (kDiffn, kDiffp): asks width, length and gates, then places the
// transistor with its upper-right corner at the click.
void PlaceMos(int16_t kind);
// Item 7: a layout file chosen in the file selector is added as a cell with its lower-
// left corner at the marker. A file that cannot be read (message 12) or is not read
// whole (message 11) leaves the drawing unchanged.
void InsertCell();
// Item 8: asks the pad counts and builds the ring around the drawing.
void MakePadRing();
// Item 9: erases the area between the marker and the cursor into the paste buffer,
// asks the repetition counts and arrays it. Message 6 when the area holds no box.
void RepeatArea();

}  // namespace orb
