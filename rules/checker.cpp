#include "rules/checker.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "model/compact.h"
#include "model/editing.h"
#include "model/layout.h"
#include "model/messages.h"
#include "rules/grid.h"
#include "rules/technology.h"

namespace orb {

// Width steps of one layer paint it with 1 and measure runs of 1. The gate steps
// measure the overlap (3) of the grid left by the extension step above them, with no
// spacing rule, and only borrow the gate layers' names for the message. Extension
// steps measure A-only material (1) leaving an overlap; the poly-extension steps
// measure B only (2) and name poly first.
//
// The coverage checks come after all measurements, so a layout that fails a
// measurement gets the same message as before they existed. A coverage row reports
// the cells of B (a cut) that A does not cover; the floor of a contact is any of
// diffusion and poly. An across row reports diffusion lying partly inside and partly
// outside the well: p diffusion belongs wholly in it (a pMOS) or wholly out of it (a
// substrate tap), n diffusion the other way round. Their codes name the rule whose
// value the fault breaks: a surround, the well's distance to its diffusion.
const RuleStep kRuleSteps[] = {
    // kind, A, B, same grid, value, rule, rule2, code, code2, nameA, nameB
    {kCheckWidthSpacing, kNwell, 0, false, 1, &r101, &r102, "(r101)", "(r102)", kNwell, 0},
    {kCheckWidthSpacing, kDiffp, 0, false, 1, &r201, &r202, "(r201)", "(r202)", kDiffp, 0},
    {kCheckWidthSpacing, kDiffn, 0, false, 1, &r201, &r202, "(r201)", "(r202)", kDiffn, 0},
    {kCheckWidthSpacing, kPoly, 0, false, 1, &r301, &r304, "(r301)", "(r304)", kPoly, 0},
    {kCheckWidthSpacing, kCont, 0, false, 1, &r401, &r402, "(r401)", "(r402)", kCont, 0},
    {kCheckWidthSpacing, kMetal, 0, false, 1, &r501, &r502, "(r501)", "(r502)", kMetal, 0},
    {kCheckWidthSpacing, kVia, 0, false, 1, &r601, &r602, "(r601)", "(r602)", kVia, 0},
    {kCheckWidthSpacing, kMetal2, 0, false, 1, &r701, &r702, "(r701)", "(r702)", kMetal2, 0},
    {kCheckExtension, kDiffn, kPoly, false, 1, &r306, nullptr, "(r306)", "", kDiffn, kPoly},
    {kCheckWidthSpacing, kDiffn, kPoly, true, 3, &r302, nullptr, "(r302)", "(no rule)", kGaten, 0},
    {kCheckExtension, kDiffn, kPoly, true, 2, &r307, nullptr, "(r307)", "", kPoly, kDiffn},
    {kCheckSpacingBetween, kDiffn, kPoly, true, 0, &r305, nullptr, "(r305)", "", kPoly, kDiffn},
    {kCheckSpacingBetween, kNwell, kDiffn, false, 0, &r204, nullptr, "(r204)", "", kNwell, kDiffn},
    {kCheckExtension, kNwell, kDiffp, false, 1, &r203, nullptr, "(r203)", "", kNwell, kDiffp},
    {kCheckExtension, kDiffp, kPoly, false, 1, &r306, nullptr, "(r206)", "", kDiffp, kPoly},
    {kCheckWidthSpacing, kDiffp, kPoly, true, 3, &r303, nullptr, "(r303)", "(no rule)", kGatep, 0},
    {kCheckExtension, kDiffp, kPoly, true, 2, &r307, nullptr, "(r307)", "", kPoly, kDiffp},
    {kCheckSpacingBetween, kDiffp, kPoly, true, 0, &r305, nullptr, "(r305)", "", kPoly, kDiffp},
    {kCheckExtension, kMetal, kCont, false, 1, &r403, nullptr, "(r403)", "", kMetal, kCont},
    {kCheckExtension, kPoly, kCont, false, 1, &r404, nullptr, "(r404)", "", kPoly, kCont},
    {kCheckExtension, kDiffn, kCont, false, 1, &r405, nullptr, "(r405)", "", kDiffn, kCont},
    {kCheckExtension, kDiffp, kCont, false, 1, &r405, nullptr, "(r405)", "", kDiffp, kCont},
    {kCheckSpacingBetween, kCont, kVia, false, 0, &r603, nullptr, "(r603)", "", kCont, kVia},
    {kCheckExtension, kMetal, kVia, false, 1, &r604, nullptr, "(r604)", "", kMetal, kVia},
    {kCheckExtension, kMetal2, kVia, false, 1, &r703, nullptr, "(r703)", "", kMetal2, kVia},
    // kind, A, B, same grid, value, rule, rule2, code, code2, nameA, nameB, more A, word
    // clang-format off
    {kCheckAcross, kNwell, kDiffn, false, 0, &r204, nullptr, "(r204)", "", kNwell, kDiffn,
     {}, "across"},
    {kCheckAcross, kNwell, kDiffp, false, 0, &r203, nullptr, "(r203)", "", kNwell, kDiffp,
     {}, "across"},
    {kCheckCoverage, kMetal, kCont, false, 2, &r403, nullptr, "(r403)", "", kMetal, kCont,
     {}, "over"},
    {kCheckCoverage, kDiffn, kCont, false, 2, &r405, nullptr, "(r405)", "", kDiffn, kCont,
     {kDiffp, kPoly}, "under"},
    {kCheckCoverage, kMetal, kVia, false, 2, &r604, nullptr, "(r604)", "", kMetal, kVia,
     {}, "over"},
    {kCheckCoverage, kMetal2, kVia, false, 2, &r703, nullptr, "(r703)", "", kMetal2, kVia,
     {}, "over"},
    // clang-format on
};
const int16_t kRuleStepCount = static_cast<int16_t>(std::size(kRuleSteps));

namespace {

void QuietStatus(const std::string&) {}
void QuietBracket() {}
void QuietViolation(const RuleViolation&) {}

const RuleCheckHooks kQuietRuleCheckHooks = {QuietStatus, QuietBracket, QuietViolation,
                                             QuietBracket};

}  // namespace

RuleCheckHooks ruleCheckHooks = kQuietRuleCheckHooks;

namespace {

constexpr uint8_t kOverlap = 3;  // cell covered by both layers of a pair step

// Direction codes of a violation: the pass that found it, which also picks the hatch.
constexpr int16_t kAcross = 0;  // horizontal pass, horizontal stripes
constexpr int16_t kAlong = 1;   // vertical pass, vertical stripes

// What one run of the checker carries from step to step.
struct CheckRun {
    // Found so far, over every step. A full grid can hold more than 32767 violations,
    // so the count stops there instead of wrapping round to a "clean" negative number.
    int16_t violations;
    int16_t overflow;  // 1 once a step's grid could not be had and the step was skipped
    int16_t step;      // 1..kRuleStepCount, the step running
    int16_t before;    // violations found before this step
};

// The texts of one step's violations, made once per step.
struct StepTexts {
    std::string width, spacing, noExtra, overlap, between, coverage, across;
};

// A violation found along a walk, by the grid line where it starts.
struct Found {
    int32_t to;
    int16_t value;
    const char* code;
    const std::string* text;  // one of the step's texts
};
// A violation kept for later, with the walk it was found on.
struct Kept {
    int32_t line, from;
    Found found;
};
// Past this many kept violations a step scans again on its own rather than keep them.
constexpr size_t kMaxKept = size_t{1} << 20;
using FoundList = std::vector<std::pair<int32_t, Found>>;

// A stretch of one column (vertical pass) or one row (horizontal pass) of the grid, as
// runs of equal cells. Positions k run 1 .. count - 1 over the cells; position 0 reads
// as empty; the coordinate of grid line k is where the cell k starts. Run r covers the
// cells From(r) .. To(r) - 1. What the scans find goes to `found`.
struct Walk {
    int16_t direction;  // kAlong: k along y; kAcross: k along x
    int32_t count;      // grid lines along the walk (gridYCount or gridXCount)
    const std::vector<GridRun>* runs;
    const StepTexts* texts;
    FoundList* found;

