/*
 * Keeps the drawing in memory: tables of pointers to heap records, the counts that say how far
 * each is in use, and the globals that describe the layout. An append grows the pointer table,
 * makes or reuses the record in the next slot, and only then raises the count, so a refused append
 * leaves the drawing as it was. Resetting frees the records, and InitLayoutModule afterwards puts
 * the two supply nodes back into the emptied node table. Sorting moves box contents between slots,
 * so box indices do not survive it.
 */
#include "model/layout.h"

#include <unistd.h>

#include <unordered_map>
#include <utility>

#include "model/messages.h"
#include "model/history.h"
#include "model/program.h"
#include "model/reports.h"
#include "model/view.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/screen.h"

namespace orb {

// The references are bound to vectors that are never deleted, so no destructor empties the tables
// during process exit. The node table starts with two slots because index 0 is a real node there.
std::vector<Box*>& BoxTable = *new std::vector<Box*>(1, nullptr);
std::vector<Label*>& LabelTable = *new std::vector<Label*>(1, nullptr);
std::vector<Node*>& NodeTable = *new std::vector<Node*>(2, nullptr);
int32_t boxCount = 0, labelCount = 0, nodeCount = 0;
TableLimits tableLimits = kNoTableLimits;

std::string layerCode[kLayerCount + 1];
uint8_t layerShown[kLayerCount + 1];
int32_t currentTag = 0;
int16_t errorCode = 0;
bool designModified = false;
bool extractionValid = false;
int16_t undoKind = 4;
int32_t undoBoxMark = 0, undoLabelMark = 0;
bool drawOnAdd = true;
WorldRect layoutBounds = {-15, -15, 70, 70};
WorldRect defaultWindow = {-15, -15, 70, 70};
WorldPoint vssIcon = {-30, -20};
WorldPoint vddIcon = {-30, 60};
int32_t layerFirst[kLayerCount + 1], layerLast[kLayerCount + 1];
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

// Deletes the records from index from on and gives the memory of their slots back.
template <typename Record>
void ReleaseTable(std::vector<Record*>& table, size_t from) {
    // Slots past the count may hold records kept for reuse, so the loop runs to the table's size,
    // not to the count. Pointers to the released records are dead afterwards.
    for (size_t i = from; i < table.size(); ++i) delete table[i];
    table.resize(from);
    table.shrink_to_fit();
}

void ReleaseBoxes() {
    ReleaseTable(BoxTable, 1);
    boxCount = 0;
}

void ReleaseLabels() {
    ReleaseTable(LabelTable, 1);
    labelCount = 0;
}

void ReleaseNodes(size_t from) {
    ReleaseTable(NodeTable, from);
    // Slots 0 and 1 must exist even after a release from 0. They are null then, and whoever
    // empties the table that far has to fill them before a node is read.
    if (NodeTable.size() < 2) NodeTable.resize(2, nullptr);
}

Node* NewNode(const std::string& name) {
    // The braces zero the fields not set below. Plain new throws when memory runs out; AddNode
    // catches that.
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

bool IsControlChar(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without the cast.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

std::string VisibleText(const std::string& s) {
    std::string t = s;
    for (char& c : t)
        if (IsControlChar(c)) c = '?';
    return t;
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
    // Comes after the tables are emptied, because the history takes them as they stand as its
    // starting point.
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
    // Must precede the supply nodes below, since it deletes every node. It also leaves slots 0 and
    // 1 null, so assigning to them loses no record.
    ResetLayout();
    ResetTechnology();
    vssIcon = {-30, -20};
    vddIcon = {-30, 60};
    drawOnAdd = true;
    NodeTable[0] = NewNode("vss");
    NodeTable[0]->kind = kKindVss;
    NodeTable[1] = NewNode("vdd");
    NodeTable[1]->kind = kKindVdd;
    // The count is the highest index in use, not the number of nodes: 1 means "vss" and "vdd" both
    // exist.
    nodeCount = 1;
    InitPatterns();
    InstallEditorReports();
    char cwd[4096];
    // getcwd returns null when it fails, for example when the path does not fit the buffer; "."
    // then stands for the current directory.
    startDirectory = getcwd(cwd, sizeof cwd) ? cwd : ".";
}

void AddBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer, int16_t& err) {
    err = 0;
    if (x1 >= x2 || y1 >= y2) return;
    // The slot must exist before SlotRecord may index it, hence the order of the two tests. The
    // sum is 64-bit so that it cannot wrap before GrowTable compares it with the limit.
    if (!GrowTable(BoxTable, int64_t{boxCount} + 1, tableLimits.boxes) ||
        !SlotRecord(BoxTable, boxCount + 1)) {
        err = kErrorBoxesFull;
        messageShortage = "boxes";
        return;
    }
    ++boxCount;
    *BoxTable[boxCount] = Box{1, x1, y1, x2, y2, currentTag, layer};
    // With drawOnAdd off, layoutBounds does not follow the new box; ComputeLayoutBounds brings it
    // up to date after a bulk load.
    if (drawOnAdd) {
        ExtendBounds(boxCount);
        ShowBox(boxCount);
    }
}

namespace {

// The open label batch: a label index by point, of every label added or present when
// it opened. An entry may be out of date (the label was marked afterwards); only a
// label found at the point and shown counts.
bool labelBatchOpen = false;
std::unordered_map<uint32_t, int32_t> labelAtPoint;

// Packs both coordinates into one key without collisions. The casts through uint16_t keep a
// negative y from spreading its sign bits over x: (1, -1) gives 0x0001ffff.
uint32_t PointKey(int16_t x, int16_t y) {
    return static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16 | static_cast<uint16_t>(y);
}

bool ShownLabelAt(int16_t x, int16_t y) {
    auto shownAt = [x, y](int32_t i) {
        const Label* l = LabelTable[i];
        return l->state == 1 && l->x == x && l->y == y;
    };
    if (labelBatchOpen) {
        const auto at = labelAtPoint.find(PointKey(x, y));
        // The index covers every label that was shown at the opening or added since, so a missing
        // key settles the question. An entry that proves stale does not: another label may still
        // be shown at the point, so the walk below decides.
        if (at == labelAtPoint.end()) return false;
        if (shownAt(at->second)) return true;
    }
    for (int32_t i = 1; i <= labelCount; ++i)
        if (shownAt(i)) return true;
    return false;
}

}  // namespace

// Of several labels at one point the last one wins the entry, which is enough because only the
// existence of a label is asked.
void BeginLabelBatch() {
    labelAtPoint.clear();
    for (int32_t i = 1; i <= labelCount; ++i)
        if (LabelTable[i]->state == 1)
            labelAtPoint[PointKey(LabelTable[i]->x, LabelTable[i]->y)] = i;
    labelBatchOpen = true;
}

void EndLabelBatch() {
    labelBatchOpen = false;
    labelAtPoint = {};
}

void AddLabel(int16_t x, int16_t y, const std::string& name, int16_t& err) {
    err = 0;
    if (name.empty()) return;
    if (ShownLabelAt(x, y)) return;
    if (!GrowTable(LabelTable, int64_t{labelCount} + 1, tableLimits.labels) ||
        !SlotRecord(LabelTable, labelCount + 1)) {
        err = kErrorLabelsFull;
        messageShortage = "labels";
        return;
    }
    ++labelCount;
    Label& l = *LabelTable[labelCount];
    // The slot may hold a record left from earlier use, so every field is cleared, including the
    // node and the stimulus timings.
    l = Label{};
    l.x = x;
    l.y = y;
    l.name = CutName(name);
    l.state = 1;
    l.kind = kKindPlain;
    l.highLevel = 1000;
    l.lowLevel = 0;
    // Keeps the open index complete, so a second label at this point in the same batch is refused.
    if (labelBatchOpen) labelAtPoint[PointKey(x, y)] = labelCount;
    ShowLabel(labelCount);
}

// A success leaves err untouched, so a caller can add several nodes and test once, provided it
// cleared err first. The node is built before its slot is touched, so a failure changes nothing in
// use.
void AddNode(const std::string& name, int16_t& err) {
    Node* n = nullptr;
    if (GrowTable(NodeTable, int64_t{nodeCount} + 1, tableLimits.nodes)) {
        try {
            // The generated name carries the index the node is about to get: with nodeCount 1, "?"
            // becomes "$2".
            n = NewNode(name == "?" ? "$" + std::to_string(nodeCount + 1) : name);
        } catch (const std::bad_alloc&) {
            n = nullptr;
        }
    }
    if (!n) {
        err = kErrorLabelsFull;
        messageShortage = "nodes";
        return;
    }
    ++nodeCount;
    // The slot may still own a record from earlier use; deleting null is harmless.
    delete NodeTable[nodeCount];
    NodeTable[nodeCount] = n;
}

namespace {

// Slots up to the count always hold records: only those above it may be missing.
template <typename Record>
bool ReserveRecords(std::vector<Record*>& table, int32_t count, int64_t last, int32_t limit) {
    // GrowTable checks last against a 32-bit limit, which is what makes the narrowing cast in the
    // loop below lossless.
    if (!GrowTable(table, last, limit)) return false;
    for (int64_t i = count + 1; i <= last; ++i)
        if (!SlotRecord(table, static_cast<int32_t>(i))) return false;
    return true;
}

}  // namespace

bool ReserveBoxRecords(int64_t last) {
    return ReserveRecords(BoxTable, boxCount, last, tableLimits.boxes);
}

// Neither count changes. When the labels are refused, the box records already made stay in their
// slots for later appends.
bool RoomForRecords(int64_t boxes, int64_t labels) {
    if (!ReserveRecords(BoxTable, boxCount, boxCount + boxes, tableLimits.boxes)) {
        messageShortage = "boxes";
        return false;
    }
    if (!ReserveRecords(LabelTable, labelCount, labelCount + labels, tableLimits.labels)) {
        messageShortage = "labels";
        return false;
    }
    return true;
}

void ClearNodes() {
    ReleaseNodes(2);
    nodeCount = 1;
}

// Nodes, layoutBounds and the undo marks are left as they are.
void ClearLayout() {
    // Releasing every record gives the same visible result as the two-index sweep:
    // no box or label is left to draw, write or extract.
    ReleaseBoxes();
    ReleaseLabels();
}

// Only ever widens the bounds. After a box is deleted or moved, ComputeLayoutBounds is needed to
// shrink them.
void ExtendBounds(int32_t i) {
    const Box* b = BoxTable[i];
    if (!b || b->state == 0) return;
    layoutBounds.x1 = b->x1 < layoutBounds.x1 ? b->x1 : layoutBounds.x1;
    layoutBounds.y1 = b->y1 < layoutBounds.y1 ? b->y1 : layoutBounds.y1;
    layoutBounds.x2 = b->x2 > layoutBounds.x2 ? b->x2 : layoutBounds.x2;
    layoutBounds.y2 = b->y2 > layoutBounds.y2 ? b->y2 : layoutBounds.y2;
}

void ComputeLayoutBounds() {
    // Starts inside out, so the first live box sets all four sides. With no live box x2 stays at
    // -32000, far below x1 - 20, and the default window is taken.
    layoutBounds = {32000, 32000, -32000, -32000};
    for (int32_t i = 1; i <= boxCount; ++i) ExtendBounds(i);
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
        // A layer outside 1..12 also counts as unsorted, since the measuring loop below would stop
        // at such a box and miss those after it.
        sorted = layer >= 1 && layer <= kLayerCount && (i == 1 || table[i - 1]->layer <= layer);
    }
    if (sorted) {
        int i = 1;
        for (int16_t L = 1; L <= kLayerCount; ++L) {
            // An empty layer gets last -1, so a loop from first to last runs zero times. Layers 3,
            // 3, 7 give first[3] = 1 and last[3] = 2, first[5] = 3 and last[5] = -1, first[7] =
            // last[7] = 3.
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
        // Each round skips the boxes already in place, then swaps the first box of a higher layer
        // with the last one that belongs in front. For layers 7, 3, 7, 3 and L = 3, slots 1 and 4
        // are swapped, giving 3, 3, 7, 7; the next round sets last[3] = 2, and layer 7 starts at
        // 3.
        for (;;) {
            while (lo <= count && layerAt(lo) <= L) ++lo;
            // Lower layers already lie before start, so the slot before lo holds layer L exactly
            // when the layer has a box.
            if (lo - 1 >= 1 && lo - 1 <= count && layerAt(lo - 1) == L) last[L] = lo - 1;
            bool finished = true;
            if (lo < count) {
                while (layerAt(hi) > L && hi > lo) --hi;
                if (hi > lo) {
                    // Swaps the contents, not the pointers: a Box pointer or index kept across the
                    // sort may name another box afterwards. The order within a layer is not kept
                    // either.
                    std::swap(*table[lo], *table[hi]);
                    finished = false;
                }
            }
            // For an empty layer last[L] + 1 is 0, so the maximum keeps start where it was.
            start = start > last[L] + 1 ? start : last[L] + 1;
            if (finished) break;
        }
    }
}

// The ranges hold only until the table changes: AddBox appends at the end whatever the layer and
// does not update them.
void SortBoxesByLayer() {
    int first[kLayerCount + 1], last[kLayerCount + 1];
    SortTableByLayer(BoxTable.data(), boxCount, first, last);
    for (int L = 1; L <= kLayerCount; ++L) {
        layerFirst[L] = first[L];
        layerLast[L] = last[L];
    }
}

// Shared edges count as touching: a box ending at x = 4 touches a rectangle starting there. The
// box's state is not looked at.
bool BoxTouchesRect(int32_t i, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const Box* b = BoxTable[i];
    return b->x1 <= x2 && x1 <= b->x2 && b->y1 <= y2 && y1 <= b->y2;
}

bool BoxInsideRect(int32_t i, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const Box* b = BoxTable[i];
    return x1 <= b->x1 && b->x2 <= x2 && y1 <= b->y1 && b->y2 <= y2;
}

// Edge contact is an intersection of zero width or height: spans 0..4 and 4..8 give x1 = x2 = 4.
// The corners are written even when the result is false, so they mean something only after true.
bool BoxIntersection(int32_t i, int32_t j, int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) {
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

// Both ends get the same extreme, and any dir other than -1 selects 32000.
void InitRange(int16_t& lo, int16_t& hi, int dir) {
    lo = hi = dir == -1 ? -32000 : 32000;
}

uint64_t LayoutMemoryBytes() {
    // The heap's own bookkeeping of a record is counted as one pointer more.
    uint64_t bytes =
        sizeof(Box*) * (BoxTable.capacity() + LabelTable.capacity() + NodeTable.capacity());
    // Walks all slots, so records kept past the count are included.
    for (const Box* b : BoxTable)
        if (b) bytes += sizeof(Box) + sizeof(void*);
    auto text = [](const std::string& s) {
        // A short name lives inside the string object, already counted in the record's size. Only
        // a capacity above that of an empty string means a separate heap block, with one byte more
        // for the terminator.
        return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
    };
    for (const Label* l : LabelTable)
        if (l) bytes += sizeof(Label) + sizeof(void*) + text(l->name);
    for (const Node* n : NodeTable)
        if (n) bytes += sizeof(Node) + sizeof(void*) + text(n->name);
    return bytes;
}

std::string LayerName(int16_t layer) {
    // Guards the array index, since a layer number may come from outside 1..12.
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
