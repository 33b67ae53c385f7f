// The compiler's router and contact builder. The routing grid is a coarse raster of
// the layout with one cell per cell pitch, each holding what is drawn at its world
// point (empty, metal, p or n diffusion, contact or mixed, metal over diffusion);
// the router joins two cells with paths of three straight legs that avoid what is
// already there, turning diffusion into contacts where a wire changes layer. The
// grid is the router's own storage, apart from the rule checker's coordinate grid,
// so neither can clobber the other in the middle of a command.
#pragma once

#include <cstdint>

namespace orb {

constexpr int kRouteColumns = 312;  // columns -1 .. 310
constexpr int kRouteRows = 207;     // rows -1 .. 205
constexpr int16_t kLastColumn = 310, kLastRow = 205;

// Cell codes of the routing grid.
enum RouteCode : uint8_t {
    kCellEmpty = 0,
    kCellMetal = 1,
    kCellDiffp = 3,
    kCellMixed = 4,  // a contact, or layers that do not mix
    kCellDiffn = 5,
    kCellMetalOverDiff = 6,  // also poly under metal
};

// routingGrid[c + 1][r + 1] is cell (c, r), covering world point (c*p, r*p) with p
// the cell pitch.
extern uint8_t routingGrid[kRouteColumns][kRouteRows];
extern bool routingOverflow;  // a coordinate fell outside the grid and was clamped
// While set, AddBoxAndGrid enters its boxes in the grid and leaves the layout's flags
// to the generation, which marks the finished cell extracted; otherwise it edits the
// layout like any tool.
extern bool cellGenerationActive;
// Set when a route of cellOutNode moved outLabelX/Y onto itself.
extern bool outLabelPlaced;
// Set when AddBox refused a box of the generation because the table was full.
extern bool boxTableFull;

void ResetRoutingGrid();

// ---- Grid conversion (nint of x / p, clamped with routingOverflow) ---------------------
int16_t ColumnOf(int16_t x);
int16_t RowOf(int16_t y);
// The same without clamping or flagging: for the placement checks.
int ExactColumnOf(int16_t x);
int ExactRowOf(int16_t y);
uint8_t RouteCell(int16_t c, int16_t r);  // cells outside the grid read as empty
// The code a cell holding k gets when a box of layer L is entered into it.
uint8_t MergeCellCode(uint8_t k, int16_t layer);

// ---- Entering boxes -----------------------------------------------------------------------
// Clears the grid and enters every live box except n-well and metal 2.
void RasteriseAll();
// Enters box i, enlarged by 1 lambda on every side, into every cell it covers.
void RasteriseBox(int32_t i);
// AddBox (x, y)-(x + w, y + h); in a generation also marks the layout extracted and
// rasterises the box. A full table leaves 58 in errorCode.
void AddBoxAndGrid(int16_t x, int16_t y, int16_t w, int16_t h, int16_t layer);

// ---- Contacts -----------------------------------------------------------------------------
// A contact stack of squares centred on (x, y): kind 6 poly, 4 diffn, 3 diffp (metal,
// cut, and the layer with its surround) or 9 via (metal, via, metal 2). Other kinds
// draw nothing.
void ContactAt(int16_t x, int16_t y, int16_t kind);
void ContactAtCell(int16_t c, int16_t r, int16_t kind);

// ---- Router -------------------------------------------------------------------------------
// Joins cells (c1, r1) and (c2, r2) whose wanted layers are kind1 and kind2 (4 diffn,
// 3 diffp, 7 metal). mode 1: an n-to-n net, never jogs above both ends; mode 0:
// p-to-p, never below both; mode 2: free. New boxes are tagged with node (-1 for
// none); the route of cellOutNode from an n to a p terminal moves the output
// label onto it. err := 1 when no
// path was found within the limit (nothing is drawn then).
void Route(int16_t c1, int16_t r1, int16_t kind1, int16_t c2, int16_t r2, int16_t kind2,
           int32_t node, int16_t mode, int16_t& err);

}  // namespace orb
