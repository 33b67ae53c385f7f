#include "simulator/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/windows.h"
#include "model/layout.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/engine.h"

namespace orb {

PlotState plot;
int16_t plottedCount = 0;

namespace {

// Halves away from zero, kept inside 16 bits so far-off values clip as lines do.
int16_t Nint(double v) {
    // The bounds stop short of the 16-bit limits so that callers can still add a plot offset:
    // 32000 + 439 fits, while 32767 + 439 would wrap to a negative y.
    if (!(v > -32000.0)) return -32000;  // also NaN
    if (v > 32000.0) return 32000;
    return static_cast<int16_t>(std::lround(v));
}

bool Monochrome() {
    return drawState.inverted == 1;
}

// transferMode wins when both flags are set: ComputeScales and DrawAxes test it first, and
// ClearWindows masks showCurrents with it.
bool VoltageMode() {
    return !showCurrents && !transferMode;
}

// A band's label starts with the node kind's pictogram, as labels in the layout do;
// an internal node, which has none there, gets the plain-node pictogram 19.
constexpr char kInternalPictogram = 19;

// The label is also the sort key of LayoutBands. With the pictogram as first byte, bands group by
// pictogram and then by name.
std::string BandLabel(const Node& node) {
    const char glyph = node.kind == kKindPlain ? kInternalPictogram : LabelGlyph(node.kind);
    return std::string(1, glyph) + "," + CutName(node.name);
}

// A number at (x, y), as the axes label their grid lines.
void DrawNumber(int16_t x, int16_t y, long v) {
    DrawText(x, y, std::to_string(v));
}

// Grid lines and numbers of one voltage axis of the transfer plot, 0 .. supplyHigh
// volts and the 2.5 V line. vertical: lines across x at each volt, else across y.
void DrawTransferGrid(bool vertical, double scale) {
    const long top = std::lround(supplyHigh);
    for (long v = 0; v <= top; ++v) {
        int16_t at = Nint(v * scale);
        if (vertical) {
            int16_t x = static_cast<int16_t>(plotLeft + at);
            DrawNumber(static_cast<int16_t>(x - 8), 8, v);
            XorDottedLine(x, plotBottom, x, plotTop, 7);
        } else {
            int16_t y = static_cast<int16_t>(plotBottom + at);
            DrawNumber(45, static_cast<int16_t>(y - 8), v);
            XorDottedLine(plotLeft, y, plotRight, y, 7);
        }
    }
    int16_t at = Nint(2.5 * scale);
    if (vertical) {
        int16_t x = static_cast<int16_t>(plotLeft + at);
        DrawText(static_cast<int16_t>(x - 8), 8, "2.5");
        XorDottedLine(x, plotBottom, x, plotTop, 4);
    } else {
        int16_t y = static_cast<int16_t>(plotBottom + at);
        DrawText(45, static_cast<int16_t>(y - 8), "2.5");
        XorDottedLine(plotLeft, y, plotRight, y, 4);
    }
}

std::string NodeName(int32_t n) {
    if (n < 2 || n > nodeCount || !NodeTable[n]) return "";
    return NodeTable[n]->name;
}

// Window backgrounds: black in colour; framed white paper in monochrome.
void ClearWindows() {
    const bool iv = showCurrents && !transferMode;
    if (!Monochrome()) {
        SetErase();
        if (iv) {
            FillRectAllPlanes(plotLeft, 25, plotRight, 244);
            FillRectAllPlanes(plotLeft, ampBottom, plotRight, plotTop);
        } else {
            FillRectAllPlanes(plotLeft, 25, plotRight, 444);
        }
        return;
    }
    // The paper is painted first and the frames are drawn on it in erase mode; in the other order
    // the fill would cover them.
    SelectPlane(drawState.whitePlane);
    SetPaint();
    FillRect(plotLeft, 25, plotRight, VoltageMode() ? 444 : plotTop);
    SetErase();
    if (iv) {
        DrawRect(plotLeft, 25, plotRight, 244);
        DrawRect(plotLeft, ampBottom, plotRight, plotTop);
    } else {
        DrawRect(plotLeft, 25, plotRight, transferMode ? plotTop : 444);
    }
}

void DrawTransferAxes() {
    std::string out = NodeName(outNode), in = NodeName(inNode);
    if (!out.empty()) DrawText(25, 15, "(" + out + ")");
    DrawTransferGrid(false, plot.transferScaleY);
    if (!in.empty()) DrawText(plotLeft, 10, "(" + in + ")");
    DrawTransferGrid(true, plot.transferScaleX);
    if (inNode != 0 && outNode != 0) return;
    // A sweep needs a node to drive and one to plot; the screen runs none without them.
    // Between the 3 V and 4 V lines, clear of the grid's numbers.
    DrawText(plotLeft + 20, 333, "No input or output node to sweep:");
    DrawText(plotLeft + 20, 311, "plot a clock or pulse input and a node,");
    DrawText(plotLeft + 20, 289, "or choose both on the voltage plot's names.");
}

void DrawCurrentAxes() {
    // The lower limit of 1 V keeps the divisor away from zero. With 5 V the window's 209 pixels
    // give 41.8, so the lines stand 42 pixels apart.
    const int16_t step =
        static_cast<int16_t>(std::lround((voltTop - plotBottom) / std::max(1.0, supplyHigh)));
    const long top = std::lround(supplyHigh);
    for (long v = 0; v <= top; ++v) {
        int16_t y = static_cast<int16_t>(plotBottom + v * step);
        DrawNumber(55, static_cast<int16_t>(y - 7), v);
        XorDottedLine(plotLeft, y, plotRight, y, 7);
    }
    DrawText(90, 219, "(Volt)");
    for (int i = 0; i <= 4; ++i) {
        int16_t y = static_cast<int16_t>(ampBottom + i * ((plotTop - ampBottom) / 4));
        DrawText(45, static_cast<int16_t>(y - 8), std::to_string(25 * i) + "%");
        XorDottedLine(plotLeft, y, plotRight, y, 7);
    }
    DrawText(90, 419, "(x" + std::to_string(std::lround(plot.currentScale * 1000)) + "mA)");
}

void DrawBands() {
    SelectPlane(drawState.bluePlane);
    LayoutBands();
    for (int i = 1; i <= plot.bandCount; ++i) {
        // The grid lines stay in the band's place: labels are sorted, y is not.
        int16_t y0 = plot.bandY[i];
        int16_t yTop = static_cast<int16_t>(Nint(supplyHigh * plot.pixelsPerVolt + y0));
        XorDottedLine(plotLeft, y0, plotRight, y0, 7);
        XorDottedLine(plotLeft, yTop, plotRight, yTop, 7);
    }
    for (int i = 1; i <= plot.bandCount; ++i) {
        // Buttons are added in band order right after the panel's ten, which makes band i button
        // kPanelButtons + i; MarkNode relies on that.
        AddButton(25, plot.bandY[i], 75, static_cast<int16_t>(plot.bandY[i] + 30), 0);
        DrawText(25, static_cast<int16_t>(plot.bandY[i] + 10), plot.bandLabels[i]);
    }
    // A node without a band gives 0, so b stays at kPanelButtons and no mark is drawn.
    int16_t b = static_cast<int16_t>(kPanelButtons + BandOfNode(inNode));
    if (b > kPanelButtons) MarkNode(b, 1, inNode);
    b = static_cast<int16_t>(kPanelButtons + BandOfNode(outNode));
    if (b > kPanelButtons) MarkNode(b, 2, outNode);
}

// The tick labels of the time axis, in ns, or in tenths of a ns for short windows
// with a one-pixel decimal point before the last digit.
void DrawTimeAxis() {
    SelectPlane(drawState.bluePlane);
    const double tick = simEndTime / 10;
    const bool tenths = simEndTime <= 9e-9;
    const bool iv = showCurrents;
    // Labels start at the simTime carried over from earlier runs, so a second run's axis continues
    // where the first one ended.
    double t = simState.simTime;
    int16_t x = plotLeft;
    // A tick is at least one pixel apart, so a tiny window cannot loop for ever.
    const int16_t dx = std::max<int16_t>(1, Nint(tick * simState.pixelsPerSecond));
    // A tick is a tenth of the window, 45.9 pixels rounded to 46, so ten ticks stand at x = 80 to
    // 494. Stopping 35 pixels short of the edge leaves room for the unit.
    while (x < plotRight - 35) {
        if (iv) {
            XorDottedLine(x, 25, x, 244, 7);
            XorDottedLine(x, ampBottom, x, plotTop, 7);
        } else {
            XorDottedLine(x, 25, x, plotTop, 7);
        }
        std::string label = std::to_string(std::lround(t * (tenths ? 1e10 : 1e9)));
        int16_t lx = static_cast<int16_t>(x - 3);
        DrawText(lx, 10, label);
        // In a 5 ns window starting at 0 the fourth tick is 1.5 ns: the label is 15, and the pixel
        // at lx + 7 makes it read 1.5.
        if (tenths) PutPixel(static_cast<int16_t>(lx + 8 * (label.size() - 1) - 1), 12);
        t += tick;
        x = static_cast<int16_t>(x + dx);
    }
    DrawText(523, 10, "nS");
}

// Above the plot, at the right end of the screen's title bar: how many plotted nodes
// have no band. The strip is cleared in every mode so a stale note never stays.
void ShowLeftOutNote() {
    constexpr int16_t right = 616, left = right - 8 * 27;  // "150 plotted nodes not shown"
    // The strip reaches y = 464 and x = 616, beyond the clip rectangle DrawAxes sets, so the clip
    // has to be widened first.
    ClipToScreen();
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    FillRect(left, 447, right, 464);
    SetInk(1);
    if (!VoltageMode() || plot.nodesLeftOut <= 0) return;
    std::string note = std::to_string(plot.nodesLeftOut) +
                       (plot.nodesLeftOut == 1 ? " plotted node" : " plotted nodes") + " not shown";
    DrawText(static_cast<int16_t>(right - 8 * static_cast<int16_t>(note.size())), 447, note);
}

}  // namespace

void ResetPlot() {
    plot = PlotState{};
    plot.currentScale = 0.01;
    plot.lastRiseTime = plot.lastCrossingShown = -1;
    plot.outPlane = 2;
    plottedCount = 0;
}

void ComputeScales() {
    if (transferMode) {
        plot.transferScaleX = (plotRight - plotLeft) / 5.0;
        plot.transferScaleY = (plotTop - plotBottom) / 5.0;
        return;
    }
    simState.pixelsPerSecond = (plotRight - plotLeft) / simEndTime;
    plottedCount = 0;
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (NodeTable[n] && NodeTable[n]->display == 2) ++plottedCount;
    plot.voltBase = plotBottom;
    if (showCurrents) {
        plot.pixelsPerVolt = (voltTop - plotBottom) / supplyHigh;
        plot.pixelsPerAmpere = (plotTop - ampBottom) / plot.currentScale;
        plot.ampBase = ampBottom + 2;
        return;
    }
    const int m = std::max(2, std::min<int>(kMaxBands, plottedCount));
    plot.pixelsPerVolt = (plotTop - plotBottom) / ((supplyHigh + 1) * m);
    plot.traceBandHeight = static_cast<double>(plotTop - plotBottom) / m;
    plot.pixelsPerAmpere = 0;
    plot.ampBase = 0;
}

void LayoutBands() {
    plot.bandCount = 0;
    plot.nodesLeftOut = 0;
    for (int i = 0; i <= kMaxBands; ++i) {
        plot.bandNodes[i] = 0;
        plot.bandY[i] = 0;
        plot.bandLabels[i].clear();
    }
    for (int32_t n = 2; n <= nodeCount; ++n) {
        const Node* node = NodeTable[n];
        if (!node || node->display != 2) continue;
        if (plot.bandCount == kMaxBands) {
            ++plot.nodesLeftOut;
            continue;
        }
        int i = plot.bandCount;
        plot.bandNodes[i + 1] = n;
        plot.bandY[i + 1] = Nint(i * plot.traceBandHeight + plot.voltBase);
        plot.bandLabels[i + 1] = BandLabel(*node);
        plot.bandCount = static_cast<int16_t>(i + 1);
    }
    // Descending byte order, so read from the top the bands are in ascending order.
    for (int i = 1; i <= plot.bandCount; ++i)
        for (int j = i + 1; j <= plot.bandCount; ++j)
            if (plot.bandLabels[i] < plot.bandLabels[j]) {
                std::swap(plot.bandLabels[i], plot.bandLabels[j]);
                std::swap(plot.bandNodes[i], plot.bandNodes[j]);
            }
    for (int i = 1; i <= plot.bandCount; ++i)
        NodeTable[plot.bandNodes[i]]->traceBase = plot.bandY[i];
}

int16_t BandOfNode(int32_t n) {
    if (n < 2) return 0;
    for (int16_t i = 1; i <= plot.bandCount; ++i)
        if (plot.bandNodes[i] == n) return static_cast<int16_t>(i);
    return 0;
}

void DrawAxes() {
    SetClip(15, 5, 559, 454);
    HideCursor();
    // Node buttons live only until the next axes.
    for (int i = kPanelButtons + 1; i <= kButtonsPerLevel; ++i) {
        Button& b = ButtonLevels[buttonLevel][i];
        b.x1 = kClearedX1;
        b.x2 = kClearedX2;
    }
    if (buttonCount > kPanelButtons) buttonCount = kPanelButtons;
    plot.bandCount = 0;

    SetPaint();
    FillRectAllPlanes(plotLeft, voltTop, plotRight, ampBottom);
    SetErase();
    FillRectInPlane(plotLeft, voltTop, plotRight, ampBottom, drawState.bluePlane);
    ClearWindows();
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    // Below the plot and left of it, down to the window's frame: the time labels and
    // the transfer plot's "(out)" and "0" reach into the corner between them.
    FillRect(25, 7, 537, 24);
    FillRect(25, 25, 79, 444);
    plot.delayLabels.clear();
    for (DelayRow& row : plot.delayRows) row = DelayRow{};
    SetInk(1);

    if (transferMode) {
        DrawTransferAxes();
    } else {
        if (showCurrents)
            DrawCurrentAxes();
        else
            DrawBands();
        DrawTimeAxis();
        if (RunStepCount() <= 1) {
            // The rule file's step may be longer than the window: say why nothing runs.
            DrawText(plotLeft + 20, 333, "No step to run in this window:");
            DrawText(plotLeft + 20, 311, "a shorter step (the slider) or a");
            DrawText(plotLeft + 20, 289, "longer window (>) runs it.");
        }
    }
    ShowLeftOutNote();
    ClipToScreen();
    ShowCursor();
}

void DrawTraceStep(int32_t n) {
    const int16_t xPrev = simState.xPrev, xCur = simState.xCur;
    const Node& node = *NodeTable[n];
    const bool banded = !VoltageMode() || BandOfNode(n) > 0;
    if (!banded) return;
    SetInk(1);
    ++simState.traceCounter;
    if (!Monochrome()) {
        int16_t plane = static_cast<int16_t>(simState.traceCounter % 4);
        SelectPlane(plane);
        if (n == outNode) plot.outPlane = plane;
    } else {
        SelectPlane(drawState.whitePlane);
    }
    int16_t base = showCurrents ? plot.voltBase : node.traceBase;
    DrawLine(xPrev, static_cast<int16_t>(Nint(node.plottedVoltage * plot.pixelsPerVolt) + base),
             xCur, static_cast<int16_t>(Nint(node.voltage * plot.pixelsPerVolt) + base));
}

void DrawCurrentTraces() {
    const SimulatorState& s = simState;
    const int16_t xPrev = s.xPrev, xCur = s.xCur;
    const double previousSupply = s.previousSupplyCurrent, supply = s.supplyCurrent;
    const double previousOut = s.previousOutCurrent, out = s.outCurrent;
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    // With currentScale 0.01 the scale is 180 / 0.01 = 18000 pixels per ampere, so 5 mA lies 90
    // pixels above ampBase.
    DrawLine(xPrev,
             static_cast<int16_t>(Nint(previousSupply * plot.pixelsPerAmpere) + plot.ampBase), xCur,
             static_cast<int16_t>(Nint(supply * plot.pixelsPerAmpere) + plot.ampBase));
    if (outNode <= 0) return;
    SelectPlane(plot.outPlane);
    DrawLine(xPrev, static_cast<int16_t>(Nint(previousOut * plot.pixelsPerAmpere) + plot.ampBase),
             xCur, static_cast<int16_t>(Nint(out * plot.pixelsPerAmpere) + plot.ampBase));
}

std::string DelayText(double seconds) {
    double d = seconds * 1e12;
    char unit = 'p';
    if (d > 10000) {
        d *= 0.001;
        unit = 'n';
    }
    return std::to_string(std::lround(d)) + unit;
}

std::string FormatDelay(double seconds) {
    return std::string(1, static_cast<char>(kOutputMark)) + DelayText(seconds);
}

namespace {

constexpr int16_t kGlyphWidth = 8;  // pixels of one character of the font

int16_t TextWidth(const std::string& text) {
    return static_cast<int16_t>(kGlyphWidth * static_cast<int16_t>(text.size()));
}

int16_t CrossingX(double time) {
    const double x = plotLeft + (time - simState.runStartTime) * simState.pixelsPerSecond;
    return static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, std::round(x))));
}

