// Text labels, wire segments and the wire width, with the dialogs answered from a
// headless event script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "model/editing.h"
#include "model/history.h"
#include "model/labels.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"
#include "support/world_points.h"

using namespace orb;

namespace {

class LabelToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        currentTool = 1;
        SetView(0, 0, 100, 100);
    }
    // The answers the next dialogs read.
    void Answer(const std::string& script) {
        orb_test::ReplayScript(script);
        SetView(0, 0, 100, 100);  // the platform reset cleared the planes
    }
    static void CursorAt(int16_t x, int16_t y) { orb_test::CursorAtWorld(x, y); }
    static void MarkerAt(int16_t x, int16_t y) { orb_test::MarkerAtWorld(x, y); }
};

}  // namespace

TEST_F(LabelToolsTest, WireSegmentsSplitTheWidthAroundTheCentreLine) {
    struct Case {
        int16_t width, mx, my, cx, cy;
        int16_t x1, y1, x2, y2;  // the box
        int16_t markerX, markerY;
    };
    const Case cases[] = {
        {3, 0, 0, 10, 2, -1, -2, 12, 1, 10, 0},       // odd: the extra lambda goes to hi
        {4, 0, 0, 1, 9, -2, -2, 2, 11, 0, 9},         // vertical
        {4, 0, 0, 5, 5, -2, -2, 2, 7, 0, 5},          // a tie is vertical
        {1, 20, 20, 10, 20, 10, 19, 21, 20, 10, 20},  // leftwards, width 1: lo 0, hi 1
        {5, 0, 0, 0, -8, -2, -11, 3, 2, 0, -8},       // downwards
    };
    for (const Case& c : cases) {
        ResetLayout();
        wireWidth = c.width;
        currentLayer = kMetal;
        MarkerAt(c.mx, c.my);
        CursorAt(c.cx, c.cy);
        WireSegment();
        ASSERT_EQ(boxCount, 1) << c.width;
        const Box& b = *BoxTable[1];
        EXPECT_EQ(b.x1, c.x1) << c.width;
        EXPECT_EQ(b.y1, c.y1) << c.width;
        EXPECT_EQ(b.x2, c.x2) << c.width;
        EXPECT_EQ(b.y2, c.y2) << c.width;
        EXPECT_EQ(b.layer, kMetal);
        EXPECT_EQ(markerX, c.markerX) << c.width;
        EXPECT_EQ(markerY, c.markerY) << c.width;
        EXPECT_EQ(undoKind, kUndoAppended);
    }
}

TEST_F(LabelToolsTest, RepeatedSegmentsMakeAConnectedWireAndUndoRemovesTheLast) {
    MarkerAt(0, 0);
    CursorAt(20, 1);
    WireSegment();
    CommitHistoryStep();  // each segment is a step, as the main loop makes it
    CursorAt(19, 15);
    WireSegment();
    EXPECT_EQ(markerX, 20);
    EXPECT_EQ(markerY, 15);
    EXPECT_EQ(BoxTable[2]->x1, 18);  // around x = 20, where the first one ended
    EXPECT_EQ(undoBoxMark, 1);
    Undo();
    EXPECT_EQ(BoxTable[1]->state, 1);
    EXPECT_EQ(BoxTable[2]->state, 0);
}

TEST_F(LabelToolsTest, WireWidthKeepsItsValueOnInvalidEntries) {
    struct Case {
        const char* typed;
        int16_t width;
    };
    const Case cases[] = {
        {"2.6", 3}, {"0", 4}, {"-5", 4}, {"abc", 4}, {"1000", 1000}, {"7", 7},
    };
    for (const Case& c : cases) {
        wireWidth = 4;
        // The field starts with the current width: erase it, type, confirm.
        Answer(std::string("key Backspace\nkeys ") + c.typed + "\nkey Enter\n");
        SetWireWidth();
        EXPECT_EQ(wireWidth, c.width) << c.typed;
    }
    wireWidth = 4;
    Answer("keys 9\nkey Esc\n");  // cancelled: nothing changes
    SetWireWidth();
    EXPECT_EQ(wireWidth, 4);
}

