// The example layouts in examples/ are written by ORB's own layout writer from the
// tables below. This test checks that the files on disk are exactly what the writer
// makes of the tables (apart from the date line); run it with ORB_WRITE_EXAMPLES=1
// to write them again after changing a table:
//   ORB_WRITE_EXAMPLES=1 build/tests/orb_tests --gtest_filter='Examples.*'
//
// Geometry follows data/ORB.RUL (lambda rules): poly 2 wide, gates 2 long, diffusion
// 3 past a gate, poly 2 past a gate, contacts 2 x 2 with 2 of diffusion or poly and
// 1 of metal round them, metal 3 wide and 2 apart, n-well 5 round p diffusion and 5
// away from n diffusion. Every cell has a Vss rail at the bottom, a Vdd rail at the
// top tied to the n-well by an n+ well tap (the Vdd label stands on the rail outside
// the well, so the tap and not the label makes the well Vdd), n-channel devices at
// the bottom (diffn y 0..6), p-channel devices in the well (diffp y 30..42), and the
// input poly contacts in the gap between them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

struct ExampleBox {
    int16_t x1, y1, x2, y2;  // lambda
    int16_t layer;
};

struct ExampleLabel {
    int16_t x, y;  // lambda, on the box the label names
    const char* name;
    uint8_t kind;       // NodeKind
    uint8_t state;      // 2 plotted
    int16_t high, low;  // 5 mV units
    double t[4];        // switching times, ns
};

struct Example {
    const char* file;
    std::vector<ExampleBox> boxes;
    std::vector<ExampleLabel> labels;
};

// Shared by all cells: the well tap under the Vdd rail.
#define WELL_TAP              \
    {0, 45, 6, 51, kDiffn}, { \
        2, 47, 4, 49, kCont   \
    }

// Clock timings as the stimulus dialog proposes them: the first clock 2, 1, 2, 1 ns
// (switching at 2, 3, 5, 6 ns), the next one starting where that period ended.
#define CLOCK_1 \
    { 2, 3, 5, 6 }
#define CLOCK_2 \
    { 6, 7, 13, 14 }

