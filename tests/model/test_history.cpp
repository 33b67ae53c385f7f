// The undo history: each command one step, undone and done again step after step,
// through the extractor's cleaning and the rule check that reorder and reshape the
// boxes; New and Read start it afresh; a step costs what it changed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "extraction/extraction.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/labels.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "rules/checker.h"
#include "screen/input.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"
#include "support/world_points.h"

using namespace orb;

namespace {

// The drawing as a student sees it: the covered unit cells of each layer and the
// labels, whatever boxes make it up.
struct Drawing {
    std::set<std::tuple<int, int, int>> cells;
    std::multiset<std::tuple<int, int, std::string, int>> labels;
    bool operator==(const Drawing& o) const { return cells == o.cells && labels == o.labels; }
};

std::ostream& operator<<(std::ostream& os, const Drawing& d) {
    return os << d.cells.size() << " cells, " << d.labels.size() << " labels";
}

Drawing Now() {
    Drawing d;
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state == 0) continue;
        for (int x = b.x1; x < b.x2; ++x)
            for (int y = b.y1; y < b.y2; ++y) d.cells.insert({b.layer, x, y});
    }
    for (int i = 1; i <= labelCount; ++i) {
        const Label& l = *LabelTable[i];
        if (l.state != 0) d.labels.insert({l.x, l.y, l.name, l.kind});
    }
    return d;
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
        currentTool = 1;
        SetView(0, 0, 100, 100);
    }
    static void Add(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer = kPoly) {
        int16_t err = 0;
        AddBox(x1, y1, x2, y2, layer, err);
        ASSERT_EQ(err, 0);
    }
    static void MarkerAt(int16_t x, int16_t y) { orb_test::MarkerAtWorld(x, y); }
    static void CursorAt(int16_t x, int16_t y) { orb_test::CursorAtWorld(x, y); }
    // A command as the main loop runs it: it and its step.
    template <typename F>
    static void Step(F command) {
        command();
        CommitHistoryStep();
    }
};

}  // namespace

