/*
 * Carries layouts between ORB's tables and the interchange formats. On the way out
 * CollectMaskExport turns live boxes and labels into mask shapes and texts for a format writer. On
 * the way in a format reader cuts polygons with OutlineBoxes, marks the called cells and has
 * CellFlattener expand the rest from the top. PlaceImport then rounds the micrometres to lambda,
 * sorts active into diffn and diffp by the selects over it, and fills the tables. One ImportReport
 * goes through these steps and gathers what was not taken, and ImportSummary puts it into words.
 */
#include "files/interchange.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <vector>

#include "model/layout.h"
#include "model/spatial.h"
#include "model/messages.h"
#include "rules/technology.h"

namespace orb {

// The row number is the mask index that shapes carry, so the order must match the kMask constants.
// A GDSII number of -1 means there is none. The last column is the layer an import gives: three
// cut masks come back as kCont, and 0 marks active, which needs a select to decide, and the
// selects themselves.
const MaskLayer kMaskLayers[12] = {
    {"CWN", 42, kNwell}, {"CAA", 43, 0},     {"CSP", 44, 0},       {"CSN", 45, 0},
    {"CPG", 46, kPoly},  {"CCC", -1, kCont}, {"CCP", 47, kCont},   {"CCA", 48, kCont},
    {"CMF", 49, kMetal}, {"CVA", 50, kVia},  {"CMS", 51, kMetal2}, {"COG", 52, kPassiv},
};

namespace {

// The masks a box of each ORB layer is written on (second -1: one mask), by layer
// 1..12. Gate boxes are diffusion that happens to lie under poly; the cut is chosen
// per box; layer 12 has no mask.
const int16_t kLayerMasks[kLayerCount + 1][2] = {
    {-1, -1},
    {kMaskGlass, -1},             // passiv
    {kMaskWell, -1},              // nwell
    {kMaskActive, kMaskPSelect},  // diffp
    {kMaskActive, kMaskNSelect},  // diffn
    {kMaskCut, -1},               // cont
    {kMaskPoly, -1},              // poly
    {kMaskMetal, -1},             // metal
    {kMaskVia, -1},               // via
    {kMaskMetal2, -1},            // metal2
    {kMaskActive, kMaskNSelect},  // gaten
    {kMaskActive, kMaskPSelect},  // gatep
    {-1, -1},                     // unknown
};

// A label names the conductor under it; the topmost one wins, as a user reads it.
const int16_t kTextLayers[] = {kMetal2, kMetal, kPoly, kDiffn, kDiffp, kNwell};

bool Live(int32_t i) {
    return BoxTable[i]->state != 0;
}

// The live boxes of the layers for which keep[layer] is set, indexed by place.
void IndexLayers(const bool (&keep)[kLayerCount + 1], RectIndex& index) {
    // The box number goes along as id, which is how MaskAtPoint gets back to the layer. The range
    // test on b.layer must come before keep is indexed with it.
    std::vector<IndexedRect> rects;
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (Live(i) && b.layer >= 1 && b.layer <= kLayerCount && keep[b.layer])
            rects.push_back({b.x1, b.y1, b.x2, b.y2, i});
    }
    BuildRectIndex(index, rects);
}

// Some box of the index overlaps the inside of the rectangle.
bool AnyUnder(const RectIndex& index, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    bool found = false;
    QueryRectIndex(index, x1, y1, x2, y2, [&](const IndexedRect& r) {
        // Strict comparisons ask for shared area: a box ending at x = 4 does not overlap one
        // starting there. found is overwritten at each call, so the result relies on a false
        // return ending the query.
        found = r.x1 < x2 && x1 < r.x2 && r.y1 < y2 && y1 < r.y2;
        return !found;
    });
    return found;
}

// The mask of the topmost conductor (kTextLayers) at the point, -1 for none.
int16_t MaskAtPoint(const RectIndex& conductors, int16_t x, int16_t y) {
    // best is a rank in kTextLayers, with the size of the table for none. Just the ranks above the
    // current best are tried: once metal (1) is found, poly (2) no longer counts, and at rank 0
    // the query can stop.
    size_t best = std::size(kTextLayers);
    QueryRectIndex(conductors, x, y, x, y, [&](const IndexedRect& r) {
        const int16_t layer = BoxTable[r.id]->layer;
        for (size_t k = 0; k < best; ++k)
            if (kTextLayers[k] == layer) best = k;
        return best > 0;
    });
    // The first mask of the pair: a label over diffusion goes on active, not on the select.
    return best < std::size(kTextLayers) ? kLayerMasks[kTextLayers[best]][0] : int16_t{-1};
}

uint8_t KindOfName(const std::string& name) {
    // Three letters decide, in either case: Vdd and VDD2 are both supply, gnd_a is ground. A
    // shorter name is taken whole and matches nothing.
    std::string low = name.substr(0, 3);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low == "vdd") return kKindVdd;
    if (low == "vss" || low == "gnd") return kKindVss;
    return kKindPlain;
}

}  // namespace

