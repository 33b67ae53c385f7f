#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/layout.h"
#include "model/messages.h"
#include "platform/platform.h"
#include "rules/technology.h"

namespace orb {

namespace {

// One value of the rule file: where it stands and which global receives it (exactly
// one of the two pointers is set).
struct RuleValue {
    int line;         // line of the file, 2..18
    int16_t* number;  // integer rule value, lambda
    double* real;     // real value, in the file's unit
};

// Every value after the name line, in the order the file holds them.
const RuleValue kRuleValues[] = {
    {2, nullptr, &lambda},
    {3, &r101, nullptr},
    {3, &r102, nullptr},
    {4, &r201, nullptr},
    {4, &r202, nullptr},
    {4, &r203, nullptr},
    {4, &r204, nullptr},
    {5, &r301, nullptr},
    {5, &r302, nullptr},
    {5, &r303, nullptr},
    {5, &r304, nullptr},
    {5, &r305, nullptr},
    {5, &r306, nullptr},
    {5, &r307, nullptr},
    {6, &r401, nullptr},
    {6, &r402, nullptr},
    {6, &r403, nullptr},
    {6, &r404, nullptr},
    {6, &r405, nullptr},
    {7, &r501, nullptr},
    {7, &r502, nullptr},
    {8, &r601, nullptr},
    {8, &r602, nullptr},
    {8, &r603, nullptr},
    {8, &r604, nullptr},
    {9, &r701, nullptr},
    {9, &r702, nullptr},
    {9, &r703, nullptr},
    {10, &padSize, nullptr},
    {10, &padSpacing, nullptr},
    {10, &padOpeningInset, nullptr},
    {10, &padRingMargin, nullptr},
    {11, nullptr, &capGate},
    {11, nullptr, &capPoly},
    {11, nullptr, &capMetal},
    {12, nullptr, &capPolyMetal},
    {12, nullptr, &capMetal2},
    {12, nullptr, &capPolyMetal2},
    {13, nullptr, &capMetalMetal2},
    {13, nullptr, &capDiffn},
    {13, nullptr, &capDiffp},
    {14, nullptr, &capDiffnEdge},
    {14, nullptr, &capDiffpEdge},
    {15, nullptr, &supplyLow},
    {15, nullptr, &supplyHigh},
    {16, nullptr, &kpP},
    {16, nullptr, &vtoP},
    {17, nullptr, &kpN},
    {17, nullptr, &vtoN},
    {18, nullptr, &timeStep},
};
constexpr size_t kValueCount = sizeof kRuleValues / sizeof kRuleValues[0];

// The capacitances given per square micrometre, converted to per square lambda.
double* const kAreaCapacitances[] = {&capGate,        &capPoly,   &capMetal,
                                     &capPolyMetal,   &capMetal2, &capPolyMetal2,
                                     &capMetalMetal2, &capDiffn,  &capDiffp};
// The capacitances given per micrometre of edge, converted to per lambda.
double* const kEdgeCapacitances[] = {&capDiffnEdge, &capDiffpEdge};

// Simulation timing by the smallest n-gate side g (micrometres): the first row whose
// bound g reaches applies.
struct GateTiming {
    double minGate;  // micrometres
    double edge;     // nanoseconds
    double end;      // seconds
};
const GateTiming kGateTimings[] = {
    {2.0, 1.0, 2E-8},
    {1.0, 0.5, 1E-8},
    {-1E300, 0.25, 5E-9},
};

constexpr size_t kNameMax = 80;

// The values a technology can sensibly hold, in the file's units; a value outside
// them is refused like a value that is not a number. The bounds are wide (every
// teaching and research process lies far inside) and only keep out what turns the
// derived values into zeros, infinities or NaN: lambda 0 or 1E300, negative
// capacitances or gains, a time step of 0 (a simulation that never ends). Values
// not named here are only checked for being numbers. A value the file does not
// reach stays 0, so the bounds are checked again once the file is read: a file
// that ends before lambda or the time step is refused.
struct ValueBounds {
    const double* value;
    double low, high;
};
const ValueBounds kValueBounds[] = {
    {&lambda, 1E-3, 100},  // micrometres; an empty file leaves it 0
    {&capGate, 0, 1E6},
    {&capPoly, 0, 1E6},
    {&capMetal, 0, 1E6},
    {&capPolyMetal, 0, 1E6},
    {&capMetal2, 0, 1E6},
    {&capPolyMetal2, 0, 1E6},
    {&capMetalMetal2, 0, 1E6},
    {&capDiffn, 0, 1E6},
    {&capDiffp, 0, 1E6},
    {&capDiffnEdge, 0, 1E6},
    {&capDiffpEdge, 0, 1E6},
    {&supplyLow, -100, 100},
    {&supplyHigh, -100, 100},
    // MOS gains (A/V^2) and thresholds (V) of real processes lie far inside these; a
    // gain of 1 or 0 only makes the simulation crawl or never switch.
    {&kpP, 1E-7, 1E-2},
    {&vtoP, -10, 10},
    {&kpN, 1E-7, 1E-2},
    {&vtoN, -10, 10},
    {&timeStep, 1E-18, 1E-3},
};

bool WithinBounds(const double* value, double v) {
    for (const ValueBounds& b : kValueBounds)
        if (b.value == value) return v >= b.low && v <= b.high;
    return true;
}

// Blanks and line ends separate the values. Any other byte, a NUL or a control
// character included, belongs to the value it touches, so "1\0.6E-5" is one value
// and no number: a syntax error rather than a gain of 1 with the rest dropped.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text of a rule file, read with a cursor. Line ends count as separators
// between numbers, which is why a short line borrows from the next one.
struct RuleText {
    std::string text;
    size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    void SkipLine() {
        while (!AtEnd() && text[pos] != '\n') ++pos;
        if (!AtEnd()) ++pos;
    }
    // The next run of characters up to a blank or control character; "" at the end.
    std::string NextToken() {
        while (!AtEnd() && IsSeparator(text[pos])) ++pos;
        size_t start = pos;
        while (!AtEnd() && !IsSeparator(text[pos])) ++pos;
        return text.substr(start, pos - start);
    }
};

// Optional sign and decimal digits, within the 16-bit range.
bool ParseRuleInteger(const std::string& s, int16_t& value) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size()) return false;
    long v = 0;
    for (size_t k = i; k < s.size(); ++k) {
        if (!IsDigit(s[k])) return false;
        v = v * 10 + (s[k] - '0');
        if (v > 32768) return false;
    }
    if (s[0] == '-') v = -v;
    if (v > 32767) return false;
    value = static_cast<int16_t>(v);
    return true;
}