    size_t Runs() const { return runs->size(); }
    int32_t From(size_t r) const { return (*runs)[r].from; }
    int32_t To(size_t r) const { return r + 1 < runs->size() ? (*runs)[r + 1].from : count; }
    uint8_t Value(size_t r) const { return (*runs)[r].value; }
    // The value of the cell before run r: position 0 reads as empty.
    uint8_t Before(size_t r) const { return r == 0 ? 0 : (*runs)[r - 1].value; }
    int32_t Coord(int32_t k) const { return direction == kAlong ? gridY[k] : gridX[k]; }
    // Length of the stretch from grid line `from` to grid line `to`, lambda.
    int32_t Length(int32_t from, int32_t to) const { return Coord(to) - Coord(from); }
};

// The cells from grid line `from` to grid line `to` of the walk (a single cell when
// they are equal) as one violation.
void Violation(const Walk& w, int32_t from, int32_t to, int16_t value, const char* code,
               const std::string& text) {
    w.found->push_back({from, Found{to, value, code, &text}});
}

// Hands a violation of the walk at `line` to the caller.
void Report(CheckRun& run, int16_t direction, int32_t line, int32_t from, const Found& f) {
    const bool first = run.violations == 0;
    if (run.violations < INT16_MAX) ++run.violations;
    const int32_t to = f.to;
    int32_t i1 = direction == kAlong ? line : from, i2 = direction == kAlong ? line : to;
    int32_t j1 = direction == kAlong ? from : line, j2 = direction == kAlong ? to : line;
    // 32 bits: the cell after an overlap at the world's edge ends on the margin line.
    int32_t xa = gridX[i1], ya = gridY[j1], xb = gridX[i2], yb = gridY[j2];
    if (xb == xa) xb = gridX[i2 + 1];
    if (yb == ya) yb = gridY[j2 + 1];
    ruleCheckHooks.violation(RuleViolation{run.step, f.code, f.value, direction, xa, ya, xb, yb,
                                           f.text->substr(0, 80), first});
}

// Moves r over the runs equal to v (same true) or different from v (same false).
size_t SkipRuns(const Walk& w, size_t r, uint8_t v, bool same) {
    while (r < w.Runs() && (w.Value(r) == v) == same) ++r;
    return r;
}

// Runs of value v shorter than the width rule, and the gaps after them shorter than
// the spacing rule. A stretch that reaches the end of the walk is never measured.
void ScanWidthSpacing(const Walk& w, const RuleStep& s) {
    int16_t width = *s.rule, spacing = s.rule2 ? *s.rule2 : 0;
    size_t r = SkipRuns(w, 0, s.value, false);
    while (r < w.Runs()) {
        int32_t start = w.From(r);
        r = SkipRuns(w, r, s.value, true);
        if (r >= w.Runs()) break;
        if (w.Length(start, w.From(r)) < width)
            Violation(w, start, w.From(r), width, s.code, w.texts->width);
        start = w.From(r);
        r = SkipRuns(w, r, s.value, false);
        if (r >= w.Runs()) break;
        if (w.Length(start, w.From(r)) < spacing)
            Violation(w, start, w.From(r), spacing, s.code2, w.texts->spacing);
    }
}

// Material m leaving an overlap must go on for the rule value before empty space;
// an overlap that touches empty space directly is a " no extra " violation whatever
// the value. openBefore tells whether the last run of m ended in empty space (true
// at the start of the walk). Only the first cell of a run differs from the cell
// before it, so the no-extra test looks at run starts alone.
void ScanExtension(const Walk& w, const RuleStep& s) {
    int16_t rule = *s.rule;
    bool openBefore = true;
    size_t r = 0;
    while (r < w.Runs()) {
        for (; r < w.Runs() && w.Value(r) != s.value; ++r) {
            uint8_t cell = w.Value(r), previous = w.Before(r);
            if ((openBefore && cell == kOverlap && previous == 0) ||
                (!openBefore && cell == 0 && previous == kOverlap))
                Violation(w, w.From(r), w.From(r), rule, s.code, w.texts->noExtra);
        }
        if (r >= w.Runs()) break;
        int32_t start = w.From(r);
        r = SkipRuns(w, r, s.value, true);
        if (r >= w.Runs()) break;
        bool openAfter = w.Value(r) == 0;
        if (openBefore != openAfter && w.Length(start, w.From(r)) < rule)
            Violation(w, start, w.From(r), rule, s.code, w.texts->overlap);
        openBefore = openAfter;
    }
}

// Two different materials closer than the rule value. Material touching an overlap
// directly is allowed; A only touching B only is not.
void ScanSpacingBetween(const Walk& w, const RuleStep& s) {
    int16_t rule = *s.rule;
    size_t r = SkipRuns(w, 0, 0, true);
    if (r >= w.Runs()) return;
    uint8_t current = w.Value(r);
    r = SkipRuns(w, r, current, true);
    while (r < w.Runs()) {
        int32_t start = w.From(r);
        r = SkipRuns(w, r, 0, true);
        if (r >= w.Runs()) break;
        uint8_t next = w.Value(r);
        bool touching = start == w.From(r);
        if (w.Length(start, w.From(r)) < rule && next != current &&
            !(touching && (current == kOverlap || next == kOverlap)))
            Violation(w, start, w.From(r), rule, s.code, w.texts->between);
        current = next;
        r = SkipRuns(w, r, current, true);
    }
}

// The layer's name followed by those of the further layers painted 1 with it,
// "diffn/diffp/poly" for the floor of a contact.
std::string NamesWithMoreA(int16_t layer, const RuleStep& s) {
    std::string names = LayerName(layer);
    for (int16_t more : s.moreA)
        if (more) names += "/" + LayerName(more);
    return names;
}

std::string NamesOfA(const RuleStep& s) {
    return NamesWithMoreA(s.nameA, s);
}

// Every run of B alone: a cut with no metal over it, or the part of a cut that
// hangs over the edge of its metal. Any bare cell is a fault, whatever its size, so
// the rule value is only the one shown beside the mark.
void ScanCoverage(const Walk& w, const RuleStep& s) {
    for (size_t r = 0; r < w.Runs(); ++r)
        if (w.Value(r) == s.value)
            Violation(w, w.From(r), w.To(r), *s.rule, s.code, w.texts->coverage);
}

// Every run of B (2 alone, 3 on A) that holds both: diffusion that crosses the edge
// of the well. Diffusion that only touches the well from outside is a run of 2s.
void ScanAcross(const Walk& w, const RuleStep& s) {
    size_t r = 0;
    while (r < w.Runs()) {
        while (r < w.Runs() && !(w.Value(r) & 2)) ++r;
        if (r >= w.Runs()) break;
        const int32_t start = w.From(r);
        bool outside = false, inside = false;
        for (; r < w.Runs() && (w.Value(r) & 2); ++r) {
            outside |= w.Value(r) == 2;
            inside |= w.Value(r) == kOverlap;
        }
        if (outside && inside)
            Violation(w, start, r < w.Runs() ? w.From(r) : w.count, *s.rule, s.code,
                      w.texts->across);
    }
}

using Scan = void (*)(const Walk&, const RuleStep&);

// When a kind makes its horizontal pass.
enum HorizontalPass : uint8_t {
    kAlways = 0,
    kIfAlongClean = 1,  // only when the vertical pass found nothing
    kNever = 2,         // the vertical pass already sees every cell that counts
};

struct CheckKindRow {
    Scan scan;
    HorizontalPass horizontal;
    bool emptyAPasses;  // a step whose A layers have no boxes finds nothing
};

// By RuleCheckKind. Coverage is a property of single cells: every cell lies in one
// column, so the vertical pass finds each bare run once and a horizontal pass would
// find the same cells again. Without any box of A, all of B is bare.
const CheckKindRow kCheckKinds[] = {
    {ScanWidthSpacing, kAlways, true},
    {ScanExtension, kAlways, true},
    {ScanSpacingBetween, kIfAlongClean, true},
    {ScanCoverage, kNever, false},
    {ScanAcross, kAlways, true},
};

StepTexts TextsOf(const RuleStep& s) {
    const std::string code = s.code, a = LayerName(s.nameA), b = LayerName(s.nameB);
    return StepTexts{code + " width " + a,
                     std::string(s.code2) + " spacing " + a,
                     code + " no extra " + a + " after " + b,
                     code + " overlap " + a + " after " + b,
                     code + " between " + a + " and " + b,
                     code + " no " + NamesOfA(s) + " " + s.word + " " + b,
                     code + " " + b + " " + s.word + " " + NamesOfA(s)};
}

// Whether a scan may start afresh at run start j of the walk: what it finds from there
// on depends on the cells j - 1 and j and those after, never on the cells before.
// Widths start at a run of the measured value, extensions just after a run of the
// measured material (whether the next stretch opens into empty space is its first
// cell), spacings between layers after any material, coverage anywhere, and the
// across check outside diffusion. The start of the walk always is such a place.
bool FreshStart(const RuleStep& s, const GridWalk& g, int32_t j) {
    if (j <= 1) return true;
    const uint8_t before = g.value[static_cast<size_t>(j) - 1],
                  here = g.value[static_cast<size_t>(j)];
    switch (s.kind) {
        case kCheckWidthSpacing:
            // Without a spacing rule the gaps are never measured: only widths count.
            if (!s.rule2 || *s.rule2 <= 0) return true;
            return (here == s.value) != (before == s.value);
        case kCheckExtension:
            return before == s.value && here != s.value;
        case kCheckSpacingBetween:
            return before != 0;
        case kCheckCoverage:
            return true;
        default:
            return !(before & 2);
    }
}

// One pass of a step over the grid, from walk to walk. Neighbouring walks differ only
// where boxes start or end, and every scan depends only on the cells near what it
// finds, so each walk is scanned again only around its changed cells: from a place
// before them where a scan may start afresh to one after them where the old scan, from
// the same state over the same cells, found what it found. Every walk hands the
// caller all of its violations, in order. Time goes with the changes and the
// violations, not with the cells.
struct Pass {
    CheckRun& run;
    const RuleStep& step;
    const CheckKindRow& kind;
    const StepTexts& texts;
    int16_t direction;
    std::map<int32_t, Found> current;  // the walk's violations by the line where they start
    std::vector<GridRun> window;
    FoundList found;
    // When set, what the pass finds is kept here instead of being reported (several
    // steps on one grid share a sweep); `dropped` when there was too much to keep.
    std::vector<Kept>* keep = nullptr;
    bool dropped = false;

