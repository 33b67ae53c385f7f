// Data files found from any folder, and the printer port's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

// Runs the test body inside a fresh folder and goes back afterwards.
class InFreshFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        dir = orb_test::MakeTempDir("data");
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        ResetPlatform();  // closes ORB.PRN
        EXPECT_EQ(chdir(home.c_str()), 0);
    }
    std::string home, dir;
};

}  // namespace

TEST_F(InFreshFolder, DataFilesComeFromTheCurrentFolderFirstThenTheBundle) {
    for (const char* name : {"ORB.RUL", "MY.FNT", "MY.MSG"}) {
        std::string bundled = FindDataFile(name);
        EXPECT_NE(bundled, name) << "no bundled " << name;
        EXPECT_EQ(access(bundled.c_str(), R_OK), 0) << bundled;
        orb_test::WriteFile(name, "local\n");
        EXPECT_EQ(FindDataFile(name), name);
    }
    // Missing everywhere: the plain name, so opening it fails as it would here.
    EXPECT_EQ(FindDataFile("NOSUCH.DAT"), "NOSUCH.DAT");
}

TEST_F(InFreshFolder, PrinterAppendsToOrbPrnOrIsNotSelected) {
    orb_test::WriteFile("ORB.PRN", "old");
    EXPECT_EQ(PrinterStatus(), 128 + 16);
    PrinterWrite('A');
    PrinterWrite(0);
    PrinterFlush();
    EXPECT_EQ(orb_test::ReadFile("ORB.PRN"), std::string("oldA\0", 5));

    ResetPlatform();
    ASSERT_EQ(unlink("ORB.PRN"), 0);
    ASSERT_EQ(mkdir("ORB.PRN", 0755), 0);  // cannot be opened as a file
    int status = PrinterStatus();
    EXPECT_EQ(status & (128 + 16), 0) << status;  // neither ready nor busy
    EXPECT_NE(status & 8, 0);
    PrinterWrite('B');  // dropped, and no crash
}
