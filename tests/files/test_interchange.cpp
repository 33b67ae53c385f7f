// CIF and GDSII: the layer map row by row, round trips of the examples, and imports of
// hierarchies, transformations and shapes ORB cannot take.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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
            EXPECT_EQ(report.notTaken, 0);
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
    EXPECT_EQ(report.notTaken, 4);
    EXPECT_EQ(ImportSummary(report),
              "4 boxes, 3 labels; 4 shapes not taken (non-Manhattan, unknown layer or no select)");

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
    EXPECT_EQ(report.notTaken, 3);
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
