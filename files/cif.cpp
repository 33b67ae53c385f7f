/*
 * Converts between mask shapes and CIF text in both directions. Writing collects the shapes and
 * texts of the layout, formats them as one scaled definition that is called once, and hands the
 * finished text to ReplaceFile. Reading cuts the text into commands and gathers them into cells,
 * one per symbol number plus a top cell for what stands outside definitions. Only after the last
 * command are the calls flattened into the caller's lists and the results turned from centimicrons
 * into micrometres. Scale, layer and current cell carry over from command to command, so the order
 * of commands matters.
 */
#include "files/cif.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>

#include "files/layoutfile.h"
#include "model/layout.h"
#include "rules/technology.h"

namespace orb {

namespace {

// CIF distances are centimicrons. The cell is defined with the scale 1/2, so that the
// centre of a box an odd number of units wide is still a whole number.
constexpr int kScaleDenominator = 2;

// Whatever has no meaning in a CIF command separates, lower-case letters and commas included, so
// "B 20,40" reads like "B 20 40".
bool IsBlank(char c) {
    return !(std::isdigit(static_cast<unsigned char>(c)) ||
             std::isupper(static_cast<unsigned char>(c)) || c == '-' || c == '(' || c == ')' ||
             c == ';');
}

// Reads CIF integers and letters from one command, skipping CIF blanks.
struct Scanner {
    // Held by reference: the command string has to outlive the scanner.
    const std::string& s;
    size_t p;
    void SkipBlanks() {
        while (p < s.size() && IsBlank(s[p])) ++p;
    }
    // Takes an optional minus sign and digits. On failure v keeps its value and a lone "-" is not
    // consumed, which lets callers preset a default and try for an optional number.
    bool Integer(long long& v) {
        SkipBlanks();
        size_t q = p;
        bool negative = q < s.size() && s[q] == '-';
        if (negative) ++q;
        if (q >= s.size() || !std::isdigit(static_cast<unsigned char>(s[q]))) return false;
        v = 0;
        // Once v reaches 10^12 further digits are consumed but dropped, so the result stays below
        // 10^13 and cannot overflow.
        for (; q < s.size() && std::isdigit(static_cast<unsigned char>(s[q])); ++q)
            if (v < 1000000000000LL) v = v * 10 + (s[q] - '0');
        p = q;
        if (negative) v = -v;
        return true;
    }
    // Returns the next upper-case letter and steps past it, or '\0' without consuming anything
    // when something else or the end comes next.
    char Letter() {
        SkipBlanks();
        return p < s.size() && std::isupper(static_cast<unsigned char>(s[p])) ? s[p++] : '\0';
    }
};

// Commands without comments, split at ";".
std::vector<std::string> SplitCommands(const std::string& text) {
    // Starts with one empty command so that back() is valid from the first character. Text after
    // the last ";" becomes a command too, so a final "E" needs no semicolon.
    std::vector<std::string> out(1);
    int depth = 0;
    for (char c : text) {
        // Comments nest: a ";" inside one does not split, and only the bracket that brings depth
        // back to 0 ends it.
        if (c == '(') ++depth;
        if (depth > 0) {
            if (c == ')') --depth;
            continue;
        }
        if (c == ';')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// The transformations of a call: T x y, M X, M Y, R a b, applied in order.
bool ReadPlacement(Scanner& in, double scale, Placement& place) {
    place = IdentityPlacement();
    for (char c = in.Letter(); c; c = in.Letter()) {
        Placement step = IdentityPlacement();
        long long a = 0, b = 0;
        if (c == 'T') {
            if (!in.Integer(a) || !in.Integer(b)) return false;
            // Only the shift is in file units and needs the scale of the enclosing definition;
            // mirroring and rotation have no unit.
            step.t[0] = a * scale;
            step.t[1] = b * scale;
        } else if (c == 'M') {
            char axis = in.Letter();
            if (axis == 'X')
                step.m[0][0] = -1;
            else if (axis == 'Y')
                step.m[1][1] = -1;
            else
                return false;
        } else if (c == 'R') {
            // R gives a direction, not an angle. Its length is divided out, so "R 0 5" equals "R 0
            // 1" and gives the rows 0 -1 and 1 0; "R 0 0" has no direction and would divide by
            // zero.
            if (!in.Integer(a) || !in.Integer(b) || (a == 0 && b == 0)) return false;
            double len = std::hypot(static_cast<double>(a), static_cast<double>(b));
            step.m[0][0] = a / len;
            step.m[0][1] = -b / len;
            step.m[1][0] = b / len;
            step.m[1][1] = a / len;
        } else {
            return false;
        }
        place = ComposePlacements(step, place);
    }
    return true;
}

// A label is one word of a "94" record: blanks, ";" and comment brackets would end it
// or the command early, so they are written as "_".
std::string CifWord(const std::string& name) {
    std::string w = name;
    for (char& c : w)
        if (c == ';' || c == '(' || c == ')' || std::isspace(static_cast<unsigned char>(c)))
            c = '_';
    // An empty name still has to fill its place in the record, or the x after it would be read as
    // the name.
    return w.empty() ? "_" : w;
}

// Accepts an optional minus sign and digits, at most 12 characters in all, which keeps std::stoll
// in ReadUserText within range. An empty word is no number.
bool IsNumber(const std::string& w) {
    size_t k = w[0] == '-' ? 1 : 0;
    if (k >= w.size() || w.size() > 12) return false;
    for (; k < w.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(w[k]))) return false;
    return true;
}

enum UserText { kUserText, kUserTextUnreadable, kOtherUserCommand };

// "94 text x y [layer]" and "95 text length width x y [layer]" (a text over a
// rectangle, taken at its centre). The text is everything between the code and the
// numbers at the end, so a name with blanks (as magic writes them) stays whole.
UserText ReadUserText(const std::string& command, double scale, ReadText& out) {
    // Positions are kept rather than copies, so the name can be cut from the command with its
    // inner blanks as they were.
    std::vector<std::pair<size_t, size_t>> words;  // [start, end) of each word
    for (size_t p = 0; p < command.size();) {
        while (p < command.size() && std::isspace(static_cast<unsigned char>(command[p]))) ++p;
        const size_t start = p;
        while (p < command.size() && !std::isspace(static_cast<unsigned char>(command[p]))) ++p;
        if (p > start) words.push_back({start, p});
    }
    auto word = [&](size_t k) {
        return command.substr(words[k].first, words[k].second - words[k].first);
    };
    // There is at least one word here, because the caller has already found a digit in the
    // command.
    const std::string code = word(0);
    if (code != "94" && code != "95") return kOtherUserCommand;
    const size_t numbers = code == "94" ? 2 : 4;
    size_t end = words.size();
    // Example: "94 my net 100 200 CMF" has six words. CMF is no number and is dropped, the two
    // words before it are x and y, and words 1 to 2 give the name "my net".
    if (end > 1 && !IsNumber(word(end - 1))) --end;  // the layer
    if (end < 2 + numbers) return kUserTextUnreadable;
    long long v[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < numbers; ++k) {
        const std::string w = word(end - numbers + k);
        if (!IsNumber(w)) return kUserTextUnreadable;
        v[k] = std::stoll(w);
    }
    const size_t last = end - numbers - 1;
    out.name = command.substr(words[1].first, words[last].second - words[1].first);
    // The position is the last pair of numbers in both forms; for "95" the length and width before
    // it are checked but not used.
    out.x = static_cast<double>(v[numbers - 2]) * scale;
    out.y = static_cast<double>(v[numbers - 1]) * scale;
    return kUserText;
}

}  // namespace

// Sizes and centres are in half centimicrons. With lambda 0.25 a unit is 50, so a box from x 2 to
// 5 gets width 150 and centre 175; in whole centimicrons that centre would be 87.5.
std::string FormatCif(const std::string& designFile, const MaskExport& out) {
    const double unit = lambda * 100 * kScaleDenominator;  // file units per lambda
    auto num = [](double v) { return std::to_string(std::llround(v)); };
    const std::string cell = CellName(designFile);
    std::ostringstream cif;
    char head[160];
    std::snprintf(head, sizeof head, "(%s: ORB layout, lambda %.3f um, SCMOS layers);\n",
                  cell.c_str(), lambda);
    cif << head << "DS 1 1 " << kScaleDenominator << ";\n9 " << cell << ";\n";
    // No mask has this number, so the first shape writes its "L" line. The value runs on into the
    // texts, which write one only when their layer differs from the last one written.
    int16_t layer = -1;
    for (const MaskShape& s : out.shapes) {
        if (s.mask != layer) cif << "L " << kMaskLayers[s.mask].cifName << ";\n";
        layer = s.mask;
        cif << "B " << num((s.x2 - s.x1) * unit) << " " << num((s.y2 - s.y1) * unit) << " "
            << num((s.x1 + s.x2) * unit / 2) << " " << num((s.y1 + s.y2) * unit / 2) << ";\n";
    }
    // "94 name x y;" on the layer of the conductor under it, set by the layer command
    // before (metal over nothing, as in GDS): the one form both magic and KLayout read
    // with the label on its layer; KLayout refuses a layer named in the record.
    for (const MaskText& t : out.texts) {
        const int16_t mask = t.mask >= 0 ? t.mask : int16_t{kMaskMetal};
        if (mask != layer) cif << "L " << kMaskLayers[mask].cifName << ";\n";
        layer = mask;
        cif << "94 " << CifWord(VisibleText(t.name)) << " " << num(t.x * unit) << " "
            << num(t.y * unit) << ";\n";
    }
    cif << "DF;\nC 1;\nE\n";
    return cif.str();
}

// The skipped count is set before the file is written, so it is valid even when false is returned.
bool WriteCif(const std::string& path, const std::string& designFile, int& skipped) {
    MaskExport out;
    CollectMaskExport(true, out);
    skipped = out.skipped;
    const std::string text = FormatCif(designFile, out);
    return ReplaceFile(path, text);
}

// Appends to shapes and texts. False comes with report.error set; errors found while reading
// commands return before either list is touched.
bool ParseCif(const std::string& text, std::vector<ReadShape>& shapes, std::vector<ReadText>& texts,
              ImportReport& report) {
    // Entries the caller already had lie before these positions and must not be divided by 100 at
    // the end.
    const size_t shapesBefore = shapes.size(), textsBefore = texts.size();
    FileCells symbols;  // by symbol number
    FileCell top;
    FileCell* current = &top;
    double scale = 1;  // a / b of the open definition
    int16_t layer = -1;
    bool layerSet = false, ended = false, inDefinition = false;
    // Shapes held by all definitions: bounded like the flattened ones.
    size_t stored = 0;
    // Counts texts as well as shapes, and is asked before each is added. After a success stored is
    // at most kMaxFlatShapes, which the subtraction for polygons relies on.
    auto Store = [&stored, &report](size_t more) {
        stored += more;
        if (stored <= kMaxFlatShapes) return true;
        report.error = kTooManyShapes;
        return false;
    };
    for (const std::string& command : SplitCommands(text)) {
        if (ended) break;
        Scanner in{command, 0};
        in.SkipBlanks();
        if (in.p >= command.size()) continue;
        const char c = command[in.p];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // User extensions: "9 name" names the cell, "94" and "95" are labels.
            ReadText t;
            switch (ReadUserText(command, scale, t)) {
                case kUserText:
                    if (!Store(1)) return false;
                    current->texts.push_back(t);
                    break;
                case kUserTextUnreadable:
                    ++current->notTaken.texts[kTextUnreadable];
                    break;
                case kOtherUserCommand:
                    break;
            }
            continue;
        }
        ++in.p;
        long long v[6] = {0, 0, 0, 0, 0, 0};
        if (c == 'D') {
            const char what = in.Letter();
            if (what == 'S') {
                if (inDefinition) {
                    report.error = "a definition inside a definition";
                    return false;
                }
                long long a = 1, b = 1;
                if (!in.Integer(v[0])) {
                    report.error = "a definition without a number";
                    return false;
                }
                // Without two positive numbers the scale stays 1, as set at the start and by each
                // DF. "DS 1 1 2" gives 0.5, so a width of 150 is stored as 75 centimicrons.
                if (in.Integer(a) && in.Integer(b) && a > 0 && b > 0) scale = double(a) / b;
                // The number is written out again as the key, so "DS 007" and "C 7" meet. A
                // repeated number replaces the earlier definition.
                current = &symbols[std::to_string(v[0])];
                *current = FileCell();
                inDefinition = true;
                // A layer chosen before the definition does not reach into it: its shapes need an
                // "L" of their own.
                layerSet = false;
            } else if (what == 'F') {
                current = &top;
                scale = 1;
                inDefinition = false;
            }
            continue;
        }
        if (c == 'E') {
            ended = true;
            continue;
        }
        if (c == 'L') {
            in.SkipBlanks();
            std::string name;
            while (in.p < command.size() &&
                   (std::isupper(static_cast<unsigned char>(command[in.p])) ||
                    std::isdigit(static_cast<unsigned char>(command[in.p]))))
                name += command[in.p++];
            layer = MaskLayerOfCif(name);
            // Says only that an "L" command was seen. The layer found for the name is not examined
            // here and goes with the shapes as it is.
            layerSet = true;
            continue;
        }
        if (c == 'C') {
            long long symbol = 0;
            FileCall call;
            if (!in.Integer(symbol) || !ReadPlacement(in, scale, call.place)) {
                report.error = "a call that cannot be read";
                return false;
            }
            // Only the number is kept, so a symbol may be called before it is defined; it is
            // looked up when the cells are flattened.
            call.cell = std::to_string(symbol);
            current->calls.push_back(call);
            continue;
        }
        if (c == 'B') {
            bool ok = in.Integer(v[0]) && in.Integer(v[1]) && in.Integer(v[2]) && in.Integer(v[3]);
            if (!ok || !layerSet) {
                ++current->notTaken.shapes[ok ? kShapeUnknownLayer : kShapeUnreadable];
                continue;
            }
            // The direction is optional and defaults to the x axis, as Integer leaves dx alone
            // when there is no number.
            long long dx = 1, dy = 0;
            if (in.Integer(dx) && !in.Integer(dy)) dy = 0;
            if (dx != 0 && dy != 0) {
                ++current->notTaken.shapes[kShapeSlanted];  // a box at an angle
                continue;
            }
            // A box pointing along y swaps its sides: "B 40 20 100 50 0 1" at scale 1 is 20 wide
            // and 40 high, from 90, 30 to 110, 70.
            double w = static_cast<double>(dx == 0 ? v[1] : v[0]) * scale;
            double h = static_cast<double>(dx == 0 ? v[0] : v[1]) * scale;
            double cx = v[2] * scale, cy = v[3] * scale;
            if (!Store(1)) return false;
            current->shapes.push_back({layer, cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2});
            continue;
        }
        if (c == 'P') {
            std::vector<long long> points;
            long long n = 0;
            while (in.Integer(n)) points.push_back(n);
            if (!layerSet) {
                ++current->notTaken.shapes[kShapeUnknownLayer];
                continue;
            }
            // The outline may use only what is left of the common limit. Since stored never
            // exceeds that limit here, the unsigned difference cannot wrap.
            size_t budget = kMaxFlatShapes - stored;
            const OutlineResult r = OutlineBoxes(points, layer, scale, budget, current->shapes);
            stored = kMaxFlatShapes - budget;  // what the cutting cost, boxes or not
            switch (r) {
                case kOutlineBoxes:
                    break;
                case kOutlineSlanted:
                    ++current->notTaken.shapes[kShapeSlanted];
                    break;
                case kOutlineUnreadable:
                    ++current->notTaken.shapes[kShapeUnreadable];
                    break;
                case kOutlineTooMany:
                    report.error = kTooManyShapes;
                    return false;
            }
            continue;
        }
        if (c == 'W' || c == 'R') ++current->notTaken.shapes[kShapeWire];  // and round flashes
    }
    // Also reached when "E" comes inside a definition, since it ends the reading without closing
    // it.
    if (inDefinition) {
        report.error = "a definition without its end (DF)";
        return false;
    }
    // Has to come before the search for uncalled cells below, which reads the called marks.
    MarkCalledCells(symbols);
    CellFlattener flat{symbols,
                       "calls nest deeper than",
                       "call of the undefined symbol ",
                       shapes,
                       texts,
                       report,
                       "",
                       0};
    // Judged by what was stored: a top level holding nothing but shapes that were not taken counts
    // as empty too.
    const bool topEmpty = top.shapes.empty() && top.calls.empty() && top.texts.empty();
    flat.Run(top, IdentityPlacement(), 0);
    if (topEmpty) {  // a library of definitions: every cell nobody calls is a top, by number
        std::vector<std::pair<long long, const FileCell*>> tops;
        for (const auto& entry : symbols)
            if (!entry.second.called) tops.push_back({std::stoll(entry.first), &entry.second});
        // The keys are turned back into numbers because as strings "10" would come before "2".
        std::sort(tops.begin(), tops.end());
        for (const auto& t : tops) flat.Run(*t.second, IdentityPlacement(), 1);
    }
    if (!flat.error.empty()) {
        report.error = flat.error;
        return false;
    }
    // Centimicrons to micrometres.
    for (size_t k = shapesBefore; k < shapes.size(); ++k) {
        ReadShape& sh = shapes[k];
        sh.x1 /= 100, sh.y1 /= 100, sh.x2 /= 100, sh.y2 /= 100;
    }
    for (size_t k = textsBefore; k < texts.size(); ++k) texts[k].x /= 100, texts[k].y /= 100;
    return true;
}

}  // namespace orb