int16_t MaskLayerOfCif(const std::string& name) {
    // The comparison is exact, so a name in lower case is not found.
    for (int16_t r = 0; r < 12; ++r)
        if (name == kMaskLayers[r].cifName) return r;
    return -1;
}

int16_t MaskLayerOfGds(int16_t number) {
    for (int16_t r = 0; r < 12; ++r)
        if (number == kMaskLayers[r].gdsNumber) return r;
    return -1;
}

void CollectMaskExport(bool genericCut, MaskExport& out) {
    out = MaskExport();
    // A cut is a poly cut when poly lies under it; a label takes the mask of the
    // conductor under it. Both are looked up by place, not by a scan of every box.
    RectIndex poly, conductors;
    bool polyOnly[kLayerCount + 1] = {}, textLayers[kLayerCount + 1] = {};
    polyOnly[kPoly] = true;
    for (int16_t layer : kTextLayers) textLayers[layer] = true;
    // An index left unbuilt is not queried either: the poly lookup below has the same condition,
    // and conductors is used just for labels.
    if (!genericCut) IndexLayers(polyOnly, poly);
    if (labelCount > 0) IndexLayers(textLayers, conductors);
    for (int i = 1; i <= boxCount; ++i) {
        if (!Live(i)) continue;
        const Box& b = *BoxTable[i];
        // A layer number outside the table is treated as kUnknownLayer, so the box is counted as
        // skipped instead of indexing past kLayerMasks.
        const int16_t layer =
            b.layer >= 1 && b.layer <= kLayerCount ? b.layer : int16_t{kUnknownLayer};
        // A diffn box is written twice with the same corners, on active and on the N select;
        // SplitActive joins the two again on import.
        for (int16_t mask : kLayerMasks[layer]) {
            if (mask < 0) continue;
            if (mask == kMaskCut && !genericCut)
                mask = AnyUnder(poly, b.x1, b.y1, b.x2, b.y2) ? kMaskPolyCut : kMaskActiveCut;
            out.shapes.push_back({mask, b.x1, b.y1, b.x2, b.y2});
        }
        // The first mask decides, so a box on one mask is not counted as skipped for its empty
        // second place.
        if (kLayerMasks[layer][0] < 0) ++out.skipped;
    }
    for (int j = 1; j <= labelCount; ++j) {
        const Label& l = *LabelTable[j];
        if (l.state == 0) continue;
        out.texts.push_back({l.name, l.x, l.y, MaskAtPoint(conductors, l.x, l.y)});
    }
}

std::string CellName(const std::string& designFile) {
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole name is kept.
    std::string name = designFile.substr(designFile.rfind('/') + 1);
    size_t dot = name.rfind('.');
    // A leading dot is no extension. For example "lib/my-chip.v2.x" loses ".x", then the other
    // characters that are not letters, digits or underscores, and becomes "mychipv2".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') out += c;
    return out.empty() ? "top" : out.substr(0, 32);
}

Placement IdentityPlacement() {
    return Placement{{{1, 0}, {0, 1}}, {0, 0}};
}

// The result applies inner first, then outer. The translation of inner goes through the matrix of
// outer: under a quarter turn an inner move of (10, 0) becomes (0, 10), to which the move of outer
// is added.
Placement ComposePlacements(const Placement& outer, const Placement& inner) {
    Placement p;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c)
            p.m[r][c] = outer.m[r][0] * inner.m[0][c] + outer.m[r][1] * inner.m[1][c];
        p.t[r] = outer.m[r][0] * inner.t[0] + outer.m[r][1] * inner.t[1] + outer.t[r];
    }
    return p;
}

