// The dialog wait, the quit and message boxes, the line editor and the number
// parser, driven in-process by headless event scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/windows.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

// Questions ignore what comes in their first double-click time (500 ms headless).
const std::string kSettle = "wait 500\n";

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitScreen();
        ResetButtons();
    }
    // Replays script from now on; every test leaves some of it unread.
    static void Script(const std::string& text) {
        orb_test::ReplayScript(text + "key Esc\nkey Esc\nkey Esc\n");
        InitScreen();
        ResetButtons();
        SetOrigin(0, 0);
    }
};

}  // namespace

TEST(ParseNumber, TableOfTexts) {
    const struct {
        const char* text;
        double value;
        bool ok;
    } cases[] = {
        {"2.6", 2.6, true}, {"", 4, true},          {"   ", 4, true},      {"abc", 4, false},
        {"0", 1, false},    {"1-0", 1, false},      {"2.", 2, true},       {" 12 ", 12, true},
        {"+7", 7, true},    {"1000", 1000, true},   {"1001", 1000, false}, {"0.5", 1, false},
        {"3x", 4, false},   {"12.25", 12.25, true}, {"++3", 4, false},     {"1 2", 4, false},
    };
    for (const auto& c : cases) {
        double v = -99;
        bool ok = !c.ok;
        ParseNumber(c.text, v, 1, 1000, 4, ok);
        EXPECT_NEAR(v, c.value, 1e-12) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
    }
}

TEST(ParseNumber, MinusAnywhereNegates) {
    double v = 0;
    bool ok = false;
    ParseNumber("5-", v, -100, 100, 0, ok);
    EXPECT_DOUBLE_EQ(v, -5);
    EXPECT_TRUE(ok);
    ParseNumber("-2.5", v, -100, 100, 0, ok);
    EXPECT_DOUBLE_EQ(v, -2.5);
    EXPECT_TRUE(ok);
}

TEST_F(DialogsTest, WaitEndsOnReleasesKeysAndLettersButNotPresses) {
    const struct {
        const char* script;
        uint8_t code;
        bool ok;
    } cases[] = {
        {"press left\nrelease left\n", kLeftRelease, true},
        {"press right\nrelease right\n", kRightRelease, true},
        {"key Enter\n", kKeyEnter, true},
        {"key Space\n", kKeySpace, true},
        {"key Esc\n", kKeyEscape, false},
        {"key +\n", '+', true},
        {"key -\n", '-', true},
        {"key q\n", 'q', true},
        {"key Z\n", 'Z', true},
        {"key 8\nkey ]\nkey 5\nkey k\n", 'k', true},  // digits and signs go on waiting
    };
    for (const auto& c : cases) {
        Script(c.script);
        uint8_t code = 0, scan = 0;
        bool ok = !c.ok;
        WaitDialogEvent(code, scan, ok);
        EXPECT_EQ(code, c.code) << c.script;
        EXPECT_EQ(ok, c.ok) << c.script;
    }
}

TEST_F(DialogsTest, WaitMovesTheCursorWithKeypadAndArrows) {
    Script("move 300 200\nkey 8\nkey 4\next Up\next Right\nkey 2\nkey 6\next Left\nkey x\n");
    uint8_t code = 0, scan = 0;
    bool ok = false;
    WaitDialogEvent(code, scan, ok);
    EXPECT_EQ(code, 'x');
    // 8 up, 12 left, 2 up, 2 right, 8 down, 12 right, 2 left.
    EXPECT_EQ(mouseX, 300);
    EXPECT_EQ(mouseY, 202);
    // Each key alone, so that two keys with swapped steps fail.
    const struct {
        const char* key;
        int16_t dx, dy;
    } steps[] = {
        {"key 8", 0, 8},  {"key 2", 0, -8},    {"key 4", -12, 0},   {"key 6", 12, 0},
        {"ext Up", 0, 2}, {"ext Down", 0, -2}, {"ext Right", 2, 0}, {"ext Left", -2, 0},
    };
    for (const auto& st : steps) {
        Script(std::string("move 300 200\n") + st.key + "\nkey x\n");
        WaitDialogEvent(code, scan, ok);
        EXPECT_EQ(mouseX, 300 + st.dx) << st.key;
        EXPECT_EQ(mouseY, 200 + st.dy) << st.key;
    }
}

