// How an event script reaches the program: keys held until read, one pointer line
// per poll, virtual time, snap and quit, and the end of the script at a wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

using Events = std::vector<std::pair<int, int>>;

// Replays the script on a fresh machine and reads n events through ReadEvent.
Events ReadEvents(const std::string& script, size_t n) {
    orb_test::ReplayScript(script);
    InitScreen();
    Events got;
    while (got.size() < n) {
        uint8_t code = 0, scan = 0;
        ReadEvent(code, scan);
        got.push_back({code, scan});
    }
    return got;
}

}  // namespace

TEST(ScriptReplay, EveryLineIsSeenAsItsOwnEvent) {
    const struct {
        const char* what;
        const char* script;
        Events want;
    } cases[] = {
        // A press and its release never fall into the same poll, so neither is lost.
        {"click", "click 300 120\nkey q\n", {{1, 0}, {3, 0}, {'q', 0}}},
        {"press, release", "press right\nrelease right\nkey q\n", {{2, 0}, {4, 0}, {'q', 0}}},
        // A key is held until the one before it is read: none is dropped or merged.
        {"keys", "keys a b\next F3\nkey Esc\n", {{'a', 0}, {' ', 0}, {'b', 0}, {0, 61}, {27, 0}}},
        // A key line before a button line: the key is read first, then the press is
        // seen at a later poll instead of being dropped as "same poll as a key".
        {"key then click", "key x\nclick 10 10\nkey q\n", {{'x', 0}, {1, 0}, {3, 0}, {'q', 0}}},
        {"click then key", "click 10 10\nkey x\n", {{1, 0}, {3, 0}, {'x', 0}}},
        // Both buttons down on one line each: two polls, two presses.
        {"both buttons", "press left\npress right\nkey q\n", {{1, 0}, {2, 0}, {'q', 0}}},
        // A move alone is not an event, only a cursor position.
        {"move", "move 100 50\nmove 120 60\nkey q\n", {{'q', 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadEvents(c.script, c.want.size()), c.want) << c.what;
}

TEST(ScriptReplay, MovesSetTheCursorInScreenCoordinates) {
    ReadEvents("move 100 50\nkey q\n", 1);
    EXPECT_EQ(mouseX, 100);
    EXPECT_EQ(mouseY, 50);  // y counts up from the bottom line
    ReadEvents("click 300 400\n", 1);
    EXPECT_EQ(mouseX, 300);
    EXPECT_EQ(mouseY, 400);
}

TEST(ScriptReplay, WaitLinesPassVirtualTimeOnly) {
    int64_t before = ElapsedMs();
    ReadEvents("wait 90000\nkey q\n", 1);
    // The wait plus a few empty polls of 10 ms each; real time does not count.
    EXPECT_GE(ElapsedMs(), 90000);
    EXPECT_LT(ElapsedMs(), 90000 + 200);
    EXPECT_LE(before, 90000);
}

TEST(ScriptReplay, AWaitLastsFromTheEndOfTheComputationBeforeIt) {
    // A command's computation polls the keyboard many times; those polls neither pass
    // virtual time nor the wait line, so the key and the snap after it come only once
    // the program waits for input again. A key with no wait before it is type-ahead
    // the computation sees at once.
    std::string dir = orb_test::MakeTempDir("wait");
    std::string path = dir + "/after.png";
    ReadEvents("key S\nkey Esc\nwait 5000\nsnap " + path + "\nkey q\n", 1);
    const int64_t start = ElapsedMs();
    EXPECT_TRUE(KeyWaiting());  // the Esc typed ahead
    EXPECT_EQ(ReadKeyChar(), 27);
    for (int poll = 0; poll < 100000; ++poll) ASSERT_FALSE(KeyWaiting()) << poll;
    EXPECT_EQ(ElapsedMs(), start);
    EXPECT_TRUE(orb_test::ReadFile(path).empty()) << "the snap came during the computation";
    uint8_t code = 0, scan = 0;
    ReadEvent(code, scan);
    EXPECT_EQ(code, 'q');
    EXPECT_EQ(ElapsedMs(), start + 5000);
    orb_test::Picture p;
    EXPECT_TRUE(orb_test::ReadPng(path, p));
}

TEST(ScriptReplay, SnapWritesThePictureOfThatMoment) {
    std::string dir = orb_test::MakeTempDir("snap");
    std::string path = dir + "/mid.png";
    orb_test::ReplayScript("key a\nsnap " + path + "\nkey b\n");
    InitScreen();
    uint8_t code = 0, scan = 0;
    ReadEvent(code, scan);
    EXPECT_EQ(code, 'a');
    EXPECT_TRUE(orb_test::ReadFile(path).empty()) << "snap ran before the key was read";
    FillRect(0, 0, 639, 479);  // white plane: the picture is white where this runs
    ReadEvent(code, scan);
    EXPECT_EQ(code, 'b');
    orb_test::Picture p;
    ASSERT_TRUE(orb_test::ReadPng(path, p));
    EXPECT_NE(p.At(0, 0), 0u);
}

TEST(ScriptReplayDeathTest, AnExhaustedScriptEndsTheRunAtTheNextWait) {
    auto run = [](const char* script) {
        scriptEndStatus = 0;
        Events got = ReadEvents(script, 3);
        std::fprintf(stderr, "read %zu events\n", got.size());
    };
    // Two events are there; the wait for a third ends the run with status 0.
    EXPECT_EXIT(run("key a\nkey b\n"), ::testing::ExitedWithCode(0), "");
    // quit ends it at once, whatever follows.
    EXPECT_EXIT(run("quit\nkey a\nkey b\nkey c\n"), ::testing::ExitedWithCode(0), "");
    // A pause runs to its end without ending the run; only a wait for an event does.
    auto pause = [] {
        scriptEndStatus = 5;
        orb_test::ReplayScript("");
        DelayMs(60000);
        std::fprintf(stderr, "pause over\n");
        std::exit(0);
    };
    EXPECT_EXIT(pause(), ::testing::ExitedWithCode(0), "pause over");
}