bool Collide(const DelayLabel& before, int16_t x) {
    return x < before.x + TextWidth(before.text) + kGlyphWidth / 2;
}

void DrawLabel(const DelayLabel& label) {
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    DrawText(label.x, label.y, label.text);
    plot.delayLabels.push_back(label);
}

// A delay text beside the output trace, on one of two rows (at the middle of the
// band and a text's height below), so that delays closer than a text's width still
// show. Texts never overlap: a text is written once the next text of its row is
// known to stand clear of it, and where a new text fits on neither row it takes the
// place of the older waiting one (the newer delay wins). Nothing is ever erased, so
// the traces under the texts stay whole.
void ShowDelayText(int16_t x, int16_t y, const std::string& text, double time) {
    // A text at the right edge is moved left to show whole
    // (a glyph is drawn only when it is wholly inside the clip).
    x = std::min<int16_t>(x, static_cast<int16_t>(plotRight - 1 - TextWidth(text)));
    DelayRow* oldest = nullptr;
    for (int r = 0; r < kDelayRows; ++r) {
        DelayRow& row = plot.delayRows[r];
        const DelayLabel* before = row.waiting ? &row.pending : row.drawn ? &row.last : nullptr;
        const DelayLabel label = {x, static_cast<int16_t>(y - kRowHeight * r), text, time};
        if (before == nullptr || !Collide(*before, x)) {
            if (row.waiting) {
                DrawLabel(row.pending);
                row.last = row.pending;
                row.drawn = true;
            }
            row.pending = label;
            row.waiting = true;
            return;
        }
        if (row.waiting && (oldest == nullptr || row.pending.x < oldest->pending.x)) oldest = &row;
    }
    // A waiting text stands clear of the last one written on its row, and so does
    // this later one in its place.
    if (oldest == nullptr) return;
    const int16_t dy = oldest->pending.y - y;
    oldest->pending = {x, static_cast<int16_t>(y + dy), text, time};
}

}  // namespace

