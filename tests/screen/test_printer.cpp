#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/platform.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

// Each test prints into ORB.PRN of a fresh folder.
class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orb_test::MakeTempDir("printer");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ResetPlatform();
        InitScreen();
        // Monochrome white page.
        ToggleMonochrome();
        FillRectInPlane(0, 0, maxX, maxY, 3);
    }
    std::string Printed() { return orb_test::ReadFile(dir + "/ORB.PRN"); }
    std::string dir;
};

}  // namespace

TEST_F(PrinterTest, DotMatrixBandsTopFirstWithTheBottomLeftPixelLast) {
    SetErase();
    PutPixel(0, 0);  // a black dot in the bottom-left corner
    printerIsHp = 0;
    PrintScreen();
    std::string out = Printed();
    const std::string band = "\x1bL\x80\x02";
    ASSERT_EQ(out.size(), 3 + 60 * (4 + 640 + 2) + 4 + 2u);
    EXPECT_EQ(out.substr(0, 3), "\x1b\x33\x18");
    size_t last = 3 + 59 * (4 + 640 + 2);
    EXPECT_EQ(out.substr(last, 4), band);
    EXPECT_EQ(static_cast<uint8_t>(out[last + 4]), 1);                // bit 0 of column 0, band 0
    for (size_t i = 3 + 4; i < last; i += 646) EXPECT_EQ(out[i], 0);  // white columns
    EXPECT_EQ(out.substr(out.size() - 6), "\n\r\n\r\x1b\x32");
}

TEST_F(PrinterTest, LaserRowsAreTheComplementOfPlaneThree) {
    SetErase();
    PutPixel(0, 0);
    printerIsHp = 1;
    PrintScreen();
    std::string out = Printed();
    const std::string start = "\x1b*t150R\x1b*r0A";
    ASSERT_EQ(out.size(), start.size() + 480 * (6 + 80) + 8);
    EXPECT_EQ(out.substr(0, start.size()), start);
    size_t lastRow = start.size() + 479 * 86;
    EXPECT_EQ(out.substr(lastRow, 6), "\x1b*b80W");
    EXPECT_EQ(static_cast<uint8_t>(out[lastRow + 6]), 0x80);
    EXPECT_EQ(static_cast<uint8_t>(out[start.size() + 6]), 0);
    EXPECT_EQ(out.substr(out.size() - 8), "\x1b*rB\n\r\n\r");
}

TEST_F(PrinterTest, FormFeedIsOneByte) {
    PrinterFormFeed();
    EXPECT_EQ(Printed(), "\x0c");
}
