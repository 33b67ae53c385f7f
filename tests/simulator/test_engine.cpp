// The simulator core on circuits built in the tables: currents, waveforms, the run's
// step counts and display points, the step divider's roll-back, the stability
// sub-steps, the DC sweep, and input the tables cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "simulator/engine.h"
#include "simulator/sim_fixture.h"
#include "simulator/simbatch.h"

using namespace orb;
using orb_test::SimulatorFixture;

namespace {

class EngineTest : public SimulatorFixture {};

// Counters the hooks fill.
int displayPoints = 0, polls = 0, stopAtPoll = 0;
bool stopWithEsc = true;
std::vector<int32_t> plotted;
std::vector<int16_t> sweepOrder;

void CountPoint() {
    ++displayPoints;
}
void NotePlotted(int32_t n) {
    plotted.push_back(n);
}
bool KeyAtPoll(bool& esc) {
    if (++polls != stopAtPoll) return false;
    if (stopWithEsc) esc = true;
    return true;
}
void NoteSweep(int16_t k) {
    sweepOrder.push_back(k);
}

}  // namespace

TEST_F(EngineTest, ChannelCurrentsInEveryRegion) {
    const int16_t n = AddNode("n", kKindPlain), o = AddNode("o", kKindPlain),
                  g = AddNode("g", kKindPlain);
    struct Case {
        bool nmos;
        double vn, vo, vg;
        int16_t w, l;
        double amperes;
        const char* what;
    };
    const Case cases[] = {
        {true, 5, 0, 5, 2, 2, 1.6e-4, "saturation: 1e-5 * 4^2"},
        {true, 5, 0, 1, 2, 2, 0, "Vgs exactly Vt: conducting branch, no current"},
        {true, 5, 0, 0.99, 2, 2, 0, "below threshold"},
        {true, 1, 0, 5, 4, 2, 1.4e-4, "linear: 4e-5 * (1 * 4 - 1/2)"},
        {true, 0, 1, 5, 4, 2, -1.4e-4, "reversed: into n"},
        {true, 2, 5, 4, 2, 2, -1e-5, "reversed: Vgs measured from n (4 - 2), saturated"},
        {true, 3, 3, 5, 2, 2, 0, "equal terminals"},
        {false, 0, 5, 0, 2, 2, -8e-5, "p saturation: 5e-6 * 4^2 into n"},
        {false, 0, 5, 4, 2, 2, 0, "p Vgs exactly Vt"},
        {false, 4, 5, 0, 2, 1, -7e-5, "p linear: 2e-5 * (1 * 4 - 1/2)"},
        {false, 5, 4, 0, 2, 1, 7e-5, "p reversed: out of n"},
        {false, 5, 0, 5, 2, 2, 0, "p off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeTable[n]->voltage = c.vn;
        NodeTable[o]->voltage = c.vo;
        NodeTable[g]->voltage = c.vg;
        const double i = c.nmos ? NmosCurrent(n, o, g, c.w, c.l) : PmosCurrent(n, o, g, c.w, c.l);
        EXPECT_NEAR(i, c.amperes, 1e-12);
    }
}

// NodeCurrent over the prepared ranges against the obvious sum over every channel,
// and every channel's current leaving one terminal enters the other.
TEST_F(EngineTest, NodeCurrentMatchesTheSumOverAllChannels) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(2, 8), size(1, 9);
    std::uniform_real_distribution<double> volts(-0.5, 5.5);
    for (int round = 0; round < 20; ++round) {
        SetUp();
        for (int i = 0; i < 7; ++i) AddNode("n" + std::to_string(i), kKindPlain);
        for (int i = 0; i < 12; ++i) {
            const int16_t g = static_cast<int16_t>(pick(random)),
                          a = static_cast<int16_t>(pick(random)),
                          b = static_cast<int16_t>(pick(random));
            const int16_t w = static_cast<int16_t>(size(random)),
                          l = static_cast<int16_t>(size(random));
            if (i % 2)
                AddN(g, a, b, w, l);
            else
                AddP(g, a, b, w, l);
        }
        PrepareTransistorRanges();
        for (int32_t n = 2; n <= nodeCount; ++n) NodeTable[n]->voltage = volts(random);
        double total = 0;
        for (int32_t n = 2; n <= nodeCount; ++n) {
            double reference = 0;
            for (int32_t i = 1; i <= nmosCount; ++i) {
                const Transistor& t = nmosTable[i];
                if (t.sd2 == n)
                    reference += NmosCurrent(n, t.sd1, t.gate, t.w, t.l);
                else if (t.sd1 == n)
                    reference += NmosCurrent(n, t.sd2, t.gate, t.w, t.l);
                EXPECT_NEAR(NmosCurrent(t.sd1, t.sd2, t.gate, t.w, t.l),
                            -NmosCurrent(t.sd2, t.sd1, t.gate, t.w, t.l), 1e-15);
            }
            for (int32_t i = 1; i <= pmosCount; ++i) {
                const Transistor& t = pmosTable[i];
                if (t.sd2 == n)
                    reference += PmosCurrent(n, t.sd1, t.gate, t.w, t.l);
                else if (t.sd1 == n)
                    reference += PmosCurrent(n, t.sd2, t.gate, t.w, t.l);
            }
            EXPECT_NEAR(NodeCurrent(n), reference, 1e-15) << "node " << n;
            total += NodeCurrent(n);
        }
        EXPECT_NEAR(total, 0, 1e-12);  // no current leaves the circuit
    }
}