const Example kExamples[] = {
    {"inverter.ORB",
     {
         {-10, -8, 20, -4, kMetal},  // Vss rail
         {-10, 46, 20, 50, kMetal},  // Vdd rail
         {-5, 25, 19, 56, kNwell},   //
         WELL_TAP,                   //
         {0, 0, 14, 6, kDiffn},      // n-channel, W 6
         {0, 30, 14, 42, kDiffp},    // p-channel, W 12
         {6, -2, 8, 44, kPoly},      // the common gate
         {0, 14, 6, 20, kPoly},      // input contact
         {2, 16, 4, 18, kCont},      //
         {1, 15, 5, 19, kMetal},     //
         {2, 2, 4, 4, kCont},        // n source to Vss
         {1, -4, 5, 5, kMetal},      //
         {10, 2, 12, 4, kCont},      // n drain
         {2, 32, 4, 34, kCont},      // p source to Vdd
         {2, 38, 4, 40, kCont},      //
         {1, 31, 5, 46, kMetal},     //
         {10, 32, 12, 34, kCont},    // p drain
         {10, 38, 12, 40, kCont},    //
         {9, 1, 13, 41, kMetal},     // output: both drains
     },
     {
         {-8, -6, "vss", kKindVss, 1, 1000, 0, {0, 0, 0, 0}},
         {-8, 48, "vdd", kKindVdd, 1, 1000, 0, {0, 0, 0, 0}},
         {3, 17, "in", kKindClock, 2, 1000, 0, CLOCK_1},
         {11, 20, "out", kKindPlain, 2, 1000, 0, {0, 0, 0, 0}},
     }},
    {"nand2.ORB",
     {
         {-10, -8, 28, -4, kMetal},  // Vss rail
         {-10, 46, 28, 50, kMetal},  // Vdd rail
         {-5, 25, 27, 56, kNwell},   //
         WELL_TAP,                   //
         {0, 0, 22, 6, kDiffn},      // two n-channel devices in series
         {0, 30, 22, 42, kDiffp},    // two p-channel devices in parallel
         {6, -2, 8, 44, kPoly},      // gate a
         {14, -2, 16, 44, kPoly},    // gate b
         {0, 8, 6, 14, kPoly},       // input a contact
         {2, 10, 4, 12, kCont},      //
         {1, 9, 5, 13, kMetal},      //
         {16, 20, 22, 26, kPoly},    // input b contact
         {18, 22, 20, 24, kCont},    //
         {17, 21, 21, 25, kMetal},   //
         {2, 2, 4, 4, kCont},        // n source to Vss
         {1, -4, 5, 5, kMetal},      //
         {18, 2, 20, 4, kCont},      // n drain
         {2, 32, 4, 34, kCont},      // p sources to Vdd
         {2, 38, 4, 40, kCont},      //
         {1, 31, 5, 46, kMetal},     //
         {18, 32, 20, 34, kCont},    //
         {18, 38, 20, 40, kCont},    //
         {17, 31, 21, 46, kMetal},   //
         {10, 32, 12, 34, kCont},    // common p drain
         {10, 38, 12, 40, kCont},    //
         {17, 1, 21, 17, kMetal},    // output: n drain up, across, up to the p drain
         {9, 14, 21, 17, kMetal},    //
         {9, 14, 13, 41, kMetal},    //
     },
     {
         {-8, -6, "vss", kKindVss, 1, 1000, 0, {0, 0, 0, 0}},
         {-8, 48, "vdd", kKindVdd, 1, 1000, 0, {0, 0, 0, 0}},
         {3, 11, "a", kKindClock, 2, 1000, 0, CLOCK_1},
         {19, 23, "b", kKindClock, 2, 1000, 0, CLOCK_2},
         {11, 16, "out", kKindPlain, 2, 1000, 0, {0, 0, 0, 0}},
     }},
    {"nor2.ORB",
     {
         {-10, -8, 28, -4, kMetal},  // Vss rail
         {-10, 46, 28, 50, kMetal},  // Vdd rail
         {-5, 25, 27, 56, kNwell},   //
         WELL_TAP,                   //
         {0, 0, 22, 6, kDiffn},      // two n-channel devices in parallel
         {0, 30, 22, 42, kDiffp},    // two p-channel devices in series
         {6, -2, 8, 44, kPoly},      // gate a
         {14, -2, 16, 44, kPoly},    // gate b
         {0, 8, 6, 14, kPoly},       // input a contact
         {2, 10, 4, 12, kCont},      //
         {1, 9, 5, 13, kMetal},      //
         {16, 8, 22, 14, kPoly},     // input b contact
         {18, 10, 20, 12, kCont},    //
         {17, 9, 21, 13, kMetal},    //
         {2, 2, 4, 4, kCont},        // n sources to Vss
         {1, -4, 5, 5, kMetal},      //
         {18, 2, 20, 4, kCont},      //
         {17, -4, 21, 5, kMetal},    //
         {10, 2, 12, 4, kCont},      // common n drain
         {2, 32, 4, 34, kCont},      // p source to Vdd
         {2, 38, 4, 40, kCont},      //
         {1, 31, 5, 46, kMetal},     //
         {18, 32, 20, 34, kCont},    // p drain
         {18, 38, 20, 40, kCont},    //
         {9, 1, 13, 20, kMetal},     // output: n drain up, across, up to the p drain
         {9, 17, 21, 20, kMetal},    //
         {17, 17, 21, 41, kMetal},   //
     },
     {
         {-8, -6, "vss", kKindVss, 1, 1000, 0, {0, 0, 0, 0}},
         {-8, 48, "vdd", kKindVdd, 1, 1000, 0, {0, 0, 0, 0}},
         {3, 11, "a", kKindClock, 2, 1000, 0, CLOCK_1},
         {19, 11, "b", kKindClock, 2, 1000, 0, CLOCK_2},
         {11, 18, "out", kKindPlain, 2, 1000, 0, {0, 0, 0, 0}},
     }},
    {"tgate.ORB",
     {
         {-12, -8, 20, -4, kMetal},  // Vss rail
         {-12, 46, 20, 50, kMetal},  // Vdd rail, here only for the well
         {-5, 25, 19, 56, kNwell},   //
         WELL_TAP,                   //
         {0, 0, 14, 6, kDiffn},      // n-channel pass device
         {0, 30, 14, 42, kDiffp},    // p-channel pass device
         {6, -2, 8, 14, kPoly},      // n gate, out to the right under the output
         {6, 12, 22, 14, kPoly},     //
         {16, 10, 22, 16, kPoly},    // en contact
         {18, 12, 20, 14, kCont},    //
         {17, 11, 21, 15, kMetal},   //
         {6, 18, 8, 44, kPoly},      // p gate, out to the left under the input
         {-10, 18, 8, 20, kPoly},    //
         {-10, 16, -4, 22, kPoly},   // enb contact
         {-8, 18, -6, 20, kCont},    //
         {-9, 17, -5, 21, kMetal},   //
         {2, 2, 4, 4, kCont},        // left side of both devices: the input
         {2, 32, 4, 34, kCont},      //
         {2, 38, 4, 40, kCont},      //
         {1, 1, 5, 41, kMetal},      //
         {10, 2, 12, 4, kCont},      // right side of both devices: the output
         {10, 32, 12, 34, kCont},    //
         {10, 38, 12, 40, kCont},    //
         {9, 1, 13, 41, kMetal},     //
     },
     {
         {-10, -6, "vss", kKindVss, 1, 1000, 0, {0, 0, 0, 0}},
         {-10, 48, "vdd", kKindVdd, 1, 1000, 0, {0, 0, 0, 0}},
         {3, 24, "in", kKindClock, 2, 1000, 0, CLOCK_1},
         {19, 13, "en", kKindClock, 2, 1000, 0, CLOCK_2},
         // The complement of en: the same timing with the levels swapped.
         {-7, 19, "enb", kKindClock, 2, 0, 1000, CLOCK_2},
         {11, 24, "out", kKindPlain, 2, 1000, 0, {0, 0, 0, 0}},
     }},
};

