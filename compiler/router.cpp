/*
 * Joins the terminals of a generated cell with three-legged wires, using a coarse raster of what
 * is already drawn to see where a wire may pass. Route offers candidate corner lists to TryPath,
 * which traces their cells, tests the codes and, at the first acceptable list, has DrawPath turn
 * the cells into boxes and contacts. These go through AddBoxAndGrid, which during a generation
 * rasterises each new box, so later routes see earlier ones. The grid is therefore shared state:
 * RasteriseAll must have filled it and cellGenerationActive must be set before routing starts.
 */
#include "compiler/router.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "compiler/compiler.h"
#include "model/editing.h"
#include "model/layout.h"
#include "rules/technology.h"

namespace orb {

uint8_t routingGrid[kRouteColumns][kRouteRows];
bool routingOverflow = false;
bool cellGenerationActive = false;
bool boxTableFull = false;
bool outLabelPlaced = false;

namespace {

// The pitch as a divisor: a rule file with a zero pitch must not divide by zero.
int Pitch() {
    return cellPitch > 0 ? cellPitch : 1;
}

int Nint(double v) {
    return static_cast<int>(std::lround(v));
}

// Column and row -1 are legal, so the lower bound is -1 and not 0. The overflow flag is sticky: in
// the router only ResetRoutingGrid clears it.
int16_t Clamp(int v, int16_t hi) {
    if (v < -1 || v > hi) routingOverflow = true;
    return static_cast<int16_t>(v < -1 ? -1 : v > hi ? hi : v);
}

bool InGrid(int c, int r) {
    return c >= -1 && c <= kLastColumn && r >= -1 && r <= kLastRow;
}

// Unchecked, so c and r must already satisfy InGrid; the + 1 puts column and row -1 at index 0.
uint8_t& CellRef(int c, int r) {
    return routingGrid[c + 1][r + 1];
}

// Rounds towards minus infinity for b > 0, where plain division would round towards zero: -11 by
// 10 gives -((11 + 9) / 10) = -2, not -1.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int CeilDiv(int a, int b) {
    return -FloorDiv(-a, b);
}

// The layer a cell code stands for when another layer is entered over it.
int16_t LayerOfCode(uint8_t k) {
    switch (k) {
        case kCellDiffp:
            return kDiffp;
        case kCellDiffn:
            return kDiffn;
        case kCellMixed:
            return kCont;
        default:
            return kMetal;
    }
}

uint8_t CodeOfLayer(int16_t layer) {
    switch (layer) {
        case kDiffp:
            return kCellDiffp;
        case kDiffn:
            return kCellDiffn;
        case kCont:
            return kCellMixed;
        case kMetal:
            return kCellMetal;
        default:
            return kCellEmpty;  // polysilicon and the rest are not recorded
    }
}

bool IsDiffusion(int16_t layer) {
    return layer == kDiffn || layer == kDiffp;
}

// ---- Paths --------------------------------------------------------------------------------
struct PathCell {
    int16_t c, r;
    uint8_t code;    // what the grid holds there
    // TracePath and Walk start every cell as kMetal; DrawPath then sets the ends to the terminals'
    // layers.
    int16_t wanted;  // layer wanted there: kDiffn, kDiffp, kMetal or kPoly
    bool contact;
};

// Appends the cells from the last one of path to (c, r), one step at a time.
void Walk(std::vector<PathCell>& path, int16_t c, int16_t r) {
    int16_t x = path.back().c, y = path.back().r;
    // Each leg runs along one axis, so a step changes one coordinate. A leg of no length appends
    // nothing, which keeps coinciding corners from entering the path twice.
    while (x != c || y != r) {
        x = static_cast<int16_t>(x + (c > x) - (c < x));
        y = static_cast<int16_t>(y + (r > y) - (r < y));
        path.push_back({x, y, RouteCell(x, y), kMetal, false});
    }
}

// The four corners as one list of cells, each recorded once.
std::vector<PathCell> TracePath(const int16_t (&pts)[4][2]) {
    std::vector<PathCell> path;
    path.push_back({pts[0][0], pts[0][1], RouteCell(pts[0][0], pts[0][1]), kMetal, false});
    for (int i = 1; i < 4; ++i) Walk(path, pts[i][0], pts[i][1]);
    return path;
}

// Bare diffusion does not block, since metal may cross it without a contact.
bool Blocks(uint8_t code) {
    return code == kCellMetal || code == kCellMixed || code == kCellMetalOverDiff;
}

bool IsDiffCode(uint8_t code) {
    return code == kCellDiffp || code == kCellDiffn;
}

// Nothing in the way between the ends, and no step from bare metal straight onto
// diffusion or back (a wire there would short or leave a gap).
bool Acceptable(const std::vector<PathCell>& path) {
    // The two ends are exempt because a terminal may already carry metal or a contact.
    for (size_t i = 1; i + 1 < path.size(); ++i)
        if (Blocks(path[i].code)) return false;
    // Here the ends do count: a terminal on bare metal may not step onto diffusion, but one
    // holding kCellMetalOverDiff may.
    for (size_t i = 1; i < path.size(); ++i) {
        const uint8_t a = path[i - 1].code, b = path[i].code;
        if ((a == kCellMetal && IsDiffCode(b)) || (IsDiffCode(a) && b == kCellMetal)) return false;
    }
    return true;
}

// Odd widths round up, so a run never comes out too narrow: r501 = 3 gives 2, a wire 4 wide.
int16_t HalfWidth(int16_t layer) {
    if (layer == kPoly) return static_cast<int16_t>((r301 + 1) / 2);
    if (IsDiffusion(layer)) return static_cast<int16_t>((r201 + 1) / 2);
    if (layer == kMetal) return static_cast<int16_t>((r501 + 1) / 2);
    return 2;
}

// One box per straight stretch of path[from..to], half width on every side.
void DrawRun(const std::vector<PathCell>& path, size_t from, size_t to, int16_t layer) {
    const int p = Pitch(), hw = HalfWidth(layer);
    size_t start = from;
    for (size_t i = from + 1; i <= to + 1; ++i) {
        // A bend shows when the step into cell i differs from the step before it. For (0,0) (1,0)
        // (2,0) (2,1) it is found at i = 3: one box covers cells 0 to 2, the next starts again at
        // cell 2, so the two overlap at the corner. The pass at i = to + 1 closes the last
        // stretch, and testing i <= to first keeps path[i] in range.
        const bool bend = i <= to && i >= start + 2 &&
                          (path[i].c - path[i - 1].c != path[i - 1].c - path[i - 2].c ||
                           path[i].r - path[i - 1].r != path[i - 1].r - path[i - 2].r);
        if (i <= to && !bend) continue;
        const size_t end = i - 1;
        const int x1 = std::min(path[start].c, path[end].c) * p - hw;
        const int y1 = std::min(path[start].r, path[end].r) * p - hw;
        const int x2 = std::max(path[start].c, path[end].c) * p + hw;
        const int y2 = std::max(path[start].r, path[end].r) * p + hw;
        AddBoxAndGrid(static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                      static_cast<int16_t>(x2 - x1), static_cast<int16_t>(y2 - y1), layer);
        start = end;
    }
}

// An end under existing metal cannot take its contact there: the diffusion is
// carried one cell inwards and the contact made there.
void CarryInwards(std::vector<PathCell>& path, bool fromEnd) {
    const size_t n = path.size();
    // The bound s + 2 < n stops the inner cell short of the opposite end, whose wanted layer must
    // stay as the caller gave it.
    for (size_t s = 0; s < 3 && s + 2 < n; ++s) {
        PathCell& here = path[fromEnd ? n - 1 - s : s];
        PathCell& inner = path[fromEnd ? n - 2 - s : s + 1];
        const bool metalHere = here.code == kCellMetal || here.code == kCellMetalOverDiff;
        if (metalHere && IsDiffusion(here.wanted)) inner.wanted = here.wanted;
    }
}

void DrawPath(std::vector<PathCell>& path, int16_t kind1, int16_t kind2, int32_t node,
              int16_t mode) {
    path.front().wanted = kind1;
    path.back().wanted = kind2;
    CarryInwards(path, false);
    CarryInwards(path, true);
    for (size_t i = 0; i < path.size(); ++i) {
        // A contact belongs where diffusion meets metal along the path. Two adjacent cells both
        // wanted in diffusion get none between them and are joined in diffusion.
        if (!IsDiffusion(path[i].wanted)) continue;
        const bool prevMetal = i > 0 && path[i - 1].wanted == kMetal;
        const bool nextMetal = i + 1 < path.size() && path[i + 1].wanted == kMetal;
        path[i].contact = prevMetal || nextMetal;
    }
    // The output is labelled on its one wire between the strips: a label on a wire
    // along a strip would also name the diffusion of the terminal it passes over.
    if (node >= 0 && node == cellOutNode && mode == 2 && kind1 != kind2) {
        const int p = Pitch();
        // The label goes to the rightmost column reached after the first cell, halfway between the
        // extreme rows: rows 2 to 10 at pitch 10 give y = (20 + 100) / 2 = 60.
        int16_t maxC = path.size() > 1 ? path[1].c : path[0].c;
        int16_t minR = path[0].r, maxR = path[0].r;
        for (size_t i = 0; i < path.size(); ++i) {
            if (i >= 1) maxC = std::max(maxC, path[i].c);
            minR = std::min(minR, path[i].r);
            maxR = std::max(maxR, path[i].r);
        }
        outLabelX = static_cast<int16_t>(maxC * p);
        outLabelY = static_cast<int16_t>((minR * p + maxR * p) / 2);
        outLabelPlaced = true;
    }
    // The tag is global, so it is put back at the end; otherwise boxes added later would be tagged
    // with this net.
    const int32_t tag = currentTag;
    if (node >= 0) currentTag = node;
    // Runs are drawn from contact to contact, and each contact switches the layer. With wanted
    // layers diffn, diffn, metal, metal, diffn the contacts are at cells 1 and 4: diffusion is
    // drawn over 0 to 1, then metal over 1 to 4.
    int16_t layer = kind1;
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        if (!path[i].contact && !last) continue;
        if (i > start || (!path[i].contact && last)) DrawRun(path, start, i, layer);
        if (path[i].contact) {
            ContactAtCell(path[i].c, path[i].r, path[i].wanted);
            layer = layer == kMetal ? path[i].wanted : static_cast<int16_t>(kMetal);
        }
        start = i;
    }
    currentTag = tag;
}

