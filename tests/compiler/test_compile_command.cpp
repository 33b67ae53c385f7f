// The Compile command as a student meets it: the dialog driven by event scripts,
// the messages for what cannot be compiled, a route that fails with the rest of the
// cell drawn, placement beside what is already drawn, the border of the routing
// grid, the grid's cell codes and the contact stacks, and undo; then the real
// program compiling, simulating and saving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/compiler_fixture.h"
#include "compiler/router.h"
#include "model/compile.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/labels.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "simulator/engine.h"
#include "simulator/simscreen.h"
#include "support/orb_run.h"

using namespace orb;
using orb_test::CompilerFixture;

namespace {

// Dialog buttons on the screen (the dialog's origin is 160, 180).
const char* const kClickOk = "click 420 245\n";
// Enter in the equation field compiles, wherever the cursor is; here it is on OK.
const char* const kEnterOnOk = "move 420 245\nkey Enter\n";
const char* const kClickStop = "click 420 280\n";
const char* const kClickWn = "click 210 245\n";
const char* const kClickNwell = "click 290 280\n";

class CompileCommandTest : public CompilerFixture {
protected:
    // Runs the command with the script answering its dialog and message boxes;
    // returns what the message boxes reported.
    static std::string Run(const std::string& script) {
        orb_test::ReplayScript(script);
        testing::internal::CaptureStderr();
        CompileCommand();
        return testing::internal::GetCapturedStderr();
    }
    static int LiveBoxes(int16_t layer = 0) {
        int n = 0;
        for (int32_t i = 1; i <= boxCount; ++i)
            if (BoxTable[i]->state != 0 && (layer == 0 || BoxTable[i]->layer == layer)) ++n;
        return n;
    }
    static void AddBoxAt(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer) {
        int16_t err = 0;
        AddBox(x1, y1, x2, y2, layer, err);
        ASSERT_EQ(err, 0);
    }
};

struct CommandCase {
    const char* what;
    std::function<void()> setup;
    std::string script;
    const char* message;  // the one message shown, "" for none
    int polyBoxes;        // 2 gates and a joint per transistor pair, the inverter's poly contact
};

TEST_F(CompileCommandTest, DialogAndMessagesTable) {
    const CommandCase cases[] = {
        {"gate and inverter", [] {}, std::string("keys F=A.B\n") + kEnterOnOk, "", 10},
        {"no inverter", [] {}, std::string("keys F=A.B/\n") + kEnterOnOk, "", 6},
        {"icons too close", [] { vddIcon.y = vssIcon.y + 30; }, "key Enter\n",
         "Error 4: Vdd - Vss icons too close | Use LB to move them.", 0},
        {"marker off the grid", [] { markerX = 4000; }, "key Enter\n",
         "Error 5: Coordinates out of | possible limits.", 0},
        {"icon off the grid", [] { vssIcon.x = -30; }, "key Enter\n",
         "Error 5: Coordinates out of | possible limits.", 0},
        // The marker is on the grid, but the inverter (or a wide gate) would reach past
        // its right edge: nothing of the cell is drawn.
        {"inverter past the grid's edge", [] { markerX = 3079; },
         "keys F=A.B\nkey Enter\nkey Enter\n", "Error 5: Coordinates out of | possible limits.", 0},
        {"wide gate past the grid's edge", [] { markerX = 3079; },
         "keys F=A.B.C.D.E.G.H.I.J.K.L.M\nkey Enter\nkey Enter\n",
         "Error 5: Coordinates out of | possible limits.", 0},
        {"bad character", [] {}, std::string("keys F=A*B\n") + kEnterOnOk + "key Enter\n",
         "Error 17: Syntax error in | this equation.", 0},
        {"two equals", [] {}, std::string("keys F=A=B\n") + kEnterOnOk + "key Enter\n",
         "Error 17: Syntax error in | this equation.", 0},
        {"width out of range", [] {},
         std::string("keys F=A\n") + kClickWn + "keys 9\nkey Enter\n" + kClickOk + "key Enter\n",
         "Error 17: Syntax error in | this equation.", 0},
        {"no input", [] {}, std::string("keys F=\n") + kEnterOnOk + "key Enter\n",
         "Error 17: Syntax error in | this equation.", 0},
        {"only parentheses", [] {}, std::string("keys F=()\n") + kEnterOnOk + "key Enter\n",
         "Error 17: Syntax error in | this equation.", 0},
        {"stop", [] {}, std::string("keys F=A\n") + kClickStop, "", 0},
        // The cursor stays on the equation field: Enter there is OK.
        {"enter in the equation field compiles", [] {}, "keys F=A.B/\nkey Enter\n", "", 6},
        {"escape", [] {}, "key Esc\nkey Esc\n", "", 0},
        {"enter with the cursor on OK compiles at once", [] {},
         // The pointer moves onto OK while the field is being edited.
         "keys F=A/\nmove 423 245\nkey Enter\n", "", 3},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start(orb_test::kRuleFiles[0]);
        c.setup();
        const std::string err = Run(c.script);
        if (*c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_EQ(err.find("Error", err.find("Error") + 1), std::string::npos)
                << "one: " << err;
            if (c.polyBoxes == 0) {
                EXPECT_EQ(LiveBoxes(), 0) << "nothing drawn";
            }
        } else {
            EXPECT_EQ(err.find("Error"), std::string::npos) << err;
        }
        EXPECT_EQ(LiveBoxes(kPoly), c.polyBoxes);
    }
}

TEST_F(CompileCommandTest, WidthAndWellFieldsShapeTheCell) {
    defaultWn = 6;
    const std::string err = Run(std::string("keys F=A/\n") + kClickWn +
                                "key Backspace\nkeys 8\nkey Enter\n" + kClickNwell + kClickOk);
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
    EXPECT_EQ(defaultWn, 8);
    EXPECT_EQ(nmosTable[1].w, 8);
    EXPECT_EQ(nStrip[1].y2 - nStrip[1].y1, 8);
    EXPECT_FALSE(nwellProcess);
    EXPECT_EQ(LiveBoxes(kNwell), 0);
    EXPECT_EQ(equationBuffer, "F=A/");  // offered again next time
}

TEST_F(CompileCommandTest, EveryDialogButtonActsOnItsOwnField) {
    // A click at the middle of each of the seven buttons (the dialog's origin is 160,
    // 180), after the equation F=A/ was entered, then what that button needs, then OK
    // where the dialog is still open. Each row leaves its own mark: a width, the
    // well, a compiled cell or none, the equation.
    const struct Row {
        int x, y;
        std::string then;
        int16_t wp, wn;
        bool nwell;
        int polyBoxes;
        const char* equation;
    } rows[] = {
        {210, 280, std::string("key Backspace\nkey Backspace\nkeys 14\nkey Enter\n") + kClickOk, 14,
         6, true, 3, "F=A/"},  // Wp
        {210, 245, std::string("key Backspace\nkey Backspace\nkeys 9\nkey Enter\n") + kClickOk, 12,
         9, true, 3, "F=A/"},                           // Wn
        {290, 280, kClickOk, 12, 6, false, 3, "F=A/"},  // nWell
        {290, 245, kClickOk, 12, 6, true, 3, "F=A/"},   // pWell: only shown
        {420, 280, "", 12, 6, true, 0, "F=A/"},         // Stop
        {420, 245, "", 12, 6, true, 3, "F=A/"},         // OK
        {327, 205,
         std::string("click 327 205\nkey Backspace\nkey Backspace\nkeys A.B/\n") + kEnterOnOk, 12,
         6, true, 6, "F=A.B/"},  // the equation
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + ", " + std::to_string(row.y));
        Start(orb_test::kRuleFiles[0]);
        defaultWp = 12;
        defaultWn = 6;
        nwellProcess = true;
        // The click on the button ends the equation field and acts on that button.
        const std::string err = Run("keys F=A/\nclick " + std::to_string(row.x) + " " +
                                    std::to_string(row.y) + "\n" + row.then);
        EXPECT_EQ(err.find("Error"), std::string::npos) << err;
        EXPECT_EQ(defaultWp, row.wp);
        EXPECT_EQ(defaultWn, row.wn);
        EXPECT_EQ(nwellProcess, row.nwell);
        EXPECT_EQ(LiveBoxes(kPoly), row.polyBoxes);
        EXPECT_EQ(equationBuffer, row.equation);
    }
}