    // The extension scans carry one thing from run to run: whether the material last
    // left an overlap into empty space, read at the first cell after the last run of
    // the measured material. So they may start at any run, told that cell.
    bool Extension() const { return step.kind == kCheckExtension; }

    // The cells before run start s, as runs the scan reads before it so that it
    // arrives at s in the state the whole walk's scan has there.
    void Prefix(const GridWalk& g, int32_t s) {
        const int32_t at = std::max(s - 1, 0);
        const uint8_t before = g.value[static_cast<size_t>(s) - 1];
        if (!Extension() || s == 1 || before == step.value) {
            window.push_back({at, before});
            return;
        }
        const int32_t last = g.PrevRunOf(step.value, s - 1);
        if (last > 0) {
            window.push_back({at, step.value});
            window.push_back({at, g.value[static_cast<size_t>(g.NextRun(last + 1))]});
        }
        window.push_back({at, before});
    }

    // Whether the scan of the walk as it was reached run start e (e - 1 and e not
    // changed) in the state the new scan reaches it in.
    bool SameStateAt(const GridWalk& g, int32_t e, uint8_t changedValues) {
        if (FreshStart(step, g, e)) return true;
        if (!Extension() || (changedValues >> step.value & 1)) return false;
        // The runs of the material are where they were; the cell after the last one
        // before e decides.
        const int32_t last = g.PrevRunOf(step.value, e - 1);
        return last == 0 || !g.Changed(g.NextRun(last + 1));
    }

