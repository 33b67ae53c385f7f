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
        found = r.x1 < x2 && x1 < r.x2 && r.y1 < y2 && y1 < r.y2;
        return !found;
    });
    return found;
}

// The mask of the topmost conductor (kTextLayers) at the point, -1 for none.
int16_t MaskAtPoint(const RectIndex& conductors, int16_t x, int16_t y) {
    size_t best = std::size(kTextLayers);
    QueryRectIndex(conductors, x, y, x, y, [&](const IndexedRect& r) {
        const int16_t layer = BoxTable[r.id]->layer;
        for (size_t k = 0; k < best; ++k)
            if (kTextLayers[k] == layer) best = k;
        return best > 0;
    });
    return best < std::size(kTextLayers) ? kLayerMasks[kTextLayers[best]][0] : int16_t{-1};
}

int64_t Area(const ReadShape& a, const ReadShape& b) {
    double w = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
    double h = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
    return w > 0 && h > 0 ? static_cast<int64_t>(std::llround(w * h * 1e6)) : 0;
}

// The ORB layer of a shape; 0 when it is a select or active under no select.
int16_t LayerOfShape(const ReadShape& s, const std::vector<ReadShape>& shapes) {
    if (s.mask != kMaskActive) return kMaskLayers[s.mask].orbLayer;
    int64_t n = 0, p = 0;
    for (const ReadShape& o : shapes) {
        if (o.mask == kMaskNSelect) n += Area(s, o);
        if (o.mask == kMaskPSelect) p += Area(s, o);
    }
    if (n == 0 && p == 0) return 0;
    return p > n ? kDiffp : kDiffn;
}

bool IsSelect(int16_t mask) {
    return mask == kMaskNSelect || mask == kMaskPSelect;
}

// Lambda from micrometres, rounded; false when it does not fit 16 bits.
bool ToLambda(double um, int16_t& out, bool& moved) {
    double v = um / lambda;
    double r = std::round(v);
    if (!(r >= -32768 && r <= 32767)) return false;
    if (std::fabs(v - r) > 1e-6) moved = true;
    out = static_cast<int16_t>(r);
    return true;
}

uint8_t KindOfName(const std::string& name) {
    std::string low = name.substr(0, 3);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low == "vdd") return kKindVdd;
    if (low == "vss" || low == "gnd") return kKindVss;
    return kKindPlain;
}

}  // namespace

int16_t MaskLayerOfCif(const std::string& name) {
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
    if (!genericCut) IndexLayers(polyOnly, poly);
    if (labelCount > 0) IndexLayers(textLayers, conductors);
    for (int i = 1; i <= boxCount; ++i) {
        if (!Live(i)) continue;
        const Box& b = *BoxTable[i];
        const int16_t layer =
            b.layer >= 1 && b.layer <= kLayerCount ? b.layer : int16_t{kUnknownLayer};
        for (int16_t mask : kLayerMasks[layer]) {
            if (mask < 0) continue;
            if (mask == kMaskCut && !genericCut)
                mask = AnyUnder(poly, b.x1, b.y1, b.x2, b.y2) ? kMaskPolyCut : kMaskActiveCut;
            out.shapes.push_back({mask, b.x1, b.y1, b.x2, b.y2});
        }
        if (kLayerMasks[layer][0] < 0) ++out.skipped;
    }
    for (int j = 1; j <= labelCount; ++j) {
        const Label& l = *LabelTable[j];
        if (l.state == 0) continue;
        out.texts.push_back({l.name, l.x, l.y, MaskAtPoint(conductors, l.x, l.y)});
    }
}

std::string CellName(const std::string& designFile) {
    std::string name = designFile.substr(designFile.rfind('/') + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') out += c;
    return out.empty() ? "top" : out.substr(0, 32);
}

bool OutlineRect(const std::vector<long long>& v, double& x1, double& y1, double& x2, double& y2) {
    size_t n = v.size() / 2;
    if (n == 5 && v[0] == v[8] && v[1] == v[9]) n = 4;
    if (n != 4 || v.size() % 2 != 0) return false;
    for (size_t k = 0; k < 4; ++k) {
        size_t next = (k + 1) % 4;
        if (v[2 * k] != v[2 * next] && v[2 * k + 1] != v[2 * next + 1]) return false;
    }
    x1 = static_cast<double>(std::min({v[0], v[2], v[4], v[6]}));
    x2 = static_cast<double>(std::max({v[0], v[2], v[4], v[6]}));
    y1 = static_cast<double>(std::min({v[1], v[3], v[5], v[7]}));
    y2 = static_cast<double>(std::max({v[1], v[3], v[5], v[7]}));
    return x1 < x2 && y1 < y2;
}

Placement IdentityPlacement() {
    return Placement{{{1, 0}, {0, 1}}, {0, 0}};
}

Placement ComposePlacements(const Placement& outer, const Placement& inner) {
    Placement p;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c)
            p.m[r][c] = outer.m[r][0] * inner.m[0][c] + outer.m[r][1] * inner.m[1][c];
        p.t[r] = outer.m[r][0] * inner.t[0] + outer.m[r][1] * inner.t[1] + outer.t[r];
    }
    return p;
}

