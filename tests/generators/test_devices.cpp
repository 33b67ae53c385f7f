// The generators' geometry on its own: the transistor's numbers, the contact stacks,
// the pad ring's straps and labels, the array, and every device checked by our own
// rule checker and extractor in each technology we ship; then what happens when a
// device does not fit the tables or the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "compiler/compiler.h"
#include "extraction/extraction.h"
#include "generators/library.h"
#include "generators/live_boxes.h"
#include "model/compact.h"
#include "model/editing.h"
#include "model/history.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/view.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

using orb_test::kRuleFiles;
using orb_test::LiveBoxes;
using Rect = orb_test::DeviceBox;

std::string firstViolation;
void KeepFirstViolation(const RuleViolation& v) {
    if (v.first) firstViolation = v.text;
}

void Start(const std::string& ruleFile) {
    orb_test::StartFreshProgram();
    bool ok = true;
    ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/" + ruleFile, ok);
    ASSERT_TRUE(ok) << ruleFile;
    drawOnAdd = false;
    ResetRuleCheckHooks();
    ResetExtractionHooks();
    ruleCheckHooks.violation = KeepFirstViolation;
}

// The message the rule check ends with (0: no violation).
int16_t RuleCheck() {
    int16_t count = 0, overflow = 0;
    firstViolation.clear();
    CheckDesignRules(count, overflow);
    return RuleVerdict(count, overflow);
}

// After an extraction: the node of the metal under (x, y), -1 for none.
int16_t MetalNodeAt(int x, int y) {
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state != 0 && b.layer == kMetal && b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2)
            return b.tag;
    }
    return -1;
}

}  // namespace