bool TryPath(const int16_t (&pts)[4][2], int16_t kind1, int16_t kind2, int32_t node, int16_t mode) {
    // Checking the corners is enough, as the legs between them are straight. Without this check a
    // path outside the grid would look free, because RouteCell reads empty there.
    for (const auto& pt : pts)
        if (!InGrid(pt[0], pt[1])) return false;
    std::vector<PathCell> path = TracePath(pts);
    if (!Acceptable(path)) return false;
    DrawPath(path, kind1, kind2, node, mode);
    return true;
}

}  // namespace

void ResetRoutingGrid() {
    for (auto& column : routingGrid)
        for (uint8_t& cell : column) cell = kCellEmpty;
    routingOverflow = false;
    cellGenerationActive = false;
    boxTableFull = false;
}

// Halves round away from zero: at pitch 10, x = 15 gives column 2 and x = -15 gives -2.
int ExactColumnOf(int16_t x) {
    return Nint(static_cast<double>(x) / Pitch());
}

int ExactRowOf(int16_t y) {
    return Nint(static_cast<double>(y) / Pitch());
}

int16_t ColumnOf(int16_t x) {
    return Clamp(ExactColumnOf(x), kLastColumn);
}

int16_t RowOf(int16_t y) {
    return Clamp(ExactRowOf(y), kLastRow);
}

