/*
 * Draws pixels, lines, rectangles, fills and circles into four one-bit planes of 640 x 480, with y
 * pointing up. Nearly every shape ends in SetBit, XorPixel or a byte-wide span, which act on the
 * plane chosen by SelectPlane; the first and last also obey the ink, while exclusive-or ignores
 * it. InitScreen has to run first, because it builds the row and mask tables and allocates the
 * save slot. The Rel forms add the origin and hand over to the screen-coordinate forms. Clipping
 * differs by primitive: lines and single exclusive-or pixels honour the clip rectangle, outlines
 * test only their corners, and fills stop only at the screen edge.
 */
#include "screen/screen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "screen/input.h"

namespace orb {

DrawState drawState;
// Last value given to each palette register, kept so that RestoreScreen can put registers 1 to 4
// back after blanking them.
uint8_t paletteShadow[16];
Pattern ShadowPattern;
// Every row is 85 (01010101), so the odd columns are set; HorizontalStripes sets the odd rows
// instead.
Pattern VerticalStripes;
Pattern HorizontalStripes;

namespace {

// Palette register values for indices 1..15 (EGA rgbRGB). Plane 3 is a white
// overlay, except planes 1+2+3 (pale blue) and all four (dark grey).
const uint8_t kPaletteValues[16] = {0, 57, 2, 9, 4, 13, 52, 1, 63, 63, 63, 63, 63, 63, 15, 56};

// Byte offset of each screen row y (y counts up; row 479 is the top display line).
int rowOffset[480];
// Bit of pixel x within its byte: 128 >> (x mod 8).
uint8_t pixelMask[8];
// Masks of the bits from x mod 8 to the end of the byte, and from the start to x mod 8.
uint8_t leftEdgeMask[8], rightEdgeMask[8];

// The one screen save slot, allocated at the first InitScreen and never freed.
std::vector<uint8_t> saveBuffer;

// The value of inverted that ToggleMonochrome puts back when it leaves monochrome.
bool saveMonochromeInverted = false;

inline bool OnScreen(int x, int y) {
    return x >= 0 && x <= maxX && y >= 0 && y <= maxY;
}

// The mask keeps the index within the four planes even if selectedPlane was written directly.
inline uint8_t* Plane() {
    return displayPlanes[drawState.selectedPlane & 3];
}

// Does no bounds check: x and y index the tables and the plane directly, so callers clamp or test
// them first.
inline void SetBit(int x, int y) {
    uint8_t& b = Plane()[rowOffset[y] + (x >> 3)];
    if (drawState.ink)
        b |= pixelMask[x & 7];
    else
        b &= static_cast<uint8_t>(~pixelMask[x & 7]);
}

inline int16_t Rx(int16_t x) {
    return static_cast<int16_t>(x + drawState.originX);
}
inline int16_t Ry(int16_t y) {
    return static_cast<int16_t>(y + drawState.originY);
}

// Each row takes 80 bytes, so row 479 starts at offset 0 and row 0 at 38320. Pixel x = 10 lies in
// byte 1 under mask 128 >> 2 = 32. The edge masks include their own pixel: leftEdgeMask[3] is 0x1F
// and rightEdgeMask[4] is 0xF8.
void BuildTables() {
    for (int y = 0; y <= maxY; ++y) rowOffset[y] = 80 * (maxY - y);
    for (int i = 0; i < 8; ++i) {
        pixelMask[i] = static_cast<uint8_t>(128 >> i);
        leftEdgeMask[i] = static_cast<uint8_t>(0xFF >> i);
        rightEdgeMask[i] = static_cast<uint8_t>(0xFF << (7 - i));
    }
}

// The list must not be longer than the pattern's eight rows, as k is not checked.
void FillPattern(Pattern& p, std::initializer_list<int> bytes) {
    int k = 0;
    for (int b : bytes) p.rows[k++] = static_cast<uint8_t>(b);
}

// Walks the four-connected stepping line from (x1, y1) towards (x2, y2) without its
// end point, calling visit for each point.
template <typename Visit>
void WalkLine(int x1, int y1, int x2, int y2, Visit visit) {
    int x = x1, y = y1;
    int sx = x1 > x2 ? -1 : 1;
    int sy = y1 > y2 ? -1 : 1;
    int dx = std::abs(x2 - x1);
    int dy = std::abs(y2 - y1);
    // After i steps in x and j in y, err equals j * dx - i * dy, and its sign picks the axis to
    // move along. For dx = 2, dy = 1 the visits are (0,0), (1,0), (1,1), and the walk stops on
    // reaching (2,1). A vertical line starts at -1 because err would otherwise stay at 0 and x
    // would move away from its target for ever.
    int err = dx == 0 ? -1 : 0;
    while (x != x2 || y != y2) {
        visit(x, y);
        if (err < 0) {
            y += sy;
            err += dx;
        } else {
            x += sx;
            err -= dy;
        }
    }
}

}  // namespace

// ---- Start and state ----------------------------------------------------------------

void InitScreen() {
    // Clears every field to its default first, so the assignments below must follow it.
    drawState = DrawState{};
    drawState.bluePlane = 0;
    drawState.greenPlane = 1;
    drawState.redPlane = 2;
    drawState.whitePlane = 3;
    drawState.firstColourPlane = 0;
    drawState.viewX1 = 15;
    drawState.viewY1 = 15;
    drawState.viewX2 = 522;
    drawState.viewY2 = 447;
    saveMonochromeInverted = false;
    InitMouse();
    SetErase();
    // A repeated call keeps the buffer together with any picture saved in it.
    if (saveBuffer.empty()) saveBuffer.resize(4 * kPlaneBytes);
    EnterGraphicsMode();
    drawState.inverted = 0;
    SetPalette();
    // Must come before the first pixel is drawn or read, since all pixel addressing goes through
    // these tables.
    BuildTables();
    SelectPlane(drawState.whitePlane);
    SetPaint();
    FillPattern(ShadowPattern, {170, 170, 85, 85, 170, 170, 85, 85});
    FillPattern(VerticalStripes, {85, 85, 85, 85, 85, 85, 85, 85});
    FillPattern(HorizontalStripes, {0, 255, 0, 255, 0, 255, 0, 255});
    SetRubberBand(0, 0, 0);
    ClipToScreen();
}

// Wraps p to 0..3 and records it for Plane() as well as passing it to the platform, so the two
// stay in step. Writing selectedPlane alone would skip the platform call.
void SelectPlane(int16_t p) {
    drawState.selectedPlane = static_cast<int16_t>(p & 3);
    SelectPlaneHardware(drawState.selectedPlane);
}

void SetPaint() {
    drawState.ink = 1;
}
void SetErase() {
    drawState.ink = 0;
}

// Ink as the viewer sees it: while inverted is 1, drawing clears bits and erasing sets them.
// Values other than 0 and 1 set bits in both modes. SetPaint and SetErase bypass this and act on
// the raw bit.
void SetInk(int16_t on) {
    if (drawState.inverted == 1) {
        if (on == 1)
            SetErase();
        else
            SetPaint();
    } else {
        if (on == 0)
            SetErase();
        else
            SetPaint();
    }
}

// In monochrome the three colour planes all become plane 3, and firstColourPlane = 3 makes the
// AllPlanes loops run once instead of four times. The selected plane, the ink and the picture are
// left as they were, so callers need SelectPlane and SetInk again before drawing in the new mode.
void ToggleMonochrome() {
    if (drawState.inverted == 1) {
        drawState.inverted = saveMonochromeInverted;
        drawState.bluePlane = 0;
        drawState.greenPlane = 1;
        drawState.redPlane = 2;
        drawState.firstColourPlane = 0;
    } else {
        saveMonochromeInverted = drawState.inverted;
        drawState.inverted = 1;
        drawState.bluePlane = drawState.greenPlane = drawState.redPlane = 3;
        drawState.firstColourPlane = 3;
    }
    drawState.whitePlane = 3;
}

void SetOrigin(int16_t x, int16_t y) {
    drawState.originX = x;
    drawState.originY = y;
}

// Stores the corners without clamping or ordering them. A clip may therefore reach past the
// screen, which is why pixel routines test OnScreen separately.
void SetClip(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    drawState.clipX1 = x1;
    drawState.clipY1 = y1;
    drawState.clipX2 = x2;
    drawState.clipY2 = y2;
}

void ClipToScreen() {
    SetClip(0, 0, maxX, maxY);
}
void ClipToView() {
    SetClip(drawState.viewX1, drawState.viewY1, drawState.viewX2, drawState.viewY2);
}

bool InClip(int16_t x, int16_t y) {
    return drawState.clipX1 <= x && x <= drawState.clipX2 && drawState.clipY1 <= y &&
           y <= drawState.clipY2;
}

// ---- Pixels and spans -------------------------------------------------------------

void PutPixel(int16_t x, int16_t y) {
    // Ignores the clip rectangle; DrawLine tests it before calling here.
    if (OnScreen(x, y)) SetBit(x, y);
}
void PutPixelRel(int16_t x, int16_t y) {
    PutPixel(Rx(x), Ry(y));
}

// Flipping the same pixel twice restores it, provided the same plane is selected and the clip
// still admits it both times.
void XorPixel(int16_t x, int16_t y) {
    if (!InClip(x, y) || !OnScreen(x, y)) return;
    Plane()[rowOffset[y] + (x >> 3)] ^= pixelMask[x & 7];
}
void XorPixelRel(int16_t x, int16_t y) {
    XorPixel(Rx(x), Ry(y));
}

bool TestPixel(int16_t x, int16_t y) {
    if (!OnScreen(x, y)) return false;
    return (Plane()[rowOffset[y] + (x >> 3)] & pixelMask[x & 7]) != 0;
}

// Returns the whole byte holding pixel x, leftmost pixel in the top bit, so x = 8 to 15 all give
// the same byte.
uint8_t ReadPixelByte(int16_t x, int16_t y) {
    if (!OnScreen(x, y)) return 0;
    return Plane()[rowOffset[y] + (x >> 3)];
}

// Clamped to the screen but not to the clip rectangle. The ends must be in order; x1 > x2 draws
// nothing.
void HorizontalSpan(int16_t x1, int16_t x2, int16_t y) {
    if (y < 0 || y > maxY) return;
    int a = x1 < 0 ? 0 : x1;
    int b = x2 > maxX ? maxX : x2;
    if (a > b) return;
    // Past this point the span covers at least ten pixels, so its ends lie in different bytes and
    // each edge mask can be applied on its own. For 3..20 that means 0x1F in byte 0, all of byte 1
    // and 0xF8 in byte 2.
    if (b - a <= 8) {
        for (int x = a; x <= b; ++x) SetBit(x, y);
        return;
    }
    // Partial bytes at both ends under edge masks, whole bytes between.
    uint8_t* row = Plane() + rowOffset[y];
    int first = a >> 3, last = b >> 3;
    uint8_t lm = leftEdgeMask[a & 7], rm = rightEdgeMask[b & 7];
    if (drawState.ink) {
        row[first] |= lm;
        row[last] |= rm;
        if (last > first + 1) std::memset(row + first + 1, 0xFF, last - first - 1);
    } else {
        row[first] &= static_cast<uint8_t>(~lm);
        row[last] &= static_cast<uint8_t>(~rm);
        if (last > first + 1) std::memset(row + first + 1, 0, last - first - 1);
    }
}

void VerticalSpan(int16_t x, int16_t y1, int16_t y2) {
    if (x < 0 || x > maxX) return;
    int a = y1 < 0 ? 0 : y1;
    int b = y2 > maxY ? maxY : y2;
    for (int y = a; y <= b; ++y) SetBit(x, y);
}

// ---- Lines, rectangles, fills ---------------------------------------------------------

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // The end point is left out, so a line whose two ends coincide draws nothing and a chain of
    // lines visits each joint once. Each point is clipped separately, so a line may start or end
    // outside.
    WalkLine(x1, y1, x2, y2, [](int x, int y) {
        if (InClip(static_cast<int16_t>(x), static_cast<int16_t>(y)))
            PutPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
    });
    // Kept in screen coordinates, even when part of the line was clipped, for LineToRel to
    // continue from.
    drawState.lastX = x2;
    drawState.lastY = y2;
}
void DrawLineRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    DrawLine(Rx(x1), Ry(y1), Rx(x2), Ry(y2));
}
void LineToRel(int16_t x, int16_t y) {
    // Only the new end gets the origin; the last point already includes it.
    DrawLine(drawState.lastX, drawState.lastY, Rx(x), Ry(y));
}

