#include "model/history.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "model/editing.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/spatial.h"
#include "model/view.h"
#include "screen/input.h"

namespace orb {

namespace {

// A rectangle of material on one layer: a live box as the history sees it.
struct Piece {
    int16_t layer, x1, y1, x2, y2;
};
bool operator<(const Piece& a, const Piece& b) {
    return std::tie(a.layer, a.x1, a.y1, a.x2, a.y2) < std::tie(b.layer, b.x1, b.y1, b.x2, b.y2);
}
bool operator==(const Piece& a, const Piece& b) {
    return !(a < b) && !(b < a);
}

// What a label is for the drawing: everything but the node the extractor gave it.
auto LabelKey(const Label& l) {
    return std::tie(l.x, l.y, l.name, l.state, l.kind, l.highLevel, l.lowLevel, l.stimulus[1],
                    l.stimulus[2], l.stimulus[3], l.stimulus[4]);
}
bool LabelLess(const Label& a, const Label& b) {
    return LabelKey(a) < LabelKey(b);
}
bool SameLabel(const Label& a, const Label& b) {
    return LabelKey(a) == LabelKey(b);
}

// One change of the drawing, kept twice. As records: the boxes that came and went,
// which undo exactly while the table holds the very boxes it held after the change
// (told by a hash of the table). As material: what appeared where nothing was and
// what went where nothing stays, per layer, which undoes whatever the cleaning did
// to the boxes in between. Labels are records.
struct Change {
    std::vector<Piece> came, gone;
    std::vector<Piece> added, removed;
    std::vector<Label> labelsAdded, labelsRemoved;
    uint64_t hashBefore = 0, hashAfter = 0;
    bool Empty() const {
        return added.empty() && removed.empty() && labelsAdded.empty() && labelsRemoved.empty();
    }
    long Records() const {
        return static_cast<long>(came.size() + gone.size() + added.size() + removed.size() +
                                 labelsAdded.size() + labelsRemoved.size());
    }
};
// A command's changes in the order they were made (a reshaping in between splits them).
using Step = std::vector<Change>;

std::deque<Step> undoSteps, redoSteps;
Step openStep;
// The drawing at the last step's end, in table order.
std::vector<Piece> baseBoxes;
std::vector<Label> baseLabels;
int reshapeDepth = 0;
long version = 0;

std::vector<Piece> LiveBoxes() {
    std::vector<Piece> v;
    v.reserve(static_cast<size_t>(boxCount));
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state != 0) v.push_back({b.layer, b.x1, b.y1, b.x2, b.y2});
    }
    return v;
}

std::vector<Label> LiveLabels() {
    std::vector<Label> v;
    for (int i = 1; i <= labelCount; ++i) {
        const Label& l = *LabelTable[i];
        if (l.state == 0) continue;
        v.push_back(l);
        v.back().node = 0;
        v.back().stimulus[0] = 0;
    }
    return v;
}

// A hash of the live boxes that does not depend on their order.
uint64_t TableHash(const std::vector<Piece>& boxes) {
    uint64_t sum = 0;
    for (const Piece& p : boxes) {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (int16_t v : {p.layer, p.x1, p.y1, p.x2, p.y2}) {
            h ^= static_cast<uint16_t>(v);
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
        }
        sum += h;
    }
    return sum;
}

