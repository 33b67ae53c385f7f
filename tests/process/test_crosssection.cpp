// The cross-section view: the mapping of the cut and of heights onto the window, the
// stack of every layer code, the implants below the surface, and whole sessions of
// the real program with tool 5 (both directions, vertical cuts, cuts that find
// nothing). Every picture is also written into crosssection/ beside the test binary
// for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "process/crosssection.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

std::string PicturesDir() {
    return orb_test::PicturesFolder("crosssection");
}

struct Rect {
    int16_t x1, y1, x2, y2, layer;
};

void AddBoxes(const std::vector<Rect>& rects) {
    for (const Rect& r : rects) {
        int16_t err = 0;
        AddBox(r.x1, r.y1, r.x2, r.y2, r.layer, err);
        ASSERT_EQ(err, 0);
    }
    ComputeLayoutBounds();
}

// The colour at a screen point (y up), from the live planes or from a snapshot.
using ColourAt = std::function<uint32_t(int, int)>;

uint32_t LiveColour(int x, int y) {
    return PixelColour(x, maxY - y);
}

// What a point of the window shows: M metal (and the layers drawn like it), P poly,
// O oxide or passivation (a checker, so two neighbouring columns are read), N diffn,
// S substrate (pale blue with dark dots), . nothing; ? anything else.
char Material(const ColourAt& at, int x, int y) {
    const uint32_t c = at(x, y), right = at(x + 1, y);
    switch (c) {
        case 0x5555FF:
            return 'M';
        case 0xAA0000:
            return 'P';
        case 0x00AA00:
            return 'N';
        case 0xAAAAFF:
        case 0x555555:
            return 'S';
        case 0xFFFFFF:
            return 'O';
        case 0x000000:
            return right == 0xFFFFFF ? 'O' : '.';
        default:
            return '?';
    }
}

// One slab of an expected stack: its material and height in height units.
struct Layer {
    char material;
    int16_t height;
};

// Checks the middle row of every slab of the stack at column x, that the top slab
// reaches its top row, and that nothing is drawn just above it: a slab a few units
// too low or too high anywhere in the stack moves the top.
void ExpectStack(const ColourAt& at, int x, const std::vector<Layer>& stack,
                 const std::string& what) {
    int16_t level = 0;
    for (const Layer& l : stack) {
        const int16_t top = static_cast<int16_t>(level + l.height);
        const int y = (HeightToScreenY(level) + HeightToScreenY(top)) / 2;
        EXPECT_EQ(Material(at, x, y), l.material)
            << what << ": slab from " << level << " to " << top << " at y " << y;
        level = top;
    }
    if (!stack.empty() && stack.back().material != '.') {
        EXPECT_EQ(Material(at, x, HeightToScreenY(level)), stack.back().material)
            << what << ": top row at height " << level;
    }
    const int above = HeightToScreenY(level) + 2;
    EXPECT_EQ(Material(at, x, above), '.') << what << ": above the top at y " << above;
}

// Every row of the window's column x whose material is m, as the span [first, last].
std::pair<int, int> Span(const ColourAt& at, int x, char m) {
    int first = -1, last = -1;
    for (int y = processWindow.y1; y <= processWindow.y2; ++y)
        if (Material(at, x, y) == m) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

// The rows of material m at column x run from y1 to y2. A slab shares its first and
// last row with the slab below and above it, where either may show, so each end may
// lie one row inside.
void ExpectSpan(const ColourAt& at, int x, char m, int y1, int y2, const std::string& what) {
    const auto [first, last] = Span(at, x, m);
    EXPECT_TRUE(first == y1 || first == y1 + 1)
        << what << ": first row " << first << ", not " << y1;
    EXPECT_TRUE(last == y2 || last == y2 - 1) << what << ": last row " << last << ", not " << y2;
}

// The window's pixels, to compare two pictures of it.
std::vector<uint32_t> WindowPixels(const ColourAt& at) {
    std::vector<uint32_t> px;
    for (int y = processWindow.y1; y <= processWindow.y2; ++y)
        for (int x = processWindow.x1; x <= processWindow.x2; ++x) px.push_back(at(x, y));
    return px;
}

class CrossSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram({true, false});
        InitPatterns();
        drawOnAdd = false;
    }
    static CutStretches cut;
};
CutStretches CrossSectionTest::cut;

}  // namespace

