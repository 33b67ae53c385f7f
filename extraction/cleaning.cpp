// Layout cleaning and the diffusion fill: bring the drawing into the canonical form
// the node flood needs. Both cleaning phases look at every pair of boxes of a layer
// that could interact, in index order, exactly as a full pairwise scan would, but
// they find those pairs through keys (merge) or a bin index (purge) so that a layer
// of 10^4 boxes costs thousands of pair tests, not tens of millions.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "extraction/boxindex.h"
#include "extraction/extraction.h"
#include "model/compact.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/spatial.h"
#include "rules/grid.h"

namespace orb {

namespace {

const char* const kCleaningTexts[3] = {"Cleaning.", "Cleaning..", "Cleaning..."};
const char* const kPurgeTexts[3] = {"Purge.", "Purge..", "Purge..."};

// No box: past every index of the table.
constexpr int32_t kNoBox = INT32_MAX;

bool Live(int32_t i) {
    return BoxTable[i]->state >= 1;
}

// One poll of the keyboard: true when a key was waiting; Esc also sets aborted.
bool KeyInterrupts(bool& aborted) {
    bool esc = false;
    bool waiting = extractionHooks.keyWaiting(esc);
    if (esc) aborted = true;
    return waiting;
}

// ---- Merge -------------------------------------------------------------------------------

// Boxes of a layer grouped by a pair of coordinates: (x1, x2) for vertical merges,
// (y1, y2) for horizontal ones. Sorted by key, then by index.
struct KeyedBox {
    int32_t key;
    int32_t index;
    bool operator<(const KeyedBox& o) const { return key != o.key ? key < o.key : index < o.index; }
};

int32_t PairKey(int16_t a, int16_t b) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16) |
                                static_cast<uint16_t>(b));
}

// Sorts boxes pushed in index order by key: a stable radix sort on the key, so the
// index order within a group is kept (the order operator< gives) at a few linear
// passes instead of a comparison sort.
void SortByKey(std::vector<KeyedBox>& boxes) {
    std::vector<KeyedBox> other(boxes.size());
    for (int shift = 0; shift < 32; shift += 8) {
        size_t count[257] = {};
        // The sign bit flipped: keys are compared as signed numbers.
        auto digit = [shift](const KeyedBox& b) {
            return ((static_cast<uint32_t>(b.key) ^ 0x80000000u) >> shift) & 0xFFu;
        };
        for (const KeyedBox& b : boxes) ++count[digit(b) + 1];
        // A digit that every key shares (the high bytes of small coordinates) would
        // move nothing.
        if (!boxes.empty() && count[digit(boxes[0]) + 1] == boxes.size()) continue;
        for (int d = 1; d <= 256; ++d) count[d] += count[d - 1];
        for (const KeyedBox& b : boxes) other[count[digit(b)]++] = b;
        boxes.swap(other);
    }
}

// The boxes of one grouping (sorted as above) with, over every range of positions of
// a group, the lowest start and the highest end of the live boxes' other-axis
// ranges. Finding the first box of a group whose range touches a given one then
// descends only into parts that can hold it: on chains and arrays a logarithmic walk
// where scanning the group was linear. Each group has a tree of its own, so a walk
// is as deep as the group is long, over nodes that lie together.
struct GroupTree {
    std::vector<KeyedBox> boxes;
    std::vector<int32_t> lo, hi;  // [node] of every group's tree, one after the other
    struct Group {
        int start, end;  // positions [start, end)
        int base, size;  // its tree: nodes base + 1 .. base + 2 size - 1, leaves from base + size
    };
    std::vector<Group> groups;
    std::vector<int> groupOf;   // [position] its group
    std::vector<int> position;  // [index - first] where the box stands
    int first = 0;

