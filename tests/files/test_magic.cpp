// Our CIF and GDSII against a real peer: Debian's magic reads the exports of the
// examples in batch with its scmos technology, and its extraction finds the same
// transistors (type, W, L) as `orb --extract`, connected the same way up to the names
// of unlabelled nodes, with every label in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/orb_run.h"
#include "support/peer_tools.h"

namespace {

struct Device {
    std::string type;  // "n" or "p"
    int w, l;          // lambda
    std::string gate, a, b;
};

// "nmos W L gate sd1 sd2" lines of orb --extract.
std::vector<Device> OrbDevices(const std::string& out) {
    std::vector<Device> d;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string type;
        Device dev;
        if (!(w >> type) || (type != "nmos" && type != "pmos")) continue;
        w >> dev.w >> dev.l >> dev.gate >> dev.a >> dev.b;
        dev.type = type.substr(0, 1);
        d.push_back(dev);
    }
    return d;
}

// "M1000 drain gate source bulk nfet w=6 l=2" lines of magic's ext2spice (scale 1u).
std::vector<Device> MagicDevices(const std::string& spice) {
    std::vector<Device> d;
    std::istringstream in(spice);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != 'M') continue;
        std::istringstream w(line);
        std::string name, bulk, model, ws, ls;
        Device dev;
        w >> name >> dev.a >> dev.gate >> dev.b >> bulk >> model >> ws >> ls;
        dev.type = model.substr(0, 1);
        dev.w = std::atoi(ws.c_str() + 2);
        dev.l = std::atoi(ls.c_str() + 2);
        d.push_back(dev);
    }
    return d;
}

// Is there a renaming of nodes that maps every device of `ours` onto one of `theirs`?
// Nodes both sides name alike must map to each other.
bool SameCircuit(const std::vector<Device>& ours, const std::vector<Device>& theirs, size_t k,
                 std::map<std::string, std::string>& map, std::vector<bool>& used) {
    if (k == ours.size()) return true;
    const Device& o = ours[k];
    for (size_t t = 0; t < theirs.size(); ++t) {
        const Device& m = theirs[t];
        if (used[t] || m.type != o.type || m.w != o.w || m.l != o.l) continue;
        for (bool swap : {false, true}) {
            std::map<std::string, std::string> trial = map;
            auto bind = [&trial](const std::string& a, const std::string& b) {
                auto it = trial.find(a);
                if (it != trial.end()) return it->second == b;
                for (const auto& e : trial)
                    if (e.second == b) return false;
                if (a[0] != '$' && b.find('#') == std::string::npos && a != b) return false;
                trial[a] = b;
                return true;
            };
            if (!bind(o.gate, m.gate) || !bind(o.a, swap ? m.b : m.a) ||
                !bind(o.b, swap ? m.a : m.b))
                continue;
            used[t] = true;
            if (SameCircuit(ours, theirs, k + 1, trial, used)) return true;
            used[t] = false;
        }
    }
    return false;
}

