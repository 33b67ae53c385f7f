// The generated layouts shared by the extraction and rule-check benchmarks, so both
// figures come from the same drawings. The generated inverter array is one wide
// inverter per row (inputs tied by a poly strip, outputs by a metal2 bus); the
// example inverter array is examples/inverter.ORB tiled as a student would. The chain is one node
// made of boxes that touch but can neither merge nor overlap; the overlaps are metal boxes that all
// need cutting apart.
#pragma once

#include <cstdint>

#include "model/layout.h"

namespace orb {
namespace bench {

inline void Put(int x1, int y1, int x2, int y2, int16_t layer) {
    int16_t err = 0;
    AddBox(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
           static_cast<int16_t>(y2), layer, err);
}

// One inverter cell of 20 boxes, 12 x 40 lambda: rails at the bottom (vss) and top
// (vdd), diffn and diffp crossed by the gate, the input strip, the output through
// a via onto the metal2 bus. Rails and bus are drawn in pieces, as students draw
// wires, so the merge phase has work to do; after cleaning and fill a cell holds
// about 16 boxes.
constexpr int kCellBoxes = 20;
inline void PutInverter(int ox, int oy) {
    Put(ox, oy + 20, ox + 12, oy + 36, kNwell);
    Put(ox + 1, oy + 24, ox + 11, oy + 30, kDiffp);
    Put(ox + 1, oy + 6, ox + 11, oy + 12, kDiffn);
    Put(ox + 5, oy + 4, ox + 7, oy + 32, kPoly);
    Put(ox, oy + 16, ox + 12, oy + 18, kPoly);
    Put(ox + 2, oy + 7, ox + 4, oy + 9, kCont);
    Put(ox + 8, oy + 7, ox + 10, oy + 9, kCont);
    Put(ox + 2, oy + 27, ox + 4, oy + 29, kCont);
    Put(ox + 8, oy + 27, ox + 10, oy + 29, kCont);
    Put(ox + 2, oy, ox + 4, oy + 9, kMetal);
    Put(ox + 2, oy + 27, ox + 4, oy + 38, kMetal);
    Put(ox, oy, ox + 6, oy + 2, kMetal);
    Put(ox + 6, oy, ox + 12, oy + 2, kMetal);
    Put(ox, oy + 36, ox + 6, oy + 38, kMetal);
    Put(ox + 6, oy + 36, ox + 12, oy + 38, kMetal);
    Put(ox + 8, oy + 7, ox + 10, oy + 29, kMetal);
    Put(ox + 8, oy + 20, ox + 10, oy + 22, kVia);
    Put(ox, oy + 20, ox + 4, oy + 22, kMetal2);
    Put(ox + 4, oy + 20, ox + 8, oy + 22, kMetal2);
    Put(ox + 8, oy + 20, ox + 12, oy + 22, kMetal2);
}

inline void BuildInverterArray(int rows, int cols) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) PutInverter(12 * c, 40 * r);
    ComputeLayoutBounds();
}

// The 20 boxes of examples/inverter.ORB (x1, y1, x2, y2, layer), in file order.
struct CellBox {
    int16_t x1, y1, x2, y2;  // lambda, relative to the cell's origin
    int16_t layer;
};
const CellBox kExampleInverter[] = {
    {-10, -8, 20, -4, kMetal}, {-10, 46, 20, 50, kMetal}, {-5, 25, 19, 56, kNwell},
    {0, 45, 6, 51, kDiffn},    {2, 47, 4, 49, kCont},     {0, 0, 14, 6, kDiffn},
    {0, 30, 14, 42, kDiffp},   {6, -2, 8, 44, kPoly},     {0, 14, 6, 20, kPoly},
    {2, 16, 4, 18, kCont},     {1, 15, 5, 19, kMetal},    {2, 2, 4, 4, kCont},
    {1, -4, 5, 5, kMetal},     {10, 2, 12, 4, kCont},     {2, 32, 4, 34, kCont},
    {2, 38, 4, 40, kCont},     {1, 31, 5, 46, kMetal},    {10, 32, 12, 34, kCont},
    {10, 38, 12, 40, kCont},   {9, 1, 13, 41, kMetal},
};
constexpr int kExampleInverterPitchX = 24, kExampleInverterPitchY = 64;

// rows x cols copies of the example at its cell pitch, as a student tiles it: the
// wells and rails of neighbouring cells abut, and every cell brings its own lines to
// the coordinate grid (25 x 20 cells: about 800 distinct y and 300 distinct x).
inline void BuildExampleInverterArray(int rows, int cols) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (const CellBox& b : kExampleInverter) {
                const int ox = kExampleInverterPitchX * c, oy = kExampleInverterPitchY * r;
                Put(ox + b.x1, oy + b.y1, ox + b.x2, oy + b.y2, b.layer);
            }
    ComputeLayoutBounds();
}

