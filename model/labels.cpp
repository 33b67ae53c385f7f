#include "model/labels.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "compiler/router.h"
#include "dialogs/dialogs.h"
#include "model/editing.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/reports.h"
#include "model/view.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

int16_t wireWidth = 4;

namespace {

constexpr char kMarkGlyph = 10;  // the simulator's plot mark, also shown in the status

// The band kind NodeInfo took off the screen, for CloseNodeInfo.
int16_t nodeInfoBand = 0;

// Pick tolerance of the node information by grid step, lambda; the first row whose
// step the grid exceeds applies.
struct PickTolerance {
    int16_t aboveStep, tolerance;
};
const PickTolerance kPickTolerances[] = {{25, 3}, {10, 1}, {-32768, 0}};

// The layer a contact at the marker joins to metal: the contact kind for it, or 0.
int16_t ContactKindFor(int16_t layer) {
    switch (layer) {
        case kDiffp:
        case kDiffn:
        case kPoly:
            return layer;
        case kMetal2:
            return kMetal2;  // metal to metal 2 through a via
        default:
            return 0;
    }
}

}  // namespace

std::string NodeStatusText(int32_t n) {
    const Node& node = *NodeTable[n];
    const bool hasKind = node.kind == kKindVdd || node.kind == kKindVss ||
                         node.kind == kKindPulse || node.kind == kKindClock;
    const bool marked = node.display == 2;
    std::string text = node.name;
    if (!hasKind && !marked) return text;
    text += '(';
    if (hasKind) text += LabelGlyph(node.kind);
    if (hasKind && marked) text += ',';
    if (marked) text += kMarkGlyph;
    return text + ')';
}

namespace {

// The first three characters in upper case.
std::string Prefix3(const std::string& s) {
    std::string p = s.substr(0, 3);
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return p;
}

// The supply label a name prefix makes: kind and levels (5 mV units).
struct SupplyPrefix {
    const char* prefix;
    uint8_t kind;
    int16_t highLevel, lowLevel;
};
const SupplyPrefix kSupplyPrefixes[] = {
    {"VDD", kKindVdd, 1000, 0},
    {"VSS", kKindVss, 0, 0},
};

// The last label (table order) within 1 lambda of the marker in x and y, or 0.
int32_t LabelNearMarker() {
    int32_t found = 0;
    for (int32_t i = 1; i <= labelCount; ++i) {
        const Label& l = *LabelTable[i];
        if (l.state != 0 && std::abs(l.x - markerX) <= 1 && std::abs(l.y - markerY) <= 1) found = i;
    }
    return found;
}

// InputBox at a screen position, with the screen saved around it.
void AskText(int16_t x, int16_t y, int16_t maxLen, const std::string& prompt,
             const std::string& initial, std::string& text, bool& ok) {
    SaveScreen();
    int16_t ox = drawState.originX, oy = drawState.originY;
    SetOrigin(x, y);
    InputBox(maxLen, prompt, initial, text, ok);
    SetOrigin(ox, oy);
    RestoreScreen();
}

}  // namespace

void ResetLabelTools() {
    wireWidth = 4;
}

void EditLabel() {
    const int32_t found = LabelNearMarker();
    int16_t err = 0;
    BeginDraw();
    std::string text;
    bool ok = false;
    AskText(300, 200, 16, "Text:", found ? LabelTable[found]->name : "", text, ok);
    if (ok && !text.empty()) {
        if (found) {
            Label& l = *LabelTable[found];
            EraseLabel(found);
            l.name = CutName(text);
            for (const SupplyPrefix& s : kSupplyPrefixes) {
                if (Prefix3(l.name) != s.prefix) continue;
                l.kind = s.kind;
                l.highLevel = s.highLevel;
                l.lowLevel = s.lowLevel;
                l.state = 1;
            }
            ShowLabel(found);
        } else {
            undoLabelMark = labelCount;
            AddLabel(markerX, markerY, text, err);
            errorCode = err;
        }
        MarkLayoutChanged();
    }
    EndDraw();
    undoKind = kUndoLabel;
    // A full label table is said, as the box tool says a full box table: the typed
    // text is not kept anywhere.
    if (err != 0) ShowMessage(kMessageTableFull);
}

