#include "model/compact.h"

#include <utility>

#include "model/layout.h"
#include "model/view.h"

namespace orb {

namespace {

// One forward sweep shared by both tables: every live record moves down to the next
// free place, so the survivors keep their order (index order is drawing order and
// the order of the layout file). References are swapped, not copied, so a deleted
// record's storage ends up above the count and is reused by the next append.
template <typename Record>
void CompactTable(std::vector<Record*>& table, int32_t& count) {
    int32_t kept = 0;
    for (int32_t i = 1; i <= count; ++i)
        if (table[i]->state != 0) std::swap(table[++kept], table[i]);
    count = kept;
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