    // yRange: the y range of each box is kept (boxes grouped by x), else its x range.
    void Build(bool yRange, int firstIndex, int lastIndex) {
        SortByKey(boxes);
        first = firstIndex;
        position.assign(static_cast<size_t>(lastIndex - firstIndex + 1), -1);
        for (size_t p = 0; p < boxes.size(); ++p)
            position[boxes[p].index - first] = static_cast<int>(p);
        groups.clear();
        groupOf.resize(boxes.size());
        int nodes = 0;
        for (size_t p = 0; p < boxes.size();) {
            size_t e = p + 1;
            while (e < boxes.size() && boxes[e].key == boxes[p].key) ++e;
            Group g{static_cast<int>(p), static_cast<int>(e), nodes, 1};
            while (g.size < g.end - g.start) g.size *= 2;
            nodes += 2 * g.size;
            for (size_t q = p; q < e; ++q) groupOf[q] = static_cast<int>(groups.size());
            groups.push_back(g);
            p = e;
        }
        lo.assign(static_cast<size_t>(nodes), INT32_MAX);
        hi.assign(static_cast<size_t>(nodes), INT32_MIN);
        for (const Group& g : groups) {
            for (int p = g.start; p < g.end; ++p) {
                const Box& b = *BoxTable[boxes[p].index];
                lo[g.base + g.size + p - g.start] = yRange ? b.y1 : b.x1;
                hi[g.base + g.size + p - g.start] = yRange ? b.y2 : b.x2;
            }
            for (int n = g.size - 1; n >= 1; --n) Pull(g.base, n);
        }
    }
    void Pull(int base, int n) {
        lo[base + n] = std::min(lo[base + 2 * n], lo[base + 2 * n + 1]);
        hi[base + n] = std::max(hi[base + 2 * n], hi[base + 2 * n + 1]);
    }
    void Kill(int index) {
        const int p = position[index - first];
        const Group& g = groups[groupOf[p]];
        int n = g.size + p - g.start;
        lo[g.base + n] = INT32_MAX;
        hi[g.base + n] = INT32_MIN;
        for (n /= 2; n >= 1; n /= 2) Pull(g.base, n);
    }
    // The first local position in [a, size) of group g whose range touches [r1, r2],
    // or -1; node n covers [nodeA, nodeB).
    int First(const Group& g, int n, int nodeA, int nodeB, int a, int32_t r1, int32_t r2) const {
        if (nodeB <= a || lo[g.base + n] > r2 || hi[g.base + n] < r1) return -1;
        if (n >= g.size) return n - g.size;
        const int mid = (nodeA + nodeB) / 2;
        const int p = First(g, 2 * n, nodeA, mid, a, r1, r2);
        return p >= 0 ? p : First(g, 2 * n + 1, mid, nodeB, a, r1, r2);
    }
    // The lowest index >= from in the group of `key` whose range touches [r1, r2];
    // kNoBox when there is none. after: the box with index from - 1, whose
    // place starts the search without one when it is in that group.
    int Next(int32_t key, int from, int after, int32_t r1, int32_t r2) const {
        int a = 0;
        const int hint = position[after - first];
        if (hint >= 0 && boxes[hint].key == key) {
            a = hint + 1;
        } else {
            const auto at = std::lower_bound(boxes.begin(), boxes.end(), KeyedBox{key, from});
            if (at == boxes.end() || at->key != key) return kNoBox;
            a = static_cast<int>(at - boxes.begin());
        }
        if (a >= static_cast<int>(boxes.size()) || boxes[a].key != key) return kNoBox;
        const Group& g = groups[groupOf[a]];
        int p = -1;
        if (g.end - a <= 64) {  // short groups: reading the leaves is cheaper than descending
            for (int q = a; q < g.end && p < 0; ++q)
                if (lo[g.base + g.size + q - g.start] <= r2 &&
                    hi[g.base + g.size + q - g.start] >= r1)
                    p = q;
        } else {
            const int local = First(g, 1, 0, g.size, a - g.start, r1, r2);
            p = local < 0 ? -1 : g.start + local;
        }
        return p < 0 ? kNoBox : boxes[p].index;
    }
};

// Whether box k joins box j as j stands: vertically (the same x1 and x2, touching y
// ranges) or else horizontally (the same y1 and y2, touching x ranges). Joins j.
bool JoinIfAligned(Box& bj, const Box& bk) {
    if (bj.x1 == bk.x1 && bj.x2 == bk.x2 && bk.y1 <= bj.y2 && bk.y2 >= bj.y1) {
        bj.y1 = std::min(bj.y1, bk.y1);
        bj.y2 = std::max(bj.y2, bk.y2);
        return true;
    }
    if (bj.y1 == bk.y1 && bj.y2 == bk.y2 && bk.x1 <= bj.x2 && bk.x2 >= bj.x1) {
        bj.x1 = std::min(bj.x1, bk.x1);
        bj.x2 = std::max(bj.x2, bk.x2);
        return true;
    }
    return false;
}

// What one merge pass knows from the one before, by box index at the pass's start:
// fresh boxes are those whose partners are not all known to be tested (every box in
// the first pass; afterwards the boxes that grew, and those a key made a pass skip).
// Two boxes that are not fresh kept the shapes a full test already found apart, so
// they cannot join now. The pass fills grown for the next one.
struct MergeMarks {
    std::vector<uint8_t> fresh;  // [index] empty: every box is fresh
    std::vector<uint8_t> grown;  // [index] this pass: grew, or was skipped
};

// A layer with at most this many fresh boxes is merged by walking the table for each
// box that can join anything, instead of building the key groups.
constexpr int kFewFresh = 32;

