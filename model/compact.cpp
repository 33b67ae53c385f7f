#include "model/compact.h"

#include <utility>

#include "model/layout.h"
#include "model/view.h"

namespace orb {

namespace {

// Two-index sweep shared by both tables: `hi` drops deleted records from the end,
// `lo` finds the lowest deleted slot, and their references swap, so the deleted
// record's storage is reused by the next append instead of being freed.
template <typename Record>
void CompactTable(Record** table, int16_t& count) {
    int lo = 1, hi = count;
    for (;;) {
        while (hi >= 1 && table[hi]->state == 0) --hi;
        while (lo < hi && table[lo]->state != 0) ++lo;
        if (lo >= hi) break;
        std::swap(table[lo], table[hi]);
        --hi;
    }
    count = static_cast<int16_t>(hi < 0 ? 0 : hi);
}

}  // namespace

void CompactBoxes() {
    CompactTable(BoxTable, boxCount);
    bufferRect = {0, 0, 1, 1};
    bufferPixelW = bufferPixelH = 1;
}

void CompactLabels() {
    CompactTable(LabelTable, labelCount);
}

}  // namespace orb
