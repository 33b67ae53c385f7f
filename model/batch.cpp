/*
 * Runs the program without a window: a command line is parsed into a request, the matching row of
 * a command table is picked, and its function is run and returns the process exit status. Commands
 * start the engines through StartBatch, load a layout, and then check, extract or convert it. The
 * engines report through hooks that fill lists shared by the whole file, so those lists are
 * cleared before a step whose messages are to be told apart. Results go to stdout; most failures
 * go to stderr, while the design rule check reports unreadable layouts on stdout too.
 */
#include "model/batch.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <tuple>

#include "extraction/extraction.h"
#include "files/cadence.h"
#include "files/cif.h"
#include "files/gds.h"
#include "files/layoutfile.h"
#include "model/filemenu.h"
#include "model/gradereport.h"
#include "model/grading.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/checker.h"
#include "rules/technology.h"
#include "spice/netlist.h"

namespace orb {

namespace {

// These three values are the exit status. kPass has to stay 0, because callers write "if (const
// int loaded = LoadLayout(...)) return loaded;" and so treat anything else as a reason to stop.
constexpr int kPass = 0;     // every file passed
constexpr int kFail = 1;     // a check found violations, or an extraction stopped
constexpr int kTrouble = 2;  // a file could not be read or written, or a bad command line

// ---- What the engines and the commands report in a batch run ---------------------------

// Message boxes become lines; the command prints them where they belong.
std::vector<int16_t> raised;            // codes since the last ClearReports
// Grows in step with raised, one line per code, so once Raised has found a code, back() is valid.
std::vector<std::string> raisedLines;   // their lines, "Error 12: Impossible to find | x file."
// ClearReports leaves this list alone; RunCheck empties it itself before each file's rule check.
std::vector<RuleViolation> violations;  // of the last check, in the order found
// Indices into BoxTable, not copies of the boxes, so they hold only while the layout that was
// checked is still loaded.
std::vector<int32_t> wrongWells;

}  // namespace

// The text is built from the current message state, so a caller that wants a file, rule or
// technology named sets messageSubject before calling this.
std::string MessageLine(int16_t code) {
    std::string first, second;
    MessageLines(code, first, second);
    return MessageTitle(code) + ": " + first + " | " + second;
}

namespace {

// The line is formatted at once rather than when it is printed, since messageSubject may have been
// changed by a later message before then.
void CollectMessage(int16_t code) {
    raised.push_back(code);
    raisedLines.push_back(MessageLine(code));
}

void KeepViolation(const RuleViolation& v) {
    violations.push_back(v);
}

void KeepWell(int32_t box) {
    wrongWells.push_back(box);
}

// Call this before a step whose messages will be examined. Otherwise Raised could find a code left
// by an earlier step, and back() could print its line.
void ClearReports() {
    raised.clear();
    raisedLines.clear();
    wrongWells.clear();
}

bool Raised(int16_t code) {
    for (int16_t c : raised)
        if (c == code) return true;
    return false;
}

}  // namespace

// Hands out the live list, not a copy: the next ClearReports empties what the caller sees.
const std::vector<std::string>& RaisedMessageLines() {
    return raisedLines;
}

// Puts the engines into batch mode and reads the rules; false means the rule file failed and the
// reason is already on stderr. The modules are initialised first, and each set of hooks is reset
// before its batch handlers are put in, since a later reset would drop them. The message handler
// has to be in place before the rules are read, or the reader's message would not reach
// raisedLines.
bool StartBatch(const BatchRequest& request) {
    InitModules();
    drawOnAdd = false;
    messageHandler = CollectMessage;
    ResetRuleCheckHooks();
    ruleCheckHooks.violation = KeepViolation;
    ResetExtractionHooks();
    extractionHooks.condition = CollectMessage;
    extractionHooks.wrongWell = KeepWell;
    ClearReports();
    bool ok = true;
    // When no file was requested this path serves the error line below; ReadRuleFile takes no name
    // and does its own lookup.
    const std::string rules = request.rules.empty() ? FindDataFile("ORB.RUL") : request.rules;
    if (request.rules.empty())
        ReadRuleFile(ok);  // named ORB.RUL, wherever the data folder is
    else
        ReadRuleFileFrom(rules, ok);
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", rules.c_str(),
                     raisedLines.empty() ? "cannot be read" : raisedLines.back().c_str());
    // Messages from reading the rules must not be taken for messages about the first layout.
    ClearReports();
    return ok;
}

