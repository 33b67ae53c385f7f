// Buttons in levels, their hit testing and highlight, windows and arrow marks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/windows.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"

using namespace orb;

namespace {

// Exercises the button table, the window frame and the arrow marks through shared global state,
// with no real display or mouse. Tests register buttons, set the cursor globals directly, then
// check the returned button number, the table slots or the pixels in the display planes. Buttons
// are numbered from 1 in order of registration, and 0 means that no button was hit. Because the
// table, planes, origin and cursor are globals, the fixture resets the platform, screen, buttons
// and origin before a test body runs.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitScreen();
        ResetButtons();
        SetOrigin(0, 0);
    }
    static void CursorAt(int16_t x, int16_t y) {
        mouseX = x;
        mouseY = y;
    }
    // Copies the planes as one flat run of bytes, so a before and after comparison catches a
    // change at any pixel, not just at probed points.
    static std::vector<uint8_t> Planes() {
        const uint8_t* p = &displayPlanes[0][0];
        return std::vector<uint8_t>(p, p + sizeof displayPlanes);
    }
};

}  // namespace

TEST_F(WindowsTest, HitTestingPrefersLaterButtonsAndCountsTheBorder) {
    AddButton(10, 10, 100, 100, 0);
    AddButton(50, 50, 150, 150, 1);
    AddButton(0, 200, 15, 240, 4);  // registered shrunk to 1, 201 - 14, 239
    // Edges count as inside: (100, 100) is the far corner of button 1 but also lies in button 2,
    // so the later one wins. For the shrunk button 3, x = 0 and x = 15 already miss.
    const struct {
        int16_t x, y, want;
    } cases[] = {
        {10, 10, 1},   {100, 100, 2}, {75, 75, 2}, {50, 49, 1},   {150, 150, 2},
        {151, 150, 0}, {9, 10, 0},    {1, 201, 3}, {14, 239, 3},  {0, 220, 0},
        {15, 220, 0},  {7, 200, 0},   {7, 240, 0}, {300, 300, 0},
    };
    for (const auto& c : cases) {
        CursorAt(c.x, c.y);
        EXPECT_EQ(ButtonUnderCursor(), c.want) << c.x << "," << c.y;
    }
}

TEST_F(WindowsTest, SlotHundredAbsorbsOverflowWithoutTouchingOtherLevels) {
    PushButtonLevel();
    // Placed in the next level first, so that a write running past the end of level 1 would show
    // up as a changed x1 here.
    AddButton(600, 400, 610, 410, 0);  // level 2 slot 1
    PopButtonLevel();
    // x2 carries the call number, which tells afterwards whose data a slot holds.
    for (int i = 0; i < 101; i++) AddButton(0, 0, static_cast<int16_t>(i + 1), 5, 0);
    EXPECT_EQ(buttonCount, 100);
    EXPECT_EQ(ButtonLevels[1][100].x2, 101);  // the 101st overwrote slot 100
    EXPECT_EQ(ButtonLevels[1][99].x2, 99);
    EXPECT_EQ(ButtonLevels[2][1].x1, 600);
    EXPECT_EQ(ButtonLevels[0][1].x1, kClearedX1);
}

TEST_F(WindowsTest, PoppingALevelRecountsTheButtonsBeneath) {
    ClearButtons();
    // Button n covers x from 10(n - 1) to 10(n - 1) + 9, so the later probe at x = 255 must find
    // number 26.
    for (int16_t i = 0; i < 26; i++) AddButton(i * 10, 0, i * 10 + 9, 9, 0);
    PushButtonLevel();
    EXPECT_EQ(buttonLevel, 2);
    EXPECT_EQ(buttonCount, 0);
    AddButton(300, 300, 360, 330, 2);
    AddButton(300, 200, 360, 230, 2);
    CursorAt(305, 305);
    EXPECT_EQ(ButtonUnderCursor(), 1);
    CursorAt(5, 5);
    EXPECT_EQ(ButtonUnderCursor(), 0);  // the main screen's buttons are out of reach
    PushButtonLevel();                  // a dialog from a dialog reuses level 2
    EXPECT_EQ(buttonLevel, 2);
    // One pop is enough after two pushes, because the second push stayed on level 2.
    PopButtonLevel();
    EXPECT_EQ(buttonLevel, 1);
    EXPECT_EQ(buttonCount, 26);
    CursorAt(255, 5);
    EXPECT_EQ(ButtonUnderCursor(), 26);
    // Popping on the lowest dialog-free level must leave both the level and its count alone.
    PopButtonLevel();
    EXPECT_EQ(buttonLevel, 1);
    EXPECT_EQ(buttonCount, 26);
}

