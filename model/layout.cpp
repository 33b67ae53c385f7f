#include "model/layout.h"

#include <unistd.h>

#include <utility>

#include "model/history.h"
#include "model/program.h"
#include "model/reports.h"
#include "model/view.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/screen.h"

namespace orb {

Box* BoxTable[kMaxBoxes + 1];
Label* LabelTable[kMaxLabels + 1];
Node* NodeTable[kMaxNode + 1];
int16_t boxCount = 0, labelCount = 0, nodeCount = 0;

std::string layerCode[kLayerCount + 1];
uint8_t layerShown[kLayerCount + 1];
int16_t currentTag = 0;
int16_t errorCode = 0;
bool designModified = false;
bool extractionValid = false;
int16_t undoKind = 4, undoBoxMark = 0, undoLabelMark = 0;
bool drawOnAdd = true;
WorldRect layoutBounds = {-15, -15, 70, 70};
WorldRect defaultWindow = {-15, -15, 70, 70};
WorldPoint vssIcon = {-30, -20};
WorldPoint vddIcon = {-30, 60};
int16_t layerFirst[kLayerCount + 1], layerLast[kLayerCount + 1];
int16_t generatorCellChoice = 1;
std::string startDirectory;

namespace {

// Two-letter layer codes of the layout file, by layer number.
const char* const kLayerCodes[kLayerCount + 1] = {"",   "PA", "CN", "DP", "DN", "CO", "PO",
                                                  "ME", "VI", "M2", "GN", "GP", "OX"};
// Long layer names, by layer number; 0 and 12 are unknown.
const char* const kLayerNames[kLayerCount + 1] = {"unkn",  "passiv", "nwell", "diffp", "diffn",
                                                  "cont",  "poly",   "metal", "via",   "metal2",
                                                  "gaten", "gatep",  "unkn"};

void ReleaseBoxes() {
    for (int i = 1; i <= kMaxBoxes; ++i) {
        delete BoxTable[i];
        BoxTable[i] = nullptr;
    }
    boxCount = 0;
}

void ReleaseLabels() {
    for (int i = 1; i <= kMaxLabels; ++i) {
        delete LabelTable[i];
        LabelTable[i] = nullptr;
    }
    labelCount = 0;
}

void ReleaseNodes(int from) {
    for (int i = from; i <= kMaxNode; ++i) {
        delete NodeTable[i];
        NodeTable[i] = nullptr;
    }
}

Node* NewNode(const std::string& name) {
    Node* n = new Node{};
    n->name = CutName(name);
    n->kind = kKindPlain;
    n->display = 1;
    n->highLevel = 100;
    return n;
}

}  // namespace

std::string CutName(const std::string& s) {
    return s.substr(0, kNameLength);
}

int16_t ClampWorld(int v) {
    return static_cast<int16_t>(v < -32000 ? -32000 : v > 32000 ? 32000 : v);
}

int16_t Clamp16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

void ResetLayout() {
    ReleaseBoxes();
    ReleaseLabels();
    ReleaseNodes(0);
    nodeCount = 0;
    currentTag = 0;
    errorCode = 0;
    undoBoxMark = undoLabelMark = 0;
    generatorCellChoice = 1;
    designModified = false;
    extractionValid = false;
    for (int l = 1; l <= kLayerCount; ++l) {
        layerShown[l] = 1;
        layerCode[l] = kLayerCodes[l];
    }
    currentTool = 0;
    ResetHistory();
}

void InitLayoutModule() {
    defaultWindow = {-15, -15, 70, 70};
    viewWindow = defaultWindow;
    layoutBounds = defaultWindow;
    scaleX = scaleY = 5.0;
    offsetX = offsetY = 0;
    markerX = markerY = 0;
    mouseX = 300;
    mouseY = 120;
    undoKind = 4;
    ResetLayout();
    ResetTechnology();
    vssIcon = {-30, -20};
    vddIcon = {-30, 60};
    drawOnAdd = true;
    NodeTable[0] = NewNode("vss");
    NodeTable[0]->kind = kKindVss;
    NodeTable[1] = NewNode("vdd");
    NodeTable[1]->kind = kKindVdd;
    nodeCount = 1;
    InitPatterns();
    InstallEditorReports();
    char cwd[4096];
    startDirectory = getcwd(cwd, sizeof cwd) ? cwd : ".";
}

void AddBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer, int16_t& err) {
    if (boxCount >= kMaxBoxes) {
        err = kErrorBoxesFull;
        return;
    }
    err = 0;
    if (x1 >= x2 || y1 >= y2) return;
    ++boxCount;
    if (!BoxTable[boxCount]) BoxTable[boxCount] = new Box{};
    *BoxTable[boxCount] = Box{1, x1, y1, x2, y2, currentTag, layer};
    if (drawOnAdd) {
        ExtendBounds(boxCount);
        ShowBox(boxCount);
    }
}

void AddLabel(int16_t x, int16_t y, const std::string& name, int16_t& err) {
    err = 0;
    if (labelCount >= kMaxLabels) {
        err = kErrorLabelsFull;
        return;
    }
    if (name.empty()) return;
    for (int i = 1; i <= labelCount; ++i) {
        const Label* l = LabelTable[i];
        if (l->state == 1 && l->x == x && l->y == y) return;
    }
    ++labelCount;
    if (!LabelTable[labelCount]) LabelTable[labelCount] = new Label{};
    Label& l = *LabelTable[labelCount];
    l = Label{};
    l.x = x;
    l.y = y;
    l.name = CutName(name);
    l.state = 1;
    l.kind = kKindPlain;
    l.highLevel = 1000;
    l.lowLevel = 0;
    ShowLabel(labelCount);
}

