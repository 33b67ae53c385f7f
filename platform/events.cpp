/*
 * Turns a text script of user input, one action a line, into a list of steps, and translates key
 * codes to and from the names scripts use. ParseEventScript splits a line into a verb and
 * arguments, checks them and adds steps that carry the line number. Keys take the form the
 * keyboard delivers: an ordinary key is its code in a, an extended key or wheel notch is 0 in a
 * with the scan code in b. KeyName and ScanCodeName go the other way through the same two tables,
 * so a name changed there changes both directions. No state is kept between calls.
 */
#include "platform/events.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/platform.h"

namespace orb {

namespace {

// Names and codes must each stay unique within a table: the lookup functions return the first
// match, while the key verb's loop keeps the last.
struct NamedCode {
    const char* name;
    int code;
};

// Extended keys: the scan codes the keyboard delivers after a 0 byte.
const NamedCode kExtendedKeys[] = {
    {"Up", 72},
    {"Down", 80},
    {"Left", 75},
    {"Right", 77},
    {"PgUp", 73},
    {"PgDn", 81},
    {"F1", 59},
    {"F2", 60},
    {"F3", 61},
    {"F4", 62},
    {"F5", 63},
    {"F6", 64},
    {"F7", 65},
    {"F8", 66},
    {"F9", 67},
    {"F10", 68},
    // The wheel's notches come the same way ("wheel up" and "wheel down" in scripts).
    {"WheelUp", kWheelUpScan},
    {"WheelDown", kWheelDownScan},
};

// Ordinary keys that have a name instead of a printable character.
const NamedCode kNamedKeys[] = {
    {"Enter", 13}, {"Esc", 27}, {"Backspace", 8}, {"Space", 32}, {"Tab", 9},
};

// The whole word must be a decimal number, so "12px" fails at the 'p'. On overflow strtol returns
// the limit of long, which the range test rejects; the range also makes the cast to int lossless.
// value is untouched on failure.
bool ParseInt(const std::string& word, int& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || v < -100000000L || v > 100000000L) return false;
    value = static_cast<int>(v);
    return true;
}

// The buttons are separate bits, so 3 is not a button name's value. bit keeps its old value on
// failure.
bool ParseButton(const std::string& word, int& bit) {
    if (word == "left")
        bit = 1;
    else if (word == "right")
        bit = 2;
    else if (word == "middle")
        bit = 4;
    else
        return false;
    return true;
}

// The keys a piece of script text stands for. Scripts are UTF-8 text, and the font
// is Latin-1, so a two-byte sequence for U+00A0..U+00FF is one key (the code live
// typing gives); any other byte is a key of its own, so raw Latin-1 text works too.
std::vector<int> DecodeKeys(const std::string& text) {
    std::vector<int> keys;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte at the very end of the text has no partner and falls through as a key of its
        // own.
        if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            // Five bits of the lead byte and six of the next: C3 A9 gives 3 * 64 + 41 = 233, the
            // Latin-1 code E9.
            const int cp = ((c & 0x1F) << 6) | (next & 0x3F);
            if ((next & 0xC0) == 0x80 && cp >= 0xA0 && cp <= 0xFF) {
                keys.push_back(cp);
                ++i;
                continue;
            }
        }
        keys.push_back(c);
    }
    return keys;
}

}  // namespace

int ScanCodeOfName(const std::string& name) {
    for (const NamedCode& k : kExtendedKeys)
        if (name == k.name) return k.code;
    return -1;
}

std::string ScanCodeName(int scan) {
    for (const NamedCode& k : kExtendedKeys)
        if (scan == k.code) return k.name;
    return "";
}

