#include "spice/viewer.h"

#include <algorithm>
#include <fstream>

#include "dialogs/windows.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "screen/input.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "spice/netlist.h"

namespace orb {

namespace {

// The window, screen pixels with y up; the text panel is its right 300 pixels and the
// sketch the rest below a 30-pixel margin at the bottom for the buttons.
constexpr int16_t kX1 = 20, kY1 = 30, kX2 = 620, kY2 = maxY - 50;
constexpr int16_t kPanelX = kX2 - 300;
constexpr int16_t kLineStep = 16;  // pixels per text line
constexpr int16_t kPageLines = 20;

// Origin of sketch column k and of node row r; node r's line lies 30 above its origin,
// so higher node numbers are lower on the screen.
int16_t ColumnX(int k) {
    return static_cast<int16_t>(kX1 + 45 * k - 25);
}
int16_t RowY(int r) {
    return static_cast<int16_t>(kY2 - 30 * r - 10);
}

struct Segment {
    int16_t x1, y1, x2, y2;
};

// The parts of a transistor symbol, relative to its origin (the column's x and the
// lower node's row, whose line is at y 30).
const Segment kGate[] = {{4, 15, 16, 15}, {16, 10, 16, 20}};  // lead and plate
struct Point {
    int16_t x, y;
};
// The channel, one path from the lower node's line down to the next row's.
const Point kChannel[] = {{30, 30}, {30, 20}, {20, 20}, {20, 10}, {30, 10}, {30, 0}};
const Segment kSupplyOnTop[] = {
    {27, 33, 34, 33}, {27, 33, 30, 37}, {30, 37, 34, 33}, {30, 30, 30, 33}};
const Segment kGroundBelow[] = {
    {30, 0, 30, -3}, {27, -3, 34, -3}, {27, -7, 30, -3}, {30, -7, 33, -3}};
const Segment kGroundOnTop[] = {
    {30, 30, 30, 33}, {27, 33, 34, 33}, {27, 37, 30, 33}, {30, 37, 33, 33}};

template <size_t N>
void DrawSegments(const Segment (&segments)[N]) {
    for (const Segment& s : segments) DrawLineRel(s.x1, s.y1, s.x2, s.y2);
}

// The kind of node n, or plain for a number without a node record.
int KindOf(int32_t n) {
    const Node* node = n >= 0 && static_cast<size_t>(n) < NodeTable.size() ? NodeTable[n] : nullptr;
    return node ? node->kind : static_cast<int>(kKindPlain);
}
bool SupplyKind(int16_t n) {
    int k = KindOf(n);
    return k == kKindVdd || k == kKindVss;
}

void CopyDevices(Sketch& s, const Transistor* table, int32_t count) {
    for (int32_t i = 1; i <= count && s.count < kMaxSketchDevices; ++i) {
        const Transistor& t = table[i];
        SketchDevice& d = s.devices[++s.count];
        d.w = t.w;
        d.l = t.l;
        d.gate = t.gate;
        d.lo = std::min(t.sd1, t.sd2);
        d.hi = std::max(t.sd1, t.sd2);
        d.layer = t.layer;
        d.column = 0;
        d.placed = false;
    }
}

// The first column whose rows lo + 1 .. hi are free (row lo may already end a device
// above, which is how series devices share a column); 0 when none is, or when a node
// lies outside the map's rows.
int16_t FreeColumn(const Sketch& s, const SketchDevice& d) {
    if (d.lo < 1 || d.hi > kSketchRows) return 0;
    for (int16_t k = 1; k <= kSketchColumns; ++k) {
        bool free = true;
        for (int r = d.lo + 1; r <= d.hi && free; ++r) free = s.map[k][r] == kCellFree;
        if (free) return k;
    }
    return 0;
}

void Place(Sketch& s, SketchDevice& d) {
    d.placed = true;
    d.column = FreeColumn(s, d);
    if (!d.column) return;
    for (int r = d.lo + 1; r < d.hi; ++r) s.map[d.column][r] = kCellThrough;
    s.map[d.column][d.lo] = kCellEnd;
    s.map[d.column][d.hi] = kCellEnd;
}

void JunctionDot(int16_t k, int32_t r) {
    if (SupplyKind(r)) return;
    SetOrigin(ColumnX(k), RowY(r));
    DrawRectRel(28, 28, 32, 32);
}

void DrawSymbol(const SketchDevice& d) {
    SetOrigin(ColumnX(d.column), RowY(d.lo));
    DrawSegments(kGate);
    DrawLineRel(kChannel[0].x, kChannel[0].y, kChannel[1].x, kChannel[1].y);
    for (size_t i = 2; i < std::size(kChannel); ++i) LineToRel(kChannel[i].x, kChannel[i].y);
    DrawRectRel(1, 13, 5, 17);  // gate terminal
    if (KindOf(d.lo) == kKindVdd) DrawSegments(kSupplyOnTop);
    if (KindOf(d.hi) == kKindVss) DrawSegments(kGroundBelow);
    if (KindOf(d.lo) == kKindVss) DrawSegments(kGroundOnTop);
    if (d.layer == kDiffp) FillRectRel(10, 13, 15, 17);  // the p-channel's bubble
    std::string w = std::to_string(d.w);
    DrawTextRel(31, 0, w + static_cast<char>(30));
    DrawTextRel(static_cast<int16_t>(8 * w.size() + 35), 0, std::to_string(d.l));
}

void DrawDevice(const SketchDevice& d) {
    DrawSymbol(d);
    if (KindOf(d.hi) != kKindVss) {
        for (int16_t r = static_cast<int16_t>(d.lo + 1); r < d.hi; ++r) {
            SetOrigin(ColumnX(d.column), RowY(r));
            DrawLineRel(30, 0, 30, 30);
        }
        JunctionDot(d.column, d.hi);
    }
    JunctionDot(d.column, d.lo);
}

// A node's line joins the first and the last device ending on it.
void DrawNodeLines(const Sketch& s) {
    for (int16_t r = 1; r <= kSketchRows; ++r) {
        if (SupplyKind(r)) continue;
        int first = 0, last = 0;
        for (int k = 1; k <= kSketchColumns; ++k) {
            if (s.map[k][r] != kCellEnd) continue;
            if (!first) first = k;
            last = k;
        }
        for (int c = first + 1; first && c <= last; ++c) {
            SetOrigin(ColumnX(c), RowY(r));
            DrawLineRel(-15, 30, 30, 30);
        }
    }
}

// Redraws the text panel from the file, from character leftColumn of each line;
// lineCount counts every line of the file and widest is the longest one's length.
void DrawTextPanel(const std::string& file, int16_t topLine, int16_t leftColumn, int16_t& lineCount,
                   int16_t& widest) {
    SetClip(kX1, kY1, kX2, kY2);
    SetOrigin(kPanelX, static_cast<int16_t>(kY2 - 20));
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    FillRect(kPanelX + 1, kY1 + 2, kX2 - 2, kY2 - 2);
    SetInk(1);
    DrawLine(kPanelX, kY1, kPanelX, kY2);
    lineCount = 0;
    widest = 0;
    std::ifstream in(file);
    std::string line;
    while (lineCount < INT16_MAX && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 80) line.resize(80);
        widest = std::max(widest, static_cast<int16_t>(line.size()));
        int shown = lineCount++ - topLine;
        // Lines below the panel are cut off by the clip; they are still counted.
        if (shown >= 0 && shown * kLineStep <= kY2 && line.size() > size_t(leftColumn))
            DrawTextRel(5, static_cast<int16_t>(-kLineStep * shown),
                        line.substr(static_cast<size_t>(leftColumn)));
    }
}

void AddButtons() {
    SetClip(kX1, kY1, kX2, kY2);
    SetOrigin(kX1 + 100, kY1 + 10);
    AddButtonRel(0, 0, 60, 20, 2);
    DrawTextRel(20, 1, "OK");
    AddButtonRel(80, 0, 120, 20, 2);  // up
    DrawLineRel(90, 5, 100, 12);
    DrawLineRel(100, 12, 110, 5);
    AddButtonRel(140, 0, 180, 20, 2);  // down
    DrawLineRel(150, 12, 160, 5);
    DrawLineRel(160, 5, 170, 12);
    AddButtonRel(205, 0, 245, 20, 2);  // left, clear of the text panel's edge
    DrawLineRel(220, 10, 230, 3);
    DrawLineRel(220, 10, 230, 17);
    AddButtonRel(255, 0, 295, 20, 2);  // right
    DrawLineRel(270, 3, 280, 10);
    DrawLineRel(270, 17, 280, 10);
    InvertButton(1);
    CursorToButton(1);
    ClipToScreen();
}

}  // namespace

