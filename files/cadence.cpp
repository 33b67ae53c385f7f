#include "files/cadence.h"

#include <cmath>
#include <cstdio>

#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "rules/technology.h"
#include "screen/input.h"

namespace orb {

namespace {

// The line a box is written under, by layer [1..12]. Null: the layer has no mask in
// the script and its boxes are left out. Note the missing blank in the pin line.
const char* const kLayerLines[kLayerCount + 1] = {
    nullptr,
    "setLayer(\"Metal2\",\"pin\")",        // 1 passiv: pins
    "setLayer(\"Nwell\", \"drawing\")",    // 2 nwell
    "setLayer(\"diffp\", \"drawing\")",    // 3 diffp
    "setLayer(\"diffn\", \"drawing\")",    // 4 diffn
    "setLayer(\"Contact\", \"drawing\")",  // 5 cont
    "setLayer(\"Poly1\", \"drawing\")",    // 6 poly
    "setLayer(\"Metal1\", \"drawing\")",   // 7 metal
    "setLayer(\"Via\", \"drawing\")",      // 8 via
    "setLayer(\"Metal2\", \"drawing\")",   // 9 metal2
    "setLayer(\"diffn\", \"drawing\")",    // 10 gaten: an n channel is n diffusion
    "setLayer(\"diffp\", \"drawing\")",    // 11 gatep: a p channel is p diffusion
    nullptr,                               // 12: no mask layer
};

// Pin directions by the first letter of the pin's node name.
struct PinDirection {
    char letter;
    const char* io;      // the "FormalTerminal/io" value
    const char* access;  // the "FormalPin/accessDirection" value
};
const PinDirection kPinDirections[] = {
    {'I', "input", "TB"},
    {'O', "output", "TB"},
    {'L', "inputoutput", "L"},
    {'R', "inputoutput", "R"},
};

// A name as a string of the script language. The script is loaded as code, so a
// quote or a backslash in a label of someone else's layout must not end the string
// and run what follows; a control character (no name typed in the editor has one)
// becomes "?".
std::string Quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += IsControlChar(c) ? '?' : c;
    }
    return q + "\"";
}

std::string BlankPadded(int v) {
    std::string s = std::to_string(v);
    while (s.size() < 2) s.insert(s.begin(), ' ');
    return s;
}

// "; VERSION  5. 3.93   9: 7": every number blank-padded to two places, the year
// within its century.
std::string VersionLine() {
    int16_t day, month, year, hour, minute, second;
    GetDate(day, month, year);
    GetTime(hour, minute, second);
    return "; VERSION " + BlankPadded(day) + "." + BlankPadded(month) + "." +
           BlankPadded(year % 100) + "  " + BlankPadded(hour) + ":" + BlankPadded(minute);
}

std::string Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return CadenceCoordinate(x1) + ":" + CadenceCoordinate(y1) + " " + CadenceCoordinate(x2) + ":" +
           CadenceCoordinate(y2);
}

const std::string& NodeNameOf(const Box& b) {
    static const std::string none;
    return b.tag >= 0 && b.tag <= nodeCount && NodeTable[b.tag] ? NodeTable[b.tag]->name : none;
}

std::string PinLine(const Box& b) {
    const std::string& name = NodeNameOf(b);
    std::string line = "property( rectangle( " + Rectangle(b.x1, b.y1, b.x2, b.y2) + " ) ";
    for (const PinDirection& d : kPinDirections) {
        if (name.empty() || name[0] != d.letter) continue;
        return line + Quoted("FormalTerminal/name") + " " + Quoted(name.substr(1)) + " " +
               Quoted("FormalTerminal/io") + " " + Quoted(d.io) + " " +
               Quoted("FormalPin/accessDirection") + " " + Quoted(d.access) + " )";
    }
    return line + Quoted("FormalTerminal/name") + " " + Quoted(name) + " " +
           Quoted("FormalTerminal/io") + " " + Quoted("inputoutput") + " )";
}

}  // namespace

std::string CadenceCoordinate(int16_t v) {
    // The tiny relative push lets the decimal product decide a half (0.35 is stored a
    // little below itself); it is far below a tenth for any coordinate and lambda.
    const double tenths = std::round(v * lambda * 10.0 * (1.0 + 1e-12)) + 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%3.1f", tenths / 10.0);
    return buf;
}

std::string CadenceScriptText(const std::string& fileName) {
    ComputeLayoutBounds();
    std::string t;
    auto line = [&t](const std::string& s) {
        t += s;
        t += '\n';
    };
    line(VersionLine());
    // A line break in a name would end the comment and make the rest a command.
    line("; FIG #" + VisibleText(designName));
    line(";");
    line("; BOUNDARY BOX.");
    line("setLayer(\"prboundary\", \"drawing\")");
    const WorldRect& r = layoutBounds;
    line("rectangle( " + Rectangle(r.x1, r.y1, r.x2, r.y2) + " )");
    line("; Layout description");
    std::string layerLine;  // the line the boxes written last stand under
    for (int i = 1; i <= boxCount; ++i) {
        const Box* b = BoxTable[i];
        if (!b || b->state == 0 || b->layer < 1 || b->layer > kLayerCount) continue;
        const char* under = kLayerLines[b->layer];
        if (!under) continue;
        if (layerLine != under) {
            layerLine = under;
            line(layerLine);
        }
        if (b->layer == kPassiv)
            line(PinLine(*b));
        else
            line("rectangle( " + Rectangle(b->x1, b->y1, b->x2, b->y2) + " )");
    }
    line(";");
    line("; Label Netlist.");
    for (int i = 1; i <= labelCount; ++i) {
        const Label* l = LabelTable[i];
        if (!l || l->state == 0) continue;
        line("label( " + CadenceCoordinate(l->x) + ":" + CadenceCoordinate(l->y) + " " +
             Quoted(l->name) + " )");
    }
    line(";");
    line("; End of File \"" + VisibleText(fileName) + "\"");
    return t;
}

int16_t WriteCadenceScript(const std::string& fileName) {
    ShowStatus("->" + fileName);
    BeginDraw();
    // The text is composed whole first and replaces the file only once all of it is
    // on the disk: a full disk or a lost folder leaves no truncated script behind.
    const bool ok = ReplaceFile(fileName, CadenceScriptText(fileName));
    if (!ok) {
        messageSubject = fileName.substr(0, 80);
        ShowMessage(kMessageWriteError);
    }
    EndDraw();
    return ok ? 0 : kMessageWriteError;
}

}  // namespace orb
