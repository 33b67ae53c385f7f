// The redraw finds the boxes to draw through an index by place. Against drawing every
// box of the table, random layouts under random views give the same screen, pixel
// for pixel; and boxes changed in place behind the index's back (moved, deleted,
// added, reordered) are drawn where they are now.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/fresh_program.h"

using namespace orb;

namespace {

std::vector<int> Screen() {
    std::vector<int> pixels;
    for (int16_t y = 0; y < 480; ++y)
        for (int16_t x = 0; x < 640; ++x) pixels.push_back(PixelIndex(x, y));
    return pixels;
}

// The view redrawn with the index, then the same view with every box drawn in table
// order over the same background.
void BothWays(std::vector<int>& indexed, std::vector<int>& everyBox) {
    RedrawView();
    indexed = Screen();
    RedrawView();  // the same again, then every box over it: drawing a box twice changes nothing
    BeginDraw();
    SetClip(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2);
    for (int16_t i = 1; i <= boxCount; ++i) ShowBox(i);
    ShowVddIcon();
    ShowVssIcon();
    for (int16_t i = 1; i <= labelCount; ++i) ShowLabel(i);
    ClipToScreen();
    EndDraw();
    everyBox = Screen();
}

}  // namespace

TEST(ViewIndexTest, RandomViewsShowWhatDrawingEveryBoxShows) {
    ASSERT_TRUE(orb_test::StartFreshProgram({true, false}));
    drawOnAdd = false;
    std::mt19937 random(5);
    int differentViews = 0;
    for (int round = 0; round < 40; ++round) {
        ClearLayout();
        const int span = 20 + static_cast<int>(random() % 3000);
        int16_t err = 0;
        for (int k = 0; k < 300; ++k) {
            const int16_t x = static_cast<int16_t>(random() % span - span / 2);
            const int16_t y = static_cast<int16_t>(random() % span - span / 2);
            const int16_t w = static_cast<int16_t>(1 + random() % (k % 10 == 0 ? span : 30));
            AddBox(x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + 1 + random() % 30),
                   static_cast<int16_t>(2 + random() % 8), err);
        }
        BoxTable[3]->state = 3;  // a highlighted box
        BoxTable[4]->state = 0;  // a deleted one
        const int16_t vx = static_cast<int16_t>(random() % span - span / 2);
        const int16_t vy = static_cast<int16_t>(random() % span - span / 2);
        const int16_t size = static_cast<int16_t>(5 + random() % span);
        SetView(vx, vy, static_cast<int16_t>(vx + size), static_cast<int16_t>(vy + size));
        std::vector<int> indexed, everyBox;
        BothWays(indexed, everyBox);
        ASSERT_EQ(indexed, everyBox) << "round " << round;
        // Changed in place, without telling anyone: the next redraw still agrees.
        BoxTable[1]->x1 = static_cast<int16_t>(vx + 1),
        BoxTable[1]->x2 = static_cast<int16_t>(vx + 9);
        BoxTable[1]->y1 = static_cast<int16_t>(vy + 1),
        BoxTable[1]->y2 = static_cast<int16_t>(vy + 9);
        BoxTable[2]->state = 0;
        std::swap(BoxTable[5], BoxTable[6]);
        AddBox(vx, vy, static_cast<int16_t>(vx + 4), static_cast<int16_t>(vy + 4), kMetal, err);
        std::vector<int> indexed2, everyBox2;
        BothWays(indexed2, everyBox2);
        ASSERT_EQ(indexed2, everyBox2) << "round " << round << " after the changes";
        differentViews += indexed2 != indexed;
    }
    EXPECT_GT(differentViews, 30);  // the changes were on screen
}
