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

namespace {

// The page a dot-matrix stream prints, as 640 x 480 dots, top line first.
std::vector<uint8_t> DotMatrixPage(const std::string& stream) {
    std::vector<uint8_t> dots(640 * 480, 0);
    size_t at = 3;  // ESC "3" 24
    for (int b = 59; b >= 0 && at + 646 <= stream.size(); --b, at += 646)
        for (int x = 0; x < 640; ++x)
            for (int i = 0; i < 8; ++i)
                if (static_cast<uint8_t>(stream[at + 4 + x]) & (1 << i))
                    dots[(479 - (8 * b + i)) * 640 + x] = 1;
    return dots;
}

}  // namespace

TEST(PrinterRun, HPrintsIntoTheLayoutsFolderAndShowsThePageAsPrinted) {
    // Start elsewhere with a layout of a folder, print in colour (H); in a second run
    // switch to monochrome (M) and print again: both land beside the layout. A key
    // typed ahead would stop the dump, so each print is the run's last key.
    std::string dir = orb_test::MakeTempDir("print");
    std::string elsewhere = orb_test::MakeTempDir("print-start");
    orb_test::WriteFile(dir + "/inv.ORB",
                        orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB"));
    std::string said;
    for (const char* keys : {"key H\n", "key M\nkey H\n"}) {
        orb_test::RunResult r =
            orb_test::RunOrb(std::string("wait 7000\n") + keys, {dir + "/inv"}, elsewhere);
        ASSERT_EQ(r.status, 0) << r.err;
        said += r.err;
    }
    EXPECT_EQ(orb_test::ReadFile(elsewhere + "/ORB.PRN"), "");
    EXPECT_EQ(said, "orb: printed to " + dir + "/ORB.PRN; the page is " + dir +
                        "/ORB-PAGE-1.png\norb: printed to " + dir + "/ORB.PRN; the page is " + dir +
                        "/ORB-PAGE-2.png\n");
    // Each picture holds exactly the dots of its stream (two dumps, one after the other).
    std::string stream = orb_test::ReadFile(dir + "/ORB.PRN");
    const size_t dump = 3 + 60 * 646 + 4 + 2;
    ASSERT_EQ(stream.size(), 2 * dump);
    int black[2] = {0, 0};
    for (int n = 0; n < 2; ++n) {
        std::vector<uint8_t> dots = DotMatrixPage(stream.substr(n * dump, dump));
        orb_test::Picture page;
        ASSERT_TRUE(orb_test::ReadPng(dir + "/ORB-PAGE-" + std::to_string(n + 1) + ".png", page));
        ASSERT_EQ(page.width, 640);
        int wrong = 0;
        for (int i = 0; i < 640 * 480; ++i) {
            wrong += (page.pixels[i] == 0) != (dots[i] != 0);
            black[n] += dots[i] != 0;
        }
        EXPECT_EQ(wrong, 0) << n;
    }
    // In colour the page is mostly dark; in monochrome mostly white paper.
    EXPECT_GT(black[0], 640 * 480 / 2);
    EXPECT_LT(black[1], 640 * 480 / 4);
    EXPECT_GT(black[1], 1000);
}

// A key typed during the dump stops it: the status and standard error say it was
// stopped, not printed, and name where the part that was sent went.
TEST(PrinterRun, ADumpStoppedByAKeyIsNotReportedAsPrinted) {
    std::string dir = orb_test::MakeTempDir("printstop");
    orb_test::RunResult r = orb_test::RunOrb("wait 7000\nkey M\nkey H\nkey Space\n", {}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // An untitled drawing: its printer output goes to the user's data folder.
    EXPECT_EQ(r.err, "orb: printing stopped by a key; the part sent is in " + r.data +
                         "/ORB.PRN and " + r.data + "/ORB-PAGE-1.png\n");
    const size_t whole = 3 + 60 * 646 + 4 + 2;
    EXPECT_LT(orb_test::ReadFile(r.data + "/ORB.PRN").size(), whole);
}