// True when either the off-diagonal pair is zero (0 or 180 degrees, mirrored or not) or the
// diagonal pair is (90 or 270). The tolerance takes up the rounding of composed rotations.
bool ManhattanPlacement(const Placement& p) {
    const double eps = 1e-9;
    return (std::fabs(p.m[0][1]) < eps && std::fabs(p.m[1][0]) < eps) ||
           (std::fabs(p.m[0][0]) < eps && std::fabs(p.m[1][1]) < eps);
}

void PlacePoint(const Placement& p, double x, double y, double& outX, double& outY) {
    outX = p.m[0][0] * x + p.m[0][1] * y + p.t[0];
    outY = p.m[1][0] * x + p.m[1][1] * y + p.t[1];
}

// Must run after the last cell is read, since a call may come before the definition it names. A
// call of an unknown name is passed over here; CellFlattener reports it when it gets there.
void MarkCalledCells(FileCells& cells) {
    for (auto& entry : cells)
        for (const FileCall& call : entry.second.calls) {
            auto it = cells.find(call.cell);
            if (it != cells.end()) it->second.called = true;
        }
}

long long NotTakenCounts::Shapes() const {
    long long n = 0;
    for (long long k : shapes) n += k;
    return n;
}

long long NotTakenCounts::Texts() const {
    long long n = 0;
    for (long long k : texts) n += k;
    return n;
}

void NotTakenCounts::Add(const NotTakenCounts& other) {
    for (int k = 0; k < kShapeReasonCount; ++k) shapes[k] += other.shapes[k];
    for (int k = 0; k < kTextReasonCount; ++k) texts[k] += other.texts[k];
}

// v holds x and y in turn. Boxes are appended to out, which is left as it came unless the result
// is kOutlineBoxes. budget is lowered by the work done, also when no box results.
OutlineResult OutlineBoxes(const std::vector<long long>& v, int16_t mask, double scale,
                           size_t& budget, std::vector<ReadShape>& out) {
    if (v.size() % 2) return kOutlineUnreadable;
    size_t n = v.size() / 2;
    if (n >= 2 && v[0] == v[2 * n - 2] && v[1] == v[2 * n - 1]) --n;  // the closing point
    if (n < 3) return kOutlineUnreadable;
    struct Edge {
        long long x, lo, hi;
    };
    std::vector<Edge> edges;
    std::vector<long long> ys;
    for (size_t k = 0; k < n; ++k) {
        const size_t next = (k + 1) % n;
        const long long x0 = v[2 * k], y0 = v[2 * k + 1], x1 = v[2 * next], y1 = v[2 * next + 1];
        // One slanted edge refuses the whole outline, before anything is written to out.
        if (x0 != x1 && y0 != y1) return kOutlineSlanted;
        // Horizontal edges are not kept: their heights go into ys, and it is there that the slabs
        // are divided.
        if (y0 != y1) edges.push_back({x0, std::min(y0, y1), std::max(y0, y1)});
        ys.push_back(y0);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Sorted by lower end, so nextEdge goes through the edges once in step with the rising slabs.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.lo < b.lo; });

    // Slab by slab from the bottom: the vertical edges crossing a slab, sorted by x,
    // bound its inside pairwise (even-odd). A span that continues the same span of the
    // slab below grows that box; the others end.
    struct Span {
        long long x1, x2, y1, y2;
    };
    const size_t before = out.size();
    auto emit = [&](const Span& o) {
        out.push_back({mask, o.x1 * scale, o.y1 * scale, o.x2 * scale, o.y2 * scale});
    };
    std::vector<Edge> crossing;
    std::vector<long long> xs;
    std::vector<Span> open, now;
    size_t nextEdge = 0;
    // For the L with corners (0,0), (4,0), (4,2), (2,2), (2,6), (0,6) the heights are 0, 2 and 6.
    // The slab from 0 to 2 has edges at x = 0 and 4, the one from 2 to 6 at 0 and 2. The spans
    // differ, so two boxes result.
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        const long long y0 = ys[j], y1 = ys[j + 1];
        // Slabs break at the height of each corner, so an edge that reaches above y0 crosses the
        // slab from bottom to top. Testing the lower side alone is enough.
        crossing.erase(std::remove_if(crossing.begin(), crossing.end(),
                                      [y0](const Edge& e) { return e.hi <= y0; }),
                       crossing.end());
        for (; nextEdge < edges.size() && edges[nextEdge].lo <= y0; ++nextEdge)
            if (edges[nextEdge].hi > y0) crossing.push_back(edges[nextEdge]);
        xs.clear();
        for (const Edge& e : crossing) xs.push_back(e.x);
        std::sort(xs.begin(), xs.end());
        // A slab costs its spans plus one, so a plain rectangle takes 2 from the budget. The test
        // comes before the subtraction, as budget is unsigned.
        if (xs.size() / 2 + 1 > budget) {
            // Boxes already emitted from lower slabs are taken back, so the caller gets no part of
            // an outline.
            out.resize(before);
            return kOutlineTooMany;
        }
        budget -= xs.size() / 2 + 1;  // the slab itself costs too
        now.clear();
        // Edges that lie on each other give a pair of equal x, a span without width, which is
        // dropped.
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            if (xs[k] < xs[k + 1]) now.push_back({xs[k], xs[k + 1], y0, y1});
        // open and now are both sorted by x, so one walk matches them. Open spans further left, or
        // with the same left side and another right side, have ended and are emitted.
        size_t a = 0;
        for (Span& o : now) {
            while (a < open.size() &&
                   (open[a].x1 < o.x1 || (open[a].x1 == o.x1 && open[a].x2 != o.x2)))
                emit(open[a++]);
            // The span takes over the lower side of the box below it, so a stack of equal slabs
            // comes out as one box.
            if (a < open.size() && open[a].x1 == o.x1 && open[a].x2 == o.x2) o.y1 = open[a++].y1;
        }
        while (a < open.size()) emit(open[a++]);
        open.swap(now);
    }
    for (const Span& o : open) emit(o);
    // No box means an outline without area, such as points on one line.
    return out.size() > before ? kOutlineBoxes : kOutlineUnreadable;
}