TEST_F(CrossSectionTest, CutAndHeightsMapOntoTheWindow) {
    EXPECT_EQ(processWindow.surfaceY, 289);
    cut.start = 10;
    cut.end = 51;  // 409 pixels over 41 lambda: 9.98 a lambda
    EXPECT_EQ(CutToScreenX(cut, 10), 180);
    EXPECT_EQ(CutToScreenX(cut, 11), 190);
    EXPECT_EQ(CutToScreenX(cut, 51), 589);
    EXPECT_EQ(CutToScreenX(cut, 60), 589);  // kept inside the window
    EXPECT_EQ(CutToScreenX(cut, 0), 180);
    cut.end = 10;  // a length below 2 counts as 2
    EXPECT_EQ(CutToScreenX(cut, 11), 385);
    // 0.35 pixels a unit, halves away from zero.
    const std::pair<int16_t, int> heights[] = {{0, 289},    {12, 293},   {54, 308}, {-80, 261},
                                               {-170, 230}, {230, 370},  {10, 293}, {-10, 286},
                                               {1000, 439}, {-1000, 140}};
    for (auto [h, y] : heights) EXPECT_EQ(HeightToScreenY(h), y) << h;
}

TEST_F(CrossSectionTest, EveryStackCodeHasItsSlabs) {
    // One stretch per code, 10 lambda wide with 10 lambda of nothing between, all on
    // one cut; no diffusion, so the oxide under poly is 50 and the poly 25.
    struct Row {
        int16_t code;
        std::vector<int16_t> layers;
        std::vector<Layer> stack;
    };
    const Layer kPassivationOnly = {'O', 230};
    const std::vector<Row> rows = {
        {0, {kNwell}, {kPassivationOnly}},
        {1, {kPoly}, {{'O', 50}, {'P', 25}, {'O', 140}}},
        {2, {kMetal}, {{'O', 140}, {'M', 50}, {'O', 50}}},
        {3, {kPoly, kMetal}, {{'O', 50}, {'P', 25}, {'O', 50}, {'M', 50}, {'O', 96}}},
        {4, {kMetal2}, {{'O', 230}, {'M', 50}, {'O', 50}}},
        {5, {kPoly, kMetal2}, {{'O', 50}, {'P', 25}, {'O', 140}, {'M', 50}, {'O', 50}}},
        {6, {kMetal, kMetal2}, {{'O', 140}, {'M', 50}, {'O', 50}, {'M', 50}, {'O', 50}}},
        {7,
         {kPoly, kMetal, kMetal2},
         {{'O', 50}, {'P', 25}, {'O', 50}, {'M', 50}, {'O', 50}, {'M', 50}, {'O', 50}}},
        {10, {kMetal, kCont}, {{'M', 180}, {'O', 50}}},
        {11, {kPoly, kMetal, kCont}, {{'O', 50}, {'P', 25}, {'M', 40}, {'M', 50}, {'O', 96}}},
        {14, {kMetal, kMetal2, kCont}, {{'M', 180}, {'O', 50}, {'M', 50}, {'O', 50}}},
        {22, {kMetal, kMetal2, kVia}, {{'O', 140}, {'M', 50}, {'M', 40}, {'M', 50}, {'O', 50}}},
        {23,
         {kPoly, kMetal, kMetal2, kVia},
         {{'O', 50}, {'P', 25}, {'O', 50}, {'M', 50}, {'M', 40}, {'M', 50}, {'O', 50}}},
        // Codes the table does not know get an empty outline 184 high.
        {8, {kCont}, {{'.', 184}}},
        // A passivation box opens the passivation over its stretch.
        {2, {kMetal, kPassiv}, {{'O', 140}, {'M', 50}}},
    };
    std::vector<Rect> boxes;
    for (size_t k = 0; k < rows.size(); ++k)
        for (int16_t layer : rows[k].layers)
            boxes.push_back({static_cast<int16_t>(20 * k + 10), 0,
                             static_cast<int16_t>(20 * k + 20), 10, layer});
    AddBoxes(boxes);
    const int16_t end = static_cast<int16_t>(20 * rows.size() + 10);
    ASSERT_TRUE(FindStretches(0, 5, end, 5, cut));
    for (int mono = 0; mono < 2; ++mono) {
        InitScreen();
        if (mono) ToggleMonochrome();
        DrawCrossSection(cut);
        EXPECT_TRUE(WritePng(PicturesDir() + (mono ? "/stacks_mono.png" : "/stacks_colour.png")));
        if (mono) break;
        for (size_t k = 0; k < rows.size(); ++k) {
            const int16_t j = static_cast<int16_t>(2 * k + 2);  // stretch from 20 k + 10
            EXPECT_EQ(StackCode(cut, j), rows[k].code) << "row " << k;
            const int x = CutToScreenX(cut, static_cast<int16_t>(20 * k + 15));
            ExpectStack(LiveColour, x, rows[k].stack, "code " + std::to_string(rows[k].code));
        }
        // The empty stretches between carry the passivation alone.
        ExpectStack(LiveColour, CutToScreenX(cut, 5), {kPassivationOnly}, "empty stretch");
    }
    // The unknown stack is an outline: its frame is white, its inside black.
    InitScreen();
    DrawCrossSection(cut);
    const int x8 = CutToScreenX(cut, static_cast<int16_t>(20 * 13 + 15));
    EXPECT_EQ(LiveColour(x8, HeightToScreenY(184) - 1), 0xFFFFFFu);
    EXPECT_EQ(LiveColour(x8, HeightToScreenY(90)), 0x000000u);
}