// Rule values where every term of the formulas differs.
TEST(MosGeometry, NumbersOfTheSmallRuleSet) {
    Start(kRuleFiles[0]);
    r401 = 2, r402 = 2, r405 = 1, r307 = 2, r403 = 1, r502 = 3;
    const MosShape s = MosGeometry(10, 2, 2);
    EXPECT_EQ(s.le, 3);
    EXPECT_EQ(s.cp, 4);
    EXPECT_EQ(s.nc, 2);
    EXPECT_EQ(s.xs, 4);
    EXPECT_EQ(s.gp, 7);
    EXPECT_EQ(s.xl, 15);
    EXPECT_EQ(s.xr, 18);
    EXPECT_EQ(s.yt, 14);
    int16_t err = 0;
    AddMos(0, 0, 10, 2, 2, kDiffn, err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(LiveBoxes(kPoly), (std::vector<Rect>{{4, 0, 6, 14, kPoly}, {11, 0, 13, 14, kPoly}}));
    EXPECT_EQ(LiveBoxes(kCont), (std::vector<Rect>{{1, 3, 3, 5, kCont},
                                                   {1, 7, 3, 9, kCont},
                                                   {15, 3, 17, 5, kCont},
                                                   {15, 7, 17, 9, kCont}}));
    EXPECT_EQ(LiveBoxes(kDiffn), (std::vector<Rect>{{0, 2, 18, 12, kDiffn}}));
    EXPECT_EQ(LiveBoxes(kMetal),
              (std::vector<Rect>{{0, 2, 4, 10, kMetal}, {14, 2, 18, 10, kMetal}}));
    EXPECT_TRUE(designModified);
    EXPECT_FALSE(extractionValid);
}

TEST(MosGeometry, ContactsOnlyWhereTheSurroundFitsAndTheWellOnlyInAnNwellProcess) {
    Start(kRuleFiles[0]);  // r401 2, r402 2, r405 2: a contact needs 6, each further one 4
    struct Case {
        int16_t w, nc;
    };
    // W div cp would put 1 contact into W 4 and 2 into W 8, with no diffusion above
    // the top one.
    const Case cases[] = {{3, 0}, {4, 0}, {5, 0}, {6, 1}, {8, 1}, {9, 1}, {10, 2}, {14, 3}};
    for (const Case& c : cases) {
        ClearLayout();
        int16_t err = 0;
        AddMos(0, 0, c.w, 2, 1, kDiffn, err);
        EXPECT_EQ(MosGeometry(c.w, 2, 1).nc, c.nc) << c.w;
        EXPECT_EQ(LiveBoxes(kCont).size(), 2u * c.nc) << c.w;
        EXPECT_EQ(LiveBoxes(kMetal).size(), c.nc ? 2u : 0u) << c.w;
        EXPECT_EQ(LiveBoxes(kDiffn).size(), 1u) << c.w;
        EXPECT_EQ(LiveBoxes(kPoly).size(), 1u) << c.w;
    }
    // The p device's well reaches r203 beyond the diffusion, but only with a well.
    for (int16_t kind : {int16_t{2}, int16_t{0}}) {
        ClearLayout();
        wellKind = kind;
        int16_t err = 0;
        AddMos(0, 0, 10, 2, 1, kDiffp, err);
        const MosShape s = MosGeometry(10, 2, 1);
        const std::vector<Rect> well =
            kind == 2
                ? std::vector<Rect>{{-r203, r307 - r203, s.xr + r203, r307 + 10 + r203, kNwell}}
                : std::vector<Rect>{};
        EXPECT_EQ(LiveBoxes(kNwell), well) << kind;
        EXPECT_EQ(LiveBoxes(kDiffp).size(), 1u);
    }
}

TEST(ContactGeometry, StacksOfEachKindFromTheirOwnRules) {
    Start(kRuleFiles[0]);
    // Distinct values, so that each kind's side and squares come from its own rules.
    r401 = 2, r403 = 1, r404 = 3, r405 = 2, r601 = 3, r604 = 1, r703 = 2;
    struct Case {
        int16_t kind, side, half;
        std::vector<Rect> boxes;  // for the corner at (10, 20)
    };
    const Case cases[] = {
        {kDiffn,
         6,
         3,
         {{10, 20, 16, 26, kDiffn}, {12, 22, 14, 24, kCont}, {11, 21, 15, 25, kMetal}}},
        {kDiffp,
         6,
         3,
         {{10, 20, 16, 26, kDiffp}, {12, 22, 14, 24, kCont}, {11, 21, 15, 25, kMetal}}},
        {kPoly, 8, 4, {{13, 23, 15, 25, kCont}, {10, 20, 18, 28, kPoly}, {12, 22, 16, 26, kMetal}}},
        {kMetal2,
         7,
         4,
         {{11, 21, 16, 26, kMetal}, {12, 22, 15, 25, kVia}, {10, 20, 17, 27, kMetal2}}},
    };
    for (const Case& c : cases) {
        ClearLayout();
        EXPECT_EQ(ContactSide(c.kind), c.side) << c.kind;
        EXPECT_EQ(ContactHalf(c.kind), c.half) << c.kind;
        int16_t err = 0;
        AddContact(10, 20, c.kind, err);
        ASSERT_EQ(err, 0);
        std::vector<Rect> want = c.boxes;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(LiveBoxes(), want) << c.kind;
    }
}

// Every generator in every technology we ship: our rule check finds nothing, and the
// extractor finds exactly the transistors asked for.
TEST(GeneratedDevices, PassTheRuleCheckAndExtractAsAskedInEveryTechnology) {
    for (const std::string& file : kRuleFiles) {
        SCOPED_TRACE(file);
        Start(file);
        const int16_t cp = static_cast<int16_t>(r401 + r402);
        for (int16_t kind : {kDiffn, kDiffp}) {
            const int16_t gate = kind == kDiffn ? r302 : r303;
            struct Size {
                int16_t w, l;
            };
            // W a multiple of the contact pitch, W between multiples with a longer
            // gate, and the narrowest diffusion, which holds no contact.
            const Size sizes[] = {
                {static_cast<int16_t>(2 * cp), gate},
                {static_cast<int16_t>(2 * cp + 3), static_cast<int16_t>(gate + 1)},
                {r201, gate}};
            for (const Size& size : sizes)
                for (int16_t g = 1; g <= 4; ++g) {
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " W " << size.w << " L "
                                                    << size.l << " gates " << g);
                    Start(file);
                    int16_t err = 0;
                    AddMos(-7, 3, size.w, size.l, g, kind, err);
                    ASSERT_EQ(err, 0);
                    EXPECT_EQ(RuleCheck(), kMessageNoViolation) << firstViolation;
                    ExtractCircuit();
                    ASSERT_TRUE(extractionValid);
                    const Transistor* table = kind == kDiffn ? nmosTable : pmosTable;
                    EXPECT_EQ(kind == kDiffn ? nmosCount : pmosCount, g);
                    EXPECT_EQ(kind == kDiffn ? pmosCount : nmosCount, 0);
                    for (int i = 1; i <= g; ++i) {
                        EXPECT_EQ(table[i].w, size.w);
                        EXPECT_EQ(table[i].l, size.l);
                    }
                }
        }
        for (int16_t kind : {kDiffn, kDiffp, kPoly, kMetal2}) {
            Start(file);
            int16_t err = 0;
            AddContact(5, -5, kind, err);
            ASSERT_EQ(err, 0);
            EXPECT_EQ(RuleCheck(), kMessageNoViolation) << "contact " << kind << firstViolation;
        }
        for (int16_t nx : {1, 2, 4}) {
            Start(file);
            int16_t err = 0;
            AddMos(0, 0, 10, r302, 2, kDiffn, err);  // something to ring
            ComputeLayoutBounds();
            AddPadRing(layoutBounds, nx, 3, err);
            ASSERT_EQ(err, 0);
            EXPECT_EQ(RuleCheck(), kMessageNoViolation) << "pad ring " << nx << firstViolation;
        }
        // The compiler's inverter of this technology, arrayed over its bounding box.
        Start(file);
        TakeCompilerDefaults();
        std::string equation = "F=A/";
        bool addInverter = false;
        int16_t err = 0;
        ValidateEquation(equation, addInverter, err);
        GenerateCell(equation, addInverter, {10, 30}, err);
        ASSERT_EQ(err, 0);
        ComputeLayoutBounds();
        const WorldRect cell = layoutBounds;
        const size_t cellBoxes = LiveBoxes().size();
        EraseRect(cell.x1, cell.y1, cell.x2, cell.y2, 100, false);
        bool found = false;
        RepeatBuffer(4, 3, found, err);
        ASSERT_TRUE(found);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(LiveBoxes().size(), 12 * cellBoxes);
        EXPECT_EQ(RuleCheck(), kMessageNoViolation) << "array " << firstViolation;
    }
}