    void Visit(int32_t line, const GridWalk& g) {
        int32_t stop = 0;  // where the last rescan of this walk ended
        size_t at = 0;     // the first change not before the place looked at
        auto changedCell = [&](int32_t j) {
            while (at < g.changed.size() && g.changed[at].to <= j) ++at;
            return at < g.changed.size() && g.changed[at].from <= j;
        };
        size_t passed = 0;  // changes that begin before the place looked at
        uint8_t changedValues = 0;
        for (const GridChange& c : g.changed) {
            if (c.to <= stop) continue;
            int32_t s = c.from > 1 ? g.PrevRun(c.from - 1) : 1;
            if (!Extension())
                while (s > 1 && !FreshStart(step, g, s)) s = g.PrevRun(s - 1);
            int32_t e = g.NextRun(c.to + 1);
            for (; e < g.count; e = g.NextRun(e + 1)) {
                if (changedCell(e - 1) || changedCell(e)) continue;
                while (passed < g.changed.size() && g.changed[passed].from < e)
                    changedValues |= g.changed[passed++].values;
                if (SameStateAt(g, e, changedValues)) break;
            }
            // The runs from s to e, with the cells before s and the run at e around
            // them, so the scan sees them as the whole walk does.
            window.clear();
            Prefix(g, s);
            for (int32_t j = s; j < e; j = g.NextRun(j + 1))
                window.push_back({j, g.value[static_cast<size_t>(j)]});
            if (e < g.count) window.push_back({e, g.value[static_cast<size_t>(e)]});
            found.clear();
            kind.scan(Walk{direction, g.count, &window, &texts, &found}, step);
            current.erase(current.lower_bound(s),
                          e < g.count ? current.lower_bound(e) : current.end());
            for (const auto& [from, f] : found)
                if (from >= s && (from < e || e >= g.count)) current.emplace(from, f);
            stop = e;
        }
        for (const auto& [from, f] : current) {
            if (!keep) {
                Report(run, direction, line, from, f);
            } else if (!dropped) {
                if (keep->size() >= kMaxKept) {
                    dropped = true;
                    std::vector<Kept>().swap(*keep);
                } else {
                    keep->push_back({line, from, f});
                }
            }
        }
    }
};

// Every column, then every row, through the scan of the step's kind. Memory that runs
// out part way skips the rest of the step as a grid that could not be had.
void ScanGrid(CheckRun& run, const RuleStep& s) {
    const CheckKindRow& kind = kCheckKinds[s.kind];
    const StepTexts texts = TextsOf(s);
    auto pass = [&](int16_t direction) {
        Pass p{run, s, kind, texts, direction, {}, {}, {}};
        if (!SweepGrid(direction == kAlong,
                       [&p](int32_t line, const GridWalk& g) { p.Visit(line, g); }))
            run.overflow = 1;
    };
    pass(kAlong);
    if (kind.horizontal == kNever) return;
    if (kind.horizontal == kIfAlongClean && run.violations > run.before) return;
    pass(kAcross);
}

bool LayerHasBoxes(int16_t layer) {
    return layerLast[layer] >= layerFirst[layer] && layerLast[layer] >= 1;
}

// A gate box drawn by hand stands for the channel of its transistor, diffusion under
// poly, so a step that takes a diffusion layer takes the drawn gate boxes with it: a
// transistor drawn as diffusion, gate, diffusion is one diffusion shape crossed by
// poly, as the fill leaves it. (The fill's own gate boxes are diffusion again once
// the devices are known.)
struct DrawnChannel {
    int16_t diffusion;  // the layer a step names
    int16_t gate;       // the drawn layer painted with it
};
const DrawnChannel kDrawnChannels[] = {{kDiffn, kGaten}, {kDiffp, kGatep}};

// Calls f for each drawn layer a step's layer stands for: itself and its gate boxes.
template <typename F>
void ForDrawnLayers(int16_t layer, F f) {
    if (layer == 0) return;
    f(layer);
    for (const DrawnChannel& c : kDrawnChannels)
        if (c.diffusion == layer) f(c.gate);
}

// The same for all the layers painted 1 by the step.
template <typename F>
void ForLayersOfA(const RuleStep& s, F f) {
    ForDrawnLayers(s.layerA, f);
    for (int16_t more : s.moreA) ForDrawnLayers(more, f);
}

bool AnyBoxes(int16_t layer) {
    bool any = false;
    ForDrawnLayers(layer, [&](int16_t L) { any = any || LayerHasBoxes(L); });
    return any;
}

bool AnyBoxesOfA(const RuleStep& s) {
    bool any = false;
    ForLayersOfA(s, [&](int16_t L) { any = any || LayerHasBoxes(L); });
    return any;
}

// Hands the layer's boxes to the grid in group 0 (A) or 1 (B).
void AddLayerToGrid(int16_t layer, int group) {
    if (!LayerHasBoxes(layer)) return;
    for (int i = layerFirst[layer]; i <= layerLast[layer]; ++i) {
        const Box& b = *BoxTable[i];
        AddSweptBox(b.x1, b.y1, b.x2, b.y2, group);
    }
}

// The checker's cell coding: A alone 1, B alone 2, both 3.
const uint8_t kPairCoding[1 << kGridGroups] = {0, 1, 2, 3, 0, 1, 2, 3};

// The grid of a step: the layout's bounds widened by 1 so the outer rows and columns
// stay empty, every box of the step's layers, A as 1 and B as 2. Returns false when
// the step has nothing to check or the grid could not be had. The margin is computed
// in 32 bits: clamped to the 16-bit world it would fall on the edge of a box at 32767
// (or -32768), and the run ending there would never be measured.
bool BuildGrid(CheckRun& run, const RuleStep& s) {
    BeginSweptGrid(kPairCoding);
    const bool hasA = AnyBoxesOfA(s), hasB = s.layerB && AnyBoxes(s.layerB);
    if (s.layerB && !hasB) return false;
    if (!hasA && (kCheckKinds[s.kind].emptyAPasses || !s.layerB)) return false;
    const std::string namesA = NamesWithMoreA(s.layerA, s);
    ruleCheckHooks.status(s.layerB ? namesA + "-" + LayerName(s.layerB) : namesA);
    bool ok = true;
    try {
        AddSweptLineX(int32_t{layoutBounds.x1} - 1);
        AddSweptLineY(int32_t{layoutBounds.y1} - 1);
        AddSweptLineX(int32_t{layoutBounds.x2} + 1);
        AddSweptLineY(int32_t{layoutBounds.y2} + 1);
        ForLayersOfA(s, [&](int16_t L) { AddLayerToGrid(L, 0); });
        ForDrawnLayers(s.layerB, [&](int16_t L) { AddLayerToGrid(L, 1); });
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok) ok = FinishSweptGrid();
    if (!ok) {
        BeginSweptGrid(kPairCoding);  // nothing half built is swept
        run.overflow = 1;
        return false;
    }
    return true;
}

// The steps first..last-1: the first builds the grid, the others scan the same grid.
// One sweep in each direction serves all of them: what each finds is kept, then
// handed out step by step, as separate runs of the steps would have found it.
void RunStepsOnOneGrid(CheckRun& run, int16_t first, int16_t last) {
    run.step = static_cast<int16_t>(first + 1);
    run.before = run.violations;
    if (!BuildGrid(run, kRuleSteps[first])) return;
    if (last - first == 1) {
        ScanGrid(run, kRuleSteps[first]);
        return;
    }
    const size_t n = static_cast<size_t>(last - first);
    std::vector<StepTexts> texts;
    for (int16_t k = first; k < last; ++k) texts.push_back(TextsOf(kRuleSteps[k]));
    std::vector<std::vector<Kept>> kept[2];  // [direction][step]
    std::vector<bool> dropped(n, false);
    for (int16_t direction : {kAlong, kAcross}) {
        kept[direction].resize(n);
        std::vector<std::unique_ptr<Pass>> passes;
        for (size_t k = 0; k < n; ++k) {
            const RuleStep& s = kRuleSteps[first + static_cast<int16_t>(k)];
            const CheckKindRow& kind = kCheckKinds[s.kind];
            if (direction == kAcross && kind.horizontal == kNever) continue;
            passes.push_back(std::make_unique<Pass>(
                Pass{run, s, kind, texts[k], direction, {}, {}, {}, &kept[direction][k], false}));
        }
        if (!SweepGrid(direction == kAlong, [&passes](int32_t line, const GridWalk& g) {
                for (auto& p : passes) p->Visit(line, g);
            }))
            run.overflow = 1;
        for (auto& p : passes)
            if (p->dropped) dropped[static_cast<size_t>(&p->step - kRuleSteps - first)] = true;
    }
    for (size_t k = 0; k < n; ++k) {
        const RuleStep& s = kRuleSteps[first + static_cast<int16_t>(k)];
        run.step = static_cast<int16_t>(first + static_cast<int16_t>(k) + 1);
        run.before = run.violations;
        if (dropped[k]) {
            ScanGrid(run, s);
            continue;
        }
        for (const Kept& v : kept[kAlong][k]) Report(run, kAlong, v.line, v.from, v.found);
        const CheckKindRow& kind = kCheckKinds[s.kind];
        if (kind.horizontal == kNever) continue;
        if (kind.horizontal == kIfAlongClean && run.violations > run.before) continue;
        for (const Kept& v : kept[kAcross][k]) Report(run, kAcross, v.line, v.from, v.found);
    }
}

// The same, where memory that cannot be had part way through is a step not checked.
void RunSteps(CheckRun& run, int16_t first, int16_t last) {
    try {
        RunStepsOnOneGrid(run, first, last);
    } catch (const std::bad_alloc&) {
        run.overflow = 1;
    }
}

}  // namespace

void ResetRuleCheckHooks() {
    ruleCheckHooks = kQuietRuleCheckHooks;
}

void CheckDesignRules(int16_t& violationCount, int16_t& overflow) {
    ruleCheckHooks.status("Drc...");
    CompactBoxes();
    SortBoxesByLayer();
    // The grid's margin comes from the bounds, so they must hold every live box.
    ComputeLayoutBounds();
    CheckRun run = {0, 0, 0, 0};
    ruleCheckHooks.begin();
    for (int16_t first = 0; first < kRuleStepCount;) {
        int16_t last = static_cast<int16_t>(first + 1);
        while (last < kRuleStepCount && kRuleSteps[last].sameGrid) ++last;
        RunSteps(run, first, last);
        first = last;
    }
    ruleCheckHooks.end();
    violationCount = run.violations;
    overflow = run.overflow;
}

int16_t RuleVerdict(int16_t violationCount, int16_t overflow) {
    if (violationCount > 0) return kMessageRuleError;
    return overflow ? kMessageGridFull : kMessageNoViolation;
}

}  // namespace orb