TEST_F(WindowsTest, PopStopsAtTheFirstClearedSlotAndAtNinetyNine) {
    for (int i = 0; i < 100; i++) AddButton(0, 0, 10, 10, 0);
    PushButtonLevel();
    PopButtonLevel();
    // The count is rebuilt by scanning slots, and the scan ends at 99 even though 100 buttons were
    // registered.
    EXPECT_EQ(buttonCount, 99);
    ClearButtons();
    AddButton(0, 0, 10, 10, 0);
    AddButton(20, 0, 30, 10, 0);
    // Slot 3 is empty, so the scan ends there with 2. The slots were filled above, so this also
    // relies on ClearButtons having emptied slot 3.
    ButtonLevels[1][4] = Button{0, 0, 10, 10, 0};  // beyond a gap: not counted
    PushButtonLevel();
    PopButtonLevel();
    EXPECT_EQ(buttonCount, 2);
}

TEST_F(WindowsTest, InvertingTwiceRestoresAndBadNumbersDoNothing) {
    for (int16_t style = 0; style <= 4; style++) {
        // Makes the new button number 1 again, which keeps 0, 2 and -1 out of range for each
        // style.
        ResetButtons();
        AddButton(100, 100, 160, 130, style);
        const std::vector<uint8_t> before = Planes();
        // 0 is what ButtonUnderCursor returns for a miss, so passing that result on must draw
        // nothing.
        InvertButton(0);
        InvertButton(2);
        InvertButton(-1);
        EXPECT_EQ(Planes(), before) << "style " << style;
        InvertButton(1);
        EXPECT_NE(Planes(), before) << "style " << style;
        InvertButton(1);
        EXPECT_EQ(Planes(), before) << "style " << style;
    }
}

TEST_F(WindowsTest, RaisedButtonHighlightFlipsItsEdgesInBlueAndRed) {
    AddButton(100, 100, 160, 130, 2);
    SelectPlane(drawState.bluePlane);
    // y grows upwards, so y = 100 is the bottom edge. TestPixel reads the selected plane, hence
    // the SelectPlane before each probe.
    const bool bottomBlue = TestPixel(130, 100);
    SelectPlane(drawState.redPlane);
    const bool leftRed = TestPixel(100, 115);
    SelectPlane(drawState.whitePlane);
    const bool insideWhite = TestPixel(130, 115);
    InvertButton(1);
    SelectPlane(drawState.bluePlane);
    EXPECT_NE(TestPixel(130, 100), bottomBlue);
    SelectPlane(drawState.redPlane);
    EXPECT_NE(TestPixel(100, 115), leftRed);
    SelectPlane(drawState.whitePlane);
    EXPECT_NE(TestPixel(130, 115), insideWhite);
}

TEST_F(WindowsTest, CursorGoesToTheButtonCentre) {
    AddButton(425, 255, 465, 275, 2);
    AddButton(0, 0, 15, 40, 4);
    CursorToButton(1);
    EXPECT_EQ(mouseX, 445);
    EXPECT_EQ(mouseY, 265);
    // Halves are dropped: (1 + 14) / 2 gives 7, and (1 + 39) / 2 gives 20.
    CursorToButton(2);  // the stored, shrunk rectangle 1, 1 - 14, 39
    EXPECT_EQ(mouseX, 7);
    EXPECT_EQ(mouseY, 20);
    // No third button exists, so the cursor stays where button 2 put it.
    CursorToButton(3);
    EXPECT_EQ(mouseX, 7);
}