TEST_F(CrossSectionTest, ImplantsBelowTheSurface) {
    // A p-channel transistor in its well, an n-channel one beside it in the substrate.
    AddBoxes({{0, 0, 40, 20, kNwell},
              {5, 5, 35, 15, kDiffp},
              {18, 0, 22, 20, kPoly},
              {50, 5, 80, 15, kDiffn},
              {63, 0, 67, 20, kPoly}});
    ASSERT_TRUE(FindStretches(-5, 10, 85, 10, cut));
    DrawCrossSection(cut);
    EXPECT_TRUE(WritePng(PicturesDir() + "/implants_colour.png"));
    const int16_t ys = processWindow.surfaceY;
    // Rows and columns where the well's dots (row 3, columns 1 and 5 of the pattern)
    // and the substrate's (rows 3 and 4, column 7) fall.
    auto column = [](int16_t world, int mod) {
        int x = CutToScreenX(cut, world);
        while (x % 8 != mod) ++x;
        return x;
    };
    const int dotRow =
        ys - 40 - ((ys - 40) % 8) + 3;  // between the diffusion and the well's bottom
    const int wellX = column(2, 1), substrateX = column(45, 1);
    EXPECT_EQ(PixelIndex(wellX, dotRow), 15);      // the well's dot
    EXPECT_EQ(PixelIndex(wellX + 6, dotRow), 14);  // no substrate dot in the well
    EXPECT_EQ(PixelIndex(substrateX, dotRow), 14);
    EXPECT_EQ(PixelIndex(substrateX + 6, dotRow), 15);        // the substrate's dot
    EXPECT_EQ(PixelIndex(wellX, HeightToScreenY(-175)), 14);  // below the well
    // diffp: green cut by black diagonals, 80 deep; none under its gate.
    const int diffpX = CutToScreenX(cut, 10);
    int green = 0, black = 0;
    for (int y = HeightToScreenY(-79); y < ys; ++y) {
        green += PixelIndex(diffpX, y) == 2;
        black += PixelIndex(diffpX, y) == 0;
    }
    EXPECT_GT(green, 15);
    EXPECT_GT(black, 1);
    EXPECT_EQ(PixelIndex(diffpX, HeightToScreenY(-82)) & 8, 8);  // the well under it
    EXPECT_NE(PixelIndex(CutToScreenX(cut, 20), ys - 10), 2);
    EXPECT_NE(PixelIndex(CutToScreenX(cut, 20), ys - 10), 0);
    // diffn: plain green.
    EXPECT_EQ(PixelIndex(CutToScreenX(cut, 55), ys - 10), 2);
    EXPECT_EQ(PixelIndex(CutToScreenX(cut, 65), ys - 10) & 8, 8);
}

// ---- Whole sessions of the real program ------------------------------------------------