// The pass over a layer with few fresh boxes, with the same joins in the same order
// as the grouped pass below: a box that is not fresh, as long as it has not grown,
// looks only at the later fresh boxes; a fresh or grown box at every later box.
void MergeFewFresh(int first, int last, const std::vector<int>& freshList, MergeMarks& marks,
                   bool& dirty, bool& changed, bool& aborted) {
    auto nextFresh = freshList.begin();
    for (int j = first; j <= last; ++j) {
        while (nextFresh != freshList.end() && *nextFresh <= j) ++nextFresh;
        if (!Live(j)) continue;
        if (KeyInterrupts(aborted)) {
            marks.grown[j] = 1;
            continue;
        }
        Box& bj = *BoxTable[j];
        int from = j + 1;
        if (!marks.fresh[j]) {
            from = last + 1;
            for (auto f = nextFresh; f != freshList.end(); ++f) {
                Box& bk = *BoxTable[*f];
                if (!Live(*f) || !JoinIfAligned(bj, bk)) continue;
                bk.state = 0;
                marks.grown[j] = 1;
                dirty = changed = true;
                from = *f + 1;
                break;
            }
        }
        for (int k = from; k <= last; ++k) {
            Box& bk = *BoxTable[k];
            if (!Live(k) || !JoinIfAligned(bj, bk)) continue;
            bk.state = 0;
            marks.grown[j] = 1;
            dirty = changed = true;
        }
    }
}

// Merge pass over one layer's range. For each box j every later box k is considered
// in index order against j as it has grown so far: the same x1 and x2 with touching
// y ranges joins vertically, else the same y1 and y2 with touching x ranges joins
// horizontally. Only boxes sharing a key can merge, so only those are visited.
// Boxes after j are unchanged since the pass began, which keeps the groups valid.
void MergeLayer(int16_t layer, MergeMarks& marks, bool& dirty, bool& changed, bool& aborted) {
    int first = layerFirst[layer], last = layerLast[layer];
    if (last < first) return;
    if (!marks.fresh.empty()) {
        std::vector<int> freshList;
        for (int i = first; i <= last && freshList.size() <= kFewFresh; ++i)
            if (marks.fresh[i] && Live(i)) freshList.push_back(i);
        if (freshList.size() <= kFewFresh) {
            MergeFewFresh(first, last, freshList, marks, dirty, changed, aborted);
            return;
        }
    }
    GroupTree byX, byY;
    for (int i = first; i <= last; ++i) {
        if (!Live(i)) continue;
        const Box& b = *BoxTable[i];
        byX.boxes.push_back({PairKey(b.x1, b.x2), i});
        byY.boxes.push_back({PairKey(b.y1, b.y2), i});
    }
    byX.Build(true, first, last);
    byY.Build(false, first, last);
    for (int j = first; j <= last; ++j) {
        if (!Live(j)) continue;
        if (KeyInterrupts(aborted)) {
            marks.grown[j] = 1;
            continue;
        }
        Box& bj = *BoxTable[j];
        for (int from = j + 1;;) {
            int kx = byX.Next(PairKey(bj.x1, bj.x2), from, from - 1, bj.y1, bj.y2);
            int ky = byY.Next(PairKey(bj.y1, bj.y2), from, from - 1, bj.x1, bj.x2);
            int k = std::min(kx, ky);
            if (k > last) break;
            Box& bk = *BoxTable[k];
            if (k == kx) {
                bj.y1 = std::min(bj.y1, bk.y1);
                bj.y2 = std::max(bj.y2, bk.y2);
            } else {
                bj.x1 = std::min(bj.x1, bk.x1);
                bj.x2 = std::max(bj.x2, bk.x2);
            }
            byX.Kill(k);
            byY.Kill(k);
            bk.state = 0;
            marks.grown[j] = 1;
            dirty = changed = true;
            from = k + 1;
        }
    }
}

bool InLayerOrder() {
    for (int i = 1; i <= boxCount; ++i) {
        const int16_t layer = BoxTable[i]->layer;
        if (layer < 1 || layer > kLayerCount || (i > 1 && BoxTable[i - 1]->layer > layer))
            return false;
    }
    return true;
}

// Carries the marks of the pass that ended over the compaction that follows it, to
// the indices the next pass will see: compaction keeps the order of the live boxes,
// and the table is then already sorted by layer (every box still on its layer).
void CarryMarks(MergeMarks& marks) {
    marks.fresh.assign(static_cast<size_t>(boxCount) + 1, 0);
    int kept = 0;
    for (int i = 1; i <= boxCount; ++i)
        if (Live(i)) marks.fresh[++kept] = marks.grown[i];
    marks.fresh.resize(static_cast<size_t>(kept) + 1);
}

// ---- Purge -------------------------------------------------------------------------------

struct Piece {
    int16_t x1, y1, x2, y2;
};

bool HasArea(const Piece& p) {
    return p.x1 < p.x2 && p.y1 < p.y2;
}

