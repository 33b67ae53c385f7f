// The view: mapping and its rounding, the scale choice, the grid step, what a redraw
// paints and where, the marker and the drawing brackets, the layer palette.
#include <gtest/gtest.h>

#include <string>

#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { orb_test::StartFreshProgram({true, false}); }
    static bool InPlane(int16_t x, int16_t y, int16_t plane) {
        return (PixelIndex(x, y) >> plane) & 1;
    }
    // Pixels set in a plane over a screen rectangle.
    static int CountInPlane(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t plane) {
        int n = 0;
        for (int16_t y = y1; y <= y2; ++y)
            for (int16_t x = x1; x <= x2; ++x) n += InPlane(x, y, plane);
        return n;
    }
};

}  // namespace

TEST_F(ViewTest, MappingRoundsHalvesAwayFromZeroAndClampsWorldToScreen) {
    scaleX = scaleY = 0.5;
    offsetX = offsetY = 0;
    EXPECT_EQ(WorldToScreenX(3), 2);  // 1.5
    EXPECT_EQ(WorldToScreenX(-3), -2);
    EXPECT_EQ(WorldToScreenY(5), 3);  // 2.5
    scaleX = scaleY = 2.0;
    EXPECT_EQ(ScreenToWorldX(3), 2);  // 1.5
    EXPECT_EQ(ScreenToWorldX(-3), -2);
    EXPECT_EQ(ScreenToWorldY(-5), -3);
    scaleX = scaleY = 5.0;
    offsetX = 100;
    EXPECT_EQ(WorldToScreenX(10000), 32000);
    EXPECT_EQ(WorldToScreenX(-10000), -32000);
    // The screen's edges beyond a huge window stop at the 16-bit limits, not wrap.
    scaleX = scaleY = 0.01;
    offsetX = offsetY = 0;
    EXPECT_EQ(ScreenToWorldX(500), 32767);
    EXPECT_EQ(ScreenToWorldY(-400), -32768);
}

TEST_F(ViewTest, ComputeViewScaleTakesTheTighterAxisAndTenPixelsForNarrowWindows) {
    struct Row {
        WorldRect window;
        double scale;
    };
    const Row rows[] = {
        {{0, 0, 5, 20}, 10.0},             // 5 lambda wide: x uses 10, y would allow 21.6
        {{0, 0, 6, 20}, 432.0 / 20},       // 6 lambda: x allows 84.5, y decides
        {{7, 7, 7, 7}, 10.0},              // zoom in with the cursor on the marker
        {{-15, -15, 70, 70}, 432.0 / 85},  // the start window: y decides
        {{0, 0, 1000, 10}, 507.0 / 1000},  // wide: x decides
    };
    for (const Row& r : rows) {
        viewWindow = r.window;
        ComputeViewScale();
        EXPECT_DOUBLE_EQ(scaleY, r.scale) << r.window.x1 << "," << r.window.x2;
        EXPECT_DOUBLE_EQ(scaleX, scaleY);
        // The window's lower-left corner sits on the drawing window's.
        EXPECT_EQ(WorldToScreenX(r.window.x1), drawArea.x1);
        EXPECT_EQ(WorldToScreenY(r.window.y1), drawArea.y1);
    }
}

TEST_F(ViewTest, SetViewWidensTheStoredWindowToWhatIsVisible) {
    SetView(-15, -15, 70, 70);
    // y decides (432 / 85 pixels per lambda), so x shows more than asked for.
    EXPECT_EQ(viewWindow.x1, -15);
    EXPECT_EQ(viewWindow.y1, -15);
    EXPECT_EQ(viewWindow.y2, 70);
    EXPECT_EQ(viewWindow.x2, 85);
    // Redrawing (key X) keeps the same view: fitting the widened 100 x 85 window
    // again would let x decide and shift the grid.
    const double scale = scaleX, ox = offsetX, oy = offsetY;
    const int16_t grid = WorldToScreenX(50);
    RedrawView();
    EXPECT_EQ(viewWindow.x2, 85);
    EXPECT_EQ(viewWindow.y2, 70);
    EXPECT_DOUBLE_EQ(scaleX, scale);
    EXPECT_DOUBLE_EQ(offsetX, ox);
    EXPECT_DOUBLE_EQ(offsetY, oy);
    EXPECT_EQ(WorldToScreenX(50), grid);
}