const char* const kTooManyShapes = "more shapes than the tables hold";

void CellFlattener::Run(const FileCell& cell, const Placement& place, int depth) {
    if (!error.empty()) return;
    // This also ends a cycle reached from a top cell: that cell has no caller, so the search for
    // tops does not notice the cycle below it.
    if (depth > kMaxNesting) {
        error = std::string(nesting) + " " + std::to_string(kMaxNesting) + " levels";
        return;
    }
    // Every instance, shape and text placed counts, taken or not: the bound is on the
    // work a file can cause, whatever it holds.
    auto over = [this](size_t more) {
        visits += more;
        if (visits <= kMaxFlatShapes) return false;
        error = kTooManyShapes;
        return true;
    };
    // The whole cell is charged before one shape of it is placed: 3 shapes and 1 text cost 5.
    if (over(1 + cell.shapes.size() + cell.texts.size())) return;
    const bool manhattan = ManhattanPlacement(place);
    // Added per instance: a cell with one wire that is placed ten times reports ten wires.
    report.notTaken.Add(cell.notTaken);
    for (const ReadShape& s : cell.shapes) {
        if (s.mask < 0 || !manhattan) {
            // An unknown layer goes before a slanted placement as the reason. Texts are placed in
            // either case, as a point has no sides to tilt.
            ++report.notTaken.shapes[s.mask < 0 ? kShapeUnknownLayer : kShapeSlanted];
            continue;
        }
        double ax, ay, bx, by;
        // Two opposite corners are enough under a Manhattan placement, but a turn can swap their
        // order. Under 90 degrees (0,0)-(4,2) maps to (0,0) and (-2,4), and the min and max below
        // give x from -2 to 0.
        PlacePoint(place, s.x1, s.y1, ax, ay);
        PlacePoint(place, s.x2, s.y2, bx, by);
        shapes.push_back(
            {s.mask, std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)});
    }
    for (const ReadText& t : cell.texts) {
        double x, y;
        PlacePoint(place, t.x, t.y, x, y);
        texts.push_back({t.name, x, y});
    }
    for (const FileCall& call : cell.calls) {
        auto it = cells.find(call.cell);
        if (it == cells.end()) {
            error = missing + call.cell;
            return;
        }
        for (int r = 0; r < call.rows; ++r)
            for (int c = 0; c < call.cols; ++c) {
                // A fresh copy for each instance, so the steps do not pile up from one to the
                // next.
                Placement p = call.place;
                // The steps are in the coordinates of the calling cell and are added before
                // composing. Column 2 of row 1, with steps (1000, 0) and (0, 500), moves by (2000,
                // 500).
                for (int k = 0; k < 2; ++k) p.t[k] += c * call.colStep[k] + r * call.rowStep[k];
                Run(it->second, ComposePlacements(place, p), depth + 1);
                if (!error.empty()) return;
            }
    }
}