void ShowCrossing(const Crossing& c) {
    const int32_t n = c.node;
    if (n != inNode && n != outNode) return;
    const Node& node = *NodeTable[n];
    const int16_t x = CrossingX(c.time);
    // A node left out of the bands has no place for its marks; the timing still counts.
    const bool shown = BandOfNode(n) > 0;
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    if (shown) XorDottedLine(x, 30, x, 439, 6);
    const int16_t ymark =
        static_cast<int16_t>(node.traceBase + Nint(supplyHigh / 2 * plot.pixelsPerVolt) - 8);
    if (n == inNode) {
        plot.inCrossTime = c.time;
        if (shown) DrawText(static_cast<int16_t>(x - 8), ymark, std::string(1, kInputMark));
        plot.delayArmed = true;
        return;
    }
    if (inNode == 0) {
        // A free-running circuit: the period, from rise to rise of the output.
        if (c.rise) {
            if (plot.lastRiseTime >= 0 && shown)
                ShowDelayText(x, ymark, FormatDelay(c.time - plot.lastRiseTime), c.time);
            plot.lastRiseTime = c.time;
        }
        plot.outCrossTime = c.time;
        return;
    }
    if (!plot.delayArmed) return;
    plot.delayArmed = false;
    plot.outCrossTime = c.time;
    const std::string text = FormatDelay(plot.outCrossTime - plot.inCrossTime);
    plot.inCrossTime = plot.outCrossTime;
    if (shown) ShowDelayText(x, ymark, text, c.time);
}

