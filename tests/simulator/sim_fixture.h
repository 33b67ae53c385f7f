// Shared set-up of the simulator tests: a fresh program, round technology values, and
// circuits built directly in the node and transistor tables.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "simulator/engine.h"
#include "support/fresh_program.h"

namespace orb_test {

class SimulatorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        orb::kpN = 2e-5;
        orb::vtoN = 1.0;
        orb::kpP = 1e-5;
        orb::vtoP = -1.0;
        orb::supplyLow = 0;
        orb::supplyHigh = 5;
        orb::midSupply = 2.5;
        orb::timeStep = 5e-12;
        orb::simEndTime = 20e-9;
    }

    // A node of the given kind; plotted when display is 2.
    static int16_t AddNode(const std::string& name, uint8_t kind, uint8_t display = 1,
                           double capacitance = 40e-15) {
        int16_t err = 0;
        orb::AddNode(name, err);
        EXPECT_EQ(err, 0);
        orb::Node& n = *orb::NodeTable[orb::nodeCount];
        n.kind = kind;
        n.display = display;
        n.capacitance = capacitance;
        n.highLevel = 1000;
        n.lowLevel = 0;
        for (double& s : n.stimulus) s = 0;
        return orb::nodeCount;
    }
    // A clock of t1..t4 nanoseconds.
    static int16_t AddClock(const std::string& name, double t1, double t2, double t3, double t4,
                            uint8_t kind = orb::kKindClock) {
        int16_t n = AddNode(name, kind, 2);
        double* s = orb::NodeTable[n]->stimulus;
        s[1] = t1 * 1e-9;
        s[2] = t2 * 1e-9;
        s[3] = t3 * 1e-9;
        s[4] = t4 * 1e-9;
        return n;
    }
    static void AddN(int16_t gate, int16_t sd1, int16_t sd2, int16_t w = 2, int16_t l = 2) {
        orb::nmosTable[++orb::nmosCount] = {w, l, gate, sd1, sd2, orb::kDiffn};
    }
    static void AddP(int16_t gate, int16_t sd1, int16_t sd2, int16_t w = 2, int16_t l = 2) {
        orb::pmosTable[++orb::pmosCount] = {w, l, gate, sd1, sd2, orb::kDiffp};
    }
    // Rails of kind Vss and Vdd as the simulator sees them (nodes 0 and 1 are never
    // touched, so circuits hang on nodes of their own).
    void AddRails() {
        vss = AddNode("gnd", orb::kKindVss);
        vdd = AddNode("vcc", orb::kKindVdd);
    }
    // An inverter from in to out between the rails.
    void AddInverter(int16_t in, int16_t out, int16_t wn = 6, int16_t wp = 12) {
        AddN(in, vss, out, wn, 2);
        AddP(in, out, vdd, wp, 2);
    }
    static double V(int16_t n) { return orb::NodeTable[n]->voltage; }

    int16_t vss = 0, vdd = 0;
};

}  // namespace orb_test
