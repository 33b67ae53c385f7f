// The small keyboard tools that name nodes and draw wires: placing or renaming a
// text label at the marker (key T), drawing a wire segment of the current width from
// the marker towards the cursor (F3), and setting that width (F4). A full table
// leaves its number in errorCode; these tools show no message for it.
#pragma once

#include <cstdint>

namespace orb {

extern int16_t wireWidth;  // lambda, 1..1000, initial 4

// Puts the wire width back to 4.
void ResetLabelTools();

// Renames the last label within 1 lambda of the marker, or places a new plain label
// there. A new name starting with VDD or VSS (any case) makes an existing label a
// supply label. Sets undoKind 5: Undo leaves labels alone.
void EditLabel();
// A box of wireWidth along the larger of the marker-to-cursor distances; the marker
// moves to the segment's end, so repeated presses draw a Manhattan wire. The odd
// lambda of an odd width goes above or to the right of the centre line's far end.
void WireSegment();
// Asks "Wire size :"; an invalid or out-of-range entry keeps the old width.
void SetWireWidth();

}  // namespace orb