TEST_F(WindowsTest, ButtonLooksInColour) {
    // On a pale blue panel (planes 1, 2 and 3) every part of a button shows.
    SetPaint();
    FillRectAllPlanes(0, 0, maxX, maxY);
    SetErase();
    // Filling all planes gives index 15; erasing the blue plane, bit 0, leaves 14 as the panel
    // colour.
    FillRectInPlane(0, 0, maxX, maxY, drawState.bluePlane);
    AddButton(100, 100, 160, 130, 2);  // raised: black outline, white bottom and right
    AddButton(200, 100, 260, 130, 3);  // pale blue block in a black frame
    AddButton(300, 100, 360, 130, 1);  // blue outline
    EXPECT_EQ(PixelIndex(100, 115), 0);
    EXPECT_EQ(PixelIndex(130, 130), 0);
    EXPECT_EQ(PixelIndex(130, 100), 8);
    EXPECT_EQ(PixelIndex(160, 115), 8);
    EXPECT_EQ(PixelIndex(130, 115), 14);
    // The frame of style 3 lies one pixel outside the given rectangle, at x = 199 and y = 99.
    EXPECT_EQ(PixelIndex(199, 115), 0);
    EXPECT_EQ(PixelIndex(230, 99), 0);
    EXPECT_EQ(PixelIndex(230, 115), 14);
    EXPECT_EQ(PixelIndex(300, 115), 15);
    EXPECT_EQ(PixelIndex(330, 115), 14);
    // Drawing buttons must hand back the blue plane and ink 1, although erasing was in force
    // before.
    EXPECT_EQ(drawState.selectedPlane, drawState.bluePlane);
    EXPECT_EQ(drawState.ink, 1);
}

TEST_F(WindowsTest, TitledWindowGrowsByTheTitleBar) {
    DrawWindow(0, 0, 100, 20, "");
    EXPECT_EQ(PixelIndex(50, 20), 14);  // pale blue body
    EXPECT_EQ(PixelIndex(50, 30), 0);

    // Starts afresh because the first window covered points probed below, such as (50, 8) and (8,
    // 20).
    InitScreen();
    DrawWindow(10, 10, 100, 20, "Quit ?");
    EXPECT_EQ(PixelIndex(50, 42), 14);  // the title bar reaches y2 + 22
    EXPECT_EQ(PixelIndex(50, 43), 8);   // white top edge
    EXPECT_EQ(PixelIndex(50, 45), 0);
    EXPECT_EQ(PixelIndex(50, 21), 15);  // the line under the title bar
    EXPECT_EQ(PixelIndex(50, 20), 14);
    EXPECT_EQ(PixelIndex(101, 20), 15);  // dark grey shadow on the right
    EXPECT_EQ(PixelIndex(50, 8), 15);    // and at the bottom
    EXPECT_EQ(PixelIndex(8, 20), 8);     // white left edge
    EXPECT_EQ(drawState.selectedPlane, drawState.bluePlane);
}

TEST_F(WindowsTest, TitleIsCutToTheRoomOfTheBar) {
    // A solid glyph for every letter, so that each drawn character shows.
    for (int c = 'A'; c <= 'Z'; c++) std::memset(FontGlyphs[c], 0xFF, kGlyphRows);
    // Redraws from a fresh screen, so two pictures can differ only through their titles.
    auto picture = [&](const std::string& title) {
        InitScreen();
        DrawWindow(0, 100, 200, 120, title);
        return Planes();
    };
    // (200 - 0 - 25) div 8 = 21 characters fit.
    const std::string fits(21, 'A');
    EXPECT_EQ(picture(fits + "BBBB"), picture(fits));
    // Guards the other side of the limit: the 21st character must really be drawn, not cut too
    // early.
    EXPECT_NE(picture(fits.substr(0, 20)), picture(fits));
}

TEST_F(WindowsTest, ArrowMarksKeepTheOriginAndLightTheirSides) {
    SetOrigin(100, 100);
    DrawArrowMark(10, 10, 0);  // up: corners 110,110  114,120  118,110
    EXPECT_EQ(drawState.originX, 100);
    EXPECT_EQ(drawState.originY, 100);
    SelectPlane(drawState.whitePlane);
    EXPECT_TRUE(TestPixel(113, 110));   // the lit base
    EXPECT_FALSE(TestPixel(113, 111));  // inside stays as it was
    // Taken after the valid mark, so the unknown kind must leave that mark as well as the
    // background untouched.
    const std::vector<uint8_t> before = Planes();
    DrawArrowMark(10, 10, 7);  // no such kind
    EXPECT_EQ(Planes(), before);
}