// With nx = 1 there is no second pad: no strap and no label, and every pad stands
// alone between the rings. With more, the second pads of the bottom and top rows
// are strapped to the outer (Vss) and inner (Vdd) rings and labelled.
TEST(PadRing, StrapsAndLabelsOnlyWithASecondPadAndNoPadTouchesARing) {
    for (const std::string& file : kRuleFiles) {
        for (int16_t nx : {1, 3}) {
            SCOPED_TRACE(testing::Message() << file << " nx " << nx);
            Start(file);
            const WorldRect bounds = {0, 0, 40, 60};
            const int16_t ny = 2;
            int16_t err = 0;
            AddPadRing(bounds, nx, ny, err);
            ASSERT_EQ(err, 0);
            const PadRingShape s = PadRingGeometry(bounds, nx, ny);
            EXPECT_EQ(LiveBoxes(kVia).size(), 2u * (nx + ny));
            EXPECT_EQ(LiveBoxes(kMetal2).size(), 2u * (nx + ny));
            EXPECT_EQ(LiveBoxes(kPassiv).size(), 2u * (nx + ny));
            const size_t straps = nx > 1 ? 2 : 0;
            EXPECT_EQ(LiveBoxes(kMetal).size(), 8 + 2u * (nx + ny) + straps);
            EXPECT_EQ(static_cast<int>(LiveBoxes().size()), PadRingBoxCount(nx, ny));
            ASSERT_EQ(labelCount, nx > 1 ? 2 : 0);
            const int bottomY = s.y0 - s.band + 15 + s.gap, topY = s.yM + 15 + s.gap;
            if (nx > 1) {
                const Label& vss = *LabelTable[1];
                const Label& vdd = *LabelTable[2];
                EXPECT_EQ(vss.name, "Vss");
                EXPECT_EQ(vss.kind, kKindVss);
                EXPECT_EQ(vss.x, s.x0 + s.q + s.pitch + padSize / 2);
                EXPECT_EQ(vdd.name, "Vdd");
                EXPECT_EQ(vdd.kind, kKindVdd);
                EXPECT_EQ(vdd.x, s.xM + s.q - 2 * s.pitch + padSize / 2);
            }
            ExtractCircuit();
            ASSERT_TRUE(extractionValid);
            const int16_t outer = MetalNodeAt(s.x0 - s.band + 5, s.y0 - s.band + 5);
            const int16_t inner = MetalNodeAt(s.x0 - 5, s.y0 - 5);
            ASSERT_GE(outer, 0);
            ASSERT_GE(inner, 0);
            EXPECT_NE(outer, inner);
            const int c = padSize / 2;
            for (int i = 1; i <= nx; ++i) {
                const int16_t bottom = MetalNodeAt(s.x0 + s.q + (i - 1) * s.pitch + c, bottomY + c);
                const int16_t top = MetalNodeAt(s.xM + s.q - i * s.pitch + c, topY + c);
                EXPECT_EQ(bottom == outer, i == 2) << "bottom pad " << i;
                EXPECT_NE(bottom, inner) << "bottom pad " << i;
                EXPECT_EQ(top == inner, i == 2) << "top pad " << i;
                EXPECT_NE(top, outer) << "top pad " << i;
            }
            for (int j = 1; j <= ny; ++j) {
                const int16_t left =
                    MetalNodeAt(s.x0 - s.band + 15 + s.gap + c, s.y0 + s.q + (j - 1) * s.pitch + c);
                const int16_t right =
                    MetalNodeAt(s.xM + 15 + s.gap + c, s.yM + s.q - j * s.pitch + c);
                for (int16_t pad : {left, right}) {
                    EXPECT_GE(pad, 0) << "column pad " << j;
                    EXPECT_NE(pad, outer) << "column pad " << j;
                    EXPECT_NE(pad, inner) << "column pad " << j;
                }
            }
            if (nx > 1) {
                EXPECT_EQ(NodeTable[outer]->kind, kKindVss);
                EXPECT_EQ(NodeTable[inner]->kind, kKindVdd);
            }
        }
    }
}

