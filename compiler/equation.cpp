// The equation side of the compiler: validation of the typed text, the grouping
// that gives "." precedence over "+", and the construction and ordering of the two
// transistor networks. Positions in the expression texts are 1-based, as the
// network walks count them; a position past either end reads as a blank.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiler.h"
#include "model/layout.h"
#include "rules/technology.h"

namespace orb {

std::string equationBuffer;
int32_t cellOutNode = 0;
std::string outputName;
bool transmissionGates = false;
Transistor workTable[kWorkTransistors + 1];

namespace {

constexpr int16_t kSyntaxError = 17;  // message "Syntax error in / this equation"

bool IsOperatorChar(char c) {
    return c == '(' || c == ')' || c == '.' || c == '+' || c == '=' || c == ' ' || c == '/';
}

char At(const std::string& e, int p) {
    return p >= 1 && p <= static_cast<int>(e.size()) ? e[p - 1] : ' ';
}

// ---- The grammar check of validation ----------------------------------------------------
// expression := product { "+" product }; product := factor { "." factor };
// factor := name | "(" expression ")". Each returns false at the first fault.
bool ParseExpression(const std::string& s, size_t& p);

bool ParseFactor(const std::string& s, size_t& p) {
    if (p < s.size() && IsNameChar(s[p])) {
        while (p < s.size() && IsNameChar(s[p])) ++p;
        return true;
    }
    if (p >= s.size() || s[p] != '(') return false;
    ++p;
    if (!ParseExpression(s, p) || p >= s.size() || s[p] != ')') return false;
    ++p;
    return true;
}

bool ParseProduct(const std::string& s, size_t& p) {
    if (!ParseFactor(s, p)) return false;
    while (p < s.size() && s[p] == '.') {
        ++p;
        if (!ParseFactor(s, p)) return false;
    }
    return true;
}

bool ParseExpression(const std::string& s, size_t& p) {
    if (!ParseProduct(s, p)) return false;
    while (p < s.size() && s[p] == '+') {
        ++p;
        if (!ParseProduct(s, p)) return false;
    }
    return true;
}

// One output name, "=", and a well-formed right side (F=, F=() and F=/ have none).
bool WellFormed(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    for (size_t i = 0; i < eq; ++i)
        if (!IsNameChar(text[i])) return false;
    const std::string rhs = text.substr(eq + 1);
    size_t p = 0;
    return ParseExpression(rhs, p) && p == rhs.size();
}

// ---- Grouping ---------------------------------------------------------------------------
// The text of one parenthesis level from p up to its closing ")" (not taken), with
// its products wrapped when the level also has a "+".
std::string GroupLevel(const std::string& s, size_t& p) {
    std::vector<std::pair<std::string, bool>> terms(1);  // text, holds a "." of this level
    while (p < s.size() && s[p] != ')') {
        const char c = s[p];
        if (c == '(') {
            ++p;
            const std::string inner = GroupLevel(s, p);
            if (p < s.size()) ++p;  // the ")"
            terms.back().first += "(" + inner + ")";
            continue;
        }
        if (c == '+') {
            terms.emplace_back();
        } else {
            if (c == '.') terms.back().second = true;
            terms.back().first += c;
        }
        ++p;
    }
    std::string out;
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) out += '+';
        const bool wrap = terms.size() > 1 && terms[i].second;
        out += wrap ? "(" + terms[i].first + ")" : terms[i].first;
    }
    return out;
}

// ---- Orientation ------------------------------------------------------------------------
// What a scan of one operand of a "+" found.
struct Operand {
    int16_t k;   // right: number of its last name; left: one less than its first name's
    int end;     // right: position of the character after the operand and its ")"s
    char next;   // right: that character
    bool mixed;  // the operand holds both "." and "+"
};

Operand ScanOperandRight(const std::string& e, int p, int16_t k) {
    Operand o{k, p + 1, ' ', false};
    const int len = static_cast<int>(e.size());
    int q = p + 1, depth = 0;
    bool passed = false, dot = false, plus = false;
    while (q <= len) {
        const char c = At(e, q);
        if (IsNameChar(c)) {
            while (IsNameChar(At(e, q))) ++q;
            ++o.k;
            passed = true;
            if (depth <= 0) break;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == '.') dot = true;
        if (c == '+') plus = true;
        ++q;
        if (passed && depth <= 0) break;
    }
    while (At(e, q) == ')' && q <= len) ++q;
    o.end = q;
    o.next = At(e, q);
    o.mixed = dot && plus;
    return o;
}

Operand ScanOperandLeft(const std::string& e, int p, int16_t k) {
    Operand o{k, p - 1, ' ', false};
    int q = p - 1, depth = 0;
    bool passed = false, dot = false, plus = false;
    while (q >= 1) {
        const char c = At(e, q);
        if (IsNameChar(c)) {
            while (q >= 1 && IsNameChar(At(e, q))) --q;
            --o.k;
            passed = true;
            if (depth <= 0) break;
            continue;
        }
        if (c == ')') ++depth;
        if (c == '(') --depth;
        if (c == '.') dot = true;
        if (c == '+') plus = true;
        --q;
        if (passed && depth <= 0) break;
    }
    o.end = q;
    o.mixed = dot && plus;
    return o;
}

