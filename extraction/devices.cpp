// Device recognition and node capacitances, run while the channels are still gate
// boxes on layers 10 and 11: a gate box touching diffusion of two nodes is a
// transistor; areas, overlaps and diffusion edges load the nodes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "extraction/boxindex.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/technology.h"

namespace orb {

Transistor nmosTable[kMaxTransistors + 1];
Transistor pmosTable[kMaxTransistors + 1];
int transistorLimit = kMaxTransistors;
int16_t nmosCount = 0, pmosCount = 0;

namespace {

// One channel type: its gate layer, its diffusion layer and its table.
struct DeviceKind {
    int16_t gateLayer;
    int16_t diffLayer;
    Transistor* table;
    int16_t* count;
};

// The two source/drain nodes of gate box g: the first diffusion box touching it
// (in index order) gives a, the first later one of another node gives b.
bool SourceDrainOf(int16_t g, int16_t diffLayer, BoxIndex& index, std::vector<int16_t>& near,
                   int16_t& a, int16_t& b) {
    const Box& gate = *BoxTable[g];
    near.clear();
    QueryBoxIndex(index, gate.x1, gate.y1, gate.x2, gate.y2,
                  [&near](int16_t k) { near.push_back(k); });
    std::sort(near.begin(), near.end());
    bool haveA = false;
    for (int16_t d : near) {
        int16_t x1, y1, x2, y2;
        if (!BoxIntersection(g, d, x1, y1, x2, y2)) continue;
        const int16_t t = BoxTable[d]->tag;
        if (!haveA) {
            a = t;
            haveA = true;
        } else if (t != a) {
            b = t;
            return true;
        }
    }
    return false;
}

// false when the table was full before every gate had its device.
bool FindDevices(const DeviceKind& kind) {
    const Transistor cleared = {0, 0, -1, -1, -1, kDiffn};
    for (int i = 0; i <= kMaxTransistors; ++i) kind.table[i] = cleared;
    int16_t& count = *kind.count;
    count = 0;
    BoxIndex index;
    BuildBoxIndex(index, layerFirst[kind.diffLayer], layerLast[kind.diffLayer]);
    std::vector<int16_t> near;
    for (int g = layerFirst[kind.gateLayer]; g <= layerLast[kind.gateLayer]; ++g) {
        int16_t a = -1, b = -1;
        if (!SourceDrainOf(static_cast<int16_t>(g), kind.diffLayer, index, near, a, b)) continue;
        const Box& gate = *BoxTable[g];
        const int16_t dx = gate.x2 - gate.x1, dy = gate.y2 - gate.y1;
        const int16_t shortSide = std::min(dx, dy), longSide = std::max(dx, dy);
        const int16_t lo = std::min(a, b), hi = std::max(a, b);
        Transistor* found = nullptr;
        for (int t = 1; t <= count && !found; ++t) {
            Transistor& r = kind.table[t];
            if (r.gate == gate.tag && r.sd1 == lo && r.sd2 == hi) found = &r;
        }
        if (found) {
            // Parallel pieces of one device: the widths add, up to the largest width
            // the record holds (a wrapped sum would give a negative width).
            found->l = std::max(found->l, shortSide);
            found->w = static_cast<int16_t>(std::min<int32_t>(INT16_MAX, found->w + longSide));
            continue;
        }
        if (count >= std::min(transistorLimit, kMaxTransistors)) {
            // A circuit without this device is not the drawn one: nothing of it may
            // be simulated or written.
            extractionHooks.condition(kMessageTableFull);
            return false;
        }
        kind.table[++count] = {longSide, shortSide, gate.tag, lo, hi, kind.diffLayer};
    }
    return true;
}

// ---- Capacitance terms -------------------------------------------------------------------

enum TermKind { kOverlap, kArea, kEdge };

// One row per term, applied in this order; an overlap is charged to the node of the
// first layer. Capacitances are read through pointers because the rule file is read
// after this table is built.
struct CapTerm {
    TermKind kind;
    int16_t layer;        // the charged layer
    int16_t otherLayer;   // overlaps only
    const double* value;  // farads per square lambda, or per lambda for edges
    bool differentOnly;   // overlaps: only boxes of another node count
};

const CapTerm kCapTerms[12] = {
    {kOverlap, kPoly, kGaten, &capGate, false},
    {kOverlap, kPoly, kGatep, &capGate, false},
    {kOverlap, kPoly, kMetal, &capPolyMetal, true},
    {kOverlap, kMetal, kMetal2, &capMetalMetal2, true},
    {kOverlap, kPoly, kMetal2, &capPolyMetal2, true},
    {kArea, kPoly, 0, &capPoly, false},
    {kArea, kDiffn, 0, &capDiffn, false},
    {kEdge, kDiffn, 0, &capDiffnEdge, false},
    {kArea, kDiffp, 0, &capDiffp, false},
    {kEdge, kDiffp, 0, &capDiffpEdge, false},
    {kArea, kMetal, 0, &capMetal, false},
    {kArea, kMetal2, 0, &capMetal2, false},
};

void Charge(int16_t node, double c) {
    if (node >= 1 && node <= nodeCount) NodeTable[node]->capacitance += c;
}

// Sum of the exact intersection areas of box i with the boxes of the other layer.
int64_t OverlapArea(int16_t i, BoxIndex& other, bool differentOnly) {
    const Box& a = *BoxTable[i];
    int64_t sum = 0;
    QueryBoxIndex(other, a.x1, a.y1, a.x2, a.y2, [&](int16_t k) {
        int16_t x1, y1, x2, y2;
        if (!BoxIntersection(i, k, x1, y1, x2, y2)) return;
        if (differentOnly && BoxTable[k]->tag == a.tag) return;
        sum += static_cast<int64_t>(x2 - x1) * (y2 - y1);
    });
    return sum;
}

void ApplyTerm(const CapTerm& term) {
    const int first = layerFirst[term.layer], last = layerLast[term.layer];
    if (last < first) return;
    BoxIndex other;
    if (term.kind == kOverlap)
        BuildBoxIndex(other, layerFirst[term.otherLayer], layerLast[term.otherLayer]);
    for (int i = first; i <= last; ++i) {
        const Box& b = *BoxTable[i];
        const int64_t w = std::abs(b.x2 - b.x1), h = std::abs(b.y2 - b.y1);
        double units = 0;
        if (term.kind == kOverlap)
            units = static_cast<double>(
                OverlapArea(static_cast<int16_t>(i), other, term.differentOnly));
        else if (term.kind == kArea)
            units = static_cast<double>(w * h);
        else
            units = static_cast<double>(w + h);  // half the perimeter
        Charge(b.tag, units * *term.value);
    }
}

}  // namespace

bool FindTransistors() {
    return FindDevices({kGaten, kDiffn, nmosTable, &nmosCount}) &&
           FindDevices({kGatep, kDiffp, pmosTable, &pmosCount});
}

void ComputeCapacitances() {
    for (int16_t n = 1; n <= nodeCount; ++n) NodeTable[n]->capacitance = 0;
    for (const CapTerm& term : kCapTerms) ApplyTerm(term);
}

}  // namespace orb