namespace {

// A shape on the lambda grid: an ORB layer (0 for active) or, for a select, its mask.
struct LambdaBox {
    int x1, y1, x2, y2;
    int16_t layer;
};

// Lambda from micrometres, rounded; false when it does not fit 16 bits.
bool ToLambda(double um, int& out, bool& moved) {
    const double v = um / lambda;
    const double r = std::round(v);
    // Written as a negated range test so that a NaN fails too; the cast below needs a value in
    // range.
    if (!(r >= -32768 && r <= 32767)) return false;
    // Noise from dividing by lambda stays under the tolerance. moved is set here but not cleared,
    // so one flag can serve the four sides of a box.
    if (std::fabs(v - r) > 1e-6) moved = true;
    out = static_cast<int>(r);
    return true;
}

bool IsSelect(int16_t mask) {
    return mask == kMaskNSelect || mask == kMaskPSelect;
}

// Square bins over the selects, about one per select; a select spread over more than
// kMaxBinsPerSelect bins is a candidate for every query instead.
constexpr int kMaxBinsPerSelect = 256;
// Steps the classification of the active may take (candidates visited, pieces marked)
// before the import gives up: a real layout takes two or three a shape (an active with
// its two selects about seven), and this many take a fraction of a second.
constexpr size_t kMaxClassifyWork = 8 * kMaxFlatShapes;

// items holds select numbers bin after bin, those of bin b from start[b] up to start[b + 1].
// stamp[k] is the last query that met select k. nx stays 0 when there are no selects.
struct SelectBins {
    int minX = 0, minY = 0, bin = 1, nx = 0, ny = 0;
    std::vector<int> start, items, wide;
    std::vector<uint32_t> stamp;
    uint32_t query = 0;
};

void BinRange(const SelectBins& g, const LambdaBox& b, int& bx1, int& by1, int& bx2, int& by2) {
    // A box outside the grid is given the nearest border bins. That may add candidates but loses
    // none, and the caller tests the real overlap.
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    bx1 = clamp((b.x1 - g.minX) / g.bin, g.nx - 1);
    bx2 = clamp((b.x2 - g.minX) / g.bin, g.nx - 1);
    by1 = clamp((b.y1 - g.minY) / g.bin, g.ny - 1);
    by2 = clamp((b.y2 - g.minY) / g.bin, g.ny - 1);
}

void BuildSelectBins(SelectBins& g, const std::vector<LambdaBox>& sel) {
    if (sel.empty()) return;
    int x1 = sel[0].x1, y1 = sel[0].y1, x2 = sel[0].x2, y2 = sel[0].y2;
    for (const LambdaBox& s : sel) {
        x1 = std::min(x1, s.x1), y1 = std::min(y1, s.y1);
        x2 = std::max(x2, s.x2), y2 = std::max(y2, s.y2);
    }
    // About the square root of the number of selects per axis: 100 selects give 11. The + 1 in the
    // bin size below keeps it above zero when the extent is smaller than perAxis.
    const int perAxis = std::min(512, static_cast<int>(std::sqrt(double(sel.size()))) + 1);
    g.minX = x1, g.minY = y1;
    g.bin = std::max(x2 - x1, y2 - y1) / perAxis + 1;
    g.nx = (x2 - x1) / g.bin + 1, g.ny = (y2 - y1) / g.bin + 1;
    g.start.assign(static_cast<size_t>(g.nx) * g.ny + 1, 0);
    g.stamp.assign(sel.size(), 0);
    int bx1, by1, bx2, by2;
    // The first pass counts and the second fills. Counts are kept one place up, so their running
    // sum gives the starts: 2, 0 and 3 entries become 0, 2, 2, 5. Both passes must pass over the
    // same wide selects, or the fill would run into the next bin.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> fill(g.start.begin(), g.start.end() - 1);
        for (size_t k = 0; k < sel.size(); ++k) {
            BinRange(g, sel[k], bx1, by1, bx2, by2);
            if ((bx2 - bx1 + 1) * (by2 - by1 + 1) > kMaxBinsPerSelect) {
                if (pass == 1) g.wide.push_back(static_cast<int>(k));
                continue;
            }
            for (int by = by1; by <= by2; ++by)
                for (int bx = bx1; bx <= bx2; ++bx) {
                    const int bin = by * g.nx + bx;
                    if (pass == 0)
                        ++g.start[bin + 1];
                    else
                        g.items[fill[bin]++] = static_cast<int>(k);
                }
        }
        if (pass == 0) {
            for (size_t b = 1; b < g.start.size(); ++b) g.start[b] += g.start[b - 1];
            g.items.resize(g.start.back());
        }
    }
}

