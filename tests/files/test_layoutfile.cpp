// The native layout file: the writer's exact bytes, the reader's tolerance, the
// inserting read, and saves that fail without losing the old file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;
using orb_test::InChild;
using orb_test::MakeTempDir;
using orb_test::ReadFile;
using orb_test::WriteFile;

namespace {

// Each test here runs in a fresh program with a temporary folder of its own. Operations that may
// open a message box go through Run, and a test then checks the 1-based tables, the saved bytes
// and `messages`. The static helpers can also be called from lambdas that do not capture the
// fixture.
class LayoutFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        dir = MakeTempDir("lay");
        chmod(dir.c_str(), 0777);  // reachable by the unprivileged child of the save tests
    }

    // Runs an operation that may show message boxes: each is dismissed by a queued
    // Enter and reported as one line on standard error, collected in `messages`.
    void Run(const std::function<void()>& op) {
        // The Enters are queued before the operation starts, because a message box waits inside
        // it. Three leave room for more than the single message the tests expect, so a surplus box
        // shows up in `messages` as a failed comparison.
        for (int i = 0; i < 3; ++i) TypeAheadKey(13, 0);
        // Google Test allows one capture of standard error at a time, so the operation passed in
        // must not start a capture itself.
        testing::internal::CaptureStderr();
        op();
        messages = testing::internal::GetCapturedStderr();
    }
    // The text goes to the file as given, so each test chooses its own line ends. The name is
    // always in.ORB in the test's folder, which is why the expected messages can spell out the
    // path.
    void Read(const std::string& text, bool insert = false) {
        WriteFile(dir + "/in.ORB", text);
        Run([&] { ReadLayout(dir + "/in.ORB", insert); });
    }

    // Within the fixture this name hides the type, so the tests write orb::Box when they mean the
    // record. Arguments must fit 16 bits, as the casts do not check them. A failed ASSERT leaves
    // only this helper, but the test is still marked as failed.
    static void Box(int x1, int y1, int x2, int y2, int16_t layer) {
        int16_t err = 0;
        AddBox(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), layer, err);
        ASSERT_EQ(err, 0);
    }
    // AddLabel appends, so the new label is the one at labelCount; kind and state are then set
    // directly. The point must be free, since AddLabel creates nothing on an occupied one and the
    // last label would be changed instead. The reference lets a caller set a stimulus in the same
    // statement.
    static Label& Title(int x, int y, const std::string& name, uint8_t kind, uint8_t state = 1) {
        int16_t err = 0;
        AddLabel(int16_t(x), int16_t(y), name, err);
        Label& l = *LabelTable[labelCount];
        l.kind = kind;
        l.state = state;
        return l;
    }

    std::string dir;
    std::string messages;
};

// A small layout with every kind of label, a deleted box and a deleted label.
void BuildSample() {
    // The boxes are chosen for the bounds as well: the live ones span -20..10 by -30..100, which
    // becomes BB(-20,-30,10,100). The deleted box reaching 30 does not widen it, nor does the
    // label at x 12.
    int16_t err = 0;
    AddBox(-5, 2, 3, 14, kPoly, err);
    AddBox(0, 0, 10, 4, kMetal, err);
    AddBox(20, 20, 30, 30, kDiffn, err);
    BoxTable[3]->state = 0;  // in the paste buffer: not stored
    AddBox(-20, -30, -10, 100, kUnknownLayer, err);
    // Times are in seconds here and in nanoseconds in the file. The rows cover both marks of a
    // kind, since state picks the property letter: a clock gives $c for state 2 and $C for state
    // 1, a pulse $p or $P, a plain label $v or $-.
    const struct {
        int16_t x, y;
        const char* name;
        uint8_t kind, state;
        int16_t high, low;
        double s1, s2, s3, s4;
    } labels[] = {
        {12, 30, "in1", kKindClock, 2, 1000, 0, 5e-9, 1e-8, 2e-9, 2e-8},
        {1, 2, "clk", kKindClock, 1, 800, 10, 0.25e-9, 123.456e-9, 0, 1e-6},
        {2, 3, "p", kKindPulse, 1, 1000, 0, 1e-9, 2e-9, 3e-9, 4e-9},
        {3, 4, "pm", kKindPulse, 2, 1000, 0, 0, 0, 0, 0},
        {4, 5, "vdd", kKindVdd, 1, 1000, 0, 0, 0, 0, 0},
        {5, 6, "gnd", kKindVss, 1, 1000, 0, 0, 0, 0, 0},
        {6, 7, "n1", kKindPlain, 1, 1000, 0, 0, 0, 0, 0},
        {7, 8, "out", kKindPlain, 2, 1000, 0, 0, 0, 0, 0},
        {8, 9, "gone", kKindPlain, 0, 1000, 0, 0, 0, 0, 0},
    };
    // The kind, state, levels and times are set on the record after AddLabel has made it. Stimulus
    // times occupy elements 1 to 4; element 0 is left alone.
    for (const auto& d : labels) {
        AddLabel(d.x, d.y, d.name, err);
        Label& l = *LabelTable[labelCount];
        l.kind = d.kind;
        l.state = d.state;
        l.highLevel = d.high;
        l.lowLevel = d.low;
        l.stimulus[1] = d.s1;
        l.stimulus[2] = d.s2;
        l.stimulus[3] = d.s3;
        l.stimulus[4] = d.s4;
    }
}