namespace {

constexpr int kToolFiveX = 559, kToolFiveY = 351;

class CrossSectionRun : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram({}, "key Space\n");  // takes the title screen away
        bool ok = false;
        StartUp(ok);
        ASSERT_TRUE(ok);
        drawOnAdd = false;
    }
    void TearDown() override {
        if (capturing) ::testing::internal::GetCapturedStderr();
    }

    // The layout, shown in the window (-10, -10)-(50, 50) at 7.2 pixels a lambda.
    static void Layout(const std::vector<Rect>& rects) {
        AddBoxes(rects);
        SetView(-10, -10, 50, 50);
    }
    static std::string Point(int16_t wx, int16_t wy) {
        const int16_t x = WorldToScreenX(wx), y = WorldToScreenY(wy);
        EXPECT_EQ(ScreenToWorldX(x), wx);
        EXPECT_EQ(ScreenToWorldY(y), wy);
        return std::to_string(x) + " " + std::to_string(y);
    }
    static void Pump(int events) {
        for (int i = 0; i < events; ++i) {
            uint8_t code = 0, scan = 0;
            ReadEvent(code, scan);
            DispatchEvent(code, scan);
        }
    }
    static std::vector<uint8_t> Planes() {
        const uint8_t* p = &displayPlanes[0][0];
        return std::vector<uint8_t>(p, p + sizeof displayPlanes);
    }

    // The marker set at `from` with a click, tool 5 picked, and a right click at `to`
    // that runs it: three clicks, six events.
    // The first click comes a second after the last one, so that a marker already
    // standing there is not double-clicked (which shows the node information).
    static std::string CutScript(int16_t fx, int16_t fy, int16_t tx, int16_t ty) {
        return "wait 1000\nclick " + Point(fx, fy) + "\nclick " + std::to_string(kToolFiveX) + " " +
               std::to_string(kToolFiveY) + "\nmove " + Point(tx, ty) +
               "\npress right\nrelease right\n";
    }
    // Runs the cut; the open view is written to name.png and closed by `close`.
    // Returns false when the screen afterwards differs from the one before the tool.
    bool CutFromTo(int16_t fx, int16_t fy, int16_t tx, int16_t ty, const std::string& name,
                   orb_test::Picture& picture, const std::string& close = "key Space\n") {
        const std::string path = PicturesDir() + "/" + name + ".png";
        std::string error;
        EXPECT_TRUE(
            LoadEventScript(CutScript(fx, fy, tx, ty) + "snap " + path + "\n" + close, error))
            << error;
        Pump(5);  // up to the right press, which shows the coordinates
        EXPECT_EQ(currentTool, 5);
        const std::vector<uint8_t> before = Planes();
        Pump(1);
        EXPECT_TRUE(orb_test::ReadPng(path, picture)) << path;
        return Planes() == before;
    }
    // A cut that finds nothing: message 6 is shown, closed with a key, and the
    // screen is what it was.
    void ExpectNothingFound(int16_t fx, int16_t fy, int16_t tx, int16_t ty) {
        std::string error;
        ASSERT_TRUE(LoadEventScript(CutScript(fx, fy, tx, ty) + "key Space\n", error)) << error;
        Pump(5);
        const std::vector<uint8_t> before = Planes();
        ::testing::internal::CaptureStderr();
        capturing = true;
        Pump(1);
        capturing = false;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Error 6: No box founded here"), std::string::npos) << err;
        EXPECT_EQ(Planes(), before);
    }
    bool capturing = false;
};

const std::vector<Rect> kNmos = {{0, 10, 40, 20, kDiffn}, {18, 0, 22, 30, kPoly}};

}  // namespace

