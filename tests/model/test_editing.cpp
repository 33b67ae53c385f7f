// Box editing on the tables: drawing, dragging edges and boxes, the area erase with
// its pieces and candidates, paste, rotate and mirror, the supply icons and undo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "model/editing.h"
#include "model/history.h"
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

// Corners in AddBox order, with (x1, y1) the lower-left and (x2, y2) the upper-right corner of a
// normalised box. Equality is exact on the four values, so a box with swapped corners does not
// match.
struct Rect {
    int16_t x1, y1, x2, y2;
    bool operator==(const Rect& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};

// EXPECT_EQ finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Rect. Without it a failure would print the raw bytes instead of the coordinates.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2 << ")";
}

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        currentTool = 1;
        SetView(0, 0, 100, 100);  // 4.32 pixels per lambda: every lambda has its pixel
    }
    static void CursorAt(int16_t x, int16_t y) { orb_test::CursorAtWorld(x, y); }
    static void MarkerAt(int16_t x, int16_t y) { orb_test::MarkerAtWorld(x, y); }
    // Returns the new box's index: boxes are appended to a table that counts from 1, so the new
    // count is also the last slot.
    static int16_t Add(Rect r, int16_t layer = kPoly) {
        int16_t err = 0;
        AddBox(r.x1, r.y1, r.x2, r.y2, layer, err);
        EXPECT_EQ(err, 0);
        return boxCount;
    }
    // Does not look at the state, so it also reads a deleted box. The erase tests rely on that to
    // see what the buffer holds.
    static Rect At(int16_t i) {
        const Box& b = *BoxTable[i];
        return {b.x1, b.y1, b.x2, b.y2};
    }
    // Live boxes of a layer as rectangles, in table order.
    static std::vector<Rect> Live(int16_t layer = kPoly) {
        std::vector<Rect> out;
        for (int32_t i = 1; i <= boxCount; ++i)
            if (BoxTable[i]->state == 1 && BoxTable[i]->layer == layer) out.push_back(At(i));
        return out;
    }
    // Adds up the boxes one by one, so an overlap counts twice. The sum is the covered area only
    // while the boxes of the layer are disjoint, as the pieces of a cut are.
    static int LiveArea(int16_t layer = kPoly) {
        int a = 0;
        for (const Rect& r : Live(layer)) a += (r.x2 - r.x1) * (r.y2 - r.y1);
        return a;
    }
    // Lets a message box read its closing key from a headless script.
    void ScriptKeys(const std::string& script) { orb_test::ReplayScript(script); }
};

}  // namespace

TEST_F(EditingTest, DrawBoxNormalisesCornersAndSetsTheUndoRecord) {
    currentLayer = kMetal;
    currentTag = 7;
    // The marker is right of the cursor but below it, so only the x values have to change places:
    // 20 and 10 become x1 = 10 and x2 = 20.
    MarkerAt(20, 30);
    CursorAt(10, 35);
    DrawBoxTool();
    ASSERT_EQ(boxCount, 1);
    EXPECT_EQ(At(1), (Rect{10, 30, 20, 35}));
    EXPECT_EQ(BoxTable[1]->layer, kMetal);
    EXPECT_EQ(BoxTable[1]->tag, 7);
    EXPECT_EQ(undoKind, kUndoAppended);
    EXPECT_EQ(undoBoxMark, 0);
    EXPECT_TRUE(designModified);
    EXPECT_FALSE(extractionValid);

    // With the cursor on the marker nothing is added, but the undo record is fresh.
    undoKind = kUndoNothing;
    CursorAt(20, 30);
    DrawBoxTool();
    EXPECT_EQ(boxCount, 1);
    EXPECT_EQ(undoKind, kUndoAppended);
    // The mark is the box count before the tool ran. Here it equals boxCount, so no box lies after
    // it.
    EXPECT_EQ(undoBoxMark, 1);
}