// Where the rings a pitch apart leave room, the pads stand where the plain formula
// puts them: a pitch between the rings and q - 15 from the near one.
TEST(PadRing, KeepsThePitchWhereThePadsFitBetweenTheRings) {
    Start(kRuleFiles[0]);
    padSize = 60, padSpacing = 60, r502 = 3;  // pitch 120, q 30: 15 to the near ring, 15 to the far
    const PadRingShape s = PadRingGeometry({0, 0, 40, 60}, 1, 1);
    EXPECT_EQ(s.pitch, 120);
    EXPECT_EQ(s.q, 30);
    EXPECT_EQ(s.band, 120);
    EXPECT_EQ(s.gap, 15);
    EXPECT_EQ(s.x0, -25);  // margin 15 + 10
    EXPECT_EQ(s.xM, 120);  // (40 + 25) div 120 + 1 pitches
    EXPECT_EQ(s.yM, 120);
    // Many pads push the outer corner out: 5 pads from x0.
    EXPECT_EQ(PadRingGeometry({0, 0, 40, 60}, 5, 1).xM, 5 * 120 - 25);
    // The shipped pads (100 wide, 30 apart) would touch the far ring: the band widens.
    Start(kRuleFiles[0]);
    const PadRingShape w = PadRingGeometry({0, 0, 40, 60}, 2, 2);
    EXPECT_EQ(w.gap, 130 / 4 - 15);
    EXPECT_EQ(w.band, padSize + 2 * w.gap + 30);
}

