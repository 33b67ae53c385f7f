#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "screen/patterns.h"
#include "screen/screen.h"

using namespace orb;

namespace {

class IconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitScreen();
        InitPatterns();
    }
};

bool BlueAt(int x, int y) {
    SelectPlane(0);
    return TestPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

// Sets the planes of a colour index over the whole screen.
void Background(int index) {
    for (int p = 0; p < 4; ++p)
        std::memset(displayPlanes[p], (index >> p) & 1 ? 0xFF : 0, kPlaneBytes);
}

}  // namespace

TEST_F(IconsTest, EveryBluePictogramInksWhereItsStepsSay) {
    // Points relative to the icon's corner at (100, 100): one the steps ink, one they
    // leave alone (shading is anchored to the screen, so it depends on the corner).
    const struct {
        int16_t kind;
        int onX, onY, offX, offY;
    } cases[] = {
        {0, 8, 5, 15, 20},    {1, 20, 39, 26, 30},  {2, 20, 7, 25, 10},   {5, 9, 9, 20, 9},
        {6, 15, 15, 16, 15},  {7, 35, 12, 30, 30},  {8, 5, 20, 7, 30},    {9, 5, 10, 8, 40},
        {10, 12, 10, 5, 5},   {11, 9, 9, 5, 5},     {12, 6, 31, 8, 33},   {13, 12, 12, 25, 15},
        {14, 30, 30, 15, 30}, {15, 10, 10, 25, 40}, {16, 10, 10, 25, 25}, {18, 31, 30, 20, 30},
        {19, 5, 10, 20, 40},  {20, 10, 20, 10, 30},
    };
    for (const auto& c : cases) {
        InitScreen();
        DrawIcon(100, 100, c.kind);
        EXPECT_TRUE(BlueAt(100 + c.onX, 100 + c.onY)) << "kind " << c.kind;
        EXPECT_FALSE(BlueAt(100 + c.offX, 100 + c.offY)) << "kind " << c.kind;
        // Only the blue plane: light blue.
        EXPECT_EQ(PixelIndex(static_cast<int16_t>(100 + c.onX), static_cast<int16_t>(100 + c.onY)),
                  1)
            << "kind " << c.kind;
    }
}

TEST_F(IconsTest, EveryPictogramHasItsInkCountAndExtent) {
    // Each pictogram drawn alone at (100, 100): the pixels it inks in any plane and
    // the box around them, relative to the corner. The figures are those of the
    // pictures in looks/icons_colour.png, checked by eye; a step of a pictogram moved
    // by a pixel, or two pictograms swapped, changes a figure. The drives' variants
    // differ only in colour, which the test of their light sees.
    const struct {
        int16_t kind;
        int count, x1, y1, x2, y2;
    } cases[] = {
        {0, 276, 8, 5, 42, 39},    {1, 164, 4, 12, 36, 39},   {2, 401, 3, 3, 37, 37},
        {5, 138, 9, 9, 33, 40},    {6, 324, 9, 9, 33, 40},    {7, 142, 8, 8, 37, 42},
        {8, 380, 5, 10, 44, 35},   {9, 504, 5, 5, 45, 40},    {10, 508, 12, 5, 38, 40},
        {11, 620, 9, 9, 40, 40},   {12, 373, 5, 15, 44, 38},  {13, 240, 10, 10, 40, 40},
        {14, 236, 10, 10, 40, 40}, {15, 305, 6, 5, 45, 44},   {16, 146, 5, 10, 45, 40},
        {17, 124, 0, 0, 20, 17},   {18, 138, 10, 10, 34, 35}, {19, 511, 5, 10, 45, 35},
        {20, 172, 10, 10, 41, 40}, {21, 80, 0, 0, 24, 15},    {22, 80, 0, 0, 24, 15},
        {23, 287, 0, 0, 25, 20},   {24, 287, 0, 0, 25, 20},
    };
    for (const auto& c : cases) {
        InitScreen();
        DrawIcon(100, 100, c.kind);
        int count = 0, x1 = 1000, y1 = 1000, x2 = -1000, y2 = -1000;
        for (int y = 50; y < 200; ++y)
            for (int x = 50; x < 200; ++x)
                if (PixelIndex(static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0) {
                    ++count;
                    x1 = std::min(x1, x - 100);
                    y1 = std::min(y1, y - 100);
                    x2 = std::max(x2, x - 100);
                    y2 = std::max(y2, y - 100);
                }
        EXPECT_EQ(count, c.count) << "kind " << c.kind;
        EXPECT_EQ(x1, c.x1) << "kind " << c.kind;
        EXPECT_EQ(y1, c.y1) << "kind " << c.kind;
        EXPECT_EQ(x2, c.x2) << "kind " << c.kind;
        EXPECT_EQ(y2, c.y2) << "kind " << c.kind;
    }
}

TEST_F(IconsTest, KindsWithoutPictureDrawNothing) {
    for (int16_t kind : {3, 4, 25, 99, -1}) {
        InitScreen();
        DrawIcon(100, 100, kind);
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < kPlaneBytes; ++i)
                ASSERT_EQ(displayPlanes[p][i], 0) << "kind " << kind;
    }
}

