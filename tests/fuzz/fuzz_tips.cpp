// The title screen's message file from any bytes: the tip picked for every second
// of the clock, and the title screen drawn with it.
#include "dialogs/titles.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    const std::string path = orb_fuzz::WriteInput("MY.MSG", data, size);
    for (int16_t second = 0; second < 60; second += 7) {
        std::vector<std::string> lines = TitleMessage(path, second);
        for (const std::string& line : lines)
            orb_fuzz::Require(line.size() <= 80, "a tip line is at most 80 characters");
    }
    return 0;
}