TEST_F(ViewTest, SetViewTakesTheCornersInEitherOrder) {
    SetView(0, 0, 100, 100);
    const WorldRect w = viewWindow;
    const double scale = scaleX;
    // A zoom out around a marker far left of the window asks for x1 > x2.
    SetView(100, 100, 0, 0);
    EXPECT_DOUBLE_EQ(scaleX, scale);
    EXPECT_GT(scaleY, 0);
    EXPECT_EQ(viewWindow.x1, w.x1);
    EXPECT_EQ(viewWindow.y1, w.y1);
    EXPECT_EQ(viewWindow.x2, w.x2);
    EXPECT_EQ(viewWindow.y2, w.y2);

    SetView(285, -15, 385, 70);  // panned three windows away from the marker at 0, 0
    markerX = markerY = 0;
    mouseX = WorldToScreenX(300);
    mouseY = WorldToScreenY(0);
    ZoomAtMarker(-1);  // asks for x from 570 to 470
    EXPECT_GT(scaleX, 0);
    EXPECT_LT(viewWindow.x1, viewWindow.x2);
    EXPECT_LT(viewWindow.y1, viewWindow.y2);
    EXPECT_EQ(viewWindow.x1, 470);
}

TEST_F(ViewTest, GridStepMovesAlongItsSequenceOnlyWhenSpacingLeavesSevenToThirty) {
    struct Row {
        double scale;
        int16_t before, after;
    };
    const Row rows[] = {
        {5.0, 5, 5},     // 25 pixels: kept
        {1.0, 5, 10},    // 5 pixels: up to 10
        {0.1, 10, 100},  // via 25 and 50
        {20.0, 5, 1},    // 100 pixels, then 40, then 20
        {50.0, 1, 1},    // 50 pixels but nothing below 1
        {0.01, 1, 200},  // 2 pixels at 200: the top of the sequence
        {3.0, 3, 3},     // 9 pixels: even a value off the sequence is kept
        {2.0, 3, 5},     // 6 pixels: the next value of the sequence
        {12.0, 10, 2},   // 120 px: 5 gives 60, 2 gives 24
        {0.4, 10, 25},   // 4 pixels: 25 gives 10
        {0.2, 25, 50},   // 5 pixels: 50 gives 10
    };
    for (const Row& r : rows) {
        scaleX = scaleY = r.scale;
        offsetX = offsetY = 0;
        int16_t step = r.before;
        DrawGrid(step);
        EXPECT_EQ(step, r.after) << "scale " << r.scale << " from " << r.before;
    }
    // The same spacing with the world's edge on the left of the screen (the view a
    // rule violation on a box at x = -32768 gets): 0.0155 pixels per lambda.
    for (const Row& r : {Row{0.0155, 5, 200}, Row{5.0, 5, 5}}) {
        scaleX = scaleY = r.scale;
        offsetX = offsetY = 15 + 32768 * r.scale;
        int16_t step = r.before;
        DrawGrid(step);
        EXPECT_EQ(step, r.after) << "scale " << r.scale << " from " << r.before;
    }
}

TEST_F(ViewTest, RedrawPaintsBoxesOnlyInsideTheDrawingWindow) {
    SetView(0, 0, 100, 100);
    int16_t err = 0;
    AddBox(-50, 10, 200, 20, kPoly, err);  // reaches beyond both sides of the view
    ASSERT_EQ(err, 0);
    RedrawView();
    int16_t y = WorldToScreenY(15);
    int16_t red = drawState.redPlane;
    EXPECT_TRUE(InPlane(drawArea.x1, y, red));
    EXPECT_TRUE(InPlane(300, y, red));
    EXPECT_TRUE(InPlane(drawArea.x2, y, red));
    EXPECT_FALSE(InPlane(drawArea.x1 - 2, y, red));
    EXPECT_FALSE(InPlane(drawArea.x2 + 3, y, red));
    EXPECT_FALSE(InPlane(600, y, red));
}