TEST_F(EngineTest, RangesAreEmptyForANodeWithoutChannelsAndSkipStrangers) {
    AddRails();
    const int16_t in = AddNode("in", kKindPlain), out = AddNode("out", kKindPlain),
                  alone = AddNode("alone", kKindPlain);
    AddN(in, vss, out);        // 1
    AddN(in, vss, vss);        // 2: touches neither out nor alone
    AddN(in, out, vdd);        // 3
    AddN(in, out, out, 4, 2);  // 4: both terminals on out
    PrepareTransistorRanges();
    const Node& a = *NodeTable[alone];
    EXPECT_GT(a.stimulus[1], a.stimulus[2]);
    EXPECT_GT(a.stimulus[3], a.stimulus[4]);
    EXPECT_DOUBLE_EQ(NodeTable[out]->stimulus[1], 1);
    EXPECT_DOUBLE_EQ(NodeTable[out]->stimulus[2], 4);
    InitNodeVoltages();
    NodeTable[in]->voltage = 5;
    NodeTable[out]->voltage = 2;
    NodeTable[vdd]->voltage = 5;
    NodeTable[vss]->voltage = 0;
    EXPECT_DOUBLE_EQ(NodeCurrent(alone), 0);
    EXPECT_NEAR(NodeCurrent(out), NmosCurrent(out, vss, in, 2, 2) + NmosCurrent(out, vdd, in, 2, 2),
                1e-15);
}

TEST_F(EngineTest, InitialVoltagesAndTheChoiceOfInputAndOutput) {
    AddRails();
    const int16_t b = AddClock("b", 1, 2, 3, 4);
    const int16_t a = AddClock("a", 1, 2, 3, 4, kKindPulse);
    const int16_t hidden = AddClock("A", 1, 2, 3, 4);  // sorts first but is not plotted
    NodeTable[hidden]->display = 1;
    const int16_t out1 = AddNode("out1", kKindPlain, 2), out2 = AddNode("out2", kKindPlain, 2);
    AddNode("mid", kKindPlain, 1);
    NodeTable[b]->lowLevel = 100;
    NodeTable[vdd]->highLevel = 660;
    NodeTable[out1]->capacitance = 0;
    InitNodeVoltages();
    EXPECT_EQ(inNode, a);
    EXPECT_EQ(outNode, out2);
    EXPECT_DOUBLE_EQ(V(b), 0.5);
    EXPECT_DOUBLE_EQ(V(vdd), 3.3);
    EXPECT_DOUBLE_EQ(NodeTable[out1]->capacitance, kDefaultCapacitance);
    EXPECT_DOUBLE_EQ(NodeTable[out2]->capacitance, 40e-15);
    EXPECT_DOUBLE_EQ(V(0), 0);
    EXPECT_DOUBLE_EQ(V(1), 5);  // the rail node holds the supply
    // Without a plotted input there is no output either.
    NodeTable[a]->display = NodeTable[b]->display = 1;
    InitNodeVoltages();
    EXPECT_EQ(inNode, 0);
    EXPECT_EQ(outNode, 0);
}