bool ManhattanPlacement(const Placement& p) {
    const double eps = 1e-9;
    return (std::fabs(p.m[0][1]) < eps && std::fabs(p.m[1][0]) < eps) ||
           (std::fabs(p.m[0][0]) < eps && std::fabs(p.m[1][1]) < eps);
}

void PlacePoint(const Placement& p, double x, double y, double& outX, double& outY) {
    outX = p.m[0][0] * x + p.m[0][1] * y + p.t[0];
    outY = p.m[1][0] * x + p.m[1][1] * y + p.t[1];
}

void MarkCalledCells(FileCells& cells) {
    for (auto& entry : cells)
        for (const FileCall& call : entry.second.calls) {
            auto it = cells.find(call.cell);
            if (it != cells.end()) it->second.called = true;
        }
}

void CellFlattener::Run(const FileCell& cell, const Placement& place, int depth) {
    if (!error.empty()) return;
    if (depth > kMaxNesting) {
        error = std::string(nesting) + " " + std::to_string(kMaxNesting) + " levels";
        return;
    }
    if (shapes.size() > kMaxFlatShapes || ++visits > kMaxFlatShapes) {
        error = "more shapes than the tables hold";
        return;
    }
    const bool manhattan = ManhattanPlacement(place);
    report.notTaken += cell.notTaken;
    for (const ReadShape& s : cell.shapes) {
        if (s.mask < 0 || !manhattan) {
            ++report.notTaken;
            continue;
        }
        double ax, ay, bx, by;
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
        Run(it->second, ComposePlacements(place, call.place), depth + 1);
    }
}

void PlaceImport(const std::vector<ReadShape>& shapes, const std::vector<ReadText>& texts,
                 ImportReport& report) {
    struct Pending {
        int16_t x1, y1, x2, y2, layer;
    };
    std::vector<Pending> boxes;
    for (const ReadShape& s : shapes) {
        if (IsSelect(s.mask)) continue;
        const int16_t layer = LayerOfShape(s, shapes);
        if (layer == 0) {
            ++report.notTaken;
            continue;
        }
        Pending p = {0, 0, 0, 0, layer};
        bool moved = false;
        if (!ToLambda(std::min(s.x1, s.x2), p.x1, moved) ||
            !ToLambda(std::min(s.y1, s.y2), p.y1, moved) ||
            !ToLambda(std::max(s.x1, s.x2), p.x2, moved) ||
            !ToLambda(std::max(s.y1, s.y2), p.y2, moved)) {
            report.error = "coordinates beyond the 16-bit lambda grid";
            return;
        }
        if (moved) ++report.snapped;
        if (p.x1 == p.x2 || p.y1 == p.y2) {
            ++report.notTaken;  // thinner than a lambda: nothing is left on the grid
            continue;
        }
        boxes.push_back(p);
    }
    struct PendingText {
        int16_t x, y;
        std::string name;
    };
    std::vector<PendingText> labels;
    for (const ReadText& t : texts) {
        PendingText p = {0, 0, CutName(t.name)};
        bool moved = false;
        if (!ToLambda(t.x, p.x, moved) || !ToLambda(t.y, p.y, moved)) {
            report.error = "coordinates beyond the 16-bit lambda grid";
            return;
        }
        if (!p.name.empty()) labels.push_back(p);
    }
    if (!RoomForRecords(static_cast<int64_t>(boxes.size()), static_cast<int64_t>(labels.size()))) {
        report.error = "no memory for the " + messageShortage;
        messageShortage.clear();
        return;
    }
    int16_t err = 0;
    for (const Pending& p : boxes) {
        AddBox(p.x1, p.y1, p.x2, p.y2, p.layer, err);
        ++report.boxes;
    }
    for (const PendingText& t : labels) {
        const int32_t before = labelCount;
        AddLabel(t.x, t.y, t.name, err);
        if (labelCount == before) continue;  // a label already stands there
        LabelTable[labelCount]->kind = KindOfName(t.name);
        ++report.labels;
    }
}

std::string ImportSummary(const ImportReport& report) {
    std::string s =
        std::to_string(report.boxes) + " boxes, " + std::to_string(report.labels) + " labels";
    if (report.notTaken)
        s += "; " + std::to_string(report.notTaken) +
             " shapes not taken (non-Manhattan, unknown layer or no select)";
    if (report.snapped)
        s += "; " + std::to_string(report.snapped) + " shapes moved onto the lambda grid";
    return s;
}

}  // namespace orb