// The first case that applies to the overlapping pair (j, k): which box goes
// (true: j) and the pieces that replace it. Together with the box that stays the
// pieces cover exactly the pair's union.
bool CutCase(const Box& j, const Box& k, Piece pieces[4]) {
    const int16_t ix1 = std::max(j.x1, k.x1), iy1 = std::max(j.y1, k.y1);
    const int16_t ix2 = std::min(j.x2, k.x2), iy2 = std::min(j.y2, k.y2);
    for (int p = 0; p < 4; ++p) pieces[p] = {0, 0, 0, 0};
    if (k.x1 <= j.x1 && j.x2 <= k.x2) {
        pieces[0] = {j.x1, k.y2, j.x2, j.y2};
        pieces[1] = {j.x1, j.y1, j.x2, k.y1};
        return true;
    }
    if (j.x1 <= k.x1 && k.x2 <= j.x2) {
        pieces[0] = {k.x1, j.y2, k.x2, k.y2};
        pieces[1] = {k.x1, k.y1, k.x2, j.y1};
        return false;
    }
    if (k.y1 <= j.y1 && j.y2 <= k.y2) {
        pieces[0] = {k.x2, j.y1, j.x2, j.y2};
        pieces[1] = {j.x1, j.y1, k.x1, j.y2};
        return true;
    }
    if (j.y1 <= k.y1 && k.y2 <= j.y2) {
        pieces[0] = {j.x2, k.y1, k.x2, k.y2};
        pieces[1] = {k.x1, k.y1, j.x1, k.y2};
        return false;
    }
    pieces[0] = {j.x1, j.y1, ix1, j.y2};
    pieces[1] = {ix1, j.y1, ix2, iy1};
    pieces[2] = {ix1, iy2, ix2, j.y2};
    pieces[3] = {ix2, j.y1, j.x2, j.y2};
    return true;
}

// The purge works on a private copy of the box table that may grow past the table's
// limit, so that cutting never stops half-way for want of room and never has to be
// retried pass after pass: the result replaces the table only when it fits, else the
// layout stays as merged. The copy behaves exactly as the table would (appends at
// the end, the same compaction and sort), so a purge that fits gives the table it
// always gave. During the purge a box's tag holds a stable id, which keys the bin
// index of its layer: the index is built once and only receives the new pieces.
// The copy grows as far as memory allows (the purge is given up when it cannot);
// ids are recycled, so they stay below its size.

// Each bin is a list threaded through one pool, so binning a layer allocates a few
// vectors instead of one per bin; the order of a bin's ids does not matter, because
// the pairs found are sorted.
// Long and large boxes go to coarser levels of bins (boxindex.h).
struct PurgeBins {
    struct Entry {
        int32_t id;
        int32_t next;  // the bin's next entry, or -1
    };
    std::vector<BinGrid> grids;               // [level]
    std::vector<std::vector<int32_t>> heads;  // [level][bin] first entry of the bin, or -1
    std::vector<Entry> entries;
};

struct PurgeWork {
    std::deque<Box> records;           // storage; references stay valid as it grows
    std::vector<Box*> table{nullptr};  // [1..count] as the box table: index 0 unused
    int count = 0;
    int first[kLayerCount + 1] = {}, last[kLayerCount + 1] = {};
    std::vector<int32_t> tags;     // [id] the box's tag outside the purge
    std::vector<int32_t> where;    // [id] index in table after the last sort or append
    std::vector<uint8_t> fresh;    // [id] its pairs have not all been tested yet
    std::vector<uint32_t> stamp;   // [id] query that last returned it
    std::vector<int32_t> freeIds;  // ids of boxes dropped by compaction
    uint32_t query = 0;
    PurgeBins bins[kLayerCount + 1];
    bool binned[kLayerCount + 1] = {};

    void Append(const Box& b, int32_t tag) {
        ++count;
        if (static_cast<int>(table.size()) <= count) {
            records.push_back(b);
            table.push_back(&records.back());
        } else {
            *table[count] = b;
        }
        int32_t id = static_cast<int32_t>(tags.size());
        if (freeIds.empty()) {
            tags.push_back(tag);
            where.push_back(count);
            fresh.push_back(1);
            stamp.push_back(0);
        } else {
            id = freeIds.back();
            freeIds.pop_back();
            tags[id] = tag, where[id] = count, fresh[id] = 1;
        }
        table[count]->tag = id;
        if (binned[b.layer]) Bin(bins[b.layer], id, *table[count]);
    }
    void Sort() {
        SortTableByLayer(table.data(), count, first, last);
        for (int i = 1; i <= count; ++i) where[table[i]->tag] = i;
    }
    void Compact() {
        int kept = 0;
        for (int i = 1; i <= count; ++i) {
            if (table[i]->state != 0)
                std::swap(table[++kept], table[i]);
            else
                freeIds.push_back(table[i]->tag);
        }
        count = kept;
    }

