/*
 * Brings the headless program up once, then gives each input a scratch file, an emptied drawing
 * and a set of checks that abort on the first broken rule. The program's state is global and
 * outlives an input, so callers start the program first and clear the drawing before reading into
 * it. One path takes a drawing through rule check, extraction, deck and truth table, reading the
 * deck back as text against the line forms accepted here. The other imports interchange bytes and
 * compares the live drawing before and after a save and reload.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "extraction/extraction.h"
#include "files/cif.h"
#include "files/gds.h"
#include "files/interchange.h"
#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/switchlevel.h"
#include "spice/netlist.h"

namespace orb_fuzz {

namespace {

constexpr int kKeyEnter = 13;

// Runs of blanks count as one separator, so no field is ever empty; a blank line gives an empty
// vector.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

// A number as the writer prints it, with an optional unit suffix.
bool IsNumber(const std::string& text, const std::string& suffix = "") {
    // The text must be longer than the suffix: a bare "N" is no time, and the subtraction below
    // cannot wrap around.
    if (text.size() <= suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string digits = text.substr(0, text.size() - suffix.size());
    char* end = nullptr;
    double v = std::strtod(digits.c_str(), &end);
    // The whole text must be consumed, so "2.0x" fails. strtod also accepts "nan" and "inf" and
    // turns an overflow such as 1e999 into infinity, hence the finite test.
    return end && *end == '\0' && std::isfinite(v);
}

// One to four digits, with no sign or decimal point.
bool IsNodeNumber(const std::string& text) {
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The element lines, by their first letter.
bool IsElementLine(const std::vector<std::string>& f) {
    // Needs at least one field; CheckDeck makes sure of two before calling.
    const std::string& name = f[0];
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    if (name[0] == 'V' && f.size() == 5 && f[3] == "DC")
        return IsNodeNumber(f[1]) && f[2] == "0" && IsNumber(f[4]);
    if (name[0] == 'V' && f.size() >= 4 && f[3].compare(0, 6, "PULSE(") == 0) {
        // PULSE(V1 V2 TD TR TF PW [PER]): two volt values, then times in ns.
        std::vector<std::string> args(f.begin() + 3, f.end());
        // Splitting at blanks leaves "PULSE(0" as the first argument and "10N)" as the last, so
        // the opening word and the closing bracket come off before the arguments are counted.
        args[0] = args[0].substr(6);
        if (args.back().empty() || args.back().back() != ')') return false;
        args.back().pop_back();
        if (args.size() != 6 && args.size() != 7) return false;
        for (size_t i = 0; i < args.size(); ++i)
            if (!IsNumber(args[i], i < 2 ? "" : "N")) return false;
        return IsNodeNumber(f[1]) && f[2] == "0";
    }
    if (name[0] == 'C' && f.size() == 4)
        return IsNodeNumber(f[1]) && f[2] == "0" && IsNumber(f[3], "fF");
    if (name[0] == 'M' && f.size() >= 7 && f.size() <= 10) {
        // Fixed-width fields may split "L= 2.00U" into two words.
        std::string rest;
        // The words after the model name are joined without blanks, so "L= 2.00U" and "W= 3.00U"
        // become "L=2.00UW=3.00U". There w is 6: the length is the w - 1 = 5 characters from index
        // 2, "2.00U", and the width starts at w + 3. Both keep their U for IsNumber.
        for (size_t i = 6; i < f.size(); ++i) rest += f[i];
        size_t w = rest.find("UW=");
        if (rest.compare(0, 2, "L=") != 0 || w == std::string::npos) return false;
        return IsNodeNumber(f[1]) && IsNodeNumber(f[2]) && IsNodeNumber(f[3]) &&
               IsNodeNumber(f[4]) && (f[5] == "TN" || f[5] == "TP") &&
               IsNumber(rest.substr(2, w - 1), "U") && IsNumber(rest.substr(w + 3), "U");
    }
    return false;
}

}  // namespace

// Unlike assert, this still checks in builds that define NDEBUG.
void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The folder is made on the first call and its name kept for the rest of the process. An empty
// TMPDIR counts as unset.
const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orb-fuzz-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated
        // copy.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        Require(made != nullptr, "no scratch folder");
        return std::string(made);
    }();
    return folder;
}

void StartProgram() {
    // Later inputs return at once, so globals an earlier input changed are not restored here.
    static bool started = false;
    if (started) return;
    started = true;
    using namespace orb;
    platformOptions = PlatformOptions{};
    platformOptions.backend = BackendKind::Headless;
    Require(InitPlatform() == 0, "headless platform");
    exhaustedInputKey = kKeyEnter;
    InitModules();
    InitScreen();
    LoadFont();
    bool ok = true;
    ReadRuleFileFrom(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL", ok);
    Require(ok, "the bundled rule file reads");
    SetView(-15, -15, 70, 70);
}

void ClearDrawing() {
    using namespace orb;
    ClearLayout();
    ClearNodes();
    // Without this an extraction of the last input's drawing would still count as current.
    extractionValid = false;
    designModified = false;
    undoKind = 0;
    markerX = markerY = 0;
}

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = ScratchFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr, "scratch file");
    // An empty input still creates the file, or empties the one left by the last input; fwrite is
    // skipped.
    if (size) Require(std::fwrite(data, 1, size, f) == size, "scratch write");
    std::fclose(f);
    return path;
}

// An existing but empty file also gives "", so a caller that requires text catches both cases.
std::string ReadOutput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void CheckDeck(const std::string& deck) {
    // Checked on the whole text because getline would hide a missing final line end.
    Require(!deck.empty() && deck.back() == '\n', "the deck ends with a line end");
    std::istringstream in(deck);
    std::string line;
    Require(std::getline(in, line) && line.compare(0, 8, "CIRCUIT ") == 0, "title line");
    std::set<std::string> names;
    bool ended = false;
    while (std::getline(in, line)) {
        Require(!ended, "nothing after .END");
        std::vector<std::string> f = Split(line);
        // Values, not names: an element named after a node "Nnan" is fine.
        for (size_t k = 1; k < f.size() && line.compare(0, 7, ".MODEL ") != 0; ++k) {
            // Without an equals sign find gives npos, and npos + 1 wraps to 0, so the whole field
            // is taken. "L=-INF" is cut to "-inf" and then, without its sign, to "inf".
            std::string v = f[k].substr(f[k].find('=') + 1);
            for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.erase(0, 1);
            Require(v.compare(0, 3, "nan") != 0 && v.compare(0, 3, "inf") != 0,
                    "no NaN or infinity in an element line");
        }
        Require(!f.empty(), "no empty line");
        if (f[0] == ".END") {
            ended = true;
            continue;
        }
        if (f[0] == ".PROBE") continue;
        if (f[0] == ".TRAN") {
            Require(f.size() == 3 && f[1] == "10PS" && IsNumber(f[2], "N"), ".TRAN line");
            continue;
        }
        if (f[0] == ".MODEL") {
            // Three leading words and three name=value fields. The loop above skips these lines,
            // so NaN and infinity are refused here through IsNumber.
            bool values = f.size() == 6;
            for (size_t i = 3; values && i < f.size(); ++i) {
                const size_t eq = f[i].find('=');
                values = eq != std::string::npos && IsNumber(f[i].substr(eq + 1));
            }
            Require(values, ".MODEL line");
            continue;
        }
        Require(f.size() >= 2, "element line");
        Require(IsElementLine(f), "an element line of the writer's forms");
        std::string upper = f[0];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // One set serves all element kinds, and names are folded first: "Cout" and "COUT" collide.
        Require(names.insert(upper).second, "element names are unique");
    }
    Require(ended, "the deck ends with .END");
}

void CheckCircuit() {
    using namespace orb;
    int16_t violations = 0, overflow = 0;
    CheckDesignRules(violations, overflow);
    Require(violations >= 0, "violation count");
    // Cleared first, so the flag tested below can only come from this extraction.
    extractionValid = false;
    ExtractCircuit();
    // Table entries count from 1. This runs before the validity test, so gate boxes must be gone
    // even when the extraction gave up.
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        Require(b.layer != kGaten && b.layer != kGatep, "no gate box left behind");
    }
    if (!extractionValid) return;
    CheckWellPolarisation();
    for (int n = 1; n <= nodeCount; ++n)
        Require(NodeTable[n]->capacitance >= 0, "capacitances are not negative");
    const std::string name = ScratchFolder() + "/in.ORB";
    designName = name;
    Require(WriteSpice(name) == 0, "the deck was written");
    CheckDeck(ReadOutput(SpiceFileName(name)));
    // The switch-level truth table, up to 8 inputs to keep each input fast.
    LogicPorts ports;
    FindLogicPorts(ports);
    // The table doubles with each input; 8 inputs already mean 256 rows.
    if (ports.inputs.size() > 8) return;
    TruthTable table;
    Require(ComputeTruthTable(table), "up to 16 inputs are evaluated");
    for (const std::string& column : table.columns) {
        // A column holds one character per input combination: 3 inputs need 8.
        Require(column.size() == size_t{1} << ports.inputs.size(), "a value per row");
        for (char v : column)
            Require(v == kLogicLow || v == kLogicHigh || v == kLogicFloat || v == kLogicShort,
                    "every value is 0, 1, X or !");
    }
}

namespace {

// The live boxes and labels, in table order.
struct DrawingRecord {
    int16_t x1, y1, x2, y2, layer;  // a label: x, y in x1, y1 and its kind in layer
    std::string name;               // a label's; empty for a box
    bool operator==(const DrawingRecord& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && layer == o.layer &&
               name == o.name;
    }
};

// Entries with state 0 are skipped, so records are compared by content and order, not by table
// index.
std::vector<DrawingRecord> Drawing() {
    using namespace orb;
    std::vector<DrawingRecord> out;
    out.reserve(static_cast<size_t>(boxCount) + static_cast<size_t>(labelCount));
    for (int32_t i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state != 0) out.push_back({b.x1, b.y1, b.x2, b.y2, b.layer, ""});
    }
    for (int32_t i = 1; i <= labelCount; ++i) {
        const Label& l = *LabelTable[i];
        // The "#" keeps a label from ever equalling a box, whose name is empty.
        if (l.state != 0) out.push_back({l.x, l.y, 0, 0, l.kind, "#" + l.name});
    }
    return out;
}

}  // namespace

void ImportAndReadBack(const uint8_t* data, size_t size, bool gds) {
    using namespace orb;
    ClearDrawing();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ReadShape> shapes;
    std::vector<ReadText> texts;
    ImportReport report;
    const bool parsed =
        gds ? ParseGds(bytes, shapes, texts, report) : ParseCif(bytes, shapes, texts, report);
    // Holds for a failed parse as well, so it is checked before the result is looked at.
    Require(shapes.size() + texts.size() <= kMaxFlatShapes, "the flat bound holds");
    if (parsed) PlaceImport(shapes, texts, report);
    // Either stage may refuse, the parser or the placement; in both cases the drawing must still
    // be as empty as ClearDrawing left it.
    if (!report.error.empty()) {
        Require(boxCount == 0 && labelCount == 0, "a refused import adds nothing");
        return;
    }
    Require(parsed, "a failed parse gives its reason");
    // The totals can stand for what was added only because the drawing started empty.
    Require(report.boxes == boxCount && report.labels == labelCount,
            "the summary counts what was added");
    for (int i = 1; i <= labelCount; ++i)
        for (char c : LabelTable[i]->name)
            Require(!IsControlChar(c), "no control byte in an imported name");
    // A layout of more records than this reads back through the same code as a smaller
    // one, at seconds a run under the sanitizers: the flattening and the placement are
    // still checked, the read-back is left to the smaller inputs.
    constexpr int32_t kReadBackRecords = 200000;
    if (boxCount + labelCount > kReadBackRecords) return;
    // Recorded before the tables are cleared for the reload.
    const std::vector<DrawingRecord> imported = Drawing();
    const std::string path = ScratchFolder() + "/imported.ORB";
    WriteLayout(path);
    ClearDrawing();
    ReadLayout(path, false);
    Require(Drawing() == imported, "what was imported reads back whole");
}

}  // namespace orb_fuzz