TEST_F(EngineTest, WaveformsOfClocksAndPulses) {
    const int16_t clock = AddClock("clk", 5, 10, 15, 20);
    const int16_t pulse = AddClock("p", 1, 2, 4, 6, kKindPulse);
    const int16_t step = AddClock("s", 1, 2, 4, 4, kKindPulse);
    const int16_t still = AddClock("still", 1, 2, 3, 0);
    for (int16_t n : {clock, pulse, step, still}) {
        NodeTable[n]->lowLevel = 200;   // 1 V
        NodeTable[n]->highLevel = 800;  // 4 V
    }
    struct Case {
        int16_t node;
        double ns, volts;
    } cases[] = {
        {clock, 45, 1.0},  {clock, 47.5, 2.5}, {clock, 52, 4.0}, {clock, 57.5, 2.5},
        {clock, 4.9, 1.0}, {clock, 60, 1.0},   {pulse, 0.5, 1},  {pulse, 1.5, 2.5},
        {pulse, 3, 4},     {pulse, 5, 2.5},    {pulse, 6, 1},    {pulse, 1e6, 1},
        {step, 3.9, 4},    {step, 4, 1},       {still, 2.5, 1},  {still, 45, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NodeTable[c.node]->name + " at " + std::to_string(c.ns));
        EXPECT_NEAR(WaveformVoltage(c.node, c.ns * 1e-9), c.volts, 1e-9);
        simState.simTime = c.ns * 1e-9;
        StimulusVoltage(c.node);
        EXPECT_NEAR(V(c.node), c.volts, 1e-9);
    }
}

TEST_F(EngineTest, StepsPerDisplayPointFollowTheStepCount) {
    AddRails();
    const int16_t in = AddClock("in", 2, 3, 5, 6);
    const int16_t out = AddNode("out", kKindPlain, 2);
    AddInverter(in, out);
    simHooks.beginDisplayPoint = CountPoint;
    struct Case {
        int32_t steps, perPoint, points;
    } cases[] = {
        {239, 1, 238}, {240, 2, 119}, {399, 2, 199}, {400, 3, 133}, {2, 1, 1}, {1, 1, 0}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        StartSimulator();
        simEndTime = c.steps * timeStep;
        displayPoints = 0;
        RunTransient();
        EXPECT_EQ(simState.stepCount, c.steps);
        EXPECT_EQ(simState.stepsPerPoint, c.perPoint);
        EXPECT_EQ(displayPoints, c.points);
        EXPECT_EQ(traceCount, c.points);
        EXPECT_NEAR(simState.simTime, simEndTime, 1e-18);
    }
}

// 1000 ns at the 1 ps floor: a million steps, which 16-bit counters cannot count.
TEST_F(EngineTest, AMillionStepsRunToTheEnd) {
    AddRails();
    const int16_t in = AddClock("in", 200, 201, 500, 501, kKindPulse);
    const int16_t out = AddNode("out", kKindPlain, 2);
    AddInverter(in, out);
    timeStep = 1e-12;
    simEndTime = 1e-6;
    simHooks.beginDisplayPoint = CountPoint;
    displayPoints = 0;
    StartSimulator();
    RunTransient();
    EXPECT_EQ(simState.stepCount, 1000000);
    EXPECT_EQ(simState.stepsPerPoint, 6250);
    EXPECT_EQ(displayPoints, 159);
    EXPECT_EQ(simState.stepIndex, 1000000);
    EXPECT_NEAR(simState.simTime, 1e-6, 1e-15);
    // The output went down with the pulse and came back up after it.
    EXPECT_GT(V(out), 4.9);
    bool low = false;
    for (int16_t i = 0; i < traceCount; ++i) low = low || traceTable[i].voltage[out] < 0.1;
    EXPECT_TRUE(low);
}

TEST_F(EngineTest, DisplayPointsHandEveryPlottedNodeToThePlotsInOrder) {
    AddRails();
    const int16_t in = AddClock("in", 2, 3, 5, 6);
    const int16_t mid = AddNode("mid", kKindPlain, 1);
    const int16_t out = AddNode("out", kKindPlain, 2);
    AddInverter(in, mid);
    AddInverter(mid, out);
    simEndTime = 1600 * timeStep;  // M = 10
    StartSimulator();
    simState.pixelsPerSecond = 460 / simEndTime;
    simHooks.plotNode = NotePlotted;
    plotted.clear();
    RunTransient();
    ASSERT_EQ(plotted.size(), 2u * 159);
    for (size_t i = 0; i < plotted.size(); i += 2) {
        EXPECT_EQ(plotted[i], in);
        EXPECT_EQ(plotted[i + 1], out);
    }
    EXPECT_EQ(simState.xCur, 80 + 460 * 1590 / 1600);
    EXPECT_EQ(simState.xPrev, 80 + 460 * 1580 / 1600);
    for (int16_t i = 1; i < traceCount; ++i) {
        EXPECT_NEAR(traceTable[i].time - traceTable[i - 1].time, 10 * timeStep, 1e-15);
        EXPECT_EQ(traceTable[i].step, 10 * (i + 1));
    }
    EXPECT_NEAR(traceTable[0].time, 10 * timeStep, 1e-18);
}