TEST_F(ViewTest, HiddenAndOutlinedLayersAndHighlightedBoxes) {
    SetView(0, 0, 100, 100);
    int16_t err = 0;
    AddBox(10, 10, 30, 30, kMetal, err);
    int16_t cx = WorldToScreenX(20), cy = WorldToScreenY(20);
    int16_t edge = WorldToScreenX(10);
    EXPECT_TRUE(InPlane(cx, cy, drawState.bluePlane));
    layerShown[kMetal] = 2;
    RedrawView();
    EXPECT_FALSE(InPlane(cx, cy, drawState.bluePlane));
    EXPECT_TRUE(InPlane(edge, cy, drawState.bluePlane));
    layerShown[kMetal] = 0;
    RedrawView();
    EXPECT_FALSE(InPlane(edge, cy, drawState.bluePlane));
    layerShown[kMetal] = 1;
    BoxTable[1]->state = 3;
    RedrawView();
    EXPECT_TRUE(InPlane(edge, cy, drawState.whitePlane));
    EXPECT_FALSE(InPlane(cx, cy, drawState.bluePlane));
}

TEST_F(ViewTest, LabelsShowTheirTextOnlyBelowGridStepTwenty) {
    // Solid glyphs, so the test does not depend on the font file.
    for (char c : std::string("out"))
        for (uint8_t& row : FontGlyphs[static_cast<uint8_t>(c)]) row = 0xFF;
    int16_t err = 0;
    AddLabel(50, 50, "out", err);
    ASSERT_EQ(err, 0);
    struct Row {
        double scale;
        int16_t step;
        bool text;
    };
    const Row rows[] = {{2.0, 10, true}, {0.5, 25, false}};
    for (const Row& r : rows) {
        scaleX = scaleY = r.scale;
        offsetX = offsetY = 100;
        SetErase();
        FillRectAllPlanes(0, 0, maxX, maxY);
        gridStep = r.step;
        ShowLabel(1);
        int16_t x = WorldToScreenX(50), y = WorldToScreenY(50);
        EXPECT_TRUE(InPlane(x - 1, y - 1, drawState.whitePlane));
        EXPECT_TRUE(InPlane(x + 1, y - 1, drawState.whitePlane));
        EXPECT_TRUE(InPlane(x - 1, y + 1, drawState.whitePlane));
        int text = CountInPlane(x + 2, y, x + 30, y + 17, drawState.whitePlane);
        if (r.text)
            EXPECT_GT(text, 10) << r.step;
        else
            EXPECT_EQ(text, 0) << r.step;
    }
}

TEST_F(ViewTest, ZoomInOnTheMarkerAndZoomOutAroundIt) {
    SetView(0, 0, 100, 100);
    markerX = 20;
    markerY = 20;
    mouseX = WorldToScreenX(20);
    mouseY = WorldToScreenY(20);
    ZoomAtMarker(1);
    EXPECT_DOUBLE_EQ(scaleX, 10.0);
    EXPECT_EQ(viewWindow.x1, 20);
    EXPECT_EQ(viewWindow.y1, 20);

    SetView(0, 0, 100, 100);  // 4.32 pixels per lambda, y decides
    mouseX = WorldToScreenX(30);
    mouseY = WorldToScreenY(40);
    ZoomAtMarker(-1);
    // Each side moves out by the distance between the rectangle (20,20)-(30,40) and it.
    // From (0, 0)-(117, 100) to (-20, -20)-(204, 160); x now decides.
    EXPECT_EQ(viewWindow.x1, -20);
    EXPECT_EQ(viewWindow.y1, -20);
    EXPECT_EQ(viewWindow.x2, 204);
}

TEST_F(ViewTest, PansShiftByHalfOrWholeWindows) {
    SetView(0, 0, 100, 100);
    WorldRect w = viewWindow;
    PanRight();
    EXPECT_EQ(viewWindow.x1, w.x2);
    EXPECT_EQ(viewWindow.y1, w.y1);
    PanLeft();
    EXPECT_EQ(viewWindow.x1, w.x1);
    PanUp();
    EXPECT_EQ(viewWindow.y1, w.y2);
    PanDown();
    EXPECT_EQ(viewWindow.y1, w.y1);
    PanHalfRight();
    EXPECT_EQ(viewWindow.x1, w.x1 + (w.x2 - w.x1) / 2);
    PanHalfLeft();
    EXPECT_EQ(viewWindow.x1, w.x1);
    PanHalfUp();
    EXPECT_EQ(viewWindow.y1, w.y1 + (w.y2 - w.y1) / 2);
    PanHalfDown();
    EXPECT_EQ(viewWindow.y1, w.y1);
}