// Reads a layout as the editor's Read does. Returns kPass, or after printing the
// reader's message on `to` kTrouble for 11 and 12 and kFail for 8 (the memory for the
// tables ran out).
int LoadLayout(const std::string& file, std::FILE* to) {
    ClearLayout();
    ClearReports();
    ReadLayout(file, false);
    designName = file;  // a path is kept whole, as the editor keeps it
    // Running out of table space takes precedence: if it was raised along with a syntax message,
    // the result is still kFail, not kTrouble.
    const bool noMemory = Raised(kMessageTableFull);
    if (noMemory || Raised(kMessageNoFile) || Raised(kMessageLayoutSyntax) ||
        Raised(kMessageUnreadable)) {
        std::fprintf(to, "%s: %s\n", file.c_str(), raisedLines.back().c_str());
        return noMemory ? kFail : kTrouble;
    }
    return kPass;
}

bool Extract(const std::string& file) {
    ClearReports();
    // Success is judged by this flag alone. It is lowered first so that a stopped extraction
    // cannot pass on the strength of the previous layout's result.
    extractionValid = false;
    ExtractCircuit();
    if (extractionValid) return true;
    std::fprintf(stderr, "%s: %s\n", file.c_str(),
                 raisedLines.empty() ? "the extraction stopped" : raisedLines.back().c_str());
    return false;
}

// The well check after an extraction: false after printing message 3 on `to` and,
// with boxes, each well that no tap ties to Vdd on a line of its own.
bool WellsTied(const std::string& file, std::FILE* to, bool boxes) {
    // Needs a completed extraction of the loaded layout. Clearing empties wrongWells, so the wells
    // listed below come from this check and not from an earlier file.
    ClearReports();
    if (CheckWellPolarisation()) return true;
    std::fprintf(to, "%s: %s\n", file.c_str(), MessageLine(kMessageWellNotVdd).c_str());
    // Without boxes the loop runs over an empty list, which leaves just the message line.
    for (int32_t box : boxes ? wrongWells : std::vector<int32_t>()) {
        const Box& b = *BoxTable[box];
        std::fprintf(to, "%s: nwell %d,%d %d,%d\n", file.c_str(), b.x1, b.y1, b.x2, b.y2);
    }
    return false;
}

// ---- Commands ----------------------------------------------------------------------------

