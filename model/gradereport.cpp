/*
 * Turns a batch of layout files into a folder of HTML pages: RunReport prepares the program once,
 * has each layout reported on its own page, and writes index.html last from the rows gathered on
 * the way. A layout passes through the program's global tables in a fixed order: load, picture,
 * rule check, extraction, truth table, simulation, SPICE deck. Later steps read what earlier ones
 * left there, so the order matters. Status codes rise in severity, and the batch returns the worst
 * one. Page text goes through EscapeHtml, while strings named as HTML are inserted as they are.
 */
#include "model/gradereport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "extraction/extraction.h"
#include "model/grading.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/engine.h"
#include "simulator/plot.h"
#include "spice/netlist.h"

namespace orb {

namespace {

// The values are ordered by severity, because RunReport combines them with std::max: one failing
// layout among passing ones gives 1, and one that could not be written gives 2 whatever the others
// gave.
constexpr int kPass = 0, kFail = 1, kTrouble = 2;

// ---- The picture --------------------------------------------------------------------------
// The drawing window of the main screen, as pixels of the frame (row 0 at the top).
struct Crop {
    // Measured in frame pixels, with top counted downwards. Subtracting left and top from a frame
    // position gives the position in the cropped picture.
    int left, top, width, height;
};
// drawArea counts rows from the bottom and the frame from the top, so the upper edge y2 becomes
// row kScreenHeight - 1 - y2. Both edges belong to the window, hence the + 1: edges 10 and 19 span
// 10 pixels.
Crop DrawingWindow() {
    return {drawArea.x1, kScreenHeight - 1 - drawArea.y2, drawArea.x2 - drawArea.x1 + 1,
            drawArea.y2 - drawArea.y1 + 1};
}

// An RGB picture held line after line without padding. The pixels must number width times height,
// since Set checks a position only against width and height before it indexes.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, top line first
    // Positions outside the picture are dropped silently. The marking code relies on this: frames
    // and number boxes may run over the border without clipping of their own.
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + x] = c;
    }
};

constexpr uint32_t kMarkInk = 0xffff00;     // violation outline and number
constexpr uint32_t kMarkShadow = 0x000000;  // its edge, so it shows on any layer

// Digits 0-9 in 3 x 5 cells, one row per byte, bit 2 the left column.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Draws the number in yellow on a black box whose upper-left corner is x, y. Each character minus
// '0' is an index into kDigits, so the number must not be negative; callers count from 1.
void DrawNumber(Image& image, int x, int y, int number) {
    const std::string text = std::to_string(number);
    constexpr int kDot = 2;  // pixels per cell
    // A digit takes four dots, three of glyph and one of gap, and one more dot makes the left
    // margin. The height is five glyph rows with a dot above and below. The number 12 thus gets a
    // box of 2 * 4 * 2 + 2 = 18 by 14 pixels.
    const int w = static_cast<int>(text.size()) * 4 * kDot + kDot, h = 7 * kDot;
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) image.Set(x + xx, y + yy, kMarkShadow);
    for (size_t i = 0; i < text.size(); ++i)
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col) {
                // Column 0 tests bit 2 and column 2 tests bit 0, so the row value 5 (binary 101)
                // lights the two outer columns.
                if (!((kDigits[text[i] - '0'][row] >> (2 - col)) & 1)) continue;
                const int px = x + kDot + (static_cast<int>(i) * 4 + col) * kDot;
                const int py = y + kDot + row * kDot;
                // Covers the dot's square in one loop: d = 0 to 3 gives the offsets (0,0), (1,0),
                // (0,1) and (1,1).
                for (int d = 0; d < kDot * kDot; ++d)
                    image.Set(px + d % kDot, py + d / kDot, kMarkInk);
            }
}

// Brings a 32-bit coordinate into the 16-bit range before the cast. Without it a value such as
// 40000 would wrap to a negative one and the mark would appear on the wrong side.
int16_t WorldClamp(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, -32000, 32000));
}

// A yellow frame with a black edge around the rectangle (at least 7 pixels across, so a
// one-cell violation still shows) and its number above its left corner.
// A rectangle of the world to mark: a violation's run, or a well.
struct Mark {
    // Any two opposite corners will do, since MarkRect sorts them itself. The page's table prints
    // them in the order they are given here.
    int32_t x1, y1, x2, y2;  // lambda
};

