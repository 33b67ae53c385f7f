// Node extraction: the driver of the whole extraction, the connection table, the
// flood that numbers the nodes, the labels that name them and the well check.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

#include "extraction/boxindex.h"
#include "extraction/extraction.h"
#include "model/compact.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/grid.h"
#include "simulator/stimuli.h"

namespace orb {

bool layerConnects[kLayerCount + 1][kLayerCount + 1];

namespace {

void QuietStatus(const std::string&) {}
void QuietDone() {}
bool NoKeyWaiting(bool& esc) {
    esc = false;
    return false;
}
void QuietCondition(int16_t) {}
void QuietWell(int32_t) {}

const ExtractionHooks kQuietExtractionHooks = {QuietStatus, QuietDone, NoKeyWaiting, QuietCondition,
                                               QuietWell};

}  // namespace

ExtractionHooks extractionHooks = kQuietExtractionHooks;

namespace {

// The cross-layer connections of the process, switched on at start-up on top of the
// identity. Each pair connects both ways. Diffusion never connects to a gate region
// and diffp does not connect to the well.
const int16_t kConnectedPairs[][2] = {
    {kNwell, kDiffn}, {kDiffp, kCont}, {kDiffn, kCont}, {kPoly, kCont},  {kMetal, kCont},
    {kPoly, kGaten},  {kPoly, kGatep}, {kMetal, kVia},  {kVia, kMetal2},
};

// The flood searches layers 1..11; layer 12 (bias poly, unknown boxes) is reached by
// nothing and reaches nothing.
constexpr int16_t kLastFloodLayer = 11;

// Marks bias poly between moving it to layer 12 and sorting, so the moved boxes can
// be told from boxes drawn on layer 12 afterwards.
constexpr int16_t kBiasMark = -2;

bool StartsWithDigit(const std::string& s) {
    return !s.empty() && std::isdigit(static_cast<unsigned char>(s[0]));
}

// Step 7: poly under a label whose text starts with a digit becomes a node of its
// own. Returns the indices of the moved boxes (after the re-sort).
std::vector<int32_t> IsolateBiasPoly() {
    std::vector<int32_t> moved;
    bool any = false;
    BoxIndex poly;
    bool indexed = false;
    for (int32_t j = 1; j <= labelCount; ++j) {
        const Label& l = *LabelTable[j];
        if (l.state == 0 || !StartsWithDigit(l.name)) continue;
        if (!indexed) BuildBoxIndex(poly, layerFirst[kPoly], layerLast[kPoly]);
        indexed = true;
        QueryBoxIndex(poly, l.x, l.y, l.x, l.y, [&](int32_t i) {
            Box& b = *BoxTable[i];
            if (b.layer != kPoly || !PointInRect(l.x, l.y, b.x1, b.y1, b.x2, b.y2)) return;
            b.layer = kUnknownLayer;
            b.tag = kBiasMark;
            any = true;
        });
    }
    if (!any) return moved;
    SortBoxesByLayer();
    for (int32_t i = layerFirst[kUnknownLayer]; i <= layerLast[kUnknownLayer]; ++i)
        if (BoxTable[i]->tag == kBiasMark) moved.push_back(i);
    return moved;
}

// Gate boxes under bias poly wait for their bias box, so that the ordinary flood from
// poly or another gate does not take them.
constexpr int16_t kBiasGate = -3;

bool InteriorsOverlap(const Box& a, const Box& b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// A bias box drives the gates it crosses: every gate region whose inside lies under
// it is its node, and nothing else is (a gate region touching it only at an edge lies
// under the neighbouring poly).
void ReserveBiasGates(const std::vector<int32_t>& bias, BoxIndex* index) {
    for (int32_t i : bias)
        for (int16_t L : {kGaten, kGatep}) {
            const Box& b = *BoxTable[i];
            QueryBoxIndex(index[L], b.x1, b.y1, b.x2, b.y2, [&](int32_t j) {
                if (InteriorsOverlap(*BoxTable[j], b)) BoxTable[j]->tag = kBiasGate;
            });
        }
}

void TakeBiasGates(const Box& b, int32_t n, BoxIndex* index) {
    for (int16_t L : {kGaten, kGatep})
        QueryBoxIndex(index[L], b.x1, b.y1, b.x2, b.y2, [&](int32_t j) {
            Box& g = *BoxTable[j];
            if (g.tag == kBiasGate && InteriorsOverlap(g, b)) g.tag = n;
        });
}

// Numbers every box: walking the table in (sorted) index order, an untagged box that
// touches no earlier one through connected layers gets a new node, and every box
// connected to it shares it. The touching pairs are found through one bin index per
// layer, each pair once from its lower layer (or its lower index), and joined in a
// union-find forest; the nodes are then handed out in the order of each one's first
// box, as a flood from that box would. Bias poly (the indices in bias, on layer 12)
// connects to nothing but is the node of the gate regions under it.
void NumberNodes(const std::vector<int32_t>& bias) {
    BoxIndex index[kLastFloodLayer + 1];
    for (int16_t L = 1; L <= kLastFloodLayer; ++L)
        BuildBoxIndex(index[L], layerFirst[L], layerLast[L]);
    ReserveBiasGates(bias, index);
    std::vector<bool> isBias(static_cast<size_t>(boxCount) + 1, false);
    for (int32_t i : bias) isBias[i] = true;
    // The candidates are tested on a packed copy of the rectangles and of "has a tag",
    // which the boxes themselves only receive: the table is read once.
    struct Packed {
        int16_t x1, y1, x2, y2, layer;
    };
    std::vector<Packed> rect(static_cast<size_t>(boxCount) + 1);
    std::vector<uint8_t> tagged(static_cast<size_t>(boxCount) + 1, 0);
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        rect[i] = {b.x1, b.y1, b.x2, b.y2, b.layer};
        tagged[i] = b.tag != -1;
    }
    int16_t reach[kLayerCount + 1][kLastFloodLayer + 1];  // connected layers, 0-ended
    for (int16_t a = 1; a <= kLayerCount; ++a) {
        int n = 0;
        for (int16_t L = 1; L <= kLastFloodLayer; ++L)
            if (layerConnects[a][L]) reach[a][n++] = L;
        if (n <= kLastFloodLayer) reach[a][n] = 0;
    }
    std::vector<int32_t> parent(static_cast<size_t>(boxCount) + 1);
    for (int32_t i = 0; i <= boxCount; ++i) parent[i] = i;
    auto root = [&parent](int32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Packed b = rect[i];
        if (tagged[i] || b.layer < 1 || b.layer > kLastFloodLayer) continue;
        for (int r = 0; r < kLastFloodLayer && reach[b.layer][r] != 0; ++r) {
            const int16_t L = reach[b.layer][r];
            if (L < b.layer) continue;  // that pair is found from the other box
            QueryBoxIndex(index[L], b.x1, b.y1, b.x2, b.y2, [&](int32_t j) {
                if (tagged[j] || (L == b.layer && j <= i)) return;
                const Packed& c = rect[j];
                if (c.x1 > b.x2 || b.x1 > c.x2 || c.y1 > b.y2 || b.y1 > c.y2) return;
                const int32_t ri = root(i), rj = root(j);
                if (ri != rj) parent[std::max(ri, rj)] = std::min(ri, rj);
            });
        }
    }
    // Every root is the first box of its node, so the nodes come in the flood's order.
    // Once no node can be had, the boxes of the nodes made keep theirs and the rest
    // stay untagged.
    std::vector<int32_t> nodeOf(static_cast<size_t>(boxCount) + 1, -1);
    for (int32_t i = 1; i <= boxCount; ++i) {
        if (tagged[i]) continue;
        const int32_t r = root(i);
        if (nodeOf[r] < 0 && errorCode == 0) {
            AddNode("?", errorCode);
            if (errorCode == 0) {
                nodeOf[r] = nodeCount;
                if (isBias[i]) TakeBiasGates(*BoxTable[i], nodeCount, index);
            }
        }
        BoxTable[i]->tag = nodeOf[r];
    }
}

// 200 per volt digit, 20 per tenth, 2 per hundredth: "2.50" gives 500 (2.5 V in
// 5 mV units), "5" gives 1000. Only the label's own characters count.
int16_t LevelOfText(const std::string& s) {
    auto digit = [&s](size_t p) {
        return p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) ? s[p] - '0' : -1;
    };
    int level = 200 * digit(0);
    if (digit(2) >= 0) level += 20 * digit(2);
    if (digit(3) >= 0) level += 2 * digit(3);
    return static_cast<int16_t>(level);
}

// Every node under a label takes the label's properties (a label where boxes of two
// nodes overlap names both; the label itself keeps the last box's node). The pairs of
// a box and a label on it are found through a bin index and applied in the order of
// a walk over the boxes, and for each box over the labels.
void ApplyLabels() {
    for (int32_t n = 0; n <= nodeCount; ++n) NodeTable[n]->display = 1;
    BoxIndex index;
    BuildBoxIndex(index, 1, boxCount);
    std::vector<std::pair<int32_t, int32_t>> pairs;  // (box, label)
    for (int32_t j = 1; j <= labelCount; ++j) {
        const Label& l = *LabelTable[j];
        if (l.state == 0) continue;
        QueryBoxIndex(index, l.x, l.y, l.x, l.y, [&](int32_t i) {
            const Box& b = *BoxTable[i];
            if (b.tag >= 0 && b.tag <= nodeCount && PointInRect(l.x, l.y, b.x1, b.y1, b.x2, b.y2))
                pairs.emplace_back(i, j);
        });
    }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [i, j] : pairs) {
        const int32_t n = BoxTable[i]->tag;
        Label& l = *LabelTable[j];
        l.node = n;
        Node& node = *NodeTable[n];
        node.name = l.name;
        node.highLevel = l.highLevel;
        node.lowLevel = l.lowLevel;
        node.kind = l.kind;
        node.display = l.state;
        if (StartsWithDigit(l.name)) {
            node.highLevel = LevelOfText(l.name);
            node.kind = kKindVdd;
        }
        for (int s = 1; s <= 4; ++s) node.stimulus[s] = l.stimulus[s];
    }
}