void AddNode(const std::string& name, int16_t& err) {
    if (nodeCount >= kMaxNode) {
        err = kErrorLabelsFull;
        return;
    }
    ++nodeCount;
    delete NodeTable[nodeCount];
    NodeTable[nodeCount] = NewNode(name == "?" ? "$" + std::to_string(nodeCount) : name);
}

void ClearNodes() {
    ReleaseNodes(2);
    nodeCount = 1;
}

void ClearLayout() {
    // Releasing every record gives the same visible result as the two-index sweep:
    // no box or label is left to draw, write or extract.
    ReleaseBoxes();
    ReleaseLabels();
}

void ExtendBounds(int16_t i) {
    const Box* b = BoxTable[i];
    if (!b || b->state == 0) return;
    layoutBounds.x1 = b->x1 < layoutBounds.x1 ? b->x1 : layoutBounds.x1;
    layoutBounds.y1 = b->y1 < layoutBounds.y1 ? b->y1 : layoutBounds.y1;
    layoutBounds.x2 = b->x2 > layoutBounds.x2 ? b->x2 : layoutBounds.x2;
    layoutBounds.y2 = b->y2 > layoutBounds.y2 ? b->y2 : layoutBounds.y2;
}

void ComputeLayoutBounds() {
    layoutBounds = {32000, 32000, -32000, -32000};
    for (int16_t i = 1; i <= boxCount; ++i) ExtendBounds(i);
    if (layoutBounds.x2 < layoutBounds.x1 - 20 || layoutBounds.y2 < layoutBounds.y1 - 20)
        layoutBounds = defaultWindow;
}

void SortTableByLayer(Box** table, int count, int* first, int* last) {
    // A table already in layer order (every pass after the first) is only measured:
    // the partition below would swap nothing and find the same ranges, but it walks
    // the upper part of the table once per layer.
    bool sorted = true;
    for (int i = 1; i <= count && sorted; ++i) {
        const int16_t layer = table[i]->layer;
        sorted = layer >= 1 && layer <= kLayerCount && (i == 1 || table[i - 1]->layer <= layer);
    }
    if (sorted) {
        int i = 1;
        for (int16_t L = 1; L <= kLayerCount; ++L) {
            first[L] = i;
            last[L] = -1;
            while (i <= count && table[i]->layer == L) last[L] = i++;
        }
        return;
    }
    // An in-place partition per layer: boxes of layer <= L gather at the front. The
    // upper index only ever moves down within a layer (everything above it is known
    // to be of a higher layer), which gives the order of restarting it at count
    // after every swap in linear instead of quadratic time.
    int start = 1;
    auto layerAt = [table](int i) { return table[i]->layer; };
    for (int16_t L = 1; L <= kLayerCount; ++L) {
        first[L] = start;
        last[L] = -1;
        int lo = start;
        int hi = count;
        for (;;) {
            while (lo <= count && layerAt(lo) <= L) ++lo;
            if (lo - 1 >= 1 && lo - 1 <= count && layerAt(lo - 1) == L) last[L] = lo - 1;
            bool finished = true;
            if (lo < count) {
                while (layerAt(hi) > L && hi > lo) --hi;
                if (hi > lo) {
                    std::swap(*table[lo], *table[hi]);
                    finished = false;
                }
            }
            start = start > last[L] + 1 ? start : last[L] + 1;
            if (finished) break;
        }
    }
}

void SortBoxesByLayer() {
    int first[kLayerCount + 1], last[kLayerCount + 1];
    SortTableByLayer(BoxTable, boxCount, first, last);
    for (int L = 1; L <= kLayerCount; ++L) {
        layerFirst[L] = static_cast<int16_t>(first[L]);
        layerLast[L] = static_cast<int16_t>(last[L]);
    }
}

bool BoxTouchesRect(int16_t i, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const Box* b = BoxTable[i];
    return b->x1 <= x2 && x1 <= b->x2 && b->y1 <= y2 && y1 <= b->y2;
}

bool BoxInsideRect(int16_t i, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const Box* b = BoxTable[i];
    return x1 <= b->x1 && b->x2 <= x2 && y1 <= b->y1 && b->y2 <= y2;
}

bool BoxIntersection(int16_t i, int16_t j, int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) {
    const Box* a = BoxTable[i];
    const Box* b = BoxTable[j];
    x1 = Max(a->x1, b->x1);
    y1 = Max(a->y1, b->y1);
    x2 = Min(a->x2, b->x2);
    y2 = Min(a->y2, b->y2);
    return x2 >= x1 && y2 >= y1 && a->state >= 1 && b->state >= 1;
}

bool PointInRect(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

void InitRange(int16_t& lo, int16_t& hi, int dir) {
    lo = hi = dir == -1 ? -32000 : 32000;
}

std::string LayerName(int16_t layer) {
    if (layer < 1 || layer > kLayerCount) return "unkn";
    return kLayerNames[layer];
}

char LabelGlyph(uint8_t kind) {
    switch (kind) {
        case kKindVdd:
            return 12;
        case kKindVss:
            return 13;
        case kKindPulse:
            return 5;
        case kKindClock:
            return 7;
        default:
            return ' ';
    }
}

}  // namespace orb