// A temporary file is recognised by a leading dot together with ".ORB." inside the name, so
// chip.ORB itself does not count. A folder that cannot be opened gives false, so a wrong path
// cannot pass as a tidy folder.
bool NoTemporaryFilesIn(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool clean = true;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 2 && n[0] == '.' && n.find(".ORB.") != std::string::npos) clean = false;
    }
    closedir(d);
    return clean;
}

}  // namespace

TEST_F(LayoutFileTest, WritesTheFormatByteForByte) {
    BuildSample();
    SetVirtualClockMs(0);  // the replay clock, so the VERSION line is known
    designModified = true;
    std::string name = dir + "/chip.ORB";
    Run([&] { WriteLayout(name); });
    EXPECT_EQ(messages, "");
    const std::string want =
        "VERSION  3.01.00   9: 0\r\n"  // the headless clock: 3 January 2000, 9:00
        "FIG #" +
        name +
        "\r\n"
        "BB(-20,-30,10,100)\r\n"
        "REC(-5,2,8,12,PO)\r\n"
        "REC(0,0,10,4,ME)\r\n"
        "REC(-20,-30,10,130,OX)\r\n"
        "TITLE 12 30  #in1\r\n"
        "$c 1000 0   5.00  10.00   2.00  20.00 \r\n"
        "TITLE 1 2  #clk\r\n"
        "$C 800 10   0.25 123.46   0.00 1000.00 \r\n"
        "TITLE 2 3  #p\r\n"
        "$P 1000 0   1.00   2.00   3.00   4.00 \r\n"
        "TITLE 3 4  #pm\r\n"
        "$p 1000 0   0.00   0.00   0.00   0.00 \r\n"
        "TITLE 4 5  #vdd\r\n"
        "$1 1000 0 \r\n"
        "TITLE 5 6  #gnd\r\n"
        "$0 1000 0 \r\n"
        "TITLE 6 7  #n1\r\n"
        "$- 1000 0 \r\n"
        "TITLE 7 8  #out\r\n"
        "$v 1000 0 \r\n"
        "FFIG " +
        name + "\r\n";
    EXPECT_EQ(ReadFile(name), want);
    EXPECT_FALSE(designModified);
    EXPECT_EQ(designName, name);
}

TEST_F(LayoutFileTest, AnEmptyLayoutWritesTheDefaultBounds) {
    std::string name = dir + "/empty.ORB";
    Run([&] { WriteLayout(name); });
    std::string text = ReadFile(name);
    // FFIG directly after BB also proves that no box or title line was written.
    EXPECT_NE(text.find("\r\nBB(-15,-15,70,70)\r\nFFIG "), std::string::npos) << text;
}