std::string KeyName(int code) {
    for (const NamedCode& k : kNamedKeys)
        if (code == k.code) return k.name;
    // The inverse of DecodeKeys: E9 gives C0 | 3 = C3, then 80 | 29 = A9. The shift binds tighter
    // than the |.
    if (code >= 0xA0 && code <= 0xFF)  // written as UTF-8, read back by DecodeKeys
        return {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    return std::string(1, static_cast<char>(code));
}

// All or nothing: steps is emptied first and filled only once every line has parsed, so a failure
// leaves it empty with the first bad line in error. On success error is not touched.
bool ParseEventScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
    steps.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    std::vector<ScriptStep> out;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // Text with CR LF line ends would otherwise make keys type an extra 13, which is Enter,
        // and turn "quit" into an unknown verb.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // Skipped lines are still counted, so error messages match the text. A '#' starts a
        // comment only as the first non-blank character; "keys #1" types it.
        size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos || raw[start] == '#') continue;
        std::string body = raw.substr(start);
        size_t cut = body.find_first_of(" \t");
        std::string verb = body.substr(0, cut);
        // The rest of the line after exactly one blank (keys keeps its blanks).
        std::string rest = cut == std::string::npos ? "" : body.substr(cut + 1);
        std::istringstream words(rest);
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);

        ScriptStep s;
        s.line = lineNo;
        if (verb == "key") {
            if (args.size() != 1) return fail("key needs one key name or character");
            const std::string& k = args[0];
            const std::vector<int> one = DecodeKeys(k);
            s.op = ScriptOp::Key;
            // A single character stands for itself, so "key 5" gives 53, the code of the digit.
            // Anything longer must match a name exactly, case included. A blank cannot be an
            // argument here, hence the name Space.
            if (one.size() == 1) {
                s.a = one[0];
            } else {
                s.a = -1;
                for (const NamedCode& n : kNamedKeys)
                    if (k == n.name) s.a = n.code;
                if (s.a < 0) return fail("unknown key '" + k + "'");
            }
            out.push_back(s);
        } else if (verb == "keys") {
            if (rest.empty()) return fail("keys needs text");
            // Blanks count as keys, trailing ones too: "keys  a" with two blanks gives 32, then
            // 97.
            for (int c : DecodeKeys(rest)) {
                s.op = ScriptOp::Key;
                s.a = c;
                out.push_back(s);
            }
        } else if (verb == "ext") {
            if (args.size() != 1) return fail("ext needs one key name");
            int scan = ScanCodeOfName(args[0]);
            if (scan < 0) return fail("unknown extended key '" + args[0] + "'");
            s.op = ScriptOp::Key;
            s.a = 0;
            s.b = scan;
            out.push_back(s);
        } else if (verb == "move" || verb == "click") {
            bool click = verb == "click";
            int x = 0, y = 0, bit = 1;
            // The count is tested first, so args[0] and args[1] are read only when they exist.
            if (args.size() < 2 || args.size() > (click ? 3u : 2u) || !ParseInt(args[0], x) ||
                !ParseInt(args[1], y))
                return fail(verb + " needs x and y" + (click ? " and an optional button" : ""));
            if (x < 0 || x > 639 || y < 0 || y > 479)
                return fail("position outside the 640 x 480 screen");
            if (click && args.size() == 3 && !ParseButton(args[2], bit))
                return fail("button must be left, right or middle");
            s.op = ScriptOp::Move;
            s.a = x;
            s.b = y;
            out.push_back(s);
            if (click) {
                // "click 100 50 right" becomes Move 100, 50, then Press 2 and Release 2. The copy
                // keeps the line number, but b must be cleared because it still holds y.
                ScriptStep p = s;
                p.op = ScriptOp::Press;
                p.a = bit;
                p.b = 0;
                out.push_back(p);
                p.op = ScriptOp::Release;
                out.push_back(p);
            }
        } else if (verb == "press" || verb == "release") {
            int bit = 0;
            if (args.size() != 1 || !ParseButton(args[0], bit))
                return fail(verb + " needs left, right or middle");
            s.op = verb == "press" ? ScriptOp::Press : ScriptOp::Release;
            s.a = bit;
            out.push_back(s);
        } else if (verb == "wheel") {
            if (args.size() != 1 || (args[0] != "up" && args[0] != "down"))
                return fail("wheel needs up or down");
            s.op = ScriptOp::Key;
            s.a = 0;
            s.b = args[0] == "up" ? kWheelUpScan : kWheelDownScan;
            out.push_back(s);
        } else if (verb == "wait") {
            int ms = 0;
            if (args.size() != 1 || !ParseInt(args[0], ms) || ms < 0)
                return fail("wait needs a number of milliseconds");
            s.op = ScriptOp::Wait;
            s.a = ms;
            out.push_back(s);
        } else if (verb == "snap") {
            // Arguments are split at blanks, so a file name containing one is refused.
            if (args.size() != 1) return fail("snap needs one file name");
            s.op = ScriptOp::Snap;
            s.text = args[0];
            out.push_back(s);
        } else if (verb == "quit") {
            // Parsing goes on after quit, so a mistake further down still rejects the whole
            // script.
            if (!args.empty()) return fail("quit takes nothing");
            s.op = ScriptOp::Quit;
            out.push_back(s);
        } else {
            return fail("unknown action '" + verb + "'");
        }
    }
    steps = std::move(out);
    return true;
}

}  // namespace orb