// "name x y" of each label: the "TITLE x y  #name" lines of a layout, or the
// "rlabel layer x1 y1 x2 y2 pos name" lines of a cell magic saved, which must not lie
// on space (magic moves a label onto the conductor under it).
std::vector<std::string> OrbLabels(const std::string& layout) {
    std::vector<std::string> out;
    std::istringstream in(layout);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the format's CR LF
        int x = 0, y = 0;
        const size_t hash = line.find('#');
        if (line.rfind("TITLE ", 0) == 0 && hash != std::string::npos &&
            std::sscanf(line.c_str(), "TITLE %d %d", &x, &y) == 2)
            out.push_back(line.substr(hash + 1) + " " + std::to_string(x) + " " +
                          std::to_string(y));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> MagicLabels(const std::string& mag) {
    std::vector<std::string> out;
    std::istringstream in(mag);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string key, layer, name;
        int x1, y1, x2, y2, pos;
        if (!(w >> key >> layer >> x1 >> y1 >> x2 >> y2 >> pos) || key != "rlabel") continue;
        std::getline(w >> std::ws, name);
        out.push_back(name + " " + std::to_string(x1) + " " + std::to_string(y1) +
                      (layer == "space" ? " on space" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string Sorted(std::vector<Device> d) {
    std::vector<std::string> s;
    for (const Device& x : d)
        s.push_back(x.type + " " + std::to_string(x.w) + "/" + std::to_string(x.l));
    std::sort(s.begin(), s.end());
    std::string out;
    for (const std::string& x : s) out += x + "; ";
    return out;
}

}  // namespace

TEST(MagicPeerTest, MagicReadsOurCifAndGdsAndExtractsTheSameTransistors) {
    if (!orb_test::PeerInstalled("magic")) return orb_test::PeerMissing("magic");
    for (const char* example : {"inverter", "nand2", "nor2", "tgate"}) {
        SCOPED_TRACE(example);
        const std::string dir = orb_test::MakeTempDir("magic");
        const std::string layout = std::string(example) + ".ORB";
        orb_test::WriteFile(dir + "/" + layout, orb_test::ReadFile(std::string(ORB_SOURCE_DIR) +
                                                                   "/examples/" + layout));
        orb_test::RunResult ours = orb_test::RunOrbBatch({"--extract", layout}, dir);
        ASSERT_EQ(ours.status, 0) << ours.err;
        const std::vector<Device> mine = OrbDevices(ours.out);
        ASSERT_FALSE(mine.empty());
        for (const char* format : {"cif", "gds"}) {
            SCOPED_TRACE(format);
            const std::string sub = dir + "/" + format;
            ASSERT_EQ(std::system(("mkdir -p '" + sub + "'").c_str()), 0);
            orb_test::RunResult exported = orb_test::RunOrbBatch(
                {"--export", format, "../" + layout, "-o", std::string(example) + "." + format},
                sub);
            ASSERT_EQ(exported.status, 0) << exported.err;
            const std::string read = std::string(format) == "cif"
                                         ? std::string("cif read ") + example
                                         : std::string("gds read ") + example + ".gds";
            orb_test::WriteFile(sub + "/run.tcl", "cif istyle lambda=1.0(nwell)\n" + read +
                                                      "\nload " + example +
                                                      "\nextract all\next2spice\nsave read_" +
                                                      example + "\nquit -noprompt\n");
            const std::string cmd =
                "cd '" + sub + "' && magic -dnull -noconsole -T scmos run.tcl >magic.txt 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            const std::string log = orb_test::ReadFile(sub + "/magic.txt");
            EXPECT_EQ(log.find("rror"), std::string::npos) << log;
            EXPECT_EQ(log.find("nknown"), std::string::npos) << log;
            const std::vector<Device> theirs =
                MagicDevices(orb_test::ReadFile(sub + "/" + example + ".spice"));
            EXPECT_EQ(Sorted(theirs), Sorted(mine));
            // Every label where we put it, on a conductor.
            EXPECT_EQ(MagicLabels(orb_test::ReadFile(sub + "/read_" + example + ".mag")),
                      OrbLabels(orb_test::ReadFile(dir + "/" + layout)));
            // magic's scmos reader takes a GDS active cut over p diffusion as a substrate
            // contact as well (its own GDS written from the same cell reads back the same
            // way), so the p-channel source comes apart there; the CIF generic cut does not.
            if (std::string(format) == "gds") continue;
            std::map<std::string, std::string> map;
            std::vector<bool> used(theirs.size(), false);
            EXPECT_TRUE(SameCircuit(mine, theirs, 0, map, used))
                << ours.out << orb_test::ReadFile(sub + "/" + example + ".spice");
            // A gate and a source/drain swapped in one device is another circuit.
            std::vector<Device> wrong = mine;
            std::swap(wrong[0].gate, wrong[0].a);
            map.clear();
            used.assign(theirs.size(), false);
            EXPECT_FALSE(SameCircuit(wrong, theirs, 0, map, used));
        }
    }
}

namespace {

// ORB counts gate pieces with the same gate and the same two source/drain nodes as one
// device whose widths add (magic lists each piece): magic's list merged alike.
std::vector<Device> MergedParallel(const std::vector<Device>& devices) {
    std::map<std::string, Device> merged;
    for (const Device& d : devices) {
        const std::string key =
            d.type + " " + d.gate + " " + std::min(d.a, d.b) + " " + std::max(d.a, d.b);
        auto it = merged.find(key);
        if (it == merged.end()) {
            merged[key] = d;
            continue;
        }
        it->second.w += d.w;
        it->second.l = std::max(it->second.l, d.l);
    }
    std::vector<Device> out;
    for (const auto& e : merged) out.push_back(e.second);
    return out;
}

const char* const kTutorialFolder = "/usr/share/doc/magic/tutorial";

}  // namespace

// A reference run on cells nobody here drew: magic's own tutorial cells, written by
// magic as CIF and as GDS, imported by ORB and extracted, give the transistors (type,
// W, L) of magic's own extraction of the same cells. maint2a holds a long-channel gate
// (3 wide, 4 long); tut4a and tut11a are whole cells with butting contacts, arrays and
// rotated instances.
TEST(MagicPeerTest, MagicsTutorialCellsImportWithMagicsTransistors) {
    if (!orb_test::PeerInstalled("magic")) return orb_test::PeerMissing("magic");
    const std::string folder = kTutorialFolder;
    if (orb_test::ReadFile(folder + "/tut4a.mag").empty())
        return orb_test::PeerMissing("magic (its tutorial cells in " + folder + ")");
    const std::string dir = orb_test::MakeTempDir("tutorial");
    // The cells call others of the folder, some of them compressed.
    ASSERT_EQ(std::system(("cp " + folder + "/*.mag* '" + dir + "' && cd '" + dir +
                           "' && for f in *.mag.gz; do gzip -dcf \"$f\" >\"${f%.gz}\"; done")
                              .c_str()),
              0);
    const char* const cells[] = {"maint2a", "tut2d", "tut3d", "tut3e", "tut4a",
                                 "tut5a",   "tut6c", "tut9b", "tut11a"};
    std::string tcl;
    for (const char* c : cells)
        tcl += std::string("load ") + c + "\ncif write " + c + "\ngds write " + c +
               "\nextract all\next2spice\n";
    orb_test::WriteFile(dir + "/run.tcl", tcl + "quit -noprompt\n");
    ASSERT_EQ(std::system(("cd '" + dir + "' && magic -dnull -noconsole -T scmos run.tcl " +
                           ">magic.txt 2>&1")
                              .c_str()),
              0);
    int devices = 0;
    for (const char* c : cells) {
        const std::vector<Device> theirs =
            MergedParallel(MagicDevices(orb_test::ReadFile(dir + "/" + c + ".spice")));
        ASSERT_FALSE(theirs.empty()) << c << orb_test::ReadFile(dir + "/magic.txt");
        for (const char* format : {"cif", "gds"}) {
            SCOPED_TRACE(std::string(c) + "." + format);
            const std::string layout = std::string(c) + "_" + format + ".ORB";
            orb_test::RunResult in = orb_test::RunOrbBatch(
                {"--import", std::string(c) + "." + format, "-o", layout}, dir);
            ASSERT_EQ(in.status, 0) << in.err;
            orb_test::RunResult ours = orb_test::RunOrbBatch({"--extract", layout}, dir);
            // Status 1 only for a well no tap ties to Vdd; the circuit is listed all the same.
            ASSERT_TRUE(ours.status == 0 ||
                        (ours.status == 1 && ours.err.find("Error 3:") != std::string::npos))
                << ours.err;
            EXPECT_EQ(Sorted(OrbDevices(ours.out)), Sorted(theirs)) << in.out;
        }
        devices += static_cast<int>(theirs.size());
    }
    EXPECT_GT(devices, 100);
    // The long channel as magic measures it.
    EXPECT_NE(Sorted(MagicDevices(orb_test::ReadFile(dir + "/maint2a.spice"))).find("n 3/4"),
              std::string::npos);
}

// Long channels of our own, the current along y and along x, beside a short one: magic
// measures W and L of our CIF as `orb --extract` does (L along the current).
TEST(MagicPeerTest, MagicMeasuresOurLongChannelsAsWeDo) {
    if (!orb_test::PeerInstalled("magic")) return orb_test::PeerMissing("magic");
    const std::string dir = orb_test::MakeTempDir("long-channel");
    orb_test::WriteFile(dir + "/long.ORB",
                        "VERSION  3.01.00   9: 0\r\nFIG #long.ORB\r\nBB(-10,-10,40,40)\r\n"
                        "REC(0,0,3,16,DN)\r\nREC(-3,6,9,4,PO)\r\n"    // n: 3 wide, 4 long in y
                        "REC(10,0,16,3,DP)\r\nREC(16,-3,4,9,PO)\r\n"  // p: 3 wide, 4 long in x
                        "REC(5,-8,30,20,CN)\r\n"                      // its well
                        "REC(0,20,4,10,DN)\r\nREC(-2,24,8,2,PO)\r\n"  // n: 4 wide, 2 long
                        "FFIG long.ORB\r\n");
    orb_test::RunResult ours = orb_test::RunOrbBatch({"--extract", "long.ORB"}, dir);
    ASSERT_EQ(ours.status, 1) << ours.err;  // the well has no tap: message 3, devices listed
    ASSERT_NE(ours.err.find("Error 3:"), std::string::npos) << ours.err;
    EXPECT_EQ(Sorted(OrbDevices(ours.out)), "n 3/4; n 4/2; p 3/4; ");
    orb_test::RunResult exported =
        orb_test::RunOrbBatch({"--export", "cif", "long.ORB", "-o", "long.cif"}, dir);
    ASSERT_EQ(exported.status, 0) << exported.err;
    orb_test::WriteFile(dir + "/run.tcl",
                        "cif istyle lambda=1.0(nwell)\ncif read long\nload long\nextract all\n"
                        "ext2spice\nquit -noprompt\n");
    ASSERT_EQ(
        std::system(("cd '" + dir + "' && magic -dnull -noconsole -T scmos run.tcl >magic.txt 2>&1")
                        .c_str()),
        0);
    EXPECT_EQ(Sorted(MagicDevices(orb_test::ReadFile(dir + "/long.spice"))),
              Sorted(OrbDevices(ours.out)));
}
