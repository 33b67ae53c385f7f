/*
 * Turns strings, doubles and booleans into JSON text. The string writer walks the bytes once and
 * asks Utf8Length about each byte of 0x80 or above, so whole sequences are copied and stray bytes
 * replaced.
 */
#include "model/json.h"

#include <cmath>
#include <cstdio>

namespace orb {

namespace {

// The length of the UTF-8 sequence that starts at s[i], or 0 when none does.
size_t Utf8Length(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A two-byte lead below 0xc2 could only spell an ASCII character the long way. The size test
    // must precede the loop, which reads up to s[i + n - 1].
    if (n == 0 || (n == 2 && c < 0xc2) || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
    return n;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else if (c >= 0x80) {
            const size_t n = Utf8Length(text, i);
            out += n ? text.substr(i, n) : "\\ufffd";
            i += n ? n : 1;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

std::string JsonNumber(double value) {
    // JSON has no spelling for infinity or NaN, which printf would write as words.
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

}  // namespace orb
