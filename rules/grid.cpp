#include "rules/grid.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <new>

#include "model/layout.h"

namespace orb {

std::vector<int32_t> gridX(2, 0);
std::vector<int32_t> gridY(2, 0);
int32_t gridXCount = 0, gridYCount = 0;
uint8_t** gridCell = nullptr;

namespace {

// The cells live in one block, column by column (a column is the cells of one i, so
// a vertical walk reads consecutive bytes). Grown only, never shrunk: the largest
// grid of the run stays allocated, as the fixed grid used to be.
std::vector<uint8_t> cellStore;
std::vector<uint8_t*> columns;
// Lines the columns were laid out for at the last ClearGrid; -1 while the lines
// have changed since, so that painting cannot reach past the storage.
int32_t cellsX = -1, cellsY = -1;

// The 16-bit world has 65 536 coordinates per axis, and the callers add a few
// margins beyond it.
constexpr int32_t kMaxLines = 1 << 17;

// Sorted insert into lines[1..count]; lines.size() stays count + 2 so that the line
// after the last one can always be read.
void AddLine(std::vector<int32_t>& lines, int32_t& count, int32_t v, int16_t& overflow) {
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

// ---- The swept grid ---------------------------------------------------------------------

namespace {

// A box of the swept grid: its edges first as coordinates, then as line indices.
struct SweptBox {
    int32_t x1, y1, x2, y2;
    uint8_t group;
};

struct SweptGrid {
    uint8_t valueOf[1 << kGridGroups] = {};
    std::vector<SweptBox> boxes;
    std::vector<int32_t> xs, ys;  // lines as added, sorted by FinishSweptGrid
};
SweptGrid swept;

// The sorted, distinct values of v as lines[1..count], with the spare entries the
// cell table keeps (index 0 and one past the end).
void SortLines(std::vector<int32_t>& v, std::vector<int32_t>& lines, int32_t& count) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    lines.assign(v.size() + 2, 0);
    std::copy(v.begin(), v.end(), lines.begin() + 1);
    count = static_cast<int32_t>(v.size());
}

int32_t LineOf(const std::vector<int32_t>& lines, int32_t count, int32_t v) {
    return static_cast<int32_t>(std::lower_bound(lines.begin() + 1, lines.begin() + 1 + count, v) -
                                lines.begin());
}

// A box of the sweep, along the sweep (a1..a2) and along the walk (b1..b2), in lines.
struct SweepItem {
    int32_t a1, a2, b1, b2;
    uint8_t group;
};

}  // namespace

void BeginSweptGrid(const uint8_t (&valueOf)[1 << kGridGroups]) {
    std::copy(std::begin(valueOf), std::end(valueOf), swept.valueOf);
    swept.boxes.clear();
    swept.xs.clear();
    swept.ys.clear();
    ResetGrid();
}

void AddSweptLineX(int32_t x) {
    swept.xs.push_back(x);
}

void AddSweptLineY(int32_t y) {
    swept.ys.push_back(y);
}

void AddSweptBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int group) {
    swept.xs.push_back(x1);
    swept.xs.push_back(x2);
    swept.ys.push_back(y1);
    swept.ys.push_back(y2);
    if (x1 < x2 && y1 < y2) swept.boxes.push_back({x1, y1, x2, y2, static_cast<uint8_t>(group)});
}

void SetGridLines(std::vector<int32_t> xs, std::vector<int32_t> ys) {
    SortLines(xs, gridX, gridXCount);
    SortLines(ys, gridY, gridYCount);
    cellsX = cellsY = -1;
}

namespace {

// Coordinates of the 16-bit world and the margins just beyond it: a table indexed by
// coordinate gives the lines in order and each coordinate's line, without sorting or
// searching.
constexpr int32_t kTableLow = -32770, kTableHigh = 32770;
std::vector<int32_t> lineAtX, lineAtY;  // [coordinate - kTableLow]: its line, 0 for none

bool TableLines(const std::vector<int32_t>& v, std::vector<int32_t>& lines, int32_t& count,
                std::vector<int32_t>& at) {
    // A few thousand coordinates sort faster than the table is cleared.
    if (v.size() < 4096) return false;
    for (int32_t c : v)
        if (c < kTableLow || c > kTableHigh) return false;
    at.assign(static_cast<size_t>(kTableHigh - kTableLow) + 1, 0);
    for (int32_t c : v) at[static_cast<size_t>(c - kTableLow)] = 1;
    lines.clear();
    lines.push_back(0);
    count = 0;
    for (size_t k = 0; k < at.size(); ++k)
        if (at[k]) {
            lines.push_back(static_cast<int32_t>(k) + kTableLow);
            at[k] = ++count;
        }
    lines.push_back(0);
    return true;
}

// The lines of one axis and every box's edges on them: by table, or else sorted.
void MapLines(std::vector<int32_t>& v, std::vector<int32_t>& lines, int32_t& count,
              std::vector<int32_t>& at, int32_t SweptBox::*lo, int32_t SweptBox::*hi) {
    if (TableLines(v, lines, count, at)) {
        for (SweptBox& b : swept.boxes) {
            b.*lo = at[static_cast<size_t>(b.*lo - kTableLow)];
            b.*hi = at[static_cast<size_t>(b.*hi - kTableLow)];
        }
        return;
    }
    SortLines(v, lines, count);
    for (SweptBox& b : swept.boxes) {
        b.*lo = LineOf(lines, count, b.*lo);
        b.*hi = LineOf(lines, count, b.*hi);
    }
}

}  // namespace

bool FinishSweptGrid() {
    try {
        MapLines(swept.xs, gridX, gridXCount, lineAtX, &SweptBox::x1, &SweptBox::x2);
        MapLines(swept.ys, gridY, gridYCount, lineAtY, &SweptBox::y1, &SweptBox::y2);
        swept.xs.clear();
        swept.ys.clear();
    } catch (const std::bad_alloc&) {
        ResetGrid();
        return false;
    }
    cellsX = cellsY = -1;  // the cell table no longer matches the lines
    return true;
}

bool GridWalk::Changed(int32_t j) const {
    auto after = std::upper_bound(changed.begin(), changed.end(), j,
                                  [](int32_t v, const GridChange& c) { return v < c.from; });
    return after != changed.begin() && j < std::prev(after)->to;
}

namespace {

// The walk and the coverage of its cells, changed box by box.
struct WalkCover {
    GridWalk walk;
    std::vector<std::array<int32_t, kGridGroups>> covering;  // [cell]: boxes of each group