// Calls visit(k) once for each select whose bins meet the box (a superset).
template <typename Visit>
void VisitSelects(SelectBins& g, const LambdaBox& b, Visit visit) {
    if (g.nx == 0) return;
    // A new query number makes the old stamps stale without clearing them. When the counter wraps
    // to 0 they are cleared after all, as an old stamp could equal a new number.
    if (++g.query == 0) {
        g.stamp.assign(g.stamp.size(), 0);
        g.query = 1;
    }
    // A select that covers several bins is met once in each of them, and the stamp lets just the
    // first through.
    auto once = [&g, &visit](int k) {
        if (g.stamp[k] == g.query) return;
        g.stamp[k] = g.query;
        visit(k);
    };
    for (int k : g.wide) once(k);
    int bx1, by1, bx2, by2;
    BinRange(g, b, bx1, by1, bx2, by2);
    for (int by = by1; by <= by2; ++by)
        for (int bx = bx1; bx <= bx2; ++bx) {
            const int bin = by * g.nx + bx;
            for (int p = g.start[bin]; p < g.start[bin + 1]; ++p) once(g.items[p]);
        }
}

// Whole: selects cover the box. Partly: the covered pieces went to out and the rest is dropped.
// None: no select overlaps it. Too much: the work bound is passed and the import must stop.
enum SplitResult { kSplitWhole, kSplitPartly, kSplitNone, kSplitTooMuch };

// Cuts active box a at the edges of the selects over it into diffn and diffp boxes,
// appended to out: the grid of all select edges inside a, each cell by the selects
// covering it, runs of a row merged, and runs that stack with the same span merged.
SplitResult SplitActive(const LambdaBox& a, const std::vector<LambdaBox>& sel, SelectBins& bins,
                        size_t& work, std::vector<LambdaBox>& out) {
    std::vector<LambdaBox> over;
    VisitSelects(bins, a, [&](int k) {
        ++work;
        const LambdaBox& s = sel[k];
        // Clipped to the active box, so the select edges gathered below lie within it. A select
        // that merely touches it has no area left and is dropped.
        LambdaBox c = {std::max(a.x1, s.x1), std::max(a.y1, s.y1), std::min(a.x2, s.x2),
                       std::min(a.y2, s.y2), s.layer};
        if (c.x1 < c.x2 && c.y1 < c.y2) over.push_back(c);
    });
    if (over.empty()) return kSplitNone;
    std::vector<int> xs = {a.x1, a.x2}, ys = {a.y1, a.y2};
    for (const LambdaBox& c : over) {
        xs.push_back(c.x1), xs.push_back(c.x2);
        ys.push_back(c.y1), ys.push_back(c.y2);
    }
    for (std::vector<int>* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    const size_t nx = xs.size() - 1, ny = ys.size() - 1;
    // Charged and tested before the grid is allocated. With 3 selects there are up to 8 edges per
    // axis, so 49 cells. work runs on from one active box to the next.
    work += nx * ny;
    if (work > kMaxClassifyWork) return kSplitTooMuch;
    constexpr uint8_t kUnderN = 1, kUnderP = 2;
    std::vector<uint8_t> cell(nx * ny, 0);
    // The position of an edge in the sorted list; it is an exact hit, as the edges of each clipped
    // select were put there.
    auto at = [](const std::vector<int>& v, int x) {
        return static_cast<size_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
    };
    for (const LambdaBox& c : over) {
        const size_t i1 = at(xs, c.x1), i2 = at(xs, c.x2), j1 = at(ys, c.y1), j2 = at(ys, c.y2);
        work += (i2 - i1) * (j2 - j1);
        if (work > kMaxClassifyWork) return kSplitTooMuch;
        const uint8_t flag = c.layer == kMaskNSelect ? kUnderN : kUnderP;
        for (size_t j = j1; j < j2; ++j)
            for (size_t i = i1; i < i2; ++i) cell[j * nx + i] |= flag;
    }
    bool uncovered = false;
    std::vector<LambdaBox> open, now;
    auto layerAt = [&](size_t i, size_t j) -> int16_t {
        const uint8_t f = cell[j * nx + i];
        // Where both selects cover a cell, N wins. 0 means no select.
        return (f & kUnderN) ? kDiffn : (f & kUnderP) ? kDiffp : 0;
    };
    // An active from x = 0 to 10 with N over 0 to 6 and P over 4 to 10 gives columns 0-4, 4-6 and
    // 6-10. The first two are diffn and merge, so the row yields diffn 0-6 and diffp 6-10.
    for (size_t j = 0; j < ny; ++j) {
        now.clear();
        for (size_t i = 0; i < nx;) {
            const int16_t layer = layerAt(i, j);
            size_t end = i + 1;
            while (end < nx && layerAt(end, j) == layer) ++end;
            if (layer == 0)
                uncovered = true;
            else
                now.push_back({xs[i], ys[j], xs[end], ys[j + 1], layer});
            i = end;
        }
        size_t k = 0;
        for (LambdaBox& o : now) {
            // The same walk as in OutlineBoxes, but the layer must match as well: diffp above
            // diffn with equal sides must not become one box.
            while (k < open.size() &&
                   (open[k].x1 < o.x1 ||
                    (open[k].x1 == o.x1 && (open[k].x2 != o.x2 || open[k].layer != o.layer))))
                out.push_back(open[k++]);
            // Comparing x1 is enough here, as the loop above has already passed a span with the
            // same left side but another right side or layer.
            if (k < open.size() && open[k].x1 == o.x1) o.y1 = open[k++].y1;
        }
        while (k < open.size()) out.push_back(open[k++]);
        open.swap(now);
    }
    out.insert(out.end(), open.begin(), open.end());
    return uncovered ? kSplitPartly : kSplitWhole;
}

}  // namespace

