/*
 * Checks the event script parser, the key name tables behind it and the conversion of the display
 * planes to RGB. The script tests pass text to ParseEventScript and compare the resulting steps,
 * or the error text, with what is expected. The display tests fill the shared displayPlanes with
 * random bytes after ResetPlatform, then compare the bulk conversions with a slower or wider one.
 * Both generators have fixed seeds, so a failure repeats with the same picture.
 */
#include <gtest/gtest.h>

#include "platform/events.h"

using namespace orb;

TEST(EventScript, ParsesEveryActionInOrder) {
    std::vector<ScriptStep> steps;
    std::string error;
    const char* script =
        "# a comment\n"
        "\n"
        "key C\n"
        "key Enter\n"
        "keys F=A B\n"
        "ext F3\n"
        "move 300 120\n"
        "press left\n"
        "release right\n"
        "click 10 20 right\n"
        "wait 500\n"
        "snap out.png\n"
        "press middle\n"
        "wheel up\n"
        "wheel down\n"
        "ext WheelUp\n"
        "quit\n";
    ASSERT_TRUE(ParseEventScript(script, steps, error)) << error;
    struct Want {
        ScriptOp op;
        int a, b;
    };
    // One script line can give several steps. "keys F=A B" gives five Key steps, the space among
    // them, and "click 10 20 right" gives Move, Press and Release. Plain keys are held in a,
    // extended ones in b with a at 0, so F3 is {0, 61}. Buttons are 1 for left, 2 for right and 4
    // for middle. The wheel arrives as extended keys 240 and 241, which is why "wheel up" and "ext
    // WheelUp" match.
    const Want want[] = {
        {ScriptOp::Key, 'C', 0}, {ScriptOp::Key, 13, 0},    {ScriptOp::Key, 'F', 0},
        {ScriptOp::Key, '=', 0}, {ScriptOp::Key, 'A', 0},   {ScriptOp::Key, ' ', 0},
        {ScriptOp::Key, 'B', 0}, {ScriptOp::Key, 0, 61},    {ScriptOp::Move, 300, 120},
        {ScriptOp::Press, 1, 0}, {ScriptOp::Release, 2, 0}, {ScriptOp::Move, 10, 20},
        {ScriptOp::Press, 2, 0}, {ScriptOp::Release, 2, 0}, {ScriptOp::Wait, 500, 0},
        {ScriptOp::Snap, 0, 0},  {ScriptOp::Press, 4, 0},   {ScriptOp::Key, 0, 240},
        {ScriptOp::Key, 0, 241}, {ScriptOp::Key, 0, 240},   {ScriptOp::Quit, 0, 0},
    };
    // Must stop the test on a mismatch, because the loop indexes want by the size of steps.
    ASSERT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].op, want[i].op) << "step " << i;
        EXPECT_EQ(steps[i].a, want[i].a) << "step " << i;
        EXPECT_EQ(steps[i].b, want[i].b) << "step " << i;
    }
    EXPECT_EQ(steps[15].text, "out.png");
    EXPECT_EQ(steps[0].line, 3);
}

