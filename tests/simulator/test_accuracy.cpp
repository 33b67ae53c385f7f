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
