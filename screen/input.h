// Mouse, keyboard, cursor and clock. All input reaches the system through one
// blocking call, ReadEvent, which turns button changes and key presses into two
// bytes. The system draws its own cursor (glyph 1 of the font, read sideways,
// inverted in the white plane) and the rubber bands that follow it, and keeps the
// cursor position itself in screen coordinates with y pointing up.
#pragma once

#include <cstdint>

namespace orb {

// Event codes of ReadEvent's first byte (a key gives its character instead).
enum EventCode : uint8_t {
    kLeftPress = 1,
    kRightPress = 2,
    kLeftRelease = 3,
    kRightRelease = 4,
    kMiddlePress = 5,
    kMiddleRelease = 6,
};
// Scan codes of extended keys (first byte 0).
enum ScanCode : uint8_t {
    kScanUp = 72,
    kScanDown = 80,
    kScanLeft = 75,
    kScanRight = 77,
    kScanPgUp = 73,
    kScanPgDn = 81,
    kScanF1 = 59,
    kScanF2 = 60,
    kScanF3 = 61,
    kScanF4 = 62,
    kScanF5 = 63,
    kScanF6 = 64,
    kScanF7 = 65,
    kScanF8 = 66,
    kScanF9 = 67,
    kScanF10 = 68,
    kScanWheelUp = 240,  // the wheel, one notch (platform/platform.h)
    kScanWheelDown = 241,
};
constexpr uint8_t kKeyEnter = 13, kKeyEscape = 27, kKeyBackspace = 8, kKeySpace = 32;

extern int16_t mouseX, mouseY;             // cursor, screen pixels, y up
extern uint8_t cursorHidden;               // 1 while the cursor is not on the screen
extern uint8_t mousePresent;               // a pointing device answered at start
extern uint8_t leftWasDown, rightWasDown;  // button states at the previous poll
extern uint8_t middleWasDown;
extern int16_t bandKind;                  // 0 none, 1 rectangle, 2 line, 3 box of fixed size
extern int16_t bandAnchorX, bandAnchorY;  // fixed corner / start of kinds 1 and 2
extern int16_t bandWidth, bandHeight;     // size of the kind 3 box

// Resets the device and the input state (called by InitScreen).
void InitMouse();
// Passes a request to the device with y converted to the device's downward axis.
void MouseCall(int16_t& function, int16_t& buttons, int16_t& x, int16_t& y);
// Waits for the next event: code (key character, or 1..6 button change) and scan code.
// Starts the screen saver after ten idle minutes; the input that stops the saver is
// consumed and the wait goes on.
void ReadEvent(uint8_t& code, uint8_t& scan);
// When set, ReadEvent calls it once each time the cursor has come to rest for
// kCursorRestMs after moving (the main loop names the button under it).
extern void (*cursorRestHandler)();
constexpr int kCursorRestMs = 300;

void XorCursor(int16_t x, int16_t y);
void ShowCursor();
void HideCursor();
void MoveCursor(int16_t x, int16_t y);  // clamps to 5..634 x 5..474
bool CursorInRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void XorRubberBand(int16_t kind);
void SetRubberBand(int16_t kind, int16_t x, int16_t y);

void GetTime(int16_t& hour, int16_t& minute, int16_t& second);
void GetDate(int16_t& day, int16_t& month, int16_t& year);  // year within its century
// The spider spins its web over the screen, a few steps a picture with sleeps in
// between, and when the web is done waits (sleeping) for the user. Any key (eaten),
// any button change or pointer motion, or a close of the window ends it; the screen,
// the palette and the drawing state are then put back exactly, the input that ended
// it is not reported (a button it saw pressed is not reported released either), and
// a close of the window stays requested for the caller. It never ends the program.
void RunScreenSaver();

// If a key is waiting, consumes it, sets esc when it was Escape, and returns true;
// otherwise returns false and leaves esc alone. Long computations poll it.
bool EscapePressed(bool& esc);

}  // namespace orb