    static void Bin(PurgeBins& bins, int32_t id, const Box& b) {
        const int L = LevelOf(bins.grids, b);
        const BinGrid& g = bins.grids[L];
        std::vector<int32_t>& heads = bins.heads[L];
        if (heads.empty()) heads.assign(static_cast<size_t>(g.nx) * g.ny, -1);
        int bx1, by1, bx2, by2;
        BinSpan(g, b, bx1, by1, bx2, by2);
        for (int by = by1; by <= by2; ++by)
            for (int bx = bx1; bx <= bx2; ++bx) {
                int32_t& head = heads[by * g.nx + bx];
                bins.entries.push_back({id, head});
                head = static_cast<int32_t>(bins.entries.size() - 1);
            }
    }
    // About one bin per box of the layer, over the layer's extent; the pieces cut
    // later lie inside it, because cutting keeps the union.
    void BinLayer(int16_t layer) {
        PurgeBins& g = bins[layer];
        const int n = last[layer] - first[layer] + 1;
        int x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
        for (int i = first[layer]; i <= last[layer]; ++i) {
            const Box& b = *table[i];
            x1 = std::min<int>(x1, b.x1), y1 = std::min<int>(y1, b.y1);
            x2 = std::max<int>(x2, b.x2), y2 = std::max<int>(y2, b.y2);
        }
        BinGrid finest;
        SizeBinGrid(finest, n, x1, y1, x2, y2, 1024);
        SizeBinLevels(g.grids, finest);
        g.heads.assign(g.grids.size(), {});
        g.entries.reserve(static_cast<size_t>(2 * n));
        for (int i = first[layer]; i <= last[layer]; ++i) Bin(g, table[i]->tag, *table[i]);
        binned[layer] = true;
    }
    // Calls visit(index) once for every live box of the layer whose interior overlaps
    // box b's.
    template <typename Visit>
    void Overlapping(int16_t layer, const Box& b, Visit visit) {
        PurgeBins& g = bins[layer];
        if (++query == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            query = 1;
        }
        auto look = [&](int32_t id) {
            if (stamp[id] == query) return;
            stamp[id] = query;
            // A bin may still hold the id of a box that is gone, or that now names a
            // box elsewhere: only the record carrying the id, on this layer, counts.
            const Box& k = *table[where[id]];
            if (k.tag == id && k.layer == layer && k.state != 0 && b.x1 < k.x2 && b.y1 < k.y2 &&
                b.x2 > k.x1 && b.y2 > k.y1)
                visit(where[id]);
        };
        for (size_t L = 0; L < g.grids.size(); ++L) {
            const std::vector<int32_t>& heads = g.heads[L];
            if (heads.empty()) continue;
            const BinGrid& grid = g.grids[L];
            int bx1, by1, bx2, by2;
            BinSpan(grid, b, bx1, by1, bx2, by2);
            for (int by = by1; by <= by2; ++by)
                for (int bx = bx1; bx <= bx2; ++bx)
                    for (int32_t e = heads[by * grid.nx + bx]; e >= 0; e = g.entries[e].next)
                        look(g.entries[e].id);
        }
    }
};