void WireSegment() {
    int16_t lo = static_cast<int16_t>(wireWidth / 2);
    int16_t hi = static_cast<int16_t>(std::lround(wireWidth / 2.0 + 0.1));
    int16_t cx, cy, err = 0;
    MouseWorldPos(cx, cy);
    BeginDraw();
    SetUndoMarks();
    int mx = markerX, my = markerY;
    if (std::abs(cx - mx) > std::abs(cy - my)) {
        AddBox(ClampWorld(Min(markerX, cx) - lo), ClampWorld(my - hi),
               ClampWorld(Max(markerX, cx) + hi), ClampWorld(my + lo), currentLayer, err);
        markerX = cx;
    } else {
        AddBox(ClampWorld(mx - lo), ClampWorld(Min(markerY, cy) - hi), ClampWorld(mx + hi),
               ClampWorld(Max(markerY, cy) + lo), currentLayer, err);
        markerY = cy;
    }
    errorCode = err;
    MarkLayoutChanged();
    EndDraw();
    undoKind = kUndoAppended;
}

void SetWireWidth() {
    BeginDraw();
    std::string text;
    bool ok = false;
    AskText(400, 260, 4, "Wire size :", std::to_string(wireWidth), text, ok);
    if (ok) {
        double value = 0;
        bool valid = false;
        ParseNumber(text, value, 1.0, 1000.0, 4.0, valid);
        if (valid) wireWidth = static_cast<int16_t>(std::lround(value));
    }
    EndDraw();
}

}  // namespace orb

namespace orb {

void PlaceContactAtMarker() {
    BeginDraw();
    SetUndoMarks();
    errorCode = 0;
    if (currentLayer == kMetal) {
        if (ContactKindFor(previousLayer) == 0) previousLayer = kMetal2;
        ContactAt(markerX, markerY, ContactKindFor(previousLayer));
        SetCurrentLayer(previousLayer);
    } else {
        ContactAt(markerX, markerY, ContactKindFor(currentLayer));
        previousLayer = currentLayer;
        SetCurrentLayer(kMetal);
    }
    EndDraw();
    undoKind = kUndoAppended;
}

std::string CapacitanceText(int32_t n) {
    const Node& node = *NodeTable[n];
    const long femto = std::lround(node.capacitance * 1e15);
    return ("Capa" + node.name + " " + std::to_string(femto) + "fF").substr(0, kNameLength);
}

void NodeInfo(int32_t& stimulusNode) {
    stimulusNode = 0;
    int16_t mx, my;
    MouseWorldPos(mx, my);
    int16_t t = 0;
    for (const PickTolerance& row : kPickTolerances)
        if (gridStep > row.aboveStep) {
            t = row.tolerance;
            break;
        }
    int32_t node = -1;
    for (int32_t i = 1; i <= boxCount; ++i)
        if (BoxTouchesRect(i, ClampWorld(mx - t), ClampWorld(my - t), ClampWorld(mx + t),
                           ClampWorld(my + t)))
            node = BoxTable[i]->tag;
    // A box the extractor has not numbered (a compiled cell's strips) names no node.
    if (node < 0 || node > nodeCount) return;
    nodeInfoBand = HideCursors();
    SaveScreen();
    for (int32_t i = 1; i <= boxCount; ++i)
        if (BoxTable[i]->state != 0 && BoxTable[i]->tag == node) HighlightBox(i);
    ShowStatus(NodeStatusText(node));
    SetOrigin(0, 0);
    ClipToScreen();
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    DrawText(static_cast<int16_t>(drawArea.x1 + 2), static_cast<int16_t>(drawArea.y1 + 2),
             CapacitanceText(node));
    currentTag = node;
    const uint8_t kind = NodeTable[node]->kind;
    if (kind == kKindClock || kind == kKindPulse) {
        stimulusNode = node;
        return;
    }
    uint8_t code = 0, scan = 0;
    do ReadEvent(code, scan);
    while (code == kLeftPress || code == kRightPress);
    CloseNodeInfo();
}

void CloseNodeInfo() {
    RestoreScreen();
    ShowCursors(nodeInfoBand);
}

}  // namespace orb