TEST_F(EngineTest, AKeyEndsTheRunAndEscStartsTheNextAtZero) {
    AddRails();
    const int16_t in = AddClock("in", 0.1, 0.2, 5, 6);
    const int16_t out = AddNode("out", kKindPlain, 2);
    AddInverter(in, out);
    simHooks.pollKey = KeyAtPoll;
    for (bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "another key");
        StartSimulator();
        NodeTable[out]->voltage = 5;
        polls = 0;
        stopAtPoll = 200;
        stopWithEsc = esc;
        RunTransient();
        EXPECT_EQ(simState.stepIndex, 200);
        EXPECT_EQ(simState.stopRequested, esc);
        EXPECT_DOUBLE_EQ(simState.simTime, esc ? 0 : simEndTime);
        const double stoppedAt = V(out);
        EXPECT_LT(stoppedAt, 4.5);  // the input went high: the output is on its way down
        if (!esc) continue;
        // The next run starts at time 0 from where the voltages stopped.
        simHooks.pollKey = nullptr;
        simEndTime = 2 * timeStep;
        RunTransient();
        EXPECT_NEAR(V(out), stoppedAt, 0.1);
        simHooks.pollKey = KeyAtPoll;
        simEndTime = 20e-9;
    }
}

// A node that moves too far while steps are skipped takes the run back to the last
// accepted evaluation; every node returns to its checkpoint voltage, which unplotted
// nodes last took when the screen opened.
TEST_F(EngineTest, ARollBackReturnsNodesToTheirCheckpoints) {
    AddRails();
    const int16_t in = AddClock("in", 2, 3, 5, 6);
    const int16_t mid = AddNode("mid", kKindPlain, 1);
    const int16_t out = AddNode("out", kKindPlain, 2);
    AddInverter(in, mid);
    AddInverter(mid, out);
    StartSimulator();
    simState.stepsPerPoint = 16;
    simState.stepDivider = 4;
    simState.stepIndex = 8;
    simState.checkpointStep = 5;
    simState.checkpointTime = 4 * timeStep;
    simState.simTime = 7 * timeStep;
    NodeTable[in]->voltage = NodeTable[in]->plottedVoltage = NodeTable[in]->checkpointVoltage = 5;
    NodeTable[mid]->voltage = 2.5;  // far from where it settles: a large step
    NodeTable[mid]->checkpointVoltage = 1.0;
    NodeTable[out]->voltage = 3.0;
    NodeTable[out]->checkpointVoltage = 4.0;
    TransientStep();
    EXPECT_EQ(simState.rollbacks, 1);
    EXPECT_EQ(simState.stepIndex, 7);  // k := checkpoint + 1, then the step's own + 1
    EXPECT_DOUBLE_EQ(simState.simTime, 6 * timeStep);
    // After the roll-back the evaluation ran at divider 1 from the checkpoint voltages.
    EXPECT_NEAR(V(mid), 1.0 + NodeTable[mid]->deltaV, 1e-12);
    EXPECT_NEAR(V(out), 4.0 + NodeTable[out]->deltaV, 1e-12);
    EXPECT_LT(NodeTable[mid]->deltaV, 0);  // the input is high: mid is pulled down
}

TEST_F(EngineTest, SubStepCounts) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double step, limit;
        int32_t subSteps;
    } cases[] = {
        {10e-12, 100e-12, 1}, {25e-12, 100e-12, 1}, {26e-12, 100e-12, 2}, {50e-12, 100e-12, 3},
        {34e-12, 9e-12, 16},  {34e-12, inf, 1},     {5e-12, 20e-12, 1},   {1e-9, 0, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const int32_t s = SubStepsFor(c.step, c.limit);
        EXPECT_EQ(s, c.subSteps);
        if (s > 1 && c.limit > 0) {
            EXPECT_LT(c.step / s, c.limit * kSubStepFraction);
            EXPECT_GE(c.step / (s - 1), c.limit * kSubStepFraction);
        }
    }
}