// The conversion uses the view that is current at the call, so the picture must have been taken
// with that same view: PictureOfLayout sets it and nothing may zoom or pan before the last mark.
void MarkRect(Image& image, const Crop& crop, const Mark& m, int number) {
    int x1 = WorldToScreenX(WorldClamp(std::min(m.x1, m.x2))) - crop.left;
    int x2 = WorldToScreenX(WorldClamp(std::max(m.x1, m.x2))) - crop.left;
    // World y grows upwards and picture rows grow downwards, so the larger world y gives the upper
    // row y1.
    int y1 = kScreenHeight - 1 - WorldToScreenY(WorldClamp(std::max(m.y1, m.y2))) - crop.top;
    int y2 = kScreenHeight - 1 - WorldToScreenY(WorldClamp(std::min(m.y1, m.y2))) - crop.top;
    const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // Widens a small rectangle about its centre: edges 100 and 101 have the centre 100 and become
    // 97 and 103, which is 7 pixels. A larger rectangle keeps its own edges.
    x1 = std::min(x1, cx - 3), x2 = std::max(x2, cx + 3);
    y1 = std::min(y1, cy - 3), y2 = std::max(y2, cy + 3);
    // Edges far outside are pulled in to just beyond the picture, which bounds the loops below.
    // The limit of 4 leaves room for the rings: with x1 = -4 the left lines fall on columns -3 to
    // -6, all outside, so a cut-off side is not drawn along the border as if it ended there.
    x1 = std::max(x1, -4), y1 = std::max(y1, -4);
    x2 = std::min(x2, image.width + 3), y2 = std::min(y2, image.height + 3);
    // Ring -1 lies one pixel inside the rectangle and ring 2 two pixels outside. These two are
    // black, and rings 0 and 1 between them form the yellow line.
    for (int ring = -1; ring <= 2; ++ring) {
        const uint32_t c = ring == -1 || ring == 2 ? kMarkShadow : kMarkInk;
        for (int x = x1 - ring; x <= x2 + ring; ++x) {
            image.Set(x, y1 - ring, c);
            image.Set(x, y2 + ring, c);
        }
        for (int y = y1 - ring; y <= y2 + ring; ++y) {
            image.Set(x1 - ring, y, c);
            image.Set(x2 + ring, y, c);
        }
    }
    // The box is 14 pixels high, so starting 18 above the edge it ends clear of the outermost ring
    // at y1 - 2. Near the top or left border it is pushed back into the picture and may then cover
    // part of the frame.
    DrawNumber(image, std::max(0, x1 - 2), std::max(0, y1 - 18), number);
}

// The whole layout drawn by the view into the frame, cut to the drawing window.
Image PictureOfLayout() {
    // Leaves the view showing the whole layout, which MarkRect depends on afterwards to convert
    // its coordinates.
    ViewAll();
    BeginDraw();  // the view ends its drawing with the cursor and the marker: not on paper
    // Holds the full screen, not just the window, because the conversion delivers the whole frame;
    // the crop follows.
    std::vector<uint32_t> frame(size_t(kScreenWidth) * kScreenHeight);
    FrameToRgb(frame.data());
    const Crop c = DrawingWindow();
    Image image;
    image.width = c.width;
    image.height = c.height;
    image.pixels.resize(size_t(c.width) * c.height);
    // Copies whole lines without the bounds test of Image::Set, so the drawing window must lie
    // entirely within the frame.
    for (int y = 0; y < c.height; ++y)
        std::copy_n(&frame[size_t(c.top + y) * kScreenWidth + c.left], c.width,
                    &image.pixels[size_t(y) * c.width]);
    return image;
}

// Each pixel of the thumbnail is the mean of a factor x factor square.
Image Shrink(const Image& image, int factor) {
    // Sizes are rounded down, so a remainder at the right and lower border is left out: 500 pixels
    // by a factor of 3 give 166, and the last two columns do not count. The factor must be at
    // least 1.
    Image small;
    small.width = image.width / factor;
    small.height = image.height / factor;
    small.pixels.resize(size_t(small.width) * small.height);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const uint32_t p =
                        image.pixels[size_t(y * factor + dy) * image.width + x * factor + dx];
                    // The channels are summed separately, because adding packed colours would
                    // carry from blue into green and from green into red.
                    r += p >> 16 & 255, g += p >> 8 & 255, b += p & 255;
                }
            const uint32_t n = uint32_t(factor * factor);
            // The division rounds down and a mean never exceeds 255, so each channel stays within
            // its own 8 bits.
            small.pixels[size_t(y) * small.width + x] = (r / n) << 16 | (g / n) << 8 | b / n;
        }
    return small;
}

// ---- Waveforms --------------------------------------------------------------------------------
const char* const kTraceColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                     "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

