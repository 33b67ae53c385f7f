// The netlist viewer: where the sketch places each device (checked on the sketch
// map), what the sketch draws between devices, the text panel's paging, and the
// window closing onto an unchanged screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "extraction/extraction.h"
#include "model/layout.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "spice/headless_script.h"
#include "spice/viewer.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        nmosCount = pmosCount = 0;
    }

    // Nodes 2 .. last, all plain, then the kinds of the listed ones.
    static void Nodes(int16_t last, std::initializer_list<std::pair<int16_t, uint8_t>> kinds) {
        int16_t err = 0;
        while (nodeCount < last) AddNode("?", err);
        for (auto [n, kind] : kinds) NodeTable[n]->kind = kind;
    }
    static void Device(Transistor* table, int32_t& count, int16_t layer, int16_t a, int16_t b) {
        Transistor& t = table[++count];
        t.w = 4;
        t.l = 2;
        t.gate = 2;
        t.sd1 = a < b ? a : b;
        t.sd2 = a < b ? b : a;
        t.layer = layer;
    }
    static void Nmos(int16_t a, int16_t b) { Device(nmosTable, nmosCount, kDiffn, a, b); }
    static void Pmos(int16_t a, int16_t b) { Device(pmosTable, pmosCount, kDiffp, a, b); }

    // The columns of the sketch's devices in sketch order (p-channel first).
    static std::vector<int> Columns(const Sketch& s) {
        std::vector<int> columns;
        for (int i = 1; i <= s.count; ++i) columns.push_back(s.devices[i].column);
        return columns;
    }
};

constexpr int kEnd = kCellEnd, kThrough = kCellThrough;

}  // namespace

TEST_F(ViewerTest, InverterTakesTwoColumnsJoinedByTheOutputLine) {
    // Input 2, output 3, supply net 4 (kind Vdd), ground net 5 (kind Vss).
    Nodes(5, {{4, kKindVdd}, {5, kKindVss}});
    Nmos(3, 5);
    Pmos(3, 4);
    Sketch s;
    PlaceSketch(s);
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.devices[1].layer, kDiffp);  // p-channel devices come first
    EXPECT_EQ(Columns(s), (std::vector<int>{1, 2}));
    // Column 1 ends on rows 3 and 4; column 2 cannot use column 1 because row 4 is
    // taken, and runs through row 4 to row 5.
    EXPECT_EQ(s.map[1][3], kEnd);
    EXPECT_EQ(s.map[1][4], kEnd);
    EXPECT_EQ(s.map[1][5], kCellFree);
    EXPECT_EQ(s.map[2][3], kEnd);
    EXPECT_EQ(s.map[2][4], kThrough);
    EXPECT_EQ(s.map[2][5], kEnd);

    // The output row's line joins the two channels (x 70 .. 115 at y 359); the supply
    // row under it gets none.
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    ClipToScreen();
    DrawSketch(s);
    EXPECT_TRUE(TestPixel(100, 359));
    EXPECT_FALSE(TestPixel(100, 329));
}

TEST_F(ViewerTest, PlacementExamples) {
    struct Case {
        const char* what;
        std::vector<std::pair<int16_t, int16_t>> nmos, pmos;
        std::vector<int> columns;  // p-channel devices first
    };
    const Case cases[] = {
        {"series devices share a column", {{3, 4}, {4, 5}}, {}, {1, 1}},
        {"parallel devices take a column each", {{3, 4}, {3, 4}}, {{3, 4}}, {1, 2, 3}},
        // Placed in the order of the lower node: 2-5 first, though listed second.
        {"the lower node decides the order", {{4, 5}, {2, 5}}, {}, {2, 1}},
        {"a node beyond the map's 15 rows is left out", {{3, 16}, {3, 4}}, {}, {0, 1}},
        {"a node below the map's rows is left out", {{0, 3}, {3, 4}}, {}, {0, 1}},
    };
    for (const Case& c : cases) {
        orb_test::StartFreshProgram();
        nmosCount = pmosCount = 0;
        Nodes(16, {});
        for (auto [a, b] : c.nmos) Nmos(a, b);
        for (auto [a, b] : c.pmos) Pmos(a, b);
        Sketch s;
        PlaceSketch(s);
        EXPECT_EQ(Columns(s), c.columns) << c.what;
    }
}

TEST_F(ViewerTest, SixteenParallelDevicesFillTheFifteenColumns) {
    Nodes(3, {});
    for (int i = 0; i < 16; ++i) Nmos(2, 3);
    Sketch s;
    PlaceSketch(s);
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(s.devices[i].column, i);
    EXPECT_EQ(s.devices[16].column, 0);
    EXPECT_TRUE(s.devices[16].placed);
}