// The gate regions are diffusion again once the devices are known.
void RestoreGates() {
    for (int32_t i = 1; i <= boxCount; ++i) {
        Box& b = *BoxTable[i];
        if (b.layer == kGaten) b.layer = kDiffn;
        if (b.layer == kGatep) b.layer = kDiffp;
    }
}

// Steps 4..13; false when the extraction stopped early.
bool RunExtraction() {
    bool aborted = false;
    CleanLayout(aborted);
    if (aborted || errorCode != 0) return false;
    extractionHooks.status("Diffusion...");
    int16_t overflow = 0;
    FillDiffusion(overflow);
    if (overflow) return false;
    CompactBoxes();
    SortBoxesByLayer();
    std::vector<int32_t> bias = IsolateBiasPoly();
    extractionHooks.status("Extraction..");
    for (int32_t i = 1; i <= boxCount; ++i) BoxTable[i]->tag = -1;
    errorCode = 0;
    NumberNodes(bias);
    if (errorCode != 0) {
        extractionHooks.condition(kMessageTableFull);
        for (int32_t i : bias) BoxTable[i]->layer = kPoly;
        return false;
    }
    const bool devices = FindTransistors();
    if (devices) ComputeCapacitances();
    for (int32_t i : bias) BoxTable[i]->layer = kPoly;
    if (!devices) return false;
    ApplyLabels();
    return true;
}

}  // namespace

