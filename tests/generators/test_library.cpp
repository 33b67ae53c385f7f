// The Library menu as a student meets it: moving through the items, placing contacts
// and transistors at a click, the pad and repetition counts, Insert of a cell file,
// and the messages for what cannot be added, with the dialogs answered by event
// scripts; then the real program placing a transistor from F10 and saving it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dialogs/windows.h"
#include "generators/library.h"
#include "generators/live_boxes.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/button_spots.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

// Inside the drawing window, away from the menu (320, 100)-(530, 300).
constexpr int16_t kClickX = 150, kClickY = 250;

using orb_test::LiveBoxes;
using Rect = orb_test::DeviceBox;

int LiveLabels() {
    int n = 0;
    for (int32_t i = 1; i <= labelCount; ++i) n += LabelTable[i]->state != 0;
    return n;
}

std::string Click(int x, int y) {
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// An input box's initial text taken away and the value typed.
std::string Type(const std::string& value) {
    std::string s = "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n";
    if (!value.empty()) s += "keys " + value + "\n";
    return s + "key Enter\n";
}

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orb_test::StartFreshProgram({true, true}));
        currentTool = 1;
        home = Cwd();
    }
    void TearDown() override { ASSERT_EQ(chdir(home.c_str()), 0); }

    static std::string Cwd() {
        char buf[4096];
        return getcwd(buf, sizeof buf) ? buf : ".";
    }
    // Opens the menu with the cursor at (x, y) and the script answering it; returns
    // what the message boxes reported.
    static std::string Run(const std::string& script, int16_t x = kClickX, int16_t y = kClickY) {
        orb_test::ReplayScript(script);
        InitScreen();  // the palette, so that snapshots show the screen's colours
        SetView(0, 0, 100, 100);
        mouseX = x;
        mouseY = y;
        testing::internal::CaptureStderr();
        CommitHistoryStep();  // what the test drew before is the steps before the item
        OpenLibrary();
        CommitHistoryStep();  // as the main loop closes each command's step
        return testing::internal::GetCapturedStderr();
    }
    static void AddAt(int x1, int y1, int x2, int y2, int16_t layer) {
        int16_t err = 0;
        AddBox(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
               static_cast<int16_t>(y2), layer, err);
        ASSERT_EQ(err, 0);
    }

    std::string home;
};

}  // namespace

TEST_F(LibraryTest, EachItemHasItsPlaceLabelAndPreview) {
    // Item n's button, from the items' corner (330, 105); and the pixels inside it
    // that are not its background, in the picture of the menu opened by F10 (item 1
    // lit, the cursor on it). The counts are those of library/menu.png, checked by
    // eye: a label, a preview's rectangle or its pattern changed changes a count.
    const struct {
        int16_t n, dx, dy;
        int ink;
        const char* label;  // written at (5, 5) in the item
    } rows[] = {
        {1, 0, 0, 389, "diffn"},    {2, 60, 0, 430, "diffp"},  {3, 120, 0, 519, "poly"},
        {4, 0, 60, 765, "metal2"},  {5, 60, 60, 389, "nMOS"},  {6, 120, 60, 496, "pMOS"},
        {7, 0, 120, 512, "Insert"}, {8, 60, 120, 515, "Chip"}, {9, 120, 120, 241, "repXY"},
    };
    Run("key Esc\n");  // the item buttons stay in their slots after the menu closes
    const std::string dir = orb_test::PicturesFolder("library");
    unlink((dir + "/menu.png").c_str());
    const orb_test::RunResult run =
        orb_test::RunOrb("key Space\next F10\nwait 100\nsnap menu.png\nkey Esc\n", {}, dir);
    orb_test::Picture pic;
    ASSERT_TRUE(orb_test::ReadPng(dir + "/menu.png", pic)) << run.err;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        const Button& b = ButtonLevels[2][r.n];
        EXPECT_EQ(b.x1, 330 + r.dx);
        EXPECT_EQ(b.y1, 105 + r.dy);
        EXPECT_EQ(b.x2, 390 + r.dx);
        EXPECT_EQ(b.y2, 165 + r.dy);
        std::map<uint32_t, int> colours;
        for (int y = b.y1 + 1; y < b.y2; ++y)
            for (int x = b.x1 + 1; x < b.x2; ++x) ++colours[pic.At(x, y)];
        int most = 0, all = 0;
        for (const auto& [c, k] : colours) {
            most = std::max(most, k);
            all += k;
        }
        EXPECT_EQ(all - most, r.ink);
        // Every pixel of the label, written alone, is off the background there.
        uint32_t background = 0;
        for (const auto& [c, k] : colours)
            if (k == most) background = c;
        InitScreen();
        SelectPlane(drawState.bluePlane);
        SetInk(1);
        DrawText(static_cast<int16_t>(b.x1 + 5), static_cast<int16_t>(b.y1 + 5), r.label);
        int pixels = 0, missing = 0;
        for (int y = b.y1 + 1; y < b.y2; ++y)
            for (int x = b.x1 + 1; x < b.x2; ++x)
                if ((PixelIndex(static_cast<int16_t>(x), static_cast<int16_t>(y)) >>
                     drawState.bluePlane) &
                    1) {
                    ++pixels;
                    missing += pic.At(x, y) == background;
                }
        EXPECT_GT(pixels, 10);
        EXPECT_EQ(missing, 0);
    }
}

