// CIF and GDSII: the layer map row by row, round trips of the examples, and imports of
// hierarchies, transformations and shapes ORB cannot take.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "files/cif.h"
#include "files/gds.h"
#include "files/interchange.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "support/fresh_program.h"
#include "support/memory_limit.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

struct Rec {
    int16_t x1, y1, x2, y2, layer;
    bool operator==(const Rec& o) const {
        return std::tie(x1, y1, x2, y2, layer) == std::tie(o.x1, o.y1, o.x2, o.y2, o.layer);
    }
};
std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "L" << r.layer << "(" << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2 << ")";
}

class InterchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        drawOnAdd = false;
        lambda = 1.0;
    }
    static std::vector<Rec> Boxes() {
        std::vector<Rec> out;
        for (int32_t i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            if (b.state) out.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
        }
        return out;
    }
    static std::vector<std::tuple<int16_t, int16_t, std::string, int>> Labels() {
        std::vector<std::tuple<int16_t, int16_t, std::string, int>> out;
        for (int32_t j = 1; j <= labelCount; ++j) {
            const Label& l = *LabelTable[j];
            if (l.state) out.emplace_back(l.x, l.y, l.name, l.kind);
        }
        return out;
    }
    static void Put(const std::vector<Rec>& boxes) {
        int16_t err = 0;
        for (const Rec& r : boxes) AddBox(r.x1, r.y1, r.x2, r.y2, r.layer, err);
    }
    // Parses and places text of either format into an emptied layout.
    static ImportReport Import(const std::string& text, bool gds) {
        ClearLayout();
        std::vector<ReadShape> shapes;
        std::vector<ReadText> texts;
        ImportReport report;
        if (gds ? ParseGds(text, shapes, texts, report) : ParseCif(text, shapes, texts, report))
            PlaceImport(shapes, texts, report);
        return report;
    }
};

}  // namespace

// One box per ORB layer; each row gives the masks it is written on and what comes back.
TEST_F(InterchangeTest, EveryLayerHasItsMasksInBothFormats) {
    struct Row {
        int16_t layer;
        std::vector<std::string> cif;
        std::vector<int> gds;
        int16_t back;
    };
    const Row rows[] = {
        {kPassiv, {"COG"}, {52}, kPassiv},
        {kNwell, {"CWN"}, {42}, kNwell},
        {kDiffp, {"CAA", "CSP"}, {43, 44}, kDiffp},
        {kDiffn, {"CAA", "CSN"}, {43, 45}, kDiffn},
        {kPoly, {"CPG"}, {46}, kPoly},
        {kMetal, {"CMF"}, {49}, kMetal},
        {kVia, {"CVA"}, {50}, kVia},
        {kMetal2, {"CMS"}, {51}, kMetal2},
        {kGaten, {"CAA", "CSN"}, {43, 45}, kDiffn},
        {kGatep, {"CAA", "CSP"}, {43, 44}, kDiffp},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(LayerName(r.layer));
        ClearLayout();
        Put({{3, 5, 9, 13, r.layer}});
        for (bool generic : {true, false}) {
            MaskExport out;
            CollectMaskExport(generic, out);
            ASSERT_EQ(out.shapes.size(), r.cif.size());
            for (size_t k = 0; k < r.cif.size(); ++k) {
                EXPECT_EQ(kMaskLayers[out.shapes[k].mask].cifName, r.cif[k]);
                EXPECT_EQ(kMaskLayers[out.shapes[k].mask].gdsNumber, r.gds[k]);
            }
        }
        MaskExport out;
        CollectMaskExport(true, out);
        const std::string cif = FormatCif("t.ORB", out);
        EXPECT_EQ(Import(cif, false).error, "");
        EXPECT_EQ(Boxes(), (std::vector<Rec>{{3, 5, 9, 13, r.back}}));
    }
    // A label whose name would end the record early is written as one word.
    ClearLayout();
    Put({{0, 0, 8, 8, kMetal}});
    int16_t err = 0;
    AddLabel(2, 2, "a b;(c)", err);
    MaskExport labelled;
    CollectMaskExport(true, labelled);
    EXPECT_EQ(Import(FormatCif("t.ORB", labelled), false).error, "");
    EXPECT_EQ(Labels(), (std::vector<std::tuple<int16_t, int16_t, std::string, int>>{
                            {2, 2, "a_b__c_", kKindPlain}}));

    // Layer 12 has no mask and is counted, not written.
    ClearLayout();
    Put({{0, 0, 4, 4, kUnknownLayer}});
    MaskExport out;
    CollectMaskExport(false, out);
    EXPECT_EQ(out.shapes.size(), 0u);
    EXPECT_EQ(out.skipped, 1);
}

TEST_F(InterchangeTest, ALabelTakesTheMaskOfTheTopmostConductorUnderIt) {
    // Label k lies on the layers from row k of this order down to the well, so it
    // names row k's mask; a label beside the boxes lies over nothing. (Both
    // diffusions give the active mask, so their order between them does not show.)
    const struct {
        int16_t layer;
        int16_t mask;
    } order[] = {
        {kMetal2, kMaskMetal2}, {kMetal, kMaskMetal},  {kPoly, kMaskPoly},
        {kDiffn, kMaskActive},  {kDiffp, kMaskActive}, {kNwell, kMaskWell},
    };
    const int n = static_cast<int>(std::size(order));
    std::vector<Rec> boxes;
    for (int k = 0; k < n; ++k)
        for (int j = k; j < n; ++j)
            boxes.push_back({static_cast<int16_t>(10 * k), 0, static_cast<int16_t>(10 * k + 8), 8,
                             order[j].layer});
    Put(boxes);
    int16_t err = 0;
    for (int k = 0; k < n; ++k)
        AddLabel(static_cast<int16_t>(10 * k + 4), 4, "n" + std::to_string(k), err);
    AddLabel(-20, 4, "none", err);
    ASSERT_EQ(err, 0);
    MaskExport out;
    CollectMaskExport(false, out);
    ASSERT_EQ(out.texts.size(), static_cast<size_t>(n + 1));
    for (int k = 0; k < n; ++k) EXPECT_EQ(out.texts[k].mask, order[k].mask) << "label " << k;
    EXPECT_EQ(out.texts[n].mask, -1);
}

