/*
 * Exercises the screen's drawing primitives on four 640 by 480 bit planes: lines, rectangles,
 * spans, circles, XOR drawing, palette, monochrome mode and save/restore. Most tests draw into one
 * plane and read it back pixel by pixel, either as a set of points to compare with the expected
 * ones or as single probes. Selected plane, ink and clip are shared global state, so a test that
 * starts a new screen halfway selects its plane and ink again before drawing.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/platform.h"
#include "screen/screen.h"

using namespace orb;

namespace {

using Points = std::set<std::pair<int, int>>;

// Every set pixel of the selected plane.
Points SetPixels() {
    // Scans the whole screen through TestPixel, which reads the plane selected last, so the caller
    // picks the plane first.
    Points p;
    for (int16_t y = 0; y <= maxY; ++y)
        for (int16_t x = 0; x <= maxX; ++x)
            if (TestPixel(x, y)) p.insert({x, y});
    return p;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitScreen();
        SelectPlane(0);
        SetPaint();
    }
};

}  // namespace

TEST_F(ScreenTest, LinesStepFourConnectedAndSkipTheirEnd) {
    // A diagonal moves in x or in y, never both at once: (0,0) to (2,2) passes (1,0), (1,1), (2,1)
    // and stops short of (2,2). The skipped end also makes a line of zero length draw nothing.
    const struct {
        int16_t x1, y1, x2, y2;
        Points want;
    } cases[] = {
        {10, 10, 10, 10, {}},
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {0, 0, 2, 2, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
        {5, 5, 5, 2, {{5, 5}, {5, 4}, {5, 3}}},
    };
    for (const auto& c : cases) {
        InitScreen();
        SelectPlane(0);
        SetPaint();
        DrawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(SetPixels(), c.want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
        EXPECT_EQ(drawState.lastX, c.x2);
        EXPECT_EQ(drawState.lastY, c.y2);
    }
}

TEST_F(ScreenTest, LinesAreClippedButRememberTheirUnclippedEnd) {
    // Clip limits are inclusive: with a right limit of 9 the pixel at x = 9 is still drawn.
    SetClip(0, 0, 9, 9);
    DrawLine(5, 5, 20, 5);
    EXPECT_EQ(SetPixels(), (Points{{5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}));
    EXPECT_EQ(drawState.lastX, 20);
}

TEST_F(ScreenTest, RectNeedsBothCornersInsideTheClip) {
    SetClip(0, 0, 100, 100);
    // The right side at 101 is one past the limit, and the whole rectangle is dropped, not
    // trimmed.
    DrawRect(10, 10, 101, 50);
    EXPECT_TRUE(SetPixels().empty());
    // x1 > x2: the spans from x1 to x2 draw nothing, only the two vertical edges.
    DrawRect(20, 10, 15, 12);
    EXPECT_EQ(SetPixels(), (Points{{20, 10}, {20, 11}, {20, 12}, {15, 10}, {15, 11}, {15, 12}}));
}

TEST_F(ScreenTest, WideAndNarrowSpansEqualPixelByPixel) {
    // A reference that sets each pixel on its own, against the byte-wise span, for
    // spans starting and ending at every bit position.
    for (int16_t x1 = 0; x1 < 16; ++x1)
        for (int16_t width = 1; width < 30; ++width) {
            // Both ends are inclusive, hence the - 1: x1 = 7 with width 2 gives 7..8, which
            // straddles a byte boundary.
            int16_t x2 = static_cast<int16_t>(x1 + width - 1);
            InitScreen();
            SelectPlane(1);
            SetPaint();
            HorizontalSpan(x1, x2, 7);
            Points want;
            for (int x = x1; x <= x2; ++x) want.insert({x, 7});
            ASSERT_EQ(SetPixels(), want) << x1 << ".." << x2;
            // Erasing the same span must leave nothing behind, so a bit the erase misses at either
            // end shows up here.
            SetErase();
            HorizontalSpan(x1, x2, 7);
            ASSERT_TRUE(SetPixels().empty()) << x1 << ".." << x2;
        }
}

TEST_F(ScreenTest, DrawingOffTheScreenWritesNothingOutsideThePlanes) {
    // Spans, fills and pixels are not clipped; points beyond the planes are dropped.
    FillRect(-50, -20, 700, 500);
    for (int p = 1; p < 4; ++p)
        for (int i = 0; i < kPlaneBytes; ++i) ASSERT_EQ(displayPlanes[p][i], 0);
    EXPECT_EQ(SetPixels().size(), 640u * 480u);
    PutPixel(-1, 5);
    PutPixel(640, 5);
    VerticalSpan(700, 0, 10);
    // Only the part on the screen flips. Pixel (639, 479) was set by the big fill, so the XOR
    // clears it.
    XorFillRect(600, 470, 800, 600);
    EXPECT_FALSE(TestPixel(639, 479));
}

TEST_F(ScreenTest, PixelZeroZeroIsTheBottomLeftCorner) {
    PutPixel(0, 0);
    // Planes store the top row first, 80 bytes a row, so y = 0 is row 479, and the leftmost pixel
    // is the high bit of its byte.
    EXPECT_EQ(displayPlanes[0][80 * 479], 0x80);
    PutPixel(0, 479);
    EXPECT_EQ(displayPlanes[0][0], 0x80);
}

TEST_F(ScreenTest, DesktopIsTheDitherUnderThePaleBlueBar) {
    DrawDesktop();
    SelectPlane(3);
    EXPECT_FALSE(TestPixel(0, 0));
    EXPECT_TRUE(TestPixel(1, 0));
    for (int16_t x = 0; x <= maxX; ++x) {
        for (int16_t y = 454; y <= maxY; ++y) ASSERT_EQ(PixelIndex(x, y), 14) << x << "," << y;
        ASSERT_EQ(PixelIndex(x, 453), 0) << x;
        for (int16_t y = 0; y < 453; ++y)
            ASSERT_EQ(PixelIndex(x, y), (x + y) % 2 ? 8 : 0) << x << "," << y;
    }
}

TEST_F(ScreenTest, PaletteShowsThePlaneColours) {
    DrawDesktop();
    // Pale blue bar, white and black dither, black line under the bar.
    EXPECT_EQ(PixelColour(0, 0), 0xAAAAFFu);
    EXPECT_EQ(PixelColour(1, 479), 0xFFFFFFu);
    EXPECT_EQ(PixelColour(0, 479), 0x000000u);
    // PixelColour counts rows from the top, unlike the drawing calls: the line at y = 453 is read
    // at row 26.
    EXPECT_EQ(PixelColour(5, 479 - 453), 0x000000u);
    // Each number is a mask of planes, bit p for plane p: 14 sets planes 1, 2 and 3. With plane 3
    // set the result is white, except for 14 and 15.
    const struct {
        int planes;
        uint32_t rgb;
    } colours[] = {{1, 0x5555FF},  {2, 0x00AA00},  {3, 0x0000FF},  {4, 0xAA0000},  {5, 0xAA00FF},
                   {6, 0xFF5500},  {7, 0x0000AA},  {8, 0xFFFFFF},  {9, 0xFFFFFF},  {10, 0xFFFFFF},
                   {11, 0xFFFFFF}, {12, 0xFFFFFF}, {13, 0xFFFFFF}, {14, 0xAAAAFF}, {15, 0x555555}};
    for (const auto& c : colours) {
        InitScreen();
        for (int p = 0; p < 4; ++p)
            if (c.planes & (1 << p)) FillRectInPlane(0, 0, 7, 0, static_cast<int16_t>(p));
        EXPECT_EQ(PixelColour(3, 479), c.rgb) << "planes " << c.planes;
    }
}

TEST_F(ScreenTest, CircleTopAndBottom) {
    DrawCircle(300, 200, 0);
    EXPECT_TRUE(SetPixels().empty());
    DrawCircle(300, 200, 100);
    Points p = SetPixels();
    // Start values lie outside the screen, so the first point replaces both.
    int top = -1, bottom = 1000;
    for (auto [x, y] : p) {
        top = std::max(top, y);
        bottom = std::min(bottom, y);
    }
    // Radius 100 reaches only 85 rows up and 84 down from y = 200: the circle is flattened
    // vertically and one row lopsided.
    EXPECT_EQ(top, 285);
    EXPECT_EQ(bottom, 116);
    EXPECT_TRUE(p.count({300, 285}));
    EXPECT_TRUE(p.count({300, 116}));
}

TEST_F(ScreenTest, MonochromeInkIsBlackOnWhite) {
    ToggleMonochrome();
    EXPECT_EQ(drawState.bluePlane, 3);
    EXPECT_EQ(drawState.firstColourPlane, 3);
    SelectPlane(3);
    // Must come before SetInk(1), after which a fill in this mode clears bits instead of setting
    // them.
    FillRectInPlane(0, 0, 20, 20, 3);  // white
    SetInk(1);
    FillRect(0, 0, 10, 10);
    EXPECT_FALSE(TestPixel(5, 5));  // "drawing" clears plane 3: black
    SetInk(0);
    FillRect(0, 0, 3, 3);
    EXPECT_TRUE(TestPixel(1, 1));
    ToggleMonochrome();
    EXPECT_EQ(drawState.bluePlane, 0);
    EXPECT_EQ(drawState.redPlane, 2);
    EXPECT_EQ(drawState.inverted, 0);
}

TEST_F(ScreenTest, XorOperationsUndoThemselves) {
    SetClip(0, 0, 639, 479);
    // Each shape is drawn twice, and they overlap, so the plane ends empty only if the second call
    // flips exactly the pixels of the first.
    XorDottedRect(10, 10, 60, 40, 5);
    XorLine(0, 0, 100, 37);
    XorFillRect(3, 3, 90, 20);
    XorFillRect(3, 3, 90, 20);
    XorLine(0, 0, 100, 37);
    XorDottedRect(10, 10, 60, 40, 5);
    EXPECT_TRUE(SetPixels().empty());
}

TEST_F(ScreenTest, DottedRectNeverTouchesTheFarCorner) {
    XorDottedRect(0, 0, 12, 10, 5);
    Points p = SetPixels();
    // The corner (12, 10) falls on both dot spacings, 2 x 6 across and 2 x 5 up, and still has to
    // stay clear.
    EXPECT_FALSE(p.count({12, 10}));
    // Horizontal dots every 6 pixels, vertical ones every 5.
    EXPECT_TRUE(p.count({6, 0}));
    EXPECT_TRUE(p.count({0, 5}));
}

TEST_F(ScreenTest, RestoreBringsBackTheSavedPicture) {
    FillRect(10, 10, 100, 100);
    SaveScreen();
    FillRectAllPlanes(0, 0, 639, 479);
    RestoreScreen();
    SelectPlane(0);
    EXPECT_TRUE(TestPixel(50, 50));
    // Plane 1 was empty when saved and then filled, so this shows that restoring also clears bits.
    SelectPlane(1);
    EXPECT_FALSE(TestPixel(50, 50));
    EXPECT_EQ(paletteRegisters[1], 57);
}