void DrawLineAllPlanes(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Leaves plane 3 selected, as do the other AllPlanes routines once they have drawn.
    for (int16_t p = drawState.firstColourPlane; p <= 3; ++p) {
        SelectPlane(p);
        DrawLine(x1, y1, x2, y2);
    }
}
void DrawLineAllPlanesRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    DrawLineAllPlanes(Rx(x1), Ry(y1), Rx(x2), Ry(y2));
}

void DrawRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // All or nothing: one corner outside the clip drops the whole outline, because the spans below
    // do not clip to it. Corners are expected in ascending order, as a reversed pair gives empty
    // spans.
    if (!InClip(x1, y1) || !InClip(x2, y2)) return;
    HorizontalSpan(x1, x2, y1);
    HorizontalSpan(x1, x2, y2);
    VerticalSpan(x1, y1, y2);
    VerticalSpan(x2, y1, y2);
}
void DrawRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    DrawRect(Rx(x1), Ry(y1), Rx(x2), Ry(y2));
}
void DrawRectInPlane(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t p) {
    SelectPlane(p);
    DrawRect(x1, y1, x2, y2);
}
void DrawRectAllPlanes(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    for (int16_t p = drawState.firstColourPlane; p <= 3; ++p) DrawRectInPlane(x1, y1, x2, y2, p);
}
void DrawRectAllPlanesRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    DrawRectAllPlanes(Rx(x1), Ry(y1), Rx(x2), Ry(y2));
}

