#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "platform/platform.h"
#include "screen/patterns.h"
#include "screen/screen.h"

using namespace orb;

namespace {

class PatternsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitScreen();
        InitPatterns();
    }
};

// A fresh screen in monochrome with plane 3 all set: white paper to draw on.
void StartOnMonochromePaper() {
    InitScreen();
    ToggleMonochrome();
    SelectPlane(3);
    SetPaint();
    FillRect(0, 0, maxX, maxY);
}

bool PlaneBit(int plane, int x, int y) {
    return (displayPlanes[plane][80 * (maxY - y) + (x >> 3)] & (128 >> (x & 7))) != 0;
}

// The obvious reading of a pattern: the bit of row y mod 8, column x mod 8.
bool PatternBit(const Pattern& p, int x, int y) {
    return (p.rows[y & 7] & (128 >> (x & 7))) != 0;
}

}  // namespace

TEST_F(PatternsTest, FillMatchesPatternAnchoredToTheScreen) {
    // Random rectangles, narrow ones on the pixel path and wide ones on the byte path,
    // painted and erased, against the pixel-by-pixel reading of the pattern.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        InitScreen();
        Pattern p;
        for (auto& r : p.rows) r = static_cast<uint8_t>(rng());
        int x1 = static_cast<int>(rng() % 600), y1 = static_cast<int>(rng() % 440);
        int x2 = x1 + static_cast<int>(rng() % 39), y2 = y1 + 2 + static_cast<int>(rng() % 30);
        bool erase = round % 2 == 1;
        SelectPlane(1);
        if (erase) {
            SetPaint();
            FillRect(0, 0, maxX, maxY);
            SetErase();
        }
        PatternFillRect(static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                        static_cast<int16_t>(x2), static_cast<int16_t>(y2), p, 0);
        for (int y = y1 - 1; y <= y2 + 1; ++y)
            for (int x = x1 - 9; x <= x2 + 9; ++x) {
                if (x < 0 || x > maxX) continue;
                bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                bool inked = inside && PatternBit(p, x, y);
                ASSERT_EQ(PlaneBit(1, x, y), erase ? !inked : inked)
                    << "round " << round << " pixel " << x << "," << y;
            }
    }
}

TEST_F(PatternsTest, AdjacentRectanglesContinueOneTexture) {
    SelectPlane(0);
    PatternFillRect(10, 10, 60, 40, DiagonalPattern, 0);
    uint8_t whole[kPlaneBytes];
    std::memcpy(whole, displayPlanes[0], kPlaneBytes);
    InitScreen();
    SelectPlane(0);
    PatternFillRect(10, 10, 33, 40, DiagonalPattern, 0);
    PatternFillRect(34, 10, 60, 25, DiagonalPattern, 0);
    PatternFillRect(34, 26, 60, 40, DiagonalPattern, 0);
    EXPECT_EQ(std::memcmp(whole, displayPlanes[0], kPlaneBytes), 0);
}

TEST_F(PatternsTest, ShortOrClippedFillsDrawOnlyWhatTheRulesAllow) {
    SelectPlane(0);
    // Two rows high: the border only, no texture.
    PatternFillRect(10, 10, 20, 11, SolidPattern, 1);
    EXPECT_TRUE(PlaneBit(0, 15, 10));
    EXPECT_TRUE(PlaneBit(0, 15, 11));
    PatternFillRect(30, 10, 40, 11, SolidPattern, 0);
    for (int x = 30; x <= 40; ++x) EXPECT_FALSE(PlaneBit(0, x, 10) || PlaneBit(0, x, 11));
    // One row high with a border: the one span.
    PatternFillRect(50, 10, 60, 10, EmptyPattern, 1);
    EXPECT_TRUE(PlaneBit(0, 55, 10));
    EXPECT_FALSE(PlaneBit(0, 55, 11));
    // Upper corner one pixel outside the clip: nothing at all, border included.
    SetClip(0, 0, 100, 100);
    PatternFillRect(70, 50, 90, 101, SolidPattern, 1);
    for (int y = 50; y <= 101; ++y) EXPECT_FALSE(PlaneBit(0, 70, y) || PlaneBit(0, 80, y));
}

