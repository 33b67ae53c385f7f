// Device recognition and node capacitances, run while the channels are still gate
// boxes on layers 10 and 11: a gate box touching diffusion of two nodes is a
// transistor; areas, overlaps and diffusion edges load the nodes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include "extraction/boxindex.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/technology.h"

namespace orb {

TransistorTable nmosTable, pmosTable;
int32_t nmosCount = 0, pmosCount = 0;

bool TransistorTable::Grow(int64_t last) {
    if (last < 0) return true;
    if (last > tableLimits.transistors) return false;
    const size_t need = static_cast<size_t>(last) + 1;
    if (need <= rows.size()) return true;
    try {
        rows.resize(std::max(need, rows.size() * 2), kClearedTransistor);
    } catch (const std::bad_alloc&) {
        try {
            rows.resize(need, kClearedTransistor);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

void TransistorTable::Clear() {
    rows.assign(kTransistorRowsHeld + 1, kClearedTransistor);
    rows.shrink_to_fit();
}

namespace {

// One channel type: its gate layer, its diffusion layer and its table.
struct DeviceKind {
    int16_t gateLayer;
    int16_t diffLayer;
    TransistorTable* table;
    int32_t* count;
};

// The two source/drain nodes of gate box g: the first diffusion box touching it
// (in index order) gives a, the first later one of another node gives b.
bool SourceDrainOf(int32_t g, int16_t diffLayer, BoxIndex& index, std::vector<int32_t>& near,
                   int32_t& a, int32_t& b) {
    const Box& gate = *BoxTable[g];
    near.clear();
    QueryBoxIndex(index, gate.x1, gate.y1, gate.x2, gate.y2,
                  [&near](int32_t k) { near.push_back(k); });
    std::sort(near.begin(), near.end());
    bool haveA = false;
    for (int32_t d : near) {
        int16_t x1, y1, x2, y2;
        if (!BoxIntersection(g, d, x1, y1, x2, y2)) continue;
        const int32_t t = BoxTable[d]->tag;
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

// The three nodes of a device, as one key.
struct DeviceKey {
    int32_t gate, sd1, sd2;
    bool operator==(const DeviceKey& o) const {
        return gate == o.gate && sd1 == o.sd1 && sd2 == o.sd2;
    }
};
struct DeviceKeyHash {
    size_t operator()(const DeviceKey& k) const {
        uint64_t h = static_cast<uint32_t>(k.gate);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.sd1);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.sd2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};
// The channel's length and width: L is the gate's extent between the two diffusion
// sides it separates (node a on one side of the box, node b on the opposite one), W
// its extent across; where the sides cannot be told (diffusion over the gate, or on
// sides that are not opposite), L is the shorter side and W the longer.
void ChannelSize(int32_t g, const std::vector<int32_t>& near, int32_t a, int32_t b, int16_t& w,
                 int16_t& l) {
    const Box& gate = *BoxTable[g];
    const int16_t dx = gate.x2 - gate.x1, dy = gate.y2 - gate.y1;
    enum { kLeft = 1, kRight = 2, kBelow = 4, kAbove = 8 };
    int sidesA = 0, sidesB = 0;
    for (int32_t d : near) {
        int16_t x1, y1, x2, y2;
        const Box& D = *BoxTable[d];
        if ((D.tag != a && D.tag != b) || !BoxIntersection(g, d, x1, y1, x2, y2)) continue;
        const int side = (D.x2 <= gate.x1 ? kLeft : 0) | (D.x1 >= gate.x2 ? kRight : 0) |
                         (D.y2 <= gate.y1 ? kBelow : 0) | (D.y1 >= gate.y2 ? kAbove : 0);
        if (side == kLeft || side == kRight || side == kBelow || side == kAbove)
            (D.tag == a ? sidesA : sidesB) |= side;  // a box on a corner tells no side
    }
    auto opposite = [&](int one, int other) {
        return ((sidesA & one) && (sidesB & other)) || ((sidesA & other) && (sidesB & one));
    };
    const bool alongX = opposite(kLeft, kRight), alongY = opposite(kBelow, kAbove);
    if (alongX != alongY) {
        l = alongX ? dx : dy;
        w = alongX ? dy : dx;
        return;
    }
    l = std::min(dx, dy);
    w = std::max(dx, dy);
}

// false when a table could not grow before every gate had its device.
bool FindDevices(const DeviceKind& kind) {
    kind.table->Clear();
    int32_t& count = *kind.count;
    count = 0;
    BoxIndex index;
    BuildBoxIndex(index, layerFirst[kind.diffLayer], layerLast[kind.diffLayer]);
    std::vector<int32_t> near;
    // Where each device of the table stands, by its nodes: pieces of one device find
    // it in constant time.
    std::unordered_map<DeviceKey, int32_t, DeviceKeyHash> known;
    for (int32_t g = layerFirst[kind.gateLayer]; g <= layerLast[kind.gateLayer]; ++g) {
        int32_t a = -1, b = -1;
        if (!SourceDrainOf(g, kind.diffLayer, index, near, a, b)) continue;
        const Box& gate = *BoxTable[g];
        int16_t width = 0, length = 0;
        ChannelSize(g, near, a, b, width, length);
        const int32_t lo = std::min(a, b), hi = std::max(a, b);
        const DeviceKey key{gate.tag, lo, hi};
        const auto at = known.find(key);
        Transistor* found = at == known.end() ? nullptr : &(*kind.table)[at->second];
        if (found) {
            // Parallel pieces of one device: the widths add, up to the largest width
            // the record holds (a wrapped sum would give a negative width).
            found->l = std::max(found->l, length);
            found->w = static_cast<int16_t>(std::min<int32_t>(INT16_MAX, found->w + width));
            continue;
        }
        bool room = kind.table->Grow(int64_t{count} + 1);
        if (room) {
            try {
                known.emplace(key, count + 1);
            } catch (const std::bad_alloc&) {
                room = false;
            }
        }
        if (!room) {
            // A circuit without this device is not the drawn one: nothing of it may be
            // simulated or written, so the extraction ends here.
            messageShortage = "transistors";
            extractionHooks.condition(kMessageTableFull);
            return false;
        }
        (*kind.table)[++count] = {width, length, gate.tag, lo, hi, kind.diffLayer};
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

void Charge(int32_t node, double c) {
    if (node >= 1 && node <= nodeCount) NodeTable[node]->capacitance += c;
}

// Sum of the exact intersection areas of box i with the boxes of the other layer.
int64_t OverlapArea(int32_t i, BoxIndex& other, bool differentOnly) {
    const Box& a = *BoxTable[i];
    int64_t sum = 0;
    QueryBoxIndex(other, a.x1, a.y1, a.x2, a.y2, [&](int32_t k) {
        int16_t x1, y1, x2, y2;
        if (!BoxIntersection(i, k, x1, y1, x2, y2)) return;
        if (differentOnly && BoxTable[k]->tag == a.tag) return;
        sum += static_cast<int64_t>(x2 - x1) * (y2 - y1);
    });
    return sum;
}

void ApplyTerm(const CapTerm& term) {
    const int32_t first = layerFirst[term.layer], last = layerLast[term.layer];
    if (last < first) return;
    BoxIndex other;
    if (term.kind == kOverlap)
        BuildBoxIndex(other, layerFirst[term.otherLayer], layerLast[term.otherLayer]);
    for (int32_t i = first; i <= last; ++i) {
        const Box& b = *BoxTable[i];
        const int64_t w = std::abs(b.x2 - b.x1), h = std::abs(b.y2 - b.y1);
        double units = 0;
        if (term.kind == kOverlap)
            units = static_cast<double>(OverlapArea(i, other, term.differentOnly));
        else if (term.kind == kArea)
            units = static_cast<double>(w * h);
        else
            units = static_cast<double>(w + h);  // half the perimeter
        Charge(b.tag, units * *term.value);
    }
}

}  // namespace

bool FindTransistors() {
    return FindDevices({kGaten, kDiffn, &nmosTable, &nmosCount}) &&
           FindDevices({kGatep, kDiffp, &pmosTable, &pmosCount});
}

void ComputeCapacitances() {
    for (int32_t n = 1; n <= nodeCount; ++n) NodeTable[n]->capacitance = 0;
    for (const CapTerm& term : kCapTerms) ApplyTerm(term);
}

}  // namespace orb