TEST_F(LabelToolsTest, NewLabelsArePlainAndPlacedAtTheMarker) {
    MarkerAt(10, 20);
    undoKind = kUndoAppended;
    Answer("keys vdd\nkey Enter\n");
    EditLabel();
    ASSERT_EQ(labelCount, 1);
    const Label& l = *LabelTable[1];
    EXPECT_EQ(l.name, "vdd");
    EXPECT_EQ(l.kind, kKindPlain);
    EXPECT_EQ(l.x, 10);
    EXPECT_EQ(l.y, 20);
    EXPECT_EQ(undoKind, kUndoLabel);
    EXPECT_EQ(undoLabelMark, 0);
    EXPECT_TRUE(designModified);
    // Undo takes the label back, Redo puts it there again.
    Undo();
    EXPECT_EQ(LabelTable[1]->state, 0);
    Redo();
    ASSERT_EQ(labelCount, 2);
    EXPECT_EQ(LabelTable[2]->state, 1);
    EXPECT_EQ(LabelTable[2]->name, "vdd");
}

TEST_F(LabelToolsTest, RenamingNearTheMarkerMakesSupplyLabelsByPrefix) {
    int16_t err = 0;
    AddLabel(10, 10, "a", err);
    AddLabel(50, 50, "b", err);
    AddLabel(51, 49, "c", err);
    struct Case {
        int16_t mx, my;
        const char* typed;  // appended to the old name after erasing it
        int16_t label;
        uint8_t kind;
        int16_t high;
    };
    const Case cases[] = {
        {11, 11, "Vdd", 1, kKindVdd, 1000},   // 1 lambda diagonally away
        {11, 11, "vssA", 1, kKindVss, 0},     // any case
        {11, 11, "vs", 1, kKindVss, 0},       // no prefix: the kind stays
        {50, 50, "Vdd2", 3, kKindVdd, 1000},  // both within 1: the last in table order
    };
    for (const Case& c : cases) {
        MarkerAt(c.mx, c.my);
        Answer(std::string("key Backspace\nkey Backspace\n") +
               "key Backspace\nkey Backspace\nkeys " + c.typed + "\nkey Enter\n");
        EditLabel();
        const Label& l = *LabelTable[c.label];
        EXPECT_EQ(l.name, c.typed);
        EXPECT_EQ(l.kind, c.kind) << c.typed;
        EXPECT_EQ(l.highLevel, c.high) << c.typed;
        EXPECT_EQ(l.lowLevel, 0);
        EXPECT_EQ(labelCount, 3);
    }
    // Two lambda away is a new label.
    MarkerAt(12, 10);
    Answer("keys d\nkey Enter\n");
    EditLabel();
    EXPECT_EQ(labelCount, 4);
    // Escape leaves the name alone.
    MarkerAt(10, 10);
    Answer("key Backspace\nkeys x\nkey Esc\n");
    EditLabel();
    EXPECT_EQ(LabelTable[1]->name, "vs");
}

TEST_F(LabelToolsTest, NoMemoryForALabelIsSaidWithMessageEight) {
    int16_t err = 0;
    for (int i = 0; i < 129; ++i) AddLabel(static_cast<int16_t>(i), -50, "l", err);
    ASSERT_EQ(labelCount, 129);
    tableLimits.labels = labelCount;  // the memory is used up
    MarkerAt(10, 20);
    // The text, its Enter, and one key for the message box.
    Answer("keys lost\nkey Enter\nkey Enter\n");
    testing::internal::CaptureStderr();
    EditLabel();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error 8: Memory overflow | no memory for labels.\n");
    EXPECT_EQ(labelCount, 129);
}