// Fills regardless of the clip rectangle, limited only by the screen; reversed corners fill
// nothing.
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int a = y1 < 0 ? 0 : y1;
    int b = y2 > maxY ? maxY : y2;
    for (int y = a; y <= b; ++y) HorizontalSpan(x1, x2, static_cast<int16_t>(y));
}
void FillRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    FillRect(Rx(x1), Ry(y1), Rx(x2), Ry(y2));
}
void FillRectInPlane(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t p) {
    SelectPlane(p);
    FillRect(x1, y1, x2, y2);
}
void FillRectInPlaneRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t p) {
    FillRectInPlane(Rx(x1), Ry(y1), Rx(x2), Ry(y2), p);
}
void FillRectAllPlanes(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int a = y1 < 0 ? 0 : y1;
    int b = y2 > maxY ? maxY : y2;
    // Finishes each row in all planes before starting the next, so the plane is selected anew for
    // every span.
    for (int y = a; y <= b; ++y)
        for (int16_t p = drawState.firstColourPlane; p <= 3; ++p) {
            SelectPlane(p);
            HorizontalSpan(x1, x2, static_cast<int16_t>(y));
        }
}
void FillRectAllPlanesRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    FillRectAllPlanes(Rx(x1), Ry(y1), Rx(x2), Ry(y2));
}