TEST_F(DialogsTest, QuitBoxAnswers) {
    // Yes is at 235, 424 - 295, 449 and No at 235, 389 - 295, 414.
    const struct {
        const char* script;
        bool yes;
    } cases[] = {
        {"key Enter\n", true},
        {"key q\n", true},
        {"key y\n", true},
        {"key n\n", false},
        {"key N\n", false},
        {"key Esc\n", false},
        {"move 260 400\npress left\nrelease left\n", false},
        {"move 100 100\npress left\nrelease left\n", true},  // outside both buttons
    };
    for (const auto& c : cases) {
        Script(kSettle + c.script);
        EXPECT_EQ(AskQuit(), c.yes) << c.script;
        EXPECT_EQ(buttonLevel, 1);
    }
}

TEST_F(DialogsTest, QuitBoxCancelledRestoresTheScreen) {
    Script(kSettle + "key n\n");
    SelectPlane(drawState.redPlane);
    SetPaint();
    FillRect(0, 0, 200, 400);
    std::vector<uint8_t> before(&displayPlanes[0][0], &displayPlanes[0][0] + sizeof displayPlanes);
    EXPECT_FALSE(AskQuit());
    HideCursor();
    std::vector<uint8_t> after(&displayPlanes[0][0], &displayPlanes[0][0] + sizeof displayPlanes);
    EXPECT_EQ(after, before);
}

TEST_F(DialogsTest, MessageBoxAnswers) {
    // Buttons relative to 190, 259: Yes 190, 264 - 250, 289; No 270 - 330; Abort 350 - 410.
    const struct {
        const char* script;
        int16_t answer;
    } cases[] = {
        {"key Enter\n", kAnswerYes},
        {"key y\n", kAnswerYes},
        {"key n\n", kAnswerNo},
        {"key Esc\n", kAnswerAbort},
        {"key A\n", kAnswerAbort},                    // the answer's own letter
        {"key a\n", kAnswerAbort},                    // on Yes, but it is Abort's letter
        {"key q\nkey +\nkey 5\nkey n\n", kAnswerNo},  // other keys are ignored
        {"move 300 270\nkey y\n", kAnswerYes},        // a letter answers wherever the cursor is
        {"move 300 270\nkey Enter\n", kAnswerNo},
        {"move 380 270\nkey Space\n", kAnswerAbort},
        {"move 100 100\nkey Enter\n", kAnswerAbort},  // outside the buttons
        {"click 220 276\n", kAnswerYes},
    };
    for (const auto& c : cases) {
        Script(kSettle + c.script);
        EXPECT_EQ(AskMessage("Save the layout", "before leaving ?"), c.answer) << c.script;
        EXPECT_EQ(buttonLevel, 1);
    }
}

TEST_F(DialogsTest, QuestionsIgnoreInputOfTheirFirstMoments) {
    // The question appears at virtual time t; what comes before t + the double-click
    // time (500 ms headless) is dropped, so "y" and "n" here answer nothing and the
    // answer is the one after the pause.
    const struct {
        const char* script;
        int16_t answer;
    } cases[] = {
        {"key y\nwait 500\nkey n\n", kAnswerNo},
        {"key n\nwait 300\nkey y\nwait 200\nkey a\n", kAnswerAbort},
        {"wait 499\nkey y\nwait 1\nkey n\n", kAnswerNo},
        // A click whose press came early: its release does not answer.
        {"move 220 276\npress left\nwait 600\nrelease left\nkey n\n", kAnswerNo},
        {"key Esc\nwait 500\nkey y\n", kAnswerYes},
    };
    for (const auto& c : cases) {
        Script(c.script);
        EXPECT_EQ(AskMessage("Confirm saving this", "design ?"), c.answer) << c.script;
    }
    // The quit box the same way: the early "y" does not quit.
    Script("key y\nwait 500\nkey n\n");
    EXPECT_FALSE(AskQuit());
    // Keys typed ahead of the question are dropped when it appears.
    Script(kSettle + "key n\n");
    TypeAheadKey('y', 0);
    EXPECT_EQ(AskMessage("a", "b"), kAnswerNo);
}

