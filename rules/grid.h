// The coordinate grid: every distinct x and y coordinate of the boxes involved in a
// question becomes a grid line, and each cell between neighbouring lines holds one
// small caller-defined value (usually a bit per layer). Because every box edge lies
// on a line, a cell is wholly inside or outside each box, so rule checks and the
// diffusion fill become scans along rows and columns. One grid serves every caller
// in turn; nobody may expect it to survive between two commands.
#pragma once

#include <cstdint>

namespace orb {

constexpr int kGridMaxX = 310;  // distinct x coordinates
constexpr int kGridMaxY = 205;  // distinct y coordinates

extern int16_t gridX[kGridMaxX + 1];  // [1..gridXCount] lambda, ascending, no repeats
extern int16_t gridY[kGridMaxY + 1];  // [1..gridYCount] lambda, ascending, no repeats
extern int16_t gridXCount, gridYCount;
// gridCell[i][j], i along x (0..310), j along y (0..205). Cell (i, j) with
// 1 <= i < gridXCount and 1 <= j < gridYCount is gridX[i]..gridX[i+1] by
// gridY[j]..gridY[j+1]; column 0 and row 0 are never painted and read as 0.
// Allocated once (about 64 KB) and shared: the logic compiler uses it as scratch.
using GridColumn = uint8_t[kGridMaxY + 2];
extern GridColumn* gridCell;

// Allocates the cell storage if needed and empties both coordinate lists.
void ResetGrid();

// ---- Building the lines ------------------------------------------------------------------
// Insert a coordinate keeping the list sorted; nothing if already present. When the
// list is full the insert still happens, the largest value falls off and overflow
// := 1 (it is never cleared here). Callers add their outermost coordinates first, so
// an append at the end never meets the limit.
void AddGridX(int16_t x, int16_t& overflow);
void AddGridY(int16_t y, int16_t& overflow);
// The four coordinates of box i of the box table.
void AddBoxToGrid(int16_t i, int16_t& overflow);

// ---- Painting ------------------------------------------------------------------------------
// Every cell with 1 <= i <= gridXCount and 1 <= j <= gridYCount := 0.
void ClearGrid();
// Cells inside the rectangle := v, or with mark := cell | v, so painting one layer
// twice changes nothing. A corner that is not on a grid line paints nothing.
void PaintRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t v, bool mark);

}  // namespace orb