// In GDS the cut is a poly contact over poly and an active contact over diffusion; in
// CIF it is the generic cut.
TEST_F(InterchangeTest, ContactCutsByWhatLiesUnder) {
    Put({{0, 0, 4, 4, kPoly}, {1, 1, 3, 3, kCont}, {10, 0, 14, 4, kDiffn}, {11, 1, 13, 3, kCont}});
    MaskExport gds, cif;
    CollectMaskExport(false, gds);
    CollectMaskExport(true, cif);
    std::vector<int> gdsCuts, cifCuts;
    for (const MaskShape& s : gds.shapes)
        if (kMaskLayers[s.mask].orbLayer == kCont) gdsCuts.push_back(kMaskLayers[s.mask].gdsNumber);
    for (const MaskShape& s : cif.shapes)
        if (kMaskLayers[s.mask].orbLayer == kCont) cifCuts.push_back(s.mask);
    EXPECT_EQ(gdsCuts, (std::vector<int>{47, 48}));
    EXPECT_EQ(cifCuts, (std::vector<int>{kMaskCut, kMaskCut}));
}

TEST_F(InterchangeTest, ExamplesComeBackBoxForBoxInBothFormats) {
    bool ok = true;
    ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL", ok);
    ASSERT_TRUE(ok);
    for (const char* name : {"inverter.ORB", "nand2.ORB", "nor2.ORB", "tgate.ORB"}) {
        for (bool gds : {false, true}) {
            SCOPED_TRACE(std::string(name) + (gds ? " gds" : " cif"));
            ClearLayout();
            ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/" + name, false);
            const std::vector<Rec> boxes = Boxes();
            auto labels = Labels();
            for (auto& l : labels)  // only the supplies' kinds travel, through their names
                if (std::get<3>(l) != kKindVdd && std::get<3>(l) != kKindVss)
                    std::get<3>(l) = kKindPlain;
            MaskExport out;
            CollectMaskExport(!gds, out);
            const std::string text = gds ? FormatGds(name, out) : FormatCif(name, out);
            ImportReport report = Import(text, gds);
            EXPECT_EQ(report.error, "");
            EXPECT_EQ(report.notTaken.Shapes(), 0);
            EXPECT_EQ(report.snapped, 0);
            EXPECT_EQ(Boxes(), boxes);
            EXPECT_EQ(Labels(), labels);
        }
    }
}

// An export that cannot be written whole (here a file-size limit, as on a full disk)
// reports failure and leaves the previous export as it was, with no temporary file.
TEST_F(InterchangeTest, AnExportThatFailsLeavesThePreviousFileWhole) {
    bool ok = true;
    ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL", ok);
    ASSERT_TRUE(ok);
    ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/nand2.ORB", false);
    const std::string dir = orb_test::MakeTempDir("export-limit");
    for (bool gds : {false, true}) {
        SCOPED_TRACE(gds ? "gds" : "cif");
        const std::string path = dir + (gds ? "/cell.gds" : "/cell.cif");
        {
            std::ofstream old(path);
            old << "previous export";
        }
        pid_t pid = fork();
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            int skipped = 0;
            bool written =
                gds ? WriteGds(path, "nand2.ORB", skipped) : WriteCif(path, "nand2.ORB", skipped);
            _exit(written ? 1 : 0);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reported as written";
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "previous export");
    }
    std::vector<std::string> left;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] == '.' && std::string(e->d_name).size() > 2) left.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(InterchangeTest, CifHierarchyIsFlattenedThroughItsTransformations) {
    // Cell 1: a metal box 0..4 x 0..2 (in um: 400 x 200 centimicrons) and a label.
    const std::string cif =
        "(a library);\n"
        "DS 1 2 2; 9 cell; L CMF; B 400 200 200 100; 94 a 0 0; DF;\n"
        "DS 2; C 1 T 1000 0; C 1 M X T 0 1000; C 1 R 0 1; DF;\n"
        "C 2 T 0 2000;\n"
        "L CPG; P 0 0 200 0 200 200 0 200;\n"  // a rectangle outline: taken
        "P 0 0 200 0 100 300;\n"               // a triangle: not taken
        "L CXX; B 100 100 50 50;\n"            // an unknown layer: not taken
        "L CMF; W 200 0 0 500 0;\n"            // a wire: not taken
        "L CPG; B 200 100 0 0 1 1;\n"          // a box at 45 degrees: not taken
        "E\n";
    ImportReport report = Import(cif, false);
    ASSERT_EQ(report.error, "");
    // The file's own shapes first, then its calls in order.
    EXPECT_EQ(Boxes(), (std::vector<Rec>{{0, 0, 2, 2, kPoly},
                                         {10, 20, 14, 22, kMetal},  // T 10, 0 (+20 up)
                                         {-4, 30, 0, 32, kMetal},   // mirrored in x
                                         {-2, 20, 0, 24, kMetal}}));
    EXPECT_EQ(report.notTaken.Shapes(), 4);
    EXPECT_EQ(ImportSummary(report),
              "4 boxes, 3 labels; 4 shapes not taken (2 non-Manhattan, 1 unknown layer, 1 wire or "
              "round flash)");

    EXPECT_NE(Import("DS 1; L CMF; B 4 4 2 2;", false).error, "");  // no DF
    EXPECT_NE(Import("DS 1; C 1; DF; C 1; E", false).error, "");    // calls without end
    EXPECT_NE(Import("C 7; E", false).error, "");                   // undefined symbol
}