TEST_F(DialogsTest, EditLineLimitsAndEndings) {
    const struct {
        const char* script;
        int16_t maxLen;
        const char* initial;
        const char* result;
        bool ok;
    } cases[] = {
        {"keys de\nkey Enter\n", 3, "abc", "abc", true},                 // full: ignored
        {"key Backspace\nkeys de\nkey Enter\n", 3, "abc", "abd", true},  // one more fits
        {"key Enter\n", 10, "", "", false},                              // empty is cancelled
        {"keys xy\nkey Backspace\nkey Backspace\nkey Enter\n", 10, "", "", false},
        {"key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\nkeys z\nkey Enter\n", 10,
         "ab", "z", true},                                          // Backspace stops at empty
        {"keys a~b\nkey Enter\n", 10, "", "ab", true},              // the tilde is refused
        {"keys ok\nkey Esc\n", 10, "", "ok", false},                // Escape cancels
        {"keys 7\npress left\nrelease left\n", 10, "", "7", true},  // a release accepts
        {"ext Left\nkeys 1\nkey Enter\n", 10, "x", "x1", true},     // no caret movement
    };
    for (const auto& c : cases) {
        Script(c.script);
        SetOrigin(40, 60);
        std::string result = "unset";
        bool ok = !c.ok;
        EditLine(10, 20, c.maxLen, c.initial, result, ok);
        EXPECT_EQ(result, c.result) << c.script;
        EXPECT_EQ(ok, c.ok) << c.script;
        EXPECT_EQ(drawState.originX, 40);
        EXPECT_EQ(drawState.originY, 60);
    }
}

TEST_F(DialogsTest, EditLineRefusesCodesAbove125) {
    Script("key \x7f\nkey A\nkey Enter\n");
    std::string result;
    bool ok = false;
    EditLine(0, 100, 10, "", result, ok);
    EXPECT_EQ(result, "A");
}

TEST_F(DialogsTest, InputBoxStaysOnTheScreenOnTheLeft) {
    Script("keys 42\nkey Enter\n");
    SetOrigin(100, 200);
    std::string result;
    bool ok = false;
    InputBox(5, "Width of the wires :", "", result, ok);  // a prompt of 20 characters
    EXPECT_TRUE(ok);
    EXPECT_EQ(result, "42");
    // The field's frame starts at relative x -98 + 2: screen x 4, in the blue plane.
    SelectPlane(drawState.bluePlane);
    EXPECT_TRUE(TestPixel(4, 200));
    EXPECT_FALSE(TestPixel(3, 200));
    EXPECT_EQ(drawState.originX, 100);
}

TEST_F(DialogsTest, AClosedWindowCancelsEveryDialog) {
    Script("keys abc\nkey Enter\n");
    closeRequested = true;  // the wait reports Escape until the main loop quits
    uint8_t code = 0, scan = 0;
    bool ok = true;
    WaitDialogEvent(code, scan, ok);
    EXPECT_FALSE(ok);
    std::string result;
    EditLine(0, 100, 10, "", result, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(AskMessage("a", "b"), kAnswerAbort);
    EXPECT_FALSE(AskQuit());
    EXPECT_EQ(buttonLevel, 1);
    closeRequested = false;
}

// A double click on the window's close button: the first click opened the question,
// the second comes within the double-click time and answers nothing, so the key after
// it does. A close after that time cancels the question (and the main loop quits).
TEST_F(DialogsTest, ASecondCloseWithinTheDoubleClickTimeAnswersNothing) {
    UseTestDevice();
    QueueTestPoll(TestPoll{0, 280, 354, 100, true});
    PushTestKey('n', 0, 1000);
    EXPECT_EQ(AskMessage("Confirm saving this", "design ?"), kAnswerNo);
    EXPECT_FALSE(closeRequested);
    QueueTestPoll(TestPoll{0, 280, 354, 100, true});
    PushTestKey('y', 0, ElapsedMs() + 2000);
    EXPECT_TRUE(AskQuit());
    EXPECT_FALSE(closeRequested);
    // After the double-click time: Abort, and the close stays for the main loop.
    QueueTestPoll(TestPoll{0, 280, 354, 600, true});
    PushTestKey('y', 0, ElapsedMs() + 2000);
    EXPECT_EQ(AskMessage("Confirm saving this", "design ?"), kAnswerAbort);
    EXPECT_TRUE(closeRequested);
    closeRequested = false;
}
