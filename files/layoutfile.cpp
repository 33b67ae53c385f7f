#include "files/layoutfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"

namespace orb {

namespace {

constexpr const char* kLineEnd = "\r\n";

// The property character of a label, by kind (0..4): [0] for a shown label,
// [1] for a marked one. Supply labels have no marked form.
const char kPropertyChars[5][2] = {
    {'1', '1'},  // Vdd
    {'0', '0'},  // Vss
    {'-', 'v'},  // plain
    {'P', 'p'},  // pulse
    {'C', 'c'},  // clock
};

// Property characters followed by four stimulus values (the writer uses c C p P;
// u U d D are read for files of older tools).
bool HasStimulus(char c) {
    for (char s : {'c', 'C', 'u', 'U', 'd', 'D', 'p', 'P'})
        if (c == s) return true;
    return false;
}

// Property characters that also mark the label.
bool MarksLabel(char c) {
    return c == 'c' || c == 'u' || c == 'd' || c == 'p';
}

std::string Fixed(double v, int width, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

std::string Padded(int v, char pad) {
    std::string s = std::to_string(v);
    while (s.size() < 2) s.insert(s.begin(), pad);
    return s;
}

// "VERSION  5.03.93   9: 7": day, hour and minute blank-padded to two places, the
// month and the year of the century with two digits.
std::string VersionLine() {
    int16_t day, month, year, hour, minute, second;
    GetDate(day, month, year);
    GetTime(hour, minute, second);
    return "VERSION " + Padded(day, ' ') + "." + Padded(month, '0') + "." +
           Padded(year % 100, '0') + "  " + Padded(hour, ' ') + ":" + Padded(minute, ' ');
}

// Appends v in decimal.
void AppendNumber(std::string& t, int v) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    t.append(digits, end);
}

std::string LayoutText(const std::string& name) {
    std::string t;
    auto line = [&t](const std::string& s) { t += s + kLineEnd; };
    auto num = [](int v) { return std::to_string(v); };
    line(VersionLine());
    line("FIG #" + name);
    line("BB(" + num(layoutBounds.x1) + "," + num(layoutBounds.y1) + "," + num(layoutBounds.x2) +
         "," + num(layoutBounds.y2) + ")");
    // A box line is at most 38 characters: the text grows once, not line by line.
    t.reserve(t.size() + static_cast<size_t>(boxCount) * 32 + static_cast<size_t>(labelCount) * 80);
    for (int i = 1; i <= boxCount; ++i) {
        const Box* b = BoxTable[i];
        if (!b || b->state == 0) continue;
        // Width and height are products of the format; wider arithmetic keeps a box
        // spanning most of the coordinate range from wrapping.
        t += "REC(";
        AppendNumber(t, b->x1);
        t += ',';
        AppendNumber(t, b->y1);
        t += ',';
        AppendNumber(t, int(b->x2) - b->x1);
        t += ',';
        AppendNumber(t, int(b->y2) - b->y1);
        t += ',';
        if (b->layer >= 1 && b->layer <= kLayerCount) t += layerCode[b->layer];
        t += ")";
        t += kLineEnd;
    }
    for (int i = 1; i <= labelCount; ++i) {
        const Label* l = LabelTable[i];
        if (!l || l->state == 0) continue;
        // A name from another tool's file may hold a line break, which would end the
        // record and lose the label's properties on reading back.
        line("TITLE " + num(l->x) + " " + num(l->y) + "  #" + VisibleText(l->name));
        char c = kPropertyChars[l->kind <= kKindClock ? l->kind : int{kKindPlain}][l->state == 2];
        std::string p =
            std::string("$") + c + " " + num(l->highLevel) + " " + num(l->lowLevel) + " ";
        if (HasStimulus(c))
            for (int k = 1; k <= 4; ++k) p += Fixed(l->stimulus[k] * 1E9, 6, 2) + " ";
        line(p);
    }
    line("FFIG " + name);
    return t;
}

}  // namespace

bool ReplaceFile(const std::string& name, const std::string& text) {
    return ReplaceFileWhole(name, text);
}

namespace {

void ShowBoxCount() {
    ShowStatus(std::to_string(boxCount) + " boxes");
}

// ---- Reading helpers ---------------------------------------------------------------

char CharAt(const std::string& line, size_t pos) {
    return pos < line.size() ? line[pos] : '\n';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A free-format integer as the property line holds it: blanks skipped, optional sign,
// digits; anything else reads as 0 and is left in place. Saturates at
// kFileIntegerLimit instead of wrapping.
int32_t ReadFreeInteger(const std::string& line, size_t& pos) {
    while (IsBlank(CharAt(line, pos))) ++pos;
    bool negative = false;
    if (CharAt(line, pos) == '+' || CharAt(line, pos) == '-') negative = line[pos++] == '-';
    int32_t v = 0;
    while (CharAt(line, pos) >= '0' && CharAt(line, pos) <= '9') {
        v = v * 10 + (line[pos++] - '0');
        if (v > kFileIntegerLimit) v = kFileIntegerLimit;
    }
    return negative ? -v : v;
}

// Stimulus levels are kept within what the level sliders give, 0 .. 5 V in 5 mV
// units: 99999 is 5 V, not the -31073 that 16 bits would wrap it to.
constexpr int32_t kTopLevel = 1000;
int16_t ClampLevel(int32_t level) {
    return static_cast<int16_t>(level < 0 ? 0 : level > kTopLevel ? kTopLevel : level);
}

// A free-format real: blanks skipped, then the longest number there; 0 when none
// or when it is not finite.
double ReadFreeReal(const std::string& line, size_t& pos) {
    while (IsBlank(CharAt(line, pos))) ++pos;
    if (pos >= line.size()) return 0;
    const char* start = line.c_str() + pos;
    char* end = nullptr;
    double v = std::strtod(start, &end);
    if (end == start) return 0;
    if (!std::isfinite(v)) v = 0;  // "inf" and "nan" are no stimulus times
    pos += static_cast<size_t>(end - start);
    return v;
}

// The text of a file, handed out line by line without its line end. CR LF, LF and
// a lone CR (files saved by old Macintosh editors) all end a line.
struct LineReader {
    std::string text;
    size_t pos = 0;

    bool Next(std::string& line) {
        if (pos >= text.size()) return false;
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        line.assign(text, pos, end - pos);  // the line's buffer is reused
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        return true;
    }
};

// A line the writer produces. A file without a single one (binary data, UTF-16, a
// text of another program, an empty file) is no layout: reading it must not turn the
// user's file name into the name of an empty drawing that the next Save writes.
bool IsLayoutLine(const std::string& line) {
    for (const char* key : {"VERSION", "FIG #", "BB(", "REC(", "TITLE ", "FFIG"})
        if (line.compare(0, std::char_traits<char>::length(key), key) == 0) return true;
    return false;
}

bool Fits16(int32_t v) {
    return v >= INT16_MIN && v <= INT16_MAX;
}

// Stimulus times are kept within what the stimulus dialog can give: every duration
// 0..1000 ns, so the k-th cumulative time lies in 0..1000 k ns. A wild value in a
// file would otherwise come back as a field of fifty digits on every save.
double ClampStimulus(double ns, int k) {
    const double top = 1000.0 * k;
    return ns < 0 ? 0 : ns > top ? top : ns;
}

// Applies a "$" property line to label i (0: no label was created, the line is
// only consumed).
void ReadProperties(const std::string& line, int32_t i) {
    if (i == 0 || CharAt(line, 0) != '$') return;
    Label& l = *LabelTable[i];
    char c = CharAt(line, 1);
    switch (c) {
        case '-':
            l.kind = kKindPlain;
            break;
        case 'v':
            l.state = 2;
            break;
        case '1':
            l.kind = kKindVdd;
            break;
        case '0':
            l.kind = kKindVss;
            break;
        case 'c':
        case 'C':
            l.kind = kKindClock;
            break;
        default:
            l.kind = kKindPulse;
            break;
    }
    if (MarksLabel(c)) l.state = 2;
    size_t pos = 2;
    l.highLevel = ClampLevel(ReadFreeInteger(line, pos));
    l.lowLevel = ClampLevel(ReadFreeInteger(line, pos));
    if (l.kind == kKindVdd && l.name.size() >= 2 && (l.name[1] == 'd' || l.name[1] == 'D'))
        l.highLevel = 1000;
    if (HasStimulus(c))
        for (int k = 1; k <= 4; ++k)
            l.stimulus[k] = ClampStimulus(ReadFreeReal(line, pos), k) * 1E-9;
}

}  // namespace

int32_t ReadFileInteger(const std::string& line, size_t& pos) {
    while (CharAt(line, pos) == ' ') ++pos;
    if (CharAt(line, pos) == '+') ++pos;
    bool negative = false;
    if (CharAt(line, pos) == '-') {
        negative = true;
        ++pos;
    }
    int32_t v = 0;
    while (CharAt(line, pos) >= '0' && CharAt(line, pos) <= '9') {
        v = v * 10 + (line[pos++] - '0');
        if (v > kFileIntegerLimit) v = kFileIntegerLimit;
    }
    ++pos;  // the separator
    return negative ? -v : v;
}

void WriteLayout(const std::string& name) {
    // The path is kept whole: cutting it would save under a name the user never gave,
    // possibly in another folder.
    const std::string& file = name;
    ShowStatus("Writing...");
    BeginDraw();
    designName = file;
    ComputeLayoutBounds();
    if (ReplaceFile(file, LayoutText(file))) {
        designModified = false;
        SetDesignName(file);
    } else {
        messageSubject = file;
        ShowMessage(kMessageWriteError);
    }
    EndDraw();
    ShowBoxCount();
}

bool WriteLayoutCopy(const std::string& name) {
    ComputeLayoutBounds();
    return ReplaceFile(name, LayoutText(name));
}

namespace {

// Why a file could not be read: it is not there (a new name), or it is there and
// refuses to be read (no read permission, a folder), which is no new name at all.
ReadResult FailedRead(const std::string& name) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) return ReadResult::kUnreadable;
    return errno == ENOENT || errno == ENOTDIR ? ReadResult::kMissing : ReadResult::kUnreadable;
}

}  // namespace