namespace {

// "file: Error 16: Design rule error | TEXT. at x1,y1 x2,y2" for one violation.
std::string ViolationLine(const std::string& file, const RuleViolation& v) {
    // Has to come before MessageLine, which works the rule's text into the line.
    messageSubject = v.text;
    return file + ": " + MessageLine(kMessageRuleError) + " at " + std::to_string(v.x1) + "," +
           std::to_string(v.y1) + " " + std::to_string(v.x2) + "," + std::to_string(v.y2);
}

// Checks the files in turn and goes on after a bad one, returning the worst result. kTrouble
// replaces anything, while kFail replaces only kPass: files that end as violation, unreadable,
// violation take status through 1, 2, 2.
int RunCheck(const BatchRequest& request) {
    if (request.json) return RunCheckJson(request);
    if (!StartBatch(request)) return kTrouble;
    int status = kPass;
    for (const std::string& file : request.files) {
        const int loaded = LoadLayout(file, stdout);
        if (loaded != kPass) {
            if (loaded == kTrouble || status == kPass) status = loaded;
            continue;
        }
        // KeepViolation appends during CheckDesignRules, so without this the violations of the
        // previous file would be printed under this file's name.
        violations.clear();
        int16_t count = 0, overflow = 0;
        CheckDesignRules(count, overflow);
        const int16_t verdict = RuleVerdict(count, overflow);
        if (verdict == kMessageRuleError && request.all) {
            // Every violation, by step, then by place.
            std::vector<RuleViolation> sorted = violations;
            // Sorts a copy, comparing step first and then the four coordinates. Being stable, it
            // keeps violations that agree in all five in the order they were found.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const RuleViolation& a, const RuleViolation& b) {
                                 return std::tie(a.step, a.x1, a.y1, a.x2, a.y2) <
                                        std::tie(b.step, b.x1, b.y1, b.x2, b.y2);
                             });
            for (const RuleViolation& v : sorted)
                std::printf("%s\n", ViolationLine(file, v).c_str());
        } else if (verdict == kMessageRuleError) {
            // The last violation of the first rule that has any.
            const RuleViolation* last = &violations.front();
            // Violations are kept in the order found, so front() belongs to the first failing
            // rule. The scan keeps overwriting last while the step matches: for steps 3, 3, 5 the
            // second entry is printed.
            for (const RuleViolation& v : violations)
                if (v.step == violations.front().step) last = &v;
            std::printf("%s\n", ViolationLine(file, *last).c_str());
        } else {
            // Verdicts other than a rule error name the technology, cut to 80 characters.
            messageSubject = techName.substr(0, 80);
            std::printf("%s\n", (file + ": " + MessageLine(verdict)).c_str());
        }
        if (verdict != kMessageNoViolation && status == kPass) status = kFail;
        // After the rule steps, the wells: one more line when a well is left untied. A
        // layout whose extraction stops has no nodes to tell: its wells went unchecked,
        // which is said, and is no pass.
        ClearReports();
        // Done here rather than through Extract, because Extract prints its message on stderr and
        // the verdicts of a check belong together on stdout.
        extractionValid = false;
        ExtractCircuit();
        if (!extractionValid) {
            std::printf(
                "%s: %s\n", file.c_str(),
                raisedLines.empty() ? "the extraction stopped" : raisedLines.back().c_str());
            if (status == kPass) status = kFail;
        } else if (!WellsTied(file, stdout, false) && status == kPass) {
            status = kFail;
        }
    }
    return status;
}

// kind is unsigned, so the upper bound is the whole range check. A new node kind needs a name here
// and a larger limit, or it is listed as "?".
const char* KindName(uint8_t kind) {
    // By NodeKind.
    static const char* const kNames[] = {"vdd", "vss", "plain", "pulse", "clock"};
    return kind < 5 ? kNames[kind] : "?";
}

// A node's name for the terminal: a label from someone else's file may hold an escape
// sequence, which must not act on the terminal that lists it.
std::string ShownName(int32_t node) {
    return VisibleText(NodeTable[node]->name);
}

// The transistor tables count from 1, so entry 0 is skipped and the entry at count is included.
void PrintTransistors(const char* type, const Transistor* table, int32_t count) {
    for (int32_t i = 1; i <= count; ++i) {
        const Transistor& t = table[i];
        std::printf("%s %d %d %s %s %s\n", type, t.w, t.l, ShownName(t.gate).c_str(),
                    ShownName(t.sd1).c_str(), ShownName(t.sd2).c_str());
    }
}