TEST_F(PatternsTest, EachLayerAloneInColour) {
    // Rectangle (16, 16)-(47, 47); the "on" pixel carries the layer's colour, the "off"
    // pixel is where its pattern leaves the plane alone (or cuts a hole).
    const struct {
        int16_t layer;
        int plane;
        int onX, onY, offX, offY;
    } cases[] = {
        {1, 3, 23, 19, 22, 19},  // passivation dots at column 7 of rows 3 and 7
        {2, 1, 17, 19, 18, 19},  // n-well dots at columns 1 and 5 of row 3
        {3, 1, 20, 19, 19, 19},  // diffp: the diagonal is cut out of the green
        {4, 1, 19, 19, 19, 48},  // diffn: solid green
        {5, 3, 19, 19, 15, 19},  // contact: solid white
        {6, 2, 19, 19, 48, 19},  // poly: solid red
        {7, 0, 19, 19, 19, 15},  // metal: solid light blue
        {8, 3, 19, 19, 18, 19},  // via: hatching cut out of the white
        {9, 0, 19, 18, 19, 19},  // metal 2: dots cut out of the blue
    };
    for (const auto& c : cases) {
        InitScreen();
        DrawLayerRect(16, 16, 47, 47, c.layer, 1);
        EXPECT_TRUE(PlaneBit(c.plane, c.onX, c.onY)) << "layer " << c.layer;
        EXPECT_FALSE(PlaneBit(c.plane, c.offX, c.offY)) << "layer " << c.layer;
        for (int p = 0; p < 4; ++p) {
            if (p == c.plane) continue;
            for (int y = 10; y < 55; ++y)
                for (int x = 10; x < 55; ++x) {
                    ASSERT_FALSE(PlaneBit(p, x, y)) << "layer " << c.layer << " plane " << p;
                }
        }
    }
    // Outlined layers keep the corners of their border.
    InitScreen();
    DrawLayerRect(16, 16, 47, 47, 2, 1);
    EXPECT_TRUE(PlaneBit(1, 16, 16));
    EXPECT_TRUE(PlaneBit(1, 47, 47));
}

TEST_F(PatternsTest, OverlapsMixThroughThePlanes) {
    DrawLayerRect(16, 16, 47, 47, 3, 1);  // diffp
    DrawLayerRect(16, 16, 47, 47, 6, 1);  // poly over it
    EXPECT_EQ(PixelIndex(19, 19), 4);     // the diagonal stays cleared in green: red
    EXPECT_EQ(PixelIndex(20, 19), 6);     // orange elsewhere
    DrawLayerRect(16, 16, 47, 47, 7, 1);  // metal over both
    EXPECT_EQ(PixelIndex(20, 19), 7);     // dark blue
    EXPECT_EQ(PixelIndex(19, 19), 5);     // violet over the cut diagonal
}

TEST_F(PatternsTest, EraseClearsOnlyTheLayersOwnPlane) {
    DrawLayerRect(16, 16, 47, 47, 6, 1);
    DrawLayerRect(20, 20, 40, 40, 7, 1);
    EXPECT_EQ(PixelIndex(30, 30), 5);
    DrawLayerRect(20, 20, 40, 40, 7, 0);
    EXPECT_EQ(PixelIndex(30, 30), 4);  // the poly under the erased metal is still red
    EXPECT_EQ(PixelIndex(18, 18), 4);
}

TEST_F(PatternsTest, GateAndUnknownLayersDrawOnlyInOutlineMode) {
    for (int16_t layer : {10, 11, 12, 0, 13}) {
        InitScreen();
        DrawLayerRect(16, 16, 47, 47, layer, 1);
        for (int p = 0; p < 4; ++p) EXPECT_FALSE(PlaneBit(p, 16, 16) || PlaneBit(p, 30, 30));
        DrawLayerRect(16, 16, 47, 47, layer, 2);
        EXPECT_EQ(PixelIndex(16, 16), 8) << "layer " << layer;  // white outline
        EXPECT_EQ(PixelIndex(30, 30), 0);
    }
}