// Metal across the gap between the strips leaves no way from the n row to the p
// row: the message comes after the whole rest of the cell is drawn.
TEST_F(CompileCommandTest, FailedRouteShowsMessage18AndKeepsTheRestOfTheCell) {
    AddBoxAt(-50, 28, 300, 32, kMetal);
    const std::string err = Run(std::string("keys F=A.B/\n") + kEnterOnOk + "key Enter\n");
    EXPECT_NE(err.find("Error 18: Routing too difficult | Circuit uncomplete."), std::string::npos)
        << err;
    EXPECT_EQ(LiveBoxes(kPoly), 6);   // both gates and their joints
    EXPECT_EQ(LiveBoxes(kNwell), 1);  // the well
    EXPECT_GE(LiveBoxes(kDiffn), 2);  // the n strip and its contacts
    EXPECT_EQ(labelCount, 4);         // Vss, Vdd, A, B; no output label
    EXPECT_TRUE(extractionValid);     // the compiler's own networks stand
    EXPECT_EQ(nmosCount, 2);
}

// Metal between the n strip and the Vss rail leaves the first nMOS off its rail; the
// nets are all routed, and the missing tap is reported the same way.
TEST_F(CompileCommandTest, AnUnroutedSupplyTapAlsoShowsMessage18) {
    AddBoxAt(-50, 8, 300, 12, kMetal);
    const std::string err = Run(std::string("keys F=A.B/\n") + kEnterOnOk + "key Enter\n");
    EXPECT_NE(err.find("Error 18: Routing too difficult | Circuit uncomplete."), std::string::npos)
        << err;
    EXPECT_EQ(errorCode, 1);
    EXPECT_EQ(labelCount, 5);  // Vss, Vdd, A, B and the output F: the nets are there
    EXPECT_TRUE(extractionValid);
}

