// The editor driven headless the way a student uses it: drawing, dragging, erasing,
// pasting, rotating, the palette, wires and labels, undo. The layout is checked in
// the file the session saves, messages on standard error, colours in snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/orb_run.h"

using namespace orb_test;

namespace {

// After "v" on an empty layout the view is (-20, -20)-(75, 75) at 432 / 95 pixels
// per lambda, the window's lower-left corner on the drawing window's (15, 15).
int Sx(int x) {
    return static_cast<int>(std::lround(15 + (x + 20) * (432.0 / 95)));
}
int Sy(int y) {
    return Sx(y);
}

std::string At(int x, int y) {
    return std::to_string(Sx(x)) + " " + std::to_string(Sy(y));
}

// Script lines.
std::string MarkerAt(int x, int y) {
    return "click " + At(x, y) + "\n";
}
std::string RunToolAt(int x, int y) {
    return "click " + At(x, y) + " right\n";
}
std::string Drag(int px, int py, int rx, int ry) {
    return "move " + At(px, py) + "\npress left\nmove " + At(rx, ry) + "\nrelease left\n";
}
// Tool buttons fill the tool panel (534, 239)-(634, 464) in two columns of 50 x 45
// from the top left.
std::string Tool(int n) {
    int x = 534 + 50 * ((n - 1) % 2) + 25, y = 464 - 45 * ((n - 1) / 2) - 22;
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
}
// The title screen goes after 7 s of the clock; "v" then shows the empty layout.
const char* const kStart = "wait 7000\nkey v\n";
const char* const kSave = "key w\nwait 500\nkey Enter\n";  // Save, Yes after the pause

struct SavedBox {
    int x1, y1, x2, y2;
    std::string layer;
    bool operator==(const SavedBox& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && layer == o.layer;
    }
    bool operator<(const SavedBox& o) const {
        return std::tie(x1, y1, x2, y2, layer) < std::tie(o.x1, o.y1, o.x2, o.y2, o.layer);
    }
};
std::ostream& operator<<(std::ostream& os, const SavedBox& b) {
    return os << b.layer << "(" << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2 << ")";
}

// The boxes of the saved layout ("REC(x, y, width, height, code)"), sorted.
std::vector<SavedBox> SavedBoxes(const RunResult& r) {
    std::vector<SavedBox> boxes;
    std::istringstream in(ReadFile(r.dir + "/untitled.ORB"));
    std::string line;
    while (std::getline(in, line)) {
        int x, y, w, h;
        char code[3] = {};
        if (std::sscanf(line.c_str(), "REC(%d,%d,%d,%d,%2s", &x, &y, &w, &h, code) == 5)
            boxes.push_back({x, y, x + w, y + h, code});
    }
    std::sort(boxes.begin(), boxes.end());
    return boxes;
}

// The label lines of the saved layout: "name x y" followed by its property line.
std::vector<std::string> SavedLabels(const RunResult& r) {
    std::vector<std::string> labels;
    std::istringstream in(ReadFile(r.dir + "/untitled.ORB"));
    std::string line, property;
    while (std::getline(in, line)) {
        if (line.rfind("TITLE ", 0) != 0) continue;
        std::getline(in, property);
        for (std::string* t : {&line, &property})
            if (!t->empty() && t->back() == '\r') t->pop_back();
        labels.push_back(line + " / " + property);
    }
    return labels;
}

bool IsRed(uint32_t c) {
    return (c >> 16 & 0xFF) >= 0x80 && (c >> 8 & 0xFF) < 0x80 && (c & 0xFF) < 0x80;
}

}  // namespace

TEST(EditingSession, PasteAtStartThenDrawAndUndoTwice) {
    std::string script = std::string(kStart) + Tool(4) + RunToolAt(30, 30) + "key Enter\n" +
                         Tool(1) + MarkerAt(0, 0) + RunToolAt(10, 6) + "snap drawn.png\n" +
                         "key u\nsnap undone.png\nkey u\nkey Enter\n";
    RunResult r = RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    size_t m10 = r.err.find("Error 10: Buffer empty,");
    size_t m7 = r.err.find("Error 7: Sorry, no Undo");
    ASSERT_NE(m10, std::string::npos) << r.err;
    ASSERT_NE(m7, std::string::npos) << r.err;
    EXPECT_LT(m10, m7);
    EXPECT_EQ(r.err.find("Error 7", m7 + 1), std::string::npos) << "one undo worked";
    Picture drawn, undone;
    ASSERT_TRUE(ReadPng(r.dir + "/drawn.png", drawn));
    ASSERT_TRUE(ReadPng(r.dir + "/undone.png", undone));
    // Inside the box, away from grid dots (every 5 lambda).
    for (auto [x, y] : {std::pair{2, 3}, std::pair{8, 1}, std::pair{9, 4}}) {
        EXPECT_TRUE(IsRed(drawn.At(Sx(x), Sy(y)))) << x << "," << y;
        EXPECT_FALSE(IsRed(undone.At(Sx(x), Sy(y)))) << x << "," << y;
    }
    EXPECT_FALSE(IsRed(drawn.At(Sx(12), Sy(3))));
}