// At the "+" at position p, k the number of the name just before it: reverses the
// right operand end to end (or turns the left one) so it shares a node with its
// neighbour in the strip. A "+" dealt with becomes "/" so it is not treated again.
void OrientAtPlus(std::string& e, int p, int16_t k) {
    const Operand right = ScanOperandRight(e, p, k);
    const Operand left = ScanOperandLeft(e, p, k);
    if (right.next != '.' && !right.mixed) {
        if (At(e, right.end) == '+') e[right.end - 1] = '/';
        std::swap(workTable[right.k].sd1, workTable[k + 1].sd2);
    } else {
        if (At(e, p) == '+') e[p - 1] = '/';
        std::swap(workTable[k].sd1, workTable[left.k + 1].sd2);
    }
}

}  // namespace

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void ValidateEquation(std::string& equation, bool& addInverter, int16_t& err) {
    addInverter = true;
    int equals = 0, lessThan = 0, depth = 0;
    std::string text = equation.substr(0, kEquationLength);
    for (char& c : text) {
        if (c == '=') ++equals;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == '<') {
            ++lessThan;
            c = '=';
        }
        if (c == '/') {
            c = ' ';
            addInverter = false;
        }
        if (!IsNameChar(c) && !IsOperatorChar(c)) err = kSyntaxError;
    }
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    // One sign in all: F=A<B would otherwise become an equation with two "=".
    if (equals + lessThan != 1) err = kSyntaxError;
    transmissionGates = lessThan == 1;
    if (transmissionGates) addInverter = false;
    if (depth != 0) err = kSyntaxError;
    if (err == 0 && !WellFormed(text)) err = kSyntaxError;
    equation = text;
}

std::string GroupProducts(const std::string& equation) {
    const size_t eq = equation.find('=');
    if (eq == std::string::npos) return equation;
    const std::string rhs = equation.substr(eq + 1);
    size_t p = 0;
    std::string grouped = GroupLevel(rhs, p);
    grouped += rhs.substr(std::min(p, rhs.size()));  // anything after a stray ")"
    return equation.substr(0, eq + 1) + grouped;
}

std::string ParenthesiseEquation(const std::string& equation) {
    const size_t eq = equation.find('=');
    std::string out = equation.substr(0, eq) + "=(";
    const std::string rest = eq == std::string::npos ? "" : equation.substr(eq + 1);
    for (size_t i = 0; i < rest.size();) {
        if (!IsNameChar(rest[i])) {
            out += rest[i++];
            continue;
        }
        out += '(';
        while (i < rest.size() && IsNameChar(rest[i])) out += rest[i++];
        out += ')';
    }
    return out + ") ";
}

std::string SwapOperators(const std::string& e) {
    std::string out = e;
    for (char& c : out) c = c == '.' ? '+' : c == '+' ? '.' : c;
    return out;
}

void ResetWorkTable(int16_t kind) {
    const bool n = kind == kDiffn;
    for (Transistor& t : workTable) {
        t.sd1 = t.sd2 = -1;
        t.layer = kind;
        t.w = n ? defaultWn : defaultWp;
        t.l = n ? defaultLn : defaultLp;
    }
}

void BuildNetwork(const std::string& e, int32_t rail, int32_t out, int16_t& err) {
    int32_t S[kWorkTransistors + 1] = {};
    const int len = static_cast<int>(e.size());
    int d = 0;
    int32_t cur = rail, last = nodeCount;
    int k = 1;
    // Forward: every transistor's rail side; "." opens a new series node.
    for (int p = 1; p < len;) {
        const char c = At(e, p);
        if (IsNameChar(c)) {
            if (k <= kWorkTransistors) workTable[k].sd2 = S[d];
            while (IsNameChar(At(e, p))) ++p;
            ++k;
            continue;
        }
        if (c == '(' && d < kWorkTransistors) {
            S[++d] = cur;
        } else if (c == ')' && d > 0) {
            cur = S[--d];
        } else if (c == '.') {
            AddNode("?", err);
            if (err != 0) return;
            last = nodeCount;
            cur = last;
            S[d] = cur;
        }
        ++p;
    }
    // Backward from the output: every transistor's output side, reusing the series
    // nodes of the forward pass in reverse order.
    d = 0;
    cur = out;
    for (int p = len; p > 1;) {
        const char c = At(e, p);
        if (IsNameChar(c)) {
            while (p > 1 && IsNameChar(At(e, p - 1))) --p;
            --k;
            if (k >= 1 && k <= kWorkTransistors) workTable[k].sd1 = S[d];
            --p;
            continue;
        }
        if (c == '(' && d > 0) {
            cur = S[--d];
        } else if (c == ')' && d < kWorkTransistors) {
            S[++d] = cur;
        } else if (c == '.') {
            cur = last;
            --last;
            S[d] = cur;
        }
        --p;
    }
}

bool IsSingleChain(int16_t count) {
    for (int i = 1; i < count; ++i)
        if (workTable[i].sd1 != workTable[i + 1].sd2) return false;
    return true;
}

void OrientChain(std::string e, int16_t count) {
    int16_t k = 0;
    for (int q = 1; q <= static_cast<int>(e.size());) {
        const char c = At(e, q);
        if (IsNameChar(c)) {
            while (IsNameChar(At(e, q))) ++q;
            ++k;
            continue;
        }
        if (c == '+' && k >= 1 && k < count) OrientAtPlus(e, q, k);
        ++q;
    }
}

}  // namespace orb