// Decimal reals: optional sign, digits with an optional fraction (at least one digit
// in all), optional exponent. Infinities, NaN and hexadecimal forms are refused.
bool ParseRuleReal(const std::string& s, double& value) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    double v = std::strtod(s.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

// Reads lines 2..18. Returns false on the first value that is not a number of its
// kind; from that value on, and from the end of the file on, everything is 0.
bool ReadRuleValues(RuleText& in) {
    bool failed = false;
    for (size_t k = 0; k < kValueCount; ++k) {
        const RuleValue& v = kRuleValues[k];
        std::string token = failed ? std::string() : in.NextToken();
        int16_t number = 0;
        double real = 0;
        if (!token.empty()) {
            bool good = v.number ? ParseRuleInteger(token, number)
                                 : ParseRuleReal(token, real) && WithinBounds(v.real, real);
            if (!good) {
                failed = true;
                number = 0;
                real = 0;
            }
        }
        if (v.number)
            *v.number = number;
        else
            *v.real = real;
        bool lastOfLine = k + 1 == kValueCount || kRuleValues[k + 1].line != v.line;
        if (lastOfLine && !token.empty()) in.SkipLine();
    }
    if (failed) return false;
    for (const ValueBounds& b : kValueBounds)
        if (!WithinBounds(b.value, *b.value)) return false;
    return true;
}

void ComputeDerivedValues() {
    nwellProcess = wellKind == 2;
    const double perEdge = lambda * 1E-18;
    const double perArea = lambda * lambda * 1E-18;
    for (double* c : kAreaCapacitances) *c *= perArea;
    for (double* c : kEdgeCapacitances) *c *= perEdge;
    defaultWn = static_cast<int16_t>(r405 + r401 + r405);
    defaultWp = static_cast<int16_t>(2 * defaultWn);
    defaultLn = r302;
    defaultLp = r303;
    cellPitch = static_cast<int16_t>(defaultWn + r305 + r301 + r305);
    vssIcon = {0, 0};
    vddIcon = {0, static_cast<int16_t>(6 * cellPitch)};
    const double g = r302 * lambda;
    for (const GateTiming& t : kGateTimings) {
        if (g < t.minGate) continue;
        edgeTime = t.edge;
        simEndTime = t.end;
        break;
    }
}

}  // namespace

namespace {

// Reads the rule file at path; its messages name the file as shown.
void ReadRules(const std::string& path, const std::string& shown, bool& ok) {
    RuleText in;
    messageSubject = shown;
    if (!ReadWholeFile(path, in.text)) {
        ShowMessage(kMessageNoRuleFile);
        ok = false;
    } else {
        size_t end = in.text.find('\n');
        std::string first = in.text.substr(0, end);
        if (!first.empty() && first.back() == '\r') first.pop_back();
        techName = first.substr(0, kNameMax);
        in.SkipLine();
        wellKind = 2;
        bool good = ReadRuleValues(in);
        midSupply = (supplyLow + supplyHigh) / 2;
        levelSliderLength = 100;
        if (!good) {
            ShowMessage(kMessageRuleSyntax);
            ok = false;
        }
    }
    ComputeDerivedValues();
}

}  // namespace

void ReadRuleFileFrom(const std::string& path, bool& ok) {
    // The messages name the file that was given, by its own name (the folders it
    // sits in would not fit the message box).
    const size_t slash = path.find_last_of('/');
    ReadRules(path, slash == std::string::npos ? path : path.substr(slash + 1), ok);
}

void ReadRuleFile(bool& ok) {
    // Wherever the data folder is, the user knows the file as ORB.RUL.
    ReadRules(FindDataFile("ORB.RUL"), "ORB.RUL", ok);
}

}  // namespace orb