// Works in two stages: rounding, classifying and asking for room first, adding to the layout last.
// The error returns all lie in the first stage, so after one of them no box or label has been
// added. Keep new checks ahead of the first AddBox.
void PlaceImport(const std::vector<ReadShape>& shapes, const std::vector<ReadText>& texts,
                 ImportReport& report) {
    const char* const kBeyondGrid = "coordinates beyond the 16-bit lambda grid";
    std::vector<LambdaBox> pending, selects;
    for (const ReadShape& s : shapes) {
        LambdaBox b = {0, 0, 0, 0, 0};
        bool moved = false;
        if (!ToLambda(std::min(s.x1, s.x2), b.x1, moved) ||
            !ToLambda(std::min(s.y1, s.y2), b.y1, moved) ||
            !ToLambda(std::max(s.x1, s.x2), b.x2, moved) ||
            !ToLambda(std::max(s.y1, s.y2), b.y2, moved)) {
            report.error = kBeyondGrid;
            return;
        }
        // Judged after rounding: a strip from 0.1 to 0.4 lambda has both sides at 0 and nothing
        // left of it.
        const bool thin = b.x1 == b.x2 || b.y1 == b.y2;
        if (IsSelect(s.mask)) {
            b.layer = s.mask;
            // Selects serve to classify the active and do not become boxes, so a thin or moved one
            // is not counted in the report.
            if (!thin) selects.push_back(b);
            continue;
        }
        if (moved) ++report.snapped;
        if (thin) {
            ++report.notTaken.shapes[kShapeThin];  // nothing is left of it on the grid
            continue;
        }
        // Needs a mask of 0 or more; CellFlattener drops shapes with a negative one.
        b.layer = kMaskLayers[s.mask].orbLayer;  // 0: active, sorted out below
        pending.push_back(b);
    }
    // What the tables cannot take is refused before the active is looked at.
    if (!RoomForRecords(static_cast<int64_t>(pending.size()), 0)) {
        report.error = "no memory for the " + messageShortage;
        messageShortage.clear();
        return;
    }
    SelectBins bins;
    BuildSelectBins(bins, selects);
    std::vector<LambdaBox> boxes;
    size_t work = 0;
    for (const LambdaBox& b : pending) {
        if (b.layer != 0) {
            boxes.push_back(b);
            continue;
        }
        const SplitResult r = SplitActive(b, selects, bins, work, boxes);
        if (r == kSplitTooMuch) {
            report.error = "selects that cut the active into more pieces than ORB can sort";
            return;
        }
        // A box that is partly covered is counted here once although its covered pieces were
        // taken.
        if (r != kSplitWhole) ++report.notTaken.shapes[kShapeNoSelect];
    }

    struct PendingText {
        int x, y;
        std::string name;
    };
    std::vector<PendingText> labels;
    for (const ReadText& t : texts) {
        // A line break or a NUL would break the saved layout; other control bytes
        // would act on the terminal of whoever lists the nodes.
        PendingText p = {0, 0, VisibleText(CutName(t.name))};
        bool moved = false;
        if (!ToLambda(t.x, p.x, moved) || !ToLambda(t.y, p.y, moved)) {
            report.error = kBeyondGrid;
            return;
        }
        if (p.name.empty())
            ++report.notTaken.texts[kTextEmpty];
        else
            labels.push_back(p);
    }
    // Asked again with the final numbers, as one active box may have become several or none.
    if (!RoomForRecords(static_cast<int64_t>(boxes.size()), static_cast<int64_t>(labels.size()))) {
        report.error = "no memory for the " + messageShortage;
        messageShortage.clear();
        return;
    }
    int16_t err = 0;
    for (const LambdaBox& b : boxes) {
        // The casts lose nothing: ToLambda accepted just values that fit 16 bits.
        AddBox(static_cast<int16_t>(b.x1), static_cast<int16_t>(b.y1), static_cast<int16_t>(b.x2),
               static_cast<int16_t>(b.y2), b.layer, err);
        ++report.boxes;
    }
    // The batch must be closed again, so the loop below has no early return.
    BeginLabelBatch();
    for (const PendingText& t : labels) {
        const int32_t before = labelCount;
        AddLabel(static_cast<int16_t>(t.x), static_cast<int16_t>(t.y), t.name, err);
        // An unchanged count means that no label was added; otherwise the new one is the last in
        // LabelTable.
        if (labelCount == before) {
            ++report.notTaken.texts[kTextSameSpot];
            continue;
        }
        LabelTable[labelCount]->kind = KindOfName(t.name);
        ++report.labels;
    }
    EndLabelBatch();
}