TEST_F(CompileCommandTest, PlacementSlidesRightPastDiffusionButNotPastMetal) {
    AddBoxAt(10, 15, 25, 25, kMetal);
    ASSERT_EQ(Compile("F=A/"), 0);
    EXPECT_EQ(nStrip[1].x1, 10);  // metal in the band does not move the cell
    Start(orb_test::kRuleFiles[0]);
    AddBoxAt(10, 15, 25, 25, kDiffn);
    ASSERT_EQ(Compile("F=A/"), 0);
    EXPECT_EQ(nStrip[1].x1, 30);  // two pitches on: columns 1 and 2 hold diffusion
    // A second gate at the same marker goes beside the first one.
    ASSERT_EQ(Compile("G=B/"), 0);
    EXPECT_EQ(nStrip[1].x1, 50);
    EXPECT_FALSE(routingOverflow);
}

// Strips as "x1-x2" per transistor: rows that share their nodes run on without a gap;
// where either network breaks, both rows get a free column and the row that does
// not break is bridged across it.
TEST_F(CompileCommandTest, RowsBreakOnlyWhereANetworkDoes) {
    const struct {
        const char* equation;
        const char *nRow, *pRow;
    } cases[] = {
        {"F=A+B/", "10-20 20-30", "10-20 20-30"},  // two columns, no gap
        {"F=(A.B)+(C.D)/", "10-20 20-30 30-40 40-50", "10-20 20-30 30-40 40-50"},
        // The n network of A+(B+C) keeps its unordered form: it breaks twice.
        {"F=A+(B+C)/", "10-20 30-40 50-60", "10-30 30-50 50-60"},
    };
    for (const auto& c : cases) {
        Start(orb_test::kRuleFiles[0]);
        ASSERT_EQ(Compile(c.equation), 0) << c.equation;
        std::string nRow, pRow;
        for (int i = 1; i <= cellCount; ++i) {
            const std::string gap = i > 1 ? " " : "";
            nRow += gap + std::to_string(nStrip[i].x1) + "-" + std::to_string(nStrip[i].x2);
            pRow += gap + std::to_string(pStrip[i].x1) + "-" + std::to_string(pStrip[i].x2);
        }
        EXPECT_EQ(nRow, c.nRow) << c.equation;
        EXPECT_EQ(pRow, c.pRow) << c.equation;
    }
}

