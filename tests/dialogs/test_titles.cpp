// The title-screen message pick, the usage bars' percentages, and the banner and
// farewell texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dialogs/titles.h"
#include "extraction/extraction.h"
#include "model/editing.h"
#include "model/layout.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

using Lines = std::vector<std::string>;

std::string MessageFile(const std::string& text) {
    std::string path = orb_test::MakeTempDir("msg") + "/MY.MSG";
    orb_test::WriteFile(path, text);
    return path;
}

}  // namespace

TEST(TitleMessage, TheClockSecondsPickTheMessageUpToTheCount) {
    std::string path = MessageFile(
        "3 messages after the first\r\n"
        "zero\r\n.\r\n"
        "one a\r\none b\r\n. the text after the dot is ignored\r\n"
        "two\r\n.\r\n"
        "three 1\r\nthree 2\r\nthree 3\r\nthree 4\r\nthree 5\r\n.\r\n");
    const struct {
        int16_t second;
        Lines want;
    } cases[] = {
        {0, {"zero"}},
        {1, {"one a", "one b"}},
        {2, {"two"}},
        {3, {"three 1", "three 2", "three 3"}},  // five lines: the first three
        {59, {"three 1", "three 2", "three 3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TitleMessage(path, c.second), c.want) << c.second;
    EXPECT_EQ(errorCode, 0);
}

TEST(TitleMessage, MissingMessagesShowNothing) {
    // The count promises more messages than there are separators.
    std::string path = MessageFile("5\nzero\n.\none\n.\n");
    EXPECT_EQ(TitleMessage(path, 1), Lines{"one"});
    EXPECT_EQ(TitleMessage(path, 2), Lines{});
    EXPECT_EQ(TitleMessage(path, 4), Lines{});
    EXPECT_EQ(TitleMessage(path + ".none", 0), Lines{});
    EXPECT_EQ(errorCode, 2);
}

TEST(TitleMessage, TheShippedFileHasAShortTipForEverySecond) {
    std::string path = std::string(ORB_SOURCE_DIR) + "/data/MY.MSG";
    for (int16_t s = 0; s < 60; ++s) {
        Lines tip = TitleMessage(path, s);
        EXPECT_GE(tip.size(), 1u) << s;
        // The message area holds 48 characters a line beside its shaded bar.
        for (const std::string& line : tip) EXPECT_LE(line.size(), 48u) << line;
    }
    EXPECT_NE(TitleMessage(path, 0), TitleMessage(path, 11));
}

// The count on the first line is the index of the last message: a message added
// without raising it would never be shown, one promised but missing shows nothing.
// Every message the count reaches is shown for its own second, each a different tip.
TEST(TitleMessage, TheShippedCountReachesEveryMessageAndEachHasItsOwnSecond) {
    std::string path = std::string(ORB_SOURCE_DIR) + "/data/MY.MSG";
    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const int count = std::stoi(line);
    int separators = 0;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '.') ++separators;
    EXPECT_EQ(count, separators - 1);
    std::set<Lines> tips;
    for (int32_t s = 0; s <= count; ++s) tips.insert(TitleMessage(path, s));
    EXPECT_EQ(tips.size(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(TitleMessage(path, 59), TitleMessage(path, static_cast<int16_t>(count)));
}

TEST(Information, MemoryTextPicksTheUnit) {
    const struct {
        uint64_t bytes;
        const char* text;
    } rows[] = {
        {0, "0 bytes"},     {1023, "1023 bytes"}, {1024, "1.0 KB"},      {1536, "1.5 KB"},
        {102400, "100 KB"}, {1048575, "1.0 MB"},  {40000000, "38.1 MB"}, {1610612736, "1.5 GB"},
    };
    for (const auto& r : rows) EXPECT_EQ(MemoryText(r.bytes), r.text) << r.bytes;
}

// The information window counts what the tables hold, past the old fixed sizes, and
// the memory grows with them.
TEST(Information, UsageLinesCountTheTablesAndTheirMemory) {
    ASSERT_TRUE(orb_test::StartFreshProgram({true, false}, ""));
    drawOnAdd = false;
    const std::vector<std::string> empty = UsageLines();
    int16_t err = 0;
    for (int i = 0; i < 10001; ++i) AddBox(0, 0, 1, 1, kMetal, err);
    nmosCount = 100;
    pmosCount = 28;
    for (int i = 0; i < 200; ++i) AddNode("?", err);
    const std::vector<std::string> lines = UsageLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Boxes    10001");
    EXPECT_EQ(lines[1], "Devices  128");
    EXPECT_EQ(lines[2], "Nodes    202");  // the rails 0 and 1 and 200 more, as --extract counts
    EXPECT_EQ(lines[3].rfind("Memory   ", 0), 0u);
    EXPECT_NE(lines[3], empty[3]);
    // 10 001 boxes take at least their records and their table's slots.
    EXPECT_GE(LayoutMemoryBytes(), 10001 * (sizeof(Box) + sizeof(Box*)));
}

TEST(TextScreens, BannerAndFarewellHaveTheirLines) {
    testing::internal::CaptureStdout();
    PrintBanner(kOrbVersion);
    ShowFarewell();
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u + 8u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "ORB v3.3 - 12 March 92");
    EXPECT_FALSE(lines[2].empty());
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Good bye and have a nice day");
    EXPECT_EQ(lines[5], std::string(79, '-'));
    for (int i = 6; i < 10; ++i) {
        EXPECT_EQ(lines[i].substr(0, 45), std::string(45, ' '));
        EXPECT_NE(lines[i][45], ' ');
        EXPECT_LE(lines[i].size(), 80u);
    }
    EXPECT_EQ(lines[10], "");
}

TEST(TitleScreenRun, AKeyDuringTheTitleIsConsumedAndTheTitleTimesOut) {
    using orb_test::Picture;
    using orb_test::ReadPng;
    // The first poll of the run happens in the title screen's wait: the snap shows
    // it, and Q goes to the title, so Y reaches the editor alone and the run goes on.
    orb_test::RunResult r =
        orb_test::RunOrb("snap title.png\nkey Q\nwait 500\nkey Y\nsnap after.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    Picture title, after;
    ASSERT_TRUE(ReadPng(r.dir + "/title.png", title));
    ASSERT_TRUE(ReadPng(r.dir + "/after.png", after));
    const uint32_t paleBlue = 0xAAAAFF;  // the window body
    EXPECT_EQ(title.At(530, 300), paleBlue);
    // The suite title is written from (220, 310), and a tip in the message area.
    auto inked = [&title, paleBlue](int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += title.At(x, y) != paleBlue;
        return n;
    };
    EXPECT_GT(inked(220, 310, 300, 327), 50);
    EXPECT_GT(inked(140, 203, 520, 220), 50);
    EXPECT_NE(after.At(530, 300), paleBlue);
    // Once its seven seconds have passed the title takes nothing: Q asks "Quit ?",
    // Y answers it and the run ends before the snap.
    r = orb_test::RunOrb("wait 7000\nkey Q\nwait 500\nkey Y\nsnap after.png\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(orb_test::ReadFile(r.dir + "/after.png"), "");
    // The banner comes first on the text screen, the farewell last.
    EXPECT_EQ(r.out.rfind("\nORB v3.3 - 12 March 92\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Good bye and have a nice day"), std::string::npos) << r.out;
}

// About in the running program shows the counts of the layout it read.
TEST(InformationRun, AboutShowsTheBoxCount) {
    std::string dir = orb_test::MakeTempDir("about");
    std::string cell;
    for (int i = 0; i < 5000; ++i) cell += "REC(0,0,2,2,ME)\n";
    orb_test::WriteFile(dir + "/half.ORB", cell);
    orb_test::RunResult r =
        orb_test::RunOrb("wait 7000\nkey F\nkey A\nsnap info.png\nkey Enter\n", {"half"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    orb_test::Picture p;
    ASSERT_TRUE(orb_test::ReadPng(r.dir + "/info.png", p));
    // The boxes line at the window's origin (120, 170) + (0, 10): "Boxes    5000"
    // leaves ink where a count of 0 would leave its background.
    const uint32_t body = p.At(300, 250);
    int ink = 0;
    for (int x = 120; x < 300; ++x)
        for (int y = 175; y < 200; ++y) ink += p.At(x, y) != body;
    EXPECT_GT(ink, 50);
}
