/*
 * Checks font loading and text drawing by writing small font files, loading them into the global
 * FontGlyphs table and reading pixels back from the screen planes. The fixture resets platform,
 * screen and glyph table before each test, because all three outlive a test object. Tests of the
 * parser look at the table itself, while drawing tests fill glyphs by hand and so depend on no
 * font file. The last three turn to the bundled font: its contents, its generator, and its
 * appearance in a snapshot of the running program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitScreen();
        std::memset(FontGlyphs, 0, sizeof FontGlyphs);
        dir = orb_test::MakeTempDir("text");
    }
    // Writes a font file and loads it.
    bool Load(const std::string& text) {
        std::string path = dir + "/MY.FNT";
        orb_test::WriteFile(path, text);
        return LoadFontFile(path);
    }
    // Set afresh by SetUp; Load rewrites the same MY.FNT in it, so a later Load in one test
    // replaces the earlier file.
    std::string dir;
};

// Every number gets a leading space, so the result can be glued straight onto a code: "65" +
// Rows(1, 3) gives "65 1 2 3".
std::string Rows(int first, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += " " + std::to_string(first + i);
    return s;
}

// Expects rows that count up from first, so a dropped, repeated or shifted number shows as a
// mismatch at its row.
void ExpectGlyph(int code, int first) {
    for (int i = 0; i < kGlyphRows; ++i)
        EXPECT_EQ(FontGlyphs[code][i], first + i) << "glyph " << code << " row " << i;
}

// A glyph with only its bottom-left pixel.
void DotGlyph(uint8_t code) {
    std::memset(FontGlyphs[code], 0, kGlyphRows);
    // Row 0 is the bottom row and the high bit is the leftmost column, so the dot lands exactly on
    // the position passed to the drawing call.
    FontGlyphs[code][0] = 128;
}

}  // namespace

TEST_F(TextTest, RecordsMayBeSplitAndLoseWhatFollowsTheirLastNumber) {
    ASSERT_TRUE(
        Load("IBM\n"
             "65" +
             Rows(1, 10) + "\n" + Rows(11, 8) +
             "\n"  // split over two lines
             "66" +
             Rows(20, 18) +
             " 99 98\n"  // extra numbers lost
             "67\t" +
             Rows(40, 18) + "\r\n"));  // tabs and DOS line ends
    ExpectGlyph(65, 1);
    ExpectGlyph(66, 20);
    ExpectGlyph(67, 40);
    // Code 99 is here because the surplus "99 98" must not be taken for the start of a new record.
    for (int code : {0, 1, 68, 99, 255})
        for (int i = 0; i < kGlyphRows; ++i) EXPECT_EQ(FontGlyphs[code][i], 0);
}

TEST_F(TextTest, BadCodesAreIgnoredAndLargeValuesWrap) {
    ASSERT_TRUE(
        Load("x\n"
             "256" +
             Rows(1, 18) +
             "\n"
             "-1" +
             Rows(1, 18) +
             "\n"
             "1000000000065" +
             Rows(1, 18) +
             "\n"  // not 65 by overflow
             "70 257 511 -1 100000000000000000000" +
             Rows(5, 14) +
             "\n"
             "71" +
             Rows(1, 18) +
             "\n"
             "71" +
             Rows(100, 18) + "\n"));  // a later record replaces
    // These are the glyphs that would be hit if codes were cut to eight bits: 256 gives 0, -1
    // gives 255, and 1000000000065 gives 65.
    for (int code : {0, 255, 65})
        for (int i = 0; i < kGlyphRows; ++i) EXPECT_EQ(FontGlyphs[code][i], 0) << code;
    // Row values, unlike codes, keep their low eight bits: 257 becomes 1, 511 becomes 255 and -1
    // becomes 255.
    EXPECT_EQ(FontGlyphs[70][0], 1);
    EXPECT_EQ(FontGlyphs[70][1], 255);
    EXPECT_EQ(FontGlyphs[70][2], 255);
    EXPECT_EQ(FontGlyphs[70][3], 0);  // 10^20 = 2^20 * 5^20, a multiple of 256
    EXPECT_EQ(FontGlyphs[70][4], 5);
    ExpectGlyph(71, 100);
}

TEST_F(TextTest, FirstLineChoosesThePrinter) {
    const struct {
        std::string first;
        uint8_t hp;
    } cases[] = {
        {"HP LaserJet", 1}, {"hp", 1}, {"Hp\r", 1}, {" HP", 0}, {"H", 0}, {"IBM", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        // 7 is neither expected result, so the check passes only if the load itself sets the flag,
        // also when the first line is empty.
        printerIsHp = 7;
        ASSERT_TRUE(Load(c.first + "\n65" + Rows(1, 18) + "\n"));
        EXPECT_EQ(printerIsHp, c.hp) << "'" << c.first << "'";
        EXPECT_EQ(FontGlyphs[65][0], 1) << "'" << c.first << "'";  // line 1 never eats a record
    }
}

TEST_F(TextTest, MissingOrTruncatedFilesLeaveBlankGlyphs) {
    // The glyph and the flag start out non-zero, so the failed load has to clear both rather than
    // merely leave them alone.
    FontGlyphs[65][3] = 9;
    printerIsHp = 1;
    EXPECT_FALSE(LoadFontFile(dir + "/NONE.FNT"));
    EXPECT_EQ(printerIsHp, 0);
    EXPECT_EQ(FontGlyphs[65][3], 0);
    // A record cut short by the end of the file keeps what it has.
    ASSERT_TRUE(Load("HP\n66" + Rows(1, 5)));
    EXPECT_EQ(printerIsHp, 1);
    // Five numbers fill rows 0 to 4, and row 5 is the first one left blank.
    EXPECT_EQ(FontGlyphs[66][4], 5);
    EXPECT_EQ(FontGlyphs[66][5], 0);
}

TEST_F(TextTest, CharactersAreDrawnWholeInsideTheClipOrNotAtAll) {
    DotGlyph('A');
    SelectPlane(0);
    SetPaint();
    // Pairs the last accepted position with the first refused one at each edge. At x = 630 the
    // eight columns end at 637, and at y = 461 the eighteen rows end at 478.
    const struct {
        int16_t x, y;
        bool drawn;
    } cases[] = {
        {630, 100, true}, {631, 100, false}, {1, 100, true}, {0, 100, false},
        {100, 461, true}, {100, 462, false}, {100, 1, true}, {100, 0, false},
    };
    for (const auto& c : cases) {
        InitScreen();
        SelectPlane(0);
        int16_t x = c.x, y = c.y;
        DrawChar('A', x, y);
        EXPECT_EQ(TestPixel(c.x, c.y), c.drawn) << c.x << "," << c.y;
        // The position advances even when the character is refused, which keeps the rest of a
        // string in its place.
        EXPECT_EQ(x, c.x + 8);
        EXPECT_EQ(y, c.y);
    }
    // At x = clipX1 the first character is skipped, the second drawn 8 further on.
    InitScreen();
    SelectPlane(0);
    SetClip(100, 0, 639, 479);
    DrawText(100, 50, "AA");
    EXPECT_FALSE(TestPixel(100, 50));
    EXPECT_TRUE(TestPixel(108, 50));
}

TEST_F(TextTest, TextIsTransparentAndCutToEightyCharacters) {
    std::memset(FontGlyphs['B'], 0, kGlyphRows);
    FontGlyphs['B'][2] = 0x81;  // columns 0 and 7 of row 2
    SelectPlane(2);
    SetPaint();
    // Column 3 of row 2 is a zero bit in the glyph, so this pixel must survive both the painting
    // and the erasing pass.
    PutPixel(53, 52);
    DrawText(50, 50, "B");
    EXPECT_TRUE(TestPixel(50, 52));
    EXPECT_TRUE(TestPixel(57, 52));
    EXPECT_TRUE(TestPixel(53, 52));  // a zero bit leaves the plane alone
    SetErase();
    DrawText(50, 50, "B");
    EXPECT_FALSE(TestPixel(50, 52));
    EXPECT_TRUE(TestPixel(53, 52));

    // 100 characters from x = -600 with a clip beyond the screen: characters 75..79
    // land at x = 0..32; the 81st would be at 40.
    InitScreen();
    SelectPlane(0);
    DotGlyph('A');
    // Z needs a dot of its own, or a character drawn past the limit would leave no trace at x =
    // 40.
    DotGlyph('Z');
    SetClip(-1000, 0, 2000, 479);
    DrawText(-600, 10, std::string(80, 'A') + std::string(20, 'Z'));
    EXPECT_TRUE(TestPixel(32, 10));
    EXPECT_FALSE(TestPixel(40, 10));
    // The origin moves the relative text by 8: the 80th character lands at 8 - 600 + 79 * 8 = 40,
    // and an 81st would be at 48.
    SetOrigin(8, 0);
    DrawTextRel(-600, 20, std::string(100, 'A'));
    EXPECT_TRUE(TestPixel(40, 20));
    EXPECT_FALSE(TestPixel(48, 20));
}

TEST_F(TextTest, SlantedRowsShiftRightByHalfTheirHeight) {
    for (int i = 0; i < kGlyphRows; ++i) FontGlyphs['I'][i] = 128;
    SelectPlane(0);
    SetPaint();
    SetOrigin(100, 100);
    DrawTextSlantedRel(0, 0, "II");
    for (int i = 0; i < kGlyphRows; ++i) {
        // The shift is a whole-number division, so rows go in pairs: rows 0 and 1 stay at 100,
        // rows 2 and 3 move to 101, and row 17 reaches 108.
        EXPECT_TRUE(TestPixel(static_cast<int16_t>(100 + i / 2), static_cast<int16_t>(100 + i)));
        EXPECT_TRUE(TestPixel(static_cast<int16_t>(108 + i / 2), static_cast<int16_t>(100 + i)));
    }
    EXPECT_FALSE(TestPixel(101, 100));
}

TEST_F(TextTest, BundledFontHasTheLettersAndPictograms) {
    // Starts at the opposite value, so the 0 expected below must come from the font's first line.
    printerIsHp = 1;
    ASSERT_TRUE(LoadFontFile(std::string(ORB_SOURCE_DIR) + "/data/MY.FNT"));
    EXPECT_EQ(printerIsHp, 0);  // the dot-matrix printer
    auto inked = [](int code) {
        for (int i = 0; i < kGlyphRows; ++i)
            if (FontGlyphs[code][i]) return true;
        return false;
    };
    for (int code = 33; code <= 126; ++code) EXPECT_TRUE(inked(code)) << code;
    for (int code : {1, 5, 7, 10, 12, 13, 16, 17, 19, 22, 23, 28, 29, 30, 31, 223})
        EXPECT_TRUE(inked(code)) << code;
    EXPECT_FALSE(inked(' '));
    EXPECT_FALSE(inked(0));
    EXPECT_TRUE(inked(0xE9));  // e acute
    // The cursor's hot spot is its top-left pixel: bit 0 of the first column byte.
    EXPECT_TRUE(FontGlyphs[1][0] & 1);
    // Letters stand on the baseline row 4; descenders go below it.
    EXPECT_TRUE(FontGlyphs['H'][4]);
    EXPECT_FALSE(FontGlyphs['H'][3]);
    EXPECT_TRUE(FontGlyphs['g'][2]);
}

TEST_F(TextTest, GeneratorReproducesTheBundledFont) {
    const char* source = "/usr/share/consolefonts/Lat15-Fixed18.psf.gz";
    // Both tools are optional on a build machine, so their absence skips the test instead of
    // failing it.
    if (std::system("python3 -c '' 2>/dev/null") != 0 || access(source, R_OK) != 0)
        GTEST_SKIP() << "python3 or the console font is not installed";
    std::string out = dir + "/GEN.FNT";
    std::string cmd =
        std::string("python3 ") + ORB_SOURCE_DIR + "/tools/makefont.py " + source + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Compares the complete contents, so makefont.py and the bundled MY.FNT have to be changed
    // together.
    EXPECT_EQ(orb_test::ReadFile(out),
              orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/data/MY.FNT"));
}

TEST_F(TextTest, StartUpGreetingShowsInTheBundledFont) {
    // The real program: its status panel's "Bonjour" is drawn from data/MY.FNT,
    // glyph for glyph, ink in one colour over a panel of another.
    orb_test::RunResult r = orb_test::RunOrb("wait 100\n");
    ASSERT_EQ(r.status, 0) << r.err;
    orb_test::Picture p;
    ASSERT_TRUE(orb_test::ReadPng(r.snapshot, p));
    ASSERT_TRUE(LoadFontFile(std::string(ORB_SOURCE_DIR) + "/data/MY.FNT"));
    const std::string text = "Bonjour";
    const int x0 = 359 + 5, y0 = 459;
    // Samples the two colours from the B: column 1 of row 6 must be inked and column 0 of row 0
    // blank. A font change that breaks this makes the loop below fail.
    uint32_t ink = p.At(x0 + 1, y0 + 6), paper = p.At(x0, y0);
    int inkPixels = 0;
    for (size_t k = 0; k < text.size(); ++k)
        for (int i = 0; i < kGlyphRows; ++i)
            for (int j = 0; j < 8; ++j) {
                // The cast keeps the index from going negative for characters above 127 where char
                // is signed.
                bool bit = FontGlyphs[static_cast<uint8_t>(text[k])][i] & (128 >> j);
                inkPixels += bit;
                ASSERT_EQ(p.At(x0 + 8 * static_cast<int>(k) + j, y0 + i), bit ? ink : paper)
                    << text[k] << " row " << i << " column " << j;
            }
    // The loop alone would accept a panel of one colour, or blank glyphs over plain paper; these
    // two checks rule out both.
    EXPECT_NE(ink, paper);
    EXPECT_GT(inkPixels, 50);
}
