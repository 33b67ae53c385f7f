// Layout cleaning and the diffusion fill: bring the drawing into the canonical form
// the node flood needs. Both cleaning phases look at every pair of boxes of a layer
// that could interact, in index order, exactly as a full pairwise scan would, but
// they find those pairs through keys (merge) or a bin index (purge) so that a layer
// of 10^4 boxes costs thousands of pair tests, not tens of millions.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "extraction/boxindex.h"
#include "extraction/extraction.h"
#include "model/compact.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/grid.h"

namespace orb {

namespace {

const char* const kCleaningTexts[3] = {"Cleaning.", "Cleaning..", "Cleaning..."};
const char* const kPurgeTexts[3] = {"Purge.", "Purge..", "Purge..."};

bool Live(int16_t i) {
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
    int16_t index;
    bool operator<(const KeyedBox& o) const { return key != o.key ? key < o.key : index < o.index; }
};

int32_t PairKey(int16_t a, int16_t b) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16) |
                                static_cast<uint16_t>(b));
}

// The lowest index >= from in the group of `key` that is live and passes `fits`;
// kMaxBoxes + 1 when there is none.
template <typename Fits>
int NextInGroup(const std::vector<KeyedBox>& group, int32_t key, int from, Fits fits) {
    auto p =
        std::lower_bound(group.begin(), group.end(), KeyedBox{key, static_cast<int16_t>(from)});
    for (; p != group.end() && p->key == key; ++p)
        if (Live(p->index) && fits(*BoxTable[p->index])) return p->index;
    return kMaxBoxes + 1;
}