TEST_F(ViewTest, ViewAllFramesTheLayoutWithFiveLambdaToSpare) {
    int16_t err = 0;
    drawOnAdd = false;
    AddBox(100, 200, 140, 260, kMetal, err);
    ViewAll();
    EXPECT_EQ(viewWindow.x1, 95);
    EXPECT_EQ(viewWindow.y1, 195);
    EXPECT_EQ(viewWindow.y2, 265);  // y decides; x is widened
    EXPECT_GE(viewWindow.x2, 145);
}

TEST_F(ViewTest, BracketsHideAndRestoreMarkerCursorAndTheToolsBand) {
    SetView(0, 0, 100, 100);
    ShowCursor();
    HideMarker();
    markerX = 10;
    markerY = 10;
    ShowMarker();
    int16_t mx = WorldToScreenX(10), my = WorldToScreenY(10);
    EXPECT_TRUE(InPlane(mx, my + 3, drawState.whitePlane));
    currentTool = 1;
    BeginDraw();
    EXPECT_TRUE(markerHidden);
    EXPECT_EQ(cursorHidden, 1);
    EXPECT_EQ(bandKind, 0);
    EXPECT_FALSE(InPlane(mx, my + 3, drawState.whitePlane));
    EndDraw();
    EXPECT_FALSE(markerHidden);
    EXPECT_EQ(cursorHidden, 0);
    EXPECT_EQ(bandKind, 1);
    EXPECT_EQ(bandAnchorX, mx);
    EXPECT_EQ(bandAnchorY, my);
    // The paste tool carries a box of the buffer's pixel size.
    currentTool = 4;
    bufferPixelW = 30;
    bufferPixelH = 20;
    BeginDraw();
    EndDraw();
    EXPECT_EQ(bandKind, 3);
    EXPECT_EQ(bandWidth, 30);
    EXPECT_EQ(bandHeight, 20);
    // A marker outside the drawing window anchors the band at its edge.
    BeginDraw();
    markerX = -1000;
    currentTool = 1;
    EndDraw();
    EXPECT_EQ(bandAnchorX, drawArea.x1);
}

TEST_F(ViewTest, PaletteRowTenSelectsLayerTenAndEnterTogglesOutline) {
    // The palette's top 3 pixels lie above swatch 9: row 10.
    mouseX = 560;
    mouseY = 153;
    bool handled = true;
    ChooseLayer(kKeySpace, handled);
    EXPECT_EQ(currentLayer, 10);
    EXPECT_FALSE(handled);
    EXPECT_EQ(currentTool, 1);

    currentTool = 3;
    mouseY = static_cast<int16_t>(mainScreen.paletteY1 + 5 + 15 * 5 + 7);  // row 6, poly
    ChooseLayer(kKeyEnter, handled);
    EXPECT_EQ(currentLayer, 6);
    EXPECT_TRUE(handled);
    EXPECT_EQ(layerShown[6], 2);
    EXPECT_EQ(currentTool, 3);        // a toggle keeps the tool
    ChooseLayer(kKeyEnter, handled);  // an outlined layer comes back filled
    EXPECT_EQ(layerShown[6], 1);
    EXPECT_FALSE(handled);
    EXPECT_EQ(currentTool, 1);
}

