#include <gtest/gtest.h>
#include <sys/stat.h>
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

TEST_F(PrinterTest, KeysAndAMissingPrinterAbortTheDump) {
    const std::string laserStart = "\x1b*t150R\x1b*r0A", laserEnd = "\x1b*rB\n\r\n\r";
    const size_t laserRow = 6 + 80;
    const struct {
        const char* what;
        uint8_t hp;
        int key;         // key waiting from the start (0: none)
        bool noPrinter;  // ORB.PRN cannot be opened
        size_t bytes;    // bytes that reach ORB.PRN
        bool keyLeft;    // the key is still waiting after the dump
    } cases[] = {
        // A letter is read and does not stop a laser dump.
        {"laser, letter", 1, 'a', false, laserStart.size() + 480 * laserRow + laserEnd.size(),
         false},
        // Escape skips every row but the end stream is still sent.
        {"laser, Esc", 1, 27, false, laserStart.size() + laserEnd.size(), false},
        // Any key stops the dot-matrix dump before its first band; the key that
        // stopped it is read and thrown away.
        {"dot matrix, key", 0, 'a', false, 3 + 2, false},
        // No printer: nothing arrives, and the dump waits for a key to discard.
        {"dot matrix, no printer", 0, 'q', true, 0, false},
    };
    for (const auto& c : cases) {
        ResetPlatform();
        UseTestDevice();
        unlink("ORB.PRN");
        rmdir("ORB.PRN");
        if (c.noPrinter) {
            ASSERT_EQ(mkdir("ORB.PRN", 0755), 0);
        }
        if (c.key) PushTestKey(c.key, 0, 0);
        printerIsHp = c.hp;
        PrintScreen();
        ResetPlatform();  // closes the port's file
        EXPECT_EQ(c.noPrinter ? 0 : Printed().size(), c.bytes) << c.what;
        EXPECT_EQ(KeyWaiting(), c.keyLeft) << c.what;
    }
}
