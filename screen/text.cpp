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

// One number of the font file: its value, saturated far beyond any glyph code, and
// the value modulo 256 exactly, however many digits it has.
struct FontNumber {
    long value;
    uint8_t low;
};

// Reads the next decimal integer, skipping anything that cannot start one. Returns
// false at the end of the file. The character after the number stays unread, so a
// number that ends its line leaves the line end for SkipLine.
bool ReadNumber(FILE* f, FontNumber& n) {
    int c = std::fgetc(f);
    bool negative = false;
    for (;;) {
        while (c != EOF && !(std::isdigit(c) || c == '-' || c == '+')) c = std::fgetc(f);
        if (c == EOF) return false;
        negative = c == '-';
        if (std::isdigit(c)) break;
        c = std::fgetc(f);  // a sign starts a number only when a digit follows it
        if (std::isdigit(c)) break;
    }
    long v = 0;
    unsigned low = 0;
    while (c != EOF && std::isdigit(c)) {
        if (v < 1000000000L) v = v * 10 + (c - '0');
        low = (low * 10 + static_cast<unsigned>(c - '0')) % 256;
        c = std::fgetc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    n.value = negative ? -v : v;
    n.low = static_cast<uint8_t>(negative ? (256 - low) % 256 : low);
    return true;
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

// The first 80 characters of s, each drawn by draw, which also advances x.
void DrawString(int16_t x, int16_t y, const std::string& s,
                void (*draw)(uint8_t, int16_t&, int16_t&)) {
    const size_t n = s.size() < kMaxText ? s.size() : kMaxText;
    for (size_t i = 0; i < n; ++i) draw(static_cast<uint8_t>(s[i]), x, y);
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
        FontNumber code;
        if (!ReadNumber(f, code)) break;
        uint8_t rows[kGlyphRows] = {};
        bool complete = true;
        for (int i = 0; i < kGlyphRows; ++i) {
            FontNumber v;
            if (!ReadNumber(f, v)) {
                complete = false;
                break;
            }
            rows[i] = v.low;  // values above 255 are stored modulo 256
        }
        // Codes outside 0..255 are ignored; a record cut short by the end of the file
        // keeps the rows it has. The rest of the record's last line is lost.
        if (code.value >= 0 && code.value <= 255)
            std::memcpy(FontGlyphs[code.value], rows, kGlyphRows);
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
    DrawString(x, y, s, DrawChar);
}

void DrawTextRel(int16_t x, int16_t y, const std::string& s) {
    DrawText(static_cast<int16_t>(x + drawState.originX),
             static_cast<int16_t>(y + drawState.originY), s);
}

void DrawTextSlanted(int16_t x, int16_t y, const std::string& s) {
    DrawString(x, y, s, DrawCharSlanted);
}

void DrawTextSlantedRel(int16_t x, int16_t y, const std::string& s) {
    DrawTextSlanted(static_cast<int16_t>(x + drawState.originX),
                    static_cast<int16_t>(y + drawState.originY), s);
}

}  // namespace orb