TEST_F(CompileCommandTest, GridBorderClampsAndFlagsOverflow) {
    struct ClampCase {
        int16_t (*convert)(int16_t);
        int16_t world, cell;
        bool overflow;
    };
    const ClampCase cases[] = {
        {ColumnOf, 3100, 310, false}, {ColumnOf, 3106, 310, true}, {ColumnOf, -10, -1, false},
        {ColumnOf, -16, -1, true},    {ColumnOf, 15, 2, false},    {ColumnOf, -15, -1, true},
        {RowOf, 2050, 205, false},    {RowOf, 2060, 205, true},    {RowOf, -20, -1, true},
    };
    for (const ClampCase& c : cases) {
        routingOverflow = false;
        EXPECT_EQ(c.convert(c.world), c.cell) << c.world;
        EXPECT_EQ(routingOverflow, c.overflow) << c.world;
    }
    // A cell whose last column would lie past the border is flagged; the command
    // shows message 5 for it after drawing.
    markerX = 3080;
    const std::string err = Run(std::string("keys F=A.B.C/\n") + kEnterOnOk + "key Enter\n");
    EXPECT_TRUE(routingOverflow);
    EXPECT_NE(err.find("Error 5: Coordinates out of"), std::string::npos) << err;
}

TEST_F(CompileCommandTest, CellCodesMergeAsTheLayersMeet) {
    struct MergeCase {
        uint8_t held;
        int16_t layer;
        uint8_t code;
    };
    const MergeCase cases[] = {
        {kCellEmpty, kDiffp, kCellDiffp},
        {kCellEmpty, kDiffn, kCellDiffn},
        {kCellEmpty, kCont, kCellMixed},
        {kCellEmpty, kMetal, kCellMetal},
        {kCellEmpty, kPoly, kCellEmpty},
        {kCellEmpty, kVia, kCellEmpty},
        {kCellMetal, kMetal, kCellMetal},
        {kCellMetal, kDiffn, kCellMetalOverDiff},
        {kCellMetal, kDiffp, kCellMetalOverDiff},
        {kCellDiffn, kMetal, kCellMetalOverDiff},
        {kCellDiffp, kMetal, kCellMetalOverDiff},
        {kCellMetal, kPoly, kCellMetalOverDiff},
        {kCellDiffp, kDiffp, kCellDiffp},
        {kCellDiffp, kDiffn, kCellMixed},
        {kCellDiffn, kPoly, kCellMixed},
        {kCellMetal, kCont, kCellMixed},
        {kCellMixed, kDiffn, kCellMixed},
        {kCellMixed, kCont, kCellMixed},
        {kCellMetalOverDiff, kPoly, kCellMetalOverDiff},
    };
    for (const MergeCase& c : cases)
        EXPECT_EQ(MergeCellCode(c.held, c.layer), c.code) << int(c.held) << " + " << c.layer;
}

TEST_F(CompileCommandTest, ContactStacksAreCentredSquaresOfTheRuleSizes) {
    struct Square {
        int16_t layer, x1, y1, x2, y2;
    };
    struct ContactCase {
        int16_t kind;
        std::vector<Square> squares;
    };
    // ORB.RUL: contact 2, metal surround 1, poly 2, diffusion 2; via 2, metal 1, metal2 1.
    const ContactCase cases[] = {
        {kDiffn, {{kMetal, 18, 28, 22, 32}, {kCont, 19, 29, 21, 31}, {kDiffn, 17, 27, 23, 33}}},
        {kDiffp, {{kMetal, 18, 28, 22, 32}, {kCont, 19, 29, 21, 31}, {kDiffp, 17, 27, 23, 33}}},
        {kPoly, {{kMetal, 18, 28, 22, 32}, {kCont, 19, 29, 21, 31}, {kPoly, 17, 27, 23, 33}}},
        {kMetal2, {{kMetal, 18, 28, 22, 32}, {kVia, 19, 29, 21, 31}, {kMetal2, 18, 28, 22, 32}}},
        {kMetal, {}},
    };
    for (const ContactCase& c : cases) {
        ClearLayout();
        ContactAt(20, 30, c.kind);
        ASSERT_EQ(boxCount, static_cast<int16_t>(c.squares.size())) << c.kind;
        for (size_t i = 0; i < c.squares.size(); ++i) {
            const Box& b = *BoxTable[i + 1];
            const Square& s = c.squares[i];
            EXPECT_EQ(b.layer, s.layer) << c.kind;
            EXPECT_EQ(b.x1, s.x1) << c.kind;
            EXPECT_EQ(b.y1, s.y1) << c.kind;
            EXPECT_EQ(b.x2, s.x2) << c.kind;
            EXPECT_EQ(b.y2, s.y2) << c.kind;
        }
    }
}