namespace {

// A small GDSII writer for the fixtures: records from (type, data type, payload).
std::string Rec2(uint8_t type, uint8_t data, const std::string& payload) {
    size_t n = payload.size() + 4;
    return std::string{static_cast<char>(n >> 8), static_cast<char>(n), static_cast<char>(type),
                       static_cast<char>(data)} +
           payload;
}
std::string I2(int v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string I4(int32_t v) {
    return I2(v >> 16) + I2(v & 0xFFFF);
}
std::string Str(const std::string& s) {
    return s.size() % 2 ? s + '\0' : s;
}
std::string Boundary(int layer, int x1, int y1, int x2, int y2) {
    return Rec2(0x08, 0, "") + Rec2(0x0D, 2, I2(layer)) + Rec2(0x0E, 2, I2(0)) +
           Rec2(0x10, 3,
                I4(x1) + I4(y1) + I4(x2) + I4(y1) + I4(x2) + I4(y2) + I4(x1) + I4(y2) + I4(x1) +
                    I4(y1)) +
           Rec2(0x11, 0, "");
}
// Library in nm with the given structures' bodies.
std::string Library(const std::vector<std::pair<std::string, std::string>>& structures) {
    MaskExport none;
    std::string head = FormatGds("x", none);
    // Header, BGNLIB, LIBNAME and UNITS of our own writer, then the structures.
    size_t p = 0;
    for (int k = 0; k < 4; ++k)
        p += static_cast<uint8_t>(head[p]) << 8 | static_cast<uint8_t>(head[p + 1]);
    std::string g = head.substr(0, p);
    for (const auto& s : structures)
        g += Rec2(0x05, 2, std::string(24, '\0')) + Rec2(0x06, 6, Str(s.first)) + s.second +
             Rec2(0x07, 0, "");
    return g + Rec2(0x04, 0, "");
}

}  // namespace

TEST_F(InterchangeTest, GdsReferencesArraysAndWhatCannotBeTaken) {
    const std::string cell = Boundary(49, 0, 0, 4000, 2000) + Rec2(0x0C, 0, "") +
                             Rec2(0x0D, 2, I2(49)) + Rec2(0x16, 2, I2(0)) +
                             Rec2(0x10, 3, I4(1000) + I4(1000)) + Rec2(0x19, 6, Str("vdd")) +
                             Rec2(0x11, 0, "");
    const std::string angle90 = std::string("\x42\x5A\0\0\0\0\0\0", 8);  // 90.0 as a real
    const std::string angle45 = std::string("\x42\x2D\0\0\0\0\0\0", 8);  // 45.0
    const std::string top =
        // SREF turned a quarter and mirrored, at (10, 0) um
        Rec2(0x0A, 0, "") + Rec2(0x12, 6, Str("cell")) + Rec2(0x1A, 1, I2(0x8000)) +
        Rec2(0x1C, 5, angle90) + Rec2(0x10, 3, I4(10000) + I4(0)) + Rec2(0x11, 0, "") +
        // AREF 2 columns x 1 row, 20 um apart, at (0, 20) um
        Rec2(0x0B, 0, "") + Rec2(0x12, 6, Str("cell")) + Rec2(0x13, 2, I2(2) + I2(1)) +
        Rec2(0x10, 3, I4(0) + I4(20000) + I4(40000) + I4(20000) + I4(0) + I4(21000)) +
        Rec2(0x11, 0, "") +
        // SREF at 45 degrees: its box and its text cannot be Manhattan
        Rec2(0x0A, 0, "") + Rec2(0x12, 6, Str("cell")) + Rec2(0x1C, 5, angle45) +
        Rec2(0x10, 3, I4(0) + I4(-20000)) + Rec2(0x11, 0, "") +
        // a path and an unknown layer
        Rec2(0x09, 0, "") + Rec2(0x0D, 2, I2(49)) +
        Rec2(0x10, 3, I4(0) + I4(0) + I4(5000) + I4(0)) + Rec2(0x11, 0, "") +
        Boundary(63, 0, 0, 1000, 1000);
    ImportReport report = Import(Library({{"cell", cell}, {"top", top}}), true);
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(Boxes(),
              (std::vector<Rec>{
                  {10, 0, 12, 4, kMetal}, {0, 20, 4, 22, kMetal}, {20, 20, 24, 22, kMetal}}));
    EXPECT_EQ(report.notTaken.Shapes(), 3);
    ASSERT_GE(labelCount, 3);
    EXPECT_EQ(LabelTable[1]->x, 11);  // (1, 1) mirrored to (1, -1), turned to (1, 1)
    EXPECT_EQ(LabelTable[1]->y, 1);
    EXPECT_EQ(LabelTable[1]->kind, kKindVdd);

    // Coordinates beyond the 16-bit grid: an error, and nothing is added.
    report = Import(Library({{"top", Boundary(49, 0, 0, 40000000, 1000)}}), true);
    EXPECT_NE(report.error, "");
    EXPECT_EQ(boxCount, 0);
    // A cycle of references, a truncated stream, bytes that are no stream.
    const std::string loop = Rec2(0x0A, 0, "") + Rec2(0x12, 6, Str("a")) +
                             Rec2(0x10, 3, I4(0) + I4(0)) + Rec2(0x11, 0, "");
    EXPECT_NE(Import(Library({{"a", loop}}), true).error, "");
    const std::string lib = Library({{"top", Boundary(49, 0, 0, 1000, 1000)}});
    EXPECT_NE(Import(lib.substr(0, lib.size() - 7), true).error, "");
    EXPECT_NE(Import("hello", true).error, "");
}

// Files from elsewhere are outside input: mangled bytes of real exports, and a fan-out
// of references that would take 2^40 instances, end with a result or an error, never
// a crash or a hang.
TEST_F(InterchangeTest, MangledAndExplodingFilesEndWithAnErrorOrAResult) {
    std::string chain;
    std::vector<std::pair<std::string, std::string>> cells;
    for (int k = 0; k < 40; ++k) {
        std::string body;
        for (int copy = 0; copy < 2; ++copy)
            body += Rec2(0x0A, 0, "") + Rec2(0x12, 6, Str("c" + std::to_string(k + 1))) +
                    Rec2(0x10, 3, I4(copy * 1000) + I4(0)) + Rec2(0x11, 0, "");
        cells.push_back({"c" + std::to_string(k), body});
    }
    cells.push_back({"c40", ""});
    EXPECT_NE(Import(Library(cells), true).error, "");
    EXPECT_EQ(boxCount, 0);

    ReadLayout(std::string(ORB_SOURCE_DIR) + "/examples/nand2.ORB", false);
    MaskExport out;
    CollectMaskExport(false, out);
    const std::string files[2] = {FormatCif("nand2.ORB", out), FormatGds("nand2.ORB", out)};
    std::mt19937 random(15);
    int errors = 0, results = 0;
    for (int round = 0; round < 400; ++round) {
        const bool gds = round % 2;
        std::string bytes = files[gds];
        for (int k = 0; k < 1 + round % 7; ++k)
            bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
        ImportReport report = Import(bytes, gds);
        (report.error.empty() ? results : errors)++;
        EXPECT_GE(boxCount, 0);
    }
    EXPECT_GT(results, 0);  // most mangled files still read
}

namespace {

// A GDS outline element (BOUNDARY 0x08 or BOX 0x2D) through the given points in nm.
std::string Outline(int layer, const std::vector<int>& xy, uint8_t kind = 0x08) {
    std::string points;
    for (int v : xy) points += I4(v);
    return Rec2(kind, 0, "") + Rec2(0x0D, 2, I2(layer)) + Rec2(0x0E, 2, I2(0)) +
           Rec2(0x10, 3, points) + Rec2(0x11, 0, "");
}
std::string Text(int layer, int x, int y, const std::string& s) {
    return Rec2(0x0C, 0, "") + Rec2(0x0D, 2, I2(layer)) + Rec2(0x16, 2, I2(0)) +
           Rec2(0x10, 3, I4(x) + I4(y)) + Rec2(0x19, 6, Str(s)) + Rec2(0x11, 0, "");
}
// An AREF of cell: cols x rows instances from (0, 0), the column span ending at
// (colX, 0) and the row span at (0, rowY), in nm.
std::string Array(const std::string& cell, int cols, int rows, int colX, int rowY) {
    return Rec2(0x0B, 0, "") + Rec2(0x12, 6, Str(cell)) + Rec2(0x13, 2, I2(cols) + I2(rows)) +
           Rec2(0x10, 3, I4(0) + I4(0) + I4(colX) + I4(0) + I4(0) + I4(rowY)) + Rec2(0x11, 0, "");
}

// Boxes in an order of their own (layer, then corners), for results whose table
// order does not matter.
std::vector<Rec> Sorted(std::vector<Rec> out) {
    std::sort(out.begin(), out.end(), [](const Rec& a, const Rec& b) {
        return std::tie(a.layer, a.x1, a.y1, a.x2, a.y2) <
               std::tie(b.layer, b.x1, b.y1, b.x2, b.y2);
    });
    return out;
}

std::vector<Rec> SortedBoxes() {
    std::vector<Rec> out;
    for (int16_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state) out.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
    }
    return Sorted(out);
}

}  // namespace

