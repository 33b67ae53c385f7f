// The cut that the cross-section view draws: the stretch of a line through the
// layout between two consecutive box edges, and which layers are present along each
// stretch. Pure computation on the box table; it draws nothing and touches no box,
// so the view (process/crosssection.h) and the tests read the same record.
#pragma once

#include <cstdint>
#include <vector>

#include "model/layout.h"

namespace orb {

struct CutStretches {
    bool alongX;         // the cut runs along x (wider than high), else along y
    int16_t start, end;  // lambda along the cut: its two ends, start <= end
    int16_t line;        // lambda across the cut: the middle line it runs on
    int32_t cutCount;    // positions in use, 1..
    // [1..cutCount]: ascending lambda along the cut without repeats, the cut's two
    // ends and every box edge between them. Sized by FindStretches.
    std::vector<int16_t> cutPositions;
    // [j], 1 <= j < cutCount: bit (1 << layer) for each layer that covers the stretch
    // from cutPositions[j] to cutPositions[j + 1].
    std::vector<uint16_t> stretchLayers;
};

// The cut of the rectangle (x1, y1)-(x2, y2), x1 <= x2 and y1 <= y2: along its longer side (along
// y when it is as wide as high), on its middle line. Every live box that touches that
// line, edges and corners included, adds its edges along the cut and its layer to
// the stretches it covers. Returns false when no box edge lies strictly inside the
// cut (nothing crossed, a zero-length cut, or only boxes covering all of it).
bool FindStretches(int16_t x1, int16_t y1, int16_t x2, int16_t y2, CutStretches& cut);

// Whether stretch j holds a box of the layer.
bool StretchHasLayer(const CutStretches& cut, int32_t j, int16_t layer);

// The position that ends the run of stretches from j on that hold exactly the layers
// of stretch j: the view draws the run as one piece from cutPositions[j] to there.
int32_t StretchRunEnd(const CutStretches& cut, int32_t j);

}  // namespace orb
