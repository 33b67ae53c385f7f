// The file selector's folder listing and folder moves on Linux paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/fileselect.h"
#include "model/layout.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;
using orb_test::MakeTempDir;
using orb_test::WriteFile;

namespace {

class FileSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        ResetFileSelector();
        char cwd[4096];
        home = getcwd(cwd, sizeof cwd) ? cwd : ".";
        dir = MakeTempDir("sel");
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(home.c_str()), 0); }

    static std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (int i = 1; i <= entryCount; ++i)
            names.push_back(FileEntries[i].name + (FileEntries[i].isDirectory ? "/" : ""));
        return names;
    }

    std::string home, dir;
};

}  // namespace

TEST_F(FileSelectorTest, ListsFoldersAndMatchingFilesInByteOrder) {
    for (const char* f :
         {"b.ORB", "a.orb", "Zed.Orb", "c.txt", "xORB", "ORB", ".hidden.ORB", "chip.ORB.bak"})
        WriteFile(f, "x");
    for (const char* d : {"sub", ".git", "cells.ORB"}) mkdir(d, 0755);
    ReadDirectory("ORB");
    const std::vector<std::string> want = {"Zed.Orb",    "a.orb", "b.ORB",
                                           "cells.ORB/", "sub/",  "new file ?"};
    EXPECT_EQ(Listing(), want);
}

TEST_F(FileSelectorTest, AnEmptyFolderListsOnlyNewFile) {
    ReadDirectory("ORB");
    EXPECT_EQ(Listing(), std::vector<std::string>{"new file ?"});
    // A folder that cannot be read lists the same way.
    ChangeDir(dir + "/gone");
    EXPECT_EQ(selectorPath, dir + "/gone");  // remembered though the move failed
    rmdir(dir.c_str());
    ReadDirectory("ORB");
    EXPECT_EQ(entryCount, 1);
}

TEST_F(FileSelectorTest, AtMostNinetyFourNamesBesideNewFile) {
    for (int i = 100; i < 200; ++i) WriteFile("f" + std::to_string(i) + ".ORB", "x");
    ReadDirectory("ORB");
    ASSERT_EQ(entryCount, kMaxFileEntries);
    EXPECT_EQ(FileEntries[1].name, "f100.ORB");
    EXPECT_EQ(FileEntries[94].name, "f193.ORB");
    EXPECT_EQ(FileEntries[95].name, "new file ?");
}

TEST_F(FileSelectorTest, ParentAndSubfolderMovesStopAtTheRoot) {
    mkdir("a", 0755);
    mkdir("a/b", 0755);
    ChangeDir(dir);
    EnterSubdirectory("a");
    EnterSubdirectory("b");
    EXPECT_EQ(selectorPath, dir + "/a/b");
    EXPECT_EQ(GetCurrentDir(), dir + "/a/b");
    GoToParentDir();
    EXPECT_EQ(GetCurrentDir(), dir + "/a");
    const struct {
        const char* from;
        const char* to;
    } cases[] = {{"/tmp", "/"}, {"/", "/"}, {"/usr/lib/", "/usr"}, {"//", "/"}};
    for (const auto& c : cases) {
        selectorPath = c.from;
        GoToParentDir();
        EXPECT_EQ(selectorPath, c.to) << c.from;
    }
    // No doubled separator below the root.
    selectorPath = "/";
    EnterSubdirectory("tmp");
    EXPECT_EQ(selectorPath, "/tmp");
}

TEST_F(FileSelectorTest, DriveButtonsMapToPlaces) {
    setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(DriveFolder(1), "");
    EXPECT_EQ(DriveFolder(2), "");
    EXPECT_EQ(DriveFolder(3), dir);
    EXPECT_EQ(DriveFolder(4), startDirectory);
}

// ---- The dialog, driven through Read in the real program --------------------------