TEST_F(LayoutFileTest, WriteThenReadGivesBackEveryLiveRecord) {
    BuildSample();
    std::string name = dir + "/round.ORB";
    Run([&] { WriteLayout(name); });
    // The labels are held by value, because ClearLayout runs between the two snapshots and
    // pointers into the table would not keep the old contents.
    struct Snapshot {
        std::vector<std::array<int, 5>> boxes;
        std::vector<Label> labels;
    } before, after;
    // Records with state 0 are left out, since the file does not store them; live ones are
    // therefore compared by their order, not by their table index.
    auto take = [](Snapshot& s) {
        for (int i = 1; i <= boxCount; ++i) {
            const orb::Box& b = *BoxTable[i];
            if (b.state) s.boxes.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
        }
        for (int i = 1; i <= labelCount; ++i)
            if (LabelTable[i]->state) s.labels.push_back(*LabelTable[i]);
    };
    take(before);
    // A plain read adds to what is already in the tables, so without this the second snapshot
    // would hold each record twice or miss labels whose points are taken.
    ClearLayout();
    Run([&] { ReadLayout(name, false); });
    EXPECT_EQ(messages, "");
    take(after);
    EXPECT_EQ(after.boxes, before.boxes);
    ASSERT_EQ(after.labels.size(), before.labels.size());
    for (size_t i = 0; i < before.labels.size(); ++i) {
        const Label &a = after.labels[i], &b = before.labels[i];
        SCOPED_TRACE(b.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.state, b.state);
        EXPECT_EQ(a.highLevel, b.highLevel);
        EXPECT_EQ(a.lowLevel, b.lowLevel);
        // The file keeps steps of 0.01 ns, or 1e-11 s, so rounding may move a time by half a step.
        // The sample's 123.456 ns comes back as 123.46, off by 4e-12 s.
        for (int k = 1; k <= 4; ++k) EXPECT_NEAR(a.stimulus[k], b.stimulus[k], 0.5e-11) << k;
    }
    EXPECT_EQ(BoxTable[1]->x2, 3);  // written as x -5 and width 8
    EXPECT_FALSE(extractionValid);
    EXPECT_EQ(undoKind, 0);
}

TEST_F(LayoutFileTest, ReaderSkipsWhatItDoesNotKnow) {
    // LF-only lines, unknown layer codes, garbage lines, titles before the first box.
    Read(
        "VERSION whatever\n"
        "FIG #x\n"
        "TITLE 1 1  #early\n"
        "$c 1000 0 1 2 3 4\n"
        "REC(0,0,4,4,XX)\n"
        "REC(0,0,4,4,po)\n"
        "# a comment line\n"
        "TITLE 2 2  #stillearly\n"
        "$- 1000 0\n"
        "REC(1,2,3,4,DN)\n"
        "TITLE 3 3  #late\n"
        "$v 900 5\n"
        "FFIG x\n"
        "REC(9,9,9,9,ME)\n");
    EXPECT_EQ(messages, "");
    // Neither XX nor the lower-case po is a layer code, so both early titles still stand before
    // the first accepted box and are dropped. REC(1,2,3,4,DN) gives the corner 1+3, 2+4, and the
    // ME box is not read because FFIG ends the layout.
    ASSERT_EQ(boxCount, 1);
    EXPECT_EQ(BoxTable[1]->layer, kDiffn);
    EXPECT_EQ(BoxTable[1]->x2, 4);
    EXPECT_EQ(BoxTable[1]->y2, 6);
    ASSERT_EQ(labelCount, 1);
    EXPECT_EQ(LabelTable[1]->name, "late");
    EXPECT_EQ(LabelTable[1]->state, 2);
    EXPECT_EQ(LabelTable[1]->highLevel, 900);
    EXPECT_EQ(LabelTable[1]->lowLevel, 5);
}