// One decimal is a tenth of a pixel in the drawing's coordinates and keeps long polylines compact.
// The axis labels in nanoseconds use the same format.
std::string Num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// One band per node, 0 V to the supply, over the trace table's time span; the dashed
// line is half the supply, where crossings and delays are measured.
std::string WaveformSvg(const std::vector<int32_t>& nodes) {
    // All in SVG units. A node takes kBand + kGap = 78 of height, so two nodes give 10 + 2 * 78 +
    // 30 = 196, where the last 30 hold the time axis and its labels.
    constexpr double kLeft = 90, kWidth = 600, kBand = 64, kGap = 14, kTop = 10;
    const double last = traceCount > 0 ? traceTable[traceCount - 1].time : 0;
    // The axis reaches to the planned end or the last trace point, whichever is later, so no point
    // falls beyond the right edge. The tiny third value keeps the divisions by end from dividing
    // by zero when there is no trace.
    const double end = std::max({simEndTime, last, 1e-15});
    const double height = kTop + nodes.size() * (kBand + kGap) + 30;
    // The lower bound of 0.1 keeps the voltage scale from dividing by zero.
    const double vmax = std::max(supplyHigh, 0.1);
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(kLeft + kWidth + 20)
        << "\" height=\"" << Num(height) << "\" viewBox=\"0 0 " << Num(kLeft + kWidth + 20) << " "
        << Num(height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    for (size_t k = 0; k < nodes.size(); ++k) {
        const double top = kTop + k * (kBand + kGap), bottom = top + kBand;
        // Colours follow the position in the list and start over after the eighth node.
        const char* colour = kTraceColours[k % std::size(kTraceColours)];
        svg << "<rect x=\"" << Num(kLeft) << "\" y=\"" << Num(top) << "\" width=\"" << Num(kWidth)
            << "\" height=\"" << Num(kBand) << "\" fill=\"#f6f7f9\" stroke=\"#c8ccd2\"/>\n";
        // SVG y grows downwards, so voltages are subtracted from the band's bottom. With a supply
        // of 5 V and a midSupply of 2.5 V the line lies 2.5 / 5 * 64 = 32 above it, in the middle.
        const double mid = bottom - midSupply / vmax * kBand;
        svg << "<line x1=\"" << Num(kLeft) << "\" y1=\"" << Num(mid) << "\" x2=\""
            << Num(kLeft + kWidth) << "\" y2=\"" << Num(mid)
            << "\" stroke=\"#9aa0a6\" stroke-dasharray=\"4 3\"/>\n";
        svg << "<text x=\"" << Num(kLeft - 8) << "\" y=\"" << Num(top + kBand / 2 + 4)
            << "\" text-anchor=\"end\" fill=\"" << colour << "\">" << EscapeHtml(NodeName(nodes[k]))
            << "</text>\n";
        svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.5\" points=\"";
        for (int32_t i = 0; i < traceCount; ++i) {
            // Clamping keeps overshoot and undershoot from running into the neighbouring bands, so
            // peaks beyond the rails appear flat.
            const double v = std::clamp(traceTable[i].voltage[nodes[k]], 0.0, vmax);
            // In the first band, a point a quarter of the way through at full supply lands at x =
            // 90 + 0.25 * 600 = 240 and y = 74 - 64 = 10, the band's top.
            svg << (i ? " " : "") << Num(kLeft + traceTable[i].time / end * kWidth) << ","
                << Num(bottom - v / vmax * kBand);
        }
        svg << "\"/>\n";
    }
    // Lies one gap below the last band, so axis - kGap is that band's lower edge, where the ticks
    // start.
    const double axis = kTop + nodes.size() * (kBand + kGap);
    // Six ticks divide the span into fifths. Times are in seconds and the factor 1e9 turns them
    // into nanoseconds: a run of 100 ns is labelled 0.0, 20.0 and so on up to 100.0.
    for (int t = 0; t <= 5; ++t) {
        const double x = kLeft + t * kWidth / 5;
        svg << "<line x1=\"" << Num(x) << "\" y1=\"" << Num(axis - kGap) << "\" x2=\"" << Num(x)
            << "\" y2=\"" << Num(axis - kGap + 5) << "\" stroke=\"#5f6368\"/>\n";
        svg << "<text x=\"" << Num(x) << "\" y=\"" << Num(axis + 8)
            << "\" text-anchor=\"middle\" fill=\"#3c4043\">" << Num(end * t / 5 * 1e9)
            << " ns</text>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

// ---- Files
// ---------------------------------------------------------------------------------------
bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing before the test matters: the stream buffers its output, so a full disk may show only
    // when the rest is flushed. A file that could not be opened fails the same test.
    out.close();
    if (out) return true;
    std::fprintf(stderr, "orb: cannot write %s\n", path.c_str());
    return false;
}

bool WriteImage(const std::string& path, const Image& image) {
    if (WriteRgbPng(path, image.width, image.height, image.pixels.data())) return true;
    std::fprintf(stderr, "orb: cannot write %s\n", path.c_str());
    return false;
}

// A file that cannot be opened gives an empty string and no error of its own.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Put into the head of every page, so the pages need no style sheet beside them. The class names
// must match those written by the HTML functions below, such as ok, bad and warn, and the v0, v1,
// vX and vS of ValueClass.
const char kStyle[] =
    "body{font-family:system-ui,-apple-system,'Segoe UI',sans-serif;margin:0;color:#202124;"
    "background:#f1f3f4}"
    "header{background:#1a3d5c;color:#fff;padding:18px 28px}"
    "header h1{margin:0;font-size:1.6em}header p{margin:4px 0 0;opacity:.85}"
    "main{max-width:1100px;margin:0 auto;padding:12px 24px 40px}"
    "section{background:#fff;border-radius:8px;box-shadow:0 1px 3px rgba(0,0,0,.15);"
    "margin:18px 0;padding:14px 20px}"
    "h2{font-size:1.15em;margin:0 0 10px;color:#1a3d5c}"
    "table{border-collapse:collapse}td,th{border:1px solid #dadce0;padding:4px 10px;"
    "text-align:left}th{background:#e8eaed}"
    ".ok{color:#137333;font-weight:600}.bad{color:#c5221f;font-weight:600}"
    ".warn{color:#b06000;font-weight:600}"
    ".mono,pre,.bits{font-family:ui-monospace,'DejaVu Sans Mono',monospace}"
    ".bits{word-break:break-all}td .bits{display:inline-block;max-width:22em}"
    "summary{cursor:pointer;margin:6px 0}"
    ".summary th{width:9em}"
    "pre{background:#f8f9fa;border:1px solid #dadce0;padding:10px;overflow:auto;"
    "max-height:420px}"
    "img.layout{max-width:100%;image-rendering:pixelated;border:1px solid #5f6368}"
    "img.thumb{border:1px solid #5f6368;display:block}"
    "td.v0{background:#f1f3f4}td.v1{background:#e6f4ea}td.vX,td.vS{background:#fef7e0}"
    "a{color:#1a73e8}";

// Leaves the body open: whoever builds the page must append the closing body and html tags. The
// title is escaped here, so it is passed as plain text.
std::string PageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           EscapeHtml(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
}

// Names the style class of a truth table cell. A value that is neither low, high nor short gets
// the floating class.
const char* ValueClass(char v) {
    return v == kLogicLow ? "v0" : v == kLogicHigh ? "v1" : v == kLogicShort ? "vS" : "vX";
}

// ---- One layout
// ------------------------------------------------------------------------------------- What the
// index shows of a layout.
struct IndexRow {
    // The name comes from ReportPageName and must be set before ReportLayout runs, which builds
    // its file names from it. It consists of letters, digits, - and _, so it goes into links
    // unescaped.
    std::string file, name;
    // While read is false the index prints the plain file name without links and leaves function
    // and delays empty; only the rules cell is filled.
    bool read = false, extracted = false;
    bool clean = false;    // no violation, every well tied
    std::string rules;     // HTML
    std::string function;  // HTML
    std::string delays;    // HTML
};

// A verdict other than "no violation" with an empty list means that the check did not get through,
// which is shown as a warning rather than as clean. The well line is added in every case, so a
// rule-clean layout can still carry a red remark.
std::string RulesHtml(const RuleFindings& f, size_t untiedWells) {
    std::string s;
    if (f.verdict == kMessageNoViolation)
        s = "<span class=\"ok\">rule-clean</span>";
    else if (f.violations.empty())
        s = "<span class=\"warn\">not fully checked</span>";
    else
        s = "<span class=\"bad\">" + std::to_string(f.violations.size()) + " violation" +
            (f.violations.size() == 1 ? "" : "s") + "</span> " + EscapeHtml(f.named);
    if (untiedWells)
        s += "<br><span class=\"bad\">" + std::to_string(untiedWells) + " n-well" +
             (untiedWells == 1 ? "" : "s") + " not tied to Vdd</span>";
    return s;
}

// The column itself up to 64 rows; beyond, what it holds: "4096 rows: 1024 × 0,
// 2688 × 1, 384 × X" (the rows are in the truth table below it).
std::string ColumnSummary(const std::string& column) {
    if (column.size() <= 64) return column;
    std::string s = std::to_string(column.size()) + " rows:";
    bool first = true;
    // The order is fixed and values that do not occur are skipped, so equal columns give equal
    // text.
    for (char v : {kLogicLow, kLogicHigh, kLogicFloat, kLogicShort}) {
        const auto n = std::count(column.begin(), column.end(), v);
        if (n == 0) continue;
        s += std::string(first ? " " : ", ") + std::to_string(n) + " × " + v;
        first = false;
    }
    return s;
}

// Handles the cases without a usable table first, since the loop reads t.columns. There the column
// at index o belongs to the output at index o, and the number of inputs tells NameLogicFunction
// how to read it. An empty gate name means that none was recognised, and only the column is shown.
std::string FunctionHtml(const TruthTable& t, bool computed) {
    if (!computed) return "<span class=\"warn\">more than 16 inputs</span>";
    if (t.ports.outputs.empty()) return "<span class=\"warn\">no output</span>";
    std::string s;
    const int k = static_cast<int>(t.ports.inputs.size());
    for (size_t o = 0; o < t.ports.outputs.size(); ++o) {
        const std::string gate = NameLogicFunction(t.columns[o], k);
        s += (o ? "<br>" : "") + EscapeHtml(NodeName(t.ports.outputs[o])) +
             " <span class=\"bits\">" + EscapeHtml(ColumnSummary(t.columns[o])) + "</span>" +
             (gate.empty() ? "" : " <b>" + gate + "</b>");
    }
    return s;
}

// Six inputs give exactly 64 rows and stay open; seven give 128 and fold.
constexpr size_t kOpenRows = 64;  // truth tables longer than this start folded

std::string TruthTableHtml(const TruthTable& t) {
    const auto& in = t.ports.inputs;
    const auto& out = t.ports.outputs;
    // The row count is taken from the first column, so every column must be as long. Without
    // outputs there is no column to ask, and the table has only its header.
    const size_t rows = out.empty() ? 0 : t.columns[0].size();
    // A long table folds away (a 12-input gate has 4 096 rows); no script needed.
    std::string s = rows > kOpenRows
                        ? "<details><summary>the " + std::to_string(rows) + " rows</summary>\n"
                        : "";
    s += "<table class=\"mono\"><thead><tr>";
    for (int32_t n : in) s += "<th>" + EscapeHtml(NodeName(n)) + "</th>";
    for (int32_t n : out) s += "<th>" + EscapeHtml(NodeName(n)) + "</th>";
    s += "</tr></thead><tbody>\n";
    for (size_t r = 0; r < rows; ++r) {
        s += "<tr>";
        // The row number is the input pattern, with the first input as its highest bit: for three
        // inputs, row 5 (binary 101) prints 1, 0, 1.
        for (size_t i = 0; i < in.size(); ++i)
            s += std::string("<td>") + ((r >> (in.size() - 1 - i)) & 1 ? "1" : "0") + "</td>";
        for (size_t o = 0; o < out.size(); ++o) {
            const char v = t.columns[o][r];
            s += std::string("<td class=\"") + ValueClass(v) + "\">" +
                 EscapeHtml(std::string(1, v)) + "</td>";
        }
        s += "</tr>\n";
    }
    s += "</tbody></table>\n";
    if (rows > kOpenRows) s += "</details>\n";
    return s +
           "<p>0 and 1 as the switches leave the output; X: the output floats (or depends "
           "on a floating node); !: it joins Vdd to Vss.</p>\n";
}

std::string CircuitHtml() {
    static const char* const kKinds[] = {"Vdd", "Vss", "internal", "pulse", "clock"};
    std::string s =
        "<h3>Nodes</h3><table><thead><tr><th>#</th><th>name</th><th>kind</th>"
        "<th>capacitance (fF)</th></tr></thead><tbody>\n";
    char cap[32];
    // Node numbers run from 0 to nodeCount inclusive. Node 0 is listed with a capacitance of 0
    // whatever its entry holds; the others are converted from farads, so 2e-14 prints as 20.000.
    for (int32_t n = 0; n <= nodeCount; ++n) {
        const Node& node = *NodeTable[n];
        std::snprintf(cap, sizeof cap, "%.3f", n == 0 ? 0.0 : node.capacitance * 1e15);
        s += "<tr><td>" + std::to_string(n) + "</td><td>" + EscapeHtml(NodeName(n)) + "</td><td>" +
             (node.kind < 5 ? kKinds[node.kind] : "?") + "</td><td>" + cap + "</td></tr>\n";
    }
    s += "</tbody></table>\n<h3>Transistors</h3>";
    if (nmosCount + pmosCount == 0) return s + "<p>No transistor.</p>\n";
    s += "<table><thead><tr><th>type</th><th>W (λ)</th><th>L (λ)</th><th>gate</th>"
         "<th>source/drain</th><th>source/drain</th></tr></thead><tbody>\n";
    // A terminal number outside the node table prints as "?" instead of being used as an index.
    auto name = [](int32_t n) {
        return n >= 0 && n <= nodeCount ? EscapeHtml(NodeName(n)) + " (" + std::to_string(n) + ")"
                                        : std::string("?");
    };
    for (TransistorTable* table : {&nmosTable, &pmosTable}) {
        const int32_t count = table == &nmosTable ? nmosCount : pmosCount;
        // The transistor tables are filled from index 1, so the loop includes count itself.
        for (int32_t i = 1; i <= count; ++i) {
            const Transistor& t = (*table)[i];
            s += std::string("<tr><td>") + (table == &nmosTable ? "nMOS" : "pMOS") + "</td><td>" +
                 std::to_string(t.w) + "</td><td>" + std::to_string(t.l) + "</td><td>" +
                 name(t.gate) + "</td><td>" + name(t.sd1) + "</td><td>" + name(t.sd2) +
                 "</td></tr>\n";
        }
    }
    return s + "</tbody></table>\n";
}

// The page is written top down; its first section, what the index says of the layout,
// is known only at the end and takes the place of this mark.
constexpr char kSummaryMark[] = "<!-- summary -->\n";

// Takes the page by value and replaces the first mark in it. The mark must be there, or replace
// throws on the failed find. Text from names cannot imitate it, because EscapeHtml turns its angle
// brackets into entities.
std::string WithSummary(std::string page, const IndexRow& row) {
    const std::string summary =
        "<section class=\"summary\"><table><tbody><tr><th>design rules</th><td>" + row.rules +
        "</td></tr><tr><th>function</th><td>" + row.function + "</td></tr><tr><th>delays</th><td>" +
        row.delays + "</td></tr></tbody></table></section>\n";
    page.replace(page.find(kSummaryMark), std::string(kSummaryMark).size(), summary);
    return page;
}

// The page of one layout and its files; fills the index row. Returns the status.
int ReportLayout(const std::string& dir, const std::string& file, IndexRow& row) {
    row.file = file;
    // A layout that cannot be loaded gets no page: row.read stays false and the loader's own
    // nonzero status is passed on, so the batch goes on with the next file.
    if (const int loaded = LoadLayout(file, stderr)) {
        row.rules = "<span class=\"bad\">cannot be read</span>";
        return loaded;
    }
    row.read = true;
    int status = kPass;
    const std::string base = dir + "/" + row.name;
    // Taken before the checks and marked afterwards. The crop is the same window the picture was
    // cut from, so marks and drawing line up.
    Image picture = PictureOfLayout();
    const Crop crop = DrawingWindow();
    RuleFindings rules;
    CheckLayoutRules(rules);
    // An incomplete check counts as a failure too, since its verdict is not "no violation".
    if (rules.verdict != kMessageNoViolation) status = kFail;
    // The wells as --check sees them, once the circuit is known.
    const bool extracted = Extract(file);
    std::vector<Mark> wells;
    if (extracted)
        for (int32_t box : UntiedWells()) {
            const Box& b = *BoxTable[box];
            // The corners are copied, so the marks do not depend on the box table later on.
            wells.push_back({b.x1, b.y1, b.x2, b.y2});
        }
    if (!wells.empty()) status = kFail;
    int number = 0;
    for (const RuleViolation& v : rules.violations)
        MarkRect(picture, crop, {v.x1, v.y1, v.x2, v.y2}, ++number);
    // The numbering goes on from the violations: with two violations and one well, the well is
    // number 3. The table further down must walk both lists in the same order to give the same
    // numbers.
    for (const Mark& w : wells) MarkRect(picture, crop, w, ++number);
    // Both pictures are written after marking, so the thumbnail shows the findings too, at a third
    // of the size.
    if (!WriteImage(base + ".png", picture) || !WriteImage(base + "-thumb.png", Shrink(picture, 3)))
        return kTrouble;
    row.rules = RulesHtml(rules, wells.size());
    // Without an extraction the wells cannot be judged, so such a layout is not counted as clean
    // even when the rule check found nothing.
    row.clean = rules.verdict == kMessageNoViolation && extracted && wells.empty();

    std::string page = PageHead(row.name + " — ORB report");
    page += "<header><h1>" + EscapeHtml(row.name) + "</h1><p>" + EscapeHtml(file) + " · " +
            EscapeHtml(techName) +
            " · <a href=\"index.html\" style=\"color:#fff\">all "
            "layouts</a></p></header>\n<main>\n" +
            std::string(kSummaryMark);
    // row.rules is already HTML and goes in as it is; escaping it again would show its tags as
    // text.
    page += "<section><h2>Layout</h2><p>" + row.rules + "</p><img class=\"layout\" src=\"" +
            row.name + ".png\" width=\"" + std::to_string(picture.width) + "\" height=\"" +
            std::to_string(picture.height) + "\" alt=\"the layout of " + EscapeHtml(row.name) +
            "\"></section>\n";
    page += "<section><h2>Design rules</h2>";
    if (number == 0) {
        page += "<p>" + EscapeHtml(VerdictLine(rules)) + "</p>";
    } else {
        page +=
            "<p>Each finding is framed in yellow on the picture, with its number.</p>"
            "<table><thead><tr><th>#</th><th>rule</th><th>from</th><th>to</th></tr></thead>"
            "<tbody>\n";
        auto addRow = [&page](int k, const std::string& what, const Mark& m) {
            page += "<tr><td>" + std::to_string(k) + "</td><td>" + EscapeHtml(what) + "</td><td>" +
                    std::to_string(m.x1) + ", " + std::to_string(m.y1) + "</td><td>" +
                    std::to_string(m.x2) + ", " + std::to_string(m.y2) + "</td></tr>\n";
        };
        // Starts over at 0 so that each row repeats the number drawn on the picture.
        int k = 0;
        for (const RuleViolation& v : rules.violations)
            addRow(++k, v.text, {v.x1, v.y1, v.x2, v.y2});
        std::string first, second;
        // The program's message comes as two lines, joined here into one sentence for the table.
        MessageLines(kMessageWellNotVdd, first, second);
        for (const Mark& w : wells) addRow(++k, "n-well: " + first + " " + second, w);
        page += "</tbody></table>";
    }
    if (rules.overflow) page += "<p class=\"warn\">A step could not be checked.</p>";
    page += "</section>\n";

    if (!extracted) {
        row.function = row.delays = "<span class=\"bad\">not extracted</span>";
        // The last message raised explains the stop. The list can be empty, so it is tested before
        // back() is called.
        const std::vector<std::string>& why = RaisedMessageLines();
        page += "<section><h2>Circuit</h2><p class=\"bad\">The extraction stopped" +
                (why.empty() ? std::string(".") : ": " + EscapeHtml(why.back())) +
                "</p></section>\n";
        page += "</main>\n</body>\n</html>\n";
        // The page is still finished and closed here, with the picture and the rules on it. A
        // failed extraction returns kFail even if the rule check passed.
        return WriteText(base + ".html", WithSummary(page, row)) ? kFail : kTrouble;
    }
    row.extracted = true;
    TruthTable table;
    // A false result means too many inputs. The ports are filled in that case as well: the input
    // count is printed below, and the outputs are still used for the simulation.
    const bool computed = ComputeTruthTable(table);
    row.function = FunctionHtml(table, computed);
    page += "<section><h2>Function</h2>";
    if (!computed)
        page += "<p class=\"warn\">" + std::to_string(table.ports.inputs.size()) +
                " inputs: the truth table is made for at most 16.</p>";
    else if (table.ports.outputs.empty())
        page += "<p class=\"warn\">No output: no labelled node that is not an input.</p>";
    else
        page += "<p>" + row.function + "</p>" + TruthTableHtml(table);
    page += "</section>\n";

    page += "<section><h2>Waveforms</h2>";
    const std::string why = WhyNotSimulated();
    // An empty reason means that the simulation can run. Otherwise the page gives the reason and
    // the status stays as it was, so a layout without stimuli does not fail for that.
    if (!why.empty()) {
        row.delays = "—";
        page += "<p>Not simulated: " + EscapeHtml(why) + ".</p>";
    } else {
        const std::vector<int32_t>& outs = table.ports.outputs;
        // Must run before WaveformSvg, which draws from the trace table this run fills. The
        // crossings it returns are kept for MeasureDelays.
        const std::vector<Crossing> crossings = SimulateWatching(outs);
        // The order of this list is the order of the bands: inputs first, then stimulated nodes,
        // then those whose display is 2, then outputs. Each later group adds only nodes not yet
        // listed, so an input that is also stimulated gets one band.
        std::vector<int32_t> shown = table.ports.inputs;
        for (int32_t n : StimulatedNodes())
            if (std::find(shown.begin(), shown.end(), n) == shown.end()) shown.push_back(n);
        for (int32_t n = 2; n <= nodeCount; ++n)
            if (NodeTable[n]->display == 2 &&
                std::find(shown.begin(), shown.end(), n) == shown.end())
                shown.push_back(n);
        for (int32_t n : outs)
            if (std::find(shown.begin(), shown.end(), n) == shown.end()) shown.push_back(n);
        if (!WriteText(base + "-waves.svg", WaveformSvg(shown))) return kTrouble;
        std::string delays;
        // An output without any measured delay is still listed, as "no switching", so that it is
        // not mistaken for one left out.
        for (const DelayFinding& d : MeasureDelays(crossings, outs))
            delays += (delays.empty() ? "" : "<br>") + EscapeHtml(NodeName(d.node)) + " " +
                      (d.count ? DelayText(d.worst) : std::string("no switching"));
        row.delays = delays.empty() ? "—" : delays;
        page += "<p>Worst delay after an input edge (half the supply to half the supply): " +
                row.delays + "</p><img src=\"" + row.name +
                "-waves.svg\" alt=\"simulated waveforms\" style=\"max-width:100%\">";
    }
    page += "</section>\n";

    page += "<section><h2>Circuit</h2>" + CircuitHtml() + "</section>\n";
    const std::string deck = base + ".CIR";
    page += "<section><h2>SPICE deck</h2>";
    // The deck is written to its file first and read back for the page, so the text shown is what
    // the link opens.
    if (WriteSpice(deck) != 0) {
        std::fprintf(stderr, "orb: cannot write %s\n", deck.c_str());
        return kTrouble;
    }
    page += "<p><a href=\"" + row.name + ".CIR\">" + row.name + ".CIR</a></p><pre>" +
            EscapeHtml(ReadText(deck)) + "</pre></section>\n";
    page += "</main>\n</body>\n</html>\n";
    // The summary goes in last, because function and delays were still unknown when the top of the
    // page was built.
    return WriteText(base + ".html", WithSummary(page, row)) ? status : kTrouble;
}

// Works from the rows alone and not from the layout tables, which by then hold only the last
// layout. The rules, function and delays cells are inserted as ready HTML.
std::string IndexPage(const std::vector<IndexRow>& rows) {
    std::string s = PageHead("ORB report");
    const auto clean =
        std::count_if(rows.begin(), rows.end(), [](const IndexRow& r) { return r.clean; });
    s += "<header><h1>ORB report</h1><p>" + std::to_string(rows.size()) + " layout" +
         (rows.size() == 1 ? "" : "s") + " · " + std::to_string(clean) + " rule-clean · " +
         EscapeHtml(techName) + "</p></header>\n<main>\n";
    s += "<section><table><thead><tr><th>layout</th><th>design rules</th><th>function</th>"
         "<th>delays</th><th>picture</th></tr></thead><tbody>\n";
    for (const IndexRow& r : rows) {
        s += "<tr><td>";
        if (r.read)
            s += "<a href=\"" + r.name + ".html\">" + EscapeHtml(r.name) + "</a>";
        else
            s += EscapeHtml(r.file);
        s += "</td><td>" + r.rules + "</td><td>" + (r.read ? r.function : "") + "</td><td>" +
             (r.read ? r.delays : "") + "</td><td>";
        if (r.read)
            s += "<a href=\"" + r.name + ".html\"><img class=\"thumb\" src=\"" + r.name +
                 "-thumb.png\" alt=\"" + EscapeHtml(r.name) + "\"></a>";
        s += "</td></tr>\n";
    }
    return s + "</tbody></table></section>\n</main>\n</body>\n</html>\n";
}

}  // namespace

// Quotes are replaced as well, so the result fits inside a quoted attribute as well as between
// tags. Apply it once only: a second pass would turn &lt; into &amp;lt; and show the entity
// itself. Other bytes pass unchanged, which keeps UTF-8 characters whole.
std::string EscapeHtml(const std::string& text) {
    std::string s;
    for (char c : text) {
        switch (c) {
            case '<':
                s += "&lt;";
                break;
            case '>':
                s += "&gt;";
                break;
            case '&':
                s += "&amp;";
                break;
            case '"':
                s += "&quot;";
                break;
            case '\'':
                s += "&#39;";
                break;
            default:
                s += c;
        }
    }
    return s;
}

// Gives a name for the layout's files that is not yet in taken, and adds it there. The same list
// must be passed for the whole batch, or two layouts called chip in different folders would
// overwrite each other's pages.
std::string ReportPageName(const std::string& file, std::vector<std::string>& taken) {
    std::string base = file.substr(file.find_last_of('/') + 1);
    const size_t dot = base.rfind('.');
    // A dot at the very start is no extension: chip.ORB becomes chip, while .chip keeps its name
    // and turns into _chip below.
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    // The name index would collide with the index.html that RunReport writes, and an empty one,
    // left by a path ending in "/", would give files without a name.
    if (base.empty() || base == "index") base = "layout-" + base;
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::string name = base;
    // Names are compared in lower case, because some file systems treat Chip.html and chip.html as
    // one file. After a/chip.orb, the file b/Chip.orb becomes Chip-2, and the count goes on while
    // that is taken too.
    for (int k = 2; std::find(taken.begin(), taken.end(), lower(name)) != taken.end(); ++k)
        name = base + "-" + std::to_string(k);
    taken.push_back(lower(name));
    return name;
}

int RunReport(const BatchRequest& request) {
    const std::string& dir = request.reportDir;
    std::error_code error;
    // The error code is not tested here: the check below asks only whether the folder exists
    // afterwards, which also covers one that was there before.
    std::filesystem::create_directories(dir, error);
    if (!std::filesystem::is_directory(dir, error)) {
        std::fprintf(stderr, "orb: cannot make the report folder %s\n", dir.c_str());
        return kTrouble;
    }
    // Batch set-up, screen and font come before the first layout, since PictureOfLayout draws into
    // the frame and reads it back.
    if (!StartBatch(request)) return kTrouble;
    InitScreen();
    LoadFontFile(FindDataFile("MY.FNT"));
    int status = kPass;
    std::vector<std::string> taken;
    std::vector<IndexRow> rows;
    for (const std::string& file : request.files) {
        IndexRow row;
        row.name = ReportPageName(file, taken);
        // A bad layout does not end the batch: its status is kept if it is the worst so far, and
        // its row still appears in the index.
        status = std::max(status, ReportLayout(dir, file, row));
        rows.push_back(row);
    }
    // Written after the loop, as the index needs every finished row. If it cannot be written, that
    // outweighs the status of the layouts.
    if (!WriteText(dir + "/index.html", IndexPage(rows))) return kTrouble;
    std::printf("%s/index.html: %zu layouts\n", dir.c_str(), rows.size());
    return status;
}

}  // namespace orb
