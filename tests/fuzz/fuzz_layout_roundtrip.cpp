// Read, write, read, write: whatever a file held, what ORB writes of it reads back
// as the same drawing, so the two written files are the same (the header's clock
// line aside).
#include "files/layoutfile.h"
#include "fuzz/fuzz_support.h"
#include "model/layout.h"

namespace {

std::string WithoutHeader(const std::string& s) {
    size_t end = s.find('\n');
    return end == std::string::npos ? s : s.substr(end + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    orb_fuzz::ClearDrawing();
    const std::string in = orb_fuzz::WriteInput("in.ORB", data, size);
    const std::string out = orb_fuzz::ScratchFolder() + "/out.ORB";
    ReadLayout(in, false);
    WriteLayout(out);
    const std::string first = orb_fuzz::ReadOutput(out);
    orb_fuzz::Require(!first.empty(), "the layout was written");
    const int boxes = boxCount, labels = labelCount;
    orb_fuzz::ClearDrawing();
    ReadLayout(out, false);
    orb_fuzz::Require(boxCount == boxes && labelCount == labels,
                      "what was written reads back whole");
    WriteLayout(out);
    orb_fuzz::Require(WithoutHeader(orb_fuzz::ReadOutput(out)) == WithoutHeader(first),
                      "write-read-write is a fixed point");
    return 0;
}
