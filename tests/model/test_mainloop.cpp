// The main screen and its loop: the 26 buttons and their numbers, tool selection
// with its highlight, the point action, button activation, the message box, and
// whole headless sessions of the real program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/windows.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/button_spots.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;
using orb_test::Picture;
using orb_test::RunOrb;
using orb_test::RunResult;

namespace {

using orb_test::kButtonSpots;
using orb_test::Spot;

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        bool ok = false;
        StartUp(ok);
        ASSERT_TRUE(ok);
    }
    static void CursorAt(Spot s) { MoveCursor(s.x, s.y); }
    static bool WhiteAt(Spot s) { return (PixelIndex(s.x, s.y) >> drawState.whitePlane) & 1; }
};

// A session of the real program; its first key takes the title screen away.
RunResult Session(const std::string& script, const std::string& dir = "") {
    return RunOrb("key Space\n" + script, {}, dir);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(MainLoopTest, ButtonsCarryTheNumbersOfTheActivationTable) {
    EXPECT_EQ(buttonLevel, 1);
    EXPECT_EQ(buttonCount, 26);
    for (int16_t n = 1; n <= 26; n++) {
        CursorAt(kButtonSpots[n]);
        EXPECT_EQ(ButtonUnderCursor(), n) << kButtonSpots[n].x << "," << kButtonSpots[n].y;
    }
    for (Spot s : {Spot{528, 300}, Spot{634, 200}, Spot{400, 468}, Spot{9, 200}}) {
        CursorAt(s);
        EXPECT_EQ(ButtonUnderCursor(), 0) << s.x << "," << s.y;
    }
}

TEST_F(MainLoopTest, EachButtonShowsItsOwnPictogramGlyphOrArrow) {
    // What each button holds: a pictogram (tools), a font character (node kinds) or
    // an arrow mark (scroll arrows). Each drawn alone on a button of the same place
    // and style, over the panels' pale blue (colour 14), must give the same pixels
    // inside its border as the main screen (frames around the buttons may cross the
    // border). The menu entries are
    // spans of the bar's text; their rectangles are checked.
    enum What { kIcon, kGlyph, kArrow, kSpan };
    const struct {
        int16_t n;
        What what;
        int16_t mark;            // pictogram kind, font character or arrow kind
        int16_t x1, y1, x2, y2;  // for the fixed buttons; tools are laid out in a grid
    } rows[] = {
        {1, kIcon, 6, 0, 0, 0, 0},
        {2, kIcon, 8, 0, 0, 0, 0},
        {3, kIcon, 12, 0, 0, 0, 0},
        {4, kIcon, 11, 0, 0, 0, 0},
        {5, kIcon, 15, 0, 0, 0, 0},
        {6, kIcon, 7, 0, 0, 0, 0},
        {7, kIcon, 13, 0, 0, 0, 0},
        {8, kIcon, 14, 0, 0, 0, 0},
        {9, kIcon, 16, 0, 0, 0, 0},
        {10, kIcon, 9, 0, 0, 0, 0},
        {11, kSpan, 0, 5, 458, 60, 478},
        {12, kSpan, 0, 67, 458, 144, 478},
        {13, kSpan, 0, 154, 458, 226, 478},
        {14, kSpan, 0, 236, 458, 298, 478},
        {15, kSpan, 0, 305, 458, 360, 478},
        {16, kGlyph, 12, 539, 171, 555, 194},
        {17, kGlyph, 13, 558, 171, 574, 194},
        {18, kGlyph, 7, 577, 171, 593, 194},
        {19, kGlyph, 5, 596, 171, 612, 194},
        {20, kGlyph, 10, 615, 171, 631, 194},
        {23, kArrow, 1, 4, 14, 14, 24},
        {24, kArrow, 0, 4, 424, 14, 434},
        {25, kArrow, 3, 24, 4, 34, 14},
        {26, kArrow, 2, 504, 4, 514, 14},
    };
    const Button* const main = ButtonLevels[1];
    auto pixels = [](const Button& b) {
        std::vector<int> px;
        for (int16_t y = b.y1 + 1; y < b.y2; ++y)
            for (int16_t x = b.x1 + 1; x < b.x2; ++x) px.push_back(PixelIndex(x, y));
        return px;
    };
    std::vector<Button> rects;
    std::vector<std::vector<int>> shown;
    for (const auto& r : rows) {
        rects.push_back(main[r.n]);
        shown.push_back(pixels(main[r.n]));
    }
    for (size_t k = 0; k < std::size(rows); ++k) {
        const auto& r = rows[k];
        const Button& b = rects[k];
        SCOPED_TRACE(r.n);
        if (r.what != kIcon) {
            EXPECT_EQ(b.x1, r.x1);
            EXPECT_EQ(b.y1, r.y1);
            EXPECT_EQ(b.x2, r.x2);
            EXPECT_EQ(b.y2, r.y2);
        }
        if (r.what == kSpan || r.n == currentTool) continue;  // the current tool is lit
        InitScreen();
        for (int p = 0; p < 4; ++p)
            std::memset(displayPlanes[p], (14 >> p) & 1 ? 0xFF : 0, kPlaneBytes);
        PushButtonLevel();
        AddButton(b.x1, b.y1, b.x2, b.y2, r.what == kArrow ? 0 : 2);
        if (r.what == kIcon) DrawIcon(b.x1, b.y1, r.mark);
        if (r.what == kGlyph)
            DrawText(b.x1 + 4, b.y1 + 3, std::string(1, static_cast<char>(r.mark)));
        if (r.what == kArrow) DrawArrowMark(b.x1 + 1, b.y1, r.mark);
        SetOrigin(0, 0);
        PopButtonLevel();
        EXPECT_EQ(pixels(b), shown[k]);
    }
}

TEST_F(MainLoopTest, SelectToolWrapsAndMovesTheHighlight) {
    EXPECT_EQ(currentTool, 1);
    const bool plain20 = WhiteAt(kButtonSpots[20]), lit1 = WhiteAt(kButtonSpots[1]);
    SelectTool(0);
    EXPECT_EQ(currentTool, 20);
    EXPECT_NE(WhiteAt(kButtonSpots[20]), plain20);
    EXPECT_NE(WhiteAt(kButtonSpots[1]), lit1);
    SelectTool(21);
    EXPECT_EQ(currentTool, 1);
    EXPECT_EQ(WhiteAt(kButtonSpots[20]), plain20);
    EXPECT_EQ(WhiteAt(kButtonSpots[1]), lit1);
    SelectTool(7);
    EXPECT_EQ(bandKind, 1);  // zoom in shows its rectangle at once
    SelectTool(2);
    EXPECT_EQ(bandKind, 0);
}

TEST_F(MainLoopTest, ReleasesAndEnterActivateTheButtonUnderTheCursor) {
    CursorAt(kButtonSpots[7]);
    DispatchEvent(kRightRelease, 0);
    EXPECT_EQ(currentTool, 7);
    CursorAt(kButtonSpots[9]);
    DispatchEvent(kKeyEnter, 0);
    EXPECT_EQ(currentTool, 9);
    CursorAt(kButtonSpots[4]);
    DispatchEvent(kLeftRelease, 0);  // outside the drawing window a point acts as Enter
    EXPECT_EQ(currentTool, 4);
    CursorAt(kButtonSpots[14]);
    DispatchEvent(kKeySpace, 0);
    EXPECT_EQ(currentTool, 14);

    const int16_t x1 = viewWindow.x1;
    CursorAt(kButtonSpots[26]);
    DispatchEvent(kRightRelease, 0);
    EXPECT_GT(viewWindow.x1, x1);
    EXPECT_EQ(currentTool, 14);  // scroll arrows select no tool
}

TEST_F(MainLoopTest, ZoomToolsOnTheDrawingWindowZoomTheirOwnWay) {
    // Activating the drawing window runs the current tool's action there.
    const struct {
        int16_t tool;
        bool closer;  // more pixels per lambda afterwards
    } rows[] = {{7, true}, {8, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tool);
        SetView(0, 0, 100, 100);
        const double before = scaleX;
        SelectTool(r.tool);
        CursorAt(kButtonSpots[21]);
        DispatchEvent(kRightRelease, 0);
        EXPECT_EQ(scaleX > before, r.closer) << before << " -> " << scaleX;
        EXPECT_NE(scaleX, before);
    }
}

TEST_F(MainLoopTest, PointOnThePaletteChoosesTheLayerAndTheBoxTool) {
    // The check mark's corner is at (palette x1 + 5, palette y1 - 5 + 15 n), in blue.
    auto marked = [](int16_t n) {
        return (PixelIndex(539, static_cast<int16_t>(-2 + 15 * n)) >> drawState.bluePlane) & 1;
    };
    EXPECT_TRUE(marked(6));  // poly at start
    SelectTool(8);
    // Row n of the palette is 534, 3: n = (y - 3 - 5) div 15 + 1; metal is row 7.
    MoveCursor(580, 8 + 15 * 6 + 7);
    DispatchEvent(kLeftRelease, 0);
    EXPECT_EQ(currentLayer, 7);
    EXPECT_EQ(currentTool, 1);
    EXPECT_FALSE(marked(6));  // the mark the main screen drew is taken away
    EXPECT_TRUE(marked(7));
}

TEST_F(MainLoopTest, PointActionMovesTheMarkerOrDrags) {
    // Press and release at one spot: the marker goes there.
    MoveCursor(300, 200);
    DispatchEvent(kLeftPress, 0);
    DispatchEvent(kLeftRelease, 0);
    int16_t wx, wy;
    MouseWorldPos(wx, wy);
    EXPECT_EQ(markerX, wx);
    EXPECT_EQ(markerY, wy);
    EXPECT_EQ(lastClickX, 300);
    EXPECT_EQ(lastClickY, 200);

    // Press inside a box and release elsewhere: the drag moves the box.
    int16_t err = 0;
    AddBox(10, 10, 20, 20, 6, err);
    ASSERT_EQ(err, 0);
    MoveCursor(WorldToScreenX(15), WorldToScreenY(15));
    DispatchEvent(kLeftPress, 0);
    MoveCursor(WorldToScreenX(20), WorldToScreenY(15));
    DispatchEvent(kLeftRelease, 0);
    EXPECT_EQ(BoxTable[boxCount]->x1, 15);
    EXPECT_EQ(BoxTable[boxCount]->x2, 25);
}

TEST_F(MainLoopTest, RebuildKeepsTheButtonsAndReturnsToTheBoxTool) {
    SelectTool(5);
    RebuildScreen(true);
    EXPECT_EQ(drawState.inverted, 1);
    EXPECT_EQ(buttonCount, 26);
    EXPECT_EQ(currentTool, 1);
    RebuildScreen(true);
    EXPECT_EQ(drawState.inverted, 0);
    CursorAt(kButtonSpots[22]);
    EXPECT_EQ(ButtonUnderCursor(), 22);
}

// ---- The message box ---------------------------------------------------------------------

namespace {

std::vector<uint8_t> Planes() {
    const uint8_t* p = &displayPlanes[0][0];
    return std::vector<uint8_t>(p, p + sizeof displayPlanes);
}

}  // namespace

TEST(MessageBox, TitlesByCode) {
    EXPECT_EQ(MessageTitle(0), "Note 0");
    EXPECT_EQ(MessageTitle(-3), "Note -3");
    EXPECT_EQ(MessageTitle(58), "Error 58");
    std::string first, second;
    MessageLines(58, first, second);
    EXPECT_EQ(first + second, "");
}

TEST(MessageBox, PressesDoNotCloseItAndEverythingIsPutBack) {
    // The padding keeps the script from running out before the test has looked.
    orb_test::StartFreshProgram({}, "press left\nrelease left\nkey Esc\nkey Esc\n");
    MoveCursor(200, 100);  // the pointer follows
    const std::vector<uint8_t> before = Planes();
    const int16_t level = buttonLevel;
    ShowMessage(58);
    EXPECT_EQ(Planes(), before);
    EXPECT_EQ(mouseX, 200);
    EXPECT_EQ(mouseY, 100);
    EXPECT_EQ(buttonLevel, level);
    uint8_t code = 0, scan = 0;
    ReadEvent(code, scan);
    EXPECT_EQ(code, kKeyEscape);  // the press and the release were both the message's
}

// ---- Whole sessions of the real program --------------------------------------------------

TEST(MainLoopRun, PgUpOnToolOneSelectsTwentyAndPgDnComesBack) {
    Picture start, up, back;
    RunResult a = Session("ext F6\n");
    RunResult b = Session("ext PgUp\n");
    RunResult c = Session("ext PgUp\next PgDn\n");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_TRUE(orb_test::ReadPng(a.snapshot, start));
    ASSERT_TRUE(orb_test::ReadPng(b.snapshot, up));
    ASSERT_TRUE(orb_test::ReadPng(c.snapshot, back));
    const Spot one = kButtonSpots[1], twenty = kButtonSpots[20], two = kButtonSpots[2];
    EXPECT_NE(up.At(one.x, one.y), start.At(one.x, one.y));
    EXPECT_NE(up.At(twenty.x, twenty.y), start.At(twenty.x, twenty.y));
    EXPECT_EQ(up.At(two.x, two.y), start.At(two.x, two.y));
    EXPECT_EQ(back.pixels, start.pixels);
}

TEST(MainLoopRun, ClickingToolsLeavesNoCursorBehind) {
    Picture start, clicked;
    RunResult a = Session("move 609 396\next F6\n");
    // Paste, then the box tool again, and back to where the cursor was.
    RunResult b = Session("click 609 396\nclick 559 441\nmove 609 396\next F6\n");
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_TRUE(orb_test::ReadPng(a.snapshot, start));
    ASSERT_TRUE(orb_test::ReadPng(b.snapshot, clicked));
    int differ = 0;  // the status panel shows the clicks' coordinates
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (!(y >= 455 && x >= 355 && x <= 525) && clicked.At(x, y) != start.At(x, y)) differ++;
    EXPECT_EQ(differ, 0);
}

TEST(MainLoopRun, MessageBoxShowsWaitsAndRestores) {
    RunResult r = Session(
        "wait 10\nsnap before.png\nkey u\nsnap during.png\n"
        "press left\nsnap pressed.png\nrelease left\nsnap after.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "Error 7: Sorry, no Undo | available.")) << r.err;
    Picture before, during, pressed, after;
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/before.png", before));
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/during.png", during));
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/pressed.png", pressed));
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/after.png", after));
    const uint32_t paleBlue = 0xAAAAFFu;
    EXPECT_EQ(during.At(300, 320), paleBlue);  // the window body over the black view
    EXPECT_NE(before.At(300, 320), paleBlue);
    EXPECT_EQ(pressed.At(300, 320), paleBlue);  // a press does not close it
    EXPECT_NE(after.At(300, 320), paleBlue);
}

TEST(MainLoopRun, KeyIInAMessagePrintsTheScreen) {
    RunResult r = Session("key u\nkey i\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // An untitled drawing prints into the user's data folder.
    EXPECT_FALSE(orb_test::ReadFile(r.data + "/ORB.PRN").empty());
}

TEST(MainLoopRun, BrokenRuleFileStopsBeforeTheMainLoop) {
    const std::string dir = orb_test::MakeTempDir("badrules");
    orb_test::WriteFile(dir + "/ORB.RUL", "TECH\nabc\nxyz\n");
    RunResult r = Session("key Enter\nkey u\n", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.err, "Error 1: Syntax error in | ORB.RUL file.")) << r.err;
    EXPECT_FALSE(Contains(r.err, "Error 7")) << r.err;
}

TEST(MainLoopRun, MonochromeTwiceGivesTheSameMainScreen) {
    Picture start, mono, twice;
    RunResult a = Session("ext F6\n");  // does nothing, but the cursor meets the pointer
    RunResult b = Session("key m\n");
    RunResult c = Session("key m\nkey M\n");
    ASSERT_TRUE(orb_test::ReadPng(a.snapshot, start));
    ASSERT_TRUE(orb_test::ReadPng(b.snapshot, mono));
    ASSERT_TRUE(orb_test::ReadPng(c.snapshot, twice));
    EXPECT_NE(mono.At(300, 200), start.At(300, 200));
    // Everything but the status panel, which shows the design name after a rebuild;
    // the view too: a rebuild keeps its scale, so the grid stays where it was.
    auto compared = [](int x, int y) { return !(y >= 455 && x >= 355 && x <= 525); };
    int differ = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (compared(x, y) && twice.At(x, y) != start.At(x, y)) differ++;
    EXPECT_EQ(differ, 0);
}

// The status field's pixels (359..527 by 459..477), to compare what two texts show.
std::vector<uint8_t> StatusField() {
    std::vector<uint8_t> pixels;
    for (int16_t y = maxY - 20; y <= maxY - 2; ++y)
        for (int16_t x = maxX - 280; x <= maxX - 280 + kStatusFieldWidth; ++x)
            pixels.push_back(PixelIndex(x, y));
    return pixels;
}

// Resting the pointer on a button names it in the status panel; every button its own
// name. Moving on at once names nothing; back on the drawing the design name returns.
TEST_F(MainLoopTest, TheStatusPanelNamesTheButtonThePointerRestsOn) {
    const char* const names[27] = {"",
                                   "1 draw box",
                                   "2 rule check",
                                   "3 erase area",
                                   "4 paste",
                                   "5 cross-section",
                                   "6 netlist (extracts)",
                                   "7 zoom in",
                                   "8 zoom out",
                                   "9 rotate / mirror",
                                   "10 cell library",
                                   "File menu",
                                   "Simulate (extracts)",
                                   "Compile an equation",
                                   "View the whole",
                                   "Undo",
                                   "Vdd on a node",
                                   "Vss on a node",
                                   "clock on a node",
                                   "pulse on a node",
                                   "mark a node to plot",
                                   "",
                                   "layer cont",
                                   "pan down",
                                   "pan up",
                                   "pan left",
                                   "pan right"};
    auto restOn = [](Spot s, int ms) {
        orb_test::ReplayScript("move " + std::to_string(s.x) + " " + std::to_string(s.y) +
                               "\nwait " + std::to_string(ms) + "\nkey K\n");
        uint8_t code = 0, scan = 0;
        cursorRestHandler = [] { ShowStatus(ButtonNameUnderCursor()); };
        ReadEvent(code, scan);
        cursorRestHandler = nullptr;
        EXPECT_EQ(code, 'K');
        HideCursor();
        return StatusField();
    };
    // Each replay starts from cleared planes: the field holds only what the rest drew.
    for (int16_t n = 1; n <= 26; ++n) {
        if (n == 21) continue;
        SCOPED_TRACE(n);
        const std::vector<uint8_t> seen = restOn(kButtonSpots[n], 400);
        ShowStatus(names[n]);
        EXPECT_EQ(seen, StatusField()) << names[n];
    }
    // Passing over a button without resting names nothing: the field stays as the
    // replay's fresh machine has it, cleared.
    const std::vector<uint8_t> seen = restOn(kButtonSpots[3], 100);
    EXPECT_EQ(seen, std::vector<uint8_t>(seen.size(), 0));
}

// In the real program: rested on tool 5 the panel names it, rested on the drawing
// again it shows the design name.
TEST(MainLoopSession, NamesComeAndGoWithThePointer) {
    RunResult r = Session(
        "move 559 351\nwait 400\nwait 10\nsnap named.png\nmove 200 200\n"
        "wait 400\nwait 10\nsnap back.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    Picture named, back;
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/named.png", named));
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/back.png", back));
    // Some dark pixel of the text differs between "5 cross-section" and "untitled".
    int differ = 0;
    for (int y = 460; y <= 476; ++y)
        for (int x = 364; x <= 520; ++x) differ += named.At(x, y) != back.At(x, y);
    EXPECT_GT(differ, 50);
}