// The internal node of a two-high nMOS stack: 4 fF against two channels of w/l 3.
class StackTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        kpN = 3.5e-5;
        vtoN = 0.82;
        kpP = 1.6e-5;
        vtoP = -0.78;
        AddRails();
        a = AddClock("a", 2, 3, 5, 6);
        b = AddClock("b", 1, 1.5, 20, 21, kKindPulse);
        NodeTable[b]->display = 1;
        stack = AddNode("stack", kKindPlain, 1, 4e-15);
        out = AddNode("out", kKindPlain, 2, 40e-15);
        AddN(a, vss, stack, 6, 2);
        AddN(b, stack, out, 6, 2);
        AddP(a, out, vdd, 12, 2);
        AddP(b, out, vdd, 12, 2);
    }
    // One run at the step; without stabilise the sub-steps are switched off.
    std::vector<Crossing> Run(double step, bool stabilise) {
        timeStep = step;
        if (stabilise) return SimulateCrossings();
        StartSimulator();
        simState.stabilityLimit = std::numeric_limits<double>::infinity();
        RunTransient();
        return {};
    }
    int16_t a = 0, b = 0, stack = 0, out = 0;
};

TEST_F(StackTest, TheStiffestNodeSetsTheLimit) {
    StartSimulator();
    const double g = 2 * 3.5e-5 * 3 * (5 - 0.82);
    EXPECT_NEAR(simState.stabilityLimit, 2 * 4e-15 / g, 1e-16);
    timeStep = 34e-12;
    EXPECT_EQ(SubStepsFor(timeStep, simState.stabilityLimit), 15);
    EXPECT_NEAR(EffectiveSubStep(), 34e-12 / 15, 1e-20);
}

TEST_F(StackTest, WideStepsStayBoundedAndMatchARunAtTheSubStep) {
    // Even without the stability bound the error control keeps the stack node from
    // ringing (a plain explicit step of 34 ps grows without bound here).
    Run(34e-12, false);
    for (int16_t i = 0; i < traceCount; ++i) {
        EXPECT_GT(traceTable[i].voltage[stack], -0.01);
        EXPECT_LT(traceTable[i].voltage[stack], 5.01);
    }
    EXPECT_GT(simState.subStepsTaken, simState.evaluations);  // it had to split steps

    const std::vector<Crossing> wide = Run(34e-12, true);
    const int32_t s = simState.subSteps;
    ASSERT_GT(s, 1);
    for (int16_t i = 0; i < traceCount; ++i) {
        EXPECT_GT(traceTable[i].voltage[stack], -0.01);
        EXPECT_LT(traceTable[i].voltage[stack], 5.01);
    }
    const std::vector<Crossing> fine = Run(34e-12 / s, true);
    EXPECT_EQ(simState.subSteps, 1);
    ASSERT_EQ(wide.size(), fine.size());
    ASSERT_GE(wide.size(), 4u);
    for (size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(wide[i].rise, fine[i].rise);
        EXPECT_NEAR(wide[i].time, fine[i].time, 2e-12) << i;
    }
}

// Tables past their bounds (extraction never makes them, a hand-built table can):
// the engine stays inside its arrays and its results stay finite.
TEST_F(EngineTest, TablesPastTheirBoundsAreNotReadPastTheirEnds) {
    AddRails();
    const int16_t in = AddClock("in", 2, 3, 5, 6);
    const int16_t out = AddNode("out", kKindPlain, 2);
    AddInverter(in, out);
    nmosTable[2] = {2, 2, 400, out, vss, kDiffn};  // gate past the node table
    nmosTable[3] = {2, 2, in, -7, out, kDiffn};    // negative terminal
    nmosTable[4] = {2, 0, in, out, vss, kDiffn};   // zero length
    nmosCount = 300;
    pmosCount = -4;
    StartSimulator();
    NodeTable[out]->stimulus[1] = std::nan("");
    NodeTable[out]->stimulus[2] = 1e12;
    EXPECT_TRUE(std::isfinite(NodeCurrent(out)));
    EXPECT_DOUBLE_EQ(NodeCurrent(400), 0);
    const int32_t realCount = nodeCount;
    nodeCount = 400;  // more nodes than the table holds
    StartSimulator();
    RunTransient();
    RunTransferSweep();
    nodeCount = realCount;
    EXPECT_TRUE(std::isfinite(V(out)));
}

