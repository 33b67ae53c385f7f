// The coordinate grid: every distinct x and y coordinate of the boxes involved in a
// question becomes a grid line, and each cell between neighbouring lines holds one
// small caller-defined value (usually a bit per layer). Because every box edge lies
// on a line, a cell is wholly inside or outside each box, so rule checks and the
// diffusion fill become scans along rows and columns. One grid serves every caller
// in turn; nobody may expect it to survive between two commands.
//
// The grid comes in two forms over the same lines:
// - the swept grid (below), which keeps only the boxes and walks the columns (or the
//   rows) in turn, keeping one walk's cells from line to line and telling which cells
//   changed, so its memory and time grow with the boxes and their edges, not with
//   lines x lines. The rule checker uses it for every step;
// - the cell table, every cell stored, for small grids where cells are read and
//   written in any order (the diffusion fill builds one per diffusion region).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orb {

// [1..gridXCount] lambda, ascending, no repeats; index 0 is unused. 32 bits wide so
// that a margin line one beyond a box at the edge of the 16-bit world (x = 32767 + 1)
// is still a line of its own.
extern std::vector<int32_t> gridX;
extern std::vector<int32_t> gridY;  // [1..gridYCount], the same for y
extern int32_t gridXCount, gridYCount;
// gridCell[i][j], i along x (0..gridXCount), j along y (0..gridYCount), valid after
// ClearGrid until lines are added again. Cell (i, j) with 1 <= i < gridXCount and
// 1 <= j < gridYCount is gridX[i]..gridX[i+1] by gridY[j]..gridY[j+1]; column 0 and
// row 0 are never painted and read as 0.
extern uint8_t** gridCell;

// Empties both coordinate lists (the cell storage is kept).
void ResetGrid();
// Sets both lists at once from coordinates in any order, repeats allowed (sorting
// them once instead of inserting one by one).
void SetGridLines(std::vector<int32_t> xs, std::vector<int32_t> ys);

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

// ---- The swept grid ---------------------------------------------------------------------
// Built with BeginSweptGrid, the lines and boxes of the question, then FinishSweptGrid;
// read with SweepGrid. The lines are gridX and gridY above, so a run's coordinates are
// read there. The cell table is not touched.

// The groups a box can belong to, and the value of a cell from the groups covering
// it: valueOf[mask], bit g of mask set when a box of group g covers the cell. The
// rule checker's coding is {0, 1, 2, 3} (A 1, B 2, both 3).
constexpr int kGridGroups = 3;
// A run of equal cells of a walk, as a reader lists them.
struct GridRun {
    int32_t from;   // grid line where the run starts; it ends where the next one starts,
                    // the last one at the count of lines along the walk
    uint8_t value;  // of every cell of the run
};
// Empties the lines and the boxes and sets the cell coding.
void BeginSweptGrid(const uint8_t (&valueOf)[1 << kGridGroups]);
// A line of its own (a margin), and a box of group 0..kGridGroups-1 with its four
// edges as lines. A box without area covers no cell.
void AddSweptLineX(int32_t x);
void AddSweptLineY(int32_t y);
void AddSweptBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int group);
// Sorts the lines (gridX, gridXCount, gridY, gridYCount) and finds each box's lines.
// False when the memory could not be had; the grid must not be swept then.
bool FinishSweptGrid();
// Cells of a walk that changed from one line to the next: [from, to), with a bit for
// every value (below 8) such a cell had before or has now.
struct GridChange {
    int32_t from, to;
    uint8_t values;
};

// The cells of one walk of the sweep (a column, or a row), kept up to date from line
// to line: only the cells under boxes that start or end at a line are touched there.
struct GridWalk {
    static constexpr int kTrackedValues = 4;  // values whose run starts are kept apart
    int32_t count = 0;                        // lines along the walk: the cells are 1..count-1
    std::vector<uint8_t> value;               // [0..count] cell values; value[0] = value[count] = 0
    std::vector<uint64_t> starts;  // bit j: a run of equal cells starts at cell j (1 always)
    std::vector<uint64_t> startsOf[kTrackedValues];  // the same for the runs of each value
    // The cells that may differ from the walk at the line before: sorted and disjoint,
    // 1 <= from < to <= count.
    std::vector<GridChange> changed;

    // The first run start >= j, or count when there is none.
    int32_t NextRun(int32_t j) const {
        if (j >= count) return count;
        size_t w = static_cast<size_t>(j) >> 6;
        uint64_t bits = starts[w] & (~uint64_t{0} << (j & 63));
        while (bits == 0) {
            if (++w >= starts.size()) return count;
            bits = starts[w];
        }
        const int32_t at =
            static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
        return at < count ? at : count;
    }
    // The last run start <= j, for 1 <= j < count.
    int32_t PrevRun(int32_t j) const {
        const int32_t at = LastBitUpTo(starts, j);
        return at < 1 ? 1 : at;
    }
    // The last start <= j of a run of value v (v < kTrackedValues), 0 when there is none.
    int32_t PrevRunOf(uint8_t v, int32_t j) const {
        const int32_t at = LastBitUpTo(startsOf[v], j);
        return at < 1 ? 0 : at;
    }
    // The last set bit <= j, or -1.
    static int32_t LastBitUpTo(const std::vector<uint64_t>& bits, int32_t j) {
        size_t w = static_cast<size_t>(j) >> 6;
        const int shift = 63 - (j & 63);
        uint64_t word = (bits[w] << shift) >> shift;
        while (word == 0) {
            if (w == 0) return -1;
            word = bits[--w];
        }
        return static_cast<int32_t>(w * 64 + 63 - static_cast<size_t>(__builtin_clzll(word)));
    }
    // Whether cell j is in one of the changed stretches.
    bool Changed(int32_t j) const;
};
// Calls visit(line, walk) for every column i = 1..gridXCount in turn (byColumns true:
// the walk goes along y over the cells of column i) or every row j = 1..gridYCount
// (along x). False when memory ran out part way.
using GridWalkVisit = std::function<void(int32_t line, const GridWalk& walk)>;
bool SweepGrid(bool byColumns, const GridWalkVisit& visit);

}  // namespace orb