int RunExtract(const BatchRequest& request) {
    if (request.json) return RunExtractJson(request);
    if (!StartBatch(request)) return kTrouble;
    const std::string& file = request.files[0];
    // Load and extraction messages go to stderr here, which keeps stdout a plain listing that
    // another program can read.
    if (const int loaded = LoadLayout(file, stderr)) return loaded;
    if (!Extract(file)) return kFail;
    // Nodes are numbered from 0 up to and including nodeCount, hence the + 1: with nodeCount 4
    // there are five nodes.
    std::printf("# %s: %d nodes, %d n-channel and %d p-channel transistors\n", file.c_str(),
                nodeCount + 1, nmosCount, pmosCount);
    std::printf("# node name kind capacitance/fF\n");
    for (int32_t n = 0; n <= nodeCount; ++n) {
        const Node& node = *NodeTable[n];
        // Capacitances are held in farads and shown in femtofarads: 2.5e-14 prints as 25.000. Node
        // 0 is always shown as 0.000, whatever its entry holds.
        std::printf("node %d %s %s %.3f\n", n, ShownName(n).c_str(), KindName(node.kind),
                    n == 0 ? 0.0 : node.capacitance * 1e15);
    }
    std::printf("# type W L (lambda) gate source/drain source/drain\n");
    PrintTransistors("nmos", nmosTable, nmosCount);
    PrintTransistors("pmos", pmosTable, pmosCount);
    return WellsTied(file, stderr, true) ? kPass : kFail;
}

int RunNetlist(const BatchRequest& request) {
    if (!StartBatch(request)) return kTrouble;
    const std::string& file = request.files[0];
    const std::string out = request.output.empty() ? SpiceFileName(file) : request.output;
    // A name that SpiceFileName would alter is refused before any layout is read, so the deck
    // never lands under a name the user did not give.
    if (SpiceFileName(out) != out) {
        std::fprintf(stderr, "orb: the deck is written with the extension CIR, as %s\n",
                     SpiceFileName(out).c_str());
        return kTrouble;
    }
    if (const int loaded = LoadLayout(file, stderr)) return loaded;
    if (!Extract(file)) return kFail;
    // Drops what the extraction reported, so the line printed on failure is the writer's own.
    ClearReports();
    if (WriteSpice(out) != 0) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), raisedLines.back().c_str());
        return kTrouble;
    }
    std::printf("%s: %d transistors written to %s\n", file.c_str(), nmosCount + pmosCount,
                out.c_str());
    // A layout without transistors gets a remark on stderr but no failing status: its deck has
    // been written, and the well check alone decides the result.
    if (nmosCount + pmosCount == 0)
        std::fprintf(stderr, "%s: %s\n", file.c_str(), MessageLine(kMessageNoTransistor).c_str());
    // The deck is written either way, as Simulate writes it after message 3.
    return WellsTied(file, stderr, true) ? kPass : kFail;
}

// The Cadence script as the File menu's Cadence entry writes it: after the
// extraction, so that every pin is named by its node.
int ExportCadenceScript(const std::string& file, const std::string& out) {
    // Extraction comes first because the pins take their names from its nodes, so a layout that
    // cannot be extracted gives no script, though CIF and GDSII need no extraction.
    if (!Extract(file)) return kFail;
    ClearReports();
    if (WriteCadenceScript(out) != 0) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), raisedLines.back().c_str());
        return kTrouble;
    }
    int boxes = 0, skipped = 0, labels = 0;
    for (int i = 1; i <= boxCount; ++i) {
        // Table entries with state 0 count neither as written nor as skipped; the rest are split
        // by whether their layer is known.
        if (BoxTable[i]->state == 0) continue;
        ++(BoxTable[i]->layer == kUnknownLayer ? skipped : boxes);
    }
    for (int i = 1; i <= labelCount; ++i) labels += LabelTable[i]->state != 0;
    std::printf("%s: %d boxes, %d labels written to %s", file.c_str(), boxes, labels, out.c_str());
    if (skipped)
        std::printf("; %d boxes on layer %s not written", skipped,
                    LayerName(kUnknownLayer).c_str());
    std::printf("\n");
    return kPass;
}

