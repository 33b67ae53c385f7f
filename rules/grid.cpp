#include "rules/grid.h"

#include "model/layout.h"

namespace orb {

int16_t gridX[kGridMaxX + 1];
int16_t gridY[kGridMaxY + 1];
int16_t gridXCount = 0, gridYCount = 0;
GridColumn* gridCell = nullptr;

namespace {

// Sorted insert into lines[1..count] with room for `limit` values; the insertion
// is a linear search and shift, enough for a few hundred coordinates.
void AddLine(int16_t* lines, int16_t& count, int limit, int16_t v, int16_t& overflow) {
    int i = 1;
    while (i <= count && lines[i] < v) ++i;
    if (i > count) {
        // Appending beyond the limit can only follow a caller that did not add its
        // outermost coordinates first; refuse it like any other overflow.
        if (count >= limit) {
            overflow = 1;
            return;
        }
        lines[++count] = v;
        return;
    }
    if (lines[i] == v) return;
    int last = count;
    if (count < limit)
        last = ++count;
    else
        overflow = 1;
    for (int p = last; p > i; --p) lines[p] = lines[p - 1];
    lines[i] = v;
}

// Index of v in lines[from..count], or 0.
int FindLine(const int16_t* lines, int count, int from, int16_t v) {
    for (int i = from; i <= count; ++i)
        if (lines[i] == v) return i;
    return 0;
}

}  // namespace

void ResetGrid() {
    if (!gridCell) gridCell = new GridColumn[kGridMaxX + 2]();
    gridXCount = gridYCount = 0;
    gridX[1] = 0;
    gridY[1] = 0;
}

void AddGridX(int16_t x, int16_t& overflow) {
    AddLine(gridX, gridXCount, kGridMaxX, x, overflow);
}

void AddGridY(int16_t y, int16_t& overflow) {
    AddLine(gridY, gridYCount, kGridMaxY, y, overflow);
}

void AddBoxToGrid(int16_t i, int16_t& overflow) {
    const Box& b = *BoxTable[i];
    AddGridX(b.x1, overflow);
    AddGridX(b.x2, overflow);
    AddGridY(b.y1, overflow);
    AddGridY(b.y2, overflow);
}

void ClearGrid() {
    if (!gridCell) ResetGrid();
    for (int i = 1; i <= gridXCount; ++i)
        for (int j = 1; j <= gridYCount; ++j) gridCell[i][j] = 0;
}

void PaintRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t v, bool mark) {
    if (!gridCell) return;
    int i = FindLine(gridX, gridXCount, 1, x1);
    int j = FindLine(gridY, gridYCount, 1, y1);
    if (i == 0 || j == 0) return;
    int k = FindLine(gridX, gridXCount, i, x2);
    int l = FindLine(gridY, gridYCount, j, y2);
    if (k == 0 || l == 0) return;
    for (int p = i; p < k; ++p)
        for (int q = j; q < l; ++q) gridCell[p][q] = mark ? uint8_t(gridCell[p][q] | v) : v;
}

}  // namespace orb