TEST_F(CrossSectionRun, NmosCutShowsTheChannelUndoped) {
    Layout(kNmos);
    orb_test::Picture right, left;
    EXPECT_TRUE(CutFromTo(0, 15, 40, 15, "nmos", right));
    // Three stretches: diffn, diffn under poly, diffn.
    ASSERT_EQ(crossSectionCut.cutCount, 4);
    EXPECT_EQ(crossSectionCut.cutPositions[2], 18);
    EXPECT_EQ(crossSectionCut.cutPositions[3], 22);
    const ColourAt at = [&](int x, int y) { return right.At(x, y); };
    const int16_t ys = processWindow.surfaceY;
    const int diff = CutToScreenX(crossSectionCut, 9), gate = CutToScreenX(crossSectionCut, 20);
    ExpectSpan(at, diff, 'N', HeightToScreenY(-80), ys, "diffn");
    EXPECT_EQ(Material(at, gate, ys - 10), 'S');  // no diffusion under the gate
    // Over diffusion: 12 units of gate oxide (4 pixels), then 42 of poly.
    ExpectSpan(at, gate, 'P', HeightToScreenY(12), HeightToScreenY(54), "poly");
    for (int y = ys + 1; y < HeightToScreenY(12); ++y) EXPECT_EQ(Material(at, gate, y), 'O') << y;
    ExpectStack(at, gate, {{'O', 12}, {'P', 42}, {'O', 140}}, "gate");
    ExpectStack(at, diff, {{'O', 230}}, "diffusion");

    // Drawn from right to left, the cut gives the same picture.
    EXPECT_TRUE(CutFromTo(40, 15, 0, 15, "nmos_right_to_left", left));
    EXPECT_EQ(WindowPixels([&](int x, int y) { return left.At(x, y); }), WindowPixels(at));
}

TEST_F(CrossSectionRun, VerticalCutOfATurnedTransistorGivesTheSamePicture) {
    // kNmos turned a quarter: x and y swapped.
    Layout({{10, 0, 20, 40, kDiffn}, {0, 18, 30, 22, kPoly}});
    orb_test::Picture vertical, turned;
    EXPECT_TRUE(CutFromTo(15, 0, 15, 40, "nmos_vertical", vertical));
    EXPECT_FALSE(crossSectionCut.alongX);
    ClearLayout();
    Layout(kNmos);
    EXPECT_TRUE(CutFromTo(0, 15, 40, 15, "nmos_again", turned));
    EXPECT_EQ(WindowPixels([&](int x, int y) { return vertical.At(x, y); }),
              WindowPixels([&](int x, int y) { return turned.At(x, y); }));
    // A slanted cut as wide as high also runs along y, down the middle column.
    ClearLayout();
    Layout({{10, 0, 20, 40, kDiffn}, {0, 18, 30, 22, kPoly}});
    EXPECT_TRUE(CutFromTo(5, 0, 25, 20, "square_cut", turned));
    EXPECT_FALSE(crossSectionCut.alongX);
    EXPECT_EQ(crossSectionCut.line, 15);
}

TEST_F(CrossSectionRun, PmosInItsWell) {
    Layout({{-5, 0, 45, 30, kNwell}, {0, 10, 40, 20, kDiffp}, {18, 0, 22, 30, kPoly}});
    orb_test::Picture p;
    EXPECT_TRUE(CutFromTo(-8, 15, 48, 15, "pmos_well", p));
    const ColourAt at = [&](int x, int y) { return p.At(x, y); };
    // Under the gate the well, not the diffusion, reaches the surface; beyond the well
    // the substrate starts.
    const int gate = CutToScreenX(crossSectionCut, 20);
    EXPECT_EQ(Material(at, gate, processWindow.surfaceY - 10), 'S');
    ExpectStack(at, gate, {{'O', 12}, {'P', 42}, {'O', 140}}, "p gate");
    const int diff = CutToScreenX(crossSectionCut, 9);
    int green = 0;
    for (int y = HeightToScreenY(-79); y < processWindow.surfaceY; ++y)
        green += p.At(diff, y) == 0x00AA00u;
    EXPECT_GT(green, 10);
}