TEST_F(ViewerTest, PagingFortyFiveLines) {
    int16_t top = 0;
    std::vector<int> down, up;
    for (int i = 0; i < 4; ++i) down.push_back(top = PageDown(top, 45));
    for (int i = 0; i < 4; ++i) up.push_back(top = PageUp(top));
    EXPECT_EQ(down, (std::vector<int>{20, 40, 43, 43}));
    EXPECT_EQ(up, (std::vector<int>{23, 3, 0, 0}));
    EXPECT_EQ(PageDown(0, 1), 0);  // a one-line file keeps its line on top
}

TEST_F(ViewerTest, EscClosesOntoTheUnchangedScreen) {
    std::string dir = orb_test::MakeTempDir("viewer");
    orb_test::StartScript("key Esc\n");
    Nodes(5, {{4, kKindVdd}, {5, kKindVss}});
    Nmos(3, 5);
    Pmos(3, 4);
    DrawDesktop();
    static uint8_t before[4][kPlaneBytes];
    std::memcpy(before, displayPlanes, sizeof before);
    ShowNetlist(dir + "/INV.ORB");  // no deck on disk: the text panel stays empty
    HideCursor();                   // the cursor came back on the OK button
    EXPECT_EQ(std::memcmp(before, displayPlanes, sizeof before), 0);
}

TEST_F(ViewerTest, ArrowButtonsPageTheText) {
    // Line i of the deck holds i mod 30 + 1 letters, so the length of the first line
    // shown tells which line is on top. Every letter is a solid block.
    std::string dir = orb_test::MakeTempDir("viewer");
    std::string deck;
    for (int i = 0; i < 45; ++i) deck += std::string(i % 30 + 1, 'x') + "\n";
    orb_test::WriteFile(dir + "/PAGES.CIR", deck);
    std::string script = "snap " + dir + "/0.png\n";
    const char* clicks[] = {"280 50", "280 50", "280 50", "280 50", "220 50", "220 50", "220 50"};
    for (int i = 0; i < 7; ++i)
        script += std::string("click ") + clicks[i] + "\nsnap " + dir + "/" +
                  std::to_string(i + 1) + ".png\n";
    orb_test::StartScript(script + "key Esc\n");
    std::memset(FontGlyphs['x'], 0xFF, kGlyphRows);
    Nodes(3, {});
    Nmos(2, 3);
    ShowNetlist(dir + "/PAGES.ORB");

    // Down three times and once more at the bottom, then up three times.
    const int top[] = {0, 20, 40, 43, 43, 23, 3, 0};
    for (int i = 0; i < 8; ++i) {
        orb_test::Picture p;
        ASSERT_TRUE(orb_test::ReadPng(dir + "/" + std::to_string(i) + ".png", p)) << i;
        // The first line's glyphs stand at x 325 + 8k, y 409 .. 426.
        uint32_t paper = p.At(616, 417);
        int letters = 0;
        while (letters < 36 && p.At(325 + 8 * letters + 3, 417) != paper) ++letters;
        EXPECT_EQ(letters, top[i] % 30 + 1) << "after " << i << " clicks";
    }
}

// A deck line wider than the panel scrolls sideways: 10 characters a step, no further
// than lets the widest line end in the panel, by the arrow buttons or the keys.
TEST_F(ViewerTest, WideLinesScrollSideways) {
    EXPECT_EQ(ScrollSideways(0, 1, 80), 10);
    EXPECT_EQ(ScrollSideways(40, 1, 80), 44);  // 80 - 36: the widest line's end shows
    EXPECT_EQ(ScrollSideways(5, -1, 80), 0);
    EXPECT_EQ(ScrollSideways(0, 1, 30), 0);  // everything fits already
    // The first line: 30 blocks, 5 blanks, 10 blocks (45 characters); the run of blocks
    // at the panel's left edge tells how far the text is scrolled.
    std::string dir = orb_test::MakeTempDir("viewer");
    orb_test::WriteFile(dir + "/WIDE.CIR",
                        std::string(30, 'x') + std::string(5, ' ') + std::string(10, 'x') + "\n");
    std::string script = "snap " + dir + "/0.png\n";
    const char* steps[] = {"click 400 50\n", "ext Right\n", "click 340 50\n", "ext Right\n"};
    for (int i = 0; i < 4; ++i)
        script += std::string(steps[i]) + "snap " + dir + "/" + std::to_string(i + 1) + ".png\n";
    orb_test::StartScript(script + "key Esc\n");
    std::memset(FontGlyphs['x'], 0xFF, kGlyphRows);
    Nodes(3, {});
    Nmos(2, 3);
    ShowNetlist(dir + "/WIDE.ORB");
    const int run[] = {30, 21, 21, 30, 21};  // left edge at 0, 9, 9 (the end), 0, 9
    for (int i = 0; i < 5; ++i) {
        orb_test::Picture p;
        ASSERT_TRUE(orb_test::ReadPng(dir + "/" + std::to_string(i) + ".png", p)) << i;
        uint32_t paper = p.At(616, 417);
        int letters = 0;
        while (letters < 36 && p.At(325 + 8 * letters + 3, 417) != paper) ++letters;
        EXPECT_EQ(letters, run[i]) << "after step " << i;
    }
}

