// The generators' geometry: contacts, transistors, the pad ring and the array, as
// boxes added to the layout from the technology's rule values. Every generator
// first works out how many records it needs and how far it reaches, so that a device
// is either added whole or not at all.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "compiler/router.h"
#include "generators/library.h"
#include "model/editing.h"
#include "model/layout.h"
#include "rules/technology.h"

namespace orb {

namespace {

constexpr int kWorldLimit = 32000;  // the world the view can map; ClampWorld's range
constexpr int kRingBar = 15;        // width of the supply rings' bars, lambda
constexpr int kPadLabelDrop = 25;   // a supply label stands this far below its pad

bool InWorld(int lo, int hi) {
    return lo >= -kWorldLimit && hi <= kWorldLimit;
}

// The check every generator makes before its first box: room in the tables and
// inside the world.
int16_t RoomFor(int boxes, int labels, int x1, int y1, int x2, int y2) {
    if (!InWorld(x1, x2) || !InWorld(y1, y2)) return kGeneratorOutside;
    if (!RoomForRecords(boxes, labels)) return kGeneratorTableFull;
    return kGeneratorOk;
}

// A box whose corners have been checked against the world. The tables have room:
// AddBox can only ignore a degenerate rectangle.
void Add(int x1, int y1, int x2, int y2, int16_t layer) {
    int16_t err = 0;
    AddBox(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
           static_cast<int16_t>(y2), layer, err);
}

// A supply label, of the kind and levels a typed "Vss" or "Vdd" gets.
void AddSupplyLabel(int x, int y, const char* name, uint8_t kind) {
    int16_t err = 0;
    const int32_t before = labelCount;
    AddLabel(static_cast<int16_t>(x), static_cast<int16_t>(y), name, err);
    if (labelCount == before) return;
    Label& l = *LabelTable[labelCount];
    l.kind = kind;
    l.highLevel = kind == kKindVdd ? 1000 : 0;
    l.lowLevel = 0;
}

}  // namespace

// ---- Contacts -------------------------------------------------------------------------

int16_t ContactSide(int16_t kind) {
    if (kind == kMetal2) return static_cast<int16_t>(2 * r703 + r601);
    if (kind == kPoly) return static_cast<int16_t>(2 * r404 + r401);
    return static_cast<int16_t>(2 * r405 + r401);
}

int16_t ContactHalf(int16_t kind) {
    return static_cast<int16_t>(ContactSide(kind) / 2 + (kind == kMetal2 ? 1 : 0));
}

void AddContact(int16_t x, int16_t y, int16_t kind, int16_t& err) {
    constexpr int kStack = 3;  // metal, cut, and the layer below or metal 2
    // The metal may be the widest square of a via stack.
    const int side = std::max<int>(ContactSide(kind), 2 * r604 + r601);
    err = RoomFor(kStack, 0, x, y, x + side, y + side);
    if (err != kGeneratorOk) return;
    // The builder centres its squares: the centre that puts the outer square's corner
    // on (x, y).
    const int c = ContactSide(kind) / 2;
    ContactAt(static_cast<int16_t>(x + c), static_cast<int16_t>(y + c), kind);
}

// ---- MOS transistors ------------------------------------------------------------------

MosShape MosGeometry(int16_t w, int16_t l, int16_t gates) {
    MosShape s{};
    s.le = std::max<int32_t>(l, r502);
    s.cp = r401 + r402;
    // W div cp contacts would leave less than r405 of diffusion above the top one
    // whenever W mod cp < 2 r405 - r402: count only those that fit with the surround
    // on both ends, and never more than W div cp.
    const int32_t fit = s.cp > 0 ? (w - 2 * r405 + r402) / s.cp : 0;
    s.nc = std::max<int32_t>(0, std::min<int32_t>(s.cp > 0 ? w / s.cp : 0, fit));
    s.xs = r405 + r401 + r405;
    s.gp = s.le + r405 + r401 + r405;
    s.xl = s.xs + s.le + (gates - 1) * s.gp + r405;
    s.xr = s.xl + r401 + r405;
    s.yt = r307 + w + r307;
    s.yc = r307 + r405;
    s.yct = (s.nc - 1) * s.cp + s.yc + r401 + r405;
    return s;
}

int MosBoxCount(const MosShape& s, int16_t gates, int16_t kind) {
    const bool well = kind == kDiffp && wellKind == 2;
    return 1 + gates + (s.nc >= 1 ? 2 + 2 * s.nc : 0) + (well ? 1 : 0);
}

void AddMos(int x, int y, int16_t w, int16_t l, int16_t gates, int16_t kind, int16_t& err) {
    const MosShape s = MosGeometry(w, l, gates);
    const int m = std::max<int>(r203, 0);  // the p device's well reaches out that far
    err = RoomFor(MosBoxCount(s, gates, kind), 0, x - m, y - m, x + s.xr + m, y + s.yt + m);
    if (err != kGeneratorOk) return;
    Add(x, y + r307, x + s.xr, y + r307 + w, kind);
    for (int g = 0; g < gates; ++g)
        Add(x + s.xs + g * s.gp, y, x + s.xs + g * s.gp + l, y + s.yt, kPoly);
    // Only the two ends are contacted: the gates form one series chain.
    if (s.nc >= 1) {
        Add(x + r405 - r403, y + s.yc - r403, x + r405 + r401 + r403, y + s.yct, kMetal);
        Add(x + s.xl - r403, y + s.yc - r403, x + s.xl + r401 + r403, y + s.yct, kMetal);
    }
    for (int k = 0; k < s.nc; ++k) {
        const int cy = y + s.yc + k * s.cp;
        Add(x + r405, cy, x + r405 + r401, cy + r401, kCont);
        Add(x + s.xl, cy, x + s.xl + r401, cy + r401, kCont);
    }
    if (kind == kDiffp && wellKind == 2)
        Add(x - r203, y + r307 - r203, x + s.xr + r203, y + r307 + w + r203, kNwell);
    MarkLayoutChanged();
}

// ---- Pad ring -------------------------------------------------------------------------

PadRingShape PadRingGeometry(const WorldRect& b, int16_t nx, int16_t ny) {
    PadRingShape s{};
    s.pitch = std::max<int32_t>(1, padSize + padSpacing);
    s.q = s.pitch / 4;
    s.x0 = b.x1 - padRingMargin - 10;
    s.y0 = b.y1 - padRingMargin - 10;
    s.xM = ((b.x2 + padRingMargin + 10) / s.pitch + 1) * s.pitch;
    s.yM = ((b.y2 + padRingMargin + 10) / s.pitch + 1) * s.pitch;
    s.xM = std::max<int32_t>(s.xM, nx * s.pitch + s.x0);
    s.yM = std::max<int32_t>(s.yM, ny * s.pitch + s.y0);
    // Rings a pitch apart leave pitch - 30 between their bars; a pad q - 15 from one
    // bar must still clear the other, or it would short the pad to that supply (with
    // pads as wide as 100 and 30 apart it overlaps the ring by 2).
    s.gap = s.q - kRingBar;
    s.band = s.pitch;
    const int32_t far = s.band - 2 * kRingBar - s.gap - padSize;
    if (s.gap < r502 || far < r502) {
        s.gap = std::max<int32_t>(s.gap, r502);
        s.band = padSize + 2 * s.gap + 2 * kRingBar;
    }
    return s;
}

int PadRingBoxCount(int16_t nx, int16_t ny) {
    constexpr int kRingBars = 8, kPadBoxes = 4;
    return kRingBars + kPadBoxes * 2 * (nx + ny) + (nx > 1 ? 2 : 0);
}

int PadRingLabelCount(int16_t nx) {
    return nx > 1 ? 2 : 0;
}

namespace {

// Four metal bars kRingBar wide inside (a, b)-(c, d).
void AddRing(int a, int b, int c, int d) {
    Add(a, b, c, b + kRingBar, kMetal);
    Add(a, b, a + kRingBar, d, kMetal);
    Add(a, d - kRingBar, c, d, kMetal);
    Add(c - kRingBar, b, c, d, kMetal);
}

// A bonding pad at (px, py): metal and metal 2 squares, the via between them inset
// by the larger of the two via surrounds, and the passivation opening. last := the
// pad's corner.
void AddPad(int px, int py, WorldPoint& last) {
    last = {static_cast<int16_t>(px), static_cast<int16_t>(py)};
    const int v = std::max(r604, r703), o = padOpeningInset;
    Add(px, py, px + padSize, py + padSize, kMetal);
    Add(px, py, px + padSize, py + padSize, kMetal2);
    Add(px + v, py + v, px + padSize - v, py + padSize - v, kVia);
    Add(px + o, py + o, px + padSize - o, py + padSize - o, kPassiv);
}

// The label's height: kPadLabelDrop below the pad, but on the strap or the ring the
// strap leads to (from ringY upwards), never beyond them.
int PadLabelY(int py, int ringY) {
    return std::min(py - 1, std::max(py - kPadLabelDrop, ringY + 1));
}

}  // namespace

WorldPoint AddPadRing(const WorldRect& b, int16_t nx, int16_t ny, int16_t& err) {
    const PadRingShape s = PadRingGeometry(b, nx, ny);
    const int x0 = s.x0, y0 = s.y0, xM = s.xM, yM = s.yM, d = s.band, p = s.pitch, q = s.q;
    WorldPoint last{0, 0};
    err = RoomFor(PadRingBoxCount(nx, ny), PadRingLabelCount(nx), x0 - d, y0 - d, xM + d, yM + d);
    if (err != kGeneratorOk) return last;
    AddRing(x0 - d, y0 - d, xM + d, yM + d);                              // outer: Vss
    AddRing(x0 - kRingBar, y0 - kRingBar, xM + kRingBar, yM + kRingBar);  // inner: Vdd
    // Pads sit `gap` inside the band's lower (bottom row, top row) or left (columns)
    // edge; along their row they start q from the corner.
    const int bottomY = y0 - d + kRingBar + s.gap, topY = yM + kRingBar + s.gap;
    const int leftX = x0 - d + kRingBar + s.gap, rightX = xM + kRingBar + s.gap;
    for (int i = 1; i <= nx; ++i) {
        const int px = x0 + q + (i - 1) * p;
        AddPad(px, bottomY, last);
        if (i != 2) continue;
        Add(px, y0 - d + kRingBar, px + padSize, bottomY, kMetal);
        AddSupplyLabel(px + padSize / 2, PadLabelY(bottomY, y0 - d), "Vss", kKindVss);
    }
    for (int i = 1; i <= nx; ++i) {
        const int px = xM + q - i * p;
        AddPad(px, topY, last);
        if (i != 2) continue;
        Add(px, yM + kRingBar, px + padSize, topY, kMetal);
        AddSupplyLabel(px + padSize / 2, PadLabelY(topY, yM), "Vdd", kKindVdd);
    }
    for (int j = 1; j <= ny; ++j) AddPad(leftX, y0 + q + (j - 1) * p, last);
    for (int j = 1; j <= ny; ++j) AddPad(rightX, yM + q - j * p, last);
    MarkLayoutChanged();
    return last;
}

// ---- Array ----------------------------------------------------------------------------

void RepeatBuffer(int16_t nx, int16_t ny, bool& found, int16_t& err) {
    err = kGeneratorOk;
    std::vector<Box> buffer;
    int x1 = kWorldLimit, y1 = kWorldLimit, x2 = -kWorldLimit, y2 = -kWorldLimit;
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state != 0) continue;
        buffer.push_back(b);
        x1 = std::min<int>(x1, b.x1);
        y1 = std::min<int>(y1, b.y1);
        x2 = std::max<int>(x2, b.x2);
        y2 = std::max<int>(y2, b.y2);
    }
    found = !buffer.empty();
    if (!found) return;
    const int w = x2 - x1, h = y2 - y1;
    const int copies = static_cast<int>(buffer.size()) * nx * ny;
    err = RoomFor(copies, 0, x1, y1, x2 + (nx - 1) * w, y2 + (ny - 1) * h);
    if (err != kGeneratorOk) return;
    // The copy in place first: it stands for the erased material, so Undo, which
    // removes what follows the marks, takes away the repetitions only.
    for (const Box& b : buffer) Add(b.x1, b.y1, b.x2, b.y2, b.layer);
    SetUndoMarks();
    for (const Box& b : buffer)
        for (int k = 0; k < nx; ++k)
            for (int l = 0; l < ny; ++l)
                if (k != 0 || l != 0)
                    Add(b.x1 + k * w, b.y1 + l * h, b.x2 + k * w, b.y2 + l * h, b.layer);
    MarkLayoutChanged();
}

}  // namespace orb
