#include "spice/netlist.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "extraction/extraction.h"
#include "files/layoutfile.h"
#include "model/filemenu.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "rules/technology.h"

namespace orb {

namespace {

// r:w:d: r in fixed point with d decimals, right-aligned in at least w characters.
std::string Fixed(double r, int width, int decimals) {
    int size = std::snprintf(nullptr, 0, "%*.*f", width, decimals, r);
    std::string s(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(&s[0], s.size(), "%*.*f", width, decimals, r);
    s.resize(static_cast<size_t>(size));
    return s;
}

std::string Nanoseconds(double seconds) {
    return Fixed(seconds * 1E9, 4, 2) + "N";
}

const Node* NodeAt(int32_t n) {
    return n >= 0 && static_cast<size_t>(n) < NodeTable.size() ? NodeTable[n] : nullptr;
}

constexpr int16_t kLevelRailHigh = 1000;  // 5 V, the level of the supply VDD 1 0 DC 5

void AddLine(std::string& deck, const std::string& line) {
    deck += line;
    deck += '\n';
}

// Volts of a level in 5 mV units, with no more decimals than it has ("2.5", "3.3"): the
// levels ORB simulates, so that the deck crosses where ORB does; whole volts stay "5".
std::string Volts(int16_t level) {
    std::string v = Fixed(level / 200.0, 0, 3);
    while (v.back() == '0') v.pop_back();
    if (v.back() == '.') v.pop_back();
    return v;
}

void AddSources(std::string& deck) {
    for (int32_t n = 2; n <= nodeCount; ++n) {
        const Node* node = NodeAt(n);
        if (!node || (node->kind != kKindPulse && node->kind != kKindClock)) continue;
        const double* t = node->stimulus;  // [1..4] rise start, rise end, fall start, fall end
        std::string num = std::to_string(n);
        std::string line = "V" + num + " " + num + " 0 PULSE(" + Volts(node->lowLevel) + " " +
                           Volts(node->highLevel) + " " + Nanoseconds(t[1]) + " " +
                           Nanoseconds(t[2] - t[1]) + " " + Nanoseconds(t[4] - t[3]) + " " +
                           Nanoseconds(t[3] - t[2]);
        line += node->kind == kKindClock ? " " + Nanoseconds(t[4]) + ")" : ")";
        AddLine(deck, line);
    }
}

// A fixed-level node whose level is not its rail's: a numeric label ("2.5") or a
// supply label with another level. Written as a node of its own with a source, so the
// deck simulates the levels ORB's own simulator uses.
bool HasOwnLevel(const Node& node) {
    if (node.kind == kKindVdd) return node.highLevel != kLevelRailHigh;
    if (node.kind == kKindVss) return node.lowLevel != 0;
    return false;
}

void AddFixedLevelSources(std::string& deck) {
    for (int32_t n = 2; n <= nodeCount; ++n) {
        const Node* node = NodeAt(n);
        if (!node || !HasOwnLevel(*node)) continue;
        std::string num = std::to_string(n);
        AddLine(deck, "V" + num + " " + num + " 0 DC " +
                          Volts(node->kind == kKindVdd ? node->highLevel : node->lowLevel));
    }
}

// Element names are case-blind in SPICE and a repeated one stops the simulator, so
// they are compared in upper case.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The name part of a node's capacitor: the node's name, or its number for an unnamed
// node ("$" and its number), for a name that is taken, and for a name with anything
// but letters, digits and "_": simulators read "=", "(" or "," inside an element
// name as syntax ("Cin=1" is a parameter assignment to ngspice). A name that starts
// with a digit could meet another node's number, so it gives the number too.
std::string CapacitorName(int32_t n, const std::string& name, std::set<std::string>& taken) {
    bool usable = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char c : name)
        usable = usable && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    std::string element = usable ? name : std::to_string(n);
    if (!taken.insert(Upper(element)).second) element = std::to_string(n);
    taken.insert(Upper(element));
    return element;
}

// One grounded capacitor per loaded node that is not tied to a supply or to a source
// of its own (a capacitor across a fixed level changes nothing).
void AddCapacitors(std::string& deck) {
    std::set<std::string> taken;
    for (int32_t n = 1; n <= nodeCount; ++n) {
        const Node* node = NodeAt(n);
        if (!node || node->capacitance == 0) continue;
        const int32_t s = SpiceNode(n);
        if (s == 0 || s == 1 || HasOwnLevel(*node)) continue;
        std::string num = std::to_string(n);
        AddLine(deck, "C" + CapacitorName(n, node->name, taken) + " " + num + " 0 " +
                          Fixed(node->capacitance * 1E15, 6, 3) + "fF");
    }
}

// Drain is the higher-numbered source/drain node; the bulk is the rail of the type.
void AddTransistors(std::string& deck, const Transistor* table, int32_t count, const char* prefix,
                    const char* bulkAndModel) {
    for (int32_t i = 1; i <= count; ++i) {
        const Transistor& t = table[i];
        AddLine(deck,
                std::string(prefix) + std::to_string(i) + " " + std::to_string(SpiceNode(t.sd2)) +
                    " " + std::to_string(SpiceNode(t.gate)) + " " +
                    std::to_string(SpiceNode(t.sd1)) + " " + bulkAndModel +
                    " L=" + Fixed(t.l * lambda, 5, 2) + "U W=" + Fixed(t.w * lambda, 5, 2) + "U");
    }
}

std::string BuildDeck() {
    std::string deck;
    AddLine(deck, "CIRCUIT " + designName);
    AddLine(deck, "VDD 1 0 DC 5");
    AddSources(deck);
    AddFixedLevelSources(deck);
    AddCapacitors(deck);
    AddTransistors(deck, nmosTable, nmosCount, "MN", "0 TN");
    AddTransistors(deck, pmosTable, pmosCount, "MP", "1 TP");
    AddLine(deck, ".MODEL TN NMOS LEVEL=2 VTO=" + Fixed(vtoN, 4, 2) +
                      " KP=" + Fixed(kpN * 1E6, 5, 3) + "E-6");
    AddLine(deck, ".MODEL TP PMOS LEVEL=2 VTO=" + Fixed(vtoP, 4, 2) +
                      " KP=" + Fixed(kpP * 1E6, 5, 3) + "E-6");
    AddLine(deck, ".TRAN 10PS " + Nanoseconds(simEndTime));
    AddLine(deck, ".PROBE");
    AddLine(deck, ".END");
    return deck;
}

}  // namespace

int32_t SpiceNode(int32_t n) {
    const Node* node = NodeAt(n);
    if (node && n > 1 && HasOwnLevel(*node)) return n;
    if (node && node->kind == kKindVss) return 0;
    if (node && node->kind == kKindVdd) return 1;
    return n;
}

std::string SpiceFileName(const std::string& name) {
    std::string file = name;
    SetExtension(file, "CIR");
    return file;
}

int16_t WriteSpice(const std::string& name) {
    std::string file = SpiceFileName(name);
    std::string deck = BuildDeck();
    // A deck that did not reach the disk whole is reported, and the previous deck
    // stays whole: the simulator and the viewer would otherwise go on with a
    // truncated file.
    if (ReplaceFile(file, deck)) return 0;
    messageSubject = file.substr(0, 80);
    ShowMessage(kMessageWriteError);
    return 13;
}

}  // namespace orb