TEST_F(LayoutFileTest, PropertyLinesSetKindMarkLevelsAndStimuli) {
    const struct {
        const char* name;
        const char* property;
        uint8_t kind, state;
        int16_t high, low;
        double s1, s4;
    } cases[] = {
        {"in", "$c 1000 0 5.00 10.00 2.00 20.00", kKindClock, 2, 1000, 0, 5e-9, 2e-8},
        {"in", "$C 900 100   1.50 2 3 4", kKindClock, 1, 900, 100, 1.5e-9, 4e-9},
        {"in", "$u 1000 0 1 2 3 4", kKindPulse, 2, 1000, 0, 1e-9, 4e-9},
        {"in", "$D 1000 0 1 2 3 4", kKindPulse, 1, 1000, 0, 1e-9, 4e-9},
        {"in", "$x 1000 0 1 2 3 4", kKindPulse, 1, 1000, 0, 0, 0},      // no stimuli follow x
        {"in", "$p 1000 0 nan 2 3 inf", kKindPulse, 2, 1000, 0, 0, 0},  // not times: 0
        {"vdd", "$1 500 0", kKindVdd, 1, 1000, 0, 0, 0},                // the Vdd high-level rule
        {"VDD2", "$1 500 0", kKindVdd, 1, 1000, 0, 0, 0},
        {"v5", "$1 500 0", kKindVdd, 1, 500, 0, 0, 0},
        {"vdd", "$- 500 0", kKindPlain, 1, 500, 0, 0, 0},  // only a Vdd label
        {"gnd", "$0 1000 0", kKindVss, 1, 1000, 0, 0, 0},
        {"n", "junk", kKindPlain, 1, 1000, 0, 0, 0},  // not a property line: defaults
        // Levels beyond the sliders' 0 .. 1000 are clamped, never wrapped at 16 bits.
        {"in", "$C 99999 0 1 2 3 4", kKindClock, 1, 1000, 0, 1e-9, 4e-9},
        {"in", "$C 65536 -99999 1 2 3 4", kKindClock, 1, 1000, 0, 1e-9, 4e-9},
        {"in", "$P 1001 -1 1 2 3 4", kKindPulse, 1, 1000, 0, 1e-9, 4e-9},
        {"in", "$P 99999999999999999999 1000 1 2 3 4", kKindPulse, 1, 1000, 1000, 1e-9, 4e-9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        orb_test::StartFreshProgram();
        Read(std::string("REC(0,0,4,4,ME)\r\nTITLE 1 1  #") + c.name + "\r\n" + c.property +
             "\r\nFFIG x\r\n");
        ASSERT_EQ(labelCount, 1);
        const Label& l = *LabelTable[1];
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(l.state, c.state);
        EXPECT_EQ(l.highLevel, c.high);
        EXPECT_EQ(l.lowLevel, c.low);
        EXPECT_DOUBLE_EQ(l.stimulus[1], c.s1);
        EXPECT_DOUBLE_EQ(l.stimulus[4], c.s4);
    }
}

TEST_F(LayoutFileTest, APropertyLineBelongsOnlyToTheLabelItsTitleCreated) {
    // The second title stands on the first one's point, so AddLabel creates nothing
    // and its property line must not change the first label.
    Read(
        "REC(0,0,4,4,ME)\nTITLE 1 1  #a\n$- 1000 0\nTITLE 1 1  #b\n$c 7 7 1 2 3 4\n"
        "TITLE 2 2  #\n$1 5 5\nFFIG\n");
    // Of three titles only the first makes a label. The title at 2 2 creates none either, so its
    // $1 line must not reach back and turn "a" into a supply.
    ASSERT_EQ(labelCount, 1);
    EXPECT_EQ(LabelTable[1]->name, "a");
    EXPECT_EQ(LabelTable[1]->kind, kKindPlain);
    EXPECT_EQ(LabelTable[1]->highLevel, 1000);
}

// ReadFileInteger returns the value and moves the position past the number and one separator,
// whatever character that is. At the end of the text it still steps on, so "3" ends at 2, one
// beyond its length, and a caller must allow for that. The last of several signs counts, and a
// blank after a sign ends the number: "- 4" gives 0 and leaves the 4 for the next call. Digits
// past the limit are still consumed.
TEST_F(LayoutFileTest, FileIntegersEndAtTheirSeparator) {
    const struct {
        const char* text;
        int32_t value;
        size_t end;  // position after the number and its separator
    } cases[] = {
        {"12,", 12, 3},
        {"  -7,", -7, 5},
        {"+-5)", -5, 4},
        {"+9 ", 9, 3},
        {",", 0, 1},
        {"abc", 0, 1},
        {"3", 3, 2},
        {"- 4", 0, 2},
        {"32767,", 32767, 6},
        // Beyond 16 bits the value is kept (the reader refuses it), up to a limit.
        {"40000,", 40000, 6},
        {"-99999999999,", -kFileIntegerLimit, 13},
    };
    for (const auto& c : cases) {
        size_t pos = 0;
        EXPECT_EQ(ReadFileInteger(c.text, pos), c.value) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
}

TEST_F(LayoutFileTest, InsertingMovesTheCellOntoTheMarker) {
    int16_t err = 0;
    // A box that is already there puts the inserted ones at 2 and 3, and makes undoBoxMark 1, the
    // number of boxes before the insertion.
    AddBox(0, 0, 1, 1, kMetal, err);
    markerX = 100;
    markerY = 50;
    Read(
        "VERSION\r\nFIG #cell\r\nBB(20,10,40,30)\r\nREC(20,10,5,6,PO)\r\nREC(30,25,2,2,CO)\r\n"
        "TITLE 22 12  #a\r\n$- 1000 0 \r\nFFIG cell\r\n",
        true);
    ASSERT_EQ(boxCount, 3);
    EXPECT_EQ(undoBoxMark, 1);
    EXPECT_EQ(undoLabelMark, 0);
    // The shift is the marker minus the lower corner in the BB line: 100-20 and 50-10, so 80 and
    // 40. The box at 20,10 lands on 100,50 with its size unchanged, the one at 30,25 on 110,65,
    // and the label at 22,12 on 102,52.
    const orb::Box& a = *BoxTable[2];
    EXPECT_EQ(a.x1, 100);
    EXPECT_EQ(a.y1, 50);
    EXPECT_EQ(a.x2, 105);
    EXPECT_EQ(a.y2, 56);
    EXPECT_EQ(BoxTable[3]->x1, 110);
    EXPECT_EQ(BoxTable[3]->y1, 65);
    EXPECT_EQ(LabelTable[1]->x, 102);
    EXPECT_EQ(LabelTable[1]->y, 52);
    // A plain read ignores the BB line and the marker.
    ClearLayout();
    Read("BB(20,10,40,30)\nREC(20,10,5,6,PO)\n");
    EXPECT_EQ(BoxTable[1]->x1, 20);
}

TEST_F(LayoutFileTest, AFileThatCannotBeOpenedShowsMessageTwelve) {
    std::string name = dir + "/nothing.ORB";
    Run([&] { ReadLayout(name, false); });
    EXPECT_EQ(messages, "Error 12: Impossible to find | " + name + " file.\n");
    EXPECT_EQ(boxCount, 0);
    EXPECT_EQ(undoKind, 0);
}

// A label read where a shown label already stands, one drawn before or one read
// earlier from the file, is dropped; a marked label does not stand in the way.
TEST_F(LayoutFileTest, ALabelWhereAShownLabelStandsIsDropped) {
    Box(0, 0, 20, 20, kMetal);
    Title(3, 3, "drawn", kKindPlain);
    Title(9, 9, "marked", kKindPlain, 2);
    Read(
        "BB(0,0,20,20)\nREC(0,0,20,20,ME)\n"
        "TITLE 3 3  #x\n$- 1000 0\n"  // on the drawn label
        "TITLE 5 5  #a\n$v 1000 0\n"  // marked as it is read
        "TITLE 5 5  #b\n$- 1000 0\n"  // the marked one does not count
        "TITLE 6 6  #c\n$- 1000 0\n"
        "TITLE 6 6  #d\n$- 1000 0\n"  // on c
        "TITLE 9 9  #e\n$- 1000 0\nFFIG\n");
    std::vector<std::string> names;
    for (int32_t i = 1; i <= labelCount; ++i) names.push_back(LabelTable[i]->name);
    EXPECT_EQ(names, (std::vector<std::string>{"drawn", "marked", "a", "b", "c", "e"}));
    // Outside a read the same rule holds.
    int16_t err = 0;
    AddLabel(6, 6, "f", err);
    AddLabel(9, 9, "g", err);
    EXPECT_EQ(labelCount, 6);
}

// Memory running out during a read (a lowered limit stands for it) keeps nothing of
// the file: message 8 names the table, and the tables hold what they held before.
TEST_F(LayoutFileTest, NoMemoryDuringAReadKeepsNothingOfTheFile) {
    int16_t err = 0;
    drawOnAdd = false;
    for (int i = 0; i < 10001; ++i) AddBox(0, 0, 2, 2, kMetal, err);
    drawOnAdd = true;
    tableLimits.boxes = boxCount + 1;
    Read("REC(1,1,2,2,PO)\nREC(2,2,2,2,PO)\nREC(3,3,2,2,PO)\nTITLE 1 1  #a\n$- 1000 0\nFFIG\n");
    EXPECT_EQ(messages, "Error 8: Memory overflow | no memory for boxes.\n");
    EXPECT_EQ(boxCount, 10001);
    EXPECT_EQ(labelCount, 0);
    EXPECT_EQ(errorCode, 58);

    // With the memory there, the same file reads whole past the old 10 000 boxes.
    tableLimits = kNoTableLimits;
    messages.clear();
    Read("REC(1,1,2,2,PO)\nREC(2,2,2,2,PO)\nREC(3,3,2,2,PO)\nTITLE 1 1  #a\n$- 1000 0\nFFIG\n");
    EXPECT_EQ(messages, "");
    EXPECT_EQ(boxCount, 10004);
    EXPECT_EQ(BoxTable[10002]->x1, 1);
    EXPECT_EQ(labelCount, 1);
}

TEST_F(LayoutFileTest, SavingOverAnOldFileKeepsItsModeAndFollowsALink) {
    WriteFile(dir + "/real.ORB", "old");
    chmod((dir + "/real.ORB").c_str(), 0640);
    // The link's target is relative, so it is resolved in the link's own folder.
    ASSERT_EQ(symlink("real.ORB", (dir + "/link.ORB").c_str()), 0);
    BuildSample();
    Run([&] { WriteLayout(dir + "/link.ORB"); });
    EXPECT_EQ(messages, "");
    struct stat st;
    // lstat looks at the link itself and stat at a file behind it. A save that renamed its new
    // file over the link would fail here, and would leave "old" in real.ORB.
    ASSERT_EQ(lstat((dir + "/link.ORB").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir + "/real.ORB").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadFile(dir + "/real.ORB").substr(0, 8), "VERSION ");
    EXPECT_TRUE(NoTemporaryFilesIn(dir));
}

TEST_F(LayoutFileTest, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    // Each case prepares dir/<folder>/chip.ORB holding "old drawing" (or a folder by
    // that name) and saves over it in a child process.
    enum Prepare { ReadOnlyFolder, ReadOnlyFile, TargetIsAFolder, NoSuchFolder, DiskFull };
    // The permission cases need an unprivileged child, because root may write regardless of mode
    // bits. A read-only file in a writable folder could still be replaced by a rename, which needs
    // only the folder's permission, yet the save has to refuse it.
    const struct {
        const char* what;
        Prepare prepare;
        bool unprivileged;
    } cases[] = {
        {"read-only folder", ReadOnlyFolder, true},
        {"read-only file", ReadOnlyFile, true},
        {"a folder in the way", TargetIsAFolder, false},
        {"missing folder", NoSuchFolder, false},
        {"disk full", DiskFull, false},
    };
    BuildSample();
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = dir + "/case" + std::to_string(k++);
        std::string name = folder + "/chip.ORB";
        if (c.prepare != NoSuchFolder) {
            ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
            // mkdir's mode is reduced by the umask, so the full permissions are set again for the
            // child.
            chmod(folder.c_str(), 0777);
        }
        if (c.prepare == TargetIsAFolder) {
            ASSERT_EQ(mkdir(name.c_str(), 0777), 0);
        } else if (c.prepare != NoSuchFolder) {
            WriteFile(name, "old drawing");
        }
        // Permissions are taken away only after the old drawing is in place, or the preparation
        // itself could fail.
        if (c.prepare == ReadOnlyFile) chmod(name.c_str(), 0444);
        if (c.prepare == ReadOnlyFolder) chmod(folder.c_str(), 0555);
        // The child keeps each case's effects to itself: the changed flag, the queued key and the
        // file-size limit, whose hard value an ordinary process cannot raise again.
        int status = InChild(c.unprivileged, [&] {
            if (c.prepare == DiskFull) {
                // Writes beyond 200 bytes fail as on a full disk.
                signal(SIGXFSZ, SIG_IGN);
                // With SIGXFSZ ignored, a write past the limit returns an error instead of killing
                // the process. The sample's text is longer than 200 bytes, so the save breaks off
                // part way.
                rlimit limit = {200, 200};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            designModified = true;
            TypeAheadKey(13, 0);
            testing::internal::CaptureStderr();
            // A second message box would find no key and end the child with status 3.
            WriteLayout(name);
            std::string seen = testing::internal::GetCapturedStderr();
            // Expectations that fail in a child do not reach the parent's test result, so each
            // failed check sets a bit and the sum comes back as the status.
            int r = 0;
            if (seen != "Error 13: An error occured while | writing to " + name + ".\n") r |= 1;
            if (!designModified) r |= 2;
            return r;
        });
        EXPECT_EQ(status, 0) << "1: no message 13, 2: designModified cleared";
        // Write permission is given back so that the folder's contents can be removed later. For
        // the missing folder the call fails without effect.
        chmod(folder.c_str(), 0777);
        if (c.prepare == TargetIsAFolder) {
            struct stat st;
            EXPECT_EQ(stat(name.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        } else if (c.prepare != NoSuchFolder) {
            // The old text must be whole: a save that truncated the file before noticing the
            // failure would leave it empty or partial.
            EXPECT_EQ(ReadFile(name), "old drawing");
        }
        if (c.prepare != NoSuchFolder) {
            EXPECT_TRUE(NoTemporaryFilesIn(folder));
        }
    }
}

TEST_F(LayoutFileTest, AFileWithNoLayoutLineIsRefusedWithMessageEleven) {
    const std::string kEleven = "Error 11: Syntax error in | " + dir + "/in.ORB file.\n";
    std::string utf16 = "\xFF\xFE";
    // After the little-endian byte order mark each character is followed by a zero byte, so the
    // text contains REC( only with gaps and no line matches.
    for (char c : std::string("REC(0,0,4,4,ME)\r\n")) utf16 += std::string(1, c) + '\0';
    const struct {
        // The binary text carries an explicit length of 16, because its zero bytes would otherwise
        // end the string early.
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"UTF-16", utf16},
        {"another program's text", "Dear student,\nthis is no layout.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLayout();
        designModified = false;
        WriteFile(dir + "/in.ORB", c.text);
        // The result starts as the opposite of what is expected, so a call that did not set it
        // would fail the check.
        ReadResult result = ReadResult::kRead;
        Run([&] { result = ReadLayout(dir + "/in.ORB", false); });
        EXPECT_EQ(result, ReadResult::kNotALayout);
        EXPECT_EQ(messages, kEleven);
        EXPECT_EQ(boxCount, 0);
        EXPECT_FALSE(designModified);
    }
    // An empty drawing as ORB writes it is a layout; so is a file with CR-only line ends.
    ClearLayout();
    // The written file has no REC or TITLE line, so the refusal must not depend on whether
    // anything was placed.
    Run([&] { WriteLayout(dir + "/empty.ORB"); });
    ReadResult result = ReadResult::kNotALayout;
    Run([&] { result = ReadLayout(dir + "/empty.ORB", false); });
    EXPECT_EQ(result, ReadResult::kRead);
    EXPECT_EQ(messages, "");
    Read(
        "VERSION  1.01.00   9: 0\rBB(0,0,4,4)\rREC(0,0,4,4,ME)\rTITLE 1 1  #a\r$1 1000 0 \rFFIG\r");
    EXPECT_EQ(messages, "");
    // With CR as the only line end, a reader that split at LF alone would see one long line and
    // find no box.
    ASSERT_EQ(boxCount, 1);
    EXPECT_EQ(BoxTable[1]->x2, 4);
    ASSERT_EQ(labelCount, 1);
    EXPECT_EQ(LabelTable[1]->name, "a");
    EXPECT_EQ(LabelTable[1]->kind, kKindVdd);
}

TEST_F(LayoutFileTest, RecordsBeyondSixteenBitsAreSkippedWithOneMessage) {
    // Each bad line between two good boxes: the good ones stay where the file puts
    // them, the bad one is nowhere, and message 11 shows once.
    const char* bad[] = {
        "REC(40000,0,4,4,ME)",        // x does not fit
        "REC(32000,0,1000,4,ME)",     // x + w does not fit
        "REC(0,-32768,4,-1,ME)",      // y + h below the range
        "REC(0,0,99999999999,4,ME)",  // a run of digits
        "TITLE 70000 1  #far",        // a label, with its property line
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        ClearLayout();
        // The $c line follows each bad line. After the refused title it must be dropped with it,
        // and after a refused box it belongs to no label; in both cases "near" stays plain.
        Read(std::string("BB(0,0,9,9)\nREC(1,1,2,2,PO)\n") + line +
             "\n$c 1000 0 1 2 3 4\nREC(5,5,2,2,PO)\nTITLE 3 3  #near\n$- 1000 0\nFFIG\n");
        EXPECT_EQ(messages, "Error 11: Syntax error in | " + dir + "/in.ORB file.\n");
        ASSERT_EQ(boxCount, 2);
        EXPECT_EQ(BoxTable[1]->x1, 1);
        EXPECT_EQ(BoxTable[2]->x1, 5);
        ASSERT_EQ(labelCount, 1);
        EXPECT_EQ(LabelTable[1]->name, "near");
        EXPECT_EQ(LabelTable[1]->kind, kKindPlain);
    }
    // The extremes themselves fit.
    ClearLayout();
    // Width and height may exceed 16 bits as long as the far corner fits: -32768 + 65535 = 32767.
    // The range check therefore applies to the sum, not to the size.
    Read("REC(-32768,-32768,65535,65535,ME)\nFFIG\n");
    EXPECT_EQ(messages, "");
    ASSERT_EQ(boxCount, 1);
    EXPECT_EQ(BoxTable[1]->x2, 32767);
    // A cell inserted so far away that it would leave the range is not wrapped round.
    ClearLayout();
    markerX = 30000;
    markerY = 0;
    // The marker shifts the cell by 30000. The first box fits at 30000..30004; the second would
    // start at 34000, above 32767, and is refused alone.
    Read("BB(0,0,9,9)\nREC(0,0,4,4,ME)\nREC(4000,0,4,4,ME)\nFFIG\n", true);
    EXPECT_EQ(messages, "Error 11: Syntax error in | " + dir + "/in.ORB file.\n");
    ASSERT_EQ(boxCount, 1);
    EXPECT_EQ(BoxTable[1]->x1, 30000);
}

TEST_F(LayoutFileTest, StimulusTimesAreClampedToWhatTheDialogGives) {
    // The k-th switching time lies within 0 .. 1000 k ns.
    Read("REC(0,0,4,4,ME)\nTITLE 1 1  #clk\n$c 1000 0 4.4e48 -3 2500.5 1e9\nFFIG\n");
    ASSERT_EQ(labelCount, 1);
    const double* t = LabelTable[1]->stimulus;
    // 4.4e48 is cut to 1000 ns, -3 rises to 0, 2500.5 lies within 0..3000 and stays, and 1e9 is
    // cut to 4000. The clamped values also keep the written line short.
    EXPECT_DOUBLE_EQ(t[1], 1000e-9);
    EXPECT_DOUBLE_EQ(t[2], 0);
    EXPECT_DOUBLE_EQ(t[3], 2500.5e-9);
    EXPECT_DOUBLE_EQ(t[4], 4000e-9);
    Run([&] { WriteLayout(dir + "/out.ORB"); });
    EXPECT_NE(ReadFile(dir + "/out.ORB").find("$c 1000 0 1000.00   0.00 2500.50 4000.00 \r\n"),
              std::string::npos);
}

// Whatever ORB writes reads back as the same drawing: writing what was read gives the
// same file again (the header's clock line aside).
TEST_F(LayoutFileTest, WriteReadWriteReachesAFixedPoint) {
    // The search includes the line feed, so a label's name containing TITLE is not counted. The
    // header is the first line, so no title lacks a line feed before it.
    auto Titles = [](const std::string& s) {
        size_t n = 0;
        for (size_t at = s.find("\nTITLE "); at != std::string::npos;
             at = s.find("\nTITLE ", at + 1))
            ++n;
        return n;
    };
    auto withoutHeader = [](const std::string& s) { return s.substr(s.find('\n') + 1); };
    // Each drawing is a function, run only after the loop has cleared the layout. The examples
    // capture their path by value, because the loop variable is gone by then.
    std::vector<std::pair<std::string, std::function<void()>>> drawings;
    for (const char* example : {"inverter", "nand2", "nor2", "tgate"}) {
        std::string path = std::string(ORB_SOURCE_DIR) + "/examples/" + example + ".ORB";
        drawings.push_back({example, [this, path] { Run([&] { ReadLayout(path, false); }); }});
    }
    drawings.push_back({"labels only", [] {
                            Title(0, 0, "vdd", kKindVdd);
                            Title(5, -7, "in", kKindClock, 2).stimulus[4] = 6e-9;
                            Title(-32768, 32767, "corner #2 x", kKindPlain, 2);
                        }});
    drawings.push_back({"extremes", [] {
                            Box(-32768, -32768, 32767, 32767, kNwell);
                            Box(32766, 0, 32767, 1, kMetal);
                            Box(-32768, 5, -32767, 6, kUnknownLayer);
                            Title(32767, -32768, "p", kKindPulse).stimulus[1] = 999.99e-9;
                        }});
    drawings.push_back({"sample", [] { BuildSample(); }});
    drawings.push_back({"empty", [] {}});
    for (auto& d : drawings) {
        SCOPED_TRACE(d.first);
        ClearLayout();
        d.second();
        // The same file name is used for every save, since the FIG and FFIG lines contain it and a
        // second name would make the texts differ.
        Run([&] { WriteLayout(dir + "/a.ORB"); });
        ClearLayout();
        Run([&] { ReadLayout(dir + "/a.ORB", false); });
        EXPECT_EQ(messages, "");
        Run([&] { WriteLayout(dir + "/a.ORB"); });
        // This is the text after one read, so what the first trip rounds is not held against it;
        // the second trip must change nothing more.
        std::string first = ReadFile(dir + "/a.ORB");
        ClearLayout();
        Run([&] { ReadLayout(dir + "/a.ORB", false); });
        Run([&] { WriteLayout(dir + "/a.ORB"); });
        EXPECT_EQ(withoutHeader(ReadFile(dir + "/a.ORB")), withoutHeader(first));
        // The table is counted against the text, so a TITLE line that produced no label on the
        // last read shows here.
        EXPECT_EQ(static_cast<size_t>(labelCount), Titles(first));
    }
}