// Active is cut at the edges of the selects over it (magic writes the active of every
// butting contact as one shape under both selects); a part under no select is not
// taken and counted. CIF in centimicrons, lambda 1 um: "B 1000 400 500 200" is 0..10 x 0..4.
TEST_F(InterchangeTest, ActiveIsCutAtTheSelectEdges) {
    const std::string active = "L CAA; B 1000 400 500 200; ";
    const struct {
        const char* what;
        std::string selects;
        std::vector<Rec> boxes;
        int noSelect;
    } rows[] = {
        {"n on the left, p on the right",
         "L CSN; B 600 400 300 200; L CSP; B 400 400 800 200;",
         {{0, 0, 6, 4, kDiffn}, {6, 0, 10, 4, kDiffp}},
         0},
        {"a tie: half under each",
         "L CSN; B 500 400 250 200; L CSP; B 500 400 750 200;",
         {{0, 0, 5, 4, kDiffn}, {5, 0, 10, 4, kDiffp}},
         0},
        {"a butting contact: n below, p above",
         "L CSP; B 1000 200 500 300; L CSN; B 1000 200 500 100;",
         {{0, 0, 10, 2, kDiffn}, {0, 2, 10, 4, kDiffp}},
         0},
        {"an L of n select and p in its corner",
         "L CSN; B 1000 200 500 100; B 400 200 200 300; L CSP; B 600 200 700 300;",
         {{0, 0, 10, 2, kDiffn}, {0, 2, 4, 4, kDiffn}, {4, 2, 10, 4, kDiffp}},
         0},
        {"under both selects: n",
         "L CSP; B 1000 400 500 200; L CSN; B 1000 400 500 200;",
         {{0, 0, 10, 4, kDiffn}},
         0},
        {"p over the whole, larger than the active",
         "L CSP; B 3000 3000 500 200;",
         {{0, 0, 10, 4, kDiffp}},
         0},
        {"no select", "", {}, 1},
        {"a select beside it, touching only", "L CSN; B 400 400 1200 200;", {}, 1},
        {"n over the left part only", "L CSN; B 400 400 200 200;", {{0, 0, 4, 4, kDiffn}}, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ImportReport report = Import(active + r.selects + " E", false);
        ASSERT_EQ(report.error, "");
        EXPECT_EQ(SortedBoxes(), Sorted(r.boxes));
        EXPECT_EQ(report.notTaken.shapes[kShapeNoSelect], r.noSelect);
        EXPECT_EQ(report.notTaken.Shapes(), r.noSelect);
    }
    EXPECT_EQ(ImportSummary(Import("L CAA; B 100 100 50 50; E", false)),
              "0 boxes, 0 labels; 1 shape not taken (1 active under no select)");
    // Selects that would cut one active into a grid of tens of millions of pieces (3000
    // small ones on its diagonal): refused with the reason, in bounded time.
    std::string grid = "L CAA; B 600000 600000 300000 300000; L CSN;";
    for (int k = 0; k < 3000; ++k)
        grid +=
            " B 100 100 " + std::to_string(200 * k + 50) + " " + std::to_string(200 * k + 50) + ";";
    ImportReport report = Import(grid + " E", false);
    EXPECT_EQ(report.error, "selects that cut the active into more pieces than ORB can sort");
    EXPECT_EQ(boxCount, 0);
}

// Every rectilinear outline is cut into boxes that cover it exactly; only slanted
// edges are refused, and for that reason. In nm, lambda 1 um.
TEST_F(InterchangeTest, RectilinearOutlinesBecomeBoxes) {
    const struct {
        const char* what;
        std::string element;
        std::vector<Rec> boxes;
        int slanted, unreadable;
    } rows[] = {
        {"an L, closed",
         Outline(49, {0, 0, 4000, 0, 4000, 2000, 2000, 2000, 2000, 6000, 0, 6000, 0, 0}),
         {{0, 0, 4, 2, kMetal}, {0, 2, 2, 6, kMetal}},
         0,
         0},
        {"a U, clockwise",
         Outline(46, {0, 0, 0, 4000, 1000, 4000, 1000, 1000, 3000, 1000, 3000, 4000, 4000, 4000,
                      4000, 0}),
         {{0, 0, 4, 1, kPoly}, {0, 1, 1, 4, kPoly}, {3, 1, 4, 4, kPoly}},
         0,
         0},
        {"five vertices, not closed, one on an edge",
         Outline(49, {0, 0, 2000, 0, 4000, 0, 4000, 2000, 0, 2000}),
         {{0, 0, 4, 2, kMetal}},
         0,
         0},
        {"the BOX element",
         Outline(49, {0, 0, 3000, 0, 3000, 1000, 0, 1000, 0, 0}, 0x2D),
         {{0, 0, 3, 1, kMetal}},
         0,
         0},
        {"a slanted edge",
         Outline(49, {0, 0, 4000, 0, 4000, 2000, 2000, 4000, 0, 2000, 0, 0}),
         {},
         1,
         0},
        {"two points", Outline(49, {0, 0, 4000, 4000}), {}, 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ImportReport report = Import(Library({{"top", r.element}}), true);
        ASSERT_EQ(report.error, "");
        EXPECT_EQ(SortedBoxes(), Sorted(r.boxes));
        EXPECT_EQ(report.notTaken.shapes[kShapeSlanted], r.slanted);
        EXPECT_EQ(report.notTaken.shapes[kShapeUnreadable], r.unreadable);
    }
    // Cutting costs every span of every slab, empty ones too: an outline of edges stacked
    // on one line, with no area at all, runs out of its budget instead of taking time.
    std::vector<long long> comb;
    for (long long k = 0; k < 2000; ++k) comb.insert(comb.end(), {0, k, 0, 4000 - k});
    std::vector<ReadShape> out;
    size_t budget = 1000;
    EXPECT_EQ(OutlineBoxes(comb, kMaskMetal, 1, budget, out), kOutlineTooMany);
    EXPECT_TRUE(out.empty());
    budget = 1000;
    EXPECT_EQ(OutlineBoxes({0, 0, 4, 0, 4, 2, 2, 2, 2, 6, 0, 6}, kMaskMetal, 1, budget, out),
              kOutlineBoxes);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(budget, 996u);  // two slabs of one span each
    // The same in CIF, whose polygons are read alike.
    ImportReport report =
        Import("L CMF; P 0 0 400 0 400 200 200 200 200 600 0 600; P 0 0 100 100 0 100; E", false);
    EXPECT_EQ(SortedBoxes(), (std::vector<Rec>{{0, 0, 4, 2, kMetal}, {0, 2, 2, 6, kMetal}}));
    EXPECT_EQ(ImportSummary(report), "2 boxes, 0 labels; 1 shape not taken (1 non-Manhattan)");
}

// Where each instance lands: transforms of one CIF call apply in the order written,
// an outer call's rotation or mirror turns what an inner call placed, and a GDS array
// steps its columns and its rows apart.
TEST_F(InterchangeTest, PlacementsLandWhereTheirTransformsSay) {
    // Cell 1: metal 0..4 x 0..2 um.
    const std::string cell = "DS 1; L CMF; B 400 200 200 100; DF; ";
    const struct {
        const char* what;
        std::string calls;
        Rec box;
    } rows[] = {
        {"translate, then turn", "C 1 T 1000 0 R 0 1;", {-2, 10, 0, 14, kMetal}},
        {"turn, then translate", "C 1 R 0 1 T 1000 0;", {8, 0, 10, 4, kMetal}},
        {"mirror in x, then translate", "C 1 M X T 1000 0;", {6, 0, 10, 2, kMetal}},
        {"translate, then mirror in y", "C 1 T 0 1000 M Y;", {0, -12, 4, -10, kMetal}},
        {"inner translated, outer turned",
         "DS 2; C 1 T 1000 0; DF; C 2 R 0 1;",
         {-2, 10, 0, 14, kMetal}},
        {"inner translated, outer mirrored",
         "DS 2; C 1 T 1000 0; DF; C 2 M X;",
         {-14, 0, -10, 2, kMetal}},
        {"inner turned, outer translated",
         "DS 2; C 1 R 0 1; DF; C 2 T 0 1000;",
         {-2, 10, 0, 14, kMetal}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(Import(cell + r.calls + " E", false).error, "");
        EXPECT_EQ(Boxes(), (std::vector<Rec>{r.box}));
    }
    // A file made only of definitions: the one nobody calls is the top, placed as it is.
    ASSERT_EQ(Import(cell + "DS 2; C 1 T 1000 0; DF; DS 3; C 2 T 0 1000; C 1; DF; E", false).error,
              "");
    EXPECT_EQ(SortedBoxes(), (std::vector<Rec>{{0, 0, 4, 2, kMetal}, {10, 10, 14, 12, kMetal}}));

    // 3 columns 10 um apart by 2 rows 5 um apart.
    const std::string box = Boundary(49, 0, 0, 1000, 1000);
    ASSERT_EQ(Import(Library({{"c", box}, {"top", Array("c", 3, 2, 30000, 10000)}}), true).error,
              "");
    std::vector<Rec> grid;
    for (int16_t y : {0, 5})
        for (int16_t x : {0, 10, 20})
            grid.push_back(
                {x, y, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), kMetal});
    EXPECT_EQ(SortedBoxes(), Sorted(grid));
}

// Labels of CIF: a text with blanks stays whole, "95" is taken at its centre, a text
// on a spot already labelled and a record without its position are counted; names
// give the supplies' kinds (GND is ground).
TEST_F(InterchangeTest, CifTextsAreReadWholeAndWhatIsLeftIsCounted) {
    ImportReport report = Import(
        "L CMF; B 2000 2000 1000 1000;\n"
        "94 Local node name 100 200 CMF;\n"
        "94 plain 300 400;\n"
        "95 over a box 400 200 500 600 CPG;\n"
        "94 GND 700 100 CAA;\n"
        "94 Vdd! 800 100;\n"
        "94 again 100 200;\n"
        "94 nowhere;\n"
        "95 short 1 2 CPG;\n"
        "E",
        false);
    ASSERT_EQ(report.error, "");
    using L = std::tuple<int16_t, int16_t, std::string, int>;
    EXPECT_EQ(Labels(), (std::vector<L>{{1, 2, "Local node name", kKindPlain},
                                        {3, 4, "plain", kKindPlain},
                                        {5, 6, "over a box", kKindPlain},
                                        {7, 1, "GND", kKindVss},
                                        {8, 1, "Vdd!", kKindVdd}}));
    EXPECT_EQ(report.notTaken.texts[kTextSameSpot], 1);
    EXPECT_EQ(report.notTaken.texts[kTextUnreadable], 2);
    EXPECT_EQ(ImportSummary(report),
              "1 boxes, 5 labels; 3 texts not taken (1 where a label already stands, 2 "
              "unreadable)");
    // Placed into a drawing that has labels: a text on one of their spots is not taken.
    ImportReport more;
    PlaceImport({}, {{"x", 1, 2}, {"y", 9, 9}, {"z", 9, 9}}, more);
    EXPECT_EQ(more.labels, 1);
    EXPECT_EQ(more.notTaken.texts[kTextSameSpot], 2);
    EXPECT_EQ(std::get<2>(Labels().back()), "y");
}

// Every reason has its words in the summary, and only reasons that occurred show.
TEST_F(InterchangeTest, TheSummaryNamesEveryReason) {
    ImportReport report;
    report.boxes = 3;
    report.labels = 1;
    const char* const shapeWords[kShapeReasonCount] = {
        "non-Manhattan",         "unknown layer",       "active under no select",
        "thinner than a lambda", "wire or round flash", "unreadable"};
    const char* const textWords[kTextReasonCount] = {"where a label already stands", "empty",
                                                     "unreadable"};
    for (int k = 0; k < kShapeReasonCount; ++k) {
        ImportReport one = report;
        one.notTaken.shapes[k] = k + 2;
        EXPECT_EQ(ImportSummary(one), "3 boxes, 1 labels; " + std::to_string(k + 2) +
                                          " shapes not taken (" + std::to_string(k + 2) + " " +
                                          shapeWords[k] + ")");
    }
    for (int k = 0; k < kTextReasonCount; ++k) {
        ImportReport one = report;
        one.notTaken.texts[k] = 1;
        EXPECT_EQ(ImportSummary(one),
                  std::string("3 boxes, 1 labels; 1 text not taken (1 ") + textWords[k] + ")");
    }
    ImportReport one = report;
    one.snapped = 1;
    EXPECT_EQ(ImportSummary(one), "3 boxes, 1 labels; 1 shape moved onto the lambda grid");
    // Snapped and thinner-than-lambda shapes as a file gives them: 0.5 um corners move,
    // a 0.4 um strip is left with nothing on the grid.
    report = Import("L CMF; B 150 100 75 50; B 40 100 520 50; B 400 400 200 200; E", false);
    EXPECT_EQ(report.snapped, 2);
    EXPECT_EQ(report.notTaken.shapes[kShapeThin], 1);
    EXPECT_EQ(ImportSummary(report),
              "2 boxes, 0 labels; 1 shape not taken (1 thinner than a lambda); 2 shapes moved "
              "onto the lambda grid");
}

// A line break, a NUL or an escape in a text of someone else's file becomes "?": the
// label is saved on one line and reads back with its properties, and no output
// carries the control bytes.
TEST_F(InterchangeTest, ControlBytesInNamesAreShownAsQuestionMarks) {
    using L = std::tuple<int16_t, int16_t, std::string, int>;
    // A NUL ends a GDS string (it pads them), so it comes from CIF here.
    ASSERT_EQ(Import(std::string("L CMF; B 400 400 200 200; 94 a\0b 300 300; E", 44), false).error,
              "");
    EXPECT_EQ(Labels(), (std::vector<L>{{3, 3, "a?b", kKindPlain}}));
    ASSERT_EQ(Import(Library({{"top", Boundary(49, 0, 0, 4000, 4000) +
                                          Text(49, 1000, 1000, "vdd\nx\x1b[2J")}}),
                     true)
                  .error,
              "");
    ASSERT_EQ(Labels(), (std::vector<L>{{1, 1, "vdd?x?[2J", kKindVdd}}));
    const std::string path = orb_test::MakeTempDir("control") + "/t.ORB";
    WriteLayout(path);
    ClearLayout();
    ReadLayout(path, false);
    EXPECT_EQ(Labels(), (std::vector<L>{{1, 1, "vdd?x?[2J", kKindVdd}}));

    // The exports write what the user sees, even for a name that came in raw.
    LabelTable[1]->name = "a\x1b[2Jb\n";
    MaskExport out;
    CollectMaskExport(true, out);
    for (const std::string& text : {FormatCif("t.ORB", out), FormatGds("t.ORB", out)}) {
        // The escape sequence itself: a lone 27 byte may be a GDS date field (minute 27).
        EXPECT_EQ(text.find("\x1b[2J"), std::string::npos);
        EXPECT_NE(text.find("a?[2Jb?"), std::string::npos);
    }
}

// Files whose shapes, texts or instances pass the bound are refused as they are read,
// whatever form the excess takes, and nothing is added.
TEST_F(InterchangeTest, ImportsPastTheBoundAreRefusedEarly) {
    // 100 arrays of 30000 x 30000 instances: 9e10 instances in a file of a few kB.
    std::string arrays;
    for (int k = 0; k < 100; ++k) arrays += Array("c", 30000, 30000, 30000000, 30000000);
    const std::string gds = Library({{"c", Boundary(49, 0, 0, 1000, 1000)}, {"top", arrays}});
    ASSERT_LT(gds.size(), 6000u);
    auto refused = [&](const std::string& bytes, bool isGds) {
        ImportReport report = Import(bytes, isGds);
        return report.error == "more shapes than the tables hold" && boxCount == 0;
    };
    if (orb_test::kMemoryLimitWorks) {
        EXPECT_EQ(
            orb_test::RunWithMemoryLimit(64 << 20, [&] { return refused(gds, true) ? 0 : 1; }), 0);
    } else {
        EXPECT_TRUE(refused(gds, true));
    }
    // An array of texts only, and of a cell that holds nothing ORB takes.
    EXPECT_TRUE(refused(
        Library({{"c", Text(49, 0, 0, "a")}, {"top", Array("c", 1500, 1500, 1, 1)}}), true));
    EXPECT_TRUE(refused(
        Library({{"c", Boundary(63, 0, 0, 1, 1)}, {"top", Array("c", 1500, 1500, 1, 1)}}), true));
    // The top cell's own shapes count: one past the bound, all in the top.
    std::string many = "L CMF;";
    many.reserve(kMaxFlatShapes * 16);
    for (size_t k = 0; k <= kMaxFlatShapes; ++k) many += "B 100 100 50 50;";
    EXPECT_TRUE(refused(many + "E", false));
    // Within the bound, more boxes than the old fixed table held are all taken.
    std::string full = "L CMF;";
    for (int k = 0; k <= 10000; ++k) full += "B 100 100 " + std::to_string(k * 200) + " 50;";
    ImportReport report = Import(full + "E", false);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(boxCount, 10001);

    // Tables that cannot grow (as when memory runs out): refused whole, and active is
    // refused before it is classified (not reported as under no select).
    tableLimits.boxes = 100;
    std::string metal = "L CMF;", active = "L CAA;";
    for (int k = 0; k <= 100; ++k) {
        metal += "B 100 100 " + std::to_string(k * 200) + " 50;";
        active += "B 100 100 " + std::to_string(k * 200) + " 50;";
    }
    for (const std::string& cif : {metal, active}) {
        report = Import(cif + "E", false);
        EXPECT_EQ(report.error, "no memory for the boxes");
        EXPECT_EQ(report.notTaken.Shapes(), 0);
        EXPECT_EQ(boxCount, 0);
    }
    tableLimits = kNoTableLimits;
    tableLimits.labels = 2;
    report = Import("L CMF; B 100 100 50 50; 94 a 0 0; 94 b 100 0; 94 c 200 0; E", false);
    EXPECT_EQ(report.error, "no memory for the labels");
    EXPECT_EQ(boxCount, 0);
    EXPECT_EQ(labelCount, 0);
    tableLimits = kNoTableLimits;
}

// A label lying only on n-well goes out on the well's layer, in the form both KLayout
// and magic read ("94 name x y;" after the layer command), and comes back.
TEST_F(InterchangeTest, ALabelOnTheWellGoesOutOnTheWellLayer) {
    Put({{0, 0, 20, 20, kNwell}});
    int16_t err = 0;
    AddLabel(4, 6, "w", err);
    MaskExport out;
    CollectMaskExport(true, out);
    const std::string cif = FormatCif("t.ORB", out);
    const size_t text = cif.find("\n94 w 800 1200;\n");
    ASSERT_NE(text, std::string::npos) << cif;
    EXPECT_EQ(cif.substr(cif.rfind("\nL ", text), 8), "\nL CWN;\n") << cif;
    const std::string gds = FormatGds("t.ORB", out);
    EXPECT_NE(gds.find(Rec2(0x0C, 0, "") + Rec2(0x0D, 2, I2(42))), std::string::npos);
    for (bool isGds : {false, true}) {
        Import(isGds ? gds : cif, isGds);
        using L = std::tuple<int16_t, int16_t, std::string, int>;
        EXPECT_EQ(Labels(), (std::vector<L>{{4, 6, "w", kKindPlain}}));
    }
}

// The CIF's numbers are centimicrons after the definition's scale, read here without
// our own reader: a file written at twice (or half) its scale fails.
TEST_F(InterchangeTest, CifNumbersAreCentimicronsOfTheLayout) {
    lambda = 1.5;
    Put({{2, 4, 6, 10, kMetal}});
    int16_t err = 0;
    AddLabel(3, 5, "m", err);
    MaskExport out;
    CollectMaskExport(true, out);
    const std::string cif = FormatCif("t.ORB", out);
    long long a = 0, b = 0, w = 0, h = 0, cx = 0, cy = 0, tx = 0, ty = 0;
    const size_t ds = cif.find("DS 1 "), box = cif.find("\nB ") + 1, text = cif.find("94 m ");
    ASSERT_NE(ds, std::string::npos);
    ASSERT_NE(box, 0u);
    ASSERT_NE(text, std::string::npos);
    ASSERT_EQ(std::sscanf(cif.c_str() + ds, "DS 1 %lld %lld", &a, &b), 2);
    ASSERT_EQ(std::sscanf(cif.c_str() + box, "B %lld %lld %lld %lld", &w, &h, &cx, &cy), 4);
    ASSERT_EQ(std::sscanf(cif.c_str() + text, "94 m %lld %lld", &tx, &ty), 2);
    auto um = [&](long long v) { return static_cast<double>(v) * a / b / 100; };
    EXPECT_DOUBLE_EQ(um(w), 4 * 1.5);
    EXPECT_DOUBLE_EQ(um(h), 6 * 1.5);
    EXPECT_DOUBLE_EQ(um(cx), 4 * 1.5);
    EXPECT_DOUBLE_EQ(um(cy), 7 * 1.5);
    EXPECT_DOUBLE_EQ(um(tx), 3 * 1.5);
    EXPECT_DOUBLE_EQ(um(ty), 5 * 1.5);
}

// Through the command line: a GDS stream is known by its header whatever its name,
// and a file past the bound ends with status 2 and its reason, nothing written.
TEST_F(InterchangeTest, TheImportCommandKnowsAStreamByItsHeader) {
    const std::string dir = orb_test::MakeTempDir("import-stream");
    orb_test::WriteFile(dir + "/cell.bin",
                        Library({{"top", Boundary(49, 0, 0, 4000, 2000) + Text(49, 0, 0, "a")}}));
    orb_test::RunResult run = orb_test::RunOrbBatch({"--import", "cell.bin", "-o", "c.ORB"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "cell.bin: 1 boxes, 1 labels, written to c.ORB\n");
    ReadLayout(dir + "/c.ORB", false);
    EXPECT_EQ(Boxes(), (std::vector<Rec>{{0, 0, 4, 2, kMetal}}));

    std::string arrays;
    for (int k = 0; k < 100; ++k) arrays += Array("c", 30000, 30000, 30000000, 30000000);
    orb_test::WriteFile(dir + "/arrays",
                        Library({{"c", Boundary(49, 0, 0, 1000, 1000)}, {"top", arrays}}));
    run = orb_test::RunOrbBatch({"--import", "arrays"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "arrays: more shapes than the tables hold; nothing written\n");
    EXPECT_NE(access((dir + "/arrays.ORB").c_str(), F_OK), 0) << "no layout is written";
}

// A label name with an escape sequence, however it got into a layout, is listed by
// --extract and --simulate with "?" in its place: the user's terminal is not cleared.
TEST_F(InterchangeTest, BatchOutputShowsNoControlBytes) {
    const std::string dir = orb_test::MakeTempDir("extract-escape");
    std::string layout = orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB");
    const size_t at = layout.find("#out");
    ASSERT_NE(at, std::string::npos);
    layout.replace(at, 4, "#o\x1b[2Jt");
    orb_test::WriteFile(dir + "/inv.ORB", layout);
    orb_test::RunResult run = orb_test::RunOrbBatch({"--extract", "inv.ORB"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_NE(run.out.find(" o?[2Jt "), std::string::npos) << run.out;
    // The simulation's crossings on the terminal and the columns of its table too.
    run = orb_test::RunOrbBatch({"--simulate", "inv.ORB", "--csv", "inv.csv"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string csv = orb_test::ReadFile(dir + "/inv.csv");
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.rfind("o?[2Jt rise ", 0), 0u) << run.out;
    EXPECT_EQ(csv.find('\x1b'), std::string::npos);
    EXPECT_NE(csv.substr(0, csv.find('\n')).find(",o?[2Jt"), std::string::npos) << csv;
}
