// The small keyboard tools that name nodes and draw wires: placing or renaming a
// text label at the marker (key T), showing the node under the cursor with its
// capacitance (double click on the marker), drawing a wire segment of the current
// width from the marker towards the cursor (F3), setting that width (F4), and
// placing a contact at the marker while swapping the layer with metal (F2). A full
// table leaves its number in errorCode; these tools show no message for it.
#pragma once

#include <cstdint>
#include <string>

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
// F2: a contact between metal and the other layer at the marker (metal 2 through a
// via when that layer is none of metal 2, poly or diffusion), then the current layer
// swaps with metal, so repeated presses toggle and leave a contact each time.
void PlaceContactAtMarker();

// ---- Node information (after an extraction) ---------------------------------------------
// The node of the last box touching the cursor's square (3 lambda wide at a grid step
// above 25, 1 above 10, else 0): its boxes highlighted, its name and role in the
// status panel, "Capa<name> <fF>fF" in the drawing window; currentTag := that node.
// A clock or pulse node is returned in stimulusNode with the screen left as it is
// (CloseNodeInfo takes it down); any other node waits for a key or a release and
// restores the screen itself, with stimulusNode 0. No node under the cursor: nothing.
void NodeInfo(int32_t& stimulusNode);
// Restores the screen saved by NodeInfo and shows the cursors again.
void CloseNodeInfo();
// The status text of node n: its name and, in parentheses, its kind's pictogram and
// the mark (character 10) when it has them, separated by "," when both.
std::string NodeStatusText(int32_t n);
// The text written for node n, cut to 16 characters: "Capa" name " " fF "fF".
std::string CapacitanceText(int32_t n);

}  // namespace orb