void PlaceSketch(Sketch& s) {
    s.count = 0;
    for (auto& column : s.map)
        for (uint8_t& cell : column) cell = kCellFree;
    CopyDevices(s, pmosTable, pmosCount);
    CopyDevices(s, nmosTable, nmosCount);
    const int32_t rowCount = nodeCount + 1;
    for (int32_t j = 2; j <= rowCount; ++j)
        for (int32_t i = 1; i <= s.count; ++i) {
            SketchDevice& d = s.devices[i];
            if (!d.placed && (d.lo == j || d.hi == j)) Place(s, d);
        }
}

void DrawSketch(const Sketch& s) {
    for (int32_t i = 1; i <= s.count; ++i)
        if (s.devices[i].column) DrawDevice(s.devices[i]);
    DrawNodeLines(s);
}

int16_t PageUp(int16_t topLine) {
    return static_cast<int16_t>(std::max(0, topLine - kPageLines));
}

int16_t ScrollSideways(int16_t leftColumn, int by, int16_t widest) {
    const int last = std::max(0, widest - kPanelColumns);
    return static_cast<int16_t>(std::clamp(leftColumn + by * kSideStep, 0, last));
}

int16_t PageDown(int16_t topLine, int16_t lineCount) {
    // Never negative: a file of fewer than two lines keeps its first line on top.
    return static_cast<int16_t>(std::max(0, std::min(lineCount - 2, topLine + kPageLines)));
}

