// Writes a generated layout as an ORB file, for the whole-program benchmarks and the
// peer tools:
//     orb_make_layout inverters|random BOXES FILE.ORB
// inverters: examples/inverter.ORB tiled near-square; random: random clean devices
// (bench/bench_layouts.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../bench_layouts.h"
#include "../bench_start.h"
#include "files/layoutfile.h"
#include "model/layout.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s inverters|random BOXES FILE.ORB\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const int boxes = std::atoi(argv[2]);
    orb::bench::StartFreshProgram(false, true);
    orb::drawOnAdd = false;
    if (kind == "inverters")
        orb::bench::BuildExampleInverters(boxes);
    else if (kind == "random")
        orb::bench::BuildRandomClean(boxes);
    else
        return 2;
    if (!orb::WriteLayoutCopy(argv[3])) return 1;
    std::printf("%s: %d boxes\n", argv[3], static_cast<int>(orb::boxCount));
    return 0;
}