ReadResult ProbeLayout(const std::string& name) {
    LineReader in;
    if (!ReadWholeFile(name, in.text)) return FailedRead(name);
    std::string line;
    while (in.Next(line)) {
        if (IsLayoutLine(line)) return ReadResult::kRead;
        if (line.compare(0, 2, "FF") == 0) break;
    }
    return ReadResult::kNotALayout;
}

ReadResult ReadLayout(const std::string& name, bool insert) {
    undoBoxMark = boxCount;
    undoLabelMark = labelCount;
    ShowStatus("Reading...");
    BeginDraw();
    int32_t dx = insert ? markerX : 0, dy = insert ? markerY : 0;
    extractionValid = false;
    LineReader in;
    if (!ReadWholeFile(name, in.text)) {
        const ReadResult result = FailedRead(name);
        messageSubject = name;
        ShowMessage(result == ReadResult::kMissing ? kMessageNoFile : kMessageUnreadable);
        EndDraw();
        ShowBoxCount();
        undoKind = 0;
        return result;
    }
    ClipToView();
    // Labels are taken once the figure has begun: after its bounding box (every file
    // ORB writes has one, so a drawing of labels only reads back) or after the first
    // box (files without a BB line, whose leading TITLE lines are not labels).
    bool figureBegun = false;
    bool layoutSeen = false;
    // Any addition that found its table full, not just the last one: a label read
    // after the box table overflowed must not hide the lost boxes.
    int16_t overflow = 0;
    // A record whose numbers do not fit the 16-bit coordinates is skipped whole rather
    // than placed where wrapped numbers would put it.
    bool outOfRange = false;
    std::string line;
    BeginLabelBatch();
    while (in.Next(line)) {
        layoutSeen = layoutSeen || IsLayoutLine(line);
        const char k0 = CharAt(line, 0), k1 = CharAt(line, 1);
        auto key = [k0, k1](const char* two) { return k0 == two[0] && k1 == two[1]; };
        if (key("FF")) break;
        size_t pos;
        if (key("BB")) {
            pos = 3;
            int32_t x1 = ReadFileInteger(line, pos);
            int32_t y1 = ReadFileInteger(line, pos);
            if (!Fits16(x1) || !Fits16(y1)) {
                outOfRange = true;
                x1 = y1 = 0;
            }
            if (insert) {
                dx -= x1;
                dy -= y1;
            }
            figureBegun = true;
        } else if (key("RE")) {
            pos = 4;
            int32_t x = ReadFileInteger(line, pos);
            int32_t y = ReadFileInteger(line, pos);
            int32_t w = ReadFileInteger(line, pos);
            int32_t h = ReadFileInteger(line, pos);
            const size_t codeLength =
                pos < line.size() ? std::min<size_t>(2, line.size() - pos) : 0;
            for (int16_t L = 1; L <= kLayerCount; ++L) {
                if (line.compare(pos < line.size() ? pos : line.size(), codeLength, layerCode[L]) !=
                    0)
                    continue;
                const int32_t x1 = x + dx, y1 = y + dy, x2 = x + w + dx, y2 = y + h + dy;
                // Width and height may pass 16 bits (the writer computes them wide for
                // a box across most of the range); the corners may not.
                if (!Fits16(x) || !Fits16(y) || !Fits16(x1) || !Fits16(y1) || !Fits16(x2) ||
                    !Fits16(y2)) {
                    outOfRange = true;
                    break;
                }
                int16_t err = 0;
                AddBox(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                       static_cast<int16_t>(y2), L, err);
                if (err) overflow = err;
                figureBegun = true;
                break;
            }
        } else if (key("TI")) {
            pos = 6;
            const int32_t fileX = ReadFileInteger(line, pos);
            const int32_t fileY = ReadFileInteger(line, pos);
            const int32_t x = fileX + dx, y = fileY + dy;
            size_t hash = line.find('#', pos < line.size() ? pos : line.size());
            std::string labelName = hash == std::string::npos ? "" : line.substr(hash + 1);
            if (!figureBegun) continue;  // the property line is then read as an ordinary line
            std::string property;
            const bool more = in.Next(property);
            if (!Fits16(fileX) || !Fits16(fileY) || !Fits16(x) || !Fits16(y)) {
                outOfRange = true;  // its property line goes with it
            } else {
                const int32_t before = labelCount;
                int16_t err = 0;
                AddLabel(static_cast<int16_t>(x), static_cast<int16_t>(y), CutName(labelName), err);
                if (err) overflow = err;
                if (more) ReadProperties(property, labelCount > before ? labelCount : 0);
            }
            if (!more) break;
        }
    }
    EndLabelBatch();
    ClipToScreen();
    if (overflow) {
        // Memory ran out: nothing of the file stays, the tables hold what they held.
        boxCount = undoBoxMark;
        labelCount = undoLabelMark;
        ComputeLayoutBounds();
        errorCode = overflow;
        ShowMessage(kMessageTableFull);
        if (drawOnAdd) RedrawView();
    } else if (outOfRange || !layoutSeen) {
        messageSubject = name;
        ShowMessage(kMessageLayoutSyntax);
    }
    EndDraw();
    ShowBoxCount();
    undoKind = 0;
    if (overflow) return ReadResult::kNoMemory;
    return layoutSeen ? ReadResult::kRead : ReadResult::kNotALayout;
}

}  // namespace orb