TEST_F(CompileCommandTest, UndoRemovesTheGateAndItsInverter) {
    AddBoxAt(-100, -100, -90, -90, kMetal);
    CommitHistoryStep();  // the box drawn before is a step of its own
    const std::string err = Run(std::string("keys F=A+B\n") + kEnterOnOk);
    ASSERT_EQ(err.find("Error"), std::string::npos) << err;
    ASSERT_EQ(nmosCount, 3);  // two of the gate, one of the inverter
    EXPECT_EQ(NodeTable[nmosTable[3].gate]->name, "nF");
    EXPECT_EQ(NodeTable[cellOutNode]->name, "F");
    Undo();
    EXPECT_EQ(LiveBoxes(), 1);  // the box drawn before
    for (int32_t i = 1; i <= labelCount; ++i) EXPECT_EQ(LabelTable[i]->state, 0);
    EXPECT_FALSE(extractionValid);
}

TEST_F(CompileCommandTest, TransmissionGatesAreSeparatePairsWithoutSupplies) {
    ASSERT_EQ(Compile("F<A.B"), 0);
    EXPECT_TRUE(transmissionGates);
    ASSERT_EQ(cellCount, 2);
    EXPECT_EQ(nStrip[2].x1 - nStrip[1].x2, cellPitch);  // a free column between the pairs
    EXPECT_EQ(LiveBoxes(kPoly), 4);                     // gates not joined across
    int16_t rails = 0;
    for (int32_t i = 1; i <= boxCount; ++i)
        if (BoxTable[i]->state && BoxTable[i]->tag == 0 && BoxTable[i]->layer == kMetal) ++rails;
    EXPECT_EQ(rails, 1);  // the Vss rail and no supply wire
}

// The simulator runs on the tables the compiler leaves: with every input held at a
// rail, the settled output of the AND-OR gate and its inverter is the function.
TEST_F(CompileCommandTest, SimulatingRightAfterCompileRunsTheCompiledGate) {
    ASSERT_EQ(Compile("F=(A.B)+(C.D)"), 0);
    ASSERT_TRUE(extractionValid);
    ExtractCircuit();  // what Simulate does first: nothing, the tables stand
    ASSERT_EQ(nmosCount, 5);
    const int16_t out = cellOutNode;
    ASSERT_EQ(NodeTable[out]->name, "F");
    for (int bits = 0; bits < 16; ++bits) {
        bool value[4];
        for (int i = 0; i < 4; ++i) value[i] = (bits >> i) & 1;
        for (int i = 0; i < 4; ++i) {
            Node& in = *NodeTable[nmosTable[i + 1].gate];
            in.kind = value[i] ? kKindVdd : kKindVss;
            in.highLevel = 1000;
            in.lowLevel = 0;
        }
        simEndTime = 10e-9;
        StartSimulator();
        RunTransient();
        const bool f = (value[0] && value[1]) || (value[2] && value[3]);
        if (f)
            EXPECT_GT(NodeTable[out]->voltage, 0.9 * supplyHigh) << "inputs " << bits;
        else
            EXPECT_LT(NodeTable[out]->voltage, 0.1 * supplyHigh) << "inputs " << bits;
    }
}

// ---- The real program ---------------------------------------------------------------------