TEST_F(ViewTest, StatusTextStaysInsideItsField) {
    for (char c : std::string("ab"))
        for (uint8_t& row : FontGlyphs[static_cast<uint8_t>(c)]) row = 0xFF;
    SelectPlane(drawState.whitePlane);
    SetPaint();
    FillRect(0, 440, maxX, maxY);  // the white around the field
    ShowStatus(std::string(40, 'a') + "b");
    const int16_t white = drawState.whitePlane;
    // Dark characters from x 364 on, the 20th ending at 523; nothing beyond 527.
    EXPECT_FALSE(InPlane(365, 465, white));
    EXPECT_FALSE(InPlane(522, 465, white));
    EXPECT_EQ(CountInPlane(528, 440, maxX, maxY, white), (maxX - 527) * (maxY - 439));
    EXPECT_EQ(CountInPlane(0, 440, 358, maxY, white), 359 * (maxY - 439));

    // A cursor shown elsewhere is still on the screen afterwards, where it was.
    InitScreen();
    HideCursor();
    mouseX = 600;
    mouseY = 300;
    const int before = CountInPlane(590, 280, 620, 305, white);
    ShowCursor();
    const int shown = CountInPlane(590, 280, 620, 305, white);
    ShowStatus("ab");
    EXPECT_EQ(cursorHidden, 0);
    EXPECT_EQ(CountInPlane(590, 280, 620, 305, white), shown);
    HideCursor();
    EXPECT_EQ(CountInPlane(590, 280, 620, 305, white), before);
}

TEST_F(ViewTest, PaletteSwatchesUseTheLayerLooks) {
    DrawLayerPalette(554, 8, false);
    // Swatch L spans y 8 + 15 (L - 1) .. 8 + 15 L; poly (6) is red, metal (7) blue.
    EXPECT_TRUE(InPlane(580, 8 + 15 * 5 + 7, drawState.redPlane));
    EXPECT_TRUE(InPlane(580, 8 + 15 * 6 + 7, drawState.bluePlane));
    EXPECT_FALSE(InPlane(580, 8 + 15 * 6 + 7, drawState.redPlane));
}

namespace {

// Replays the script in this process through the main loop's dispatch.
void Play(const std::string& script) {
    orb_test::ReplayScript(script);
    while (!ScriptPlayedOut()) {
        uint8_t code = 0, scan = 0;
        ReadEvent(code, scan);
        DispatchEvent(code, scan);
    }
}

}  // namespace

// The wheel zooms by 2 about the pointer: the world point under the pointer stays
// under it, wherever in the drawing window the pointer is; up then down comes back
// to the same scale. Outside the drawing window the wheel does nothing.
TEST_F(ViewTest, TheWheelZoomsAboutThePointer) {
    const struct {
        int16_t x, y;  // the pointer, screen pixels
    } points[] = {{100, 100}, {400, 300}, {20, 440}, {515, 20}, {268, 231}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        SetView(-100, -100, 400, 400);
        const int16_t wx = ScreenToWorldX(p.x), wy = ScreenToWorldY(p.y);
        const int width = viewWindow.x2 - viewWindow.x1;
        const std::string at = "move " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        Play(at + "wheel up\n");
        EXPECT_EQ(ScreenToWorldX(p.x), wx);
        EXPECT_EQ(ScreenToWorldY(p.y), wy);
        EXPECT_NEAR(viewWindow.x2 - viewWindow.x1, width / 2, 1);
        Play(at + "wheel down\nwheel down\n");
        EXPECT_EQ(ScreenToWorldX(p.x), wx);
        EXPECT_EQ(ScreenToWorldY(p.y), wy);
        EXPECT_NEAR(viewWindow.x2 - viewWindow.x1, width * 2, 2);
    }
    SetView(-100, -100, 400, 400);
    const WorldRect before = viewWindow;
    Play("move 580 300\nwheel up\n");  // on the tool panel
    EXPECT_EQ(viewWindow.x1, before.x1);
    EXPECT_EQ(viewWindow.x2, before.x2);
}

// A middle-button drag pans: the world point under the press ends under the release;
// a middle drag that starts off the drawing window does nothing.
TEST_F(ViewTest, AMiddleDragPansTheView) {
    SetView(0, 0, 200, 200);
    const int16_t wx = ScreenToWorldX(100), wy = ScreenToWorldY(100);
    Play("move 100 100\npress middle\nmove 300 250\nrelease middle\n");
    EXPECT_EQ(ScreenToWorldX(300), wx);
    EXPECT_EQ(ScreenToWorldY(250), wy);
    const WorldRect before = viewWindow;
    Play("move 580 300\npress middle\nmove 300 250\nrelease middle\n");
    EXPECT_EQ(viewWindow.x1, before.x1);
    EXPECT_EQ(viewWindow.y1, before.y1);
}