bool Overlap(const Piece& a, const Piece& b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// p without c, as up to four pieces appended to out (p itself when they do not overlap).
void CutPiece(const Piece& p, const Piece& c, std::vector<Piece>& out) {
    if (!Overlap(p, c)) {
        out.push_back(p);
        return;
    }
    const int16_t ix1 = std::max(p.x1, c.x1), iy1 = std::max(p.y1, c.y1);
    const int16_t ix2 = std::min(p.x2, c.x2), iy2 = std::min(p.y2, c.y2);
    const Piece around[4] = {
        {p.layer, p.x1, p.y1, ix1, p.y2},  // left
        {p.layer, ix1, p.y1, ix2, iy1},    // below
        {p.layer, ix2, p.y1, p.x2, p.y2},  // right
        {p.layer, ix1, iy2, ix2, p.y2},    // above
    };
    for (const Piece& q : around)
        if (q.x1 < q.x2 && q.y1 < q.y2) out.push_back(q);
}

// The parts of the pieces `from` that no piece of `others` (sorted) covers. Each piece
// of `from` is cut by the pieces of `others` that overlap it, in their order. A few
// pieces look along their layer; many (a big insert, a read) find what overlaps them
// through an index by place, so the cost does not grow with both counts at once.
std::vector<Piece> Uncovered(const std::vector<Piece>& from, const std::vector<Piece>& others) {
    constexpr size_t kFewPieces = 32;
    RectIndex index;
    if (from.size() > kFewPieces) {
        std::vector<IndexedRect> rects;
        rects.reserve(others.size());
        for (size_t k = 0; k < others.size(); ++k) {
            const Piece& o = others[k];
            rects.push_back({o.x1, o.y1, o.x2, o.y2, static_cast<int32_t>(k)});
        }
        BuildRectIndex(index, rects);
    }
    std::vector<Piece> result;
    std::vector<int32_t> cutters;
    for (const Piece& f : from) {
        cutters.clear();
        if (from.size() > kFewPieces) {
            QueryRectIndex(index, f.x1, f.y1, f.x2, f.y2, [&](const IndexedRect& r) {
                const Piece& o = others[static_cast<size_t>(r.id)];
                if (o.layer == f.layer && Overlap(o, f)) cutters.push_back(r.id);
                return true;
            });
            std::sort(cutters.begin(), cutters.end());
        } else {
            // others is sorted by layer, then x1: only that layer, only boxes starting
            // left of f's right edge can overlap it.
            auto it =
                std::lower_bound(others.begin(), others.end(), Piece{f.layer, -32768, 0, 0, 0});
            for (; it != others.end() && it->layer == f.layer && it->x1 < f.x2; ++it)
                if (Overlap(*it, f)) cutters.push_back(static_cast<int32_t>(it - others.begin()));
        }
        std::vector<Piece> parts{f}, next;
        for (int32_t k : cutters) {
            if (parts.empty()) break;
            next.clear();
            for (const Piece& p : parts) CutPiece(p, others[static_cast<size_t>(k)], next);
            parts.swap(next);
        }
        result.insert(result.end(), parts.begin(), parts.end());
    }
    return result;
}

// What changed since the base goes into the open step; the base becomes the tables.
void TakeChange() {
    std::vector<Piece> now = LiveBoxes();
    std::vector<Label> labelsNow = LiveLabels();
    const bool sameLabels =
        labelsNow.size() == baseLabels.size() &&
        std::equal(labelsNow.begin(), labelsNow.end(), baseLabels.begin(), SameLabel);
    if (now == baseBoxes && sameLabels) return;
    std::vector<Piece> before = baseBoxes, after = now;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<Piece> gone, came;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(came));
    Change c;
    c.added = Uncovered(came, before);
    c.removed = Uncovered(gone, after);
    c.hashBefore = TableHash(before);
    c.hashAfter = TableHash(after);
    c.came.swap(came);
    c.gone.swap(gone);
    std::vector<Label> lb = baseLabels, la = labelsNow;
    std::sort(lb.begin(), lb.end(), LabelLess);
    std::sort(la.begin(), la.end(), LabelLess);
    std::set_difference(la.begin(), la.end(), lb.begin(), lb.end(),
                        std::back_inserter(c.labelsAdded), LabelLess);
    std::set_difference(lb.begin(), lb.end(), la.begin(), la.end(),
                        std::back_inserter(c.labelsRemoved), LabelLess);
    if (!c.Empty()) openStep.push_back(std::move(c));
    baseBoxes.swap(now);
    baseLabels.swap(labelsNow);
}

void Rebase() {
    baseBoxes = LiveBoxes();
    baseLabels = LiveLabels();
}

// Takes the material of r off its layer: boxes inside it are deleted, boxes across its
// edge keep what lies outside it as new boxes. Deleted records are the paste buffer,
// as after an area erase.
void CutOut(const Piece& r, int16_t& err) {
    const int count = boxCount;
    for (int i = 1; i <= count; ++i) {
        Box& b = *BoxTable[i];
        const Piece p{b.layer, b.x1, b.y1, b.x2, b.y2};
        if (b.state == 0 || b.layer != r.layer || !Overlap(p, r)) continue;
        std::vector<Piece> outside;
        CutPiece(p, r, outside);
        for (const Piece& q : outside) {
            AddBox(q.x1, q.y1, q.x2, q.y2, q.layer, err);
            if (err != 0) return;
        }
        Box& cut = *BoxTable[i];
        cut.x1 = std::max(p.x1, r.x1);
        cut.y1 = std::max(p.y1, r.y1);
        cut.x2 = std::min(p.x2, r.x2);
        cut.y2 = std::min(p.y2, r.y2);
        cut.state = 0;
    }
}

void PutLabel(const Label& l, int16_t& err) {
    AddLabel(l.x, l.y, l.name, err);
    if (err != 0 || labelCount == 0) return;
    Label& put = *LabelTable[labelCount];
    if (put.x != l.x || put.y != l.y || put.name != l.name) return;  // the point was taken
    const int32_t node = put.node;
    put = l;
    put.node = node;
}

