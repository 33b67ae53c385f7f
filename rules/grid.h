// The coordinate grid: every distinct x and y coordinate of the boxes involved in a
// question becomes a grid line, and each cell between neighbouring lines holds one
// small caller-defined value (usually a bit per layer). Because every box edge lies
// on a line, a cell is wholly inside or outside each box, so rule checks and the
// diffusion fill become scans along rows and columns. One grid serves every caller
// in turn; nobody may expect it to survive between two commands.
//
// The grid grows with the layout: the coordinate lists take as many lines as the
// boxes bring (a full box table gives at most about 20 000 per axis) and the cell
// storage is sized for the lines in use when the grid is cleared. The storage is
// kept and only ever grown, so repeated checks of one layout allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace orb {

// [1..gridXCount] lambda, ascending, no repeats; index 0 is unused. 32 bits wide so
// that a margin line one beyond a box at the edge of the 16-bit world (x = 32767 + 1)
// is still a line of its own.
extern std::vector<int32_t> gridX;
extern std::vector<int32_t> gridY;  // [1..gridYCount], the same for y
extern int16_t gridXCount, gridYCount;
// gridCell[i][j], i along x (0..gridXCount), j along y (0..gridYCount), valid after
// ClearGrid until lines are added again. Cell (i, j) with 1 <= i < gridXCount and
// 1 <= j < gridYCount is gridX[i]..gridX[i+1] by gridY[j]..gridY[j+1]; column 0 and
// row 0 are never painted and read as 0.
extern uint8_t** gridCell;

// Empties both coordinate lists (the cell storage is kept).
void ResetGrid();

// ---- Building the lines ------------------------------------------------------------------
// Insert a coordinate keeping the list sorted (binary search); nothing if already
// present. overflow := 1 only when the list cannot grow (no memory); it is never
// cleared here.
void AddGridX(int32_t x, int16_t& overflow);
void AddGridY(int32_t y, int16_t& overflow);
// The four coordinates of box i of the box table.
void AddBoxToGrid(int32_t i, int16_t& overflow);

// ---- Painting ------------------------------------------------------------------------------
// Sizes the cell storage for the lines in use, growing it if needed, and sets every
// cell with 0 <= i <= gridXCount and 0 <= j <= gridYCount to 0. When the storage
// cannot be had, overflow := 1 and the grid must not be used.
void ClearGrid(int16_t& overflow);
// Cells inside the rectangle := v, or with mark := cell | v, so painting one layer
// twice changes nothing. A corner that is not on a grid line paints nothing, and so
// does a grid that has not been cleared since its lines were added.
void PaintRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t v, bool mark);

}  // namespace orb
