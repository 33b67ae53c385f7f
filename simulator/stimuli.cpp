// The simulation tools of the main screen and the label upkeep that keeps a node's
// kind, levels and timing with the layout. The clock/pulse dialog is in
// stimulusdialog.cpp.
#include "simulator/stimuli.h"

#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "rules/technology.h"

namespace orb {

int16_t lastClockPeriod = 3;
int16_t lastPulseEnd = 3;
double lastDurations[5] = {0, 1, 1, 1, 1};
WorldPoint mousePoint = {0, 0};
bool pickFromList = false;

namespace {

// Node numbers the tools may change: never the rails, never past the table.
bool EditableNode(int32_t n) {
    return n > 1 && n <= nodeCount && NodeTable[n] != nullptr;
}

void CopyNodeIntoLabel(const Node& node, Label& l) {
    l.name = node.name;
    l.highLevel = node.highLevel;
    l.lowLevel = node.lowLevel;
    l.kind = node.kind;
    for (int s = 1; s <= 4; ++s) l.stimulus[s] = node.stimulus[s];
    l.state = node.display;
}

// What each tool makes of the node it picks.
struct NodeTool {
    int16_t tool;
    int16_t kind;  // the kind it sets; -1 toggles the plot mark
};
const NodeTool kNodeTools[] = {
    {kToolVdd, kKindVdd},     {kToolVss, kKindVss}, {kToolClock, kKindClock},
    {kToolPulse, kKindPulse}, {kToolPlot, -1},
};

}  // namespace

void ResetStimuli() {
    lastClockPeriod = lastPulseEnd = 3;
    for (int i = 1; i <= 4; ++i) lastDurations[i] = 1.0;
    mousePoint = {0, 0};
    pickFromList = false;
}

void SetStimulusTiming(int16_t ns) {
    lastClockPeriod = lastPulseEnd = ns;
}

void ResetStimulusTimingForNew() {
    SetStimulusTiming(lambda >= 1.0 ? 3 : 2);
}

void PickNodeAndApply(bool fromList, int32_t n) {
    int16_t wx = 0, wy = 0;
    MouseWorldPos(wx, wy);
    mousePoint = {wx, wy};
    pickFromList = fromList;
    if (!fromList) {
        n = 0;
        for (int32_t i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            if (b.state == 0 || b.layer == kNwell) continue;
            if (BoxTouchesRect(i, wx, wy, wx, wy)) n = b.tag;
        }
    }
    if (n > 1) ApplyTool(n);
}

void ApplyTool(int32_t n) {
    if (!EditableNode(n)) return;
    if (pickFromList) {
        SetNodeKind(NodeTable[n]->kind, n);
        return;
    }
    for (const NodeTool& t : kNodeTools) {
        if (t.tool != currentTool) continue;
        if (t.kind < 0)
            TogglePlot(n);
        else
            SetNodeKind(t.kind, n);
    }
}

void TogglePlot(int32_t n) {
    if (!EditableNode(n)) return;
    Node& node = *NodeTable[n];
    node.display = node.display == 2 ? 1 : 2;
    UpdateNodeLabels(n);
}

void SetNodeKind(int16_t k, int32_t n) {
    if (!EditableNode(n)) return;
    Node& node = *NodeTable[n];
    bool ok = true;
    if (node.kind == k && (k == kKindVdd || k == kKindVss)) {
        ok = false;  // choosing a supply again removes it
    } else if (k == kKindVdd) {
        node.display = 1;
        node.highLevel = 1000;
    } else if (k == kKindVss) {
        node.display = 1;
        node.lowLevel = 0;
    } else if (k == kKindClock || k == kKindPulse) {
        StimulusDialog(k, n, ok);
    }
    if (ok) {
        node.kind = static_cast<uint8_t>(k);
    } else {
        node.kind = kKindPlain;
        node.display = 1;
    }
    UpdateNodeLabels(n);
}

void UpdateNodeLabels(int32_t n) {
    if (!EditableNode(n)) return;
    const Node& node = *NodeTable[n];
    bool found = false;
    for (int32_t j = 1; j <= labelCount; ++j) {
        Label& l = *LabelTable[j];
        if (l.state == 0 || l.node != n) continue;  // a deleted label stays deleted
        EraseLabel(j);
        CopyNodeIntoLabel(node, l);
        ShowLabel(j);
        found = true;
    }
    if (!found) {
        const std::string name = node.kind == kKindVdd   ? "Vdd"
                                 : node.kind == kKindVss ? "Vss"
                                                         : "$" + std::to_string(n);
        const int32_t before = labelCount;
        int16_t err = 0;
        AddLabel(mousePoint.x, mousePoint.y, name, err);
        if (err != 0) errorCode = err;
        if (labelCount > before) {
            Label& l = *LabelTable[labelCount];
            EraseLabel(labelCount);
            CopyNodeIntoLabel(node, l);
            l.node = n;
            ShowLabel(labelCount);
            found = true;
        }
    }
    // The labels are what Save writes: a changed stimulus must be offered for saving.
    if (found) designModified = true;
}

void NodeKindTool() {
    BeginDraw();
    ExtractCircuit();
    if (extractionValid) PickNodeAndApply(false, 0);
    EndDraw();
}

}  // namespace orb