int RunExport(const BatchRequest& request) {
    const bool gds = request.format == "gds", ski = request.format == "ski";
    // The format is tested before StartBatch, so a mistyped one is reported without reading the
    // rules.
    if (!gds && !ski && request.format != "cif") {
        std::fprintf(stderr, "orb: --export needs a format, cif, gds or ski\n");
        return kTrouble;
    }
    if (!StartBatch(request)) return kTrouble;
    const std::string& file = request.files[0];
    if (const int loaded = LoadLayout(file, stderr)) return loaded;
    std::string out = request.output;
    if (out.empty()) {
        out = file;
        // The default name is the layout's with its extension exchanged: SKI in capitals for the
        // script, the format word as typed, gds or cif, for the others.
        SetExtension(out, ski ? "SKI" : request.format);
    }
    if (ski) return ExportCadenceScript(file, out);
    int skipped = 0;
    const bool ok = gds ? WriteGds(out, file, skipped) : WriteCif(out, file, skipped);
    if (!ok) {
        messageSubject = out;  // message 13, as every other writer of a batch run says it
        std::fprintf(stderr, "%s: %s\n", file.c_str(), MessageLine(kMessageWriteError).c_str());
        return kTrouble;
    }
    std::printf("%s: %d boxes, %d labels written to %s", file.c_str(), boxCount - skipped,
                labelCount, out.c_str());
    if (skipped)
        std::printf("; %d boxes on layer %s not written", skipped,
                    LayerName(kUnknownLayer).c_str());
    std::printf("\n");
    return kPass;
}

// Decides the format by extension first and looks at the contents only when that settles nothing,
// so a file named .cif is parsed as CIF whatever its first bytes are.
bool LooksLikeGds(const std::string& file, const std::string& bytes) {
    // With no dot in the name rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // compared as if it were the extension.
    std::string ext = file.substr(file.rfind('.') + 1);
    // The cast to unsigned char matters where char is signed: tolower is undefined for negative
    // values other than EOF.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "gds" || ext == "gds2" || ext == "gdsii") return true;
    if (ext == "cif") return false;
    // A GDSII stream starts with its HEADER record: length 6, type 0, data type 2.
    return bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 6 && bytes[2] == 0 && bytes[3] == 2;
}

int RunImport(const BatchRequest& request) {
    if (!StartBatch(request)) return kTrouble;
    const std::string& file = request.files[0];
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) {
        messageSubject = file.substr(0, 80);
        std::fprintf(stderr, "%s: %s\n", file.c_str(), MessageLine(kMessageNoFile).c_str());
        return kTrouble;
    }
    std::vector<ReadShape> shapes;
    std::vector<ReadText> texts;
    ImportReport report;
    ClearLayout();
    const bool parsed = LooksLikeGds(file, bytes) ? ParseGds(bytes, shapes, texts, report)
                                                  : ParseCif(bytes, shapes, texts, report);
    // Shapes are placed only after a good parse. Both steps leave their reason in report.error, so
    // the one test below covers either and stops before an output file is touched.
    if (parsed) PlaceImport(shapes, texts, report);
    if (!report.error.empty()) {
        std::fprintf(stderr, "%s: %s; nothing written\n", file.c_str(), report.error.c_str());
        return kTrouble;
    }
    std::string out = request.output;
    if (out.empty()) {
        out = file;
        SetExtension(out, layoutExtension);
    }
    // The outcome of WriteLayout is read from the messages it raises, so the list must start
    // empty.
    ClearReports();
    WriteLayout(out);
    if (Raised(kMessageWriteError)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), raisedLines.back().c_str());
        return kTrouble;
    }
    std::printf("%s: %s, written to %s\n", file.c_str(), ImportSummary(report).c_str(),
                out.c_str());
    return kPass;
}

int RunHelp(const BatchRequest&) {
    PrintUsage(stdout);
    return kPass;
}

int RunVersion(const BatchRequest&) {
    std::printf("orb %s\n", kPackageVersion);
    return kPass;
}