TEST(EventScript, RejectsMalformedLinesWithTheirNumber) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"key C\nfrobnicate\n", "line 2: unknown action 'frobnicate'"},
        {"key Return\n", "line 1: unknown key 'Return'"},
        {"ext F11\n", "line 1: unknown extended key 'F11'"},
        {"move 10\n", "line 1: move needs x and y"},
        {"move 640 10\n", "line 1: position outside the 640 x 480 screen"},
        {"click 1 2 thumb\n", "line 1: button must be left, right or middle"},
        {"wheel sideways\n", "line 1: wheel needs up or down"},
        {"wheel\n", "line 1: wheel needs up or down"},
        {"press\n", "line 1: press needs left, right or middle"},
        {"wait -5\n", "line 1: wait needs a number of milliseconds"},
        {"wait soon\n", "line 1: wait needs a number of milliseconds"},
        {"snap\n", "line 1: snap needs one file name"},
        {"\n# ok\nquit now\n", "line 3: quit takes nothing"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptStep> steps;
        std::string error;
        EXPECT_FALSE(ParseEventScript(c.script, steps, error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
        // A failure leaves no partial result: in the first case "key C" is good, yet its step is
        // not handed back.
        EXPECT_TRUE(steps.empty());
    }
}

TEST(EventScript, KeyNamesRoundTrip) {
    for (const char* name : {"Up", "Down", "Left", "Right", "PgUp", "PgDn", "F1", "F10"})
        EXPECT_EQ(ScanCodeName(ScanCodeOfName(name)), name);
    // Function keys are numbered in a row from F1 at 59, which makes F3 61, as in the first test,
    // and F10 68.
    EXPECT_EQ(ScanCodeOfName("F1"), 59);
    EXPECT_EQ(ScanCodeOfName("F10"), 68);
    EXPECT_EQ(KeyName(27), "Esc");
    EXPECT_EQ(KeyName('q'), "q");
    // Every key a recording can write reads back as the same key.
    for (int code : {8, 9, 13, 27, 32, 33, 35, 113, 126, 0xA0, 0xE9, 0xFF}) {
        std::vector<ScriptStep> steps;
        std::string error;
        // The hard codes are 32, which also separates words, and 35, the '#' that opens a comment
        // line: both must come back as exactly one key.
        ASSERT_TRUE(ParseEventScript("key " + KeyName(code) + "\n", steps, error)) << code;
        ASSERT_EQ(steps.size(), 1u) << code;
        EXPECT_EQ(steps[0].a, code) << KeyName(code);
    }
}

TEST(EventScript, LatinLettersAreOneKeyInUtf8OrLatin1) {
    // C3 A9 is the UTF-8 form of U+00E9: 3 * 64 + 0x29 = 0xE9, the same value as the single
    // Latin-1 byte.
    const struct {
        const char* script;
        std::vector<int> keys;
    } cases[] = {
        {"keys caf\xC3\xA9!\n", {'c', 'a', 'f', 0xE9, '!'}},
        {"key \xC3\xA9\n", {0xE9}},
        {"key \xE9\n", {0xE9}},  // a raw Latin-1 byte
        {"keys \xE9t\xE9\n", {0xE9, 't', 0xE9}},
        {"keys \xC3(\n", {0xC3, '('}},      // not a sequence: two keys
        {"keys \xC2\x85\n", {0xC2, 0x85}},  // U+0085 has no glyph of its own
    };
    for (const auto& c : cases) {
        std::vector<ScriptStep> steps;
        std::string error;
        ASSERT_TRUE(ParseEventScript(c.script, steps, error)) << c.script << error;
        std::vector<int> got;
        for (const ScriptStep& s : steps) got.push_back(s.a);
        EXPECT_EQ(got, c.keys) << c.script;
    }
}

#include <random>

#include "platform/platform.h"

TEST(Display, FastFrameConversionMatchesPixelByPixel) {
    ResetPlatform();
    std::mt19937 rng(3);
    for (auto& plane : displayPlanes)
        for (uint8_t& b : plane) b = static_cast<uint8_t>(rng());
    // The registers differ from the plain pixel numbers, so a conversion that skipped the palette
    // would not match.
    const uint8_t registers[16] = {0, 57, 2, 9, 4, 13, 52, 1, 63, 63, 63, 63, 63, 63, 15, 56};
    for (int i = 0; i < 16; ++i) SetPaletteHardware(i, registers[i]);
    std::vector<uint32_t> frame(kScreenWidth * kScreenHeight);
    FrameToRgb(frame.data());
    for (int row = 0; row < kScreenHeight; ++row)
        for (int x = 0; x < kScreenWidth; ++x)
            ASSERT_EQ(frame[row * kScreenWidth + x], PixelColour(x, row)) << x << "," << row;
    // The low three bits add 0xAA to blue, green and red, the next three add 0x55 in the same
    // order. 57 is 111001 in binary: 0x55 in each channel and 0xAA more in blue, hence 0x5555FF.
    EXPECT_EQ(RegisterColour(57), 0x5555FFu);
    EXPECT_EQ(RegisterColour(52), 0xFF5500u);
    EXPECT_EQ(RegisterColour(15), 0xAAAAFFu);
}

// The window shows only the rows that changed: converting a band of rows gives
// exactly those rows of the whole picture and leaves every other row alone.
TEST(Display, ConvertingABandOfRowsTouchesOnlyThoseRows) {
    ResetPlatform();
    std::mt19937 rng(5);
    for (auto& plane : displayPlanes)
        for (uint8_t& b : plane) b = static_cast<uint8_t>(rng());
    std::vector<uint32_t> whole(kScreenWidth * kScreenHeight);
    FrameToRgb(whole.data());
    // Both ends of a band are included: {0, 0} is the top row alone and {479, 479} the bottom one.
    for (const auto& band : {std::pair<int, int>{0, 0}, {17, 42}, {479, 479}}) {
        // The filler cannot be a converted pixel, as channels are only 00, 55, AA or FF, so any
        // stray write shows. The buffer is a whole frame: a band lands at its own rows, not at the
        // start.
        std::vector<uint32_t> part(kScreenWidth * kScreenHeight, 0x123456u);
        FrameRowsToRgb(part.data(), band.first, band.second);
        for (int row = 0; row < kScreenHeight; ++row) {
            const bool inside = row >= band.first && row <= band.second;
            for (int x = 0; x < kScreenWidth; ++x)
                ASSERT_EQ(part[row * kScreenWidth + x],
                          inside ? whole[row * kScreenWidth + x] : 0x123456u)
                    << x << "," << row;
        }
    }
}
