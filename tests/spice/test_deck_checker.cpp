// The deck checker of the circuit fuzzing harness: it must pass every deck the
// writer can give for a sound circuit, whatever its names, and stop at a value that
// is no number.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/fuzz_support.h"

namespace {

std::string Deck(const std::string& capacitor, const std::string& model) {
    return "CIRCUIT chip.ORB\n"
           "VDD 1 0 DC 5\n"
           "V5 5 0 PULSE(0 5 2.00N 1.00N 1.00N 2.00N 6.00N)\n" +
           capacitor + "\n" + "MN1 0 5 3 0 TN L= 2.00U W= 6.00U\n" + model + "\n" +
           ".MODEL TP PMOS LEVEL=2 VTO=-0.78 KP=16.000E-6\n"
           ".TRAN 10PS 20.00N\n"
           ".PROBE\n"
           ".END\n";
}

const std::string kModel = ".MODEL TN NMOS LEVEL=2 VTO=0.82 KP=35.000E-6";

}  // namespace

TEST(DeckChecker, NamesMayHoldInfAndNanOnlyValuesAreChecked) {
    for (const char* capacitor :
         {"Cinfo 3 0 41.796fF", "Cnan 3 0 1.5fF", "CINF 3 0 2fF", "Cout 3 0 41.796fF"}) {
        SCOPED_TRACE(capacitor);
        orb_fuzz::CheckDeck(Deck(capacitor, kModel));  // aborts the test on a complaint
    }
}

TEST(DeckCheckerDeathTest, AValueThatIsNoNumberStopsTheHarness) {
    EXPECT_DEATH(orb_fuzz::CheckDeck(Deck("Cout 3 0 nanfF", kModel)), "element line");
    EXPECT_DEATH(orb_fuzz::CheckDeck(Deck("Cout 3 0 inffF", kModel)), "element line");
    EXPECT_DEATH(
        orb_fuzz::CheckDeck(Deck("Cout 3 0 1fF", ".MODEL TN NMOS LEVEL=2 VTO=nan KP=35.000E-6")),
        "MODEL line");
    EXPECT_DEATH(orb_fuzz::CheckDeck(Deck("Cout 3 0 1fF", ".MODEL TN NMOS LEVEL=2 VTO=0.8 KP=inf")),
                 "MODEL line");
}