void ShowNetlist(const std::string& name) {
    PushButtonLevel();
    BeginDraw();
    SaveScreen();
    std::string file = SpiceFileName(name);
    DrawWindow(kX1, kY1, kX2, kY2, "Spice file (" + file + ")");
    // DrawWindow leaves the blue plane selected with ink on; the sketch uses that.
    SetClip(kX1, kY1 + 30, kPanelX, kY2);
    Sketch sketch;
    PlaceSketch(sketch);
    DrawSketch(sketch);
    int16_t topLine = 0, leftColumn = 0, lineCount = 0, widest = 0;
    DrawTextPanel(file, topLine, leftColumn, lineCount, widest);
    AddButtons();
    for (bool open = true; open;) {
        uint8_t code = 0, scan = 0;
        ReadEvent(code, scan);
        if (code == kKeyEscape) open = false;
        if (code == 'i') PrintScreen();
        int16_t button = 0;
        // The arrow keys page and scroll as the buttons do.
        if (code == 0 && scan == kScanUp) button = 2;
        if (code == 0 && scan == kScanDown) button = 3;
        if (code == 0 && scan == kScanLeft) button = 4;
        if (code == 0 && scan == kScanRight) button = 5;
        if (code == kLeftRelease || code == kRightRelease || code == kKeyEnter || code == kKeySpace)
            button = ButtonUnderCursor();
        if (button == 1) open = false;
        if (button == 2) topLine = PageUp(topLine);
        if (button == 3) topLine = PageDown(topLine, lineCount);
        if (button == 4) leftColumn = ScrollSideways(leftColumn, -1, widest);
        if (button == 5) leftColumn = ScrollSideways(leftColumn, 1, widest);
        if (button >= 2 && button <= 5) {
            DrawTextPanel(file, topLine, leftColumn, lineCount, widest);
            ClipToScreen();
        }
    }
    PopButtonLevel();
    ClipToScreen();
    RestoreScreen();
    EndDraw();
}

void NetlistTool() {
    ExtractCircuit();
    // A failed or cancelled extraction has said why (or was stopped by the user); an
    // empty deck written now would replace the last good one.
    if (!extractionValid) return;
    if (WriteSpice(designName) != 0) return;
    if (nmosCount + pmosCount == 0)
        ShowMessage(kMessageNoTransistor);
    else
        ShowNetlist(designName);
}

}  // namespace orb