// Pad spacings on both sides of the point where the band between the rings has to
// widen: every ring passes the rule check, and each supply label stands on the metal
// of its own ring's strap, so it names that ring's node, however tight the ring.
TEST(PadRing, RingsAroundTheWideningThresholdAreCleanAndLabelled) {
    bool widened = false, kept = false;
    for (int16_t size : {60, 100})
        for (int16_t spacing = 20; spacing <= 70; spacing += 1) {
            SCOPED_TRACE(testing::Message() << "pads " << size << " apart " << spacing);
            Start(kRuleFiles[0]);
            padSize = size;
            padSpacing = spacing;
            const WorldRect bounds = {0, 0, 40, 60};
            const PadRingShape s = PadRingGeometry(bounds, 3, 2);
            (s.band == s.pitch ? kept : widened) = true;
            int16_t err = 0;
            AddPadRing(bounds, 3, 2, err);
            ASSERT_EQ(err, 0);
            EXPECT_EQ(RuleCheck(), 0) << firstViolation;
            ExtractCircuit();
            ASSERT_TRUE(extractionValid);
            ASSERT_EQ(labelCount, 2);
            const int16_t outer = MetalNodeAt(s.x0 - s.band + 5, s.y0 - s.band + 5);
            const int16_t inner = MetalNodeAt(s.x0 - 5, s.y0 - 5);
            const Label& vss = *LabelTable[1];
            const Label& vdd = *LabelTable[2];
            EXPECT_EQ(MetalNodeAt(vss.x, vss.y), outer) << vss.y;
            EXPECT_EQ(MetalNodeAt(vdd.x, vdd.y), inner) << vdd.y;
            EXPECT_EQ(NodeTable[outer]->kind, kKindVss);
            EXPECT_EQ(NodeTable[inner]->kind, kKindVdd);
        }
    EXPECT_TRUE(widened);
    EXPECT_TRUE(kept);
}

TEST(RepeatBuffer, CopiesAtTheBufferPitchAndUndoKeepsTheArea) {
    Start(kRuleFiles[0]);
    int16_t err = 0;
    AddBox(0, 0, 10, 4, kMetal, err);
    AddBox(2, -3, 4, 6, kPoly, err);
    AddBox(50, 50, 60, 60, kDiffn, err);  // outside the area
    AddLabel(3, 2, "in", err);
    CommitHistoryStep();  // the drawing before the repeat
    EraseRect(0, -3, 10, 6, 100, false);
    bool found = false;
    RepeatBuffer(3, 2, found, err);
    ASSERT_TRUE(found);
    ASSERT_EQ(err, 0);
    std::vector<Rect> want = {{50, 50, 60, 60, kDiffn}};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 2; ++l) {
            want.push_back({10 * k, 9 * l, 10 * k + 10, 9 * l + 4, kMetal});
            want.push_back({2 + 10 * k, -3 + 9 * l, 4 + 10 * k, 6 + 9 * l, kPoly});
        }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(LiveBoxes(), want);
    EXPECT_EQ(labelCount, 1);  // labels are not repeated
    Undo();
    std::vector<Rect> area = {
        {0, 0, 10, 4, kMetal}, {2, -3, 4, 6, kPoly}, {50, 50, 60, 60, kDiffn}};
    std::sort(area.begin(), area.end());
    EXPECT_EQ(LiveBoxes(), area);
    // An empty buffer repeats nothing.
    CompactBoxes();
    RepeatBuffer(2, 2, found, err);
    EXPECT_FALSE(found);
    EXPECT_EQ(LiveBoxes().size(), 3u);
}