TEST_F(EngineTest, TransferSweepOfAnInverter) {
    AddRails();
    const int16_t in = AddClock("in", 2, 3, 5, 6);
    const int16_t out = AddNode("out", kKindPlain, 2);
    AddInverter(in, out, 6, 6);
    StartSimulator();
    simHooks.transferPoint = NoteSweep;
    sweepOrder.clear();
    std::vector<double> vout(kSweepPoints + 1);
    RunTransferSweep();
    ASSERT_EQ(sweepOrder.size(), 161u);
    EXPECT_EQ(sweepOrder.front(), 160);
    EXPECT_EQ(sweepOrder.back(), 0);
    EXPECT_DOUBLE_EQ(V(in), 0);
    EXPECT_GT(V(out), 4.99);
    EXPECT_LT(std::fabs(NodeCurrent(out)), 1e-12);
    EXPECT_LE(simState.relaxationPasses, kMaxRelaxationPasses);
    // Upwards, point by point: the output falls as the input rises.
    simState.sweepReverse = false;
    double previous = 6;
    for (int16_t k = 0; k <= kSweepPoints; ++k) {
        TransferPoint(k);
        EXPECT_DOUBLE_EQ(V(in), k * 5.0 / 160);
        EXPECT_LE(V(out), previous + 0.01) << k;
        previous = V(out);
    }
    EXPECT_LT(V(out), 0.01);
    // A key skips one point, Esc the rest.
    simHooks.pollKey = KeyAtPoll;
    for (bool esc : {false, true}) {
        sweepOrder.clear();
        polls = 0;
        stopAtPoll = 10;
        stopWithEsc = esc;
        RunTransferSweep();
        EXPECT_EQ(sweepOrder.size(), esc ? 9u : 160u);
        EXPECT_EQ(simState.stopRequested, esc);
    }
}

// Narrow and wide channels in a three-stage chain numbered against its signal flow
// (a pass solves the output first, from the stages before it as the last pass left
// them): at every sweep point every internal node, not only the last one solved,
// carries no current.
TEST_F(EngineTest, EveryNodeSettlesAtEverySweepPoint) {
    for (int16_t w : {2, 6, 120}) {
        SCOPED_TRACE(w);
        SetUp();
        AddRails();
        const int16_t in = AddClock("in", 2, 3, 5, 6);
        const int16_t out = AddNode("out", kKindPlain, 2);
        const int16_t second = AddNode("second", kKindPlain, 1);
        const int16_t first = AddNode("first", kKindPlain, 1);
        AddInverter(in, first, w, static_cast<int16_t>(2 * w));
        AddInverter(first, second, w, static_cast<int16_t>(2 * w));
        AddInverter(second, out, w, static_cast<int16_t>(2 * w));
        StartSimulator();
        simState.sweepReverse = false;
        double previous = 6;
        for (int16_t k = 0; k <= kSweepPoints; ++k) {
            TransferPoint(k);
            EXPECT_LT(simState.relaxationPasses, 20) << k;
            for (int16_t n : {first, second, out}) {
                // Per unit of w: a node on the vertical step of the square law (both
                // channels saturated) is held to its solution's 1 nV bracket.
                EXPECT_LT(std::fabs(NodeCurrent(n)) / w, 1e-10) << k << " node " << n;
            }
            EXPECT_LE(V(out), previous + 0.01) << k;  // three inversions: out falls
            previous = V(out);
        }
        EXPECT_LT(V(out), 0.01);
        EXPECT_GT(V(second), 4.99);
    }
}

// Channels that reach the rails 0 and 1 directly (the logic compiler's) see the
// supply levels, and the supply current counts what flows through node 1.
TEST_F(EngineTest, CircuitsOnTheRailNodesSwitchAndDrawSupplyCurrent) {
    const int16_t in = AddClock("in", 2, 3, 5, 6);
    const int16_t out = AddNode("out", kKindPlain, 2);
    AddN(in, 0, out, 6, 2);
    AddP(in, out, 1, 12, 2);
    showCurrents = true;
    simEndTime = 1000 * timeStep;  // 5 ns: the output is high, then falls after 2.5 ns
    double peak = 0;
    StartSimulator();
    EXPECT_DOUBLE_EQ(NodeTable[1]->stimulus[3], 1);
    RunTransient();
    for (int16_t i = 0; i < traceCount; ++i) peak = std::max(peak, traceTable[i].supplyCurrent);
    EXPECT_LT(V(out), 0.1);
    EXPECT_GT(traceTable[traceCount / 4].voltage[out], 4.9);
    // The first steps charge the output from 0 V through the p-channel: 1e-5 * 6 / 2 * 16.
    EXPECT_NEAR(peak, 0.5e-5 * 6 * 16, 1e-6);
}