namespace {

using orb_test::Picture;
using orb_test::ReadFile;
using orb_test::RunOrb;
using orb_test::RunResult;

const std::string kAfterTitle = "wait 7000\n";
// After Read: Q and Y quit; the snap then never happens. So a missing late.png
// proves the keys before it left the selector and reached the editor.
const std::string kQuit = "key Q\nwait 500\nkey Y\nsnap late.png\n";
const char* const kCell = "REC(0,0,4,4,ME)\r\nREC(0,0,2,8,PO)\r\nFFIG\r\n";

bool Quitted(const RunResult& r) {
    return r.status == 0 && ReadFile(r.dir + "/late.png").empty();
}

int Boxes(const std::string& file) {
    std::string text = ReadFile(file);
    int n = 0;
    for (size_t at = text.find("REC("); at != std::string::npos; at = text.find("REC(", at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(FileSelectorRun, TheWindowWidensForASecondColumnAndLowersForAShortList) {
    const uint32_t paleBlue = 0xAAAAFF;
    std::string wide = MakeTempDir("wide");
    for (int i = 10; i < 30; ++i) WriteFile(wide + "/f" + std::to_string(i) + ".ORB", kCell);
    RunResult r = RunOrb(kAfterTitle + "key R\nsnap sel.png\nkey Esc\n", {}, wide);
    Picture p;
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/sel.png", p));
    EXPECT_EQ(p.At(310, 100), paleBlue);  // 21 entries: x 80 .. 320
    EXPECT_NE(p.At(330, 100), paleBlue);
    r = RunOrb(kAfterTitle + "key R\nsnap sel.png\nkey Esc\n");
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/sel.png", p));
    EXPECT_NE(p.At(310, 400), paleBlue);  // one entry: x 80 .. 300, from y 385 up
    EXPECT_EQ(p.At(290, 400), paleBlue);
    EXPECT_NE(p.At(290, 380), paleBlue);
}

TEST(FileSelectorRun, FoldersAreEnteredAndTheParentButtonGoesUp) {
    std::string top = MakeTempDir("tree");
    mkdir((top + "/sub").c_str(), 0755);
    mkdir((top + "/sub/deep").c_str(), 0755);
    WriteFile(top + "/up.ORB", kCell);
    WriteFile(top + "/sub/deep/low.ORB", "REC(0,0,4,4,ME)\r\nFFIG\r\n");
    // Into deep by its letter, read low.ORB, and save a copy: it goes to the folder the
    // selector ended in.
    RunResult r = RunOrb(kAfterTitle +
                             "key R\nkey d\nkey Enter\nkey l\nkey Enter\n"
                             "key F\nkey W\nkeys copy\nkey Enter\nwait 500\nkey Y\n",
                         {}, top + "/sub");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Boxes(top + "/sub/deep/copy.ORB"), 1);
    // The parent button (the arrow at the top left) from sub lists the top folder.
    r = RunOrb(kAfterTitle +
                   "key R\nclick 100 445\nkey u\nkey Enter\n"
                   "key F\nkey W\nkeys copy\nkey Enter\nwait 500\nkey Y\n",
               {}, top + "/sub");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Boxes(top + "/copy.ORB"), 2);
}

TEST(FileSelectorRun, DriveButtonsGoHomeOrBackToTheStartFolder) {
    std::string home = MakeTempDir("home");
    std::string start = MakeTempDir("start");
    WriteFile(home + "/mine.ORB", kCell);
    mkdir((start + "/sub").c_str(), 0755);
    WriteFile(start + "/first.ORB", kCell);
    setenv("HOME", home.c_str(), 1);
    // C: the home folder holds mine.ORB.
    RunResult r = RunOrb(kAfterTitle +
                             "key R\nclick 217 445\nkey m\nkey Enter\nkey F\nkey W\n"
                             "keys got\nkey Enter\nwait 500\nkey Y\n",
                         {}, start);
    EXPECT_EQ(Boxes(home + "/got.ORB"), 2);
    // D: from sub back to the start folder; A does nothing, so the listing stays.
    r = RunOrb(kAfterTitle +
                   "key R\nkey s\nkey Enter\nclick 137 445\nclick 252 445\nkey f\n"
                   "key Enter\nkey F\nkey W\nkeys back\nkey Enter\nwait 500\nkey Y\n",
               {}, start);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Boxes(start + "/back.ORB"), 2);
}

TEST(FileSelectorRun, LeavingAndNewFile) {
    // The selection starts on the leave button; down is the first entry, and up from
    // there rests on the leave button again, where Enter leaves.
    RunResult r = RunOrb(kAfterTitle + "key R\next Down\next Up\nkey Enter\n" + kQuit);
    EXPECT_TRUE(Quitted(r));
    // Escape leaves at once.
    r = RunOrb(kAfterTitle + "key R\nkey Esc\n" + kQuit);
    EXPECT_TRUE(Quitted(r));
    // A letter without an entry selects "new file ?"; Escape in its name box cancels.
    r = RunOrb(kAfterTitle + "key R\nkey z\nkey Enter\nkey Esc\n" + kQuit);
    EXPECT_TRUE(Quitted(r));
    EXPECT_EQ(r.err, "");
    // A typed name is read with the extension made ORB.
    std::string dir = MakeTempDir("typed");
    WriteFile(dir + "/fresh.ORB", kCell);
    r = RunOrb(kAfterTitle +
                   "key R\nkey z\nkey Enter\nkeys fresh\nkey Enter\nkey F\nkey W\n"
                   "keys copy\nkey Enter\nwait 500\nkey Y\n",
               {}, dir);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Boxes(dir + "/copy.ORB"), 2);
    r = RunOrb(kAfterTitle + "key R\nkey z\nkey Enter\nkeys nowhere\nkey Enter\nkey Enter\n");
    EXPECT_EQ(r.err, "Error 12: Impossible to find | nowhere.ORB file.\n");
}

TEST(FileSelectorRun, EveryEntryOfAFullListingIsShownAndCanBePicked) {
    // 94 layouts and "new file ?": five columns of 20. The window moves left to x 26 so
    // that the fifth column (x 516) shows its names whole, and the last row of each
    // column (y 25, on the window's lower edge) is drawn too.
    const uint32_t paleBlue = 0xAAAAFF;
    std::string full = MakeTempDir("full");
    for (int i = 0; i < 94; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/f%03d.ORB", i);
        WriteFile(full + name, kCell);
    }
    RunResult r = RunOrb(
        kAfterTitle + "key R\nsnap sel.png\nclick 540 410\nkey W\nwait 500\nkey Y\n", {}, full);
    ASSERT_EQ(r.status, 0) << r.err;
    Picture p;
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/sel.png", p));
    auto ink = [&](int x1, int x2, int y1, int y2) {
        int n = 0;
        for (int x = x1; x < x2; ++x)
            for (int y = y1; y < y2; ++y) n += p.At(x, y) != paleBlue;
        return n;
    };
    EXPECT_EQ(p.At(30, 300), paleBlue);
    EXPECT_GT(ink(38, 102, 25, 43), 20);    // "f019.ORB", the first column's 20th row
    EXPECT_GT(ink(518, 526, 405, 423), 5);  // "f080.ORB": its "f" ...
    EXPECT_GT(ink(574, 582, 405, 423), 5);  // ... its "B" ...
    EXPECT_EQ(ink(584, 629, 405, 423), 0);  // ... and nothing after it
    // The click on that name read it, and Save wrote it back under its name.
    EXPECT_NE(ReadFile(full + "/f080.ORB").find("FIG #f080.ORB"), std::string::npos);
}