    void Start(int32_t count) {
        walk.count = count;
        walk.value.assign(static_cast<size_t>(count) + 1, 0);
        walk.starts.assign(static_cast<size_t>(count) / 64 + 1, 0);
        for (auto& bits : walk.startsOf) bits.assign(walk.starts.size(), 0);
        if (count > 1) walk.starts[0] |= 2, walk.startsOf[0][0] |= 2;  // cell 1, empty
        covering.assign(static_cast<size_t>(count) + 1, {});
    }
    static void SetBit(std::vector<uint64_t>& bits, int32_t j, bool on) {
        uint64_t& word = bits[static_cast<size_t>(j) >> 6];
        const uint64_t bit = uint64_t{1} << (j & 63);
        word = on ? word | bit : word & ~bit;
    }
    // A box of the group starts (d = 1) or stops (d = -1) covering cells b1..b2-1.
    void Change(int32_t b1, int32_t b2, int group, int d, const uint8_t* valueOf) {
        b2 = std::min(b2, walk.count);
        int32_t lo = b2, hi = b1;
        uint8_t values = 0;
        for (int32_t j = b1; j < b2; ++j) {
            auto& c = covering[static_cast<size_t>(j)];
            c[static_cast<size_t>(group)] += d;
            int mask = 0;
            for (int g = 0; g < kGridGroups; ++g)
                if (c[static_cast<size_t>(g)] > 0) mask |= 1 << g;
            const uint8_t v = valueOf[mask];
            uint8_t& old = walk.value[static_cast<size_t>(j)];
            if (v == old) continue;
            values |= static_cast<uint8_t>((old < 8 ? 1u << old : 0u) | (v < 8 ? 1u << v : 0u));
            old = v;
            lo = std::min(lo, j);
            hi = std::max(hi, j + 1);
        }
        if (lo >= hi) return;
        // A cell's change moves the run starts at it and after it.
        for (int32_t j = lo; j <= hi && j < walk.count; ++j) {
            const uint8_t v = walk.value[static_cast<size_t>(j)];
            const bool start = j == 1 || v != walk.value[static_cast<size_t>(j) - 1];
            const bool wasStart = (walk.starts[static_cast<size_t>(j) >> 6] >> (j & 63)) & 1;
            if (!start && !wasStart) continue;  // inside a run before and after
            SetBit(walk.starts, j, start);
            for (int k = 0; k < GridWalk::kTrackedValues; ++k)
                SetBit(walk.startsOf[k], j, start && v == k);
        }
        walk.changed.push_back({lo, hi, values});
    }
    // The changes of one line as sorted, disjoint stretches.
    void MergeChanges() {
        auto& c = walk.changed;
        if (c.size() < 2) return;
        auto byFrom = [](const GridChange& a, const GridChange& b) { return a.from < b.from; };
        if (!std::is_sorted(c.begin(), c.end(), byFrom)) std::sort(c.begin(), c.end(), byFrom);
        size_t out = 0;
        for (size_t k = 1; k < c.size(); ++k) {
            if (c[k].from <= c[out].to) {
                c[out].to = std::max(c[out].to, c[k].to);
                c[out].values |= c[k].values;
            } else {
                c[++out] = c[k];
            }
        }
        c.resize(out + 1);
    }
};

}  // namespace

bool SweepGrid(bool byColumns, const GridWalkVisit& visit) {
    const int32_t across = byColumns ? gridXCount : gridYCount;
    const int32_t along = byColumns ? gridYCount : gridXCount;
    try {
        std::vector<SweepItem> items;
        items.reserve(swept.boxes.size());
        for (const SweptBox& b : swept.boxes)
            items.push_back(byColumns ? SweepItem{b.x1, b.x2, b.y1, b.y2, b.group}
                                      : SweepItem{b.y1, b.y2, b.x1, b.x2, b.group});
        // Boxes by the line where they start and where they stop covering the walk
        // (counting sort: the lines are small integers). Each list holds copies, so
        // the sweep reads both in order instead of jumping about the boxes.
        std::vector<size_t> startAt(static_cast<size_t>(across) + 2, 0), endAt = startAt;
        for (const SweepItem& b : items) {
            ++startAt[static_cast<size_t>(b.a1) + 1];
            ++endAt[static_cast<size_t>(b.a2) + 1];
        }
        for (size_t i = 1; i < startAt.size(); ++i) {
            startAt[i] += startAt[i - 1];
            endAt[i] += endAt[i - 1];
        }
        std::vector<SweepItem> starting(items.size()), ending(items.size());
        {
            std::vector<size_t> s = startAt, e = endAt;
            for (const SweepItem& b : items) {
                starting[s[static_cast<size_t>(b.a1)]++] = b;
                ending[e[static_cast<size_t>(b.a2)]++] = b;
            }
        }
        std::vector<SweepItem>().swap(items);
        WalkCover cover;
        cover.Start(along);
        for (int32_t line = 1; line <= across; ++line) {
            const size_t l = static_cast<size_t>(line);
            cover.walk.changed.clear();
            for (size_t p = endAt[l]; p < endAt[l + 1]; ++p) {
                const SweepItem& b = ending[p];
                cover.Change(b.b1, b.b2, b.group, -1, swept.valueOf);
            }
            for (size_t p = startAt[l]; p < startAt[l + 1]; ++p) {
                const SweepItem& b = starting[p];
                cover.Change(b.b1, b.b2, b.group, 1, swept.valueOf);
            }
            cover.MergeChanges();
            visit(line, cover.walk);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace orb