TEST_F(CrossSectionRun, ContactAndViaStacks) {
    // A contact: metal down to the surface where the contact is, on oxide beside it.
    Layout({{0, 0, 40, 20, kDiffn}, {16, 6, 24, 14, kCont}, {12, 2, 28, 18, kMetal}});
    orb_test::Picture c;
    EXPECT_TRUE(CutFromTo(0, 10, 40, 10, "contact_stack", c));
    const ColourAt cat = [&](int x, int y) { return c.At(x, y); };
    const int contact = CutToScreenX(crossSectionCut, 20);
    ExpectSpan(cat, contact, 'M', processWindow.surfaceY, HeightToScreenY(180), "contact");
    ExpectStack(cat, contact, {{'M', 180}, {'O', 50}}, "contact");
    ExpectStack(cat, CutToScreenX(crossSectionCut, 14), {{'O', 140}, {'M', 50}, {'O', 50}},
                "metal beside");

    // A via: metal, via and metal 2 on the thick oxide.
    ClearLayout();
    Layout({{0, 0, 40, 20, kMetal}, {16, 6, 24, 14, kVia}, {12, 2, 28, 18, kMetal2}});
    orb_test::Picture v;
    EXPECT_TRUE(CutFromTo(0, 10, 40, 10, "via_stack", v));
    const ColourAt vat = [&](int x, int y) { return v.At(x, y); };
    const int via = CutToScreenX(crossSectionCut, 20);
    ExpectSpan(vat, via, 'M', HeightToScreenY(140), HeightToScreenY(280), "via");
    ExpectStack(vat, CutToScreenX(crossSectionCut, 14),
                {{'O', 140}, {'M', 50}, {'O', 50}, {'M', 50}, {'O', 50}}, "metal 2 beside");
}

TEST_F(CrossSectionRun, APressDoesNotCloseTheViewItsReleaseDoes) {
    Layout(kNmos);
    orb_test::Picture open, pressed;
    const std::string pressedPath = PicturesDir() + "/nmos_pressed.png";
    EXPECT_TRUE(CutFromTo(0, 15, 40, 15, "nmos_open", open,
                          "press left\nsnap " + pressedPath + "\nrelease left\n"));
    ASSERT_TRUE(orb_test::ReadPng(pressedPath, pressed));
    EXPECT_EQ(pressed.pixels, open.pixels);
}

TEST_F(CrossSectionRun, MonochromeDrawsInBlackOnWhite) {
    Layout(kNmos);
    RebuildScreen(true);
    orb_test::Picture p;
    EXPECT_TRUE(CutFromTo(0, 15, 40, 15, "nmos_mono", p));
    const int gate = CutToScreenX(crossSectionCut, 20);
    int black = 0, white = 0;
    for (int y = HeightToScreenY(13); y < HeightToScreenY(53); ++y)
        (p.At(gate, y) == 0 ? black : white)++;
    EXPECT_GT(black, 3);  // the poly's pattern
    EXPECT_GT(white, 3);
    EXPECT_EQ(p.At(gate, processWindow.y2 - 5), 0xFFFFFFu);  // white paper above the stack
}

TEST_F(CrossSectionRun, CutsThatFindNothingShowMessageSixAndLeaveTheScreen) {
    Layout({{0, 0, 40, 30, kMetal}});
    ExpectNothingFound(10, 10, 10, 10);  // the marker on the cursor
    ExpectNothingFound(5, 10, 30, 12);   // inside one box
    SetView(-10, -10, 150, 150);
    ExpectNothingFound(60, 60, 120, 90);  // away from the layout
}

// "i" prints the open view on the dot-matrix printer and closes it: the substrate
// below the surface comes out white where the layout behind the window is black.
TEST_F(CrossSectionRun, TheIKeyPrintsTheViewAndClosesIt) {
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    const std::string dir = orb_test::MakeTempDir("crossprint");
    // The untitled drawing's dump lands in the user's data folder, made here.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    printerIsHp = 0;
    Layout(kNmos);
    const int x = 300, y = processWindow.surfaceY - 40;  // in the substrate
    const int band = y / 8, bit = y % 8;
    auto printedDot = [&](const std::string& dump) {
        const size_t column = 3 + static_cast<size_t>(59 - band) * (4 + 640 + 2) + 4 + x;
        return column < dump.size() && ((static_cast<uint8_t>(dump[column]) >> bit) & 1);
    };
    ASSERT_EQ(Material(LiveColour, x, y), '.');  // the drawing window's black
    orb_test::Picture p;
    EXPECT_TRUE(CutFromTo(0, 15, 40, 15, "nmos_printed", p, "key i\n"));
    const std::string dump = orb_test::ReadFile(dir + "/orb/ORB.PRN");
    EXPECT_EQ(dump.size(), 3 + 60 * (4 + 640 + 2) + 4 + 2u);  // every band, not aborted
    EXPECT_FALSE(printedDot(dump));
    EXPECT_EQ(Material([&](int px, int py) { return p.At(px, py); }, x, y), 'S');
    EXPECT_EQ(chdir(home), 0);
}