// ---- Exclusive-or -------------------------------------------------------------------

void XorDottedLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t step) {
    int count = 0;
    WalkLine(x1, y1, x2, y2, [&](int x, int y) {
        // Counting before the test means step 2 flips the second, fourth and sixth points and
        // skips the first. A step of 0 or less flips nothing, and the check also prevents a
        // division by zero.
        ++count;
        if (step > 0 && count % step == 0)
            XorPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
    });
}
void XorLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    XorDottedLine(x1, y1, x2, y2, 1);
}
void XorLineRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    XorLine(Rx(x1), Ry(y1), Rx(x2), Ry(y2));
}

void XorDottedRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t step) {
    // A step below 1 would keep the vertical loop from ever advancing.
    if (step < 1) step = 1;
    // Horizontal dots are one pixel further apart than vertical ones; the far corner
    // is never touched.
    for (int x = Min(x1, x2); x < Max(x1, x2); x += step + 1) {
        XorPixel(static_cast<int16_t>(x), y1);
        XorPixel(static_cast<int16_t>(x), y2);
    }
    for (int y = Min(y1, y2); y < Max(y1, y2); y += step) {
        XorPixel(x1, static_cast<int16_t>(y));
        XorPixel(x2, static_cast<int16_t>(y));
    }
}

void XorFillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    for (int y = y1; y <= y2; ++y) {
        // Narrow rows go through XorPixel and therefore obey the clip rectangle, unlike wide ones.
        if (x2 - x1 <= 8) {
            for (int x = x1; x <= x2; ++x)
                XorPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
            continue;
        }
        // Wide rows are inverted a byte at a time without clipping; only the edge of
        // the planes limits them.
        if (y < 0 || y > maxY) continue;
        int a = x1 < 0 ? 0 : x1;
        int b = x2 > maxX ? maxX : x2;
        if (a > b) continue;
        uint8_t* row = Plane() + rowOffset[y];
        int first = a >> 3, last = b >> 3;
        // A wide row can still shrink to one byte once clamped to the screen: -20..3 becomes 0..3.
        // The masks are then combined (0xFF & 0xF0 = 0xF0), since applying them in turn would flip
        // the shared pixels twice.
        if (first == last) {
            row[first] ^= static_cast<uint8_t>(leftEdgeMask[a & 7] & rightEdgeMask[b & 7]);
            continue;
        }
        row[first] ^= leftEdgeMask[a & 7];
        row[last] ^= rightEdgeMask[b & 7];
        for (int i = first + 1; i < last; ++i) row[i] ^= 0xFF;
    }
}
void XorFillRectRel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    XorFillRect(Rx(x1), Ry(y1), Rx(x2), Ry(y2));
}