// Every kind of command is one step that Undo takes back and Redo does again, on a
// drawing where the step's boxes overlap the boxes already there.
TEST_F(HistoryTest, EveryCommandIsOneStepUndoneAndRedone) {
    struct Case {
        const char* what;
        void (*command)();
    };
    const Case cases[] = {
        {"box over a box",
         [] {
             MarkerAt(5, 5);
             CursorAt(25, 12);
             DrawBoxTool();
         }},
        {"area erase across two boxes",
         [] {
             MarkerAt(5, -5);
             CursorAt(8, 40);
             EraseArea(true);
         }},
        {"erase then paste elsewhere",
         [] {
             MarkerAt(5, -5);
             CursorAt(8, 40);
             EraseArea(true);
             CursorAt(60, 60);
             Paste();
         }},
        {"drag a box from inside", [] { DragBoxes(3, 3, 9, 4); }},
        {"stretch an edge", [] { DragBoxes(20, 5, 24, 5); }},
        {"rotate an area",
         [] {
             MarkerAt(0, 0);
             CursorAt(30, 30);
             RotateOrMirror();
         }},
        {"wire segment",
         [] {
             MarkerAt(5, 5);
             CursorAt(40, 6);
             WireSegment();
         }},
        {"contact at the marker",
         [] {
             MarkerAt(15, 25);
             PlaceContactAtMarker();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLayout();
        currentTool = 1;
        Add(0, 0, 10, 10);
        Add(10, 0, 20, 10);
        Add(0, 20, 30, 30, kMetal);
        int16_t err = 0;
        AddLabel(3, 3, "in", err);
        CommitHistoryStep();
        const Drawing before = Now();
        Step(c.command);
        const Drawing after = Now();
        ASSERT_FALSE(after == before);
        Undo();
        EXPECT_EQ(Now(), before);
        Redo();
        EXPECT_EQ(Now(), after);
        Undo();
        EXPECT_EQ(Now(), before);
        Undo();  // the fixture itself, drawn as one step
        EXPECT_EQ(Now(), Drawing{});
        EXPECT_EQ(UndoDepth(), 0);
    }
}

TEST_F(HistoryTest, LabelsAreStepsToo) {
    MarkerAt(10, 20);
    orb_test::ReplayScript(
        "keys out\nkey Enter\nkey Backspace\nkey Backspace\nkey Backspace\n"
        "keys vdd1\nkey Enter\n");
    Step(EditLabel);
    const Drawing named = Now();
    Step(EditLabel);  // renames it: Vdd
    ASSERT_EQ(LabelTable[1]->kind, kKindVdd);
    Undo();
    EXPECT_EQ(Now(), named);
    Undo();
    EXPECT_EQ(Now(), Drawing{});
    Redo();
    Redo();
    ASSERT_EQ(Now().labels.size(), 1u);
    EXPECT_EQ(std::get<3>(*Now().labels.begin()), kKindVdd);
}

// Three boxes drawn one by one, two of them aligned so the cleaning merges them; the
// extraction and the rule check reshape and reorder the table in between, and still
// each Undo takes back one box and each Redo puts it there again.
TEST_F(HistoryTest, TheHistoryOutlivesExtractionAndTheRuleCheck) {
    std::vector<Drawing> states{Now()};
    const int16_t boxes[3][5] = {
        {0, 0, 10, 4, kMetal}, {10, 0, 20, 4, kMetal}, {5, -10, 7, 10, kPoly}};
    for (const auto& b : boxes) {
        currentLayer = b[4];
        MarkerAt(b[0], b[1]);
        CursorAt(b[2], b[3]);
        Step(DrawBoxTool);
        states.push_back(Now());
    }
    ExtractCircuit();
    ASSERT_TRUE(extractionValid);
    int16_t violations = 0, overflow = 0;
    CheckDesignRules(violations, overflow);
    CommitHistoryStep();
    EXPECT_EQ(Now(), states[3]);
    EXPECT_EQ(UndoDepth(), 3);
    for (int k = 2; k >= 0; --k) {
        Undo();
        EXPECT_EQ(Now(), states[k]) << k;
        ExtractCircuit();  // and again between the steps
    }
    for (int k = 1; k <= 3; ++k) {
        Redo();
        EXPECT_EQ(Now(), states[k]) << k;
        ExtractCircuit();
    }
}

// A new step forgets what could be redone; at least 100 steps are kept; each step
// holds about as much as it changed, not the layout.
TEST_F(HistoryTest, ManyStepsEachAsLargeAsItsChange) {
    drawOnAdd = false;
    for (int i = 0; i < 2000; ++i)
        Add(static_cast<int16_t>(i % 50 * 20), static_cast<int16_t>(i / 50 * 20),
            static_cast<int16_t>(i % 50 * 20 + 10), static_cast<int16_t>(i / 50 * 20 + 10), kMetal);
    ResetHistory();
    const Drawing start = Now();
    for (int i = 0; i < 150; ++i) {
        MarkerAt(static_cast<int16_t>(i), -50);
        CursorAt(static_cast<int16_t>(i + 1), -40);
        Step(DrawBoxTool);
    }
    EXPECT_EQ(UndoDepth(), 150);
    // One box per step, kept as its record and its material.
    EXPECT_LE(HistoryRecordCount(), 150 * 2);
    for (int i = 0; i < 150; ++i) Undo();
    EXPECT_EQ(Now(), start);
    EXPECT_EQ(RedoDepth(), 150);
    Redo();
    MarkerAt(0, -60);
    CursorAt(5, -55);
    Step(DrawBoxTool);
    EXPECT_EQ(RedoDepth(), 0);
    EXPECT_EQ(UndoDepth(), 2);
}

// The boxes of the layout a session saved as untitled.ORB.
int SavedBoxCount(const orb_test::RunResult& r) {
    const std::string text = orb_test::ReadFile(r.dir + "/untitled.ORB");
    int n = 0;
    for (size_t at = text.find("REC("); at != std::string::npos; at = text.find("REC(", at + 1))
        ++n;
    return n;
}

// Through the real program: a box, a compiled gate, the rule check and the netlist
// (which extracts) after them; then Undo and Redo, and what is saved.
TEST(HistorySession, UndoAndRedoAcrossACheckACompileAndTheNetlist) {
    const std::string start = "wait 7000\nkey v\nclick 120 120\nclick 160 150 right\n";
    const std::string compile = "click 300 300\nkey c\nkeys F=A.B\nmove 420 245\nkey Enter\n";
    // Tool 2, the rule check, at (609, 441); tool 6, the netlist, at (609, 351).
    const std::string check = "click 609 441\nkey Enter\n";
    const std::string netlist = "click 609 351\nkey Esc\n";
    const std::string save = "key w\nwait 500\nkey Enter\n";
    const std::string drawn = start + compile + check + netlist;
    struct Case {
        std::string keys;
        int boxes;  // -1: as drawn
    } cases[] = {
        {"", -1}, {"key u\n", 1}, {"key u\nkey u\n", 0}, {"key u\nkey u\nkey y\nkey y\n", -1}};
    int full = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        orb_test::RunResult r = orb_test::RunOrb(drawn + c.keys + check + save);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Error 7"), std::string::npos) << r.err;
        if (c.boxes < 0) {
            if (full == 0) full = SavedBoxCount(r);
            EXPECT_EQ(SavedBoxCount(r), full);
            EXPECT_GT(full, 10);
        } else {
            EXPECT_EQ(SavedBoxCount(r), c.boxes);
        }
    }
}

// A step of many boxes over many others (an insert, a paste of a big area) finds what
// it covers through an index by place: undone and redone, also after the extractor
// has reshaped the boxes, it gives the drawings before and after, whatever the
// overlaps, as a step of a few boxes does.
TEST_F(HistoryTest, AStepOfManyOverlappingBoxesIsUndoneAndRedoneExactly) {
    uint32_t seed = 7;
    auto random = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int16_t>((seed >> 8) % static_cast<uint32_t>(n));
    };
    const int16_t layers[] = {kPoly, kMetal, kDiffn};
    for (int k = 0; k < 150; ++k) {
        const int16_t x = random(80), y = random(80);
        Add(x, y, static_cast<int16_t>(x + 1 + random(12)),
            static_cast<int16_t>(y + 1 + random(12)), layers[random(3)]);
    }
    CommitHistoryStep();
    const Drawing before = Now();
    for (int16_t few : {int16_t{5}, int16_t{200}}) {
        Step([&] {
            for (int k = 0; k < few; ++k) {
                const int16_t x = random(80), y = random(80);
                Add(x, y, static_cast<int16_t>(x + 1 + random(12)),
                    static_cast<int16_t>(y + 1 + random(12)), layers[random(3)]);
            }
            for (int i = 1; i <= boxCount; i += 7) BoxTable[i]->state = 0;  // and some go
        });
        const Drawing after = Now();
        ASSERT_FALSE(after == before);
        extractionValid = false;
        ExtractCircuit();  // merges and cuts the boxes: the step must work by geometry
        ASSERT_EQ(Now(), after);
        Undo();
        EXPECT_EQ(Now(), before) << few << " boxes";
        Redo();
        EXPECT_EQ(Now(), after) << few << " boxes";
        Undo();
        EXPECT_EQ(Now(), before) << few << " boxes";
    }
}