// The netlist tool of the real program, driven the way a user does it: button 6
// (third row right of the tool panel) activated with the right mouse button. The
// title screen takes whatever comes in its first seven seconds. Pointer lines wait
// for the program's next look at the mouse, so the extraction's keyboard polls do
// not take them; a key right after the click would be.
const char kAfterTitle[] = "wait 7000\n";
const char kNetlistButton[] = "click 608 352 right\n";

TEST(NetlistTool, BundledInverterShowsItsDeckAndClosesWithEsc) {
    std::string dir = orb_test::MakeTempDir("tool");
    orb_test::WriteFile(dir + "/inverter.ORB",
                        orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB"));
    // The viewer puts the cursor on its OK button (150, 50); moving there is seen
    // only once the window waits for events, and the snapshot comes after it.
    orb_test::RunResult r = orb_test::RunOrb(
        std::string(kAfterTitle) + kNetlistButton + "move 150 50\nsnap viewer.png\nkey Esc\n",
        {"inverter.ORB"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    std::string deck = orb_test::ReadFile(dir + "/inverter.CIR");
    EXPECT_EQ(deck.rfind("CIRCUIT inverter.ORB\nVDD 1 0 DC 5\n", 0), 0u) << deck;

    orb_test::Picture viewer, after;
    ASSERT_TRUE(orb_test::ReadPng(dir + "/viewer.png", viewer));
    ASSERT_TRUE(orb_test::ReadPng(r.snapshot, after));
    // The window's divider runs between the sketch and the text panel.
    uint32_t body = viewer.At(330, 35);
    for (int y = 35; y < 425; y += 10) EXPECT_NE(viewer.At(320, y), body) << y;
    // The deck's first line stands at the top of the panel: ink in its glyph band,
    // and none in the band of the twentieth line (the deck is shorter).
    auto ink = [&](int y0) {
        int n = 0;
        for (int x = 325; x < 480; ++x)
            for (int y = y0; y < y0 + 18; ++y) n += viewer.At(x, y) != body;
        return n;
    };
    EXPECT_GT(ink(409), 50);
    EXPECT_EQ(ink(409 - 16 * 19), 0);
    // The sketch shows the inverter in the first column: something drawn there.
    int sketch = 0;
    for (int x = 40; x < 80; ++x)
        for (int y = 300; y < 420; ++y) sketch += viewer.At(x, y) != body;
    EXPECT_GT(sketch, 20);
    // Over the drawing window, the window's pale body fills most of the picture while
    // it is open, and none of it is left once Esc has closed it.
    auto bodyPixels = [&](const orb_test::Picture& p) {
        int n = 0;
        for (int y = 30; y <= 447; ++y)
            for (int x = 20; x <= 522; ++x) n += p.At(x, y) == body;
        return n;
    };
    const int area = 503 * 418;
    EXPECT_GT(bodyPixels(viewer), area * 8 / 10);
    EXPECT_LT(bodyPixels(after), area / 100);
}

TEST(NetlistTool, ADrawingWithoutTransistorsGivesMessage15) {
    // A click anywhere closes the message box.
    orb_test::RunResult r =
        orb_test::RunOrb(std::string(kAfterTitle) + kNetlistButton + "click 445 265\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Error 15: No transistor founded | in this drawing."), std::string::npos)
        << r.err;
    // The deck is written all the same: an empty circuit is still a whole deck.
    std::string deck = orb_test::ReadFile(r.dir + "/untitled.CIR");
    EXPECT_NE(deck.find(".END\n"), std::string::npos) << deck;
}

TEST(NetlistTool, AFailedExtractionLeavesTheLastDeckAlone) {
    // Esc during the extraction of 152 separate metal boxes stops it: the deck of an
    // earlier run is neither replaced nor followed by message 15.
    std::string dir = orb_test::MakeTempDir("fail");
    std::string layout = "BB(0,0,1000,4)\r\n";
    for (int i = 0; i < 152; ++i) layout += "REC(" + std::to_string(6 * i) + ",0,4,4,ME)\r\n";
    orb_test::WriteFile(dir + "/many.ORB", layout + "FFIG many.ORB\r\n");
    orb_test::WriteFile(dir + "/many.CIR", "the last good deck\n");
    orb_test::RunResult r = orb_test::RunOrb(
        std::string(kAfterTitle) + kNetlistButton + "key Esc\n", {"many.ORB"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(orb_test::ReadFile(dir + "/many.CIR"), "the last good deck\n");
}
