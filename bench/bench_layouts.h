// The generated layouts shared by the extraction and rule-check benchmarks, so both
// figures come from the same drawings. Inverter arrays are shaped for the diffusion
// fill's grid (310 x 205 distinct diffusion and poly coordinates): cells of a row
// share their y lines and cells of a column their x lines. Each row is one wide
// inverter (inputs tied by a poly strip, outputs by a metal2 bus), so the node and
// transistor tables are not what limits the size. The chain is one node made of
// boxes that touch but can neither merge nor overlap.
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

inline void BuildChain(int n) {
    for (int i = 0; i < n; ++i) Put(3 * i - 15000, i % 2, 3 * i - 14997, i % 2 + 3, kMetal);
    ComputeLayoutBounds();
}

}  // namespace bench
}  // namespace orb