void DropLabel(const Label& l) {
    for (int i = labelCount; i >= 1; --i) {
        Label& t = *LabelTable[i];
        if (t.state == 0) continue;
        Label key = t;
        key.node = 0;
        key.stimulus[0] = 0;
        if (SameLabel(key, l)) {
            t.state = 0;
            return;
        }
    }
}

// Deletes one live box equal to each of the pieces (the table holds them all).
void DeleteRecords(const std::vector<Piece>& pieces) {
    std::vector<std::pair<Piece, int>> live;
    for (int i = 1; i <= boxCount; ++i) {
        const Box& b = *BoxTable[i];
        if (b.state != 0) live.push_back({{b.layer, b.x1, b.y1, b.x2, b.y2}, i});
    }
    std::sort(live.begin(), live.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<bool> used(live.size());
    for (const Piece& p : pieces) {
        auto it = std::lower_bound(live.begin(), live.end(), p,
                                   [](const auto& a, const Piece& v) { return a.first < v; });
        for (; it != live.end() && it->first == p; ++it) {
            const size_t k = static_cast<size_t>(it - live.begin());
            if (used[k]) continue;
            used[k] = true;
            BoxTable[it->second]->state = 0;
            break;
        }
    }
}

// Undoes (forward false) or does again one change.
void ApplyChange(const Change& c, bool forward, int16_t& err) {
    const bool asRecords = TableHash(LiveBoxes()) == (forward ? c.hashBefore : c.hashAfter);
    const std::vector<Piece>& take =
        asRecords ? (forward ? c.gone : c.came) : (forward ? c.removed : c.added);
    const std::vector<Piece>& give =
        asRecords ? (forward ? c.came : c.gone) : (forward ? c.added : c.removed);
    const std::vector<Label>& drop = forward ? c.labelsRemoved : c.labelsAdded;
    const std::vector<Label>& put = forward ? c.labelsAdded : c.labelsRemoved;
    if (asRecords) {
        DeleteRecords(take);
    } else {
        for (const Piece& r : take) {
            CutOut(r, err);
            if (err != 0) return;
        }
    }
    for (const Piece& r : give) {
        AddBox(r.x1, r.y1, r.x2, r.y2, r.layer, err);
        if (err != 0) return;
    }
    for (const Label& l : drop) DropLabel(l);
    for (const Label& l : put) {
        int16_t labelErr = 0;
        PutLabel(l, labelErr);
    }
}

void TakeBack(std::deque<Step>& from, std::deque<Step>& to, bool forward) {
    BeginDraw();
    CommitHistoryStep();
    if (from.empty()) {
        EndDraw();
        ShowMessage(kMessageNoUndo);
        return;
    }
    Step step = std::move(from.back());
    from.pop_back();
    int16_t err = 0;
    if (forward) {
        for (const Change& c : step) ApplyChange(c, true, err);
    } else {
        for (auto it = step.rbegin(); it != step.rend(); ++it) ApplyChange(*it, false, err);
    }
    to.push_back(std::move(step));
    ++version;
    Rebase();
    MarkLayoutChanged();
    ComputeLayoutBounds();
    EndDraw();
    RedrawView();
    if (err != 0) {
        errorCode = err;
        ShowMessage(kMessageTableFull);
    }
}

}  // namespace

void ResetHistory() {
    undoSteps.clear();
    redoSteps.clear();
    openStep.clear();
    reshapeDepth = 0;
    ++version;
    Rebase();
}

void CommitHistoryStep() {
    if (reshapeDepth > 0) return;
    TakeChange();
    if (openStep.empty()) return;
    undoSteps.push_back(std::move(openStep));
    openStep.clear();
    ++version;
    redoSteps.clear();
    while (static_cast<int>(undoSteps.size()) > kHistorySteps) undoSteps.pop_front();
}

void BeginReshape() {
    if (reshapeDepth++ == 0) TakeChange();
}

void EndReshape() {
    if (reshapeDepth > 0 && --reshapeDepth == 0) Rebase();
}

void Undo() {
    TakeBack(undoSteps, redoSteps, false);
}

void Redo() {
    TakeBack(redoSteps, undoSteps, true);
}

long HistoryVersion() {
    return version;
}

int UndoDepth() {
    return static_cast<int>(undoSteps.size()) + (openStep.empty() ? 0 : 1);
}

int RedoDepth() {
    return static_cast<int>(redoSteps.size());
}

long HistoryRecordCount() {
    long n = 0;
    for (const auto* stack : {&undoSteps, &redoSteps})
        for (const Step& s : *stack)
            for (const Change& c : s) n += c.Records();
    for (const Change& c : openStep) n += c.Records();
    return n;
}

}  // namespace orb
