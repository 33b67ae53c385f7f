#include "rules/grid.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "model/layout.h"

namespace orb {

std::vector<int32_t> gridX(2, 0);
std::vector<int32_t> gridY(2, 0);
int16_t gridXCount = 0, gridYCount = 0;
uint8_t** gridCell = nullptr;

namespace {

// The cells live in one block, column by column (a column is the cells of one i, so
// a vertical walk reads consecutive bytes). Grown only, never shrunk: the largest
// grid of the run stays allocated, as the fixed grid used to be.
std::vector<uint8_t> cellStore;
std::vector<uint8_t*> columns;
// Lines the columns were laid out for at the last ClearGrid; -1 while the lines
// have changed since, so that painting cannot reach past the storage.
int16_t cellsX = -1, cellsY = -1;

// A full box table brings at most 20 000 distinct coordinates per axis plus the
// callers' margins; the 16-bit counts stop well before that could matter.
constexpr int kMaxLines = INT16_MAX - 2;

// Sorted insert into lines[1..count]; lines.size() stays count + 2 so that the line
// after the last one can always be read.
void AddLine(std::vector<int32_t>& lines, int16_t& count, int32_t v, int16_t& overflow) {
    auto first = lines.begin() + 1, last = lines.begin() + 1 + count;
    auto at = std::lower_bound(first, last, v);
    if (at != last && *at == v) return;
    if (count >= kMaxLines) {
        overflow = 1;
        return;
    }
    try {
        lines.insert(at, v);
    } catch (const std::bad_alloc&) {
        overflow = 1;
        return;
    }
    ++count;
    lines.resize(static_cast<size_t>(count) + 2);
    cellsX = cellsY = -1;
}

// Index of v in lines[from..count], or 0.
int FindLine(const std::vector<int32_t>& lines, int count, int from, int32_t v) {
    auto first = lines.begin() + from, last = lines.begin() + 1 + count;
    if (from > count) return 0;
    auto at = std::lower_bound(first, last, v);
    return at != last && *at == v ? static_cast<int>(at - lines.begin()) : 0;
}

}  // namespace

void ResetGrid() {
    gridXCount = gridYCount = 0;
    gridX.assign(2, 0);
    gridY.assign(2, 0);
    cellsX = cellsY = -1;
}

void AddGridX(int32_t x, int16_t& overflow) {
    AddLine(gridX, gridXCount, x, overflow);
}

void AddGridY(int32_t y, int16_t& overflow) {
    AddLine(gridY, gridYCount, y, overflow);
}

void AddBoxToGrid(int32_t i, int16_t& overflow) {
    const Box& b = *BoxTable[i];
    AddGridX(b.x1, overflow);
    AddGridX(b.x2, overflow);
    AddGridY(b.y1, overflow);
    AddGridY(b.y2, overflow);
}

void ClearGrid(int16_t& overflow) {
    // One spare column and row beyond the last line, as the fixed grid had.
    const size_t stride = static_cast<size_t>(gridYCount) + 2;
    const size_t width = static_cast<size_t>(gridXCount) + 2;
    const size_t need = width * stride;
    if (cellStore.size() < need) {
        std::vector<uint8_t>().swap(cellStore);  // let the old block go before the new one
        try {
            cellStore.resize(need);
        } catch (const std::bad_alloc&) {
            std::vector<uint8_t>().swap(cellStore);
            columns.clear();
            gridCell = nullptr;
            cellsX = cellsY = -1;
            overflow = 1;
            return;
        }
    }
    try {
        columns.resize(width);
    } catch (const std::bad_alloc&) {
        overflow = 1;
        return;
    }
    for (size_t i = 0; i < width; ++i) columns[i] = cellStore.data() + i * stride;
    gridCell = columns.data();
    std::memset(cellStore.data(), 0, need);
    cellsX = gridXCount;
    cellsY = gridYCount;
}

void PaintRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t v, bool mark) {
    if (!gridCell || cellsX != gridXCount || cellsY != gridYCount) return;
    int i = FindLine(gridX, gridXCount, 1, x1);
    int j = FindLine(gridY, gridYCount, 1, y1);
    if (i == 0 || j == 0) return;
    int k = FindLine(gridX, gridXCount, i, x2);
    int l = FindLine(gridY, gridYCount, j, y2);
    if (k == 0 || l == 0) return;
    for (int p = i; p < k; ++p) {
        uint8_t* column = gridCell[p];
        for (int q = j; q < l; ++q) column[q] = mark ? uint8_t(column[q] | v) : v;
    }
}

}  // namespace orb