TEST_F(PatternsTest, MonochromeLooksAreBlackOnWhiteInPlaneThree) {
    // In monochrome mode ink clears plane 3, so a set pattern bit shows black.
    const struct {
        int16_t layer;
        int blackX, blackY, whiteX, whiteY;
    } cases[] = {
        {1, 23, 19, 22, 19},   // passivation dots
        {3, 19, 19, 20, 19},   // diagonal
        {4, 16, 30, 20, 20},   // diffn: border only
        {5, 20, 20, 15, 20},   // contact: solid
        {6, 17, 18, 18, 18},   // poly pattern 204 on even rows
        {7, 18, 19, 19, 19},   // metal pattern 34 on odd rows
        {8, 18, 19, 19, 19},   // via hatching
        {9, 19, 19, 19, 18},   // metal 2 dots on odd rows
        {12, 17, 19, 18, 19},  // OX checker
        {2, 19, 16, 17, 16},   // n-well: dotted outline, horizontal dots 3 apart
    };
    for (const auto& c : cases) {
        StartOnMonochromePaper();
        DrawLayerRect(16, 16, 47, 47, c.layer, 1);
        EXPECT_FALSE(PlaneBit(3, c.blackX, c.blackY)) << "layer " << c.layer;
        EXPECT_TRUE(PlaneBit(3, c.whiteX, c.whiteY)) << "layer " << c.layer;
        for (int p = 0; p < 3; ++p) EXPECT_FALSE(PlaneBit(p, 20, 20));
    }
    for (int16_t layer : {10, 11}) {
        StartOnMonochromePaper();
        DrawLayerRect(16, 16, 47, 47, layer, 1);
        EXPECT_TRUE(PlaneBit(3, 16, 16));
        DrawLayerRect(16, 16, 47, 47, layer, 2);  // outline: black
        EXPECT_FALSE(PlaneBit(3, 16, 16));
        EXPECT_TRUE(PlaneBit(3, 30, 30));
        DrawLayerRect(16, 16, 47, 47, 5, 1);
        DrawLayerRect(20, 20, 40, 40, layer, 0);  // erase: back to white
        EXPECT_TRUE(PlaneBit(3, 30, 30));
        EXPECT_FALSE(PlaneBit(3, 18, 18));
    }
}

TEST_F(PatternsTest, EveryLayerFillsItsInsideWithItsPatternRows) {
    // The inside of a layer's rectangle, one byte per row y mod 8 (bit 7 is x mod 8 =
    // 0): in colour the layer's plane, in monochrome the black of plane 3. Every
    // pattern differs from the others in some row, so a wrong row or a pattern given
    // to the wrong layer changes a byte.
    using Rows = std::array<uint8_t, 8>;
    const struct {
        int16_t layer;
        int plane;
        Rows colour, mono;
    } cases[] = {
        {1, 3, {0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 1}},                       // passiv
        {2, 1, {0, 0, 0, 68, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},                      // nwell
        {3, 1, {127, 191, 223, 239, 247, 251, 253, 254}, {128, 64, 32, 16, 8, 4, 2, 1}},  // diffp
        {4, 1, {255, 255, 255, 255, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 0, 0, 0}},       // diffn
        {5,
         3,
         {255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255}},                                          // cont
        {6, 2, {255, 255, 255, 255, 255, 255, 255, 255}, {204, 0, 204, 0, 204, 0, 204, 0}},  // poly
        {7,
         0,
         {255, 255, 255, 255, 255, 255, 255, 255},
         {17, 34, 17, 34, 17, 34, 17, 34}},  // metal
        {8,
         3,
         {109, 182, 219, 219, 109, 182, 219, 219},
         {146, 73, 36, 36, 146, 73, 36, 36}},                                            // via
        {9, 0, {255, 170, 255, 170, 255, 170, 255, 170}, {0, 85, 0, 85, 0, 85, 0, 85}},  // metal2
        {12, 3, {0, 0, 0, 0, 0, 0, 0, 0}, {170, 85, 170, 85, 170, 85, 170, 85}},         // OX
    };
    // Rows 24..31, columns 24..31 of the plane: row y holds pattern row y mod 8.
    auto inside = [](int plane, bool black) {
        Rows rows{};
        for (int k = 0; k < 8; ++k)
            for (int b = 0; b < 8; ++b)
                if (PlaneBit(plane, 24 + b, 24 + k) != black)
                    rows[k] = static_cast<uint8_t>(rows[k] | (128 >> b));
        return rows;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        InitScreen();
        DrawLayerRect(16, 16, 47, 47, c.layer, 1);
        EXPECT_EQ(inside(c.plane, false), c.colour);
        StartOnMonochromePaper();
        DrawLayerRect(16, 16, 47, 47, c.layer, 1);
        EXPECT_EQ(inside(3, true), c.mono);
    }
}

TEST_F(PatternsTest, RelativeFormsAddTheOrigin) {
    SetOrigin(100, 200);
    DrawLayerRectRel(0, 0, 20, 20, 6, 1);
    PatternFillRectRel(30, 0, 40, 20, SolidPattern, 0);
    EXPECT_TRUE(PlaneBit(2, 110, 210));
    EXPECT_TRUE(PlaneBit(2, 135, 210));
    EXPECT_FALSE(PlaneBit(2, 10, 10));
}