// ---- Other ---------------------------------------------------------------------------

void DrawCircle(int16_t cx, int16_t cy, int16_t r) {
    // Quarter sine in 13 steps, times 1000.
    static const int S[14] = {0, 121, 239, 355, 465, 568, 663, 749, 823, 885, 935, 971, 993, 1000};
    // The table is in thousandths, so this scales it to the radius; the sign of r is dropped, and
    // a radius of 0 draws nothing.
    double kx = std::fabs(r * 0.001);
    // The vertical radius is 0.85 of the horizontal one.
    double ky = kx * 0.85;
    if (!(kx > 0)) return;
    auto near = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    // Starts at the top of the circle. S[k] serves as the sine and S[13 - k] as the cosine, so
    // with r = 100 the first segment runs from (0, 85) to (12, 84) relative to the centre.
    int ax = near(S[0] * kx), ay = near(S[13] * ky);
    for (int k = 1; k <= 13; ++k) {
        int bx = near(S[k] * kx), by = near(S[13 - k] * ky);
        auto line = [](int a, int b, int c, int d) {
            DrawLine(static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c),
                     static_cast<int16_t>(d));
        };
        // One segment in each quadrant, mirrored from the same two points. The lower half sits one
        // pixel higher, so r = 100 reaches 85 rows above the centre and 84 below.
        line(cx - ax, cy + ay, cx - bx, cy + by);
        line(cx + ax, cy + ay, cx + bx, cy + by);
        line(cx + ax, cy - ay + 1, cx + bx, cy - by + 1);
        line(cx - ax, cy - ay + 1, cx - bx, cy - by + 1);
        ax = bx;
        ay = by;
    }
}
void DrawCircleRel(int16_t cx, int16_t cy, int16_t r) {
    DrawCircle(Rx(cx), Ry(cy), r);
}

