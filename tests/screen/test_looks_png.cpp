// The "look at it" pictures: every pictogram, every layer look alone and overlapping,
// the whole font, the cursor and its rubber bands, in colour and in monochrome,
// written as PNG files into looks/ beside the test binary for a person to inspect.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

std::string LooksDir() {
    return orb_test::PicturesFolder("looks");
}

class LooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitScreen();
        InitPatterns();
        ASSERT_TRUE(LoadFontFile(std::string(ORB_SOURCE_DIR) + "/data/MY.FNT"));
    }
    // Draws the same picture in colour and in monochrome and writes both.
    template <typename Draw>
    void WriteBoth(const std::string& name, Draw draw) {
        const std::string dir = LooksDir();
        for (int mono = 0; mono < 2; ++mono) {
            InitScreen();
            if (mono) ToggleMonochrome();
            draw();
            std::string path = dir + "/" + name + (mono ? "_mono.png" : "_colour.png");
            EXPECT_TRUE(WritePng(path)) << path;
        }
    }
};

// A panel as the dialogs draw it: pale blue in colour, white in monochrome.
void Panel(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    SetInk(1);
    FillRectInPlane(x1, y1, x2, y2, drawState.whitePlane);
    if (!drawState.inverted) {
        FillRectInPlane(x1, y1, x2, y2, drawState.greenPlane);
        FillRectInPlane(x1, y1, x2, y2, drawState.redPlane);
    } else {
        SetInk(0);
        FillRectInPlane(x1, y1, x2, y2, 3);
    }
}

// Dark text on a panel: paint into the blue plane (monochrome: black in plane 3).
void PanelText(int16_t x, int16_t y, const std::string& s) {
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    DrawText(x, y, s);
}

}  // namespace

TEST_F(LooksTest, Pictograms) {
    WriteBoth("icons", [] {
        DrawDesktop();
        Panel(10, 10, 629, 440);
        for (int16_t kind = 0; kind <= 24; ++kind) {
            int16_t x = static_cast<int16_t>(20 + (kind % 7) * 88);
            int16_t y = static_cast<int16_t>(350 - (kind / 7) * 85);
            PanelText(x, static_cast<int16_t>(y + 50), std::to_string(kind));
            DrawIcon(x, y, kind);
        }
    });
    // Every kind with a picture put something into its cell.
    InitScreen();
    for (int16_t kind = 0; kind <= 24; ++kind) {
        if (kind == 3 || kind == 4) continue;
        InitScreen();
        DrawIcon(100, 100, kind);
        bool inked = false;
        for (int p = 0; p < 4 && !inked; ++p)
            for (int i = 0; i < kPlaneBytes && !inked; ++i) inked = displayPlanes[p][i] != 0;
        EXPECT_TRUE(inked) << "kind " << kind;
    }
}

TEST_F(LooksTest, LayerLooks) {
    WriteBoth("layers", [] {
        // Background: black in colour, white paper in monochrome.
        SelectPlane(3);
        SetInk(0);
        FillRect(0, 0, maxX, maxY);
        static const char* names[] = {"",   "PA", "CN", "DP", "DN", "CO", "PO",
                                      "ME", "VI", "M2", "GN", "GP", "OX"};
        // Each layer alone, normal and outlined.
        for (int16_t layer = 1; layer <= 12; ++layer) {
            int16_t x = static_cast<int16_t>(10 + (layer - 1) * 52);
            DrawLayerRect(x, 380, static_cast<int16_t>(x + 44), 440, layer, 1);
            DrawLayerRect(x, 300, static_cast<int16_t>(x + 44), 350, layer, 2);
            SelectPlane(drawState.whitePlane);
            SetInk(1);
            DrawText(static_cast<int16_t>(x + 12), 450, names[layer]);
        }
        // Overlaps: pairs and stacks as a student draws them.
        const struct {
            int16_t layers[4];
        } stacks[] = {
            {{3, 6, 0, 0}}, {{4, 6, 0, 0}}, {{4, 7, 0, 0}}, {{6, 7, 0, 0}}, {{4, 6, 7, 0}},
            {{7, 8, 9, 0}}, {{7, 9, 0, 0}}, {{4, 5, 7, 0}}, {{2, 3, 6, 7}}, {{6, 5, 7, 1}},
        };
        int i = 0;
        for (const auto& s : stacks) {
            int16_t x = static_cast<int16_t>(10 + (i % 5) * 125);
            int16_t y = static_cast<int16_t>(160 - (i / 5) * 140);
            for (int k = 0; k < 4 && s.layers[k]; ++k) {
                int16_t d = static_cast<int16_t>(k * 14);
                DrawLayerRect(static_cast<int16_t>(x + d), static_cast<int16_t>(y + d),
                              static_cast<int16_t>(x + 60 + d), static_cast<int16_t>(y + 70 + d),
                              s.layers[k], 1);
            }
            ++i;
        }
        // Erase mode: a metal box erased out of metal over poly leaves the poly.
        DrawLayerRect(560, 240, 630, 290, 6, 1);
        DrawLayerRect(560, 240, 630, 290, 7, 1);
        DrawLayerRect(575, 250, 615, 280, 7, 0);
    });
}

TEST_F(LooksTest, WholeFont) {
    WriteBoth("font", [] {
        DrawDesktop();
        Panel(10, 40, 629, 440);
        for (int code = 0; code < 256; ++code) {
            int16_t x = static_cast<int16_t>(40 + (code % 32) * 18);
            int16_t y = static_cast<int16_t>(410 - (code / 32) * 24);
            int16_t yy = y;
            PanelText(x, y, "");
            DrawChar(static_cast<uint8_t>(code), x, yy);
        }
        PanelText(40, 200, "Bonjour  ORB.RUL  File Simulate Compile View Undo");
        PanelText(40, 178, "The quick brown fox jumps over the lazy dog 0123456789");
        PanelText(40, 156, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~  \xe9\xe8\xe0\xe7\xfc\xf6\xc9");
        std::string marks = "Vdd \x0c  Vss \x0d  in \x05  clk \x07  mark \x0a  node \x13";
        PanelText(40, 134,
                  marks +
                      "  4\x1e"
                      "2  \x16   \x17  \xdf design");
        PanelText(40, 112, "edit me\x1f");
        SelectPlane(drawState.bluePlane);
        SetInk(1);
        DrawTextSlanted(40, 90, "Slanted: Layout editor for CMOS");
        // A title bar with the emblem, as the windows draw it.
        SetInk(0);
        FillRectInPlane(41, 55, 300, 68, drawState.bluePlane);
        SetInk(1);
        DrawText(40, 50, std::string(" \x1c\x1d Title"));
        // White text on a black strip, as over the layout.
        SetInk(0);
        FillRectAllPlanes(330, 12, 620, 34);
        SelectPlane(drawState.whitePlane);
        SetInk(1);
        DrawText(335, 14, "white text over the layout");
    });
}

TEST_F(LooksTest, CursorAndRubberBands) {
    WriteBoth("cursor", [] {
        SelectPlane(3);
        SetInk(0);
        FillRect(0, 0, maxX, maxY);
        DrawLayerRect(100, 100, 300, 300, 6, 1);
        // Several cursors at once: each band is left drawn where its cursor stands.
        XorCursor(200, 200);  // over poly
        XorCursor(30, 470);   // in the top left corner
        XorCursor(450, 260);
        SetRubberBand(1, 350, 120);
        bandKind = 0;
        XorCursor(150, 400);
        SetRubberBand(2, 20, 300);
        bandKind = 0;
        XorCursor(600, 100);
        SetRubberBand(3, 80, 50);
    });
}