// Matches the whole option exactly and returns a pointer into the table, so RunBatch can tell two
// commands apart by comparing pointers.
const BatchCommand* FindCommand(const std::string& option) {
    for (int k = 0; k < kBatchCommandCount; ++k)
        if (option == kBatchCommands[k].option) return &kBatchCommands[k];
    return nullptr;
}

}  // namespace

// Each row gives the option, its arguments and meaning for the usage list, the fewest and most
// files, whether -o is accepted, and the function to run. A row added here is at once recognised
// on the command line and listed by --help. 1 << 30 stands for no practical limit on files.
const BatchCommand kBatchCommands[] = {
    {"--check", "[--all] FILE.ORB...",
     "check each layout against the rules: one line each; with --all one line for every "
     "violation",
     1, 1 << 30, false, RunCheck},
    {"--extract", "FILE.ORB", "print the nodes and transistors of the layout", 1, 1, false,
     RunExtract},
    {"--netlist", "FILE.ORB [-o OUT.CIR]", "write the SPICE deck of the layout", 1, 1, true,
     RunNetlist},
    {"--export", "cif|gds|ski FILE.ORB [-o OUT]",
     "write the layout as CIF, GDSII or a Cadence script", 1, 1, true, RunExport},
    {"--import", "FILE.cif|FILE.gds [-o OUT.ORB]", "read a CIF or GDSII file into a layout", 1, 1,
     true, RunImport},
    {"--function", "FILE.ORB...",
     "print the logic function of every output node: one truth-table column per output, "
     "first input most significant; X floats, ! shorts vdd to vss",
     1, 1 << 30, false, RunFunction},
    {"--expect", "EQUATIONS FILE.ORB...",
     "check each layout's function against equations such as \"out=(a.b)/\" (; between "
     "them) and, with --expect-delay OUT<=300p, its delay; the first failing row",
     1, 1 << 30, false, RunExpect},
    {"--report", "DIR FILE.ORB...",
     "write DIR/index.html and a page per layout: picture, rule violations, devices, deck, "
     "waveforms, truth table",
     1, 1 << 30, false, RunReport},
    {"--help", "", "this list", 0, 0, false, RunHelp},
    {"--version", "", "the version of this program", 0, 0, false, RunVersion},
};
const char* const kBatchRulesMeaning = "with any batch command: the rule file instead of ORB.RUL";
const char* const kBatchExpectDelayMeaning =
    "with --expect: the delay of OUT after an input edge, from --simulate's crossings, is at "
    "most T";
const char* const kPackageVersion = ORB_PACKAGE_VERSION;
// Taken from the table itself, so FindCommand's loop follows when rows are added; it must stay
// below the table, whose size is unknown until then.
const int kBatchCommandCount = static_cast<int>(std::size(kBatchCommands));

