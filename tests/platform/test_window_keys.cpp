// The desktop window's key map: each key the desktop reports as a key press (rather
// than as text) reaches the keyboard buffer as its character or its extended scan
// code. The window runs on SDL's offscreen driver, so no display is needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/window.h"
#include "support/fresh_program.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace orb;

namespace {

// What the buffer holds after the desktop reports key with modifiers mod.
std::vector<int> BufferAfter(SDL_Keycode key, Uint16 mod) {
    while (KeyWaiting()) ReadKeyChar();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    PumpWindow();
    std::vector<int> got;
    while (KeyWaiting()) got.push_back(ReadKeyChar());
    return got;
}

// The window library and the desktop libraries it loads keep some of what they
// allocate until the process ends; in the sanitizer build that is not a leak of ours.
struct WindowLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
    WindowLibraryAllocations() {
        __lsan_disable();
    }
    ~WindowLibraryAllocations() {
        __lsan_enable();
    }
#else
    WindowLibraryAllocations() {}
    ~WindowLibraryAllocations() {}
#endif
};

}  // namespace

TEST(WindowKeys, EachKeyPressGivesItsCharacterOrScanCode) {
    orb_test::StartFreshProgram();
    // The offscreen driver needs no display, but the window asks for one to be named
    // before it tries; both settings are put back at the end.
    const char* display = std::getenv("DISPLAY");
    const std::string oldDisplay = display ? display : "";
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string oldDriver = driver ? driver : "";
    if (oldDisplay.empty()) setenv("DISPLAY", ":offscreen", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    const WindowLibraryAllocations notOurs;
    const bool open = OpenWindow(1, reason);
    auto restore = [&] {
        if (oldDisplay.empty()) unsetenv("DISPLAY");
        if (oldDriver.empty())
            unsetenv("SDL_VIDEODRIVER");
        else
            setenv("SDL_VIDEODRIVER", oldDriver.c_str(), 1);
    };
    if (!open) restore();
    ASSERT_TRUE(open) << reason;
    const struct {
        SDL_Keycode key;
        std::vector<int> bytes;  // an extended key: 0, then its scan code
    } rows[] = {
        {SDLK_RETURN, {13}},    {SDLK_KP_ENTER, {13}},    {SDLK_ESCAPE, {27}},
        {SDLK_BACKSPACE, {8}},  {SDLK_TAB, {9}},          {SDLK_UP, {0, 72}},
        {SDLK_DOWN, {0, 80}},   {SDLK_LEFT, {0, 75}},     {SDLK_RIGHT, {0, 77}},
        {SDLK_PAGEUP, {0, 73}}, {SDLK_PAGEDOWN, {0, 81}}, {SDLK_F1, {0, 59}},
        {SDLK_F2, {0, 60}},     {SDLK_F3, {0, 61}},       {SDLK_F4, {0, 62}},
        {SDLK_F5, {0, 63}},     {SDLK_F6, {0, 64}},       {SDLK_F7, {0, 65}},
        {SDLK_F8, {0, 66}},     {SDLK_F9, {0, 67}},       {SDLK_F10, {0, 68}},
    };
    for (const auto& r : rows) EXPECT_EQ(BufferAfter(r.key, KMOD_NONE), r.bytes) << r.key;
    // Keypad digits give their digit without Num Lock; with it the desktop sends them
    // as text, so the key press adds nothing.
    const struct {
        SDL_Keycode key;
        int digit;
    } digits[] = {{SDLK_KP_2, '2'}, {SDLK_KP_4, '4'}, {SDLK_KP_6, '6'}, {SDLK_KP_8, '8'}};
    for (const auto& d : digits) {
        EXPECT_EQ(BufferAfter(d.key, KMOD_NONE), std::vector<int>{d.digit}) << d.key;
        EXPECT_EQ(BufferAfter(d.key, KMOD_NUM), std::vector<int>{}) << d.key;
    }
    CloseWindow();
    restore();
}
