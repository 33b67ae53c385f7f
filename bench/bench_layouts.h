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

}  // namespace bench
}  // namespace orb
