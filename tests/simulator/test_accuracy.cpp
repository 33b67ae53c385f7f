// The engine against ngspice on chains and rings: every crossing of every plotted
// node agrees within 10 ps or 1 % of its delay at the default step and at the step
// slider's widest, with no crossing that ngspice does not have.
#include <gtest/gtest.h>

#include <cstdio>

#include "simulator/accuracy_fixture.h"

using namespace orb;
using orb_test::AccuracyFixture;

namespace {

class AccuracyTest : public AccuracyFixture {};

}  // namespace

TEST_F(AccuracyTest, ChainsAndRingsAgreeWithNgspiceAtEverySliderStep) {
    const struct {
        bool ring;
        int stages;
    } circuits[] = {{false, 3}, {false, 11}, {false, 31}, {true, 5}, {true, 11}};
    for (const auto& c : circuits) {
        SCOPED_TRACE((c.ring ? "ring of " : "chain of ") + std::to_string(c.stages));
        SetUp();
        if (c.ring)
            BuildRing(c.stages);
        else
            BuildChain(c.stages);
        orb_test::CrossingMap reference;
        if (!Reference(reference)) return;
        for (const double step : {1e-12, 5e-12, 20e-12, 34e-12}) {
            SCOPED_TRACE(step);
            const double worst = ExpectAgreement(Ours(step), reference);
            std::printf("%s %2d at %2.0f ps: worst %.2f ps\n", c.ring ? "ring " : "chain", c.stages,
                        step * 1e12, worst * 1e12);
        }
    }
}

// The DC sweep's every point at its true DC value: within 10 mV of ngspice's .dc on
// the same deck for the narrowest and a wide inverter and a two-stage buffer, up and
// down (each point starts from the one before, as ngspice's sweep does).
TEST_F(AccuracyTest, TransferSweepMatchesNgspiceDcAtEveryPoint) {
    const struct {
        const char* what;
        int stages;
        int16_t wn, wp, l;
    } circuits[] = {
        {"narrowest inverter", 1, 2, 2, 2},
        {"long narrow inverter", 1, 2, 2, 20},
        {"wide inverter", 1, 200, 400, 2},
        {"buffer", 2, 6, 12, 2},
    };
    for (const auto& c : circuits) {
        SCOPED_TRACE(c.what);
        SetUp();
        BuildChain(c.stages);
        nmosCount = pmosCount = 0;
        for (int i = 0; i < c.stages; ++i) {
            const int32_t from = i == 0 ? input : stageNodes[i - 1];
            AddN(from, vss, stageNodes[i], c.wn, c.l);
            AddP(from, stageNodes[i], vdd, c.wp, c.l);
        }
        const std::map<int32_t, std::vector<double>> reference = DcReference();
        if (reference.empty()) return;
        StartSimulator();
        inNode = input;
        outNode = stageNodes.back();
        for (const bool down : {false, true}) {
            double worst = 0;
            for (int16_t i = 0; i <= kSweepPoints; ++i) {
                const int16_t k = down ? static_cast<int16_t>(kSweepPoints - i) : i;
                TransferPoint(k);
                for (int32_t n : stageNodes) {
                    const std::vector<double>& v = reference.at(n);
                    ASSERT_EQ(v.size(), static_cast<size_t>(kSweepPoints + 1));
                    EXPECT_NEAR(V(n), v[k], 0.01) << "point " << k << " node " << n;
                    worst = std::max(worst, std::fabs(V(n) - v[k]));
                }
            }
            std::printf("%s %s: worst %.3g mV\n", c.what, down ? "down" : "up", worst * 1e3);
        }
    }
}

// A ring of five runs free from its start voltages (no input at all): its period,
// from the last two rises of its last stage, within 1 % of ngspice's.
TEST_F(AccuracyTest, AFiveStageRingsPeriodIsNgspices) {
    BuildRing(5);
    orb_test::CrossingMap reference;
    if (!Reference(reference)) return;
    auto period = [&](const orb_test::CrossingMap& map) {
        std::vector<double> rises;
        for (const orb_test::NodeCrossing& c : map.at(stageNodes.back()))
            if (c.rise) rises.push_back(c.time);
        EXPECT_GE(rises.size(), 3u);
        return rises.size() < 2 ? 0.0 : rises.back() - rises[rises.size() - 2];
    };
    const double want = period(reference);
    ASSERT_GT(want, 0);
    for (const double step : {5e-12, 34e-12}) {
        SCOPED_TRACE(step);
        EXPECT_NEAR(period(Ours(step)), want, 0.01 * want);
    }
}

// A clock between 0.5 V and 3.5 V: the deck drives ngspice with the levels ORB
// simulates, so the two still cross together.
TEST_F(AccuracyTest, ClockLevelsBetweenWholeVoltsCrossTogether) {
    BuildChain(3);
    NodeTable[input]->lowLevel = 100;
    NodeTable[input]->highLevel = 700;
    orb_test::CrossingMap reference;
    if (!Reference(reference)) return;
    ExpectAgreement(Ours(5e-12), reference);
}
