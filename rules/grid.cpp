#include "rules/grid.h"

#include <algorithm>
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

void AddBoxToGrid(int16_t i, int16_t& overflow) {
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

// The cells of one walk from the boxes covering it: the boxes are kept in two lists
// ordered by where they start and where they end along the walk, each entry the line
// in the high half and the box in the low half, so merging the two lists visits the
// edges in order.
struct ActiveWalk {
    std::vector<uint64_t> byStart, byEnd;

    static uint64_t Key(int32_t line, size_t box) {
        return static_cast<uint64_t>(static_cast<uint32_t>(line)) << 32 | box;
    }
    std::vector<uint64_t> addStart, addEnd, dropStart, dropEnd;  // changes at this line

    void Add(const SweepItem& b, size_t k) {
        addStart.push_back(Key(b.b1, k));
        addEnd.push_back(Key(b.b2, k));
    }
    void Remove(const SweepItem& b, size_t k) {
        dropStart.push_back(Key(b.b1, k));
        dropEnd.push_back(Key(b.b2, k));
    }
    // Applies the changes of one line: a few by binary search, many (a whole row of
    // boxes starting at one line) by one merge, so a line costs the boxes it touches
    // and not their number times the list's length.
    static void Apply(std::vector<uint64_t>& list, std::vector<uint64_t>& add,
                      std::vector<uint64_t>& drop) {
        constexpr size_t kFew = 8;
        if (drop.size() <= kFew) {
            for (uint64_t key : drop) {
                auto at = std::lower_bound(list.begin(), list.end(), key);
                if (at != list.end() && *at == key) list.erase(at);
            }
        } else {
            std::sort(drop.begin(), drop.end());
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&drop](uint64_t key) {
                                          return std::binary_search(drop.begin(), drop.end(), key);
                                      }),
                       list.end());
        }
        if (add.size() <= kFew) {
            for (uint64_t key : add)
                list.insert(std::lower_bound(list.begin(), list.end(), key), key);
        } else {
            std::sort(add.begin(), add.end());
            const size_t old = list.size();
            list.insert(list.end(), add.begin(), add.end());
            std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(old),
                               list.end());
        }
        add.clear();
        drop.clear();
    }
    void Apply() {
        Apply(byStart, addStart, dropStart);
        Apply(byEnd, addEnd, dropEnd);
    }

    // The maximal runs over the cells 1..count-1.
    void Runs(const std::vector<SweepItem>& items, const uint8_t* valueOf, int32_t count,
              std::vector<GridRun>& runs) const {
        runs.clear();
        runs.push_back({1, valueOf[0]});
        int covering[kGridGroups] = {};
        size_t s = 0, e = 0;
        while (s < byStart.size() || e < byEnd.size()) {
            const uint64_t next = std::min(s < byStart.size() ? byStart[s] >> 32 : UINT64_MAX,
                                           e < byEnd.size() ? byEnd[e] >> 32 : UINT64_MAX);
            for (; s < byStart.size() && byStart[s] >> 32 == next; ++s)
                ++covering[items[byStart[s] & 0xFFFFFFFFu].group];
            for (; e < byEnd.size() && byEnd[e] >> 32 == next; ++e)
                --covering[items[byEnd[e] & 0xFFFFFFFFu].group];
            const int32_t line = static_cast<int32_t>(next);
            if (line >= count) break;
            int mask = 0;
            for (int g = 0; g < kGridGroups; ++g)
                if (covering[g] > 0) mask |= 1 << g;
            const uint8_t v = valueOf[mask];
            if (v == runs.back().value) continue;
            if (runs.back().from == line) {
                runs.back().value = v;
                if (runs.size() > 1 && runs[runs.size() - 2].value == v) runs.pop_back();
            } else {
                runs.push_back({line, v});
            }
        }
    }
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

bool SweepGrid(bool columns, const GridWalkVisit& visit) {
    const int32_t across = columns ? gridXCount : gridYCount;
    const int32_t along = columns ? gridYCount : gridXCount;
    try {
        std::vector<SweepItem> items;
        items.reserve(swept.boxes.size());
        for (const SweptBox& b : swept.boxes)
            items.push_back(columns ? SweepItem{b.x1, b.x2, b.y1, b.y2, b.group}
                                    : SweepItem{b.y1, b.y2, b.x1, b.x2, b.group});
        // Boxes by the line where they start and where they stop covering the walk
        // (counting sort: the lines are small integers).
        std::vector<size_t> startAt(static_cast<size_t>(across) + 2, 0), endAt = startAt;
        for (const SweepItem& b : items) {
            ++startAt[static_cast<size_t>(b.a1) + 1];
            ++endAt[static_cast<size_t>(b.a2) + 1];
        }
        for (size_t i = 1; i < startAt.size(); ++i) {
            startAt[i] += startAt[i - 1];
            endAt[i] += endAt[i - 1];
        }
        std::vector<size_t> starting(items.size()), ending(items.size());
        {
            std::vector<size_t> s = startAt, e = endAt;
            for (size_t k = 0; k < items.size(); ++k) {
                starting[s[static_cast<size_t>(items[k].a1)]++] = k;
                ending[e[static_cast<size_t>(items[k].a2)]++] = k;
            }
        }
        ActiveWalk active;
        std::vector<GridRun> runs;
        bool stale = true;
        for (int32_t line = 1; line <= across; ++line) {
            const size_t l = static_cast<size_t>(line);
            for (size_t p = endAt[l]; p < endAt[l + 1]; ++p) {
                active.Remove(items[ending[p]], ending[p]);
                stale = true;
            }
            for (size_t p = startAt[l]; p < startAt[l + 1]; ++p) {
                active.Add(items[starting[p]], starting[p]);
                stale = true;
            }
            if (stale) {
                active.Apply();
                active.Runs(items, swept.valueOf, along, runs);
            }
            stale = false;
            visit(line, runs);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace orb