TEST_F(EditingTest, DragStretchesSharedEdgesAndMovesFromInside) {
    struct Case {
        const char* what;
        std::vector<Rect> before;
        // Press point P, then release point. The difference between them is the displacement.
        int16_t px, py, rx, ry;
        std::vector<Rect> after;  // x1 = x2 = 0 marks a deleted box
    };
    // An edge or corner under the press takes precedence over the inside of a box. In the case
    // with the edge under P, (5, 5) lies inside the first box and on the left edge of the second,
    // so only that edge moves by 2, from 5 to 7. Where the drag has no y displacement, a shared
    // corner keeps its horizontal edges in place.
    const Case cases[] = {
        {"two boxes sharing a right edge",
         {{0, 0, 10, 10}, {0, 0, 10, 20}},
         10,
         5,
         14,
         5,
         {{0, 0, 14, 10}, {0, 0, 14, 20}}},
        {"corner shared by two abutting boxes",
         {{0, 0, 10, 10}, {0, 10, 10, 20}},
         10,
         10,
         15,
         10,
         {{0, 0, 15, 10}, {0, 10, 15, 20}}},
        {"a corner moves two edges", {{0, 0, 10, 10}}, 10, 10, 12, 13, {{0, 0, 12, 13}}},
        {"interior moves the box", {{0, 0, 10, 10}}, 5, 5, 10, 5, {{5, 0, 15, 10}}},
        {"right edge onto the left deletes", {{0, 0, 10, 10}}, 10, 5, 0, 5, {{0, 0, 0, 0}}},
        {"past the opposite edge swaps", {{0, 0, 10, 10}}, 10, 5, -4, 5, {{-4, 0, 0, 10}}},
        {"an edge under P stops the move",
         {{0, 0, 10, 10}, {5, 0, 20, 10}},
         5,
         5,
         7,
         5,
         {{0, 0, 10, 10}, {7, 0, 20, 10}}},
        {"a box away from P stays",
         {{0, 0, 10, 10}, {30, 30, 40, 40}},
         5,
         5,
         6,
         8,
         {{1, 3, 11, 13}, {30, 30, 40, 40}}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty table, so box i of the list is at index i + 1.
        ResetLayout();
        for (const Rect& r : c.before) Add(r);
        DragBoxes(c.px, c.py, c.rx, c.ry);
        for (size_t i = 0; i < c.after.size(); ++i) {
            const Rect& want = c.after[i];
            const Box& b = *BoxTable[i + 1];
            // Both values must be tested: several expected boxes have x1 = 0, and the swapped one,
            // (-4, 0, 0, 10), has x2 = 0.
            if (want.x1 == 0 && want.x2 == 0) {
                EXPECT_EQ(b.state, 0) << c.what;
            } else {
                EXPECT_EQ(b.state, 1) << c.what;
                EXPECT_EQ(At(static_cast<int16_t>(i + 1)), want) << c.what;
            }
        }
        // The marker ends on the release point in every case, even when the box was deleted.
        EXPECT_EQ(markerX, c.rx) << c.what;
        EXPECT_EQ(markerY, c.ry) << c.what;
        EXPECT_EQ(undoKind, kUndoDrag);
    }
}

TEST_F(EditingTest, DragLeavesOutlinedLayersAloneAndReportsTheDisplacement) {
    Add({0, 0, 10, 10}, kMetal);
    layerShown[kMetal] = 2;
    // Cleared after the setup, so the check below shows only what the drag did.
    designModified = false;
    DragBoxes(5, 5, 8, 3);
    EXPECT_EQ(At(1), (Rect{0, 0, 10, 10}));
    EXPECT_FALSE(designModified);

    // A zero component is left out, but the space between the two parts stays. Hence the trailing
    // space in "x+5 " and the leading one in " y-4".
    EXPECT_EQ(DisplacementText(3, -2), "x+3 y-2");
    EXPECT_EQ(DisplacementText(5, 0), "x+5 ");
    EXPECT_EQ(DisplacementText(-7, 1), "x-7 y+1");
    EXPECT_EQ(DisplacementText(0, -4), " y-4");
}

TEST_F(EditingTest, DragFromThePressToTheCursor) {
    Add({0, 0, 10, 10});
    // The press position is kept in screen pixels, not in lambda, so it is converted here. From
    // (5, 5) to the cursor at (10, 5) the box moves 5 to the right.
    lastClickX = WorldToScreenX(5);
    lastClickY = WorldToScreenY(5);
    CursorAt(10, 5);
    DragTool();
    EXPECT_EQ(At(1), (Rect{5, 0, 15, 10}));
}

TEST_F(EditingTest, EraseAcrossABoxLeavesPiecesAndPasteRestoresTheHole) {
    Add({0, 0, 30, 30});
    MarkerAt(10, 10);
    CursorAt(40, 20);  // crosses the right side
    EraseArea(true);
    // Live returns table order, so this also fixes the order in which pieces are appended: the
    // full-height part on the left, then the strips below and above the hole. Their areas are 300
    // + 200 + 200 = 700.
    std::vector<Rect> pieces = {{0, 0, 10, 30}, {10, 0, 30, 10}, {10, 20, 30, 30}};
    EXPECT_EQ(Live(), pieces);
    EXPECT_EQ(BoxTable[1]->state, 0);
    EXPECT_EQ(At(1), (Rect{10, 10, 30, 20}));  // the hole is the buffer
    EXPECT_EQ(bufferRect.x1, 10);
    EXPECT_EQ(bufferRect.y1, 10);
    EXPECT_EQ(bufferRect.x2, 30);
    EXPECT_EQ(bufferRect.y2, 20);
    EXPECT_EQ(markerX, 10);
    EXPECT_EQ(markerY, 10);
    EXPECT_EQ(undoKind, kUndoDeleted);
    EXPECT_EQ(LiveArea(), 900 - 200);

    // The cursor was put on the buffer's upper-right corner: paste lands in place.
    EXPECT_EQ(ScreenToWorldX(mouseX), 30);
    EXPECT_EQ(ScreenToWorldY(mouseY), 20);
    Paste();
    EXPECT_EQ(LiveArea(), 900);
    // The paste is a new box at the end of the table; the deleted box in slot 1 is not revived.
    EXPECT_EQ(At(boxCount), (Rect{10, 10, 30, 20}));
    EXPECT_EQ(undoKind, kUndoAppended);
    // And again elsewhere: the buffer is still there.
    CursorAt(60, 70);
    Paste();
    // The buffer's upper-right corner goes to the cursor. The hole is 20 by 10, so its lower-left
    // corner is (60 - 20, 70 - 10) = (40, 60).
    EXPECT_EQ(At(boxCount), (Rect{40, 60, 60, 70}));
    EXPECT_EQ(BoxTable[boxCount]->state, 1);
    EXPECT_EQ(BoxTable[1]->state, 0);
}

// The area crosses no side of the box, so there is nothing to cut: the whole box goes to the
// buffer, no piece is appended, and the buffer's bounds are those of the box, not of the area.
TEST_F(EditingTest, EraseInsideABoxDeletesItWhole) {
    Add({0, 0, 30, 30});
    MarkerAt(10, 10);
    CursorAt(20, 20);
    EraseArea(true);
    EXPECT_TRUE(Live().empty());
    EXPECT_EQ(boxCount, 1);
    EXPECT_EQ(bufferRect.x1, 0);
    EXPECT_EQ(bufferRect.x2, 30);
}

// Metal is neither the first nor the last box added, so a choice made by table order would fail
// here.
TEST_F(EditingTest, EraseInsideStackedBoxesTakesTheHighestLayerOnly) {
    Add({0, 0, 30, 30}, kPoly);
    Add({0, 0, 30, 30}, kMetal);
    Add({0, 0, 30, 30}, kDiffn);
    MarkerAt(10, 10);
    CursorAt(12, 12);
    EraseArea(true);
    EXPECT_EQ(BoxTable[1]->state, 1);
    EXPECT_EQ(BoxTable[2]->state, 0);
    EXPECT_EQ(BoxTable[3]->state, 1);
    EXPECT_EQ(boxCount, 3);  // candidates are not cut
    EXPECT_EQ(bufferRect.x2, 30);
}

TEST_F(EditingTest, EraseClickOnALabelRemovesOnlyTheLabel) {
    Add({0, 0, 30, 30});
    int16_t err = 0;
    AddLabel(15, 15, "in", err);
    MarkerAt(15, 15);
    CursorAt(15, 15);
    EraseArea(true);
    EXPECT_EQ(LabelTable[1]->state, 0);
    EXPECT_EQ(Live().size(), 1u);
    // A wide drag over the label takes the boxes too.
    LabelTable[1]->state = 1;
    // The area now crosses the top and right sides. Clipped to the box it is (14, 14, 30, 30), the
    // 16 by 16 hole subtracted below.
    MarkerAt(14, 14);
    CursorAt(40, 40);
    EraseArea(true);
    EXPECT_EQ(LabelTable[1]->state, 0);
    EXPECT_EQ(LiveArea(), 900 - 16 * 16);
}

TEST_F(EditingTest, EraseSkipsOutlinedLayersAndCompactsWhatWasDeletedBefore) {
    Add({0, 0, 30, 30}, kMetal);
    Add({0, 0, 30, 30}, kPoly);
    // Metal would win over poly if both were filled; as an outline it is passed over and poly is
    // taken.
    layerShown[kMetal] = 2;
    MarkerAt(10, 10);
    CursorAt(12, 12);
    EraseArea(true);
    EXPECT_EQ(BoxTable[1]->state, 1);
    EXPECT_EQ(BoxTable[2]->state, 0);
    // A second erase starts from compacted tables: the buffer holds only its own.
    layerShown[kMetal] = 1;
    EraseArea(true);
    // The poly box deleted by the first erase has left the table, so the count drops from 2 to 1
    // and metal stays in slot 1.
    EXPECT_EQ(boxCount, 1);
    EXPECT_EQ(BoxTable[1]->layer, kMetal);
    EXPECT_EQ(BoxTable[1]->state, 0);
}

TEST_F(EditingTest, RotateAndMirrorTheExamples) {
    struct Case {
        const char* what;
        Rect box;
        int16_t kx, ky, mx, my;  // marker, cursor
        Rect after;
    };
    // The direction from marker to cursor picks the operation: up and right rotates, down and left
    // mirrors left-right, up and left mirrors up-down. The mirrors work about the middle of the
    // area, so with x from 0 to 4 the box edges 0 and 1 become 4 and 3.
    const Case cases[] = {
        {"rotation about (2, 1)", {0, 0, 4, 2}, 0, 0, 4, 2, {1, -1, 3, 3}},
        {"left-right mirror", {0, 0, 1, 2}, 4, 2, 0, 0, {3, 0, 4, 2}},
        {"up-down mirror", {0, 0, 1, 1}, 4, 0, 0, 4, {0, 3, 1, 4}},
        {"partly inside is not touched", {0, 0, 5, 2}, 0, 0, 4, 2, {0, 0, 5, 2}},
    };
    ScriptKeys("key Enter\n");  // the last case finds nothing: message 6
    for (const Case& c : cases) {
        ResetLayout();
        Add(c.box);
        MarkerAt(c.kx, c.ky);
        CursorAt(c.mx, c.my);
        RotateOrMirror();
        EXPECT_EQ(At(1), c.after) << c.what;
        EXPECT_EQ(BoxTable[1]->state, 1) << c.what;
    }
}

TEST_F(EditingTest, RotateCarriesLabelsAndKeepsTheUndoRecord) {
    Add({0, 0, 4, 2});
    int16_t err = 0;
    AddLabel(4, 2, "a", err);
    // A value that the rotation would not set itself, so that any write to the undo record shows.
    undoKind = kUndoDrag;
    MarkerAt(0, 0);
    CursorAt(4, 2);
    RotateOrMirror();
    // The offset from the centre, (2, 1), turns counterclockwise into (-1, 2), which gives (1, 3).
    EXPECT_EQ(LabelTable[1]->x, 1);  // (4, 2) about (2, 1)
    EXPECT_EQ(LabelTable[1]->y, 3);
    EXPECT_EQ(LabelTable[1]->state, 1);
    EXPECT_EQ(undoKind, kUndoDrag);
}

TEST_F(EditingTest, SupplyIconIsPickedUpAndPutDown) {
    // The Vss icon stands at x = -30, outside the fixture's view, which starts at 0.
    SetView(-40, -40, 100, 100);
    // The pointer need not be exactly on the icon's position to pick it up: here it is 3 and 5
    // pixels off.
    mouseX = static_cast<int16_t>(WorldToScreenX(vddIcon.x) + 3);
    mouseY = static_cast<int16_t>(WorldToScreenY(vddIcon.y) + 5);
    MoveSupplyIcon();
    // 1 means that the Vdd icon is held and -1 that none is. The same call picks up and puts down,
    // depending on this state.
    EXPECT_EQ(iconDrag, 1);
    CursorAt(50, 40);
    MoveSupplyIcon();
    EXPECT_EQ(iconDrag, -1);
    // The icon lands on the cursor itself; the offset at which it was picked up is not carried
    // over.
    EXPECT_EQ(vddIcon.x, 50);
    EXPECT_EQ(vddIcon.y, 40);
    // A release elsewhere with nothing picked up changes nothing.
    CursorAt(10, 10);
    MoveSupplyIcon();
    EXPECT_EQ(vddIcon.x, 50);
    EXPECT_EQ(vssIcon.x, -30);
}

TEST_F(EditingTest, MemoryRunningOutDuringTheCutKeepsTheBoxWhole) {
    // Drawing is off while the 10000 filler boxes are added and on again before the erase.
    drawOnAdd = false;
    Add({0, 0, 30, 30});
    // The fillers lie far from the erase area, so the cut concerns box 1 only.
    for (int i = 2; i <= 10001; ++i) Add({200, 200, 201, 201}, kMetal);
    tableLimits.boxes = boxCount + 2;  // memory for two more boxes only
    drawOnAdd = true;
    ScriptKeys("key Enter\n");
    // The capture must start before the erase, which writes the message, and the scripted Enter
    // must already be queued to close the message box.
    testing::internal::CaptureStderr();
    MarkerAt(10, 10);
    CursorAt(40, 20);
    EraseArea(true);  // three pieces do not fit into the two free slots
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Memory overflow"), std::string::npos) << err;
    EXPECT_NE(err.find("no memory for boxes."), std::string::npos) << err;
    EXPECT_EQ(BoxTable[1]->state, 1);
    EXPECT_EQ(At(1), (Rect{0, 0, 30, 30}));
    // The count is back at its value before the erase, so no piece that did fit stays behind on
    // top of the whole box.
    EXPECT_EQ(boxCount, 10001);
}