uint8_t RouteCell(int16_t c, int16_t r) {
    return InGrid(c, r) ? CellRef(c, r) : static_cast<uint8_t>(kCellEmpty);
}

// The result depends on the order of entry: polysilicon leaves an empty cell empty, so poly then
// metal gives kCellMetal, while metal then poly gives kCellMetalOverDiff. Both block a wire.
// kCellMixed is final, since no further layer changes it.
uint8_t MergeCellCode(uint8_t k, int16_t layer) {
    if (k == kCellEmpty) return CodeOfLayer(layer);
    const int16_t held = LayerOfCode(k);
    if (held == layer) return k;
    const bool metalOnDiff =
        (held == kMetal && IsDiffusion(layer)) || (IsDiffusion(held) && layer == kMetal);
    if (metalOnDiff || (held == kMetal && layer == kPoly)) return kCellMetalOverDiff;
    return kCellMixed;
}

void RasteriseBox(int32_t i) {
    const Box& b = *BoxTable[i];
    const int p = Pitch();
    // A cell counts as covered when its world point lies in the enlarged box. At pitch 10, x from
    // 11 to 19 enters columns 1 and 2, but 12 to 18 gives c1 = 2 and c2 = 1 and enters none. The
    // limits also clip the box to the grid, as CellRef needs.
    const int c1 = std::max(CeilDiv(b.x1 - 1, p), -1);
    const int c2 = std::min(FloorDiv(b.x2 + 1, p), static_cast<int>(kLastColumn));
    const int r1 = std::max(CeilDiv(b.y1 - 1, p), -1);
    const int r2 = std::min(FloorDiv(b.y2 + 1, p), static_cast<int>(kLastRow));
    for (int c = c1; c <= c2; ++c)
        for (int r = r1; r <= r2; ++r) CellRef(c, r) = MergeCellCode(CellRef(c, r), b.layer);
}

void RasteriseAll() {
    for (auto& column : routingGrid)
        for (uint8_t& cell : column) cell = kCellEmpty;
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        // N-well must stay out: merged over p diffusion it would turn the cells into kCellMixed
        // and block every wire across them.
        if (b.state != 0 && b.layer != kNwell && b.layer != kMetal2) RasteriseBox(i);
    }
}