// Up and page up go a row up (+3), down and page down a row down (-3), left and right
// one item, always within 1..9; Enter runs the item then highlighted.
TEST_F(LibraryTest, ArrowsMoveThroughTheItemsWithinTheMenu) {
    struct Case {
        int16_t from;
        const char* key;
        int16_t to;
        const char* finish;  // what ends the item chosen
    };
    const Case cases[] = {
        {7, "Up", 9, "key Enter\n"},  // repXY on an empty drawing: message 6
        {2, "Down", 1, "key Esc\n"}, {1, "Left", 1, "key Esc\n"}, {3, "Right", 4, "key Esc\n"},
        {5, "Down", 2, "key Esc\n"}, {1, "Up", 4, "key Esc\n"},   {1, "PgUp", 4, "key Esc\n"},
        {4, "PgDn", 1, "key Esc\n"}, {2, "Left", 1, "key Esc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.key);
        libraryChoice = c.from;
        const std::string err = Run(std::string("ext ") + c.key + "\nkey Enter\n" + c.finish);
        EXPECT_EQ(libraryChoice, c.to);
        EXPECT_EQ(boxCount, 0);
        EXPECT_EQ(err.find("Error 6") != std::string::npos, c.to == 9) << err;
    }
    // A click off the items chooses none; the menu opens on item 1 next time.
    Run(Click(340, 290));
    EXPECT_EQ(libraryChoice, 0);
    Run("key Enter\nkey Esc\n");
    EXPECT_EQ(libraryChoice, 1);
}

TEST_F(LibraryTest, ContactsHangBelowLeftOfTheClickAndUndoRemovesThem) {
    struct Case {
        int16_t item, kind, lower;  // lower: the outer square's layer
    };
    const Case cases[] = {
        {1, kDiffn, kDiffn}, {2, kDiffp, kDiffp}, {3, kPoly, kPoly}, {4, kMetal2, kMetal2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ClearLayout();
        undoKind = kUndoNothing;
        libraryChoice = c.item;
        const std::string err = Run("key Enter\n" + Click(kClickX, kClickY));
        EXPECT_EQ(err, "");
        const int cx = ScreenToWorldX(kClickX), cy = ScreenToWorldY(kClickY);
        const int h = ContactHalf(c.kind), s = ContactSide(c.kind);
        const std::vector<Rect> outer = LiveBoxes(c.lower);
        ASSERT_EQ(outer.size(), 1u);
        EXPECT_EQ(outer[0], (Rect{cx - h, cy - h, cx - h + s, cy - h + s, c.lower}));
        EXPECT_EQ(LiveBoxes().size(), 3u);
        EXPECT_TRUE(designModified);
        Undo();
        EXPECT_EQ(LiveBoxes().size(), 0u);
    }
    // Escape, or a click outside the drawing window, places nothing and keeps the
    // undo that was pending.
    for (const std::string& end : {std::string("key Esc\n"), Click(600, 300)}) {
        ClearLayout();
        undoKind = kUndoDeleted;
        libraryChoice = 1;
        Run("key Enter\n" + end);
        EXPECT_EQ(boxCount, 0);
        EXPECT_EQ(undoKind, kUndoDeleted);
    }
}

TEST_F(LibraryTest, TransistorsTakeTheAskedSizesWithTheirCornerAtTheClick) {
    struct Case {
        int16_t item, kind;
        const char *width, *length, *gates;
        int16_t w, l, g;  // what is built
        bool well;
    };
    const Case cases[] = {
        {5, kDiffn, "10", "3", "2", 10, 3, 2, false},
        {6, kDiffp, "7", "4", "3", 7, 4, 3, true},
        // Below the minimum width and gate length, and past 100 gates: clamped.
        {5, kDiffn, "1", "1", "500", r201, r302, 100, false},
        // Empty answers take the defaults.
        {6, kDiffp, "", "", "", r201, r303, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.length << " " << c.gates);
        ClearLayout();
        libraryChoice = c.item;
        const std::string err = Run("key Enter\n" + Type(c.width) + Type(c.length) + Type(c.gates) +
                                    Click(kClickX, kClickY));
        EXPECT_EQ(err, "");
        const int cx = ScreenToWorldX(kClickX), cy = ScreenToWorldY(kClickY);
        const MosShape s = MosGeometry(c.w, c.l, c.g);
        EXPECT_EQ(LiveBoxes(c.kind),
                  (std::vector<Rect>{{cx - s.xr, cy - s.yt + r307, cx, cy - r307, c.kind}}));
        const std::vector<Rect> gates = LiveBoxes(kPoly);
        ASSERT_EQ(gates.size(), static_cast<size_t>(c.g));
        EXPECT_EQ(gates[0].x2 - gates[0].x1, c.l);
        EXPECT_EQ(LiveBoxes(kNwell).size(), c.well ? 1u : 0u);
        Undo();
        EXPECT_EQ(LiveBoxes().size(), 0u);
    }
}

// After the transistor's dialogs the device hangs at the cursor and the status panel
// says how to place it: only a click or Enter places it; Esc cancels; other keys
// (V, W: view, save) do nothing meanwhile.
TEST_F(LibraryTest, ADeviceIsPlacedOnlyByAClickOrEnter) {
    const std::string dir = orb_test::MakeTempDir("placekeys");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string dialogs = "key Enter\n" + Type("10") + Type("3") + Type("1");
    struct Case {
        const char* what;
        std::string end;
        bool placed;
    } cases[] = {
        {"V and W, then a click", "key v\nkey W\nkey 8\n" + Click(kClickX, kClickY), true},
        {"Enter", "key Enter\n", true},
        {"Esc", "key v\nkey Esc\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLayout();
        libraryChoice = 5;
        const std::string snap = dir + "/waiting.png";
        EXPECT_EQ(Run(dialogs + "snap " + snap + "\n" + c.end), "");
        EXPECT_EQ(LiveBoxes(kDiffn).size(), c.placed ? 1u : 0u);
        EXPECT_NE(access("untitled.ORB", F_OK), 0);  // W did not save
        // What the status field showed while the device waited.
        orb_test::Picture waiting;
        ASSERT_TRUE(orb_test::ReadPng(snap, waiting));
        ShowStatus("Click/Enter places");
        int differ = 0;
        for (int x = maxX - 280; x <= maxX - 120; ++x)
            for (int y = maxY - 20; y <= maxY - 2; ++y)
                differ += waiting.At(x, y) != PixelColour(x, maxY - y);
        EXPECT_EQ(differ, 0);
    }
}

// The transistor's three input boxes stand lower and lower on the screen; each one is
// alone there, with no frame of the one before it left above it.
TEST_F(LibraryTest, EachInputBoxStandsAlone) {
    const std::string dir = orb_test::MakeTempDir("stacked");
    libraryChoice = 5;
    ClearLayout();
    Run("key Enter\n" + Type("10") + Type("3") + "snap " + dir + "/third.png\n" + Type("1") +
        "snap " + dir + "/placing.png\nkey Esc\n");
    orb_test::Picture third, placing;
    ASSERT_TRUE(orb_test::ReadPng(dir + "/third.png", third));
    ASSERT_TRUE(orb_test::ReadPng(dir + "/placing.png", placing));
    // Above the third box (its top edge at y 200), where the first two stood.
    int differ = 0;
    for (int y = 205; y <= 235; ++y)
        for (int x = 300; x <= 520; ++x) differ += third.At(x, y) != placing.At(x, y);
    EXPECT_EQ(differ, 0);
}

TEST_F(LibraryTest, PadRingCountsComeFromTheInputBoxes) {
    AddAt(0, 0, 40, 30, kMetal);
    libraryChoice = kItemChip;
    const std::string err = Run("key Enter\n" + Type("3") + "key Enter\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(LiveBoxes(kVia).size(), 2u * (3 + 2));
    EXPECT_EQ(LiveLabels(), 2);
    // The marker ends on the last pad: the lowest of the right column.
    Rect last = LiveBoxes(kMetal2).front();
    for (const Rect& pad : LiveBoxes(kMetal2))
        if (pad.x1 > last.x1 || (pad.x1 == last.x1 && pad.y1 < last.y1)) last = pad;
    EXPECT_EQ(markerX, last.x1);
    EXPECT_EQ(markerY, last.y1);
    Undo();
    EXPECT_EQ(LiveBoxes().size(), 1u);
    EXPECT_EQ(LiveLabels(), 0);
}

// The area between the marker and the cursor is arrayed; its label stays where it was
// and is not repeated; Undo takes the repetitions away and leaves the area whole.
TEST_F(LibraryTest, RepeatArraysTheMarkedAreaAndKeepsItsLabel) {
    SetView(0, 0, 100, 100);
    AddAt(2, 2, 12, 6, kMetal);
    AddAt(4, 0, 6, 9, kPoly);      // the area's box is (2, 0)-(12, 9): 10 x 9
    AddAt(2, 50, 80, 60, kDiffn);  // across the area's edge: cut, the inside part repeated
    int16_t err = 0;
    AddLabel(5, 3, "a", err);
    markerX = 0;
    markerY = -1;
    const int16_t sx = WorldToScreenX(20), sy = WorldToScreenY(55);
    libraryChoice = kItemRepeat;
    const std::string msgs = Run("key Enter\n" + Type("3") + "key Enter\n", sx, sy);
    EXPECT_EQ(msgs, "");
    const std::vector<Rect> metal = LiveBoxes(kMetal);
    ASSERT_EQ(metal.size(), 6u);
    // The cut diffusion (2..20 by 50..55 of it) widens the area to 18 by 55.
    EXPECT_EQ(metal.back(), (Rect{2 + 2 * 18, 2 + 55, 12 + 2 * 18, 6 + 55, kMetal}));
    EXPECT_EQ(LiveBoxes(kPoly).size(), 6u);
    EXPECT_EQ(LiveLabels(), 1);
    EXPECT_EQ(LabelTable[1]->state, 1);
    Undo();
    EXPECT_EQ(LiveBoxes(kMetal), (std::vector<Rect>{{2, 2, 12, 6, kMetal}}));
    EXPECT_EQ(LiveBoxes(kPoly), (std::vector<Rect>{{4, 0, 6, 9, kPoly}}));
    // The diffusion is whole again (in pieces, which may overlap): its covered area.
    int area = 0;
    const std::vector<Rect> diffusion = LiveBoxes(kDiffn);
    for (int x = -100; x < 200; ++x)
        for (int y = -100; y < 200; ++y) {
            bool covered = false;
            for (const Rect& r : diffusion)
                covered = covered || (r.x1 <= x && x < r.x2 && r.y1 <= y && y < r.y2);
            area += covered;
        }
    EXPECT_EQ(area, 78 * 10);
    EXPECT_EQ(LiveLabels(), 1);
    // Nothing in the area: message 6, and the label erased with it comes back.
    ClearLayout();
    AddLabel(5, 3, "b", err);
    const std::string none = Run("key Enter\nkey Enter\n", sx, sy);
    EXPECT_NE(none.find("Error 6: No box founded here"), std::string::npos) << none;
    EXPECT_EQ(LiveLabels(), 1);
}

TEST_F(LibraryTest, NoMemoryForTheBoxesShowsMessage8AndAddsNothing) {
    while (boxCount < 10001) AddAt(-100, -100, -99, -99, kPoly);
    tableLimits.boxes = boxCount + 2;  // memory for two more boxes only
    for (int16_t item : {kItemContactDiffn, kItemNmos, kItemChip}) {
        SCOPED_TRACE(item);
        libraryChoice = item;
        std::string script = "key Enter\n";
        if (item == kItemNmos) script += "key Enter\nkey Enter\nkey Enter\n";
        if (item == kItemChip) script += "key Enter\nkey Enter\n";
        if (item != kItemChip) script += Click(kClickX, kClickY);
        script += "key Enter\n";  // closes the message
        const std::string err = Run(script);
        EXPECT_NE(err.find("Error 8: Memory overflow | no memory for boxes."), std::string::npos)
            << err;
        EXPECT_EQ(boxCount, 10001);
        EXPECT_EQ(errorCode, 58);
    }
}

// Insert puts the file's lower-left corner on the marker. A file that cannot be
// opened (12), is no layout or is not read whole (11) leaves the drawing as it was.
TEST_F(LibraryTest, InsertReadsACellAtTheMarkerOrLeavesTheDrawingUnchanged) {
    const std::string dir = orb_test::MakeTempDir("insert");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    orb_test::WriteFile("cell.ORB", "BB(10,10,30,20)\r\nREC(10,10,20,10,ME)\r\nFFIG\r\n");
    orb_test::WriteFile("bad.ORB",
                        "BB(0,0,30,20)\r\nREC(0,0,4,4,PO)\r\nREC(0,70000,4,4,ME)\r\nFFIG\r\n");
    orb_test::WriteFile("text.ORB", "no layout here\r\n");
    AddAt(0, 0, 4, 4, kDiffn);
    markerX = 50;
    markerY = 60;
    libraryChoice = kItemInsert;
    EXPECT_EQ(Run("key Enter\nkey c\nkey Enter\n"), "");
    EXPECT_EQ(LiveBoxes(kMetal), (std::vector<Rect>{{50, 60, 70, 70, kMetal}}));
    EXPECT_TRUE(designModified);
    Undo();
    EXPECT_EQ(LiveBoxes(), (std::vector<Rect>{{0, 0, 4, 4, kDiffn}}));
    struct Case {
        const char* pick;
        const char* message;
    };
    const Case cases[] = {
        {"key b\nkey Enter\n", "Error 11: Syntax error in | bad.ORB file."},
        {"key t\nkey Enter\n", "Error 11: Syntax error in | text.ORB file."},
        {"key z\nkey Enter\nkeys gone\nkey Enter\n", "Error 12: Impossible to find | gone.ORB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ClearLayout();
        AddAt(0, 0, 4, 4, kDiffn);
        designModified = false;
        const std::string err = Run(std::string("key Enter\n") + c.pick + "key Enter\n");
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(LiveBoxes(), (std::vector<Rect>{{0, 0, 4, 4, kDiffn}}));
        EXPECT_EQ(boxCount, 1);
        EXPECT_FALSE(designModified);
    }
}

// The real program: F10, up and right to nMOS, the transistor's sizes typed, a click, Save.
TEST(LibraryRun, F10PlacesATransistorThatIsSaved) {
    // After "v" on an empty layout the view is (-20, -20)-(75, 75) at 432 / 95 pixels
    // per lambda with the window's lower-left corner on (15, 15): world (60, 40) is
    // pixel (379, 288).
    const std::string script = std::string("wait 7000\nkey v\nmove 379 288\next F10\n") +
                               "ext Up\next Right\nkey Enter\n" + Type("10") + Type("2") +
                               Type("2") + "click 379 288\nkey w\nwait 500\nkey Enter\n";
    orb_test::RunResult r = orb_test::RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Rect> saved;
    std::istringstream in(orb_test::ReadFile(r.dir + "/untitled.ORB"));
    std::string line;
    while (std::getline(in, line)) {
        int x, y, w, h;
        char code[3] = {};
        if (std::sscanf(line.c_str(), "REC(%d,%d,%d,%d,%2s", &x, &y, &w, &h, code) == 5)
            saved.push_back({x, y, x + w, y + h,
                             std::string(code) == "DN"   ? kDiffn
                             : std::string(code) == "PO" ? kPoly
                             : std::string(code) == "ME" ? kMetal
                             : std::string(code) == "CO" ? kCont
                                                         : 0});
    }
    // ORB.RUL: W 10, L 2, 2 gates: 22 x 14 with two contacts per end, the upper-right
    // corner on the click.
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), 9u) << orb_test::ReadFile(r.dir + "/untitled.ORB");
    EXPECT_EQ(saved[0], (Rect{38, 28, 60, 38, kDiffn}));
    EXPECT_EQ(
        std::count_if(saved.begin(), saved.end(), [](const Rect& b) { return b.layer == kPoly; }),
        2);
    EXPECT_EQ(
        std::count_if(saved.begin(), saved.end(), [](const Rect& b) { return b.layer == kCont; }),
        4);
}

// Tool 10 stays the current tool after its button opened the menu: a right click in
// the drawing window opens the library again, whose first item places a contact.
TEST(LibraryRun, ARightClickInTheDrawingWindowWithToolTenOpensTheLibrary) {
    // Button 10 opens the menu; Esc closes it unused.
    const orb_test::Spot ten = orb_test::kButtonSpots[10];
    const std::string script = "wait 7000\nkey v\nclick " + std::to_string(ten.x) + " " +
                               std::to_string(ten.y) + " right\nkey Esc\n" +
                               "click 379 288 right\nkey Enter\nclick 379 288\nkey w\n" +
                               "wait 500\nkey Enter\n";
    orb_test::RunResult r = orb_test::RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string saved = orb_test::ReadFile(r.dir + "/untitled.ORB");
    EXPECT_NE(saved.find(",DN)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(",CO)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(",ME)"), std::string::npos) << saved;
}