// Merge pass over one layer's range. For each box j every later box k is considered
// in index order against j as it has grown so far: the same x1 and x2 with touching
// y ranges joins vertically, else the same y1 and y2 with touching x ranges joins
// horizontally. Only boxes sharing a key can merge, so only those are visited.
// Boxes after j are unchanged since the pass began, which keeps the groups valid.
void MergeLayer(int16_t layer, bool& dirty, bool& changed, bool& aborted) {
    int first = layerFirst[layer], last = layerLast[layer];
    if (last < first) return;
    std::vector<KeyedBox> byX, byY;
    for (int i = first; i <= last; ++i) {
        if (!Live(static_cast<int16_t>(i))) continue;
        const Box& b = *BoxTable[i];
        byX.push_back({PairKey(b.x1, b.x2), static_cast<int16_t>(i)});
        byY.push_back({PairKey(b.y1, b.y2), static_cast<int16_t>(i)});
    }
    std::sort(byX.begin(), byX.end());
    std::sort(byY.begin(), byY.end());
    for (int j = first; j <= last; ++j) {
        if (!Live(static_cast<int16_t>(j))) continue;
        if (KeyInterrupts(aborted)) continue;
        Box& bj = *BoxTable[j];
        for (int from = j + 1;;) {
            int kx = NextInGroup(byX, PairKey(bj.x1, bj.x2), from,
                                 [&bj](const Box& k) { return k.y2 >= bj.y1 && bj.y2 >= k.y1; });
            int ky = NextInGroup(byY, PairKey(bj.y1, bj.y2), from,
                                 [&bj](const Box& k) { return k.x2 >= bj.x1 && bj.x2 >= k.x1; });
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
            bk.state = 0;
            dirty = changed = true;
            from = k + 1;
        }
    }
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

// Purge pass over one layer's range: every pair j < k of live boxes whose interiors
// overlap, in index order. New pieces go to the end of the table, outside the range,
// and wait for the next pass. A cut whose pieces would not fit into the table is not
// made: the pair keeps its overlap and `refused` counts it.
void PurgeLayer(int16_t layer, bool& dirty, bool& changed, bool& aborted, int& refused) {
    int first = layerFirst[layer], last = layerLast[layer];
    if (last < first) return;
    BoxIndex index;
    BuildBoxIndex(index, first, last);
    std::vector<int16_t> near;
    for (int j = first; j <= last; ++j) {
        if (!Live(static_cast<int16_t>(j))) continue;
        // One poll per box rather than per pair: the pairs of a box are found at once.
        if (KeyInterrupts(aborted)) continue;
        const Box& bj = *BoxTable[j];
        near.clear();
        QueryBoxIndex(index, bj.x1, bj.y1, bj.x2, bj.y2, [&near, j](int16_t k) {
            if (k > j) near.push_back(k);
        });
        std::sort(near.begin(), near.end());
        for (int16_t k : near) {
            if (!Live(static_cast<int16_t>(j))) break;
            if (!Live(k)) continue;
            Box& a = *BoxTable[j];
            Box& b = *BoxTable[k];
            if (!(a.x1 < b.x2 && a.y1 < b.y2 && a.x2 > b.x1 && a.y2 > b.y1)) continue;
            Piece pieces[4];
            bool cutJ = CutCase(a, b, pieces);
            int count = 0;
            for (const Piece& p : pieces) count += HasArea(p) ? 1 : 0;
            if (boxCount + count > kMaxBoxes) {
                ++refused;
                dirty = true;
                continue;
            }
            Box& gone = cutJ ? a : b;
            gone.state = 0;
            int16_t err = 0;
            for (const Piece& p : pieces)
                if (HasArea(p)) AddBox(p.x1, p.y1, p.x2, p.y2, gone.layer, err);
            dirty = changed = true;
            designModified = true;
        }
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
        tiles.push_back({gridX[i0], gridY[j0], gridX[i1 + 1], gridY[j1 + 1], layer});
    }
}

int16_t Clamp16(int v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

bool IsDiffusion(const Box& b) {
    return b.state != 0 && (b.layer == kDiffn || b.layer == kDiffp);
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

    while (changed && !aborted) {
        extractionHooks.status(kCleaningTexts[counter % 3]);
        SortBoxesByLayer();
        changed = false;
        for (int16_t L = 1; L <= kLayerCount; ++L) {
            if (!dirty[L]) continue;
            dirty[L] = false;
            MergeLayer(L, dirty[L], changed, aborted);
        }
        CompactBoxes();
        ++counter;
    }

    changed = !KeyInterrupts(aborted);
    std::fill(dirty, dirty + kLayerCount + 1, true);
    int refused = 0;
    while (changed && !aborted) {
        extractionHooks.status(kPurgeTexts[counter % 3]);
        SortBoxesByLayer();
        changed = false;
        refused = 0;
        for (int16_t L = 1; L <= kLayerCount; ++L) {
            if (!dirty[L]) continue;
            dirty[L] = false;
            PurgeLayer(L, dirty[L], changed, aborted, refused);
        }
        if (!aborted) CompactBoxes();
        if (KeyInterrupts(aborted)) break;
        ++counter;
    }
    // A pass that cut nothing but was refused room ends the loop with the overlaps
    // left in place; the layout is still whole.
    if (refused > 0 && !aborted) {
        errorCode = 58;
        extractionHooks.condition(kMessageTableFull);
    }
    SortBoxesByLayer();
    drawOnAdd = true;
}

void FillDiffusion(int16_t& overflow) {
    drawOnAdd = false;
    overflow = 0;
    ResetGrid();
    AddGridX(Clamp16(layoutBounds.x1 - 10), overflow);
    AddGridY(Clamp16(layoutBounds.y1 - 10), overflow);
    AddGridX(Clamp16(layoutBounds.x2 + 10), overflow);
    AddGridY(Clamp16(layoutBounds.y2 + 10), overflow);
    AddGridX(32000, overflow);
    AddGridY(32000, overflow);
    designModified = true;
    extractionHooks.status("Fill diff...");

    const int16_t gridLayers[3] = {kDiffn, kDiffp, kPoly};
    for (int16_t layer : gridLayers)
        for (int16_t i = 1; i <= boxCount; ++i)
            if (BoxTable[i]->state != 0 && BoxTable[i]->layer == layer) AddBoxToGrid(i, overflow);
    if (overflow) {
        extractionHooks.condition(kMessageGridFull);
        drawOnAdd = true;
        return;
    }

    // Diffusion n first, p over it, poly marked on top: 1 n, 2 p, 4 poly alone,
    // 5 n channel, 6 p channel.
    ClearGrid();
    const struct {
        int16_t layer;
        uint8_t value;
        bool mark;
    } paints[3] = {{kDiffn, 1, false}, {kDiffp, 2, false}, {kPoly, 4, true}};
    for (const auto& p : paints)
        for (int16_t i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            if (b.state != 0 && b.layer == p.layer)
                PaintRect(b.x1, b.y1, b.x2, b.y2, p.value, p.mark);
        }

    // The tiling is computed before any diffusion box goes, so a table too small for
    // it leaves the layout as it was.
    std::vector<Tile> tiles;
    for (const TileRun& run : kTileRuns) CoverCells(run.value, run.layer, tiles);
    int keep = 0;
    for (int16_t i = 1; i <= boxCount; ++i)
        if (BoxTable[i]->state != 0 && !IsDiffusion(*BoxTable[i])) ++keep;
    if (keep + static_cast<int>(tiles.size()) > kMaxBoxes) {
        overflow = 2;
        errorCode = 58;
        extractionHooks.condition(kMessageTableFull);
        drawOnAdd = true;
        return;
    }
    for (int16_t i = 1; i <= boxCount; ++i)
        if (IsDiffusion(*BoxTable[i])) BoxTable[i]->state = 0;
    CompactBoxes();
    CompactLabels();
    int16_t err = 0;
    for (const Tile& t : tiles) AddBox(t.x1, t.y1, t.x2, t.y2, t.layer, err);
    drawOnAdd = true;
}

}  // namespace orb
