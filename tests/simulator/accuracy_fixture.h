// Inverter chains and rings built in the tables with the bundled technology's MOS
// values, run by the engine and by ngspice on the deck ORB writes for them (made
// level 1 without junctions, started from ORB's start voltages): the crossings of
// every plotted node side by side.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/sim_fixture.h"
#include "simulator/simbatch.h"
#include "spice/netlist.h"
#include "support/orb_run.h"
#include "support/peer_tools.h"

namespace orb_test {

struct NodeCrossing {
    double time;
    bool rise;
};
using CrossingMap = std::map<int32_t, std::vector<NodeCrossing>>;  // by node

class AccuracyFixture : public SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        orb::kpN = 3.5e-5;
        orb::vtoN = 0.82;
        orb::kpP = 1.6e-5;
        orb::vtoP = -0.78;
        orb::lambda = 1.0;
        AddRails();
    }

    // n inverters in a row from a plotted clock (rise 2..3 ns, high to 8 ns, fall
    // to 9 ns, period 9 ns); every stage plotted and started at its level while the
    // input is low, so that stage j's m-th crossing answers the input's m-th.
    void BuildChain(int stages, double load = 60e-15) {
        input = AddClock("in", 2, 3, 8, 9);
        stageNodes.clear();
        int32_t previous = input;
        for (int i = 1; i <= stages; ++i) {
            const int32_t node = AddNode("s" + std::to_string(i), orb::kKindPlain, 2, load);
            orb::NodeTable[node]->lowLevel = i % 2 == 1 ? 1000 : 0;
            AddInverter(previous, node);
            stageNodes.push_back(node);
            previous = node;
        }
    }
    // n inverters in a ring, all plotted, the first started high and the rest low.
    void BuildRing(int stages, double load = 60e-15) {
        input = 0;
        stageNodes.clear();
        for (int i = 1; i <= stages; ++i) {
            const int32_t node = AddNode("r" + std::to_string(i), orb::kKindPlain, 2, load);
            orb::NodeTable[node]->lowLevel = i == 1 ? 1000 : 0;
            stageNodes.push_back(node);
        }
        for (int i = 0; i < stages; ++i) AddInverter(stageNodes[i], stageNodes[(i + 1) % stages]);
    }

    // ORB's deck of the tables, made level 1 without junctions (IS=0), its .TRAN line
    // replaced by `analysis` and a line that starts with `source` (when given) by
    // `sourceLine`, run by ngspice in dir.
    static void RunLevel1Deck(const std::string& dir, const std::string& analysis,
                              const std::string& source = "", const std::string& sourceLine = "") {
        orb::designName = "chain.ORB";
        EXPECT_EQ(orb::WriteSpice(dir + "/chain.ORB"), 0);
        std::istringstream lines(ReadFile(dir + "/chain.CIR"));
        std::string deck;
        for (std::string line; std::getline(lines, line);) {
            if (!source.empty() && line.rfind(source, 0) == 0) line = sourceLine;
            if (line.rfind(".MODEL", 0) == 0) line.replace(line.find("LEVEL=2"), 7, "LEVEL=1 IS=0");
            if (line.rfind(".TRAN", 0) == 0) line = analysis;
            if (line == ".PROBE") continue;
            deck += line + "\n";
        }
        WriteFile(dir + "/level1.cir", deck);
        const std::string cmd = "cd '" + dir + "' && ngspice -b level1.cir >ngspice.txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir + "/ngspice.txt");
    }

    // The engine's crossings at the step, by node.
    CrossingMap Ours(double step) {
        orb::timeStep = step;
        CrossingMap map;
        for (const orb::Crossing& c : orb::SimulateCrossings())
            map[c.node].push_back({c.time, c.rise});
        return map;
    }

    // ngspice's crossings of the same nodes on ORB's own deck. false (after a
    // failure or a skip) when ngspice cannot be run.
    bool Reference(CrossingMap& map) {
        if (!PeerInstalled("ngspice")) {
            PeerMissing("ngspice");
            return false;
        }
        const std::string dir = MakeTempDir("accuracy");
        orb::StartSimulator();  // the start voltages, as the run takes them
        std::string ic = ".IC", probes;
        for (int32_t n = 2; n <= orb::nodeCount; ++n) {
            const orb::Node& node = *orb::NodeTable[n];
            if (node.kind != orb::kKindPlain) continue;
            ic += " V(" + std::to_string(orb::SpiceNode(n)) + ")=" + std::to_string(node.voltage);
            if (node.display == 2) probes += " v(" + std::to_string(orb::SpiceNode(n)) + ")";
        }
        char tran[96];
        std::snprintf(tran, sizeof tran, "tran 1p %gn 0 1p uic", orb::simEndTime * 1e9);
        RunLevel1Deck(dir, ic + "\n.control\n" + tran + "\nwrdata " + dir + "/waves.txt" + probes +
                               "\nquit\n.endc");
        // Rows of time, value pairs, one pair per probe in the order asked.
        std::vector<int32_t> order;
        for (int32_t n = 2; n <= orb::nodeCount; ++n)
            if (orb::NodeTable[n]->kind == orb::kKindPlain && orb::NodeTable[n]->display == 2)
                order.push_back(n);
        std::ifstream waves(dir + "/waves.txt");
        std::vector<double> last(order.size(), 0), lastTime(order.size(), 0);
        bool first = true;
        const double mid = orb::midSupply;
        for (std::string row; std::getline(waves, row);) {
            std::istringstream in(row);
            for (size_t k = 0; k < order.size(); ++k) {
                double t = 0, v = 0;
                if (!(in >> t >> v)) break;
                if (!first) {
                    const double v0 = last[k];
                    const bool rise = v0 <= mid && mid < v, fall = v <= mid && mid < v0;
                    if (rise || fall)
                        map[order[k]].push_back(
                            {lastTime[k] + (mid - v0) / (v - v0) * (t - lastTime[k]), rise});
                }
                last[k] = v;
                lastTime[k] = t;
            }
            first = false;
        }
        EXPECT_FALSE(map.empty()) << ReadFile(dir + "/ngspice.txt");
        return !map.empty();
    }

    // The input's midSupply crossings (the waveform is known exactly).
    std::vector<double> InputCrossings() const {
        std::vector<double> times;
        if (input == 0) return times;
        const double* s = orb::NodeTable[input]->stimulus;
        for (double start = 0; start < orb::simEndTime; start += s[4]) {
            times.push_back(start + (s[1] + s[2]) / 2);
            times.push_back(start + (s[3] + s[4]) / 2);
        }
        return times;
    }

    // Every crossing of every plotted node within max(10 ps, 1 % of its delay) of
    // ngspice's, the same number of them and the same directions. The delay of a
    // chain's crossing runs from the input crossing that launched it, a ring's from
    // the start. Returns the largest error seen, seconds.
    double ExpectAgreement(const CrossingMap& ours, const CrossingMap& reference) {
        const std::vector<double> inputs = InputCrossings();
        double worst = 0;
        for (int32_t node : stageNodes) {
            SCOPED_TRACE(orb::NodeTable[node]->name);
            const auto r = reference.find(node);
            const auto o = ours.find(node);
            const size_t want = r == reference.end() ? 0 : r->second.size();
            const size_t got = o == ours.end() ? 0 : o->second.size();
            EXPECT_EQ(got, want);
            for (size_t m = 0; m < std::min(got, want); ++m) {
                const NodeCrossing& a = o->second[m];
                const NodeCrossing& b = r->second[m];
                const double from = input == 0 ? 0 : (m < inputs.size() ? inputs[m] : 0);
                const double tolerance = std::max(10e-12, 0.01 * (b.time - from));
                EXPECT_EQ(a.rise, b.rise) << m;
                EXPECT_NEAR(a.time, b.time, tolerance) << m;
                worst = std::max(worst, std::fabs(a.time - b.time));
            }
        }
        return worst;
    }

    // ngspice's .dc sweep of the input from 0 to supplyHigh in 160 steps on ORB's
    // deck: the voltage of each stage node at each point, by node.
    std::map<int32_t, std::vector<double>> DcReference() {
        std::map<int32_t, std::vector<double>> map;
        if (!PeerInstalled("ngspice")) {
            PeerMissing("ngspice");
            return map;
        }
        const std::string dir = MakeTempDir("dcsweep");
        const std::string source = "V" + std::to_string(input);
        std::string probes;
        for (int32_t n : stageNodes) probes += " v(" + std::to_string(orb::SpiceNode(n)) + ")";
        char dc[96];
        std::snprintf(dc, sizeof dc, "dc %s 0 %g %g", source.c_str(), orb::supplyHigh,
                      orb::supplyHigh / orb::kSweepPoints);
        RunLevel1Deck(dir,
                      ".control\n" + std::string(dc) + "\nwrdata " + dir + "/dc.txt" + probes +
                          "\nquit\n.endc",
                      source + " ", source + " " + std::to_string(input) + " 0 DC 0");
        std::ifstream rows(dir + "/dc.txt");
        for (std::string row; std::getline(rows, row);) {
            std::istringstream in(row);
            for (int32_t n : stageNodes) {
                double vin = 0, v = 0;
                if (in >> vin >> v) map[n].push_back(v);
            }
        }
        return map;
    }

    int32_t input = 0;
    std::vector<int32_t> stageNodes;
};

}  // namespace orb_test