void BuildExample(const Example& e) {
    ClearLayout();
    int16_t err = 0;
    for (const ExampleBox& b : e.boxes) {
        AddBox(b.x1, b.y1, b.x2, b.y2, b.layer, err);
        ASSERT_EQ(err, 0);
    }
    for (const ExampleLabel& l : e.labels) {
        AddLabel(l.x, l.y, l.name, err);
        ASSERT_EQ(err, 0);
        Label& made = *LabelTable[labelCount];
        made.kind = l.kind;
        made.state = l.state;
        made.highLevel = l.high;
        made.lowLevel = l.low;
        for (int k = 0; k < 4; ++k) made.stimulus[k + 1] = l.t[k] * 1E-9;
    }
}

// Everything after the date line.
std::string Body(const std::string& text) {
    size_t eol = text.find('\n');
    return eol == std::string::npos ? "" : text.substr(eol + 1);
}

class Examples : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        char cwd[4096];
        home = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    void TearDown() override { ASSERT_EQ(chdir(home.c_str()), 0); }
    std::string home;
};

}  // namespace

TEST_F(Examples, FilesOnDiskAreWhatTheWriterMakesOfTheTables) {
    const std::string shipped = std::string(ORB_SOURCE_DIR) + "/examples";
    const bool regenerate = std::getenv("ORB_WRITE_EXAMPLES") != nullptr;
    // The writer stores the name it was given, so it writes in the folder itself.
    const std::string out = regenerate ? shipped : orb_test::MakeTempDir("examples");
    ASSERT_EQ(chdir(out.c_str()), 0);
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.file);
        BuildExample(e);
        testing::internal::CaptureStderr();
        WriteLayout(e.file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::string written = orb_test::ReadFile(out + "/" + e.file);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(Body(orb_test::ReadFile(shipped + "/" + e.file)), Body(written))
            << "run with ORB_WRITE_EXAMPLES=1 to write the examples again";
    }
}

TEST_F(Examples, EveryLabelNamesABoxAndEveryCellIsComplete) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.file);
        orb_test::StartFreshProgram();
        testing::internal::CaptureStderr();
        ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/" + e.file, false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(boxCount, static_cast<int16_t>(e.boxes.size()));
        ASSERT_EQ(labelCount, static_cast<int16_t>(e.labels.size()));
        int supplies = 0, inputs = 0, plotted = 0;
        for (int j = 1; j <= labelCount; ++j) {
            const Label& l = *LabelTable[j];
            bool onMetal = false;
            for (int i = 1; i <= boxCount; ++i) {
                const orb::Box& b = *BoxTable[i];
                if (b.layer == kMetal && PointInRect(l.x, l.y, b.x1, b.y1, b.x2, b.y2))
                    onMetal = true;
            }
            EXPECT_TRUE(onMetal) << l.name;
            supplies += l.kind == kKindVdd || l.kind == kKindVss;
            inputs += l.kind == kKindClock || l.kind == kKindPulse;
            plotted += l.kind == kKindPlain && l.state == 2;
        }
        EXPECT_EQ(supplies, 2);
        EXPECT_GE(inputs, 1);
        EXPECT_EQ(plotted, 1);
    }
}

TEST_F(Examples, EachCellPassesTheRuleCheckAndTheWellCheck) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.file);
        // The rule-check tool (top right of the tool panel), then Simulate, whose well
        // check would show message 3; Enter closes the note of the rule check. Simulate
        // writes its deck beside the layout, so the layout is a copy.
        std::string dir = orb_test::MakeTempDir("example");
        orb_test::WriteFile(dir + "/" + e.file, orb_test::ReadFile(std::string(ORB_SOURCE_DIR) +
                                                                   "/examples/" + e.file));
        orb_test::RunResult r = orb_test::RunOrb(
            "wait 7000\nclick 609 440 right\nkey Enter\nkey S\nkey Enter\n", {e.file}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n");
    }
}
