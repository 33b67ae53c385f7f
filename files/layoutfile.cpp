#include "files/layoutfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr size_t kFileNameMax = 80;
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

std::string LayoutText(const std::string& name) {
    std::string t;
    auto line = [&t](const std::string& s) { t += s + kLineEnd; };
    auto num = [](int v) { return std::to_string(v); };
    line(VersionLine());
    line("FIG #" + name);
    line("BB(" + num(layoutBounds.x1) + "," + num(layoutBounds.y1) + "," + num(layoutBounds.x2) +
         "," + num(layoutBounds.y2) + ")");
    for (int i = 1; i <= boxCount; ++i) {
        const Box* b = BoxTable[i];
        if (!b || b->state == 0) continue;
        std::string code = b->layer >= 1 && b->layer <= kLayerCount ? layerCode[b->layer] : "";
        // Width and height are products of the format; wider arithmetic keeps a box
        // spanning most of the coordinate range from wrapping.
        line("REC(" + num(b->x1) + "," + num(b->y1) + "," + num(int(b->x2) - b->x1) + "," +
             num(int(b->y2) - b->y1) + "," + code + ")");
    }
    for (int i = 1; i <= labelCount; ++i) {
        const Label* l = LabelTable[i];
        if (!l || l->state == 0) continue;
        line("TITLE " + num(l->x) + " " + num(l->y) + "  #" + l->name);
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

// The folder a file name lives in, for the temporary file that replaces it.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save really replaces: a symbolic link is followed so that the link
// stays and its target receives the drawing.
std::string SaveTarget(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(name.c_str(), nullptr);
        if (real) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return name;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the text to a fresh file beside the target and renames it over the target
// once all of it is on the disk. An existing target that may not be written is
// refused, as overwriting it in place would have been. Returns false, with nothing
// changed on the disk, on any failure.
bool ReplaceFile(const std::string& name, const std::string& text) {
    std::string target = SaveTarget(name);
    struct stat old;
    bool exists = stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0)) return false;
    std::string base =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    std::string folder = FolderOf(target);
    std::string temp = (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    temp = pattern.data();
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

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
// digits; anything else reads as 0 and is left in place.
int16_t ReadFreeInteger(const std::string& line, size_t& pos) {
    while (IsBlank(CharAt(line, pos))) ++pos;
    bool negative = false;
    if (CharAt(line, pos) == '+' || CharAt(line, pos) == '-') negative = line[pos++] == '-';
    int16_t v = 0;
    while (CharAt(line, pos) >= '0' && CharAt(line, pos) <= '9')
        v = static_cast<int16_t>(v * 10 + (line[pos++] - '0'));
    return negative ? static_cast<int16_t>(-v) : v;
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

// The text of a file, handed out line by line without its line end.
struct LineReader {
    std::string text;
    size_t pos = 0;

    bool Next(std::string& line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        return true;
    }
};

// Applies a "$" property line to label i (0: no label was created, the line is
// only consumed).
void ReadProperties(const std::string& line, int16_t i) {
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
    l.highLevel = ReadFreeInteger(line, pos);
    l.lowLevel = ReadFreeInteger(line, pos);
    if (l.kind == kKindVdd && l.name.size() >= 2 && (l.name[1] == 'd' || l.name[1] == 'D'))
        l.highLevel = 1000;
    if (HasStimulus(c))
        for (int k = 1; k <= 4; ++k) l.stimulus[k] = ReadFreeReal(line, pos) * 1E-9;
}

}  // namespace

int16_t ReadFileInteger(const std::string& line, size_t& pos) {
    while (CharAt(line, pos) == ' ') ++pos;
    if (CharAt(line, pos) == '+') ++pos;
    bool negative = false;
    if (CharAt(line, pos) == '-') {
        negative = true;
        ++pos;
    }
    int16_t v = 0;
    while (CharAt(line, pos) >= '0' && CharAt(line, pos) <= '9')
        v = static_cast<int16_t>(v * 10 + (line[pos++] - '0'));
    ++pos;  // the separator
    return negative ? static_cast<int16_t>(-v) : v;
}

void WriteLayout(const std::string& name) {
    std::string file = name.substr(0, kFileNameMax);
    ShowStatus("Writing...");
    BeginDraw();
    designName = file;
    ComputeLayoutBounds();
    if (ReplaceFile(file, LayoutText(file))) {
        designModified = false;
        SetDesignName(file);
    } else {
        messageSubject = file;
        ShowMessage(13);
    }
    EndDraw();
    ShowBoxCount();
}

bool WriteLayoutCopy(const std::string& name) {
    ComputeLayoutBounds();
    return ReplaceFile(name, LayoutText(name.substr(0, kFileNameMax)));
}

void ReadLayout(const std::string& name, bool insert) {
    undoBoxMark = boxCount;
    undoLabelMark = labelCount;
    ShowStatus("Reading...");
    BeginDraw();
    int16_t dx = insert ? markerX : 0, dy = insert ? markerY : 0;
    extractionValid = false;
    LineReader in;
    if (!ReadWholeFile(name, in.text)) {
        messageSubject = name;
        ShowMessage(12);
        EndDraw();
        ShowBoxCount();
        undoKind = 0;
        return;
    }
    ClipToView();
    bool seenBox = false;
    // Any addition that found its table full, not just the last one: a label read
    // after the box table overflowed must not hide the lost boxes.
    int16_t overflow = 0;
    std::string line;
    while (in.Next(line)) {
        std::string key = line.substr(0, 2);
        if (key == "FF") break;
        size_t pos;
        if (key == "BB") {
            pos = 3;
            int16_t x1 = ReadFileInteger(line, pos);
            int16_t y1 = ReadFileInteger(line, pos);
            if (insert) {
                dx = static_cast<int16_t>(dx - x1);
                dy = static_cast<int16_t>(dy - y1);
            }
        } else if (key == "RE") {
            pos = 4;
            int16_t x = ReadFileInteger(line, pos);
            int16_t y = ReadFileInteger(line, pos);
            int16_t w = ReadFileInteger(line, pos);
            int16_t h = ReadFileInteger(line, pos);
            std::string code = pos < line.size() ? line.substr(pos, 2) : "";
            for (int16_t L = 1; L <= kLayerCount; ++L) {
                if (code != layerCode[L]) continue;
                int16_t err = 0;
                AddBox(static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy),
                       static_cast<int16_t>(x + w + dx), static_cast<int16_t>(y + h + dy), L, err);
                if (err) overflow = err;
                seenBox = true;
                break;
            }
        } else if (key == "TI") {
            pos = 6;
            int16_t x = ReadFileInteger(line, pos);
            int16_t y = ReadFileInteger(line, pos);
            size_t hash = line.find('#', pos < line.size() ? pos : line.size());
            std::string labelName = hash == std::string::npos ? "" : line.substr(hash + 1);
            if (!seenBox) continue;  // the property line is then read as an ordinary line
            int16_t before = labelCount, err = 0;
            AddLabel(static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), CutName(labelName),
                     err);
            if (err) overflow = err;
            std::string property;
            if (!in.Next(property)) break;
            ReadProperties(property, labelCount > before ? labelCount : 0);
        }
    }
    ClipToScreen();
    if (overflow) {
        errorCode = overflow;
        messageSubject = name;
        ShowMessage(11);
    }
    EndDraw();
    ShowBoxCount();
    undoKind = 0;
}

}  // namespace orb
