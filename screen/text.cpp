#include "screen/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "screen/printer.h"
#include "screen/screen.h"

namespace orb {

uint8_t FontGlyphs[256][kGlyphRows];

namespace {

constexpr size_t kMaxText = 80;

// Reads the next decimal integer, skipping anything that cannot start one. Returns
// false at the end of the file; sets endsLine when the number was the last thing on
// its line.
bool ReadNumber(FILE* f, long& value, bool& endsLine) {
    int c = std::fgetc(f);
    while (c != EOF && !(std::isdigit(c) || c == '-' || c == '+')) c = std::fgetc(f);
    if (c == EOF) return false;
    bool negative = c == '-';
    if (c == '-' || c == '+') c = std::fgetc(f);
    long v = 0;
    bool digits = false;
    while (c != EOF && std::isdigit(c)) {
        digits = true;
        if (v < 100000000L) v = v * 10 + (c - '0');
        c = std::fgetc(f);
    }
    while (c == ' ' || c == '\t' || c == '\r') c = std::fgetc(f);
    endsLine = c == '\n' || c == EOF;
    if (c != EOF && c != '\n') std::ungetc(c, f);
    if (c == '\n') std::ungetc(c, f);
    value = negative ? -v : v;
    return digits || c != EOF;
}

void SkipLine(FILE* f) {
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
}

void DrawGlyph(uint8_t ch, int16_t x, int16_t y, bool slanted) {
    const DrawState& d = drawState;
    if (!(d.clipX1 < x && x < d.clipX2 - 8 && d.clipY1 < y && y < d.clipY2 - 17)) return;
    for (int i = 0; i < kGlyphRows; ++i) {
        uint8_t row = FontGlyphs[ch][i];
        if (!row) continue;
        int shift = slanted ? i / 2 : 0;
        for (int j = 0; j < 8; ++j)
            if (row & (128 >> j))
                PutPixel(static_cast<int16_t>(x + j + shift), static_cast<int16_t>(y + i));
    }
}

}  // namespace

bool LoadFontFile(const std::string& path) {
    std::memset(FontGlyphs, 0, sizeof FontGlyphs);
    printerIsHp = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int c1 = std::fgetc(f);
    int c2 = c1 == EOF || c1 == '\n' ? EOF : std::fgetc(f);
    if (c1 != EOF && c2 != EOF && std::toupper(c1) == 'H' && std::toupper(c2) == 'P')
        printerIsHp = 1;
    if (c2 != '\n' && c1 != '\n') SkipLine(f);
    for (;;) {
        long code = 0;
        bool endsLine = false;
        if (!ReadNumber(f, code, endsLine)) break;
        uint8_t rows[kGlyphRows] = {};
        bool complete = true;
        for (int i = 0; i < kGlyphRows; ++i) {
            long v = 0;
            if (!ReadNumber(f, v, endsLine)) {
                complete = false;
                break;
            }
            rows[i] = static_cast<uint8_t>(((v % 256) + 256) % 256);  // stored modulo 256
        }
        // Codes outside 0..255 are ignored; the rest of the record's last line is lost.
        if (code >= 0 && code <= 255) std::memcpy(FontGlyphs[code], rows, kGlyphRows);
        if (!complete) break;
        SkipLine(f);
    }
    std::fclose(f);
    return true;
}

void LoadFont() {
    LoadFontFile(FindDataFile("MY.FNT"));
}

void DrawChar(uint8_t ch, int16_t& x, int16_t& y) {
    DrawGlyph(ch, x, y, false);
    x = static_cast<int16_t>(x + 8);
}

void DrawCharSlanted(uint8_t ch, int16_t& x, int16_t& y) {
    DrawGlyph(ch, x, y, true);
    x = static_cast<int16_t>(x + 8);
}

void DrawText(int16_t x, int16_t y, const std::string& s) {
    size_t n = s.size() < kMaxText ? s.size() : kMaxText;
    for (size_t i = 0; i < n; ++i) DrawChar(static_cast<uint8_t>(s[i]), x, y);
}

void DrawTextRel(int16_t x, int16_t y, const std::string& s) {
    DrawText(static_cast<int16_t>(x + drawState.originX),
             static_cast<int16_t>(y + drawState.originY), s);
}

void DrawTextSlanted(int16_t x, int16_t y, const std::string& s) {
    size_t n = s.size() < kMaxText ? s.size() : kMaxText;
    for (size_t i = 0; i < n; ++i) DrawCharSlanted(static_cast<uint8_t>(s[i]), x, y);
}

void DrawTextSlantedRel(int16_t x, int16_t y, const std::string& s) {
    DrawTextSlanted(static_cast<int16_t>(x + drawState.originX),
                    static_cast<int16_t>(y + drawState.originY), s);
}

}  // namespace orb
