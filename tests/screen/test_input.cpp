#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"

using namespace orb;

namespace {

constexpr int64_t kMinute = 60 * 1000;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        UseTestDevice();
        InitScreen();
        std::memset(FontGlyphs, 0, sizeof FontGlyphs);
    }
};

// A poll that sees the buttons with the pointer at the system's (x, y).
TestPoll Poll(int buttons, int x = 280, int y = 125, int64_t advanceMs = 0) {
    return TestPoll{buttons, x, 479 - y, advanceMs};
}

std::pair<int, int> NextEvent() {
    uint8_t code = 99, scan = 99;
    ReadEvent(code, scan);
    return {code, scan};
}

bool WhiteAt(int x, int y) {
    SelectPlane(3);
    return TestPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

bool PlaneClear(int p) {
    for (int i = 0; i < kPlaneBytes; ++i)
        if (displayPlanes[p][i]) return false;
    return true;
}

}  // namespace

TEST_F(InputTest, EventsComeFromButtonStatesSeenAtPolls) {
    using Events = std::vector<std::pair<int, int>>;
    const struct {
        const char* what;
        std::vector<int> polls;  // button bits seen at successive polls
        Events want;             // events read, the last one the closing key
    } cases[] = {
        {"click", {0, 1, 0}, {{1, 0}, {3, 0}, {'q', 0}}},
        // A press and release between two polls is never seen.
        {"missed click", {0, 0, 0}, {{'q', 0}}},
        // Both buttons in one poll: the highest code wins, the left press is lost.
        {"both pressed", {3, 0}, {{2, 0}, {4, 0}, {'q', 0}}},
        {"right then left", {2, 3, 1, 0}, {{2, 0}, {1, 0}, {4, 0}, {3, 0}, {'q', 0}}},
        // Holding still is not an event.
        {"held", {1, 1, 1}, {{1, 0}, {'q', 0}}},
    };
    for (const auto& c : cases) {
        ResetPlatform();
        UseTestDevice();
        InitScreen();
        for (int b : c.polls) QueueTestPoll(Poll(b));
        // The closing key becomes waiting once the polls are spent (10 ms each).
        PushTestKey('q', 0, 10 * static_cast<int64_t>(c.polls.size()) + 100);
        Events got;
        while (got.empty() || got.back().first != 'q') got.push_back(NextEvent());
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST_F(InputTest, AKeyWinsOverTheButtonsOfTheSamePoll) {
    QueueTestPoll(Poll(1));
    PushTestKey('a', 0, 0);
    EXPECT_EQ(NextEvent(), std::make_pair(int('a'), 0));
    // The press was recorded as seen: it is lost, not delivered late.
    QueueTestPoll(Poll(1));
    PushTestKey(0, kScanF1, 1000);
    EXPECT_EQ(NextEvent(), std::make_pair(0, int(kScanF1)));
    EXPECT_EQ(leftWasDown, 1);
}

TEST_F(InputTest, PointerMotionMovesTheCursorWithoutAnEvent) {
    QueueTestPoll(Poll(0, 100, 50));
    QueueTestPoll(Poll(0, 700, 479));  // clamped on the way
    PushTestKey(kKeyEnter, 0, 500);
    EXPECT_EQ(NextEvent(), std::make_pair(int(kKeyEnter), 0));
    EXPECT_EQ(mouseX, 634);
    EXPECT_EQ(mouseY, 474);
}

TEST_F(InputTest, MoveCursorClampsAndMovesTheDevice) {
    const struct {
        int16_t x, y, wantX, wantY;
    } cases[] = {
        {700, -3, 634, 5}, {0, 479, 5, 474}, {634, 474, 634, 474}, {635, 475, 634, 474},
        {4, 5, 5, 5},      {5, 4, 5, 5},     {320, 240, 320, 240},
    };
    for (const auto& c : cases) {
        MoveCursor(c.x, c.y);
        EXPECT_EQ(mouseX, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(mouseY, c.wantY) << c.x << "," << c.y;
        int16_t function = 3, buttons = 0, x = 0, y = 0;
        MouseCall(function, buttons, x, y);  // the device continues from there
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}

TEST_F(InputTest, MouseCallConvertsYAndDoesNothingWithoutADevice) {
    int16_t function = 4, buttons = 0, x = 100, y = 50;
    MouseCall(function, buttons, x, y);
    int b = 0, dx = 0, dy = 0;
    MouseRequest(3, b, dx, dy);
    EXPECT_EQ(dx, 100);
    EXPECT_EQ(dy, 429);
    mousePresent = 0;
    function = 3;
    x = 7;
    y = 8;
    buttons = 9;
    MouseCall(function, buttons, x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(buttons, 9);
}

TEST_F(InputTest, CursorIsGlyphOneReadSideways) {
    FontGlyphs[1][0] = 1;     // bit 0 of column 0: the hot spot row
    FontGlyphs[1][17] = 128;  // bit 7 of column 17: seven rows below
    mouseX = 100;
    mouseY = 200;
    ShowCursor();
    EXPECT_TRUE(WhiteAt(100, 200));
    EXPECT_TRUE(WhiteAt(117, 193));
    EXPECT_FALSE(WhiteAt(100, 193));
    ShowCursor();  // twice: drawn once
    EXPECT_TRUE(WhiteAt(100, 200));
    HideCursor();
    EXPECT_TRUE(PlaneClear(3));
    // Exclusive-or: over white the cursor shows black, and hiding it restores white.
    SetPaint();
    FillRect(90, 190, 130, 210);
    ShowCursor();
    EXPECT_FALSE(WhiteAt(100, 200));
    HideCursor();
    EXPECT_TRUE(WhiteAt(100, 200));
    // After RestoreScreen the cursor counts as hidden even when the saved picture
    // held it (here it did): HideCursor must not invert it again.
    ShowCursor();
    SaveScreen();
    RestoreScreen();
    EXPECT_EQ(cursorHidden, 1);
    HideCursor();  // does nothing
    EXPECT_FALSE(WhiteAt(100, 200));
}

TEST_F(InputTest, RubberBandsFollowTheCursor) {
    // The fixed-size box hangs below and to the left of the cursor, cut at 0.
    mouseX = 30;
    mouseY = 30;
    SetRubberBand(3, 80, 50);
    EXPECT_EQ(bandWidth, 80);
    EXPECT_EQ(bandHeight, 50);
    EXPECT_TRUE(WhiteAt(6, 0));
    EXPECT_TRUE(WhiteAt(6, 30));
    EXPECT_TRUE(WhiteAt(0, 5));
    EXPECT_TRUE(WhiteAt(30, 5));
    EXPECT_FALSE(WhiteAt(0, 0));  // inverted by both edges
    EXPECT_FALSE(WhiteAt(30, 30));
    SetRubberBand(0, 0, 0);
    EXPECT_TRUE(PlaneClear(3));

    // A line band drawn after a cursor move equals a fresh band at the new place.
    SetRubberBand(2, 10, 10);
    MoveCursor(200, 100);
    HideCursor();
    std::vector<uint8_t> moved(displayPlanes[3], displayPlanes[3] + kPlaneBytes);
    SetRubberBand(0, 0, 0);
    EXPECT_TRUE(PlaneClear(3));
    SetRubberBand(2, 10, 10);
    EXPECT_EQ(std::vector<uint8_t>(displayPlanes[3], displayPlanes[3] + kPlaneBytes), moved);
    EXPECT_EQ(bandAnchorX, 10);
    EXPECT_EQ(bandKind, 2);
}

TEST_F(InputTest, ScreenSaverStartsAfterTenIdleMinutesAcrossTheHour) {
    FontGlyphs[1][0] = 1;
    // The saver leaves nothing behind, so whether it ran shows in the time it took:
    // its first picture alone sleeps 240 ms.
    // 09:58 to 10:07 is nine minutes: no saver, the key comes at once.
    SetVirtualClockMs(58 * kMinute);
    QueueTestPoll(Poll(0));
    QueueTestPoll(Poll(0, 280, 125, 9 * kMinute));
    PushTestKey('a', 0, 67 * kMinute);
    EXPECT_EQ(NextEvent(), std::make_pair(int('a'), 0));
    EXPECT_LT(ElapsedMs(), 67 * kMinute + 100);

    // 09:58 to 10:08: the saver runs. The key that stops it, pressed during it or in
    // the very poll that starts it, does not reach the caller, which keeps waiting.
    for (int64_t keyAfter : {int64_t(0), int64_t(2000)}) {
        ResetPlatform();
        UseTestDevice();
        InitScreen();
        SetVirtualClockMs(58 * kMinute);
        QueueTestPoll(Poll(0));
        QueueTestPoll(Poll(0, 280, 125, 10 * kMinute));
        const int64_t start = 68 * kMinute;
        PushTestKey('x', 0, start + keyAfter);
        PushTestKey('y', 0, start + 60000);
        EXPECT_EQ(NextEvent(), std::make_pair(int('y'), 0)) << keyAfter;
        EXPECT_GE(ElapsedMs(), start + 60000) << keyAfter;
    }
}

TEST_F(InputTest, TheSaverEndsOnAnyInputAndPutsTheScreenBack) {
    // Something on the screen, and a drawing state the saver must give back.
    SelectPlane(drawState.redPlane);
    SetPaint();
    FillRect(100, 100, 400, 300);
    SetOrigin(7, 9);
    const std::vector<uint8_t> before(&displayPlanes[0][0],
                                      &displayPlanes[0][0] + sizeof displayPlanes);
    const struct {
        const char* what;
        TestPoll stop;  // the poll that ends it (ignored for the key)
        bool key;
    } cases[] = {
        {"key", Poll(0), true},
        {"motion", Poll(0, 281, 125, 2000), false},
        {"press", Poll(1, 280, 125, 2000), false},
        {"right press", Poll(2, 280, 125, 2000), false},
    };
    for (const auto& c : cases) {
        ResetPlatform();
        UseTestDevice();
        std::memcpy(&displayPlanes[0][0], before.data(), before.size());
        drawState.originX = 7;
        QueueTestPoll(Poll(0));  // the device as the saver starts
        if (c.key)
            PushTestKey(0, kScanUp, 2000);  // an extended key: both bytes are eaten
        else
            QueueTestPoll(c.stop);
        RunScreenSaver();
        EXPECT_GE(ElapsedMs(), 2000) << c.what;
        EXPECT_LT(ElapsedMs(), 3000) << c.what;
        EXPECT_FALSE(KeyWaiting()) << c.what;
        EXPECT_EQ(
            std::vector<uint8_t>(&displayPlanes[0][0], &displayPlanes[0][0] + sizeof displayPlanes),
            before)
            << c.what;
        EXPECT_EQ(drawState.originX, 7) << c.what;
    }
    // The web finished, it waits for the user; then the screen comes back too.
    ResetPlatform();
    UseTestDevice();
    std::memcpy(&displayPlanes[0][0], before.data(), before.size());
    PushTestKey('k', 0, 60 * kMinute);
    RunScreenSaver();
    EXPECT_EQ(ElapsedMs(), 60 * kMinute);
    EXPECT_EQ(
        std::vector<uint8_t>(&displayPlanes[0][0], &displayPlanes[0][0] + sizeof displayPlanes),
        before);
}

TEST_F(InputTest, AClickThatEndsTheSaverIsNotReported) {
    // Ten idle minutes start the saver; the press ends it, and neither the press nor
    // its release reaches the caller, which reads the key after them.
    SetVirtualClockMs(0);
    QueueTestPoll(Poll(0));
    QueueTestPoll(Poll(0, 280, 125, 10 * kMinute));
    QueueTestPoll(Poll(0, 280, 125, 1000));  // the saver's first look at the device
    QueueTestPoll(Poll(1, 280, 125, 1000));
    QueueTestPoll(Poll(1));
    QueueTestPoll(Poll(0));
    PushTestKey('q', 0, 10 * kMinute + 5000);
    EXPECT_EQ(NextEvent(), std::make_pair(int('q'), 0));
}

TEST_F(InputTest, EscapePressedConsumesOneKey) {
    bool esc = false;
    EXPECT_FALSE(EscapePressed(esc));
    EXPECT_FALSE(esc);
    PushTestKey('a', 0, 0);
    EXPECT_TRUE(EscapePressed(esc));
    EXPECT_FALSE(esc);
    PushTestKey(0, kScanDown, 0);
    EXPECT_TRUE(EscapePressed(esc));
    EXPECT_FALSE(KeyWaiting());  // the scan byte went with it
    PushTestKey(kKeyEscape, 0, 0);
    EXPECT_TRUE(EscapePressed(esc));
    EXPECT_TRUE(esc);
}

TEST_F(InputTest, ClockGivesTimeAndTwoDigitDate) {
    SetVirtualClockMs(((14 * 60 + 59) * 60 + 30) * int64_t(1000));  // 09:00 + 14:59:30
    int16_t h, m, s, day, month, year;
    GetTime(h, m, s);
    GetDate(day, month, year);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 30);
    EXPECT_EQ(day, 3);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(year, 0);
    SetVirtualClockMs(((15 * 60) * 60) * int64_t(1000));
    GetTime(h, m, s);
    GetDate(day, month, year);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(day, 4);
}