// The step divider while the circuit is quiet: below 1 uV summed per evaluation it
// doubles, between 1 and 5 uV it grows by one, and evaluations come only at steps
// that are multiples of it.
TEST_F(EngineTest, TheDividerDoublesWhenQuietAndGrowsByOneWhenAlmostQuiet) {
    for (const bool almost : {false, true}) {
        SCOPED_TRACE(almost ? "almost quiet" : "quiet");
        SetUp();
        AddRails();
        // A gate 50 mV above threshold leaks about 3 uV per 5 ps step out of the
        // output; with the gate at 0 V nothing moves at all.
        const int16_t gate = AddNode("g", kKindVdd);
        NodeTable[gate]->highLevel = almost ? 210 : 0;
        const int16_t out = AddNode("out", kKindPlain, 2);
        NodeTable[out]->lowLevel = 1000;
        AddN(gate, vss, out, 2, 2);
        StartSimulator();
        simState.stepsPerPoint = 64;
        simState.stepDivider = 1;
        simState.stepIndex = 1;
        simState.checkpointStep = 1;
        simState.simTime = 0;
        std::vector<int32_t> dividers;
        for (int k = 1; k <= 8; ++k) {
            TransientStep();
            dividers.push_back(simState.stepDivider);
        }
        const std::vector<int32_t> want = almost ? std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9}
                                                 : std::vector<int32_t>{2, 4, 4, 8, 8, 8, 8, 16};
        EXPECT_EQ(dividers, want);
        EXPECT_EQ(simState.rollbacks, 0);
        // An evaluation's deltas are applied only at a multiple of the divider it
        // leaves: a divider that grows by one never divides the step that grew it.
        EXPECT_DOUBLE_EQ(V(out), 5.0);
    }
}

// At divider 2 already, a node that moves more than 20 uV in one step takes the run
// back to the last accepted evaluation, which is done again at divider 1.
TEST_F(EngineTest, ARollBackAtDividerTwo) {
    AddRails();
    const int16_t gate = AddNode("g", kKindVdd);
    const int16_t out = AddNode("out", kKindPlain, 2);
    NodeTable[out]->lowLevel = 1000;
    AddN(gate, vss, out, 6, 2);  // fully on: the output falls fast
    StartSimulator();
    simState.stepsPerPoint = 64;
    simState.stepDivider = 2;
    simState.stepIndex = 4;
    simState.checkpointStep = 2;
    simState.checkpointTime = timeStep;
    simState.simTime = 3 * timeStep;
    TransientStep();
    EXPECT_EQ(simState.rollbacks, 1);
    EXPECT_EQ(simState.stepDivider, 1);
    EXPECT_EQ(simState.stepIndex, 4);  // back to step 3, then on by one
    EXPECT_DOUBLE_EQ(simState.simTime, 3 * timeStep);
    EXPECT_LT(V(out), 5.0 - 2e-5);
}

// A set step of a millisecond (a rule file may give one) is far more than the
// stability sub-steps a step may take: the step still covers the whole millisecond.
// A gate 10 mV above threshold drains the 4 fF output in some 20 us, far past what
// the stability sub-steps alone would reach.
TEST_F(EngineTest, AMillisecondStepCoversItsWholeInterval) {
    AddRails();
    const int16_t gate = AddNode("g", kKindVdd);
    NodeTable[gate]->highLevel = 202;  // 1.01 V
    const int16_t out = AddNode("out", kKindPlain, 2, 4e-15);
    NodeTable[out]->lowLevel = 1000;
    AddN(gate, vss, out, 2, 2);
    timeStep = 1e-3;
    simEndTime = 2e-3;
    StartSimulator();
    RunTransient();
    EXPECT_EQ(simState.stepCount, 2);
    EXPECT_LT(V(out), 0.05);
    EXPECT_GT(V(out), -0.01);
    EXPECT_LT(simState.subStepsTaken, 4 * 65536 + 1);
}