TEST_F(IconsTest, CrossIsRedOnAnyBackground) {
    Background(15);
    DrawIcon(100, 100, 17);
    EXPECT_EQ(PixelIndex(100, 100), 4);
    EXPECT_EQ(PixelIndex(101, 100), 4);
    EXPECT_EQ(PixelIndex(100, 116), 4);
    EXPECT_EQ(PixelIndex(110, 100), 15);  // between the arms the background stays
}

TEST_F(IconsTest, DrivesShowTheirLightInTheVariantsColour) {
    // On a pale blue panel; points relative to the corner (100, 100).
    const struct {
        int16_t kind;
        int x, y, index;
    } cases[] = {
        {21, 0, 0, 8},     // white left edge over the black case
        {21, 25, 0, 0},    // black lower right corner
        {21, 10, 4, 0},    // the slot, black under
        {21, 10, 5, 8},    // its white edge
        {21, 4, 8, 2},     // green light
        {22, 4, 8, 4},     // red light
        {21, 10, 10, 14},  // the panel shows through the case
        {23, 10, 13, 8},   // white label
        {23, 10, 17, 2},   // green stripe
        {24, 10, 17, 4},   // red stripe
        {23, 5, 3, 8},     // white shutter
        {23, 7, 5, 15},    // its hole, in every plane
        {23, 21, 3, 0},    // the write-protect notch
        {23, 23, 20, 15},  // the top edge over the cut corner, in every plane
    };
    for (const auto& c : cases) {
        InitScreen();
        Background(14);
        DrawIcon(100, 100, c.kind);
        EXPECT_EQ(PixelIndex(static_cast<int16_t>(100 + c.x), static_cast<int16_t>(100 + c.y)),
                  c.index)
            << "kind " << c.kind << " at " << c.x << "," << c.y;
    }
}

TEST_F(IconsTest, OriginAndInkAfterDrawing) {
    SetOrigin(30, 40);
    DrawIconRel(10, 20, 0);
    EXPECT_EQ(drawState.originX, 30);
    EXPECT_EQ(drawState.originY, 40);
    EXPECT_TRUE(BlueAt(40 + 8, 60 + 5));
    DrawIcon(200, 300, 0);
    EXPECT_EQ(drawState.originX, 200);
    EXPECT_EQ(drawState.originY, 300);
    EXPECT_EQ(drawState.ink, 0);
}

TEST_F(IconsTest, MonochromeIconsAreBlackOnWhite) {
    ToggleMonochrome();
    Background(8);
    DrawIcon(100, 100, 0);
    SelectPlane(3);
    EXPECT_FALSE(TestPixel(108, 105));
    EXPECT_TRUE(TestPixel(115, 120));
    EXPECT_EQ(drawState.ink, 1);  // SetInk(0) in monochrome mode paints (white)
}