namespace {

// The words of the summary, by ShapeNotTaken and TextNotTaken.
const char* const kShapeReasons[kShapeReasonCount] = {
    "non-Manhattan",         "unknown layer",       "active under no select",
    "thinner than a lambda", "wire or round flash", "unreadable",
};
const char* const kTextReasons[kTextReasonCount] = {
    "where a label already stands",
    "empty",
    "unreadable",
};

std::string NotTakenPart(long long total, const char* noun, const long long* counts,
                         const char* const* reasons, int n) {
    // Returns nothing for a total of zero, and otherwise starts with its own separator, so the
    // caller can append it as it is: "; 3 shapes not taken (2 non-Manhattan, 1 unknown layer)".
    if (total == 0) return "";
    std::string s =
        "; " + std::to_string(total) + " " + noun + (total == 1 ? "" : "s") + " not taken (";
    bool first = true;
    for (int k = 0; k < n; ++k) {
        if (counts[k] == 0) continue;
        s += (first ? "" : ", ") + std::to_string(counts[k]) + " " + reasons[k];
        first = false;
    }
    return s + ")";
}

}  // namespace

std::string ImportSummary(const ImportReport& report) {
    const NotTakenCounts& n = report.notTaken;
    // The two totals are given even when zero, the other parts when there is something to tell:
    // "12 boxes, 3 labels; 1 text not taken (1 empty); 2 shapes moved onto the lambda grid".
    std::string s =
        std::to_string(report.boxes) + " boxes, " + std::to_string(report.labels) + " labels";
    s += NotTakenPart(n.Shapes(), "shape", n.shapes, kShapeReasons, kShapeReasonCount);
    s += NotTakenPart(n.Texts(), "text", n.texts, kTextReasons, kTextReasonCount);
    if (report.snapped)
        s += "; " + std::to_string(report.snapped) + (report.snapped == 1 ? " shape" : " shapes") +
             " moved onto the lambda grid";
    return s;
}

}  // namespace orb
