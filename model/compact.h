// Compaction of the box and label tables: the only operations that drop deleted
// records. Deleted records double as the paste buffer, so compacting also empties
// that buffer; the extractor, the rule checker and the area erase call these before
// they scan the tables. Live records keep their contents and their order, not
// necessarily their indices.
#pragma once

namespace orb {

// Moves every live box down over the deleted slots, keeping the order of the live
// ones, until slots 1..boxCount all hold live boxes (an empty table gives boxCount
// 0). Forgets the paste buffer's extent (bufferRect (0, 0)-(1, 1), 1 x 1 pixel),
// whose boxes have just gone.
void CompactBoxes();
// The same for labels (a label is deleted when its state is 0).
void CompactLabels();

}  // namespace orb