// The first Esc stops the simulator's run, the second leaves its screen.
TEST(CompileSession, CompileThenSimulateAndSave) {
    const std::string script = std::string("wait 7000\nkey c\nkeys F=(A.B)+(C.D)\nkey Enter\n") +
                               "key s\nwait 100\nkey Esc\nkey Esc\nkey w\nwait 500\nkey Enter\n";
    orb_test::RunResult r = orb_test::RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    // The compiled well sits on Vdd: Simulate right after compiling shows no message.
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    const std::string saved = orb_test::ReadFile(r.dir + "/untitled.ORB");
    for (const char* label : {"#Vss", "#Vdd", "#A", "#B", "#C", "#D", "#nF", "#F"})
        EXPECT_NE(saved.find(std::string(label) + "\r\n"), std::string::npos) << label;
}

}  // namespace

namespace {

// The tap of the substrate goes on the Vss rail only when the rail is more than a
// contact pad below the n strip, the well's tap on the Vdd rail likewise.
TEST_F(CompileCommandTest, SupplyTapsOnlyWhereThereIsRoom) {
    struct TapCase {
        int16_t vssY, vddY;
        bool substrate, well;
    };
    const TapCase cases[] = {{0, 60, true, true}, {0, 40, true, false}, {5, 40, false, false}};
    for (const TapCase& c : cases) {
        Start(orb_test::kRuleFiles[0]);
        vssIcon.y = c.vssY;
        vddIcon.y = c.vddY;
        ASSERT_EQ(Compile("F=A/"), 0);
        bool substrate = false, well = false;
        for (int32_t i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            if (b.layer == kDiffp && b.y1 + b.y2 == 2 * c.vssY) substrate = true;
            if (b.layer == kDiffn && b.y1 + b.y2 == 2 * c.vddY) well = true;
        }
        EXPECT_EQ(substrate, c.substrate) << c.vssY << ".." << c.vddY;
        EXPECT_EQ(well, c.well) << c.vssY << ".." << c.vddY;
    }
}

// The same rule at its boundary, by what the layout shows: a tap stands on a rail
// exactly when the room between the rail and the transistor strip facing it is more
// than a contact pad. The icons are moved a lambda at a time until the room has been
// one less than, equal to and one more than the pad on both sides.
TEST_F(CompileCommandTest, ATapNeedsMoreRoomThanOneContactPad) {
    const int pad = 2 * r403 + r401;
    std::set<int> substrateRooms, wellRooms;
    for (int16_t vssY = -12; vssY <= 12; ++vssY)
        for (int16_t vddY = 40; vddY <= 64; ++vddY) {
            Start(orb_test::kRuleFiles[0]);
            vssIcon.y = vssY;
            vddIcon.y = vddY;
            ASSERT_EQ(Compile("F=A/"), 0);
            bool substrate = false, well = false;
            for (int16_t i = 1; i <= boxCount; ++i) {
                const Box& b = *BoxTable[i];
                if (b.layer == kDiffp && b.y1 + b.y2 == 2 * vssY) substrate = true;
                if (b.layer == kDiffn && b.y1 + b.y2 == 2 * vddY) well = true;
            }
            const int substrateRoom = nStrip[1].y1 - vssY, wellRoom = vddY - pStrip[1].y2;
            EXPECT_EQ(substrate, substrateRoom > pad) << vssY << ".." << vddY;
            EXPECT_EQ(well, wellRoom > pad) << vssY << ".." << vddY;
            substrateRooms.insert(substrateRoom);
            wellRooms.insert(wellRoom);
        }
    for (int room : {pad - 1, pad, pad + 1}) {
        EXPECT_EQ(substrateRooms.count(room), 1u) << room;
        EXPECT_EQ(wellRooms.count(room), 1u) << room;
    }
}

}  // namespace