TEST(EditingSession, DragStretchesAnEdgeThenMovesTheBox) {
    std::string script = std::string(kStart) + MarkerAt(0, 0) + RunToolAt(10, 6) +
                         Drag(10, 3, 15, 3) + Drag(5, 3, 8, 5) + kSave;
    RunResult r = RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SavedBoxes(r), (std::vector<SavedBox>{{3, 2, 18, 8, "PO"}}));
}

TEST(EditingSession, EraseAcrossABoxThenPasteTwice) {
    std::string erase = std::string(kStart) + MarkerAt(0, 0) + RunToolAt(10, 6) + Tool(3) +
                        MarkerAt(5, -2) + RunToolAt(8, 10);
    RunResult cut = RunOrb(erase + kSave);
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(SavedBoxes(cut), (std::vector<SavedBox>{{0, 0, 5, 6, "PO"}, {8, 0, 10, 6, "PO"}}));

    RunResult pasted = RunOrb(erase + Tool(4) + RunToolAt(8, 6) + RunToolAt(30, 20) + kSave);
    ASSERT_EQ(pasted.status, 0) << pasted.err;
    EXPECT_EQ(
        SavedBoxes(pasted),
        (std::vector<SavedBox>{
            {0, 0, 5, 6, "PO"}, {5, 0, 8, 6, "PO"}, {8, 0, 10, 6, "PO"}, {27, 14, 30, 20, "PO"}}));
    EXPECT_EQ(pasted.err.find("Error"), std::string::npos) << pasted.err;
}

TEST(EditingSession, RotateAndMirrorTheExamples) {
    std::string script = std::string(kStart) + MarkerAt(0, 0) + RunToolAt(4, 2) + MarkerAt(20, 0) +
                         RunToolAt(21, 2) + Tool(9) + MarkerAt(0, 0) + RunToolAt(4, 2) +
                         MarkerAt(24, 2) + RunToolAt(20, 0) + kSave;
    RunResult r = RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SavedBoxes(r), (std::vector<SavedBox>{{1, -1, 3, 3, "PO"}, {23, 0, 24, 2, "PO"}}));
}

TEST(EditingSession, PaletteRowTenDrawsGateAndEnterOutlinesALayer) {
    // A plain click on the palette's top rows picks layer 10 and the box tool.
    std::string script = std::string(kStart) + Tool(3) + "click 560 153\n" + MarkerAt(0, 0) +
                         RunToolAt(10, 6) + kSave;
    RunResult r = RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SavedBoxes(r), (std::vector<SavedBox>{{0, 0, 10, 6, "GN"}}));

    // Enter on the poly swatch shows poly as an outline only.
    RunResult o = RunOrb(std::string(kStart) + MarkerAt(0, 0) + RunToolAt(10, 6) +
                         "move 580 90\nkey Enter\nmove " + At(40, 40) + "\n");
    ASSERT_EQ(o.status, 0) << o.err;
    Picture p;
    ASSERT_TRUE(ReadPng(o.snapshot, p));
    EXPECT_FALSE(IsRed(p.At(Sx(2), Sy(3))));
    EXPECT_TRUE(IsRed(p.At(Sx(0), Sy(3))));
}

TEST(EditingSession, WiresOfWidthThreeAndFour) {
    std::string script =
        std::string(kStart) + MarkerAt(0, 0) + "ext F4\nkey Backspace\nkeys 3\nkey Enter\n" +
        "move " + At(10, 2) + "\next F3\n" + MarkerAt(0, 20) + "ext F4\nkey Backspace\nkeys 4\n" +
        "key Enter\nmove " + At(1, 29) + "\next F3\n" +
        // An invalid width keeps 4; the wire goes on from the marker (0, 29).
        "ext F4\nkey Backspace\nkeys abc\nkey Enter\nmove " + At(10, 30) + "\next F3\n" + kSave;
    RunResult r = RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SavedBoxes(r),
              (std::vector<SavedBox>{
                  {-2, 18, 2, 31, "PO"}, {-2, 27, 12, 31, "PO"}, {-1, -2, 12, 1, "PO"}}));
}

TEST(EditingSession, RenamingALabelToVddMakesItASupplyLabel) {
    std::string script = std::string(kStart) + MarkerAt(30, 30) + "key t\nkeys out\nkey Enter\n" +
                         MarkerAt(31, 29) +  // 1 lambda diagonally away still edits it
                         "key t\nkey Backspace\nkey Backspace\nkey Backspace\nkeys Vdd\n" +
                         "key Enter\n" + MarkerAt(40, 40) + "key t\nkeys vdd\nkey Enter\n" + kSave;
    RunResult r = RunOrb(script);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> labels = SavedLabels(r);
    ASSERT_EQ(labels.size(), 2u) << ReadFile(r.dir + "/untitled.ORB");
    EXPECT_EQ(labels[0], "TITLE 30 30  #Vdd / $1 1000 0 ");  // kind 0, high level 5 V
    EXPECT_EQ(labels[1], "TITLE 40 40  #vdd / $- 1000 0 ");  // a new label stays plain
}