// There is a single slot, so a second save replaces the first. The cursor is copied too if it is
// on the screen, while RestoreScreen marks it hidden, so it should be hidden before saving.
void SaveScreen() {
    for (int p = 0; p < 4; ++p)
        std::memcpy(saveBuffer.data() + p * kPlaneBytes, displayPlanes[p], kPlaneBytes);
}

void RestoreScreen() {
    // Dark grey while the planes are copied, so the half-restored picture does not flash.
    for (int r = 1; r <= 4; ++r) SetPaletteHardware(r, 56);
    for (int p = 3; p >= 0; --p)
        std::memcpy(displayPlanes[p], saveBuffer.data() + p * kPlaneBytes, kPlaneBytes);
    cursorHidden = 1;
    // The blanking above went straight to the hardware and not through SetPaletteRegister, so the
    // shadow still holds the real colours.
    for (int r = 1; r <= 4; ++r) SetPaletteHardware(r, paletteShadow[r]);
}

void DrawDesktop() {
    // The closing DrawLine obeys the clip, so a narrower one would cut it short.
    ClipToScreen();
    for (int p = 0; p < 3; ++p) std::memset(displayPlanes[p], 0, kPlaneBytes);
    // The grey dither: plane bit set exactly where x + y is odd.
    uint8_t* white = displayPlanes[drawState.whitePlane];
    for (int y = 0; y <= maxY; ++y) std::memset(white + rowOffset[y], (y & 1) ? 170 : 85, 80);
    // Uses the raw ink and not SetInk, so the desktop comes out the same whatever inverted says.
    SetPaint();
    // The top 26 rows, 454 to 479. In monochrome the three plane fields all name plane 3, and the
    // strip is simply filled three times.
    FillRectInPlane(0, maxY - 25, maxX, maxY, drawState.redPlane);
    FillRectInPlane(0, maxY - 25, maxX, maxY, drawState.greenPlane);
    FillRectInPlane(0, maxY - 25, maxX, maxY, drawState.whitePlane);
    SetErase();
    SelectPlane(drawState.whitePlane);
    // Clears row 453 under the strip. DrawLine omits x = 639, but the dither already left that
    // pixel clear because 639 + 453 is even. Afterwards the white plane and the erasing ink remain
    // in force.
    DrawLine(0, maxY - 26, maxX, maxY - 26);
}

void SetPaletteRegister(int16_t index, int16_t value) {
    if (index < 0 || index > 15) return;
    paletteShadow[index] = static_cast<uint8_t>(value);
    SetPaletteHardware(index, value);
}

void SetPalette() {
    // Register 0 is left alone.
    for (int16_t i = 1; i <= 15; ++i) SetPaletteRegister(i, kPaletteValues[i]);
}

int16_t Min(int16_t a, int16_t b) {
    return a < b ? a : b;
}
int16_t Max(int16_t a, int16_t b) {
    return a > b ? a : b;
}
// If either argument is NaN the comparison fails and b is returned; the same holds for MaxReal.
double MinReal(double a, double b) {
    return a <= b ? a : b;
}
double MaxReal(double a, double b) {
    return a > b ? a : b;
}

// Combines all four planes whatever plane is selected, with plane p giving bit p: a pixel set in
// planes 1 and 3 yields 2 + 8 = 10. Points off the screen give 0, the same as an empty pixel.
int PixelIndex(int16_t x, int16_t y) {
    if (!OnScreen(x, y)) return 0;
    int index = 0;
    for (int p = 0; p < 4; ++p)
        if (displayPlanes[p][rowOffset[y] + (x >> 3)] & pixelMask[x & 7]) index |= 1 << p;
    return index;
}

}  // namespace orb