void AddBoxAndGrid(int16_t x, int16_t y, int16_t w, int16_t h, int16_t layer) {
    int16_t err = 0;
    const int32_t before = boxCount;
    AddBox(x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h), layer, err);
    if (err != 0) {
        errorCode = err;
        boxTableFull = true;
    }
    if (!cellGenerationActive) {
        MarkLayoutChanged();
        return;
    }
    // A refused box leaves boxCount unchanged, and rasterising then would enter an older box a
    // second time.
    if (boxCount > before) RasteriseBox(boxCount);
}

void ContactAt(int16_t x, int16_t y, int16_t kind) {
    struct Square {
        int16_t layer, side, margin;
    };
    Square squares[3];
    int16_t c = 0;
    if (kind == kPoly || kind == kDiffn || kind == kDiffp) {
        // Half the cut, rounded down. With an odd cut of 3, c is 1 and the cut spans x - 1 to x +
        // 2; the margins are added equally on both sides of that.
        c = static_cast<int16_t>(r401 / 2);
        const int16_t a = kind == kPoly ? r404 : r405;
        squares[0] = {kMetal, static_cast<int16_t>(2 * r403 + r401), r403};
        squares[1] = {kCont, r401, 0};
        squares[2] = {kind, static_cast<int16_t>(2 * a + r401), a};
    } else if (kind == kMetal2) {
        c = static_cast<int16_t>(r601 / 2);
        squares[0] = {kMetal, static_cast<int16_t>(2 * r604 + r601), r604};
        squares[1] = {kVia, r601, 0};
        squares[2] = {kMetal2, static_cast<int16_t>(2 * r703 + r601), r703};
    } else {
        return;
    }
    for (const Square& s : squares)
        AddBoxAndGrid(static_cast<int16_t>(x - c - s.margin),
                      static_cast<int16_t>(y - c - s.margin), s.side, s.side, s.layer);
}

void ContactAtCell(int16_t c, int16_t r, int16_t kind) {
    const int p = Pitch();
    ContactAt(static_cast<int16_t>(c * p), static_cast<int16_t>(r * p), kind);
}

void Route(int16_t c1, int16_t r1, int16_t kind1, int16_t c2, int16_t r2, int16_t kind2,
           int32_t node, int16_t mode, int16_t& err) {
    // Both terminals share a cell, so no wire is needed, only the contacts; a kind of kMetal draws
    // nothing in ContactAt.
    if (c1 == c2 && r1 == r2) {
        const int32_t tag = currentTag;
        if (node >= 0) currentTag = node;
        ContactAtCell(c1, r1, kind1);
        ContactAtCell(c1, r1, kind2);
        currentTag = tag;
        return;
    }
    const int16_t midX = static_cast<int16_t>((c1 + c2) / 2),
                  midY = static_cast<int16_t>((r1 + r2) / 2);
    // Bounds the search by the area between the ends: (2,3) to (6,5) gives 2 * 4 + 5 = 13, so j
    // runs from 0 to 13 before the route is given up.
    const long limit = static_cast<long>(std::abs(r2 - r1)) * std::abs(c2 - c1) + 5;
    const int16_t top = std::max(r1, r2), bottom = std::min(r1, r2);
    long tries = 0;
    for (int16_t j = 0;; ++j) {
        // Candidates with a horizontal middle leg, moving outwards from the middle row: ends in
        // rows 3 and 8 try 5, 6, 4, 7, 3 and so on. With equal columns such a path would double
        // back on itself, so it is skipped. At j = 0 both directions coincide, hence the j > 0
        // tests.
        if (c1 != c2) {
            const int16_t up = static_cast<int16_t>(midY + j);
            if (!(mode == 1 && up > top) &&
                TryPath({{c1, r1}, {c1, up}, {c2, up}, {c2, r2}}, kind1, kind2, node, mode))
                return;
            const int16_t down = static_cast<int16_t>(midY - j);
            if (j > 0 && !(mode == 0 && down < bottom) &&
                TryPath({{c1, r1}, {c1, down}, {c2, down}, {c2, r2}}, kind1, kind2, node, mode))
                return;
        }
        // Candidates with a vertical middle leg. They stay within the rows of the two ends, so
        // mode needs no check here.
        if (r1 != r2) {
            const int16_t right = static_cast<int16_t>(midX + j);
            if (TryPath({{c1, r1}, {right, r1}, {right, r2}, {c2, r2}}, kind1, kind2, node, mode))
                return;
            const int16_t left = static_cast<int16_t>(midX - j);
            if (j > 0 &&
                TryPath({{c1, r1}, {left, r1}, {left, r2}, {c2, r2}}, kind1, kind2, node, mode))
                return;
        }
        if (++tries > limit) break;
    }
    // Set only on failure; a successful route leaves err as it was, so an earlier error survives.
    err = 1;
}

}  // namespace orb