void ShowNewCrossings() {
    if (showCurrents || transferMode) return;
    // A roll-back takes back the latest crossings and finds them again: each crossing
    // is shown once, by its time.
    size_t i = std::min(plot.crossingsShown, watchedCrossings.size());
    while (i > 0 && watchedCrossings[i - 1].time > plot.lastCrossingShown) --i;
    for (; i < watchedCrossings.size(); ++i) {
        const Crossing& c = watchedCrossings[i];
        if (c.time <= plot.lastCrossingShown) continue;
        plot.lastCrossingShown = c.time;
        ShowCrossing(c);
    }
    plot.crossingsShown = i;
}

void FlushDelayText() {
    for (DelayRow& row : plot.delayRows) {
        if (!row.waiting) continue;
        DrawLabel(row.pending);
        row.last = row.pending;
        row.drawn = true;
        row.waiting = false;
    }
}

void StartCrossingMarks() {
    plot.crossingsShown = 0;
    plot.lastCrossingShown = -1;
    std::vector<int32_t> nodes;
    if (inNode >= 2) nodes.push_back(inNode);
    if (outNode >= 2) nodes.push_back(outNode);
    StartCrossingWatch(nodes);
}

void DrawTransferPoint(int16_t k) {
    if (inNode < 2 || outNode < 2) return;
    const Node& in = *NodeTable[inNode];
    const Node& out = *NodeTable[outNode];
    // This must still hold the direction of the sweep being drawn, as it decides both the colour
    // and which end is the first point.
    const bool down = simState.sweepReverse;
    SetInk(1);
    SelectPlane(down ? drawState.greenPlane : drawState.redPlane);
    auto x = [](double v) {
        return static_cast<int16_t>(plotLeft + Nint(v * plot.transferScaleX));
    };
    auto y = [](double v) {
        return static_cast<int16_t>(plotBottom + Nint(v * plot.transferScaleY));
    };
    // The first piece of a sweep starts at the window's edge at the first output level.
    int16_t x0 = x(in.plottedVoltage);
    if (k == 0 && !down) x0 = plotLeft;
    if (k == kSweepPoints && down) x0 = plotRight;
    const bool first = (k == 0 && !down) || (k == kSweepPoints && down);
    // A first point has no predecessor on the curve; starting from plottedVoltage would draw a
    // stray line from the output level before the sweep.
    int16_t y0 = first ? y(out.voltage) : y(out.plottedVoltage);
    // In an upward sweep at 5 V, point 96 moves the input from 2.96875 V to 3 V, which draws from
    // x = 353 to 355.
    DrawLine(x0, y0, x(in.voltage), y(out.voltage));
}

void MarkNode(int16_t b, int16_t which, int32_t& node) {
    if (b <= kPanelButtons || b > buttonCount || b - kPanelButtons > plot.bandCount) return;
    const uint8_t mark = which == 1 ? kInputMark : kOutputMark;
    const int16_t dx = which == 1 ? 0 : 10;
    SelectPlane(drawState.bluePlane);
    SetInk(0);
    for (int16_t i = kPanelButtons + 1; i <= buttonCount; ++i) {
        const Button& k = ButtonLevels[buttonLevel][i];
        DrawText(static_cast<int16_t>(k.x1 + dx), k.y1, std::string(1, static_cast<char>(mark)));
    }
    SetInk(1);
    const Button& k = ButtonLevels[buttonLevel][b];
    DrawText(static_cast<int16_t>(k.x1 + dx), k.y1, std::string(1, static_cast<char>(mark)));
    node = plot.bandNodes[b - kPanelButtons];
}

}  // namespace orb