void ResetExtractionHooks() {
    extractionHooks = kQuietExtractionHooks;
}

void InitExtraction() {
    for (int a = 0; a <= kLayerCount; ++a)
        for (int b = 0; b <= kLayerCount; ++b) layerConnects[a][b] = a == b && a >= 1;
    for (const auto& p : kConnectedPairs)
        layerConnects[p[0]][p[1]] = layerConnects[p[1]][p[0]] = true;
    nmosTable.Clear();
    pmosTable.Clear();
    nmosCount = pmosCount = 0;
    ResetGrid();
}

void ExtractCircuit() {
    if (extractionValid) return;
    // Cleaning merges, cuts and reorders boxes but draws nothing new: no undo step.
    BeginReshape();
    ClearNodes();
    extractionHooks.status("Cleaning...");
    SetStimulusTiming(2);  // what the stimulus dialog proposes to the next new input
    bool complete = RunExtraction();
    extractionHooks.done();
    RestoreGates();
    EndReshape();
    if (complete) extractionValid = true;
}

namespace {

// The nodes a Vdd label sits on through a conductor: its point lies in a box of the
// node that is no well. A label over a well names the well's node too, but only a
// connection (an n+ tap through a contact to a Vdd wire) puts the well on Vdd. The
// supply node 1 of a compiled cell is Vdd by construction.
std::vector<uint8_t> NodesTiedToVdd() {
    std::vector<uint8_t> tied(static_cast<size_t>(nodeCount) + 1, 0);
    if (nodeCount >= 1) tied[1] = 1;
    BoxIndex index;
    BuildBoxIndex(index, 1, boxCount);
    for (int32_t j = 1; j <= labelCount; ++j) {
        const Label& l = *LabelTable[j];
        if (l.state == 0 || (l.kind != kKindVdd && !StartsWithDigit(l.name))) continue;
        QueryBoxIndex(index, l.x, l.y, l.x, l.y, [&](int32_t i) {
            const Box& b = *BoxTable[i];
            if (b.state == 0 || b.layer == kNwell || b.tag < 0 || b.tag > nodeCount) return;
            if (PointInRect(l.x, l.y, b.x1, b.y1, b.x2, b.y2)) tied[b.tag] = 1;
        });
    }
    return tied;
}

}  // namespace

bool CheckWellPolarisation() {
    bool ok = true;
    const std::vector<uint8_t> tied = NodesTiedToVdd();
    for (int32_t i = 1; i <= boxCount; ++i) {
        Box& b = *BoxTable[i];
        if (b.state == 0 || b.layer != kNwell) continue;
        if (b.tag >= 0 && b.tag <= nodeCount && NodeTable[b.tag]->kind == kKindVdd && tied[b.tag])
            continue;
        ok = false;
        extractionHooks.wrongWell(i);
    }
    return ok;
}

}  // namespace orb
