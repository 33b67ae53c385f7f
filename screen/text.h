// Text on the graphics screen, from one bitmap font of 256 glyphs of 8 x 18 pixels
// read at start from MY.FNT. The font also carries the system's pictograms (the
// mouse cursor is glyph 1, the title emblem 28 and 29, label marks and plot markers
// further control codes). Text is transparent: it changes only the selected plane,
// only where a glyph has ink.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

constexpr int kGlyphRows = 18;
// Byte i of a glyph is pixel row i counted UP from the baseline corner; bit 7 is the
// leftmost of its 8 columns.
extern uint8_t FontGlyphs[256][kGlyphRows];

// Clears every glyph and reads MY.FNT (current directory, else the bundled data);
// its first line chooses the printer ("HP" the laser printer). A missing file leaves
// the font blank without a message.
void LoadFont();
// The same reader on a named file; returns false when it cannot be opened.
bool LoadFontFile(const std::string& path);

// Draws glyph ch with its lower-left corner at (x, y) when it fits whole inside the
// clip rectangle (strict on all four sides); x advances by 8 either way.
void DrawChar(uint8_t ch, int16_t& x, int16_t& y);
void DrawCharSlanted(uint8_t ch, int16_t& x, int16_t& y);  // row i shifted right by i / 2
// Strings are cut to their first 80 characters.
void DrawText(int16_t x, int16_t y, const std::string& s);
void DrawTextRel(int16_t x, int16_t y, const std::string& s);
void DrawTextSlanted(int16_t x, int16_t y, const std::string& s);
void DrawTextSlantedRel(int16_t x, int16_t y, const std::string& s);

}  // namespace orb
