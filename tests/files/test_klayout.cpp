// Our CIF and GDSII against a second peer: KLayout reads the exports of the examples
// in batch mode, with no warning, and finds every box on its mask layer and every label
// on the layer of the conductor under it, at the same place in micrometres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files/cif.h"
#include "files/gds.h"
#include "files/interchange.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "rules/technology.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"
#include "support/peer_tools.h"

using namespace orb;

namespace {

std::string Um(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

std::string LayerWord(int16_t mask, bool gds) {
    return gds ? std::to_string(kMaskLayers[mask].gdsNumber) + "/0" : kMaskLayers[mask].cifName;
}

// The lines klayout_dump.py prints for what ORB means to write, sorted.
std::vector<std::string> Expected(const MaskExport& out, bool gds) {
    std::vector<std::string> lines;
    for (const MaskShape& s : out.shapes)
        lines.push_back("box " + LayerWord(s.mask, gds) + " " + Um(s.x1 * lambda) + " " +
                        Um(s.y1 * lambda) + " " + Um(s.x2 * lambda) + " " + Um(s.y2 * lambda));
    for (const MaskText& t : out.texts)
        lines.push_back("text " + LayerWord(t.mask >= 0 ? t.mask : int16_t{kMaskMetal}, gds) + " " +
                        Um(t.x * lambda) + " " + Um(t.y * lambda) + " " + t.name);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

TEST(KLayoutPeerTest, KLayoutReadsOurCifAndGdsWithTheSameBoxesAndLabels) {
    if (!orb_test::PeerInstalled("klayout")) return orb_test::PeerMissing("klayout");
    ASSERT_TRUE(orb_test::StartFreshProgram({false, true}));
    drawOnAdd = false;
    const std::string dir = orb_test::MakeTempDir("klayout");
    const std::string script = std::string(ORB_SOURCE_DIR) + "/tests/files/klayout_dump.py";
    for (const char* example : {"inverter", "nand2", "nor2", "tgate"}) {
        ClearLayout();
        ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/" + example + ".ORB", false);
        ASSERT_GT(labelCount, 0);
        for (bool gds : {false, true}) {
            SCOPED_TRACE(std::string(example) + (gds ? " gds" : " cif"));
            const std::string file = dir + "/" + example + (gds ? ".gds" : ".cif");
            int skipped = 0;
            ASSERT_TRUE(gds ? WriteGds(file, example, skipped) : WriteCif(file, example, skipped));
            MaskExport out;
            CollectMaskExport(!gds, out);
            // The file names are the test's own.
            const std::string cmd = "klayout -b -rd input='" + file + "' -r '" + script + "' >'" +
                                    file + ".txt' 2>'" + file + ".err'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << orb_test::ReadFile(file + ".err");
            EXPECT_EQ(orb_test::ReadFile(file + ".err"), "");
            EXPECT_EQ(Lines(orb_test::ReadFile(file + ".txt")), Expected(out, gds));
        }
    }
}