// n metal boxes 10 x 10 at (2i, i mod 7): every box overlaps its neighbours, and
// cutting them apart makes about twice as many.
inline void BuildOverlaps(int n) {
    for (int i = 0; i < n; ++i) Put(2 * i, i % 7, 2 * i + 10, i % 7 + 10, kMetal);
    ComputeLayoutBounds();
}

inline void BuildChain(int n) {
    for (int i = 0; i < n; ++i) Put(3 * i - 15000, i % 2, 3 * i - 14997, i % 2 + 3, kMetal);
    ComputeLayoutBounds();
}

// About `boxes` boxes of examples/inverter.ORB tiled in a near-square block (rows
// of 64 lambda, columns of 24): 10^4, 10^5 and 10^6 boxes are 500, 5 000 and 50 000
// copies.
inline void BuildExampleInverters(int boxes) {
    const int copies = (boxes + 19) / 20;
    int cols = 1;
    while (cols * cols * kExampleInverterPitchX < copies * kExampleInverterPitchY) ++cols;
    const int rows = (copies + cols - 1) / cols;
    for (int n = 0; n < copies; ++n)
        for (const CellBox& b : kExampleInverter) {
            const int ox = kExampleInverterPitchX * (n % cols) - 16000;
            const int oy = kExampleInverterPitchY * (n / cols) - 16000;
            Put(ox + b.x1, oy + b.y1, ox + b.x2, oy + b.y2, b.layer);
        }
    (void)rows;
    ComputeLayoutBounds();
}

// A random layout that passes the rule check: square slots of 40 lambda in a
// near-square block, each holding one small clean device at a random place inside
// it (at least 10 lambda from the slot's edge, more than any spacing rule): a metal,
// metal 2 or poly wire of random width and length, a poly or diffusion contact, a
// via stack, a transistor, or a p diffusion contact inside its well. Nearly every
// box brings coordinates of its own, the hard case for a grid of lines.
inline uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
inline void BuildRandomClean(int boxes, uint32_t seed = 1) {
    constexpr int kSlot = 40, kInner = 20;  // the device stays within kInner x kInner
    const int slots = boxes / 2 + 1;
    int cols = 1;
    while (cols * cols < slots) ++cols;
    uint32_t r = seed;
    int made = 0;
    for (int n = 0; made < boxes; ++n) {
        const int sx = kSlot * (n % cols) - 30000, sy = kSlot * (n / cols) - 30000;
        const int before = boxCount;
        auto rnd = [&r](int k) {
            return static_cast<int>(NextRandom(r) % static_cast<uint32_t>(k));
        };
        const int kind = rnd(8);
        const int w = 3 + rnd(4), len = 3 + rnd(kInner - 3);
        // The device's corner, so that it ends inside the inner square.
        auto at = [&](int dw, int dh, int& x, int& y) {
            x = sx + 10 + rnd(kInner - dw + 1);
            y = sy + 10 + rnd(kInner - dh + 1);
        };
        int x = 0, y = 0;
        const bool across = rnd(2) == 0;
        switch (kind) {
            case 0:
            case 1:
            case 2: {  // a wire
                const int16_t layer = kind == 0 ? kMetal : kind == 1 ? kMetal2 : kPoly;
                const int ww = kind == 2 ? w - 1 : w;
                if (across) {
                    at(len, ww, x, y);
                    Put(x, y, x + len, y + ww, layer);
                } else {
                    at(ww, len, x, y);
                    Put(x, y, x + ww, y + len, layer);
                }
                break;
            }
            case 3:  // a poly or n diffusion contact
            case 4:
                at(6, 6, x, y);
                Put(x, y, x + 6, y + 6, kind == 3 ? kPoly : kDiffn);
                Put(x + 2, y + 2, x + 4, y + 4, kCont);
                Put(x + 1, y + 1, x + 5, y + 5, kMetal);
                break;
            case 5:  // a via stack
                at(4, 4, x, y);
                Put(x, y, x + 4, y + 4, kMetal);
                Put(x + 1, y + 1, x + 3, y + 3, kVia);
                Put(x, y, x + 4, y + 4, kMetal2);
                break;
            case 6: {  // an n transistor: the diffusion 4 beyond the gate, poly 2 beyond it
                const int gw = 3 + rnd(4);
                at(10, gw + 4, x, y);
                Put(x, y + 2, x + 10, y + 2 + gw, kDiffn);
                Put(x + 4, y, x + 6, y + 4 + gw, kPoly);
                break;
            }
            default:  // a p diffusion contact in its well
                at(16, 16, x, y);
                Put(x, y, x + 16, y + 16, kNwell);
                Put(x + 5, y + 5, x + 11, y + 11, kDiffp);
                Put(x + 7, y + 7, x + 9, y + 9, kCont);
                Put(x + 6, y + 6, x + 10, y + 10, kMetal);
                break;
        }
        made += boxCount - before;
        if (boxCount == before) break;  // the table is full
    }
    ComputeLayoutBounds();
}

}  // namespace bench
}  // namespace orb