// Purge pass over one layer's range: every pair j < k of live boxes whose interiors
// overlap, in index order, as a scan of all pairs would take them. Only pairs with a
// box whose pairs are untested (new pieces, and boxes a key made the last pass skip)
// can overlap: every other pair was tested before and did not. New pieces go to the
// end of the table, outside the range, and wait for the next pass. tooBig: the copy
// outgrew the highest index and the purge is given up.
void PurgeLayer(PurgeWork& w, int16_t layer, bool& dirty, bool& changed, bool& aborted,
                bool& tooBig) {
    const int first = w.first[layer], last = w.last[layer];
    if (last < first) return;
    if (!w.binned[layer]) w.BinLayer(layer);
    std::vector<std::pair<int, int>> pairs;
    for (int i = first; i <= last; ++i) {
        const Box& b = *w.table[i];
        if (b.state == 0 || !w.fresh[b.tag]) continue;
        w.fresh[b.tag] = 0;
        w.Overlapping(layer, b, [&pairs, i](int k) {
            if (k != i) pairs.emplace_back(std::min(i, k), std::max(i, k));
        });
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    auto next = pairs.begin();
    for (int j = first; j <= last; ++j) {
        auto mine = next;
        while (next != pairs.end() && next->first == j) ++next;
        if (w.table[j]->state == 0) continue;
        // One poll per box rather than per pair: the pairs of a box are found at once.
        if (KeyInterrupts(aborted)) {
            w.fresh[w.table[j]->tag] = 1;  // its pairs wait for the next pass
            continue;
        }
        for (; mine != next; ++mine) {
            Box& a = *w.table[j];
            Box& b = *w.table[mine->second];
            if (a.state == 0) break;
            if (b.state == 0) continue;
            if (!(a.x1 < b.x2 && a.y1 < b.y2 && a.x2 > b.x1 && a.y2 > b.y1)) continue;
            Piece pieces[4];
            const bool cutJ = CutCase(a, b, pieces);
            if (int64_t{w.count} + 4 >= kTableIndexLimit) {
                tooBig = true;
                return;
            }
            Box& gone = cutJ ? a : b;
            gone.state = 0;
            for (const Piece& p : pieces)
                if (HasArea(p)) w.Append(Box{1, p.x1, p.y1, p.x2, p.y2, 0, gone.layer}, currentTag);
            dirty = changed = true;
        }
    }
}

// The purge phase on its working copy. Returns true when the copy went back into the
// box table; false when it would not fit (the table stays as merged).
bool PurgeCopy(bool dirty[], int& counter, bool& aborted) {
    PurgeWork w;
    const size_t room = 2 * static_cast<size_t>(boxCount);
    w.tags.reserve(room), w.where.reserve(room), w.fresh.reserve(room), w.stamp.reserve(room);
    w.table.reserve(room);
    for (int32_t i = 1; i <= boxCount; ++i) w.Append(*BoxTable[i], BoxTable[i]->tag);
    bool changed = true, tooBig = false, cut = false;
    while (changed && !aborted && !tooBig) {
        extractionHooks.status(kPurgeTexts[counter % 3]);
        w.Sort();
        changed = false;
        for (int32_t L = 1; L <= kLayerCount && !tooBig; ++L) {
            if (!dirty[L]) continue;
            dirty[L] = false;
            PurgeLayer(w, L, dirty[L], changed, aborted, tooBig);
        }
        cut = cut || changed;
        if (!aborted) w.Compact();
        if (KeyInterrupts(aborted)) break;
        ++counter;
    }
    // Esc leaves the cutting done so far, dead slots and all, as the table would hold
    // it. Records for the whole result come first, so that running out of memory
    // leaves the table as merged.
    if (!tooBig && w.count > tableLimits.boxes) w.Compact();
    if (tooBig || !ReserveBoxRecords(w.count)) return false;
    for (int32_t i = 1; i <= w.count; ++i) {
        *BoxTable[i] = *w.table[i];
        BoxTable[i]->tag = w.tags[w.table[i]->tag];
    }
    boxCount = w.count;
    if (cut) designModified = true;
    return true;
}

bool Purge(bool dirty[], int& counter, bool& aborted) {
    try {
        return PurgeCopy(dirty, counter, aborted);
    } catch (const std::bad_alloc&) {
        return false;  // the working copy could not grow: the table is as merged
    }
}

// ---- Diffusion fill -------------------------------------------------------------------------

struct TileRun {
    uint8_t value;  // grid value emitted
    int16_t layer;  // layer of its boxes
};
// Emission order of the fill: plain n, plain p, then the n and p channels.
const TileRun kTileRuns[4] = {{1, kDiffn}, {2, kDiffp}, {5, kGaten}, {6, kGatep}};

struct Tile {
    int16_t x1, y1, x2, y2;
    int16_t layer;
};

// Greedy cover of the cells holding v: strips as wide as possible in x, then as
// tall as possible; the cells used are cleared. A rectangular region gives one tile.
void CoverCells(uint8_t v, int16_t layer, std::vector<Tile>& tiles) {
    const int lastI = gridXCount - 1, lastJ = gridYCount - 1;
    int si = 1, sj = 1;
    for (;;) {
        int i0 = 0, j0 = 0;
        for (int i = si; i <= lastI && i0 == 0; ++i)
            for (int j = (i == si ? sj : 1); j <= lastJ; ++j)
                if (gridCell[i][j] == v) {
                    i0 = i;
                    j0 = j;
                    break;
                }
        if (i0 == 0) return;
        si = i0;
        sj = j0;
        int i1 = i0;
        for (int i = i0; i <= lastI && gridCell[i][j0] == v; ++i) {
            gridCell[i][j0] = 0;
            i1 = i;
        }
        int j1 = j0;
        for (;;) {
            int j = j1 + 1;
            if (j > lastJ) break;
            bool full = true;
            for (int i = i0; i <= i1 && full; ++i) full = gridCell[i][j] == v;
            if (!full) break;
            for (int i = i0; i <= i1; ++i) gridCell[i][j] = 0;
            j1 = j;
        }
        // Every tile edge is a box edge or a clamped margin, so 16 bits hold it.
        tiles.push_back({static_cast<int16_t>(gridX[i0]), static_cast<int16_t>(gridY[j0]),
                         static_cast<int16_t>(gridX[i1 + 1]), static_cast<int16_t>(gridY[j1 + 1]),
                         layer});
    }
}

bool IsDiffusion(const Box& b) {
    return b.state != 0 && (b.layer == kDiffn || b.layer == kDiffp);
}

bool IsPoly(const Box& b) {
    return b.state != 0 && b.layer == kPoly;
}

// The diffusion regions of the fill: diffusion boxes that overlap or touch form one
// region, and each region is tiled on a cell table of its own lines, together with
// the poly over it. The greedy cover depends only on the shape of the cells holding
// a value, not on lines that cross it without bounding it, and a region's cells
// never meet another's, so the tiles are those of one grid over the whole layout;
// taken in the order of their lower-left corners (x, then y) they come out as that
// grid's column-by-column scan gives them. Memory grows with the largest region, not
// with the layout.
struct FillRegions {
    std::vector<int> parent;                    // union-find over the diffusion boxes
    std::vector<int> diffusion;                 // box indices
    std::vector<std::pair<int, int>> polyOver;  // (diffusion box k, poly box) overlapping

    int Find(int k) {
        while (parent[static_cast<size_t>(k)] != k)
            k = parent[static_cast<size_t>(k)] =
                parent[static_cast<size_t>(parent[static_cast<size_t>(k)])];
        return k;
    }
    void Join(int a, int b) {
        a = Find(a), b = Find(b);
        if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

bool Overlap(const Box& a, const Box& b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// Diffusion pairs that touch are joined; a poly box overlapping a diffusion box is
// remembered for that box's region. The pairs are found through an index by place.
void FindRegions(FillRegions& r) {
    std::vector<IndexedRect> rects;  // id: k for diffusion box k, -1 - i for poly box i
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (IsDiffusion(b)) {
            rects.push_back({b.x1, b.y1, b.x2, b.y2, static_cast<int32_t>(r.diffusion.size())});
            r.diffusion.push_back(i);
        } else if (IsPoly(b)) {
            rects.push_back({b.x1, b.y1, b.x2, b.y2, -1 - i});
        }
    }
    r.parent.resize(r.diffusion.size());
    for (size_t k = 0; k < r.parent.size(); ++k) r.parent[k] = static_cast<int>(k);
    RectIndex index;
    BuildRectIndex(index, rects);
    for (size_t k = 0; k < r.diffusion.size(); ++k) {
        const Box& bk = *BoxTable[r.diffusion[k]];
        QueryRectIndex(index, bk.x1, bk.y1, bk.x2, bk.y2, [&](const IndexedRect& o) {
            if (o.id >= 0) {
                if (static_cast<size_t>(o.id) > k) r.Join(static_cast<int>(k), o.id);
            } else if (Overlap(bk, *BoxTable[-1 - o.id])) {
                r.polyOver.push_back({static_cast<int>(k), -1 - o.id});
            }
            return true;
        });
    }
}

// The tiles of one region (its diffusion boxes and the poly over them) on a cell
// table of its own lines; the poly is cut to the region's bounds.
bool TileRegion(const std::vector<int>& boxes, const std::vector<int>& polys,
                std::vector<Tile> (&byRun)[4]) {
    int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
    std::vector<int32_t> xs, ys;
    for (int i : boxes) {
        const Box& b = *BoxTable[i];
        x1 = std::min<int32_t>(x1, b.x1), y1 = std::min<int32_t>(y1, b.y1);
        x2 = std::max<int32_t>(x2, b.x2), y2 = std::max<int32_t>(y2, b.y2);
        xs.insert(xs.end(), {b.x1, b.x2});
        ys.insert(ys.end(), {b.y1, b.y2});
    }
    auto cut = [&](const Box& b) {
        return Box{b.state,
                   static_cast<int16_t>(std::max<int32_t>(b.x1, x1)),
                   static_cast<int16_t>(std::max<int32_t>(b.y1, y1)),
                   static_cast<int16_t>(std::min<int32_t>(b.x2, x2)),
                   static_cast<int16_t>(std::min<int32_t>(b.y2, y2)),
                   b.tag,
                   b.layer};
    };
    for (int i : polys) {
        const Box c = cut(*BoxTable[i]);
        xs.insert(xs.end(), {c.x1, c.x2});
        ys.insert(ys.end(), {c.y1, c.y2});
    }
    SetGridLines(std::move(xs), std::move(ys));
    int16_t overflow = 0;
    ClearGrid(overflow);
    if (overflow) return false;
    // Diffusion n first, p over it, poly marked on top: 1 n, 2 p, 4 poly alone,
    // 5 n channel, 6 p channel.
    for (int16_t layer : {kDiffn, kDiffp})
        for (int i : boxes) {
            const Box& b = *BoxTable[i];
            if (b.layer == layer) PaintRect(b.x1, b.y1, b.x2, b.y2, layer == kDiffn ? 1 : 2, false);
        }
    for (int i : polys) {
        const Box c = cut(*BoxTable[i]);
        PaintRect(c.x1, c.y1, c.x2, c.y2, 4, true);
    }
    for (int run = 0; run < 4; ++run)
        CoverCells(kTileRuns[run].value, kTileRuns[run].layer, byRun[run]);
    return true;
}

// Every tile of the fill in the order of kTileRuns, each run's tiles by their
// lower-left corner. False when a region's cells could not be had.
bool TileDiffusion(std::vector<Tile>& tiles) {
    std::vector<Tile> byRun[4];
    try {
        FillRegions r;
        FindRegions(r);
        const int n = static_cast<int>(r.diffusion.size());
        // The members of each region, and its poly, grouped by the region's root.
        std::vector<std::pair<int, int>> members;  // (root, box index)
        for (int k = 0; k < n; ++k)
            members.push_back({r.Find(k), r.diffusion[static_cast<size_t>(k)]});
        std::sort(members.begin(), members.end());
        std::vector<std::pair<int, int>> polys;  // (root, poly box)
        for (const auto& [k, p] : r.polyOver) polys.push_back({r.Find(k), p});
        std::sort(polys.begin(), polys.end());
        polys.erase(std::unique(polys.begin(), polys.end()), polys.end());
        std::vector<int> boxes, over;
        size_t q = 0;
        for (size_t a = 0; a < members.size();) {
            const int root = members[a].first;
            boxes.clear();
            over.clear();
            for (; a < members.size() && members[a].first == root; ++a)
                boxes.push_back(members[a].second);
            while (q < polys.size() && polys[q].first < root) ++q;
            for (; q < polys.size() && polys[q].first == root; ++q) over.push_back(polys[q].second);
            if (!TileRegion(boxes, over, byRun)) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (auto& run : byRun) {
        std::sort(run.begin(), run.end(), [](const Tile& a, const Tile& b) {
            return a.x1 != b.x1 ? a.x1 < b.x1 : a.y1 < b.y1;
        });
        tiles.insert(tiles.end(), run.begin(), run.end());
    }
    ResetGrid();
    return true;
}

}  // namespace

void CleanLayout(bool& aborted) {
    drawOnAdd = false;
    CompactBoxes();
    aborted = false;
    errorCode = 0;
    bool changed = true;
    bool dirty[kLayerCount + 1];
    std::fill(dirty, dirty + kLayerCount + 1, true);
    int counter = 0;

    MergeMarks marks;
    while (changed && !aborted) {
        extractionHooks.status(kCleaningTexts[counter % 3]);
        if (!InLayerOrder()) marks.fresh.clear();  // the sort would move boxes
        SortBoxesByLayer();
        changed = false;
        marks.grown.assign(static_cast<size_t>(boxCount) + 1, 0);
        for (int16_t L = 1; L <= kLayerCount; ++L) {
            if (!dirty[L]) continue;
            dirty[L] = false;
            MergeLayer(L, marks, dirty[L], changed, aborted);
        }
        CarryMarks(marks);
        CompactBoxes();
        ++counter;
    }

    changed = !KeyInterrupts(aborted);
    std::fill(dirty, dirty + kLayerCount + 1, true);
    // A purge whose pieces would not all fit into the table is not made: the layout
    // keeps its overlaps, whole.
    if (changed && !aborted && !Purge(dirty, counter, aborted) && !aborted) {
        errorCode = kErrorBoxesFull;
        messageShortage = "boxes";
        extractionHooks.condition(kMessageTableFull);
    }
    SortBoxesByLayer();
    drawOnAdd = true;
}

void FillDiffusion(int16_t& overflow) {
    drawOnAdd = false;
    overflow = 0;
    designModified = true;
    extractionHooks.status("Fill diff...");

    // The tiling is computed before any diffusion box goes, so a table too small for
    // it, or a region whose cells cannot be had, leaves the layout as it was.
    std::vector<Tile> tiles;
    if (!TileDiffusion(tiles)) {
        overflow = 1;
        messageShortage = "the coordinate grid";
        extractionHooks.condition(kMessageGridFull);
        drawOnAdd = true;
        return;
    }
    int keep = 0;
    for (int i = 1; i <= boxCount; ++i)
        if (BoxTable[i]->state != 0 && !IsDiffusion(*BoxTable[i])) ++keep;
    // Room for every tile before any diffusion box goes.
    if (!ReserveBoxRecords(int64_t{keep} + static_cast<int64_t>(tiles.size()))) {
        overflow = 2;
        errorCode = kErrorBoxesFull;
        messageShortage = "boxes";
        extractionHooks.condition(kMessageTableFull);
        drawOnAdd = true;
        return;
    }
    for (int i = 1; i <= boxCount; ++i)
        if (IsDiffusion(*BoxTable[i])) BoxTable[i]->state = 0;
    CompactBoxes();
    CompactLabels();
    int16_t err = 0;
    for (const Tile& t : tiles) AddBox(t.x1, t.y1, t.x2, t.y2, t.layer, err);
    drawOnAdd = true;
}

}  // namespace orb