// A device that does not fit is not added at all, and says why.
TEST(GeneratorLimits, AFullTableOrTheWorldsEdgeAddsNothing) {
    struct Case {
        const char* what;
        int16_t freeSlots;  // box slots left before the generator runs
        void (*run)(int16_t& err);
        int16_t err;
    };
    const Case cases[] = {
        // Each device one and two boxes short of what it needs, and with just enough.
        {"contact", 2, [](int16_t& e) { AddContact(0, 0, kDiffn, e); }, kGeneratorTableFull},
        {"contact two short", 1, [](int16_t& e) { AddContact(0, 0, kDiffn, e); },
         kGeneratorTableFull},
        {"contact fits", 3, [](int16_t& e) { AddContact(0, 0, kDiffn, e); }, kGeneratorOk},
        {"mos", 5, [](int16_t& e) { AddMos(0, 0, 10, 2, 2, kDiffn, e); }, kGeneratorTableFull},
        {"mos one short", 8, [](int16_t& e) { AddMos(0, 0, 10, 2, 2, kDiffn, e); },
         kGeneratorTableFull},
        {"mos two short", 7, [](int16_t& e) { AddMos(0, 0, 10, 2, 2, kDiffn, e); },
         kGeneratorTableFull},
        {"mos fits", 9, [](int16_t& e) { AddMos(0, 0, 10, 2, 2, kDiffn, e); }, kGeneratorOk},
        {"pad ring one short", 57,
         [](int16_t& e) {
             AddPadRing({0, 0, 10, 10}, 3, 3, e);
         },
         kGeneratorTableFull},
        {"pad ring two short", 56,
         [](int16_t& e) {
             AddPadRing({0, 0, 10, 10}, 3, 3, e);
         },
         kGeneratorTableFull},
        {"pad ring fits", 58,
         [](int16_t& e) {
             AddPadRing({0, 0, 10, 10}, 3, 3, e);
         },
         kGeneratorOk},
        {"array two short", 1,
         [](int16_t& e) {
             bool found = false;
             RepeatBuffer(3, 1, found, e);
         },
         kGeneratorTableFull},
        {"array fits", 3,
         [](int16_t& e) {
             bool found = false;
             RepeatBuffer(3, 1, found, e);
         },
         kGeneratorOk},
        {"pad ring", 40,
         [](int16_t& e) {
             AddPadRing({0, 0, 10, 10}, 3, 3, e);
         },
         kGeneratorTableFull},
        {"array", 2,
         [](int16_t& e) {
             bool found = false;
             RepeatBuffer(3, 1, found, e);
         },
         kGeneratorTableFull},
        {"mos past the world", 100, [](int16_t& e) { AddMos(31990, 0, 10, 2, 2, kDiffn, e); },
         kGeneratorOutside},
        {"long gates past the world", 1000,
         [](int16_t& e) { AddMos(0, 0, 1000, 1000, 100, kDiffn, e); }, kGeneratorOutside},
        {"pad ring past the world", 100,
         [](int16_t& e) {
             AddPadRing({31800, 0, 31900, 10}, 2, 2, e);
         },
         kGeneratorOutside},
        {"array past the world", 100,
         [](int16_t& e) {
             bool found = false;
             RepeatBuffer(1000, 1, found, e);
         },
         kGeneratorOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(kRuleFiles[0]);
        int16_t err = 0;
        AddBox(0, 0, 40, 2, kMetal, err);  // the array's buffer
        BoxTable[1]->state = 0;
        while (boxCount < 10001) AddBox(-100, -100, -99, -99, kPoly, err);
        tableLimits.boxes = boxCount + c.freeSlots;  // memory for freeSlots boxes more
        const int32_t before = boxCount;
        c.run(err);
        EXPECT_EQ(err, c.err);
        if (c.err != kGeneratorOk) {
            EXPECT_EQ(boxCount, before);
        } else {
            EXPECT_GT(boxCount, before);
        }
    }
}