namespace {

// Right after compiling, a double click on the output wire shows the output node as
// the extractor finds it in the same layout (its capacitance included), not the
// compiler's networks, which have none.
TEST_F(CompileCommandTest, DoubleClickOnTheCompiledOutputShowsTheExtractedNode) {
    ASSERT_EQ(Compile("F=A.B/"), 0);
    ASSERT_TRUE(extractionValid);
    SetView(-20, -20, 80, 80);
    // A release closes the information: the extraction before it polls the keyboard.
    orb_test::ReplayScript("press left\nrelease left\n");
    mouseX = WorldToScreenX(outLabelX);
    mouseY = WorldToScreenY(outLabelY);
    MouseWorldPos(markerX, markerY);
    lastClickX = mouseX;
    lastClickY = mouseY;
    lastClickMs = ElapsedMs();
    DispatchEvent(kLeftRelease, 0);
    ASSERT_GT(currentTag, 1);
    const std::string shown = NodeTable[currentTag]->name;
    const double capacitance = NodeTable[currentTag]->capacitance;
    EXPECT_EQ(shown, "F");
    EXPECT_GT(capacitance, 0);
    EXPECT_FALSE(networksFromCompiler);
    // The same layout extracted from scratch: the same node at that point.
    extractionValid = false;
    ExtractCircuit();
    orb_test::ReplayScript("press left\nrelease left\n");
    int32_t stimulus = 0;
    NodeInfo(stimulus);
    EXPECT_EQ(NodeTable[currentTag]->name, shown);
    EXPECT_DOUBLE_EQ(NodeTable[currentTag]->capacitance, capacitance);
}

}  // namespace

namespace {

// Memory for the boxes that runs out in the middle of the cell is reported, not
// passed over.
TEST_F(CompileCommandTest, NoMemoryForTheBoxesShowsMessage8) {
    for (int i = boxCount; i < 10001; ++i)
        AddBoxAt(-3000, static_cast<int16_t>(-3000 + 2 * (i % 1000)), -2999,
                 static_cast<int16_t>(-2999 + 2 * (i % 1000)), kMetal);
    tableLimits.boxes = 10011;
    const std::string err =
        Run(std::string("keys F=A.B/\n") + kEnterOnOk + "key Enter\nkey Enter\n");
    EXPECT_NE(err.find("Error 8: Memory overflow | no memory for boxes."), std::string::npos)
        << err;
    EXPECT_EQ(boxCount, 10011);
}

}  // namespace

namespace {

// Simulate right after Compile runs the compiler's own networks: nothing is extracted
// again, so a node capacitance set after compiling is still the one simulated.
TEST_F(CompileCommandTest, SimulateRightAfterCompileRunsTheCompiledNetworks) {
    ASSERT_EQ(Compile("F=A/"), 0);
    ASSERT_TRUE(extractionValid);
    int16_t a = 0;
    for (int32_t n = 2; n <= nodeCount; ++n)
        if (NodeTable[n]->name == "A") a = n;
    ASSERT_GT(a, 1);
    ASSERT_GT(cellOutNode, 1);
    // A clock on A, as the clock tool leaves it, and the output plotted.
    Node& in = *NodeTable[a];
    in.kind = kKindClock;
    in.display = 2;
    in.lowLevel = 0;
    in.highLevel = 1000;
    const double times[] = {2e-9, 3e-9, 5e-9, 6e-9};
    for (int i = 0; i < 4; ++i) in.stimulus[i + 1] = times[i];
    Node& out = *NodeTable[cellOutNode];
    out.display = 2;
    out.capacitance = 123e-15;  // an extraction would put its own value here
    const int16_t nodes = nodeCount, nmos = nmosCount, pmos = pmosCount;

    const std::string dir = orb_test::MakeTempDir("compilesim");
    ASSERT_EQ(chdir(dir.c_str()), 0);  // the deck is written beside the design
    orb_test::ReplayScript("move 579 65\nkey Esc\n");
    DispatchEvent('S', 0);
    EXPECT_TRUE(extractionValid);
    EXPECT_EQ(nodeCount, nodes);
    EXPECT_EQ(nmosCount, nmos);
    EXPECT_EQ(pmosCount, pmos);
    EXPECT_DOUBLE_EQ(NodeTable[cellOutNode]->capacitance, 123e-15);
    EXPECT_EQ(inNode, a);
    EXPECT_EQ(outNode, cellOutNode);
    // The run switched the compiled inverter: its output went both ways.
    ASSERT_GT(traceCount, 100);
    double low = 5, high = 0;
    for (int16_t i = 0; i < traceCount; ++i) {
        low = std::min(low, traceTable[i].voltage[cellOutNode]);
        high = std::max(high, traceTable[i].voltage[cellOutNode]);
    }
    EXPECT_LT(low, 0.5);
    EXPECT_GT(high, 4.5);
}

}  // namespace
