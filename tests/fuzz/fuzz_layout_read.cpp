// The layout reader on any bytes, as Read (plain) and as the cell library's insert at
// a marker taken from the input. Whatever the file, the tables stay within their
// bounds and every box read is a proper rectangle.
#include "files/layoutfile.h"
#include "fuzz/fuzz_support.h"
#include "model/layout.h"
#include "model/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    orb_fuzz::ClearDrawing();
    // The first byte chooses the mode and the marker; the rest is the file.
    const uint8_t mode = size ? data[0] : 0;
    if (size) ++data, --size;
    const bool insert = mode & 1;
    markerX = static_cast<int16_t>((mode >> 1) * 517 - 32768);
    markerY = static_cast<int16_t>(mode & 0x80 ? 32000 : -32000);
    drawOnAdd = mode & 2;
    const std::string path = orb_fuzz::WriteInput("in.ORB", data, size);
    // Twice: the second read adds to a table the first one may have filled.
    for (int round = 0; round < 2; ++round) {
        ReadLayout(path, insert);
        orb_fuzz::Require(boxCount >= 0 && static_cast<size_t>(boxCount) < BoxTable.size(),
                          "box count");
        orb_fuzz::Require(labelCount >= 0 && static_cast<size_t>(labelCount) < LabelTable.size(),
                          "label count");
        for (int i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            orb_fuzz::Require(b.x1 < b.x2 && b.y1 < b.y2, "a box read is a proper rectangle");
            orb_fuzz::Require(b.layer >= 1 && b.layer <= kLayerCount, "a box's layer");
        }
        for (int i = 1; i <= labelCount; ++i) {
            const Label& l = *LabelTable[i];
            orb_fuzz::Require(l.name.size() <= 16 && !l.name.empty(), "a label's name");
            for (int k = 1; k <= 4; ++k)
                orb_fuzz::Require(l.stimulus[k] >= 0 && l.stimulus[k] <= 4.000001E-6,
                                  "stimulus time");
        }
    }
    return 0;
}