namespace {

// One row of the usage list: the option and its arguments in 34 columns, then the
// meaning, folded at word boundaries so that rows stay within 80 columns; a longer
// left part gets a line of its own, so the meaning still starts in its column.
void PrintUsageRow(std::FILE* to, const std::string& left, const std::string& meaning) {
    // The meaning starts after 2 + 34 + 1 = 37 columns, which leaves 43 for its text. A left part
    // of 34 characters still shares the row, with one blank between; one of 35 is printed alone.
    constexpr size_t kLeftWidth = 34, kWidth = 80, kIndent = 2 + kLeftWidth + 1;
    std::string line = "  " + left;
    if (left.size() > kLeftWidth) {
        std::fprintf(to, "%s\n", line.c_str());
        line.clear();
    }
    line.resize(kIndent, ' ');
    size_t at = 0;
    while (at < meaning.size()) {
        size_t end = meaning.find(' ', at);
        if (end == std::string::npos) end = meaning.size();
        const std::string word = meaning.substr(at, end - at);
        // The extra 1 is the blank before the word: at 74 characters a word of 5 just fits in 80,
        // and one of 6 starts a new row. A row's first word is never folded, so one longer than 43
        // characters runs past the edge instead of producing blank rows.
        if (line.size() > kIndent && line.size() + 1 + word.size() > kWidth) {
            std::fprintf(to, "%s\n", line.c_str());
            line.assign(kIndent, ' ');
        }
        if (line.size() > kIndent) line += ' ';
        line += word;
        at = end + 1;
    }
    std::fprintf(to, "%s\n", line.c_str());
}

}  // namespace

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: orb [options] [layout]    the editor\n"
                 "       orb --COMMAND ...          a batch run, no window\n\n");
    for (int k = 0; k < kCommandLineOptionCount; ++k) {
        const CommandLineOption& o = kCommandLineOptions[k];
        // An option without an argument gets no trailing blank, which would otherwise count
        // towards the 34 columns.
        PrintUsageRow(to, std::string(o.name) + (*o.argument ? " " : "") + o.argument, o.meaning);
    }
    std::fprintf(to, "\n");
    for (const BatchCommand& c : kBatchCommands)
        PrintUsageRow(to, std::string(c.option) + " " + c.arguments, c.meaning);
    PrintUsageRow(to, "--rules FILE.RUL", kBatchRulesMeaning);
    PrintUsageRow(to, "--expect-delay OUT<=T", kBatchExpectDelayMeaning);
    std::fprintf(to,
                 "\nBatch exit status: 0 all passed, 1 a check or extraction did not pass,\n"
                 "2 a file could not be read or written.\n");
}

// The command may stand anywhere after the program name. Options such as --all or --rules do not
// make a batch run by themselves.
bool IsBatchRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (FindCommand(argv[i])) return true;
    return false;
}

// Reads all arguments before running anything, so options and files may come in any order around
// the command. Each mistake prints one message and returns kTrouble without starting the engines.
int RunBatch(int argc, char** argv) {
    const BatchCommand* command = nullptr;
    BatchRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop's own
        // step then passes it by. At the end of the line it returns false and leaves the target
        // unchanged.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (const BatchCommand* c = FindCommand(arg)) {
            // Repeating the same command is accepted; two different ones are not.
            if (command && command != c) {
                std::fprintf(stderr, "orb: %s and %s cannot run together\n", command->option,
                             c->option);
                return kTrouble;
            }
            command = c;
            if (arg == "--export" && !value(request.format)) {
                std::fprintf(stderr, "orb: --export needs a format, cif, gds or ski\n");
                return kTrouble;
            }
            if (TakeGradingOption(arg, argc, argv, i, request) < 0) return kTrouble;
        } else if (arg == "--all") {
            request.all = true;
        } else if (const int taken = TakeGradingOption(arg, argc, argv, i, request)) {
            if (taken < 0) return kTrouble;
        } else if (arg == "-o" || arg == "--rules") {
            if (!value(arg == "-o" ? request.output : request.rules)) {
                std::fprintf(stderr, "orb: %s needs a file name\n", arg.c_str());
                return kTrouble;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "orb: %s is not a batch option (orb --help lists them)\n",
                         arg.c_str());
            return kTrouble;
        } else {
            request.files.push_back(arg);
        }
    }
    // These checks wait until the whole line is read, since --all or -o may come before the
    // command they are judged against.
    if (request.all && command->run != RunCheck) {
        std::fprintf(stderr, "orb: --all goes with --check only\n");
        return kTrouble;
    }
    if (!request.output.empty() && !command->takesOutput) {
        std::fprintf(stderr, "orb: %s writes no file; -o has nothing to name\n", command->option);
        return kTrouble;
    }
    if (!CheckGradingRequest(*command, request)) return kTrouble;
    const int n = static_cast<int>(request.files.size());
    // The limits come from the command's row: --extract allows exactly one file, so two print its
    // usage line, and --help allows none.
    if (n < command->minFiles || n > command->maxFiles) {
        std::fprintf(stderr, "usage: orb %s %s\n", command->option, command->arguments);
        return kTrouble;
    }
    return command->run(request);
}

}  // namespace orb
