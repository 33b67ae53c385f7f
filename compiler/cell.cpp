// Cell generation: from the two networks to boxes. The nMOS transistors form a
// diffusion strip above the Vss icon's rail and the pMOS a strip below the Vdd rail,
// each transistor one pitch wide with its gate in the middle and its source/drain
// terminals on the pitch grid, so the router can reach them; a free column goes
// between two transistors that share no node. Student equations give 1 to 12
// transistors per network; the tables allow 256.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/router.h"
#include "model/editing.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/technology.h"

namespace orb {

int16_t cellCount = 0;
Transistor cellN[kWorkTransistors + 1];
Transistor cellP[kWorkTransistors + 1];
StripRect nStrip[kWorkTransistors + 1];
StripRect pStrip[kWorkTransistors + 1];
int16_t vssRailWidth = 6, vddRailWidth = 6;
bool labelsPending = true;
bool networksFromCompiler = false;
int16_t outLabelX = 0, outLabelY = 0;

namespace {

constexpr int16_t kNoInputError = 5;
constexpr int16_t kTableFullError = kErrorLabelsFull;  // as the node table reports it
constexpr int16_t kModePMOS = 0, kModeNMOS = 1, kModeFree = 2;

// Where the cell stands: the column left of its first transistor, the middle row.
int16_t cellX0 = 0, cellY0 = 0;
int16_t cellLeft = 0, cellRight = 0;  // extent of the rails
// The gate's output label point and node, for the inverter that follows it.
int16_t gateOutX = 0, gateOutY = 0;
int32_t gateOutNode = -1;
bool gateOutSet = false;

int16_t Pitch() {
    return cellPitch > 0 ? cellPitch : 1;
}

// A box of the cell that the router does not see (rows, gates, rails, well).
void AddCellBox(int x1, int y1, int x2, int y2, int16_t layer, int32_t tag) {
    int16_t err = 0;
    const int32_t saved = currentTag;
    currentTag = tag;
    AddBox(ClampWorld(x1), ClampWorld(y1), ClampWorld(x2), ClampWorld(y2), layer, err);
    currentTag = saved;
    if (err != 0) {
        errorCode = err;
        boxTableFull = true;
    }
}

void AddCellLabel(int x, int y, const std::string& name, uint8_t kind) {
    int16_t err = 0;
    const int32_t before = labelCount;
    AddLabel(ClampWorld(x), ClampWorld(y), name, err);
    if (err != 0) errorCode = err;
    if (labelCount > before) LabelTable[labelCount]->kind = kind;
}

// The name occurrences of E: the first is the output, each further one an input
// whose node becomes the gate of transistor j of both networks. The inverter's one
// input is the gate's output node itself.
void CollectVariables(const std::string& E, bool addInverter, int32_t inverterInput, int16_t& count,
                      int16_t& err) {
    count = 0;
    bool output = true;
    for (size_t p = 0; p < E.size() && p < static_cast<size_t>(kEquationLength);) {
        if (!IsNameChar(E[p])) {
            ++p;
            continue;
        }
        std::string name;
        while (p < E.size() && p < static_cast<size_t>(kEquationLength) && IsNameChar(E[p]))
            name += E[p++];
        if (output) {
            output = false;
            if (addInverter) outputName = CutName(name);
            AddNode(addInverter ? "n" + name : name, err);
            if (err != 0) return;
            cellOutNode = nodeCount;
            continue;
        }
        if (count >= kWorkTransistors) {
            err = kTableFullError;
            return;
        }
        ++count;
        if (inverterInput > 0) {
            workTable[count].gate = inverterInput;
            continue;
        }
        AddNode(name, err);
        if (err != 0) return;
        workTable[count].gate = nodeCount;
    }
    if (count == 0) err = kNoInputError;
}

// Whether rail and out are joined through the transistors of net[1..count] that
// conduct for the input bits (bit j - 1 for transistor j; pMOS conduct on 0).
bool Conducts(const Transistor* net, int16_t count, int32_t rail, int32_t out, uint32_t bits) {
    std::vector<int32_t> parent(static_cast<size_t>(nodeCount) + 1);
    for (int32_t i = 0; i <= nodeCount; ++i) parent[i] = i;
    auto find = [&parent](int32_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    for (int j = 1; j <= count; ++j) {
        const Transistor& t = net[j];
        const bool on = ((bits >> (j - 1)) & 1) == (t.layer == kDiffn ? 1u : 0u);
        if (!on || t.sd1 < 0 || t.sd2 < 0 || t.sd1 > nodeCount || t.sd2 > nodeCount) continue;
        parent[find(t.sd1)] = find(t.sd2);
    }
    return find(rail) == find(out);
}

// Orders the working network for one strip. The exchanges of the orientation only
// reverse series groups end to end; should one ever change what the network
// computes, the unordered network is kept, which the rows draw with a gap instead.
void OrderNetwork(const std::string& e, int16_t count, int32_t rail) {
    if (IsSingleChain(count)) return;
    std::vector<Transistor> built(workTable + 1, workTable + count + 1);
    built.insert(built.begin(), Transistor{});
    OrientChain(e, count);
    constexpr int16_t kCheckedInputs = 16;  // 65536 cases; the dialog allows 12 inputs
    if (count > kCheckedInputs) return;
    for (uint32_t bits = 0; bits < (1u << count); ++bits) {
        if (Conducts(workTable, count, rail, cellOutNode, bits) ==
            Conducts(built.data(), count, rail, cellOutNode, bits))
            continue;
        std::copy(built.begin() + 1, built.end(), workTable + 1);
        return;
    }
}

// Starts at the column of `at` and slides the band of columns right, one pitch at a
// time, until no diffusion or contact of the layout lies in it between the supply rows.
void PlaceCell(const WorldPoint& at, int16_t& x0, int16_t& y0) {
    const int16_t p = Pitch();
    x0 = static_cast<int16_t>((at.x / p) * p);
    y0 = static_cast<int16_t>(((vddIcon.y + vssIcon.y) / (2 * p) - 1) * p);
    const int16_t r1 = RowOf(vssIcon.y), r2 = RowOf(vddIcon.y);
    int a = x0, b = a + cellCount * p;
    for (;;) {
        const int16_t c1 = ColumnOf(ClampWorld(a)), c2 = ColumnOf(ClampWorld(b));
        bool free = true;
        for (int16_t c = c1; c <= c2 && free; ++c)
            for (int16_t r = r1; r <= r2 && free; ++r) {
                const uint8_t k = RouteCell(c, r);
                free = k != kCellDiffp && k != kCellDiffn && k != kCellMixed;
            }
        if (free) break;
        if (c2 >= kLastColumn) {
            routingOverflow = true;  // no free band left inside the grid
            break;
        }
        a += p;
        b += p;
    }
    x0 = ClampWorld(a - p);
}

void BuildRows() {
    const int p = Pitch(), n = cellCount, x0 = cellX0, y0 = cellY0;
    const int half = r401 / 2 + r405;
    const int left = p / 2 + x0;
    int right = (n + 1) * p + x0 + p / 2;
    const int nTop = y0 + half, pBottom = 2 * p + y0 - half;
    int extra = 0;
    for (int i = 1; i <= n; ++i) {
        StripRect& ns = nStrip[i];
        StripRect& ps = pStrip[i];
        int nx1 = i * p + x0 + extra, nx2 = nx1 + p;
        int px1 = nx1, px2 = px1 + p;
        if (i < n) {
            const bool breakN = cellN[i].sd1 != cellN[i + 1].sd2;
            const bool breakP = cellP[i].sd1 != cellP[i + 1].sd2;
            if (breakN || breakP || transmissionGates) {
                extra += p;
                if (!transmissionGates) {
                    if (!breakN) nx2 += p;
                    if (!breakP) px2 += p;
                }
            }
        }
        ns = {ClampWorld(nx1), ClampWorld(nTop - cellN[i].w), ClampWorld(nx2), ClampWorld(nTop)};
        ps = {ClampWorld(px1), ClampWorld(pBottom), ClampWorld(px2),
              ClampWorld(pBottom + cellP[i].w)};
        AddCellBox(ns.x1, ns.y1, ns.x2, ns.y2, cellN[i].layer, -1);
        const int ln = cellN[i].l, lp = cellP[i].l;
        AddCellBox(nx1 + p / 2 - ln / 2, ns.y1 - r307, nx1 + p / 2 + ln / 2, ns.y2 + r307, kPoly,
                   cellN[i].gate);
        AddCellBox(ps.x1, ps.y1, ps.x2, ps.y2, cellP[i].layer, -1);
        AddCellBox(px1 + p / 2 - lp / 2, ps.y1 - r307, px1 + p / 2 + lp / 2, ps.y2 + r307, kPoly,
                   cellP[i].gate);
    }
    right += extra;
    cellLeft = ClampWorld(left);
    cellRight = ClampWorld(right);
    const int pad = 2 * r403 + r401;
    const int vssY = vssIcon.y, vddY = vddIcon.y;
    const bool wellContact = vddY - pBottom - defaultWp > pad;
    // A well with its contact is tied to Vdd, so its box belongs to the Vdd node.
    if (nwellProcess)
        AddCellBox(left - r203, pBottom - r203, right + r203,
                   std::max(vddY + r203, pBottom + defaultWp + r203), kNwell, wellContact ? 1 : -1);
    if (nTop - defaultWn - vssY > pad) ContactAt(ClampWorld((left + right) / 2), vssIcon.y, kDiffp);
    if (wellContact) ContactAt(ClampWorld((left + right) / 2), vddIcon.y, kDiffn);
    AddCellBox(left, vssY - vssRailWidth / 2, right, vssY + vssRailWidth / 2, kMetal, 0);
    AddCellBox(left, vddY - vddRailWidth / 2, right, vddY + vddRailWidth / 2, kMetal, 1);
    if (labelsPending) {
        AddCellLabel(left + 1, vssY, "Vss", kKindVss);
        AddCellLabel(right - 1, vddY, "Vdd", kKindVdd);
        labelsPending = false;
    }
}

// Joins each transistor's two gates across the gap between the strips and names the
// input on the poly (the inverter's input has its own metal joint instead).
void GatePoly(bool inverterPass) {
    if (transmissionGates) return;
    const int p = Pitch();
    for (int i = 1; i <= cellCount; ++i) {
        if (cellN[i].gate != cellP[i].gate) continue;
        const int l = cellN[i].l, nx1 = nStrip[i].x1;
        AddCellBox(nx1 + p / 2 - l / 2 - 2, nStrip[i].y2 + r307, nx1 + p / 2 + l / 2,
                   pStrip[i].y1 - r307, kPoly, cellN[i].gate);
        if (!inverterPass)
            AddCellLabel(nx1 + p / 2 - l / 2 + 1, nStrip[i].y2 + r307 + 1,
                         NodeTable[cellN[i].gate]->name, kKindPlain);
    }
}

// A node shared by neighbours in a strip is routed from one terminal only.
void MarkSharedTerminals() {
    for (int i = 1; i < cellCount; ++i) {
        if (cellN[i].sd1 == cellN[i + 1].sd2) cellN[i + 1].sd2 = -1;
        if (cellP[i].sd1 == cellP[i + 1].sd2) cellP[i + 1].sd2 = -1;
    }
}

struct Pin {
    int16_t c, r, kind;
};

void RouteNets(int32_t firstNode, bool inverterPass, int16_t& err) {
    if (transmissionGates) {
        for (int i = 1; i <= cellCount; ++i) {
            const StripRect& n = nStrip[i];
            const StripRect& s = pStrip[i];
            Route(ColumnOf(n.x1), RowOf(n.y2), kDiffn, ColumnOf(s.x1), RowOf(s.y1), kDiffp, -1,
                  kModeFree, err);
            Route(ColumnOf(n.x2), RowOf(n.y2), kDiffn, ColumnOf(s.x2), RowOf(s.y1), kDiffp, -1,
                  kModeFree, err);
        }
        return;
    }
    constexpr size_t kMaxPins = 32;  // a 33rd and later pins overwrite the 32nd
    for (int32_t node = firstNode; node <= nodeCount; ++node) {
        std::vector<Pin> pins;
        auto add = [&pins](int16_t x, int16_t y, int16_t kind) {
            const Pin pin{ColumnOf(x), RowOf(y), kind};
            if (pins.size() < kMaxPins)
                pins.push_back(pin);
            else
                pins.back() = pin;
        };
        for (int i = 1; i <= cellCount; ++i) {
            if (cellN[i].sd2 == node) add(nStrip[i].x1, nStrip[i].y2, kDiffn);
            if (cellN[i].sd1 == node) add(nStrip[i].x2, nStrip[i].y2, kDiffn);
        }
        for (int i = cellCount; i >= 1; --i) {
            if (cellP[i].sd2 == node) add(pStrip[i].x1, pStrip[i].y1, kDiffp);
            if (cellP[i].sd1 == node) add(pStrip[i].x2, pStrip[i].y1, kDiffp);
        }
        for (size_t j = 0; j + 1 < pins.size(); ++j) {
            const Pin &a = pins[j], &b = pins[j + 1];
            const int16_t mode = a.kind == kDiffn && b.kind == kDiffn   ? kModeNMOS
                                 : a.kind == kDiffp && b.kind == kDiffp ? kModePMOS
                                                                        : kModeFree;
            Route(a.c, a.r, a.kind, b.c, b.r, b.kind, node, mode, err);
        }
    }
    if (outLabelPlaced)
        AddCellLabel(outLabelX, outLabelY, NodeTable[cellOutNode]->name, kKindPlain);
    if (inverterPass && cellCount == 1 && gateOutSet) {
        // The inverter's input: a poly contact on its gate joint, wired in metal to the
        // gate's output label point.
        const int32_t tag = currentTag;
        currentTag = gateOutNode;
        ContactAt(nStrip[1].x1, gateOutY, kPoly);
        currentTag = tag;
        const int16_t row = RowOf(gateOutY);
        Route(ColumnOf(gateOutX), row, kMetal, ColumnOf(nStrip[1].x1), row, kMetal, gateOutNode,
              kModeFree, err);
    }
}

// Source and drain terminals on a rail go straight to it; failures are left in
// errorCode only.
void RouteSupplies() {
    if (transmissionGates) return;
    const int16_t s = static_cast<int16_t>(r403 + r401);
    const int16_t vssRow = RowOf(vssIcon.y), vddRow = RowOf(vddIcon.y);
    for (int i = 1; i <= cellCount; ++i) {
        int16_t err = 0;
        const StripRect& n = nStrip[i];
        const StripRect& q = pStrip[i];
        const int16_t nRow = RowOf(ClampWorld(n.y1 + s)), pRow = RowOf(ClampWorld(q.y2 - s));
        if (cellN[i].sd2 == 0)
            Route(ColumnOf(n.x1), nRow, kDiffn, ColumnOf(n.x1), vssRow, kMetal, 0, kModeNMOS, err);
        if (cellN[i].sd1 == 0)
            Route(ColumnOf(n.x2), nRow, kDiffn, ColumnOf(n.x2), vssRow, kMetal, 0, kModeNMOS, err);
        if (cellP[i].sd2 == 1)
            Route(ColumnOf(q.x1), pRow, kDiffp, ColumnOf(q.x1), vddRow, kMetal, 1, kModePMOS, err);
        if (cellP[i].sd1 == 1)
            Route(ColumnOf(q.x2), pRow, kDiffp, ColumnOf(q.x2), vddRow, kMetal, 1, kModePMOS, err);
        if (err != 0) errorCode = err;
    }
}

// Both passes of the command: a gate, or (inverterInput > 0) the inverter after it,
// whose nodes and transistors are appended to the gate's.
void Generate(const std::string& equation, bool addInverter, int32_t inverterInput,
              const WorldPoint& at, int16_t& err) {
    err = 0;
    const bool inverterPass = inverterInput > 0;
    if (!inverterPass) {
        SetUndoMarks();
        errorCode = 0;  // from here on it holds what the supply routes could not do
    }
    const std::string E = ParenthesiseEquation(GroupProducts(equation));
    gateOutX = outLabelX;
    gateOutY = outLabelY;
    gateOutSet = outLabelPlaced;
    gateOutNode = inverterInput;
    outLabelX = outLabelY = 0;
    outLabelPlaced = false;
    const int32_t base = inverterPass ? nmosCount : 0;
    if (!inverterPass) ClearNodes();
    const int32_t firstNode = nodeCount + 1;
    // From here on the node table no longer describes the drawn layout, until the
    // cell is complete.
    extractionValid = false;
    int16_t count = 0;
    CollectVariables(E, addInverter, inverterInput, count, err);
    if (err == 0 &&
        (!nmosTable.Grow(int64_t{base} + count) || !pmosTable.Grow(int64_t{base} + count))) {
        messageShortage = "transistors";
        err = kTableFullError;
    }
    if (err != 0) return;
    cellCount = count;
    const std::string rhs = E.substr(E.find('=') + 1) + " ";
    const std::pair<int16_t, int32_t> kinds[2] = {{kDiffn, 0}, {kDiffp, 1}};
    for (const auto& [kind, rail] : kinds) {
        const std::string e = kind == kDiffn ? rhs : SwapOperators(rhs);
        ResetWorkTable(kind);
        BuildNetwork(e, rail, cellOutNode, err);
        if (err != 0) return;
        OrderNetwork(e, count, rail);
        Transistor* cell = kind == kDiffn ? cellN : cellP;
        Transistor* table = kind == kDiffn ? nmosTable : pmosTable;
        std::copy(workTable + 1, workTable + count + 1, cell + 1);
        std::copy(workTable + 1, workTable + count + 1, table + base + 1);
    }
    nmosCount = pmosCount = base + count;

    cellGenerationActive = true;
    RasteriseAll();
    currentTag = -1;
    PlaceCell(at, cellX0, cellY0);
    BuildRows();
    GatePoly(inverterPass);
    MarkSharedTerminals();
    RouteNets(firstNode, inverterPass, err);
    RouteSupplies();
    cellGenerationActive = false;
    designModified = true;
    extractionValid = true;
    networksFromCompiler = true;
    undoKind = kUndoAppended;
}

}  // namespace

void InitCompiler() {
    equationBuffer.clear();
    networksFromCompiler = false;
    cellOutNode = 0;
    outputName.clear();
    transmissionGates = false;
    cellCount = 0;
    vssRailWidth = vddRailWidth = 6;
    labelsPending = true;
    outLabelX = outLabelY = 0;
    outLabelPlaced = false;
    gateOutSet = false;
    if (cellPitch == 0) cellPitch = 10;
    ResetRoutingGrid();
}

void TakeCompilerDefaults() {
    vssRailWidth = vddRailWidth = defaultWn;
}

void GenerateCell(const std::string& equation, bool addInverter, const WorldPoint& at,
                  int16_t& err) {
    Generate(equation, addInverter, 0, at, err);
}

void GenerateInverter(const WorldPoint& at, int16_t& err) {
    err = 0;
    if (cellOutNode < 2 || outputName.empty()) return;
    Generate(outputName + "=XXX", false, cellOutNode, at, err);
}

}  // namespace orb
